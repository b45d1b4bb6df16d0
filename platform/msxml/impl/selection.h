// Internal: the selection language of the DOM.
//
// The default language is the one the system's queries are written in:
// location paths with "/", "//", ".", "..", "@name", "@*", "*", name tests,
// node-type tests (text(), node(), comment(), processing-instruction()),
// "|" unions (also in parentheses), predicates with = != < <= > >=, "and",
// "or", not(), and numeric positions that count from 0. Name tests:
// - a name without prefix matches the name as written, also inside a
//   default namespace;
// - "p:name" matches by namespace URI when p is bound in the document's
//   SelectionNamespaces, otherwise the prefix as written in the document.
// Expressions are rewritten onto XPath 1.0 and evaluated by libxml2. With
// SelectionLanguage "XPath" expressions go to XPath unchanged, with the
// SelectionNamespaces prefixes registered.
#pragma once

#include "platform/msxml/impl/xmltext.h"

#include <string>
#include <utility>
#include <vector>

namespace platform::xml {

using NamespaceBindings = std::vector<std::pair<std::wstring, std::wstring>>; // prefix, URI

// Parses a SelectionNamespaces text ("xmlns:p='uri' xmlns:q=\"uri\" ...").
bool ParseSelectionNamespaces(std::wstring_view text, NamespaceBindings& bindings);

// The XPath form of an expression of the default language; false with a
// message when the expression is not valid.
bool RewriteSelection(std::wstring_view expression, const NamespaceBindings& bindings, std::string& xpath, std::wstring& error);

// Evaluates an expression at a node (element, attribute, document or other
// tree node). S_OK with the matching nodes in document order, or a failure
// (E_FAIL, with the thread's error object describing it) for an invalid
// expression or one that does not select nodes.
HRESULT Select(xmlDocPtr doc, xmlNodePtr context, std::wstring_view expression, const NamespaceBindings& bindings, bool xpathLanguage,
               std::vector<xmlNodePtr>& result);

} // namespace platform::xml
