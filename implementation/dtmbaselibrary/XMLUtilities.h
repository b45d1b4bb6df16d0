// Reading and changing existing XML nodes: values and attributes by
// selection, appending, inserting in schema order, replacing, removing and
// copying elements.
//
// A failing DOM call raises _com_error with its HRESULT (a missing node:
// E_POINTER); the checks of these helpers raise CBaseException 551 (bad
// argument), 558 (nothing selected), 545 (missing attribute) or 516.
// Nothing is caught here and nothing is undone after a failure.
#pragma once

#include "platform/msxml/msxml.h"

#include <list>
#include <string>

class CXMLUtilities {
public:
    // A deep copy of the child when asked; in front of the first child when
    // asked and the parent has one, else at the end.
    static void AppendChild(IXMLDOMNode* parent, IXMLDOMNode* child, bool deepCopy, bool atFront);
    static void AppendChildAt(IXMLDOMNode* node, const _bstr_t& xpath, IXMLDOMNode* child, bool deepCopy, bool atFront);
    // Inserts the child after the leading children named in `preceding`
    // (qualified or local name) and comments, before the first other one.
    static void InsertChildInOrder(IXMLDOMNode* parent, IXMLDOMNode* child, const std::list<_bstr_t>& preceding);
    static void ReplaceXMLElement(IXMLDOMNode* oldNode, IXMLDOMNode* newNode);
    static void RemoveXMLElement(IXMLDOMNode* node);
    static void RemoveXMLAttribute(IXMLDOMNode* node, const _bstr_t& name);
    static _bstr_t GetNodeValue(IXMLDOMNode* node, const _bstr_t& xpath, bool mandatory);
    static void SetNodeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& value);
    // An empty xpath means the node itself; the name matches the qualified or
    // the local name of an attribute.
    static _bstr_t GetAttributeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& name, bool mandatory);
    static void SetAttributeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& name, const _bstr_t& value);
    static bool NodeExists(IXMLDOMNode* node, const _bstr_t& xpath);
    // A copy of the element with its attributes and element children, under
    // the new name when one is given; unattached, in the source's document.
    static IXMLDOMNodePtr CloneNode(IXMLDOMNode* source, const _bstr_t& newName);
    // The text as an attribute value between quotes of either kind, for
    // documents written as text.
    static std::wstring EscapeAttribute(const std::wstring& text);
};
