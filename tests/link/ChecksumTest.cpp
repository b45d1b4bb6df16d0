/*
 * Pins three checksums to known results for the digits 1 to 9, for a length of zero, where each
 * returns its starting value, and for a worked Modbus request.
 */
#include "Checksum.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const BYTE* Check() { return reinterpret_cast<const BYTE*>("123456789"); }

TEST(Checksum, CheckValuesAndEmptyInput)
{
    Checksum c;
    EXPECT_EQ(c.Crc16Modbus(Check(), 9), 0x4B37);
    EXPECT_EQ(c.Crc16XModem(Check(), 0, 9), 0x31C3);
    // This CRC-32 takes the high bit first and has no final inversion; the common reflected form
    // would give 0xCBF43926.
    EXPECT_EQ(c.Crc32(Check(), 9), 0x0376E6E7u);
    EXPECT_EQ(c.Crc16Modbus(Check(), 0), 0xFFFF);
    EXPECT_EQ(c.Crc16XModem(Check(), 0, 0), 0);
    EXPECT_EQ(c.Crc32(Check(), 0), 0xFFFFFFFFu);
}

TEST(Checksum, XModemCoversOnlyItsRangeAndModbusMatchesTheWorkedFrame)
{
    Checksum c;
    BYTE framed[12] = {0xAA, 0xBB, 0xCC};
    std::memcpy(framed + 3, Check(), 9);
    EXPECT_EQ(c.Crc16XModem(framed, 3, 9), 0x31C3);
    const BYTE request[] = {0x01, 0x03, 0x10, 0x05, 0x00, 0x02};
    EXPECT_EQ(c.Crc16Modbus(request, 6), 0xCAD0);
}

} // namespace
