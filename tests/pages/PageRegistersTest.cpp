// Every built page against every simulator fixture: each register block a
// page reads is defined in every fixture whose navigation shows the page,
// so a register the simulator lacks fails here rather than on a page. And
// the navigation gate: a page the navigation does not offer is not shown.
#include "PagesCore.h"

#include "ModbusHandler.h"
#include "ViewManager.h"
#include "Views/AbstractView.h"

#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace pages;

TEST(PageRegisters, EveryBlockAShownPageReadsIsInEveryFixture)
{
    zeltest::TempRoot root;
    int pagesRead = 0;
    for (const auto& profile : sim::SensorProfiles()) {
        for (const auto& [level, mask] : {std::pair{L"U", 0x3ul}, std::pair{L"H", 0x300ul}}) {
            SCOPED_TRACE(std::string(profile.name) + " at level " + _bstr_t(level).utf8());
            PagesCore core(profile.name);
            core.access.store.SetLong(4288, mask);
            ViewManager viewManager(&core);
            ASSERT_EQ(ModbusHandler(&core).VerifySensor(false), ModbusHandler::kSensorChanged);
            for (const auto& entry : viewManager.OfferedEntries()) {
                auto page = viewManager.CreatePage(entry.viewId);
                ASSERT_TRUE(page) << entry.viewId;
                std::vector<std::wstring> missing;
                core.access.onRead = [&](int first, int count) {
                    if (!core.access.store.Defined(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count)))
                        missing.push_back(std::to_wstring(first) + L"/" + std::to_wstring(count));
                };
                page->ReadRecord();
                core.access.onRead = nullptr;
                ++pagesRead;
                std::wstring list;
                for (const auto& m : missing)
                    list += m + L" ";
                EXPECT_TRUE(missing.empty()) << "page " << entry.viewId << " reads undefined registers " << _bstr_t(list.c_str()).utf8();
            }
        }
    }
    EXPECT_GT(pagesRead, 0);
}

TEST(NavigationGate, APageTheNavigationDoesNotOfferIsNotShown)
{
    zeltest::TempRoot root;
    PagesCore core("YVK-M");
    ViewManager viewManager(&core);
    // No sensor identified yet: only the no-sensor page. Another page
    // looks for the sensor first, and sends the control to the no-sensor
    // page when none answers.
    EXPECT_TRUE(viewManager.IsOffered(9000));
    EXPECT_FALSE(viewManager.IsOffered(5100));
    core.sensorAddress = -1;
    viewManager.ShowView(5100);
    EXPECT_EQ(viewManager.GetCurrentViewId(), 0);
    std::wstring kinds;
    for (const auto& n : core.Take())
        kinds += std::to_wstring(n.first) + L" " + (n.first == 20 ? n.second + L" " : L"");
    EXPECT_EQ(kinds, L"24 40 60 20 9000 10 22 ");

    // Once it answers, the same request shows the page.
    core.sensorAddress = 1;
    viewManager.ShowView(5100);
    EXPECT_EQ(viewManager.GetCurrentViewId(), 5100);
    core.Take();
    EXPECT_FALSE(viewManager.IsOffered(9000));
    viewManager.ShowView(9000);
    EXPECT_EQ(viewManager.GetCurrentViewId(), 5100);
    const auto refused = [](const std::wstring& why) { return std::vector<std::pair<LONG, std::wstring>>{{62, why}}; };
    EXPECT_EQ(core.Take(), refused(L"##ViewManagerShowView02: 9000"));

    viewManager.ShowView(5300);
    EXPECT_EQ(viewManager.GetCurrentViewId(), 5300);
    core.Take();
    // A page of the table that the sensor's navigation leaves out (the
    // new generation's calibration group does not exist for it), an id
    // without a page, and a page a higher operator level offers: each
    // refusal says why.
    const struct {
        LONG id;
        std::wstring why;
    } refusals[] = {{4711, L"##ViewManagerShowView02: 4711"},
                    {6600, L"##ViewManagerShowView02: 6600"},
                    {6400, L"##ViewManagerShowView01 S: ##ViewManagerGetNavigationLayout6400"}};
    for (const auto& r : refusals) {
        viewManager.ShowView(r.id);
        EXPECT_EQ(viewManager.GetCurrentViewId(), 5300) << r.id;
        EXPECT_EQ(core.Take(), refused(r.why)) << r.id;
    }
}
