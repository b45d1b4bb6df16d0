// The settings document keeps each value in the child of an entry that names
// its key in an attribute, e.g.
//   <FileType fileType='docuSensor'><FilePath filePath='...'/></FileType>.
// Both DTMs read and change such values through here. Nothing raises: a
// missing document, entry or child, or a failing DOM call, reads as empty.
#pragma once

#include "platform/msxml/msxml.h"

class CKeyedEntries {
public:
    // The value of the first entry whose key attribute equals the key (case
    // ignored); false, with an empty value, when there is none.
    static bool GetValue(IXMLDOMDocument2* document, const wchar_t* entries, const wchar_t* keyAttribute, const wchar_t* child,
                         const wchar_t* valueAttribute, const _bstr_t& key, _bstr_t& value);
    // Sets that value; the document's text afterwards, empty when there is no
    // such entry.
    static _bstr_t SetValue(IXMLDOMDocument2* document, const wchar_t* entries, const wchar_t* keyAttribute, const wchar_t* child,
                            const wchar_t* valueAttribute, const _bstr_t& key, const _bstr_t& value);

private:
    static IXMLDOMElementPtr Find(IXMLDOMDocument2* document, const wchar_t* entries, const wchar_t* keyAttribute, const wchar_t* child,
                                  const _bstr_t& key);
};
