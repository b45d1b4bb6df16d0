#include "DeviceType.h"

#include "BaseException.h"
#include "Conversions.h"
#include "ExceptionLogging.h"
#include "FdtCommonNamespaceManager.h"
#include "FdtEnumTexts.h"
#include "Logger.h"
#include "XMLComparer.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

#include "platform/base/dateformat.h"
#include "platform/base/handles.h"
#include "platform/com/variantdate.h"

#include <list>

namespace {

const WORD kInvalidXmlFormat = 526;
const WORD kNotInitialized = 528;
const WORD kNoProtocols = 536;

const wchar_t kFdtNamespace[] = L"x-schema:FDTDataTypesSchema.xml";

_bstr_t Location(const wchar_t* operation, int line) { return FormatLocation(operation, L"DeviceType", line); }

_bstr_t Attribute(IXMLDOMNode* element, const wchar_t* name) { return CXMLUtilities::GetAttributeValue(element, L"", name, false); }

bool SameText(const _bstr_t& a, const _bstr_t& b) { return a.str() == b.str(); }

// The date in the short form of the user's locale; a value that is no date
// raises the COM error.
_bstr_t FormatShortDate(const VARIANT& value)
{
    _variant_t date;
    HRESULT hr = VariantChangeType(&date, &value, 0, VT_DATE);
    if (FAILED(hr))
        _com_issue_error(hr);
    SYSTEMTIME fields{};
    if (!VariantTimeToSystemTime(date.date, &fields))
        _com_issue_error(DISP_E_OVERFLOW);
    wchar_t buffer[255];
    if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &fields, nullptr, buffer, 255) == 0)
        _com_issue_error(HRESULT_FROM_WIN32(GetLastError()));
    return _bstr_t(buffer);
}

} // namespace

const wchar_t* const CDeviceType::kProtocolsHeader =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories>";
const wchar_t* const CDeviceType::kProtocolsFooter = L"</fdt:BusCategories></FDT>";

CDeviceType::CDeviceType() : m_modified(true), m_status(nullptr) {}

CDeviceType::CDeviceType(const _bstr_t& xml, IDTMStatus* status) : m_modified(true), m_status(status)
{
    ReadFromXML(xml);
    m_modified = true;
}

CDeviceType::~CDeviceType()
{
    m_node = nullptr;
    m_document = nullptr;
}

void CDeviceType::CheckNode(const wchar_t* operation) const
{
    if (!m_node)
        throw CBaseException(Location(operation, __LINE__), kNotInitialized, L"");
}

void CDeviceType::ReadFromXML(const _bstr_t& text)
{
    try {
        CLogger::GetInstance()->Log(5, L"", Location(L"CDeviceType::LoadFromXML", __LINE__), L"", L"");
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(text, false, CFdtCommonNamespaceManager::Instance());
        IXMLDOMNodePtr node = document->selectSingleNode(L"//fdt:DtmDeviceType");
        if (!node)
            throw CBaseException(Location(L"CDeviceType::ReadFromXML", __LINE__), kInvalidXmlFormat, text);
        m_document = document;
        m_node = node;
        m_modified = false;
    } catch (...) {
        throw ConvertCaughtException(Location(L"CDeviceType::ReadFromXML", __LINE__));
    }
}

_bstr_t CDeviceType::WriteToXML()
{
    CheckNode(L"CDeviceType::WriteToXML");
    return m_node->Getxml();
}

void CDeviceType::Attach(IXMLDOMDocument2* document, IXMLDOMNode* node, IDTMStatus* status)
{
    m_document = document;
    m_node = node;
    m_status = status;
    m_modified = false;
}

IXMLDOMNodePtr CDeviceType::GetNode()
{
    CheckNode(L"CDeviceType::GetNode");
    return m_node->cloneNode(VARIANT_TRUE);
}

_bstr_t CDeviceType::GetVerInfo_Date(bool formatted)
{
    CheckNode(L"CDeviceType::GetVerInfo_Date");
    IXMLDOMNodePtr date = m_node->selectSingleNode(L"fdt:VersionInformation/@date");
    if (!date)
        return _bstr_t(L"");
    _variant_t value = date->GetnodeValue();
    _variant_t text;
    HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
    if (FAILED(hr))
        _com_issue_error(hr);
    _bstr_t result(text.bstrVal, true);
    if (!formatted)
        return result;
    return FormatShortDate(text);
}

_bstr_t CDeviceType::GetVerInfo_Version()
{
    CheckNode(L"CDeviceType::GetVerInfo_Version");
    return CXMLUtilities::GetNodeValue(m_node, L"fdt:VersionInformation/@version", false);
}

_bstr_t CDeviceType::GetVerInfo_Name()
{
    CheckNode(L"CDeviceType::GetVerInfo_Name");
    return CXMLUtilities::GetNodeValue(m_node, L"fdt:VersionInformation/@name", true);
}

_bstr_t CDeviceType::GetVerInfo_Vendor()
{
    CheckNode(L"CDeviceType::GetVerInfo_Vendor");
    return CXMLUtilities::GetNodeValue(m_node, L"fdt:VersionInformation/@vendor", false);
}

_bstr_t CDeviceType::GetDeviceTypeInformation()
{
    CheckNode(L"CDeviceType::GetDeviceTypeInformation");
    return CXMLUtilities::GetNodeValue(m_node, L"@deviceTypeInformation", false);
}

_bstr_t CDeviceType::GetSubDeviceType()
{
    CheckNode(L"CDeviceType::GetSubDeviceType");
    return CXMLUtilities::GetNodeValue(m_node, L"@subDeviceType", false);
}

ULONG CDeviceType::GetManufacturerId()
{
    CheckNode(L"CDeviceType::GetManufacturerId");
    return CConversions::to_ulong(CXMLUtilities::GetNodeValue(m_node, L"@manufacturerId", false), 10);
}

ULONG CDeviceType::GetDeviceTypeId()
{
    CheckNode(L"CDeviceType::GetDeviceTypeId");
    return CConversions::to_ulong(CXMLUtilities::GetNodeValue(m_node, L"@deviceTypeId", false), 10);
}

_bstr_t CDeviceType::GetDeviceTypeInformationPath()
{
    CheckNode(L"CDeviceType::GetDeviceTypeInformationPath");
    return CXMLUtilities::GetNodeValue(m_node, L"@deviceTypeInformationPath", false);
}

_bstr_t CDeviceType::GetDtmDevTypeID()
{
    CheckNode(L"CDeviceType::GetDtmDevTypeID");
    return CXMLUtilities::GetNodeValue(m_node, L"@dtmDevTypeID", false);
}

ULONG CDeviceType::GetDtmDevTypeIDVersion()
{
    CheckNode(L"CDeviceType::GetDtmDevTypeIDVersion");
    return CConversions::to_ulong(CXMLUtilities::GetNodeValue(m_node, L"@dtmDevTypeIDVersion", false), 10);
}

_bstr_t CDeviceType::ExtractSupportedProtocols()
{
    CheckNode(L"CDeviceType::ExtractSupportedProtocols");
    IXMLDOMNodeListPtr categories =
        m_node->selectNodes(L".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='supported']");
    const LONG count = categories->Getlength();
    if (count == 0)
        throw CBaseException(Location(L"CDeviceType::ExtractSupportedProtocols", __LINE__), kNoProtocols, L"");
    std::wstring text = kProtocolsHeader;
    for (LONG i = 0; i < count; ++i)
        text += categories->Getitem(i)->Getxml().str();
    text += kProtocolsFooter;
    return _bstr_t(text);
}

_bstr_t CDeviceType::ExtractRequiredProtocols()
{
    static const wchar_t kOperation[] = L"CDeviceType::ExtractRequiredProtocols";
    CheckNode(kOperation);
    std::wstring text = kProtocolsHeader;
    LONG counter = 0;
    IXMLDOMNodeListPtr required = m_node->selectNodes(L".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='required']");
    for (LONG i = 0, n = required->Getlength(); i < n; ++i, ++counter)
        text += required->Getitem(i)->Getxml().str();
    // A category that names no communication type is required; it keeps the
    // entry that says so (the modified flag stays as it is).
    IXMLDOMNodeListPtr untyped = m_node->selectNodes(L".//fdt:BusCategory[not(fdt:CommunicationTypeEntry)]");
    for (LONG i = 0, n = untyped->Getlength(); i < n; ++i, ++counter) {
        IXMLDOMNodePtr category = untyped->Getitem(i);
        IXMLDOMNodePtr entry = m_document->createNode(_variant_t(static_cast<long>(NODE_ELEMENT)), L"fdt:CommunicationTypeEntry", kFdtNamespace);
        IXMLDOMElementPtr(entry)->setAttribute(L"communicationType", _variant_t(L"required"));
        CXMLUtilities::InsertChildInOrder(category, entry, std::list<_bstr_t>());
        text += category->Getxml().str();
    }
    text += kProtocolsFooter;
    if (counter == 0)
        throw CBaseException(Location(kOperation, __LINE__), kNoProtocols, L"");
    CXMLLoader::GetInstance()->Validate(_bstr_t(kOperation), _bstr_t(text), true);
    return _bstr_t(text);
}

void CDeviceType::CopyTo(CDeviceType& target)
{
    if (&target == this)
        return;
    target.m_node = m_node;
    target.m_document = m_document;
    target.m_status = m_status;
    target.m_modified = m_modified;
}

bool CDeviceType::IsEqual(CDeviceType& other)
{
    CXMLComparer comparer;
    return comparer.Compare(m_node, other.m_node);
}

IXMLDOMNodePtr CDeviceType::SelectGraphic(const wchar_t* query, int graphicState, bool singleWithoutStateMatches)
{
    const _bstr_t wanted = DeviceGraphicStateToString(graphicState);
    IXMLDOMNodeListPtr graphics = m_node->selectNodes(query);
    const LONG count = graphics->Getlength();
    if (count == 0)
        return nullptr;
    if (count == 1 && singleWithoutStateMatches) {
        IXMLDOMNodePtr only = graphics->Getitem(0);
        const _bstr_t state = Attribute(only, L"deviceGraphicState");
        if (state.length() == 0 || SameText(state, wanted))
            return only;
        return nullptr;
    }
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMNodePtr graphic = graphics->Getitem(i);
        if (SameText(Attribute(graphic, L"deviceGraphicState"), wanted))
            return graphic;
    }
    return nullptr;
}

_bstr_t CDeviceType::GetDeviceIcon(int graphicState)
{
    CheckNode(L"CDeviceType::GetDeviceIcon");
    try {
        IXMLDOMNodePtr icon = SelectGraphic(L".//fdt:DeviceIcon", graphicState, true);
        if (icon)
            return Attribute(icon, L"path");
    } catch (...) {
        LogCaughtException(L"", Location(L"CDeviceType::GetDeviceIcon", __LINE__));
    }
    return _bstr_t(L"");
}

_bstr_t CDeviceType::GetDeviceBitmap(int graphicState)
{
    CheckNode(L"CDeviceType::GetDeviceBitmap");
    try {
        IXMLDOMNodePtr bitmap = SelectGraphic(L".//fdt:DeviceBitmap", graphicState, false);
        if (bitmap)
            return Attribute(bitmap, L"path");
    } catch (...) {
        LogCaughtException(L"", Location(L"CDeviceType::GetDeviceBitmap", __LINE__));
    }
    return _bstr_t(L"");
}

bool CDeviceType::GetDtmDocument(int classification, ULONG languageId, int& kind, _bstr_t& label, _bstr_t& location, _bstr_t& parameters)
{
    CheckNode(L"CDeviceType::GetDtmDocument");
    try {
        const std::wstring classText = DocumentClassificationToString(classification).str();
        std::wstring query = L".//fdt:DtmDocument[@documentClassification='" + classText + L"'";
        if (languageId != 0 && CXMLUtilities::NodeExists(m_node, L".//fdt:DtmDocument[@documentLanguageId]"))
            query += L" and @documentLanguageId='" + CConversions::from_ulong(languageId).str() + L"'";
        query += L"]";
        IXMLDOMNodePtr document = m_node->selectSingleNode(_bstr_t(query));
        if (!document)
            return false;
        label = Attribute(document, L"label");
        if (IXMLDOMNodePtr file = document->selectSingleNode(L"fdt:DocumentFile")) {
            kind = 0;
            location = Attribute(file, L"file");
            return true;
        }
        if (IXMLDOMNodePtr url = document->selectSingleNode(L"fdt:DocumentUrl")) {
            kind = 1;
            location = Attribute(url, L"url");
            return true;
        }
        if (IXMLDOMNodePtr program = document->selectSingleNode(L"fdt:DocumentExe")) {
            kind = 2;
            location = Attribute(program, L"file");
            parameters = Attribute(program, L"parameters");
            return true;
        }
    } catch (...) {
        LogCaughtException(L"", Location(L"CDeviceType::GetDtmDocument", __LINE__));
    }
    return false;
}

_bstr_t CDeviceType::GetCurrentDataSetFormat()
{
    CheckNode(L"CDeviceType::GetCurrentDataSetFormat");
    try {
        return CXMLUtilities::GetAttributeValue(m_node, L".//fdt:DataSetFormats/fdt:Current", L"dataSetID", false);
    } catch (...) {
        LogCaughtException(L"", Location(L"CDeviceType::GetCurrentDataSetFormat", __LINE__));
    }
    return _bstr_t(L"");
}
