/*
 * Rewrites outgoing parameter, information and functions documents for a frame that knows only FDT
 * 1.2. Each public document filter parses the text, lets its Steps method change the DOM, writes
 * the XML back and passes the result to m_next. Device type elements occur in both parameter and
 * information documents and share DeviceTypeSteps through FilterDeviceTypeData. Nodes are
 * collected before a loop changes them, and an exception ends at the public method, where it is
 * logged.
 */
#include "XMLTagFilter_1_2.h"

#include "BaseException.h"
#include "ExceptionLogging.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// These four names appear in the log entries only; the selections spell out their own paths.
const wchar_t* const kParameterDocument = L"ParameterDocument";
const wchar_t* const kInformationDocument = L"InformationDocument";
const wchar_t* const kFunctionsDocument = L"FunctionsDocument";
const wchar_t* const kDeviceType = L"fdt:DtmDeviceType";

// The application ids of the four standard functions.
const wchar_t* const kStandardApplicationIds[] = {L"fdtIdentify", L"fdtCalibration", L"fdtMainOperation", L"fdtNetworkManagement"};

// Classification values an FDT 1.2 frame does not know.
const wchar_t* const kNewClassifications[] = {
    L"universal", L"analyser", L"remoteIO", L"analogCombinedIO", L"digitalCombinedIO", L"recorder", L"controller", L"angle",
    L"limitSwitch", L"converter", L"motor", L"switchboard", L"circuitBreaker", L"powerMonitoring", L"distributionPanel",
    L"contactor", L"protectionStarter", L"softStarter", L"drive", L"axisControl", L"motorControlCenter", L"controlValve",
    L"electrical", L"density", L"quality", L"speedOrRotaryFrequency", L"radiation", L"weightMass", L"distanceOrPositionPresence",
    L"pushButton", L"joystick", L"keypad", L"pilotLight", L"stackLight", L"display", L"combinedButtonsAndLights",
    L"operatorStation", L"generalInput", L"generalOutput", L"combinedInputOutput", L"relay", L"timer", L"scanner",
    L"programmableController",
};
// Catches a value lost or added by accident: whoever changes the list must change this number too.
static_assert(std::size(kNewClassifications) == 44);

// Compares the text, not the pointers. An empty value matches nothing, as neither list has an
// empty entry.
template <std::size_t N>
bool IsOneOf(const _bstr_t& value, const wchar_t* const (&list)[N])
{
    return std::any_of(std::begin(list), std::end(list), [&](const wchar_t* item) { return value == _bstr_t(item); });
}

// The nodes of a selection, taken before any of them changes.
std::vector<IXMLDOMNodePtr> Collect(IXMLDOMNodeList* nodes)
{
    std::vector<IXMLDOMNodePtr> list;
    if (!nodes)
        return list;
    // Starts from the first node even if the list has been walked before.
    nodes->reset();
    for (IXMLDOMNodePtr node = nodes->nextNode(); node; node = nodes->nextNode())
        list.push_back(node);
    return list;
}

// COM guarantees one IUnknown pointer per object, while other interface pointers to the same
// object may differ, so only the IUnknown pointers are compared.
bool SameNode(IXMLDOMNode* a, IXMLDOMNode* b)
{
    _com_ptr_t<IUnknown> ua(a);
    _com_ptr_t<IUnknown> ub(b);
    return ua.GetInterfacePtr() == ub.GetInterfacePtr();
}

} // namespace

CXMLTagFilter_1_2::CXMLTagFilter_1_2(IDTMStatus* status) : CXMLTagFilterBase(status), m_next(status) {}

void CXMLTagFilter_1_2::FilterParameterDocument(_bstr_t& text)
{
    try {
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(text, false, CNullNamespaceManager::Instance());
        ParameterSteps(document);
        // The caller's text is replaced only after the steps are through: an exception before this
        // line leaves it as it was, and one from m_next leaves at least this filter's result.
        text = document->Getxml();
        m_next.FilterParameterDocument(text);
    } catch (...) {
        LogCaughtException(GetTag(), FormatLocation(L"", L"XMLTagFilter_1_2.cpp", __LINE__));
    }
}

void CXMLTagFilter_1_2::FilterInformationDocument(_bstr_t& text)
{
    try {
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(text, false, CNullNamespaceManager::Instance());
        InformationSteps(document);
        text = document->Getxml();
        m_next.FilterInformationDocument(text);
    } catch (...) {
        LogCaughtException(GetTag(), FormatLocation(L"", L"XMLTagFilter_1_2.cpp", __LINE__));
    }
}

void CXMLTagFilter_1_2::FilterFunctionsDocument(_bstr_t& text)
{
    try {
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(text, false, CNullNamespaceManager::Instance());
        FunctionsSteps(document);
        text = document->Getxml();
        m_next.FilterFunctionsDocument(text);
    } catch (...) {
        LogCaughtException(GetTag(), FormatLocation(L"", L"XMLTagFilter_1_2.cpp", __LINE__));
    }
}

// Works on an element inside a document that is already loaded, so neither text nor m_next is
// involved. A failure is logged here and the calling Steps method goes on; changes made up to then
// stay in the DOM. Null is accepted because callers pass on a selection that may have found
// nothing.
void CXMLTagFilter_1_2::FilterDeviceTypeData(IXMLDOMNodePtr& element)
{
    if (!element)
        return;
    try {
        DeviceTypeSteps(element);
    } catch (...) {
        LogCaughtException(GetTag(), FormatLocation(L"", L"XMLTagFilter_1_2.cpp", __LINE__));
    }
}

void CXMLTagFilter_1_2::RemoveAllButFirst(IXMLDOMNodeList* nodes, const _bstr_t& documentName, int level)
{
    std::vector<IXMLDOMNodePtr> list = Collect(nodes);
    // Starts at the second node: of three nodes, those at 1 and 2 go and 0 stays; with one node or
    // none, nothing happens.
    for (std::size_t i = 1; i < list.size(); ++i)
        RemoveXMLElement(list[i], documentName, level);
}

// A node nested in one that is already removed still has its parent there, so it can be removed as
// well.
void CXMLTagFilter_1_2::RemoveEach(IXMLDOMNodeList* nodes, const _bstr_t& documentName, int level)
{
    for (IXMLDOMNodePtr& node : Collect(nodes))
        RemoveXMLElement(node, documentName, level);
}

void CXMLTagFilter_1_2::ParameterSteps(IXMLDOMDocument2* document)
{
    const _bstr_t name = kParameterDocument;
    RemoveXMLAttribute(document->selectSingleNode(L"//FDT"), L"fdt:modifiedInDevice", name, 3);
    IXMLDOMNodePtr deviceType = document->selectSingleNode(L"//FDT/fdt:DtmDeviceType");
    FilterDeviceTypeData(deviceType);
    // Whatever lies inside these elements goes with them and is not met by the selections below.
    RemoveEach(document->selectNodes(L"//fdt:ChannelInformation"), name, 3);
    // Counts over the whole document, not per DtmDevice. It runs before the loop so that the loop
    // does not work on elements about to go.
    RemoveAllButFirst(document->selectNodes(L"//DtmDevice/BusInformation"), name, 2);
    for (IXMLDOMNodePtr& busInformation : Collect(document->selectNodes(L"//BusInformation"))) {
        RemoveXMLAttribute(busInformation, L"fdt:busCategory", name, 3);
        if (IXMLDOMNodePtr redundancy = busInformation->selectSingleNode(L"fdt:BusRedundancy"))
            RemoveXMLElement(redundancy, name, 3);
        // The three kinds are counted together in document order: a SlaveAddress followed by a
        // UserDefinedBus leaves only the SlaveAddress.
        RemoveAllButFirst(busInformation->selectNodes(L"(SlaveAddress|MasterSlaveBus|UserDefinedBus)"), name, 2);
    }
    RemoveEach(document->selectNodes(L"//fdt:SemanticInformation"), name, 3);
    RemoveEach(document->selectNodes(L"(//fdt:LowerRawValue|//fdt:UpperRawValue)"), name, 3);
    // Only the string and time data go; the range elements and other data in them stay.
    RemoveEach(document->selectNodes(L"(//fdt:LowerRange/fdt:StringData|//fdt:LowerRange/fdt:TimeData|"
                                      L"//fdt:UpperRange/fdt:StringData|//fdt:UpperRange/fdt:TimeData)"),
               name, 3);
}

void CXMLTagFilter_1_2::InformationSteps(IXMLDOMDocument2* document)
{
    const _bstr_t name = kInformationDocument;
    if (IXMLDOMNodePtr schemaPaths = document->selectSingleNode(L"//DtmSchemaPaths"))
        RemoveXMLElement(schemaPaths, name, 3);
    IXMLDOMNodePtr version = document->selectSingleNode(L"//FDTVersion");
    // Without an FDTVersion element both calls log a failure and the steps go on.
    RemoveXMLAttribute(version, L"release", name, 3);
    RemoveXMLAttribute(version, L"build", name, 3);
    // Failures stay within one device type, so the others are still filtered.
    for (IXMLDOMNodePtr& deviceType : Collect(document->selectNodes(L"//DtmDeviceTypes/fdt:DtmDeviceType")))
        FilterDeviceTypeData(deviceType);
}

void CXMLTagFilter_1_2::FunctionsSteps(IXMLDOMDocument2* document)
{
    const _bstr_t name = kFunctionsDocument;
    RemoveXMLAttribute(document->selectSingleNode(L"//FDT"), L"defaultFunctionId", name, 3);
    // Done before the cloning below, so that the clones do not carry moduleId either.
    for (IXMLDOMNodePtr& functions : Collect(document->selectNodes(L"(//Functions|//StandardFunctions)")))
        RemoveXMLAttribute(functions, L"moduleId", name, 3);

    // Turns a standard group into a plain one: a StandardFunctions with the application id
    // fdtIdentify becomes a Functions labelled "fdtIdentify" without the ApplicationId child.
    // Groups with another id, or none, stay as they are.
    for (IXMLDOMNodePtr& standard : Collect(document->selectNodes(L"//StandardFunctions"))) {
        _bstr_t id = CXMLUtilities::GetAttributeValue(standard, L"./appId:ApplicationId", L"applicationId", false);
        if (!IsOneOf(id, kStandardApplicationIds))
            continue;
        IXMLDOMNodePtr replacement = CXMLUtilities::CloneNode(standard, L"Functions");
        CXMLUtilities::SetAttributeValue(replacement, L".", L"label", id);
        // The clone is finished before it enters the document, so the original stays in place
        // until the swap.
        RemoveXMLElement(replacement->selectSingleNode(L"./appId:ApplicationId"), name, 2);
        ReplaceXMLElement(standard, replacement, name, 2);
    }

    // Must be selected after the groups have been swapped: nodes taken earlier could belong to a
    // replaced group, and changes to them would not reach the written text.
    for (IXMLDOMNodePtr& standard : Collect(document->selectNodes(L"//StandardFunction"))) {
        _bstr_t id = CXMLUtilities::GetAttributeValue(standard, L"./appId:ApplicationId", L"applicationId", false);
        if (!IsOneOf(id, kStandardApplicationIds))
            continue;
        IXMLDOMNodePtr replacement = CXMLUtilities::CloneNode(standard, L"Function");
        CXMLUtilities::SetAttributeValue(replacement, L".", L"label", id);
        RemoveXMLElement(replacement->selectSingleNode(L"./appId:ApplicationId"), name, 2);
        const struct {
            const wchar_t* from;
            const wchar_t* to;
        } renamed[] = {{L"printableStandardFunction", L"printable"}, {L"resizableStandardFunction", L"resizable"}};
        for (const auto& attribute : renamed) {
            IXMLDOMNodePtr old = replacement->selectSingleNode(_bstr_t(L"./@") + attribute.from);
            if (!old)
                continue;
            // A DOM attribute cannot be renamed, so its value is copied under the new name and the
            // old one removed: printableStandardFunction=1 becomes printable=1. The value must be
            // read before the removal; a missing attribute is skipped and creates nothing.
            CXMLUtilities::SetAttributeValue(replacement, L".", attribute.to, _bstr_t(old->GetnodeValue()));
            RemoveXMLAttribute(replacement, attribute.from, name, 2);
        }
        ReplaceXMLElement(standard, replacement, name, 2);
    }

    // Runs last, when converted standard functions are Function elements too and are covered by
    // the same path. Ids outside the standard four stay.
    for (IXMLDOMNodePtr& applicationId : Collect(document->selectNodes(L"//Function/appId:FDTApplicationIds/appId:ApplicationId"))) {
        _bstr_t id = CXMLUtilities::GetAttributeValue(applicationId, L".", L"applicationId", false);
        if (IsOneOf(id, kStandardApplicationIds))
            RemoveXMLElement(applicationId, name, 2);
    }
}

void CXMLTagFilter_1_2::DeviceTypeSteps(IXMLDOMNode* element)
{
    const _bstr_t name = kDeviceType;
    RemoveXMLAttribute(element, L"deviceTypeInformationPath", name, 3);
    _bstr_t classification = CXMLUtilities::GetAttributeValue(element, L".", L"classificationId", false);
    // Only values from the list cost the attribute: "drive" is removed, a value not listed there
    // stays.
    if (IsOneOf(classification, kNewClassifications))
        RemoveXMLAttribute(element, L"classificationId", name, 3);
    RemoveXMLAttribute(element, L"dtmDevTypeID", name, 3);
    RemoveXMLAttribute(element, L"dtmDevTypeIDVersion", name, 3);
    // The leading dot keeps the search below this element; a bare // would reach other device
    // types of the same document.
    RemoveEach(element->selectNodes(L".//fdt:BusCategories/fdt:BusCategory/fdt:PhysicalLayer"), name, 3);

    // Only one device icon may stay: the first one without a graphic state,
    // else the first one, stripped of its state.
    std::vector<IXMLDOMNodePtr> icons = Collect(element->selectNodes(L".//fdt:DeviceIcon"));
    // A separate selection from the icons above, so the node has to be found in the list by
    // identity. With icons A (with state), B and C (without), plain is B, and A and C go.
    IXMLDOMNodePtr plain = element->selectSingleNode(L".//fdt:DeviceIcon[not(@deviceGraphicState)]");
    if (plain) {
        for (IXMLDOMNodePtr& icon : icons)
            if (!SameNode(icon, plain))
                RemoveXMLElement(icon, name, 3);
    } else if (!icons.empty()) {
        RemoveXMLAttribute(icons.front(), L"deviceGraphicState", name, 3);
        for (std::size_t i = 1; i < icons.size(); ++i)
            RemoveXMLElement(icons[i], name, 3);
    }

    if (IXMLDOMNodePtr documents = element->selectSingleNode(L".//fdt:DtmDocuments"))
        RemoveXMLElement(documents, name, 3);
    RemoveEach(element->selectNodes(L".//fdt:DeviceBitmap"), name, 3);
    if (IXMLDOMNodePtr classifications = element->selectSingleNode(L".//fdt:ClassificationIds"))
        RemoveXMLElement(classifications, name, 3);
    if (IXMLDOMNodePtr formats = element->selectSingleNode(L".//fdt:DataSetFormats"))
        RemoveXMLElement(formats, name, 3);
    // Takes the first match in document order; a DeviceTypeVariants element comes before the
    // variants inside it and takes them along.
    if (IXMLDOMNodePtr variants = element->selectSingleNode(L"(.//fdt:DeviceTypeVariants|.//fdt:DeviceTypeVariant)"))
        RemoveXMLElement(variants, name, 3);
}
