// One device type description: an fdt:DtmDeviceType element of a DOM
// document, with a modified flag. Copies made with CopyTo or Attach share
// the element, so a change through one owner is seen by all. The class
// takes no lock; its callers serialise access.
#pragma once

#include "IPersistence.h"

#include "platform/msxml/msxml.h"

class IDTMStatus;

class CDeviceType : public IPersistence {
public:
    // Empty: no element yet; modified.
    CDeviceType();
    // Reads the first fdt:DtmDeviceType of the text (a device-type or a
    // DTM information document); modified. A failure leaves the
    // construction with the reading's exception.
    CDeviceType(const _bstr_t& xml, IDTMStatus* status);
    ~CDeviceType() override;

    // A text that does not parse or holds no fdt:DtmDeviceType raises
    // CBaseException (526 for the latter, with the text as message) and
    // leaves the object as it was.
    void ReadFromXML(const _bstr_t& text) override;
    _bstr_t WriteToXML() override;
    bool IsDirty() override { return m_modified; }
    void ResetDirty() override { m_modified = false; }

    // Shares the given document and element (nothing is copied); clears
    // modified.
    virtual void Attach(IXMLDOMDocument2* document, IXMLDOMNode* node, IDTMStatus* status);
    // A deep copy of the element, without parent, owned by the caller.
    virtual IXMLDOMNodePtr GetNode();
    // formatted: the date in the user's short date form; a value that is no
    // date raises the COM error.
    virtual _bstr_t GetVerInfo_Date(bool formatted);
    virtual _bstr_t GetVerInfo_Version();
    // Mandatory: CBaseException 558 when absent.
    virtual _bstr_t GetVerInfo_Name();
    virtual _bstr_t GetVerInfo_Vendor();
    virtual _bstr_t GetDeviceTypeInformation();
    virtual _bstr_t GetSubDeviceType();
    // The three numbers raise the conversion's standard exceptions on an
    // absent or malformed value.
    virtual ULONG GetManufacturerId();
    virtual ULONG GetDeviceTypeId();
    // Protocols documents of the bus categories that say "supported" /
    // "required" (a category without entry counts as required and receives
    // the entry); CBaseException 536 when there is none.
    virtual _bstr_t ExtractSupportedProtocols();
    virtual _bstr_t ExtractRequiredProtocols();
    // The target shares this object's element and document and takes its
    // status and modified flag.
    virtual void CopyTo(CDeviceType& target);
    virtual bool IsEqual(CDeviceType& other);
    virtual _bstr_t GetDeviceTypeInformationPath();
    virtual _bstr_t GetDtmDevTypeID();
    virtual ULONG GetDtmDevTypeIDVersion();
    // graphicState: 0 device, 1 diagnosis, 2 oem, 3 none. The path, or the
    // empty text; failures are logged.
    virtual _bstr_t GetDeviceIcon(int graphicState);
    virtual _bstr_t GetDeviceBitmap(int graphicState);
    // classification: 0 help .. 3 miscellaneous; languageId 0 for any.
    // kind: 0 file, 1 address, 2 program. False when nothing fits; failures
    // are logged.
    virtual bool GetDtmDocument(int classification, ULONG languageId, int& kind, _bstr_t& label, _bstr_t& location, _bstr_t& parameters);
    virtual _bstr_t GetCurrentDataSetFormat();

    // The protocols document around the given bus-category texts.
    static const wchar_t* const kProtocolsHeader;
    static const wchar_t* const kProtocolsFooter;

protected:
    // CBaseException 528 naming the operation when no element is held.
    void CheckNode(const wchar_t* operation) const;
    IXMLDOMNodePtr SelectGraphic(const wchar_t* query, int graphicState, bool singleWithoutStateMatches);

    IXMLDOMNodePtr m_node;
    IXMLDOMDocument2Ptr m_document;
    bool m_modified;
    IDTMStatus* m_status;
};
