// Pages of the real DTMs, end to end: the frame shows them against the
// simulator as a control would (their layouts and view data), the parser
// builds them into views, and the views' rows, top to bottom, read as the
// table fdtframe show prints for the same page.
#include "frame/BusLink.h"
#include "frame/Frame.h"
#include "frame/PageSession.h"
#include "frame/PageTable.h"
#include "frame/PortChoice.h"
#include "sim/SimHarness.h"
#include "tests/support/pagesessiononsim.h"

#include "FdtControlBase.h"
#include "GenericApplicationView.h"
#include "LayoutDescriptionParser.h"
#include "NavigationArea.h"
#include "TextProvider.h"
#include "UIController.h"

#include "platform/base/text.h"
#include "tests/ui/uitest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr unsigned kPort = 27;

std::wstring TextOf(HWND window)
{
    if (!IsWindow(window))
        return {};
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// The headless control parts a layout needs: a page parent, the tree and
// the controller.
struct Pane {
    Pane()
    {
        window = uitest::Make(nullptr, 0, 0, 900, 700);
        navigation.Create(window, WS_CHILD | WS_VISIBLE, 0);
        navigation.SetController(&controller);
        controller.SetNavigationArea(&navigation);
        controller.SetTextResource(&texts);
    }
    ~Pane()
    {
        controller.DestroyAllViews();
        navigation.DestroyWindow();
        DestroyWindow(window);
    }

    // The page built from the layout, with the view data applied; its rows
    // top to bottom as the frame's table has them.
    std::vector<frame::PageTable::Row> Rows(const std::wstring& layout, const std::wstring& viewData)
    {
        CLayoutDescriptionParser parser;
        parser.Initialize(window, &controller, &navigation, &texts);
        parser.Parse(layout.c_str());
        IApplicationView* view = controller.FindView(frame::PageTable::ViewId(layout));
        if (!view)
            return {};
        view->Update(viewData.c_str());
        auto* page = dynamic_cast<CGenericApplicationView*>(view);
        if (!page)
            return {};
        std::vector<CFdtControlBase*> controls;
        for (const auto& [id, control] : page->Controls())
            controls.push_back(dynamic_cast<CFdtControlBase*>(control));
        std::stable_sort(controls.begin(), controls.end(), [](CFdtControlBase* a, CFdtControlBase* b) {
            const POINT pa = a->GetPosition(), pb = b->GetPosition();
            return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
        });
        std::vector<frame::PageTable::Row> rows;
        for (CFdtControlBase* control : controls) {
            frame::PageTable::Row row;
            const std::wstring type = static_cast<const wchar_t*>(control->GetControlType());
            HWND main = dynamic_cast<CWindow*>(control)->m_hWnd;
            row.caption = type == L"FdtCaptionControl" || type == L"FdtStaticTextControl";
            row.label = TextOf(control->GetLabelWindow());
            if (row.caption && row.label.empty())
                row.label = TextOf(main);
            if (!row.caption) {
                row.value = TextOf(main);
                row.unit = TextOf(control->GetUnitWindow());
                row.modified = control->IsDataModified();
            }
            rows.push_back(row);
        }
        return rows;
    }
    HWND window = nullptr;
    CUIController controller;
    CNavigationArea navigation;
    CTextProvider texts;
};

class LayoutEndToEnd : public zeltest::PageSessionOnSim<kPort> {
protected:
    void SetUp() override
    {
        PageSessionOnSim::SetUp();
        options.projectFolder = platform::FromUtf8((root.Path() / "project").string());
    }

    // The page's table as fdtframe show prints it, and as the built view reads.
    void ExpectSameRows(const frame::PageSession::Page& page)
    {
        SCOPED_TRACE("page " + std::to_string(page.viewId));
        ASSERT_FALSE(page.layout.empty());
        const auto printed = frame::PageTable::Lines(frame::PageTable::Rows(page.layout, page.viewData));
        ASSERT_FALSE(printed.empty()) << platform::ToUtf8(page.layout) << "\n" << platform::ToUtf8(page.viewData) << "\n" << platform::ToUtf8(page.status);
        Pane pane;
        const auto built = frame::PageTable::Lines(pane.Rows(page.layout, page.viewData));
        EXPECT_EQ(built.size(), printed.size()) << platform::ToUtf8(page.layout) << "\n" << platform::ToUtf8(page.viewData);
        for (std::size_t i = 0; i < std::min(built.size(), printed.size()); ++i)
            EXPECT_EQ(platform::ToUtf8(built[i]), platform::ToUtf8(printed[i])) << "row " << i;
    }

    frame::FrameOptions options;
};

TEST_F(LayoutEndToEnd, BuiltPagesReadAsTheFramePrintsThem)
{
    sim::SimulatorOptions sensors;
    sensors.sensors = {{"ZUB-M", 1}}; // a classic generation sensor
    sim::SimHarness sim(sensors, kPort);
    frame::Frame frame(options);
    frame::BusLink link(frame, frame::PortChoice::Resolve(L"COM" + std::to_wstring(kPort)), 200);
    const std::wstring sensor = link.AddSensor(1);
    ExpectSameRows(link.Pages().Show(100)); // the communication DTM's serial settings
    frame.ConnectDtm(sensor);
    {
        frame::PageSession pages(frame, sensor);
        // Values, an analog output with choices, calibration sets, sensor info.
        for (long id : {1010L, 2300L, 4500L, 5200L})
            ExpectSameRows(pages.Show(id));
    }
    frame.ReleaseAll();
}

} // namespace
