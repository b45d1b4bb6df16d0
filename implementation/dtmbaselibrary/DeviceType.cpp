/*
 * Wraps one fdt:DtmDeviceType element and offers typed reading and editing of it. ReadFromXML or
 * Attach supplies the element with its document; until then the methods that call CheckNode fail
 * with error 528. Readers run XPath queries, while editors create elements in the FDT namespace,
 * insert them into the tree and set m_modified once the work is done. Some methods log a failure
 * and carry on with an empty or false result, others let it reach the caller, so the error
 * behaviour has to be looked up for each method. Attach and CopyTo share the tree instead of
 * copying it.
 */
#include "DeviceType.h"

#include "BaseException.h"
#include "Conversions.h"
#include "ExceptionLogging.h"
#include "FdtCommonNamespaceManager.h"
#include "FdtEnumTexts.h"
#include "IDTMStatus.h"
#include "Logger.h"
#include "TextEncoding.h"
#include "XMLComparer.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

#include "platform/base/dateformat.h"
#include "platform/base/files.h"
#include "platform/base/handles.h"
#include "platform/com/variantdate.h"

#include <list>

namespace {

const WORD kOutOfMemory = 515;
const WORD kInvalidXmlFormat = 526;
const WORD kNotInitialized = 528;
const WORD kNoProtocols = 536;
const WORD kInvalidArgument = 551;
const WORD kMissingFile = 572;

// XPath matches elements by namespace URI, not by prefix. New elements must carry exactly this
// URI, or the fdt: queries in this class would not find them again.
const wchar_t kFdtNamespace[] = L"x-schema:FDTDataTypesSchema.xml";


_bstr_t Attribute(IXMLDOMNode* element, const wchar_t* name) { return CXMLUtilities::GetAttributeValue(element, L"", name, false); }

// Compares the characters exactly, so a difference in case counts as a different text.
bool SameText(const _bstr_t& a, const _bstr_t& b) { return a.str() == b.str(); }

void SetAttribute(IXMLDOMNode* element, const wchar_t* name, const _bstr_t& value) { CXMLUtilities::SetAttributeValue(element, L"", name, value); }

// The children of a description that a new child of each kind follows, in
// the schema's child order.
const std::list<_bstr_t> kAfterNothing;
const std::list<_bstr_t> kBeforeBusCategories = {L"fdt:VersionInformation", L"fdt:SupportedLanguages"};
// Not reachable through PrecedingOf, because icons are direct children of the description and
// AddDeviceIcon passes this list itself. The same holds for the bitmap list.
const std::list<_bstr_t> kBeforeDeviceIcon = {L"fdt:VersionInformation", L"fdt:SupportedLanguages", L"fdt:BusCategories"};
const std::list<_bstr_t> kBeforeDtmDocuments = {L"fdt:VersionInformation", L"fdt:SupportedLanguages", L"fdt:BusCategories", L"fdt:DeviceIcon"};
const std::list<_bstr_t> kBeforeDeviceBitmap = {L"fdt:VersionInformation", L"fdt:SupportedLanguages", L"fdt:BusCategories", L"fdt:DeviceIcon",
                                                L"fdt:DtmDocuments"};
// Names fdt:ClassificationIds although no method here creates it: a description that was read in
// may contain it, and the formats must still follow it.
const std::list<_bstr_t> kBeforeDataSetFormats = {L"fdt:VersionInformation", L"fdt:SupportedLanguages", L"fdt:BusCategories",
                                                  L"fdt:DeviceIcon",         L"fdt:DtmDocuments",       L"fdt:DeviceBitmap",
                                                  L"fdt:ClassificationIds"};

// Returns a reference to a list that lives as long as the module. The name is compared as a string
// because comparing the pointers would compare addresses; a container not listed gets the empty
// list.
const std::list<_bstr_t>& PrecedingOf(const wchar_t* container)
{
    const std::wstring name = container;
    if (name == L"fdt:BusCategories")
        return kBeforeBusCategories;
    if (name == L"fdt:DtmDocuments")
        return kBeforeDtmDocuments;
    if (name == L"fdt:DataSetFormats")
        return kBeforeDataSetFormats;
    return kAfterNothing;
}

// Closes the file however the reading ends.
class FileHandle {
public:
    // Takes over the handle. Copying is deleted because two owners would close the same handle
    // twice.
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle()
    {
        // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null, so that is the
        // value to leave alone.
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// The date in the short form of the user's locale; a value that is no date
// raises the COM error.
_bstr_t FormatShortDate(const VARIANT& value)
{
    _variant_t date;
    HRESULT hr = VariantChangeType(&date, &value, 0, VT_DATE);
    if (FAILED(hr))
        _com_issue_error(hr);
    SYSTEMTIME fields{};
    // This function reports failure without an error code, so one is supplied here.
    if (!VariantTimeToSystemTime(date.date, &fields))
        _com_issue_error(DISP_E_OVERFLOW);
    wchar_t buffer[255];
    // The result is the number of characters written; zero means failure, with the cause in
    // GetLastError.
    if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &fields, nullptr, buffer, 255) == 0)
        _com_issue_error(HRESULT_FROM_WIN32(GetLastError()));
    return _bstr_t(buffer);
}

} // namespace

// Opens the root and the category list, which kProtocolsFooter closes in reverse order. The fdt
// prefix is declared here because the category elements pasted between the two use it.
const wchar_t* const CDeviceType::kProtocolsHeader =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories>";
const wchar_t* const CDeviceType::kProtocolsFooter = L"</fdt:BusCategories></FDT>";

// Leaves the object without a node, so it needs ReadFromXML or Attach before use. It counts as
// modified from the start.
CDeviceType::CDeviceType() : m_modified(true), m_status(nullptr) {}

CDeviceType::CDeviceType(const _bstr_t& xml, IDTMStatus* status) : m_modified(true), m_status(status)
{
    ReadFromXML(xml);
    // ReadFromXML has just cleared the flag; a description built from text counts as modified,
    // unlike one that is read in later.
    m_modified = true;
}

// Lets go of the node before its document, whatever the order in which the members are declared.
CDeviceType::~CDeviceType()
{
    m_node = nullptr;
    m_document = nullptr;
}

// The caller passes its own location, so the exception names the method that was called and not
// this helper.
void CDeviceType::CheckNode(const _bstr_t& operation) const
{
    if (!m_node)
        throw CBaseException(operation, kNotInitialized, L"");
}

void CDeviceType::ReadFromXML(const _bstr_t& text)
{
    try {
        // The reading's trace entry keeps the name the log readers know.
        CLogger::GetInstance()->Log(5, L"", FormatLocation(L"CDeviceType::LoadFromXML", L"DeviceType.cpp", __LINE__), L"", L"");
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(text, false, CFdtCommonNamespaceManager::Instance());
        // Works on local pointers until the element is found, so text that fails to load or lacks
        // the element leaves the previous description in place. With several such elements the
        // first in document order is taken.
        IXMLDOMNodePtr node = document->selectSingleNode(L"//fdt:DtmDeviceType");
        if (!node)
            throw CBaseException(ZEL_LOCATION(), kInvalidXmlFormat, text);
        m_document = document;
        m_node = node;
        m_modified = false;
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

// Returns the XML of the device type element alone, without the rest of its document, and leaves
// the modified flag set.
_bstr_t CDeviceType::WriteToXML()
{
    CheckNode(ZEL_LOCATION());
    return m_node->Getxml();
}

// Stores the caller's node itself, so later edits change the caller's document. Null is accepted
// here and shows up at the next CheckNode.
void CDeviceType::Attach(IXMLDOMDocument2* document, IXMLDOMNode* node, IDTMStatus* status)
{
    m_document = document;
    m_node = node;
    m_status = status;
    m_modified = false;
}

IXMLDOMNodePtr CDeviceType::GetNode()
{
    CheckNode(ZEL_LOCATION());
    // A deep copy including all children: changes made by the caller do not reach this description
    // or its modified flag.
    return m_node->cloneNode(VARIANT_TRUE);
}

_bstr_t CDeviceType::GetVerInfo_Date(bool formatted)
{
    CheckNode(ZEL_LOCATION());
    IXMLDOMNodePtr date = m_node->selectSingleNode(L"fdt:VersionInformation/@date");
    if (!date)
        return _bstr_t(L"");
    _variant_t value = date->GetnodeValue();
    _variant_t text;
    HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
    if (FAILED(hr))
        _com_issue_error(hr);
    // Copies the string, since the variant frees its own when it goes out of scope.
    _bstr_t result(text.bstrVal, true);
    if (!formatted)
        return result;
    // Goes from text to a date and back to text in the user's locale. A text that is no date
    // raises a COM error here, while the unformatted path returns it as it stands.
    return FormatShortDate(text);
}

// Common path of the plain text getters. GetVerInfo_Name is the one that passes true for
// mandatory; the others ask for optional values.
_bstr_t CDeviceType::NodeText(const _bstr_t& operation, const wchar_t* path, bool mandatory)
{
    CheckNode(operation);
    return CXMLUtilities::GetNodeValue(m_node, path, mandatory);
}

_bstr_t CDeviceType::GetVerInfo_Version()
{
    return NodeText(ZEL_LOCATION(), L"fdt:VersionInformation/@version", false);
}

_bstr_t CDeviceType::GetVerInfo_Name()
{
    return NodeText(ZEL_LOCATION(), L"fdt:VersionInformation/@name", true);
}

_bstr_t CDeviceType::GetVerInfo_Vendor()
{
    return NodeText(ZEL_LOCATION(), L"fdt:VersionInformation/@vendor", false);
}

_bstr_t CDeviceType::GetDeviceTypeInformation()
{
    return NodeText(ZEL_LOCATION(), L"@deviceTypeInformation", false);
}

_bstr_t CDeviceType::GetSubDeviceType()
{
    return NodeText(ZEL_LOCATION(), L"@subDeviceType", false);
}

ULONG CDeviceType::GetManufacturerId()
{
    return CConversions::to_ulong(NodeText(ZEL_LOCATION(), L"@manufacturerId", false), 10);
}

ULONG CDeviceType::GetDeviceTypeId()
{
    return CConversions::to_ulong(NodeText(ZEL_LOCATION(), L"@deviceTypeId", false), 10);
}

_bstr_t CDeviceType::GetDeviceTypeInformationPath()
{
    return NodeText(ZEL_LOCATION(), L"@deviceTypeInformationPath", false);
}

_bstr_t CDeviceType::GetDtmDevTypeID()
{
    return NodeText(ZEL_LOCATION(), L"@dtmDevTypeID", false);
}

LONG CDeviceType::GetDtmDevTypeIDVersion()
{
    return CConversions::to_long(NodeText(ZEL_LOCATION(), L"@dtmDevTypeIDVersion", false), 10);
}

_bstr_t CDeviceType::ExtractSupportedProtocols()
{
    CheckNode(ZEL_LOCATION());
    // The predicate holds as soon as one entry of the category says "supported". A category with
    // both entries therefore appears here and in ExtractRequiredProtocols, each time with its
    // complete XML.
    IXMLDOMNodeListPtr categories =
        m_node->selectNodes(L".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='supported']");
    const LONG count = categories->Getlength();
    if (count == 0)
        throw CBaseException(ZEL_LOCATION(), kNoProtocols, L"");
    std::wstring text = kProtocolsHeader;
    for (LONG i = 0; i < count; ++i)
        text += categories->Getitem(i)->Getxml().str();
    text += kProtocolsFooter;
    return _bstr_t(text);
}

_bstr_t CDeviceType::ExtractRequiredProtocols()
{
    const _bstr_t kOperation = ZEL_LOCATION();
    CheckNode(kOperation);
    std::wstring text = kProtocolsHeader;
    // Counts across both loops, so one required and two untyped categories give 3. The error is
    // raised only when neither query finds anything.
    LONG counter = 0;
    IXMLDOMNodeListPtr required = m_node->selectNodes(L".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='required']");
    for (LONG i = 0, n = required->Getlength(); i < n; ++i, ++counter)
        text += required->Getitem(i)->Getxml().str();
    // A category that names no communication type is required; it keeps the
    // entry that says so (the modified flag stays as it is).
    IXMLDOMNodeListPtr untyped = m_node->selectNodes(L".//fdt:BusCategory[not(fdt:CommunicationTypeEntry)]");
    // The entry is added to the live tree, not to a copy. A later call therefore finds this
    // category with the first query, which can change its place in the result from behind the
    // typed ones to document order.
    for (LONG i = 0, n = untyped->Getlength(); i < n; ++i, ++counter) {
        IXMLDOMNodePtr category = untyped->Getitem(i);
        IXMLDOMNodePtr entry = m_document->createNode(_variant_t(static_cast<long>(NODE_ELEMENT)), L"fdt:CommunicationTypeEntry", kFdtNamespace);
        IXMLDOMElementPtr(entry)->setAttribute(L"communicationType", _variant_t(L"required"));
        CXMLUtilities::InsertChildInOrder(category, entry, std::list<_bstr_t>());
        text += category->Getxml().str();
    }
    text += kProtocolsFooter;
    if (counter == 0)
        throw CBaseException(kOperation, kNoProtocols, L"");
    // Validates the assembled text as a whole, after the empty case has been ruled out.
    CXMLLoader::GetInstance()->Validate(_bstr_t(kOperation), _bstr_t(text), true);
    return _bstr_t(text);
}

void CDeviceType::CopyTo(CDeviceType& target)
{
    if (&target == this)
        return;
    // Copies pointers, not XML: both objects then refer to the same node, and an edit through one
    // is visible through the other. The modified flags are separate from here on, so the other
    // object does not notice such an edit.
    target.m_node = m_node;
    target.m_document = m_document;
    target.m_status = m_status;
    target.m_modified = m_modified;
}

// Compares the XML of the two nodes; status pointers and modified flags do not count.
bool CDeviceType::IsEqual(CDeviceType& other)
{
    CXMLComparer comparer;
    return comparer.Compare(m_node, other.m_node);
}

IXMLDOMNodePtr CDeviceType::SelectGraphic(const wchar_t* query, int graphicState, bool singleWithoutStateMatches)
{
    // The state is stored as text in the XML, so the number is converted once and compared as
    // text.
    const _bstr_t wanted = DeviceGraphicStateToString(graphicState);
    IXMLDOMNodeListPtr graphics = m_node->selectNodes(query);
    const LONG count = graphics->Getlength();
    if (count == 0)
        return nullptr;
    // A lone icon without a state serves for every requested state. As soon as a second icon
    // exists this branch is skipped, and the loop below demands an exact match. Bitmaps pass false
    // and go to the loop even when there is just one.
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

// The node check stands outside the try, so an uninitialised object still throws. A failed lookup
// is logged and returns the same empty string as a graphic that was not found.
_bstr_t CDeviceType::GraphicPath(const _bstr_t& operation, const wchar_t* query, int graphicState, bool singleWithoutStateMatches)
{
    CheckNode(operation);
    try {
        IXMLDOMNodePtr graphic = SelectGraphic(query, graphicState, singleWithoutStateMatches);
        if (graphic)
            return Attribute(graphic, L"path");
    } catch (...) {
        LogCaughtException(L"", operation);
    }
    return _bstr_t(L"");
}

_bstr_t CDeviceType::GetDeviceIcon(int graphicState)
{
    return GraphicPath(ZEL_LOCATION(), L".//fdt:DeviceIcon", graphicState, true);
}

_bstr_t CDeviceType::GetDeviceBitmap(int graphicState)
{
    return GraphicPath(ZEL_LOCATION(), L".//fdt:DeviceBitmap", graphicState, false);
}

// A false result covers both no usable document and a logged error. The label may already have
// been written by then, so callers should use the outputs only after true.
bool CDeviceType::GetDtmDocument(int classification, ULONG languageId, int& kind, _bstr_t& label, _bstr_t& location, _bstr_t& parameters)
{
    CheckNode(ZEL_LOCATION());
    try {
        const std::wstring classText = DocumentClassificationToString(classification).str();
        std::wstring query = L".//fdt:DtmDocument[@documentClassification='" + classText + L"'";
        // The language narrows the search only if it is nonzero and some document in the
        // description, of whatever classification, names a language. For 1033 the predicate gains
        // " and @documentLanguageId='1033'", which passes over documents without a language; if
        // none names one, the classification alone decides.
        if (languageId != 0 && CXMLUtilities::NodeExists(m_node, L".//fdt:DtmDocument[@documentLanguageId]"))
            query += L" and @documentLanguageId='" + CConversions::from_ulong(languageId).str() + L"'";
        query += L"]";
        IXMLDOMNodePtr document = m_node->selectSingleNode(_bstr_t(query));
        if (!document)
            return false;
        label = Attribute(document, L"label");
        // The kind numbers 0, 1 and 2 match those of AddDtmDocument. The child elements are tried
        // in this order and the first one present wins; parameters is written for kind 2 alone.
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
        LogCaughtException(L"", ZEL_LOCATION());
    }
    return false;
}

// An error in the query is logged and ends in an empty string, so it does not stop the caller.
_bstr_t CDeviceType::GetCurrentDataSetFormat()
{
    CheckNode(ZEL_LOCATION());
    try {
        return CXMLUtilities::GetAttributeValue(m_node, L".//fdt:DataSetFormats/fdt:Current", L"dataSetID", false);
    } catch (...) {
        LogCaughtException(L"", ZEL_LOCATION());
    }
    return _bstr_t(L"");
}

// Editing

IXMLDOMNodePtr CDeviceType::CreateFdtElement(const wchar_t* qualifiedName)
{
    // CheckNode tests the node but not the document, which Attach accepts separately, so the
    // document needs its own check.
    if (!m_document)
        _com_issue_error(E_POINTER);
    // The new element belongs to the document but is not part of its tree until a caller inserts
    // it.
    return m_document->createNode(_variant_t(static_cast<long>(NODE_ELEMENT)), qualifiedName, kFdtNamespace);
}

IXMLDOMNodePtr CDeviceType::FindOrCreateContainer(const wchar_t* qualifiedName, const _bstr_t& operation)
{
    const _bstr_t query = _bstr_t(L".//") + qualifiedName;
    IXMLDOMNodePtr container = m_node->selectSingleNode(query);
    if (container)
        return container;
    // The query is run again after the insertion, so the caller gets the node that really is in
    // the tree. Error 515 means that it is still not found.
    CXMLUtilities::InsertChildInOrder(m_node, CreateFdtElement(qualifiedName), PrecedingOf(qualifiedName));
    container = m_node->selectSingleNode(query);
    if (!container)
        throw CBaseException(operation, kOutOfMemory, L"");
    return container;
}

void CDeviceType::SetSubDeviceType(const _bstr_t& subDeviceType)
{
    CheckNode(ZEL_LOCATION());
    // Errors from this write reach the caller, and the flag below is set only after it has
    // succeeded.
    SetAttribute(m_node, L"subDeviceType", subDeviceType);
    m_modified = true;
}

void CDeviceType::SetDeviceTypeId(ULONG deviceTypeId)
{
    CheckNode(ZEL_LOCATION());
    SetAttribute(m_node, L"deviceTypeId", CConversions::from_ulong(deviceTypeId));
    m_modified = true;
}

// Apart from a missing node, failures are logged and not passed on: a missing or oversized file
// leaves the description as it was and the caller is not told.
void CDeviceType::SetDeviceTypeInformationFromFile(const _bstr_t& path)
{
    const _bstr_t kOperation = ZEL_LOCATION();
    CheckNode(kOperation);
    try {
        // Sharing for read, write and delete lets the file be opened while another program still
        // has it open.
        FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.Get() == INVALID_HANDLE_VALUE)
            throw CBaseException(kOperation, kMissingFile, L"");
        LONG high = 0;
        // Moving to the end yields the size: the low 32 bits are returned and the upper half lands
        // in high.
        const DWORD size = SetFilePointer(file.Get(), 0, &high, FILE_END);
        // 0xFFFFFFFF can also be the low half of a valid size, so the last error decides whether
        // the call failed.
        if (size == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
            throw CBaseException(kOperation, path, GetLastError());
        // The text becomes one attribute of every data set: a file that
        // cannot be meant as such is refused before it is read.
        if (high != 0 || size > kMaxDeviceTypeInformationFile)
            throw CBaseException(kOperation, kInvalidArgument,
                                 _bstr_t(L"File is larger than ") + CConversions::from_ulong(kMaxDeviceTypeInformationFile) + L" bytes: " + path);
        // Measuring left the position at the end, where ReadFile would deliver no bytes.
        SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN);
        if (size > 0) {
            std::string buffer(size + 1, '\0');
            DWORD read = 0;
            // A failed or short read leaves the attribute untouched, so a truncated text is not
            // stored.
            if (ReadFile(file.Get(), buffer.data(), size, &read, nullptr) && read == size) {
                // Cuts the text at the first zero byte. A file of 5 bytes "ab", zero, "cd" fills a
                // buffer of 6 and is shortened to 2 characters.
                buffer.resize(std::char_traits<char>::length(buffer.c_str()));
                SetAttribute(m_node, L"deviceTypeInformation", _bstr_t(TextEncoding::FromAnsi(buffer).c_str()));
                m_modified = true;
            }
        }
        // Independent of the read above: an empty file keeps the old text but still gets its path
        // recorded. Version number 0 or a missing status leaves the path attribute alone.
        if (m_status && m_status->GetFdtVersion() > 0) {
            SetAttribute(m_node, L"deviceTypeInformationPath", path);
            m_modified = true;
        }
    } catch (...) {
        LogCaughtException(L"", kOperation);
    }
}

// Shared by the setters whose failed write must not stop the caller: the error is logged and the
// modified flag keeps its value. A missing node still throws, because that check precedes the try.
void CDeviceType::SetAttributeLogged(const _bstr_t& operation, const wchar_t* name, const _bstr_t& value)
{
    CheckNode(operation);
    try {
        SetAttribute(m_node, name, value);
        m_modified = true;
    } catch (...) {
        LogCaughtException(L"", operation);
    }
}

void CDeviceType::SetDeviceTypeInformationFromString(const _bstr_t& information)
{
    SetAttributeLogged(ZEL_LOCATION(), L"deviceTypeInformation", information);
}

void CDeviceType::SetDtmDevTypeID(const _bstr_t& id)
{
    SetAttributeLogged(ZEL_LOCATION(), L"dtmDevTypeID", id);
}

void CDeviceType::SetDtmDevTypeIDVersion(LONG version)
{
    SetAttributeLogged(ZEL_LOCATION(), L"dtmDevTypeIDVersion", CConversions::from_long(version));
}

void CDeviceType::SetVersionInfo(const _bstr_t& name, const _bstr_t& vendor, const _bstr_t& version, const _bstr_t& date)
{
    const _bstr_t kOperation = ZEL_LOCATION();
    CheckNode(kOperation);
    try {
        // Looks at direct children only, unlike the container lookup, which searches at any depth.
        IXMLDOMNodePtr information = m_node->selectSingleNode(L"./fdt:VersionInformation");
        if (!information) {
            // The empty predecessor list is used because the version information is the first
            // child in the schema order.
            CXMLUtilities::InsertChildInOrder(m_node, CreateFdtElement(L"fdt:VersionInformation"), kAfterNothing);
            information = m_node->selectSingleNode(L"./fdt:VersionInformation");
            if (!information)
                throw CBaseException(kOperation, kOutOfMemory, L"");
        }
        SetAttribute(information, L"name", name);
        SetAttribute(information, L"vendor", vendor);
        SetAttribute(information, L"version", version);
        SetAttribute(information, L"date", date);
        m_modified = true;
    } catch (...) {
        // Errors are passed on here instead of being logged, converted so that they carry this
        // operation.
        throw ConvertCaughtException(kOperation);
    }
}

void CDeviceType::AddDeviceIcon(int graphicState, const _bstr_t& path)
{
    CheckNode(ZEL_LOCATION());
    // This number stands for an icon without a state; the attribute is then left out.
    const int kNoGraphicState = 3;
    IXMLDOMNodePtr plain = m_node->selectSingleNode(L".//fdt:DeviceIcon[not(@deviceGraphicState)]");
    // An existing icon without a state just gets the new path, so repeated calls do not pile up.
    // Icons with a state are added each time, and of two with the same state SelectGraphic returns
    // the first in document order.
    if (graphicState == kNoGraphicState && plain) {
        SetAttribute(plain, L"path", path);
    } else {
        IXMLDOMNodePtr icon = CreateFdtElement(L"fdt:DeviceIcon");
        if (graphicState != kNoGraphicState)
            SetAttribute(icon, L"deviceGraphicState", DeviceGraphicStateToString(graphicState));
        SetAttribute(icon, L"path", path);
        CXMLUtilities::InsertChildInOrder(m_node, icon, kBeforeDeviceIcon);
    }
    m_modified = true;
}

void CDeviceType::AddDeviceBitmap(int graphicState, const _bstr_t& path)
{
    CheckNode(ZEL_LOCATION());
    IXMLDOMNodePtr bitmap = CreateFdtElement(L"fdt:DeviceBitmap");
    // The state is written in every case, because GetDeviceBitmap matches on it even for a single
    // bitmap.
    SetAttribute(bitmap, L"deviceGraphicState", DeviceGraphicStateToString(graphicState));
    SetAttribute(bitmap, L"path", path);
    CXMLUtilities::InsertChildInOrder(m_node, bitmap, kBeforeDeviceBitmap);
    m_modified = true;
}

void CDeviceType::AddDtmDocument(int classification, ULONG languageId, int kind, const _bstr_t& label, const _bstr_t& location,
                                 const _bstr_t& parameters)
{
    const _bstr_t kOperation = ZEL_LOCATION();
    CheckNode(kOperation);
    // An element without location would be a document nobody can open.
    if (kind < 0 || kind > 2)
        throw CBaseException(kOperation, kInvalidArgument, _bstr_t(L"Unknown document kind ") + CConversions::from_int(kind));
    IXMLDOMNodePtr document = CreateFdtElement(L"fdt:DtmDocument");
    SetAttribute(document, L"label", label);
    SetAttribute(document, L"documentClassification", DocumentClassificationToString(classification));
    // Zero means no particular language, as in GetDtmDocument, and leaves the attribute out.
    if (languageId != 0)
        SetAttribute(document, L"documentLanguageId", CConversions::from_ulong(languageId));
    IXMLDOMNodePtr place;
    if (kind == 0) {
        place = CreateFdtElement(L"fdt:DocumentFile");
        SetAttribute(place, L"file", location);
    } else if (kind == 1) {
        place = CreateFdtElement(L"fdt:DocumentUrl");
        SetAttribute(place, L"url", location);
    } else {
        place = CreateFdtElement(L"fdt:DocumentExe");
        SetAttribute(place, L"file", location);
        SetAttribute(place, L"parameters", parameters);
    }
    CXMLUtilities::AppendChild(document, place, false, true);
    // The container is sought after the document element is complete, so an error while building
    // it leaves the tree unchanged.
    IXMLDOMNodePtr documents = FindOrCreateContainer(L"fdt:DtmDocuments", kOperation);
    CXMLUtilities::AppendChild(documents, document, false, true);
    m_modified = true;
}

void CDeviceType::AddBusCategory(const _bstr_t& busCategory, const _bstr_t& busCategoryName, int communicationType)
{
    const _bstr_t kOperation = ZEL_LOCATION();
    CheckNode(kOperation);
    IXMLDOMNodePtr categories = FindOrCreateContainer(L"fdt:BusCategories", kOperation);
    IXMLDOMNodePtr category = CreateFdtElement(L"fdt:BusCategory");
    SetAttribute(category, L"busCategory", busCategory);
    // An empty name leaves the optional attribute out instead of storing it empty.
    if (busCategoryName.length() != 0)
        SetAttribute(category, L"busCategoryName", busCategoryName);
    // Each entry goes to the front: "supported" ends up before "required"
    // (2 asks for both).
    for (int type : {1, 0}) {
        // 0 is supported, 1 is required. With 2 both passes add an entry, with 0 the first pass is
        // skipped. Another number adds none, and ExtractRequiredProtocols then treats the category
        // as required.
        if (communicationType != type && communicationType != 2)
            continue;
        IXMLDOMNodePtr entry = CreateFdtElement(L"fdt:CommunicationTypeEntry");
        SetAttribute(entry, L"communicationType", CommunicationTypeToString(type));
        CXMLUtilities::AppendChild(category, entry, false, true);
    }
    CXMLUtilities::AppendChild(categories, category, false, true);
    m_modified = true;
}

void CDeviceType::AddCurrentDataSetFormat(const _bstr_t& dataSetId, const _bstr_t& description)
{
    const _bstr_t kOperation = ZEL_LOCATION();
    CheckNode(kOperation);
    IXMLDOMNodePtr formats = m_node->selectSingleNode(L".//fdt:DataSetFormats");
    IXMLDOMNodePtr current;
    if (formats)
        current = m_node->selectSingleNode(L".//fdt:Current");
    // There is one current format: a second call overwrites its ID and description instead of
    // adding an element.
    if (!current) {
        current = CreateFdtElement(L"fdt:Current");
        if (!current)
            throw CBaseException(kOperation, kOutOfMemory, L"");
        SetAttribute(current, L"dataSetID", dataSetId);
        SetAttribute(current, L"description", description);
        if (!formats) {
            formats = CreateFdtElement(L"fdt:DataSetFormats");
            if (!formats)
                throw CBaseException(kOperation, kOutOfMemory, L"");
            // The format goes into the new container before the container enters the tree, so the
            // tree does not hold an empty one in between.
            CXMLUtilities::AppendChild(formats, current, false, true);
            CXMLUtilities::InsertChildInOrder(m_node, formats, kBeforeDataSetFormats);
        } else {
            CXMLUtilities::AppendChild(formats, current, false, true);
        }
    } else {
        SetAttribute(current, L"dataSetID", dataSetId);
        SetAttribute(current, L"description", description);
    }
    m_modified = true;
}

void CDeviceType::AddSupportedDataSetFormat(const _bstr_t& dataSetId, int levelOfSupport, const _bstr_t& description)
{
    const _bstr_t kOperation = ZEL_LOCATION();
    CheckNode(kOperation);
    IXMLDOMNodePtr formats = m_node->selectSingleNode(L".//fdt:DataSetFormats");
    // Does not create the container itself. Without it the call is logged and dropped, with no
    // exception and no change to the flag.
    if (!formats) {
        CLogger::GetInstance()->Log(1, L"", kOperation, L"You should call CDeviceType::AddCurrentDataSetFormat first.", L"");
        return;
    }
    // Each call adds another element, even for an ID that is already listed.
    IXMLDOMNodePtr supported = CreateFdtElement(L"fdt:Supported");
    SetAttribute(supported, L"dataSetID", dataSetId);
    SetAttribute(supported, L"levelOfSupport", LevelOfSupportToString(levelOfSupport));
    SetAttribute(supported, L"description", description);
    CXMLUtilities::AppendChild(formats, supported, false, false);
    m_modified = true;
}
