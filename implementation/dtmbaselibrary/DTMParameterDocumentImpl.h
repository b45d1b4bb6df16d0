// The FDT parameter document ("x-schema:DTMParameterSchema.xml").
//
// Bound to its DTM (the DTM base's own instance), GetParameters refreshes
// the document from the live DTM on every request: tag, storage and
// data-set states, the DTM's device type, the references to its channels,
// the modified-in-device flag (FDT 1.2.1 frames only), then the DTM's own
// part (CallbackWriteParameters: tag and bus information). Elements a
// refresh writes are removed and written anew by the next one, so an
// unchanged DTM gives the same text each time.
//
// Without a DTM it carries a parameter text from elsewhere (the frame's
// SetParameters, a child DTM's parameters), read and changed through the
// same accessors; GetParameters then returns the text as it stands.
//
// GetParameters, the loads and the refresh add their location to a failure
// and pass it on as CBaseException; the accessors let failures pass
// unchanged. The document takes no lock.
#pragma once

#include "DTMParameterDocument.h"

class IDTMBaseAccess;
class IDTMBaseCallback;
class IDTMStatus;
class IChannelAdministration;

class CDTMParameterDocumentImpl : public CDTMParameterDocument {
public:
    CDTMParameterDocumentImpl();
    ~CDTMParameterDocumentImpl() override;
    CDTMParameterDocumentImpl(const CDTMParameterDocumentImpl&) = delete;
    CDTMParameterDocumentImpl& operator=(const CDTMParameterDocumentImpl&) = delete;

    // dtm: the DTM object, or null for a carrier. It must also be the DTM's
    // IDTMStatus, IChannelAdministration and IDTMBaseCallback. An empty text
    // loads the built-in template.
    void Initialize(IDTMBaseAccess* dtm, const _bstr_t& text);

    _bstr_t GetParameters() override;
    // Written only where the document has fdt:dataSetState.
    void SetDataSetState(LONG state) override;
    // 0 (default) when missing or not one of the four state words.
    LONG GetDataSetState() override;
    // The DtmDevice's tag attribute, whatever its prefix; "" when missing.
    _bstr_t GetTag() override;
    // Written only where the DtmDevice has fdt:tag.
    void SetTag(const _bstr_t& tag) override;
    // "" without a document.
    _bstr_t GetXML() override;
    // Replaces the document's BusInformation; it follows the channel
    // references and precedes every other child of DtmDevice.
    void SetBusInformation(CBusInformation& busInformation) override;
    // Hands the whole text to the object's Parse.
    void PublishTo(CBusInformation& busInformation) override;
    // Without validation, with the prefix dtmPara; "{key}" attribute values
    // become the key's text. A failed load leaves no document.
    void LoadTemplate(const _bstr_t& text) override;
    void LoadTemplateFromFile(const _bstr_t& path) override;
    IXMLDOMDocument2Ptr GetDocument() override;
    bool HasExportedVariables() override;
    // fdt:modifiedInDevice of FDT, created when missing.
    void SetModifiedInDevice(bool modified) override;
    bool GetModifiedInDevice() override;

    static const wchar_t* const kBuiltInTemplate;

private:
    void FillTemplate();
    void WriteDeviceType();
    void WriteChannelReferences(IChannelAdministration* channels);
    void WriteChannelInformation(IUnknown* channel, IXMLDOMNode* reference);
    IXMLDOMNodePtr CreateFdtElement(const wchar_t* qualifiedName);
    void Translate();

    IXMLDOMDocument2Ptr m_document;
    IDTMBaseAccess* m_dtm;
};
