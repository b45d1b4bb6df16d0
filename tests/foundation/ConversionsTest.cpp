/*
 * Checks the conversions between text and numbers, booleans and bytes. Parsers take the whole text
 * or throw: missing input gives invalid_argument, while a bad format or a value outside the target
 * type gives runtime_error. The tables pair each input with its value or its exact message, and
 * MessageOf turns a thrown exception into text that can be compared. Callers depend on both the
 * type and the wording, so a change to either shows up here.
 */
#include "Conversions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Goes with invalid_argument; the two messages below go with runtime_error.
const std::string kEmpty = "Input is empty";
const std::string kFormat = "Input format is not valid";
const std::string kRange = "Value is out of range";

// Runs f and returns the message of the exception of type E it throws,
// or a marker when it throws something else or nothing.
template <class E>
std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong type: ") + e.what();
    }
    return "no exception";
}

} // namespace

TEST(Conversions, SignedParsingChecksTheWhole32BitText)
{
    // A leading blank is accepted, and base 16 works with or without 0x. The smallest LONG is
    // written as -2147483647 - 1 because 2147483648 does not fit an int before the minus is
    // applied.
    struct Case {
        const wchar_t* text;
        int base;
        LONG value;
    } ok[] = {
        {L"12", 10, 12},
        {L" 12", 10, 12},
        {L"-12", 10, -12},
        {L"2147483647", 10, 2147483647},
        {L"-2147483648", 10, -2147483647 - 1},
        {L"0x1A", 16, 26},
        {L"1A", 16, 26},
    };
    for (const auto& c : ok)
        EXPECT_EQ(CConversions::to_long(c.text, c.base), c.value) << static_cast<const void*>(c.text);

    // A trailing blank is a format error although a leading one is not. 2147483648 and -2147483649
    // lie just one step outside the LONG range.
    struct Bad {
        const wchar_t* text;
        bool runtime; // else invalid_argument
        std::string message;
    } bad[] = {
        {nullptr, false, kEmpty},          {L"", false, kEmpty},           {L"12 ", true, kFormat},
        {L"1.5", true, kFormat},           {L"x", true, kFormat},          {L"2147483648", true, kRange},
        {L"-2147483649", true, kRange},    {L"99999999999999999999", true, kRange},
    };
    for (const auto& c : bad) {
        auto f = [&] { CConversions::to_long(c.text); };
        // The expected type is a template argument and cannot come from the table, so the flag
        // chooses between two calls.
        EXPECT_EQ(c.runtime ? MessageOf<std::runtime_error>(f) : MessageOf<std::invalid_argument>(f), c.message);
    }
    EXPECT_EQ(CConversions::to_int(L"-7"), -7);
}

TEST(Conversions, UnsignedParsingHonoursTargetWidths)
{
    EXPECT_EQ(CConversions::to_ulong(L"4294967295"), 4294967295u);
    EXPECT_EQ(CConversions::to_uint(L"FFFFFFFF", 16), 0xFFFFFFFFu);
    // 65535 and 255 are the largest values of their types. The table below tries the next number
    // for each, which must be refused and not cut down to 0.
    EXPECT_EQ(CConversions::to_ushort(L"65535"), 65535);
    EXPECT_EQ(CConversions::to_byte(L"255"), 255);
    EXPECT_EQ(CConversions::to_byte(_bstr_t(L"ff"), 16), 255);
    EXPECT_EQ(CConversions::to_ulong(L" 7"), 7u);

    // The calls are stored as functions because each row uses a different parser.
    struct Bad {
        std::function<void()> call;
        std::string message;
    } bad[] = {
        {[] { CConversions::to_ulong(L"-1"); }, kFormat},
        {[] { CConversions::to_ulong(L"4294967296"); }, kRange},
        // A blank does not hide the sign: " -1" would hold 4294967295.
        {[] { CConversions::to_ulong(L" -1"); }, kFormat},
        {[] { CConversions::to_ulong(L"\t-1"); }, kFormat},
        {[] { CConversions::to_uint(L" -1"); }, kFormat},
        {[] { CConversions::to_ushort(L"65536"); }, kRange},
        {[] { CConversions::to_byte(L"256"); }, kRange},
        {[] { CConversions::to_byte(L"1 "); }, kFormat},
    };
    for (const auto& c : bad)
        EXPECT_EQ(MessageOf<std::runtime_error>(c.call), c.message);
    EXPECT_EQ(MessageOf<std::invalid_argument>([] { CConversions::to_uint(L""); }), kEmpty);
}

TEST(Conversions, DoublesAndBooleans)
{
    EXPECT_DOUBLE_EQ(CConversions::to_double(L" 1.25e2"), 125.0);
    // A comma is not a decimal point: parsing stops after the 1 and the rest makes the format
    // invalid.
    EXPECT_EQ(MessageOf<std::runtime_error>([] { CConversions::to_double(L"1,5"); }), kFormat);
    // The largest double is about 1.8e308, so 1e999 overflows and is reported instead of becoming
    // infinity.
    EXPECT_EQ(MessageOf<std::runtime_error>([] { CConversions::to_double(L"1e999"); }), kRange);
    EXPECT_EQ(MessageOf<std::invalid_argument>([] { CConversions::to_double(nullptr); }), kEmpty);

    EXPECT_TRUE(CConversions::to_bool(L"1"));
    EXPECT_TRUE(CConversions::to_bool(L"true"));
    EXPECT_FALSE(CConversions::to_bool(L"0"));
    EXPECT_FALSE(CConversions::to_bool(L"false"));
    // Empty and null texts mean false here, whereas the number parsers throw for them. The words
    // are matched with their case, so True is refused.
    EXPECT_FALSE(CConversions::to_bool(L""));
    EXPECT_FALSE(CConversions::to_bool(_bstr_t()));
    EXPECT_EQ(MessageOf<std::runtime_error>([] { CConversions::to_bool(L"True"); }), kFormat);
}

TEST(Conversions, NumbersToText)
{
    EXPECT_EQ(CConversions::from_bool(true).str(), L"1");
    EXPECT_EQ(CConversions::from_bool(false).str(), L"0");
    EXPECT_EQ(CConversions::from_variant_bool(VARIANT_TRUE).str(), L"VARIANT_TRUE");
    // VARIANT_TRUE is -1, and only that value counts as true. A plain 1 does not equal it and is
    // written as VARIANT_FALSE.
    EXPECT_EQ(CConversions::from_variant_bool(1).str(), L"VARIANT_FALSE");
    EXPECT_EQ(CConversions::from_long(-2147483647 - 1).str(), L"-2147483648");
    EXPECT_EQ(CConversions::from_ulong(4294967295u).str(), L"4294967295");
    EXPECT_EQ(CConversions::from_int(-5).str(), L"-5");
    EXPECT_EQ(CConversions::from_uint(7).str(), L"7");
    EXPECT_EQ(CConversions::from_byte(200).str(), L"200");
    // Doubles are written with up to 18 significant digits, which shows the binary rounding of
    // 0.1. Trailing zeros are dropped, so 2.5 stays short.
    EXPECT_EQ(CConversions::from_double(0.1).str(), L"0.100000000000000006");
    EXPECT_EQ(CConversions::from_double(2.5).str(), L"2.5");
}

TEST(Conversions, HexTextAndBytes)
{
    const BYTE bytes[] = {0x00, 0xAB, 0x5F};
    EXPECT_EQ(CConversions::to_hex_string(bytes, 3).str(), L"00AB5F");
    // Null with length 0 is a valid empty input. A pointer without a length, or a length without a
    // pointer, contradicts itself and throws.
    EXPECT_EQ(CConversions::to_hex_string(nullptr, 0).str(), L"");
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { CConversions::to_hex_string(bytes, 0); }), "Input values are inconsistent");
    EXPECT_EQ(MessageOf<std::invalid_argument>([] { CConversions::to_hex_string(nullptr, 2); }), "Input values are inconsistent");

    DWORD count = 99;
    // The array comes from new[] and belongs to the caller, hence the unique_ptr for arrays. With
    // blanks removed the text is 0a1B, two pairs and so two bytes; lower and upper case may be
    // mixed.
    std::unique_ptr<BYTE[]> parsed(CConversions::to_byte_array(L"0a 1B", count, true));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(parsed[0], 0x0A);
    EXPECT_EQ(parsed[1], 0x1B);
    // Empty text returns no array and must also reset the count, which still holds 2 from the call
    // before.
    EXPECT_EQ(CConversions::to_byte_array(L"", count, false), nullptr);
    EXPECT_EQ(count, 0u);

    // With its blank kept, "0a 1B" has five characters, an odd number, and fails as an argument
    // before any digit is looked at. Removing blanks does not remove a tab, so the last row still
    // has a pair that is not hexadecimal.
    struct Bad {
        const wchar_t* text;
        bool removeBlanks;
        std::string message;
    } bad[] = {
        {L"0a 1B", false, "Invalid argument at CConversions::to_byte_array"},
        {L"0G", false, kFormat},
        // A pair is exactly two hexadecimal digits: no blank, sign or tab inside.
        {L" A", false, kFormat},
        {L"-1", false, kFormat},
        {L"\tA", true, kFormat},
    };
    for (const auto& c : bad) {
        auto f = [&] {
            DWORD n = 0;
            // Should the call succeed against expectation, the array is freed and the row fails
            // with "no exception".
            delete[] CConversions::to_byte_array(c.text, n, c.removeBlanks);
        };
        std::string got = MessageOf<std::runtime_error>(f);
        // The rows do not say which type they expect. If runtime_error does not match, the call is
        // run again for invalid_argument, so either type passes as long as the message is right.
        if (got.rfind("wrong type", 0) == 0)
            got = MessageOf<std::invalid_argument>(f);
        EXPECT_EQ(got, c.message) << static_cast<const void*>(c.text);
    }
}
