/*
 * Reports failures through the thread's COM error object, turns a VARIANT into text, and splits
 * and checks qualified XML names. The functions share no state of their own. Splitting and
 * checking are separate steps, so a name that must be valid has to be checked by the caller.
 */
#include "platform/msxml/impl/xmltext.h"

namespace platform::xml {

// hr is returned in each case; when the error object cannot be made, only the description is lost.
HRESULT Fail(HRESULT hr, std::wstring_view description)
{
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
        // SetDescription wants a writable, NUL-terminated string, which a view does not promise.
        std::wstring text(description);
        create->SetDescription(text.data());
        std::wstring source = L"XML DOM";
        create->SetSource(source.data());
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(uuidof<IErrorInfo>(), reinterpret_cast<void**>(&info))) && info) {
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    }
    return hr;
}

// On failure text keeps its old value. A null BSTR gives an empty text.
HRESULT VariantText(const VARIANT& value, std::wstring& text)
{
    if (value.vt == VT_BSTR) {
        text.assign(View(value.bstrVal));
        return S_OK;
    }
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = VariantChangeType(&converted, &value, 0, VT_BSTR);
    if (FAILED(hr))
        return hr;
    text.assign(View(converted.bstrVal));
    VariantClear(&converted);
    return S_OK;
}

// "a:b:c" gives the prefix "a" and the local name "b:c".
void SplitQualifiedName(std::wstring_view qname, std::wstring& prefix, std::wstring& local)
{
    std::size_t colon = qname.find(L':');
    if (colon == std::wstring_view::npos) {
        prefix.clear();
        local.assign(qname);
    } else {
        prefix.assign(qname.substr(0, colon));
        local.assign(qname.substr(colon + 1));
    }
}

namespace {

// The colon is left out, so IsNcName refuses it in either part of a name.
bool NameStartChar(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) ||
           (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool NameChar(wchar_t c)
{
    return NameStartChar(c) || c == L'-' || c == L'.' || (c >= L'0' && c <= L'9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
           (c >= 0x203F && c <= 0x2040);
}

bool IsNcName(std::wstring_view s)
{
    if (s.empty() || !NameStartChar(s[0]))
        return false;
    for (wchar_t c : s)
        if (!NameChar(c))
            return false;
    return true;
}

} // namespace

// For "a:b:c" the second part is "b:c", whose colon makes it fail; for "a:" the second part is
// empty and fails too.
bool IsValidQualifiedName(std::wstring_view qname)
{
    std::size_t colon = qname.find(L':');
    if (colon == std::wstring_view::npos)
        return IsNcName(qname);
    return IsNcName(qname.substr(0, colon)) && IsNcName(qname.substr(colon + 1));
}

} // namespace platform::xml
