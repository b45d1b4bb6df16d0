// One Modbus communication document as the builder writes it: its text as
// the DOM writes it, split around the attribute values the builder fills
// in, made once per template from the DOM's own result. A document is then
// written by joining texts, and a document that is exactly such a text with
// plain values is read back without parsing it again. The DOM stays the
// judge: a template whose values cannot be found exactly once in its text,
// and any value that is not plain text, go the DOM's way, both ways.
#pragma once

#include "NamespaceManager.h"

#include "platform/com/variant.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CModbusTemplate {
public:
    // The split form of a template (null when it does not split), made on
    // first use and kept for the process; `paths` select the attributes
    // whose values are filled in, in the order Fill and Read use.
    static const CModbusTemplate* Of(const wchar_t* templateText, const std::vector<const wchar_t*>& paths);

    // The document with these values (in the order of the paths), or false
    // when one of them is not plain text.
    bool Fill(const std::vector<const _variant_t*>& byIndex, std::wstring& out) const;

    // True when `document` is this template's text with plain values (none
    // that the DOM writes escaped); the values then in the order of the
    // paths.
    bool Read(std::wstring_view document, std::vector<std::wstring>& values) const;

    // What `selection` selects in any document this template reads, with
    // the prefixes of `namespaces`: kNothing, kOther (something that is not
    // one of the filled-in values), or the index of the value its first node
    // is. kUnknown when the selection cannot be answered so (the DOM then
    // says what it says of it).
    static constexpr int kUnknown = -3;
    static constexpr int kNothing = -2;
    static constexpr int kOther = -1;
    int Select(const std::wstring& selection, INamespaceManager& namespaces) const;

private:
    // The DOM refuses an attribute value of ten million bytes and more; a
    // document in which no value can come near that, even at four bytes a
    // character, is read here, a longer one is left to the DOM.
    static constexpr std::size_t kLongestRead = 2'000'000;

    bool Split(const wchar_t* templateText, const std::vector<const wchar_t*>& paths);
    static std::wstring Marker(std::size_t index);
    static std::wstring_view Chars(BSTR text);
    static bool IsPlain(std::wstring_view text);
    static void AppendEscaped(std::wstring_view text, std::wstring& out);

    std::vector<std::wstring> m_pieces;
    std::vector<std::size_t> m_order;
    mutable std::mutex m_lock;
    // Answers kept by the prefixes' manager and the selection.
    mutable std::map<std::pair<const INamespaceManager*, std::wstring>, int> m_selections;
};
