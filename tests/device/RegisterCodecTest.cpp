// The sensor's register layout: values packed by ModbusData and carried by
// ModbusHandler as the register access sends and receives them.
#include "FakeRegisterCore.h"
#include "ModbusHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

class RegisterCodec : public ::testing::Test {
protected:
    ModbusData Read(const wchar_t* reply, int registerNumber = 1, int count = 2)
    {
        core.access.reply = reply;
        return ModbusHandler(&core).ReadRegisters(registerNumber, count);
    }
    // The hexadecimal text a write of the data sends.
    std::wstring Written(const ModbusData& data, int registerNumber = 1)
    {
        core.access.calls.clear();
        ModbusHandler(&core).WriteRegisters(registerNumber, data);
        return core.access.calls.at(0).values;
    }

    FakeRegisterCore core;
};

TEST_F(RegisterCodec, WorkedExamplesBothWays)
{
    const struct {
        const char* value;
        std::function<void(ModbusData&)> put;
        std::function<void(ModbusData&)> checkGet;
        const wchar_t* wire;
    } cases[] = {
        {"integer 115200", [](ModbusData& d) { d.PutLong(115200); }, [](ModbusData& d) { EXPECT_EQ(d.GetLong(), 115200); }, L"C2000001"},
        {"integer -2", [](ModbusData& d) { d.PutLong(-2); }, [](ModbusData& d) { EXPECT_EQ(d.GetLong(), -2); }, L"FFFEFFFF"},
        {"float 20.95", [](ModbusData& d) { d.PutFloat(20.95f); }, [](ModbusData& d) { EXPECT_EQ(d.GetFloat(), 20.95f); }, L"999A41A7"},
        {"float 1.0", [](ModbusData& d) { d.PutFloat(1.0f); }, [](ModbusData& d) { EXPECT_EQ(d.GetFloat(), 1.0f); }, L"00003F80"},
        {"text mV in 4 registers", [](ModbusData& d) { d.PutString(8, L"mV"); },
         [](ModbusData& d) { EXPECT_EQ(d.GetString(8), _bstr_t(L"mV")); }, L"566D202020202020"},
        {"text cut to 4 characters", [](ModbusData& d) { d.PutString(4, L"abcdef"); },
         [](ModbusData& d) { EXPECT_EQ(d.GetString(4), _bstr_t(L"abcd")); }, L"62616463"},
        // Characters travel in the Windows-1252 code page.
        {"text in the ANSI code page", [](ModbusData& d) { d.PutString(2, L"\u00B0C"); },
         [](ModbusData& d) { EXPECT_EQ(d.GetString(2), _bstr_t(L"\u00B0C")); }, L"43B0"},
        // An odd count takes the whole register.
        {"odd text count", [](ModbusData& d) { d.PutString(3, L"abc"); },
         [](ModbusData& d) { EXPECT_EQ(d.GetString(3), _bstr_t(L"abc")); }, L"62612063"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ModbusData out;
        c.put(out);
        EXPECT_EQ(Written(out), c.wire);
        ModbusData in = Read(c.wire);
        c.checkGet(in);
    }
}

TEST_F(RegisterCodec, RegisterNumbersGoOnTheWireMinusOne)
{
    Read(L"", 1032, 8);
    ModbusData data;
    data.PutLong(1);
    ModbusHandler(&core).WriteRegisters(4288, data);
    ModbusHandler(&core).WriteRegisters(1, ModbusData());
    ASSERT_EQ(core.access.calls.size(), 3u);
    EXPECT_EQ(core.access.calls[0].what, L"Read");
    EXPECT_EQ(core.access.calls[0].address, 1031);
    EXPECT_EQ(core.access.calls[0].quantity, 8);
    EXPECT_EQ(core.access.calls[1].address, 4287);
    EXPECT_EQ(core.access.calls[1].values, L"00010000"); // two registers
    EXPECT_EQ(core.access.calls[2].address, 0);
    EXPECT_EQ(core.access.calls[2].values, L"");
}

TEST_F(RegisterCodec, ValuesFollowEachOtherAtTheCursorTextsStartAtTheFirstByte)
{
    ModbusData out;
    out.PutString(4, L"pH");
    out.PutLong(7);
    out.PutFloat(-0.5f);
    EXPECT_EQ(Written(out), L"48702020" L"00070000" L"0000BF00");

    ModbusData in = Read(L"48702020" L"00070000" L"0000BF00", 1, 6);
    EXPECT_EQ(in.GetLong(), 0x20204870); // the cursor starts at 0
    EXPECT_EQ(in.GetLong(), 7);
    EXPECT_EQ(in.GetFloat(), -0.5f);
    EXPECT_EQ(in.GetString(4), _bstr_t(L"pH")); // from the first byte, whatever the cursor
}

TEST_F(RegisterCodec, TextsEndAtZeroAndLoseTheBlanksThatPadThem)
{
    const struct {
        const wchar_t* wire;
        int count;
        const wchar_t* text;
    } cases[] = {
        {L"566D000020202020", 8, L"mV"},
        // " \tx\tv\r\n ": the padding after it trimmed, the blank before it
        // the device's own, the tabs shown replaced
        {L"092009780D76200A", 8, L" \uFFFDx\uFFFDv"},
        {L"566D202020202020", 16, L""},    // shorter than asked
        {L"0000414141414141", 8, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(_bstr_t(c.wire).utf8()));
        EXPECT_EQ(Read(c.wire).GetString(c.count), _bstr_t(c.text));
    }
}

// A reply shorter than the values read from it is an error, never a read
// past the data.
TEST_F(RegisterCodec, ShortReplyFailsInsteadOfReadingBeyondIt)
{
    ModbusData data = Read(L"C2000001C200", 1, 4);
    EXPECT_EQ(data.GetLong(), 115200);
    try {
        data.GetFloat();
        FAIL() << "a half value was read";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid index at CBinaryData::operator[]");
    }
    // The cursor stayed where it was: the next value goes right after the
    // first one.
    EXPECT_THROW(data.GetLong(), std::invalid_argument);
    data.PutLong(1);
    EXPECT_EQ(Written(data), L"C2000001" L"00010000");
    EXPECT_THROW(Read(L"").GetLong(), std::invalid_argument);
}

TEST_F(RegisterCodec, MalformedHexadecimalReplyFailsTheRead)
{
    for (const wchar_t* reply : {L"C20", L"C2G0"}) {
        SCOPED_TRACE(_bstr_t(reply).utf8());
        EXPECT_ANY_THROW(Read(reply));
    }
}

} // namespace
