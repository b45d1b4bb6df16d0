// Byte forms of texts inside the framework: UTF-16 code units (the form the
// stream and buffer layouts store) and the 8-bit "ANSI" code page
// (Windows-1252) in which standard exceptions carry their messages.
#pragma once

#include "platform/com/bstr.h"

#include <string>
#include <string_view>

namespace TextEncoding {

// wchar_t holds whole code points here; UTF-16 needs surrogate pairs above
// U+FFFF, so the unit count can exceed the character count.
std::u16string ToUtf16(std::wstring_view text);
// Pairs are joined; a lone surrogate is kept as it is.
std::wstring FromUtf16(const char16_t* units, std::size_t count);

// Little-endian byte image of the UTF-16 units and back.
void Utf16ToBytes(const std::u16string& units, unsigned char* out);
std::u16string Utf16FromBytes(const unsigned char* bytes, std::size_t unitCount);

std::wstring FromAnsi(std::string_view text);
std::string ToAnsi(std::wstring_view text); // characters outside the page become '?'

// A text a device sent as the system shows and keeps it: the characters up
// to the first zero byte, in the ANSI code page, the white space after them
// (a field's padding) removed, and each character that is no text shown replaced
// (platform::ShownText), so that it never breaks a line, a report's
// columns or a document it goes into.
_bstr_t DeviceText(std::string_view bytes);

// Whether a device's text carries every character of `text`: each one of
// the ANSI code page and text (no control character: C0, DEL or C1, so no
// tab or line feed either), so that it is kept as written and shown as it
// was typed.
bool DeviceCarries(std::wstring_view text);

} // namespace TextEncoding
