// The writing step that the layout and view data builders share.
#pragma once

#include "platform/msxml/msxml.h"

class CSharedUITags {
public:
    CSharedUITags();
    virtual ~CSharedUITags();

    // Appends a Choice (caption, then tag) to the control's ChoiceCollection,
    // creating the collection when the control has none yet.
    void AddChoice(IXMLDOMElement* control, const _bstr_t& caption, const _bstr_t& tag);
};

// A new, empty DOM document for a user-interface builder; raises the COM
// error E_POINTER when the document cannot be made.
IXMLDOMDocument2Ptr CreateUIDocument();

// The text as an attribute value; a null text is the empty value.
inline _variant_t UIText(const _bstr_t& text) { return _variant_t(text.length() > 0 ? text : _bstr_t(L"")); }
