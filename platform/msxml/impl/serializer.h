// Internal: the `xml` text of documents and nodes.
//
// The form is the one the DOM's readers expect: attributes in double quotes
// with & < " (and tab, CR, LF as character references) escaped, text with
// & < > escaped, empty elements as <a/>, no indentation added, and on
// document level every top-level node followed by CR LF. The namespace
// declarations a node needs (for its own prefix and those of its attributes
// and descendants) are written where the text itself does not have them in
// scope, so the text of a single node stands on its own.
#pragma once

#include "platform/msxml/impl/xmltext.h"

#include <string>

namespace platform::xml {

std::wstring SerializeNode(xmlNodePtr node);
std::wstring SerializeDocument(xmlDocPtr doc);
std::wstring SerializeAttribute(std::wstring_view name, std::wstring_view value);

} // namespace platform::xml
