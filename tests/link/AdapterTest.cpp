// The adapter commands and Modbus through an adapter, against the simulator.
#include "DongleFunction.h"
#include "FakeCore.h"
#include "ProtocolFunction.h"

#include "tests/support/heldup.h"
#include "tests/support/virtualclock.h"
#include "sim/SimHarness.h"

#include "platform/serial/serial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr unsigned kPort = 6;
const BYTE d0 = sim::Adapter::DeviceByte(0);
const BYTE d1 = sim::Adapter::DeviceByte(1);

class Adapter : public testing::Test {
protected:
    void Start(sim::AdapterKind kind, LONG connectionType)
    {
        harness = std::make_unique<sim::SimHarness>(sim::SimulatorOptions{{{"YVK-M", 3}, {"QJT-M", 4}}, kind}, kPort);
        core.connectionType = connectionType;
        core.settings = ComSettingsRecord(connectionType);
        core.UsePort(kPort);
        link = std::make_unique<ProtocolFunction>(core);
    }
    sim::Simulator& Sim() { return harness->Sim(); }
    std::size_t Signals()
    {
        std::lock_guard<std::mutex> guard(core.lock);
        return core.signalled.size();
    }

    FakeCore core;
    std::unique_ptr<sim::SimHarness> harness;
    std::unique_ptr<ProtocolFunction> link;
};

std::vector<BYTE> BytesOf(const CBinaryData& data) { return std::vector<BYTE>(data.GetData(), data.GetData() + data.GetLength()); }

// Once the program stops (its waits on the line given up), a query that
// fails waits out no pause after its failure (nor between its attempts):
// the work ends at once.
TEST_F(Adapter, AfterAStopAFailedQueryWaitsNoPause)
{
    Start(sim::AdapterKind::Bluetooth, 30);
    const struct {
        const char* what;
        std::function<CommandResult()> query;
    } cases[] = {
        {"adapter list", [&] { CBinaryData list; return link->SendCommand40(list); }},
        {"radio address", [&] { _bstr_t rf; return link->GetRfAddress(d0, rf); }},
        {"bus address", [&] { BYTE address = 0; return link->GetModbusAddress(d0, address); }},
        {"link command", [&] { return link->SendCommand68(d0, ProtocolFunction::LinkOpen); }},
        {"Bluetooth link", [&] { return link->SendBLECommand(d0, ProtocolFunction::BleConnect); }},
        {"Bluetooth link again at once", [&] {
             link->SendBLECommand(d0, ProtocolFunction::BleDisconnect);
             return link->SendBLECommand(d1, ProtocolFunction::BleConnect);
         }},
        {"dongle entry", [&] { _bstr_t text; return DongleFunction(core, *link).GetDongleData(0x0F, text); }},
        {"dongle update mode", [&] { return DongleFunction(core, *link).SendDongleFwUpdateCode(); }},
    };
    // The adapter silent: a reply already on its way when the waits are
    // given up would make the query succeed.
    Sim().Stop();
    testsupport::ScopedVirtualClock clock;
    platform::serial::AbortWaits();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ULONGLONG before = GetTickCount64();
        EXPECT_NE(c.query().code, 0);
        EXPECT_EQ(GetTickCount64() - before, 0u);
    }
    platform::serial::ResumeWaits();
}

TEST_F(Adapter, QueryCommands)
{
    Start(sim::AdapterKind::Zigbee, 20);
    // The commands that open the port themselves leave it as they found it.
    for (bool heldOpen : {false, true}) {
        SCOPED_TRACE(heldOpen ? "port held open" : "port closed");
        if (heldOpen) {
            ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
        }
        _bstr_t rf;
        ASSERT_EQ(link->GetRfAddress(d0, rf).code, 0);
        EXPECT_EQ(rf.str(), L"0x0013A200415C3B10");
        BYTE address = 0;
        ASSERT_EQ(link->GetModbusAddress(d1, address).code, 0);
        EXPECT_EQ(address, 4);
        EXPECT_EQ(link->SendCommand68(d0, ProtocolFunction::LinkOpen).code, 0);
        CBinaryData mode;
        ASSERT_EQ(link->SendCommand48(0x00, mode).code, 0);
        ASSERT_EQ(link->SendCommand3C(0x00, mode).code, 0);
        EXPECT_EQ(BytesOf(mode), (std::vector<BYTE>{0x10, 0x01}));
        EXPECT_EQ(link->GetOpenCount(), heldOpen ? 1 : 0);
    }
    CBinaryData list;
    ASSERT_EQ(link->SendCommand40(list).code, 0);
    EXPECT_EQ(BytesOf(list), (std::vector<BYTE>{d0, d1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Signals(), 0u);
}

TEST_F(Adapter, RefusedQueries)
{
    Start(sim::AdapterKind::Zigbee, 20);
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    testsupport::ScopedVirtualClock clock;
    struct Case {
        const char* what;
        std::function<CommandResult()> run;
        LONG code;
        const wchar_t* text;
        DWORD paused;
    } cases[] = {
        {"radio address of an unknown device", [&] { _bstr_t t; return link->GetRfAddress(0x7F, t); }, 32,
         L"##ProtocolFunctionGetRfAddress01", 150},
        // Asked of a device it has not listed: its error reply.
        {"Modbus address of an unknown device", [&] { BYTE a; return link->GetModbusAddress(0x7F, a); }, 13,
         L"##ProtocolFunctionResponse7E04", 150},
        // A link command is confirmed only by a valid reply.
        {"link to an unknown device", [&] { return link->SendCommand68(0x7F, ProtocolFunction::LinkOpen); }, 13,
         L"##ProtocolFunctionResponse7E04", 150},
    };
    for (const auto& c : cases) {
        DWORD start = GetTickCount();
        CommandResult r = c.run();
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.text.str(), c.text) << c.what;
        EXPECT_EQ(GetTickCount() - start, c.paused) << c.what;
    }
}

// The radio and the Modbus address of a device at the adapter: code 32
// only where the adapter answers that it has no such device, 33 only on
// its reply without an address (its error reply is a failure as any
// other); a failure of the link keeps its own code and text, and says
// nothing of the device.
TEST_F(Adapter, AddressQueriesTellNoDeviceOnlyOnTheAdaptersWord)
{
    Start(sim::AdapterKind::Zigbee, 20);
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    const struct Case {
        const char* what;
        const char* fault;
        BYTE device;
        LONG code;
        const wchar_t* text;
    } cases[] = {
        {"the address", "", d1, 0, L"##CommonMessageOK"},
        {"no such device", "", 0x7F, 0, L""},
        {"no answer", "no-answer,command=", d0, 13, L"##ProtocolFunctionResponse7E02"},
        {"an answer that broke off", "unclosed,command=", d0, 13, L"##ProtocolFunctionResponse7E09"},
    };
    const struct Query {
        const char* command;
        LONG noDevice;
        const wchar_t* noDeviceText;
        std::function<CommandResult(BYTE, bool&)> ask; // whether it gave the address
    } queries[] = {
        {"64", ProtocolFunction::kNoRadioAddress, L"##ProtocolFunctionGetRfAddress01",
         [&](BYTE device, bool& given) {
             _bstr_t rf;
             const CommandResult r = link->GetRfAddress(device, rf);
             given = rf.length() > 0;
             return r;
         }},
        {"62", 13, L"##ProtocolFunctionResponse7E04",
         [&](BYTE device, bool& given) {
             BYTE address = 0;
             const CommandResult r = link->GetModbusAddress(device, address);
             given = address == 4;
             return r;
         }},
    };
    for (const Query& q : queries) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", command " + q.command);
            Sim().ClearFaults();
            if (*c.fault)
                Sim().InjectFault(*sim::ParseFault(std::string(c.fault) + q.command));
            bool given = false;
            const CommandResult r = q.ask(c.device, given);
            const bool none = c.device == 0x7F;
            EXPECT_EQ(r.code, none ? q.noDevice : c.code);
            EXPECT_EQ(r.text.str(), none ? q.noDeviceText : c.text);
            EXPECT_EQ(given, r.code == 0);
        }
    }
}

// The Modbus address asked as the scan asks: a reply cut short (which
// reads as the adapter's word that no device is behind) or an error, once,
// is asked again; that word counts where every answer gave it, and an
// error among the answers is the failure said.
TEST_F(Adapter, AModbusAddressIsAskedAgainUntilTheAdaptersWordIsSure)
{
    Start(sim::AdapterKind::Zigbee, 20);
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    testsupport::ScopedVirtualClock clock;
    const struct {
        std::vector<const char*> faults;
        LONG code;
        const wchar_t* text;
        std::uint64_t asked;
    } cases[] = {
        {{}, 0, L"##CommonMessageOK", 1},
        {{"cut,command=62,once"}, 0, L"##CommonMessageOK", 2},
        {{"exception:3,command=62,once"}, 0, L"##CommonMessageOK", 2},
        {{"cut,command=62"}, ProtocolFunction::kNoDeviceBehind, L"##ProtocolFunctionGetModbusAddress01", 3},
        {{"exception:3,command=62"}, 13, L"##ProtocolFunctionResponse7E04", 3},
        {{"exception:3,command=62,once", "cut,command=62,after=1"}, 13, L"##ProtocolFunctionResponse7E04", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults.empty() ? "sound" : c.faults.back());
        Sim().ClearFaults();
        for (const char* fault : c.faults)
            Sim().InjectFault(*sim::ParseFault(fault));
        const std::uint64_t before = Sim().AdapterRequestsSeen(0x62);
        BYTE address = 0;
        const CommandResult r = link->AskModbusAddress(d1, address);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text.str(), c.text);
        EXPECT_EQ(address, c.code == 0 ? 4 : 0);
        EXPECT_EQ(Sim().AdapterRequestsSeen(0x62) - before, c.asked);
    }
}

TEST_F(Adapter, ModbusThroughTheAdapter)
{
    Start(sim::AdapterKind::Zigbee, 20);
    Sim().SetRegisters(3, 4102, {0x0A0B});
    Sim().SetRegisters(4, 4102, {0x0C0D});
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    DeviceTableEntry e0, e1;
    e0.deviceByte = d0;
    e0.modbusAddress = 3;
    e1.deviceByte = d1;
    e1.modbusAddress = 4;
    core.busMap = {e0, e1};

    CBinaryData registers;
    ASSERT_EQ(link->Read(3, d1, 0x1005, 1, registers).code, 0);
    EXPECT_EQ(BytesOf(registers), (std::vector<BYTE>{0x0C, 0x0D}));
    // The open radio link decides where reads go; writes go to their argument.
    link->SetCurrentDeviceAddress(d0);
    ASSERT_EQ(link->Read(3, d1, 0x1005, 1, registers).code, 0);
    EXPECT_EQ(BytesOf(registers), (std::vector<BYTE>{0x0A, 0x0B}));
    CBinaryData value(std::vector<BYTE>{0x12, 0x34}.data(), 2);
    ASSERT_EQ(link->Write(16, d1, 0x1005, 1, value).code, 0);
    EXPECT_EQ(Sim().Registers(4, 4102, 1), (std::vector<std::uint16_t>{0x1234}));
    link->SetCurrentDeviceAddress(0);

    // Without a map entry the adapter is asked for the device's Modbus
    // address first, and the read goes to it.
    core.busMap.clear();
    const std::uint64_t before = Sim().RequestsSeen();
    ASSERT_EQ(link->Read(3, d1, 0x1005, 1, registers).code, 0);
    EXPECT_EQ(BytesOf(registers), (std::vector<BYTE>{0x12, 0x34}));
    EXPECT_EQ(Sim().RequestsSeen() - before, 2u);
}

TEST_F(Adapter, FailuresThroughTheAdapter)
{
    Start(sim::AdapterKind::Zigbee, 20);
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    testsupport::ScopedVirtualClock clock;
    struct Case {
        const char* fault;
        LONG code;
        const wchar_t* text;
        std::size_t signals;
    } cases[] = {
        // A silent device leaves the adapter silent: only the last attempt reports.
        {"no-answer", 13, L"##ProtocolFunctionResponse7E02", 1},
        {"exception:2", 22, L"##ProtocolFunctionRead06 4101/1", 1},
        {"crc", 25, L"##ProtocolFunctionRead11", 3},
    };
    for (const auto& c : cases) {
        Sim().ClearFaults();
        Sim().InjectFault(*sim::ParseFault(c.fault));
        std::size_t before = Signals();
        CBinaryData registers;
        const testsupport::HeldUp heldUp;
        CommandResult r = link->Read(3, d0, 0x1005, 1, registers);
        // The simulator answers on a thread of its own. A machine that held
        // the threads up for a good part of the read time-out (100 ms) may
        // have let an answer come after its attempt gave up: the link then
        // truly met an answer out of step (beside the next attempt's, or
        // late), and says that instead; or it took a late answer as the
        // next attempt's and said the device slow.
        const bool heldUpLong = heldUp.Ms() >= 50;
        const bool outOfStep = (r.code == 13 && r.text.str() == std::wstring(L"##ProtocolFunctionResponse7E08")) ||
                               (r.code == CommandResult::Late && r.text.str() == std::wstring(L"##ProtocolFunctionResponse7E07"));
        if (outOfStep && heldUpLong)
            continue;
        EXPECT_EQ(r.code, c.code) << c.fault;
        EXPECT_EQ(r.text.str(), c.text) << c.fault;
        std::vector<std::wstring> said = core.Take(core.signalled);
        said.erase(said.begin(), said.begin() + static_cast<std::ptrdiff_t>(before));
        if (heldUpLong)
            said.erase(std::remove(said.begin(), said.end(), L"##ProtocolFunctionSlow01"), said.end());
        EXPECT_EQ(said.size(), c.signals) << c.fault << " " << testing::PrintToString(said);
    }
}

TEST_F(Adapter, OneBluetoothLinkAtATime)
{
    Start(sim::AdapterKind::Bluetooth, 30);
    testsupport::ScopedVirtualClock clock;
    ASSERT_EQ(link->SendBLECommand(d0, ProtocolFunction::BleConnect).code, 0);
    EXPECT_EQ(link->GetCurrentBLEDevice(), d0);
    EXPECT_EQ(link->GetOpenCount(), 0);

    std::uint64_t before = Sim().RequestsSeen();
    CommandResult refused = link->SendBLECommand(d1, ProtocolFunction::BleConnect);
    EXPECT_EQ(refused.code, 35);
    EXPECT_EQ(refused.text.str(), L"##ProtocolFunctionSendBLECommand01");
    EXPECT_EQ(Sim().RequestsSeen(), before);

    ASSERT_EQ(link->SendBLECommand(d0, ProtocolFunction::BleDisconnect).code, 0);
    EXPECT_EQ(link->GetCurrentBLEDevice(), 0);
    // A connect right after a disconnect waits for the radio first.
    DWORD start = GetTickCount();
    ASSERT_EQ(link->SendBLECommand(d1, ProtocolFunction::BleConnect).code, 0);
    EXPECT_EQ(GetTickCount() - start, 500u);
    clock->Advance(600);
    start = GetTickCount();
    CBinaryData list;
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    ASSERT_EQ(link->SendCommand40(list).code, 0); // the list forgets the link
    EXPECT_EQ(link->GetCurrentBLEDevice(), 0);
    ASSERT_EQ(link->SendBLECommand(d0, ProtocolFunction::BleConnect).code, 0);
    EXPECT_EQ(GetTickCount() - start, 0u);
    EXPECT_EQ(link->GetOpenCount(), 1);
}

TEST_F(Adapter, BluetoothCommandsNeedAConfirmingStatus)
{
    Start(sim::AdapterKind::Zigbee, 30); // an adapter without Bluetooth links
    testsupport::ScopedVirtualClock clock;
    DWORD start = GetTickCount();
    CommandResult r = link->SendBLECommand(d0, ProtocolFunction::BleConnect);
    EXPECT_EQ(r.code, 34);
    EXPECT_EQ(r.text.str(), L"##ProtocolFunctionSendBLECommand03");
    // The link counts its construction as a disconnect, so the first connect
    // waits too; a failed command pauses afterwards.
    EXPECT_EQ(GetTickCount() - start, 500u + 150u);
    EXPECT_EQ(Sim().RequestsSeen(), 4u); // two attempts of command and status
}

} // namespace
