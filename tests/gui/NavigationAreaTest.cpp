// The navigation tree: entries and their look-ups, deleting, the state
// icons of the three icon modes, the page request with the edit model's
// consent, right click and the messages the area answers itself.
#include "FakeHost.h"

#include "IconLibrary.h"
#include "NavigationArea.h"
#include "ViewChangingEvent.h"

#include "platform/kernel/apartment.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using guitest::FakeController;
using guitest::FakeView;
using guitest::FakeViewWindow;

// Drives a CNavigationArea inside a parent window and judges it by tree-view messages, by its own
// look-ups and by what fakes recorded. The fixture builds the area on a NavigationController,
// whose answers a test sets before it acts and whose lists it reads afterwards. States reach the
// tree either by document or SetViewState, as in icon mode 1, or from the views that the
// controller finds, as in mode 2. Tests with mouse input pump the messages before they look at the
// outcome.
class StateView : public FakeView {
public:
    explicit StateView(LONG state) : FakeView(10, 10), state(state) {}
    LONG GetState() override { return state; }
    // Read afresh at each GetState, so a test can change it under the tree; the entries follow
    // only after RefreshViewState.
    LONG state;
};

class NavigationController : public FakeController {
public:
    // Filled only by RequestView. It lets a test tell a page request from a mere move of the
    // caret.
    std::vector<LONG> requested;
    std::vector<std::pair<LONG, LONG>> changes; // (old, new) of each view-changing event
    std::vector<std::pair<ULONG, ULONG>> help;
    // Borrowed pointers: the tests enter views that live on their own stack, and this class never
    // deletes them.
    std::map<LONG, IApplicationView*> views;
    // While false, selecting an entry raises no view-changing event, so `allow` has no say. The
    // refusal test sets it to true.
    bool confirm = false;
    bool allow = true;

    void RequestView(LONG viewId) override { requested.push_back(viewId); }
    bool IsViewChangeConfirmation() override { return confirm; }
    // Uses find and not the index operator, which would insert a null view for each unknown page
    // and so change the map that the tests set up.
    IApplicationView* FindView(LONG viewId) override
    {
        auto found = views.find(viewId);
        return found != views.end() ? found->second : nullptr;
    }
    void NotifyEditModel(ULONG a, ULONG b) override { help.emplace_back(a, b); }
    // The verdict travels back inside the event through SetAllow, while the return value is true
    // for a refusal as well as for a consent. Events of other types keep the behaviour of the base
    // fake.
    bool HandleEvent(CUIEventBase& event) override
    {
        if (auto* changing = dynamic_cast<CViewChangingEvent*>(&event)) {
            changes.emplace_back(changing->GetOldViewId(), changing->GetNewViewId());
            changing->SetAllow(allow);
            return true;
        }
        return FakeController::HandleEvent(event);
    }
};

class Menu : public CNavigationContextMenu {
public:
    // Records into vectors of the test, so the test can read the outcome without keeping a pointer
    // to the menu it handed over.
    explicit Menu(std::vector<POINT>* opened, std::vector<UINT>* commands) : opened(opened), commands(commands) {}
    // Notes the screen point and opens nothing, since a popup would wait for a choice that no test
    // makes.
    void Track(HWND, POINT screen) override { opened->push_back(screen); }
    void OnCommand(UINT id) override { commands->push_back(id); }
    std::vector<POINT>* opened;
    std::vector<UINT>* commands;
};

class NavigationAreaTest : public ::testing::Test {
protected:
    // The icons are acquired before the area exists and released after it is gone. If the ASSERT
    // on Create fails, the test body does not run but TearDown still does, so TearDown has to cope
    // with an area without a window.
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        platform::ui::ResetInputState();
        AcquireIcons();
        parent.Create(nullptr, RECT{kLeft, kTop, kLeft + 300, kTop + 400}, L"");
        area = std::make_unique<CNavigationArea>();
        area->SetController(&controller);
        ASSERT_TRUE(area->Create(parent, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP |
                                             TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                                 0));
        // The area fills the parent from its origin, so moving the parent moves the tree's items
        // on the screen by the same distance.
        area->MoveWindow(0, 0, 300, 400, TRUE);
    }
    // Undoes SetUp in reverse: the area goes before the parent window it lives in and before the
    // icons. Leaving it to the unique_ptr's own destructor would be too late, as that runs after
    // TearDown.
    void TearDown() override
    {
        area.reset();
        parent.DestroyWindow();
        ReleaseIcons();
        CoUninitialize();
    }

    // Appends at the end of the siblings, at the root when no parent item is given. The order of
    // the Add calls is therefore the item order that the look-up test relies on.
    TreeItemInfo* Add(LONG viewId, HTREEITEM parentItem = nullptr)
    {
        return area->AddEntry(viewId, L"Page " + _bstr_t(std::to_wstring(viewId).c_str()), parentItem, TVI_LAST);
    }
    // A tree view draws iSelectedImage for the selected item, so both images have to agree or an
    // entry's state icon would change when it is selected. Each call checks this along the way.
    int ImageOfItem(HTREEITEM item)
    {
        TVITEMW tv{};
        tv.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        tv.hItem = item;
        area->SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        EXPECT_EQ(tv.iImage, tv.iSelectedImage);
        return tv.iImage;
    }
    HTREEITEM Caret() { return reinterpret_cast<HTREEITEM>(area->SendMessage(TVM_GETNEXTITEM, TVGN_CARET, 0)); }
    HIMAGELIST TreeImages() { return reinterpret_cast<HIMAGELIST>(area->SendMessage(TVM_GETIMAGELIST, TVSIL_NORMAL, 0)); }
    // Gives the middle of the item's label in screen coordinates, the form in which MouseInput
    // gets its points here. The item has to be visible, as the tree reports no rectangle for a
    // hidden one.
    POINT CenterOf(HTREEITEM item)
    {
        // TVM_GETITEMRECT expects the item handle in the first bytes of the same RECT that it then
        // fills, so the handle has to be written before the message is sent.
        RECT r{};
        *reinterpret_cast<HTREEITEM*>(&r) = item;
        // TRUE asks for the text rectangle alone; the middle of the whole row could lie beside the
        // label, where a click may not count as one on the item.
        area->SendMessage(TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        area->ClientToScreen(&p);
        return p;
    }

    // The parent stands off the screen's origin, so client and screen coordinates differ by at
    // least (40, 30) and mixing them up would show in the tests.
    static constexpr int kLeft = 40, kTop = 30;
    FakeViewWindow parent;
    NavigationController controller;
    std::unique_ptr<CNavigationArea> area;
};

// The tree is 1000 with 1001 below it, then 1000 again. A search in item order meets `first`
// before `twin`, and both FindEntry and SelectView have to settle on it.
TEST_F(NavigationAreaTest, EntriesAreFoundInItemOrderAndTheFirstOfTwoEntriesOfAPageIsSelected)
{
    TreeItemInfo* first = Add(1000);
    TreeItemInfo* child = Add(1001, first->item);
    TreeItemInfo* twin = Add(1000);
    ASSERT_TRUE(first && child && twin);
    // Written straight into the record that AddEntry returned; the look-up by tag reads this same
    // record, so no further call is needed.
    child->tag = L"temp";

    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_PARAM;
    tv.hItem = twin->item;
    // The item's lParam holds the pointer to its record, which is how a tree item leads back to
    // its TreeItemInfo.
    area->SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    EXPECT_EQ(reinterpret_cast<TreeItemInfo*>(tv.lParam), twin);
    EXPECT_EQ(area->GetItemInfo(child->item), child);
    EXPECT_EQ(area->FindEntry(1000), first->item);
    EXPECT_EQ(area->FindEntry(5), nullptr);
    EXPECT_EQ(area->FindEntryByTag(L"temp"), child);
    EXPECT_EQ(area->FindEntryByTag(_bstr_t()), first); // an absent tag equals the empty one
    EXPECT_EQ(area->FindEntryByTag(L"other"), nullptr);
    EXPECT_EQ(first->state, 0u);

    EXPECT_TRUE(area->SelectView(1001));
    EXPECT_TRUE(area->SelectView(1000));
    // An unknown page leaves the caret where it was and requests nothing, so the list below holds
    // just the two successful selections.
    EXPECT_FALSE(area->SelectView(5));
    EXPECT_EQ(Caret(), first->item);
    EXPECT_EQ(controller.requested, (std::vector<LONG>{1001, 1000}));
    EXPECT_TRUE(controller.changes.empty()); // no confirmation asked unless the controller wants it
}

// Four items: 2 and 4 below 1, and 3 below 2. Deleting the root is refused and the count stays at
// 4; DeleteChildren then clears both levels below it and leaves 1, after which the root can go.
TEST_F(NavigationAreaTest, AnEntryWithChildrenIsDeletedOnlyAfterItsChildren)
{
    TreeItemInfo* root = Add(1);
    TreeItemInfo* middle = Add(2, root->item);
    Add(3, middle->item);
    Add(4, root->item);
    const LRESULT count = area->SendMessage(TVM_GETCOUNT, 0, 0);

    EXPECT_FALSE(area->DeleteItem(root->item));
    EXPECT_EQ(area->SendMessage(TVM_GETCOUNT, 0, 0), count);
    EXPECT_EQ(area->FindEntry(3) != nullptr, true);

    // Copied out first because the handle is still needed after DeleteItem, when the record is no
    // longer the tree's.
    const HTREEITEM rootItem = root->item;
    EXPECT_EQ(area->DeleteChildren(rootItem), 0);
    EXPECT_EQ(area->SendMessage(TVM_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(area->FindEntry(3), nullptr);
    EXPECT_TRUE(area->DeleteItem(rootItem));
    EXPECT_EQ(area->FindEntry(1), nullptr);
    EXPECT_EQ(area->GetItemInfo(rootItem), nullptr);

    Add(7);
    Add(8);
    area->DeleteAll();
    EXPECT_EQ(area->SendMessage(TVM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(area->FindEntry(7), nullptr);
}

// A state is a key and not an image index: key 5 has image 1 and key 2 has image 5. Code that
// shows a state has to go through ImageOf.
TEST_F(NavigationAreaTest, TheSixStateIconsAndAddedOnes)
{
    ASSERT_NE(area->GetImageList(), nullptr);
    EXPECT_EQ(ImageList_GetImageCount(area->GetImageList()), 6);
    // Keys in the order their icons entered the list.
    const ULONG keys[] = {0, 5, 1, 3, 4, 2};
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(area->ImageOf(keys[index]), index) << keys[index];
    EXPECT_EQ(area->ImageOf(9), 0); // a key without an icon shows image 0

    area->AddIcon(0, 20); // key 0 replaces image 0
    EXPECT_EQ(ImageList_GetImageCount(area->GetImageList()), 6);
    EXPECT_EQ(area->ImageOf(0), 0);
    // A new key is appended, so the seventh image gets index 6 and the six before it keep theirs.
    area->AddIcon(9, 20);
    EXPECT_EQ(ImageList_GetImageCount(area->GetImageList()), 7);
    EXPECT_EQ(area->ImageOf(9), 6);

    // Drops the added icon, and with it key 9 falls back to image 0.
    area->ResetIcons();
    EXPECT_EQ(ImageList_GetImageCount(area->GetImageList()), 6);
    EXPECT_EQ(area->ImageOf(9), 0);
}

TEST_F(NavigationAreaTest, IconModeZeroShowsNoIconsAndTakesNoStates)
{
    TreeItemInfo* entry = Add(1000);
    // Mode 1 comes first so that there is an image list for mode 0 to take away.
    area->SetIconMode(1);
    area->SetIconMode(0);
    EXPECT_EQ(TreeImages(), nullptr);
    area->Update(L"<Update><ApplicationView viewID='1000' state='3'/></Update>");
    area->SetViewState(1000, 4);
    EXPECT_EQ(entry->state, 0u);
    EXPECT_EQ(ImageOfItem(entry->item), area->ImageOf(0));
    EXPECT_EQ(area->GetHighestRootState(), 0u);
}

// Both entries of page 1000 take state 3. The three nodes for 1001 carry a negative state, none at
// all and one beyond 32 bits, so that entry stays at 0. The unreadable viewID comes first and
// shows that a bad node does not end the walk.
TEST_F(NavigationAreaTest, IconModeOneTakesTheStatesOfTheUpdateDocumentSkippingUnreadableNodes)
{
    TreeItemInfo* first = Add(1000);
    TreeItemInfo* other = Add(1001);
    TreeItemInfo* twin = Add(1000, other->item);
    area->SetIconMode(1);
    EXPECT_EQ(TreeImages(), area->GetImageList());

    area->Update(L"<Views><ApplicationView viewID='x12' state='4'/><ApplicationView viewID='1000' state='3'/>"
                 L"<ApplicationView viewID='1001' state='-1'/><ApplicationView viewID='1001'/>"
                 L"<ApplicationView viewID='1001' state='99999999999'/></Views>");
    EXPECT_EQ(first->state, 3u);
    EXPECT_EQ(twin->state, 3u);
    EXPECT_EQ(ImageOfItem(first->item), area->ImageOf(3));
    EXPECT_EQ(ImageOfItem(twin->item), area->ImageOf(3));
    EXPECT_EQ(other->state, 0u);
    EXPECT_EQ(area->GetHighestRootState(), 3u); // the child's state does not count at the root

    area->Update(L"<Views><ApplicationView viewID='1001' state='2'"); // not a document: nothing changes
    EXPECT_EQ(other->state, 0u);
    // Sets one page without a document. The roots now hold 3 and 5, so the highest is 5.
    area->SetViewState(1001, 5);
    EXPECT_EQ(ImageOfItem(other->item), area->ImageOf(5));
    EXPECT_EQ(area->GetHighestRootState(), 5u);
}

// The parent page's own state is 1 and its child's is 4, so the parent entry shows 4. Its own 1 is
// not lost: once the child drops to 0, a refresh brings the parent back to 1.
TEST_F(NavigationAreaTest, IconModeTwoRaisesAnEntryToTheHighestStateBelowIt)
{
    StateView parentPage(1), childPage(4), otherPage(2);
    controller.views = {{1000, &parentPage}, {1001, &childPage}, {2000, &otherPage}};
    TreeItemInfo* top = Add(1000);
    TreeItemInfo* below = Add(1001, top->item);
    TreeItemInfo* other = Add(2000);

    area->SetIconMode(2);
    EXPECT_EQ(top->state, 4u);
    EXPECT_EQ(ImageOfItem(top->item), area->ImageOf(4));
    EXPECT_EQ(ImageOfItem(below->item), area->ImageOf(4));
    EXPECT_EQ(other->state, 2u);

    // Changing the fakes alone moves nothing in the tree. Page 2000 now says 5, yet its entry
    // keeps 2 until a refresh reaches its tree.
    childPage.state = 0;
    otherPage.state = 5;
    area->RefreshViewState(1001); // only the tree that holds the page
    EXPECT_EQ(top->state, 1u);
    EXPECT_EQ(ImageOfItem(top->item), area->ImageOf(1));
    EXPECT_EQ(other->state, 2u);
    area->RefreshViewState(77); // a page without an entry: every tree
    EXPECT_EQ(other->state, 5u);
    EXPECT_EQ(area->GetHighestRootState(), 5u);

    area->SetIconMode(1);
    area->SetIconMode(7); // an unknown mode: back to the plain image, no icons
    EXPECT_EQ(ImageOfItem(top->item), area->ImageOf(0));
    EXPECT_EQ(TreeImages(), nullptr);
}

TEST_F(NavigationAreaTest, ARefusedViewChangeKeepsTheOldEntryAndRequestsNoPage)
{
    TreeItemInfo* first = Add(1000);
    TreeItemInfo* second = Add(1001);
    ASSERT_TRUE(area->SelectView(1000));
    // Drops the request of the selection just made, so that the check after the click sees only
    // what the click caused.
    controller.requested.clear();
    controller.confirm = true;
    controller.allow = false;

    platform::ui::MouseInput(WM_LBUTTONDOWN, CenterOf(second->item));
    platform::ui::MouseInput(WM_LBUTTONUP, CenterOf(second->item));
    platform::ui::PumpMessages();
    EXPECT_EQ(controller.changes, (std::vector<std::pair<LONG, LONG>>{{1000, 1001}}));
    EXPECT_EQ(Caret(), first->item);
    EXPECT_TRUE(controller.requested.empty());

    // Confirmation stays switched on, so this selection passes because the controller consents and
    // not because it is left unasked.
    controller.allow = true;
    EXPECT_TRUE(area->SelectView(1001));
    EXPECT_EQ(Caret(), second->item);
    EXPECT_EQ(controller.requested, (std::vector<LONG>{1001}));
}

TEST_F(NavigationAreaTest, ARightClickSelectsTheEntryAndOpensTheMenuOnlyAtNonNegativeCoordinates)
{
    std::vector<POINT> opened;
    std::vector<UINT> commands;
    area->SetContextMenu(new Menu(&opened, &commands));
    Add(1000);
    TreeItemInfo* second = Add(1001);

    // The tree's left edge on a screen left of the primary one.
    parent.MoveWindow(-150, kTop, 300, 400, TRUE);
    // The parent now spans -150 to 150 in x, so -5 is still inside the tree on the row of
    // `second`. The click selects the entry and requests its page, but no menu opens.
    POINT left = CenterOf(second->item);
    left.x = -5;
    platform::ui::MouseInput(WM_RBUTTONDOWN, left);
    platform::ui::MouseInput(WM_RBUTTONUP, left);
    platform::ui::PumpMessages();
    EXPECT_EQ(Caret(), second->item);
    EXPECT_EQ(controller.requested, (std::vector<LONG>{1001}));
    EXPECT_TRUE(opened.empty());

    parent.MoveWindow(kLeft, kTop, 300, 400, TRUE);
    const POINT inside = CenterOf(area->FindEntry(1000));
    platform::ui::MouseInput(WM_RBUTTONDOWN, inside);
    platform::ui::MouseInput(WM_RBUTTONUP, inside);
    platform::ui::PumpMessages();
    EXPECT_EQ(Caret(), area->FindEntry(1000));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].x, inside.x);
    EXPECT_EQ(opened[0].y, inside.y);

    // The low word is the command id and the high word 0 marks a menu choice; the area passes the
    // id on to its context menu.
    area->SendMessage(WM_COMMAND, MAKEWPARAM(42, 0), 0);
    EXPECT_EQ(commands, (std::vector<UINT>{42}));
}

// Without a view the area sends id 0 with the context id from HELPINFO, giving (0, 321). With a
// view it sends that view's id and the help id of the view's window, giving (7, 55), and the 321
// is not used.
TEST_F(NavigationAreaTest, HelpGoesToTheEditModelAndTheFirstUserMessageIsAnswered)
{
    HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, 0, nullptr, 321, {0, 0}};
    area->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    StateView page(0);
    SetWindowContextHelpId(page.GetWindow(), 55);
    controller.views[7] = &page; // the fake controller's current page
    area->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(controller.help, (std::vector<std::pair<ULONG, ULONG>>{{0, 321}, {7, 55}}));
    EXPECT_EQ(area->SendMessage(WM_USER, 0, 0), 1);
}

} // namespace
