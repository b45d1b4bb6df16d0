/*
 * Answers the frame's calls on a DTM. The underscore methods mostly run their work inside Guard,
 * which catches what is thrown and lets each method family turn it into its own kind of answer.
 * The work typically checks the state condition, copies the BSTR arguments, calls a hook of the
 * concrete DTM and then changes state or data. The state lives in one CDTMBaseImpl, created by
 * Initialize and deleted by Terminate; the forwarding methods throw while it is missing. A release
 * is announced to the frame at once, through a message or from a worker thread, depending on how
 * the DTM was initialised.
 */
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
    // Built at first use, so it does not depend on the order in which static objects are
    // initialised.
    static const _bstr_t empty(L"");
    return empty;
}


// The true asks for a copy: the caller keeps its BSTR. With false the _bstr_t would take it over
// and free it.
_bstr_t Copy(BSTR text) { return _bstr_t(text, true); }

// Empty text gives an allocated empty BSTR, not null. The receiver frees it.
BSTR NewBSTR(const _bstr_t& text) { return SysAllocString(text.length() ? static_cast<const wchar_t*>(text) : L""); }

// What the release worker thread needs; it owns the record.
struct ReleaseThreadRecord {
    // A marshalled interface; unmarshalling it in the thread also releases the stream, so deleting
    // the record does not.
    IStream* events = nullptr;
    _bstr_t systemTag;
    // The reference that keeps this code loaded while the thread runs; the thread gives it back at
    // its end.
    HMODULE module = nullptr;
};

// Tells the frame, through the marshalled events interface, that the
// (already terminated) DTM may be released. It touches nothing of the DTM
// object, which may be gone by now.
unsigned __stdcall ReleaseThreadProc(void* parameter)
{
    auto* record = static_cast<ReleaseThreadRecord*>(parameter);
    // Taken out first, because the record is deleted before the module is let go.
    HMODULE module = record->module;
    // Yields once. It does not guarantee that the call which started the thread has returned
    // before the announcement.
    Sleep(0);
    // The thread needs COM initialised before it can unmarshal. The matching CoUninitialize comes
    // after the interface has been released.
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

// Ends a try block by logging and carrying on after it, so the code behind it must cope with work
// that was done in part.
#define DTM_CATCH_ALL \
    catch (...)       \
    {                 \
        LogCaught(ZEL_LOCATION()); \
    }

// The object is unusable until Initialize has built the implementation. RELEASE_AT_ONCE stays in
// force if Initialize is given a null owner.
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
    // AsynchronousReleaseDTM clears this pointer, so a decoupler still held here has not delivered
    // a release.
    if (m_decoupler) {
        m_decoupler->Discard();
        m_decoupler = nullptr;
    }
    // The flag is cleared before the call, so that the reference cannot be given back twice.
    if (m_ownerReferenced && m_owner) {
        m_ownerReferenced = false;
        m_owner->Release();
    }
}

// The common gate to the implementation: before Initialize and after Terminate it throws 528,
// which the guarded entry points turn into their failure answer.
CDTMBaseImpl* CDTMBase::Impl()
{
    if (!m_impl)
        throw CBaseException(ZEL_LOCATION(), kClassNotInitialized, L"");
    return m_impl;
}

void CDTMBase::EntryTrace(const _bstr_t& location) { CLogger::GetInstance()->Log(5, GetTag(), location, Empty(), Empty()); }

// Is handed no exception, so it has to be called while one is being handled, inside a catch block.
void CDTMBase::LogCaught(const _bstr_t& location) { LogCaughtException(GetTag(), location); }

// The common frame of the entry points. A null result pointer gives E_POINTER before either
// callable runs. The failed callable runs inside the catch block, where it can still convert the
// current exception; it must not throw, because nothing here would catch that.
template <class Work, class Failed>
HRESULT CDTMBase::Guard(const _bstr_t& location, Entry entry, bool pointerGiven, Work&& work, Failed&& failed)
{
    if (entry == Entry::Traced)
        EntryTrace(location);
    if (!pointerGiven)
        return E_POINTER;
    try {
        return work();
    } catch (...) {
        return failed();
    }
}

// The caller reads success from the result, not from the HRESULT: a failure is logged and still
// returns S_OK. The result is cleared before the work starts, so _Config in a wrong state that
// makes VerifyCondition throw gives S_OK with VARIANT_FALSE. Work should therefore set the result
// last.
template <class Out, class Work>
HRESULT CDTMBase::Answer(const _bstr_t& location, Out* out, Out cleared, Work&& work)
{
    return Guard(location, Entry::Traced, out != nullptr,
                 [&] {
                     *out = cleared;
                     work();
                     return S_OK;
                 },
                 [&] {
                     LogCaught(location);
                     return S_OK;
                 });
}

// The condition is checked after the result has been cleared. The return value of VerifyCondition
// is not used here: a throw is what keeps the work from running.
template <class Out, class Work>
HRESULT CDTMBase::Answer(const _bstr_t& location, Out* out, Out cleared, EIncomingCondition condition, Work&& work)
{
    return Answer(location, out, cleared, [&] {
        Impl()->VerifyCondition(condition);
        work();
    });
}

// The text lives outside the guarded work, so a valid pointer receives a BSTR even after a
// failure: empty, or whatever the work had assigned before it threw.
template <class Work>
HRESULT CDTMBase::AnswerText(const _bstr_t& location, Entry entry, BSTR* out, const wchar_t* answerLabel, Work&& work)
{
    _bstr_t text;
    const HRESULT hr = Guard(location, entry, out != nullptr,
                             [&] {
                                 work(text);
                                 return S_OK;
                             },
                             [&] {
                                 LogCaught(location);
                                 return S_OK;
                             });
    // Guard has already answered E_POINTER; without this exit the code below would write through
    // the null pointer.
    if (!out)
        return hr;
    if (answerLabel)
        CLogger::GetInstance()->Log(5, GetTag(), location, answerLabel, text);
    *out = NewBSTR(text);
    return hr;
}

template <class Work>
HRESULT CDTMBase::AnswerText(const _bstr_t& location, BSTR* out, Work&& work)
{
    return AnswerText(location, Entry::Traced, out, nullptr, std::forward<Work>(work));
}

template <class Work>
HRESULT CDTMBase::AnswerText(const _bstr_t& location, BSTR* out, EIncomingCondition condition, Work&& work)
{
    return AnswerDocument(location, out, condition, nullptr, std::forward<Work>(work));
}

// Adds the state check in front of the work and, if a label is given, a log entry with the answer.
// Overloads without a label pass null and leave no such entry.
template <class Work>
HRESULT CDTMBase::AnswerDocument(const _bstr_t& location, BSTR* out, EIncomingCondition condition, const wchar_t* answerLabel, Work&& work)
{
    return AnswerText(location, Entry::Traced, out, answerLabel, [&](_bstr_t& text) {
        Impl()->VerifyCondition(condition);
        work(text);
    });
}

template <class Work>
HRESULT CDTMBase::Attempt(const _bstr_t& location, bool pointerGiven, HRESULT failure, Work&& work)
{
    return Attempt(location, pointerGiven, failure, std::forward<Work>(work), [] {});
}

// In contrast to Answer, a failure shows in the HRESULT, with a value chosen by the caller. The
// onFailure step runs after logging and still inside the catch block.
template <class Work, class OnFailure>
HRESULT CDTMBase::Attempt(const _bstr_t& location, bool pointerGiven, HRESULT failure, Work&& work, OnFailure&& onFailure)
{
    return Guard(location, Entry::Traced, pointerGiven,
                 [&] {
                     // Work without a return value counts as S_OK. Work that returns an HRESULT
                     // decides for itself, as _IsDirty does with S_OK and S_FALSE.
                     if constexpr (std::is_void_v<decltype(work())>) {
                         work();
                         return S_OK;
                     } else {
                         return work();
                     }
                 },
                 [&] {
                     LogCaught(location);
                     onFailure();
                     return failure;
                 });
}

void CDTMBase::LogFailure(const CBaseException& error, FailureLog order)
{
    if (order == FailureLog::MessageFirst)
        CLogger::GetInstance()->Log(1, GetTag(), error.GetLocation(), error.GetMessage(), error.GetDescription());
    else
        CLogger::GetInstance()->Log(1, GetTag(), error.GetLocation(), error.GetDescription(), error.GetMessage());
}

// Hands the error to the caller: what SetErrorInfo returns becomes the result, where Answer would
// hide the failure behind S_OK.
template <class Work>
HRESULT CDTMBase::Reported(const _bstr_t& location, Entry entry, bool pointerGiven, FailureLog order, Work&& work)
{
    return Guard(location, entry, pointerGiven,
                 [&] {
                     work();
                     return S_OK;
                 },
                 [&] {
                     const CBaseException error = ConvertCaughtException(location);
                     LogFailure(error, order);
                     return error.SetErrorInfo(GUID_NULL, GUID_NULL);
                 });
}

// --- initialisation and termination --------------------------------------------------

bool CDTMBase::Initialize(HMODULE module, IUnknown* owner)
{
    if (owner) {
        // Created before the implementation, which is given the decoupler when it is initialised.
        CreateMessageDecoupler();
        // Stored without AddRef. A reference is taken in PostDecoupledMessage, when the owner has
        // to outlast the frame's release; one held from here on would tie the owner's life to this
        // object.
        m_owner = owner;
        m_releaseStrategy = RELEASE_DECOUPLED;
    }
    return InitializeImplementation(module);
}

bool CDTMBase::Initialize(HMODULE module)
{
    // This form has no owner and no decoupler, so the release is announced from a thread of its
    // own.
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
        // Set as soon as the implementation stands. A language failure further down is logged and
        // remembered, but the DTM still counts as initialised and _Environment reports the reason.
        initialized = true;
        _bstr_t language = CLanguageSupport::GetInstance()->GetLanguageCode();
        if (language.length() == 0)
            language = L"1033";
        try {
            // The hook goes first, so the implementation records a language only after the DTM has
            // accepted it.
            CallbackSetLanguage(language);
        } catch (...) {
            // Logged below; the frame hears of it with its environment:
            // every text would show as its key.
            const CBaseException failure = ConvertCaughtException(ZEL_LOCATION());
            // Kept as text because the exception does not outlive this block. The rethrow skips
            // SetLanguage and reaches the outer handler, which logs it.
            m_languageFailure = failure.GetDescription() + L": " + failure.GetMessage();
            throw;
        }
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
        // Clearing the pointer makes a second call harmless; the release paths and the destructor
        // may each come through here.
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
    // Without a schema path from the frame nothing is loaded, and that is not an error.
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
    // Once the message is posted, AsynchronousReleaseDTM does the rest later, including giving
    // back the owner reference taken above.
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
    // Announced before Terminate, because the signal goes through the implementation that
    // Terminate deletes.
    if (m_impl)
        SignalPreparedToRelease();
    Terminate();
    // Moved to a local and the members cleared, so that no member is needed once the owner has
    // been released.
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
    // The container and the system tag are read before Terminate: both come from the
    // implementation, and afterwards GetSystemTag would answer with empty text.
    CComPtr<IUnknown> container = Query<IUnknown>(GetFdtContainer());
    // A second reference, where there is an owner, keeps it alive to the end of this method even
    // though the counted one is dropped below.
    CComPtr<IUnknown> owner = Query<IUnknown>(m_owner);
    _bstr_t systemTag(GetSystemTag().str());
    // Done on the calling thread before the new one exists, so the thread has nothing to share
    // with a DTM that is still working.
    Terminate();
    if (m_ownerReferenced) {
        m_ownerReferenced = false;
        m_owner->Release();
    }
    m_owner = nullptr;

    IStream* stream = nullptr;
    // An interface pointer may not be carried raw into another apartment: it is packed into a
    // stream here and unpacked by ReleaseThreadProc. A missing container takes the same error path
    // with E_POINTER.
    HRESULT hr = container ? CoMarshalInterThreadInterfaceInStream(uuidof<IDtmEvents>(), container, &stream) : E_POINTER;
    // Throwing from here on leaves the result of _PrepareToRelease false although the DTM is
    // already terminated. A repeated call then finds no implementation and answers true.
    if (hr != S_OK)
        throw CBaseException(location, kComWrapperException, CConversions::from_long(hr));
    auto* record = new ReleaseThreadRecord;
    record->events = stream;
    record->systemTag = systemTag;
    // The thread runs this module's code after the frame may have let go of
    // the DTM: it pins the module (found by an address inside it, never by
    // a name that another module could carry).
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ReleaseThreadProc), &record->module)) {
        // Read at once, because the clean-up calls below may overwrite the thread's last error.
        DWORD error = GetLastError();
        stream->Release();
        delete record;
        throw CBaseException(location, L"::GetModuleHandleEx", error);
    }
    std::uintptr_t thread = _beginthreadex(nullptr, 0, &ReleaseThreadProc, record, 0, nullptr);
    // The thread never started, so the module reference, the stream and the record still belong to
    // this method. After a successful start they belong to the thread.
    if (!thread) {
        FreeLibrary(record->module);
        stream->Release();
        delete record;
        throw CBaseException(location, kCannotCreateThread, L"");
    }
    // Closing the handle does not stop the thread; nobody waits for it.
    CloseHandle(reinterpret_cast<HANDLE>(thread));
}

CComPtr<IUnknown> CDTMBase::OnCreateChannelCollection()
{
    CComPtr<IChannelCollection> collection;
    {
        CComPtr<IUnknown> dictionary;
        // Creating, running and querying the object may each fail. In all three cases the
        // collection stays null and the one check below reports it.
        if (SUCCEEDED(CoCreateInstance(CLSID_ChannelDictionary, nullptr, CLSCTX_ALL, uuidof<IUnknown>(),
                                       reinterpret_cast<void**>(&dictionary))) &&
            SUCCEEDED(OleRun(dictionary)))
            dictionary->QueryInterface(uuidof<IChannelCollection>(), reinterpret_cast<void**>(&collection));
    }
    if (!collection)
        throw CBaseException(ZEL_LOCATION(), kCannotCreateComObject, L"CChannelDictionary");
    // Takes a reference of its own before the local pointer gives up its one.
    return CComPtr<IUnknown>(collection.p);
}

// --- IDtm ------------------------------------------------------------------------------------

HRESULT CDTMBase::_Environment(BSTR systemTag, CComPtr<IFdtContainer> container, VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), IN_IDtm_Environment, [&] {
        // Tag and container are stored before the language check, so they are in place when that
        // failure is signalled.
        Impl()->SetSystemTag(Copy(systemTag));
        Impl()->SetContainer(container);
        // Without its texts the DTM would show keys in their place: it
        // says why and does not take part.
        if (m_languageFailure.length()) {
            // Leaves the result false and the state unchanged; the schemas are not loaded either.
            SignalError(m_languageFailure);
            return;
        }
        LoadFrameSchemas();
        // A new DTM moves from NEW_CREATED to NEW_ENABLED and still needs its device type through
        // _InitNew. In other states, such as EXISTING_CREATED after _Load, it goes straight to
        // RUNNING.
        SetState(GetState() == DTM_STATE_NEW_CREATED ? DTM_STATE_NEW_ENABLED : DTM_STATE_RUNNING, false, Empty());
        *result = VARIANT_TRUE;
    });
}

HRESULT CDTMBase::_InitNew(BSTR deviceType, VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), IN_IDtm_InitNew, [&] {
        CDeviceType type(Copy(deviceType), this);
        if (CallbackAcceptDeviceType(type)) {
            // The hook receives the type by reference before it is stored, so whatever it changes
            // there is kept. The state follows once the hook has returned without throwing.
            CallbackInitialize(type);
            Impl()->SetDeviceType(type);
            SetState(DTM_STATE_RUNNING, false, Empty());
            GetPersistenceManager()->Publish(false, true);
            *result = VARIANT_TRUE;
        } else {
            // Built for its description and not thrown: the refusal is signalled to the frame, the
            // result stays false and the state does not change.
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
        // Communication and state are set before the hook runs, so it can already work with them.
        // If it refuses or throws, both are taken back below.
        Impl()->SetCommunication(communication);
        SetState(DTM_STATE_COMMUNICATION_SET, false, Empty());
        bool prepared = false;
        try {
            // Has a handler of its own: an exception that travelled on to Answer would skip the
            // rollback.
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
        // The communication is dropped after the hook agrees. A refusal leaves pointer and state
        // as they were and answers false.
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
        // Thrown so that Answer logs the reason; the frame sees just the false result.
        if (IsBusy())
            throw CBaseException(ZEL_LOCATION(), kDTMBusy, L"");
        bool completesLater = false;
        if (CallbackShutdown(completesLater)) {
            // If the hook finishes later, the DTM itself has to call
            // SignalPreparedToReleaseCommunication then. The answer is true in both cases, as the
            // shutdown has been accepted.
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
            // Looked at after the hook, so controls that it has unregistered no longer stand in
            // the way. One that remains refuses the deletion.
            if (GetUIManager()->HasRegisteredControls())
                throw CBaseException(ZEL_LOCATION(), kDTMHasOpenViews, L"");
            SetState(DTM_STATE_DESTROYED, false, Empty());
            *result = VARIANT_TRUE;
        }
    });
}

HRESULT CDTMBase::_PrepareToRelease(VARIANT_BOOL* result)
{
    // Uses the form without a condition, because a missing implementation is a valid case here and
    // the check would throw on it. The condition follows after that test.
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), [&] {
        // A DTM that is terminated already may be released at once.
        if (!m_impl) {
            *result = VARIANT_TRUE;
            return;
        }
        Impl()->VerifyCondition(IN_IDtm_PrepareToRelease);
        if (IsBusy())
            throw CBaseException(ZEL_LOCATION(), kDTMBusy, L"");
        if (CallbackPrepareToRelease()) {
            GetUIManager()->Shutdown();
            // Comes before the change to ZOMBIE: PublishIfConfigured looks at the state and would
            // do nothing afterwards.
            PublishIfConfigured();
            SetState(DTM_STATE_ZOMBIE, false, Empty());
            CLogger::GetInstance()->Log(5, GetTag(), ZEL_LOCATION(), L"DTM is in zombie state", Empty());
            // The implementation, and with an immediate announcement perhaps more, can be gone
            // after any of these branches, so nothing but the caller's result is touched after
            // them.
            if (m_releaseStrategy == RELEASE_DECOUPLED)
                PostDecoupledMessage();
            else if (m_releaseStrategy == RELEASE_WORKER_THREAD)
                RunPreparedToReleaseStrategyThread();
            else
                SignalPreparedToRelease();
            *result = VARIANT_TRUE;
        }
    });
}

HRESULT CDTMBase::_SetLanguage(LONG languageId, VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), IN_IDtm_SetLanguage, [&] {
        _bstr_t language = CConversions::from_long(languageId);
        // The language already in force is answered with true, without calling the hook or
        // signalling.
        if (language.str() != GetLanguage().str()) {
            // Hook, stored language and signal follow in this order: if the hook throws, the old
            // language stays recorded and the frame is not told to read the functions again.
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
            // A first validation failure is not final. The version extender's filter changes the
            // text in place and the result is validated again; a second failure goes to the guard
            // and is logged, while the filtered text is still handed out. The parameter and
            // information documents take the same path.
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
        // Exactly VARIANT_TRUE enables dialogs; any other value, 1 included, disables them.
        CanOpenPrivateDialog(enabled == VARIANT_TRUE);
        *result = VARIANT_TRUE;
    });
}

// --- persistence ----------------------------------------------------------------------------

HRESULT CDTMBase::_GetClassID(CLSID* classId)
{
    return Attempt(ZEL_LOCATION(), classId != nullptr, E_FAIL, [&] { *classId = CallbackGetClassID(); });
}

HRESULT CDTMBase::_IsDirty()
{
    // A failure reads as S_FALSE, the answer for unchanged data.
    return Attempt(ZEL_LOCATION(), true, S_FALSE, [&] { return GetPersistenceManager()->IsDirty() ? S_OK : S_FALSE; });
}

HRESULT CDTMBase::_Load(IStream* stream)
{
    const _bstr_t location = ZEL_LOCATION();
    return Attempt(
        location, true, E_FAIL,
        [&] {
            Impl()->VerifyCondition(IN_IPersistXXX_Load);
            // The state changes after the data has been read, so a refused data set leaves the DTM
            // in its previous state.
            GetPersistenceManager()->Load(stream);
            SetState(DTM_STATE_EXISTING_CREATED, false, Empty());
        },
        [&] {
            // The frame learns why the data set was refused, through the
            // thread's error object.
            const CBaseException failure = ConvertCaughtException(location);
            _bstr_t text = failure.GetDescription();
            // Gives "description: message", or the description alone when there is no message, so
            // no colon is left dangling.
            if (failure.GetMessage().length() != 0)
                text += _bstr_t(L": ") + failure.GetMessage();
            platform::ReportError(GUID_NULL, text.str().c_str(), uuidof<IPersistStreamInit>(), E_FAIL);
        });
}

HRESULT CDTMBase::_Save(IStream* stream, BOOL clearDirty)
{
    return Attempt(ZEL_LOCATION(), true, E_FAIL, [&] {
        Impl()->VerifyCondition(IN_IPersistXXX_Save);
        // Any nonzero BOOL counts as true, not just 1.
        GetPersistenceManager()->Save(stream, clearDirty != FALSE);
    });
}

HRESULT CDTMBase::_GetSizeMax(ULARGE_INTEGER* size)
{
    return Attempt(ZEL_LOCATION(), size != nullptr, E_FAIL, [&] {
        // Cleared before asking, so the caller finds 0 if GetDataSize throws. The high half stays
        // 0.
        size->LowPart = 0;
        size->HighPart = 0;
        size->LowPart = GetPersistenceManager()->GetDataSize();
    });
}

HRESULT CDTMBase::_InitNew()
{
    return Attempt(ZEL_LOCATION(), true, E_FAIL, [&] {
        Impl()->VerifyCondition(IN_IPersistXXX_InitNew);
        // The start of a new data set: NEW_CREATED here, NEW_ENABLED in _Environment, and RUNNING
        // once the other _InitNew has accepted a device type.
        SetState(DTM_STATE_NEW_CREATED, false, Empty());
    });
}

// --- parameters -------------------------------------------------------------------------------

HRESULT CDTMBase::_GetParameters(BSTR parameterPath, BSTR* document)
{
    return AnswerDocument(ZEL_LOCATION(), document, IN_IDtmParameter, L"Returned parameter document", [&](_bstr_t& text) {
        text = Impl()->GetParameterDocument()->GetParameters();
        try {
            CXMLLoader::GetInstance()->Validate(Empty(), text, true);
        } catch (const CBaseException&) {
            Impl()->GetVersionExtender()->GetXMLTagFilter()->FilterParameterDocument(text);
            CXMLLoader::GetInstance()->Validate(ZEL_LOCATION(), text, true);
        }
    });
}

HRESULT CDTMBase::_SetParameters(BSTR parameterPath, BSTR document, VARIANT_BOOL* accepted)
{
    const _bstr_t location = ZEL_LOCATION();
    // The entry trace carries the offered document.
    CLogger::GetInstance()->Log(5, GetTag(), location, Copy(document), Empty());
    // Lives outside the guard, so the data set is unlocked after success and failure alike, and
    // after the failure has been reported.
    bool locked = false;
    const HRESULT hr = Guard(
        location, Entry::Quiet, accepted != nullptr,
        [&] {
            *accepted = VARIANT_FALSE;
            Impl()->VerifyCondition(IN_IDtmParameter);
            // Tested before anything is parsed or locked, so a refused user leaves nothing to
            // undo.
            if (Impl()->GetUserInfo()->GetUserLevel() == 0)
                throw CBaseException(location, kPermissionDenied, L"");
            CDTMParameterDocumentImpl parameters;
            parameters.Initialize(nullptr, Copy(document));
            // A refused lock is not an error: nothing is signalled and the answer stays false.
            if (GetPersistenceManager()->Lock()) {
                locked = true;
                // Loads the document once more with validation and checks its namespace, so that a
                // document refused there never reaches the hook.
                IXMLDOMDocument2Ptr loaded = CXMLLoader::GetInstance()->LoadFromString(Copy(document), true, CFdtCommonNamespaceManager::Instance());
                CXMLLoader::GetInstance()->CheckNamespace(loaded, L"x-schema:DTMParameterSchema.xml");
                // The answer is the DTM's, and it is given only once the changed
                // data set has been handed on.
                if (CallbackReadParameters(parameters)) {
                    // Marked as modified before publishing, so what is handed on already carries
                    // the new data set state.
                    SetDataSetState(DATASET_STATE_VALID_MODIFIED);
                    GetPersistenceManager()->Publish(true, false);
                    *accepted = VARIANT_TRUE;
                }
            }
            return S_OK;
        },
        [&] {
            const CBaseException error = ConvertCaughtException(location);
            // Missing if the call came before Initialize or after Terminate; then there is nothing
            // to signal through and the failure is just logged.
            if (m_impl) {
                // Two messages go out: first the particular cause, then the general one that the
                // document was not accepted.
                m_impl->SignalError(error.GetDescription());
                m_impl->SignalError(CBaseException(Empty(), kParameterDocumentNotAccepted, Empty()).GetDescription());
            }
            LogFailure(error, FailureLog::DescriptionFirst);
            return S_OK;
        });
    if (locked) {
        // The guard has ended here, so an exception from Unlock would otherwise reach the caller.
        try {
            GetPersistenceManager()->Unlock();
        }
        DTM_CATCH_ALL
    }
    return hr;
}

void CDTMBase::LockPublishUnlockSequence()
{
    bool locked = false;
    try {
        // If the lock is refused, nothing is published and no error is raised.
        if (GetPersistenceManager()->Lock()) {
            locked = true;
            GetPersistenceManager()->Publish(true, false);
        }
    } catch (...) {
        const _bstr_t location = ZEL_LOCATION();
        LogCaughtException(location, location);
    }
    // Unlocks after a failed Publish as well, and leaves a lock that was not obtained here alone.
    // An exception from Unlock goes on to the caller.
    if (locked)
        GetPersistenceManager()->Unlock();
}

void CDTMBase::PublishIfConfigured()
{
    // Other states are passed over, COMMUNICATION_SET among them.
    if (GetState() == DTM_STATE_CONFIGURED)
        LockPublishUnlockSequence();
}

// --- information --------------------------------------------------------------------------------

_bstr_t CDTMBase::BuildInformationXml()
{
    // Finished XML from the DTM wins. If there is none, a document is filled with the DTM's status
    // and then by the second hook.
    _bstr_t text = CallbackGetInformationXml();
    if (text.length() == 0) {
        CDTMInformationDocumentImpl document;
        document.SetDtmStatus(this);
        CallbackGetInformation(document);
        text = document.GetXML();
    }
    // Stores the text as built; a filter that _GetInformation applies later changes its own copy.
    Impl()->SetInformationXml(text);
    return text;
}

HRESULT CDTMBase::_GetInformation(BSTR informationPath, BSTR* document)
{
    return AnswerDocument(ZEL_LOCATION(), document, IN_IDtmInformation, L"Returned information XML", [&](_bstr_t& text) {
        text = BuildInformationXml();
        try {
            CXMLLoader::GetInstance()->Validate(Empty(), text, true);
        } catch (const CBaseException&) {
            Impl()->GetVersionExtender()->GetXMLTagFilter()->FilterInformationDocument(text);
            CXMLLoader::GetInstance()->Validate(ZEL_LOCATION(), text, true);
        }
    });
}

HRESULT CDTMBase::_GetActiveXGuid(BSTR functionCall, BSTR* classId)
{
    return AnswerText(ZEL_LOCATION(), classId, IN_IDtmActiveXInformation, [&](_bstr_t& answer) {
        // A failed lookup is logged and answered with S_OK and an empty BSTR, so callers must test
        // the text.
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
    // A failure in the hook is logged but not passed back: the notification answers S_OK
    // regardless.
    return Attempt(ZEL_LOCATION(), true, S_OK, [&] { CallbackOnChildParameterChanged(Copy(text)); });
}

HRESULT CDTMBase::_OnParameterChanged(BSTR, BSTR)
{
    EntryTrace(ZEL_LOCATION());
    return S_OK;
}

HRESULT CDTMBase::_OnLockDataSet(BSTR, BSTR)
{
    // Records that the lock is held elsewhere; _OnUnlockDataSet takes the mark back.
    return Attempt(ZEL_LOCATION(), true, S_OK, [&] { GetPersistenceManager()->SetForeignLock(true); });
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
    return Attempt(ZEL_LOCATION(), true, S_OK, [&] { GetUIManager()->PostCloseRequest(Copy(invokeId)); });
}

HRESULT CDTMBase::_TranslateText(BSTR key, BSTR* text)
{
    // The controls translate every text they show: no entry trace.
    return AnswerText(ZEL_LOCATION(), Entry::Quiet, text, nullptr, [&](_bstr_t& translated) { translated = TranslateKey(Copy(key)); });
}

HRESULT CDTMBase::_LockDataSet(VARIANT_BOOL* locked)
{
    // A refused lock and an exception look alike to the caller: both give VARIANT_FALSE.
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
    // No state condition applies, and the text comes from a hook instead of the implementation, so
    // this works before Initialize too.
    return AnswerText(ZEL_LOCATION(), versionInfo, [&](_bstr_t& text) {
        text = GetVersionInfo();
    });
}

HRESULT CDTMBase::_GetDTMInfo(BSTR* dtmInfo)
{
    // Serves twice: as the document that the attributes are added to, and as the answer after a
    // failure.
    const _bstr_t emptyInfo(L"<DTMInfo/>");
    _bstr_t answer;
    const HRESULT hr = Reported(ZEL_LOCATION(), Entry::Traced, dtmInfo != nullptr, FailureLog::DescriptionFirst, [&] {
        // The values are collected before the document is created, so a missing implementation
        // ends the work before any XML is built.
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
    });
    // A failing HRESULT still comes with the bare element. The pointer is tested again because
    // Guard returns, rather than throws, for null.
    if (dtmInfo)
        *dtmInfo = NewBSTR(SUCCEEDED(hr) ? answer : emptyInfo);
    return hr;
}

HRESULT CDTMBase::_GetItem(BSTR itemId, VARIANT* value)
{
    return Reported(ZEL_LOCATION(), Entry::Quiet, value != nullptr, FailureLog::DescriptionFirst, [&] {
        // A hook that does not know the item can leave this empty, and the caller then gets an
        // empty variant with S_OK. Detach passes the content on, so the destructor does not free
        // it.
        _variant_t item;
        CallbackGetItem(Copy(itemId), item);
        *value = item.Detach();
    });
}

HRESULT CDTMBase::_SetItem(BSTR itemId, VARIANT value, VARIANT_BOOL* accepted)
{
    return Reported(ZEL_LOCATION(), Entry::Quiet, accepted != nullptr, FailureLog::DescriptionFirst, [&] {
        *accepted = VARIANT_FALSE;
        // The hook sees a wrapped copy; the caller's VARIANT stays the caller's to clear.
        if (CallbackSetItem(Copy(itemId), _variant_t(value)))
            *accepted = VARIANT_TRUE;
    });
}

HRESULT CDTMBase::_RegisterActiveXControl(BSTR identity, BSTR closeKey, IDtmActiveXControl* control, VARIANT_BOOL lockDataSet,
                                          VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), [&] {
        GetUIManager()->RegisterControl(Copy(identity), Copy(closeKey), control);
        // A control whose lock is refused stays registered and hears the
        // page's values and states; the result tells it that it holds no
        // lock (it works read-only and unregisters without unlocking).
        // Unregistering it here would take, by its close key, whichever
        // control registered first under that key.
        const bool ok = lockDataSet != VARIANT_TRUE || GetPersistenceManager()->Lock();
        if (ok)
            *result = VARIANT_TRUE;
    });
}

HRESULT CDTMBase::_UnregisterActiveXControl(BSTR closeKey, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* result)
{
    return Answer(ZEL_LOCATION(), result, VARIANT_BOOL(VARIANT_FALSE), [&] {
        GetUIManager()->UnregisterControl(Copy(closeKey));
        // Unlocks if the control says that it holds the lock; one registered without it must pass
        // a false value, or it would ask to unlock what it never obtained.
        if (unlockDataSet == VARIANT_TRUE)
            GetPersistenceManager()->Unlock();
        *result = VARIANT_TRUE;
    });
}

void CDTMBase::OnDecoupledMessage(UINT message, const _bstr_t& invokeId)
{
    // A message may arrive after Terminate, when there is nothing left to close, and is then
    // dropped.
    if (message != CMessageDecoupler::kDecoupledCallMessage || !m_impl)
        return;
    // Passes false for decoupled, because this call already comes from the decoupler.
    m_impl->CloseActiveXRequest(invokeId, false);
}

// --- services handed to the implementation -------------------------------------------------------

void CDTMBase::SignalParameterChanged() { Impl()->SignalParameterChanged(); }
// Like the forwarding calls around it, this throws 528 without an implementation, and the
// exception reaches the DTM's own code when no guarded entry point lies in between.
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
// Asks the hook and not the implementation, so log entries can be written before Initialize and
// after Terminate.
_bstr_t CDTMBase::GetTag() { return CallbackGetTag(); }
// Answers with empty text where the other forwarding calls would throw.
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
    // No object means no channel: null is returned instead of an exception, so callers have to
    // test the result.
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
    const _bstr_t location = ZEL_LOCATION();
    // Uses Guard directly, because a failure must also take back an interface that was already
    // handed out.
    return Guard(location, Entry::Traced, channels != nullptr,
                 [&] {
                     *channels = nullptr;
                     Impl()->VerifyCondition(IN_IDtmChannel);
                     CComPtr<IUnknown> collection = Impl()->GetChannelCollection();
                     // QueryInterface counts the reference for the caller. Without a collection
                     // the result stays null and the call still returns S_OK.
                     if (collection)
                         collection->QueryInterface(uuidof<IChannelCollection>(), reinterpret_cast<void**>(channels));
                     return S_OK;
                 },
                 [&] {
                     // The frame gets no collection, and no error object.
                     LogFailure(ConvertCaughtException(location), FailureLog::MessageFirst);
                     // The work sets the pointer to null before anything in it can throw, so it
                     // may be read here.
                     if (*channels) {
                         (*channels)->Release();
                         *channels = nullptr;
                     }
                     return S_OK;
                 });
}

// An entry's text of the linked-DTM list: nothing is handed out after a
// failure.
template <class Read>
HRESULT CDTMBase::LinkedEntryText(const _bstr_t& location, BSTR* out, Read&& read)
{
    // The result is null before the read starts and a BSTR is allocated once the read has
    // succeeded. A failure therefore gives null with an error code, where AnswerText would give a
    // BSTR with S_OK.
    return Reported(location, Entry::Traced, out != nullptr, FailureLog::MessageFirst, [&] {
        *out = nullptr;
        *out = NewBSTR(read());
    });
}

HRESULT CDTMBase::_Refresh(BSTR selection, BSTR busCategory)
{
    return Reported(ZEL_LOCATION(), Entry::Traced, true, FailureLog::MessageFirst, [&] {
        // The list is refreshed for this DTM's own system tag, and both filter texts are copied,
        // so the caller keeps its BSTRs.
        Impl()->GetLinkedDTMList()->Refresh(GetSystemTag(), _bstr_t(selection, true), _bstr_t(busCategory, true));
    });
}

HRESULT CDTMBase::_Clear()
{
    return Reported(ZEL_LOCATION(), Entry::Traced, true, FailureLog::MessageFirst, [&] { Impl()->GetLinkedDTMList()->Clear(); });
}

HRESULT CDTMBase::_GetTag(LONG index, BSTR* tag)
{
    // The index is passed on unchecked; an exception that GetAt throws for it comes back as the
    // failure code.
    return LinkedEntryText(ZEL_LOCATION(), tag, [&] { return Impl()->GetLinkedDTMList()->GetAt(index)->GetTag(); });
}

HRESULT CDTMBase::_GetName(LONG index, BSTR* name)
{
    return LinkedEntryText(ZEL_LOCATION(), name, [&] { return Impl()->GetLinkedDTMList()->GetAt(index)->GetDeviceTypeName(); });
}

HRESULT CDTMBase::_GetBusInformation(LONG index, BSTR* busInformation)
{
    return LinkedEntryText(ZEL_LOCATION(), busInformation, [&] { return Impl()->GetLinkedDTMList()->GetAt(index)->GetBusInformation(); });
}

HRESULT CDTMBase::_SetBusInformation(LONG index, BSTR busInformation)
{
    return Reported(ZEL_LOCATION(), Entry::Traced, true, FailureLog::MessageFirst,
                    [&] { Impl()->GetLinkedDTMList()->GetAt(index)->SetBusInformation(_bstr_t(busInformation, true)); });
}

HRESULT CDTMBase::_GetCount(LONG* count)
{
    // A terminated DTM has no linked DTMs.
    return Answer(ZEL_LOCATION(), count, LONG(0), [&] { *count = m_impl ? m_impl->GetLinkedDTMList()->GetCount() : 0; });
}

// --- the hooks' defaults ------------------------------------------------------------------------

void CDTMBase::CallbackSetLanguage(const _bstr_t&) {}
// A DTM has to override this one: with the default, _InitNew refuses each device type and a new
// data set never reaches RUNNING.
bool CDTMBase::CallbackAcceptDeviceType(CDeviceType&) { return false; }
_bstr_t CDTMBase::CallbackGetVersionInfo() { return Empty(); }
void CDTMBase::CallbackGetInformation(CDTMInformationDocumentImpl&) {}
// Empty text makes BuildInformationXml assemble the document through CallbackGetInformation.
_bstr_t CDTMBase::CallbackGetInformationXml() { return Empty(); }
GUID CDTMBase::CallbackGetClassID() { return GUID_NULL; }
void CDTMBase::CallbackConfigureLogger() {}
void CDTMBase::CallbackInitialize(CDeviceType&) {}
// Also appears in log entries written while the base destructor runs, when the concrete DTM's own
// tag is out of reach.
_bstr_t CDTMBase::CallbackGetTag() { return L"_tag_not_available"; }
bool CDTMBase::CallbackPrepareComm() { return true; }
// Leaves the flag as the caller set it, which is false, so the release of communication is
// announced at once.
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
// Declines the document: _SetParameters then answers false without an error message and publishes
// nothing.
bool CDTMBase::CallbackReadParameters(CDTMParameterDocumentImpl&) { return false; }
void CDTMBase::CallbackReserved1(LONG, LONG, LONG) {}
void CDTMBase::CallbackStatusChanged(LONG) {}
void CDTMBase::CallbackExtendFunctions(IXMLDOMDocument2Ptr functions, LONG) { functions = nullptr; }
void CDTMBase::CallbackGetItem(const _bstr_t&, _variant_t&) {}
// Accepts the item without storing it, so _SetItem answers true by default.
bool CDTMBase::CallbackSetItem(const _bstr_t&, const _variant_t&) { return true; }
void CDTMBase::CallbackOnChildParameterChanged(const _bstr_t&) {}
bool CDTMBase::CallbackReserved2(LONG) { return true; }
bool CDTMBase::CallbackReserved3(LONG) { return true; }
_bstr_t CDTMBase::CallbackReserved4(LONG, LONG) { return Empty(); }
