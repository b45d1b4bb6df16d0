// Text helpers with Windows names: code-page conversions, case mapping and
// case-insensitive comparison, the thread locale.
//
// Code pages: CP_ACP is a fixed Windows-1252 table in both directions (the
// five bytes 1252 leaves undefined map to the C1 controls of the same value,
// as the system does, so every byte survives a round trip); characters the
// table lacks become the default character "?" on the way out. CP_UTF8 is
// UTF-8; wchar_t holds whole code points here (UTF-32), never surrogates.
#pragma once

#include "platform/base/export.h"

#include "platform/base/wintypes.h"

#include <string>
#include <string_view>

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_UTF8 65001u
#define CP_WINDOWS_1252 1252u

#define MB_PRECOMPOSED 0x1u
#define MB_ERR_INVALID_CHARS 0x8u
#define WC_NO_BEST_FIT_CHARS 0x400u
#define WC_ERR_INVALID_CHARS 0x80u

#define ERROR_NO_UNICODE_TRANSLATION 1113L

ZEL_PLATFORM_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
ZEL_PLATFORM_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                        LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);

// Full Unicode case mapping, in place; returns the count processed.
ZEL_PLATFORM_API DWORD CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);
DWORD CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
LPWSTR CharNextW(LPCWSTR lpsz);
LPWSTR CharPrevW(LPCWSTR lpszStart, LPCWSTR lpszCurrent);

// The C run time's comparisons in its default locale: only A-Z fold.
ZEL_PLATFORM_API int _wcsicmp(const wchar_t* a, const wchar_t* b);
int _wcsnicmp(const wchar_t* a, const wchar_t* b, std::size_t count);

// Thread locale (only stored; nothing here formats by it).
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_USER_DEFAULT 0x0400u
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define MAKELANGID(p, s) (static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p)))
ZEL_PLATFORM_API LCID GetThreadLocale();
ZEL_PLATFORM_API BOOL SetThreadLocale(LCID Locale);

namespace platform {

// UTF-8 <-> wide (also declared in platform/com/bstr.h).
ZEL_PLATFORM_API std::string ToUtf8(std::wstring_view text);
ZEL_PLATFORM_API std::wstring FromUtf8(std::string_view text);

// Windows-1252 <-> wide with the table above.
std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view text);

// Unicode simple case mapping of one character.
wchar_t ToLowerChar(wchar_t c);
wchar_t ToUpperChar(wchar_t c);
ZEL_PLATFORM_API std::wstring ToLower(std::wstring_view text);
// Case-insensitive equality with the full mapping (registry names, paths).
bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b);
// A file name mask: * matches any run, ? one character, letters ignore case.
bool WildcardMatches(std::wstring_view mask, std::wstring_view name);

} // namespace platform
