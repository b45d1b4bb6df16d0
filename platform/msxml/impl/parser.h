// Internal: parsing text into a libxml2 document, safely.
//
// The parser never reads a DTD, an external entity or a network resource:
// entity declarations are refused (so no entity is ever expanded), the
// external subset is never loaded and the entity loader refuses everything.
// Documents above a size or depth limit are refused. Any error (not only
// fatal ones: an undeclared prefix as well) fails the parse.
#pragma once

#include "platform/msxml/impl/parseerrorinfo.h"
#include "platform/msxml/impl/xmltext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::xml {

using parse_error::kMaxDocumentBytes;
using parse_error::kMaxElementDepth;

struct ParseOptions {
    bool preserveWhiteSpace = false;
};

// Parses UTF-8 text (any encoding declaration in it is ignored). On success
// the document holds the XML declaration, when the text had one, as a
// processing instruction "xml" in front. Null with the error filled otherwise.
xmlDocPtr ParseUtf8(const std::string& utf8, const ParseOptions& options, ParseErrorInfo& error);

// Converts a wide text to UTF-8; false (error filled) for a code point that
// no XML text may hold.
bool WideToUtf8(std::wstring_view text, std::string& utf8, ParseErrorInfo& error);

// Converts the bytes of a file to UTF-8 according to its byte-order mark or
// declared encoding (UTF-8, UTF-16, ISO-8859-1, Windows-1252, US-ASCII).
bool BytesToUtf8(const std::vector<std::uint8_t>& bytes, std::string& utf8, ParseErrorInfo& error);

// One-time set-up of libxml2 for the process.
void InitLibxml();

// Keeps libxml2's own error output off the console while it lives.
class QuietErrors {
public:
    QuietErrors();
    ~QuietErrors();
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
};

} // namespace platform::xml
