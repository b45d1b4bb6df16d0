// Internal: libxml2 headers and the text conversions between libxml2's
// UTF-8 strings and the wide strings of the object model. Never included
// by the public headers of the XML layer.
#pragma once

#include "platform/com/com.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace platform::xml {

// The XML namespace that the prefix "xml" always has.
inline const xmlChar* XmlNamespaceUri() { return reinterpret_cast<const xmlChar*>("http://www.w3.org/XML/1998/namespace"); }

inline const char* Chars(const xmlChar* s) { return reinterpret_cast<const char*>(s); }
inline const xmlChar* XChars(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

inline std::wstring Wide(const xmlChar* s) { return s ? FromUtf8(Chars(s)) : std::wstring(); }
// A NUL, which libxml2's texts cannot hold, becomes U+FFFD, as every
// character XML does not allow does in the document's text: a text from
// outside is not cut at it.
inline std::string Narrow(std::wstring_view s)
{
    if (s.find(L'\0') == std::wstring_view::npos)
        return ToUtf8(s);
    std::wstring whole(s);
    for (wchar_t& c : whole)
        if (c == L'\0')
            c = L'\xFFFD';
    return ToUtf8(whole);
}
inline std::wstring_view View(BSTR s) { return s ? std::wstring_view(s, SysStringLen(s)) : std::wstring_view(); }
inline bool Same(const xmlChar* a, const xmlChar* b) { return xmlStrEqual(a ? a : XChars(""), b ? b : XChars("")) != 0; }
inline bool Empty(const xmlChar* s) { return !s || !*s; }

// A string that libxml2 allocated and the caller frees.
class OwnedXmlString {
public:
    explicit OwnedXmlString(xmlChar* s) noexcept : m_s(s) {}
    OwnedXmlString(const OwnedXmlString&) = delete;
    OwnedXmlString& operator=(const OwnedXmlString&) = delete;
    ~OwnedXmlString() { xmlFree(m_s); }
    const xmlChar* get() const noexcept { return m_s; }
    std::wstring wide() const { return Wide(m_s); }

private:
    xmlChar* m_s;
};

// The qualified name of an element or attribute as written.
inline std::wstring QualifiedName(const xmlChar* name, const xmlNs* ns)
{
    std::wstring result;
    if (ns && !Empty(ns->prefix)) {
        result = Wide(ns->prefix);
        result += L':';
    }
    result += Wide(name);
    return result;
}

inline HRESULT ReturnString(std::wstring_view text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

inline HRESULT ReturnBool(bool value, VARIANT_BOOL* out)
{
    if (!out)
        return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Sets the thread's error object (description for _com_error) and returns hr.
HRESULT Fail(HRESULT hr, std::wstring_view description);

// The text of a VARIANT as a property or attribute value: strings as they
// are, numbers and the like through VariantChangeType.
HRESULT VariantText(const VARIANT& value, std::wstring& text);

// Splits "p:name" at its first colon; prefix empty when there is none.
void SplitQualifiedName(std::wstring_view qname, std::wstring& prefix, std::wstring& local);

// A valid XML name with at most one colon, neither first nor last.
bool IsValidQualifiedName(std::wstring_view qname);

} // namespace platform::xml
