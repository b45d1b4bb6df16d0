// Helpers shared by the XML tests.
#pragma once

#include "platform/msxml/msxml.h"

#include <gtest/gtest.h>

#include <string>

namespace xmltest {

inline IXMLDOMDocument2Ptr NewDocument()
{
    IXMLDOMDocument2Ptr doc;
    EXPECT_EQ(doc.CreateInstance(__uuidof(DOMDocument30)), S_OK);
    return doc;
}

// A document loaded from text; the test fails when it does not load.
inline IXMLDOMDocument2Ptr Load(const wchar_t* text, const wchar_t* selectionNamespaces = nullptr)
{
    IXMLDOMDocument2Ptr doc = NewDocument();
    doc->Putasync(VARIANT_FALSE);
    doc->PutvalidateOnParse(VARIANT_FALSE);
    doc->PutresolveExternals(VARIANT_FALSE);
    VARIANT_BOOL ok = doc->loadXML(text);
    EXPECT_EQ(ok, VARIANT_TRUE) << "reason: " << doc->GetparseError()->Getreason().utf8() << " text: " << _bstr_t(text).utf8();
    if (selectionNamespaces && *selectionNamespaces)
        doc->setProperty(L"SelectionNamespaces", selectionNamespaces);
    return doc;
}

inline std::string Utf8(const _bstr_t& s) { return s.utf8(); }

// A short description of a node: element name with its first attribute or
// its text, "@name=value" for attributes, 'text' for text, "/" for documents.
// The one-letter marks are characters: gcc 12 at -O3 reports a false
// -Wrestrict for a one-letter literal joined in front of a string (GCC bug
// 105329).
inline std::string Describe(const IXMLDOMNodePtr& node)
{
    switch (node->GetnodeType()) {
    case NODE_ATTRIBUTE:
        return '@' + Utf8(node->GetnodeName()) + "=" + Utf8(node->Gettext());
    case NODE_TEXT:
        return '\'' + Utf8(node->Gettext()) + '\'';
    case NODE_DOCUMENT:
        return "/";
    case NODE_ELEMENT: {
        std::string d = Utf8(node->GetnodeName());
        IXMLDOMNamedNodeMapPtr attrs = node->Getattributes();
        for (LONG i = 0; i < attrs->Getlength(); ++i) {
            IXMLDOMNodePtr a = attrs->Getitem(i);
            std::string name = Utf8(a->GetnodeName());
            if (name.rfind("xmlns", 0) == 0)
                continue;
            return d + "[" + name + "=" + Utf8(a->Gettext()) + "]";
        }
        IXMLDOMNodePtr first = node->GetfirstChild();
        if (first && first->GetnodeType() == NODE_TEXT && !first->GetnextSibling())
            return d + "{" + Utf8(first->Gettext()) + "}";
        return d;
    }
    default:
        return Utf8(node->GetnodeName());
    }
}

inline std::string DescribeAll(const IXMLDOMNodeListPtr& list)
{
    std::string out;
    for (LONG i = 0; i < list->Getlength(); ++i) {
        if (!out.empty())
            out += ' ';
        out += Describe(list->Getitem(i));
    }
    return out;
}

} // namespace xmltest
