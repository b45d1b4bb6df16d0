/*
 * Turns a calendar date into English text: GetDateFormatW checks its arguments, builds the whole
 * text and only then measures it against the caller's buffer, and it works out the weekday from
 * year, month and day without reading the one in lpDate.
 */
#include "platform/base/dateformat.h"

#include "platform/base/handles.h"

#include <cwchar>
#include <string>

namespace {

const wchar_t* const kMonths[12] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                    L"July",    L"August",   L"September", L"October", L"November", L"December"};
const wchar_t* const kDays[7] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday"};

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// 0 Sunday .. 6 Saturday, for the proleptic Gregorian calendar.
int DayOfWeek(int year, int month, int day)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last. 29 February 2024 counts in 2023: 2023 + 505 - 20 + 5 + 3 + 29 = 2545, and
    // 2545 % 7 is 4, Thursday.
    static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

} // namespace

int GetDateFormatW(LCID, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat, LPWSTR lpDateStr, int cchDate)
{
    // The order matters: the null test guards every read of lpDate, and the month's range is
    // settled before DaysInMonth uses it as an index.
    if (!lpDate || lpFormat || (dwFlags != DATE_SHORTDATE && dwFlags != DATE_LONGDATE) || cchDate < 0 || (cchDate > 0 && !lpDateStr) ||
        lpDate->wMonth < 1 || lpDate->wMonth > 12 || lpDate->wDay < 1 || lpDate->wDay > DaysInMonth(lpDate->wYear, lpDate->wMonth)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring text;
    if (dwFlags == DATE_SHORTDATE) {
        text = std::to_wstring(lpDate->wMonth) + L"/" + std::to_wstring(lpDate->wDay) + L"/" + std::to_wstring(lpDate->wYear);
    } else {
        text = std::wstring(kDays[DayOfWeek(lpDate->wYear, lpDate->wMonth, lpDate->wDay)]) + L", " + kMonths[lpDate->wMonth - 1] + L" " +
               std::to_wstring(lpDate->wDay) + L", " + std::to_wstring(lpDate->wYear);
    }
    // Counts the terminator: "1/2/2024" needs 9.
    const int needed = static_cast<int>(text.size()) + 1;
    if (cchDate == 0)
        return needed;
    if (cchDate < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::wmemcpy(lpDateStr, text.c_str(), text.size() + 1);
    return needed;
}
