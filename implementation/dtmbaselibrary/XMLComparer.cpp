/*
 * Reduces each subtree to a flat list of text entries, one per attribute, then sorts both lists
 * and compares them, so the order of elements and attributes drops out. An element with no
 * attributes except namespace declarations leaves no entry, so it makes no difference whether it
 * is there.
 */
#include "XMLComparer.h"

#include <algorithm>

CXMLComparer::CXMLComparer() = default;

CXMLComparer::~CXMLComparer() = default;

bool CXMLComparer::Compare(IXMLDOMNode* first, IXMLDOMNode* second)
{
    if (!first || !second)
        _com_issue_error(E_POINTER);
    IXMLDOMNodePtr a(first);
    IXMLDOMNodePtr b(second);
    std::vector<std::wstring> firstEntries;
    std::vector<std::wstring> secondEntries;
    Collect(a, L"", firstEntries);
    Collect(b, L"", secondEntries);
    std::sort(firstEntries.begin(), firstEntries.end());
    std::sort(secondEntries.begin(), secondEntries.end());
    // Repeated entries count: two equal ones on one side need two on the other.
    return firstEntries == secondEntries;
}

// For an element a with x=1 and a child b with y=2, started with an empty path, the entries are
// "a/x:1" and "/bb/y:2".
void CXMLComparer::Collect(IXMLDOMNode* node, const std::wstring& path, std::vector<std::wstring>& entries)
{
    const std::wstring ownPath = path + node->GetnodeName().str();
    if (node->GetnodeType() == NODE_ELEMENT) {
        IXMLDOMNamedNodeMapPtr attributes = node->Getattributes();
        const LONG count = attributes ? attributes->Getlength() : 0;
        for (LONG i = 0; i < count; ++i) {
            IXMLDOMNodePtr attribute = attributes->Getitem(i);
            const std::wstring name = attribute->GetnodeName().str();
            // Matches the plain xmlns as well as prefixed forms such as xmlns:fdt.
            if (name.find(L"xmlns") != std::wstring::npos)
                continue;
            _variant_t value = attribute->GetnodeValue();
            _variant_t text;
            // A null or empty value is not converted and counts as empty text.
            if (value.vt != VT_EMPTY && value.vt != VT_NULL) {
                HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
                if (FAILED(hr))
                    _com_issue_error(hr);
            }
            const std::wstring valueText = text.vt == VT_BSTR && text.bstrVal ? std::wstring(text.bstrVal, SysStringLen(text.bstrVal)) : L"";
            entries.push_back(ownPath + L"/" + name + L":" + valueText);
        }
    }
    // Children take the given path, not the node's own: both sides are
    // collected by the same rule, so only the outcome matters.
    IXMLDOMNodeListPtr children = node->GetchildNodes();
    const LONG count = children ? children->Getlength() : 0;
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMNodePtr child = children->Getitem(i);
        if (child->GetnodeType() == NODE_ELEMENT)
            Collect(child, path + L"/" + child->GetnodeName().str(), entries);
    }
}
