/*
 * Ties a DTM to the frame application that hosts it: it wires up the helper managers, keeps the
 * DTM's state, and carries requests and events to the frame. Initialize must come before normal
 * use and Terminate must pair with it, because both move a counter shared by the whole module. The
 * frame's container and communication interfaces are kept only as cookies and fetched again for
 * each use. Requests first pass VerifyCondition, then look for the needed interface, then make the
 * call. Topology edits throw when they fail, while events and most other requests log or report
 * false, null or empty text.
 */
#include "DTMBaseImpl.h"

#include "AutoLock.h"
#include "BaseException.h"
#include "ChannelFactory.h"
#include "ConditionRefusal.h"
#include "Conversions.h"
#include "ExceptionLogging.h"
#include "FdtCommonNamespaceManager.h"
#include "FdtEnumTexts.h"
#include "FdtVersionExtender_1_2.h"
#include "FdtVersionExtender_1_2_1.h"
#include "FileUtilities.h"
#include "GIT.h"
#include "IDTMBaseAccess.h"
#include "IDTMBaseCallback.h"
#include "IDTMBaseCustomization.h"
#include "InvokeDecoupler.h"
#include "LanguageSupport.h"
#include "Logger.h"
#include "MessageDecoupler.h"
#include "Query.h"
#include "StringUtilities.h"
#include "XMLLoader.h"
#include "XmlNodeValueEnumerator.h"

#include "platform/com/activation.h"
#include "platform/fdt/fdt.h"
#include "platform/kernel/clock.h"

namespace {


// These codes travel in CBaseException. This one is thrown where m_callback or m_versionExtender
// is needed but not set.
constexpr WORD kClassNotInitialized = 528;
constexpr WORD kCannotCreateComObject = 534;
constexpr WORD kInterfaceNotSupported = 540;
constexpr WORD kChannelNotFound = 582;
// Covers both a failed call and a call that succeeded but brought back a refusal or no system tag.
constexpr WORD kFrameRefused = 583;

constexpr LONG kDTMInfoNotification = 1;
constexpr LONG kExplorerNotification = 3;
// Shortest gap between two repeated activity notifications. Starts and stops are not held back by
// it.
constexpr DWORD kActivityNotificationMilliseconds = 100;

// Shared by every DTM of the module; DTMs of one module may initialise and
// terminate on different threads.
std::atomic<LONG> g_initializations{0};
// Goes up when GetDTMForSystemTag hands out a DTM and down when the frame confirms its release, so
// zero means that nothing is still borrowed.
std::atomic<LONG> g_systemTagDTMs{0};

// Gives the text form that the DTMInfo attributes carry for a boolean.
_bstr_t Flag(bool value) { return value ? _bstr_t(L"1") : _bstr_t(L"0"); }

// Adopts the BSTR without copying it, so the returned _bstr_t frees it and the caller must not
// call SysFreeString. A null BSTR gives a string of length zero, which lets callers wrap an out
// parameter before they look at the HRESULT.
_bstr_t Take(BSTR text) { return _bstr_t(text, false); }

// The frame may hold the DTM's channels longer than the DTM lives: each
// lets go of the DTM before it goes.
void DetachChannels(IUnknown* collection)
{
    // Runs late in Terminate, so an exception must not escape and stop the rest of the shutdown.
    // It does end the loop, whereas an item that merely cannot be fetched is skipped.
    try {
        CComPtr<IChannelCollection> items = Query<IChannelCollection>(collection);
        LONG count = 0;
        if (!items || FAILED(items->get_Count(&count)))
            return;
        // The collection counts from one: with a count of 3 the indexes are 1, 2 and 3. The LONG
        // variant selects by position, while FindChannelByName passes a string to select by name.
        for (LONG i = 1; i <= count; ++i) {
            CComPtr<IFdtChannel> channel;
            if (SUCCEEDED(items->get_Item(_variant_t(i), &channel)) && channel)
                DetachChannelObject(channel);
        }
    } catch (...) {
    }
}

} // namespace

// Identifies the control that ExplorerView notifies through m_uiManager.
const wchar_t* const CDTMBaseImpl::kExplorerViewKey = L"OrvandUI.ExplorerView";

// A topology scan without entries. SignalScanResponse sends it to a 1.2 frame in place of a
// response that the frame has no interface for.
const wchar_t* const CDTMBaseImpl::kEmptyTopologyScan =
    L"<?xml version='1.0'?>\t\t\t\t\t\t\t\t<TopologyScan xmlns='x-schema:DTMTopologyScanSchema.xml' "
    L"xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\t\t\t\t\t\t\t\t"
    L"</TopologyScan>";

// Module-wide figures, not those of one DTM. Other threads may change them right after the read,
// so they suit diagnostics better than decisions.
LONG CDTMBaseImpl::GetInitializationCount() { return g_initializations.load(); }
LONG CDTMBaseImpl::GetSystemTagDTMCount() { return g_systemTagDTMs.load(); }

// Only sets defaults. The managers are not connected, and m_versionExtender stays empty, until
// Initialize runs.
CDTMBaseImpl::CDTMBaseImpl()
    : m_containerCookie(0),
      m_communicationCookie(0),
      m_callback(nullptr),
      m_customization(nullptr),
      m_privateDialogEnabled(false),
      m_busy(false),
      m_dataSetState(DATASET_STATE_DEFAULT),
      m_communicating(false),
      m_modifiedInDevice(false),
      m_decoupler(nullptr),
      m_lastActivityTick(0),
      m_statusChangeSwitches{},
      m_initialized(false)
{
}

// Revokes whatever registrations are left if Terminate did not run; after Terminate both cookies
// are already zero. The log call reaches m_callback through GetTag, and nothing here clears that
// pointer, so the callback must still be usable at this point.
CDTMBaseImpl::~CDTMBaseImpl()
{
    CLogger::GetInstance()->Log(5, GetTag(), ZEL_LOCATION(), L"", L"");
    CGIT::GetInstance().RevokeInterface(m_containerCookie);
    m_containerCookie = 0;
    CGIT::GetInstance().RevokeInterface(m_communicationCookie);
    m_communicationCookie = 0;
}


// Three log levels are used: 5 for the normal course of events, 2 for warnings and 1 for failed
// calls into the frame.
void CDTMBaseImpl::Trace(const _bstr_t& location, const _bstr_t& message, const _bstr_t& details)
{
    CLogger::GetInstance()->Log(5, GetTag(), location, message, details);
}

void CDTMBaseImpl::Warn(const _bstr_t& location, const _bstr_t& message, const _bstr_t& details)
{
    CLogger::GetInstance()->Log(2, GetTag(), location, message, details);
}

// The HRESULT goes into the details field as a number, so the message text stays the same for each
// kind of failure.
void CDTMBaseImpl::LogFrameFailure(const _bstr_t& location, const wchar_t* text, HRESULT hr)
{
    CLogger::GetInstance()->Log(1, GetTag(), location, text, CConversions::from_long(hr));
}

// --- life cycle ----------------------------------------------------------------

void CDTMBaseImpl::Initialize(IDTMBaseCallback* callback, IDTMBaseCustomization* customization, HMODULE module,
                              CMessageDecoupler* decoupler)
{
    // The count and the flag are set before anything that can throw. If SelfRegistration fails
    // below, Terminate therefore still finds m_initialized set and takes this DTM out of the count
    // again. Calling Initialize twice would count twice, while Terminate counts down once.
    ++g_initializations;
    m_initialized = true;
    // Set before the managers are connected, since several of them receive these pointers, and
    // because GetTag needs the callback for the log entries written during registration.
    m_callback = callback;
    m_customization = customization;
    m_decoupler = decoupler;
    m_linkedDTMs.SetContainerServices(this);
    // Comes before the channel collection is requested, so the ChannelDictionary class can already
    // be created when the customization wants to use it.
    SelfRegistration(module);
    if (m_customization) {
        // The customization decides which collection is used. Returning null leaves the DTM
        // without one, and FindChannelByName then fails with E_POINTER.
        CComPtr<IUnknown> collection = m_customization->OnCreateChannelCollection();
        if (collection != m_channelCollection)
            m_channelCollection = collection;
    }
    // The adapter keeps a pointer to m_deviceType, so that member has to be changed in place.
    // SetDeviceType does so by copying into it.
    m_persistenceAdapter.Connect(this, &m_deviceType);
    m_persistenceManager.Initialize(this, this, this, m_callback, &m_persistenceAdapter);
    // The cast yields null when there is no callback, or when the callback's object does not also
    // implement IDTMBaseAccess.
    m_parameterDocument.Initialize(dynamic_cast<IDTMBaseAccess*>(m_callback), L"");
    m_functionManager.Initialize(this, this, &m_uiManager, m_callback);
    m_uiManager.Initialize(this, this);
    m_onlineStateObserver.Initialize(m_stateMachine.GetStateTracker(), this, this, &m_uiManager);
    // Version 1.2 applies until SetFdtVersion chooses otherwise.
    m_versionExtender = std::make_unique<CFdtVersionExtender_1_2>(this);
}

// Makes sure the channel dictionary can be created. It first tries to create one and ask it for
// IChannelCollection; if that works, nothing is registered. Otherwise it loads the satellite
// library and calls its DllRegisterServer. A null module skips the whole check, including the
// exception at the end.
void CDTMBaseImpl::SelfRegistration(HMODULE module)
{
    if (!module)
        return;
    {
        // The inner scope releases the trial object before the library is loaded and registered.
        CComPtr<IUnknown> dictionary;
        // Creation alone is not taken as proof: the object must also run and offer
        // IChannelCollection, otherwise registration is attempted.
        if (SUCCEEDED(CoCreateInstance(CLSID_ChannelDictionary, nullptr, CLSCTX_ALL, uuidof<IUnknown>(),
                                       reinterpret_cast<void**>(&dictionary))) &&
            SUCCEEDED(OleRun(dictionary))) {
            CComPtr<IChannelCollection> collection;
            if (SUCCEEDED(dictionary->QueryInterface(uuidof<IChannelCollection>(), reinterpret_cast<void**>(&collection))))
                return;
        }
    }
    // Starts as a failure, so a library that is not there, one without the export, and an
    // exception on the way all end in the throw below.
    HRESULT result = E_FAIL;
    try {
        // Only the copy installed beside this DTM's own module: a library of
        // that name found on a search path or in a system folder could be
        // anybody's, and registering it would run its code.
        _bstr_t path = CombinePath(GetModuleFolder(module), platform::kSatelliteModuleName);
        if (HMODULE library = LoadLibraryW(path)) {
            auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(library, "DllRegisterServer"));
            if (registerServer)
                result = registerServer();
            // Registration outlasts the loaded library, so it need not stay in memory; COM loads
            // it again when an object is created.
            FreeLibrary(library);
        } else {
            Warn(ZEL_LOCATION(), L"The satellite server is not installed beside the DTM", path);
        }
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
    // Stands outside the try block, because the catch above would otherwise log this exception and
    // swallow it.
    if (FAILED(result))
        throw CBaseException(ZEL_LOCATION(), kCannotCreateComObject, L"");
}

// Undoes Initialize. The order matters: whatever still needs the frame runs before
// SetContainer(nullptr), since GetFdtContainer returns null from then on and later events are
// dropped. The module-wide caches go only with the last DTM, and the channels are detached at the
// end.
void CDTMBaseImpl::Terminate()
{
    Trace(ZEL_LOCATION());
    // The observer works on the state tracker, so it is shut down before the tracker's triggers
    // are removed further down.
    m_onlineStateObserver.Terminate();
    // The frame hears of a data-set lock the DTM still holds before its
    // container goes.
    m_persistenceManager.GiveBackLock();
    SetContainer(nullptr);
    SetCommunication(nullptr);
    m_stateMachine.GetStateTracker()->RemoveAllTriggers();
    if (m_initialized) {
        // Cleared at once, so a second Terminate only logs a warning and does not lower the count
        // for another DTM.
        m_initialized = false;
        // Decrement and test are one atomic step. When two DTMs terminate at the same time with a
        // count of 2, one sees 1 and the other 0, so the shared clean-up runs once.
        if (--g_initializations == 0) {
            // The module's last DTM: nothing of the module may still run on a
            // decoupled thread once it is gone.
            CInvokeDecoupler::WaitForAll();
            CXMLLoader::GetInstance()->ReleaseSchemaCache();
            CLanguageSupport::GetInstance()->Clear();
        }
    } else {
        Warn(ZEL_LOCATION(), L"Imbalance between Initialize and Terminate detected!");
    }
    if (g_systemTagDTMs.load() != 0)
        Warn(ZEL_LOCATION(), L"Imbalance between GetDTMForSystemTag and ReleaseDTMForSystemTag detected!");
    // Needs the collection to reach the channels, so the reference is dropped only afterwards.
    DetachChannels(m_channelCollection);
    m_channelCollection = nullptr;
}

// A failure to load the XML reaches the caller, converted to an exception that carries this
// location.
void CDTMBaseImpl::SetUserInfo(const _bstr_t& userInformation)
{
    try {
        m_userInfo.LoadFromXML(userInformation);
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

// Copies the content into m_deviceType and leaves the object itself in place, because the
// persistence adapter holds its address.
void CDTMBaseImpl::SetDeviceType(CDeviceType& deviceType)
{
    Trace(ZEL_LOCATION());
    deviceType.CopyTo(m_deviceType);
}

// Swaps the object that decides which outgoing calls are allowed. Asking for the current version
// changes nothing. A value other than 1.2 and 1.2.1 is logged and treated as 1.2.
void CDTMBaseImpl::SetFdtVersion(LONG version)
{
    if (m_versionExtender && m_versionExtender->GetFdtVersion() == version)
        return;
    // The old extender goes before the new one is built. Should construction throw, GetFdtVersion
    // reports 1.2 and the outgoing VerifyCondition throws kClassNotInitialized until a later call
    // succeeds.
    m_versionExtender.reset();
    if (version == FDT_VERSION_1_2_1) {
        m_versionExtender = std::make_unique<CFdtVersionExtender_1_2_1>(this);
    } else {
        if (version != FDT_VERSION_1_2)
            Warn(ZEL_LOCATION(), L"Unknown Fdt Version, fall back to 1.2");
        m_versionExtender = std::make_unique<CFdtVersionExtender_1_2>(this);
    }
    Trace(ZEL_LOCATION(), _bstr_t(L"Running in ") + FdtVersionToString(m_versionExtender->GetFdtVersion()));
}

// This tag names the DTM in most calls to the frame, so it has to be set before requests or events
// go out.
void CDTMBaseImpl::SetSystemTag(const _bstr_t& systemTag) { m_systemTag = systemTag; }

// Drops the earlier registration before making a new one, so at most one cookie is held. Passing
// null only drops it; m_xmlSchemaPath then keeps its last value.
void CDTMBaseImpl::SetContainer(IFdtContainer* container)
{
    if (m_containerCookie) {
        CGIT::GetInstance().RevokeInterface(m_containerCookie);
        m_containerCookie = 0;
    }
    if (container) {
        m_containerCookie = CGIT::GetInstance().RegisterInterface(container, uuidof<IFdtContainer>());
        // Starts as null, so if the frame sets nothing the schema path becomes empty instead of
        // holding a stray pointer.
        BSTR path = nullptr;
        container->GetXmlSchemaPath(&path);
        m_xmlSchemaPath = Take(path);
    }
}

// Works like SetContainer: the old cookie is revoked first, and null leaves the DTM without
// communication, so GetCommunication returns null.
void CDTMBaseImpl::SetCommunication(IFdtCommunication* communication)
{
    if (m_communicationCookie) {
        CGIT::GetInstance().RevokeInterface(m_communicationCookie);
        m_communicationCookie = 0;
    }
    if (communication)
        m_communicationCookie = CGIT::GetInstance().RegisterInterface(communication, uuidof<IFdtCommunication>());
}

// --- channels --------------------------------------------------------------------

CComPtr<IFdtChannel> CDTMBaseImpl::FindChannelByName(const _bstr_t& name)
{
    // The local reference keeps the collection alive during the lookup. The method never returns
    // null: a DTM without a collection raises E_POINTER, and a name that is not found raises
    // kChannelNotFound.
    CComPtr<IUnknown> collection = m_channelCollection;
    if (!collection)
        _com_issue_error(E_POINTER);
    if (CComPtr<IChannelCollection> items = Query<IChannelCollection>(collection)) {
        _variant_t index(_bstr_t(name.str()));
        CComPtr<IFdtChannel> channel;
        if (SUCCEEDED(items->get_Item(index, &channel)) && channel)
            return channel;
    }
    throw CBaseException(ZEL_LOCATION(), kChannelNotFound, L"");
}

void CDTMBaseImpl::AddChannel(const _bstr_t& name, IUnknown* channel)
{
    // Adding needs the administrative interface. A collection that does not offer it is left
    // unchanged, and the caller is not told.
    CComPtr<IChannelDictionaryAdmin> admin = Query<IChannelDictionaryAdmin>(m_channelCollection);
    if (!admin)
        return;
    // The channel gets its id before it enters the collection, so whoever finds it there finds it
    // already named. Channels without IChannelConfiguration are added all the same.
    if (CComPtr<IChannelConfiguration> configuration = Query<IChannelConfiguration>(channel))
        configuration->SetChannelId(name);
    admin->Add(name, channel);
}

void CDTMBaseImpl::ClearChannels()
{
    if (CComPtr<IChannelDictionaryAdmin> admin = Query<IChannelDictionaryAdmin>(m_channelCollection))
        admin->RemoveAll();
}

// --- status ----------------------------------------------------------------------

void CDTMBaseImpl::NotifyControls(const wchar_t* attribute, const _bstr_t& value)
{
    // Flag(true) for isCommunicating gives <DTMInfo isCommunicating='1' />. The value is inserted
    // as it stands, without escaping, so callers must pass text free of apostrophes and markup, as
    // flags and state names are.
    m_uiManager.NotifyAll(kDTMInfoNotification, _bstr_t(L"<DTMInfo ") + attribute + L"='" + value + L"' />");
}

// Setting the current state again does nothing, even with force. Otherwise the state machine
// decides on the change, and if it throws, the callback is not told.
void CDTMBaseImpl::SetState(EDTMState newState, bool force, const _bstr_t& reason)
{
    try {
        if (newState == m_stateMachine.GetState())
            return;
        m_stateMachine.SetState(newState, force, reason);
        // The callback comes after the change, so a GetState from inside it sees the new state.
        // Entry 1 of the switches turns this notification on.
        if (m_statusChangeSwitches[1] && m_callback)
            m_callback->CallbackStatusChanged(1);
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CDTMBaseImpl::SetDataSetState(EDataSetState state)
{
    try {
        // Compare and store happen under one lock, so of two threads setting the same new state
        // only one sees a change. The lock is released before the controls and the adapter are
        // called, which keeps foreign code from running while it is held.
        bool changed;
        {
            CAutoLock lock(m_lock);
            changed = m_dataSetState != state;
            m_dataSetState = state;
        }
        if (changed) {
            // Reads the state again instead of using the parameter, so if another thread has
            // changed it meanwhile the controls get the newer value.
            NotifyControls(L"dataSetState", DataSetStateToString(GetDataSetState()));
            m_persistenceAdapter.SetDirty();
        }
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CDTMBaseImpl::SetIsCommunicating(ECommunicationActivity activity)
{
    // Starts and stops are reported when the flag changes; activity is reported at most once per
    // interval. With the last tick at 0, activity at ticks 5000, 5060 and 5100 notifies, is held
    // back (60 ms), and notifies again (100 ms).
    try {
        switch (activity) {
        case COMMUNICATION_STOPPED:
        case COMMUNICATION_STARTED: {
            const bool communicating = activity == COMMUNICATION_STARTED;
            const bool changed = m_communicating != communicating;
            m_communicating = communicating;
            // Forgets the last report, so the first activity after a start or stop is normally
            // passed on at once.
            m_lastActivityTick = 0;
            if (changed)
                NotifyControls(L"isCommunicating", Flag(communicating));
            break;
        }
        case COMMUNICATION_ACTIVITY: {
            // Activity implies communication, so a COMMUNICATION_STARTED that arrives later finds
            // the flag already set and sends nothing.
            m_communicating = true;
            const DWORD now = GetTickCount();
            // The unsigned difference stays right when the tick counter wraps after about 49.7
            // days: from 0xFFFFFFF0 to 0x00000060 it is 0x70, or 112 ms, and the notification goes
            // out.
            if (static_cast<DWORD>(now - m_lastActivityTick) >= kActivityNotificationMilliseconds) {
                m_lastActivityTick = now;
                NotifyControls(L"isCommunicating", Flag(true));
            }
            break;
        }
        default:
            m_communicating = false;
            break;
        }
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

// Reports changes only, and leaves m_lastActivityTick alone, so the activity interval of the other
// overload runs on.
void CDTMBaseImpl::SetIsCommunicating(bool communicating)
{
    try {
        const bool changed = m_communicating != communicating;
        m_communicating = communicating;
        if (changed)
            NotifyControls(L"isCommunicating", Flag(communicating));
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

EDTMState CDTMBaseImpl::GetState() { return m_stateMachine.GetState(); }

EDataSetState CDTMBaseImpl::GetDataSetState()
{
    CAutoLock lock(m_lock);
    return m_dataSetState;
}

// Returns true or throws; it never returns false. Callers can therefore ignore the result, and
// ThrowConditionRefusal must not return.
bool CDTMBaseImpl::VerifyCondition(EIncomingCondition condition)
{
    if (m_stateMachine.IsConditionAllowed(condition))
        return true;
    ThrowConditionRefusal(ZEL_LOCATION(), m_stateMachine.GetConditionName(condition), GetState());
}

// Outgoing calls are judged by the version extender, so the answer can depend on the FDT version
// in use. As with the incoming overload, a refusal is an exception.
bool CDTMBaseImpl::VerifyCondition(EOutgoingCondition condition)
{
    if (!m_versionExtender)
        throw CBaseException(ZEL_LOCATION(), kClassNotInitialized, L"");
    if (m_versionExtender->IsOutgoingConditionAllowed(condition))
        return true;
    ThrowConditionRefusal(ZEL_LOCATION(),
                          m_versionExtender->GetOutgoingConditionName(condition), GetState());
}

// The fallback text lets the logging helpers work before Initialize has supplied a callback.
_bstr_t CDTMBaseImpl::GetTag() { return m_callback ? m_callback->CallbackGetTag() : _bstr_t(L"_tag_not_available"); }

// Unlike GetTag this has no fallback: without a callback it throws.
_bstr_t CDTMBaseImpl::GetVersionInfo()
{
    if (!m_callback)
        throw CBaseException(ZEL_LOCATION(), kClassNotInitialized, L"");
    return m_callback->CallbackGetVersionInfo();
}

void CDTMBaseImpl::CanOpenPrivateDialog(bool enabled)
{
    try {
        // Without a real change neither the controls nor the frame are bothered.
        if (enabled == m_privateDialogEnabled)
            return;
        m_privateDialogEnabled = enabled;
        NotifyControls(L"isPrivateDialogEnabled", Flag(enabled));
        // The frame is told as well, through OnFunctionChanged. The new value is already stored,
        // so a frame that asks back sees it.
        SignalFunctionChanged();
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

// Gives 1.2 when no extender exists, the same version that Initialize starts with.
LONG CDTMBaseImpl::GetFdtVersion() { return m_versionExtender ? m_versionExtender->GetFdtVersion() : FDT_VERSION_1_2; }

void CDTMBaseImpl::SetSystemGuiLabel(const _bstr_t& label)
{
    m_systemGuiLabel = label;
    // Sent on each call, even if the label stays the same, provided that entry 6 of the switches
    // is on.
    if (m_statusChangeSwitches[6] && m_callback)
        m_callback->CallbackStatusChanged(6);
}

// Follows the pattern of SetDataSetState: the change is found under the lock, then announced and
// marked dirty outside it.
void CDTMBaseImpl::SetIsModifiedInDevice(bool modified)
{
    try {
        bool changed;
        {
            CAutoLock lock(m_lock);
            changed = m_modifiedInDevice != modified;
            m_modifiedInDevice = modified;
        }
        if (changed) {
            NotifyControls(L"modifiedInDevice", Flag(IsModifiedInDevice()));
            m_persistenceAdapter.SetDirty();
        }
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

bool CDTMBaseImpl::IsModifiedInDevice()
{
    CAutoLock lock(m_lock);
    return m_modifiedInDevice;
}

// --- the frame's interfaces -----------------------------------------------------------

CComPtr<IFdtCommunication> CDTMBaseImpl::GetCommunication()
{
    // Fetched from the cookie for each call; null when no communication is set.
    return m_communicationCookie ? CGIT::GetInstance().GetInterface<IFdtCommunication>(m_communicationCookie) : nullptr;
}

// Null before a container is set and after Terminate, so callers have to test the result. They
// fetch it per use and do not store it, so SetContainer takes effect from the next call on.
CComPtr<IFdtContainer> CDTMBaseImpl::GetFdtContainer()
{
    if (!m_containerCookie)
        return nullptr;
    CComPtr<IFdtContainer> fetched = CGIT::GetInstance().GetInterface<IFdtContainer>(m_containerCookie);
    return Query<IFdtContainer>(fetched);
}

// The event interfaces are optional parts of the container. Callers test for null and treat it as
// a frame that does not support the interface.
CComPtr<IDtmEvents> CDTMBaseImpl::GetDtmEvents() { return Query<IDtmEvents>(GetFdtContainer()); }
CComPtr<IDtmEvents2> CDTMBaseImpl::GetDtmEvents2() { return Query<IDtmEvents2>(GetFdtContainer()); }
CComPtr<IFrameScanEvents> CDTMBaseImpl::GetFrameScanEvents() { return Query<IFrameScanEvents>(GetFdtContainer()); }
CComPtr<IDtmAuditTrailEvents> CDTMBaseImpl::GetDtmAuditTrailEvents() { return Query<IDtmAuditTrailEvents>(GetFdtContainer()); }

CComPtr<IFdtTopology> CDTMBaseImpl::GetTopology() { return Query<IFdtTopology>(GetFdtContainer()); }

// --- container services -------------------------------------------------------------

bool CDTMBaseImpl::OpenActiveXRequest(const _bstr_t& functionCall)
{
    // Does not throw out of the request: a refused condition, an absent interface, a failed call
    // and a plain no from the frame all come back as false.
    try {
        VerifyCondition(OUT_IFdtActiveX);
        CComPtr<IFdtActiveX> activeX = Query<IFdtActiveX>(GetFdtContainer());
        if (!activeX)
            return false;
        VARIANT_BOOL opened = VARIANT_FALSE;
        HRESULT hr = activeX->OpenActiveXControlRequest(m_systemTag, functionCall, &opened);
        return SUCCEEDED(hr) && opened == VARIANT_TRUE;
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
    return false;
}

bool CDTMBaseImpl::CloseActiveXRequest(const _bstr_t& invokeId, bool decoupled)
{
    try {
        VerifyCondition(OUT_IFdtActiveX);
        // With a decoupler the request is only posted, so the result tells whether posting worked,
        // not whether the control was closed. Without a decoupler the call is made directly, even
        // if decoupling was asked for.
        if (decoupled && m_decoupler)
            return m_decoupler->PostDecoupledCall(invokeId);
        CComPtr<IFdtActiveX> activeX = Query<IFdtActiveX>(GetFdtContainer());
        if (!activeX)
            return false;
        VARIANT_BOOL closed = VARIANT_FALSE;
        HRESULT hr = activeX->CloseActiveXControlRequest(invokeId, &closed);
        if (SUCCEEDED(hr) && closed == VARIANT_TRUE)
            return true;
        Warn(ZEL_LOCATION(), L"IFdtActiveX::CloseActiveXControlRequest failed!", CConversions::from_long(hr));
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
    return false;
}

bool CDTMBaseImpl::LockDataSet()
{
    bool locked = false;
    try {
        VerifyCondition(OUT_IFdtContainer_LockDataSet);
        if (CComPtr<IFdtContainer> container = GetFdtContainer()) {
            VARIANT_BOOL answer = VARIANT_FALSE;
            HRESULT hr = container->LockDataSet(m_systemTag, &answer);
            // The lock counts as held only if the call succeeded and the frame answered yes. The
            // HRESULT alone does not show a refusal.
            locked = SUCCEEDED(hr) && answer == VARIANT_TRUE;
        }
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
    if (locked) {
        Trace(ZEL_LOCATION(), L"DataSet was successfully locked", m_systemTag);
        return true;
    }
    Warn(ZEL_LOCATION(), L"Cannot lock DTM dataset");
    return false;
}

// The counterpart of LockDataSet, with the same double test. It needs the container, which is why
// Terminate gives back the lock before calling SetContainer(nullptr).
bool CDTMBaseImpl::UnlockDataSet()
{
    bool unlocked = false;
    try {
        VerifyCondition(OUT_IFdtContainer_UnlockDataSet);
        if (CComPtr<IFdtContainer> container = GetFdtContainer()) {
            VARIANT_BOOL answer = VARIANT_FALSE;
            HRESULT hr = container->UnlockDataSet(m_systemTag, &answer);
            unlocked = SUCCEEDED(hr) && answer == VARIANT_TRUE;
        }
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
    if (unlocked) {
        Trace(ZEL_LOCATION(), L"DataSet was successfully unlocked", m_systemTag);
        return true;
    }
    Warn(ZEL_LOCATION(), L"UnlockDataSet failed!");
    return false;
}

// Borrows another DTM from the frame. Each non-null result must be paired with
// ReleaseDTMForSystemTag for the same tag, or the module count stays above zero and Terminate
// warns. Null stands for all kinds of failure.
CComPtr<IUnknown> CDTMBaseImpl::GetDTMForSystemTag(const _bstr_t& systemTag)
{
    Trace(ZEL_LOCATION());
    try {
        VerifyCondition(OUT_IFdtTopology);
        CComPtr<IFdtTopology> topology = GetTopology();
        if (!topology)
            return nullptr;
        CComPtr<IUnknown> dtm;
        HRESULT hr = topology->GetDtmForSystemTag(systemTag, &dtm);
        // A DTM is counted only when one came back: only that one is given
        // back again.
        if (FAILED(hr) || !dtm) {
            Warn(ZEL_LOCATION(), L"SystemTag not found!");
            return nullptr;
        }
        ++g_systemTagDTMs;
        return dtm;
    } catch (...) {
    }
    return nullptr;
}

bool CDTMBaseImpl::ReleaseDTMForSystemTag(const _bstr_t& systemTag)
{
    Trace(ZEL_LOCATION());
    bool released = false;
    try {
        VerifyCondition(OUT_IFdtTopology);
        if (CComPtr<IFdtTopology> topology = GetTopology()) {
            VARIANT_BOOL answer = VARIANT_FALSE;
            HRESULT hr = topology->ReleaseDtmForSystemTag(systemTag, &answer);
            // Only a confirmed release lowers the count, so a refused one still shows up in the
            // check made by Terminate.
            if (SUCCEEDED(hr) && answer == VARIANT_TRUE) {
                --g_systemTagDTMs;
                released = true;
            }
        }
    } catch (...) {
    }
    if (!released)
        Warn(ZEL_LOCATION(), L"ReleaseDTMForSystemTag failed!");
    return released;
}

// Borrows the child DTM, reads its information document, takes the required protocols from it and
// looks for protocolId among the bus categories. A failure on the way is logged and gives false,
// the same answer as for a protocol that is not required.
bool CDTMBaseImpl::IsProtocolRequired(const _bstr_t& systemTag, const _bstr_t& protocolId)
{
    bool required = false;
    // Declared outside the try block, so the release below also runs when reading the information
    // throws.
    CComPtr<IUnknown> child;
    try {
        child = GetDTMForSystemTag(systemTag);
        if (CComPtr<IDtmInformation> information = Query<IDtmInformation>(child)) {
            BSTR text = nullptr;
            HRESULT hr = information->GetInformation(_bstr_t(L"FDT"), &text);
            _bstr_t informationXml = Take(text);
            if (SUCCEEDED(hr)) {
                CDeviceType deviceType(informationXml, this);
                IXMLDOMDocument2Ptr protocols =
                    CXMLLoader::GetInstance()->LoadFromString(deviceType.ExtractRequiredProtocols(), true, CNullNamespaceManager::Instance());
                if (protocols) {
                    Trace(ZEL_LOCATION(), L"Required protocols of the child DTM", protocols->Getxml());
                    IXMLDOMNodeListPtr categories = protocols->selectNodes(L"//fdt:BusCategory/@busCategory");
                    // Stops at the first match. Without a node list the count is 0 and the loop
                    // does not run.
                    for (LONG i = 0, n = categories ? categories->Getlength() : 0; i < n && !required; ++i)
                        required = CStringUtilities::Equals(categories->Getitem(i)->Gettext(), protocolId, true);
                }
            }
        }
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
    // Release only what was really borrowed; otherwise the frame would be asked to take back a DTM
    // it never handed out.
    if (child)
        ReleaseDTMForSystemTag(systemTag);
    return required;
}

// Appends to tags without clearing it. Problems are only logged, so a caller cannot tell a failure
// from a node without children; GetChildren throws instead.
void CDTMBaseImpl::GetLinkedDTMs(const _bstr_t& systemTag, const _bstr_t& selection, std::list<_bstr_t>& tags)
{
    try {
        CComPtr<IFdtTopology> topology = GetTopology();
        VerifyCondition(OUT_IFdtTopology);
        if (!topology) {
            Warn(ZEL_LOCATION(), L"Container application does not suppoert IFdtTopology");
            return;
        }
        BSTR list = nullptr;
        HRESULT hr = topology->GetChildNodes(systemTag, selection, &list);
        // Wrapped before the HRESULT is tested, so the string is freed on the failure path too.
        _bstr_t children = Take(list);
        if (FAILED(hr)) {
            Warn(ZEL_LOCATION(), L"IFdtContainer::GetChildNodes failed!", CConversions::from_long(hr));
            return;
        }
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(children, true, CFdtCommonNamespaceManager::Instance());
        IXMLDOMNodeListPtr nodes = document->selectNodes(L"//DtmSystemTag/@systemTag");
        for (LONG i = 0, n = nodes ? nodes->Getlength() : 0; i < n; ++i)
            tags.push_back(nodes->Getitem(i)->Gettext());
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

// An empty result means that the dialog failed or that the frame answered with nothing; the caller
// cannot tell these apart.
_bstr_t CDTMBaseImpl::UserDialog(const _bstr_t& document)
{
    try {
        VerifyCondition(OUT_IFdtDialog);
        if (CComPtr<IFdtDialog> dialog = Query<IFdtDialog>(GetFdtContainer())) {
            BSTR response = nullptr;
            HRESULT hr = dialog->UserDialog(m_systemTag, document, &response);
            _bstr_t answer = Take(response);
            if (SUCCEEDED(hr))
                return answer;
        }
        Warn(ZEL_LOCATION(), L"UserDialog failed!");
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
    return _bstr_t(L"");
}

// Translates a channel name into the path that the topology calls expect. Failures are thrown, and
// the callers here turn them into exceptions with their own location.
_bstr_t CDTMBaseImpl::ChannelPath(const _bstr_t& channelName)
{
    CComPtr<IFdtChannel> channel = FindChannelByName(channelName);
    BSTR path = nullptr;
    HRESULT hr = channel->GetChannelPath(&path);
    _bstr_t channelPath = Take(path);
    if (FAILED(hr))
        _com_issue_error(hr);
    return channelPath;
}

// Lists the children below one channel of this DTM, appending to tags. A missing interface, an
// unknown channel and a failed call are all thrown, so a normal return with nothing added means
// there are no children.
void CDTMBaseImpl::GetChildren(const _bstr_t& channelName, std::list<_bstr_t>& tags)
{
    try {
        VerifyCondition(OUT_IFdtTopology);
        CComPtr<IFdtTopology> topology = GetTopology();
        if (!topology)
            throw CBaseException(ZEL_LOCATION(), kInterfaceNotSupported, L"IFdtTopology");
        _bstr_t path = ChannelPath(channelName);
        BSTR list = nullptr;
        HRESULT hr = topology->GetChildNodes(m_systemTag, path, &list);
        _bstr_t children = Take(list);
        if (FAILED(hr))
            throw CBaseException(ZEL_LOCATION(), kFrameRefused,
                                 _bstr_t(L"IFdtTopology::GetChildren hr=") + CConversions::from_long(hr));
        CXmlNodeValueEnumerator nodes;
        nodes.Initialize(children, L"//DtmSystemTag/@systemTag", false, CNullNamespaceManager::Instance());
        while (nodes.MoveNext())
            tags.push_back(nodes.GetCurrent()->Gettext());
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CDTMBaseImpl::DeleteChild(const _bstr_t& channelName, const _bstr_t& childSystemTag)
{
    try {
        VerifyCondition(OUT_IFdtTopology);
        CComPtr<IFdtTopology> topology = GetTopology();
        if (!topology)
            throw CBaseException(ZEL_LOCATION(), kInterfaceNotSupported, L"IFdtTopology");
        _bstr_t path = ChannelPath(channelName);
        VARIANT_BOOL deleted = VARIANT_FALSE;
        HRESULT hr = topology->DeleteChild(childSystemTag, path, &deleted);
        // The frame can refuse without a failing HRESULT, so the hr in the message may be a
        // success code.
        if (FAILED(hr) || deleted == VARIANT_FALSE)
            throw CBaseException(ZEL_LOCATION(), kFrameRefused,
                                 _bstr_t(L"IFdtTopology::DeleteChild hr=") + CConversions::from_long(hr));
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

_bstr_t CDTMBaseImpl::CreateChild(const _bstr_t& channelName, const _bstr_t& childDocument)
{
    try {
        VerifyCondition(OUT_IFdtTopology);
        CComPtr<IFdtTopology> topology = GetTopology();
        if (!topology)
            throw CBaseException(ZEL_LOCATION(), kInterfaceNotSupported, L"IFdtTopology");
        _bstr_t path = ChannelPath(channelName);
        BSTR tag = nullptr;
        HRESULT hr = topology->CreateChild(childDocument, path, &tag);
        _bstr_t childTag = Take(tag);
        // Success needs a tag as well: without one the caller could not address the new child
        // later, for example in DeleteChild.
        if (FAILED(hr) || childTag.length() == 0)
            throw CBaseException(ZEL_LOCATION(), kFrameRefused,
                                 _bstr_t(L"IFdtTopology::CreateChild hr=") + CConversions::from_long(hr));
        return childTag;
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

// --- events to the frame -----------------------------------------------------------------
//
// The frame's interfaces are fetched afresh for each event; an event the
// frame cannot take is dropped, a failed call is logged, and nothing fails
// the caller.

void CDTMBaseImpl::SignalParameterChanged()
{
    try {
        if (CComPtr<IDtmEvents> events = GetDtmEvents()) {
            HRESULT hr = events->OnParameterChanged(m_systemTag, _bstr_t(L""));
            if (FAILED(hr))
                LogFrameFailure(ZEL_LOCATION(), L"OnParameterChanged failed!", hr);
        }
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

// True only when the frame accepts the request. A DTM without a container gets false and no log
// entry.
bool CDTMBaseImpl::SignalSaveRequest()
{
    try {
        CComPtr<IFdtContainer> container = GetFdtContainer();
        if (!container)
            return false;
        VARIANT_BOOL accepted = VARIANT_FALSE;
        HRESULT hr = container->SaveRequest(m_systemTag, &accepted);
        if (FAILED(hr)) {
            LogFrameFailure(ZEL_LOCATION(), L"SaveRequest failed!", hr);
            return false;
        }
        if (accepted == VARIANT_TRUE)
            return true;
        // The call itself succeeded here, so there is no error HRESULT worth logging.
        CLogger::GetInstance()->Log(1, GetTag(), ZEL_LOCATION(), L"SaveRequest was not accepted!", L"");
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
    return false;
}

void CDTMBaseImpl::SignalFunctionChanged()
{
    try {
        if (CComPtr<IDtmEvents> events = GetDtmEvents()) {
            HRESULT hr = events->OnFunctionChanged(m_systemTag);
            if (FAILED(hr))
                LogFrameFailure(ZEL_LOCATION(), L"OnFunctionChanged failed!", hr);
        }
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

void CDTMBaseImpl::SignalFunctionFinished(const _bstr_t& invokeId, bool success)
{
    try {
        if (CComPtr<IDtmEvents> events = GetDtmEvents()) {
            // The flag is converted explicitly because VARIANT_TRUE is -1, whereas a C++ true
            // would arrive as 1 and fail a comparison with VARIANT_TRUE.
            HRESULT hr = events->OnInvokedFunctionFinished(invokeId, success ? VARIANT_TRUE : VARIANT_FALSE);
            if (FAILED(hr))
                LogFrameFailure(ZEL_LOCATION(), L"OnInvokedFunctionFinished failed!", hr);
        }
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

void CDTMBaseImpl::SingalApplicationClosed(const _bstr_t& invokeId)
{
    try {
        if (CComPtr<IDtmEvents> events = GetDtmEvents()) {
            HRESULT hr = events->OnApplicationClosed(invokeId);
            if (FAILED(hr))
                LogFrameFailure(ZEL_LOCATION(), L"OnApplicationClosed failed!", hr);
        }
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

void CDTMBaseImpl::SignalPreparedToRelease()
{
    try {
        if (CComPtr<IDtmEvents> events = GetDtmEvents()) {
            HRESULT hr = events->OnPreparedToRelease(m_systemTag);
            if (FAILED(hr))
                LogFrameFailure(ZEL_LOCATION(), L"OnPreparedToRelease failed!", hr);
        }
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

// Chooses the route by content. A topology scan goes to IDtmEvents; other responses go unchanged
// to IFrameScanEvents if the frame has it. Failing that, a 1.2 frame gets kEmptyTopologyScan, and
// under another version nothing is sent.
void CDTMBaseImpl::SignalScanResponse(const _bstr_t& invokeId, const _bstr_t& response)
{
    try {
        bool topologyScan = false;
        // The exception is the test: a response that does not load or has another namespace is
        // simply not a topology scan. This inner catch keeps that normal case out of the log and
        // lets the other routes be tried.
        try {
            CNamespaceManager noDeclarations;
            IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(response, false, noDeclarations);
            CXMLLoader::GetInstance()->CheckNamespace(document, L"x-schema:DTMTopologyScanSchema.xml");
            topologyScan = true;
        } catch (...) {
        }
        if (topologyScan) {
            if (CComPtr<IDtmEvents> events = GetDtmEvents()) {
                HRESULT hr = events->OnScanResponse(invokeId, response);
                if (FAILED(hr))
                    LogFrameFailure(ZEL_LOCATION(), L"OnScanResponse failed!", hr);
            }
            // Ends here even if the frame has no IDtmEvents, so a topology scan is never offered
            // to IFrameScanEvents.
            return;
        }
        if (CComPtr<IFrameScanEvents> scanEvents = GetFrameScanEvents()) {
            HRESULT hr = scanEvents->OnScanResponse(invokeId, response);
            if (FAILED(hr))
                LogFrameFailure(ZEL_LOCATION(), L"OnScanResponse failed!", hr);
            return;
        }
        // The substitute carries the same invokeId, so the frame can match it to the scan it
        // started.
        if (GetFdtVersion() == FDT_VERSION_1_2)
            if (CComPtr<IDtmEvents> events = GetDtmEvents())
                events->OnScanResponse(invokeId, _bstr_t(kEmptyTopologyScan));
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

void CDTMBaseImpl::SignalError(const _bstr_t& message)
{
    try {
        if (CComPtr<IDtmEvents> events = GetDtmEvents()) {
            HRESULT hr = events->OnErrorMessage(m_systemTag, message);
            if (FAILED(hr))
                LogFrameFailure(ZEL_LOCATION(), L"OnErrorMessage failed!", hr);
        }
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

void CDTMBaseImpl::SignalOnlineStateChanged(bool online)
{
    try {
        if (CComPtr<IDtmEvents> events = GetDtmEvents()) {
            HRESULT hr = events->OnOnlineStateChanged(m_systemTag, online ? VARIANT_TRUE : VARIANT_FALSE);
            if (FAILED(hr))
                LogFrameFailure(ZEL_LOCATION(), L"OnOnlineStateChanged failed!", hr);
        }
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

void CDTMBaseImpl::SignalPreparedToReleaseCommunication()
{
    try {
        if (CComPtr<IDtmEvents> events = GetDtmEvents()) {
            HRESULT hr = events->OnPreparedToReleaseCommunication(m_systemTag);
            if (FAILED(hr))
                LogFrameFailure(ZEL_LOCATION(), L"OnPreparedToReleaseCommunication failed!", hr);
        }
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

void CDTMBaseImpl::SignalProgress(const _bstr_t& title, USHORT percent, bool show)
{
    try {
        if (CComPtr<IDtmEvents> events = GetDtmEvents()) {
            HRESULT hr = events->OnProgress(m_systemTag, title, percent, show ? VARIANT_TRUE : VARIANT_FALSE);
            if (FAILED(hr))
                LogFrameFailure(ZEL_LOCATION(), L"OnProgress failed!", hr);
        }
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

// Shared by both directions. A failed transfer leaves the data set state alone, but the frame is
// still told, with VARIANT_FALSE.
void CDTMBaseImpl::UploadOrDownloadFinished(const _bstr_t& invokeId, bool success, bool upload)
{
    // Outside the catch: when the data set cannot take the loaded state, the
    // caller hears of it and the frame is not told that all went well.
    if (success) {
        // State first, then Publish, then the event: a frame that reacts to the event by querying
        // the DTM already finds the loaded state.
        SetIsModifiedInDevice(false);
        SetDataSetState(DATASET_STATE_ALL_DATA_LOADED);
        m_persistenceManager.Publish(true, false);
    }
    const _bstr_t operation = ZEL_LOCATION();
    try {
        if (CComPtr<IDtmEvents> events = GetDtmEvents()) {
            const VARIANT_BOOL flag = success ? VARIANT_TRUE : VARIANT_FALSE;
            HRESULT hr = upload ? events->OnUploadFinished(invokeId, flag) : events->OnDownloadFinished(invokeId, flag);
            if (FAILED(hr))
                LogFrameFailure(operation, upload ? L"OnUploadFinished failed!" : L"OnDownloadFinished failed!", hr);
        }
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

void CDTMBaseImpl::SignalUploadFinished(const _bstr_t& invokeId, bool success) { UploadOrDownloadFinished(invokeId, success, true); }

void CDTMBaseImpl::SignalDownloadFinished(const _bstr_t& invokeId, bool success) { UploadOrDownloadFinished(invokeId, success, false); }

void CDTMBaseImpl::SignalPrint(LONG functionId, bool check)
{
    // Building the function call sits inside the try block, so a failure there is logged like a
    // failed event and no event is sent.
    try {
        // No application id: the call names the function alone.
        const _bstr_t functionCall = m_functionManager.GetPrintFunctionCall(functionId, check, 0, 0);
        if (CComPtr<IDtmEvents> events = GetDtmEvents()) {
            HRESULT hr = events->OnPrint(m_systemTag, functionCall);
            if (FAILED(hr))
                LogFrameFailure(ZEL_LOCATION(), L"OnPrint failed!", hr);
        }
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

// Opens or closes a transaction and tells whether the frame agreed. A frame without the audit
// trail interface gives false without a log entry.
bool CDTMBaseImpl::SignalAuditTrailTransaction(bool start)
{
    try {
        CComPtr<IDtmAuditTrailEvents> events = GetDtmAuditTrailEvents();
        if (!events)
            return false;
        VARIANT_BOOL accepted = VARIANT_FALSE;
        HRESULT hr = start ? events->OnStartTransaction(m_systemTag, &accepted) : events->OnEndTransaction(m_systemTag, &accepted);
        if (SUCCEEDED(hr) && accepted == VARIANT_TRUE)
            return true;
        // Also reached when the frame answers no, so the logged HRESULT can be a success code.
        LogFrameFailure(ZEL_LOCATION(), start ? L"OnStartTransaction failed!" : L"OnEndTransaction failed!", hr);
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
    return false;
}

void CDTMBaseImpl::SignalAuditTrailEvent(const _bstr_t& document)
{
    try {
        // Comes before the send, so if validation throws, the document is logged as a failure and
        // does not reach the frame.
        CXMLLoader::GetInstance()->Validate(ZEL_LOCATION(), document, true);
        if (CComPtr<IDtmAuditTrailEvents> events = GetDtmAuditTrailEvents())
            events->OnAuditTrailEvent(m_systemTag, document);
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

// Common path of the three SignalExplorerView methods: 1 and 3 select their own call, and any
// other number ends in ExplorerView4. Without IExplorerFrame nothing happens, and the control is
// not notified either.
void CDTMBaseImpl::ExplorerView(int method, const _bstr_t& first, const _bstr_t& second)
{
    try {
        CComPtr<IExplorerFrame> explorer = Query<IExplorerFrame>(GetFdtContainer());
        if (!explorer)
            return;
        if (method == 1)
            explorer->ExplorerView1(first, second);
        else if (method == 3)
            explorer->ExplorerView3(first, second);
        else
            explorer->ExplorerView4(first, second);
        // The DTM's own explorer control gets only the second text, after the frame has been
        // called.
        m_uiManager.NotifyControl(kExplorerViewKey, kExplorerNotification, second);
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

void CDTMBaseImpl::SignalExplorerView1(const _bstr_t& first, const _bstr_t& second) { ExplorerView(1, first, second); }
void CDTMBaseImpl::SignalExplorerView4(const _bstr_t& first, const _bstr_t& second) { ExplorerView(4, first, second); }
void CDTMBaseImpl::SignalExplorerView3(const _bstr_t& first, const _bstr_t& second) { ExplorerView(3, first, second); }
