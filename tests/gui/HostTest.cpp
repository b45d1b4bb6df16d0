// The control host bound to a recording DTM: FDT initialisation and
// registration, the data-set lock and editing, the window layout, deferred
// updates, failures of the DTM during a user's action, and release.
#include "HostedControl.h"
#include "RecordingDtm.h"

#include "ActionEventImpl.h"
#include "BaseException.h"
#include "RfView.h"
#include "UIErrorReporter.h"

#include "platform/base/text.h"
#include "platform/kernel/apartment.h"

#include <cstring>
#include <functional>
#include <stdexcept>

namespace {

using guitest::RecordingDtm;

// One control hosted in a container window of its own and bound to a
// recording DTM by Bind.
struct HostedView {
    // An ASSERT that fails leaves only this function, and the caller goes on. Members not yet set
    // stay null, which Close accepts.
    void Open(int width, int height)
    {
        container = uitest::Make(nullptr, 0, 0, width, height);
        // CreateInstance returns an object with a reference count of 0. The holder takes the first
        // reference on the next line, before activation starts adding and releasing its own.
        ASSERT_EQ(CComObject<CRfView>::CreateInstance(&view), S_OK);
        holder = view->GetUnknown();
        site = guitest::MakeSite(container);
        ASSERT_EQ(guitest::Activate(holder, site, width, height), S_OK);
        dtm = new RecordingDtm;
    }
    // Undoes Open from the inside out: unbind from the DTM, close the control, detach its site,
    // and only then drop the references and the container. Every member is cleared, so a second
    // call does nothing; the test that closes a control early relies on this when TearDown calls
    // it again.
    void Close()
    {
        if (view) {
            VARIANT_BOOL released = VARIANT_FALSE;
            view->PrepareToRelease(&released);
            view->Close(OLECLOSE_NOSAVE);
            view->SetClientSite(nullptr);
        }
        // view holds no reference of its own, so it is cleared before the release that may destroy
        // the object.
        view = nullptr;
        holder.Release();
        if (site)
            site->Release();
        site = nullptr;
        if (dtm)
            dtm->Release();
        dtm = nullptr;
        if (container)
            DestroyWindow(container);
        container = nullptr;
    }

    // Returns whether the control accepted the call. A refusal is no COM error: Init answers S_OK
    // either way and reports through the out parameter. Messages are pumped so that work posted
    // during binding is done when the test looks.
    VARIANT_BOOL Bind(const wchar_t* functionCall = guitest::kFunctionCall)
    {
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(view->Init(_bstr_t(L"COMM"), _bstr_t(functionCall), static_cast<IDTMBaseServices*>(dtm), &result), S_OK);
        platform::ui::PumpMessages();
        return result;
    }

    HWND container = nullptr;
    // A plain pointer for access to the class's own methods; holder keeps the object alive.
    CComObject<CRfView>* view = nullptr;
    CComPtr<IUnknown> holder;
    guitest::TestSite* site = nullptr;
    RecordingDtm* dtm = nullptr;
};

// The fixture is itself a hosted view, so tests use its members directly and can open further
// HostedView objects beside it.
class HostTest : public ::testing::Test, protected HostedView {
protected:
    void SetUp() override
    {
        // In-place controls need a single-threaded apartment, and it must exist before Open
        // creates the first object.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        platform::ui::ResetInputState();
        Open(kWidth, kHeight);
    }
    void TearDown() override
    {
        // Must come before CoUninitialize, since the objects have to be released while COM is
        // still running.
        Close();
        CoUninitialize();
    }

    // The window's rectangle in its parent's client coordinates. A null source window means screen
    // coordinates, and the rectangle is mapped as its two corner points.
    static RECT Placed(HWND window)
    {
        RECT r{};
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // Chosen width makes rounding visible: 0.3 of 1001 is 300.3, and the splitter is expected at
    // 300.
    static constexpr int kWidth = 1001;
    static constexpr int kHeight = 600;
};

TEST_F(HostTest, InPlaceActivationCreatesTheControlWindowInTheContainer)
{
    HWND window = nullptr;
    ASSERT_EQ(view->GetWindow(&window), S_OK);
    EXPECT_EQ(GetParent(window), container);
    EXPECT_EQ(site->Activations(), 1);
    DWORD status = 0;
    EXPECT_EQ(view->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(status, 131473u);
    SIZEL extent{};
    EXPECT_EQ(static_cast<IOleObject*>(view)->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    // Extents are in hundredths of a millimetre: 960 pixels at 96 per inch are 10 inches, and 10
    // times 2540 is 25400.
    EXPECT_EQ(extent.cx, 25400) << "640 dialog units, 960 pixels";
    EXPECT_EQ(view->Close(OLECLOSE_NOSAVE), S_OK);
    // Close takes the window away but not the object, which can still be asked and then answers
    // E_FAIL.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(site->Deactivations(), 1);
    EXPECT_EQ(view->GetWindow(&window), E_FAIL);
}

TEST_F(HostTest, InitWithAFunctionCallOfAnotherSchemaIsRefusedAndStoresNothing)
{
    // The namespace names a different schema, so nothing may reach the DTM: no call is recorded,
    // and the single reference left is the test's own. The same control can still be bound
    // afterwards.
    EXPECT_EQ(Bind(L"<FDT xmlns='x-schema:DTMParameterSchema.xml'/>"), VARIANT_FALSE);
    EXPECT_FALSE(view->IsBound());
    EXPECT_TRUE(dtm->calls.empty());
    EXPECT_EQ(dtm->References(), 1u) << "the DTM is not held";
    // A call naming the schema only in an attribute value still counts.
    EXPECT_EQ(Bind(L"<FDT note='x-schema:DTMFunctionCallSchema.xml'/>"), VARIANT_TRUE);
    EXPECT_TRUE(view->IsBound());
}

// Editing needs both the lock and a user level other than "observer". The level is compared with
// its case, so "Observer" may edit.
TEST_F(HostTest, RegistrationAndTheDataSetLockDecideEditing)
{
    struct Case {
        bool grant;
        const wchar_t* userLevel;
        bool editable;
        const wchar_t* unregister;
    };
    const Case cases[] = {
        {true, L"operator", true, L"Unregister COMM unlock"},
        {false, L"operator", false, L"Unregister COMM"},
        {true, L"observer", false, L"Unregister COMM unlock"},
        {true, L"Observer", true, L"Unregister COMM unlock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.userLevel << (c.grant ? " with lock" : " without lock"));
        // The framework has already run SetUp once and will run TearDown at the end, so this pair
        // in the loop keeps the COM initialisation balanced.
        TearDown(); // a fresh control for each binding
        SetUp();
        // The DTM's answers must be set before Bind, because registration, the lock request and
        // the reading of its state all happen there.
        dtm->grantLock = c.grant;
        dtm->dtmInfo = std::wstring(L"<DTMInfo name='Sensor' state='Online' userLevel='") + c.userLevel + L"'/>";
        EXPECT_EQ(Bind(), VARIANT_TRUE);
        ASSERT_FALSE(dtm->calls.empty());
        // The lock is asked for in every case, granted or not. Only a lock that was granted is
        // given back, which is why the last call carries "unlock" in some rows and not in others.
        EXPECT_EQ(dtm->calls.front(), L"Register ZelCommDTM_GUI.RfView COMM lock");
        EXPECT_EQ(view->HoldsDataSetLock(), c.grant);
        EXPECT_EQ(view->Controller().IsEditAllowed(), c.editable);
        VARIANT_BOOL released = VARIANT_FALSE;
        EXPECT_EQ(view->PrepareToRelease(&released), S_OK);
        EXPECT_EQ(released, VARIANT_TRUE);
        EXPECT_EQ(dtm->calls.back(), c.unregister);
        EXPECT_FALSE(view->IsBound());
    }
}

TEST_F(HostTest, BindingReadsTheDtmsStateAndFetchesTheNavigation)
{
    // Carries no attribute for the private dialog, which is then taken as off. The state word
    // "Aborted" becomes online state 5.
    dtm->dtmInfo = L"<DTMInfo name='Line 4' deviceDescription='Serial port' state='Aborted' userLevel='maintenance'/>";
    Bind();
    EXPECT_EQ(view->IdentificationArea().LineText(0), L"Line 4");
    EXPECT_EQ(view->IdentificationArea().LineText(1), L"Serial port");
    EXPECT_EQ(view->Controller().GetOnlineState(), 5);
    EXPECT_FALSE(view->Controller().IsPrivateDialogEnabled()) << "absent means off";
    EXPECT_NE(std::find(dtm->calls.begin(), dtm->calls.end(), L"GetNavigationLayoutXml"), dtm->calls.end());
}

TEST_F(HostTest, AClickOnANavigationEntryAsksTheDtmForItsPage)
{
    Bind();
    INavigationArea& navigation = view->NavigationArea();
    navigation.InsertItem(1000, L"Measurement", nullptr, TVI_LAST);
    TreeItemInfo* second = navigation.InsertItem(1010, L"Calibration", nullptr, TVI_LAST);
    ASSERT_NE(second, nullptr);
    RECT r{};
    const HTREEITEM wanted = second->item;
    // memcpy puts the handle into the rectangle's first bytes, where the tree view expects it,
    // without reading one type through a pointer to another.
    std::memcpy(&r, &wanted, sizeof wanted); // the item goes in, its rectangle comes out
    // TRUE asks for the rectangle of the text alone, so its middle is a point on the label and the
    // click hits the entry.
    ASSERT_TRUE(SendMessageW(navigation.GetWindow(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // The input helper takes screen coordinates, while the tree returns its own client
    // coordinates.
    ClientToScreen(navigation.GetWindow(), &p);
    platform::ui::MouseInput(WM_LBUTTONDOWN, p);
    platform::ui::MouseInput(WM_LBUTTONUP, p);
    platform::ui::PumpMessages();
    EXPECT_NE(std::find(dtm->calls.begin(), dtm->calls.end(), L"ShowView 1010"), dtm->calls.end());
    EXPECT_EQ(navigation.FindEntry(1010), second->item);
}

// The page's work disables the tree for its time; afterwards the tree has
// the focus again, so the keys work on after a click on an entry.
TEST_F(HostTest, TheTreeKeepsTheFocusAfterAClickOnAnEntry)
{
    Bind();
    INavigationArea& navigation = view->NavigationArea();
    navigation.InsertItem(1000, L"Measurement", nullptr, TVI_LAST);
    TreeItemInfo* second = navigation.InsertItem(1010, L"Calibration", nullptr, TVI_LAST);
    TreeItemInfo* third = navigation.InsertItem(1020, L"Parameters", nullptr, TVI_LAST);
    ASSERT_TRUE(second && third);
    HWND tree = navigation.GetWindow();
    // The DTM works the requested page: busy, then done.
    dtm->onShowView = [&](LONG) {
        dtm->Send(22, L"");
        dtm->Send(20, L"");
    };
    RECT r{};
    const HTREEITEM wanted = second->item;
    std::memcpy(&r, &wanted, sizeof wanted);
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tree, &p);
    platform::ui::MouseInput(WM_LBUTTONDOWN, p);
    platform::ui::MouseInput(WM_LBUTTONUP, p);
    platform::ui::PumpMessages();
    ASSERT_NE(std::find(dtm->calls.begin(), dtm->calls.end(), L"ShowView 1010"), dtm->calls.end());
    // Checked before the focus: a model still busy would mean a disabled tree, which cannot take
    // keys.
    EXPECT_FALSE(view->EditModel().IsBusy());
    EXPECT_EQ(GetFocus(), tree);
    // The key goes to whichever window has the focus. Only if that is the tree, with the second
    // entry selected, does Down reach the third entry and request page 1020.
    platform::ui::KeyInput(VK_DOWN, true);
    platform::ui::KeyInput(VK_DOWN, false);
    platform::ui::PumpMessages();
    EXPECT_NE(std::find(dtm->calls.begin(), dtm->calls.end(), L"ShowView 1020"), dtm->calls.end()) << "Down moves to the next page";
}

TEST_F(HostTest, SplitterStandsAtTheNavigationRatioOfTheWidth)
{
    Bind();
    EXPECT_EQ(view->Splitter().GetSplitterPos(), 300) << "0.3 of 1001 pixels, truncated";
}

TEST_F(HostTest, HiddenAreasGiveTheirRoomToTheOthers)
{
    Bind();
    HWND window = nullptr;
    view->GetWindow(&window);
    // Hidden alone first, to show that the neighbour above takes the free room. With the other
    // three areas hidden as well, the splitter spans the full height from 0 to 600. Positions are
    // read after pumping, when the new layout is in place.
    view->Controller().HideStatusArea(true);
    platform::ui::PumpMessages();
    EXPECT_EQ(Placed(view->ActionArea()).bottom, kHeight) << "the action area moves to the bottom edge";
    view->Controller().HideActionArea(true);
    view->Controller().HideToolbarArea(true);
    view->Controller().HideIdentificationArea(true);
    platform::ui::PumpMessages();
    const RECT splitter = Placed(view->Splitter());
    EXPECT_EQ(splitter.top, 0);
    EXPECT_EQ(splitter.bottom, kHeight) << "the splitter fills the control";
}

TEST_F(HostTest, UpdatesDuringAUserEventWaitUntilTheEventIsHandled)
{
    Bind();
    // Starts as true so that the test also fails if the callback never runs.
    bool busyInside = true;
    dtm->onAction = [&] {
        // The DTM announces the action's start while the control still waits
        // in ProcessAction.
        dtm->Send(22, L"");
        busyInside = view->EditModel().IsBusy();
    };
    CActionEventImpl apply(10);
    view->Controller().HandleEvent(apply);
    EXPECT_FALSE(busyInside) << "not applied inside the event";
    // The update is held in a queue and applied by the message loop, so pumping empties the queue
    // and makes the model busy.
    EXPECT_EQ(view->DeferredUpdates(), 1u);
    platform::ui::PumpMessages();
    EXPECT_EQ(view->DeferredUpdates(), 0u);
    EXPECT_TRUE(view->EditModel().IsBusy()) << "replayed after the event";
}

TEST_F(HostTest, AFailureOfTheDtmDuringAUserEventIsShownInTheStatusLine)
{
    Bind();
    // The text of the failure has to arrive unchanged in the message pane, and HandleEvent itself
    // must return normally.
    dtm->actionFailure = L"The sensor does not answer.";
    CActionEventImpl apply(10);
    EXPECT_NO_THROW(view->Controller().HandleEvent(apply));
    EXPECT_EQ(view->StatusArea().PaneText(CStatusArea::kMessage), L"The sensor does not answer.");
    EXPECT_FALSE(view->Controller().IsUpdateDeferred()) << "the control is not left busy";
}

// A handler may fail with anything; the control is never left busy, and the
// DTM's updates that waited for the event's end are applied.
TEST_F(HostTest, WhateverAUserEventThrowsTheControlLeavesItsBusyState)
{
    Bind();
    // One failure is the program's own exception class, the other a plain int that no handler for
    // a class would catch, so clearing the busy state cannot depend on the type thrown.
    const std::function<void()> failures[] = {
        [] { throw CBaseException(L"HostTest", 516, L"The page cannot be read."); },
        [] { throw 42; },
    };
    for (const auto& failure : failures) {
        dtm->onAction = [&] {
            dtm->Send(22, L""); // the action's start, announced inside the event
            failure();
        };
        CActionEventImpl apply(10);
        // Whether the exception is passed on is left open here; the test is about the state the
        // control is in afterwards.
        try {
            view->Controller().HandleEvent(apply);
        } catch (...) {
            // what the handler threw goes on to the window's guard
        }
        EXPECT_FALSE(view->Controller().IsUpdateDeferred()) << "the busy flag is cleared";
        platform::ui::PumpMessages();
        EXPECT_EQ(view->DeferredUpdates(), 0u) << "the waiting update was applied";
        EXPECT_TRUE(view->EditModel().IsBusy());
        // Also brings the model back to idle for the next round, which uses the same control.
        dtm->Send(20, L""); // the action's end
        EXPECT_FALSE(view->EditModel().IsBusy()) << "later updates are applied at once";
    }
}

TEST_F(HostTest, AFailingFieldControlHandlerIsShownInTheStatusLine)
{
    Bind();
    try {
        throw std::runtime_error("The value cannot be shown.");
    } catch (...) {
        // Has to be called from within a catch block, as it reports the exception being handled.
        // No window is given, and the one open control shows the message.
        CUIErrorReporter::ReportCurrentException(L"HostTest");
    }
    EXPECT_EQ(view->StatusArea().PaneText(CStatusArea::kMessage), L"The value cannot be shown.");
}

// Each open control shows the failures inside it in its own status line,
// whatever order the controls of the module open and close in.
TEST_F(HostTest, FailuresShowInTheirOwnControlWhicheverControlClosesFirst)
{
    // Passes a window inside the failing control, by which the reporter can tell whose status line
    // to use. std::runtime_error holds narrow text, so the message goes in as UTF-8.
    auto fail = [](HostedView& in, const wchar_t* message) {
        try {
            throw std::runtime_error(platform::ToUtf8(message));
        } catch (...) {
            CUIErrorReporter::ReportCurrentException(L"HostTest", in.view->NavigationArea().GetWindow());
        }
    };
    auto shown = [](HostedView& in) { return in.view->StatusArea().PaneText(CStatusArea::kMessage); };
    Bind(); // A
    // These two have no destructor that closes them, so the test calls Close on each itself, while
    // COM is still initialised by the fixture.
    HostedView b, c;
    b.Open(600, 400);
    b.Bind();
    fail(*this, L"A failed.");
    EXPECT_EQ(shown(*this), L"A failed.");
    // Checked on the other control each time: a message that went to the most recently opened
    // control would show up here.
    EXPECT_EQ(shown(b), L"");
    Close(); // A closes before B
    fail(b, L"B failed.");
    EXPECT_EQ(shown(b), L"B failed.");
    c.Open(600, 400);
    c.Bind();
    fail(b, L"B failed again.");
    EXPECT_EQ(shown(b), L"B failed again.");
    EXPECT_EQ(shown(c), L"");
    b.Close(); // B closes before C: C's failures still reach C, never a closed control
    fail(c, L"C failed.");
    EXPECT_EQ(shown(c), L"C failed.");
    c.Close();
}

TEST_F(HostTest, ControlClosesCleanlyWhenTheDtmWentAwayFirst)
{
    Bind();
    // Set before the close request is sent, so the DTM already counts as gone when the control
    // reacts. Releasing and closing must succeed all the same and give up the control's reference.
    dtm->gone = true;
    dtm->Send(90, L""); // the DTM asks to be closed as it goes
    VARIANT_BOOL released = VARIANT_FALSE;
    EXPECT_EQ(view->PrepareToRelease(&released), S_OK);
    EXPECT_EQ(released, VARIANT_TRUE);
    EXPECT_EQ(view->Close(OLECLOSE_NOSAVE), S_OK);
    EXPECT_EQ(dtm->References(), 1u) << "the control let the DTM go";
}

TEST_F(HostTest, ClosingWithoutReleaseLetsTheDtmGo)
{
    Bind();
    // Here Close does the work of PrepareToRelease as well: it unregisters, gives the lock back
    // and drops the DTM, leaving only the test's reference.
    EXPECT_EQ(view->Close(OLECLOSE_NOSAVE), S_OK);
    EXPECT_EQ(dtm->calls.back(), L"Unregister COMM unlock");
    EXPECT_EQ(dtm->References(), 1u);
}

} // namespace
