// A device DTM's registers read and written through a communication DTM's
// channel against the simulator: the device side's provider (its event sink
// on a thread of its own) talks from a command worker to the channel, which
// lives on the frame's thread and hands the requests to the communication
// DTM's job handler; the link speaks Modbus RTU to the simulated sensor.
#include "ChannelFakes.h"
#include "ChannelOnLine.h"
#include "ChannelTestSupport.h"
#include "ProviderFakes.h"

#include "Channel.h"
#include "CommunicationProvider.h"
#include "GIT.h"
#include "IdGenerator.h"
#include "JobHandler.h"
#include "Modbus/ModbusXMLBuilder.h"
#include "Modbus/ModbusXMLExtractor.h"
#include "ProtocolFunction.h"
#include "ProtocolIds.h"
#include "PumpMessages.h"

#include "sim/SimHarness.h"

#include "platform/kernel/apartment.h"
#include "platform/kernel/thread.h"

#include <functional>

using namespace chantest;

namespace {

constexpr unsigned kPort = 12;

// The device DTM: its parent channel comes from the global interface table,
// for the thread that asks.
class DeviceDtm : public FakeDeviceDtm {
public:
    DWORD channelCookie = 0;
    CComPtr<IFdtCommunication> GetCommunication() override { return CGIT::GetInstance().GetInterface<IFdtCommunication>(channelCookie); }
};

// Runs work on a single-threaded worker thread (the device DTM's command
// worker) while this thread serves its own apartment.
bool RunOnWorker(const std::function<void()>& work)
{
    struct Call {
        std::function<void()> work;
        static DWORD WINAPI Main(LPVOID self)
        {
            CoInitialize(nullptr);
            static_cast<Call*>(self)->work();
            CoUninitialize();
            return 0;
        }
    } call{work};
    HANDLE thread = CreateThread(nullptr, 0, &Call::Main, &call, 0, nullptr);
    bool ended = Threading::WaitForObjectPumping(&thread, 30000);
    CloseHandle(thread);
    return ended;
}

TEST(ChannelEndToEnd, ReadsAndWritesRegistersThroughTheCommunicationDtm)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); // the frame's thread

    // The communication DTM: its link to the simulated sensor, its job
    // handler, and its channel.
    sim::SimHarness harness({}, kPort);
    harness.Sim().SetRegisters(1, 4102, {0x0102, 0xABCD});
    ChannelOnLine line(kPort);
    ASSERT_NO_FATAL_FAILURE(line.Open());
    CComPtr<IFdtCommunication>& communication = line.communication;

    // The device DTM, given the channel by the frame.
    DeviceDtm device;
    device.channelCookie = CGIT::GetInstance().RegisterInterface(communication, uuidof<IFdtCommunication>());
    CCommunicationProvider provider;
    provider.Initialize(&device, nullptr);

    struct Outcome {
        LONG connect = -1, read = -1, write = -1, disconnect = -1;
        std::wstring reference, values, readAnswer, writeAnswer;
        LONG stateWhileConnected = -1;
        DWORD workerThread = 0;
    } outcome;
    ASSERT_TRUE(RunOnWorker([&] {
        outcome.workerThread = GetCurrentThreadId();
        CModbusXMLBuilder builder;
        CIdGenerator ids;
        provider.AbortPendingRequests();
        _bstr_t id = ids.CreateGuidString();
        provider.ConnectRequest(id, kProtocolIdModbusSerial, builder.BuildConnectRequest(L"/frame/sensor", 1, L"", 502, 1));
        RequestItem connected;
        outcome.connect = provider.ExecuteRequest(id, connected, INFINITE);
        outcome.reference = provider.GetCommunicationReference().str();
        outcome.stateWhileConnected = provider.GetConnectionState();

        id = ids.CreateGuidString();
        provider.TransactionRequest(id, builder.BuildReadRequest(provider.GetCommunicationReference(), 4101, 2), false);
        RequestItem read;
        outcome.read = provider.ExecuteRequest(id, read, INFINITE);
        outcome.readAnswer = read.GetText().str();
        CModbusXMLExtractor extractor;
        extractor.LoadXML(read.GetText());
        if (!extractor.IsCommunicationError())
            outcome.values = extractor.GetRegisterValues(2).str();

        id = ids.CreateGuidString();
        provider.TransactionRequest(id, builder.BuildWriteRequest(provider.GetCommunicationReference(), 4101, L"BEEF0003"), false);
        RequestItem written;
        outcome.write = provider.ExecuteRequest(id, written, INFINITE);
        outcome.writeAnswer = written.GetText().str();

        id = ids.CreateGuidString();
        provider.DisconnectRequest(id, builder.BuildDisconnectRequest(provider.GetCommunicationReference()));
        RequestItem disconnected;
        outcome.disconnect = provider.ExecuteRequest(id, disconnected, INFINITE);
    }));

    EXPECT_EQ(outcome.connect, CResponseBuffer::WaitDelivered);
    EXPECT_EQ(outcome.reference.size(), 36u);
    EXPECT_EQ(outcome.stateWhileConnected, CCommunicationProvider::StateConnected);
    EXPECT_EQ(outcome.read, CResponseBuffer::WaitDelivered);
    EXPECT_EQ(outcome.values, L"0102ABCD") << std::string(outcome.readAnswer.begin(), outcome.readAnswer.end());
    EXPECT_EQ(outcome.write, CResponseBuffer::WaitDelivered);
    EXPECT_EQ(Select(outcome.writeAnswer, L"/m:FDT/m:WriteMultipleRegistersRsp/@communicationReference"), outcome.reference);
    EXPECT_EQ(harness.Sim().Registers(1, 4102, 2), (std::vector<std::uint16_t>{0xBEEF, 0x0003}));
    EXPECT_EQ(outcome.disconnect, CResponseBuffer::WaitDelivered);
    EXPECT_EQ(provider.GetConnectionState(), CCommunicationProvider::StateDisconnected);
    // The requests were made on the worker, every answer arrived on the
    // provider's event thread.
    EXPECT_EQ(device.StateNumbers(), (std::vector<LONG>{DTM_STATE_GOING_ONLINE, DTM_STATE_ONLINE, DTM_STATE_GOING_OFFLINE,
                                                         DTM_STATE_COMMUNICATION_SET}));
    EXPECT_EQ(device.StateThreads(), (std::vector<DWORD>{outcome.workerThread, provider.GetEventThreadId(), outcome.workerThread,
                                                          provider.GetEventThreadId()}));
    EXPECT_EQ(line.handler.GetConnectionList()->GetCount(), 0);

    // Shutdown as the DTMs do it.
    provider.Release();
    CGIT::GetInstance().RevokeInterface(device.channelCookie);
    line.Close();
    Threading::PumpMessages();
    CoUninitialize();
}

} // namespace
