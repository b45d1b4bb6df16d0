// The register transfer over both transports without a line: a scripted
// port answers each request with the bytes a case gives (a reply, an
// exception reply, a short reply, a bad CRC, silence, trailing bytes, a
// reply from another address, a late or doubled reply, a frame without its
// closing flag), and the cases check what comes back, what was sent and
// retried, how long was paused and how long reads waited. A reply is only
// ever taken for its own request: never a byte that came after the
// time-out, nor one with more behind it.
#include "AdapterExchange.h"
#include "AdapterFraming.h"
#include "Checksum.h"
#include "FakeCore.h"
#include "ModbusTransfer.h"
#include "OwedFile.h"
#include "RtuExchange.h"
#include "ScriptedPort.h"

#include "tests/support/temproot.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

std::vector<BYTE> WithCrc(std::vector<BYTE> frame)
{
    Checksum checksum;
    WORD crc = checksum.Crc16Modbus(frame.data(), static_cast<WORD>(frame.size()));
    frame.push_back(LOBYTE(crc));
    frame.push_back(HIBYTE(crc));
    return frame;
}

std::vector<BYTE> operator+(std::vector<BYTE> a, const std::vector<BYTE>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The same answer to each of the three attempts.
std::vector<std::vector<BYTE>> Thrice(const std::vector<BYTE>& answer) { return {answer, answer, answer}; }

std::vector<BYTE> BytesOf(const CBinaryData& data) { return std::vector<BYTE>(data.GetData(), data.GetData() + data.GetLength()); }

// Replies of address 1 to a read of the two registers 0x1005/0x1006 (which
// hold 0x0003 and 0xBEEF) and to a write of two registers there.
const std::vector<BYTE> kRead = WithCrc({0x01, 0x03, 0x04, 0x00, 0x03, 0xBE, 0xEF});
const std::vector<BYTE> kWritten = WithCrc({0x01, 0x10, 0x10, 0x05, 0x00, 0x02});
// The requests themselves, as a line that echoes returns them.
const std::vector<BYTE> kReadRequest = WithCrc({0x01, 0x03, 0x10, 0x05, 0x00, 0x02});
const std::vector<BYTE> kWriteRequest = WithCrc({0x01, 0x10, 0x10, 0x05, 0x00, 0x02, 0x04, 0x00, 0x03, 0xBE, 0xEF});
std::vector<BYTE> Exception(BYTE function, BYTE code) { return WithCrc({0x01, static_cast<BYTE>(function | 0x80), code}); }
std::vector<BYTE> BadCrc(std::vector<BYTE> reply)
{
    reply.back() ^= 0xFF;
    return reply;
}
// The adapter frame of a payload, stuffed.
std::vector<BYTE> Frame(const std::vector<BYTE>& payload)
{
    std::vector<BYTE> frame{0x7E};
    for (BYTE b : payload) {
        if (b == 0x7E || b == 0x7D) {
            frame.push_back(0x7D);
            frame.push_back(static_cast<BYTE>(b ^ 0x20));
        } else {
            frame.push_back(b);
        }
    }
    frame.push_back(0x7E);
    return frame;
}
// The adapter's reply of device byte `device` carrying `data`.
std::vector<BYTE> Framed(BYTE device, const std::vector<BYTE>& data) { return Frame(std::vector<BYTE>{0x81, device} + data); }
// Without its closing flag.
std::vector<BYTE> Unclosed(std::vector<BYTE> frame)
{
    frame.pop_back();
    return frame;
}
// The reply of address 1 to a read of two other registers, of the same
// length as kRead: what a late or doubled reply to the read before carries.
const std::vector<BYTE> kStale = WithCrc({0x01, 0x03, 0x04, 0x42, 0xAE, 0x99, 0x9A});

struct Case {
    const char* what;
    bool write;
    std::vector<std::vector<BYTE>> answers;
    LONG code;
    const wchar_t* text;
    std::size_t requests;
    DWORD paused;
    std::size_t signals;
    DWORD waited; // by reads that found nothing (the time between frames behind a sound reply among them)
    // What comes only after each request's reader waited in vain.
    std::vector<std::vector<BYTE>> late = {};
    // What comes behind each answer within the time between frames.
    std::vector<std::vector<BYTE>> behind = {};
    // What comes right as each request's read time-out ends.
    std::vector<std::vector<BYTE>> atDeadline = {};
};

class Transfer : public testing::Test {
protected:
    Transfer() { core.UsePort(5, L"100"); }

    // One read (or write) of two registers at 0x1005 of bus address 1.
    CommandResult Run(bool write)
    {
        const bool wireless = core.connectionType != 10;
        IModbusExchange& exchange = wireless ? static_cast<IModbusExchange&>(adapter) : rtu;
        const CBinaryData data(std::vector<BYTE>{0x00, 0x03, 0xBE, 0xEF}.data(), 4);
        registers = CBinaryData();
        testsupport::ScopedVirtualClock clock;
        const DWORD start = GetTickCount();
        CommandResult result = transfer.Run(exchange, {write, static_cast<BYTE>(write ? 16 : 3), 1, 0x1005, 2, &data},
                                            write ? nullptr : &registers, 3, false);
        paused = GetTickCount() - start;
        return result;
    }
    std::size_t Signals() { return core.Take(core.signalled).size(); }
    // One attempt of a raw read of two registers at `start` of `address`.
    LONG ReadOnce(BYTE address, WORD start) { return transfer.Run(rtu, {false, 3, address, start, 2, nullptr}, &registers, 1, false).code; }

    // Every case with the reply arriving at once and a byte at a time; a
    // failed read leaves zeros, never stray bytes.
    template <std::size_t N> void RunCases(const Case (&cases)[N])
    {
        for (DWORD bytesPerRead : {0xFFFFu, 1u}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (bytesPerRead == 1 ? ", a byte at a time" : ""));
                port = ScriptedPort();
                late = LateAnswers();
                port.bytesPerRead = bytesPerRead;
                port.answers.assign(c.answers.begin(), c.answers.end());
                port.lateAnswers.assign(c.late.begin(), c.late.end());
                port.behindAnswers.assign(c.behind.begin(), c.behind.end());
                port.deadlineAnswers.assign(c.atDeadline.begin(), c.atDeadline.end());
                CommandResult r = Run(c.write);
                EXPECT_EQ(r.code, c.code);
                EXPECT_EQ(r.text.str(), c.text);
                EXPECT_EQ(port.written.size(), c.requests);
                EXPECT_EQ(paused, c.paused);
                EXPECT_EQ(Signals(), c.signals);
                EXPECT_EQ(port.waited, c.waited);
                if (!c.write) {
                    EXPECT_EQ(BytesOf(registers), r.code == 0 ? (std::vector<BYTE>{0x00, 0x03, 0xBE, 0xEF}) : std::vector<BYTE>(4, 0));
                }
            }
        }
    }

    FakeCore core;
    ScriptedPort port;
    FrameTrace trace;
    _bstr_t portName{L"COM5"};
    LateAnswers late;
    RtuExchange rtu{port, late, trace, portName};
    AdapterFraming framing{port, late, core, trace, portName};
    BYTE currentDevice = 0;
    AdapterExchange adapter{framing, core, currentDevice};
    ModbusTransfer transfer{port, core};
    CBinaryData registers;
    DWORD paused = 0;
};

TEST_F(Transfer, RawRtuRepliesRetriesAndExceptions)
{
    const Case cases[] = {
        {"reply", false, {kRead}, 0, L"##CommonMessageOK", 1, 0, 0, 4},
        // Bytes behind a reply before the line was silent for the time
        // between frames may be its true one: neither is taken, and the
        // retry first drops what came.
        {"reply with bytes right behind it", false, Thrice(kRead + std::vector<BYTE>{0xAA, 0xBB}), 38, L"##ProtocolFunctionRead18", 3, 300, 1, 0},
        {"a stale reply in front of the reply", false, Thrice(kStale + kRead), 38, L"##ProtocolFunctionRead18", 3, 300, 1, 0},
        {"a stale reply in front once", false, {kStale + kRead, kRead}, 0, L"##CommonMessageOK", 2, 150, 0, 4},
        {"doubled reply", false, {kRead + kRead, kRead}, 0, L"##CommonMessageOK", 2, 150, 0, 4},
        {"a byte inside the time between frames", false, Thrice(kRead), 38, L"##ProtocolFunctionRead18", 3, 300, 1, 0, {}, Thrice({0x01})},
        {"a copy inside the time between frames once", false, Thrice(kRead), 0, L"##CommonMessageOK", 2, 150, 0, 4, {}, {kRead}},
        // After a time-out the answer may still come: the retry to the same
        // address drops what came before it goes out; the sensor showed
        // itself slow, so the retry's own answer is awaited as long as the
        // late one took, and taken.
        {"late reply", false, {}, 0, L"##CommonMessageOK", 2, 150, 0, 304, Thrice(kRead)},
        {"late reply once", false, {{}, kRead}, 0, L"##CommonMessageOK", 2, 150, 0, 104, {kRead}},
        {"the rest of a reply late", false, Thrice(std::vector<BYTE>(kRead.begin(), kRead.begin() + 5)), 37, L"##ProtocolFunctionRead17", 3, 300, 2,
         300, Thrice(std::vector<BYTE>(kRead.begin() + 5, kRead.end()))},
        // Once an answer came late, the sensor is slow: a later attempt's
        // silence, or its reply cut off at the time-out, says so too.
        // The attempts after the late answer are listened to as long as it
        // took, the last as long as an answer is awaited.
        {"late reply, then silence", false, {}, 37, L"##ProtocolFunctionRead17", 3, 300, 1, 2550, {kRead}},
        {"the rest of a reply late, then a reply cut off", false,
         {std::vector<BYTE>(kRead.begin(), kRead.begin() + 5), {}, std::vector<BYTE>(kRead.begin(), kRead.begin() + 5)}, 37,
         L"##ProtocolFunctionRead17", 3, 300, 2, 450, {std::vector<BYTE>(kRead.begin() + 5, kRead.end())}},
        // What came by the deadline is read at it: a reply whose last
        // bytes arrive right then is whole.
        {"the rest of a reply right at the deadline", false, {std::vector<BYTE>(kRead.begin(), kRead.begin() + 5)}, 0, L"##CommonMessageOK", 1, 0, 0,
         104, {}, {}, {std::vector<BYTE>(kRead.begin() + 5, kRead.end())}},
        {"late write reply", true, {}, 0, L"##CommonMessageOK", 2, 150, 0, 304, Thrice(kWritten)},
        {"doubled write reply", true, Thrice(kWritten + kWritten), 38, L"##ProtocolFunctionWrite18", 3, 450, 1, 0},
        {"exception reply with bytes behind it", false, Thrice(Exception(3, 2) + kRead), 38, L"##ProtocolFunctionRead18", 3, 300, 1, 0},
        // Five bytes and done: no wait for the length of a normal reply.
        {"exception 2", false, {Exception(3, 2)}, 22, L"##ProtocolFunctionRead06 4101/2", 1, 0, 1, 4},
        {"exception 1", false, {Exception(3, 1)}, 21, L"##ProtocolFunctionRead05 3 - 4101/2", 1, 0, 1, 4},
        {"exception 6", false, {Exception(3, 6)}, 26, L"##ProtocolFunctionRead09", 1, 0, 1, 4},
        {"unlisted exception", false, Thrice(Exception(3, 5)), 27, L"##ProtocolFunctionRead10", 3, 300, 0, 12},
        // A whole reply that does not answer the request may answer another:
        // its own may still come, and the retry drops it first.
        {"bad CRC", false, Thrice(BadCrc(kRead)), 25, L"##ProtocolFunctionRead11", 3, 300, 3, 0},
        {"bad CRC once", false, {BadCrc(kRead), kRead}, 0, L"##CommonMessageOK", 2, 150, 1, 4},
        {"another address, then the late reply to another request", false, {WithCrc({0x02, 0x03, 0x04, 0, 3, 0xBE, 0xEF}), kRead}, 0,
         L"##CommonMessageOK", 2, 150, 1, 4, {kStale}},
        // Each flaw of a reply says what it is.
        {"another address", false, Thrice(WithCrc({0x02, 0x03, 0x04, 0, 3, 0xBE, 0xEF})), 28, L"##ProtocolFunctionRead12 2", 3, 300, 3, 0},
        // The rest of a short reply is waited for until the time-out.
        // Before the last attempt's failure is said, what the sensor still
        // owes is waited out (a slow sensor's answers would show it slow):
        // the time-out and the owed time after the last attempt.
        {"short reply", false, Thrice(std::vector<BYTE>(kRead.begin(), kRead.begin() + 5)), 29, L"##ProtocolFunctionRead13 5/9", 3, 300, 3, 2400},
        // The beginning of the first attempt's answer came late and went with
        // what the retry dropped (after waiting an attempt's time for the
        // rest, which comes only after the request here); the end of it,
        // come within the retry's time, is no reply of the sensor's: it is
        // the sensor's slowness.
        {"the end of a late answer", false, {{}, std::vector<BYTE>(kRead.begin() + 5, kRead.end()), std::vector<BYTE>(kRead.begin() + 5, kRead.end())}, 37, L"##ProtocolFunctionRead17", 3, 300, 1, 400,
         {std::vector<BYTE>(kRead.begin(), kRead.begin() + 5)}},
        {"echoed request", false, Thrice(kReadRequest), 30, L"##ProtocolFunctionRead14", 3, 300, 3, 300},
        {"answer to another function", false, Thrice(WithCrc({0x01, 0x04, 0x04, 0, 3, 0xBE, 0xEF})), 31, L"##ProtocolFunctionRead15", 3, 300, 3, 0},
        {"write echoed", true, Thrice(kWriteRequest), 30, L"##ProtocolFunctionWrite14", 3, 450, 3, 0},
        {"silence", false, {}, 13, L"##ProtocolFunctionRead04", 3, 300, 0, 2400},
        {"write", true, {kWritten}, 0, L"##CommonMessageOK", 1, 0, 0, 4},
        {"write exception 4", true, {Exception(16, 4)}, 24, L"##ProtocolFunctionWrite08 4101/2", 1, 150, 1, 4},
        {"write unlisted exception", true, Thrice(Exception(16, 5)), 27, L"##ProtocolFunctionWrite10", 3, 450, 3, 12},
        {"write silence", true, {}, 13, L"##ProtocolFunctionWrite04", 3, 450, 0, 2400},
    };
    RunCases(cases);
    // The requests of the worked examples; no byte stray before a request
    // is kept.
    port = ScriptedPort();
    late = LateAnswers();
    port.input = kStale;
    port.answers = {kRead};
    ASSERT_EQ(Run(false).code, 0);
    EXPECT_EQ(BytesOf(registers), (std::vector<BYTE>{0x00, 0x03, 0xBE, 0xEF}));
    EXPECT_EQ(port.written[0], (std::vector<BYTE>{0x01, 0x03, 0x10, 0x05, 0x00, 0x02, 0xD0, 0xCA}));
    EXPECT_EQ(port.timeout, 100u);
    core.settings.WriteTimeout = L"700";
    port.answers = {kWritten};
    ASSERT_EQ(Run(true).code, 0);
    EXPECT_EQ(port.written.back(), WithCrc({0x01, 0x10, 0x10, 0x05, 0x00, 0x02, 0x04, 0x00, 0x03, 0xBE, 0xEF}));
    EXPECT_EQ(port.timeout, 700u); // a write leaves the port at the write time-out
}

TEST_F(Transfer, RtuRepliesInsideAdapterFrames)
{
    core.connectionType = 20;
    DeviceTableEntry entry;
    entry.deviceByte = 0x7E; // stuffed on the wire
    entry.modbusAddress = 1;
    DeviceTableEntry written;
    written.deviceByte = 0x01;
    written.modbusAddress = 1;
    core.busMap = {entry, written};
    // Reads go to the device of the open radio link, writes to the bus
    // address (1).
    const BYTE d = 0x7E;
    currentDevice = d;
    const Case cases[] = {
        {"reply", false, {Framed(d, kRead)}, 0, L"##CommonMessageOK", 1, 0, 0, 4},
        // A second frame right behind a whole one: either may answer another
        // request; neither is taken.
        {"bytes after the closing flag", false, Thrice(Framed(d, kRead) + std::vector<BYTE>{0x55, 0x7E, 0x00}), 13,
         L"##ProtocolFunctionResponse7E08", 3, 300, 1, 0},
        {"doubled frame", false, Thrice(Framed(d, kRead) + Framed(d, kRead)), 13, L"##ProtocolFunctionResponse7E08", 3, 300, 1, 0},
        {"a frame inside the time between frames", false, Thrice(Framed(d, kRead)), 13, L"##ProtocolFunctionResponse7E08", 3, 300, 1, 0,
         {}, Thrice(Framed(d, kStale))},
        {"a stale frame in front once", false, {Framed(d, kStale) + Framed(d, kRead), Framed(d, kRead)}, 0, L"##CommonMessageOK", 2, 150, 0, 4},
        // A frame still open at the time-out is a failed attempt, and its
        // rest, or a frame that comes late, is dropped.
        // The last attempt waits out what the device owes before its
        // failure is said, as on the serial line: a device slower than
        // every attempt answers then.
        {"frame without its closing flag", false, Thrice(Unclosed(Framed(d, kRead))), 13, L"##ProtocolFunctionResponse7E09", 3, 300, 1, 2400},
        // A late frame: the device is slow, and the retry's own answer is
        // awaited as long as the late one took.
        {"late frame", false, {}, 0, L"##CommonMessageOK", 2, 150, 0, 304, Thrice(Framed(d, kRead))},
        {"late frame once", false, {{}, Framed(d, kRead)}, 0, L"##CommonMessageOK", 2, 150, 0, 104, {Framed(d, kRead)}},
        {"closing flag late", false, Thrice(Unclosed(Framed(d, kRead))), 37, L"##ProtocolFunctionRead17", 3, 300, 1, 300,
         Thrice({0x7E})},
        {"exception 2", false, {Framed(d, Exception(3, 2))}, 22, L"##ProtocolFunctionRead06 4101/2", 1, 0, 1, 4},
        {"bad CRC", false, Thrice(Framed(d, BadCrc(kRead))), 25, L"##ProtocolFunctionRead11", 3, 300, 3, 12},
        // The adapter's own failures are signalled on the last attempt only.
        {"adapter error 3", false, Thrice({0x7E, 0x8F, 0x03, 0x7E}), 13, L"##ProtocolFunctionResponse7E04", 3, 300, 1, 12},
        {"reply for another device byte", false, Thrice(Framed(0x05, kRead)), 13, L"##ProtocolFunctionResponse7E06", 3, 300, 1, 12},
        {"a frame for another device byte, then the late frame of another request", false, {Framed(0x05, kRead), Framed(d, kRead)}, 0,
         L"##CommonMessageOK", 2, 150, 0, 8, {Framed(d, kStale)}},
        {"silence", false, {}, 13, L"##ProtocolFunctionResponse7E02", 3, 300, 1, 2400},
        {"write", true, {Framed(0x01, kWritten)}, 0, L"##CommonMessageOK", 1, 0, 0, 4},
    };
    RunCases(cases);
    // The RTU request travels as command 0x01 to the device byte, stuffed.
    port = ScriptedPort();
    port.answers = {Framed(d, kRead)};
    ASSERT_EQ(Run(false).code, 0);
    EXPECT_EQ(port.written[0], (std::vector<BYTE>{0x7E, 0x01, 0x7D, 0x5E, 0x01, 0x03, 0x10, 0x05, 0x00, 0x02, 0xD0, 0xCA, 0x7E}));
    EXPECT_EQ(BytesOf(registers), (std::vector<BYTE>{0x00, 0x03, 0xBE, 0xEF}));

    // Reads follow the open radio link; the Modbus address of a device byte
    // the map does not hold is asked at the adapter first, and the reply
    // must come from it: another device's answer is refused.
    currentDevice = 0x22;
    const std::vector<BYTE> address9 = Frame({0xE2, 0x22, 0x09});
    struct Learning {
        const char* what;
        std::vector<std::vector<BYTE>> answers;
        LONG code;
        const wchar_t* text;
    } learning[] = {
        {"reply from the address asked", {address9, Framed(0x22, WithCrc({0x09, 0x03, 0x04, 0, 3, 0xBE, 0xEF}))}, 0, L"##CommonMessageOK"},
        {"another device's reply", {address9, Framed(0x22, kRead), address9, Framed(0x22, kRead), address9, Framed(0x22, kRead)}, 28,
         L"##ProtocolFunctionRead12 1"},
        {"the adapter does not know the device", Thrice(Frame({0xEF, 0x03})), 13, L"##ProtocolFunctionResponse7E04"},
        {"no address in the answer", Thrice(Frame({0xE2, 0x22})), 33, L"##ProtocolFunctionGetModbusAddress01"},
    };
    for (const Learning& c : learning) {
        SCOPED_TRACE(c.what);
        port = ScriptedPort();
        port.answers.assign(c.answers.begin(), c.answers.end());
        CommandResult r = Run(false);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text.str(), c.text);
        ASSERT_GE(port.written.size(), 1u);
        EXPECT_EQ(port.written[0], (std::vector<BYTE>{0x7E, 0x62, 0x22, 0x7E}));
        if (c.code == 0 || c.code == 28) {
            ASSERT_GE(port.written.size(), 2u);
            EXPECT_EQ(port.written[1][2], 0x22);
            EXPECT_EQ(port.written[1][3], 0x09);
        }
    }

    // On the Bluetooth link the adapter knows no Modbus addresses: a device
    // the map does not hold is read at the Bluetooth sensors' address, and
    // only a reply from that address is taken.
    core.connectionType = 30;
    const struct {
        const char* what;
        std::vector<BYTE> answer;
        LONG code;
    } bluetooth[] = {
        {"reply from the sensor's address", Framed(0x22, WithCrc({0x01, 0x03, 0x04, 0, 3, 0xBE, 0xEF})), 0},
        {"reply from another address", Framed(0x22, WithCrc({0x09, 0x03, 0x04, 0, 3, 0xBE, 0xEF})), 28},
    };
    for (const auto& c : bluetooth) {
        SCOPED_TRACE(c.what);
        port = ScriptedPort();
        port.answers = {c.answer, c.answer, c.answer};
        EXPECT_EQ(Run(false).code, c.code);
        ASSERT_GE(port.written.size(), 1u);
        EXPECT_EQ(port.written[0], Frame(std::vector<BYTE>{0x01, 0x22} + kReadRequest));
    }
}

// An answer given up on costs its time-out once. A request to another
// address (or device byte) goes out at once, skips the frame of that late
// answer and waits on for its own within its time-out; a retry to the same
// address first waits out what is left of the time-out, so the late answer
// is never taken for the retry's.
TEST_F(Transfer, ALateAnswerIsWaitedOutOnlyWhereItCouldBeTakenForAnother)
{
    core.UsePort(5, L"300");
    DeviceTableEntry one, two;
    one.deviceByte = one.modbusAddress = 1;
    two.deviceByte = two.modbusAddress = 2;
    core.busMap = {one, two};
    const std::vector<BYTE> fromTwo = WithCrc({0x02, 0x03, 0x04, 0x42, 0xAE, 0x99, 0x9A});
    for (LONG type : {10, 20}) {
        SCOPED_TRACE(type == 10 ? "raw" : "framed");
        core.connectionType = type;
        IModbusExchange& exchange = type == 10 ? static_cast<IModbusExchange&>(rtu) : adapter;
        auto reply = [&](BYTE device, const std::vector<BYTE>& data) { return type == 10 ? data : Framed(device, data); };
        auto read = [&](BYTE address, LONG attempts) {
            registers = CBinaryData();
            return transfer.Run(exchange, {false, 3, address, 0x1005, 2, nullptr}, &registers, attempts, false).code;
        };
        testsupport::ScopedVirtualClock clock;
        port = ScriptedPort();
        late = LateAnswers();
        // Address 2 is silent to the one attempt a scan makes.
        port.answers = {{}};
        EXPECT_EQ(read(2, 1), 13);
        EXPECT_EQ(port.waited, 300u);
        // Address 1's reply comes behind address 2's late answer.
        port.answers = {reply(2, fromTwo) + reply(1, kRead)};
        EXPECT_EQ(read(1, 1), 0);
        EXPECT_EQ(BytesOf(registers), (std::vector<BYTE>{0x00, 0x03, 0xBE, 0xEF}));
        EXPECT_EQ(port.waited, 304u) << "only the time between frames behind the reply";
        // Silent to all three attempts: the time-out each (a retry of the
        // same request does not wait for the answer before it, which would
        // answer it too); the last listens as long as an answer is awaited
        // at the least (the time-out and the owed time) before its failure
        // is said.
        port.waited = 0;
        port.answers = {{}, {}, {}};
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(read(1, 3), 13);
        EXPECT_EQ(GetTickCount64() - start, 300u);
        EXPECT_EQ(port.waited, 300u + 300u + 300u + 2300u);
    }
}

// A sensor slower than the time-out: the answer a read of it gave up on
// comes long after the attempt's window (1.3 s after the request, at a
// 300 ms time-out). The sensor answered before, so it is there: the next
// read of another block from it waits for that answer and drops it, and
// takes its own; so does the port's close. A read that gave up on nothing,
// and an address never heard, leave nothing to wait for.
TEST_F(Transfer, AnAnswerOwedIsDroppedBeforeAnotherRequestToItsSensor)
{
    core.UsePort(5, L"300");
    auto read = [&](BYTE address, WORD start) {
        registers = CBinaryData();
        return transfer.Run(rtu, {false, 3, address, start, 2, nullptr}, &registers, 1, false).code;
    };
    testsupport::ScopedVirtualClock clock;
    port = ScriptedPort();
    late = LateAnswers();
    port.lateAfter = 1300;
    port.answers = {kRead, {}, kRead, kRead, kRead, {}, {}};
    port.lateAnswers = {{}, kStale, {}, {}, {}, kStale};
    EXPECT_EQ(read(1, 0x1005), 0);
    EXPECT_NE(read(1, 0x1005), 0);
    EXPECT_EQ(read(1, 0x2000), 0);
    EXPECT_EQ(BytesOf(registers), (std::vector<BYTE>{0x00, 0x03, 0xBE, 0xEF}));
    EXPECT_TRUE(port.input.empty());
    port.waited = 0;
    EXPECT_EQ(read(1, 0x2000), 0);
    EXPECT_EQ(port.waited, 4u) << "only the time between frames behind the reply";
    EXPECT_EQ(late.Close(port), 0u);
    EXPECT_EQ(port.waited, 4u);
    // In the next command, given up on again once heard: the close waits
    // for the answer and drops it.
    EXPECT_EQ(read(1, 0x2000), 0);
    EXPECT_NE(read(1, 0x1005), 0);
    EXPECT_EQ(late.Close(port), kStale.size());
    // An address never heard owes nothing past its attempt's window.
    EXPECT_NE(read(2, 0x1005), 0);
    port.waited = 0;
    EXPECT_EQ(late.Close(port), 0u);
    EXPECT_EQ(port.waited, 0u);
}

// A slow sensor's answer can come after its address was given up on and
// its wait for a late answer ended, between two requests to other
// addresses, with another frame right behind it. Both are read before the
// next request goes out and their senders heard (a scan asks them again),
// not purged unseen with the input.
TEST_F(Transfer, WhatCameBetweenTwoRequestsIsHeardNotPurgedUnseen)
{
    core.UsePort(5, L"300");
    testsupport::ScopedVirtualClock clock;
    port = ScriptedPort();
    late = LateAnswers();
    auto read = [&](BYTE address) { return ReadOnce(address, 0x1005); };
    auto replyOf = [](BYTE address) { return WithCrc({address, 0x03, 0x04, 0x00, 0x03, 0xBE, 0xEF}); };
    port.answers = {{}, {}};
    EXPECT_EQ(read(2), 13);
    clock->Advance(2000);
    port.input = replyOf(2);
    port.behind = replyOf(5);
    EXPECT_EQ(read(7), 13);
    EXPECT_EQ(rtu.TakeHeard(), (std::set<BYTE>{2, 5}));
    EXPECT_TRUE(port.input.empty());
    // Damaged bytes that begin with an address given up on are its answer,
    // late and damaged: it is there.
    port.answers = {{}, {}};
    EXPECT_EQ(read(3), 13);
    clock->Advance(2000);
    port.input = {0x03, 0x03, 0x04, 0x00, 0x13, 0xBE};
    EXPECT_EQ(read(8), 13);
    EXPECT_EQ(rtu.TakeHeard(), (std::set<BYTE>{3}));
}

// A slow sensor's answer that comes after its attempt's window has passed,
// while another address is asked, is still that sensor's as long as it
// owes it: skipped and heard as its own, not taken for the other
// address's answer (a scan would keep a device there).
TEST_F(Transfer, ALateAnswerPastItsWindowIsItsSensorsWhileItIsOwed)
{
    core.UsePort(5, L"300");
    testsupport::ScopedVirtualClock clock;
    port = ScriptedPort();
    port.clock = &*clock;
    late = LateAnswers();
    auto read = [&](BYTE address) { return ReadOnce(address, 0x1005); };
    const ULONGLONG start = GetTickCount64();
    port.answers = {{}};
    EXPECT_EQ(read(2), 13);
    // Other addresses asked meanwhile: address 3 is asked 700 ms after
    // address 2 was, and address 2's answer comes 100 ms into its wait.
    clock->Advance(400);
    port.onTheWay = {{start + 800, WithCrc({0x02, 0x03, 0x04, 0x00, 0x03, 0xBE, 0xEF})}};
    port.answers = {{}};
    EXPECT_EQ(read(3), 13) << "address 2's answer is not taken for address 3's";
    EXPECT_TRUE(port.onTheWay.empty());
    EXPECT_EQ(rtu.TakeHeard(), (std::set<BYTE>{2}));
}

// The count of answers owed, by a sensor that answers its requests one
// after the other, each one slower than the read time-out (300 ms): every
// request sent owes one answer, and every answer that comes pays one,
// whatever attempt it answers. Reads of block A (0x1005: 0x0003 0xBEEF)
// and B (0x2000: 0x42AE 0x999A) one after the other; B never gets A's
// values, and the time waited for what is owed ends when it came.
class OwedAnswers : public Transfer {
protected:
    OwedAnswers()
    {
        core.UsePort(5, L"300");
        port.clock = &*clock;
    }
    // A read of two registers at `start` of address 1 in `attempts`; the
    // registers it gave in `registers`.
    LONG Read(WORD start, LONG attempts, LateAnswers& with)
    {
        RtuExchange exchange{port, with, trace, portName};
        registers = CBinaryData();
        return transfer.Run(exchange, {false, 3, 1, start, 2, nullptr}, &registers, attempts, false).code;
    }
    LONG Read(WORD start, LONG attempts) { return Read(start, attempts, late); }
    // Its answers, each `after` ms after the sensor is free.
    void Answers(DWORD after, const std::vector<BYTE>& answer, int count)
    {
        for (int i = 0; i < count; ++i)
            port.slowAnswers.emplace_back(after, answer);
    }
    std::vector<BYTE> Values() const { return BytesOf(registers); }
    // An earlier command on the port, killed once the answer of address 1
    // came: late (the port's file knows the sensor slow), or in its time.
    void EarlierCommand(OwedFile& file, bool late)
    {
        const LateAnswers::Peer one{false, {1}};
        LateAnswers earlier;
        earlier.Open(&file);
        earlier.Sent(one, kReadRequest, 9, 300);
        clock->Advance(late ? 800 : 20);
        earlier.Came(one, 0, 1, true);
    }
    static std::vector<BYTE> ValuesOfA() { return {0x00, 0x03, 0xBE, 0xEF}; }
    static std::vector<BYTE> ValuesOfB() { return {0x42, 0xAE, 0x99, 0x9A}; }

    testsupport::ScopedVirtualClock clock;
};

// A frame of a sensor that owes, standing in the input when another
// address is asked (it came while nothing was asked), pays what its sender
// owes before the input is purged: the sensor's next request goes out at
// once, and no wait for an answer that already came. It came after its
// attempt gave up on it: the sensor is slower than the time-out, and its
// attempts listen as long as its answers take from then on.
TEST_F(OwedAnswers, AStrayFrameBeforeARequestPaysWhatItsSenderOwes)
{
    auto read = [&](BYTE address, WORD start) { return ReadOnce(address, start); };
    auto replyOf = [](BYTE address) { return WithCrc({address, 0x03, 0x04, 0x00, 0x03, 0xBE, 0xEF}); };
    // Address 1 heard, then given up on.
    port.answers = {replyOf(1), {}};
    EXPECT_EQ(read(1, 0x1005), 0);
    EXPECT_EQ(read(1, 0x1005), 13);
    clock->Advance(500);
    port.input = replyOf(1);
    port.answers = {replyOf(2)};
    EXPECT_EQ(read(2, 0x1005), 0);
    port.answers = {replyOf(1)};
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(read(1, 0x2000), 0);
    EXPECT_EQ(GetTickCount64() - start, port.gap) << "only the time between frames behind the reply";
    EXPECT_TRUE(late.CameLate(LateAnswers::Peer{false, {1}}));
    port.slowAnswers.emplace_back(700, replyOf(1));
    EXPECT_EQ(read(1, 0x2000), 0) << "its answer, 700 ms after its request, taken in the one attempt";
}

// An answer given up on that is coming in as a retry of its request is
// about to go out (its first bytes in the input, its rest still on the
// line): the retry waits for its rest, so that the purge before the request
// does not tear it apart; whole, it shows the sensor slower than the
// time-out. A cut-off reply the reader already had (nothing standing) is
// not waited for.
TEST_F(OwedAnswers, AnAnswerComingInAsTheRetryGoesOutIsWaitedForWhole)
{
    const LateAnswers::Peer one{false, {1}};
    late.Sent(one, kReadRequest, 9, 300);
    clock->Advance(400);
    late.Expect(one, 9, 300);
    port.input.assign(kRead.begin(), kRead.begin() + 5);
    port.onTheWay.emplace_back(GetTickCount64() + 3, std::vector<BYTE>(kRead.begin() + 5, kRead.end()));
    std::vector<BYTE> dropped;
    late.Settle(port, one, &dropped, &kReadRequest);
    EXPECT_EQ(dropped, kRead);
    EXPECT_FALSE(late.Owes(one));
    EXPECT_TRUE(late.CameLate(one));

    const LateAnswers::Peer two{false, {2}};
    const std::vector<BYTE> request = WithCrc({0x02, 0x03, 0x10, 0x05, 0x00, 0x02});
    late.Sent(two, request, 9, 300);
    clock->Advance(300);
    late.Came(two, 5);
    late.Expect(two, 9, 300);
    const ULONGLONG before = GetTickCount64();
    late.Settle(port, two, nullptr, &request);
    EXPECT_EQ(GetTickCount64(), before) << "the retry goes out at once";
}

// 700 ms: the retry takes the first attempt's answer (A's values, right
// for it); its own answer is still owed, and B's first request waits it
// out and drops it.
TEST_F(OwedAnswers, ARetryThatTookAnEarlierAttemptsAnswerStillOwesItsOwn)
{
    Answers(700, kRead, 2);
    Answers(700, kStale, 2);
    EXPECT_EQ(Read(0x1005, 3), 0);
    EXPECT_EQ(Values(), ValuesOfA());
    EXPECT_EQ(port.written.size(), 2u);
    EXPECT_EQ(Read(0x2000, 3), 0);
    EXPECT_EQ(Values(), ValuesOfB());
}

// 1600 ms: no attempt gets an answer in its time-out. The last listens as
// long as an answer is awaited, and takes the first attempt's answer (the
// same request's: A's values), said once as the sensor's slowness; the
// answers of the other two are still to come. B's request waits for them
// (each as late after the one before as the first came after its request)
// and drops them, then takes its own.
TEST_F(OwedAnswers, TheLastAttemptTakesTheFirstOnesLateAnswerAndTheRestIsWaitedOut)
{
    int said = 0;
    late.OnTakenLate([&] { ++said; });
    Answers(1600, kRead, 3);
    Answers(0, kStale, 1);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(Read(0x1005, 3), 0);
    EXPECT_EQ(Values(), ValuesOfA());
    // No time between frames is waited behind it: the answers still owed
    // are all this request's.
    EXPECT_EQ(GetTickCount64() - start, 1600u) << "until the first answer came, no longer";
    EXPECT_EQ(said, 1);
    EXPECT_EQ(Read(0x2000, 3), 0);
    EXPECT_EQ(Values(), ValuesOfB());
    EXPECT_TRUE(port.onTheWay.empty());
    EXPECT_EQ(GetTickCount64() - start, 3u * 1600u + port.gap) << "B went out once the last of A's answers came";
    EXPECT_EQ(said, 1) << "said once";
    EXPECT_EQ(late.Close(port), 0u);
}

// The last attempt takes the first one's late answer, and the answers of
// the other two come right behind it: all answer the same request, and every
// answer the sensor still owes is that request's, so the reply is taken
// (a frame right behind is out of step only where it may be the true answer
// behind one to another request). What is behind is dropped, as late, by
// the next request, which takes its own.
TEST_F(OwedAnswers, AnAnswerRightBehindAnotherToTheSameRequestLeavesTheReplyTaken)
{
    port.slowAnswers = {{1000, kRead}, {0, kRead}, {0, kRead}};
    EXPECT_EQ(Read(0x1005, 3), 0);
    EXPECT_EQ(Values(), ValuesOfA());
    Answers(0, kStale, 1);
    EXPECT_EQ(Read(0x2000, 3), 0);
    EXPECT_EQ(Values(), ValuesOfB());
}

// Answers owed for two requests (A's twice, then the same sensor asked for
// B): B's request waits for both, not for the first only.
TEST_F(OwedAnswers, TheAnswersOfTwoRequestsArePaidOneEach)
{
    const LateAnswers::Peer one{false, {1}};
    const std::vector<BYTE> a = WithCrc({0x01, 0x03, 0x10, 0x05, 0x00, 0x02});
    const std::vector<BYTE> b = WithCrc({0x01, 0x03, 0x20, 0x00, 0x00, 0x02});
    late.Sent(one, a, 9, 300);
    late.Sent(one, b, 9, 300);
    late.Came(one, 0, 1);
    EXPECT_TRUE(late.Owes(one)) << "one answer paid of two";
    late.Came(one, 9);
    EXPECT_FALSE(late.Owes(one));
    // A cut frame pays by its bytes: its rest, and not a byte less, pays it.
    late.Sent(one, a, 9, 300);
    late.Came(one, 5);
    EXPECT_TRUE(late.Owes(one));
    late.Came(one, 3);
    EXPECT_TRUE(late.Owes(one));
    late.Came(one, 1);
    EXPECT_FALSE(late.Owes(one));
}

// A frame cut off at the time-out (5 of its 9 bytes in time, the rest 600
// ms later): the next request waits for just its rest, then goes out.
TEST_F(OwedAnswers, AFrameCutOffIsWaitedForUntilItsRestCame)
{
    const ULONGLONG start = GetTickCount64();
    port.onTheWay = {{start + 200, std::vector<BYTE>(kRead.begin(), kRead.begin() + 5)},
                     {start + 900, std::vector<BYTE>(kRead.begin() + 5, kRead.end())}};
    port.lastOnTheWay = start + 900;
    port.slowAnswers = {{0, {}}, {0, kStale}};
    EXPECT_EQ(Read(0x1005, 1), 29);
    EXPECT_EQ(Read(0x2000, 1), 0);
    EXPECT_EQ(Values(), ValuesOfB());
    EXPECT_EQ(GetTickCount64() - start, 900u + port.gap) << "B's request went out once the rest came";
}

// Guard: at a read time-out above the owed time (3 s), an answer is owed
// for at least the attempt's time-out again after it was given up on (here
// 2.5 s after).
TEST_F(OwedAnswers, AtALongReadTimeOutTheAnswerIsOwedAsLongAgain)
{
    core.UsePort(5, L"3000");
    Answers(5500, kRead, 1);
    Answers(0, kStale, 1);
    EXPECT_NE(Read(0x1005, 1), 0);
    EXPECT_EQ(Read(0x2000, 1), 0);
    EXPECT_EQ(Values(), ValuesOfB());
}

// A command killed with answers owed leaves them with the port's state;
// the next process on the port counts them: the late answer to A pays what
// A owes and is skipped by B's reader, never taken, and a retry of B takes
// B's answer. What is past its time, or lies further ahead than any answer
// is awaited (the tick of another boot), costs nothing; a line cut off by
// the kill is left out.
TEST_F(OwedAnswers, WhatAProcessThatDiedLeftOwedIsCountedByTheNext)
{
    zeltest::TempRoot root;
    {
        OwedFile file(L"\\\\.\\COM5");
        LateAnswers killed;
        killed.Open(&file);
        Answers(1000, kRead, 1);
        EXPECT_EQ(Read(0x1005, 1, killed), 13);
        // No close: the process died.
    }
    OwedFile file(L"COM5");
    ASSERT_EQ(file.Load().peers.size(), 1u);
    LateAnswers next;
    next.Open(&file);
    Answers(250, kStale, 3);
    EXPECT_EQ(Read(0x2000, 3, next), 0);
    EXPECT_EQ(Values(), ValuesOfB());
    next.Close(port);
    EXPECT_TRUE(port.onTheWay.empty()) << "the answers of B's later attempts waited out";
    for (const OwedStore::Peer& peer : file.Load().peers)
        EXPECT_TRUE(peer.owed.empty()) << "nothing owed any more";

    const ULONGLONG now = GetTickCount64();
    std::ofstream(file.Path()) << "device \n"
                               << "r 01 1 9 " << now - 1 << "\n"
                               << "r 02 1 9 " << now + 1000000000ull << "\n"
                               << "r 03 1 9\n";
    LateAnswers third;
    third.Open(&file);
    for (BYTE address : {1, 2, 3})
        EXPECT_FALSE(third.Owes(LateAnswers::Peer{false, {address}}));
}

// A retry takes, within its own time, a frame that pays the answer of an
// attempt given up on: it may be that late answer or the retry's own, the
// earlier one lost. From a sensor an earlier command on the port knew
// slower than the time-out, the command says the sensor is slow either way
// (what would prove it may come only after the close); from one not known
// so, it says nothing.
TEST_F(OwedAnswers, ARetryTakingAGivenUpAnswerInItsOwnTimeSaysASensorKnownSlowIsSlow)
{
    const LateAnswers::Peer one{false, {1}};
    for (const bool knownSlow : {true, false}) {
        SCOPED_TRACE(knownSlow ? "known slow" : "not known slow");
        zeltest::TempRoot root;
        OwedFile file(L"COM5");
        EarlierCommand(file, knownSlow);
        LateAnswers next;
        int said = 0;
        next.OnTakenLate([&] { ++said; });
        next.Open(&file);
        for (int attempt = 0; attempt < 3; ++attempt) {
            next.Sent(one, kReadRequest, 9, 300);
            clock->Advance(attempt < 2 ? 300 : 20);
            if (attempt < 2)
                next.Expect(one, 9, 300);
        }
        next.Came(one, 0, 1, true);
        EXPECT_EQ(said, knownSlow ? 1 : 0);
        EXPECT_TRUE(next.Owes(one)) << "the answers of the later attempts are still owed";
    }
}

// A sensor an earlier command on the port knew slower than the time-out:
// where a later command's last attempt meets silence, or a reply cut off or
// damaged, that is the sensor's slowness (its answer still on its way), not
// a sensor gone silent or a damaged line. Also where that attempt is the
// only one.
TEST_F(OwedAnswers, ALastAttemptsFailureFromASensorKnownSlowSaysItSlow)
{
    const std::vector<BYTE> cut(kRead.begin(), kRead.begin() + 5);
    const struct {
        const char* what;
        std::vector<std::vector<BYTE>> answers;
        LONG unknown;
    } cases[] = {
        {"silence", {}, 13},
        {"a reply cut off", Thrice(cut), 29},
        {"a damaged reply", Thrice(BadCrc(kRead)), 25},
    };
    // Three attempts, or one (a recognition read), whose only attempt ends
    // the transfer without signalling it.
    for (const LONG attempts : {3, 1})
        for (const auto& c : cases) {
            for (const bool knownSlow : {true, false}) {
                SCOPED_TRACE(std::string(c.what) + (knownSlow ? ", known slow, " : ", not known slow, ") + std::to_string(attempts) + " attempts");
                zeltest::TempRoot root;
                OwedFile file(L"COM5");
                EarlierCommand(file, knownSlow);
                LateAnswers next;
                next.Open(&file);
                port = ScriptedPort();
                port.clock = &*clock;
                port.answers.assign(c.answers.begin(), c.answers.end());
                EXPECT_EQ(Read(0x1005, attempts, next), knownSlow ? 37 : c.unknown);
                EXPECT_EQ(Values(), std::vector<BYTE>(4, 0));
            }
        }
}
// A sensor not known slow whose answers come only once the last attempt
// listens past its time-out, cut off or damaged there: that is its
// slowness (the answer began after the time-out), not a broken line.
TEST_F(OwedAnswers, AReplyBegunOnlyWhileTheLastAttemptListensSaysTheSensorSlowWhateverBecameOfIt)
{
    const std::vector<BYTE> cut(kRead.begin(), kRead.begin() + 5);
    for (const std::vector<BYTE>& answer : {cut, BadCrc(kRead)}) {
        SCOPED_TRACE(answer.size() == cut.size() ? "cut off" : "damaged");
        port = ScriptedPort();
        port.clock = &*clock;
        late = LateAnswers();
        // The first attempt's answer only, after all three time-outs.
        port.slowAnswers = {{1500, answer}, {0, {}}, {0, {}}};
        EXPECT_EQ(Read(0x1005, 3), 37);
        EXPECT_EQ(Values(), std::vector<BYTE>(4, 0));
    }
}

// However slow a sensor showed itself (one answer 25 s late), an answer it
// owes is awaited no longer than the bound after its request, and then no
// longer owed: a request of another block goes out 30 s after it.
TEST_F(OwedAnswers, AnAnswerIsAwaitedNoLongerThanTheBoundAfterItsRequest)
{
    const LateAnswers::Peer one{false, {0x01}};
    const std::vector<BYTE> a{0x01, 0x03, 0xAA}, b{0x01, 0x03, 0xBB}, c{0x01, 0x03, 0xCC};
    late.Sent(one, a, 9, 300);
    clock->Advance(25000);
    EXPECT_TRUE(late.Came(one, 0, 1, true));
    late.Sent(one, b, 9, 300);
    const ULONGLONG sent = GetTickCount64();
    EXPECT_EQ(late.Awaits(one, b, false), LateAnswers::kMostOwed);
    late.Expect(one, 9, 300);
    late.Settle(port, one, nullptr, &c);
    EXPECT_EQ(GetTickCount64() - sent, LateAnswers::kMostOwed);
    EXPECT_FALSE(late.Owes(one));
}

// A wait cut short by a stop forgets nothing: an answer still owed (of a
// sensor that answered in time or late) stays owed, and the close of the stopped command keeps it for the
// next process, which owes it too; also at a long read time-out, where it
// is owed far ahead.
TEST_F(OwedAnswers, AWaitCutShortByAStopForgetsNothing)
{
    const LateAnswers::Peer one{false, {0x01}};
    const std::vector<BYTE> a{0x01, 0x03, 0xAA}, b{0x01, 0x03, 0xBB}, c{0x01, 0x03, 0xCC};
    for (const auto& [timeout, lateBy] : {std::pair<DWORD, DWORD>{300, 0}, {300, 1500}, {20000, 0}, {20000, 1500}}) {
        SCOPED_TRACE(std::to_string(timeout) + " ms time-out, answers " + std::to_string(lateBy) + " ms late");
        zeltest::TempRoot root;
        OwedFile file(L"COM5");
        LateAnswers stopped;
        stopped.Open(&file);
        port = ScriptedPort();
        port.clock = &*clock;
        stopped.Sent(one, a, 9, timeout);
        clock->Advance(lateBy == 0 ? 10 : timeout + lateBy);
        stopped.Came(one, 0, 1, true);
        stopped.Sent(one, b, 9, timeout);
        clock->Advance(timeout);
        stopped.Expect(one, 9, timeout);
        port.stopAt = GetTickCount64() + 100;
        stopped.Settle(port, one, nullptr, &c);
        EXPECT_TRUE(port.stopped);
        EXPECT_TRUE(stopped.Owes(one));
        stopped.Close(port);
        LateAnswers next;
        next.Open(&file);
        EXPECT_TRUE(next.Owes(one)) << "kept for the next process";
    }
}

// A sound line pays nothing for the port's file at its requests: on the
// serial line to blocks read in turn, and behind an adapter to its link
// and a device in turn, all answered in time, the file is written only for
// a peer's first request (never heard, it owes its answer until the bound,
// and a process killed then leaves it), not again as the requests go on
// (the close clears it once).
TEST_F(OwedAnswers, ASoundLineWritesTheFileNoMoreAsItsRequestsGoOn)
{
    struct Counting : OwedStore {
        Kept Load() override { return {}; }
        bool Save(const std::vector<Peer>&) override
        {
            ++saves;
            return true;
        }
        int saves = 0;
    } store;
    LateAnswers answers;
    answers.Open(&store);
    const LateAnswers::Peer link{true, {0xE2, 0x11}}, device{true, {0x81, 0x11}};
    const std::vector<BYTE> linkReply{0xE2, 0x11, 0x11}, deviceReply{0x81, 0x11, 0x11, 0x03, 0x00};
    auto round = [&] {
        Answers(10, kRead, 1);
        EXPECT_EQ(Read(0x1005, 3, answers), 0);
        Answers(10, kStale, 1);
        EXPECT_EQ(Read(0x2000, 3, answers), 0);
        for (const auto& [peer, request, reply] : {std::tuple{link, std::vector<BYTE>{0x62, 0x11}, linkReply},
                                                   std::tuple{device, std::vector<BYTE>{0x01, 0x11, 0x11, 0x03}, deviceReply}}) {
            answers.Settle(port, peer, nullptr, &request);
            answers.Sent(peer, request, 0, 300, 2);
            clock->Advance(20);
            answers.CameFrame(peer, reply.data(), reply.size(), true);
        }
    };
    round();
    const int first = store.saves;
    for (int i = 0; i < 5; ++i)
        round();
    EXPECT_EQ(store.saves, first);
}

// What a sensor never heard owes (a scan's silent address, a slow sensor's
// first request) is left to the next process through the port's state.
// Where that cannot be kept (the folder cannot be made, the disk is full),
// or what an earlier process left cannot be read whole (so what is kept
// may miss what it owed), the next process could not know it: the close
// waits it out then, and drops what comes.
TEST_F(OwedAnswers, WhatCannotBeKeptIsWaitedOutAtTheClose)
{
    struct Store : OwedStore {
        Kept Load() override { return {{}, whole}; }
        bool Save(const std::vector<Peer>& peers) override
        {
            if (keeps)
                kept = peers;
            return keeps;
        }
        bool keeps = true;
        bool whole = true;
        std::vector<Peer> kept;
    };
    for (const auto& [keeps, whole] : {std::pair{true, true}, {false, true}, {true, false}}) {
        SCOPED_TRACE(std::string(keeps ? "kept" : "not kept") + (whole ? "" : ", the earlier file not whole"));
        const bool waits = !keeps || !whole;
        Store store;
        store.keeps = keeps;
        store.whole = whole;
        LateAnswers answers;
        EXPECT_EQ(answers.Open(&store), whole);
        port = ScriptedPort();
        port.clock = &*clock;
        Answers(1000, kRead, 1);
        EXPECT_EQ(Read(0x1005, 1, answers), 13);
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(answers.Close(port), waits ? kRead.size() : 0u);
        EXPECT_EQ(port.onTheWay.empty(), waits);
        // Kept: the answer still owed; waited out: nothing owed any more.
        EXPECT_EQ(store.kept.size(), keeps ? 1u : 0u);
        for (const OwedStore::Peer& peer : store.kept)
            EXPECT_EQ(peer.owed.size(), waits ? 0u : 1u);
        // Waited until the answer came, no longer.
        EXPECT_LE(GetTickCount64() - start, waits ? 1000u : 0u);
    }
}

// One step of what a link does with the answers owed, as its exchanges
// drive them: a request sent, an attempt that gives up (or refuses a reply
// that came), a whole frame a reader gets (skipped or taken), a raw reply
// cut off at the time-out, the wait before a request (what the line brings
// then is dropped), how long a reader listens, and time passing.
struct Step {
    enum Kind { Send, GiveUp, Refuse, Frame, Cut, Settle, Await, Tick } kind;
    LateAnswers::Peer peer; // the request's peer, the reader's for a frame
    std::vector<BYTE> request;
    std::vector<BYTE> bytes; // a frame, unstuffed where framed
    DWORD ms = 0;            // a window, or the time passing
    bool last = false;       // a reader's last attempt
};

// What the step decided: a frame skipped or taken, what a wait dropped and
// how long it took, how long a reader listens and whether its peer owes.
std::string Decide(LateAnswers& late, ScriptedPort& port, const Step& step, testsupport::VirtualClock& clock)
{
    const DWORD length = step.peer.framed ? 0 : 9;
    switch (step.kind) {
    case Step::Send:
        late.Sent(step.peer, step.request, length, step.ms);
        return "";
    case Step::GiveUp:
    case Step::Refuse:
        late.Expect(step.peer, length, step.ms, step.kind == Step::Refuse);
        return "";
    case Step::Frame: {
        DWORD framed = 0;
        const BYTE* frame = step.bytes.data();
        if (late.Awaited(step.peer, frame, step.bytes.size(), framed, &step.request)) {
            late.Skipped(step.peer, frame, step.bytes.size(), static_cast<DWORD>(step.bytes.size()), &step.request);
            return "skip";
        }
        const bool cameLate = step.peer.framed ? late.CameFrame(step.peer, frame, step.bytes.size(), true)
                                               : late.Came(LateAnswers::Peer{false, {frame[0]}}, 0, 1, true);
        return cameLate ? "take late" : "take";
    }
    case Step::Cut:
        late.Came(LateAnswers::Peer{false, {step.bytes[0]}}, static_cast<DWORD>(step.bytes.size()));
        return "";
    case Step::Settle: {
        std::vector<BYTE> dropped;
        const ULONGLONG at = GetTickCount64();
        late.Settle(port, step.peer, &dropped, step.request.empty() ? nullptr : &step.request);
        return "dropped " + std::to_string(dropped.size()) + " in " + std::to_string(GetTickCount64() - at);
    }
    case Step::Await:
        return "awaits " + std::to_string(late.Awaits(step.peer, step.request, step.last)) + (late.Owes(step.peer) ? ", owes" : "");
    case Step::Tick:
        clock.Advance(step.ms);
        return "";
    }
    return "";
}

// Split anywhere, the same decisions: one script of requests and answers
// (a sensor never heard that comes late, another that answers in time,
// answers owed to other requests skipped and to the same one taken, a lost
// answer of a slow sensor, a reply cut off, a reply refused, an adapter's
// device, and the bound after which nothing is owed any more), played whole
// in one process, and split at every step into two with the port's file
// between them: the first stopped by a signal (its close keeps everything)
// or killed (the file as it was kept on the way), the second opening the
// port anew. Stopped, the second decides every step as one process did;
// killed, it takes no frame that one process skipped.
TEST_F(OwedAnswers, SplitAnywhereTheNextProcessDecidesAsOneProcessWould)
{
    zeltest::TempRoot root;
    const LateAnswers::Peer one{false, {0x01}}, two{false, {0x02}}, device{true, {0x81, 0x07}};
    const std::vector<BYTE> a{0x01, 0x03, 0xAA}, b{0x01, 0x03, 0xBB}, c{0x02, 0x03, 0xCC}, d{0x01, 0x07, 0xDD};
    const std::vector<BYTE> fromOne = kStale, fromTwo = WithCrc({0x02, 0x03, 0x04, 0x42, 0xAE, 0x99, 0x9A});
    const std::vector<BYTE> fromDevice{0x81, 0x07, 0x01, 0x02};
    auto send = [](LateAnswers::Peer p, std::vector<BYTE> r) { return Step{Step::Send, p, r, {}, 300}; };
    auto giveUp = [](LateAnswers::Peer p) { return Step{Step::GiveUp, p, {}, {}, 300}; };
    auto tick = [](DWORD ms) { return Step{Step::Tick, {}, {}, {}, ms}; };
    auto frame = [](LateAnswers::Peer own, std::vector<BYTE> r, std::vector<BYTE> f) { return Step{Step::Frame, own, r, f}; };
    auto settle = [](LateAnswers::Peer p, std::vector<BYTE> r) { return Step{Step::Settle, p, r}; };
    auto await = [](LateAnswers::Peer p, std::vector<BYTE> r, bool last) { return Step{Step::Await, p, r, {}, 0, last}; };
    const std::vector<Step> script = {
        send(one, a), tick(300), giveUp(one), tick(150), settle(one, a), send(one, a), tick(300), giveUp(one),
        // Sensor 2 asked while sensor 1 owes: its late frame is skipped.
        send(two, c), frame(two, c, fromOne), tick(100), frame(two, c, fromTwo),
        // B waits for what sensor 1, now heard and slow, owes to A.
        await(one, b, false), settle(one, b), send(one, b), await(one, b, false), tick(400), frame(one, b, fromOne),
        // An answer of the slow sensor lost; an adapter's device between.
        send(one, b), tick(300), giveUp(one), send(device, d), tick(50), frame(device, d, fromDevice),
        // A waits for the lost answer as long as it is expected, and the
        // frame that comes pays it, never taken for A.
        settle(one, a), send(one, a), await(one, a, true), frame(one, a, fromOne),
        // A reply cut off at the time-out, its rest waited for.
        Step{Step::Cut, one, {}, std::vector<BYTE>(fromOne.begin(), fromOne.begin() + 5)}, tick(300), giveUp(one), settle(one, b),
        // Sensor 2, prompt, refuses a reply: its own may follow it.
        send(two, c), tick(100), Step{Step::Refuse, two, {}, {}, 300}, settle(two, c), send(two, c), tick(3000), await(two, c, true),
        tick(31000), await(one, a, false), settle(one, b)};
    auto play = [&](int split, bool killed) {
        testsupport::ScopedVirtualClock clock;
        const ULONGLONG start = GetTickCount64();
        port = ScriptedPort();
        port.clock = &*clock;
        // What the line brings while the link waits: the answer sensor 1
        // owes for A, and the rest of the reply cut off.
        port.onTheWay = {{start + 1600, fromOne}, {start + 6000, std::vector<BYTE>(fromOne.begin() + 5, fromOne.end())}};
        std::filesystem::remove(root.Path() / "ports" / "COM5.owed");
        OwedFile file(L"COM5");
        std::vector<std::string> decided;
        auto first = std::make_unique<LateAnswers>();
        first->Open(split < 0 ? nullptr : &file);
        LateAnswers* now = first.get();
        LateAnswers second;
        for (int i = 0; i < static_cast<int>(script.size()); ++i) {
            if (i == split) {
                if (!killed) {
                    port.stopped = true;
                    first->Close(port);
                    port.stopped = false;
                }
                first.reset();
                second.Open(&file);
                now = &second;
            }
            decided.push_back(Decide(*now, port, script[static_cast<std::size_t>(i)], *clock));
        }
        return decided;
    };
    const std::vector<std::string> whole = play(-1, false);
    // The script does what it is meant to.
    EXPECT_EQ(whole[9], "skip");
    EXPECT_EQ(whole[11], "take");
    EXPECT_EQ(whole[13], "dropped 9 in 750");
    EXPECT_EQ(whole[17], "take late");
    EXPECT_EQ(whole[27], "skip");
    for (int split = 0; split <= static_cast<int>(script.size()); ++split) {
        SCOPED_TRACE("split before step " + std::to_string(split));
        const std::vector<std::string> stopped = play(split, false);
        for (std::size_t i = 0; i < whole.size(); ++i)
            EXPECT_EQ(stopped[i], whole[i]) << "step " << i;
        const std::vector<std::string> killed = play(split, true);
        for (std::size_t i = 0; i < whole.size(); ++i)
            if (killed[i].rfind("take", 0) == 0) {
                EXPECT_EQ(whole[i].substr(0, 4), "take") << "step " << i;
            }
    }
}

// The same count on the radio adapter's link: every request carried in an
// adapter frame owes one framed answer, and every whole frame of its device
// pays one, taken, skipped, dropped or refused. Devices 1 and 2 are
// reached at Modbus addresses 1 and 2.
class OwedFramedAnswers : public OwedAnswers {
protected:
    OwedFramedAnswers()
    {
        core.connectionType = 20;
        DeviceTableEntry one, two;
        one.deviceByte = one.modbusAddress = 1;
        two.deviceByte = two.modbusAddress = 2;
        core.busMap = {one, two};
    }
    LONG ReadOf(BYTE device, WORD start, LONG attempts)
    {
        registers = CBinaryData();
        return transfer.Run(adapter, {false, 3, device, start, 2, nullptr}, &registers, attempts, false).code;
    }
};

// 700 ms: the retry takes the first attempt's answer; its own is still
// owed, and B's request waits it out and drops it. And 1000 ms: all three
// attempts of A give up, and the answers of two of them are still to come
// when A fails; B waits for both.
TEST_F(OwedFramedAnswers, ARetryThatTookAnEarlierAttemptsAnswerStillOwesItsOwn)
{
    Answers(700, Framed(1, kRead), 2);
    Answers(700, Framed(1, kStale), 2);
    EXPECT_EQ(ReadOf(1, 0x1005, 3), 0);
    EXPECT_EQ(Values(), ValuesOfA());
    EXPECT_EQ(port.written.size(), 2u);
    EXPECT_EQ(ReadOf(1, 0x2000, 3), 0);
    EXPECT_EQ(Values(), ValuesOfB());
}

TEST_F(OwedFramedAnswers, TheAnswersOfTwoRequestsStillToComeAreWaitedFor)
{
    Answers(1000, Framed(1, kRead), 3);
    Answers(0, Framed(1, kStale), 1);
    EXPECT_EQ(ReadOf(1, 0x1005, 3), 0);
    EXPECT_EQ(Values(), ValuesOfA());
    EXPECT_EQ(ReadOf(1, 0x2000, 3), 0);
    EXPECT_EQ(Values(), ValuesOfB());
    EXPECT_TRUE(port.onTheWay.empty());
    EXPECT_EQ(late.Close(port), 0u);
}

// A device never heard before whose answer comes 1900 ms after the first
// attempt, after the last attempt's time-out: the last attempt listens as
// long as an answer is awaited and takes it (the same request's answer),
// said once as the device's slowness, as on the serial line. The answers of
// the other two requests, which the device never sends, stay owed: it came
// late.
TEST_F(OwedFramedAnswers, ADeviceNeverHeardThatAnswersWhileTheLastAttemptListensIsReadAndSaidSlow)
{
    int said = 0;
    late.OnTakenLate([&] { ++said; });
    Answers(1900, Framed(1, kRead), 1);
    Answers(0, {}, 2);
    EXPECT_EQ(ReadOf(1, 0x1005, 3), 0);
    EXPECT_EQ(Values(), ValuesOfA());
    EXPECT_EQ(said, 1);
    EXPECT_EQ(port.written.size(), 3u);
    EXPECT_TRUE(port.onTheWay.empty());
    EXPECT_TRUE(late.Owes(LateAnswers::Peer{true, {0x81, 1}}));
}

// Device 1's answer comes 800 ms after its request, long after its
// attempt's window: device 2, asked meanwhile, skips that frame and takes
// its own behind it.
TEST_F(OwedFramedAnswers, ALateFrameOfADeviceThatOwesIsSkippedByAnotherDevicesRequest)
{
    const std::vector<BYTE> fromTwo = WithCrc({0x02, 0x03, 0x04, 0x42, 0xAE, 0x99, 0x9A});
    const ULONGLONG start = GetTickCount64();
    port.answers = {{}};
    EXPECT_EQ(ReadOf(1, 0x1005, 1), 13);
    clock->Advance(400);
    port.onTheWay = {{start + 800, Framed(1, kRead)}, {start + 900, Framed(2, fromTwo)}};
    port.answers = {{}};
    EXPECT_EQ(ReadOf(2, 0x1005, 1), 0) << "device 1's answer is not taken for device 2's";
    EXPECT_EQ(Values(), ValuesOfB());
    EXPECT_FALSE(late.Owes(LateAnswers::Peer{true, {0x81, 1}}));
}

// A frame cut off at the time-out (its first 6 bytes in time, the rest
// 700 ms later, up to its closing flag): the next request waits for just
// its rest, then goes out. And a late frame that came between two requests
// to other devices pays before the input is purged: nothing is waited for
// it afterwards.
TEST_F(OwedFramedAnswers, AFrameCutOffIsWaitedForUntilItsRestCame)
{
    const std::vector<BYTE> whole = Framed(1, kRead);
    const ULONGLONG start = GetTickCount64();
    port.onTheWay = {{start + 200, std::vector<BYTE>(whole.begin(), whole.begin() + 6)},
                     {start + 900, std::vector<BYTE>(whole.begin() + 6, whole.end())}};
    port.lastOnTheWay = start + 900;
    port.slowAnswers = {{0, {}}, {0, Framed(1, kStale)}};
    EXPECT_EQ(ReadOf(1, 0x1005, 1), 13);
    EXPECT_EQ(ReadOf(1, 0x2000, 1), 0);
    EXPECT_EQ(Values(), ValuesOfB());
    EXPECT_EQ(GetTickCount64() - start, 900u + port.gap) << "B's request went out once the rest came";
}

TEST_F(OwedFramedAnswers, AFrameThatCameBetweenTwoRequestsPaysBeforeTheInputIsPurged)
{
    port.answers = {{}};
    EXPECT_EQ(ReadOf(1, 0x1005, 1), 13);
    clock->Advance(1000);
    port.input = Framed(1, kRead);
    port.answers = {Framed(2, WithCrc({0x02, 0x03, 0x04, 0x42, 0xAE, 0x99, 0x9A}))};
    EXPECT_EQ(ReadOf(2, 0x1005, 1), 0);
    EXPECT_FALSE(late.Owes(LateAnswers::Peer{true, {0x81, 1}}));
}

// The same on the adapter's link: a frame that begins only while the last
// attempt listens past its time-out, and is still open when that listening
// ends, says the device slow.
TEST_F(OwedFramedAnswers, AFrameBegunOnlyWhileTheLastAttemptListensSaysTheDeviceSlowThoughItStayedOpen)
{
    port.slowAnswers = {{1500, Unclosed(Framed(1, kRead))}, {0, {}}, {0, {}}};
    EXPECT_EQ(ReadOf(1, 0x1005, 3), CommandResult::Late);
    EXPECT_EQ(Values(), std::vector<BYTE>(4, 0));
}

// An adapter command's last attempt (the one that signals its failure)
// listens as long as an answer is awaited: an answer 700 ms late is taken
// and says the adapter slow; after it, one later than that listening fails
// as the adapter's slowness, not its silence.
TEST_F(OwedFramedAnswers, AnAdapterCommandsLastAttemptListensAndSaysTheAdapterSlow)
{
    int said = 0;
    late.OnTakenLate([&] { ++said; });
    Answers(0, Frame({0xE8, 0x01, 0x50}), 1);
    Answers(700, Frame({0xE8, 0x01, 0x50}), 1);
    Answers(2500, Frame({0xE8, 0x01, 0x10}), 1);
    CBinaryData data;
    EXPECT_TRUE(framing.Exchange({0x68, 0x01, 0x50}, data, 0x68, 0x01, 300, true).Succeeded());
    EXPECT_FALSE(framing.TookLate());
    EXPECT_TRUE(framing.Exchange({0x68, 0x01, 0x50}, data, 0x68, 0x01, 300, true).Succeeded());
    EXPECT_TRUE(framing.TookLate());
    EXPECT_EQ(said, 1);
    EXPECT_EQ(framing.Exchange({0x68, 0x01, 0x10}, data, 0x68, 0x01, 300, true).code, CommandResult::Late);
}

// The adapter's error reply names only its command, not the device: it
// pays the answer its request owes, so the next command to that device
// goes out at once.
TEST_F(OwedFramedAnswers, AnAdaptersErrorReplyPaysItsRequestsAnswer)
{
    port.answers = {Frame({0xEF, 0x04}), Frame({0xE8, 0x01, 0x10})};
    CBinaryData data;
    EXPECT_EQ(framing.Exchange({0x68, 0x01, 0x50}, data, 0x68, 0x01, 300, true).text.str(), L"##ProtocolFunctionResponse7E05");
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(framing.Exchange({0x68, 0x01, 0x10}, data, 0x68, 0x01, 300, true).Succeeded());
    EXPECT_LT(GetTickCount64() - start, 300u) << "nothing owed is waited for";
}

// An adapter's link commands: the close of a radio link (0x68 1 0x10) right
// after its opening (0x68 1 0x50), whose answer comes 3000 ms late (after
// the opening gave up), never takes the opening's answer for its own (their
// replies name the command and the device only): it pays what the opening
// owes and is skipped, and the close takes its own answer behind it.
TEST_F(OwedFramedAnswers, ALinkCommandTakesNoLateAnswerOfTheOneBefore)
{
    Answers(3000, Frame({0xE8, 0x01, 0x50}), 1);
    Answers(700, Frame({0xE8, 0x01, 0x10}), 1);
    CBinaryData opened;
    EXPECT_FALSE(framing.Exchange({0x68, 0x01, 0x50}, opened, 0x68, 0x01, 300, true).Succeeded());
    CBinaryData closed;
    const CommandResult close = framing.Exchange({0x68, 0x01, 0x10}, closed, 0x68, 0x01, 300, true);
    EXPECT_TRUE(close.Succeeded());
    EXPECT_EQ(BytesOf(closed), (std::vector<BYTE>{0x10}));
}

TEST_F(Transfer, AFailedReadEndsARawReplyButAFramedOneIsReadOn)
{
    // A raw reply is lost with the read that failed: no reply, and no wait:
    // it pays the answer that attempt owed, dropped before the next one.
    port.answers = {kRead, kRead, kRead};
    port.failingReadsPerRequest = 1;
    CommandResult r = Run(false);
    EXPECT_EQ(r.code, 13);
    EXPECT_EQ(r.text.str(), L"##ProtocolFunctionRead04");
    EXPECT_EQ(port.written.size(), 3u);
    EXPECT_EQ(port.waited, 0u);

    // A framed reply is read to its end, and the failed read still fails it.
    core.connectionType = 20;
    port = ScriptedPort();
    port.answers.assign(3, Framed(0x01, kRead));
    port.failingReadsPerRequest = 2;
    r = Run(false);
    EXPECT_EQ(r.code, 13);
    EXPECT_EQ(r.text.str(), L"##ProtocolFunctionResponse7E01");
    EXPECT_EQ(port.written.size(), 3u);
    EXPECT_TRUE(port.input.empty());
    EXPECT_EQ(Signals(), 1u);
}

TEST_F(Transfer, NothingIsSentOnAClosedPortBeyondTheModbusLimitsOrOnceToldToStop)
{
    port.open = false;
    CommandResult r = Run(false);
    EXPECT_EQ(r.code, 11);
    EXPECT_EQ(r.text.str(), L"##ProtocolFunctionRead01");
    port.open = true;
    const CBinaryData data;
    for (const auto& [request, code] : {std::pair<ModbusTransfer::Request, LONG>{{false, 3, 1, 0, 126, nullptr}, 23},
                                        {{false, 3, 1, 0xFFFF, 2, nullptr}, 22},
                                        {{true, 16, 1, 0, 1, &data}, 23}}) {
        CBinaryData out;
        EXPECT_EQ(transfer.Run(rtu, request, request.write ? nullptr : &out, 3, false).code, code);
    }
    EXPECT_TRUE(port.written.empty());
    EXPECT_EQ(Signals(), 4u);
    // Nor once the command is told to stop, on the serial line or behind
    // an adapter, whatever answers the port would give.
    port.stopped = true;
    for (const LONG type : {10, 20, 30}) {
        SCOPED_TRACE(type);
        core.connectionType = type;
        port.written.clear();
        port.answers = {{0x01, 0x03, 0x04, 0x00, 0x03, 0xBE, 0xEF}};
        EXPECT_FALSE(Run(false).Succeeded());
        EXPECT_TRUE(port.written.empty());
    }
}

} // namespace
