// Builds a view data document: the current value, unit, enabled and
// modified state (and optionally a tooltip) of each field of one page.
// Belongs to the thread that made it; failing DOM calls raise the COM error.
#pragma once

#include "SharedUITags.h"

#include "platform/msxml/msxml.h"

class CViewData {
public:
    // Raises the COM error E_POINTER when no document can be made.
    CViewData();
    virtual ~CViewData();

    // The unit is written whenever it is not empty, also beside an empty
    // value (one a person is to type); a page whose read of a field failed
    // gives that field no unit. The entry becomes the last entry.
    IXMLDOMElementPtr AddControlData(const _bstr_t& tag, const _bstr_t& value, const _bstr_t& unit, bool enabled, bool modified);
    // The entry of a password field (enabled, no unit, with the tooltip): its
    // value is always empty, whatever was typed; modified when a text was
    // typed. A password never travels back to the control.
    IXMLDOMElementPtr AddPasswordData(const _bstr_t& tag, bool typed, const _bstr_t& tooltip);
    // Sets the tooltip of the last entry; false when there is none yet.
    bool SetTooltip(const _bstr_t& text);
    _bstr_t GetXml();

private:
    void EnsureRoot();

    IXMLDOMDocument2Ptr m_document;
    IXMLDOMElementPtr m_lastEntry;
    IXMLDOMElementPtr m_root;
    CSharedUITags m_sharedTags;
};
