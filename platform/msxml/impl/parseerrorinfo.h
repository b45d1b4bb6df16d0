// Internal: the content of a parse error report.
#pragma once

#include "platform/base/wintypes.h"

#include <string>

namespace platform::xml {

struct ParseErrorInfo {
    LONG errorCode = 0;
    std::wstring url;
    std::wstring reason;
    std::wstring srcText;
    LONG line = 0;
    LONG linepos = 0;
    LONG filepos = 0;
};

// Error codes of the parse error report (negative, HRESULT-like).
namespace parse_error {
inline constexpr LONG kSyntax = static_cast<LONG>(0xC00CE501u);           // not well-formed (general)
inline constexpr LONG kInvalidCharacter = static_cast<LONG>(0xC00CE502u); // a character not allowed, or bad bytes for the encoding
inline constexpr LONG kUnsupportedEncoding = static_cast<LONG>(0xC00CE503u);
inline constexpr LONG kTagMismatch = static_cast<LONG>(0xC00CE504u);      // end tag does not match the start tag
inline constexpr LONG kUndefinedEntity = static_cast<LONG>(0xC00CE505u);
inline constexpr LONG kUndeclaredPrefix = static_cast<LONG>(0xC00CE506u);
inline constexpr LONG kDuplicateAttribute = static_cast<LONG>(0xC00CE507u);
inline constexpr LONG kMissingRoot = static_cast<LONG>(0xC00CE558u);      // empty text or no element
inline constexpr LONG kEntityDeclaration = static_cast<LONG>(0xC00CE5A0u); // entity declarations are refused
inline constexpr LONG kTooLarge = static_cast<LONG>(0xC00CE5A1u);
inline constexpr LONG kTooDeep = static_cast<LONG>(0xC00CE5A2u);
inline constexpr LONG kValidation = static_cast<LONG>(0xC00CE5A3u);       // default code of a schema violation
inline constexpr LONG kResourceNotFound = static_cast<LONG>(0x800C0006u); // load(): the file cannot be opened
inline constexpr LONG kResourceRefused = static_cast<LONG>(0x800C0008u);  // load(): not a local file
} // namespace parse_error

} // namespace platform::xml
