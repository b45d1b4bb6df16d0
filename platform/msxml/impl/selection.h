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

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::xml {

using NamespaceBindings = std::vector<std::pair<std::wstring, std::wstring>>; // prefix, URI

// Parses a SelectionNamespaces text ("xmlns:p='uri' xmlns:q=\"uri\" ...").
bool ParseSelectionNamespaces(std::wstring_view text, NamespaceBindings& bindings);

// A SelectionNamespaces text as read: its bindings, and a number that
// stands for exactly these bindings where expressions are compiled once
// (0: none).
struct SelectionNamespaceSet {
    NamespaceBindings bindings;
    std::size_t id = 0;
};
// The set of no bindings (id 0).
const std::shared_ptr<const SelectionNamespaceSet>& NoSelectionNamespaces();
// The set of a SelectionNamespaces text, null when the text is not a list of
// declarations. A text is read once in the process and its set shared:
// documents of one kind declare the same text over and over.
std::shared_ptr<const SelectionNamespaceSet> ReadSelectionNamespaces(std::wstring_view text);

// The XPath form of an expression of the default language; false with a
// message when the expression is not valid.
bool RewriteSelection(std::wstring_view expression, const NamespaceBindings& bindings, std::string& xpath, std::wstring& error);

// Evaluates an expression at a node (element, attribute, document or other
// tree node). S_OK with the matching nodes in document order, or a failure
// (E_FAIL, with the thread's error object describing it) for an invalid
// expression or one that does not select nodes.
HRESULT Select(xmlDocPtr doc, xmlNodePtr context, std::wstring_view expression, const SelectionNamespaceSet& namespaces, bool xpathLanguage,
               std::vector<xmlNodePtr>& result);

} // namespace platform::xml
