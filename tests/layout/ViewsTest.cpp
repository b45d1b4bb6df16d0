// Application views and tabbed page containers with plain fields: view
// data to the controls, the state summary, the control list, tooltips,
// scrolling a focused control into view, and the tabs.
#include "LayoutFakes.h"

#include "DialogMessageHook.h"
#include "GenericApplicationView.h"
#include "GenericTabbedApplicationView.h"
#include "GenericTabbedPage.h"
#include "LayoutManagerFactory.h"

#include "platform/ui/commctrl.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using layouttest::Controller;
using layouttest::Field;

// Gives a test a parent window, a fake controller that records what views report, and helpers that
// build real views with fake fields. Views made here are remembered in owned and torn down after
// the test; pages meant for a tabbed container are left out of that list.
class Views : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ui::ResetInputState();
        parent = uitest::Make(nullptr, 0, 0, 600, 400);
    }
    void TearDown() override
    {
        for (IApplicationView* v : owned) {
            // The window is destroyed while its view object still exists, so that messages sent
            // during destruction find a live object. A window that is already gone is skipped.
            if (IsWindow(v->GetWindow()))
                DestroyWindow(v->GetWindow());
            delete v;
        }
        DestroyWindow(parent);
        platform::ui::PumpMessages();
    }

    // Pass own as false for a page that is handed to a container's AddPage; TearDown then does not
    // delete it.
    template <class V>
    V* MakeView(HWND in, ULONG id, bool own = true)
    {
        auto* view = new V;
        // EXPECT and not ASSERT, because a fatal gtest assertion can only be used in a function
        // that returns void.
        EXPECT_TRUE(view->Create(in));
        view->SetViewId(id);
        view->SetController(&controller);
        if (own)
            owned.push_back(view);
        return view;
    }
    CGenericApplicationView* Page(ULONG id = 7) { return MakeView<CGenericApplicationView>(parent, id); }
    Field* AddField(CGenericApplicationView* view, ULONG id, const wchar_t* tag, ControlStatus status = ControlStatusNormal)
    {
        auto* field = new Field(view->GetWindow(), id, tag, status);
        // A refused control stays with the caller, so it is deleted here and null tells the test
        // about the refusal. The fixture does not delete an accepted field.
        if (!view->AddControl(field)) {
            delete field;
            return nullptr;
        }
        return field;
    }

    HWND parent = nullptr;
    // Views keep working with this object's address. It outlives them, because TearDown deletes
    // the owned views before the fixture's members are destroyed.
    Controller controller;
    std::vector<IApplicationView*> owned;
};

TEST_F(Views, TheFirstMatchingControlDataWins)
{
    CGenericApplicationView* view = Page();
    Field* a = AddField(view, 2, L"a");
    Field* b = AddField(view, 1, L"b");
    Field* quote = AddField(view, 3, L"it's");
    // The tag 'x' belongs to no control and is passed over. Tag 'a' appears twice, and its field
    // is updated once, with 'first'.
    view->Update(L"<ViewData><ControlData tag='x' value='none'/><ControlData tag='a' value='first'/>"
                 L"<ControlData tag='a' value='second'/></ViewData>");
    EXPECT_EQ(a->value, L"first");
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(b->updates, 0) << "a control without data is left alone";
    EXPECT_EQ(quote->updates, 0) << "a tag that breaks the selection is skipped";
    view->Update(L"<ViewData><ControlData tag='a' value='third'");
    EXPECT_EQ(a->value, L"first") << "view data that does not parse changes nothing";
}

TEST_F(Views, ControlsAreKeptByIdAndTheFirstKeepsIt)
{
    CGenericApplicationView* view = Page(12);
    view->SetLayoutManager(CLayoutManagerFactory::GetInstance().CreateLayoutManager(L"SingleColumnLayout", view, false));
    Field* first = AddField(view, 5, L"first");
    EXPECT_EQ(first->parentViewId, 12);
    // Id 5 is taken, so the view refuses the second field and AddField returns null; the size of 1
    // below confirms that the first one stayed.
    EXPECT_EQ(AddField(view, 5, L"second"), nullptr);
    EXPECT_FALSE(view->AddControl(nullptr));
    ASSERT_EQ(view->Controls().size(), 1u);
    view->GetLayoutManager()->Arrange();
    EXPECT_EQ(first->GetPosition().x, 8);
    first->dataSetIcon = true;
    // Added after control 5 but listed before it: the list runs by control id, not by order of
    // insertion.
    AddField(view, 3, L"three");
    EXPECT_EQ(guitest::W(view->GetControlListXml()),
              L"<ListOfControls id=\"12\"><Control tag=\"three\" showInstanceDatasetIcon=\"0\"/>"
              L"<Control tag=\"first\" showInstanceDatasetIcon=\"1\"/></ListOfControls>\r\n");
    // A page without controls still gives an element with its id, closed in itself and followed by
    // a line break.
    EXPECT_EQ(guitest::W(Page(4)->GetControlListXml()), L"<ListOfControls id=\"4\"/>\r\n");
}

TEST_F(Views, StateIsTheLargestOfTheControlsWithTheFirstTag)
{
    // In the first case the largest state, 4, is held by t1 and t2, and the earlier one names the
    // tag. The state value 7 in the second case does not count, although it is larger, so the
    // result stays 0 with an empty tag.
    struct Case {
        std::vector<ControlStatus> states;
        LONG state;
        const wchar_t* tag;
    } cases[] = {
        {{ControlStatusDataSetValue, ControlStatusInvalid, ControlStatusInvalid}, 4, L"t1"},
        {{ControlStatus(7), ControlStatus(7)}, 0, L""},
        {{ControlStatusNormal}, 0, L""},
    };
    for (const Case& c : cases) {
        // All cases share one controller, so the reports of the previous case are removed before
        // counting.
        controller.stateChanges.clear();
        CGenericApplicationView* view = Page(30);
        for (std::size_t i = 0; i < c.states.size(); ++i)
            AddField(view, static_cast<ULONG>(i), (L"t" + std::to_wstring(i)).c_str(), c.states[i]);
        view->RefreshState(0);
        EXPECT_EQ(view->GetState(), c.state);
        EXPECT_EQ(guitest::W(view->GetSummary().GetTag()), c.tag);
        EXPECT_EQ(view->GetSummary().GetViewId(), 30u);
        EXPECT_EQ(controller.stateChanges.size(), c.state ? 1u : 0u) << "reported only when it changed";
        // A second refresh with unchanged controls must not report again, so the count stays at 1
        // or 0.
        view->RefreshState(0);
        EXPECT_EQ(controller.stateChanges.size(), c.state ? 1u : 0u);
    }
}

TEST_F(Views, TooltipsOfControlWindows)
{
    CGenericApplicationView* view = Page();
    Field* a = AddField(view, 1, L"a");
    HWND tips = view->GetTooltipWindow();
    ASSERT_TRUE(IsWindow(tips));
    EXPECT_EQ(view->GetToolInfoSize(), 48);
    view->SetTooltip(a->window, L"first");
    view->SetTooltip(a->window, L"second");
    EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 1) << "replaced, not added";
    view->RemoveTooltip(a->window);
    EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 0);
    // The handle is kept after its window is destroyed, to show that setting a tooltip for a dead
    // window adds no tool.
    HWND gone = a->window;
    DestroyWindow(gone);
    view->SetTooltip(gone, L"late");
    EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 0);
}

TEST_F(Views, AFocusedControlIsScrolledIntoView)
{
    CGenericApplicationView* view = Page();
    view->SetLayoutManager(CLayoutManagerFactory::GetInstance().CreateLayoutManager(L"SingleColumnLayout", view, false));
    std::vector<Field*> fields;
    for (ULONG i = 1; i <= 20; ++i)
        fields.push_back(AddField(view, i, L"f"));
    MoveWindow(view->GetWindow(), 0, 0, 300, 200, TRUE);
    ShowWindow(view->GetWindow(), SW_SHOW);
    view->GetLayoutManager()->Arrange(); // 20 rows 28 apart: 560 high
    // Far beyond the end on purpose: with 560 of content in a height of 200, the offset is cut to
    // 360.
    view->SetScrollOffset(POINT{0, 1000});
    POINT offset{};
    ASSERT_TRUE(view->GetScrollOffset(&offset));
    EXPECT_EQ(offset.y, 560 - 200) << "scrolled to the bottom";
    // The message carries the focused window in wParam and is sent directly, so no real focus
    // change is needed. The first field ends at 8 + 20 = 28, and 28 - 200 is negative, so the
    // offset becomes 0.
    SendMessageW(view->GetWindow(), CDialogMessageHook::kFocusMovedMessage, reinterpret_cast<WPARAM>(fields[0]->window), 0);
    view->GetScrollOffset(&offset);
    EXPECT_EQ(offset.y, 0) << "clamped at the top: the first control's bottom is at 28";
    // The eleventh field starts at 8 + 10 * 28 = 288 and ends at 308, below the visible 200, so
    // the view scrolls by 108.
    SendMessageW(view->GetWindow(), CDialogMessageHook::kFocusMovedMessage, reinterpret_cast<WPARAM>(fields[10]->window), 0);
    view->GetScrollOffset(&offset);
    EXPECT_EQ(offset.y, 8 + 10 * 28 + 20 - 200) << "its bottom edge meets the bottom of the client area";
}

TEST_F(Views, HelpAndActivation)
{
    CGenericApplicationView* view = Page(9);
    HELPINFO help{};
    help.cbSize = sizeof(help);
    help.dwContextId = 77;
    SendMessageW(view->GetWindow(), WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
    ASSERT_EQ(controller.helpRequests.size(), 1u);
    // The view adds its own id, 9, to the context id 77 taken from the help structure.
    EXPECT_EQ(controller.helpRequests[0], (std::pair<ULONG, ULONG>{9, 77}));
    view->Activate();
    // Activation is a state and not a count: after two calls a single Deactivate is enough.
    view->Activate();
    EXPECT_TRUE(view->IsActivated());
    view->Deactivate();
    EXPECT_FALSE(view->IsActivated());
}

// Adds tabbed containers to the fixture. Container appends to fields and pages, so index i means
// page 41 + i only while a test builds one container.
class TabbedViews : public Views {
protected:
    // A container of 300 x 200 with pages 41, 42, 43 holding one field
    // each, of the given states.
    CGenericTabbedApplicationView* Container(std::vector<ControlStatus> states = {ControlStatusNormal, ControlStatusNormal, ControlStatusNormal})
    {
        auto* container = MakeView<CGenericTabbedApplicationView>(parent, 40);
        MoveWindow(container->GetWindow(), 0, 0, 300, 200, TRUE);
        for (std::size_t i = 0; i < states.size(); ++i) {
            // The page is created as a child of the container's window and not remembered in
            // owned.
            auto* page = MakeView<CGenericTabbedPage>(container->GetWindow(), static_cast<ULONG>(41 + i), false);
            auto* field = new Field(page->GetWindow(), 1, (L"p" + std::to_wstring(i)).c_str(), states[i]);
            page->AddControl(field);
            // The page's state is worked out before the page is added, so the container has it to
            // summarize.
            page->RefreshState(0);
            fields.push_back(field);
            pages.push_back(page);
            EXPECT_TRUE(container->AddPage((L"Page " + std::to_wstring(i + 1)).c_str(), page));
        }
        return container;
    }
    // The user picks a tab.
    void Pick(CGenericTabbedApplicationView* container, int index)
    {
        // Setting the selection sends no notification, so the second step sends the one a click
        // would cause. The tab is switched first, so a handler that asks the tab control finds the
        // new index.
        HWND tabs = container->Tabs().m_hWnd;
        SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
        NMHDR note{tabs, 0, TCN_SELCHANGE};
        SendMessageW(container->GetWindow(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
    }

    std::vector<Field*> fields;
    std::vector<CGenericTabbedPage*> pages;
};

TEST_F(TabbedViews, DataGoesToTheSelectedPageAndPickingATabActivatesItsPage)
{
    CGenericTabbedApplicationView* container = Container();
    EXPECT_EQ(container->Tabs().GetCurrentIndex(), 0);
    // IsWindowVisible is also false when a parent is hidden, so the page's visibility is demanded
    // only if the container itself is visible.
    EXPECT_TRUE(IsWindowVisible(pages[0]->GetWindow()) || !IsWindowVisible(container->GetWindow()));
    EXPECT_FALSE(IsWindowEnabled(pages[1]->GetWindow()));
    container->Update(L"<ViewData><ControlData tag='p0' value='0'/><ControlData tag='p2' value='2'/></ViewData>");
    EXPECT_EQ(fields[0]->updates, 1);
    EXPECT_EQ(fields[2]->updates, 0) << "only the selected page gets view data";

    container->Activate();
    // Activating the container reports the selected page's id, 41, and not the container's own 40.
    EXPECT_EQ(controller.activated, std::vector<LONG>{41});
    EXPECT_TRUE(pages[0]->IsActivated());
    Pick(container, 2);
    EXPECT_EQ(controller.activated, (std::vector<LONG>{41, 43})) << "the picked page's own id";
    EXPECT_FALSE(pages[0]->IsActivated());
    EXPECT_TRUE(pages[2]->IsActivated());
    EXPECT_TRUE(IsWindowEnabled(pages[2]->GetWindow()));
    // The style bit is read directly, because IsWindowVisible would also be false for a page that
    // is merely inside a hidden parent.
    EXPECT_EQ(GetWindowLongPtrW(pages[0]->GetWindow(), GWL_STYLE) & WS_VISIBLE, 0);
    container->Update(L"<ViewData><ControlData tag='p2' value='2'/></ViewData>");
    EXPECT_EQ(fields[2]->updates, 1);
    // The page fills the tab frame below the tabs.
    RECT page{}, tab{};
    // The page's rectangle is turned from screen into container coordinates. With a container of
    // 300 x 200 a margin of 3 gives the edges 3, 297 and 197. The tab height is asked from the
    // control, because it depends on the font.
    GetWindowRect(pages[2]->GetWindow(), &page);
    MapWindowPoints(nullptr, container->GetWindow(), reinterpret_cast<POINT*>(&page), 2);
    SendMessageW(container->Tabs().m_hWnd, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
    EXPECT_EQ(page.left, 3);
    EXPECT_EQ(page.top, tab.bottom - tab.top + 5);
    EXPECT_EQ(page.right, 297);
    EXPECT_EQ(page.bottom, 197);
}

TEST_F(TabbedViews, SummaryAndEditStatesOverAllPages)
{
    CGenericTabbedApplicationView* container = Container({ControlStatusNormal, ControlStatusModified, ControlStatusDataSetValue});
    // The largest state is the 3 of the modified field on the second page, which is not selected,
    // so hidden pages count in the summary. Its tag is p1, but the view id stays the container's
    // 40.
    EXPECT_EQ(container->GetState(), 3);
    ViewSummarizedInfo summary = container->GetSummary();
    EXPECT_EQ(summary.GetState(), 3);
    EXPECT_EQ(guitest::W(summary.GetTag()), L"p1");
    EXPECT_EQ(summary.GetViewId(), 40u);
    container->RefreshEditState();
    for (Field* f : fields)
        EXPECT_EQ(f->readOnlyRefreshes, 1) << "hidden pages too";
    // Unlike the summary, the control list covers just the selected page and carries that page's
    // id.
    EXPECT_EQ(guitest::W(container->GetControlListXml()), L"<ListOfControls id=\"41\"><Control tag=\"p0\" showInstanceDatasetIcon=\"0\"/></ListOfControls>\r\n");

    // Without pages there is nothing to delegate to: the state is 0, tag and control list are
    // empty, with no empty element as for a plain page, and Activate reports no id.
    auto* empty = MakeView<CGenericTabbedApplicationView>(parent, 50);
    EXPECT_EQ(empty->GetState(), 0);
    EXPECT_EQ(guitest::W(empty->GetSummary().GetTag()), L"");
    EXPECT_EQ(guitest::W(empty->GetControlListXml()), L"");
    empty->Activate();
    EXPECT_TRUE(controller.activated.empty());
}

TEST_F(TabbedViews, TheFocusFollowsToTheNewPage)
{
    ShowWindow(parent, SW_SHOW);
    CGenericTabbedApplicationView* container = Container();
    ShowWindow(container->GetWindow(), SW_SHOW);
    // The focus starts in the page that picking the second tab will hide, so it has to move to the
    // field of the new page.
    SetFocus(fields[0]->window);
    Pick(container, 1);
    EXPECT_EQ(GetFocus(), fields[1]->window);
}

} // namespace
