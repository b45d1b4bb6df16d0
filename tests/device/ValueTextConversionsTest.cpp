// Values as the pages show them and read them back.
#include "ValueTextConversions.h"

#include "platform/com/numtext.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <stdexcept>
#include <string>

namespace {

// Checks number texts in both directions, ParseDecimal with FormatDouble and ParseHex with
// FormatHex. Bad decimal input ends in an exception whose message is compared, whereas bad
// hexadecimal input gives 0 or the digits read up to that point. The expected decimal texts depend
// on a separator that is set outside the calls.
TEST(ParseDecimal, CommaOrPointAndTheConversionsFailures)
{
    const struct {
        const wchar_t* text;
        double value;
        const char* failure; // nullptr: parses
    } cases[] = {
        {L"1,5", 1.5, nullptr},
        {L"1.5", 1.5, nullptr},
        {L" 2.5", 2.5, nullptr},
        {L"-3", -3.0, nullptr},
        {L"1,5,3", 0, "Input format is not valid"}, // only the first comma counts
        {L"1.234,5", 0, "Input format is not valid"},
        {L"2.5 ", 0, "Input format is not valid"},
        {L"", 0, "Input is empty"},
        {L"1e999", 0, "Value is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(_bstr_t(c.text).utf8());
        if (!c.failure) {
            // Compared exactly, which works because 1.5, 2.5 and -3 have exact binary forms.
            EXPECT_EQ(ParseDecimal(c.text), c.value);
            continue;
        }
        try {
            ParseDecimal(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.failure);
        }
    }
    // A _bstr_t without any string is tried apart from the empty text in the table.
    EXPECT_THROW(ParseDecimal(_bstr_t()), std::invalid_argument);
}

TEST(FormatDouble, DecimalsTrailingZerosAndAutomaticPrecision)
{
    // 299 zeros and the 1 make 300 decimals; the zeros behind them must be taken off.
    const std::wstring tiny = L"0." + std::wstring(299, L'0') + L"1";
    const struct {
        double value;
        // An upper limit rather than a fixed width, since 12.5 with 2 stays "12.5"; -1 lets the
        // function choose the precision from the value.
        LONG decimals;
        std::wstring text;
    } cases[] = {
        {12.5, 2, L"12.5"},
        {12.0, 2, L"12"},
        {100.0, 3, L"100"},
        {0.0, 6, L"0"},
        {2.345, 0, L"2"},
        {2.5e3, 0, L"2500"}, // no trailing zeros taken off without decimals
        {-0.0001, 3, L"-0"},
        {0.0000125, -1, L"0.0000125"}, // 11 decimals
        {20.95, -1, L"20.95"},         // 6 decimals
        {1.5e-7, -1, L"0.00000015"},   // 13 decimals
        {2e20, -1, L"200000000000000000000"},
        // Longer than any fixed buffer of the original: 306 decimals.
        {1e-300, -1, tiny},
        {-DBL_MAX, 2, L"-" + std::to_wstring(DBL_MAX).substr(0, 309)},
    };
    // For -DBL_MAX the expected text keeps the 309 digits before the point and drops the decimals
    // that to_wstring adds.
    for (const auto& c : cases)
        EXPECT_EQ(FormatDouble(c.value, c.decimals).str(), c.text) << c.value << " with " << c.decimals;
}

// The output follows the user's decimal separator; the input takes either.
TEST(FormatDouble, UsesTheUsersDecimalComma)
{
    platform::SetDecimalSeparator(L',');
    EXPECT_EQ(FormatDouble(1.25, 2), _bstr_t(L"1,25"));
    EXPECT_EQ(FormatDouble(0.0, 3), _bstr_t(L"0"));
    EXPECT_EQ(ParseDecimal(FormatDouble(1.25, 2)), 1.25);
    // The separator outlasts the test, so it must be a point again for tests that expect one.
    platform::SetDecimalSeparator(L'.');
    EXPECT_EQ(FormatDouble(1.25, 2), _bstr_t(L"1.25"));
}

TEST(Hex, FormatAndParse)
{
    const struct {
        ULONG value;
        const wchar_t* text;
    } formatted[] = {{26, L"0x0000001A"}, {0xFFFFFFFF, L"0xFFFFFFFF"}, {0, L"0x00000000"}, {0x80000000, L"0x80000000"}};
    for (const auto& c : formatted) {
        EXPECT_EQ(FormatHex(c.value), _bstr_t(c.text));
        EXPECT_EQ(ParseHex(c.text), c.value) << _bstr_t(c.text).utf8();
    }

    // A minus sign wraps within 32 bits: -0x10 is 0x100000000 - 0x10 = 0xFFFFFFF0. Nine digits are
    // too many and give 0, not a shortened value.
    const struct {
        const wchar_t* text;
        ULONG value;
    } parsed[] = {
        {L"1A", 26},       {L"0x1a", 26},  {L"  0X1A", 26},      {L"1AG7", 26}, // reading stops at G
        {L"", 0},          {L"zz", 0},     {L"123456789", 0},    // beyond 32 bits
        {L"-1", 0xFFFFFFFF}, {L"-0x10", 0xFFFFFFF0}, {L"ff\u20AC", 255}, {L"\u0100", 0},
    };
    for (const auto& c : parsed)
        EXPECT_EQ(ParseHex(c.text), c.value) << _bstr_t(c.text).utf8();
    EXPECT_EQ(ParseHex(_bstr_t()), 0u);
}

} // namespace
