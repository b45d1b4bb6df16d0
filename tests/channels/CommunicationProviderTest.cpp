// The device DTM's communication provider against a fake parent channel:
// the connection cycle and the DTM states that go with it, pairing answers
// with requests, aborts, release, the bounded wait, the event thread and
// its sink.
#include "ChannelTestSupport.h"
#include "ProviderFakes.h"

#include "CommunicationProvider.h"
#include "Logger.h"

#include "tests/documents/RecordingLogger.h"
#include "tests/foundation/TestThreads.h"

#include "tests/support/virtualclock.h"

#include <memory>
#include <regex>

using namespace chantest;

namespace {

// ConnectRequest takes this as its protocol argument. The nil value below is used as a
// communicationReference instead, where it must count as no reference at all.
const wchar_t* const kProtocol = L"036D1499-387B-11D4-86E1-00E0987270B9";
const wchar_t* const kNil = L"00000000-0000-0000-0000-000000000000";

// The default namespace is the Modbus communication schema, so unprefixed elements in body belong
// to it. The fdt prefix is declared here as well, because kError puts an fdt:CommunicationError
// inside the same frame.
std::wstring Modbus(const std::wstring& body)
{
    return L"<FDT xmlns='x-schema:FDTModbusCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>" + body + L"</FDT>";
}
std::wstring ConnectAnswer(const std::wstring& reference)
{
    return Modbus(L"<ConnectResponse communicationReference='" + reference + L"'/>");
}
const std::wstring kError = Modbus(L"<fdt:CommunicationError communicationError='dtmSpecific' tag=''/>");

// The attribute text is spliced in as it stands, so a case can leave out minor, give an empty
// build or pass a word where a number belongs.
std::wstring ParentVersion(const wchar_t* attributes)
{
    return std::wstring(L"<FDT xmlns='x-schema:FDTConnectResponseSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml'>"
                        L"<ParentVersion><dtmInfo:FDTVersion ") +
           attributes + L"/></ParentVersion></FDT>";
}

// One answer through the sink, as the channel sends it.
void Send(IFdtCommunicationEvents* sink, const wchar_t* kind, const std::wstring& invokeId, const std::wstring& text)
{
    // A fatal assertion only leaves this helper: a missing sink fails the test, but the caller
    // carries on after Send returns.
    ASSERT_TRUE(sink);
    _bstr_t id(invokeId.c_str()), answer(text.c_str());
    // Starting from E_FAIL makes an unknown kind fail the check at the end, since no branch then
    // sets hr. For "abort" the invoke id is unused and text goes to OnAbort as its only argument,
    // so the tests pass a bare reference there.
    HRESULT hr = E_FAIL;
    if (std::wstring(kind) == L"connect")
        hr = sink->OnConnectResponse(id, answer);
    else if (std::wstring(kind) == L"disconnect")
        hr = sink->OnDisconnectResponse(id, answer);
    else if (std::wstring(kind) == L"transaction")
        hr = sink->OnTransactionResponse(id, answer);
    else if (std::wstring(kind) == L"abort")
        hr = sink->OnAbort(answer);
    EXPECT_EQ(hr, S_OK);
}

// Answers a connect through the second event interface, which carries the parent's version
// document beside the answer. The interface is queried from the sink the channel already holds, so
// the same sink object must support both. The parent document comes before the answer text in the
// argument order.
void Send2(IFdtCommunicationEvents* sink, const std::wstring& invokeId, const std::wstring& parent, const std::wstring& text)
{
    CComPtr<IFdtCommunicationEvents2> second;
    ASSERT_EQ(sink->QueryInterface(uuidof<IFdtCommunicationEvents2>(), reinterpret_cast<void**>(&second)), S_OK);
    EXPECT_EQ(second->OnConnectResponse2(_bstr_t(invokeId.c_str()), _bstr_t(parent.c_str()), _bstr_t(text.c_str())), S_OK);
}

// Gives each test an initialised but unconnected provider, bound to a fake DTM whose parent
// channel is a fake too. Tests script the channel through its during and answer hooks, then read
// the outcome from the provider, the states the DTM recorded and the calls the channel recorded.
class Provider : public testing::Test {
protected:
    Provider()
    {
        // The DTM must take its reference before the creator's one is dropped, or the channel
        // would be left without an owner while the fixture still uses the raw pointer.
        dtm.communication = channel;
        channel->Release(); // the DTM's reference is the one
    }
    void SetUp() override { provider.Initialize(&dtm, nullptr); }
    void TearDown() override
    {
        // The provider is released while the channel still holds the sink, so a connection left
        // open by the test can still be aborted through the channel. Tests that have already
        // released it may reach this too, as a second release does nothing.
        provider.Release();
        // The channel lets go of the sink, so the event thread ends at once.
        channel->DropSink();
    }

    // Connects; the channel answers inside the request with `answer`.
    LONG Connect(const std::wstring& answer, RequestItem& item, const std::wstring& invokeId = L"c1")
    {
        // The hook runs inside the channel's own call, so the answer is handed to the sink before
        // ConnectRequest returns. The ExecuteRequest below then collects an answer that is already
        // on its way and needs no second thread.
        channel->during = [&](const std::wstring& method, const std::wstring& id) {
            if (method == L"Connect")
                Send(channel->Sink(), L"connect", id, answer);
        };
        provider.ConnectRequest(invokeId.c_str(), kProtocol, L"<connect/>");
        // The hook captures this call's parameters by reference, so it must be cleared before they
        // go out of scope. It would otherwise also answer later connects.
        channel->during = nullptr;
        return provider.ExecuteRequest(invokeId.c_str(), item, INFINITE);
    }
    // Connects and then empties the recorded states, so a test that starts here sees only the
    // changes it causes itself. Reusing the default invoke id c1 on later calls works because the
    // earlier request has been completed by then.
    void Online(const std::wstring& reference = L"ref-1")
    {
        RequestItem item;
        ASSERT_EQ(Connect(ConnectAnswer(reference), item), CResponseBuffer::WaitDelivered);
        ASSERT_EQ(provider.GetConnectionState(), CCommunicationProvider::StateConnected);
        dtm.ClearStates();
    }
    // Runs a waiting ExecuteRequest on another thread while `act` runs.
    LONG WaitWhile(const std::wstring& invokeId, RequestItem& item, const std::function<void()>& act)
    {
        // Written on the waiter's thread and read on this one, hence atomic. The inner block
        // destroys the TestThread before the value is returned, and -1 stands until ExecuteRequest
        // has delivered a result.
        std::atomic<LONG> result{-1};
        {
            TestThread waiter([&] { result = provider.ExecuteRequest(invokeId.c_str(), item, INFINITE); });
            // Holds act back until the waiter is really blocked, so that the answer or abort meets
            // a wait in progress and not just a filled buffer. The poll gives up after 5000 sleeps
            // of 1 ms; act still runs then, so that the waiter can be let go.
            for (int i = 0; i < 5000 && !provider.GetResponseBuffer().IsWaiting(); ++i)
                Sleep(1);
            EXPECT_TRUE(provider.GetResponseBuffer().IsWaiting());
            act();
        }
        return result;
    }

    // The order of these members matters: they are destroyed from last to first, so the provider
    // goes while the DTM it was initialised with, and the channel that DTM owns, still exist.
    FakeDeviceDtm dtm;
    FakeChannel* channel = new FakeChannel;
    CCommunicationProvider provider;
};

// A connect succeeds only when the answer yields a usable reference. Missing, empty and nil
// references, an error document and text that does not parse all end alike, without a connection,
// yet the waiter still receives the raw answer and judges it for itself.
TEST_F(Provider, ConnectAnswersDecideTheState)
{
    // The connection is 1 when connected and 0 when the answer gave none; dtmState is the state
    // the DTM must be told after going online. The second row puts the attribute under a prefix
    // the provider does not choose, so the lookup must not depend on a plain attribute name.
    struct Case {
        const char* what;
        std::wstring answer;
        LONG connection;
        LONG dtmState;
        const wchar_t* reference;
    } cases[] = {
        {"a reference", ConnectAnswer(L"ref-1"), 1, 7, L"ref-1"},
        {"the reference under fftypes",
         Modbus(L"<ConnectResponse xmlns:fftypes='x-schema:FDTDataTypesSchema.xml' fftypes:communicationReference='ref-2'/>"), 1, 7,
         L"ref-2"},
        {"no reference", Modbus(L"<ConnectResponse/>"), 0, 10, L""},
        {"an empty reference", ConnectAnswer(L""), 0, 10, L""},
        {"the nil reference", ConnectAnswer(kNil), 0, 10, L""},
        {"a communication error", kError, 0, 10, L""},
        {"no XML", L"<FDT", 0, 10, L""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dtm.ClearStates();
        RequestItem item;
        // The counter gives each case its own invoke id, c1 to c7, so an answer cannot be taken
        // for that of an earlier case.
        EXPECT_EQ(Connect(c.answer, item, L"c" + std::to_wstring(++n)), CResponseBuffer::WaitDelivered);
        EXPECT_EQ(item.GetText().str(), c.answer); // the answer reaches the waiter either way
        EXPECT_FALSE(item.IsAborted());
        EXPECT_EQ(provider.GetConnectionState(), c.connection);
        EXPECT_EQ(provider.GetCommunicationReference().str(), c.reference);
        auto states = dtm.States();
        ASSERT_EQ(states.size(), 2u);
        EXPECT_EQ(states[0].first, DTM_STATE_GOING_ONLINE);
        EXPECT_EQ(states[1].first, c.dtmState);
        // A failed connect passes the whole answer on to the DTM as the text of the state change,
        // while a successful one passes an empty text.
        EXPECT_EQ(states[1].second, c.connection == 0 ? c.answer : L"");
        // The request on the caller's thread, the answer on the event thread.
        EXPECT_EQ(dtm.StateThreads(), (std::vector<DWORD>{GetCurrentThreadId(), provider.GetEventThreadId()}));
        EXPECT_EQ(provider.IsOnline(), c.connection == 1);
        if (c.connection == 1) {
            // Back to disconnected for the next case.
            channel->during = [&](const std::wstring& method, const std::wstring& id) {
                if (method == L"Disconnect")
                    Send(channel->Sink(), L"disconnect", id, Modbus(L"<DisconnectResponse communicationReference='x'/>"));
            };
            // Without this the next row's connect would be refused with 2402. The answer names the
            // reference x and not the current one, yet still completes the request, since answers
            // are matched by invoke id.
            provider.DisconnectRequest(L"d", L"<disconnect/>");
            RequestItem done;
            EXPECT_EQ(provider.ExecuteRequest(L"d", done, INFINITE), CResponseBuffer::WaitDelivered);
            channel->during = nullptr;
        }
    }
    // Requests whose answers were errors or not XML must have left the pending list too, not only
    // the successful ones.
    EXPECT_EQ(provider.GetPendingRequestCount(), 0u);
}

TEST_F(Provider, RefusedConnectLosesTheCommunication)
{
    // The two ways a channel can turn a call down get different codes. S_OK with VARIANT_FALSE
    // gives 567 and no message; a failing HRESULT gives 549 with its value as a signed decimal, so
    // E_FAIL, 0x80004005, reads -2147467259.
    struct Case {
        const char* what;
        FakeChannel::Answer answer;
        int error;
        const wchar_t* message;
    } cases[] = {
        {"refused", {S_OK, VARIANT_FALSE}, 567, L""},
        {"failed", {E_FAIL, VARIANT_TRUE}, 549, L"-2147467259"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dtm.ClearStates();
        channel->answer = [&](const std::wstring&) { return c.answer; };
        std::wstring message;
        EXPECT_EQ(ErrorOf([&] { provider.ConnectRequest(L"c", kProtocol, L"<connect/>"); }, &message), c.error);
        EXPECT_EQ(message, c.message);
        // The reason comes with the one change back, so a DTM that drops a
        // change to its own state still hears it.
        EXPECT_EQ(dtm.StateNumbers(), (std::vector<LONG>{DTM_STATE_GOING_ONLINE, DTM_STATE_COMMUNICATION_SET}));
        EXPECT_EQ(Select(dtm.States().back().second, L"//@communicationError"), L"noConnection");
        EXPECT_EQ(Select(dtm.States().back().second, L"//@tag"), L"Sensor 7");
        EXPECT_EQ(provider.GetConnectionState(), CCommunicationProvider::StateCommunicationLost);
        // The failed request must not stay pending. Both cases use the invoke id c, and the second
        // also shows that a lost communication does not block a new connect.
        EXPECT_EQ(provider.GetPendingRequestCount(), 0u);
    }
}

// Only a proper DisconnectResponse ends the connection. After an error document or a refusal the
// DTM is told it is online again, and the provider keeps its reference, so requests can go on.
TEST_F(Provider, DisconnectAnswersDecideTheState)
{
    struct Case {
        const char* what;
        std::wstring answer; // empty: the channel refuses
        LONG connection;
        LONG dtmState;
    } cases[] = {
        {"disconnected", Modbus(L"<DisconnectResponse communicationReference='ref-1'/>"), 2, 10},
        {"a communication error", kError, 1, 7},
        {"refused", L"", 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Online();
        // Set only after Online, whose own connect must be accepted. An empty answer in the table
        // turns into VARIANT_FALSE here, and the hook below then sends nothing.
        channel->answer = [&](const std::wstring&) { return FakeChannel::Answer{S_OK, c.answer.empty() ? VARIANT_FALSE : VARIANT_TRUE}; };
        channel->during = [&](const std::wstring& method, const std::wstring& id) {
            if (method == L"Disconnect" && !c.answer.empty())
                Send(channel->Sink(), L"disconnect", id, c.answer);
        };
        int error = ErrorOf([&] { provider.DisconnectRequest(L"d1", L"<disconnect/>"); });
        channel->during = nullptr;
        // Back to the default reply, so that the refusal of the last row does not spill over into
        // the calls that follow. The lambda it replaces also refers to the current case.
        channel->answer = [](const std::wstring&) { return FakeChannel::Answer{}; };
        if (c.answer.empty()) {
            EXPECT_EQ(error, 567);
        } else {
            RequestItem item;
            EXPECT_EQ(provider.ExecuteRequest(L"d1", item, INFINITE), CResponseBuffer::WaitDelivered);
            EXPECT_EQ(item.GetText().str(), c.answer);
        }
        EXPECT_EQ(dtm.StateNumbers(), (std::vector<LONG>{DTM_STATE_GOING_OFFLINE, c.dtmState}));
        EXPECT_EQ(provider.GetConnectionState(), c.connection);
        EXPECT_EQ(provider.GetCommunicationReference().str(), c.connection == 1 ? L"ref-1" : L"");
        // Only the first row really disconnects. Connecting again shows that a finished disconnect
        // allows a new connection, and it lets every row reach the abort below while connected.
        if (c.connection == 2) {
            RequestItem again;
            EXPECT_EQ(Connect(ConnectAnswer(L"ref-1"), again), CResponseBuffer::WaitDelivered);
        }
        // Ends the connection so that Online can connect in the next round; a connect on top of an
        // open connection would throw 2402. Online also clears the state change this abort
        // records.
        provider.Abort(L"<reset/>");
    }
}

// Each missing precondition has its own code: 528 without initialisation, 551 for a null DTM, 546
// without a connection, 525 when the DTM's state machine refuses, 542 without a parent channel and
// 2402 when already connected. A request turned down this way must leave the states as they were.
TEST_F(Provider, RequestsNeedTheirPreconditions)
{
    CCommunicationProvider fresh; // never initialised, never started
    EXPECT_EQ(ErrorOf([&] { fresh.ConnectRequest(L"c", kProtocol, L"<c/>"); }), 528);
    EXPECT_EQ(ErrorOf([&] { fresh.GetSupportedProtocols(); }), 528);
    std::wstring message;
    // The message is the text of the condition that failed. The event thread id stays 0, so the
    // arguments are checked before a thread is left running.
    EXPECT_EQ(ErrorOf([&] { fresh.Initialize(nullptr, nullptr); }, &message), 551);
    EXPECT_EQ(message, L"poDTMStatus == NULL");
    EXPECT_EQ(fresh.GetEventThreadId(), 0u);

    // Without a connection.
    for (auto request : std::vector<std::function<void()>>{
             [&] { provider.DisconnectRequest(L"d", L"<d/>"); },
             [&] { provider.TransactionRequest(L"t", L"<t/>", false); },
             [&] { provider.SequenceBegin(L"<s/>"); },
         })
        EXPECT_EQ(ErrorOf(request), 546);

    // The state machine refuses: nothing changes, the channel hears nothing.
    dtm.Refuse(IN_IFdtCommunication_ConnectRequest);
    // The state machine is asked before anything else happens, so neither a going-online state nor
    // a channel call is recorded. The empty call list also covers the three requests above, which
    // failed with 546 before reaching the channel.
    EXPECT_EQ(ErrorOf([&] { provider.ConnectRequest(L"c", kProtocol, L"<c/>"); }), 525);
    EXPECT_TRUE(dtm.States().empty());
    EXPECT_TRUE(channel->Calls().empty());

    // No parent channel.
    FakeDeviceDtm orphan;
    CCommunicationProvider alone;
    alone.Initialize(&orphan, nullptr);
    EXPECT_EQ(ErrorOf([&] { alone.ConnectRequest(L"c", kProtocol, L"<c/>"); }), 542);
    EXPECT_EQ(alone.GetConnectionState(), CCommunicationProvider::StateDisconnected);
    alone.Release();

    // Connected: a second connect fails and changes nothing.
    FakeDeviceDtm other;
    // This DTM shares the fixture's channel, so the channel now works for a second provider with
    // its own sink and event thread.
    other.communication = channel;
    CCommunicationProvider connected;
    connected.Initialize(&other, nullptr);
    channel->during = [&](const std::wstring& method, const std::wstring& id) {
        if (method == L"Connect")
            Send(channel->Sink(), L"connect", id, ConnectAnswer(L"r"));
    };
    connected.ConnectRequest(L"c1", kProtocol, L"<c/>");
    RequestItem item;
    EXPECT_EQ(connected.ExecuteRequest(L"c1", item, INFINITE), CResponseBuffer::WaitDelivered);
    channel->during = nullptr;
    other.ClearStates();
    EXPECT_EQ(ErrorOf([&] { connected.ConnectRequest(L"c2", kProtocol, L"<c/>"); }), 2402);
    EXPECT_TRUE(other.States().empty());
    EXPECT_EQ(connected.GetCommunicationReference().str(), L"r");
    connected.Release();
    // The second provider's event thread ends only when its sink is let go, and the channel took
    // that sink during the connect, so it has to be dropped here and not left to TearDown.
    channel->DropSink();

    // Initialised twice: one event thread.
    DWORD thread = provider.GetEventThreadId();
    EXPECT_NE(thread, 0u);
    // Initialising again is allowed, here even with a second argument that was null before. The
    // unchanged thread id shows that the running event thread is kept.
    provider.Initialize(&dtm, &dtm);
    EXPECT_EQ(provider.GetEventThreadId(), thread);
}

TEST_F(Provider, AnswersPairWithRequestsByInvokeIdIgnoringCase)
{
    Online();
    provider.TransactionRequest(L"AbC-1", L"<read/>", false);
    RequestItem item;
    // The request was made as AbC-1 and the answer comes for aBc-1. Only a comparison that ignores
    // case pairs them; an exact one would leave the waiter blocked until its limit.
    EXPECT_EQ(WaitWhile(L"AbC-1", item, [&] { Send(channel->Sink(), L"transaction", L"aBc-1", L"<answer/>"); }),
              CResponseBuffer::WaitDelivered);
    EXPECT_EQ(item.GetText().str(), L"<answer/>");
    EXPECT_EQ(provider.GetPendingRequestCount(), 0u);

    // An answer nobody asked for is dropped; its parent version still counts.
    doctest::RecordingLogger log;
    Send2(channel->Sink(), L"nobody", ParentVersion(L"major='1' minor='2' release='1' build='7'"), ConnectAnswer(L"zzz"));
    EXPECT_EQ(provider.GetSchemaVersion().Compare(1, 2, 1, 7), 0);
    EXPECT_EQ(provider.GetResponseBuffer().GetCount(), 0u);
    EXPECT_EQ(provider.GetCommunicationReference().str(), L"ref-1");
    EXPECT_TRUE(log.Contains(L"nobody"));

    // A transaction kept for further answers receives each of them.
    provider.TransactionRequest(L"k", L"<read/>", true);
    // Both answers arrive before anybody waits, so they are buffered, and each ExecuteRequest then
    // takes one in order of arrival. The request stays pending afterwards, because its last
    // argument asked to keep it.
    Send(channel->Sink(), L"transaction", L"k", L"<one/>");
    Send(channel->Sink(), L"transaction", L"K", L"<two/>");
    RequestItem first, second;
    EXPECT_EQ(provider.ExecuteRequest(L"k", first, INFINITE), CResponseBuffer::WaitDelivered);
    EXPECT_EQ(provider.ExecuteRequest(L"k", second, INFINITE), CResponseBuffer::WaitDelivered);
    EXPECT_EQ(first.GetText().str() + second.GetText().str(), L"<one/><two/>");
    EXPECT_EQ(provider.GetPendingRequestCount(), 1u);
}

TEST_F(Provider, ParentVersionOfTheConnectAnswer)
{
    struct Case {
        const char* what;
        std::wstring parent;
        LONG major, minor, release, build;
        bool logged;
    } cases[] = {
        {"full", ParentVersion(L"major='1' minor='2' release='1' build='30'"), 1, 2, 1, 30, false},
        {"release and build empty", ParentVersion(L"major='1' minor='2' release='' build=''"), 1, 2, 0, 0, false},
        {"minor missing", ParentVersion(L"major='1'"), 0, 0, 0, 0, true},
        {"not a number", ParentVersion(L"major='one' minor='2'"), 0, 0, 0, 0, true},
        {"no XML", L"<FDT", 0, 0, 0, 0, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doctest::RecordingLogger log;
        std::wstring id = L"c" + std::to_wstring(++n);
        channel->during = [&](const std::wstring& method, const std::wstring& invokeId) {
            if (method == L"Connect")
                Send2(channel->Sink(), invokeId, c.parent, ConnectAnswer(L"ref"));
        };
        provider.ConnectRequest(id.c_str(), kProtocol, L"<connect/>");
        channel->during = nullptr;
        RequestItem item;
        // The connect completes whatever the version document says.
        EXPECT_EQ(provider.ExecuteRequest(id.c_str(), item, INFINITE), CResponseBuffer::WaitDelivered);
        EXPECT_EQ(provider.GetConnectionState(), CCommunicationProvider::StateConnected);
        EXPECT_EQ(provider.GetSchemaVersion().Compare(c.major, c.minor, c.release, c.build), 0);
        bool errorLogged = false;
        for (const auto& entry : log.Entries())
            errorLogged = errorLogged || entry.level == 1;
        EXPECT_EQ(errorLogged, c.logged);
        provider.Abort(L"<reset/>");
    }
    // The first connect event reports no version.
    RequestItem item;
    Connect(ConnectAnswer(L"ref"), item, L"plain");
    EXPECT_EQ(provider.GetSchemaVersion().Compare(0, 0, 0, 0), 0);
}

// An abort is delivered to a waiter like an answer, with WaitDelivered, and only IsAborted tells
// the two apart. Who aborts decides the final state: the channel's abort leaves the communication
// lost, the DTM's own leaves the provider disconnected.
TEST_F(Provider, AbortsEndPendingRequests)
{
    Online(L"ref-1");
    // An abort of another connection changes nothing.
    Send(channel->Sink(), L"abort", L"", L"ref-other");
    EXPECT_EQ(provider.GetConnectionState(), CCommunicationProvider::StateConnected);
    EXPECT_TRUE(dtm.States().empty());

    // The channel aborts this connection while a request waits.
    provider.TransactionRequest(L"t1", L"<read/>", false);
    RequestItem item;
    EXPECT_EQ(WaitWhile(L"t1", item, [&] { Send(channel->Sink(), L"abort", L"", L"ref-1"); }), CResponseBuffer::WaitDelivered);
    EXPECT_TRUE(item.IsAborted());
    EXPECT_EQ(provider.GetConnectionState(), CCommunicationProvider::StateCommunicationLost);
    ASSERT_EQ(dtm.States().size(), 1u);
    EXPECT_EQ(dtm.States()[0].first, DTM_STATE_COMMUNICATION_SET);
    EXPECT_EQ(Select(dtm.States()[0].second, L"//@communicationError"), L"abort");

    // The device DTM aborts: pending requests end, then disconnected.
    Online(L"ref-2");
    provider.TransactionRequest(L"t2", L"<read/>", false);
    provider.Abort(L"<FDT><Abort communicationReference='ref-2'/></FDT>");
    RequestItem aborted;
    // The timeout of 0 means no waiting at all, so the aborted item must already be in the buffer
    // when Abort returns.
    EXPECT_EQ(provider.ExecuteRequest(L"t2", aborted, 0), CResponseBuffer::WaitDelivered);
    EXPECT_TRUE(aborted.IsAborted());
    EXPECT_EQ(channel->Calls().back(), L"Abort:<FDT><Abort communicationReference='ref-2'/></FDT>");
    EXPECT_EQ(dtm.StateNumbers(), std::vector<LONG>{DTM_STATE_COMMUNICATION_SET});
    EXPECT_EQ(provider.GetConnectionState(), CCommunicationProvider::StateDisconnected);
}

TEST_F(Provider, ReleaseAbortsTheConnectionOnce)
{
    // The reference sits in a single-quoted attribute, so an apostrophe in it must be escaped
    // along with the less-than sign and the ampersand. The expected text is exact, including the
    // tab before the Abort element.
    EXPECT_EQ(CCommunicationProvider::BuildAbortDocument(L"r'<&1").str(),
              L"<?xml version='1.0' ?><FDT>\t<Abort communicationReference='r&apos;&lt;&amp;1' /></FDT>");

    Online(L"ref-1");
    provider.TransactionRequest(L"t1", L"<read/>", false);
    RequestItem item;
    LONG result = WaitWhile(L"t1", item, [&] { provider.Release(); });
    // Release both ends the pending request and shuts the buffer down while the waiter is on
    // another thread. Depending on which the waiter sees first, it gets WaitAborted or an item
    // marked as aborted; both are right.
    EXPECT_TRUE(result == CResponseBuffer::WaitAborted || (result == CResponseBuffer::WaitDelivered && item.IsAborted())) << result;
    EXPECT_EQ(channel->Calls().back(), L"Abort:<?xml version='1.0' ?><FDT>\t<Abort communicationReference='ref-1' /></FDT>");
    EXPECT_EQ(dtm.StateNumbers(), std::vector<LONG>{DTM_STATE_COMMUNICATION_SET});
    EXPECT_FALSE(provider.IsOnline());

    // Released: requests fail, answers are ignored, a second release does
    // nothing.
    EXPECT_EQ(ErrorOf([&] { provider.TransactionRequest(L"t2", L"<read/>", false); }), 528);
    // The channel still holds the sink, which must go on answering S_OK after the release. The
    // call count is taken after this, so that it serves as the baseline for the two releases
    // below.
    Send(channel->Sink(), L"connect", L"t1", ConnectAnswer(L"late"));
    size_t calls = channel->Calls().size();
    provider.Release();
    EXPECT_EQ(channel->Calls().size(), calls);
    EXPECT_EQ(provider.GetResponseBuffer().GetCount(), 0u);

    // Bound again without a connection: its release sends no abort.
    provider.Initialize(&dtm, nullptr);
    provider.Release();
    EXPECT_EQ(channel->Calls().size(), calls);
}

// The register values of a logged Modbus document, empty when it holds none.
std::wstring LoggedValues(const std::wstring& details)
{
    std::wsmatch m;
    // Accepts either quote character around the value. The expression is static, so it is compiled
    // once and not for each log entry.
    static const std::wregex values(L"registerValues=[\"']([^\"']*)[\"']");
    return std::regex_search(details, m, values) ? m[1].str() : std::wstring();
}

// The login registers 4288-4295 are masked where the documents are logged,
// by their place: each reads "****", every other register as it is.
TEST_F(Provider, LoginAndPasswordValuesNeverReachTheLog)
{
    Online();
    doctest::RecordingLogger log;
    // Addresses count from 0, so address 4287 is register 4288, and a register takes four hex
    // digits. In the third row, address 4285 starts at register 4286: 0001 and 0002 belong to 4286
    // and 4287 and stay readable, while 0003 and 0004 fall on 4288 and 4289 and become asterisks.
    struct Case {
        const wchar_t* address;
        const wchar_t* values;
        const wchar_t* logged;
    } cases[] = {
        {L"4287", L"000C00000000D431", L"****************"}, // login, register 4288
        {L"4291", L"0030000000BEEF01", L"****************"}, // password change, register 4292
        {L"4285", L"0001000200030004", L"00010002********"}, // a write that reaches into 4288
        {L"4100", L"0102ABCD", L"0102ABCD"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(&c - cases));
        const std::wstring request = Modbus(std::wstring(L"<WriteMultipleRegistersReq communicationReference='ref-1' outputAddress='") +
                                            c.address + L"' registerValues='" + c.values + L"'/>");
        log.Clear();
        provider.TransactionRequest((L"w" + std::to_wstring(++n)).c_str(), request.c_str(), false);
        bool logged = false;
        for (const auto& entry : log.Entries()) {
            if (entry.message == L"Transaction Request") {
                logged = true;
                EXPECT_EQ(LoggedValues(entry.details), c.logged) << entry.details;
            }
            // Looks through every entry, whatever its message, because the raw values must not
            // slip out elsewhere either. The last row is left out, as its values are meant to be
            // readable. The flag checked after the loop fails the test if no request was logged at
            // all.
            if (std::wstring(c.logged) != c.values) {
                EXPECT_EQ(entry.details.find(c.values), std::wstring::npos) << entry.details;
            }
        }
        EXPECT_TRUE(logged);
    }
}

// The answer carries values but no address, so what to mask can only be worked out from the start
// address of the request it belongs to. That is why each case sends a real request first and
// answers it under the same invoke id.
TEST_F(Provider, LoginRegistersReadBackNeverReachTheLog)
{
    Online();
    doctest::RecordingLogger log;
    struct Case {
        const wchar_t* start;
        const wchar_t* quantity;
        const wchar_t* values;
        const wchar_t* logged; // the values as the log shows them
    } cases[] = {
        {L"4287", L"4", L"000CA1B2C3D4E5F6", L"****************"},                 // the login, 4288-4291
        {L"4285", L"4", L"11112222333344F1", L"11112222********"},                 // 4286-4289: reaching into 4288
        {L"4294", L"3", L"BEEF0123AAAA", L"****0123AAAA"},                         // 4295-4297: only 4295 secret
        {L"4100", L"2", L"0102ABCD", L"0102ABCD"},                                  // nothing secret
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(&c - cases));
        const std::wstring id = L"r" + std::to_wstring(++n);
        const std::wstring request = Modbus(std::wstring(L"<ReadHoldingRegistersReq communicationReference='ref-1' startAddress='") +
                                            c.start + L"' quantity='" + c.quantity + L"'/>");
        const std::wstring answer = Modbus(std::wstring(L"<ReadHoldingRegistersRes communicationReference='ref-1' registerValues='") +
                                           c.values + L"'/>");
        // Cleared for each case, so the checks below see only the entries of this one request and
        // its answer.
        log.Clear();
        provider.TransactionRequest(id.c_str(), request.c_str(), false);
        RequestItem item;
        ASSERT_EQ(WaitWhile(id, item, [&] { Send(channel->Sink(), L"transaction", id, answer); }), CResponseBuffer::WaitDelivered);
        // What the DTM gets is the answer itself; what the log gets is masked.
        EXPECT_EQ(item.GetText().str(), answer);
        bool seen = false;
        for (const auto& entry : log.Entries()) {
            if (entry.message == L"Transaction Response") {
                seen = true;
                EXPECT_EQ(LoggedValues(entry.details), c.logged) << entry.details;
            }
            if (std::wstring(c.logged) != c.values) {
                EXPECT_EQ(entry.details.find(c.values), std::wstring::npos);
            }
        }
        EXPECT_TRUE(seen);
    }
}

TEST_F(Provider, ASinkThatCannotBeRegisteredFailsInitialize)
{
    // Throws from the registration step until refuse is cleared, and then falls through to the
    // real one. The same object can so fail first and succeed later, which shows that a failed
    // Initialize leaves nothing behind that blocks another try.
    class Refusing : public CCommunicationProvider {
    public:
        bool refuse = true;

    protected:
        DWORD RegisterEventsSink(IFdtCommunicationEvents* sink) override
        {
            if (refuse)
                throw CBaseException(L"Refusing::RegisterEventsSink", 548, L"");
            return CCommunicationProvider::RegisterEventsSink(sink);
        }
    };
    Refusing refusing;
    EXPECT_EQ(ErrorOf([&] { refusing.Initialize(&dtm, nullptr); }), 548);
    // No event thread remains after the failure, and the provider counts as uninitialised: the
    // connect below gets the same 528 as one on a provider never set up.
    EXPECT_EQ(refusing.GetEventThreadId(), 0u);
    EXPECT_EQ(ErrorOf([&] { refusing.ConnectRequest(L"c", kProtocol, L"<c/>"); }), 528);
    refusing.refuse = false;
    refusing.Initialize(&dtm, nullptr);
    EXPECT_NE(refusing.GetEventThreadId(), 0u);
    EXPECT_TRUE(refusing.GetEventsSink());
    refusing.Release();
}

// The clock is built after the base fixture but before SetUp, so the event thread starts with
// virtual time already in place. TearDown also runs before the clock is destroyed.
class ProviderOnVirtualTime : public Provider {
protected:
    testsupport::ScopedVirtualClock clock;
};

TEST_F(ProviderOnVirtualTime, EveryWaitForAnAnswerEnds)
{
    // A connect that is never answered: the wait ends at the limit even
    // when the caller asked for no limit, and the request is given up.
    const ULONGLONG start = GetTickCount64();
    provider.ConnectRequest(L"c1", kProtocol, L"<connect/>");
    RequestItem item;
    EXPECT_EQ(provider.ExecuteRequest(L"c1", item, INFINITE), CResponseBuffer::WaitTimeout);
    EXPECT_GE(GetTickCount64() - start, CCommunicationProvider::kDefaultResponseWaitLimit);
    // Giving up a connect takes the DTM back from going online, just as a failed answer would, and
    // removes the request. The late answer then finds nothing to pair with.
    EXPECT_EQ(dtm.StateNumbers(), (std::vector<LONG>{DTM_STATE_GOING_ONLINE, DTM_STATE_COMMUNICATION_SET}));
    EXPECT_EQ(provider.GetConnectionState(), CCommunicationProvider::StateDisconnected);
    EXPECT_EQ(provider.GetPendingRequestCount(), 0u);
    // Its late answer changes nothing.
    Send(channel->Sink(), L"connect", L"c1", ConnectAnswer(L"late"));
    EXPECT_EQ(provider.GetConnectionState(), CCommunicationProvider::StateDisconnected);

    // A disconnect that is never answered: still connected.
    Online();
    provider.SetResponseWaitLimit(2000);
    provider.DisconnectRequest(L"d1", L"<disconnect/>");
    const ULONGLONG before = GetTickCount64();
    EXPECT_EQ(provider.ExecuteRequest(L"d1", item, INFINITE), CResponseBuffer::WaitTimeout);
    // The caller again asks for INFINITE, so it is the limit of 2000 ms set above that ends the
    // wait; the bound of 3000 leaves some room.
    EXPECT_LT(GetTickCount64() - before, 3000u);
    // An unanswered disconnect is treated like a refused one: the DTM returns to online and the
    // connection stays usable.
    EXPECT_EQ(dtm.StateNumbers(), (std::vector<LONG>{DTM_STATE_GOING_OFFLINE, DTM_STATE_ONLINE}));
    EXPECT_EQ(provider.GetConnectionState(), CCommunicationProvider::StateConnected);
}

TEST_F(ProviderOnVirtualTime, ASinkHeldAfterTheProviderIsGoneReachesNothing)
{
    // Declared outside the block so that this reference outlives the provider. Inside, the device
    // is declared before the provider and therefore destroyed after it.
    CComPtr<IFdtCommunicationEvents> held;
    {
        FakeDeviceDtm device;
        device.communication = channel;
        CCommunicationProvider gone;
        gone.Initialize(&device, nullptr);
        held = gone.GetEventsSink();
        ASSERT_TRUE(held);
        gone.Release();
    }
    // The event thread waits for its sink to be let go; events meanwhile
    // are answered without reaching the destroyed provider.
    EXPECT_EQ(held->OnTransactionResponse(_bstr_t(L"t"), _bstr_t(L"<late/>")), S_OK);
    EXPECT_EQ(held->OnAbort(_bstr_t(L"")), S_OK);
    held.Release();
    // The event thread ends at its next look at the sink. Waiting here lets
    // the virtual clock reach that look (it moves only while every thread
    // waits), so the thread has ended before the test and the process do.
    Sleep(100);
}

} // namespace
