// The measurement group page as the view manager shows it, and the pages
// the view manager's registry creates.
#include "PagesCore.h"

#include "ModbusHandler.h"
#include "ViewManager.h"
#include "Views/MeasurementValueView.h"
#include "Views/MeasurementView.h"
#include "Views/NoSensorView.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace pages;

TEST(MeasurementGroupPage, ShowingItVerifiesTheSensor)
{
    const struct {
        const char* what;
        int sensorAddress;
        std::vector<std::pair<LONG, const wchar_t*>> notifications; // null text: any
    } cases[] = {
        {"the sensor answers", 1,
         {{24, L""}, {40, nullptr}, {12, nullptr}, {60, L"##ModbusHelperProcessModbusError01"}, {14, L""}, {22, L""}}},
        {"the sensor is gone", -1, {{24, L""}, {40, nullptr}, {60, nullptr}, {20, L"9000"}, {10, L""}, {22, L""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PagesCore core("YVK-M");
        ViewManager viewManager(&core);
        // The navigation offers the page once the sensor is identified.
        ModbusHandler(&core).VerifySensor(false);
        // The first page since the core was made is shown twice over; this
        // one is a later page.
        viewManager.ShowView(MeasurementView::kViewId);
        core.Take();
        core.sensorAddress = c.sensorAddress;
        viewManager.ShowView(MeasurementView::kViewId);
        const auto got = core.Take();
        ASSERT_EQ(got.size(), c.notifications.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.notifications[i].first) << i;
            if (c.notifications[i].second) {
                EXPECT_EQ(got[i].second, c.notifications[i].second) << i;
            }
        }
        // An edit sent to the page changes nothing and fails.
        try {
            viewManager.SetValue(L"STLT", L"x");
            ADD_FAILURE() << "edit accepted";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "The method or operation is not implemented.");
        }
    }
}

TEST(PageRegistry, CreatesTheMeasurementAndNoSensorPages)
{
    PagesCore core("YVK-M");
    ViewManager viewManager(&core);
    for (const wchar_t* generation : {L"M", L"H"}) {
        EXPECT_TRUE(viewManager.HasPage(MeasurementValueView::kViewId, generation));
        EXPECT_TRUE(viewManager.HasPage(NoSensorView::kViewId, generation));
    }
    ModbusHandler(&core).VerifySensor(false);
    core.Take();
    viewManager.ShowView(MeasurementValueView::kViewId);
    EXPECT_TRUE(std::dynamic_pointer_cast<MeasurementValueView>(viewManager.GetCurrentPage()));
    // The first showing sends the page's layout, then its values.
    const auto notifications = core.Take();
    const std::wstring layout = PagesCore::Last(notifications, 12);
    EXPECT_NE(layout.find(L"viewId=\"1010\""), std::wstring::npos);
    EXPECT_NE(PagesCore::Last(notifications, 14).find(L"channel1Value"), std::wstring::npos);
}
