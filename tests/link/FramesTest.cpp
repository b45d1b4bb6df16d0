#include "AdapterFrame.h"
#include "Checksum.h"
#include "ModbusRtuFrame.h"
#include "FrameTrace.h"
#include "tests/foundation/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using Bytes = std::vector<BYTE>;

TEST(AdapterFrame, StuffsFlagAndEscapeBytes)
{
    const BYTE payload[] = {0x40, 0x7E, 0x7D};
    EXPECT_EQ(AdapterFrame::Build(payload, 3), (Bytes{0x7E, 0x40, 0x7D, 0x5E, 0x7D, 0x5D, 0x7E}));
    EXPECT_EQ(AdapterFrame::Build(nullptr, 0), (Bytes{0x7E, 0x7E}));
}

TEST(AdapterFrame, RepliesAreUnstuffedBeforeTheyAreCompared)
{
    struct Case {
        Bytes raw;
        BYTE command, sub;
        const wchar_t* key; // null: success
        Bytes data;
    } cases[] = {
        {{0x7E, 0xC0, 0x00, 0x7E}, 0x40, 0x00, nullptr, {}},
        {{0x7E, 0xC0, 0x00, 0x12, 0x7D, 0x5E, 0x7E}, 0x40, 0x00, nullptr, {0x12, 0x7E}},
        {{0x7E, 0xCF, 0x00, 0x7E}, 0x40, 0x00, L"ProtocolFunctionResponse7E03", {}},
        {{0x7E, 0xCF, 0x03, 0x7E}, 0x40, 0x00, L"ProtocolFunctionResponse7E04", {}},
        {{0x7E, 0xCF, 0x04, 0x7E}, 0x40, 0x00, L"ProtocolFunctionResponse7E05", {}},
        {{0x7E, 0xCF, 0x07, 0x7E}, 0x40, 0x00, L"ProtocolFunctionResponse7E06", {}},
        {{0x12, 0x7E, 0xC0, 0x00, 0x7E}, 0x40, 0x00, L"ProtocolFunctionResponse7E06", {}},
        {{}, 0x40, 0x00, L"ProtocolFunctionResponse7E02", {}},
        {{0x7E, 0xC0, 0x7E}, 0x40, 0x00, L"ProtocolFunctionResponse7E02", {}},
        {{0x7E, 0xE4, 0x05, 0x7E}, 0x64, 0x06, L"ProtocolFunctionResponse7E06", {}},
        // A sub byte that is itself a flag arrives stuffed and still matches.
        {{0x7E, 0xE4, 0x7D, 0x5E, 0xAB, 0x7E}, 0x64, 0x7E, nullptr, {0xAB}},
        // An escape right before the closing flag is a broken frame.
        {{0x7E, 0xC0, 0x00, 0x7D, 0x7E}, 0x40, 0x00, L"ProtocolFunctionResponse7E06", {}},
        // So is a frame that broke off before its closing flag, and two
        // frames taken for one.
        {{0x7E, 0xC0, 0x00, 0x12, 0x34}, 0x40, 0x00, L"ProtocolFunctionResponse7E06", {}},
        {{0x7E, 0xC0, 0x00, 0x7E, 0x7E, 0xC0, 0x00, 0x12, 0x7E}, 0x40, 0x00, L"ProtocolFunctionResponse7E06", {}},
    };
    for (const auto& c : cases) {
        Bytes data;
        const wchar_t* key = AdapterFrame::ParseReply(c.raw, c.command, c.sub, data);
        EXPECT_EQ(std::wstring(key ? key : L""), std::wstring(c.key ? c.key : L"")) << testing::PrintToString(c.raw);
        EXPECT_EQ(data, c.data) << testing::PrintToString(c.raw);
    }
}

TEST(AdapterFrame, ShortRepliesCarryOneValue)
{
    BYTE value = 0;
    EXPECT_EQ(AdapterFrame::ParseShortReply({0x7E, 0xC8, 0x05, 0x7E}, 0x48, value), nullptr);
    EXPECT_EQ(value, 0x05);
    EXPECT_EQ(AdapterFrame::ParseShortReply({0x7E, 0xC8, 0x7D, 0x5D, 0x7E}, 0x48, value), nullptr);
    EXPECT_EQ(value, 0x7D);
    EXPECT_STREQ(AdapterFrame::ParseShortReply({0x7E, 0xBC, 0x05, 0x7E}, 0x48, value), L"ProtocolFunctionResponse7E06");
    EXPECT_STREQ(AdapterFrame::ParseShortReply({0x7E, 0xC8}, 0x48, value), L"ProtocolFunctionResponse7E02");
    EXPECT_STREQ(AdapterFrame::ParseShortReply({0x7E, 0xC8, 0x05, 0x06}, 0x48, value), L"ProtocolFunctionResponse7E06");
}

TEST(ModbusRtuFrame, RequestsOfTheWorkedExamples)
{
    EXPECT_EQ(ModbusRtuFrame::BuildReadRequest(1, 3, 0x1005, 2), (Bytes{0x01, 0x03, 0x10, 0x05, 0x00, 0x02, 0xD0, 0xCA}));
    const BYTE value[] = {0x00, 0x03};
    EXPECT_EQ(ModbusRtuFrame::BuildWriteRequest(1, 16, 0x1005, 1, value),
              (Bytes{0x01, 0x10, 0x10, 0x05, 0x00, 0x01, 0x02, 0x00, 0x03, 0xF7, 0xC5}));
    EXPECT_EQ(ModbusRtuFrame::ReadReplyLength(2), 9u);
}

TEST(ModbusRtuFrame, RangeChecksFollowTheModbusLimits)
{
    struct Case {
        WORD start, count, max;
        BYTE exception;
    } cases[] = {
        {0, 1, 125, 0},       {0, 125, 125, 0},     {0, 126, 125, 3},   {0, 0, 125, 3},
        {0, 123, 123, 0},     {0, 124, 123, 3},     {0xFFFF, 1, 125, 0}, {0xFFFF, 2, 125, 2},
        {0xFF90, 112, 125, 0}, {0xFF90, 113, 125, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModbusRtuFrame::CheckRange(c.start, c.count, c.max), c.exception) << c.start << "/" << c.count;
}

// The bytes followed by their CRC-16/MODBUS, low byte first.
Bytes WithCrc(Bytes bytes)
{
    Checksum c;
    WORD crc = c.Crc16Modbus(bytes.data(), static_cast<WORD>(bytes.size()));
    bytes.push_back(LOBYTE(crc));
    bytes.push_back(HIBYTE(crc));
    return bytes;
}

TEST(ModbusRtuFrame, RepliesAreAcceptedOnlyWhenEveryFieldMatches)
{
    using R = ModbusRtuFrame::Reply;
    struct Case {
        const char* what;
        Bytes reply;
        BYTE address;
        R expected;
        BYTE exception;
    } cases[] = {
        {"normal", WithCrc({0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B}), 1, R::Normal, 0},
        {"exception 2", WithCrc({0x01, 0x83, 0x02}), 1, R::Exception, 2},
        {"exception from another device", WithCrc({0x02, 0x83, 0x02}), 1, R::Invalid, 0},
        {"exception with a wrong CRC", {0x01, 0x83, 0x02, 0x00, 0x00}, 1, R::Invalid, 0},
        {"other function", WithCrc({0x01, 0x04, 0x04, 0x00, 0x0A, 0x00, 0x0B}), 1, R::Invalid, 0},
        {"other address", WithCrc({0x02, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B}), 1, R::Invalid, 0},
        {"any address for request address 0", WithCrc({0x07, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B}), 0, R::Normal, 0},
        {"wrong byte count", WithCrc({0x01, 0x03, 0x02, 0x00, 0x0A, 0x00, 0x0B}), 1, R::Invalid, 0},
        {"wrong CRC", {0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B, 0x00, 0x00}, 1, R::Invalid, 0},
        {"short", WithCrc({0x01, 0x03, 0x04, 0x00}), 1, R::Invalid, 0},
        {"one byte", {0x01}, 1, R::Invalid, 0},
        {"nothing", {}, 1, R::Invalid, 0},
        {"trailing garbage", [] { Bytes b = WithCrc({0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B}); b.push_back(0); return b; }(), 1,
         R::Invalid, 0},
    };
    for (const auto& c : cases) {
        BYTE exception = 0;
        Bytes reply = c.reply;
        reply.reserve(16); // checks must never look past the length they are given
        EXPECT_EQ(ModbusRtuFrame::CheckReadReply(reply.data(), static_cast<DWORD>(reply.size()), c.address, 3, 2, exception),
                  c.expected)
            << c.what;
        EXPECT_EQ(exception, c.exception) << c.what;
    }
}

TEST(ModbusRtuFrame, WriteRepliesEchoStartAndCount)
{
    using R = ModbusRtuFrame::Reply;
    BYTE exception = 0;
    Bytes echo = WithCrc({0x01, 0x10, 0x10, 0x05, 0x00, 0x01});
    EXPECT_EQ(ModbusRtuFrame::CheckWriteReply(echo.data(), 8, 1, 16, 0x1005, 1, exception), R::Normal);
    EXPECT_EQ(ModbusRtuFrame::CheckWriteReply(echo.data(), 8, 1, 16, 0x1006, 1, exception), R::Invalid);
    EXPECT_EQ(ModbusRtuFrame::CheckWriteReply(echo.data(), 8, 1, 16, 0x1005, 2, exception), R::Invalid);
    Bytes refused = WithCrc({0x01, 0x90, 0x04});
    EXPECT_EQ(ModbusRtuFrame::CheckWriteReply(refused.data(), 5, 1, 16, 0x1005, 1, exception), R::Exception);
    EXPECT_EQ(exception, 4);
}

} // namespace

#include "XModemBlock.h"

namespace {

TEST(XModemBlock, BlocksOfA300ByteImage)
{
    CBinaryData image;
    for (int i = 0; i < 300; ++i)
        image.AppendByte(static_cast<BYTE>(i));
    ASSERT_EQ(XModemBlock::Count(image, 128), 3u);
    for (DWORD number = 1; number <= 3; ++number) {
        Bytes frame = XModemBlock::Build(image, number, 128);
        ASSERT_EQ(frame.size(), 133u);
        EXPECT_EQ(frame[0], 0x01);
        EXPECT_EQ(frame[1], number);
        EXPECT_EQ(frame[2], static_cast<BYTE>(0xFF - number));
        Checksum c;
        WORD crc = c.Crc16XModem(frame.data(), 3, 128);
        EXPECT_EQ(frame[131], HIBYTE(crc));
        EXPECT_EQ(frame[132], LOBYTE(crc));
    }
    Bytes last = XModemBlock::Build(image, 3, 128);
    EXPECT_EQ(last[3], static_cast<BYTE>(256 % 256));
    EXPECT_EQ(last[3 + 43], static_cast<BYTE>(299));
    EXPECT_EQ(Bytes(last.begin() + 3 + 44, last.begin() + 131), Bytes(84, 0x1A));

    Bytes wrapped = XModemBlock::Build(image, 256, 128);
    EXPECT_EQ(wrapped[1], 0x00);
    EXPECT_EQ(wrapped[2], 0xFF);
    EXPECT_EQ(XModemBlock::Build(image, 1, 64)[0], 0x02);
    EXPECT_EQ(XModemBlock::Count(CBinaryData(), 128), 0u);
}

} // namespace

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

} // namespace

TEST(FrameTrace, ShowsEveryByteButTheSecrets)
{
    using Kind = FrameTrace::Kind;
    struct Step {
        Kind kind;
        bool sent;
        std::vector<BYTE> frame;
        const char* text;
        bool concealed = false;
    };
    // Registers 4288-4295 (numbered from 1) are at the protocol addresses
    // 0x10BF-0x10C6. A frame with a secret hides its CRC (the last two
    // bytes) too; one without shows it.
    const std::vector<Step> steps = {
        {Kind::Modbus, true, {0x07, 0x10, 0x10, 0xBF, 0x00, 0x02, 0x04, 0x00, 0x30, 0x12, 0x34, 0xAA, 0xBB},
         "07 10 10 BF 00 02 04 ** ** ** ** ** **"},
        // Across the edge: the two registers before the login show.
        {Kind::Modbus, true, {0x07, 0x10, 0x10, 0xBD, 0x00, 0x03, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0xAA, 0xBB},
         "07 10 10 BD 00 03 06 00 01 00 02 ** ** ** **"},
        // A read of them shows; its reply's values do not, at those registers.
        {Kind::Modbus, true, {0x07, 0x03, 0x10, 0xBE, 0x00, 0x02, 0xAA, 0xBB}, "07 03 10 BE 00 02 AA BB"},
        {Kind::Modbus, false, {0x07, 0x03, 0x04, 0x00, 0x05, 0x00, 0x30, 0xAA, 0xBB}, "07 03 04 00 05 ** ** ** **"},
        // Other reads and their replies show whole.
        {Kind::Modbus, true, {0x07, 0x03, 0x07, 0xFF, 0x00, 0x01, 0xAA, 0xBB}, "07 03 07 FF 00 01 AA BB"},
        {Kind::Modbus, false, {0x07, 0x03, 0x02, 0x00, 0xC3, 0xAA, 0xBB}, "07 03 02 00 C3 AA BB"},
        // In an adapter frame, stuffed bytes too.
        {Kind::Adapter, true, {0x7E, 0x01, 0x02, 0x07, 0x10, 0x10, 0xC0, 0x00, 0x01, 0x02, 0x7D, 0x5E, 0x00, 0xAA, 0xBB, 0x7E},
         "7E 01 02 07 10 10 C0 00 01 02 ** ** ** ** ** 7E"},
        {Kind::Adapter, true, {0x7E, 0x01, 0x02, 0x07, 0x03, 0x10, 0xC0, 0x00, 0x01, 0xAA, 0xBB, 0x7E}, "7E 01 02 07 03 10 C0 00 01 AA BB 7E"},
        {Kind::Adapter, false, {0x7E, 0x81, 0x02, 0x07, 0x03, 0x02, 0x12, 0x34, 0xAA, 0xBB, 0x7E}, "7E 81 02 07 03 02 ** ** ** ** 7E"},
        {Kind::Adapter, false, {}, ""},
        // The update command: the guard (registers 8480-8481, protocol
        // address 0x211F) hides, the command after it shows; so does the
        // guard in the reply to a read of the command's registers.
        {Kind::Modbus, true,
         {0x07, 0x10, 0x21, 0x1F, 0x00, 0x04, 0x08, 0x3C, 0x2D, 0x5E, 0x4B, 0x00, 0x01, 0x00, 0x00, 0xAA, 0xBB},
         "07 10 21 1F 00 04 08 ** ** ** ** 00 01 00 00 ** **"},
        {Kind::Modbus, true, {0x07, 0x03, 0x21, 0x1F, 0x00, 0x04, 0xAA, 0xBB}, "07 03 21 1F 00 04 AA BB"},
        {Kind::Modbus, false, {0x07, 0x03, 0x08, 0x3C, 0x2D, 0x5E, 0x4B, 0x00, 0x02, 0x00, 0x00, 0xAA, 0xBB},
         "07 03 08 ** ** ** ** 00 02 00 00 ** **"},
        {Kind::Adapter, true, {0x7E, 0x01, 0x02, 0x07, 0x10, 0x21, 0x20, 0x00, 0x01, 0x02, 0x5E, 0x4B, 0xAA, 0xBB, 0x7E},
         "7E 01 02 07 10 21 20 00 01 02 ** ** ** ** 7E"},
        // A frame its sender conceals (the dongle's update code) shows its
        // flags only.
        {Kind::Adapter, true, {0x7E, 0x5A, 0x4C, 0x55, 0x7D, 0x5E, 0x44, 0x7E}, "7E ** ** ** ** ** ** 7E", true},
    };
    FrameTrace trace;
    for (const auto& step : steps)
        EXPECT_EQ(Narrow(trace.Text(step.kind, step.sent, step.frame, step.concealed)), step.text);
}

// A login as the line carries it, with its real CRC: over a four-digit
// password the CRC names the password (no other four digits share it), so
// the trace shows neither. The same for the password change and the guard.
TEST(FrameTrace, ALoginsCrcDoesNotGiveThePasswordBack)
{
    auto withCrc = [](std::vector<BYTE> frame) {
        const WORD crc = Checksum().Crc16Modbus(frame.data(), static_cast<WORD>(frame.size()));
        frame.push_back(static_cast<BYTE>(crc & 0xFF));
        frame.push_back(static_cast<BYTE>(crc >> 8));
        return frame;
    };
    auto hex = [](BYTE b) {
        char text[4];
        std::snprintf(text, sizeof text, "%02X", b);
        return std::string(text);
    };
    // Level S, password 4711 (0x1267); a password change to 8 digits; the
    // update guard before the update command.
    const std::vector<std::vector<BYTE>> frames = {
        withCrc({0x01, 0x10, 0x10, 0xBF, 0x00, 0x04, 0x08, 0x00, 0x30, 0x00, 0x00, 0x12, 0x67, 0x00, 0x00}),
        withCrc({0x01, 0x10, 0x10, 0xC3, 0x00, 0x04, 0x08, 0x05, 0xF5, 0xE0, 0xFF, 0x05, 0xF5, 0xE0, 0xFF}),
        withCrc({0x01, 0x10, 0x21, 0x1F, 0x00, 0x04, 0x08, 0x3C, 0x2D, 0x5E, 0x4B, 0x00, 0x01, 0x00, 0x00}),
    };
    for (const auto& frame : frames) {
        FrameTrace trace;
        const std::string text = Narrow(trace.Text(FrameTrace::Kind::Modbus, true, frame));
        const std::string crc = hex(frame[frame.size() - 2]) + " " + hex(frame[frame.size() - 1]);
        EXPECT_EQ(text.substr(text.size() - 5), "** **") << text << " (CRC " << crc << ")";
        EXPECT_EQ(text.rfind(crc), std::string::npos) << text << " (CRC " << crc << ")";
    }
}

TEST(FrameTrace, WhenNobodyTakesItAFrameCostsNothingAndTheLogIsAskedOnce)
{
    // A log that takes no library trace on the communication channel, as
    // the DTM's own log is set; the environment asks for none.
    struct TraceRefusingLogger : foundationtest::RecordingLogger {
        bool Wants(int channel, int level) override
        {
            ++asked;
            return channel != 2 || level < 5;
        }
        int asked = 0;
    } log;
    FrameTrace trace;
    const BYTE request[] = {0x01, 0x03, 0x04, 0x06, 0x00, 0x08, 0xAA, 0xBB};
    for (int i = 0; i < 3; ++i) {
        trace.Sent(FrameTrace::Kind::Modbus, L"COM5", request, sizeof request);
        trace.Received(FrameTrace::Kind::Adapter, L"COM5", request, sizeof request);
    }
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(log.asked, 1);
}

TEST(FrameTrace, LogsEachFrameOnTheCommunicationChannelAtLibraryTraceLevel)
{
    foundationtest::RecordingLogger log;
    FrameTrace trace;
    const BYTE login[] = {0x01, 0x10, 0x10, 0xBF, 0x00, 0x01, 0x02, 0x00, 0x30, 0xAA, 0xBB};
    trace.Sent(FrameTrace::Kind::Modbus, L"COM5", login, sizeof login);
    const BYTE reply[] = {0x01, 0x10, 0x10, 0xBF, 0x00, 0x01, 0xCC, 0xDD};
    trace.Received(FrameTrace::Kind::Modbus, L"COM5", reply, sizeof reply);
    // Bytes the link dropped show only as their count: they may answer a
    // read of the login registers.
    trace.Dropped(FrameTrace::Kind::Adapter, L"COM5", 9);
    trace.Dropped(FrameTrace::Kind::Adapter, L"COM5", 0);
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.channel, 2);
        EXPECT_EQ(e.level, 5);
    }
    EXPECT_NE(entries[0].message.find(L" COM5 modbus > 01 10 10 BF 00 01 02 ** ** ** **"), std::wstring::npos);
    EXPECT_NE(entries[1].message.find(L" COM5 modbus < 01 10 10 BF 00 01 CC DD"), std::wstring::npos);
    EXPECT_NE(entries[2].message.find(L" COM5 adapter < (dropped 9 bytes)"), std::wstring::npos);
}

#include "LinkReader.h"
#include "SerialLinkPort.h"
#include "platform/serial/backgroundloop.h"
#include "platform/serial/portmap.h"
#include "platform/serial/pseudoterminal.h"
#include "platform/serial/serial.h"

#include <chrono>
#include <thread>

// The silence a reply must be followed by: 3.5 characters to the
// microsecond at the port's rate and character frame, with its latency on
// top; and a character's time.
TEST(SerialLinkPort, TheTimeBetweenFramesFollowsTheLineAndItsLatency)
{
    const struct {
        DWORD baud;
        BYTE parity, dataBits, stopBits;
        DWORD latency, micros, character;
    } cases[] = {
        {CBR_19200, NOPARITY, 8, TWOSTOPBITS, 0, 2006, 573},     // 11 bits a character
        {CBR_9600, NOPARITY, 8, TWOSTOPBITS, 0, 4011, 1146},
        {CBR_38400, EVENPARITY, 8, ONESTOPBIT, 0, 1003, 287},    // 11 bits
        {CBR_19200, NOPARITY, 8, ONESTOPBIT, 0, 1823, 521},      // 10 bits
        {CBR_19200, NOPARITY, 8, TWOSTOPBITS, 1000, 3006, 573},  // a converter's millisecond
        {0, NOPARITY, 8, TWOSTOPBITS, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SerialLinkPort::FrameGapAt(c.baud, c.parity, c.dataBits, c.stopBits, c.latency), c.micros) << c.baud << " " << c.latency;
        EXPECT_EQ(SerialLinkPort::CharacterAt(c.baud, c.parity, c.dataBits, c.stopBits), c.character) << c.baud;
    }
}

// The link's port as COM9 on a pseudo-terminal at 1200 bit/s, 8 data bits
// and 2 stop bits; `peer` is the line's other end.
class SlowLine : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Open());
        platform::MapComPort(9, peer.Path());
        ASSERT_TRUE(link.Acquire(L"\\\\.\\COM9"));
        ASSERT_TRUE(link.Configure(CBR_1200, NOPARITY, 8, TWOSTOPBITS));
    }
    void TearDown() override
    {
        link.Release();
        platform::UnmapComPort(9);
    }
    platform::PseudoTerminal peer;
    SerialLinkPort link;
};

// A frame that begins inside the gap behind a reply shows only once its
// first character is in, which may be after the reply was taken: no request
// goes out before that character's time has passed, and such a frame answers
// nothing. At 1200 bit/s (a character is 9.2 ms) a copy of the reply shows 2
// characters behind it, a request is written at once, and its answer comes
// once a real line could carry it, after the copy.
TEST_F(SlowLine, AFrameThatBeganInsideTheGapAnswersNoRequestAfterIt)
{
    const auto character = std::chrono::microseconds(SerialLinkPort::CharacterAt(CBR_1200, NOPARITY, 8, TWOSTOPBITS));
    ASSERT_TRUE(link.SetReadTimeout(1000));

    const BYTE reply[] = {0x01, 0x03, 0x02, 0x00, 0x2A, 0x38, 0x5B};
    const BYTE request[] = {0x01, 0x03, 0x10, 0x00, 0x00, 0x01, 0x80, 0xCA};
    const BYTE answer[] = {0x01, 0x03, 0x02, 0x00, 0x07, 0xF9, 0x86};
    // The copy must be written while the gap lasts (4.5 characters and
    // more): on a loaded machine its thread can wake too late, and the
    // round is run again.
    bool inGap = false;
    for (int round = 0; round < 20 && !inGap; ++round) {
        ASSERT_TRUE(peer.Write(reply, sizeof reply));
        BYTE got[32] = {};
        DWORD read = 0;
        ASSERT_TRUE(link.ReadAvailable(got, sizeof reply, read, 1000));
        ASSERT_EQ(read, sizeof reply);
        const auto taken = std::chrono::steady_clock::now();
        // Never, unless the copy's thread wrote it.
        auto written = taken + std::chrono::hours(1);
        {
            platform::BackgroundLoop stray([&] {
                std::this_thread::sleep_until(taken + 2 * character);
                peer.Write(reply, sizeof reply);
                written = std::chrono::steady_clock::now();
                return false;
            });
            ASSERT_TRUE(link.PurgeAndWrite(request, sizeof request));
            std::uint8_t sent[16] = {};
            ASSERT_EQ(peer.Read(sent, sizeof sent, 1000), static_cast<int>(sizeof request));
            std::this_thread::sleep_until(taken + 6 * character);
            ASSERT_TRUE(peer.Write(answer, sizeof answer));
            ASSERT_TRUE(link.ReadAvailable(got, sizeof got, read, 1000));
        }
        inGap = written <= taken + 3 * character;
        if (inGap) {
            EXPECT_EQ(std::vector<BYTE>(got, got + read), std::vector<BYTE>(answer, answer + sizeof answer));
        } else {
            // What is left of the round goes before the next.
            while (link.ReadAvailable(got, sizeof got, read, 50) && read > 0) {
            }
        }
    }
    EXPECT_TRUE(inGap) << "the copy never came inside the gap";
}

// A request's time on the wire counts from the start of its write, less
// what the write itself waited: a port whose write returns at once (a
// pseudo-terminal, a port reached through a network) still has the bytes
// to carry, one that returns once they are out (a drained UART) has paid
// that time, and what the port says it still holds counts from the return.
// Times in characters; 20 bytes written at the start.
TEST(SerialLinkPort, ARequestsWireTimeIsPaidOnceFromTheStartOfItsWrite)
{
    using Clock = std::chrono::steady_clock;
    constexpr DWORD character = 9167; // 1200 bit/s, 11 bits a character
    const struct {
        const char* what;
        DWORD returnedAfter, pending, left; // characters after the start; left from the return
    } cases[] = {
        {"returned at once, nothing held", 0, 0, 20},
        {"returned once the bytes were out", 20, 0, 0},
        {"returned with some still held", 15, 5, 5},
        {"held up longer than the bytes took", 30, 0, 0},
        {"returned at once behind earlier bytes still held", 0, 32, 32},
    };
    const Clock::time_point begun{};
    for (const auto& c : cases) {
        const Clock::time_point returned = begun + std::chrono::microseconds(static_cast<ULONGLONG>(c.returnedAfter) * character);
        const Clock::time_point until = SerialLinkPort::SentUntil(begun, returned, 20, c.pending, character);
        EXPECT_EQ(until - returned, std::chrono::microseconds(static_cast<ULONGLONG>(c.left) * character)) << c.what;
    }
}

// On the pseudo-terminal the write returns before the line could carry its
// bytes: a request of 120 registers to write (249 bytes, 2.3 s at 1200
// bit/s) answered at the read time-out's half after its last byte is read
// whole, where the time-out counted from the write's return would have run
// out long before the answer began.
TEST_F(SlowLine, ALongRequestsWireTimeComesBeforeTheReadTimeOut)
{
    const auto character = std::chrono::microseconds(SerialLinkPort::CharacterAt(CBR_1200, NOPARITY, 8, TWOSTOPBITS));
    constexpr DWORD timeout = 1500;
    ASSERT_TRUE(link.SetReadTimeout(timeout));
    Bytes request = {0x01, 0x10, 0x06, 0x3F, 0x00, 0x78, 0xF0};
    request.resize(request.size() + 240, 0x00);
    request.insert(request.end(), {0x00, 0x00}); // the peer checks nothing
    const BYTE answer[] = {0x01, 0x10, 0x06, 0x3F, 0x00, 0x78, 0xF0, 0xAF};

    const auto begun = std::chrono::steady_clock::now();
    ASSERT_TRUE(link.PurgeAndWrite(request.data(), static_cast<DWORD>(request.size())));
    std::uint8_t sent[300] = {};
    std::size_t got = 0;
    for (int r = 0; got < request.size() && (r = peer.Read(sent + got, sizeof sent - got, 1000)) > 0;)
        got += static_cast<std::size_t>(r);
    ASSERT_EQ(got, request.size());
    platform::BackgroundLoop device([&] {
        std::this_thread::sleep_until(begun + static_cast<long>(request.size()) * character + std::chrono::milliseconds(timeout / 2));
        peer.Write(answer, sizeof answer);
        return false;
    });
    Bytes reply;
    LinkReader::Read(
        link, reply, timeout, [](Bytes& raw) -> DWORD { return raw.size() < 8 ? static_cast<DWORD>(8 - raw.size()) : 0; }, true,
        ModbusRtuFrame::LongestFrame);
    EXPECT_EQ(reply, Bytes(answer, answer + sizeof answer));
}

