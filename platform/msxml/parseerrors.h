// The error codes of the XML parse error report (parseError.errorCode).
#pragma once

#include "platform/base/wintypes.h"

namespace platform::xml::parse_error {

inline constexpr LONG kSyntax = static_cast<LONG>(0xC00CE501u);            // not well-formed (general)
inline constexpr LONG kInvalidCharacter = static_cast<LONG>(0xC00CE502u);  // a character not allowed, or bytes invalid in the encoding
inline constexpr LONG kUnsupportedEncoding = static_cast<LONG>(0xC00CE503u);
inline constexpr LONG kTagMismatch = static_cast<LONG>(0xC00CE504u);       // end tag does not match the start tag
inline constexpr LONG kUndefinedEntity = static_cast<LONG>(0xC00CE505u);
inline constexpr LONG kUndeclaredPrefix = static_cast<LONG>(0xC00CE506u);
inline constexpr LONG kDuplicateAttribute = static_cast<LONG>(0xC00CE507u);
inline constexpr LONG kMissingRoot = static_cast<LONG>(0xC00CE558u);       // empty text, or no element
inline constexpr LONG kEntityDeclaration = static_cast<LONG>(0xC00CE5A0u); // entity declarations are refused
inline constexpr LONG kTooLarge = static_cast<LONG>(0xC00CE5A1u);          // above kMaxDocumentBytes, or a file above its kind's bound
inline constexpr LONG kTooDeep = static_cast<LONG>(0xC00CE5A2u);           // elements nested deeper than kMaxElementDepth
inline constexpr LONG kValidation = static_cast<LONG>(0xC00CE5A3u);        // a schema violation without a code of its own
inline constexpr LONG kResourceNotFound = static_cast<LONG>(0x800C0006u);  // load(): the file cannot be opened
inline constexpr LONG kResourceRefused = static_cast<LONG>(0x800C0008u);   // load(): not a local file

// Limits of what the parser accepts. A file that load() reads has the
// smaller bound of its kind (platform/base/regularfile.h).
inline constexpr unsigned long kMaxDocumentBytes = 64ul * 1024ul * 1024ul;
inline constexpr int kMaxElementDepth = 200;

} // namespace platform::xml::parse_error
