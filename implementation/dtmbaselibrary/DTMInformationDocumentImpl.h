// The text a DTM returns for the frame's IDtmInformation::GetInformation.
// One object serves one request: the DTM base creates it, gives it the
// DTM's status, lets the DTM's CallbackGetInformation fill it (template,
// schema folders, versions, device types through attached CDeviceType
// objects) and takes GetXML.
//
// Failures leave as CBaseException with the operation's location added
// (COM errors 549, standard exceptions 550, ...), except from GetXML,
// GetDocument and ContainsDeviceType, which let them pass unchanged. The
// attribute writes are silent when their element is missing.
#pragma once

#include "DTMInformationDocument.h"

class IDTMStatus;

class CDTMInformationDocumentImpl : public CDTMInformationDocument {
public:
    CDTMInformationDocumentImpl();
    ~CDTMInformationDocumentImpl() override;
    CDTMInformationDocumentImpl(const CDTMInformationDocumentImpl&) = delete;
    CDTMInformationDocumentImpl& operator=(const CDTMInformationDocumentImpl&) = delete;

    // Asked only for the frame's FDT version; not owned.
    void SetDtmStatus(IDTMStatus* status) { m_status = status; }

    // major and minor; release and build only towards an FDT 1.2.1 frame.
    void SetFdtVersion(ULONG major, ULONG minor, ULONG release, ULONG build) override;
    // Towards an FDT 1.2 frame release and build are 0 without reading.
    void GetFdtVersion(ULONG& major, ULONG& minor, ULONG& release, ULONG& build) override;
    void SetVersionInformation(const _bstr_t& name, const _bstr_t& vendor, const _bstr_t& version, const _bstr_t& date) override;
    // Each new DtmSchemaPath goes first (newest first); DtmSchemaPaths is
    // created after FDTVersion and the version information when missing.
    void AddSchemaPath(const _bstr_t& protocolId, const _bstr_t& folder) override;
    // Appends a copy of the description's element; null does nothing.
    void AddDeviceType(CDeviceType* deviceType) override;
    // CBaseException 528 without a document.
    _bstr_t GetXML() override;
    // Loads without validation (the common FDT prefixes) and replaces every
    // "{key}" attribute value by the key's text. A failed load leaves no
    // document.
    void LoadTemplate(const _bstr_t& text) override;
    void LoadTemplateFromFile(const _bstr_t& path) override;
    IXMLDOMDocument2Ptr GetDocument() override;
    LONG GetDeviceTypeCount() override;
    // Binds the object to the index-th device type (from 0), so its changes
    // land in this document; false for an index beyond the last.
    bool GetDeviceType(LONG index, CDeviceType& deviceType) override;
    // Same dtmDevTypeID and same version-information name as one of the
    // document's device types.
    bool ContainsDeviceType(CDeviceType& deviceType) override;

private:
    void Translate();

    IXMLDOMDocument2Ptr m_document;
    IDTMStatus* m_status;
};
