// Dates as text in a locale's form. Only the English (United States) forms
// are known, and every locale uses them.
#pragma once

#include "platform/base/export.h"

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"

#define DATE_SHORTDATE 0x00000001u
#define DATE_LONGDATE 0x00000002u

// Writes the date (year, month, day of lpDate) into lpDateStr: with
// DATE_SHORTDATE as "M/d/yyyy", with DATE_LONGDATE as "dddd, MMMM d, yyyy".
// Returns the characters written including the terminator, or with
// cchDate 0 the characters needed; 0 on failure (GetLastError:
// ERROR_INSUFFICIENT_BUFFER, or ERROR_INVALID_PARAMETER for a null date, an
// invalid date, a format picture or other flags).
ZEL_PLATFORM_API int GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat, LPWSTR lpDateStr, int cchDate);
