// Small services the host, the layout parser, the views, the areas and the
// field controls share: text measuring, XML text and single values of it,
// a decimal reading without error checks, one registry text, and the
// process-wide label column width.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/registry.h"
#include "platform/msxml/msxml.h"
#include "platform/ui/wingdi.h"

// The label column width of every field control built from now on, in
// pixels; the layout parser changes it while it builds a view and restores
// it afterwards. Used on the user-interface thread only.
extern int DefaultLabelWidth;
constexpr int kInitialLabelWidth = 160;

// Pixel width and height of the text in a device context of the window,
// with the font selected when one is given (the context's own otherwise).
int GetTextWidth(HWND window, const _bstr_t& text, HFONT font = nullptr);
int GetTextHeight(HWND window, const _bstr_t& text, HFONT font = nullptr);

// A document of the text, without validation or external references; none
// when the text is not well-formed XML or no document could be made.
IXMLDOMDocument2Ptr LoadXmlDocument(const _bstr_t& text);

// The value of the first node the path selects relative to the node, or the
// default when nothing is selected. An empty attribute gives the empty
// text. A node without a value (an element) throws the COM error
// DISP_E_TYPEMISMATCH; a null node E_POINTER; an invalid path the engine's
// error.
_bstr_t GetXPathText(IXMLDOMNode* node, const _bstr_t& path, const _bstr_t& defaultText);

// Sets the attribute on the node the path selects (the node itself for an
// empty path), creating it when missing; false when the path selects
// nothing.
bool SetXPathAttribute(IXMLDOMNode* node, const _bstr_t& path, const _bstr_t& name, const _bstr_t& value);

// Decimal reading without checks: leading white space, an optional sign,
// digits up to the first other character; no digits give 0, more than 32
// bits give 4294967295, a minus sign negates modulo 2^32.
ULONG ToULongBase10(const _bstr_t& text);

// The text of a registry value; the empty text on any failure (key or value
// missing, value longer than 510 bytes with its terminator).
_bstr_t ReadRegistryString(HKEY hive, const _bstr_t& keyPath, const _bstr_t& valueName);

class IUIController;
// A help request of an area: the current page's id and its window's
// context-help id go to the edit model, or 0 and the request's context id
// when the page has no window.
void NotifyHelpOfCurrentView(IUIController& controller, ULONG contextId);
