// The device DTM's synchronous Modbus access over a scripted provider: what
// it sends, how each outcome of the wait and each kind of answer reaches
// the caller, and how a Modbus exception answer ends a register pass in the
// status line.
#include "BaseException.h"
#include "CommunicationProviderBase.h"
#include "DeviceDtmIds.h"
#include "IRegisterAccessCore.h"
#include "ModBusException.h"
#include "ModbusCommand.h"
#include "ModbusHelper.h"
#include "TalModbusAccessSynchron.h"

#include "commdtm/ProtocolIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs CTalModbusAccessSynchron against ScriptedProvider, whose public fields choose how a wait
// ends and which XML answer it delivers, and which logs what was sent. Answer wraps a body in the
// FDT envelope, and FailureOf turns a thrown exception into a CBaseException whose code and
// message can be compared. StatusCore collects the status line texts that ModbusHelper derives
// from such failures. For ConnectCommand the roles change: RecordingAccess replaces the access
// object and AddressedCore supplies the arguments.
std::wstring Answer(const std::wstring& body)
{
    // Elements without a prefix fall into the Modbus schema; those from the data types schema,
    // such as CommunicationError, need the fdt prefix.
    return L"<FDT xmlns='x-schema:FDTModbusCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>" + body + L"</FDT>";
}

// The status line test expects this descriptor and errorCode to come out as "Timeout (E5)".
const std::wstring kCommunicationError =
    Answer(L"<fdt:CommunicationError communicationError='timeout' descriptor='Timeout' errorCode='5' tag=''/>");
const std::wstring kException = Answer(L"<ModbusExceptionRsp modbusService='ReadHoldingRegisters' modbusExceptionCode='02'/>");

// The provider: records the requests and ends each wait as scripted.
class ScriptedProvider : public CCommunicationProviderBase {
public:
    // With 3 the scripted response is handed over; any other value leaves the request without an
    // answer.
    LONG waitResult = 3;
    // Outranks waitResult: the item is marked aborted and gets no response, though waitResult is
    // still returned.
    bool aborted = false;
    // Two registers of four hex digits each: 0102 and ABCD.
    std::wstring response = Answer(L"<ReadHoldingRegistersRsp communicationReference='ref' registerValues='0102ABCD'/>");
    // In call order, so a test can check by index that one step came before another.
    std::vector<std::wstring> calls;
    std::wstring lastRequest;
    std::wstring lastProtocol;

    void Initialize(IDTMStatus*, IFdtInterfaceAccess*) override {}
    void Release() override {}
    // Throws so that a use of the buffer shows up as a failure instead of passing unnoticed.
    CResponseBuffer& GetResponseBuffer() override { throw std::logic_error("not used"); }
    void Abort(const _bstr_t&) override {}
    void ConnectRequest(const _bstr_t&, const _bstr_t& protocolId, const _bstr_t& request) override
    {
        calls.push_back(L"Connect");
        lastProtocol = protocolId.str();
        lastRequest = request.str();
    }
    void DisconnectRequest(const _bstr_t&, const _bstr_t& request) override
    {
        calls.push_back(L"Disconnect");
        lastRequest = request.str();
    }
    void TransactionRequest(const _bstr_t&, const _bstr_t& request, bool) override
    {
        calls.push_back(L"Transaction");
        lastRequest = request.str();
    }
    _bstr_t GetSupportedProtocols() override { return _bstr_t(L""); }
    void SequenceBegin(const _bstr_t&) override {}
    void SequenceEnd(const _bstr_t&) override {}
    void SequenceStart(const _bstr_t&) override {}
    void AbortPendingRequests() override { calls.push_back(L"AbortPending"); }
    bool IsOnline() override { return true; }
    _bstr_t GetCommunicationReference() override { return _bstr_t(L"ref"); }
    // Nothing really waits here: the outcome is set on the caller's thread before returning, and
    // the time-out is ignored.
    LONG ExecuteRequest(const _bstr_t& invokeId, RequestItem& item, DWORD) override
    {
        calls.push_back(L"Wait");
        invokeIds.push_back(invokeId.str());
        if (aborted)
            item.SetAborted();
        else if (waitResult == 3)
            item.SetResponse(_bstr_t(response.c_str()));
        return waitResult;
    }
    SchemaVersion GetSchemaVersion() override { return SchemaVersion(); }
    LONG GetConnectionState() override { return 1; }
    bool Lock(DWORD) override { return true; }
    void Unlock() override {}

    // Gets one entry per wait and is not emptied along with calls, so indexes count from the start
    // of the test.
    std::vector<std::wstring> invokeIds;
};

// What a register pass sees of its core: the status notifications.
class StatusCore : public IRegisterAccessCore {
public:
    ITalModbusAccessSynchron& GetModbusAccess() override { return *access; }
    LONG GetDeviceTypeIndex() override { return 0; }
    BYTE GetSlaveAddress() override { return 1; }
    _bstr_t GetTcpAddress() override { return _bstr_t(L""); }
    USHORT GetTcpPort() override { return 0; }
    _bstr_t GetDtmSystemTag() override { return _bstr_t(L"s"); }
    _bstr_t GetUnitName(int) override { return _bstr_t(L""); }
    void NotifyUserInterfaces(LONG kind, const _bstr_t& text) override { notifications.emplace_back(kind, text.str()); }

    // Not owned, and must be set before GetModbusAccess dereferences it.
    ITalModbusAccessSynchron* access = nullptr;
    std::vector<std::pair<LONG, std::wstring>> notifications;
};

// Runs the operation and returns the failure it raised (error flag clear
// when it raised none).
CBaseException FailureOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (...) {
        // Receives just a location, so it depends on the exception being handled at this moment
        // and has to be called inside the handler.
        return ConvertCaughtException(L"test");
    }
    return CBaseException();
}

// GoogleTest builds a new fixture for each test, so scripted fields do not carry over. The
// provider is declared before access and so outlives the object that was given its address.
class Access : public ::testing::Test {
protected:
    void SetUp() override { access.SetCommunicationProvider(&provider); }

    ScriptedProvider provider;
    CTalModbusAccessSynchron access;
};

} // namespace

TEST(AccessWithoutProvider, FailsWith528AndSendsNothing)
{
    CTalModbusAccessSynchron access;
    const std::function<void()> operations[] = {
        [&] { access.IsConnected(); },
        [&] { access.Connect(L"s", 0, L"", 502, 1); },
        [&] { access.Disconnect(); },
        [&] { access.ReadHoldingRegisters(4101, 2); },
        [&] { access.WriteMultipleRegisters(4101, L"0001"); },
    };
    for (const auto& operation : operations) {
        CBaseException failure = FailureOf(operation);
        EXPECT_TRUE(failure.IsError());
        EXPECT_EQ(failure.GetErrorCode(), 528);
        // The message is empty here, unlike the 568 failures, which carry the wait result.
        EXPECT_EQ(failure.GetMessage().str(), L"");
    }
}

TEST_F(Access, ReadsWritesAndConnectsWithTheRequestsOfTheProtocol)
{
    EXPECT_EQ(access.ReadHoldingRegisters(4101, 2).str(), L"0102ABCD");
    // The register number goes into the request as given, with no offset applied.
    EXPECT_NE(provider.lastRequest.find(L"startAddress=\"4101\""), std::wstring::npos) << provider.lastRequest;
    EXPECT_NE(provider.lastRequest.find(L"quantity=\"2\""), std::wstring::npos);

    // The script has to change along with the operation, since the provider delivers whatever
    // response is set at the time.
    provider.response = Answer(L"<WriteMultipleRegistersRsp communicationReference='ref'/>");
    access.WriteMultipleRegisters(4101, L"BEEF0003");
    EXPECT_NE(provider.lastRequest.find(L"registerValues=\"BEEF0003\""), std::wstring::npos) << provider.lastRequest;

    // The connect drops what is pending first, always asks for the serial
    // form and names the protocol of the device type.
    provider.calls.clear();
    provider.response = Answer(L"<ConnectResponse communicationReference='ref'/>");
    // Indexes 0 to 2 select a protocol. The values on either side of that range, 3 and -1, give an
    // empty protocol id, and Connect still goes through without throwing.
    const struct {
        int index;
        const wchar_t* protocol;
    } types[] = {{0, kProtocolIdModbusSerial}, {1, kProtocolIdZigbee}, {2, kProtocolIdBluetooth}, {3, L""}, {-1, L""}};
    for (const auto& type : types) {
        access.Connect(L"/frame/sensor", type.index, L"10.0.0.1", 502, 7);
        EXPECT_EQ(provider.lastProtocol, type.protocol) << type.index;
    }
    // The log was cleared before the loop, so the first two entries belong to the connect for type
    // 0.
    EXPECT_EQ(provider.calls[0], L"AbortPending");
    EXPECT_EQ(provider.calls[1], L"Connect");
    EXPECT_NE(provider.lastRequest.find(L"slaveAddress=\"7\""), std::wstring::npos) << provider.lastRequest;
    // The TCP address was passed to Connect but must not show up in a request of the serial form.
    EXPECT_EQ(provider.lastRequest.find(L"10.0.0.1"), std::wstring::npos);

    // Every request has an invoke id of its own.
    EXPECT_NE(provider.invokeIds[0], provider.invokeIds[1]);
    // A GUID as text without braces: 32 hex digits and 4 hyphens.
    EXPECT_EQ(provider.invokeIds[0].size(), 36u);
}

TEST_F(Access, AWaitWithoutAnAnswerFailsWith568AndTheWaitResult)
{
    // In the last row the wait returns 3, yet the item was aborted, so the operation still fails
    // and the message is "3". Success takes both a result of 3 and a response.
    const struct {
        LONG waitResult;
        bool aborted;
        const wchar_t* message;
    } cases[] = {{0, false, L"0"}, {1, false, L"1"}, {2, false, L"2"}, {3, true, L"3"}};
    for (const auto& c : cases) {
        // Both fields are set each round because the provider keeps the values of the previous
        // case.
        provider.waitResult = c.waitResult;
        provider.aborted = c.aborted;
        const std::function<void()> operations[] = {
            [&] { access.ReadHoldingRegisters(1, 1); },
            [&] { access.WriteMultipleRegisters(1, L"0001"); },
            [&] { access.Connect(L"s", 0, L"", 0, 1); },
            [&] { access.Disconnect(); },
        };
        for (const auto& operation : operations) {
            CBaseException failure = FailureOf(operation);
            EXPECT_EQ(failure.GetErrorCode(), 568);
            EXPECT_EQ(failure.GetMessage().str(), c.message);
        }
    }
}

TEST_F(Access, ACommunicationErrorCarriesTheWholeAnswerAndOutranksAnException)
{
    // Holds both elements, so the expected code 563 shows that the communication error wins over
    // the Modbus exception.
    const std::wstring both =
        Answer(L"<fdt:CommunicationError communicationError='timeout' descriptor='Timeout' errorCode='5' tag=''/>"
               L"<ModbusExceptionRsp modbusService='ReadHoldingRegisters' modbusExceptionCode='02'/>");
    for (const std::wstring& answer : {kCommunicationError, both}) {
        provider.response = answer;
        CBaseException failure = FailureOf([&] { access.ReadHoldingRegisters(1, 1); });
        EXPECT_EQ(failure.GetErrorCode(), 563);
        // The message is the complete XML, which leaves the descriptor and error code available to
        // whoever reports the failure.
        EXPECT_EQ(failure.GetMessage().str(), answer);
        // The location of the operation is on the trail.
        EXPECT_NE(failure.GetLocation().str().find(L"CTalModbusAccessSynchron::ReadHoldingRegisters"), std::wstring::npos);
    }
}

TEST_F(Access, AModbusExceptionIsRaisedAsSuchWithServiceAndCode)
{
    provider.response = kException;
    try {
        access.ReadHoldingRegisters(1, 1);
        // FAIL returns from the test and does not throw. An exception of another type passes the
        // handler below and is reported by GoogleTest.
        FAIL() << "no exception";
    } catch (const CModBusException& e) {
        // The service name ReadHoldingRegisters is reported as 4, which is not the Modbus function
        // code 3. The exception code stays text, with its leading zero.
        EXPECT_EQ(e.GetModbusService(), 4);
        EXPECT_EQ(e.GetExceptionCode().str(), L"02");
    }
}

// A register pass that ended with a Modbus exception answer shows the
// service and exception code in the status line, never the success text;
// a communication error shows its descriptor and code.
TEST_F(Access, ARegisterPassEndsWithItsOutcomeInTheStatusLine)
{
    StatusCore core;
    core.access = &access;
    // The empty status in the first row is never compared; the success text found below is used
    // for that row.
    const struct {
        std::wstring answer;
        bool succeeded;
        std::wstring status;
    } cases[] = {
        {Answer(L"<ReadHoldingRegistersRsp communicationReference='ref' registerValues='0001'/>"), true, L""},
        {kException, false, L"Modbus exception 02 (service 4)"},
        {kCommunicationError, false, L"Timeout (E5)"},
    };
    ModbusHelper helper;
    // Takes the success text from the helper itself by passing an exception without an error, so
    // the test does not fix its wording. If no notification arrives, at(0) throws.
    const std::wstring success = [&] {
        StatusCore probe;
        helper.ProcessModbusError(&probe, CBaseException());
        return probe.notifications.at(0).second;
    }();
    for (const auto& c : cases) {
        provider.response = c.answer;
        // Emptied for each case so that the size check counts the notifications of one pass.
        core.notifications.clear();
        CBaseException failure = FailureOf([&] { access.ReadHoldingRegisters(1, 1); });
        EXPECT_EQ(helper.ProcessModbusError(&core, failure), c.succeeded);
        // Asserted, not just expected, because the next lines read element 0.
        ASSERT_EQ(core.notifications.size(), 1u);
        EXPECT_EQ(core.notifications[0].first, 60);
        EXPECT_EQ(core.notifications[0].second, c.succeeded ? success : c.status);
    }
}

TEST(DeviceDtmIds, AreTheProtocolsTheCommunicationDtmAnnounces)
{
    // Wrapping one side in std::wstring compares the characters; two bare pointers would be
    // compared by address.
    EXPECT_EQ(std::wstring(kSensorProtocolModbusSerial), kProtocolIdModbusSerial);
    EXPECT_EQ(std::wstring(kSensorProtocolZigbee), kProtocolIdZigbee);
    EXPECT_EQ(std::wstring(kSensorProtocolBluetooth), kProtocolIdBluetooth);
}

namespace {

// An access object that records how it was asked to connect.
class RecordingAccess : public ITalModbusAccessSynchron {
public:
    bool IsConnected() override { return connected; }
    void Connect(const _bstr_t& systemTag, int deviceTypeIndex, const _bstr_t& tcpAddress, USHORT tcpPort, BYTE slaveAddress) override
    {
        calls.push_back(L"Connect " + systemTag.str() + L" " + std::to_wstring(deviceTypeIndex) + L" " + tcpAddress.str() + L" " +
                        std::to_wstring(tcpPort) + L" " + std::to_wstring(slaveAddress));
        if (fails)
            throw CBaseException(L"test", static_cast<WORD>(568), L"no answer");
        // Reached only when the connect did not throw, so a failed attempt leaves connected false.
        connected = true;
    }
    void Disconnect() override { calls.push_back(L"Disconnect"); }
    _bstr_t ReadHoldingRegisters(int, int) override { return _bstr_t(L""); }
    void WriteMultipleRegisters(int, const _bstr_t&) override {}

    bool connected = false;
    bool fails = false;
    std::vector<std::wstring> calls;
};

// A core whose tag, device type and bus address all differ, so an argument
// in the wrong place shows.
class AddressedCore : public StatusCore {
public:
    LONG GetDeviceTypeIndex() override { return 2; }
    BYTE GetSlaveAddress() override { return 17; }
    _bstr_t GetTcpAddress() override { return _bstr_t(L"10.0.0.7"); }
    USHORT GetTcpPort() override { return 5020; }
    _bstr_t GetDtmSystemTag() override { return _bstr_t(L"Tag-9"); }
};

} // namespace

// The connect command hands the access object the DTM's tag, its device
// type and the sensor's address in the order the access object takes them;
// an open connection is kept, and a failed one is dropped quietly.
TEST(ConnectCommand, ConnectsWithTheCoresAddressOnlyWhenNotConnected)
{
    const struct {
        const char* what;
        bool connected;
        bool fails;
        std::vector<std::wstring> calls;
    } cases[] = {
        {"not connected", false, false, {L"Connect Tag-9 2 10.0.0.7 5020 17"}},
        {"already connected", true, false, {}},
        {"connection fails", false, true, {L"Connect Tag-9 2 10.0.0.7 5020 17"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingAccess access;
        access.connected = c.connected;
        access.fails = c.fails;
        AddressedCore core;
        core.access = &access;
        ConnectCommand command(&access);
        // In the third case Connect throws 568, so this holds only if the command itself absorbs
        // the failure.
        EXPECT_NO_THROW(command.Execute(static_cast<IRegisterAccessCore&>(core)));
        EXPECT_EQ(access.calls, c.calls);
        // Works out as true for the new connection, true for the one already open and false for
        // the failed one.
        EXPECT_EQ(access.connected, c.connected || !c.fails);
    }
}
