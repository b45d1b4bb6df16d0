/*
 * Implements a DTM's channel as a COM object. Its parameter and protocol documents live in the
 * object, while tag, protection and frame tag are kept in the DTM's repository under keys that
 * contain the channel ID. Calls from the frame first ask the DTM whether they are allowed now,
 * then go to the job handler (communication, scan) or the callback (parameters, children).
 * Failures are caught and logged here, and many are reported through an empty or false result with
 * S_OK. Call InitializeChannel before SetChannelId, and DetachFromDTM before the DTM goes away.
 */
#include "Channel.h"

#include "BaseException.h"
#include "ChannelCallbackBase.h"
#include "Conversions.h"
#include "DTMParameterDocumentImpl.h"
#include "DTMProxy.h"
#include "DtmDeviceList.h"
#include "ExceptionLogging.h"
#include "FdtCommonNamespaceManager.h"
#include "FdtEnumTexts.h"
#include "IContainerServices.h"
#include "IDTMBaseAccess.h"
#include "IDTMNotification.h"
#include "IDTMStatus.h"
#include "IRepository.h"
#include "Logger.h"
#include "PersistenceManager.h"
#include "StringUtilities.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

namespace {

const wchar_t* const kDataTypesNamespace = L"x-schema:FDTDataTypesSchema.xml";
// AddSupportedProtocol appends to the empty BusCategories element; until then
// GetSupportedProtocolsXML answers that the channel is not initialized.
const wchar_t* const kEmptyProtocols =
    L"<FDT xmlns='x-schema:DTMProtocolsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories/></FDT>";

constexpr HRESULT kNotInitialized = static_cast<HRESULT>(0x80040210); // 528
constexpr HRESULT kInvalidXml = static_cast<HRESULT>(0x8004020E);     // 526
constexpr HRESULT kProtected = static_cast<HRESULT>(0x80040241);      // 577


// Puts the framework's code into the low word: 569 is 0x239 and gives 0x80040239.
HRESULT ErrorResult(WORD code) { return static_cast<HRESULT>(0x80040000u | code); }

// The code of the exception being handled, as the framework converts it.
WORD CaughtCode(const _bstr_t& location) { return ConvertCaughtException(location).GetErrorCode(); }

// An exact comparison, so channel IDs that differ in case are different IDs.
bool SameText(const _bstr_t& a, const _bstr_t& b) { return a.str() == b.str(); }

// The new string belongs to whoever receives it, as COM requires of an out parameter.
BSTR Copy(const _bstr_t& text) { return SysAllocStringLen(static_cast<const wchar_t*>(text), text.length()); }

} // namespace

// Tag and ID are placeholders; ApplyStoredProperties and SetNodeValue put the channel's own values
// over them before the document is handed out.
const wchar_t* const CChannel::kDefaultParameters =
    L"<FDT xmlns='x-schema:FDTBasicChannelParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<FDTChannelType><fdt:VersionInformation name=''/></FDTChannelType>"
    L"<FDTBasicChannel fdt:tag='CHANNEL_TAG' fdt:id='CHANNEL_ID'/></FDT>";

const wchar_t* const CChannel::kFailSafeData =
    L"<?xml version='1.0' ?><FDT xmlns='x-schema:FDTFailSafeDataSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'/>";

CChannel::CChannel()
    : m_channelMode(FdtChannelModeCommunication), m_channelId(L""), m_dtm(nullptr), m_sink(nullptr), m_callback(nullptr),
      m_sinkContext(0)
{
}

CChannel::~CChannel() = default;

HRESULT CChannel::FinalConstruct()
{
    try {
        m_parameterDocument = LoadDefaultParameters();
        m_protocolsDocument = CXMLLoader::GetInstance()->LoadFromString(kEmptyProtocols, false, CFdtCommonNamespaceManager::Instance());
        return S_OK;
    } catch (...) {
        // There is no DTM yet, so the log entry carries an empty tag. The failure code makes the
        // creation of the object fail.
        LogCaughtException(L"", ZEL_LOCATION());
        return E_FAIL;
    }
}

IXMLDOMDocument2Ptr CChannel::LoadDefaultParameters()
{
    return CXMLLoader::GetInstance()->LoadFromString(kDefaultParameters, false, CFdtCommonNamespaceManager::Instance());
}

void CChannel::InitializeChannel(LONG channelMode, IDTMStatus* dtm, IJobHandlerBase* sink, CChannelCallbackBase* callback,
                                 LONG sinkContext)
{
    // The context is handed back unchanged to the sink with each forwarded call.
    m_channelMode = channelMode;
    m_dtm = dtm;
    m_sink = sink;
    m_callback = callback;
    m_sinkContext = sinkContext;
}

void CChannel::DetachFromDTM()
{
    // From here on Dtm throws 528, so late calls from a frame that still holds the channel end in
    // a logged failure instead of reaching a destroyed DTM.
    m_dtm = nullptr;
    m_sink = nullptr;
    m_callback = nullptr;
}

CChannel* CChannel::FromUnknown(IUnknown* channel)
{
    if (!channel)
        return nullptr;
    void* object = nullptr;
    // An object of another class does not know this private ID and gives null. The pointer
    // returned carries no reference: do not release it, and use it only while the channel itself
    // is held.
    if (FAILED(channel->QueryInterface(kObjectIid, &object)))
        return nullptr;
    // QueryObject stored a CChannel pointer as void*, so the cast back must name the same type; a
    // base class pointer may have another address.
    return static_cast<CChannel*>(object);
}

HRESULT CChannel::QueryObject(void* object, REFIID, void** ppv, DWORD_PTR)
{
    // The object itself, without a reference: it is no interface.
    *ppv = static_cast<CChannel*>(object);
    return S_OK;
}

// --- the DTM ------------------------------------------------------------------------------------

IDTMStatus* CChannel::Dtm(const _bstr_t& location)
{
    // Null before InitializeChannel and after DetachFromDTM. The location is the caller's, so the
    // trail names the operation that needed the DTM.
    if (!m_dtm)
        throw CBaseException(location, 528, L"");
    return m_dtm;
}

CPersistenceManager* CChannel::PersistenceManager(const _bstr_t& location)
{
    // A cast across to another interface of the same DTM object; a DTM without it, or without a
    // manager, ends in the same 528.
    IDTMBaseAccess* access = dynamic_cast<IDTMBaseAccess*>(Dtm(location));
    CPersistenceManager* manager = access ? access->GetPersistenceManager() : nullptr;
    if (!manager)
        throw CBaseException(location, 528, L"");
    return manager;
}

IRepository* CChannel::Repository(const _bstr_t& location) { return PersistenceManager(location)->GetRepository(); }

_bstr_t CChannel::Tag()
{
    // Used while other failures are being logged, so a failing DTM must not raise a second
    // exception here.
    try {
        return m_dtm ? m_dtm->GetTag() : _bstr_t(L"");
    } catch (...) {
        return _bstr_t(L"");
    }
}

// Works on the exception being handled, so call it only inside a catch block.
void CChannel::LogFailure(const _bstr_t& location) { LogCaughtException(Tag(), location); }

_bstr_t CChannel::MakePropertyKey(const _bstr_t& propertyName)
{
    // The ID separates the channels of one DTM: channel "CH1" keeps its tag under
    // "ChannelProperty::CH1::tag". Anything stored before the ID is set lands under a key with an
    // empty ID and is not found later.
    return _bstr_t(L"ChannelProperty::") + _bstr_t(m_channelId.str()) + L"::" + propertyName;
}

void CChannel::StoreProperty(const wchar_t* name, const _bstr_t& value)
{
    // An unset text is stored as an empty one, so the item is a string in either case.
    Repository(ZEL_LOCATION())->SetItem(MakePropertyKey(name), _variant_t(value.length() ? value : _bstr_t(L"")));
}

_bstr_t CChannel::ReadProperty(const wchar_t* name)
{
    _variant_t value = Repository(ZEL_LOCATION())->GetItem(MakePropertyKey(name));
    // The text is copied because the variant frees its own string at the end of this method.
    if (value.vt == VT_BSTR)
        return _bstr_t(value.bstrVal, true);
    _variant_t text;
    // A value of another type is converted to text; if that fails, a COM error is thrown, which
    // the callers catch.
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        _com_issue_error(DISP_E_TYPEMISMATCH);
    return _bstr_t(text.bstrVal, true);
}

void CChannel::SignalError(WORD code)
{
    // The exception is built just for its description and is not thrown. Without a DTM, or with
    // one that takes no notifications, nothing happens.
    if (IDTMNotification* notification = dynamic_cast<IDTMNotification*>(m_dtm))
        notification->SignalError(CBaseException(ZEL_LOCATION(), code, L"").GetDescription());
}

// --- internal operations ------------------------------------------------------------------------

bool CChannel::IsProtected()
{
    // The result code is not needed: a protection state that cannot be read leaves FALSE, so the
    // channel counts as unprotected.
    VARIANT_BOOL isProtected = VARIANT_FALSE;
    IsChannelProtected(&isProtected);
    return isProtected == VARIANT_TRUE;
}

bool CChannel::IsProtocolSupported(const _bstr_t& protocolId)
{
    BSTR text = nullptr;
    GetSupportedProtocolsXML(&text);
    // Takes over the BSTR without copying it, so it is freed on leaving, also by an exception.
    _bstr_t protocols(text, false);
    IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(protocols, true, CFdtCommonNamespaceManager::Instance());
    // Finds the attribute at any depth, so each protocol added by AddSupportedProtocol is
    // compared.
    IXMLDOMNodeListPtr categories = document->selectNodes(L"//@busCategory");
    for (LONG i = 0; i < categories->Getlength(); ++i)
        if (CStringUtilities::Equals(categories->Getitem(i)->Gettext(), protocolId, true))
            return true;
    return false;
}

IXMLDOMDocument2Ptr CChannel::ValidateChannelParameters(const _bstr_t& text, bool validate)
{
    IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(text, validate, CFdtCommonNamespaceManager::Instance());
    if (!document)
        throw CBaseException(ZEL_LOCATION(), 526, text);
    // The tag is checked even when schema validation was not asked for: "Slot/1" is refused with
    // 559.
    _bstr_t tag = CXMLUtilities::GetNodeValue(document, kTagPath, false);
    if (CStringUtilities::Contains(tag, L"/"))
        throw CBaseException(ZEL_LOCATION(), 559, tag);
    return document;
}

void CChannel::StoreChannelProperties(IXMLDOMDocument2* document)
{
    // Only these properties reach the repository, not the document itself; ApplyStoredProperties
    // is the way back.
    StoreProperty(L"tag", CXMLUtilities::GetNodeValue(document, kTagPath, false));
    // The mode is a set of bits, so the process value bit is tested alone; other channels store
    // just the tag.
    if ((m_channelMode & FdtChannelModeProcessValue) == 0)
        return;
    _bstr_t isProtected = CXMLUtilities::GetNodeValue(document, kProtectedPath, false);
    // A missing attribute means unprotected. A present one is converted to bool and back, so a
    // single spelling is stored.
    StoreProperty(L"protectedByChannelAssignment",
                  isProtected.length() == 0 ? _bstr_t(L"0") : CConversions::from_bool(CConversions::to_bool(isProtected)));
    _bstr_t frameApplicationTag = CXMLUtilities::GetNodeValue(document, kFrameApplicationTagPath, false);
    // Without this attribute the value stored earlier stays.
    if (frameApplicationTag.length())
        StoreProperty(L"frameApplicationTag", frameApplicationTag);
}

void CChannel::ApplyStoredProperties(IXMLDOMDocument2* document, bool tagOnly)
{
    // The tag must be readable; a failure here leaves the method, whereas the two properties below
    // are optional.
    CXMLUtilities::SetNodeValue(document, kTagPath, ReadProperty(L"tag"));
    if (tagOnly || (m_channelMode & FdtChannelModeProcessValue) == 0)
        return;
    struct Stored {
        const wchar_t* name;
        const wchar_t* path;
    } stored[] = {{L"protectedByChannelAssignment", kProtectedPath}, {L"frameApplicationTag", kFrameApplicationTagPath}};
    for (const Stored& s : stored) {
        _bstr_t value;
        try {
            value = ReadProperty(s.name);
        } catch (...) {
            continue; // never stored: the document keeps what it says
        }
        CXMLUtilities::SetNodeValue(document, s.path, value);
    }
}

void CChannel::RefreshParameterDocument()
{
    // The repository is the authority: a tag set by SetChannelTag or SetChannelParameters enters
    // the document only here, and the ID is always the channel's own.
    CXMLUtilities::SetNodeValue(m_parameterDocument, kIdPath, m_channelId);
    ApplyStoredProperties(m_parameterDocument, false);
}

// --- IDispatch ----------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CChannel::GetTypeInfoCount(UINT* count)
{
    // The channel offers no type information and no calls by name, so clients must use its
    // interfaces directly.
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChannel::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CChannel::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CChannel::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) { return E_NOTIMPL; }

// --- IChannelConfiguration ----------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CChannel::SetParameterXML(BSTR parameterXml)
{
    // Both are needed to store: the ID for the keys, the DTM for the repository.
    if (m_channelId.length() == 0 || !m_dtm)
        return kNotInitialized;
    // Tested before parsing, so a protected channel refuses even a correct document.
    if (IsProtected())
        return kProtected;
    try {
        // Parsed without schema validation. An ID in the new document has no lasting effect, since
        // RefreshParameterDocument writes the channel's own before the text is read out.
        m_parameterDocument = ValidateChannelParameters(_bstr_t(parameterXml, true), false);
        StoreChannelProperties(m_parameterDocument);
        return S_OK;
    } catch (...) {
        LogFailure(ZEL_LOCATION());
        // One code for every failure, whether in parsing or in storing; the log holds the actual
        // cause.
        return kInvalidXml;
    }
}

HRESULT STDMETHODCALLTYPE CChannel::GetParameterXML(BSTR* parameterXml)
{
    if (!parameterXml)
        return E_POINTER;
    *parameterXml = nullptr;
    if (m_channelId.length() == 0 || !m_dtm)
        return kNotInitialized;
    try {
        // Brings in the stored values first, as the document alone may be out of date.
        RefreshParameterDocument();
        *parameterXml = Copy(m_parameterDocument->Getxml());
        return S_OK;
    } catch (...) {
        LogFailure(ZEL_LOCATION());
        // The exception is still being handled here, so its code can be taken after it was logged.
        return ErrorResult(CaughtCode(ZEL_LOCATION()));
    }
}

HRESULT STDMETHODCALLTYPE CChannel::IsChannelProtected(VARIANT_BOOL* isProtected)
{
    if (!isProtected)
        return E_POINTER;
    *isProtected = VARIANT_FALSE;
    // Channels without process values never store a protection state, so they answer before the
    // repository is read.
    if ((m_channelMode & FdtChannelModeProcessValue) == 0)
        return S_OK;
    try {
        *isProtected = CConversions::to_bool(ReadProperty(L"protectedByChannelAssignment")) ? VARIANT_TRUE : VARIANT_FALSE;
    } catch (...) {
        // Still S_OK with FALSE: a property that cannot be read does not lock the channel.
        LogFailure(ZEL_LOCATION());
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChannel::GetChannelMode(LONG* channelMode)
{
    if (!channelMode)
        return E_POINTER;
    *channelMode = m_channelMode;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChannel::GetChannelId(BSTR* channelId)
{
    if (!channelId)
        return E_POINTER;
    *channelId = Copy(m_channelId);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChannel::SetChannelId(BSTR channelId)
{
    const _bstr_t id(channelId, true);
    // Also the way out for an empty ID on a new channel, which stays without one.
    if (SameText(id, m_channelId))
        return S_OK;
    // The ID is part of the repository keys, so it is fixed once set; another one is logged and
    // ignored, and the call still returns S_OK.
    if (m_channelId.length()) {
        CLogger::GetInstance()->Log(2, Tag(), ZEL_LOCATION(), L"Channel ID ignored. Already set!", id);
        return S_OK;
    }
    try {
        CXMLUtilities::SetNodeValue(m_parameterDocument, kIdPath, id);
        // Must come before the properties are stored, because their keys contain m_channelId. The
        // ID is read back so that it matches what the document holds.
        m_channelId = CXMLUtilities::GetNodeValue(m_parameterDocument, kIdPath, false);
        // Needs the DTM. Without it the 528 is just logged while the ID stays set, and repeating
        // the call returns at the first test, so initialize the channel first.
        StoreChannelProperties(m_parameterDocument);
    } catch (...) {
        LogFailure(ZEL_LOCATION());
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChannel::GetChannelTag(BSTR* tag)
{
    if (!tag)
        return E_POINTER;
    *tag = nullptr;
    // Stays empty when the tag cannot be read; the caller gets S_OK and no text.
    _bstr_t value(L"");
    try {
        value = ReadProperty(L"tag");
    } catch (...) {
        LogFailure(ZEL_LOCATION());
    }
    *tag = Copy(value);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChannel::SetChannelTag(BSTR tag)
{
    try {
        // Changes the repository only; the parameter document follows when GetParameterXML
        // refreshes it.
        StoreProperty(L"tag", _bstr_t(tag, true));
        return S_OK;
    } catch (...) {
        LogFailure(ZEL_LOCATION());
        return ErrorResult(CaughtCode(ZEL_LOCATION()));
    }
}

HRESULT STDMETHODCALLTYPE CChannel::GetSupportedProtocolsXML(BSTR* supportedProtocols)
{
    if (!supportedProtocols)
        return E_POINTER;
    *supportedProtocols = nullptr;
    try {
        // No protocol added yet: the out parameter stays null and the caller must look at the
        // result code.
        if (!CXMLUtilities::NodeExists(m_protocolsDocument, L"//fdt:BusCategory"))
            return kNotInitialized;
        _bstr_t text = m_protocolsDocument->Getxml();
        try {
            // A schema violation is logged but does not stop the answer, hence the inner try; the
            // text is returned as it is.
            CXMLLoader::GetInstance()->Validate(ZEL_LOCATION(), text, true);
        } catch (...) {
            LogFailure(ZEL_LOCATION());
        }
        *supportedProtocols = Copy(text);
        return S_OK;
    } catch (...) {
        LogFailure(ZEL_LOCATION());
        return ErrorResult(CaughtCode(ZEL_LOCATION()));
    }
}

HRESULT STDMETHODCALLTYPE CChannel::AddSupportedProtocol(BSTR protocolId, BSTR busCategoryName)
{
    try {
        // Created with the data types namespace, since setting the name with its prefix alone
        // would not bind it.
        IXMLDOMNodePtr category = m_protocolsDocument->createNode(_variant_t(static_cast<int>(NODE_ELEMENT)), L"fdt:BusCategory",
                                                                  kDataTypesNamespace);
        IXMLDOMElementPtr element = category;
        element->setAttribute(L"busCategory", _variant_t(_bstr_t(protocolId ? protocolId : L"")));
        element->setAttribute(L"busCategoryName", _variant_t(_bstr_t(busCategoryName ? busCategoryName : L"")));
        IXMLDOMNodePtr entry = m_protocolsDocument->createNode(_variant_t(static_cast<int>(NODE_ELEMENT)), L"fdt:CommunicationTypeEntry",
                                                               kDataTypesNamespace);
        // The channel's own entries carry type 0; ValidateAddChild looks for type 1 in the child's
        // entries.
        IXMLDOMElementPtr(entry)->setAttribute(L"communicationType", _variant_t(CommunicationTypeToString(0)));
        category->appendChild(entry);
        // Attached last, when the entry is complete, so a failure before this leaves the document
        // unchanged.
        CXMLUtilities::AppendChildAt(m_protocolsDocument, L"//fdt:BusCategories", category, false, false);
    } catch (...) {
        LogFailure(ZEL_LOCATION());
        return ErrorResult(CaughtCode(ZEL_LOCATION()));
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChannel::Reserved1(LONG, LONG, LONG, LONG, LONG) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CChannel::Reserved2(LONG, LONG) { return E_NOTIMPL; }

// --- IFdtChannel --------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CChannel::GetChannelPath(BSTR* channelPath)
{
    if (!channelPath)
        return E_POINTER;
    *channelPath = nullptr;
    _bstr_t path(L"");
    try {
        IDTMStatus* dtm = Dtm(ZEL_LOCATION());
        dtm->VerifyCondition(IN_IFdtChannel);
        _bstr_t systemTag = dtm->GetSystemTag();
        // Puts exactly one slash between the parts: "A/B" and "A/B/" with channel "CH1" both give
        // "A/B/CH1".
        path = CStringUtilities::EndsWith(systemTag, L"/") ? systemTag + m_channelId : systemTag + L"/" + m_channelId;
    } catch (...) {
        LogFailure(ZEL_LOCATION());
        // The failure shows as an empty path, since S_OK is returned either way.
        path = L"";
    }
    *channelPath = Copy(path);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChannel::GetChannelParameters(BSTR, BSTR protocolId, BSTR* parameters)
{
    if (!parameters)
        return E_POINTER;
    *parameters = nullptr;
    _bstr_t result(L"");
    const _bstr_t protocol(protocolId, true);
    try {
        Dtm(ZEL_LOCATION())->VerifyCondition(IN_IFdtChannel);
        // The callback goes first. A text from it is the answer, an empty one leaves the answer to
        // the channel, and "UNSUPPORTED" means an empty answer without falling back.
        if (m_callback)
            result = m_callback->OnGetChannelParameters(m_channelId, protocol);
        if (CStringUtilities::Equals(result, L"UNSUPPORTED", true)) {
            result = L"";
        } else if (result.length() == 0) {
            if (IsProtocolSupported(protocol)) {
                BSTR own = nullptr;
                // Logs its own failure and then leaves null, which ends as an empty text below.
                GetParameterXML(&own);
                result = _bstr_t(own, false);
            } else {
                // A fresh default document, so the channel's own stays untouched. It gets just the
                // tag and the ID, as the protocol was never added to this channel.
                IXMLDOMDocument2Ptr document = LoadDefaultParameters();
                ApplyStoredProperties(document, true);
                CXMLUtilities::SetNodeValue(document, kIdPath, m_channelId);
                CLogger::GetInstance()->Log(2, Tag(), ZEL_LOCATION(),
                                            L"Protocol is not supported. Did you forget to call AddSupportedProtocol()?", protocol);
                result = document->Getxml();
            }
        }
    } catch (...) {
        LogFailure(ZEL_LOCATION());
    }
    *parameters = Copy(result);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChannel::SetChannelParameters(BSTR, BSTR protocolId, BSTR parameters, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    const _bstr_t method = ZEL_LOCATION();
    const _bstr_t protocol(protocolId, true);
    const _bstr_t text(parameters, true);
    CPersistenceManager* manager = nullptr;
    bool locked = false;
    try {
        Dtm(method)->VerifyCondition(IN_IFdtChannel);
        manager = PersistenceManager(method);
        // The lock spans checking, storing and publishing, so the data set belongs to this call
        // throughout. If it is refused, locked stays false and nothing is unlocked at the end.
        if (!manager->Lock())
            throw CBaseException(method, 561, L"");
        locked = true;
        // Here the text is validated against the schema, unlike in SetParameterXML.
        IXMLDOMDocument2Ptr document = ValidateChannelParameters(text, true);
        // A document for another channel is refused, as its values would otherwise be stored under
        // this channel's keys.
        if (!SameText(CXMLUtilities::GetNodeValue(document, kIdPath, false), m_channelId))
            throw CBaseException(ZEL_LOCATION(), 526, text);
        // The callback can veto; without one this step is passed over.
        if (m_callback && !m_callback->OnSetChannelParameters(m_channelId, protocol, text))
            throw CBaseException(method, 569, m_channelId);
        if (!IsProtocolSupported(protocol))
            throw CBaseException(method, 557, protocol);
        // Reached only after all checks, so a refused document stores nothing. The channel's own
        // document is not replaced; it takes up the values at the next refresh.
        StoreChannelProperties(document);
        // The changed data set is published (the lock nests).
        bool published = false;
        // Publishing has its own handler: the values are already stored, so a failure to publish
        // is logged and the call still succeeds.
        try {
            if (manager->Lock()) {
                published = true;
                manager->Publish(true, false);
            }
        } catch (...) {
            LogFailure(method);
        }
        // True once the second lock was obtained, even if Publish then threw, so this unlock
        // matches that lock.
        if (published)
            manager->Unlock();
        *result = VARIANT_TRUE;
    } catch (...) {
        LogFailure(method);
    }
    // Outside the try block, so the first lock is given back after success and failure alike; an
    // exception must not leave the COM method.
    if (locked) {
        try {
            manager->Unlock();
        } catch (...) {
            LogFailure(method);
        }
    }
    // The user gets the general 569 for whatever went wrong; the log has the precise cause.
    if (*result != VARIANT_TRUE && m_dtm)
        SignalError(569);
    return S_OK;
}

// --- communication and scan ---------------------------------------------------------------------

template <class Call>
HRESULT CChannel::Forward(const _bstr_t& location, LONG condition, VARIANT_BOOL* result, Call call)
{
    // Preset so that a failure, which is logged and answered with S_OK, reads as a refusal. Abort
    // passes null because it has no result to give.
    if (result)
        *result = VARIANT_FALSE;
    try {
        // Asked before the sink is touched, so a call the DTM does not allow now never reaches the
        // job handler.
        Dtm(location)->VerifyCondition(static_cast<EIncomingCondition>(condition));
        if (!m_sink)
            throw CBaseException(location, 528, L"");
        // Exceptions from the passed function end in the handler below as well, so the callers
        // need no try block.
        call(m_sink);
    } catch (...) {
        LogFailure(location);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChannel::Abort(BSTR abortRequest)
{
    return Forward(ZEL_LOCATION(), IN_IFdtCommunication_Abort, nullptr,
                   [&](IJobHandlerBase* sink) { sink->_Abort(abortRequest, m_sinkContext); });
}

HRESULT STDMETHODCALLTYPE CChannel::ConnectRequest(IFdtCommunicationEvents* eventsSink, BSTR invokeId, BSTR protocolId, BSTR request,
                                                   VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    return Forward(ZEL_LOCATION(), IN_IFdtCommunication_ConnectRequest, result, [&](IJobHandlerBase* sink) {
        // Checked inside the forwarded function, so it runs after the DTM's condition and its 557
        // is logged by Forward.
        if (!IsProtocolSupported(_bstr_t(protocolId, true)))
            throw CBaseException(ZEL_LOCATION(), 557, _bstr_t(protocolId, true));
        // The events sink is passed on without adding a reference here; a handler that keeps it
        // beyond the call needs its own.
        sink->_ConnectRequest(eventsSink, invokeId, protocolId, request, result, m_sinkContext);
    });
}

HRESULT STDMETHODCALLTYPE CChannel::DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    return Forward(ZEL_LOCATION(), IN_IFdtCommunication_DisconnectRequest, result,
                   [&](IJobHandlerBase* sink) { sink->_DisconnectRequest(invokeId, request, result, m_sinkContext); });
}

HRESULT STDMETHODCALLTYPE CChannel::TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    return Forward(ZEL_LOCATION(), IN_IFdtCommunication_TransactionRequest, result,
                   [&](IJobHandlerBase* sink) { sink->_TransactionRequest(invokeId, request, result, m_sinkContext); });
}

HRESULT STDMETHODCALLTYPE CChannel::GetSupportedProtocols(BSTR* protocols)
{
    if (!protocols)
        return E_POINTER;
    *protocols = nullptr;
    try {
        Dtm(ZEL_LOCATION())->VerifyCondition(IN_IFdtCommunication_GetSupportedProtocols);
        // Its result code is dropped. When no protocol was added, the pointer stays null and
        // becomes an empty text below.
        GetSupportedProtocolsXML(protocols);
    } catch (...) {
        LogFailure(ZEL_LOCATION());
    }
    if (!*protocols)
        *protocols = SysAllocString(L"");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChannel::SequenceBegin(BSTR sequence, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    return Forward(ZEL_LOCATION(), IN_IFdtCommunication_SequenceBegin, result,
                   [&](IJobHandlerBase* sink) { sink->_SequenceBegin(sequence, result, m_sinkContext); });
}

HRESULT STDMETHODCALLTYPE CChannel::SequenceStart(BSTR sequence, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    return Forward(ZEL_LOCATION(), IN_IFdtCommunication_SequenceStart, result,
                   [&](IJobHandlerBase* sink) { sink->_SequenceStart(sequence, result, m_sinkContext); });
}

HRESULT STDMETHODCALLTYPE CChannel::SequenceEnd(BSTR sequence, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    return Forward(ZEL_LOCATION(), IN_IFdtCommunication_SequenceEnd, result,
                   [&](IJobHandlerBase* sink) { sink->_SequenceEnd(sequence, result, m_sinkContext); });
}

HRESULT STDMETHODCALLTYPE CChannel::ScanRequest(BSTR invokeId, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    // The two scan requests belong to different interfaces, so each has its own condition and its
    // own method on the job handler.
    return Forward(ZEL_LOCATION(), IN_IFdtChannelSubTopology_ScanRequest, result,
                   [&](IJobHandlerBase* sink) { sink->_ScanRequest(invokeId, result, m_sinkContext); });
}

HRESULT STDMETHODCALLTYPE CChannel::ScanRequest(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    return Forward(ZEL_LOCATION(), IN_IFdtChannelScan_ScanRequest, result,
                   [&](IJobHandlerBase* sink) { sink->_ScanRequest2(invokeId, scanRequest, result, m_sinkContext); });
}

HRESULT STDMETHODCALLTYPE CChannel::CancelAction(BSTR invokeId, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    return Forward(ZEL_LOCATION(), IN_IFdtChannelScan_CancelAction, result,
                   [&](IJobHandlerBase* sink) { sink->_CancelAction(invokeId, result, m_sinkContext); });
}

// --- IFdtFunctionBlockData ----------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CChannel::SetFunctionBlockData(BSTR, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try {
        // The answer is FALSE in either case; the check decides only whether a failure is logged.
        Dtm(ZEL_LOCATION())->VerifyCondition(IN_IFdtFunctionBlockData);
    } catch (...) {
        LogFailure(ZEL_LOCATION());
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChannel::GetFailSafeData(BSTR, BSTR* failSafeData)
{
    if (!failSafeData)
        return E_POINTER;
    *failSafeData = nullptr;
    try {
        // The text is the same for every channel path, a root element without content; a refused
        // call gets an empty text instead.
        Dtm(ZEL_LOCATION())->VerifyCondition(IN_IFdtFunctionBlockData);
        *failSafeData = SysAllocString(kFailSafeData);
    } catch (...) {
        LogFailure(ZEL_LOCATION());
        *failSafeData = SysAllocString(L"");
    }
    return S_OK;
}

// --- IFdtChannelSubTopology ---------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CChannel::ValidateAddChild(BSTR systemTag, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    const _bstr_t method = ZEL_LOCATION();
    try {
        IDTMStatus* dtm = Dtm(method);
        dtm->VerifyCondition(IN_IFdtChannelSubTopology_ValidateAddChild);
        // The proxy reaches the child through the DTM's container services, by its system tag.
        CDTMProxy child(dynamic_cast<IContainerServices*>(dtm), _bstr_t(systemTag, true));
        // The child must be loaded before it can fill in its bus information.
        child.LoadDTM();
        CDTMParameterDocumentImpl childParameters;
        childParameters.Initialize(nullptr, L"");
        child.GetBusInformation(childParameters);
        IXMLDOMDocument2Ptr parameters = childParameters.GetDocument();
        // The child fits when the channel serves one of the protocols it
        // requires (an entry without communication type counts as
        // required, one marked "supported" does not).
        bool fits = false;
        IXMLDOMNodeListPtr categories = parameters->selectNodes(L"//fdt:DtmDeviceType/fdt:BusCategories/fdt:BusCategory");
        // Stops at the first match. If a child marks A as type 0 and requires B, A is skipped and
        // B alone decides.
        for (LONG i = 0; i < categories->Getlength() && !fits; ++i) {
            IXMLDOMNodePtr category = categories->Getitem(i);
            _bstr_t type = CXMLUtilities::GetAttributeValue(category, L"./fdt:CommunicationTypeEntry", L"communicationType", false);
            if (type.length() && type.str() != CommunicationTypeToString(1).str())
                continue;
            fits = IsProtocolSupported(CXMLUtilities::GetAttributeValue(category, L"", L"busCategory", false));
        }
        // Thrown to reach the handler, which logs it; the result is still FALSE then.
        if (!fits)
            throw CBaseException(method, 557, L"");
        // A fitting protocol is not enough: the callback must agree, and without a callback the
        // child is refused.
        if (m_callback && m_callback->OnValidateChild(m_channelId, &child, true))
            *result = VARIANT_TRUE;
        child.Release();
    } catch (...) {
        LogFailure(method);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChannel::ValidateRemoveChild(BSTR systemTag, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try {
        IDTMStatus* dtm = Dtm(ZEL_LOCATION());
        dtm->VerifyCondition(IN_IFdtChannelSubTopology_ValidateRemoveChild);
        if (m_callback) {
            CDTMProxy child(dynamic_cast<IContainerServices*>(dtm), _bstr_t(systemTag, true));
            // Removal depends on the callback alone. The child is not loaded here, and no
            // protocols are compared.
            if (m_callback->OnValidateChild(m_channelId, &child, false))
                *result = VARIANT_TRUE;
        }
    } catch (...) {
        LogFailure(ZEL_LOCATION());
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChannel::OnAddChild(BSTR systemTag)
{
    // The location is taken here, so the log names this method and not the shared one.
    ChildChanged(ZEL_LOCATION(), IN_IFdtChannelSubTopology_OnAddChild, systemTag, true);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChannel::OnRemoveChild(BSTR systemTag)
{
    ChildChanged(ZEL_LOCATION(), IN_IFdtChannelSubTopology_OnRemoveChild, systemTag, false);
    return S_OK;
}

void CChannel::ChildChanged(const _bstr_t& method, EIncomingCondition condition, BSTR systemTag, bool added)
{
    try {
        IDTMStatus* dtm = Dtm(method);
        dtm->VerifyCondition(condition);
        if (m_callback) {
            // The proxy lives on the stack, so the callback must not keep the pointer after it
            // returns.
            CDTMProxy child(dynamic_cast<IContainerServices*>(dtm), _bstr_t(systemTag, true));
            m_callback->OnChildChanged(m_channelId, &child, added);
        }
    } catch (...) {
        LogFailure(method);
    }
}

HRESULT STDMETHODCALLTYPE CChannel::SetChildrenAddresses(BSTR deviceList, BSTR* result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    // The trace name keeps its historical spelling.
    const _bstr_t method = ZEL_LOCATION();
    _bstr_t text(L"");
    try {
        Dtm(method)->VerifyCondition(IN_IFdtChannelSubTopology2_SetChildrenAddresses);
        // Here a missing callback is an error, as nobody else could assign the addresses.
        if (!m_callback)
            throw CBaseException(method, 528, L"");
        CDtmDeviceList list;
        list.LoadFromXML(_bstr_t(deviceList, true));
        // The callback works on the list itself, so the text must be taken from it afterwards.
        m_callback->OnSetChildrenAddresses(m_channelId, list);
        text = list.GetXML();
        // Throws for a list that does not match its schema; the caller then gets an empty text,
        // not an invalid one.
        CXMLLoader::GetInstance()->Validate(method, text, true);
    } catch (...) {
        LogFailure(method);
        text = L"";
    }
    *result = Copy(text);
    return S_OK;
}
