#include "DTMBase.h"

#include "BaseException.h"
#include "ChannelFactory.h"
#include "Conversions.h"
#include "DTMInformationDocumentImpl.h"
#include "DTMBaseImpl.h"
#include "DTMStateMachine.h"
#include "DeviceType.h"
#include "ExceptionLogging.h"
#include "FdtCommonNamespaceManager.h"
#include "FdtEnumTexts.h"
#include "FdtVersionExtenderBase.h"
#include "LanguageSupport.h"
#include "Logger.h"
#include "MessageDecoupler.h"
#include "NamespaceManager.h"
#include "PersistenceManager.h"
#include "Query.h"
#include "UIManager.h"
#include "XMLLoader.h"
#include "XMLTagFilterBase.h"

#include "platform/com/activation.h"
#include "platform/com/atlcom.h"
#include "platform/fdt/fdt.h"
#include "platform/kernel/git.h"
#include "platform/kernel/thread.h"

namespace {


constexpr WORD kClassNotInitialized = 528;
constexpr WORD kCannotCreateComObject = 534;
constexpr WORD kDTMHasOpenViews = 537;
constexpr WORD kDTMBusy = 538;
constexpr WORD kParameterDocumentNotAccepted = 541;
constexpr WORD kCannotCreateThread = 544;
constexpr WORD kComWrapperException = 549;
constexpr WORD kDeviceTypeNotSupported = 575;
constexpr WORD kPermissionDenied = 585;

const _bstr_t& Empty()
{
    static const _bstr_t empty(L"");
    return empty;
}


_bstr_t Copy(BSTR text) { return _bstr_t(text, true); }

BSTR NewBSTR(const _bstr_t& text) { return SysAllocString(text.length() ? static_cast<const wchar_t*>(text) : L""); }

// What the release worker thread needs; it owns the record.
struct ReleaseThreadRecord {
    IStream* events = nullptr;
    _bstr_t systemTag;
    HMODULE module = nullptr;
};

// Tells the frame, through the marshalled events interface, that the
// (already terminated) DTM may be released. It touches nothing of the DTM
// object, which may be gone by now.
unsigned __stdcall ReleaseThreadProc(void* parameter)
{
    auto* record = static_cast<ReleaseThreadRecord*>(parameter);
    HMODULE module = record->module;
    Sleep(0);
    CoInitialize(nullptr);
    IDtmEvents* events = nullptr;
    if (SUCCEEDED(CoGetInterfaceAndReleaseStream(record->events, uuidof<IDtmEvents>(), reinterpret_cast<void**>(&events))) && events) {
        events->OnPreparedToRelease(record->systemTag);
        events->Release();
    }
    delete record;
    CoUninitialize();
    // Libraries stay loaded here once loaded, so the pin can be dropped
    // while this code still runs.
    FreeLibrary(module);
    return 0;
}

} // namespace

#define DTM_CATCH_ALL \
    catch (...)       \
    {                 \
        LogCaught(ZEL_LOCATION()); \
    }

CDTMBase::CDTMBase()
    : m_impl(nullptr), m_owner(nullptr), m_ownerReferenced(false), m_releaseStrategy(RELEASE_AT_ONCE), m_decoupler(nullptr), m_module(nullptr)
{
}

CDTMBase::~CDTMBase()
{
    CLogger::GetInstance()->Log(5, Empty(), ZEL_LOCATION(), Empty(), Empty());
    // The concrete DTM is gone already: its hooks answer with the defaults
    // from here on.
    if (m_impl)
        CDTMBase::Terminate();
    if (m_decoupler) {
        m_decoupler->Discard();
        m_decoupler = nullptr;
    }
    if (m_ownerReferenced && m_owner) {
        m_ownerReferenced = false;
        m_owner->Release();
    }
}

CDTMBaseImpl* CDTMBase::Impl()
{
    if (!m_impl)
        throw CBaseException(ZEL_LOCATION(), kClassNotInitialized, L"");
    return m_impl;
}

void CDTMBase::EntryTrace(const _bstr_t& location) { CLogger::GetInstance()->Log(5, GetTag(), location, Empty(), Empty()); }

void CDTMBase::LogCaught(const _bstr_t& location) { LogCaughtException(GetTag(), location); }

template <class Out, class Work>
HRESULT CDTMBase::Answer(const _bstr_t& location, Out* out, Out cleared, Work&& work)
{
    EntryTrace(location);
    if (!out)
        return E_POINTER;
    *out = cleared;
    try {
        work();
    } catch (...) {
        LogCaught(location);
    }
    return S_OK;
}

template <class Out, class Work>
HRESULT CDTMBase::Answer(const _bstr_t& location, Out* out, Out cleared, EIncomingCondition condition, Work&& work)
{
    return Answer(location, out, cleared, [&] {
        Impl()->VerifyCondition(condition);
        work();
    });
}

template <class Work>
HRESULT CDTMBase::AnswerText(const _bstr_t& location, BSTR* out, Work&& work)
{
    EntryTrace(location);
    if (!out)
        return E_POINTER;
    _bstr_t text;
    try {
        work(text);
    } catch (...) {
        LogCaught(location);
    }
    *out = NewBSTR(text);
    return S_OK;
}

template <class Work>
HRESULT CDTMBase::AnswerText(const _bstr_t& location, BSTR* out, EIncomingCondition condition, Work&& work)
{
    return AnswerText(location, out, [&](_bstr_t& text) {
        Impl()->VerifyCondition(condition);
        work(text);
    });
}

// --- initialisation and termination --------------------------------------------------

bool CDTMBase::Initialize(HMODULE module, IUnknown* owner)
{
    if (owner) {
        CreateMessageDecoupler();
        m_owner = owner;
        m_releaseStrategy = RELEASE_DECOUPLED;
    }
    return InitializeImplementation(module);
}

bool CDTMBase::Initialize(HMODULE module)
{
    m_releaseStrategy = RELEASE_WORKER_THREAD;
    return InitializeImplementation(module);
}

bool CDTMBase::InitializeImplementation(HMODULE module)
{
    m_module = module;
    bool initialized = false;
    try {
        CallbackConfigureLogger();
        m_impl = new CDTMBaseImpl();
        m_impl->Initialize(this, this, module, m_decoupler);
        initialized = true;
        _bstr_t language = CLanguageSupport::GetInstance()->GetLanguageCode();
        if (language.length() == 0)
            language = L"1033";
        CallbackSetLanguage(language);
        m_impl->SetLanguage(language);
    }
    DTM_CATCH_ALL
    CLogger::GetInstance()->Log(5, GetTag(), ZEL_LOCATION(), Empty(), Empty());
    return initialized;
}

void CDTMBase::CreateMessageDecoupler()
{
    m_decoupler = new CMessageDecoupler();
    m_decoupler->Create(this);
}

void CDTMBase::Terminate()
{
    EntryTrace(ZEL_LOCATION());
    try {
        if (m_impl) {
            m_impl->Terminate();
            delete m_impl;
            m_impl = nullptr;
        }
    }
    DTM_CATCH_ALL
}

void CDTMBase::SetFdtVersion(LONG version) { Impl()->SetFdtVersion(version); }

_bstr_t CDTMBase::GetDeviceDescription() { return Empty(); }

void CDTMBase::LoadFrameSchemas()
{
    _bstr_t path = Impl()->GetXmlSchemaPath();
    if (path.length() != 0)
        CXMLLoader::GetInstance()->LoadSchemas(path, true);
}

CUIManager* CDTMBase::GetUIManager() { return Impl()->GetUIManager(); }
CPersistenceManager* CDTMBase::GetPersistenceManager() { return Impl()->GetPersistenceManager(); }
CDTMStateMachine* CDTMBase::GetStateMachine() { return Impl()->GetStateMachine(); }
CDeviceType* CDTMBase::GetDeviceType() { return Impl()->GetDeviceType(); }
CFunctionManagerImpl* CDTMBase::GetFunctionManager() { return Impl()->GetFunctionManager(); }

// --- release ---------------------------------------------------------------------------------

void CDTMBase::PostDecoupledMessage()
{
    // The COM object must outlive the frame's release until the message
    // loop has announced the release.
    if (m_owner && !m_ownerReferenced) {
        m_owner->AddRef();
        m_ownerReferenced = true;
    }
    if (m_decoupler && m_decoupler->PostRelease())
        return;
    // Without a window the release cannot wait for the loop: it is
    // announced now, and the frame's release then ends the DTM.
    SignalPreparedToRelease();
    if (m_ownerReferenced) {
        m_ownerReferenced = false;
        m_owner->Release();
    }
}

void CDTMBase::AsynchronousReleaseDTM()
{
    CLogger::GetInstance()->Log(5, GetTag(), ZEL_LOCATION(), Empty(), Empty());
    // The decoupler deletes itself once this returns.
    m_decoupler = nullptr;
    if (m_impl)
        SignalPreparedToRelease();
    Terminate();
    IUnknown* owner = m_ownerReferenced ? m_owner : nullptr;
    m_ownerReferenced = false;
    m_owner = nullptr;
    // May destroy this object: the last step.
    if (owner)
        owner->Release();
}

void CDTMBase::RunPreparedToReleaseStrategyThread()
{
    const _bstr_t location = ZEL_LOCATION();
    CComPtr<IUnknown> container = Query<IUnknown>(GetFdtContainer());
    CComPtr<IUnknown> owner = Query<IUnknown>(m_owner);
    _bstr_t systemTag(GetSystemTag().str());
    Terminate();
    if (m_ownerReferenced) {
        m_ownerReferenced = false;
        m_owner->Release();
    }
    m_owner = nullptr;

    IStream* stream = nullptr;
    HRESULT hr = container ? CoMarshalInterThreadInterfaceInStream(uuidof<IDtmEvents>(), container, &stream) : E_POINTER;
    if (hr != S_OK)
        throw CBaseException(location, kComWrapperException, CConversions::from_long(hr));
    auto* record = new ReleaseThreadRecord;
    record->events = stream;
    record->systemTag = systemTag;
    // The thread runs this module's code after the frame may have let go of
    // the DTM: it pins the module (found by an address inside it, never by
    // a name that another module could carry).
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ReleaseThreadProc), &record->module)) {
        DWORD error = GetLastError();
        stream->Release();
        delete record;
        throw CBaseException(location, L"::GetModuleHandleEx", error);
    }
    std::uintptr_t thread = _beginthreadex(nullptr, 0, &ReleaseThreadProc, record, 0, nullptr);
    if (!thread) {
        FreeLibrary(record->module);
        stream->Release();
        delete record;
        throw CBaseException(location, kCannotCreateThread, L"");
    }
    CloseHandle(reinterpret_cast<HANDLE>(thread));
}

CComPtr<IUnknown> CDTMBase::OnCreateChannelCollection()
{
    CComPtr<IChannelCollection> collection;
    {
        CComPtr<IUnknown> dictionary;
        if (SUCCEEDED(CoCreateInstance(CLSID_ChannelDictionary, nullptr, CLSCTX_ALL, uuidof<IUnknown>(),
                                       reinterpret_cast<void**>(&dictionary))) &&
            SUCCEEDED(OleRun(dictionary)))
            dictionary->QueryInterface(uuidof<IChannelCollection>(), reinterpret_cast<void**>(&collection));
    }
    if (!collection)
        throw CBaseException(ZEL_LOCATION(), kCannotCreateComObject, L"CChannelDictionary");
    return CComPtr<IUnknown>(collection.p);
}

// --- IDtm ------------------------------------------------------------------------------------

HRESULT CDTMBase::_Environment(BSTR systemTag, CComPtr<IFdtContainer> container, VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), IN_IDtm_Environment, [&] {
        Impl()->SetSystemTag(Copy(systemTag));
        Impl()->SetContainer(container);
        LoadFrameSchemas();
        SetState(GetState() == DTM_STATE_NEW_CREATED ? DTM_STATE_NEW_ENABLED : DTM_STATE_RUNNING, false, Empty());
        *result = VARIANT_TRUE;
    });
}

HRESULT CDTMBase::_InitNew(BSTR deviceType, VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), IN_IDtm_InitNew, [&] {
        CDeviceType type(Copy(deviceType), this);
        if (CallbackAcceptDeviceType(type)) {
            CallbackInitialize(type);
            Impl()->SetDeviceType(type);
            SetState(DTM_STATE_RUNNING, false, Empty());
            GetPersistenceManager()->Publish(false, true);
            *result = VARIANT_TRUE;
        } else {
            CBaseException refusal(ZEL_LOCATION(), kDeviceTypeNotSupported, L"");
            SignalError(refusal.GetDescription());
            CLogger::GetInstance()->Log(1, GetTag(), ZEL_LOCATION(), L"Device type was not accepted!",
                                        Copy(deviceType));
        }
    });
}

HRESULT CDTMBase::_Config(BSTR userInformation, VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), IN_IDtm_Config, [&] {
        Impl()->SetUserInfo(Copy(userInformation));
        SetState(DTM_STATE_CONFIGURED, false, Empty());
        *result = VARIANT_TRUE;
    });
}

HRESULT CDTMBase::_SetCommunication(CComPtr<IFdtCommunication> communication, VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), IN_IDtm_SetCommunication, [&] {
        Impl()->SetCommunication(communication);
        SetState(DTM_STATE_COMMUNICATION_SET, false, Empty());
        bool prepared = false;
        try {
            prepared = CallbackPrepareComm();
        }
        DTM_CATCH_ALL
        if (prepared) {
            *result = VARIANT_TRUE;
        } else {
            Impl()->SetCommunication(nullptr);
            SetState(DTM_STATE_CONFIGURED, false, Empty());
        }
    });
}

HRESULT CDTMBase::_ReleaseCommunication(VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), IN_IDtm_ReleaseCommunication, [&] {
        if (CallbackReleaseCommunication()) {
            Impl()->SetCommunication(nullptr);
            SetState(DTM_STATE_CONFIGURED, false, Empty());
            *result = VARIANT_TRUE;
        }
    });
}

HRESULT CDTMBase::_PrepareToReleaseCommunication(VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), IN_IDtm_PrepareToReleaseCommunication, [&] {
        if (IsBusy())
            throw CBaseException(ZEL_LOCATION(), kDTMBusy, L"");
        bool completesLater = false;
        if (CallbackShutdown(completesLater)) {
            if (!completesLater)
                SignalPreparedToReleaseCommunication();
            *result = VARIANT_TRUE;
        }
    });
}

HRESULT CDTMBase::_PrepareToDelete(VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), IN_IDtm_PreparedToDelete, [&] {
        if (IsBusy())
            throw CBaseException(ZEL_LOCATION(), kDTMBusy, L"");
        if (CallbackPrepareToDelete()) {
            if (GetUIManager()->HasRegisteredControls())
                throw CBaseException(ZEL_LOCATION(), kDTMHasOpenViews, L"");
            SetState(DTM_STATE_DESTROYED, false, Empty());
            *result = VARIANT_TRUE;
        }
    });
}

HRESULT CDTMBase::_PrepareToRelease(VARIANT_BOOL* result)
{
    EntryTrace(ZEL_LOCATION());
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    if (!m_impl) {
        *result = VARIANT_TRUE;
        return S_OK;
    }
    try {
        Impl()->VerifyCondition(IN_IDtm_PrepareToRelease);
        if (IsBusy())
            throw CBaseException(ZEL_LOCATION(), kDTMBusy, L"");
        if (CallbackPrepareToRelease()) {
            GetUIManager()->Shutdown();
            PublishIfConfigured();
            SetState(DTM_STATE_ZOMBIE, false, Empty());
            CLogger::GetInstance()->Log(5, GetTag(), ZEL_LOCATION(), L"DTM is in zombie state", Empty());
            if (m_releaseStrategy == RELEASE_DECOUPLED)
                PostDecoupledMessage();
            else if (m_releaseStrategy == RELEASE_WORKER_THREAD)
                RunPreparedToReleaseStrategyThread();
            else
                SignalPreparedToRelease();
            *result = VARIANT_TRUE;
        }
    }
    DTM_CATCH_ALL
    return S_OK;
}

HRESULT CDTMBase::_SetLanguage(LONG languageId, VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), IN_IDtm_SetLanguage, [&] {
        _bstr_t language = CConversions::from_long(languageId);
        if (language.str() != GetLanguage().str()) {
            CallbackSetLanguage(language);
            Impl()->SetLanguage(language);
            SignalFunctionChanged();
        }
        *result = VARIANT_TRUE;
    });
}

HRESULT CDTMBase::_GetFunctions(BSTR operationPhase, BSTR* functions)
{
    return AnswerText(ZEL_LOCATION(), functions, IN_IDtm_GetFunctions, [&](_bstr_t& text) {
        text = GetFunctionManager()->GetXML(Copy(operationPhase));
        try {
            CXMLLoader::GetInstance()->Validate(Empty(), text, true);
        } catch (const CBaseException&) {
            Impl()->GetVersionExtender()->GetXMLTagFilter()->FilterFunctionsDocument(text);
            CXMLLoader::GetInstance()->Validate(ZEL_LOCATION(), text, true);
        }
    });
}

HRESULT CDTMBase::_InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), IN_IDtm_InvokeFunctionRequest, [&] {
        GetFunctionManager()->ExecuteFunction(Copy(invokeId), Copy(functionCall));
        *result = VARIANT_TRUE;
    });
}

HRESULT CDTMBase::_PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), IN_IDtm_PrivateDialogEnabled, [&] {
        CanOpenPrivateDialog(enabled == VARIANT_TRUE);
        *result = VARIANT_TRUE;
    });
}

// --- persistence ----------------------------------------------------------------------------

HRESULT CDTMBase::_GetClassID(CLSID* classId)
{
    EntryTrace(ZEL_LOCATION());
    if (!classId)
        return E_POINTER;
    HRESULT hr = E_FAIL;
    try {
        *classId = CallbackGetClassID();
        hr = S_OK;
    }
    DTM_CATCH_ALL
    return hr;
}

HRESULT CDTMBase::_IsDirty()
{
    EntryTrace(ZEL_LOCATION());
    HRESULT hr = S_FALSE;
    try {
        if (GetPersistenceManager()->IsDirty())
            hr = S_OK;
    }
    DTM_CATCH_ALL
    return hr;
}

HRESULT CDTMBase::_Load(IStream* stream)
{
    EntryTrace(ZEL_LOCATION());
    HRESULT hr = E_FAIL;
    try {
        Impl()->VerifyCondition(IN_IPersistXXX_Load);
        GetPersistenceManager()->Load(stream);
        SetState(DTM_STATE_EXISTING_CREATED, false, Empty());
        hr = S_OK;
    } catch (...) {
        LogCaught(ZEL_LOCATION());
        // The frame learns why the data set was refused, through the
        // thread's error object.
        const CBaseException failure = ConvertCaughtException(ZEL_LOCATION());
        _bstr_t text = failure.GetDescription();
        if (failure.GetMessage().length() != 0)
            text += _bstr_t(L": ") + failure.GetMessage();
        platform::ReportError(GUID_NULL, text.str().c_str(), uuidof<IPersistStreamInit>(), E_FAIL);
    }
    return hr;
}

HRESULT CDTMBase::_Save(IStream* stream, BOOL clearDirty)
{
    EntryTrace(ZEL_LOCATION());
    HRESULT hr = E_FAIL;
    try {
        Impl()->VerifyCondition(IN_IPersistXXX_Save);
        GetPersistenceManager()->Save(stream, clearDirty != FALSE);
        hr = S_OK;
    }
    DTM_CATCH_ALL
    return hr;
}

HRESULT CDTMBase::_GetSizeMax(ULARGE_INTEGER* size)
{
    EntryTrace(ZEL_LOCATION());
    if (!size)
        return E_POINTER;
    HRESULT hr = E_FAIL;
    try {
        size->LowPart = 0;
        size->HighPart = 0;
        size->LowPart = GetPersistenceManager()->GetDataSize();
        hr = S_OK;
    }
    DTM_CATCH_ALL
    return hr;
}

HRESULT CDTMBase::_InitNew()
{
    EntryTrace(ZEL_LOCATION());
    HRESULT hr = E_FAIL;
    try {
        Impl()->VerifyCondition(IN_IPersistXXX_InitNew);
        SetState(DTM_STATE_NEW_CREATED, false, Empty());
        hr = S_OK;
    }
    DTM_CATCH_ALL
    return hr;
}

// --- parameters -------------------------------------------------------------------------------

HRESULT CDTMBase::_GetParameters(BSTR parameterPath, BSTR* document)
{
    EntryTrace(ZEL_LOCATION());
    if (!document)
        return E_POINTER;
    _bstr_t text;
    try {
        Impl()->VerifyCondition(IN_IDtmParameter);
        text = Impl()->GetParameterDocument()->GetParameters();
        try {
            CXMLLoader::GetInstance()->Validate(Empty(), text, true);
        } catch (const CBaseException&) {
            Impl()->GetVersionExtender()->GetXMLTagFilter()->FilterParameterDocument(text);
            CXMLLoader::GetInstance()->Validate(ZEL_LOCATION(), text, true);
        }
    }
    DTM_CATCH_ALL
    CLogger::GetInstance()->Log(5, GetTag(), ZEL_LOCATION(), L"Returned parameter document", text);
    *document = NewBSTR(text);
    return S_OK;
}

HRESULT CDTMBase::_SetParameters(BSTR parameterPath, BSTR document, VARIANT_BOOL* accepted)
{
    const _bstr_t location = ZEL_LOCATION();
    CBaseException error;
    CLogger::GetInstance()->Log(5, GetTag(), location, Copy(document), Empty());
    if (!accepted)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    bool locked = false;
    try {
        Impl()->VerifyCondition(IN_IDtmParameter);
        if (Impl()->GetUserInfo()->GetUserLevel() == 0)
            throw CBaseException(location, kPermissionDenied, L"");
        CDTMParameterDocumentImpl parameters;
        parameters.Initialize(nullptr, Copy(document));
        if (GetPersistenceManager()->Lock()) {
            locked = true;
            IXMLDOMDocument2Ptr loaded = CXMLLoader::GetInstance()->LoadFromString(Copy(document), true, CFdtCommonNamespaceManager::Instance());
            CXMLLoader::GetInstance()->CheckNamespace(loaded, L"x-schema:DTMParameterSchema.xml");
            // The answer is the DTM's, and it is given only once the changed
            // data set has been handed on.
            if (CallbackReadParameters(parameters)) {
                SetDataSetState(DATASET_STATE_VALID_MODIFIED);
                GetPersistenceManager()->Publish(true, false);
                *accepted = VARIANT_TRUE;
            }
        }
    } catch (...) {
        error = ConvertCaughtException(location);
    }
    if (error.IsError()) {
        if (m_impl) {
            m_impl->SignalError(error.GetDescription());
            m_impl->SignalError(CBaseException(Empty(), kParameterDocumentNotAccepted, Empty()).GetDescription());
        }
        CLogger::GetInstance()->Log(1, GetTag(), error.GetLocation(), error.GetDescription(), error.GetMessage());
    }
    if (locked) {
        try {
            GetPersistenceManager()->Unlock();
        }
        DTM_CATCH_ALL
    }
    return S_OK;
}

void CDTMBase::LockPublishUnlockSequence()
{
    bool locked = false;
    try {
        if (GetPersistenceManager()->Lock()) {
            locked = true;
            GetPersistenceManager()->Publish(true, false);
        }
    } catch (...) {
        const _bstr_t location = ZEL_LOCATION();
        LogCaughtException(location, location);
    }
    if (locked)
        GetPersistenceManager()->Unlock();
}

void CDTMBase::PublishIfConfigured()
{
    if (GetState() == DTM_STATE_CONFIGURED)
        LockPublishUnlockSequence();
}

// --- information --------------------------------------------------------------------------------

_bstr_t CDTMBase::BuildInformationXml()
{
    _bstr_t text = CallbackGetInformationXml();
    if (text.length() == 0) {
        CDTMInformationDocumentImpl document;
        document.SetDtmStatus(this);
        CallbackGetInformation(document);
        text = document.GetXML();
    }
    Impl()->SetInformationXml(text);
    return text;
}

HRESULT CDTMBase::_GetInformation(BSTR informationPath, BSTR* document)
{
    EntryTrace(ZEL_LOCATION());
    if (!document)
        return E_POINTER;
    _bstr_t text;
    try {
        Impl()->VerifyCondition(IN_IDtmInformation);
        text = BuildInformationXml();
        try {
            CXMLLoader::GetInstance()->Validate(Empty(), text, true);
        } catch (const CBaseException&) {
            Impl()->GetVersionExtender()->GetXMLTagFilter()->FilterInformationDocument(text);
            CXMLLoader::GetInstance()->Validate(ZEL_LOCATION(), text, true);
        }
    }
    DTM_CATCH_ALL
    CLogger::GetInstance()->Log(5, GetTag(), ZEL_LOCATION(), L"Returned information XML", text);
    *document = NewBSTR(text);
    return S_OK;
}

HRESULT CDTMBase::_GetActiveXGuid(BSTR functionCall, BSTR* classId)
{
    return AnswerText(ZEL_LOCATION(), classId, IN_IDtmActiveXInformation, [&](_bstr_t& answer) {
        answer = GetFunctionManager()->FindActiveXClassId(Copy(functionCall));
    });
}

HRESULT CDTMBase::_GetActiveXProgId(BSTR functionCall, BSTR* progId)
{
    return AnswerText(ZEL_LOCATION(), progId, IN_IDtmActiveXInformation, [&](_bstr_t& answer) {
        answer = GetFunctionManager()->FindActiveXProgId(Copy(functionCall));
    });
}

// --- frame events -------------------------------------------------------------------------------

HRESULT CDTMBase::_OnChildParameterChanged(BSTR text)
{
    EntryTrace(ZEL_LOCATION());
    try {
        CallbackOnChildParameterChanged(Copy(text));
    }
    DTM_CATCH_ALL
    return S_OK;
}

HRESULT CDTMBase::_OnParameterChanged(BSTR, BSTR)
{
    EntryTrace(ZEL_LOCATION());
    return S_OK;
}

HRESULT CDTMBase::_OnLockDataSet(BSTR, BSTR)
{
    EntryTrace(ZEL_LOCATION());
    try {
        GetPersistenceManager()->SetForeignLock(true);
    }
    DTM_CATCH_ALL
    return S_OK;
}

HRESULT CDTMBase::_OnUnlockDataSet(BSTR, BSTR, VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), [&] {
        GetPersistenceManager()->SetForeignLock(false);
        *result = VARIANT_TRUE;
    });
}

// --- services for the DTM's own controls --------------------------------------------------------

HRESULT CDTMBase::_CloseRequest(BSTR invokeId)
{
    EntryTrace(ZEL_LOCATION());
    try {
        GetUIManager()->PostCloseRequest(Copy(invokeId));
    }
    DTM_CATCH_ALL
    return S_OK;
}

HRESULT CDTMBase::_TranslateText(BSTR key, BSTR* text)
{
    if (!text)
        return E_POINTER;
    _bstr_t translated;
    try {
        translated = TranslateKey(Copy(key));
    }
    DTM_CATCH_ALL
    *text = NewBSTR(translated);
    return S_OK;
}

HRESULT CDTMBase::_LockDataSet(VARIANT_BOOL* locked)
{
    return Answer(ZEL_LOCATION(), locked, VARIANT_BOOL(VARIANT_FALSE), [&] {
        if (GetPersistenceManager()->Lock())
            *locked = VARIANT_TRUE;
    });
}

HRESULT CDTMBase::_UnlockDataSet(VARIANT_BOOL* unlocked)
{
    return Answer(ZEL_LOCATION(), unlocked, VARIANT_BOOL(VARIANT_FALSE), [&] {
        GetPersistenceManager()->Unlock();
        *unlocked = VARIANT_TRUE;
    });
}

HRESULT CDTMBase::_GetVersionInfo(BSTR* versionInfo)
{
    return AnswerText(ZEL_LOCATION(), versionInfo, [&](_bstr_t& text) {
        text = GetVersionInfo();
    });
}

HRESULT CDTMBase::_GetDTMInfo(BSTR* dtmInfo)
{
    EntryTrace(ZEL_LOCATION());
    if (!dtmInfo)
        return E_POINTER;
    const _bstr_t emptyInfo(L"<DTMInfo/>");
    CBaseException error;
    _bstr_t answer;
    try {
        const _bstr_t tag = GetTag();
        const _bstr_t state = CDTMStateMachine::GetStateName(GetState());
        const _bstr_t dataSetState = DataSetStateToString(GetDataSetState());
        const _bstr_t name = GetDeviceType()->GetVerInfo_Name();
        const _bstr_t userLevel = UserLevelToString(Impl()->GetUserInfo()->GetUserLevel());
        const _bstr_t deviceDescription = GetDeviceDescription();
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(emptyInfo, false, CNullNamespaceManager::Instance());
        IXMLDOMElementPtr element = document->GetdocumentElement();
        element->setAttribute(L"state", _variant_t(state));
        element->setAttribute(L"dataSetState", _variant_t(dataSetState));
        element->setAttribute(L"tag", _variant_t(tag));
        element->setAttribute(L"deviceDescription", _variant_t(deviceDescription));
        element->setAttribute(L"name", _variant_t(name));
        element->setAttribute(L"userLevel", _variant_t(userLevel));
        element->setAttribute(L"isPrivateDialogEnabled", _variant_t(IsPrivateDialogEnabled() ? L"1" : L"0"));
        element->setAttribute(L"modifiedInDevice", _variant_t(IsModifiedInDevice() ? L"1" : L"0"));
        answer = document->Getxml();
    } catch (...) {
        error = ConvertCaughtException(ZEL_LOCATION());
    }
    if (error.IsError()) {
        CLogger::GetInstance()->Log(1, GetTag(), error.GetLocation(), error.GetDescription(), error.GetMessage());
        *dtmInfo = NewBSTR(emptyInfo);
        return error.SetErrorInfo(GUID_NULL, GUID_NULL);
    }
    *dtmInfo = NewBSTR(answer);
    return S_OK;
}

HRESULT CDTMBase::_GetItem(BSTR itemId, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    CBaseException error;
    try {
        _variant_t item;
        CallbackGetItem(Copy(itemId), item);
        *value = item.Detach();
    } catch (...) {
        error = ConvertCaughtException(ZEL_LOCATION());
    }
    if (error.IsError()) {
        CLogger::GetInstance()->Log(1, GetTag(), error.GetLocation(), error.GetDescription(), error.GetMessage());
        return error.SetErrorInfo(GUID_NULL, GUID_NULL);
    }
    return S_OK;
}

HRESULT CDTMBase::_SetItem(BSTR itemId, VARIANT value, VARIANT_BOOL* accepted)
{
    if (!accepted)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    CBaseException error;
    try {
        if (CallbackSetItem(Copy(itemId), _variant_t(value)))
            *accepted = VARIANT_TRUE;
    } catch (...) {
        error = ConvertCaughtException(ZEL_LOCATION());
    }
    if (error.IsError()) {
        CLogger::GetInstance()->Log(1, GetTag(), error.GetLocation(), error.GetDescription(), error.GetMessage());
        return error.SetErrorInfo(GUID_NULL, GUID_NULL);
    }
    return S_OK;
}

HRESULT CDTMBase::_RegisterActiveXControl(BSTR identity, BSTR closeKey, IDtmActiveXControl* control, VARIANT_BOOL lockDataSet,
                                          VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), [&] {
        GetUIManager()->RegisterControl(Copy(identity), Copy(closeKey), control);
        bool ok = true;
        if (lockDataSet == VARIANT_TRUE) {
            ok = GetPersistenceManager()->Lock();
            // A control that asked for the data set and did not get it is
            // not left behind in the registry.
            if (!ok)
                GetUIManager()->UnregisterControl(Copy(closeKey));
        }
        if (ok)
            *result = VARIANT_TRUE;
    });
}

HRESULT CDTMBase::_UnregisterActiveXControl(BSTR closeKey, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), [&] {
        GetUIManager()->UnregisterControl(Copy(closeKey));
        if (unlockDataSet == VARIANT_TRUE)
            GetPersistenceManager()->Unlock();
        *result = VARIANT_TRUE;
    });
}

void CDTMBase::OnDecoupledMessage(UINT message, const _bstr_t& invokeId)
{
    if (message != CMessageDecoupler::kDecoupledCallMessage || !m_impl)
        return;
    m_impl->CloseActiveXRequest(invokeId, false);
}

// --- services handed to the implementation -------------------------------------------------------

void CDTMBase::SignalParameterChanged() { Impl()->SignalParameterChanged(); }
bool CDTMBase::SignalSaveRequest() { return Impl()->SignalSaveRequest(); }
void CDTMBase::SignalFunctionChanged() { Impl()->SignalFunctionChanged(); }
void CDTMBase::SignalFunctionFinished(const _bstr_t& invokeId, bool success) { Impl()->SignalFunctionFinished(invokeId, success); }
void CDTMBase::SingalApplicationClosed(const _bstr_t& invokeId) { Impl()->SingalApplicationClosed(invokeId); }
void CDTMBase::SignalPreparedToRelease() { Impl()->SignalPreparedToRelease(); }
void CDTMBase::SignalScanResponse(const _bstr_t& invokeId, const _bstr_t& response) { Impl()->SignalScanResponse(invokeId, response); }
void CDTMBase::SignalError(const _bstr_t& message) { Impl()->SignalError(message); }
void CDTMBase::SignalOnlineStateChanged(bool online) { Impl()->SignalOnlineStateChanged(online); }
void CDTMBase::SignalPreparedToReleaseCommunication() { Impl()->SignalPreparedToReleaseCommunication(); }
void CDTMBase::SignalProgress(const _bstr_t& title, USHORT percent, bool show) { Impl()->SignalProgress(title, percent, show); }
void CDTMBase::SignalUploadFinished(const _bstr_t& invokeId, bool success) { Impl()->SignalUploadFinished(invokeId, success); }
void CDTMBase::SignalDownloadFinished(const _bstr_t& invokeId, bool success) { Impl()->SignalDownloadFinished(invokeId, success); }
void CDTMBase::SignalPrint(LONG functionId, bool check) { Impl()->SignalPrint(functionId, check); }
bool CDTMBase::SignalAuditTrailTransaction(bool start) { return Impl()->SignalAuditTrailTransaction(start); }
void CDTMBase::SignalAuditTrailEvent(const _bstr_t& document) { Impl()->SignalAuditTrailEvent(document); }
void CDTMBase::SignalExplorerView1(const _bstr_t& first, const _bstr_t& second) { Impl()->SignalExplorerView1(first, second); }
void CDTMBase::SignalExplorerView4(const _bstr_t& first, const _bstr_t& second) { Impl()->SignalExplorerView4(first, second); }
void CDTMBase::SignalExplorerView3(const _bstr_t& first, const _bstr_t& second) { Impl()->SignalExplorerView3(first, second); }

bool CDTMBase::OpenActiveXRequest(const _bstr_t& functionCall) { return Impl()->OpenActiveXRequest(functionCall); }
bool CDTMBase::CloseActiveXRequest(const _bstr_t& invokeId, bool decoupled) { return Impl()->CloseActiveXRequest(invokeId, decoupled); }
bool CDTMBase::LockDataSet() { return Impl()->LockDataSet(); }
bool CDTMBase::UnlockDataSet() { return Impl()->UnlockDataSet(); }
CComPtr<IUnknown> CDTMBase::GetDTMForSystemTag(const _bstr_t& systemTag) { return Impl()->GetDTMForSystemTag(systemTag); }
bool CDTMBase::ReleaseDTMForSystemTag(const _bstr_t& systemTag) { return Impl()->ReleaseDTMForSystemTag(systemTag); }
bool CDTMBase::IsProtocolRequired(const _bstr_t& systemTag, const _bstr_t& protocolId)
{
    return Impl()->IsProtocolRequired(systemTag, protocolId);
}
void CDTMBase::GetLinkedDTMs(const _bstr_t& systemTag, const _bstr_t& selection, std::list<_bstr_t>& tags)
{
    Impl()->GetLinkedDTMs(systemTag, selection, tags);
}
_bstr_t CDTMBase::UserDialog(const _bstr_t& document) { return Impl()->UserDialog(document); }
CComPtr<IFdtContainer> CDTMBase::GetFdtContainer() { return Impl()->GetFdtContainer(); }
void CDTMBase::GetChildren(const _bstr_t& channelName, std::list<_bstr_t>& tags) { Impl()->GetChildren(channelName, tags); }
void CDTMBase::DeleteChild(const _bstr_t& channelName, const _bstr_t& childSystemTag) { Impl()->DeleteChild(channelName, childSystemTag); }
_bstr_t CDTMBase::CreateChild(const _bstr_t& channelName, const _bstr_t& childDocument) { return Impl()->CreateChild(channelName, childDocument); }

void CDTMBase::SetState(EDTMState newState, bool force, const _bstr_t& reason) { Impl()->SetState(newState, force, reason); }
void CDTMBase::SetDataSetState(EDataSetState state) { Impl()->SetDataSetState(state); }
void CDTMBase::SetIsCommunicating(ECommunicationActivity activity) { Impl()->SetIsCommunicating(activity); }
void CDTMBase::SetIsCommunicating(bool communicating) { Impl()->SetIsCommunicating(communicating); }
EDTMState CDTMBase::GetState() { return Impl()->GetState(); }
EDataSetState CDTMBase::GetDataSetState() { return Impl()->GetDataSetState(); }
bool CDTMBase::VerifyCondition(EOutgoingCondition condition) { return Impl()->VerifyCondition(condition); }
bool CDTMBase::VerifyCondition(EIncomingCondition condition) { return Impl()->VerifyCondition(condition); }
bool CDTMBase::IsBusy() { return Impl()->IsBusy(); }
void CDTMBase::SetBusy(bool busy) { Impl()->SetBusy(busy); }
_bstr_t CDTMBase::GetTag() { return CallbackGetTag(); }
_bstr_t CDTMBase::GetSystemTag() { return m_impl ? m_impl->GetSystemTag() : Empty(); }
_bstr_t CDTMBase::GetVersionInfo() { return CallbackGetVersionInfo(); }
bool CDTMBase::IsPrivateDialogEnabled() { return Impl()->IsPrivateDialogEnabled(); }
void CDTMBase::CanOpenPrivateDialog(bool enabled) { Impl()->CanOpenPrivateDialog(enabled); }
LONG CDTMBase::GetFdtVersion() { return Impl()->GetFdtVersion(); }
_bstr_t CDTMBase::GetSystemGuiLabel() { return Impl()->GetSystemGuiLabel(); }
void CDTMBase::SetSystemGuiLabel(const _bstr_t& label) { Impl()->SetSystemGuiLabel(label); }
void CDTMBase::SetIsModifiedInDevice(bool modified) { Impl()->SetIsModifiedInDevice(modified); }
bool CDTMBase::IsModifiedInDevice() { return Impl()->IsModifiedInDevice(); }
_bstr_t CDTMBase::GetLanguage() { return Impl()->GetLanguage(); }

CComPtr<IFdtCommunication> CDTMBase::GetCommunication() { return Impl()->GetCommunication(); }
CComPtr<IDtmEvents> CDTMBase::GetDtmEvents() { return Impl()->GetDtmEvents(); }
CComPtr<IDtmEvents2> CDTMBase::GetDtmEvents2() { return Impl()->GetDtmEvents2(); }
CComPtr<IFrameScanEvents> CDTMBase::GetFrameScanEvents() { return Impl()->GetFrameScanEvents(); }
CComPtr<IDtmAuditTrailEvents> CDTMBase::GetDtmAuditTrailEvents() { return Impl()->GetDtmAuditTrailEvents(); }

void CDTMBase::AddChannel(const _bstr_t& name, IUnknown* channel) { Impl()->AddChannel(name, channel); }

CComPtr<IFdtChannel> CDTMBase::CreateChannel(LONG channelMode, CDTMBase* dtm, IJobHandlerBase* sink, CChannelCallbackBase* callback,
                                             LONG sinkContext)
{
    CComPtr<IUnknown> object = CreateChannelObject();
    if (!object)
        return nullptr;
    CComPtr<IFdtChannel> channel = Query<IFdtChannel>(object);
    InitializeChannelObject(object, channelMode, dtm, sink, callback, sinkContext);
    return channel;
}

CComPtr<IUnknown> CDTMBase::GetChannelCollection() { return Impl()->GetChannelCollection(); }
void CDTMBase::ClearChannels() { Impl()->ClearChannels(); }

// --- IDtmChannel, ILinkedDTMList -------------------------------------------------------------

HRESULT CDTMBase::_GetChannels(IChannelCollection** channels)
{
    EntryTrace(ZEL_LOCATION());
    if (!channels)
        return E_POINTER;
    *channels = nullptr;
    CBaseException error;
    try {
        Impl()->VerifyCondition(IN_IDtmChannel);
        CComPtr<IUnknown> collection = Impl()->GetChannelCollection();
        if (collection)
            collection->QueryInterface(uuidof<IChannelCollection>(), reinterpret_cast<void**>(channels));
    } catch (...) {
        error = ConvertCaughtException(ZEL_LOCATION());
    }
    if (error.IsError()) {
        CLogger::GetInstance()->Log(1, GetTag(), error.GetLocation(), error.GetMessage(), error.GetDescription());
        if (*channels) {
            (*channels)->Release();
            *channels = nullptr;
        }
    }
    return S_OK;
}

// The linked-DTM list's methods share one shape: the work, and a failure
// logged and handed to the caller as a COM error with error information.
template <typename Work>
static HRESULT LinkedListCall(CDTMBase& dtm, const _bstr_t& location, Work work)
{
    CBaseException error;
    try {
        work();
        return S_OK;
    } catch (...) {
        error = ConvertCaughtException(location);
    }
    CLogger::GetInstance()->Log(1, dtm.GetTag(), error.GetLocation(), error.GetMessage(), error.GetDescription());
    return error.SetErrorInfo(GUID_NULL, GUID_NULL);
}

HRESULT CDTMBase::_Refresh(BSTR selection, BSTR busCategory)
{
    EntryTrace(ZEL_LOCATION());
    return LinkedListCall(*this, ZEL_LOCATION(), [&] {
        Impl()->GetLinkedDTMList()->Refresh(GetSystemTag(), _bstr_t(selection, true), _bstr_t(busCategory, true));
    });
}

HRESULT CDTMBase::_Clear()
{
    EntryTrace(ZEL_LOCATION());
    return LinkedListCall(*this, ZEL_LOCATION(), [&] { Impl()->GetLinkedDTMList()->Clear(); });
}

HRESULT CDTMBase::_GetTag(LONG index, BSTR* tag)
{
    EntryTrace(ZEL_LOCATION());
    if (!tag)
        return E_POINTER;
    *tag = nullptr;
    return LinkedListCall(*this, ZEL_LOCATION(),
                          [&] { *tag = NewBSTR(Impl()->GetLinkedDTMList()->GetAt(index)->GetTag()); });
}

HRESULT CDTMBase::_GetName(LONG index, BSTR* name)
{
    EntryTrace(ZEL_LOCATION());
    if (!name)
        return E_POINTER;
    *name = nullptr;
    return LinkedListCall(*this, ZEL_LOCATION(),
                          [&] { *name = NewBSTR(Impl()->GetLinkedDTMList()->GetAt(index)->GetDeviceTypeName()); });
}

HRESULT CDTMBase::_GetBusInformation(LONG index, BSTR* busInformation)
{
    EntryTrace(ZEL_LOCATION());
    if (!busInformation)
        return E_POINTER;
    *busInformation = nullptr;
    return LinkedListCall(*this, ZEL_LOCATION(),
                          [&] { *busInformation = NewBSTR(Impl()->GetLinkedDTMList()->GetAt(index)->GetBusInformation()); });
}

HRESULT CDTMBase::_SetBusInformation(LONG index, BSTR busInformation)
{
    EntryTrace(ZEL_LOCATION());
    return LinkedListCall(*this, ZEL_LOCATION(),
                          [&] { Impl()->GetLinkedDTMList()->GetAt(index)->SetBusInformation(_bstr_t(busInformation, true)); });
}

HRESULT CDTMBase::_GetCount(LONG* count)
{
    EntryTrace(ZEL_LOCATION());
    if (!count)
        return E_POINTER;
    *count = m_impl ? m_impl->GetLinkedDTMList()->GetCount() : 0;
    return S_OK;
}

// --- the hooks' defaults ------------------------------------------------------------------------

void CDTMBase::CallbackSetLanguage(const _bstr_t&) {}
bool CDTMBase::CallbackAcceptDeviceType(CDeviceType&) { return false; }
_bstr_t CDTMBase::CallbackGetVersionInfo() { return Empty(); }
void CDTMBase::CallbackGetInformation(CDTMInformationDocumentImpl&) {}
_bstr_t CDTMBase::CallbackGetInformationXml() { return Empty(); }
GUID CDTMBase::CallbackGetClassID() { return GUID_NULL; }
void CDTMBase::CallbackConfigureLogger() {}
void CDTMBase::CallbackInitialize(CDeviceType&) {}
_bstr_t CDTMBase::CallbackGetTag() { return L"_tag_not_available"; }
bool CDTMBase::CallbackPrepareComm() { return true; }
bool CDTMBase::CallbackShutdown(bool&) { return true; }
bool CDTMBase::CallbackReleaseCommunication() { return true; }
bool CDTMBase::CallbackPrepareToRelease() { return true; }
bool CDTMBase::CallbackPrepareToDelete() { return true; }
bool CDTMBase::CallbackExecuteFunction(LONG, const _bstr_t&, _bstr_t&, bool& flag)
{
    flag = false;
    return false;
}
void CDTMBase::CallbackWriteParameters(CDTMParameterDocumentImpl&) {}
bool CDTMBase::CallbackReadParameters(CDTMParameterDocumentImpl&) { return false; }
void CDTMBase::CallbackReserved1(LONG, LONG, LONG) {}
void CDTMBase::CallbackStatusChanged(LONG) {}
void CDTMBase::CallbackExtendFunctions(IXMLDOMDocument2Ptr functions, LONG) { functions = nullptr; }
void CDTMBase::CallbackGetItem(const _bstr_t&, _variant_t&) {}
bool CDTMBase::CallbackSetItem(const _bstr_t&, const _variant_t&) { return true; }
void CDTMBase::CallbackOnChildParameterChanged(const _bstr_t&) {}
bool CDTMBase::CallbackReserved2(LONG) { return true; }
bool CDTMBase::CallbackReserved3(LONG) { return true; }
_bstr_t CDTMBase::CallbackReserved4(LONG, LONG) { return Empty(); }
