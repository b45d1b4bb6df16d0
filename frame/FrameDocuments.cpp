/*
 * Builds and reads the FDT XML documents exchanged with DTMs. The builders paste escaped text into
 * fixed markup, while the readers parse with MSXML and query by path. Load and VersionAttribute
 * both bind the fdt prefix before querying, and Attribute turns absent values into empty strings.
 * ReadInformation lists the device type names, one of which can be given to DeviceTypeDocument;
 * the document that one builds can be read back by DeviceTypeName and DeviceTypeVendor. Failures
 * split two ways: the readers built on Load throw FrameError for malformed text, while the two
 * device type getters answer with an empty string.
 */
#include "frame/FrameDocuments.h"

#include "frame/FrameError.h"

#include "platform/base/xmltext.h"
#include "platform/msxml/msxml.h"

#include <cwchar>

namespace frame {

namespace {

// Must stay the same URI as in the SelectionNamespaces strings below, because the queries match
// elements by URI and not by prefix.
constexpr const wchar_t* kDataTypesNamespace = L"x-schema:FDTDataTypesSchema.xml";

// The words in what open the error text, so they must read as the subject of a sentence. MSXML's
// own parse reason follows them.
IXMLDOMDocument2Ptr Load(const std::wstring& text, const wchar_t* what)
{
    IXMLDOMDocument2Ptr doc;
    doc.CreateInstance(__uuidof(DOMDocument30));
    if (doc->loadXML(_bstr_t(text)) != VARIANT_TRUE)
        throw FrameError(std::wstring(what) + L" is not well-formed XML: " + std::wstring(doc->GetparseError()->Getreason()));
    // Binds fdt for the queries run on this document; the document itself may use another prefix
    // for the same URI.
    doc->setProperty(L"SelectionNamespaces", _variant_t(L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"));
    return doc;
}

std::wstring Attribute(IXMLDOMNode* node, const wchar_t* name)
{
    // The assignment asks the node for its element interface, so a null node or one that is no
    // element ends in the empty answer below.
    IXMLDOMElementPtr element = node;
    if (!element)
        return {};
    _variant_t value = element->getAttribute(name);
    // A missing attribute comes back as a variant that is not VT_BSTR, so callers cannot tell a
    // missing attribute from an empty one.
    return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) : std::wstring();
}

std::wstring VersionName(IXMLDOMNode* deviceType)
{
    // Looks at direct children only, so version information nested deeper is not taken for the
    // device type's own.
    IXMLDOMNodePtr version = deviceType->selectSingleNode(L"fdt:VersionInformation");
    return version ? Attribute(version, L"name") : std::wstring();
}

} // namespace

// Escapes the level but does not check it; IsUserLevel is the separate test for that.
std::wstring FrameDocuments::UserInformation(const std::wstring& userLevel)
{
    return L"<FDT xmlns=\"x-schema:FDTUserInformationSchema.xml\"><UserInformation userLevel=\"" + platform::XmlEscape(userLevel) +
           L"\"/></FDT>";
}

bool FrameDocuments::IsUserLevel(const std::wstring& text)
{
    // The comparison is exact and case-sensitive: "operator" passes, "Operator" does not.
    return text == L"observer" || text == L"operator" || text == L"maintenance" || text == L"planningEngineer";
}

// Keeps the order and any duplicates of the given tags; an empty vector gives an FDT element
// without children.
std::wstring FrameDocuments::SystemTagList(const std::vector<std::wstring>& systemTags)
{
    std::wstring xml = L"<FDT xmlns=\"x-schema:FDTSystemTagListSchema.xml\">";
    for (const auto& tag : systemTags)
        xml += L"<DtmSystemTag systemTag=\"" + platform::XmlEscape(tag) + L"\"/>";
    return xml + L"</FDT>";
}

std::wstring FrameDocuments::ParentList(const std::wstring& parentTag)
{
    // An empty parentTag leaves the DtmParentList element in place with nothing in it.
    std::wstring xml = L"<FDT><DtmParentList>";
    if (!parentTag.empty())
        xml += L"<DtmPrimaryParentSystemTag systemTag=\"" + platform::XmlEscape(parentTag) + L"\"/>";
    return xml + L"</DtmParentList></FDT>";
}

FrameDocuments::Information FrameDocuments::ReadInformation(const std::wstring& document)
{
    // Only COM errors are translated below. The FrameErrors thrown inside the block pass through
    // with their own, more exact text.
    try {
        IXMLDOMDocument2Ptr doc = Load(document, L"the information document");
        IXMLDOMNodePtr info = doc->selectSingleNode(L"/FDT/DtmInfo");
        if (!info)
            throw FrameError(L"the information document has no DtmInfo");
        Information result;
        // The version information is optional: without it name, vendor and version stay empty and
        // reading goes on.
        if (IXMLDOMNodePtr version = info->selectSingleNode(L"fdt:VersionInformation")) {
            result.name = Attribute(version, L"name");
            result.vendor = Attribute(version, L"vendor");
            result.version = Attribute(version, L"version");
        }
        // Major "1" and minor "2" become "1.2"; without the element the field stays empty, with no
        // lone dot.
        if (IXMLDOMNodePtr fdt = info->selectSingleNode(L"FDTVersion"))
            result.fdtVersion = Attribute(fdt, L"major") + L"." + Attribute(fdt, L"minor");
        IXMLDOMNodeListPtr types = info->selectNodes(L"DtmDeviceTypes/fdt:DtmDeviceType");
        // Each element adds one entry, so a device type without a name shows up as an empty
        // string.
        for (LONG i = 0, n = types->Getlength(); i < n; ++i)
            result.deviceTypes.push_back(VersionName(types->Getitem(i)));
        return result;
    } catch (const _com_error& e) {
        throw FrameError(L"the information document cannot be read: " + FrameError::ResultText(e.Error()));
    }
}

std::wstring FrameDocuments::DeviceTypeDocument(const std::wstring& information, const std::wstring& deviceTypeName)
{
    try {
        IXMLDOMDocument2Ptr doc = Load(information, L"the information document");
        // Searches the whole document, whereas ReadInformation lists only the types directly under
        // DtmDeviceTypes.
        IXMLDOMNodeListPtr types = doc->selectNodes(L"//fdt:DtmDeviceType");
        IXMLDOMNodePtr chosen;
        // Stops at the first match, so of two device types with the same name the earlier one is
        // taken.
        for (LONG i = 0, n = types->Getlength(); i < n && !chosen; ++i) {
            IXMLDOMNodePtr type = types->Getitem(i);
            if (deviceTypeName.empty() || VersionName(type) == deviceTypeName)
                chosen = type;
        }
        if (!chosen)
            throw FrameError(deviceTypeName.empty() ? std::wstring(L"the DTM names no device type")
                                                    : L"the DTM has no device type \"" + deviceTypeName + L"\"");
        // A document of its own with the device type's copy, its FDT data
        // types namespace declared on the root.
        IXMLDOMDocument2Ptr init;
        init.CreateInstance(__uuidof(DOMDocument30));
        init->loadXML(_bstr_t(std::wstring(L"<FDT xmlns=\"x-schema:DTMInitSchema.xml\" xmlns:fdt=\"") + kDataTypesNamespace + L"\"/>"));
        // The deep copy brings along the VersionInformation child, which DeviceTypeName and
        // DeviceTypeVendor look for, and leaves the source tree as it was.
        init->GetdocumentElement()->appendChild(chosen->cloneNode(VARIANT_TRUE));
        return init->Getxml().str();
    } catch (const _com_error& e) {
        throw FrameError(L"the device type cannot be taken from the information document: " + FrameError::ResultText(e.Error()));
    }
}

std::wstring FrameDocuments::DeviceTypeName(const std::wstring& document) { return VersionAttribute(document, L"name"); }

std::wstring FrameDocuments::DeviceTypeVendor(const std::wstring& document) { return VersionAttribute(document, L"vendor"); }

// The quiet counterpart of the throwing readers: malformed text, a missing element, a missing
// attribute and a COM error all give an empty string.
std::wstring FrameDocuments::VersionAttribute(const std::wstring& document, const wchar_t* attribute)
{
    try {
        IXMLDOMDocument2Ptr doc;
        doc.CreateInstance(__uuidof(DOMDocument30));
        // Parses here instead of through Load, which would throw on malformed text.
        if (doc->loadXML(_bstr_t(document)) != VARIANT_TRUE)
            return {};
        doc->setProperty(L"SelectionNamespaces", _variant_t(L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"));
        // With several device types in the document, the first version information in document
        // order answers.
        IXMLDOMNodePtr version = doc->selectSingleNode(L"//fdt:DtmDeviceType/fdt:VersionInformation");
        return version ? Attribute(version, attribute) : std::wstring();
    } catch (const _com_error&) {
        return {};
    }
}

std::wstring FrameDocuments::FunctionCall(int functionId)
{
    return L"<FDT xmlns=\"x-schema:DTMFunctionCallSchema.xml\" xmlns:func=\"x-schema:DTMFunctionsSchema.xml\""
           L" xmlns:ops=\"x-schema:FDTOperationPhaseSchema.xml\"><FDTFunctionCall func:functionId=\"" +
           std::to_wstring(functionId) + L"\" ops:operationPhase=\"engineering\"/></FDT>";
}

int FrameDocuments::UserInterfaceFunction(const std::wstring& functions)
{
    IXMLDOMDocument2Ptr doc = Load(functions, L"the functions document");
    // The first path is searched to its end before the second is tried. If a Function with hasGUI
    // "1" and id 7 stands before a StandardFunction with id 3, the answer is still 3.
    for (const wchar_t* path : {L"//StandardFunction", L"//Function[@hasGUI='1']"}) {
        IXMLDOMNodeListPtr entries = doc->selectNodes(path);
        for (LONG i = 0, n = entries->Getlength(); i < n; ++i) {
            const std::wstring id = Attribute(entries->Getitem(i), L"functionId");
            wchar_t* end = nullptr;
            const long value = std::wcstol(id.c_str(), &end, 10);
            // The empty test is needed because wcstol reads "" as 0 with end at the terminator. An
            // id such as "12a" fails on the leftover "a", and a negative one is passed over so
            // that -1 can only mean that nothing was found.
            if (!id.empty() && *end == 0 && value >= 0 && value <= 0x7FFFFFFF)
                return static_cast<int>(value);
        }
    }
    return -1;
}

} // namespace frame
