// The few loader and node operations the DTM base needs, with the errors the
// framework's XML loader and utilities raise for them. A stand-in until
// those helpers are part of this library; callers switch to them then.
#pragma once

#include "platform/msxml/msxml.h"

namespace InterimXml {

// A DOMDocument30 loaded from the text without validation and without
// selection namespaces; CBaseException 526 when the text does not load.
IXMLDOMDocument2Ptr LoadFromString(const _bstr_t& text);
// Raises CBaseException 526 "XML validation at -->" + location +
// "<-- failed!\n" + the reason when the text does not load. Schemas are not
// consulted.
void Validate(const _bstr_t& location, const _bstr_t& text);

// Node operations: a missing node, a node without parent or a node that is
// not an element raise CBaseException 551.
void RemoveXMLAttribute(IXMLDOMNode* node, const _bstr_t& name);
void RemoveXMLElement(IXMLDOMNode* node);
void ReplaceXMLElement(IXMLDOMNode* oldNode, IXMLDOMNode* newNode);
// xpath may be empty (the node itself). The attribute matches by local or
// qualified name. Not mandatory: the empty text when absent; mandatory: 558
// for a missing element, 545 for a missing attribute.
_bstr_t GetAttributeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& name, bool mandatory);
// Changes the attribute in place or adds it as the last one.
void SetAttributeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& name, const _bstr_t& value);
// A new unattached element in the source's namespace, named newName (or as
// the source), with copies of all attributes and element children.
IXMLDOMNodePtr CloneNode(IXMLDOMNode* source, const _bstr_t& newName);
// The selected node's value; mandatory and nothing selected: 558.
_bstr_t GetNodeValue(IXMLDOMNode* node, const _bstr_t& xpath, bool mandatory);
// Nothing happens when the node is null or nothing is selected.
void SetNodeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& value);
// Appends child (a deep copy when asked) to the selected node, or in front
// of its first child.
void AppendChildAt(IXMLDOMNode* node, const _bstr_t& xpath, IXMLDOMNode* child, bool deepCopy, bool atFront);

} // namespace InterimXml
