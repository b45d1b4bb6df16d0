/*
 * Keeps an FDT parameter document in step with its DTM and gives access to single values in it.
 * Initialize sets the DTM and loads a text; after that GetParameters runs FillTemplate and returns
 * the resulting XML. The refresh writes straight into the held document: tag and states first,
 * then device type and channel references, and last the DTM's own hook, which receives this object
 * and can still change what was written. Without a DTM the refresh returns at once and the object
 * merely carries its text. The accessors work on the same document, so a load has to precede them.
 */
#include "DTMParameterDocumentImpl.h"

#include "BaseException.h"
#include "BusInformation.h"
#include "Conversions.h"
#include "DeviceType.h"
#include "FdtEnumTexts.h"
#include "IChannelAdministration.h"
#include "IDTMBaseAccess.h"
#include "IDTMBaseCallback.h"
#include "IDTMStatus.h"
#include "Logger.h"
#include "NamespaceManager.h"
#include "PersistenceManager.h"
#include "StringUtilities.h"
#include "Translator.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

#include "platform/fdt/fdtchannel.h"
#include "platform/fdt/fdttypes.h"
#include "platform/fdt/satellite.h"

#include <list>

namespace {

const WORD kNotInitialized = 528;

const wchar_t kParameterNamespace[] = L"x-schema:DTMParameterSchema.xml";
// Must equal the URI that the documents declare for the fdt prefix. With a different one, created
// elements would carry the same name but belong to another vocabulary.
const wchar_t kFdtNamespace[] = L"x-schema:FDTDataTypesSchema.xml";


// The one selection prefix of parameter documents; fdt comes from the
// document's own declaration.
class CParameterNamespaceManager : public CNamespaceManager {
public:
    CParameterNamespaceManager() { AddNamespace(L"dtmPara", kParameterNamespace); }
};

// Accepts null so that the result of a selection can be passed in unchecked; nothing found means
// nothing to remove.
void RemoveIfPresent(IXMLDOMNode* node)
{
    if (!node)
        return;
    IXMLDOMNodePtr parent = node->GetparentNode();
    if (parent)
        parent->removeChild(node);
}

// Casts sideways from the DTM's base interface to another one the same object implements. A
// missing interface gives 528 with its name in the text, instead of a null pointer that fails
// later.
template <class Side>
Side* SideOf(IDTMBaseAccess* dtm, const wchar_t* name)
{
    Side* side = dynamic_cast<Side*>(dtm);
    if (!side)
        throw CBaseException(ZEL_LOCATION(), kNotInitialized,
                             _bstr_t(L"The DTM offers no ") + name);
    return side;
}

struct ChannelModeWord {
    LONG bit;
    const wchar_t* word;
};
// The table order is the order of the written ChannelMode elements, whatever the bits' values.
const ChannelModeWord kChannelModes[] = {
    {FdtChannelModeCommunication, L"communication"},
    {FdtChannelModeModuleSlot, L"moduleSlot"},
    {FdtChannelModeProcessValue, L"processValue"},
};

} // namespace

// The states and the tag are present from the start because SetDataSetState and SetTag fill
// existing attributes and create none. Dropping one here would make its setter do nothing. The
// empty fdt:DtmDeviceType is a placeholder that WriteDeviceType replaces.
const wchar_t* const CDTMParameterDocumentImpl::kBuiltInTemplate =
    L"<?xml version='1.0'?>"
    L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:storageState='persistent' "
    L"fdt:dataSetState='default'><fdt:DtmDeviceType/><DtmDevice fdt:tag=''/></FDT>";

CDTMParameterDocumentImpl::CDTMParameterDocumentImpl() : m_dtm(nullptr) {}

CDTMParameterDocumentImpl::~CDTMParameterDocumentImpl() { m_document = nullptr; }

// The DTM pointer is only kept, not owned, so the DTM has to outlive this object's refreshes.
void CDTMParameterDocumentImpl::Initialize(IDTMBaseAccess* dtm, const _bstr_t& text)
{
    m_dtm = dtm;
    LoadTemplate(text.length() ? text : _bstr_t(kBuiltInTemplate));
}

// For a carrier FillTemplate does nothing, which makes this the same as GetXML, including the
// empty text when there is no document.
_bstr_t CDTMParameterDocumentImpl::GetParameters()
{
    try {
        FillTemplate();
        return GetXML();
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CDTMParameterDocumentImpl::FillTemplate()
{
    const _bstr_t kOperation = ZEL_LOCATION();
    if (!m_dtm)
        return;
    try {
        // All three interfaces are fetched before the first write, so a DTM lacking one of them
        // fails with the document untouched.
        IDTMStatus* status = SideOf<IDTMStatus>(m_dtm, L"status");
        IDTMBaseCallback* callback = SideOf<IDTMBaseCallback>(m_dtm, L"hooks");
        IChannelAdministration* channels = SideOf<IChannelAdministration>(m_dtm, L"channel administration");
        CLogger::GetInstance()->Log(5, status->GetTag(), kOperation, L"", L"");
        if (!m_document)
            throw CBaseException(kOperation, kNotInitialized, L"");

        CXMLUtilities::SetNodeValue(m_document, L"/FDT/DtmDevice/@fdt:tag", callback->CallbackGetTag());
        CPersistenceManager* persistence = m_dtm->GetPersistenceManager();
        if (!persistence)
            _com_issue_error(E_POINTER);
        // Unsaved changes in the persistence manager make the storage state transient; otherwise
        // it is persistent.
        CXMLUtilities::SetNodeValue(m_document, L"/FDT/@fdt:storageState", persistence->IsDirty() ? L"transient" : L"persistent");
        SetDataSetState(status->GetDataSetState());
        WriteDeviceType();
        WriteChannelReferences(channels);
        // The attribute is left out for older frames, since SetModifiedInDevice would create it
        // where it is missing.
        if (status->GetFdtVersion() >= FDT_VERSION_1_2_1)
            SetModifiedInDevice(status->IsModifiedInDevice());
        // Runs last so that the hook finds the refreshed document and its own writes are not
        // overwritten by the steps above.
        callback->CallbackWriteParameters(*this);
    } catch (...) {
        throw ConvertCaughtException(kOperation);
    }
}

void CDTMParameterDocumentImpl::WriteDeviceType()
{
    try {
        CDeviceType* deviceType = m_dtm->GetDeviceType();
        if (!deviceType)
            _com_issue_error(E_POINTER);
        // The copy first: a DTM without description leaves the document as
        // it was.
        IXMLDOMNodePtr copy = deviceType->GetNode();
        // Removing the old element first keeps a single device type in the document however often
        // the refresh runs.
        RemoveIfPresent(m_document->selectSingleNode(L"//fdt:DtmDeviceType"));
        CXMLUtilities::AppendChildAt(m_document, L"//FDT", copy, false, true);
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

IXMLDOMNodePtr CDTMParameterDocumentImpl::CreateFdtElement(const wchar_t* qualifiedName)
{
    return m_document->createNode(_variant_t(static_cast<long>(NODE_ELEMENT)), qualifiedName, kFdtNamespace);
}

// Rebuilds the reference list from the live channel collection. Channels that cannot be fetched
// are skipped, while a channel that cannot tell its path fails the refresh.
void CDTMParameterDocumentImpl::WriteChannelReferences(IChannelAdministration* channels)
{
    try {
        // Has to come before the loop: with an internal topology present, the references of the
        // previous refresh would otherwise match the idref lookup below and their channels would
        // be left out. It also clears the list when the DTM has no channels any more.
        RemoveIfPresent(m_document->selectSingleNode(L"//DtmDevice/fdt:ChannelReferences"));
        CComPtr<IUnknown> collection = channels->GetChannelCollection();
        CComPtr<IChannelCollection> items;
        if (collection)
            collection.QueryInterface(&items);
        if (!items)
            _com_issue_error(E_POINTER);
        LONG count = 0;
        HRESULT hr = items->get_Count(&count);
        if (FAILED(hr))
            _com_issue_error(hr);
        if (count <= 0)
            return;
        IXMLDOMNodePtr topology = m_document->selectSingleNode(L"//InternalTopology");
        IXMLDOMNodePtr references;
        // The collection counts from 1, so three channels are fetched as items 1, 2 and 3.
        for (LONG position = 1; position <= count; ++position) {
            CComPtr<IFdtChannel> channel;
            if (FAILED(items->get_Item(_variant_t(position), &channel)) || !channel)
                continue;
            BSTR rawPath = nullptr;
            hr = channel->GetChannelPath(&rawPath);
            // Takes ownership of the BSTR without copying it. This stands before the check of hr
            // so that the string is freed on the throwing path too.
            _bstr_t path(rawPath, false);
            if (FAILED(hr))
                _com_issue_error(hr);
            // The id is the part behind the last slash: a path "Device/CH01" gives "CH01".
            const _bstr_t id = CStringUtilities::AfterLast(path, L"/");
            // A channel of a module inside the device is referenced by the
            // internal topology already.
            if (topology && m_document->selectSingleNode(_bstr_t(L"//fdt:ChannelReference[@idref='") + id + L"']"))
                continue;
            // The container is created with the first reference that is really written, so no
            // empty ChannelReferences appears when every channel is skipped.
            if (!references) {
                references = CreateFdtElement(L"fdt:ChannelReferences");
                CXMLUtilities::AppendChildAt(m_document, L"//DtmDevice", references, false, true);
            }
            IXMLDOMNodePtr reference = CreateFdtElement(L"fdt:ChannelReference");
            CXMLUtilities::SetAttributeValue(reference, L"", L"idref", id);
            WriteChannelInformation(channel, reference);
            CXMLUtilities::AppendChild(references, reference, false, false);
        }
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

// Adds protocols and modes to a reference where the channel can supply them. Leaving early is no
// error: the caller still appends the reference with its idref alone. Exceptions go up to
// WriteChannelReferences, which adds the location.
void CDTMParameterDocumentImpl::WriteChannelInformation(IUnknown* channel, IXMLDOMNode* reference)
{
    CComPtr<IChannelConfiguration> configuration;
    if (FAILED(channel->QueryInterface(uuidof<IChannelConfiguration>(), reinterpret_cast<void**>(&configuration))) || !configuration)
        return;
    // Starts at 0, so a channel that reports no mode ends up with an empty ChannelModes element.
    LONG mode = 0;
    configuration->GetChannelMode(&mode);
    BSTR rawProtocols = nullptr;
    const HRESULT hr = configuration->GetSupportedProtocolsXML(&rawProtocols);
    _bstr_t protocols(rawProtocols, false);
    // A failed call is treated like an empty protocol list, and both end without
    // ChannelInformation.
    if (FAILED(hr))
        protocols = L"";
    if (protocols.length() == 0)
        return;

    IXMLDOMNodePtr information = CreateFdtElement(L"fdt:ChannelInformation");
    CXMLUtilities::AppendChild(reference, information, false, true);
    // The protocol text comes from the channel, and unlike the template loads this one passes true
    // to ask for validation.
    IXMLDOMDocument2Ptr protocolsDocument = CXMLLoader::GetInstance()->LoadFromString(protocols, true, CNullNamespaceManager::Instance());
    IXMLDOMNodeListPtr categories = protocolsDocument->selectNodes(L"//fdt:BusCategory");
    const LONG categoryCount = categories->Getlength();
    if (categoryCount > 0) {
        IXMLDOMNodePtr busCategories = CreateFdtElement(L"fdt:BusCategories");
        CXMLUtilities::AppendChild(information, busCategories, false, true);
        for (LONG i = 0; i < categoryCount; ++i) {
            IXMLDOMNodePtr category = CreateFdtElement(L"fdt:BusCategory");
            // Only the busCategory value is taken over into a new element of this document; other
            // content of the channel's entry is dropped.
            CXMLUtilities::SetAttributeValue(category, L"", L"busCategory",
                                             CXMLUtilities::GetAttributeValue(categories->Getitem(i), L"", L"busCategory", false));
            CXMLUtilities::AppendChild(busCategories, category, false, false);
        }
    }
    IXMLDOMNodePtr modes = CreateFdtElement(L"fdt:ChannelModes");
    for (const ChannelModeWord& entry : kChannelModes) {
        // The mode is a bit set, so one channel can yield several elements: with the communication
        // and process value bits set, it gets "communication" and then "processValue".
        if ((mode & entry.bit) == 0)
            continue;
        IXMLDOMNodePtr modeElement = CreateFdtElement(L"fdt:ChannelMode");
        CXMLUtilities::SetAttributeValue(modeElement, L"", L"channelMode", entry.word);
        CXMLUtilities::AppendChild(modes, modeElement, false, false);
    }
    CXMLUtilities::AppendChild(information, modes, false, false);
}

void CDTMParameterDocumentImpl::SetDataSetState(LONG state)
{
    CXMLUtilities::SetNodeValue(m_document, L"/FDT/@fdt:dataSetState", DataSetStateToString(state));
}

LONG CDTMParameterDocumentImpl::GetDataSetState()
{
    // Preset to 0 because StringToDataSetState leaves it alone for a text it does not know.
    int state = 0;
    StringToDataSetState(CXMLUtilities::GetAttributeValue(m_document, L"/FDT", L"fdt:dataSetState", false), state);
    return state;
}

_bstr_t CDTMParameterDocumentImpl::GetTag() { return CXMLUtilities::GetAttributeValue(m_document, L"//dtmPara:DtmDevice", L"tag", false); }

void CDTMParameterDocumentImpl::SetTag(const _bstr_t& tag) { CXMLUtilities::SetNodeValue(m_document, L"/FDT/DtmDevice/@fdt:tag", tag); }

_bstr_t CDTMParameterDocumentImpl::GetXML() { return m_document ? m_document->Getxml() : _bstr_t(L""); }

void CDTMParameterDocumentImpl::SetBusInformation(CBusInformation& busInformation)
{
    // The clone and the check for DtmDevice come before the removal, so a failure in either leaves
    // the existing bus information in place. The error leaves as a plain COM error, as there is no
    // handler here.
    IXMLDOMNodePtr element = busInformation.GetClonedNode();
    IXMLDOMNodePtr device = m_document->selectSingleNode(L"//DtmDevice");
    if (!device)
        _com_issue_error(E_POINTER);
    RemoveIfPresent(m_document->selectSingleNode(L"//BusInformation"));
    CXMLUtilities::InsertChildInOrder(device, element, std::list<_bstr_t>{L"fdt:ChannelReferences"});
}

// Passes text, not nodes, so later changes to the object do not reach this document until
// SetBusInformation is called.
void CDTMParameterDocumentImpl::PublishTo(CBusInformation& busInformation) { busInformation.Parse(GetXML()); }

void CDTMParameterDocumentImpl::LoadTemplate(const _bstr_t& text)
{
    try {
        m_document = nullptr;
        CParameterNamespaceManager manager;
        m_document = CXMLLoader::GetInstance()->LoadFromString(text, false, manager);
        Translate();
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CDTMParameterDocumentImpl::LoadTemplateFromFile(const _bstr_t& path)
{
    try {
        // Cleared first, as in LoadTemplate, so a load that throws cannot leave the previous
        // parameters behind.
        m_document = nullptr;
        CParameterNamespaceManager manager;
        m_document = CXMLLoader::GetInstance()->LoadFromFile(path, false, manager);
        Translate();
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CDTMParameterDocumentImpl::Translate()
{
    try {
        CTranslator translator;
        translator.TranslateAttributeValues(m_document);
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

IXMLDOMDocument2Ptr CDTMParameterDocumentImpl::GetDocument() { return m_document; }

bool CDTMParameterDocumentImpl::HasExportedVariables() { return CXMLUtilities::NodeExists(m_document, L"/FDT/DtmDevice/ExportedVariables"); }

// Writes through SetAttributeValue on the FDT element, not through an attribute path as
// SetDataSetState does, and therefore also works on a text that never had the flag.
void CDTMParameterDocumentImpl::SetModifiedInDevice(bool modified)
{
    CXMLUtilities::SetAttributeValue(m_document, L"/FDT", L"fdt:modifiedInDevice", CConversions::from_bool(modified));
}

bool CDTMParameterDocumentImpl::GetModifiedInDevice()
{
    return CConversions::to_bool(CXMLUtilities::GetAttributeValue(m_document, L"/FDT", L"fdt:modifiedInDevice", false));
}
