// The communication DTM's job handler end to end: requests as a device DTM
// sends them, a requester's sink that records the answers, and the real
// link against the simulator on a pseudo-terminal.
#include "JobTestSupport.h"

#include "../link/FakeCore.h"

#include "JobHandler.h"
#include "ProtocolFunction.h"
#include "ProtocolIds.h"

#include "sim/SimHarness.h"

#include <cwctype>
#include <memory>
#include <thread>

using namespace jobtest;

namespace {

// The harness, the core and the link have to agree on this port number; Start passes it to the
// first two, and the link gets it through the core.
constexpr unsigned kPort = 9;
const wchar_t* const kTag = L"Zel Comm Port";
// The namespace of error documents for requests the job did not answer itself, because they were
// dropped or failed unexpectedly. Ordinary responses and the errors of a connect job use kModbus.
const wchar_t* const kDtmErrors = L"x-schema:DTMCommunicationErrorSchema";
const wchar_t* const kModbus = L"x-schema:FDTModbusCommunicationSchema.xml";

// A core whose user messages can hold the job worker, as a user who has
// not closed the scan's message yet does: each message that arrives while
// holds are pending waits, in arrival order, until the test releases it.
class GatedCore : public FakeCore {
public:
    LONG ShowDialog(LONG type, const _bstr_t& title, const _bstr_t& text, LONG buttonSet, LONG defaultButton) override
    {
        std::unique_lock<std::mutex> hold(m_gate);
        // Recorded before the wait, so Messages also shows a message that is still held.
        m_messages.push_back(std::to_wstring(type) + L"/" + std::to_wstring(buttonSet) + L":" + title.str() + L"|" + text.str());
        if (m_holds > 0) {
            --m_holds;
            // Messages are numbered from 0 and message n waits until more than n releases were
            // made. With two holds, the first Release makes the count 1 and frees message 0, while
            // message 1 stays until the second. Waiting gives up the lock, so the test can call
            // the other methods meanwhile.
            int index = m_entered++;
            m_changed.notify_all();
            m_changed.wait(hold, [&] { return m_released > index; });
        }
        return FakeCore::ShowDialog(type, title, text, buttonSet, defaultButton);
    }
    void Hold(int count = 1)
    {
        std::lock_guard<std::mutex> hold(m_gate);
        // Has to come before the request whose message is to be held; otherwise the worker may
        // already have passed. Holds add up and each is used by one message.
        m_holds += count;
    }
    // Waits until `total` messages have been held so far.
    bool WaitHeld(int total)
    {
        std::unique_lock<std::mutex> hold(m_gate);
        // The total counts from the start of the test, not from the last Hold, so a third held
        // message is awaited with 3 even after the first two were released. After five seconds
        // without it the answer is false, and the test fails instead of hanging.
        return m_changed.wait_for(hold, std::chrono::seconds(5), [&] { return m_entered >= total; });
    }
    // Lets the oldest held message go.
    void Release()
    {
        std::lock_guard<std::mutex> hold(m_gate);
        // Releases are counted, not tied to a waiting message: one made too early lets the next
        // held message straight through. Tests therefore call WaitHeld first.
        ++m_released;
        m_changed.notify_all();
    }
    // Nothing holds the worker any more (a failed test must still stop).
    void ReleaseAll()
    {
        std::lock_guard<std::mutex> hold(m_gate);
        m_holds = 0;
        // Far above any message number a test reaches, yet low enough that a further Release does
        // not overflow the int. Clearing the holds as well lets later messages pass without
        // waiting.
        m_released = 1 << 30;
        m_changed.notify_all();
    }
    // Each message as type/buttons:title|text.
    std::vector<std::wstring> Messages()
    {
        std::lock_guard<std::mutex> hold(m_gate);
        return m_messages;
    }

private:
    // Guards the messages and the three counters below, which the test and the thread showing the
    // message both use.
    std::mutex m_gate;
    std::vector<std::wstring> m_messages;
    std::condition_variable m_changed;
    int m_holds = 0;
    int m_entered = 0;
    int m_released = 0;
};

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// Runs the real handler on the real link, with a simulator at the other end and fakes for core,
// owner and requester. Requests go in through the helpers, which report whether they were taken
// up; the results arrive later at the sink or, for scans, at the owner.
class JobHandler : public testing::Test {
protected:
    void SetUp() override { Start({}, 10); }
    void TearDown() override
    {
        // Has to come first: a test that failed with a message still held would otherwise leave
        // Stop waiting for a worker that cannot move.
        core.ReleaseAll();
        if (handler)
            handler->Stop();
        // The handler refers to the link and the core, so it goes before the port is closed. The
        // sink is released last, when the handler's connections no longer hold it.
        handler.reset();
        if (link)
            link->ClosePort();
        sink->Release();
    }

    void Start(const sim::SimulatorOptions& options, LONG connectionType)
    {
        // Takes down an earlier setup from the user to the used: handler, link, simulator. The new
        // one is then built the other way round, because the link needs the simulated port and the
        // handler needs an open link.
        if (handler)
            handler->Stop();
        handler.reset();
        link.reset();
        harness.reset();
        harness = std::make_unique<sim::SimHarness>(options, kPort);
        core.connectionType = connectionType;
        core.settings = ComSettingsRecord(connectionType);
        core.UsePort(kPort);
        link = std::make_unique<ProtocolFunction>(core);
        // A failed ASSERT leaves just this function, not the test. The handler stays null then,
        // which is why TearDown checks for it.
        ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
        // The owner is passed twice because it fills two roles for the handler.
        handler = std::make_unique<CJobHandler>(&owner, &owner, core, *link);
        handler->Start();
    }
    sim::Simulator& Sim() { return harness->Sim(); }

    bool Connect(const std::wstring& invokeId, const std::wstring& request, const wchar_t* protocol = kProtocolIdModbusSerial,
                 IFdtCommunicationEvents* requester = nullptr)
    {
        // Starts as true, so a refusal counts only if the handler really writes false. The return
        // code is S_OK either way: a refused request is not a failed call.
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(handler->_ConnectRequest(requester ? requester : sink, _bstr_t(invokeId), _bstr_t(protocol), _bstr_t(request),
                                           &result, 0),
                  S_OK);
        return result == VARIANT_TRUE;
    }
    bool Transaction(const std::wstring& invokeId, const std::wstring& request)
    {
        // Takes no sink: the answer goes to the requester of the connection that the reference in
        // the document names.
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(handler->_TransactionRequest(_bstr_t(invokeId), _bstr_t(request), &result, 0), S_OK);
        return result == VARIANT_TRUE;
    }
    bool Disconnect(const std::wstring& invokeId, const std::wstring& reference)
    {
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(handler->_DisconnectRequest(_bstr_t(invokeId), _bstr_t(DisconnectRequest(reference)), &result, 0), S_OK);
        return result == VARIANT_TRUE;
    }
    bool Scan(const std::wstring& invokeId, const std::wstring& request = L"")
    {
        VARIANT_BOOL result = VARIANT_TRUE;
        // An empty request selects the older call without a document, so both entry points are
        // reached through this one helper.
        HRESULT hr = request.empty() ? handler->_ScanRequest(_bstr_t(invokeId), &result, 0)
                                     : handler->_ScanRequest2(_bstr_t(invokeId), _bstr_t(request), &result, 0);
        EXPECT_EQ(hr, S_OK);
        return result == VARIANT_TRUE;
    }
    // Connects and answers the new communication reference.
    std::wstring Open(const std::wstring& address, const wchar_t* protocol = kProtocolIdModbusSerial)
    {
        // Numbered invoke ids, open1, open2 and so on, let the sink find the answer of this very
        // connect when a test opens several connections.
        std::wstring invokeId = L"open" + std::to_wstring(++m_opened);
        EXPECT_TRUE(Connect(invokeId, ConnectRequest(address), protocol));
        Event answer = sink->Answer(invokeId);
        EXPECT_EQ(Shape(answer.text), std::wstring(kModbus) + L" ConnectResponse") << std::string(answer.text.begin(), answer.text.end());
        return Select(answer.text, L"//@communicationReference");
    }
    LONG Connections() { return handler->GetConnectionList()->GetCount(); }

    // The declaration order matters because members are destroyed in reverse: the handler goes
    // before the owner, link and core it refers to, and the link before the simulator it talks to.
    std::unique_ptr<sim::SimHarness> harness;
    GatedCore core;
    std::unique_ptr<ProtocolFunction> link;
    FakeOwner owner;
    std::unique_ptr<CJobHandler> handler;
    FakeSink* sink = new FakeSink();

private:
    int m_opened = 0;
};

TEST_F(JobHandler, ConnectReadWriteDisconnect)
{
    // The simulator numbers registers from one, the requests count from zero: start address 4101
    // means register 4102. The read of 4101 with quantity 2 therefore gives 0102ABCD, and the
    // later read of 4102 with quantity 1 gives ABCD.
    Sim().SetRegisters(1, 4102, {0x0102, 0xABCD});
    std::wstring reference = Open(L"1");
    ASSERT_EQ(reference.size(), 36u);
    EXPECT_EQ(reference, [&] {
        std::wstring lower = reference;
        for (wchar_t& c : lower)
            c = static_cast<wchar_t>(std::towlower(c));
        return lower;
    }());
    EXPECT_EQ(Connections(), 1);
    EXPECT_EQ(Sim().RequestsSeen(), 0u); // the serial line needs no connect traffic
    EXPECT_EQ(handler->GetLastBusAddress(), 1);
    EXPECT_EQ(handler->GetLastProtocolId().str(), kProtocolIdModbusSerial);

    ASSERT_TRUE(Transaction(L"r1", ReadRequest(reference, L"4101", L"2")));
    Event read = sink->Answer(L"r1");
    EXPECT_EQ(read.kind, L"transaction");
    EXPECT_EQ(Shape(read.text), std::wstring(kModbus) + L" ReadHoldingRegistersRsp");
    EXPECT_EQ(Select(read.text, L"//@registerValues"), L"0102ABCD");
    EXPECT_EQ(Select(read.text, L"//@communicationReference"), reference);

    // References are looked up without regard to case.
    ASSERT_TRUE(Transaction(L"r2", ReadRequest(Upper(reference), L"4102", L"1", L"ReadInputRegistersReq")));
    Event input = sink->Answer(L"r2");
    EXPECT_EQ(Shape(input.text), std::wstring(kModbus) + L" ReadInputRegistersRsp");
    EXPECT_EQ(Select(input.text, L"//@registerValues"), L"ABCD");

    // Four hex digits make one register, in either letter case: beef0003 becomes the two words
    // 0xBEEF and 0x0003. The write log shows what went over the line, the register check what the
    // device then holds.
    ASSERT_TRUE(Transaction(L"w1", WriteRequest(reference, L"4101", L"beef0003")));
    Event write = sink->Answer(L"w1");
    EXPECT_EQ(Shape(write.text), std::wstring(kModbus) + L" WriteMultipleRegistersRsp");
    EXPECT_EQ(Select(write.text, L"//@communicationReference"), reference);
    auto log = Sim().WriteLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].address, 1);
    EXPECT_EQ(log[0].reg, 4102u);
    EXPECT_EQ(log[0].words, (std::vector<std::uint16_t>{0xBEEF, 0x0003}));
    EXPECT_EQ(Sim().Registers(1, 4102, 2), (std::vector<std::uint16_t>{0xBEEF, 0x0003}));

    ASSERT_TRUE(Disconnect(L"d1", reference));
    Event disconnect = sink->Answer(L"d1");
    EXPECT_EQ(disconnect.kind, L"disconnect");
    EXPECT_EQ(Shape(disconnect.text), std::wstring(kModbus) + L" DisconnectResponse");
    EXPECT_EQ(Select(disconnect.text, L"//@communicationReference"), reference);
    EXPECT_EQ(Connections(), 0);
    // Refused at once, not answered with an error, because the reference is no longer in the
    // connection list when the request comes in.
    EXPECT_FALSE(Transaction(L"r3", ReadRequest(reference, L"4101", L"2")));

    // Stopping first means no worker is still holding the sink when its references are counted.
    handler->Stop();
    EXPECT_EQ(sink->References(), 1u); // every connection let go of the requester
    // The connect, two reads, the write and the disconnect. The refused read r3 leaves no event.
    EXPECT_EQ(sink->Events().size(), 5u);
}

TEST_F(JobHandler, DeviceFailuresBecomeTransactionErrors)
{
    // Exceptions 2 and 3 of the device come back as 22 and 23, a missing answer as 13 and a bad
    // checksum as 25. For the exceptions the descriptor also carries start address and quantity:
    // the write sends 00010002, two registers, hence 4101/2.
    struct Case {
        const char* fault;
        bool write;
        const wchar_t* code;
        const wchar_t* descriptor;
    } cases[] = {
        {"exception:2", false, L"22", L"##ProtocolFunctionRead06 4101/2"},
        {"exception:3", true, L"23", L"##ProtocolFunctionWrite07 4101/2"},
        {"no-answer", false, L"13", L"##ProtocolFunctionRead04"},
        {"crc", false, L"25", L"##ProtocolFunctionRead11"},
    };
    std::wstring reference = Open(L"1");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Drops the fault of the case before, which could otherwise decide the outcome of this
        // one.
        Sim().ClearFaults();
        Sim().InjectFault(*sim::ParseFault(c.fault));
        std::wstring invokeId = L"t" + std::to_wstring(++n);
        ASSERT_TRUE(Transaction(invokeId, c.write ? WriteRequest(reference, L"4101", L"00010002") : ReadRequest(reference, L"4101", L"2")));
        Event answer = sink->Answer(invokeId);
        // Written out because its namespace differs from kModbus in letter case, Fdt against FDT.
        EXPECT_EQ(Shape(answer.text), L"x-schema:FdtModbusCommunicationSchema.xml fdt:CommunicationError");
        EXPECT_EQ(Select(answer.text, L"//@communicationError"), L"dtmSpecific");
        // The tag is present but empty; a missing attribute would read as (none).
        EXPECT_EQ(Select(answer.text, L"//@tag"), L"");
        EXPECT_EQ(Select(answer.text, L"//@errorCode"), c.code);
        EXPECT_EQ(Select(answer.text, L"//@descriptor"), c.descriptor);
    }
    EXPECT_EQ(Connections(), 1); // a failed transaction keeps its connection
}

TEST_F(JobHandler, MalformedRequestsAreRefusedAtOnce)
{
    // An open connection, so that the faulty transactions are refused for their own defect and not
    // for an unknown reference.
    std::wstring reference = Open(L"1");
    const std::wstring tcp = Request(L"<ConnectRequest fdt:systemTag='s'><mb:ModbusTCP tcpAddress='10.0.0.1' tcpPort='502' "
                                     L"slaveAddress='1'/></ConnectRequest>");
    struct Case {
        const char* what;
        std::function<bool()> request;
    } cases[] = {
        {"connect without invoke id", [&] { return Connect(L"", ConnectRequest(L"1")); }},
        {"connect that is no XML", [&] { return Connect(L"c2", L"<FDT"); }},
        {"connect with a negative address", [&] { return Connect(L"c3", ConnectRequest(L"-1")); }},
        {"connect with an address beyond 32 bits", [&] { return Connect(L"c4", ConnectRequest(L"4294967296")); }},
        {"connect over TCP with a dotted address", [&] { return Connect(L"c5", tcp); }},
        {"transaction without invoke id", [&] { return Transaction(L"", ReadRequest(reference, L"0", L"1")); }},
        {"transaction on an unknown reference", [&] { return Transaction(L"t1", ReadRequest(L"unknown", L"0", L"1")); }},
        {"transaction with a negative start", [&] { return Transaction(L"t2", ReadRequest(reference, L"-1", L"1")); }},
        {"transaction without quantity", [&] { return Transaction(L"t3", Request(L"<ReadHoldingRegistersReq communicationReference='" + reference + L"' startAddress='0'/>")); }},
        {"disconnect on an unknown reference", [&] { return Disconnect(L"d1", L"unknown"); }},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.request()) << c.what;
    // The sink argument itself missing.
    VARIANT_BOOL result = VARIANT_TRUE;
    // Called directly because the Connect helper replaces a missing requester with the fixture's
    // sink.
    EXPECT_EQ(handler->_ConnectRequest(nullptr, _bstr_t(L"c6"), _bstr_t(kProtocolIdModbusSerial), _bstr_t(ConnectRequest(L"1")), &result, 0),
              S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    // Without a place for the result the call itself has to fail; this is the one refusal here
    // that shows in the return code.
    EXPECT_EQ(handler->_TransactionRequest(_bstr_t(L"t4"), _bstr_t(ReadRequest(reference, L"0", L"1")), nullptr, 0), E_POINTER);

    handler->Stop();
    // Counted after Stop, when an answer wrongly queued for one of the refused requests would have
    // arrived.
    EXPECT_EQ(sink->Events().size(), 1u); // only the first connect's answer
    EXPECT_EQ(Sim().RequestsSeen(), 0u);
}

TEST_F(JobHandler, ValuesBeyondAModbusFrameAreAnsweredWithErrorsNotCut)
{
    std::wstring reference = Open(L"1");
    // Cut to 16 bits these values would turn into valid ones: 65536 into 0 and 65537 into 1. The
    // wrong registers would be read or written without notice, so the job must answer with error
    // 99 instead.
    struct Case {
        const char* what;
        std::wstring request;
    } cases[] = {
        {"start address 65536", ReadRequest(reference, L"65536", L"1")},
        {"quantity 65537", ReadRequest(reference, L"0", L"65537")},
        {"output address 65536", WriteRequest(reference, L"65536", L"0001")},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::wstring invokeId = L"t" + std::to_wstring(++n);
        // These requests are well formed and therefore taken up; the range is checked when the job
        // runs, so the refusal comes as an answer.
        ASSERT_TRUE(Transaction(invokeId, c.request)) << c.what;
        Event answer = sink->Answer(invokeId);
        EXPECT_EQ(Select(answer.text, L"//@errorCode"), L"99") << c.what;
        EXPECT_EQ(Select(answer.text, L"//@descriptor"), L"##TransactionJobDoExecute03") << c.what;
    }
    // A bus address beyond 8 bits does not reach address 44 (300 cut to 8
    // bits): the connect is answered with an error and opens nothing.
    ASSERT_TRUE(Connect(L"c300", ConnectRequest(L"300")));
    Event refused = sink->Answer(L"c300");
    EXPECT_EQ(refused.kind, L"connect");
    EXPECT_EQ(Shape(refused.text), std::wstring(kModbus) + L" fdt:CommunicationError");
    EXPECT_EQ(Select(refused.text, L"//@communicationError"), L"dtmSpecific");
    EXPECT_EQ(Select(refused.text, L"//@tag"), L"##ConnectJobDoExecute03");
    EXPECT_EQ(Connections(), 1);
    // Still the address of the first connect: the refused one must not be remembered.
    EXPECT_EQ(handler->GetLastBusAddress(), 1);

    // What the job cannot do itself.
    ASSERT_TRUE(Transaction(L"odd", WriteRequest(reference, L"4101", L"ABC")));
    Event odd = sink->Answer(L"odd");
    EXPECT_EQ(Shape(odd.text), std::wstring(kDtmErrors) + L" fdt:CommunicationError");
    EXPECT_EQ(Select(odd.text, L"//@communicationError"), L"unknownError");
    EXPECT_EQ(Select(odd.text, L"//@tag"), kTag);
    EXPECT_EQ(Select(odd.text, L"//@errorCode"), L"(none)");
    // A request kind the job does not know is taken up as well and answered with 99, under a
    // descriptor of its own.
    ASSERT_TRUE(Transaction(L"coils", Request(L"<ReadCoilsReq communicationReference='" + reference + L"' startAddress='0' quantity='1'/>")));
    Event coils = sink->Answer(L"coils");
    EXPECT_EQ(Select(coils.text, L"//@errorCode"), L"99");
    EXPECT_EQ(Select(coils.text, L"//@descriptor"), L"##TransactionJobDoExecute01");
    EXPECT_EQ(Sim().RequestsSeen(), 0u);
}

TEST_F(JobHandler, RequestsBeforeStartAndAfterStopAreRefused)
{
    // A second handler on the same core and link that is not started, so its refusals come from
    // the missing start and not from the link.
    CJobHandler idle(&owner, &owner, core, *link);
    VARIANT_BOOL result = VARIANT_TRUE;
    idle._ConnectRequest(sink, _bstr_t(L"c1"), _bstr_t(kProtocolIdModbusSerial), _bstr_t(ConnectRequest(L"1")), &result, 0);
    EXPECT_EQ(result, VARIANT_FALSE);
    idle._ScanRequest(_bstr_t(L"s1"), &result, 0);
    EXPECT_EQ(result, VARIANT_FALSE);
    // Stop has to return on a handler that was not started.
    idle.Stop();

    std::wstring reference = Open(L"1");
    handler->Stop();
    EXPECT_FALSE(Connect(L"c2", ConnectRequest(L"1")));
    EXPECT_FALSE(Transaction(L"t1", ReadRequest(reference, L"0", L"1")));
    EXPECT_FALSE(Scan(L"s2"));
    EXPECT_EQ(Connections(), 0);
    // Just the answer of the first connect: Stop lets the open connection go without telling the
    // requester.
    EXPECT_EQ(sink->Events().size(), 1u);

    // Sequences are never taken up, cancelling an unknown scan does nothing.
    for (auto sequence : {&CJobHandler::_SequenceBegin, &CJobHandler::_SequenceStart, &CJobHandler::_SequenceEnd}) {
        result = VARIANT_TRUE;
        // The result is set to true before each call, so all three sequence methods have to write
        // the refusal themselves.
        EXPECT_EQ((handler.get()->*sequence)(_bstr_t(L"x"), &result, 0), S_OK);
        EXPECT_EQ(result, VARIANT_FALSE);
    }
    result = VARIANT_TRUE;
    EXPECT_EQ(handler->_CancelAction(_bstr_t(L"s1"), &result, 0), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
}

TEST_F(JobHandler, StopRunsConnectsAndScansAndAnswersEverythingElse)
{
    std::wstring reference = Open(L"1");
    // One hold, used by the message of s1. The message of s2 passes straight through, so a single
    // Release is enough for Stop to finish.
    core.Hold();
    ASSERT_TRUE(Scan(L"s1"));
    ASSERT_TRUE(core.WaitHeld(1)); // the job worker is held in the scan's message
    ASSERT_TRUE(Connect(L"c2", ConnectRequest(L"2")));
    ASSERT_TRUE(Transaction(L"t1", ReadRequest(reference, L"4101", L"1")));
    ASSERT_TRUE(Disconnect(L"d1", reference));
    ASSERT_TRUE(Scan(L"s2", L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><ScanRequest scanMode='allAddresses'/></FDT>"));

    // Stop waits for the job worker, which is held in the message. Called on this thread it would
    // not return, and the Release below would not be reached.
    std::thread stopper([&] { handler->Stop(); });
    // The queued transaction and disconnect are answered while the job
    // worker is still busy.
    Event transaction = sink->Answer(L"t1");
    // Both answers are collected before the Release, which proves that Stop itself answers the
    // queued requests and does not leave them to the worker.
    Event disconnect = sink->Answer(L"d1");
    core.Release();
    stopper.join();

    for (const Event& dropped : {transaction, disconnect}) {
        EXPECT_EQ(Shape(dropped.text), std::wstring(kDtmErrors) + L" fdt:CommunicationError");
        EXPECT_EQ(Select(dropped.text, L"//@communicationError"), L"abort");
        EXPECT_EQ(Select(dropped.text, L"//@tag"), kTag);
    }
    EXPECT_EQ(transaction.kind, L"transaction");
    EXPECT_EQ(disconnect.kind, L"disconnect");
    // The queued connect still ran and succeeded; its connection is then closed by Stop, which is
    // why the list is empty below.
    EXPECT_EQ(Shape(sink->Answer(L"c2").text), std::wstring(kModbus) + L" ConnectResponse");
    // Both scans ran to their end in the order they were queued, and each answers with a single
    // blank.
    EXPECT_EQ(owner.Scans(), (std::vector<std::pair<std::wstring, std::wstring>>{{L"s1", L" "}, {L"s2", L" "}}));
    EXPECT_EQ(core.Messages(), (std::vector<std::wstring>(2, L"1/0:##ScanJobDoExecute01|##ScanJobDoExecute02")));
    EXPECT_EQ(Connections(), 0);
    EXPECT_EQ(sink->References(), 1u);
    EXPECT_EQ(Sim().RequestsSeen(), 0u);
    EXPECT_EQ(sink->Events().size(), 4u); // two connects, the two dropped requests
}

// The scan's message holds the job worker until the user closes it: a
// request queued meanwhile waits, and a scan cancelled meanwhile answers
// nothing; one that was not cancelled answers once the message is closed.
TEST_F(JobHandler, ScanAnswersOnlyOnceItsMessageIsClosedAndNotWhenCancelled)
{
    std::wstring reference = Open(L"1");
    // One hold for the scan to be cancelled and one for the scan that may answer.
    core.Hold(2);
    ASSERT_TRUE(Scan(L"s1"));
    ASSERT_TRUE(core.WaitHeld(1));
    ASSERT_TRUE(Transaction(L"t1", ReadRequest(reference, L"4101", L"1")));
    VARIANT_BOOL cancelled = VARIANT_FALSE;
    EXPECT_EQ(handler->_CancelAction(_bstr_t(L"s1"), &cancelled, 0), S_OK);
    // Cancelling works although the worker is stuck: s1 is registered as the current scan while
    // its message is open.
    EXPECT_EQ(cancelled, VARIANT_TRUE);
    EXPECT_EQ(sink->Count(L"t1"), 0u) << "the transaction waits behind the open message";
    core.Release();
    // The answer of t1 also shows that s1 is over, since the transaction was queued behind it. The
    // empty list of scans checked below is therefore final for s1.
    EXPECT_EQ(Shape(sink->Answer(L"t1").text), std::wstring(kModbus) + L" ReadHoldingRegistersRsp");

    ASSERT_TRUE(Scan(L"s2"));
    ASSERT_TRUE(core.WaitHeld(2));
    EXPECT_TRUE(owner.Scans().empty());
    core.Release();
    // Stop waits for the worker, so the answer of s2 has reached the owner before the list is
    // read.
    handler->Stop();
    EXPECT_EQ(owner.Scans(), (std::vector<std::pair<std::wstring, std::wstring>>{{L"s2", L" "}}));
}

TEST_F(JobHandler, RequestsWhoseConnectionWentAwayAreAnswered)
{
    // The connection is gone when the transaction runs: its disconnect ran
    // first and was answered.
    std::wstring first = Open(L"1");
    // The first held message gives time to queue the rest while the connection is still listed; a
    // transaction sent after the disconnect had run would be refused at once. The second scan
    // stands between disconnect and transaction and stops the worker at just that point.
    core.Hold(2);
    ASSERT_TRUE(Scan(L"s0"));
    ASSERT_TRUE(core.WaitHeld(1));
    ASSERT_TRUE(Disconnect(L"d1", first));
    ASSERT_TRUE(Scan(L"s1"));
    ASSERT_TRUE(Transaction(L"t1", ReadRequest(first, L"4101", L"1")));
    core.Release();
    // The second message is open, so the disconnect has run and the transaction has not.
    ASSERT_TRUE(core.WaitHeld(2));
    EXPECT_EQ(Shape(sink->Answer(L"d1").text), std::wstring(kModbus) + L" DisconnectResponse");
    core.Release();
    Event late = sink->Answer(L"t1");
    EXPECT_EQ(late.kind, L"transaction");
    // The requester still gets its answer although its connection has left the list in the
    // meantime.
    EXPECT_EQ(Select(late.text, L"//@communicationError"), L"invalidCommunicationReference");

    // The connection is aborted while its transaction waits in the queue.
    std::wstring second = Open(L"2");
    core.Hold();
    ASSERT_TRUE(Scan(L"s2"));
    ASSERT_TRUE(core.WaitHeld(3));
    ASSERT_TRUE(Transaction(L"t2", ReadRequest(second, L"4101", L"1")));
    EXPECT_EQ(handler->_Abort(_bstr_t(Request(L"<Abort communicationReference='" + second + L"'/>")), 0), S_OK);
    // Collected while the worker is still held, so it is the abort that answers the waiting
    // transaction, not the job's turn in the queue.
    Event dropped = sink->Answer(L"t2");
    core.Release();
    EXPECT_EQ(Select(dropped.text, L"//@communicationError"), L"abort");
    EXPECT_EQ(Connections(), 0);
    EXPECT_EQ(Sim().RequestsSeen(), 0u);
    handler->Stop();
    // Counted after Stop: a dropped job that was still run by the worker would show up as a second
    // answer.
    EXPECT_EQ(sink->Count(L"t1") + sink->Count(L"t2"), 2u); // each answered once
}

TEST_F(JobHandler, AbortCloseAndCloseAll)
{
    std::wstring first = Open(L"1");
    std::wstring second = Open(L"2");
    std::wstring third = Open(L"3");
    // Documents that name no open connection change nothing.
    for (const wchar_t* document : {L"<FDT", L"<FDT/>", L"<FDT><Abort communicationReference='unknown'/></FDT>"}) {
        // Text that is not XML, a document without an Abort element and an unknown reference. The
        // call reports success for each of them.
        EXPECT_EQ(handler->_Abort(_bstr_t(document), 0), S_OK);
        EXPECT_EQ(Connections(), 3) << document;
    }
    // The prefixed attribute, in other letter case; the requester hears nothing.
    EXPECT_EQ(handler->_Abort(_bstr_t(L"<FDT xmlns:fftypes='x-schema:FDTDataTypesSchema.xml'><Abort fftypes:communicationReference='" +
                                      Upper(first) + L"'/></FDT>"),
                              0),
              S_OK);
    EXPECT_EQ(Connections(), 2);
    EXPECT_FALSE(Transaction(L"t1", ReadRequest(first, L"0", L"1")));

    // Closing tells the requester with the plain reference, also when it
    // fails to take it.
    sink->abortResult = E_FAIL;
    // The sink is set to fail here, yet the connection has to leave the list.
    handler->CloseConnection(second);
    EXPECT_EQ(Connections(), 1);
    // With false the third connection is closed without telling its requester; with true, below,
    // the fourth one is told.
    handler->CloseAllConnections(false);
    EXPECT_EQ(Connections(), 0);
    std::wstring fourth = Open(L"4");
    handler->CloseAllConnections(true);
    EXPECT_EQ(Connections(), 0);

    handler->Stop();
    std::vector<std::wstring> aborts;
    for (const Event& e : sink->Events())
        if (e.kind == L"abort")
            aborts.push_back(e.text);
    // The first is missing because the requester aborted it itself, the third because it was
    // closed silently.
    EXPECT_EQ(aborts, (std::vector<std::wstring>{second, fourth}));
    EXPECT_EQ(sink->References(), 1u);
}

// The wireless links, with two sensors behind an adapter.
class WirelessJobs : public JobHandler {
protected:
    // Replaces the serial setup of the base. Each test calls Start with its own kind of adapter,
    // and until then there is no link or handler.
    void SetUp() override {}
    void Start(sim::AdapterKind kind, LONG connectionType)
    {
        // Qualified because this class's own Start hides the one of the base.
        JobHandler::Start(sim::SimulatorOptions{{{"YVK-M", 3}, {"QJT-M", 4}}, kind}, connectionType);
        // The adapter answers every query: a read time-out that a loaded
        // machine cannot miss costs nothing, and a late answer must not
        // look like a device the adapter does not know.
        core.settings.ReadTimeout = L"5000";
    }
    // The adapter's Bluetooth state of a device: the upper four bits of its
    // status (0x10 connected, 0x20 disconnected).
    BYTE BleState(BYTE device)
    {
        const BYTE status[] = {0x70, device, 0x00};
        CBinaryData reply;
        // Talks over the same link as the handler's jobs, so the tests call it after the awaited
        // answers, when no request is queued.
        EXPECT_EQ(link->Request(status, 3).code, 0);
        EXPECT_EQ(link->Response(reply, 0x70, device, 1000, false).code, 0);
        // Masks off the lower four bits: a status of 0x13 would give 0x10. An empty reply gives
        // 0xFF, which matches neither state the tests expect.
        return reply.GetLength() ? reply[0] & 0xF0 : 0xFF;
    }

    const BYTE d0 = sim::Adapter::DeviceByte(0);
    const BYTE d1 = sim::Adapter::DeviceByte(1);
};

TEST_F(WirelessJobs, ADisconnectClosesTheLinkOfItsOwnConnection)
{
    Start(sim::AdapterKind::Bluetooth, 30);
    std::wstring first = Open(std::to_wstring(d0), kProtocolIdBluetooth);
    std::wstring second = Open(std::to_wstring(d1), kProtocolIdBluetooth);
    EXPECT_EQ(BleState(d0), 0x10);
    EXPECT_EQ(BleState(d1), 0x10);
    // The first connection is ended while the second is the most recent one, so closing whichever
    // link was opened last would show up in the two states below.
    ASSERT_TRUE(Disconnect(L"d1", first));
    EXPECT_EQ(Shape(sink->Answer(L"d1").text), std::wstring(kModbus) + L" DisconnectResponse");
    EXPECT_EQ(BleState(d0), 0x20);
    EXPECT_EQ(BleState(d1), 0x10);
    EXPECT_EQ(Connections(), 1);
}

TEST_F(WirelessJobs, TheRadioLinkCheckFollowsADeviceToItsNewByte)
{
    Start(sim::AdapterKind::Zigbee, 20);
    // The entry is stored under byte 0x30, which the adapter does not list, but with the radio
    // address of the second device. The check has to find the device by that address and correct
    // the byte.
    DeviceTableEntry moved;
    moved.systemTag = L"child";
    moved.radioAddress = L"0x0013A200415C3B11"; // the second device's
    moved.deviceByte = 0x30;
    moved.modbusAddress = 4;
    DeviceTableEntry other;
    other.systemTag = L"other";
    other.radioAddress = L"0x0013A200415C3B10";
    other.deviceByte = d0;
    other.modbusAddress = 3;
    core.busMap = {moved, other};

    // Listed under its byte: linked at once.
    Open(std::to_wstring(d0), kProtocolIdZigbee);
    // For a device listed under its own byte, the check has no need to switch the link to another
    // address.
    EXPECT_EQ(link->GetCurrentDeviceAddress(), 0);

    // Known by its radio address only.
    Open(L"48", kProtocolIdZigbee);
    // The connect asked for 48, which is 0x30, and ended at the byte the adapter really lists for
    // that radio address.
    EXPECT_EQ(link->GetCurrentDeviceAddress(), d1);
    ASSERT_EQ(core.busMap.size(), 2u);
    // The corrected entry moved from the front to the end of the map, so the two entries have
    // changed places, and the child is told its new address.
    EXPECT_EQ(core.busMap[0].systemTag.str(), L"other");
    EXPECT_EQ(core.busMap[1].systemTag.str(), L"child");
    EXPECT_EQ(core.busMap[1].deviceByte, d1);
    EXPECT_EQ(core.childAddresses, (std::vector<std::wstring>{L"child=" + std::to_wstring(d1)}));

    // Not known at all.
    core.busMap = {other};
    // 49 is neither listed by the adapter nor in the bus map, so there is no radio address to
    // search by. The request is taken up and answered with an error; the two earlier connections
    // stay.
    ASSERT_TRUE(Connect(L"lost", ConnectRequest(L"49"), kProtocolIdZigbee));
    Event lost = sink->Answer(L"lost");
    EXPECT_EQ(Select(lost.text, L"//@communicationError"), L"dtmSpecific");
    EXPECT_EQ(Select(lost.text, L"//@tag"), L"##ConnectJobDoExecute02");
    EXPECT_EQ(Connections(), 2);
    // The handler's threads write to the core's records, so they are read under its lock.
    std::lock_guard<std::mutex> guard(core.lock);
    EXPECT_EQ(core.signalled.back(), L"##ConnectJobCheckRfLinkID02");
}

TEST_F(WirelessJobs, AFailedRadioAddressQueryMatchesNoDevice)
{
    // The adapter lists its devices but does not tell their radio
    // addresses: a connect for an unlisted byte, known to no entry (whose
    // radio address is empty), must not take the first listed device.
    sim::SimulatorOptions options{{{"YVK-M", 3}, {"QJT-M", 4}}, sim::AdapterKind::Zigbee};
    options.silentAdapterCommands = {0x64};
    // Calls the base directly because the Start of this class builds its own options and would
    // lose the silent command.
    JobHandler::Start(options, 20);
    ASSERT_TRUE(Connect(L"unlisted", ConnectRequest(L"48"), kProtocolIdZigbee));
    Event answer = sink->Answer(L"unlisted");
    EXPECT_EQ(Select(answer.text, L"//@communicationError"), L"dtmSpecific");
    EXPECT_EQ(Connections(), 0);
    // No device was selected, and below no child was told a new address: the failed search must
    // leave nothing behind.
    EXPECT_EQ(link->GetCurrentDeviceAddress(), 0);
    std::lock_guard<std::mutex> guard(core.lock);
    EXPECT_TRUE(core.childAddresses.empty());
}

} // namespace
