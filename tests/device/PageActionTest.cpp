// The page protocol: the notifications of an action as the control sees
// them, showing pages, the group pages and the default page.
#include "FakeDeviceCore.h"
#include "ModbusHandler.h"
#include "TestPages.h"
#include "ViewManager.h"
#include "Views/CalibrationView.h"
#include "Views/DefaultView.h"
#include "Views/InfoView.h"
#include "Views/InterfaceView.h"
#include "Views/MeasurementView.h"
#include "Views/StatusView.h"
#include "Views/SystemView.h"

#include "platform/msxml/msxml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace devicefakes;

namespace {

using Notifications = std::vector<std::pair<LONG, std::wstring>>;

// A kind with the text it must carry, or any text.
struct Expected {
    // The notification number, compared for every entry.
    LONG kind;
    // Null leaves the text unchecked; an empty string demands an empty text.
    const wchar_t* text = nullptr;
};

void ExpectNotifications(const Notifications& got, const std::vector<Expected>& expected)
{
    // The kinds are joined into one string per side, so a failure prints both whole sequences, for
    // example "24 90 22 " against "24 22 ".
    std::wstring gotKinds, expectedKinds;
    for (const auto& n : got)
        gotKinds += std::to_wstring(n.first) + L" ";
    for (const auto& e : expected)
        expectedKinds += std::to_wstring(e.kind) + L" ";
    // A mismatch leaves this function, so the loop below can index both lists with the same i. The
    // calling test carries on.
    ASSERT_EQ(gotKinds, expectedKinds);
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (expected[i].text) {
            EXPECT_EQ(got[i].second, expected[i].text) << "notification " << i << " (" << got[i].first << ")";
        }
}

// The text a kind 60 notification carries after a successful pass.
const wchar_t* const kOk = L"##ModbusHelperProcessModbusError01";

template <class Page>
std::shared_ptr<AbstractView> Make(ViewManager& viewManager)
{
    // Returns the page as its base type, so that pages of different classes fit one function
    // pointer type in the table of group pages.
    return std::make_shared<Page>(viewManager);
}

class PageProtocol : public ::testing::Test {
protected:
    // The core is built with a simulated sensor and handed to the manager by address, so it must
    // be declared first.
    PageProtocol() : core("YVK-M"), viewManager(&core)
    {
        // The sensor is known: the next verification finds the same one.
        ModbusHandler(&core).VerifySensor(false);
        // The verification above leaves notifications and register calls behind, which would
        // otherwise stand in front of those a test expects.
        Reset();
        // The recording page takes its id as a template argument, so each id needs its own
        // instantiation and cannot be passed on from the loop variable.
        for (LONG id : {1010, 1020, 9000})
            viewManager.RegisterPage(id, ViewManager::Generation::Any, id == 1010 ? &MakeRecordingPage<1010>
                                                                       : id == 1020 ? &MakeRecordingPage<1020>
                                                                                    : &MakeRecordingPage<9000>);
    }
    // The log outlives the fixture. The manager is destroyed after this body runs, so a page it
    // still holds may log its end later; the Reset in the next constructor clears that as well.
    ~PageProtocol() override { PageLog().clear(); }

    void Reset()
    {
        // Take hands over the collected notifications and empties the list, so calling it and
        // dropping the result discards them.
        core.Take();
        core.access.calls.clear();
        core.dialogs.clear();
        core.errors.clear();
        PageLog().clear();
    }

    FakeDeviceCore core;
    ViewManager viewManager;
};

} // namespace

TEST_F(PageProtocol, ActionSequences)
{
    // Captured by value in the row that throws it, so the callback owns its copy.
    const CBaseException noResponse(L"at", 568, L"0");
    // In every row 24 opens the action and 22 closes it, also when the connection fails. An apply
    // on the same sensor has two 60s, one for the write and one for the read, where a refresh has
    // one. When the sensor turns out to be another, the values meant for the old one are not
    // written and the page is only read.
    const struct {
        const char* what;
        LONG action;
        // Runs after the first verification, so what it changes looks like a sensor that was
        // exchanged or went silent. Null leaves the sensor as it was.
        std::function<void(FakeDeviceCore&, ViewManager&)> setup;
        std::vector<Expected> notifications;
        // What the page itself was asked to do, in order; empty when the action never reached its
        // records.
        std::vector<std::wstring> pageWork;
    } cases[] = {
        {"apply on the same sensor", 10, nullptr,
         {{24, L""}, {40}, {60, kOk}, {60, kOk}, {14}, {30}, {22, L""}},
         {L"1010 Write", L"1010 Read"}},
        {"apply asking for layout and navigation", 10,
         [](FakeDeviceCore&, ViewManager& vm) {
             // The flags are requests left for the next action: they add 12 and 10 between the
             // last 60 and the 14, and are down again once the action is over.
             vm.SetLayoutFlag(true);
             vm.SetNavigationFlag(true);
         },
         {{24}, {40}, {60}, {60}, {12, L"<Layout/>"}, {10, L""}, {14}, {30}, {22}},
         {L"1010 Write", L"1010 Read"}},
        {"apply on another sensor: nothing written", 10,
         [](FakeDeviceCore& c, ViewManager&) { c.access.store.SetText(1360, 8, "YVK-4410-03"); },
         {{24}, {40, L""}, {40}, {60, kOk}, {10, L""}, {12, L"<Layout/>"}, {14}, {30}, {22}},
         {L"1010 Read"}},
        {"apply when no sensor answers", 10,
         [](FakeDeviceCore& c, ViewManager&) { c.access.onRead = [](int, int) { throw CommunicationFailure(); }; },
         {{24}, {40}, {60, L"Timeout (E5)"}, {20, L"9000"}, {10, L""}, {22}},
         {}},
        {"refresh on the same sensor", 20, nullptr, {{24}, {40}, {60}, {14}, {30}, {22}}, {L"1010 Read"}},
        {"refresh on another sensor", 20,
         [](FakeDeviceCore& c, ViewManager&) { c.access.store.SetLong(4288, 0xC0); },
         {{24}, {40, L""}, {40}, {10, L""}, {60}, {14}, {30}, {22}},
         {L"1010 Read"}},
        {"refresh when no sensor answers", 20,
         [](FakeDeviceCore& c, ViewManager&) { c.access.onRead = [](int, int) { throw CommunicationFailure(); }; },
         {{24}, {40}, {60}, {20, L"9000"}, {10}, {22}},
         {}},
        {"close", 30, nullptr, {{24}, {90, L""}, {22}}, {}},
        {"unknown action", 77, nullptr, {{24}, {22}}, {}},
        {"connection fails with the channel's error", 10,
         [](FakeDeviceCore& c, ViewManager&) { c.access.onConnect = [] { throw CommunicationFailure(L"Busy", L"7"); }; },
         {{24}, {60, L"Busy (E7)"}, {62, L"Busy (E7)"}, {22}},
         {}},
        {"connection fails without an answer", 20,
         [noResponse](FakeDeviceCore& c, ViewManager&) { c.access.onConnect = [noResponse] { throw noResponse; }; },
         {{24}, {60, L"##AbstractViewOnAction01: No response available"}, {62, L"##AbstractViewOnAction01: No response available"}, {22}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row gets its own core and manager, because the setups alter registers and install
        // failing callbacks that would leak into the next row.
        FakeDeviceCore fresh("YVK-M");
        ViewManager vm(&fresh);
        // Makes the sensor known before the setup changes it; in the other order the changed
        // sensor would be the known one and no difference would be found.
        ModbusHandler(&fresh).VerifySensor(false);
        fresh.Take();
        // The verification above reads registers too, and the check for close further down must
        // not see those reads.
        fresh.access.calls.clear();
        if (c.setup)
            c.setup(fresh, vm);
        // The page is made directly and not by the manager, so no showing precedes the action. It
        // is destroyed at the end of each pass, and the log is emptied before the next action for
        // that reason.
        RecordingPage page(vm, 1010);
        PageLog().clear();

        page.OnAction(c.action, true);

        ExpectNotifications(fresh.Take(), c.notifications);
        EXPECT_EQ(PageLog(), c.pageWork);
        // Checked in every row, including those where the connection failed before any layout
        // could be sent.
        EXPECT_FALSE(vm.GetLayoutFlag());
        EXPECT_FALSE(vm.GetNavigationFlag());
        // Connected for the action and disconnected at its end, however it
        // went.
        EXPECT_FALSE(fresh.access.connected);
        if (c.action == 30) {
            EXPECT_FALSE(fresh.access.Reads(1032)) << "close verifies nothing";
        }
    }
    PageLog().clear();
}

TEST_F(PageProtocol, FailedPageWorkStillDisconnectsAndEndsWithAStatusText)
{
    // The write succeeds and the read throws, which gives a 60 with the success text followed by a
    // 60 with the error.
    RecordingPage page(viewManager, 1010);
    page.onRead = [] { throw CBaseException(L"page", 568, L"0"); };
    // Set so that the drop is visible: no 12 is sent after the failure, yet the flag is down at
    // the end and does not carry over into the next action.
    viewManager.SetLayoutFlag(true);

    page.OnAction(10, true);

    // The status text, and the failure notice with it.
    ExpectNotifications(core.Take(), {{24},
                                      {40},
                                      {60, kOk},
                                      {60, L"##AbstractViewOnAction01: No response available"},
                                      {62, L"##AbstractViewOnAction01: No response available"},
                                      {22}});
    // Disconnecting must be the very last call to the register access, not merely one that
    // happened along the way.
    EXPECT_EQ(core.access.calls.back(), L"Disconnect");
    EXPECT_FALSE(core.access.connected);
    EXPECT_FALSE(viewManager.GetLayoutFlag());
}

TEST_F(PageProtocol, NoSensorOnAnInteractiveActionIsShownAsDialog)
{
    // Every read fails, so the verification finds no sensor.
    core.access.onRead = [](int, int) { throw CommunicationFailure(); };
    RecordingPage page(viewManager, 1010);
    page.OnAction(20, true);
    ASSERT_EQ(core.dialogs.size(), 1u);
    EXPECT_EQ(core.dialogs[0], L"1|##ModbusHandlerVerifySensor01|##ModbusHandlerVerifySensor06");

    core.dialogs.clear();
    // The same failure with the second argument false: no dialog may open.
    page.OnAction(20, false);
    EXPECT_TRUE(core.dialogs.empty());
}

TEST_F(PageProtocol, ShowViewShowsTheFirstPageTwiceEveryLaterOneOnceAndLeavesThePrevious)
{
    // Kind 24 opens an action, so counting it counts the actions.
    auto actions = [](const auto& notifications) {
        return std::count_if(notifications.begin(), notifications.end(), [](const auto& n) { return n.first == 24; });
    };
    // The first page since the core was made: two showings, each its own
    // action.
    EXPECT_EQ(viewManager.GetCurrentViewId(), 0);
    viewManager.ShowView(1010);
    // Both showings use the same page object: no "Destroyed" stands between them.
    EXPECT_EQ(PageLog(), (std::vector<std::wstring>{L"1010 OnFirstShow 1", L"1010 Read", L"1010 OnFirstShow 1", L"1010 Read"}));
    EXPECT_EQ(actions(core.Take()), 2);
    EXPECT_EQ(viewManager.GetCurrentViewId(), 1010);

    PageLog().clear();
    viewManager.ShowView(1020);
    // The old page is left and released before the new one is shown. The order differs when the
    // old page is still in use, as the test with the replaced page shows.
    EXPECT_EQ(PageLog(), (std::vector<std::wstring>{L"1010 OnLeave", L"1010 Destroyed", L"1020 OnFirstShow 1", L"1020 Read"}));
    EXPECT_EQ(actions(core.Take()), 1);
    EXPECT_EQ(viewManager.GetCurrentViewId(), 1020);

    // The no-sensor page is shown without dialogs, once the sensor is gone
    // (the navigation offers it then).
    PageLog().clear();
    // An empty type code is how the core says that no sensor is identified.
    core.identity.typeCode = L"";
    viewManager.ShowView(9000);
    EXPECT_EQ(PageLog(), (std::vector<std::wstring>{L"1020 OnLeave", L"1020 Destroyed", L"9000 OnFirstShow 0", L"9000 Read"}));

    // An id without a page changes nothing and calls no page; the failure
    // notice says why.
    Reset();
    viewManager.ShowView(7000);
    EXPECT_TRUE(PageLog().empty());
    // One 62 and no 24: the request fails before an action begins, so there is no 22 to wait for
    // either. The page on show stays in place.
    EXPECT_EQ(core.Take(), (std::vector<std::pair<LONG, std::wstring>>{{62, L"##ViewManagerShowView02: 7000"}}));
    EXPECT_EQ(viewManager.GetCurrentViewId(), 9000);
}

TEST_F(PageProtocol, ActionsGoToThePageOnShow)
{
    // The two showings of the first page are cleared from the log, which leaves just the work of
    // the action.
    viewManager.ShowView(1010);
    Reset();
    viewManager.ProcessAction(10);
    EXPECT_EQ(PageLog(), (std::vector<std::wstring>{L"1010 Write", L"1010 Read"}));
    EXPECT_TRUE(viewManager.SetValue(L"tag", L"1"));
}

TEST_F(PageProtocol, NewGenerationPointPagesGetTheirPoint)
{
    // Both pages are registered under id 4300. The classic one logs as 4399, so the log tells
    // which of the two the manager picked.
    viewManager.RegisterPage(4300, ViewManager::Generation::Classic, &MakeRecordingPage<4399>);
    viewManager.RegisterPage(4300, ViewManager::Generation::New, &MakeRecordingPage<4300>);
    // The classic page is expected to leave the selected point at 0. The new one gets 0x40, which
    // is bit 6 of the mask 0x60; bit 5 is the one that offers the page to the classic sensor.
    const struct {
        const wchar_t* generation;
        const wchar_t* page;
        ULONG point;
    } cases[] = {{L"M", L"4399 OnFirstShow 1", 0}, {L"H", L"4300 OnFirstShow 1", 0x40}};
    for (const auto& c : cases) {
        // The failed verification of the previous case forgot the sensor.
        core.identity.typeCode = L"YVK";
        core.identity.generation = c.generation;
        // Point 6 of either generation, so the navigation offers the page.
        core.identity.calibrationPointMask = 0x60;
        // Reset so that a point found afterwards was set by this showing.
        core.identity.selectedCalibrationPoint = 0;
        core.access.onRead = [](int, int) { throw CommunicationFailure(); }; // keeps the identity as set
        PageLog().clear();
        viewManager.ShowView(4300);
        // Searched for and not compared as a whole, since the log also holds the repeated first
        // showing and, in the second case, the departure of the previous page.
        EXPECT_NE(std::find(PageLog().begin(), PageLog().end(), c.page), PageLog().end());
        EXPECT_EQ(core.identity.selectedCalibrationPoint, c.point);
    }
}

TEST_F(PageProtocol, APageReplacedWhileItTakesAnEditLivesUntilTheEditReturns)
{
    // The cast gives access to the callback of the recording page; the manager itself hands out
    // the base type.
    viewManager.ShowView(1010);
    auto page = std::dynamic_pointer_cast<RecordingPage>(viewManager.GetCurrentPage());
    ASSERT_TRUE(page);
    // The worker replaces the page while the frame's thread is inside it.
    page->onValueChange = [this] { viewManager.ShowView(1020); };
    // Gives up the test's own reference. If it were kept, the page would live until the end of the
    // test and its "Destroyed" entry would be missing from the log.
    page.reset();
    PageLog().clear();

    // The edit counts as accepted although its page was replaced on the way.
    EXPECT_TRUE(viewManager.SetValue(L"level", L"D"));

    const auto& log = PageLog();
    const auto destroyed = std::find(log.begin(), log.end(), L"1010 Destroyed");
    const auto shown = std::find(log.begin(), log.end(), L"1020 OnFirstShow 1");
    ASSERT_NE(destroyed, log.end());
    ASSERT_NE(shown, log.end());
    // Both iterators point into the same log, so the later one is the later event: the new page is
    // already on show when the old one goes.
    EXPECT_GT(destroyed, shown);
    EXPECT_EQ(log.back(), L"1010 Destroyed");
}

TEST(GroupPages, LayoutHasCaptionHintAndBlankLine)
{
    const struct {
        LONG viewId;
        const wchar_t* captionKey;
        // A pointer to an instantiation of Make, so the loop can build each page without knowing
        // its class.
        std::shared_ptr<AbstractView> (*make)(ViewManager&);
    } groups[] = {
        {1000, L"MeasurementViewGetAppLayout01", &Make<MeasurementView>},
        {2000, L"InterfaceViewGetAppLayout01", &Make<InterfaceView>},
        {3000, L"StatusViewGetAppLayout01", &Make<StatusView>},
        {4000, L"CalibrationViewGetApplicationLayout01", &Make<CalibrationView>},
        {5000, L"InfoViewGetAppLayout01", &Make<InfoView>},
        {6000, L"SystemViewGetAppLayout01", &Make<SystemView>},
    };
    FakeDeviceCore core;
    ViewManager viewManager(&core);
    for (const auto& g : groups) {
        SCOPED_TRACE(g.viewId);
        // Built directly, without ShowView, so the notifications below come from the single calls
        // made here and not from an action.
        auto page = g.make(viewManager);
        IXMLDOMDocument2Ptr document;
        document.CreateInstance(__uuidof(DOMDocument30));
        ASSERT_EQ(document->loadXML(page->GetAppLayout()), VARIANT_TRUE);
        IXMLDOMElementPtr view = document->selectSingleNode(L"/UILayoutDescription/ApplicationArea/GenericView");
        ASSERT_TRUE(view);
        EXPECT_EQ(_bstr_t(view->getAttribute(L"viewId")), _bstr_t(std::to_wstring(g.viewId)));
        EXPECT_EQ(_bstr_t(view->getAttribute(L"layoutManager")), _bstr_t(L"SingleColumnLayout"));
        // getAttribute gives VT_NULL for an attribute that is absent, so this demands that it is
        // not written at all.
        EXPECT_EQ(view->getAttribute(L"autoSizeLables").vt, VT_NULL);
        IXMLDOMNodeListPtr controls = view->selectNodes(L"*");
        // Stops the test on a different count, because the loop below fetches exactly three
        // controls by index.
        ASSERT_EQ(controls->Getlength(), 3);
        // Control ids are counted up from the view id: page 4000 has 4001, 4002 and 4003. The last
        // caption has an empty label and serves as the blank line.
        const struct {
            const wchar_t* element;
            LONG id;
            std::wstring label;
            const wchar_t* tag;
        } expected[] = {
            {L"FdtCaptionControl", g.viewId + 1, L"##" + std::wstring(g.captionKey), nullptr},
            {L"FdtStaticTextControl", g.viewId + 2, L"##TreeViewGetApplicationLayout01", L"STLT"},
            {L"FdtCaptionControl", g.viewId + 3, L"", nullptr},
        };
        for (LONG i = 0; i < 3; ++i) {
            IXMLDOMElementPtr control = controls->Getitem(i);
            EXPECT_EQ(control->GetnodeName(), _bstr_t(expected[i].element));
            EXPECT_EQ(_bstr_t(control->getAttribute(L"controlId")), _bstr_t(std::to_wstring(expected[i].id)));
            EXPECT_EQ(_bstr_t(control->getAttribute(L"label")), _bstr_t(expected[i].label));
            // A null tag means that the tag is not checked, not that it must be absent.
            if (expected[i].tag) {
                EXPECT_EQ(_bstr_t(control->getAttribute(L"tag")), _bstr_t(expected[i].tag));
            }
        }

        // No data: a successful pass, then empty view data; no edits.
        core.Take();
        EXPECT_TRUE(page->UpdateViewData());
        ExpectNotifications(core.Take(), {{60, kOk}, {14, L""}});
        // The exception type and its text are both checked. ADD_FAILURE records an accepted edit
        // without leaving the test, so the remaining groups are still run.
        try {
            page->OnValueChange(L"STLT", L"x");
            ADD_FAILURE() << "edit accepted";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "The method or operation is not implemented.");
        }
        // With no data of their own these pages still have to report success.
        EXPECT_TRUE(page->ReadRecord());
        EXPECT_TRUE(page->WriteRecord());
    }
}

TEST(GroupPages, ShowingAGroupPageSendsItsLayoutOnce)
{
    FakeDeviceCore core("YVK-M");
    ViewManager viewManager(&core);
    // The navigation offers the group once the sensor is identified.
    ModbusHandler(&core).VerifySensor(false);
    // The first page since the core was made is shown twice over; this
    // one is a later page.
    viewManager.ShowView(4000);
    core.Take();
    // Showing the id that is already current runs a full action again, with the layout (12) sent
    // once.
    viewManager.ShowView(4000);
    ExpectNotifications(core.Take(), {{24}, {40}, {12}, {60, kOk}, {14, L""}, {22}});
    // The manager passes the page's exception on to the caller and does not turn it into false.
    EXPECT_THROW(viewManager.SetValue(L"STLT", L"x"), std::logic_error);
}

TEST(DefaultPage, RefusesValuesAndHasNoView)
{
    FakeDeviceCore core;
    ViewManager viewManager(&core);
    // No page has been shown yet, and the edit is refused with false where a group page would
    // throw.
    EXPECT_FALSE(viewManager.SetValue(L"any", L"1"));
    DefaultView page(viewManager);
    IXMLDOMDocument2Ptr document;
    document.CreateInstance(__uuidof(DOMDocument30));
    ASSERT_EQ(document->loadXML(page.GetAppLayout()), VARIANT_TRUE);
    // The layout is still a well-formed document; it merely has no GenericView at any depth.
    EXPECT_FALSE(document->selectSingleNode(L"//GenericView"));
    EXPECT_TRUE(page.UpdateViewData());
    // View data only: unlike the group pages, no 60 goes ahead of the 14.
    ExpectNotifications(core.Take(), {{14, L""}});
}
