// Strips from the DTM's outgoing documents what an older frame's schemas do
// not know. A filter never throws: a failure is logged and the text goes on
// as it was.
#pragma once

#include "platform/com/bstr.h"
#include "platform/msxml/msxml.h"

class IDTMStatus;

class CXMLTagFilterBase {
public:
    // status: for the DTM's tag, the name of the filter's log entries.
    explicit CXMLTagFilterBase(IDTMStatus* status) : m_status(status) {}
    virtual ~CXMLTagFilterBase() = default;
    CXMLTagFilterBase(const CXMLTagFilterBase&) = delete;
    CXMLTagFilterBase& operator=(const CXMLTagFilterBase&) = delete;

    // Each may replace the document's text.
    virtual void FilterParameterDocument(_bstr_t& text) = 0;
    virtual void FilterInformationDocument(_bstr_t& text) = 0;
    virtual void FilterFunctionsDocument(_bstr_t& text) = 0;

    // One DOM change each, then one log entry at the given level naming what
    // went; a failure (no node, no parent, not an element) is logged at
    // level 1 instead and the caller goes on.
    void RemoveXMLAttribute(IXMLDOMNode* node, const _bstr_t& attributeName, const _bstr_t& documentName, int level);
    void RemoveXMLElement(IXMLDOMNode* node, const _bstr_t& documentName, int level);
    void ReplaceXMLElement(IXMLDOMNode* oldNode, IXMLDOMNode* newNode, const _bstr_t& documentName, int level);

protected:
    // The logger name: the DTM's tag, empty without a status.
    _bstr_t GetTag();

    IDTMStatus* m_status;
};
