// The link against the simulator on a pseudo-terminal: port handling, Modbus
// RTU with retries and exception replies, and the transfers through an
// adapter.
#include "CollectDeviceProperty.h"
#include "FakeCore.h"
#include "ProtocolFunction.h"

#include "tests/support/virtualclock.h"
#include "platform/serial/scriptedportenumerator.h"
#include "platform/serial/serial.h"
#include "platform/serial/setupapi.h"
#include "sim/SimHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// The simulator harness and the core's port settings both take this number, so the link opens the
// very port on which the simulator answers.
constexpr unsigned kPort = 5;

class Link : public testing::Test {
protected:
    // Each test calls this itself, first and with its own options; until then `harness` and `link`
    // are null. `ComSettingsRecord` replaces the whole settings record, so `UsePort` has to come
    // after it or its port would be overwritten.
    void Start(sim::SimulatorOptions options = {}, LONG connectionType = 10)
    {
        harness = std::make_unique<sim::SimHarness>(options, kPort);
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

    // Members are destroyed in reverse order: the link goes first, then the simulator, and last
    // the core, which the link was built on and whose settings the tests change between its calls.
    FakeCore core;
    std::unique_ptr<sim::SimHarness> harness;
    std::unique_ptr<ProtocolFunction> link;
};

// Register values as Modbus carries them, high byte first: 0xBEEF is appended as BE EF.
CBinaryData Words(std::initializer_list<WORD> words)
{
    CBinaryData bytes;
    for (WORD w : words) {
        bytes.AppendByte(HIBYTE(w));
        bytes.AppendByte(LOBYTE(w));
    }
    return bytes;
}

std::vector<BYTE> BytesOf(const CBinaryData& data) { return std::vector<BYTE>(data.GetData(), data.GetData() + data.GetLength()); }

TEST_F(Link, OpensAreCountedAndTheLineTakesTheSettings)
{
    Start();
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    platform::serial::LineSettings line;
    // The settings are read back from the open handle, not from the core's record, so this proves
    // what actually reached the line.
    ASSERT_TRUE(platform::serial::DescribeLineSettings(link->GetPortHandle(), line));
    EXPECT_EQ(line.baudRate, 19200u);
    EXPECT_EQ(line.byteSize, 8);
    EXPECT_EQ(line.parity, 'N');
    EXPECT_EQ(line.stopBits, 2);

    // A second opening while the port is open raises the count to 2; the first close brings it to
    // 1 and leaves the port open, and the second one closes it.
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    EXPECT_EQ(link->GetOpenCount(), 2);
    link->ClosePort();
    EXPECT_TRUE(link->IsPortOpen());
    link->ClosePort();
    EXPECT_FALSE(link->IsPortOpen());
    link->ClosePort(); // one release too many changes nothing
    EXPECT_EQ(link->GetOpenCount(), 0);
    EXPECT_EQ(Signals(), 0u);
}

TEST_F(Link, AFailedOpeningIsNotCountedAndNothingRunsOnTheClosedPort)
{
    Start();
    // The last name starts with the port that does exist, but must be refused as a whole rather
    // than cut down to COM5.
    for (const wchar_t* port : {L"COM77", L"COM0", L"COM5\\..\\..\\tty"}) {
        core.settings.Port = port;
        CommandResult r = link->OpenAndConfigCommPort();
        EXPECT_EQ(r.code, 5) << port;
        EXPECT_EQ(r.text.str(), L"##ProtocolFunctionOpenAndConfigCommPort01");
        EXPECT_EQ(link->GetOpenCount(), 0) << port;
    }
    // One signal for each of the three failed openings, counted before the transfers below are
    // tried.
    EXPECT_EQ(Signals(), 3u);
    const BYTE payload[] = {0x40, 0x00};
    // A transfer on a closed port comes back with code 11; the simulator's request count of 0
    // further down shows that no byte went out.
    EXPECT_EQ(link->Request(payload, 2).code, 11);
    CBinaryData registers;
    EXPECT_EQ(link->Read(3, 1, 0, 1, registers).code, 11);
    EXPECT_EQ(Sim().RequestsSeen(), 0u);

    // A settings text that is no number fails before the port is touched.
    core.UsePort(kPort);
    core.settings.BaudRate = L"fast";
    EXPECT_THROW(link->OpenAndConfigCommPort(), std::runtime_error);
    EXPECT_EQ(link->GetOpenCount(), 0);
    EXPECT_FALSE(link->IsPortOpen());
}

TEST_F(Link, RegistersOverModbusRtu)
{
    Start();
    // The simulator numbers registers from 1 while the protocol counts from 0: the address 0x1005
    // is 4101, which is register 4102 here.
    Sim().SetRegisters(1, 4102, {0, 0});
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    CommandResult w = link->Write(16, 1, 0x1005, 2, Words({0x0003, 0xBEEF}));
    ASSERT_EQ(w.code, 0);
    EXPECT_EQ(w.text.str(), L"##CommonMessageOK");
    EXPECT_EQ(Sim().Registers(1, 4102, 2), (std::vector<std::uint16_t>{0x0003, 0xBEEF}));
    CBinaryData registers;
    ASSERT_EQ(link->Read(3, 1, 0x1005, 2, registers).code, 0);
    EXPECT_EQ(BytesOf(registers), (std::vector<BYTE>{0x00, 0x03, 0xBE, 0xEF}));
}

TEST_F(Link, RetriesPausesAndExceptionReplies)
{
    struct Case {
        const char* fault;
        bool write;
        LONG code;
        // The tail 4101/2 is the start address (0x1005) and the register count. The 9 in 4/9 is
        // the full length of a reply to a two-register read: address, function, byte count, four
        // data bytes and two of CRC.
        const wchar_t* text;
        // Three is the link's normal number of attempts. Damaged or absent replies and exception 5
        // use them all up; the other exceptions listed here end the transfer after one request.
        std::uint64_t requests;
        // A read pauses 150 ms between attempts, so three attempts make 300. A write pauses after
        // every failed attempt, the last included: three make 450, and even the single request of
        // exception 4 costs 150.
        DWORD paused; // virtual milliseconds
        // A damaged reply signals once per attempt and silence does not signal at all. Exception 5
        // differs by direction: none for a read, three for a write.
        std::size_t signals;
    } cases[] = {
        {"crc", false, 25, L"##ProtocolFunctionRead11", 3, 300, 3},
        {"crc,once", false, 0, L"##CommonMessageOK", 2, 150, 1},
        {"wrong-address", false, 28, L"##ProtocolFunctionRead12 2", 3, 300, 3},
        {"short", false, 29, L"##ProtocolFunctionRead13 4/9", 3, 300, 3},
        {"echo", false, 30, L"##ProtocolFunctionRead14", 3, 300, 3},
        {"no-answer", false, 13, L"##ProtocolFunctionRead04", 3, 300, 0},
        {"exception:1", false, 21, L"##ProtocolFunctionRead05 3 - 4101/2", 1, 0, 1},
        {"exception:2", false, 22, L"##ProtocolFunctionRead06 4101/2", 1, 0, 1},
        {"exception:6", false, 26, L"##ProtocolFunctionRead09", 1, 0, 1},
        {"exception:5", false, 27, L"##ProtocolFunctionRead10", 3, 300, 0},
        {"no-answer", true, 13, L"##ProtocolFunctionWrite04", 3, 450, 0},
        {"exception:4", true, 24, L"##ProtocolFunctionWrite08 4101/2", 1, 150, 1},
        {"exception:5", true, 27, L"##ProtocolFunctionWrite10", 3, 450, 3},
        {"crc", true, 25, L"##ProtocolFunctionWrite11", 3, 450, 3},
    };
    Start();
    Sim().SetRegisters(1, 4102, {0, 0});
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    // Pauses run on virtual time from here on, so they can be compared exactly and cost the test
    // nothing. Waiting for a reply adds nothing to it: the silent read expects the same 300 ms as
    // the one with a bad CRC.
    testsupport::ScopedVirtualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.write ? " write" : " read"));
        // A fault without "once" stays in force for all attempts, so it has to be removed before
        // the next row sets its own.
        Sim().ClearFaults();
        Sim().InjectFault(*sim::ParseFault(c.fault));
        // The request and signal counters run on from row to row, so each row compares
        // differences.
        std::uint64_t before = Sim().RequestsSeen();
        std::size_t signalsBefore = Signals();
        DWORD start = GetTickCount();
        CBinaryData registers;
        CommandResult r = c.write ? link->Write(16, 1, 0x1005, 2, Words({1, 2})) : link->Read(3, 1, 0x1005, 2, registers);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text.str(), c.text);
        EXPECT_EQ(Sim().RequestsSeen() - before, c.requests);
        EXPECT_EQ(GetTickCount() - start, c.paused);
        EXPECT_EQ(Signals() - signalsBefore, c.signals);
        if (!c.write && r.code != 0) { // a failed read leaves zeros, never stray bytes
            EXPECT_EQ(BytesOf(registers), std::vector<BYTE>(4, 0));
        }
    }
}

TEST_F(Link, AnExceptionReplyEndsTheWaitAtOnce)
{
    // Five bytes of an exception reply, at a long time-out: the link takes
    // the reply's length from its function code instead of waiting for the
    // length of a normal reply.
    Start();
    core.UsePort(kPort, L"4000");
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    for (bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        Sim().ClearFaults();
        Sim().InjectFault(*sim::ParseFault("exception:2"));
        // Real time, not the virtual clock, because the wait for the reply's bytes is what is
        // measured. The bound of 2000 ms is half the time-out: a link that waited for the missing
        // bytes of a normal reply would exceed it.
        const auto start = std::chrono::steady_clock::now();
        CBinaryData registers;
        CommandResult r = write ? link->Write(16, 1, 0x1005, 2, Words({1, 2})) : link->Read(3, 1, 0x1005, 2, registers);
        EXPECT_EQ(r.code, 22);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    }
}

// A sensor answering each request 600 ms late, one after another, at a
// 50 ms time-out: when its read gives up, its answers to all three attempts
// are still to come (at about 0.6, 1.2 and 1.8 s). The link waits for them
// before the port's last close, so the next command, another link on the
// same port at a long time-out, reads its own register and not one of them.
TEST_F(Link, AnswersOwedAtTheEndOfACommandAreDroppedBeforeThePortCloses)
{
    Start();
    core.UsePort(kPort, L"50");
    Sim().SetRegisters(1, 4102, {0x1111});
    Sim().SetRegisters(1, 4202, {0x2222});
    // The delay is tied to register 4102, so reads of 4202 (address 0x1069) are answered promptly,
    // both before the late answers and in the next command.
    Sim().InjectFault(*sim::ParseFault("delay:600,register=4102"));
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    CBinaryData registers;
    ASSERT_EQ(link->Read(3, 1, 0x1069, 1, registers).code, 0); // the sensor is there
    link->Read(3, 1, 0x1005, 1, registers); // given up on (or, late, its third attempt takes an answer)
    link->ClosePort();

    core.UsePort(kPort, L"4000");
    ProtocolFunction next(core);
    ASSERT_EQ(next.OpenAndConfigCommPort().code, 0);
    CBinaryData own;
    ASSERT_EQ(next.Read(3, 1, 0x1069, 1, own).code, 0);
    // A Modbus read reply does not name its start address. A late answer for the other register
    // would pass on device, function, length and CRC, and only the value, 0x1111 instead of
    // 0x2222, would give it away.
    EXPECT_EQ(BytesOf(own), (std::vector<BYTE>{0x22, 0x22}));
    next.ClosePort();
}

TEST_F(Link, RequestsBeyondTheModbusLimitsAreNeverSent)
{
    struct Case {
        bool write;
        WORD start, count;
        LONG code;
    } cases[] = {
        {false, 0, 0, 23}, {false, 0, 126, 23}, {true, 0, 124, 23}, {true, 0, 0, 23}, {false, 0xFFFF, 2, 22}, {true, 0xFFF0, 17, 22},
    };
    Start();
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    for (const auto& c : cases) {
        CBinaryData registers;
        // Two bytes more than the count needs, so that a write is refused for its count or range
        // and not for lack of data; it also keeps the buffer non-empty at count 0.
        CBinaryData data(std::vector<BYTE>(2 * c.count + 2, 0).data(), 2 * c.count + 2);
        CommandResult r = c.write ? link->Write(16, 1, c.start, c.count, data) : link->Read(3, 1, c.start, c.count, registers);
        EXPECT_EQ(r.code, c.code) << c.start << "/" << c.count;
    }
    // Too few data bytes for the count.
    EXPECT_EQ(link->Write(16, 1, 0, 3, Words({1, 2})).code, 23);
    EXPECT_EQ(Sim().RequestsSeen(), 0u);
    CBinaryData registers;
    // 125 is the largest count allowed, so this passes the link's own checks. The code 22 is the
    // same as for a range refused locally; only the request count tells the two apart.
    EXPECT_EQ(link->Read(3, 1, 0x1005, 125, registers).code, 22); // the sensor's own answer: sent
    EXPECT_EQ(Sim().RequestsSeen(), 1u);
}

TEST_F(Link, SlowLinesPauseBeforeEveryTransfer)
{
    Start();
    Sim().SetRegisters(1, 4102, {0});
    for (auto [baud, pause] : {std::pair<const wchar_t*, DWORD>{L"9600", 30}, {L"19200", 0}}) {
        core.settings.BaudRate = baud;
        ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
        testsupport::ScopedVirtualClock clock;
        DWORD start = GetTickCount();
        CBinaryData registers;
        EXPECT_EQ(link->Read(3, 1, 0x1005, 1, registers).code, 0);
        EXPECT_EQ(link->Write(16, 1, 0x1005, 1, Words({7})).code, 0);
        // One read and one write, each with its own pause: 60 ms at 9600 bit/s and none at 19200.
        // Both succeed at once, so no retry pause is mixed in.
        EXPECT_EQ(GetTickCount() - start, 2 * pause) << baud;
        // Brings the count back to 0, so the next round opens the port anew with its own baud rate
        // instead of adding a second opening.
        link->ClosePort();
    }
}

TEST_F(Link, OneExchangeAtATimeWhateverTheThread)
{
    Start();
    Sim().SetRegisters(1, 4102, {0x1111});
    Sim().SetRegisters(1, 4202, {0x2222});
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    std::atomic<int> failures{0};
    // The two readers expect different values, so an answer handed to the wrong thread shows up as
    // a failure even though its transfer succeeded. Failures go into an atomic counter, which the
    // main thread checks after the joins.
    auto reader = [&](WORD start, std::vector<BYTE> expected) {
        for (int i = 0; i < 15; ++i) {
            CBinaryData registers;
            if (link->Read(3, 1, start, 1, registers).code != 0 || BytesOf(registers) != expected)
                ++failures;
        }
    };
    // Opens and closes while the readers are busy. The opening made above stays counted
    // throughout, so these closes never bring the count to 0 and must not take the port from a
    // reader.
    auto opener = [&] {
        for (int i = 0; i < 50; ++i) {
            if (link->OpenAndConfigCommPort().code != 0)
                ++failures;
            link->ClosePort();
        }
    };
    std::thread a(reader, 0x1005, std::vector<BYTE>{0x11, 0x11});
    std::thread b(reader, 0x1069, std::vector<BYTE>{0x22, 0x22});
    std::thread c(opener);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(failures.load(), 0);
    // The 50 pairs of open and close cancel out and the first opening remains; an update lost
    // between threads would leave another number.
    EXPECT_EQ(link->GetOpenCount(), 1);
}

TEST_F(Link, SensorTexts)
{
    Start(sim::SimulatorOptions{{{"YVK-M", 3}}});
    Sim().WithStore(3, [](sim::RegisterStore& s) {
        s.SetText(2080, 8, "ABC");
        s.SetText(1600, 8, "123");
        s.SetText(1032, 8, "  YVK-M 42");
    });
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    _bstr_t text;
    ASSERT_EQ(link->GetSensorRecognition(3, text).code, 0);
    // The recognition is made of two texts, registers 2080 and then 1600, joined by one blank with
    // their padding removed.
    EXPECT_EQ(text.str(), L"ABC 123");
    ASSERT_EQ(link->ReadRegistersAsText(3, text).code, 0);
    EXPECT_EQ(text.str(), L"  YVK-M 42"); // the blanks before it are the sensor's own

    // On the serial line the recognition tries once, then the count is back.
    Sim().InjectFault(*sim::ParseFault("crc"));
    std::uint64_t before = Sim().RequestsSeen();
    EXPECT_EQ(link->GetSensorRecognition(3, text).code, 25);
    EXPECT_EQ(text.str(), L"##ProtocolFunctionGetSensorRecognition01 3");
    EXPECT_EQ(Sim().RequestsSeen() - before, 1u);
    // The single attempt holds for the recognition alone: even after it fails, the link must have
    // its three attempts back for other transfers.
    EXPECT_EQ(link->GetRetryCount(), 3);
}

TEST(LinkText, RegistersToText)
{
    struct Case {
        // Each register holds its second character in the high byte, so pairs are swapped: 41 42
        // 00 43 reads B, A, C and a zero, giving "BAC". Blanks and zeros at the end are dropped,
        // while those at the front or inside stay, the zeros replaced.
        std::vector<BYTE> bytes;
        const wchar_t* text;
    } cases[] = {
        {{0x41, 0x42, 0x00, 0x43}, L"BAC"},
        {{0x41, 0x20, 0x20, 0x42}, L" AB"},
        {{0x42, 0x41, 0x44, 0x43, 0x46, 0x45, 0x48, 0x47, 0x4A, 0x49, 0x4C, 0x4B, 0x4E, 0x4D, 0x50, 0x4F}, L"ABCDEFGHIJKLMNOP"},
        {{0xE4, 0x41}, L"A\u00E4"},
        // Characters that are no text inside, shown replaced.
        {{0x09, 0x41, 0x7F, 0x0A, 0x00, 0x42}, L"A\uFFFD\uFFFD\uFFFDB"},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> bytes = c.bytes;
        // The function gets a bare pointer and no length, so every row is filled up with zeros to
        // 16 bytes, the eight registers of the longest row.
        bytes.resize(16, 0);
        EXPECT_EQ(ProtocolFunction::RegistersToText(bytes.data()).str(), c.text);
    }
}

TEST(LinkWords, DoubleWordsSpanTwoRegistersLowRegisterFirst)
{
    FakeCore core;
    ProtocolFunction link(core);
    // Both calls below work from a running position in the link, which this sets back to the
    // start; the second read goes on at byte 4.
    link.ClearResponse();
    CBinaryData bytes(std::vector<BYTE>{0x12, 0x34, 0x56, 0x78, 0x9A}.data(), 5);
    // The registers are 0x1234 and 0x5678; the first is the low half, hence 0x56781234.
    EXPECT_EQ(link.GetNextDWord(bytes), 0x56781234u);
    // Only 9A is left. It is the high byte of the low register, so with zeros for the rest the
    // value is 0x00009A00.
    EXPECT_EQ(link.GetNextDWord(bytes), 0x0000009Au << 8); // bytes past the end read as 0
    link.ClearResponse();
    CBinaryData out;
    link.PutNextDWord(0x56781234u, out);
    link.PutNextDWord(0xAABBCCDDu, out);
    EXPECT_EQ(BytesOf(out), (std::vector<BYTE>{0x12, 0x34, 0x56, 0x78, 0xCC, 0xDD, 0xAA, 0xBB}));
}

TEST(PortList, FriendlyNamesOfThePresentDevices)
{
    auto ports = std::make_shared<platform::ScriptedPortEnumerator>();
    platform::SetPortEnumerator(ports);
    // The empty list matters too: having no port is a success with nothing found, not an error.
    for (const auto& names : {std::vector<std::wstring>{L"USB Serial Port (COM5)", L"Zel USB Power Cable (COM7)"}, std::vector<std::wstring>{}}) {
        ports->SetFriendlyNames(names);
        std::list<_bstr_t> found;
        EXPECT_EQ(CollectDeviceProperty(SPDRP_FRIENDLYNAME, found), 0);
        std::vector<std::wstring> texts;
        for (const auto& n : found)
            texts.push_back(n.str());
        EXPECT_EQ(texts, names);
    }
    // The enumerator is set for the whole process, so the scripted one is taken out again before
    // other tests run.
    platform::SetPortEnumerator(nullptr);
}

} // namespace
