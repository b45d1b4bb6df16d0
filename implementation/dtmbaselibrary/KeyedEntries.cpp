/*
 * Reads or changes one attribute of an XML document by key. GetValue and SetValue share Find,
 * which walks the entries in the order of the node list and returns the child of the first match;
 * both turn an exception into an empty result.
 */
#include "KeyedEntries.h"

#include "StringUtilities.h"

namespace {

_bstr_t AttributeText(const IXMLDOMElementPtr& element, const wchar_t* name)
{
    _variant_t value = element->getAttribute(name);
    if (value.vt != VT_BSTR || !value.bstrVal)
        return _bstr_t(L"");
    // The copy is needed because the variant frees its own string on return.
    return _bstr_t(value.bstrVal, true);
}

} // namespace

IXMLDOMElementPtr CKeyedEntries::Find(IXMLDOMDocument2* document, const wchar_t* entries, const wchar_t* keyAttribute, const wchar_t* child,
                                      const _bstr_t& key)
{
    if (!document)
        return nullptr;
    IXMLDOMNodeListPtr nodes = document->selectNodes(entries);
    const LONG count = nodes ? nodes->Getlength() : 0;
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMElementPtr entry = nodes->Getitem(i);
        if (!entry)
            continue;
        IXMLDOMElementPtr found = entry->selectSingleNode(child);
        // An entry without the child is passed over even when its key matches, so a later entry
        // with the same key can still be found.
        if (found && CStringUtilities::Equals(AttributeText(entry, keyAttribute), key, true))
            return found;
    }
    return nullptr;
}

bool CKeyedEntries::GetValue(IXMLDOMDocument2* document, const wchar_t* entries, const wchar_t* keyAttribute, const wchar_t* child,
                             const wchar_t* valueAttribute, const _bstr_t& key, _bstr_t& value)
{
    value = L"";
    try {
        IXMLDOMElementPtr item = Find(document, entries, keyAttribute, child, key);
        if (!item)
            return false;
        // An entry whose child lacks the value attribute still counts as found: true with an empty
        // value.
        value = AttributeText(item, valueAttribute);
        return true;
    } catch (...) {
        value = L"";
        return false;
    }
}

_bstr_t CKeyedEntries::SetValue(IXMLDOMDocument2* document, const wchar_t* entries, const wchar_t* keyAttribute, const wchar_t* child,
                                const wchar_t* valueAttribute, const _bstr_t& key, const _bstr_t& value)
{
    try {
        IXMLDOMElementPtr item = Find(document, entries, keyAttribute, child, key);
        if (!item)
            return _bstr_t(L"");
        // A null string has length 0 and is stored as a real empty string.
        item->setAttribute(valueAttribute, _variant_t(value.length() ? value : _bstr_t(L"")));
        return document->Getxml();
    } catch (...) {
        return _bstr_t(L"");
    }
}
