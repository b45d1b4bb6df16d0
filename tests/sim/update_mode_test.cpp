// The simulator's update mode: its XModem-CRC receiver, the dongle's table
// and the option that names the dongle's update code.
#include "sim/CommandLine.h"
#include "sim/DongleTable.h"
#include "sim/XModemReceiver.h"

#include <gtest/gtest.h>

namespace {

using Bytes = sim::Bytes;

Bytes Block(std::uint8_t number, std::uint8_t fill, bool goodCrc = true)
{
    Bytes b{sim::XModemReceiver::SOH, number, static_cast<std::uint8_t>(~number)};
    // Room for the whole block first: without it gcc 12 at -O3 reports a
    // false -Warray-bounds in the inlined growth of the vector (see GCC
    // meta-bug 56456, its false -Warray-bounds reports).
    b.reserve(3 + 128 + 2);
    b.insert(b.end(), 128, fill);
    std::uint16_t crc = 0;
    for (std::size_t i = 3; i < b.size(); ++i) {
        crc ^= static_cast<std::uint16_t>(b[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    b.push_back(static_cast<std::uint8_t>(crc >> 8));
    b.push_back(static_cast<std::uint8_t>(goodCrc ? crc & 0xFF : ~crc & 0xFF));
    return b;
}

TEST(XModemReceiver, AcceptsEachBlockOnceAndEndsAtTheEot)
{
    sim::XModemReceiver r;
    r.Begin();
    struct Step {
        Bytes in;
        Bytes answer;
    } steps[] = {
        {Block(1, 0xAA, false), {sim::XModemReceiver::NAK}}, // bad CRC
        {{0x55, 0x55}, {}},                                  // noise between blocks
        {Block(1, 0xAA), {sim::XModemReceiver::ACK}},
        {Block(1, 0xAA), {sim::XModemReceiver::ACK}},        // repeated: acknowledged, not stored again
        {Block(3, 0xCC), {sim::XModemReceiver::NAK}},        // out of order
        {Block(2, 0xBB), {sim::XModemReceiver::ACK}},
        {{sim::XModemReceiver::EOT}, {sim::XModemReceiver::ACK}},
    };
    for (const auto& s : steps)
        EXPECT_EQ(r.Add(s.in.data(), s.in.size()), s.answer);
    EXPECT_FALSE(r.Active());
    Bytes image;
    ASSERT_TRUE(r.TakeFinished(image));
    Bytes expected(128, 0xAA);
    expected.reserve(256); // as in Block
    expected.insert(expected.end(), 128, 0xBB);
    EXPECT_EQ(image, expected);
}

TEST(XModemReceiver, APartialBlockIsDroppedWhenTheLineFallsSilent)
{
    sim::XModemReceiver r;
    r.Begin();
    Bytes half = Block(1, 0x11);
    half.resize(60);
    EXPECT_TRUE(r.Add(half.data(), half.size()).empty());
    EXPECT_EQ(r.Timeout(), Bytes{sim::XModemReceiver::NAK});
    Bytes whole = Block(1, 0x11);
    EXPECT_EQ(r.Add(whole.data(), whole.size()), Bytes{sim::XModemReceiver::ACK});
}

// The sender's two CAN bytes between blocks end the transfer: nothing is
// taken, and the device is out of its update mode; one CAN alone, or CAN
// bytes inside a block's data, are no cancel.
TEST(XModemReceiver, TwoCanBytesCancelTheTransfer)
{
    const std::uint8_t can = sim::XModemReceiver::CAN;
    sim::XModemReceiver r;
    r.Begin();
    const Bytes canFilled = Block(1, can);
    EXPECT_EQ(r.Add(canFilled.data(), canFilled.size()), Bytes{sim::XModemReceiver::ACK});
    const Bytes noise{can, 0x55};
    EXPECT_TRUE(r.Add(noise.data(), noise.size()).empty());
    EXPECT_TRUE(r.Active());
    const Bytes cancel{can, can};
    EXPECT_TRUE(r.Add(cancel.data(), cancel.size()).empty());
    EXPECT_FALSE(r.Active());
    EXPECT_TRUE(r.Cancelled());
    Bytes image;
    EXPECT_FALSE(r.TakeFinished(image));
    // A new transfer starts afresh.
    r.Begin();
    EXPECT_FALSE(r.Cancelled());
    const Bytes first = Block(1, 0x22);
    EXPECT_EQ(r.Add(first.data(), first.size()), Bytes{sim::XModemReceiver::ACK});
    const Bytes end{sim::XModemReceiver::EOT};
    EXPECT_EQ(r.Add(end.data(), end.size()), Bytes{sim::XModemReceiver::ACK});
    ASSERT_TRUE(r.TakeFinished(image));
    EXPECT_EQ(image, Bytes(128, 0x22));
}

TEST(DongleTable, OnlyATableWithItsHeaderAndFillIsDecoded)
{
    Bytes table(512, 0xFF);
    const std::uint8_t header[] = {0x00, 0xF8, 0x00, 0x00, 'Z', 'E', 'L'};
    std::copy(std::begin(header), std::end(header), table.begin());
    std::fill(table.begin() + 256, table.begin() + 448, ' ');
    table[256] = 'A';
    auto texts = sim::DecodeDongleTable(table);
    ASSERT_TRUE(texts);
    EXPECT_EQ((*texts)[0], "A               ");
    Bytes broken = table;
    broken[100] = 0;
    EXPECT_FALSE(sim::DecodeDongleTable(broken));
    EXPECT_FALSE(sim::DecodeDongleTable(Bytes(300, 0xFF)));
}

TEST(CommandLine, DongleCode)
{
    sim::CommandLine cl;
    std::string error;
    ASSERT_TRUE(sim::ParseCommandLine({"--adapter", "zigbee", "--dongle-code", "A55a0FF0C3"}, cl, error));
    EXPECT_EQ(cl.options.dongleUpdateCode, (Bytes{0xA5, 0x5A, 0x0F, 0xF0, 0xC3}));
    for (const char* bad : {"", "A5F", "G0", "0x12"})
        EXPECT_FALSE(sim::ParseCommandLine({"--dongle-code", bad}, cl, error)) << bad;
}

TEST(CommandLine, UpdateCodes)
{
    sim::CommandLine cl;
    std::string error;
    ASSERT_TRUE(sim::ParseCommandLine({"--update-guard", "0a0B0c0D", "--adapter-guard", "11223344", "--protect-key", "CAFEF00D"}, cl, error));
    EXPECT_EQ(cl.options.sensorUpdateGuard, 0x0A0B0C0Du);
    EXPECT_EQ(cl.options.btAdapterUpdateGuard, 0x11223344u);
    EXPECT_EQ(cl.options.protectKey, 0xCAFEF00Du);
    for (const char* bad : {"", "0A0B0C", "0A0B0C0D0E", "0x0A0B0C"})
        EXPECT_FALSE(sim::ParseCommandLine({"--update-guard", bad}, cl, error)) << bad;
}

} // namespace
