// The simulator on a real line: a COM port of the platform layer mapped to
// its pseudo-terminal, the zelsim program, and mbpoll as an independent
// Modbus master.
#include "sim/AdapterFraming.h"
#include "sim/SimHarness.h"

#include "platform/base/process.h"
#include "platform/serial/pseudoterminal.h"
#include "platform/serial/serial.h"
#include "tests/support/heldup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using sim::Bytes;
using Clock = std::chrono::steady_clock;

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

long long MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A character frame: data bits, parity and stop bits as a DCB has them.
struct CharacterFrame {
    BYTE dataBits = 8;
    BYTE parity = NOPARITY;
    BYTE stopBits = TWOSTOPBITS;
};

// The communication DTM's way with the port: open "\\.\COMn", set the line
// and the read time-out, then purge, write a request and read the reply of
// the expected length.
class Client {
public:
    explicit Client(const std::wstring& name, DWORD readTimeout = 300, DWORD baudRate = 19200, CharacterFrame frame = {})
    {
        m_port = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (m_port == INVALID_HANDLE_VALUE)
            return;
        DCB dcb{};
        GetCommState(m_port, &dcb);
        dcb.BaudRate = baudRate;
        dcb.Parity = frame.parity;
        dcb.ByteSize = frame.dataBits;
        dcb.StopBits = frame.stopBits;
        m_ready = SetCommState(m_port, &dcb);
        COMMTIMEOUTS t{};
        GetCommTimeouts(m_port, &t);
        t.ReadIntervalTimeout = 0;
        t.ReadTotalTimeoutMultiplier = 0;
        t.ReadTotalTimeoutConstant = readTimeout;
        m_ready = m_ready && SetCommTimeouts(m_port, &t);
    }
    ~Client()
    {
        if (m_port != INVALID_HANDLE_VALUE)
            CloseHandle(m_port);
    }
    bool Ready() const { return m_ready; }

    Bytes Transact(const Bytes& request, DWORD replyLength)
    {
        PurgeComm(m_port, PURGE_RXCLEAR | PURGE_TXCLEAR);
        DWORD n = 0;
        if (!WriteFile(m_port, request.data(), static_cast<DWORD>(request.size()), &n, nullptr))
            return {};
        Bytes reply(replyLength);
        if (!ReadFile(m_port, reply.data(), replyLength, &n, nullptr))
            n = 0;
        reply.resize(n);
        return reply;
    }
    // Whatever comes back to the bytes, up to `atLeast` of them.
    Bytes Exchange(const Bytes& bytes, std::size_t atLeast)
    {
        PurgeComm(m_port, PURGE_RXCLEAR | PURGE_TXCLEAR);
        DWORD n = 0;
        if (!WriteFile(m_port, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr))
            return {};
        Bytes raw(atLeast);
        if (!ReadFile(m_port, raw.data(), static_cast<DWORD>(atLeast), &n, nullptr))
            n = 0;
        raw.resize(n);
        return raw;
    }
    // An adapter reply: bytes until the second 0x7E or the time-out.
    Bytes AdapterTransact(const Bytes& payload)
    {
        Bytes frame = sim::FrameAdapterPayload(payload);
        PurgeComm(m_port, PURGE_RXCLEAR | PURGE_TXCLEAR);
        DWORD n = 0;
        if (!WriteFile(m_port, frame.data(), static_cast<DWORD>(frame.size()), &n, nullptr))
            return {};
        Bytes raw;
        int flags = 0;
        while (flags < 2) {
            std::uint8_t b = 0;
            if (!ReadFile(m_port, &b, 1, &n, nullptr) || n == 0)
                break;
            raw.push_back(b);
            flags += b == 0x7E;
        }
        return raw;
    }

    bool Send(const Bytes& bytes)
    {
        DWORD n = 0;
        return WriteFile(m_port, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
    }
    // What has come, waiting up to `ms` for a first byte.
    Bytes Available(DWORD ms = 0)
    {
        COMMTIMEOUTS saved{};
        GetCommTimeouts(m_port, &saved);
        COMMTIMEOUTS now{};
        now.ReadIntervalTimeout = MAXDWORD;
        now.ReadTotalTimeoutMultiplier = ms ? MAXDWORD : 0;
        now.ReadTotalTimeoutConstant = ms;
        SetCommTimeouts(m_port, &now);
        Bytes bytes(256);
        DWORD n = 0;
        if (!ReadFile(m_port, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr))
            n = 0;
        bytes.resize(n);
        SetCommTimeouts(m_port, &saved);
        return bytes;
    }

private:
    HANDLE m_port = INVALID_HANDLE_VALUE;
    BOOL m_ready = FALSE;
};

Bytes Unstuff(const Bytes& raw)
{
    sim::AdapterFramer framer;
    framer.Add(raw.data(), raw.size());
    Bytes payload;
    framer.Next(payload);
    return payload;
}

TEST(SimulatorOnALine, AComPortMappedToItGetsModbusAnswers)
{
    sim::SimHarness harness;
    Client client(harness.PortName());
    ASSERT_TRUE(client.Ready());
    // Identification text: register 1032, 8 registers, address 1031.
    Bytes reply = client.Transact(sim::rtu::ReadRequest(1, 3, 1031, 8), 21);
    ASSERT_EQ(reply.size(), 21u);
    EXPECT_TRUE(sim::rtu::CrcValid(reply.data(), reply.size()));
    std::string text;
    for (int i = 0; i < 8; ++i) {
        text += static_cast<char>(reply[4 + 2 * i]); // low byte first
        text += static_cast<char>(reply[3 + 2 * i]);
    }
    EXPECT_EQ(text, "YVKUM-03-FW01.42");

    // A write lands in the store and in the write log, and reads back.
    harness.Sim().ClearWriteLog();
    reply = client.Transact(sim::rtu::WriteRequest(1, 4287, {0x000C, 0, 0x1234, 0}), 8);
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{1, 16, 0x10, 0xBF, 0, 4}));
    EXPECT_TRUE(sim::rtu::CrcValid(reply.data(), reply.size()));
    auto log = harness.Sim().WriteLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].reg, 4288u);
    EXPECT_EQ(log[0].count, 4);
    EXPECT_EQ(log[0].words, (std::vector<std::uint16_t>{0x000C, 0, 0x1234, 0}));
    // A wrong password for level A: the sensor grants U and the password
    // registers read 0.
    EXPECT_EQ(harness.Sim().Registers(1, 4288, 4), (std::vector<std::uint16_t>{0x0003, 0, 0, 0}));

    // A register set by the test is what the line reads.
    harness.Sim().SetRegisters(1, 2094, {0x0012, 0});
    reply = client.Transact(sim::rtu::ReadRequest(1, 3, 2093, 2), 9);
    ASSERT_EQ(reply.size(), 9u);
    EXPECT_EQ(reply[3], 0x00);
    EXPECT_EQ(reply[4], 0x12);
}

TEST(SimulatorOnALine, LineTimingCarriesBothDirectionsAtTheLinesCharacterFrame)
{
    sim::SimulatorOptions options;
    options.lineTiming = true;
    sim::SimHarness harness(options);
    struct Case {
        DWORD baud;
        CharacterFrame frame;
        long long bits; // start, data and stop bits
    } cases[] = {
        // (a pseudo-terminal takes no parity)
        {19200, {8, NOPARITY, TWOSTOPBITS}, 11},
        {9600, {8, NOPARITY, ONESTOPBIT}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baud << " baud, " << c.bits << " bits");
        auto client = std::make_unique<Client>(harness.PortName(), 1000, c.baud, c.frame);
        ASSERT_TRUE(client->Ready());
        for (int i = 0; i < 2; ++i) {
            auto start = Clock::now();
            Bytes reply = client->Transact(sim::rtu::ReadRequest(1, 3, 1031, 8), 21);
            auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
            ASSERT_EQ(reply.size(), 21u);
            EXPECT_TRUE(sim::rtu::CrcValid(reply.data(), reply.size()));
            // The request's 8 characters, the 3.5-character gap and the
            // reply's 21 characters; only a lower bound, since a loaded
            // machine may add any delay (and a client that sends late has
            // already waited out the gap after the previous reply).
            const long long characters10 = 80 + 35 + 210;
            const long long wire = characters10 * c.bits * 1'000'000 / (10LL * c.baud);
            EXPECT_GE(us, wire * 95 / 100);
        }
        // The port puts back the settings it found at its close; the
        // traffic went at the frame it had set.
        client.reset();
        EXPECT_EQ(harness.Sim().TrafficLine().baud, c.baud);
        EXPECT_EQ(harness.Sim().TrafficLine().characterBits, c.bits);
    }
}

// A reply's copy right behind it, or after a pause shorter than the gap
// between frames, is on the line as soon as the reply's last byte: a
// simulator held back there (here: stepped by the test, which then waits)
// never makes the copy a frame of its own.
TEST(SimulatorOnALine, ACopyRightBehindAReplyIsNeverAFrameApart)
{
    for (const char* fault : {"double", "double:1"}) {
        SCOPED_TRACE(fault);
        sim::SimulatorOptions options;
        options.lineTiming = true;
        options.faults = {*sim::ParseFault(fault)};
        sim::SimHarness harness(options);
        harness.Sim().Stop();
        // 1200 baud: 9.2 ms a character, a gap of 32 ms between frames;
        // each step writes the bytes whose time has come.
        Client client(harness.PortName(), 300, 1200);
        ASSERT_TRUE(client.Ready());
        ASSERT_TRUE(client.Send(sim::rtu::ReadRequest(1, 3, 2047, 2)));
        Bytes line;
        for (int step = 0; step < 1000 && line.size() < 9; ++step) {
            ASSERT_TRUE(harness.Sim().Step(5));
            const Bytes more = client.Available(3);
            line.insert(line.end(), more.begin(), more.end());
        }
        ASSERT_GE(line.size(), 9u);
        // The simulator held back right after the reply's last byte.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const Bytes held = client.Available();
        line.insert(line.end(), held.begin(), held.end());
        EXPECT_GT(line.size(), 9u) << "the reply's last byte went out alone";
        // Stepped on, the rest of the copy follows.
        for (int step = 0; step < 1000 && line.size() < 18; ++step) {
            ASSERT_TRUE(harness.Sim().Step(5));
            const Bytes more = client.Available();
            line.insert(line.end(), more.begin(), more.end());
        }
        ASSERT_EQ(line.size(), 18u);
        EXPECT_EQ(Bytes(line.begin(), line.begin() + 9), Bytes(line.begin() + 9, line.end()));
    }
}

TEST(SimulatorOnALine, FaultsShowOnTheWire)
{
    sim::SimHarness harness(sim::SimulatorOptions{{{"QJT-M", 1}, {"VQY-H", 2}}});
    // Room for the delayed reply below, and for a loaded machine.
    Client client(harness.PortName(), 1000);
    ASSERT_TRUE(client.Ready());
    const Bytes request = sim::rtu::ReadRequest(1, 3, 2047, 2);
    const Bytes good = client.Transact(request, 9);
    ASSERT_EQ(good.size(), 9u);

    struct Case {
        const char* fault;
        void (*check)(const Bytes& good, const Bytes& reply);
    } cases[] = {
        {"crc", [](const Bytes& g, const Bytes& r) {
             ASSERT_EQ(r.size(), 9u);
             EXPECT_TRUE(std::equal(g.begin(), g.end() - 2, r.begin()));
             EXPECT_FALSE(sim::rtu::CrcValid(r.data(), r.size()));
         }},
        {"no-answer", [](const Bytes&, const Bytes& r) { EXPECT_TRUE(r.empty()); }},
        {"wrong-address", [](const Bytes&, const Bytes& r) {
             ASSERT_EQ(r.size(), 9u);
             EXPECT_EQ(r[0], 2);
             EXPECT_TRUE(sim::rtu::CrcValid(r.data(), r.size()));
         }},
        {"exception:6", [](const Bytes&, const Bytes& r) {
             ASSERT_EQ(r.size(), 5u);
             EXPECT_EQ(r[1], 0x83);
             EXPECT_EQ(r[2], 6);
             EXPECT_TRUE(sim::rtu::CrcValid(r.data(), r.size()));
         }},
        {"garbage:5", [](const Bytes&, const Bytes& r) { EXPECT_EQ(r, sim::GarbageBytes(5)); }},
        {"short:4", [](const Bytes& g, const Bytes& r) { EXPECT_EQ(r, Bytes(g.begin(), g.begin() + 4)); }},
        {"no-answer@2", [](const Bytes& g, const Bytes& r) { EXPECT_EQ(r, g) << "the fault is for another sensor"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        auto once = sim::ParseFault(std::string(c.fault) + ",once");
        ASSERT_TRUE(once);
        harness.Sim().InjectFault(*once);
        c.check(good, client.Transact(request, 9));
        EXPECT_EQ(client.Transact(request, 9), good) << "a one-shot fault is gone after one reply";
    }

    // Persistent until cleared; a delay holds the reply back (long against
    // a loaded machine's delays, so that its end shows).
    harness.Sim().InjectFault(*sim::ParseFault("delay:600"));
    for (int i = 0; i < 2; ++i) {
        auto start = Clock::now();
        EXPECT_EQ(client.Transact(request, 9), good);
        EXPECT_GE(MsSince(start), 590);
    }
    harness.Sim().ClearFaults();
    auto start = Clock::now();
    const testsupport::HeldUp heldUp; // what a loaded machine adds
    EXPECT_EQ(client.Transact(request, 9), good);
    EXPECT_LT(MsSince(start) - heldUp.Ms(), 300);
}

// A fault that strikes the replies to one register leaves the others
// sound: a control character in a text, another sensor's answer, a reply
// sent twice (right behind, or held back until the next reply).
TEST(SimulatorOnALine, FaultsOfOneRegister)
{
    sim::SimHarness harness(sim::SimulatorOptions{{{"QJT-M", 1}, {"VQY-H", 2}}});
    Client client(harness.PortName(), 250);
    ASSERT_TRUE(client.Ready());
    const Bytes values = sim::rtu::ReadRequest(1, 3, 2047, 2);
    const Bytes text = sim::rtu::ReadRequest(1, 3, 1031, 8);
    const Bytes goodValues = client.Transact(values, 9);
    const Bytes goodText = client.Transact(text, 21);
    const Bytes theirValues = client.Transact(sim::rtu::ReadRequest(2, 3, 2047, 2), 9);
    ASSERT_EQ(goodValues.size(), 9u);
    ASSERT_EQ(goodText.size(), 21u);
    ASSERT_EQ(theirValues.size(), 9u);
    ASSERT_NE(goodValues, theirValues);

    harness.Sim().InjectFault(*sim::ParseFault("control-char:7,register=1032"));
    EXPECT_EQ(client.Transact(values, 9), goodValues) << "another register";
    Bytes reply = client.Transact(text, 21);
    ASSERT_EQ(reply.size(), 21u);
    EXPECT_TRUE(sim::rtu::CrcValid(reply.data(), reply.size()));
    std::size_t changed = 0;
    for (std::size_t i = 3; i < 19; ++i)
        if (reply[i] != goodText[i]) {
            ++changed;
            EXPECT_EQ(reply[i], 7);
        }
    EXPECT_EQ(changed, 1u);
    harness.Sim().ClearFaults();

    harness.Sim().InjectFault(*sim::ParseFault("other-device,register=2048"));
    EXPECT_EQ(client.Transact(text, 21), goodText) << "another register";
    EXPECT_EQ(client.Transact(values, 9), theirValues) << "the other sensor's answer, from its own address";
    harness.Sim().ClearFaults();

    harness.Sim().InjectFault(*sim::ParseFault("double,register=2048"));
    EXPECT_EQ(client.Transact(values, 18), goodValues + goodValues);
    harness.Sim().ClearFaults();

    // Held back longer than the next request takes: the copy comes in
    // front of the next reply.
    harness.Sim().InjectFault(*sim::ParseFault("double:2000,register=2048,once"));
    EXPECT_EQ(client.Transact(values, 9), goodValues);
    EXPECT_EQ(client.Transact(text, 30), goodValues + goodText);
    EXPECT_EQ(client.Transact(text, 21), goodText);
}

TEST(SimulatorOnALine, NoiseOnTheLineNeverStopsIt)
{
    sim::SimHarness harness;
    Client client(harness.PortName(), 300);
    ASSERT_TRUE(client.Ready());
    // Noise of every kind, in bursts, then a request: the request is answered.
    std::uint32_t x = 12345;
    for (int burst = 0; burst < 20; ++burst) {
        Bytes noise;
        for (int i = 0; i < 97; ++i) {
            x = x * 1103515245u + 12345u;
            noise.push_back(static_cast<std::uint8_t>(x >> 16));
        }
        client.Transact(noise, 0);
    }
    Bytes reply = client.Transact(sim::rtu::ReadRequest(1, 3, 1031, 8), 21);
    EXPECT_EQ(reply.size(), 21u);
    EXPECT_GT(harness.Sim().BytesDiscarded(), 0u);

    // A frame cut short, then silence, then a whole one.
    Bytes cut = sim::rtu::ReadRequest(1, 3, 1031, 8);
    cut.resize(5);
    EXPECT_TRUE(client.Transact(cut, 21).empty());
    EXPECT_EQ(client.Transact(sim::rtu::ReadRequest(1, 3, 1031, 8), 21).size(), 21u);
}

TEST(SimulatorOnALine, AddressZeroAndTheAddressRegister)
{
    sim::SimHarness harness(sim::SimulatorOptions{{{"VQY-H", 17}}});
    Client client(harness.PortName());
    ASSERT_TRUE(client.Ready());
    // The search: address 0, register 4096 holds the sensor's address.
    Bytes reply = client.Transact(sim::rtu::ReadRequest(0, 3, 4095, 2), 9);
    ASSERT_EQ(reply.size(), 9u);
    EXPECT_EQ(reply[4], 17);
    // Moving it to 23: the old address answers the write, the new one after.
    EXPECT_EQ(client.Transact(sim::rtu::WriteRequest(17, 4095, {23, 0}), 8).size(), 8u);
    EXPECT_TRUE(client.Transact(sim::rtu::ReadRequest(17, 3, 4095, 2), 9).empty());
    EXPECT_EQ(client.Transact(sim::rtu::ReadRequest(23, 3, 4095, 2), 9).size(), 9u);
    EXPECT_EQ(harness.Sim().SensorAddresses(), (std::vector<std::uint8_t>{23}));
}

TEST(SimulatorOnALine, AdapterAnswersItsCommandsAndCarriesModbus)
{
    sim::SimulatorOptions options{{{"YVK-M", 3}, {"QJT-M", 4}}, sim::AdapterKind::Zigbee};
    sim::SimHarness harness(options);
    Client client(harness.PortName(), 300);
    ASSERT_TRUE(client.Ready());
    const std::uint8_t d0 = sim::Adapter::DeviceByte(0), d1 = sim::Adapter::DeviceByte(1);

    Bytes list = Unstuff(client.AdapterTransact({0x40, 0x00}));
    EXPECT_EQ(list, (Bytes{0xC0, 0x00, d0, d1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Unstuff(client.AdapterTransact({0x62, d1})), (Bytes{0xE2, d1, 4}));
    EXPECT_EQ(Unstuff(client.AdapterTransact({0x64, d0})).size(), 10u);
    EXPECT_EQ(Unstuff(client.AdapterTransact({0x68, d0, 0x50})), (Bytes{0xE8, d0, 0x50}));
    EXPECT_EQ(client.AdapterTransact({0x48, 0x00}), (Bytes{0x7E, 0xC8, 0x10, 0x7E}));
    Bytes dongle = Unstuff(client.AdapterTransact({0x4A, 0x00, 0x0F}));
    ASSERT_GE(dongle.size(), 7u);
    EXPECT_EQ(dongle[2 + 4], 'S') << "the dongle of a Zigbee link";
    // Error replies are four bytes.
    EXPECT_EQ(client.AdapterTransact({0x55, 0x00}), (Bytes{0x7E, 0xDF, 0x00, 0x7E}));
    EXPECT_EQ(client.AdapterTransact({0x62, 0x7F}), (Bytes{0x7E, 0xEF, 0x03, 0x7E}));

    // A wrapped Modbus read reaches the device's sensor.
    Bytes rtuRequest = sim::rtu::ReadRequest(4, 3, 1031, 8);
    Bytes payload{0x01, d1};
    payload.insert(payload.end(), rtuRequest.begin(), rtuRequest.end());
    Bytes reply = Unstuff(client.AdapterTransact(payload));
    ASSERT_EQ(reply.size(), 2u + 21u);
    EXPECT_EQ(reply[0], 0x81);
    EXPECT_EQ(reply[1], d1);
    EXPECT_TRUE(sim::rtu::CrcValid(reply.data() + 2, 21));
    EXPECT_EQ(reply[2 + 4], 'Q');

    // A silent sensor leaves the adapter silent; a wrong CRC is inside.
    harness.Sim().InjectFault(*sim::ParseFault("no-answer,once"));
    EXPECT_TRUE(client.AdapterTransact(payload).empty());
    harness.Sim().InjectFault(*sim::ParseFault("crc,once"));
    reply = Unstuff(client.AdapterTransact(payload));
    ASSERT_EQ(reply.size(), 23u);
    EXPECT_FALSE(sim::rtu::CrcValid(reply.data() + 2, 21));
}

// A Bluetooth sensor answers on its own link at address 1, whatever its
// address in the simulator, and the adapter says so; a sensor behind the
// radio adapter answers at its own.
TEST(SimulatorOnALine, BluetoothSensorsAnswerAtTheirLinksAddress)
{
    sim::SimulatorOptions options{{{"VQY-H", 17}, {"YVK-H", 18}}, sim::AdapterKind::Bluetooth};
    sim::SimHarness harness(options);
    Client client(harness.PortName(), 300);
    ASSERT_TRUE(client.Ready());
    const std::uint8_t d1 = sim::Adapter::DeviceByte(1);
    EXPECT_EQ(Unstuff(client.AdapterTransact({0x62, d1})), (Bytes{0xE2, d1, 1}));
    auto read = [&](std::uint8_t address) {
        Bytes payload{0x01, d1};
        const Bytes rtuRequest = sim::rtu::ReadRequest(address, 3, 1031, 8);
        payload.insert(payload.end(), rtuRequest.begin(), rtuRequest.end());
        return Unstuff(client.AdapterTransact(payload));
    };
    const Bytes reply = read(1);
    ASSERT_EQ(reply.size(), 2u + 21u);
    EXPECT_EQ(reply[2], 1);
    EXPECT_TRUE(sim::rtu::CrcValid(reply.data() + 2, 21));
    EXPECT_EQ(reply[2 + 4], 'Y'); // the type of the sensor at 18
    EXPECT_TRUE(read(18).empty());
}

// Faults of one adapter command: a frame without its closing flag, one
// entry's answer cut short in a sound frame, a text with a control
// character, another device's answer, a doubled frame; the
// Modbus replies it carries and the other commands stay sound, and another
// sensor's answer can travel in the frame of the device asked.
TEST(SimulatorOnALine, FaultsOfOneAdapterCommand)
{
    sim::SimulatorOptions options{{{"YVK-M", 3}, {"QJT-M", 4}}, sim::AdapterKind::Zigbee};
    sim::SimHarness harness(options);
    Client client(harness.PortName(), 300);
    ASSERT_TRUE(client.Ready());
    const std::uint8_t d0 = sim::Adapter::DeviceByte(0), d1 = sim::Adapter::DeviceByte(1);
    const Bytes entry{0x4A, 0x00, 0x0F};
    const Bytes goodEntry = client.AdapterTransact(entry);
    const Bytes goodAddress = client.AdapterTransact({0x62, d0});
    ASSERT_EQ(Unstuff(goodAddress), (Bytes{0xE2, d0, 3}));

    harness.Sim().InjectFault(*sim::ParseFault("unclosed,command=4A"));
    EXPECT_EQ(client.AdapterTransact({0x62, d0}), goodAddress) << "another command";
    EXPECT_EQ(client.AdapterTransact(entry), Bytes(goodEntry.begin(), goodEntry.end() - 1));
    harness.Sim().ClearFaults();

    // One entry's answer a byte short, its frame closed: the other entries
    // stay sound.
    const Bytes otherEntry = client.AdapterTransact({0x4A, 0x00, 0x0E});
    harness.Sim().InjectFault(*sim::ParseFault("cut,command=4A,entry=15"));
    EXPECT_EQ(client.AdapterTransact({0x4A, 0x00, 0x0E}), otherEntry);
    Bytes cut = Unstuff(goodEntry);
    cut.pop_back();
    EXPECT_EQ(Unstuff(client.AdapterTransact(entry)), cut);
    harness.Sim().ClearFaults();

    harness.Sim().InjectFault(*sim::ParseFault("control-char:9,command=4A"));
    Bytes text = Unstuff(client.AdapterTransact(entry));
    Bytes expected = Unstuff(goodEntry);
    expected[2] = 0x09; // its first character
    EXPECT_EQ(text, expected);
    harness.Sim().ClearFaults();

    harness.Sim().InjectFault(*sim::ParseFault("other-device,command=62"));
    EXPECT_EQ(Unstuff(client.AdapterTransact({0x62, d0})), (Bytes{0xE2, d1, 4}));
    harness.Sim().ClearFaults();

    harness.Sim().InjectFault(*sim::ParseFault("double,command=62"));
    EXPECT_EQ(client.Exchange(sim::FrameAdapterPayload({0x62, d0}), 2 * goodAddress.size()), goodAddress + goodAddress);
    harness.Sim().ClearFaults();

    // The adapter hands the read of device d0 (address 3) to the sensor at
    // address 4, whose answer comes back in d0's frame.
    Bytes rtuRequest = sim::rtu::ReadRequest(3, 3, 1031, 8);
    Bytes payload{0x01, d0};
    payload.insert(payload.end(), rtuRequest.begin(), rtuRequest.end());
    harness.Sim().InjectFault(*sim::ParseFault("other-device:4,register=1032"));
    Bytes reply = Unstuff(client.AdapterTransact(payload));
    ASSERT_EQ(reply.size(), 2u + 21u);
    EXPECT_EQ(reply[1], d0);
    EXPECT_EQ(reply[2], 4);
    EXPECT_TRUE(sim::rtu::CrcValid(reply.data() + 2, 21));
    EXPECT_EQ(reply[2 + 4], 'Q');
}

TEST(SimulatorOnALine, BluetoothLinkStatusFollowsTheLastCommand)
{
    sim::SimHarness harness(sim::SimulatorOptions{{{"YVK-M", 1}}, sim::AdapterKind::Bluetooth});
    Client client(harness.PortName(), 300);
    ASSERT_TRUE(client.Ready());
    const std::uint8_t d = sim::Adapter::DeviceByte(0);
    EXPECT_EQ(Unstuff(client.AdapterTransact({0x70, d, 0x00})), (Bytes{0xF0, d, 0x23}));
    client.AdapterTransact({0x70, d, 0x10});
    EXPECT_EQ(Unstuff(client.AdapterTransact({0x70, d, 0x00})), (Bytes{0xF0, d, 0x13}));
    Bytes dongle = Unstuff(client.AdapterTransact({0x4A, 0x00, 0x0F}));
    ASSERT_GE(dongle.size(), 7u);
    EXPECT_EQ(dongle[2 + 4], 'B');
}

TEST(ZelsimProgram, PrintsItsLineAndAnswersOnIt)
{
    sim::SimProcess program;
    ASSERT_TRUE(program.Start({"--sensor", "VQY-H@9", "--fault", "exception:4@9,once"}, 6)) << sim::SimProcess::ZelsimProgram();
    EXPECT_EQ(program.Path().rfind("/dev/pts/", 0), 0u) << program.Path();
    Client client(L"\\\\.\\COM6");
    ASSERT_TRUE(client.Ready());
    EXPECT_EQ(client.Transact(sim::rtu::ReadRequest(9, 3, 1031, 8), 21).size(), 5u) << "the fault of the command line";
    EXPECT_EQ(client.Transact(sim::rtu::ReadRequest(9, 3, 1031, 8), 21).size(), 21u);

    std::string output;
    EXPECT_EQ(platform::RunProcess({sim::SimProcess::ZelsimProgram(), "--sensor", "NOPE"}, 5000, &output), 2);
    EXPECT_NE(output.find("unknown sensor fixture"), std::string::npos) << output;
}

// A line that ended keeps its number while the test runs: the kernel gives
// it to no pseudo-terminal opened after it (another program's terminal,
// which a port or a project kept for the line would open, and a serial open
// make raw), and its path leads nowhere. The simulator in this process and
// the program alike.
TEST(ZelsimProgram, ALineThatEndedKeepsItsNumberAndItsPathLeadsNowhere)
{
    const auto number = [](const std::string& path) { return std::stoi(path.substr(path.rfind('/') + 1)); };
    for (const bool program : {false, true}) {
        SCOPED_TRACE(program ? "the zelsim program" : "the simulator in this process");
        std::string ended;
        if (program) {
            sim::SimProcess line;
            ASSERT_TRUE(line.Start({}, 0)) << sim::SimProcess::ZelsimProgram();
            ended = line.Path();
        } else {
            sim::SimHarness line({}, 0);
            ended = line.Sim().Path();
        }
        // Terminals opened now, which the kernel numbers lowest free first,
        // until one is past the ended line's number.
        std::vector<std::unique_ptr<platform::PseudoTerminal>> later;
        int last = -1;
        while (last <= number(ended) && later.size() < 512) {
            later.push_back(std::make_unique<platform::PseudoTerminal>());
            ASSERT_TRUE(later.back()->Open());
            EXPECT_NE(later.back()->Path(), ended);
            last = number(later.back()->Path());
        }
        EXPECT_FALSE(std::filesystem::exists(ended)) << ended;
    }
}

// mbpoll (libmodbus) as the master: what it reads are the fixture's values,
// what it writes is in the store. mbpoll's references are 1-based and equal
// to our register numbers (the wire address is the reference minus one);
// its 32-bit values take the low word first by default, as the sensors do.
class Mbpoll : public ::testing::Test {
protected:
    std::string Run(std::vector<std::string> args, int& exitCode)
    {
        std::vector<std::string> argv{"mbpoll", "-m", "rtu", "-b", "19200", "-P", "none", "-s", "2", "-o", "1", "-q"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string output;
        exitCode = platform::RunProcess(argv, 10000, &output);
        return output;
    }
    static std::string Line(unsigned reg, const std::string& value)
    {
        // '[' is a character: gcc 12 at -O3 reports a false -Wrestrict for
        // a one-letter literal joined in front of a string (GCC bug 105329).
        return '[' + std::to_string(reg) + "]: \t" + value;
    }
    sim::SimHarness harness;
};

TEST_F(Mbpoll, ReadsTheFixtureAndWritesTheStore)
{
    const std::string& path = harness.Sim().Path();
    int rc = -1;
    std::string out = Run({"-a", "1", "-t", "4:hex", "-r", "1032", "-c", "8", "-1", path}, rc);
    ASSERT_EQ(rc, 0) << "mbpoll is installed by scripts/setup\n" << out;
    auto words = harness.Sim().Registers(1, 1032, 8);
    for (unsigned i = 0; i < 8; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%04X", words[i]);
        EXPECT_NE(out.find(Line(1032 + i, hex)), std::string::npos) << out;
    }
    EXPECT_EQ(words[0], 0x5659) << "'Y' in the low byte, 'V' in the high byte";

    out = Run({"-a", "1", "-t", "4:float", "-r", "2092", "-1", path}, rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find(Line(2092, "87.3")), std::string::npos) << out;

    harness.Sim().ClearWriteLog();
    out = Run({"-a", "1", "-t", "4", "-r", "1600", path, "16706", "17220"}, rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(harness.Sim().Registers(1, 1600, 2), (std::vector<std::uint16_t>{16706, 17220}));
    auto log = harness.Sim().WriteLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].reg, 1600u);
    EXPECT_EQ(log[0].words, (std::vector<std::uint16_t>{16706, 17220}));

    // An exception reaches it as one.
    out = Run({"-a", "1", "-t", "4", "-r", "60000", "-1", path}, rc);
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("Illegal data address"), std::string::npos) << out;
}

} // namespace
