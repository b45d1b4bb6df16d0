// The device DTM's control as the frame uses it, end to end: created by its
// ProgID from the built module, hosted in place, bound to the device DTM
// of a sensor found on the simulator's line; the sensor's identification
// reaches the control's band, its buttons carry the DTM's texts; the DTM
// may go away before the control closes.
#include "HostedControl.h"

#include "frame/Frame.h"
#include "frame/ServerRegistration.h"
#include "interfaces/I_ZelCommDTM_Interface.h"
#include "sim/SensorFixture.h"
#include "sim/SimHarness.h"
#include "tests/support/temproot.h"

#include "platform/base/text.h"
#include "platform/fdt/fdtcontrol.h"
#include "platform/fdt/fdtdtm.h"
#include "platform/serial/scriptedportenumerator.h"

namespace {

constexpr unsigned kPort = 24;
constexpr const wchar_t* kCommTag = L"COMM";

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

struct Collected {
    std::vector<std::wstring> lines;   // the identification band's three lines
    std::vector<std::wstring> buttons; // the action bar's buttons
    std::wstring message;              // the status bar's message pane
};

BOOL CALLBACK Collect(HWND window, LPARAM param)
{
    auto* out = reinterpret_cast<Collected*>(param);
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (std::wstring(cls) == L"ZelAtlButton")
        out->buttons.push_back(TextOf(window));
    if (std::wstring(cls) == L"msctls_statusbar32") {
        wchar_t text[512] = {};
        SendMessageW(window, WM_USER + 13, 9, reinterpret_cast<LPARAM>(text)); // SB_GETTEXTW
        out->message = text;
    }
    for (int id : {108, 110, 109})
        if (HWND line = GetDlgItem(window, id); line && out->lines.size() < 3)
            out->lines.push_back(TextOf(line));
    return TRUE;
}

Collected Look(IUnknown* control)
{
    Collected out;
    HWND window = nullptr;
    if (CComQIPtr<IOleWindow> ole{control})
        ole->GetWindow(&window);
    if (window)
        EnumChildWindows(window, &Collect, reinterpret_cast<LPARAM>(&out));
    return out;
}

class ControlEndToEnd : public zeltest::TempRootTest {
protected:
    void SetUp() override
    {
        for (const auto& outcome : frame::ServerRegistration::RegisterAll(platform::FromUtf8(GUI_FOLDER)))
            ASSERT_EQ(outcome.result, S_OK) << platform::ToUtf8(outcome.file);
        options.projectFolder = platform::FromUtf8((root.Path() / "project").string());
        ports->SetFriendlyNames({L"Serial Cable (COM" + std::to_wstring(kPort) + L")"});
        platform::SetPortEnumerator(ports);
        sim::SimulatorOptions simOptions;
        simOptions.sensors = {{"YVK-M", 2}};
        harness = std::make_unique<sim::SimHarness>(simOptions, kPort);
        frame = std::make_unique<frame::Frame>(options);
        container = uitest::Make(nullptr, 0, 0, 900, 600);
    }
    void TearDown() override
    {
        control.Release();
        if (frame)
            frame->ReleaseAll();
        frame.reset();
        harness.reset();
        platform::SetPortEnumerator(nullptr);
        DestroyWindow(container);
        if (site)
            site->Release();
    }

    // The communication DTM (a stand-in control, short read time-out) and a
    // scan; the device DTM it found.
    std::wstring FindSensor()
    {
        frame->CreateDtm(L"ZelCommDTM_Device.DTMCore.1", kCommTag, L"Zel MB Serial Port");
        frame::ControlStandIn& standIn = frame->OpenControlStandIn(kCommTag);
        CComQIPtr<I_ZelCommDTM_Interface> ui(frame->Dtm(kCommTag));
        VARIANT_BOOL accepted = VARIANT_FALSE;
        EXPECT_EQ(ui->ShowView(100), S_OK);
        EXPECT_EQ(ui->SetValue(_bstr_t(L"TimeOutRead"), _bstr_t(L"80"), &accepted), S_OK);
        std::size_t before = standIn.Notifications().size();
        EXPECT_EQ(ui->ProcessAction(10), S_OK);
        EXPECT_TRUE(frame->RunUntil([&] { return standIn.Count(20) > 0 && standIn.Notifications().size() > before; }, 10000));
        before = standIn.Notifications().size();
        const _bstr_t call(L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
                           L"<FDTFunctionCall func:functionId='1'/></FDT>");
        EXPECT_EQ(CComQIPtr<IDtm>(frame->Dtm(kCommTag))->InvokeFunctionRequest(_bstr_t(L"scan-1"), call, &accepted), S_OK);
        // The scan is over when the scan button comes back.
        EXPECT_TRUE(frame->RunUntil(
            [&] {
                const auto notes = standIn.Notifications();
                for (std::size_t i = before; i < notes.size(); ++i)
                    if (notes[i].kind == 32 && notes[i].text == L"true")
                        return true;
                return false;
            },
            20000));
        const auto children = frame->Tree().Children(kCommTag);
        return children.empty() ? std::wstring() : children.front()->systemTag;
    }

    // The control of the device DTM, created by ProgID and hosted.
    void OpenControl(const std::wstring& tag)
    {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(L"ZelModbusDTM_GUI.ZELmodbusView", &clsid), S_OK);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<IUnknown>(), reinterpret_cast<void**>(&control.p)), S_OK);
        site = new guitest::TestSite(container);
        ASSERT_EQ(guitest::Activate(control, site, container, 900, 600), S_OK);
        CComQIPtr<IDtmActiveXControl> fdt(control);
        VARIANT_BOOL bound = VARIANT_FALSE;
        ASSERT_EQ(fdt->Init(_bstr_t(tag.c_str()), _bstr_t(guitest::kFunctionCall), frame->Dtm(tag), &bound), S_OK);
        EXPECT_EQ(bound, VARIANT_TRUE);
    }

    frame::FrameOptions options;
    std::shared_ptr<platform::ScriptedPortEnumerator> ports = std::make_shared<platform::ScriptedPortEnumerator>();
    std::unique_ptr<sim::SimHarness> harness;
    std::unique_ptr<frame::Frame> frame;
    HWND container = nullptr;
    guitest::TestSite* site = nullptr;
    CComPtr<IUnknown> control;
};

TEST_F(ControlEndToEnd, DeviceControlShowsTheIdentifiedSensor)
{
    const std::wstring tag = FindSensor();
    ASSERT_FALSE(tag.empty());
    OpenControl(tag);
    EXPECT_EQ(Look(control).buttons, (std::vector<std::wstring>{L"Apply", L"Read", L"Close"}));

    frame->ConnectDtm(tag);
    const sim::SensorProfile* sensor = nullptr;
    for (const auto& p : sim::SensorProfiles())
        if (std::string(p.name) == "YVK-M")
            sensor = &p;
    ASSERT_NE(sensor, nullptr);
    const std::wstring serial = platform::FromUtf8(sensor->serialNumber);
    EXPECT_TRUE(frame->RunUntil(
        [&] {
            for (const auto& line : Look(control).lines)
                if (line.find(serial) != std::wstring::npos)
                    return true;
            return false;
        },
        20000))
        << "the sensor's serial number shows in the identification band; status line: " << platform::ToUtf8(Look(control).message);
    for (const auto& line : Look(control).lines)
        EXPECT_EQ(line.find(L"##"), std::wstring::npos) << platform::ToUtf8(line);
}

// The frame lets the DTM go while its control is still open: the DTM's
// teardown drops its hold of the control.
TEST_F(ControlEndToEnd, ControlClosesCleanlyWhenTheDtmGoesAwayFirst)
{
    const std::wstring tag = FindSensor();
    ASSERT_FALSE(tag.empty());
    OpenControl(tag);
    frame->ConnectDtm(tag);
    frame->ReleaseDtm(tag);
    frame->Pump();
    CComQIPtr<IDtmActiveXControl> fdt(control);
    VARIANT_BOOL released = VARIANT_FALSE;
    EXPECT_EQ(fdt->PrepareToRelease(&released), S_OK);
    EXPECT_EQ(released, VARIANT_TRUE);
    EXPECT_EQ(CComQIPtr<IOleObject>(control)->Close(OLECLOSE_NOSAVE), S_OK);
    fdt.Release();
    control.Release();
    frame->Pump();
}

// The control's holder lets it go first and the frame then releases the
// DTM, whose teardown drops the last hold of the control.
TEST_F(ControlEndToEnd, ControlReleasedByTheDtmsTeardownDoesNotCallIt)
{
    const std::wstring tag = FindSensor();
    ASSERT_FALSE(tag.empty());
    OpenControl(tag);
    frame->ConnectDtm(tag);
    CComQIPtr<IOleObject>(control)->SetClientSite(nullptr);
    control.Release(); // the DTM still holds it
    frame->ReleaseDtm(tag);
    frame->Pump();
}

} // namespace
