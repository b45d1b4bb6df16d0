// The layout description parser inside the communication DTM's control,
// hosted in place and bound to a recording DTM: entries and views of every
// element and attribute, the label width while a view is built, the
// selection across a reload, layouts that fail, and updates that arrive
// while a page handles an event.
#include "tests/foundation2/RecordingLogger.h"
#include "tests/gui/HostedControl.h"
#include "tests/gui/RecordingDtm.h"

#include "DoubleColumnLayout.h"
#include "FdtControlBase.h"
#include "GenericApplicationView.h"
#include "GenericTabbedApplicationView.h"
#include "GenericTabbedPage.h"
#include "INavigationArea.h"
#include "RfView.h"
#include "UIHelpers.h"

#include "platform/kernel/apartment.h"

#include <gtest/gtest.h>

namespace {

using guitest::RecordingDtm;
// A _bstr_t without text can convert to a null pointer, and a wstring must not be built from one.
// The length is therefore asked first, and null and empty text both give an empty string.
std::wstring W(const _bstr_t& text) { return text.length() ? std::wstring(static_cast<const wchar_t*>(text)) : std::wstring(); }

// Hosts a new control for one test in a container window and binds it to a recording DTM. Tests
// feed layouts through Load or through the DTM's Send and then look at the real tree, views and
// status area. SetUp builds window, control, site and DTM in that order; TearDown takes the
// control down before the things it was given.
class Parser : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        platform::ui::ResetInputState();
        container = uitest::Make(nullptr, 0, 0, 900, 600);
        // CreateInstance returns an object whose reference count is still zero. The assignment to
        // holder below takes the first reference and keeps the control alive.
        ASSERT_EQ(CComObject<CRfView>::CreateInstance(&control), S_OK);
        holder = control->GetUnknown();
        site = new guitest::TestSite(container);
        ASSERT_EQ(guitest::Activate(holder, site, container, 900, 600), S_OK);
        dtm = new RecordingDtm;
        VARIANT_BOOL bound = VARIANT_FALSE;
        ASSERT_EQ(control->Init(_bstr_t(L"COMM"), _bstr_t(guitest::kFunctionCall), static_cast<IDTMBaseServices*>(dtm), &bound), S_OK);
        // Handles what activation and binding left in the message queue, so that it does not run
        // in the middle of a test.
        platform::ui::PumpMessages();
    }
    void TearDown() override
    {
        VARIANT_BOOL released = VARIANT_FALSE;
        // The control is told to prepare, closed and parted from its site while holder still keeps
        // it alive. After holder.Release the raw control pointer must not be used.
        control->PrepareToRelease(&released);
        control->Close(OLECLOSE_NOSAVE);
        control->SetClientSite(nullptr);
        holder.Release();
        site->Release();
        dtm->Release();
        DestroyWindow(container);
        CoUninitialize();
        // This value lives outside the fixture, so a test that ends with a changed width would
        // otherwise pass it on to the next test.
        DefaultLabelWidth = kInitialLabelWidth;
    }

    // Hands the layout to the controller and then empties the message queue, so that work posted
    // during the load is done before the test looks. Success or failure is not returned; a test
    // sees it in the views, the tree or the status text.
    void Load(const std::wstring& layout)
    {
        control->Controller().LoadLayout(layout.c_str());
        platform::ui::PumpMessages();
    }
    INavigationArea& Tree() { return control->NavigationArea(); }
    IApplicationView* View(LONG id) { return control->Controller().FindView(id); }
    template <class V>
    V* ViewAs(LONG id)
    {
        // The cast of a null pointer is null again, so an unknown id and a view of another class
        // give the same answer.
        return dynamic_cast<V*>(View(id));
    }
    // The selected entry's view id, -1 without a selection.
    LONG Selected()
    {
        HWND tree = Tree().GetWindow();
        // Asks the tree window itself for its caret item, so the answer is what the user would see
        // selected and not a value the controller remembers.
        auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        TreeItemInfo* info = item ? Tree().GetItemInfo(item) : nullptr;
        // An entry assigned to view -1, like 'All' in kLayout, would give -1 here too, so with
        // such a layout the result does not tell the two apart.
        return info ? info->viewId : -1;
    }
    std::wstring StatusText() { return control->StatusArea().PaneText(CStatusArea::kMessage); }
    static CFdtControlBase* Field(IApplicationView* view, ULONG id)
    {
        auto* page = dynamic_cast<CGenericApplicationView*>(view);
        // A view that is no generic page, or that lacks the control, gives null; the count check
        // keeps at() from throwing. Tests that use the result directly rely on the control being
        // there.
        if (!page || !page->Controls().count(id))
            return nullptr;
        return dynamic_cast<CFdtControlBase*>(page->Controls().at(id));
    }
    static int Width(HWND window)
    {
        // The rectangle starts at zero, so a null window handle counts as 0 wide.
        RECT r{};
        GetWindowRect(window, &r);
        return r.right - r.left;
    }

    HWND container = nullptr;
    // Not a counted reference: it is valid only while holder or another client keeps the object
    // alive.
    CComObject<CRfView>* control = nullptr;
    CComPtr<IUnknown> holder;
    guitest::TestSite* site = nullptr;
    RecordingDtm* dtm = nullptr;
};

// Mixes ordinary elements with odd ones: an id with trailing letters, an entry without an id, the
// id -1, a divider value that is no number, and a control placed directly in a tabbed container.
// Views 20 to 22 have no entry in the tree.
const wchar_t* const kLayout = LR"(<UILayoutDescription>
  <NavigationArea>
    <Entry label='Measurement' assignedApplicationViewId='10' tag='m'>
      <Entry label='Values' assignedApplicationViewId='11'/>
      <Entry label='Trace' assignedApplicationViewId='12abc'/>
    </Entry>
    <Entry label='Nothing'/>
    <Entry label='All' assignedApplicationViewId='-1'/>
  </NavigationArea>
  <ApplicationArea>
    <GenericView viewId='10' layoutManager='SingleColumnLayout' helpContextId='55'>
      <FdtTextControl controlId='1' tag='a' label='A'/>
      <FdtTextControl controlId='2' tag='b' label='B'/>
    </GenericView>
    <!-- a comment, and an element that is no view -->
    <Toolbar/>
    <GenericView viewId='11' layoutManager='DoubleColumnLayout' verticalDivider='yes'>
      <FdtTextControl controlId='1' tag='c' label='C'/>
    </GenericView>
    <GenericView viewId='12' layoutManager='dummylayout'><FdtTextControl controlId='1' tag='d' label='D'/></GenericView>
    <TabbedContainer viewId='20'>
      <GenericView viewId='21' label='First' layoutManager='SingleColumnLayout'><FdtTextControl controlId='1' tag='e' label='E'/></GenericView>
      <GenericView viewId='22'/>
      <FdtTextControl controlId='9' tag='ignored' label='not a page'/>
    </TabbedContainer>
  </ApplicationArea>
</UILayoutDescription>)";

TEST_F(Parser, EntriesAndViewsOfEveryElement)
{
    Load(kLayout);
    INavigationArea& tree = Tree();
    ASSERT_NE(tree.FindEntry(10), nullptr);
    EXPECT_EQ(W(tree.GetItemInfo(tree.FindEntry(10))->tag), L"m");
    // The id '12abc' is read up to its first letter and gives 12, and the entry without an id is
    // filed under 0, so both can be found by number.
    for (LONG id : {11L, 12L, 0L, -1L})
        EXPECT_NE(tree.FindEntry(id), nullptr) << id;
    HWND window = tree.GetWindow();
    auto parentOf = [&](LONG id) {
        return reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(tree.FindEntry(id))));
    };
    EXPECT_EQ(parentOf(11), tree.FindEntry(10));
    EXPECT_EQ(parentOf(12), tree.FindEntry(10));
    EXPECT_EQ(Selected(), 10) << "the first root entry is selected";
    EXPECT_EQ(control->Controller().GetCurrentViewId(), 10) << "and its page shown";

    auto* single = ViewAs<CGenericApplicationView>(10);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->Controls().size(), 2u);
    EXPECT_EQ(GetWindowContextHelpId(single->GetWindow()), 55u);
    // Rows are stacked: the second control starts 8 below the bottom edge of the first.
    EXPECT_EQ(Field(single, 2)->GetPosition().y, Field(single, 1)->GetPosition().y + Field(single, 1)->GetSize().cy + 8) << "arranged";
    auto* columns = dynamic_cast<CDoubleColumnLayout*>(ViewAs<CGenericApplicationView>(11)->GetLayoutManager());
    ASSERT_NE(columns, nullptr);
    // The same text 'yes' makes a whole layout fail when it stands in autoSizeLables, as a failing
    // case further down shows, so the two attributes do not share one conversion rule.
    EXPECT_TRUE(columns->HasVerticalDivider()) << "a divider text that does not convert counts as true";
    EXPECT_EQ(ViewAs<CGenericApplicationView>(12)->GetLayoutManager(), nullptr) << "names are case-sensitive";
    // The entry 'Nothing' is in the tree under 0, yet no view carries that id.
    EXPECT_EQ(View(0), nullptr);

    auto* tabs = ViewAs<CGenericTabbedApplicationView>(20);
    ASSERT_NE(tabs, nullptr);
    // Two pages come from three child elements, because the FdtTextControl directly inside the
    // container makes no page.
    ASSERT_EQ(tabs->Tabs().Pages().size(), 2u);
    EXPECT_NE(dynamic_cast<CGenericTabbedPage*>(tabs->Tabs().Pages()[0]), nullptr);
    // Pages are children of the container's window, not of the tab control.
    EXPECT_EQ(GetParent(tabs->Tabs().Pages()[1]->GetWindow()), tabs->GetWindow());
    wchar_t caption[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption;
    item.cchTextMax = 64;
    SendMessageW(tabs->Tabs().m_hWnd, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(caption, L"GenericView") << "a page without label";
    EXPECT_EQ(DefaultLabelWidth, kInitialLabelWidth);
}

// View 1 measures its labels, view 2 has a control without a label, and view 3 does not ask for
// measuring. The order matters: if the width of view 1 or the 0 of view 2 were left in
// DefaultLabelWidth, view 3 would show it.
TEST_F(Parser, LabelWidthIsMeasuredForOneViewAndRestoredAfterIt)
{
    Load(LR"(<UILayoutDescription><ApplicationArea>
      <GenericView viewId='1' autoSizeLables='1' layoutManager='SingleColumnLayout'>
        <FdtTextControl controlId='1' tag='a' label='Short'/><FdtTextControl controlId='2' tag='b' label='A much longer label'/>
      </GenericView>
      <GenericView viewId='2' autoSizeLables='true'><FdtTextControl controlId='1' tag='c'/></GenericView>
      <GenericView viewId='3'><FdtTextControl controlId='1' tag='d' label='Short'/></GenericView>
    </ApplicationArea></UILayoutDescription>)");
    const int measured = GetTextWidth(View(1)->GetWindow(), L"A much longer label");
    // Without this, a measurement that failed with 0 would match a label 0 wide and the next check
    // would prove nothing.
    ASSERT_GT(measured, 0);
    // Control 1 is labelled 'Short' but gets the width of the longest label, because one width
    // holds for the whole view.
    EXPECT_EQ(Width(Field(View(1), 1)->GetLabelWindow()), measured);
    EXPECT_EQ(Width(Field(View(2), 1)->GetLabelWindow()), 0) << "no labels: a column 0 wide";
    EXPECT_EQ(Width(Field(View(3), 1)->GetLabelWindow()), kInitialLabelWidth) << "the next view starts from the saved width";
    EXPECT_EQ(DefaultLabelWidth, kInitialLabelWidth);
}

TEST_F(Parser, LaterViewsOfOneIdReplaceEarlierOnesAndOthersStay)
{
    Load(L"<UILayoutDescription><ApplicationArea><GenericView viewId='5'/><GenericView viewId='6'/></ApplicationArea></UILayoutDescription>");
    IApplicationView* six = View(6);
    // This layout has two views of id 5. The later one wins, which shows in its control 2 being
    // there and control 1 of the earlier one being gone.
    Load(L"<UILayoutDescription><ApplicationArea><GenericView viewId='5'><FdtTextControl controlId='1' tag='x'/></GenericView>"
         L"<GenericView viewId='5'><FdtTextControl controlId='2' tag='y'/></GenericView></ApplicationArea></UILayoutDescription>");
    ASSERT_NE(View(5), nullptr);
    EXPECT_NE(Field(View(5), 2), nullptr);
    EXPECT_EQ(Field(View(5), 1), nullptr);
    // Pointers are compared, so the very same object has to survive, not a rebuilt one.
    EXPECT_EQ(View(6), six) << "a view of an earlier layout stays";
}

// The loads build on each other. The text 'true' does not hide the pane, although autoSizeLables
// accepts it; '1' does. The third load then starts from a hidden pane, so it shows that a missing
// attribute leaves the state as it is.
TEST_F(Parser, OnlyHideOneHidesTheNavigationPane)
{
    Load(L"<UILayoutDescription><NavigationArea hide='true'/></UILayoutDescription>");
    EXPECT_FALSE(control->Controller().IsNavigationPaneHidden());
    Load(L"<UILayoutDescription><NavigationArea hide='1'/></UILayoutDescription>");
    EXPECT_TRUE(control->Controller().IsNavigationPaneHidden());
    Load(L"<UILayoutDescription><NavigationArea/></UILayoutDescription>");
    EXPECT_TRUE(control->Controller().IsNavigationPaneHidden()) << "never shown again by a layout";
}

TEST_F(Parser, AReloadKeepsTheSelectedEntry)
{
    const std::wstring pages = L"<ApplicationArea><GenericView viewId='1'/><GenericView viewId='2'/><GenericView viewId='3'/></ApplicationArea>";
    Load(L"<UILayoutDescription><NavigationArea><Entry label='One' assignedApplicationViewId='1'/>"
         L"<Entry label='Two' assignedApplicationViewId='2'/></NavigationArea>" + pages + L"</UILayoutDescription>");
    ASSERT_TRUE(Tree().SelectView(2));
    platform::ui::PumpMessages();
    ASSERT_EQ(Selected(), 2);
    // 'Three' now comes first and 'Two' moves from second to third place. Neither the old position
    // nor selecting the first root entry could give 2, so the selection has to be carried over by
    // view id.
    Load(L"<UILayoutDescription><NavigationArea><Entry label='Three' assignedApplicationViewId='3'/>"
         L"<Entry label='One' assignedApplicationViewId='1'/><Entry label='Two' assignedApplicationViewId='2'/></NavigationArea>" + pages +
         L"</UILayoutDescription>");
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(control->Controller().GetCurrentViewId(), 2);

    Load(L"<UILayoutDescription><ApplicationArea><GenericView viewId='4'/></ApplicationArea></UILayoutDescription>");
    EXPECT_EQ(Selected(), 2) << "a layout without entries leaves the tree and its selection";
    // This time the entries are replaced and page 2 is not among them. The remaining entry 'One'
    // is not selected in its place, unlike the first entry on a first load.
    Load(L"<UILayoutDescription><NavigationArea><Entry label='One' assignedApplicationViewId='1'/></NavigationArea></UILayoutDescription>");
    EXPECT_EQ(Selected(), -1) << "the selected page has no entry any more";
}

TEST_F(Parser, ALayoutThatFailsChangesNothingAndIsReported)
{
    Load(L"<UILayoutDescription><NavigationArea><Entry label='One' assignedApplicationViewId='1'/></NavigationArea>"
         L"<ApplicationArea><GenericView viewId='1'><FdtTextControl controlId='1' tag='a'/></GenericView></ApplicationArea></UILayoutDescription>");
    IApplicationView* before = View(1);
    ASSERT_NE(before, nullptr);
    // Each case brings an entry for view 2, which would show in the tree if a failing layout were
    // applied in part. In the second case two good views, one of them with id 1, precede the bad
    // one, so nothing may be replaced until the whole layout is read. The third fails inside a
    // view that sizes its labels, so the width has to be restored on the failure path too.
    struct Case {
        const wchar_t* what;
        std::wstring layout;
    } cases[] = {
        {L"not well-formed", L"<UILayoutDescription><NavigationArea><Entry label='Two' assignedApplicationViewId='2'/>"},
        {L"a bad flag in a later view",
         L"<UILayoutDescription><NavigationArea><Entry label='Two' assignedApplicationViewId='2'/></NavigationArea><ApplicationArea>"
         L"<GenericView viewId='1'/><GenericView viewId='2' autoSizeLables='1'><FdtTextControl controlId='1' tag='a' label='x'/></GenericView>"
         L"<GenericView viewId='3' autoSizeLables='yes'/></ApplicationArea></UILayoutDescription>"},
        {L"a bad control attribute while the labels are sized",
         L"<UILayoutDescription><NavigationArea><Entry label='Two' assignedApplicationViewId='2'/></NavigationArea><ApplicationArea>"
         L"<GenericView viewId='2' autoSizeLables='1'><FdtTextControl controlId='1' tag='a' label='A long label' stringLength='x'/>"
         L"</GenericView></ApplicationArea></UILayoutDescription>"},
    };
    for (const Case& c : cases) {
        // A new logger for each pass, so an entry logged by an earlier case cannot satisfy the
        // check below.
        foundationtest::RecordingLogger log;
        // Cleared first, so that a message found afterwards comes from this load.
        control->StatusArea().SetMessageText(L"");
        Load(c.layout);
        EXPECT_EQ(View(1), before) << c.what << ": the previous view stays";
        EXPECT_EQ(View(2), nullptr) << c.what;
        EXPECT_NE(Tree().FindEntry(1), nullptr) << c.what << ": the tree stays";
        EXPECT_EQ(Tree().FindEntry(2), nullptr) << c.what;
        EXPECT_EQ(DefaultLabelWidth, kInitialLabelWidth) << c.what;
        // Position 0 means that the status text begins with this sentence; the reason after it is
        // not checked.
        EXPECT_EQ(StatusText().find(L"The page layout cannot be read: "), 0u) << c.what << ": " << StatusText();
        bool logged = false;
        for (const auto& e : log.Entries())
            logged = logged || (e.level == 1 && e.location.find(L"CLayoutDescriptionParser") != std::wstring::npos);
        EXPECT_TRUE(logged) << c.what;
    }
}

TEST_F(Parser, UnknownControlTypesAreSkippedWithALogEntry)
{
    foundationtest::RecordingLogger log;
    Load(L"<UILayoutDescription><ApplicationArea><GenericView viewId='1' layoutManager='SingleColumnLayout'>"
         L"<FdtTextControl controlId='1' tag='a'/>text<FdtGaugeControl controlId='2' tag='g'/><FdtTextControl controlId='3' tag='c'/>"
         L"</GenericView></ApplicationArea></UILayoutDescription>");
    auto* view = ViewAs<CGenericApplicationView>(1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Controls().size(), 2u);
    std::vector<std::wstring> skipped;
    for (const auto& e : log.Entries())
        if (e.message.find(L"Unknown control type") != std::wstring::npos)
            skipped.push_back(e.message);
    // The whole list is compared, so the bare text between the controls must not be logged as an
    // unknown type either.
    EXPECT_EQ(skipped, std::vector<std::wstring>{L"Unknown control type skipped: FdtGaugeControl"});
}

// The DTM answers a page change at once with a layout that replaces the
// page that raised it: the layout waits until the page's handler is done.
TEST_F(Parser, AnUpdateDuringATabChangeWaitsUntilTheTabbedViewIsDone)
{
    // Inside this test the name stands for the layout text and hides the fixture's window.
    const std::wstring container = L"<UILayoutDescription><ApplicationArea><TabbedContainer viewId='20'>"
                                   L"<GenericView viewId='21' label='One'/><GenericView viewId='22' label='Two'/>"
                                   L"</TabbedContainer></ApplicationArea></UILayoutDescription>";
    Load(container);
    // The layout has no navigation entry that could select view 20, so the page is requested
    // directly.
    control->Controller().RequestView(20);
    auto* tabs = ViewAs<CGenericTabbedApplicationView>(20);
    ASSERT_NE(tabs, nullptr);
    bool aliveInside = false;
    // Runs inside the tab handler started below. It sends a layout that replaces the very view
    // whose handler is still on the stack, and the comparison right after Send shows whether the
    // replacement was put off.
    dtm->onShowView = [&](LONG id) {
        if (id != 22)
            return;
        dtm->Send(12, container);
        aliveInside = View(20) == tabs;
    };
    HWND bar = tabs->Tabs().m_hWnd;
    // TCM_SETCURSEL changes the tab without notifying the parent, so the TCN_SELCHANGE that a
    // click would cause is sent by hand.
    SendMessageW(bar, TCM_SETCURSEL, 1, 0);
    NMHDR note{bar, 0, TCN_SELCHANGE};
    SendMessageW(tabs->GetWindow(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
    EXPECT_TRUE(aliveInside);
    EXPECT_EQ(View(20), tabs) << "not replaced under its own handler";
    platform::ui::PumpMessages();
    // Looked up again, because the replayed layout may have replaced the object and the old
    // pointer may no longer be used.
    EXPECT_NE(ViewAs<CGenericTabbedApplicationView>(20), nullptr);
    EXPECT_EQ(control->DeferredUpdates(), 0u) << "replayed afterwards";
}

// Asking for a page the control does not have yet: the DTM's answer, sent
// while the request is handled, waits until the request is done, so the
// tree that asked is not rebuilt under its own selection handler.
TEST_F(Parser, APageRequestedFromTheTreeArrivesAfterTheRequest)
{
    // Entry 'Two' points to view 2, which this layout does not define, so selecting it makes the
    // control ask the DTM for the page.
    Load(L"<UILayoutDescription><NavigationArea><Entry label='One' assignedApplicationViewId='1'/>"
         L"<Entry label='Two' assignedApplicationViewId='2'/></NavigationArea>"
         L"<ApplicationArea><GenericView viewId='1'/></ApplicationArea></UILayoutDescription>");
    std::size_t deferredInside = 0;
    // Installed after the first load, so the request for page 1 is not answered. The count is read
    // right after Send, while the request is still running: 1 means the layout is queued, 0 would
    // mean it was applied at once.
    dtm->onShowView = [&](LONG id) {
        dtm->Send(12, L"<UILayoutDescription><NavigationArea><Entry label='One' assignedApplicationViewId='1'/>"
                      L"<Entry label='Two' assignedApplicationViewId='2'/></NavigationArea><ApplicationArea><GenericView viewId='" +
                          std::to_wstring(id) + L"'/></ApplicationArea></UILayoutDescription>");
        deferredInside = control->DeferredUpdates();
    };
    ASSERT_TRUE(Tree().SelectView(2));
    EXPECT_EQ(deferredInside, 1u);
    platform::ui::PumpMessages();
    EXPECT_NE(View(2), nullptr);
    EXPECT_EQ(control->Controller().GetCurrentViewId(), 2);
    // The replayed layout brings its own navigation entries, so the selection has to survive that
    // reload as well.
    EXPECT_EQ(Selected(), 2);
}

} // namespace
