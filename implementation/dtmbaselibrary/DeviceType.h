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
    virtual void SetSubDeviceType(const _bstr_t& subDeviceType);
    // The three numbers raise the conversion's standard exceptions on an
    // absent or malformed value.
    virtual ULONG GetManufacturerId();
    virtual ULONG GetDeviceTypeId();
    virtual void SetDeviceTypeId(ULONG deviceTypeId);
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
    // Signed, as SetDtmDevTypeIDVersion writes it.
    virtual LONG GetDtmDevTypeIDVersion();
    // graphicState: 0 device, 1 diagnosis, 2 oem, 3 none. The path, or the
    // empty text; failures are logged.
    virtual _bstr_t GetDeviceIcon(int graphicState);
    virtual _bstr_t GetDeviceBitmap(int graphicState);
    // classification: 0 help .. 3 miscellaneous; languageId 0 for any.
    // kind: 0 file, 1 address, 2 program. False when nothing fits; failures
    // are logged.
    virtual bool GetDtmDocument(int classification, ULONG languageId, int& kind, _bstr_t& label, _bstr_t& location, _bstr_t& parameters);
    virtual _bstr_t GetCurrentDataSetFormat();

    // Editing. Each operation raises CBaseException 528 without an element
    // and sets the modified flag once it has changed the element. New
    // children of the description keep the schema's child order whatever
    // the order of the calls.
    //
    // The file's bytes (Windows-1252) become deviceTypeInformation; towards
    // an FDT 1.2.1 frame the path is kept in deviceTypeInformationPath as
    // well. A missing file, one above kMaxDeviceTypeInformationFile bytes
    // and every other failure are logged; nothing changes then.
    virtual void SetDeviceTypeInformationFromFile(const _bstr_t& path);
    // This one, SetDtmDevTypeID and SetDtmDevTypeIDVersion log their
    // failures instead of raising them.
    virtual void SetDeviceTypeInformationFromString(const _bstr_t& information);
    virtual void SetDtmDevTypeID(const _bstr_t& id);
    virtual void SetDtmDevTypeIDVersion(LONG version);
    // Creates the version information as the first child when there is none.
    virtual void SetVersionInfo(const _bstr_t& name, const _bstr_t& vendor, const _bstr_t& version, const _bstr_t& date);
    // Graphic state 3 (none) sets the path of the icon without state when
    // there is one; otherwise a new icon goes before the existing ones.
    virtual void AddDeviceIcon(int graphicState, const _bstr_t& path);
    virtual void AddDeviceBitmap(int graphicState, const _bstr_t& path);
    // The newest document first. languageId 0 writes no language; kind 0
    // file, 1 address, 2 program; another kind raises CBaseException 551
    // and changes nothing.
    virtual void AddDtmDocument(int classification, ULONG languageId, int kind, const _bstr_t& label, const _bstr_t& location,
                                const _bstr_t& parameters);
    // The newest category first. communicationType: 0 supported, 1
    // required, 2 both; other values write no entry.
    virtual void AddBusCategory(const _bstr_t& busCategory, const _bstr_t& busCategoryName, int communicationType);
    // There is one current format: a second call replaces its values.
    virtual void AddCurrentDataSetFormat(const _bstr_t& dataSetId, const _bstr_t& description);
    // After the current format, in call order; without a current format
    // only a log entry.
    virtual void AddSupportedDataSetFormat(const _bstr_t& dataSetId, int levelOfSupport, const _bstr_t& description);

    // The largest file SetDeviceTypeInformationFromFile takes.
    static constexpr DWORD kMaxDeviceTypeInformationFile = 1024 * 1024;

    // The protocols document around the given bus-category texts.
    static const wchar_t* const kProtocolsHeader;
    static const wchar_t* const kProtocolsFooter;

protected:
    // CBaseException 528 naming the operation when no element is held.
    void CheckNode(const _bstr_t& operation) const;
    IXMLDOMNodePtr SelectGraphic(const wchar_t* query, int graphicState, bool singleWithoutStateMatches);
    // The text at the path below the element, after CheckNode.
    _bstr_t NodeText(const _bstr_t& operation, const wchar_t* path, bool mandatory);
    // The path of the graphic SelectGraphic finds; empty when there is none
    // or it cannot be read (logged).
    _bstr_t GraphicPath(const _bstr_t& operation, const wchar_t* query, int graphicState, bool singleWithoutStateMatches);
    // Sets an attribute of the element and marks the description modified;
    // a failure is only logged.
    void SetAttributeLogged(const _bstr_t& operation, const wchar_t* name, const _bstr_t& value);
    // A new fdt: element of the description's document, not yet inserted.
    IXMLDOMNodePtr CreateFdtElement(const wchar_t* qualifiedName);
    // The description's container element (".//" + name), created in its
    // place when missing; CBaseException 515 when it cannot be found then.
    IXMLDOMNodePtr FindOrCreateContainer(const wchar_t* qualifiedName, const _bstr_t& operation);

    IXMLDOMNodePtr m_node;
    IXMLDOMDocument2Ptr m_document;
    bool m_modified;
    IDTMStatus* m_status;
};
