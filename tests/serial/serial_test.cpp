// Serial ports on pseudo-terminals: opening, line settings, time-outs,
// purge and a vanished peer. The test holds the near end of the line.
#include "platform/serial/backgroundloop.h"
#include "platform/serial/portmap.h"
#include "platform/serial/pseudoterminal.h"
#include "platform/serial/serial.h"
#include "tests/support/heldup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

constexpr unsigned kPort = 7;
const wchar_t* const kName = L"\\\\.\\COM7";

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Open());
        platform::MapComPort(kPort, peer.Path());
    }
    void TearDown() override
    {
        if (port != INVALID_HANDLE_VALUE)
            CloseHandle(port);
        platform::UnmapComPort(kPort);
    }
    HANDLE OpenPort(const wchar_t* name = kName)
    {
        return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    void SetReadTimeout(DWORD constant)
    {
        COMMTIMEOUTS t{};
        ASSERT_TRUE(GetCommTimeouts(port, &t));
        t.ReadIntervalTimeout = 0;
        t.ReadTotalTimeoutMultiplier = 0;
        t.ReadTotalTimeoutConstant = constant;
        ASSERT_TRUE(SetCommTimeouts(port, &t));
    }
    std::vector<std::uint8_t> PeerReads(int timeoutMs = 200)
    {
        std::vector<std::uint8_t> all;
        std::uint8_t buffer[256];
        int n;
        while ((n = peer.Read(buffer, sizeof buffer, timeoutMs)) > 0)
            all.insert(all.end(), buffer, buffer + n);
        return all;
    }

    platform::PseudoTerminal peer;
    HANDLE port = INVALID_HANDLE_VALUE;
};

TEST_F(SerialPortTest, OpensByBothNameFormsExclusivelyAndFailsAtOnceForMissingPorts)
{
    port = OpenPort(L"\\\\.\\com7");
    ASSERT_NE(port, INVALID_HANDLE_VALUE);

    // A second open of the same line, under any of its names, is refused.
    EXPECT_EQ(OpenPort(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    platform::MapComPort(8, peer.Path());
    EXPECT_EQ(OpenPort(L"COM8"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    platform::serial::LineSettings s;
    ASSERT_TRUE(platform::serial::DescribeLineSettings(port, s));
    EXPECT_TRUE(s.exclusive);

    ASSERT_TRUE(CloseHandle(port));
    port = OpenPort(L"COM8");
    EXPECT_NE(port, INVALID_HANDLE_VALUE) << "closing releases the line";
    platform::UnmapComPort(8);

    // Probing every port name must be quick: absent ports fail at once, not
    // after a wait of their own (a tenth of a second each would show), with
    // room for a loaded machine.
    auto start = Clock::now();
    const testsupport::HeldUp heldUp; // what a loaded machine adds
    for (unsigned n : {0u, 9u, 200u, 256u, 257u}) {
        std::wstring name = L"\\\\.\\COM" + std::to_wstring(n);
        EXPECT_EQ(OpenPort(name.c_str()), INVALID_HANDLE_VALUE) << n;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << n;
    }
    platform::MapComPort(9, "/dev/pts/does-not-exist");
    EXPECT_EQ(OpenPort(L"\\\\.\\COM9"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    platform::MapComPort(9, "/dev/null"); // not a serial line
    EXPECT_EQ(OpenPort(L"\\\\.\\COM9"), INVALID_HANDLE_VALUE);
    platform::UnmapComPort(9);
    EXPECT_LT(MsSince(start) - heldUp.Ms(), 500);
}

TEST_F(SerialPortTest, AppliesLineSettingsAndReportsThem)
{
    port = OpenPort();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    // A pseudo-terminal carries 8 data bits without parity only: other
    // framings are refused, as anything the line cannot take.
    struct Case {
        DWORD baud;
        BYTE size, parity, stop;
        bool applies;
        int stopBits;
    } cases[] = {
        {19200, 8, NOPARITY, TWOSTOPBITS, true, 2}, {38400, 8, NOPARITY, ONESTOPBIT, true, 1},
        {115200, 8, NOPARITY, ONESTOPBIT, true, 1}, {1200, 8, NOPARITY, TWOSTOPBITS, true, 2},
        {9600, 7, EVENPARITY, ONESTOPBIT, false, 0}, {57600, 8, ODDPARITY, TWOSTOPBITS, false, 0},
        {4800, 8, MARKPARITY, ONESTOPBIT, false, 0}, {2400, 5, NOPARITY, ONESTOPBIT, false, 0},
    };
    DWORD lastBaud = 0;
    int lastStop = 0;
    for (const auto& c : cases) {
        DCB dcb{};
        ASSERT_TRUE(GetCommState(port, &dcb));
        dcb.BaudRate = c.baud;
        dcb.ByteSize = c.size;
        dcb.Parity = c.parity;
        dcb.StopBits = c.stop;
        EXPECT_EQ(SetCommState(port, &dcb), c.applies ? TRUE : FALSE) << c.baud;
        if (c.applies) {
            lastBaud = c.baud;
            lastStop = c.stopBits;
        } else {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        }

        platform::serial::LineSettings s;
        ASSERT_TRUE(platform::serial::DescribeLineSettings(port, s));
        EXPECT_EQ(s.baudRate, lastBaud) << c.baud;
        EXPECT_EQ(s.stopBits, lastStop) << c.baud;
        EXPECT_EQ(s.byteSize, 8);
        EXPECT_EQ(s.parity, 'N');
        EXPECT_TRUE(s.raw);
        EXPECT_TRUE(s.receiverOn);
        EXPECT_TRUE(s.ignoresModemLines);
        EXPECT_FALSE(s.hardwareFlowControl);
        EXPECT_FALSE(s.softwareFlowControl);

        DCB back{};
        ASSERT_TRUE(GetCommState(port, &back));
        EXPECT_EQ(back.BaudRate, lastBaud);
        EXPECT_EQ(back.ByteSize, 8);
        EXPECT_EQ(back.Parity, NOPARITY);
        EXPECT_EQ(back.StopBits, lastStop == 2 ? TWOSTOPBITS : ONESTOPBIT);
        EXPECT_EQ(back.fBinary, 1u);
    }
}

TEST_F(SerialPortTest, RefusesWhatItCannotApplyAndAppliesNothingThen)
{
    port = OpenPort();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    DCB good{};
    ASSERT_TRUE(GetCommState(port, &good));
    good.BaudRate = 19200;
    good.ByteSize = 8;
    good.Parity = NOPARITY;
    good.StopBits = TWOSTOPBITS;
    ASSERT_TRUE(SetCommState(port, &good));

    struct Case {
        const char* what;
        void (*spoil)(DCB&);
        // Why, as OpenProblem says it of a port asked for the rate, parity,
        // data bits and stop bits ("" where it asks for none of them).
        const char* why;
    } cases[] = {
        {"rate 14400", [](DCB& d) { d.BaudRate = 14400; }, "it takes no rate of 14400 bit/s, only 1200 to 115200"},
        {"rate 921600", [](DCB& d) { d.BaudRate = 921600; }, "it takes no rate of 921600 bit/s, only 1200 to 115200"},
        {"4 data bits", [](DCB& d) { d.ByteSize = 4; }, "it takes no 4 data bits, only 5 to 8"},
        {"9 data bits", [](DCB& d) { d.ByteSize = 9; }, "it takes no 9 data bits, only 5 to 8"},
        {"parity 5", [](DCB& d) { d.Parity = 5; }, "it takes no parity numbered 5"},
        {"1.5 stop bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }, "it takes no 1.5 stop bits, only 1 or 2"},
        {"DTR handshake", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }, ""},
        {"RTS toggle", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }, ""},
        {"text mode", [](DCB& d) { d.fBinary = 0; }, ""},
    };
    for (const auto& c : cases) {
        DCB bad = good;
        bad.BaudRate = 9600; // valid changes that must not be applied either
        bad.StopBits = ONESTOPBIT;
        c.spoil(bad);
        EXPECT_FALSE(SetCommState(port, &bad)) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
        DCB now{};
        ASSERT_TRUE(GetCommState(port, &now));
        EXPECT_EQ(now.StopBits, TWOSTOPBITS) << c.what;
        EXPECT_EQ(now.BaudRate, 19200u) << c.what;
    }
    EXPECT_FALSE(SetCommState(port, nullptr));
    EXPECT_FALSE(SetCommState(INVALID_HANDLE_VALUE, &good));

    // The same in words, for a person; settings it takes say nothing.
    ASSERT_TRUE(CloseHandle(port));
    port = INVALID_HANDLE_VALUE;
    EXPECT_EQ(platform::serial::OpenProblem(peer.Path(), &good), "");
    for (const auto& c : cases) {
        DCB bad = good;
        c.spoil(bad);
        if (*c.why) {
            EXPECT_EQ(platform::serial::OpenProblem(peer.Path(), &bad), c.why) << c.what;
        }
    }
    // A pseudo-terminal keeps no parity: refused by the device, not by us.
    DCB even = good;
    even.Parity = EVENPARITY;
    EXPECT_NE(platform::serial::OpenProblem(peer.Path(), &even), "");
}

TEST_F(SerialPortTest, ReadReturnsWhenAllBytesCameOrTheTotalTimeOutPassed)
{
    port = OpenPort();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    // Long enough that a loaded machine's delays do not blur an early
    // return with one at the time-out, or one at the time-out with one at
    // twice that.
    SetReadTimeout(1000);
    COMMTIMEOUTS back{};
    ASSERT_TRUE(GetCommTimeouts(port, &back));
    EXPECT_EQ(back.ReadTotalTimeoutConstant, 1000u);

    struct Case {
        int sent;
        DWORD asked;
        bool early; // returns before the time-out
    } cases[] = {{8, 8, true}, {12, 8, true}, {3, 8, false}, {0, 8, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(PurgeComm(port, PURGE_RXCLEAR));
        std::vector<std::uint8_t> data(static_cast<std::size_t>(c.sent));
        for (int i = 0; i < c.sent; ++i)
            data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xA0 + i);
        ASSERT_TRUE(peer.Write(data.data(), data.size()));
        std::uint8_t buffer[16] = {};
        DWORD got = 99;
        auto start = Clock::now();
        const testsupport::HeldUp heldUp; // what a loaded machine adds
        EXPECT_TRUE(ReadFile(port, buffer, c.asked, &got, nullptr)) << c.sent;
        long long ms = MsSince(start);
        EXPECT_EQ(got, std::min<DWORD>(c.asked, static_cast<DWORD>(c.sent))) << c.sent;
        for (DWORD i = 0; i < got; ++i)
            EXPECT_EQ(buffer[i], 0xA0 + i);
        if (c.early)
            EXPECT_LT(ms - heldUp.Ms(), 500) << c.sent;
        else {
            EXPECT_GE(ms, 990) << c.sent;
            EXPECT_LT(ms - heldUp.Ms(), 1700) << c.sent;
        }
    }
}

TEST_F(SerialPortTest, ReadWaitsForEveryByteWhenTheyComeInPieces)
{
    port = OpenPort();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    SetReadTimeout(2000);
    const std::uint8_t first[] = {1, 2, 3}, second[] = {4, 5};
    ASSERT_TRUE(peer.Write(first, sizeof first));
    // The second piece comes while the read waits.
    std::uint8_t buffer[5] = {};
    DWORD got = 0;
    auto start = Clock::now();
    const testsupport::HeldUp heldUp; // what a loaded machine adds
    platform::BackgroundLoop late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        peer.Write(second, sizeof second);
        return false;
    });
    EXPECT_TRUE(ReadFile(port, buffer, 5, &got, nullptr));
    EXPECT_EQ(got, 5u);
    EXPECT_LT(MsSince(start) - heldUp.Ms(), 1000); // not the time-out
    EXPECT_EQ(buffer[4], 5);
}

TEST_F(SerialPortTest, PurgeDropsUnreadInputAndNeverCutsAWrittenFrame)
{
    port = OpenPort();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    SetReadTimeout(100);
    const std::uint8_t stale[] = {0x55, 0x66, 0x77};
    ASSERT_TRUE(peer.Write(stale, sizeof stale));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR));
    std::uint8_t buffer[4];
    DWORD got = 9;
    EXPECT_TRUE(ReadFile(port, buffer, 3, &got, nullptr));
    EXPECT_EQ(got, 0u);

    // WriteFile returns once the frame is on the line, so a purge right after
    // it leaves the frame whole.
    std::vector<std::uint8_t> frame(200);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(port, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr));
    EXPECT_EQ(written, frame.size());
    ASSERT_TRUE(PurgeComm(port, PURGE_TXCLEAR | PURGE_TXABORT | PURGE_RXABORT));
    EXPECT_EQ(PeerReads(), frame);

    EXPECT_FALSE(PurgeComm(port, 0x100));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The wait for a line's silence between frames: finer than a millisecond,
// a byte there or arriving in time counts, and nothing is taken from the
// input. A pseudo-terminal has no latency of its own.
TEST_F(SerialPortTest, InputWithinWaitsInMicrosecondsAndTakesNothing)
{
    port = OpenPort();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::serial::InputLatency(port), 0u);
    auto start = Clock::now();
    EXPECT_FALSE(platform::serial::InputWithin(port, 1500));
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    EXPECT_GE(waited, 1500);

    const std::uint8_t byte[] = {0x5A};
    platform::BackgroundLoop late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        peer.Write(byte, sizeof byte);
        return false;
    });
    EXPECT_TRUE(platform::serial::InputWithin(port, 2'000'000));
    EXPECT_TRUE(platform::serial::InputWithin(port, 0)); // still there
    SetReadTimeout(100);
    std::uint8_t buffer[2] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(port, buffer, 2, &got, nullptr));
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buffer[0], 0x5A);

    EXPECT_FALSE(platform::serial::InputWithin(INVALID_HANDLE_VALUE, 10));
}

TEST_F(SerialPortTest, AVanishedPeerFailsCallsWithoutSpinning)
{
    port = OpenPort();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    SetReadTimeout(200);
    const std::uint8_t last[] = {0x42};
    ASSERT_TRUE(peer.Write(last, 1));
    std::uint8_t buffer[4];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(port, buffer, 4, &got, nullptr));
    EXPECT_EQ(got, 1u);
    peer.Close();

    // Reads fail, each only after its time-out: a caller reading in a loop
    // until its deadline does not spin.
    for (int i = 0; i < 2; ++i) {
        auto start = Clock::now();
        EXPECT_FALSE(ReadFile(port, buffer, 4, &got, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
        EXPECT_EQ(got, 0u);
        EXPECT_GE(MsSince(start), 180);
    }
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(port, last, 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_TRUE(CloseHandle(port));
    port = INVALID_HANDLE_VALUE;
}

// A port kept for a line that is gone may name another program's terminal
// now (a pseudo-terminal's number given again), and the port list opens
// every port kept: the open may make the line raw, the close puts back what
// it found, so that terminal still echoes and still takes Ctrl-C.
TEST(SerialPortSettings, AClosedPortLeavesTheLineAsItWasFound)
{
    int master = -1, slave = -1;
    char name[128] = {};
    // A terminal as a login has it.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    ASSERT_NE(before.c_lflag & (ECHO | ICANON | ISIG), 0u);
    platform::MapComPort(43, name);
    HANDLE port = CreateFileW(L"\\\\.\\COM43", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    termios open{};
    ASSERT_EQ(::tcgetattr(slave, &open), 0);
    EXPECT_EQ(open.c_lflag & (ECHO | ICANON | ISIG), 0u) << "a port is a raw line while it is open";
    EXPECT_TRUE(CloseHandle(port));
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    platform::UnmapComPort(43);
    ::close(slave);
    ::close(master);
}

TEST(PortMap, InProcessMappingOverridesTheEnvironment)
{
    ASSERT_EQ(::setenv("ZELDTM_COM41", "/dev/ttyS4", 1), 0);
    EXPECT_EQ(platform::ResolveComPort(41), "/dev/ttyS4");
    platform::MapComPort(41, "/dev/pts/99");
    EXPECT_EQ(platform::ResolveComPort(41), "/dev/pts/99");
    auto mapped = platform::MappedComPorts();
    EXPECT_EQ(std::count(mapped.begin(), mapped.end(), 41u), 1);
    platform::UnmapComPort(41);
    EXPECT_EQ(platform::ResolveComPort(41), "/dev/ttyS4");
    ::unsetenv("ZELDTM_COM41");
    EXPECT_FALSE(platform::ResolveComPort(41));
    EXPECT_FALSE(platform::ResolveComPort(0));
    EXPECT_FALSE(platform::ResolveComPort(257));

    struct Name {
        const wchar_t* text;
        unsigned n;
    } names[] = {{L"COM1", 1},         {L"\\\\.\\COM12", 12}, {L"com256", 256}, {L"COM257", 0},
                 {L"COM0", 0},         {L"COM", 0},           {L"COM1x", 0},    {L"COMMENTS.TXT", 0},
                 {L"\\\\.\\LPT1", 0},  {L"COM-1", 0}};
    for (const auto& n : names)
        EXPECT_EQ(platform::ParseComPortName(n.text), n.n);
}

} // namespace
