// The test DTM in our own frame: created, configured, written to, saved,
// released and opened again the way the frame does it, with the frame's
// schemas handed to the DTM.
#include "tests/dtmbase/TestDtm.h"

#include "frame/Frame.h"
#include "frame/ServerRegistration.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

namespace {

std::wstring Take(BSTR text) { return _bstr_t(text, false).str(); }

std::wstring DtmInfo(IUnknown* dtm)
{
    BSTR info = nullptr;
    EXPECT_EQ(CComQIPtr<IDTMBaseServices>(dtm)->GetDTMInfo(&info), S_OK);
    return Take(info);
}

class DtmInTheFrame : public zeltest::TempRootTest {
protected:
    void SetUp() override
    {
        const std::wstring module = platform::FromUtf8(TESTDTM_MODULE);
        for (const auto& outcome : frame::ServerRegistration::RegisterAll(module.substr(0, module.find_last_of(L'/'))))
            ASSERT_EQ(outcome.result, S_OK) << platform::ToUtf8(outcome.file);
        options.projectFolder = platform::FromUtf8((root.Path() / "project").string());
        options.warn = [this](const std::wstring& line) { warnings.push_back(line); };
    }

    frame::FrameOptions options;
    std::vector<std::wstring> warnings;
};

} // namespace

TEST_F(DtmInTheFrame, CreatedChangedSavedReleasedAndOpenedAgain)
{
    {
        frame::Frame frame(options);
        const std::wstring tag = frame.CreateDtm(kTestDtmProgId, L"T1", L"Sensor A");
        EXPECT_NE(frame.Information(tag).find(L"Sensor A"), std::wstring::npos);
        CComPtr<IUnknown> dtm = frame.Dtm(tag);

        // The control stand-in hears the DTM on the frame's thread.
        frame::ControlStandIn& standIn = frame.OpenControlStandIn(tag);
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(CComQIPtr<IDtm>(dtm)->PrivateDialogEnabled(VARIANT_TRUE, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        ASSERT_TRUE(frame.RunUntil([&] { return !standIn.Notifications().empty(); }, 5000));
        EXPECT_EQ(standIn.Notifications()[0].text, L"<DTMInfo isPrivateDialogEnabled='1' />");
        EXPECT_EQ(standIn.Notifications()[0].thread, GetCurrentThreadId());
        frame.CloseControlStandIn(tag);

        // The DTM's parameters with a new tag, written back under the
        // frame's data-set lock; the document validates against the frame's
        // schemas both ways.
        CComQIPtr<IDtmParameter> parameters(dtm);
        BSTR text = nullptr;
        ASSERT_EQ(parameters->GetParameters(_bstr_t(L"FDT"), &text), S_OK);
        std::wstring document = Take(text);
        const std::wstring oldTag = L"fdt:tag=\"TestDtm\"";
        ASSERT_NE(document.find(oldTag), std::wstring::npos) << platform::ToUtf8(document);
        document.replace(document.find(oldTag), oldTag.size(), L"fdt:tag=\"Tag-R\"");
        VARIANT_BOOL accepted = VARIANT_FALSE;
        EXPECT_EQ(parameters->SetParameters(_bstr_t(L"FDT"), _bstr_t(document.c_str()), &accepted), S_OK);
        EXPECT_EQ(accepted, VARIANT_TRUE);
        EXPECT_TRUE(frame.Events().Entries(L"OnErrorMessage").empty());
        EXPECT_FALSE(frame.Events().Entries(L"LockDataSet").empty());
        EXPECT_FALSE(frame.Events().Entries(L"SaveRequest").empty());
        frame.SaveDtm(tag);
        EXPECT_FALSE(frame.Events().Entries(L"UnlockDataSet").empty());

        // Nothing failed inside the DTM on the way (its documents validated
        // against the frame's schemas, or after filtering).
        BSTR errors = nullptr;
        CComQIPtr<ITestDtmScript>(dtm)->GetLog(1, &errors);
        EXPECT_EQ(Take(errors), L"");
        dtm = nullptr;
        frame.ReleaseDtm(tag);
        auto released = frame.Events().Entries(L"OnPreparedToRelease");
        ASSERT_EQ(released.size(), 1u);
        EXPECT_EQ(released[0].first, tag);
    }
    {
        frame::Frame reopened(options);
        reopened.OpenProject();
        CComPtr<IUnknown> dtm = reopened.Dtm(L"T1");
        ASSERT_TRUE(dtm);
        const std::wstring info = DtmInfo(dtm);
        EXPECT_NE(info.find(L"tag=\"Tag-R\""), std::wstring::npos) << info;
        EXPECT_NE(info.find(L"dataSetState=\"validModified\""), std::wstring::npos) << info;
        EXPECT_NE(info.find(L"userLevel=\"maintenance\""), std::wstring::npos) << info;
        dtm = nullptr;
        reopened.ReleaseAll();
    }
    EXPECT_TRUE(warnings.empty()) << platform::ToUtf8(warnings.front());
}
