/*
 * Checks what the online state observer tells the frame and the user-interface controls when the
 * DTM state machine changes state. A test calls Change, the state machine triggers the observer,
 * and the observer calls the frame on its own thread and queues a text for the controls. The
 * fixture cuts off everything caused by reaching the start state, so assertions see one transition
 * only. Which frame event is expected depends on the FDT version set in the status service, while
 * the controls are told in either version.
 */
#include "DtmTestSupport.h"
#include "FakeContainerServices.h"

#include "DTMStateMachine.h"
#include "OnlineStateObserver.h"
#include "UIManager.h"

#include "platform/msxml/msxml.h"
#include "tests/kernel/loopthread.h"

using dtmtest::FakeFrame;

namespace {

// The UI manager as the observer reaches it, recording what it queues.
class RecordingControls : public CUIManager {
public:
    // Joins kind and text, so kind 1 with an Online text is kept as "1:<DTMInfo state='Online'
    // />", the form the expectations use.
    void NotifyAll(LONG kind, const _bstr_t& text) override { texts.push_back(std::to_wstring(kind) + L":" + text.str()); }
    std::vector<std::wstring> texts;
};

// A well-formed error document; its errorCode of 5 is the value looked up again in the document
// the frame receives.
const wchar_t* const kCommunicationError =
    L"<FDT xmlns='x-schema:DTMCommunicationErrorSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<fdt:CommunicationError communicationError='timeout' tag='T' errorCode='5' descriptor='Timeout'/></FDT>";

// The frame lives on a thread of its own; the observer runs on the test's
// thread, as on a DTM thread that changes the state.
class OnlineStateObserverTest : public testing::Test {
protected:
    OnlineStateObserverTest()
    {
        CoInitialize(nullptr);
        // Creates and registers the frame on its own thread, so calls fetched through the global
        // interface table are carried over to that thread. The tests compare thread ids to check
        // this.
        frameThread.Run([&] {
            frame = FakeFrame::Create();
            services.SetContainer(frame);
        });
        observer.Initialize(machine.GetStateTracker(), &services, &status, &controls);
    }
    ~OnlineStateObserverTest() override
    {
        // The observer holds pointers to the services, the status and the controls, so it is
        // stopped before any of them is taken apart. The container is then withdrawn and the frame
        // released on the thread that made them, and COM is closed last.
        observer.Terminate();
        frameThread.Run([&] {
            services.SetContainer(nullptr);
            frame->Release();
        });
        CoUninitialize();
    }

    // From `from` (reached without the table) to `to` through the table;
    // only what the second change caused is kept (frame calls, control
    // texts, log entries).
    void Change(EDTMState from, EDTMState to, const wchar_t* reason = L"")
    {
        // The forced change can trigger the observer as well, so the records are cleared after it
        // and before the change under test.
        machine.SetState(from, true, L"");
        controls.texts.clear();
        log.Clear();
        // The frame's call list cannot be cleared, so its length is kept as the starting point for
        // FrameCalls.
        callsBefore = frame->Calls().size();
        machine.SetState(to, false, reason);
    }
    std::vector<FakeFrame::Call> FrameCalls()
    {
        auto all = frame->Calls();
        // With three calls before the change and four after it, only the fourth is returned.
        return std::vector<FakeFrame::Call>(all.begin() + static_cast<long>(callsBefore), all.end());
    }

    // Declared first, so it is installed before the state machine and the observer are built and
    // is removed after they are gone.
    dtmtest::RecordingLogger log;
    LoopThread frameThread;
    FakeFrame* frame = nullptr;
    dtmtest::FakeContainerServices services;
    dtmtest::FakeStatus status;
    RecordingControls controls;
    CDTMStateMachine machine;
    COnlineStateObserver observer;
    std::size_t callsBefore = 0;
};

struct Fdt12Case {
    EDTMState from;
    EDTMState to;
    const wchar_t* online; // the flag the frame hears, or null for no event
    const wchar_t* controls;
};

// Old and new state together decide about the event. Online is reported as L"-1" (VARIANT_TRUE)
// when coming from going online, but not when a disconnect is given up and the state returns from
// going offline. Likewise communication set is reported as L"0" only when coming from online or
// going offline, not from configured.
const Fdt12Case kFdt12[] = {
    {DTM_STATE_GOING_OFFLINE, DTM_STATE_COMMUNICATION_SET, L"0", L"1:<DTMInfo state='CommunicationSet' />"},
    {DTM_STATE_ONLINE, DTM_STATE_COMMUNICATION_SET, L"0", L"1:<DTMInfo state='CommunicationSet' />"},
    {DTM_STATE_GOING_ONLINE, DTM_STATE_ONLINE, L"-1", L"1:<DTMInfo state='Online' />"},
    {DTM_STATE_COMMUNICATION_SET, DTM_STATE_GOING_ONLINE, nullptr, L"1:<DTMInfo state='GoingOnline' />"},
    {DTM_STATE_ONLINE, DTM_STATE_GOING_OFFLINE, nullptr, L"1:<DTMInfo state='GoingOffline' />"},
    {DTM_STATE_GOING_OFFLINE, DTM_STATE_ONLINE, nullptr, L"1:<DTMInfo state='Online' />"},
    {DTM_STATE_CONFIGURED, DTM_STATE_COMMUNICATION_SET, nullptr, L"1:<DTMInfo state='CommunicationSet' />"},
    {DTM_STATE_COMMUNICATION_SET, DTM_STATE_CONFIGURED, nullptr, L"1:<DTMInfo state='Configured' />"},
};

} // namespace

// Leaves fdtVersion at the default of the status service and runs each row on the same fixture,
// which works because Change forces the start state.
TEST_F(OnlineStateObserverTest, Fdt12ReportsOnlyGoingOfflineAndOnline)
{
    for (const Fdt12Case& c : kFdt12) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        Change(c.from, c.to);
        auto calls = FrameCalls();
        if (c.online) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].method, L"OnOnlineStateChanged");
            EXPECT_EQ(calls[0].first, L"SystemTag1");
            EXPECT_EQ(calls[0].second, c.online);
            // The change was made on the test's thread, so this id shows that the call crossed
            // over to the frame's thread.
            EXPECT_EQ(calls[0].thread, frameThread.Id());
        } else {
            EXPECT_TRUE(calls.empty());
        }
        EXPECT_EQ(controls.texts, std::vector<std::wstring>{c.controls});
    }
    EXPECT_TRUE(log.AtLevel(1).empty());
}

TEST_F(OnlineStateObserverTest, Fdt121SendsTheTransitionDocument)
{
    // Set after the observer was initialized and still effective, so the version has to be looked
    // up at the time of the change.
    status.fdtVersion = FDT_VERSION_1_2_1;
    Change(DTM_STATE_COMMUNICATION_SET, DTM_STATE_GOING_ONLINE);
    auto calls = FrameCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, L"OnStateChanged");
    EXPECT_EQ(calls[0].first, L"SystemTag1");
    IXMLDOMDocument2Ptr doc;
    doc.CreateInstance(__uuidof(DOMDocument30));
    // The document is parsed instead of compared as text, so the check does not depend on
    // attribute order or spacing.
    ASSERT_EQ(doc->loadXML(_bstr_t(calls[0].second.c_str())), VARIANT_TRUE);
    EXPECT_EQ(_bstr_t(doc->selectSingleNode(L"//PreviousState/@fdt:dtmStateMachine")->GetnodeValue()), _bstr_t(L"communicationSet"));
    EXPECT_EQ(_bstr_t(doc->selectSingleNode(L"//CurrentState/@fdt:dtmStateMachine")->GetnodeValue()), _bstr_t(L"goingOnline"));
    EXPECT_EQ(doc->GetdocumentElement()->GetnamespaceURI(), _bstr_t(L"x-schema:DTMStateSchema.xml"));
    EXPECT_EQ(controls.texts, std::vector<std::wstring>{L"1:<DTMInfo state='GoingOnline' />"});

    // Configured on either side: the controls only.
    Change(DTM_STATE_CONFIGURED, DTM_STATE_COMMUNICATION_SET);
    EXPECT_TRUE(FrameCalls().empty());
    Change(DTM_STATE_COMMUNICATION_SET, DTM_STATE_CONFIGURED);
    EXPECT_TRUE(FrameCalls().empty());
    EXPECT_EQ(controls.texts, std::vector<std::wstring>{L"1:<DTMInfo state='Configured' />"});
}

TEST_F(OnlineStateObserverTest, BrokenConnectionCarriesTheCommunicationError)
{
    status.fdtVersion = FDT_VERSION_1_2_1;
    // The reason text makes the difference: the same transition without it gives the controls
    // CommunicationSet, with it they hear Aborted.
    Change(DTM_STATE_ONLINE, DTM_STATE_COMMUNICATION_SET, kCommunicationError);
    EXPECT_EQ(controls.texts, std::vector<std::wstring>{L"1:<DTMInfo state='Aborted' />"});
    auto calls = FrameCalls();
    ASSERT_EQ(calls.size(), 1u);
    IXMLDOMDocument2Ptr doc;
    doc.CreateInstance(__uuidof(DOMDocument30));
    ASSERT_EQ(doc->loadXML(_bstr_t(calls[0].second.c_str())), VARIANT_TRUE);
    IXMLDOMNodePtr last = doc->selectSingleNode(L"//DtmStateTransition")->GetlastChild();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->GetnodeName(), _bstr_t(L"fdt:CommunicationError"));
    EXPECT_EQ(_bstr_t(last->selectSingleNode(L"@errorCode")->GetnodeValue()), _bstr_t(L"5"));
    // The position matters too: the error element has to follow directly after CurrentState as the
    // last child of the transition.
    EXPECT_EQ(last->GetpreviousSibling()->GetnodeName(), _bstr_t(L"CurrentState"));

    // An error text that is no XML loses only the element.
    Change(DTM_STATE_ONLINE, DTM_STATE_COMMUNICATION_SET, L"<broken");
    // Any reason text counts as a broken connection here, readable or not. The frame still gets
    // its event, without the error element, and one error is logged.
    EXPECT_EQ(controls.texts, std::vector<std::wstring>{L"1:<DTMInfo state='Aborted' />"});
    calls = FrameCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second.find(L"CommunicationError"), std::wstring::npos);
    EXPECT_EQ(log.AtLevel(1).size(), 1u);
}

TEST_F(OnlineStateObserverTest, MissingInterfaceOrFailedCallIsLoggedAndControlsAreStillTold)
{
    status.fdtVersion = FDT_VERSION_1_2_1;
    frame->offersEvents2 = false;
    Change(DTM_STATE_COMMUNICATION_SET, DTM_STATE_GOING_ONLINE);
    auto errors = log.AtLevel(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, L"Failed!");
    // This is E_FAIL (0x80004005) as a signed decimal, not the E_NOINTERFACE that the frame's
    // QueryInterface returned.
    EXPECT_EQ(errors[0].details, L"-2147467259");
    EXPECT_EQ(errors[0].name, L"TestTag");
    EXPECT_EQ(controls.texts, std::vector<std::wstring>{L"1:<DTMInfo state='GoingOnline' />"});

    // Back to FDT 1.2, where the event goes through IDtmEvents. The frame still offers that
    // interface, so this time the call itself is reached and fails.
    status.fdtVersion = FDT_VERSION_1_2;
    frame->eventResult = E_ACCESSDENIED;
    Change(DTM_STATE_GOING_ONLINE, DTM_STATE_ONLINE);
    errors = log.AtLevel(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].details, std::to_wstring(static_cast<LONG>(E_ACCESSDENIED)));
    EXPECT_EQ(controls.texts, std::vector<std::wstring>{L"1:<DTMInfo state='Online' />"});
}

TEST_F(OnlineStateObserverTest, TerminateRemovesItsTriggers)
{
    // The fixture's destructor calls Terminate again, so a second call has to be harmless.
    observer.Terminate();
    Change(DTM_STATE_GOING_ONLINE, DTM_STATE_ONLINE);
    EXPECT_TRUE(FrameCalls().empty());
    EXPECT_TRUE(controls.texts.empty());
}
