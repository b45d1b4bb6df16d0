/*
 * Implements the shared helpers, each of which works from its arguments without keeping state
 * between calls; only the label width is process-wide. The failure styles differ: text measuring,
 * XML loading and registry reading answer with zero, a null document or an empty text, while the
 * XPath functions throw COM errors for a null node. Callers therefore need a catch around the
 * XPath functions but a result check after the others.
 */
#include "UIHelpers.h"

#include "IApplicationView.h"
#include "IUIController.h"

#include "platform/com/activation.h"

#include <cwctype>

int DefaultLabelWidth = kInitialLabelWidth;

namespace {

SIZE MeasureText(HWND window, const _bstr_t& text, HFONT font)
{
    SIZE size{0, 0};
    HDC dc = ::GetDC(window);
    if (!dc)
        return size;
    // The previous font is put back before the context is released, so the caller's font is no
    // longer selected and can be deleted later.
    HGDIOBJ previous = font ? ::SelectObject(dc, font) : nullptr;
    // A _bstr_t without a string converts to a null pointer, hence the fallback before the call.
    const wchar_t* chars = text;
    ::GetTextExtentPoint32W(dc, chars ? chars : L"", static_cast<int>(text.length()), &size);
    if (font)
        ::SelectObject(dc, previous);
    ::ReleaseDC(window, dc);
    return size;
}

} // namespace

int GetTextWidth(HWND window, const _bstr_t& text, HFONT font) { return MeasureText(window, text, font).cx; }

int GetTextHeight(HWND window, const _bstr_t& text, HFONT font) { return MeasureText(window, text, font).cy; }

IXMLDOMDocument2Ptr LoadXmlDocument(const _bstr_t& text)
{
    IXMLDOMDocument2Ptr document;
    if (FAILED(document.CreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_ALL)) || !document)
        return IXMLDOMDocument2Ptr();
    // These settings govern the parse, so they must be in place before loadXML.
    document->Putasync(VARIANT_FALSE);
    document->PutvalidateOnParse(VARIANT_FALSE);
    document->PutresolveExternals(VARIANT_FALSE);
    if (document->loadXML(text) != VARIANT_TRUE)
        return IXMLDOMDocument2Ptr();
    return document;
}

_bstr_t GetXPathText(IXMLDOMNode* node, const _bstr_t& path, const _bstr_t& defaultText)
{
    if (!node)
        _com_issue_error(E_POINTER);
    IXMLDOMNodePtr selected = node->selectSingleNode(path);
    if (!selected)
        return defaultText;
    _variant_t value = selected->GetnodeValue();
    if (value.vt == VT_NULL || value.vt == VT_EMPTY)
        _com_issue_error(DISP_E_TYPEMISMATCH);
    if (value.vt != VT_BSTR)
        value.ChangeType(VT_BSTR);
    // Copies the string, because the variant frees its own when it goes out of scope.
    return _bstr_t(value.bstrVal, true);
}

bool SetXPathAttribute(IXMLDOMNode* node, const _bstr_t& path, const _bstr_t& name, const _bstr_t& value)
{
    if (!node)
        _com_issue_error(E_POINTER);
    // A document node has no owner document, so it serves as its own factory for attributes.
    IXMLDOMDocumentPtr document =
        node->GetnodeType() == NODE_DOCUMENT ? IXMLDOMDocumentPtr(node) : node->GetownerDocument();
    IXMLDOMNodePtr target = path.length() == 0 ? IXMLDOMNodePtr(node) : node->selectSingleNode(path);
    if (!target)
        return false;
    // The name becomes part of an XPath expression, so it must be a plain attribute name.
    IXMLDOMNodePtr attribute = target->selectSingleNode(_bstr_t(L"./@") + name);
    if (!attribute) {
        if (!document)
            _com_issue_error(E_POINTER);
        IXMLDOMAttributePtr created = document->createAttribute(name);
        created->PutnodeValue(_variant_t(value));
        target->Getattributes()->setNamedItem(created);
    } else {
        attribute->PutnodeValue(_variant_t(value));
    }
    return true;
}

ULONG ToULongBase10(const _bstr_t& text)
{
    const wchar_t* p = text;
    if (!p)
        return 0;
    while (*p == L' ' || *p == L'\t' || *p == L'\n' || *p == L'\r' || *p == L'\v' || *p == L'\f')
        ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';
    unsigned long long value = 0;
    bool overflow = false;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        value = value * 10 + static_cast<unsigned>(*p - L'0');
        // Clamping on each digit keeps the 64-bit value from wrapping on long input: 4294967296 is
        // cut to 4294967295, and the next digit still fits.
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    // Tested before the sign, so "-4294967296" also gives 4294967295.
    if (overflow)
        return 0xFFFFFFFFul;
    ULONG result = static_cast<ULONG>(value);
    // For "-5" this is 0 - 5 modulo 2^32, which is 4294967291.
    return negative ? static_cast<ULONG>(0u - result) : result;
}

_bstr_t ReadRegistryString(HKEY hive, const _bstr_t& keyPath, const _bstr_t& valueName)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(hive, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return _bstr_t(L"");
    // 510 bytes, the terminator included.
    wchar_t buffer[510 / sizeof(wchar_t)] = {};
    DWORD size = static_cast<DWORD>(sizeof(buffer));
    LSTATUS status = ::RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size);
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return _bstr_t(L"");
    // Stored registry text may lack its terminator, so the byte count bounds the loop as well as
    // the zero.
    std::wstring text;
    for (DWORD i = 0; i < size / sizeof(wchar_t) && buffer[i] != 0; ++i)
        text.push_back(buffer[i]);
    return _bstr_t(text.c_str());
}

void NotifyHelpOfCurrentView(IUIController& controller, ULONG contextId)
{
    IApplicationView* view = controller.FindView(controller.GetCurrentViewId());
    HWND window = view ? view->GetWindow() : nullptr;
    // IsWindow is false for a null handle, so a missing view never gets dereferenced here.
    if (::IsWindow(window))
        controller.NotifyEditModel(static_cast<ULONG>(view->GetViewId()), ::GetWindowContextHelpId(window));
    else
        controller.NotifyEditModel(0, contextId);
}
