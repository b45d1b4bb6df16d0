// The DTM information document (FDT version, the DTM's own version
// information, schema folders, device types) as the DTM's information
// hook fills it. Implemented by CDTMInformationDocumentImpl.
#pragma once

#include "platform/com/bstr.h"
#include "platform/msxml/msxml.h"

class CDeviceType;

class CDTMInformationDocument {
public:
    virtual ~CDTMInformationDocument() = default;
    virtual void SetFdtVersion(ULONG major, ULONG minor, ULONG release, ULONG build) = 0;
    virtual void GetFdtVersion(ULONG& major, ULONG& minor, ULONG& release, ULONG& build) = 0;
    virtual void SetVersionInformation(const _bstr_t& name, const _bstr_t& vendor, const _bstr_t& version, const _bstr_t& date) = 0;
    virtual void AddSchemaPath(const _bstr_t& protocolId, const _bstr_t& folder) = 0;
    virtual void AddDeviceType(CDeviceType* deviceType) = 0;
    virtual _bstr_t GetXML() = 0;
    virtual void LoadTemplate(const _bstr_t& text) = 0;
    virtual void LoadTemplateFromFile(const _bstr_t& path) = 0;
    virtual IXMLDOMDocument2Ptr GetDocument() = 0;
    virtual LONG GetDeviceTypeCount() = 0;
    virtual bool GetDeviceType(LONG index, CDeviceType& deviceType) = 0;
    virtual bool ContainsDeviceType(CDeviceType& deviceType) = 0;
};
