/*
 * Checks that date texts convert to automation dates, on to SYSTEMTIME fields and back without
 * loss, and that GetDateFormatW renders those fields as expected. The first test sends each text
 * through this chain and leaves it early for texts that must be refused. The second covers the
 * long form, the buffer size rules and the error codes. The expected forms are those of US
 * English.
 */
#include "platform/base/dateformat.h"
#include "platform/base/handles.h"
#include "platform/com/variant.h"
#include "platform/com/variantdate.h"

#include <gtest/gtest.h>

#include <string>

// The date conversions behind a device type's formatted version date.
TEST(DateText, TextToAutomationDateAndBack)
{
    struct Case {
        const wchar_t* text;
        bool parses;
        // Days since 1899-12-30 with the time of day as fraction, so 18:00 adds .75. Before that
        // day the fraction still counts forward from midnight: 1899-12-29 06:00 is day -1 and a
        // quarter, written -1.25.
        double value;
        const wchar_t* shortForm;
    };
    const Case cases[] = {
        {L"1899-12-30", true, 0.0, L"12/30/1899"},
        {L"1900-01-01", true, 2.0, L"1/1/1900"},
        {L"2015-09-24", true, 42271.0, L"9/24/2015"},
        {L"9/24/2015", true, 42271.0, L"9/24/2015"},
        {L"2015-09-24T18:00", true, 42271.75, L"9/24/2015"},
        {L"2000-02-29 06:00:00", true, 36585.25, L"2/29/2000"},
        {L"1899-12-29 06:00", true, -1.25, L"12/29/1899"},
        {L"2015-02-30", false, 0, L""},
        {L"2015-09-24x", false, 0, L""},
        {L"24.09.2015", false, 0, L""},
        {L"", false, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(_bstr_t(c.text).utf8());
        _variant_t text(c.text);
        _variant_t date;
        const HRESULT hr = VariantChangeType(&date, &text, 0, VT_DATE);
        ASSERT_EQ(SUCCEEDED(hr), c.parses);
        if (!c.parses)
            continue;
        EXPECT_DOUBLE_EQ(date.date, c.value);
        SYSTEMTIME fields{};
        ASSERT_TRUE(VariantTimeToSystemTime(date.date, &fields));
        double back = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&fields, &back));
        EXPECT_DOUBLE_EQ(back, c.value);
        wchar_t buffer[255];
        ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &fields, nullptr, buffer, 255), 0);
        EXPECT_EQ(std::wstring(buffer), c.shortForm);
    }
}

TEST(DateText, DateFormsAndBufferRules)
{
    SYSTEMTIME date{};
    date.wYear = 2015;
    date.wMonth = 9;
    date.wDay = 24;
    wchar_t buffer[64];
    ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &date, nullptr, buffer, 64), 0);
    EXPECT_EQ(std::wstring(buffer), L"Thursday, September 24, 2015");
    // With size 0 the call returns the room needed: "9/24/2015" has 9 characters and the
    // terminator makes 10. A buffer of 9 is therefore one short.
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, nullptr, 0), 10);
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, buffer, 9), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    date.wMonth = 13;
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, buffer, 64), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
