/*
 * Converts between calendar fields, day-count dates and date text. Both directions go through a
 * day number relative to 1970-01-01, which kEpochOffset shifts to the date epoch. Text is first
 * split into SYSTEMTIME fields and then handed to SystemTimeToVariantTime, so the range checks for
 * parsed dates are made there. Outputs are written only on success.
 */
#include "platform/com/variantdate.h"

#include <cmath>
#include <string>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the end.
    y -= m <= 2;
    // An era is 400 years or 146097 days. The adjustment for negative years makes the division
    // round down instead of toward zero.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the era is 4 and doe is 135080, so 4 * 146097 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. For doe 135080 that is (135080 - 92 + 3 - 0)
    // / 365, or 369, which with era 4 gives the March-based year 1969.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    // Undoes the March-based year: January 1970 was computed as year 1969 and is moved on by one.
    y += m <= 2;
}

// 1899-12-30 counted from 1970-01-01.
const long long kEpochOffset = DaysFromCivil(1899, 12, 30);

bool IsLeap(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(long long year, unsigned month)
{
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Stops at maxDigits even if more digits follow, leaving them for the caller's next check. The
// cursor has moved even when false is returned.
bool ReadNumber(std::wstring_view text, size_t& at, size_t minDigits, size_t maxDigits, unsigned& value)
{
    size_t digits = 0;
    value = 0;
    while (at < text.size() && digits < maxDigits && text[at] >= L'0' && text[at] <= L'9') {
        value = value * 10 + static_cast<unsigned>(text[at] - L'0');
        ++at;
        ++digits;
    }
    return digits >= minDigits;
}

bool Expect(std::wstring_view text, size_t& at, wchar_t c)
{
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

} // namespace

INT SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime)
{
    if (!lpSystemTime || !pvtime)
        return FALSE;
    const SYSTEMTIME& t = *lpSystemTime;
    // The month is checked before DaysInMonth runs, because it indexes a table of twelve entries.
    if (t.wYear < 100 || t.wYear > 9999 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wDay > DaysInMonth(t.wYear, t.wMonth) ||
        t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59)
        return FALSE;
    // kEpochOffset is -25569, so 1970-01-01 gives day 25569.
    const double days = static_cast<double>(DaysFromCivil(t.wYear, t.wMonth, t.wDay) - kEpochOffset);
    const double fraction = (t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond) / 86400.0;
    // Before the epoch the fraction still counts forward from midnight,
    // written as a negative number: -1.25 is 29 December 1899, 06:00.
    *pvtime = days >= 0 ? days + fraction : days - fraction;
    return TRUE;
}

INT VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime)
{
    if (!lpSystemTime || !std::isfinite(vtime))
        return FALSE;
    // Truncating toward zero matches the negative form: -1.25 splits into day -1 and fraction
    // 0.25, which is 21600 seconds or 06:00.
    const double whole = std::trunc(vtime);
    double fraction = std::fabs(vtime - whole);
    long long days = static_cast<long long>(whole);
    long long seconds = std::llround(fraction * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += vtime >= 0 ? 1 : -1;
    }
    long long year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days + kEpochOffset, year, month, day);
    if (year < 100 || year > 9999)
        return FALSE;
    SYSTEMTIME& t = *lpSystemTime;
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    // Sunday is 0. Adding 7 after the first remainder keeps it from going negative for days before
    // 1970: day -1 gives (-1 + 7 + 4) % 7, or 3, a Wednesday.
    t.wDayOfWeek = static_cast<WORD>(((days + kEpochOffset) % 7 + 7 + 4) % 7); // 1970-01-01 was a Thursday
    t.wHour = static_cast<WORD>(seconds / 3600);
    t.wMinute = static_cast<WORD>(seconds / 60 % 60);
    t.wSecond = static_cast<WORD>(seconds % 60);
    t.wMilliseconds = 0;
    return TRUE;
}

namespace platform {

bool ParseDateText(std::wstring_view text, DATE& value)
{
    SYSTEMTIME t{};
    size_t at = 0;
    unsigned a = 0, b = 0, c = 0;
    // The first number may be a year or a month, and the separator after it decides. Up to four
    // digits are accepted here, and a value out of range is refused later.
    if (!ReadNumber(text, at, 1, 4, a))
        return false;
    if (at < text.size() && text[at] == L'-') {
        ++at;
        if (!ReadNumber(text, at, 1, 2, b) || !Expect(text, at, L'-') || !ReadNumber(text, at, 1, 2, c))
            return false;
        t.wYear = static_cast<WORD>(a);
        t.wMonth = static_cast<WORD>(b);
        t.wDay = static_cast<WORD>(c);
    } else {
        if (!Expect(text, at, L'/') || !ReadNumber(text, at, 1, 2, b) || !Expect(text, at, L'/') || !ReadNumber(text, at, 4, 4, c))
            return false;
        t.wMonth = static_cast<WORD>(a);
        t.wDay = static_cast<WORD>(b);
        t.wYear = static_cast<WORD>(c);
    }
    if (at < text.size()) {
        if (text[at] != L'T' && text[at] != L' ')
            return false;
        ++at;
        unsigned hour = 0, minute = 0, second = 0;
        if (!ReadNumber(text, at, 1, 2, hour) || !Expect(text, at, L':') || !ReadNumber(text, at, 2, 2, minute))
            return false;
        // Seconds may be left out, but anything after the minutes must be a colon and two digits.
        if (at < text.size() && (!Expect(text, at, L':') || !ReadNumber(text, at, 2, 2, second)))
            return false;
        if (at != text.size())
            return false;
        t.wHour = static_cast<WORD>(hour);
        t.wMinute = static_cast<WORD>(minute);
        t.wSecond = static_cast<WORD>(second);
    }
    double result = 0;
    // Rejects impossible fields such as 30 February or hour 24, which the digit counts above let
    // through.
    if (!SystemTimeToVariantTime(&t, &result))
        return false;
    value = result;
    return true;
}

} // namespace platform
