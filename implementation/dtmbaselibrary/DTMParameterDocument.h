// An FDT parameter document, bound to its DTM or carrying a text from
// elsewhere. Implemented by CDTMParameterDocumentImpl.
#pragma once

#include "platform/com/bstr.h"
#include "platform/msxml/msxml.h"

// Interface for reading and changing one FDT parameter document, whatever holds it. GetParameters
// gives the text after a refresh from the DTM, GetXML the text as it stands. Bus information goes
// out through PublishTo and comes back through SetBusInformation, both working on an object the
// caller supplies.
class CBusInformation;

class CDTMParameterDocument {
public:
    virtual _bstr_t GetParameters() = 0;
    virtual ~CDTMParameterDocument() = default;
    virtual void SetDataSetState(LONG state) = 0;
    virtual LONG GetDataSetState() = 0;
    virtual _bstr_t GetTag() = 0;
    virtual void SetTag(const _bstr_t& tag) = 0;
    virtual _bstr_t GetXML() = 0;
    virtual void SetBusInformation(CBusInformation& busInformation) = 0;
    virtual void PublishTo(CBusInformation& busInformation) = 0;
    virtual void LoadTemplate(const _bstr_t& text) = 0;
    virtual void LoadTemplateFromFile(const _bstr_t& path) = 0;
    virtual IXMLDOMDocument2Ptr GetDocument() = 0;
    virtual bool HasExportedVariables() = 0;
    virtual void SetModifiedInDevice(bool modified) = 0;
    virtual bool GetModifiedInDevice() = 0;
};
