/*
 * Carries one sensor's DTM through its life: it describes the device types to the frame, goes
 * online, runs the sensor commands and goes offline. CallbackInitialize picks the device type,
 * CallbackPrepareComm starts the command queue and sets up the provider, and CallbackShutdown
 * undoes this on a thread of its own. Views, actions, identification and data logging reach the
 * sensor as commands posted to that one queue, whose worker hands them to ExecuteCommand. The list
 * of claimed Bluetooth channels is shared by the instances in the process and keeps two of them
 * off the same channel.
 */
#include "DTMCoreImpl.h"

#include "AutoLock.h"
#include "BaseException.h"
#include "DTMInformationDocumentImpl.h"
#include "DTMParameterDocumentImpl.h"
#include "DTMStateMachine.h"
#include "DeviceDtmIds.h"
#include "DeviceType.h"
#include "FdtCommonNamespaceManager.h"
#include "FileUtilities.h"
#include "FunctionManagerImpl.h"
#include "LanguageSupport.h"
#include "Logger.h"
#include "ModbusHelper.h"
#include "PersistenceManager.h"
#include "StateTracker.h"
#include "UIManager.h"
#include "UserDialog.h"
#include "XMLLoader.h"

#include "platform/fdt/fdt.h"
#include "platform/kernel/apartment.h"

#include <memory>

namespace {



// The channels claimed by online Bluetooth device DTMs. Going online (the
// frame's thread) and going offline (shutdown threads) change it, so every
// access holds the lock.
struct ClaimedChannels {
    Threading::CCriticalSection lock;
    std::list<_bstr_t> tags;
};

ClaimedChannels& Claims()
{
    // Created on first use and then shared by the instances in this module; the language makes
    // that first creation happen once even when threads race for it.
    static ClaimedChannels claims;
    return claims;
}

// Both empty (or unset), or equal.
bool SameChannel(const _bstr_t& a, const _bstr_t& b)
{
    // An unset tag thus counts as a channel of its own: empty matches empty, but empty never
    // matches a named tag.
    if (a.length() == 0 || b.length() == 0)
        return a.length() == 0 && b.length() == 0;
    return a.str() == b.str();
}

// The information document as the core loads it before completing it.
_bstr_t InformationSkeleton(const _bstr_t& moduleFolder)
{
    const std::wstring folder = moduleFolder.str();
    auto deviceType = [&](const wchar_t* icon) {
        return L"<fdt:DtmDeviceType deviceTypeInformation=''>"
               L"<fdt:VersionInformation name='' version='' vendor='' date=''/>"
               L"<fdt:SupportedLanguages><fdt:LanguageId languageId='1033'/></fdt:SupportedLanguages>"
               L"<fdt:DeviceIcon path='" +
               folder + L"Resources\\" + icon + L"'/></fdt:DtmDeviceType>";
    };
    // Holds one device type element for each row of kDeviceTypes, in the same order, since
    // CallbackGetInformation fills them in by index. The third, Bluetooth, has its own icon.
    const std::wstring text = L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmInfo>"
                              L"<FDTVersion major='1' minor='2'/>"
                              L"<fdt:VersionInformation name='' version='' vendor='' date=''/><DtmDeviceTypes>" +
                              deviceType(L"IconSensorMB.ico") + deviceType(L"IconSensorMB.ico") + deviceType(L"IconSensorBT.ico") +
                              L"</DtmDeviceTypes></DtmInfo></FDT>";
    return _bstr_t(text.c_str());
}

// The row order matters: row 0 describes the first device type element of the skeleton, row 2 the
// third. A new row needs a further element there and a further case in CallbackInitialize.
const struct {
    const wchar_t* name;
    const wchar_t* protocolId;
    const wchar_t* protocolName;
} kDeviceTypes[] = {
    {CDTMCoreImpl::kSerialSensorName, kSensorProtocolModbusSerial, L"Modbus over Serial Line"},
    {CDTMCoreImpl::kWirelessSensorName, kSensorProtocolZigbee, L"Zigbee"},
    {CDTMCoreImpl::kBluetoothSensorName, kSensorProtocolBluetooth, L"Bluetooth"},
};

const wchar_t kVendor[] = L"Talvoren Brisvik AG";
const wchar_t kVersion[] = L"1.6.1";
const wchar_t kDate[] = L"2015-09-24";

} // namespace

CDTMCoreImpl::CDTMCoreImpl()
    : m_deviceTypeIndex(kSerialSensor), m_shutdownThread(INVALID_HANDLE_VALUE), m_viewManager(this), m_dataLogger(this), m_newWireless(false), m_registered(false),
      m_holdsChannel(false)
{
}

CDTMCoreImpl::~CDTMCoreImpl()
{
    // The worker must not outlive the members its commands use.
    try {
        // A destructor must not let an exception out, so whatever Stop throws is swallowed here.
        m_commandQueue.Stop(false);
    } catch (...) {
    }
    // Still set when the object goes away without having gone offline; otherwise the channel would
    // stay claimed for the life of the process.
    if (m_holdsChannel)
        FreeChannel(m_claimedChannel);
    if (m_shutdownThread != INVALID_HANDLE_VALUE)
        CloseHandle(m_shutdownThread);
}

void CDTMCoreImpl::LogCaught(const _bstr_t& location)
{
    // Takes the exception from the handler being run, so this may be called only from inside a
    // catch block.
    CBaseException error = ConvertCaughtException(location);
    CLogger::GetInstance()->Log(1, GetTag(), error.GetLocation(), error.GetMessage(), error.GetDescription());
}

// --- hooks ---------------------------------------------------------------

void CDTMCoreImpl::CallbackSetLanguage(const _bstr_t& language)
{
    CLanguageSupport* support = CLanguageSupport::GetInstance();
    // Loading the language file is skipped when that language is already the current one.
    if (support->GetLanguageCode().str() == language.str())
        return;
    support->SetLanguageFromFile(CombinePath(CombinePath(GetModuleFolder(), L"Resources"), L"LanguageListDevice.xml"), language, false);
}

bool CDTMCoreImpl::CallbackAcceptDeviceType(CDeviceType& deviceType)
{
    // The match is exact, including case. The generic name is accepted as well, although it stands
    // for none of the three rows.
    const std::wstring name = deviceType.GetVerInfo_Name().str();
    for (const auto& type : kDeviceTypes)
        if (name == type.name)
            return true;
    return name == kAnyDeviceTypeName;
}

void CDTMCoreImpl::CallbackGetInformation(CDTMInformationDocumentImpl& document)
{
    const _bstr_t folder = GetModuleFolder();
    document.LoadTemplate(InformationSkeleton(folder));
    // The three protocols share one schema folder but each needs its own entry, because the path
    // is registered by protocol id.
    for (const auto& type : kDeviceTypes)
        document.AddSchemaPath(type.protocolId, folder + _bstr_t(L"ModbusSchemas"));
    document.SetFdtVersion(1, 2, 0, 0);
    document.SetVersionInformation(L"Zel Sensor DTM - REF 530647", kVendor, kVersion, kDate);
    // The count must be at least 3 before the elements are addressed by index 0 to 2; with fewer,
    // the names and bus categories are left out.
    if (document.GetDeviceTypeCount() > 2) {
        LONG index = 0;
        for (const auto& type : kDeviceTypes) {
            CDeviceType deviceType;
            if (document.GetDeviceType(index++, deviceType)) {
                deviceType.SetVersionInfo(type.name, kVendor, kVersion, kDate);
                deviceType.AddBusCategory(type.protocolId, type.protocolName, 1);
            }
        }
    }
}

GUID CDTMCoreImpl::CallbackGetClassID() { return CLSID_DTMCore; }

void CDTMCoreImpl::CallbackConfigureLogger()
{
    CLogger::ConfigureModule(platform::ThisModuleInstance());
}

// Called for a new instance (IDtm::InitNew) and, by the data-set load, with
// the stored device type of a loaded one: either way the device-type index
// follows the device type the data set belongs to.
void CDTMCoreImpl::CallbackInitialize(CDeviceType& deviceType)
{
    const _bstr_t name = deviceType.GetVerInfo_Name();
    const std::wstring text = name.str();
    // Only a new instance shows the hint for new wireless sensors; a loaded
    // one is initialised while the DTM is still in its first state.
    if (text != kSerialSensorName && GetState() != DTM_STATE_UP)
        m_newWireless = true;
    m_tag.SetValue(name);
    // A name outside these three leaves the index and the slave address as they were, which for a
    // fresh object means the serial sensor. Serial sensors start at address 1. Wireless and
    // Bluetooth ones start at 0, which CallbackPrepareComm takes as not yet set and reports to the
    // user.
    if (text == kSerialSensorName) {
        m_deviceTypeIndex = kSerialSensor;
        m_busInformation.SetSlaveAddress(1);
    } else if (text == kWirelessSensorName) {
        m_deviceTypeIndex = kWirelessSensor;
        m_busInformation.SetSlaveAddress(0);
    } else if (text == kBluetoothSensorName) {
        m_deviceTypeIndex = kBluetoothSensor;
        m_busInformation.SetSlaveAddress(0);
    }
    m_busInformation.SetConnectionType(CModbusBusInfo::ConnectionSerial);
    // This method can run more than once for an object. The steps above may be repeated, but the
    // registrations below would then be entered twice.
    if (m_registered)
        return;
    m_registered = true;
    // The tag and the bus information are what this class adds to the stored data set.
    GetPersistenceManager()->AddPersistentObject(&m_tag);
    GetPersistenceManager()->AddPersistentObject(&m_busInformation);
    GetFunctionManager()->AddStandardFunction(2, 12, _bstr_t(kDeviceDtmControlProgId), AvailableOnline, false);
    // OnStateChanged looks only at changes between these two states, so triggers for these two are
    // enough.
    CStateTracker* tracker = GetStateMachine()->GetStateTracker();
    tracker->AddTrigger(DTM_STATE_CONFIGURED, this);
    tracker->AddTrigger(DTM_STATE_COMMUNICATION_SET, this);
}

_bstr_t CDTMCoreImpl::CallbackGetTag() { return m_tag.GetValue(); }

bool CDTMCoreImpl::CallbackPrepareComm()
{
    // The hints inform but do not stop the attempt. A new wireless sensor whose address is still 0
    // gets both messages, one after the other.
    if (m_deviceTypeIndex != kSerialSensor) {
        if (m_newWireless)
            ShowUserMessage(kMessageInformation, TranslateText(L"DTMCoreImplCallbackPrepareComm01"),
                            TranslateText(L"DTMCoreImplCallbackPrepareComm02"));
        if (m_busInformation.GetSlaveAddress() == 0)
            ShowUserMessage(kMessageInformation, TranslateText(L"DTMCoreImplCallbackPrepareComm01"),
                            TranslateText(L"DTMCoreImplCallbackPrepareComm03"));
    }

    // Started before anything is posted, because Post deletes a command when the queue is not
    // running.
    m_commandQueue.Start(this, &CDTMCoreImpl::ExecuteCommand);
    try {
        try {
            m_provider.Initialize(this, nullptr);
        } catch (...) {
            // Going online does not depend on it: the first register pass
            // reports what is missing.
            LogCaught(ZEL_LOCATION());
        }
        // Set before the first command is posted, as the commands reach the sensor through this
        // access object. It is set even when the provider failed to initialise.
        m_modbusAccess.SetCommunicationProvider(&m_provider);

        if (m_deviceTypeIndex == kBluetoothSensor) {
            const _bstr_t channel = GetParentSystemTag();
            // A refused claim leaves m_holdsChannel unset. That matters because FreeChannel goes
            // by tag and not by owner: with the flag set, this instance would later release the
            // claim of the one that is online.
            if (!ClaimChannel(channel)) {
                const _bstr_t text = TranslateText(L"DTMCoreImplCallbackPrepareComm04");
                try {
                    ShowUserMessage(kMessageExclamation, TranslateText(L"DTMCoreImplCallbackPrepareComm05"), text);
                } catch (...) {
                    // A dialog that fails is only logged, so the error is still signalled and the
                    // rollback still runs.
                    LogCaught(ZEL_LOCATION());
                }
                SignalError(text);
                RollBackPrepareComm();
                return false;
            }
            m_holdsChannel = true;
            // The tag is kept as claimed, so the same entry is found again later even if the
            // parent in the frame's topology has changed by then.
            m_claimedChannel = channel;
            // Posted ahead of the identification, so the connection is asked for before the first
            // register is read.
            m_commandQueue.Post(new ConnectCommand(&m_modbusAccess));
        }
        m_commandQueue.Post(new GetSensorIdentificationCommand());
    } catch (...) {
        // Converted first, then passed on after the rollback, so the caller gets the error only
        // once the worker has been stopped.
        CBaseException failure = ConvertCaughtException(ZEL_LOCATION());
        RollBackPrepareComm();
        throw failure;
    }
    return true;
}

// The worker stops (nothing was queued yet) and the provider lets go of
// the channel, so a later attempt starts afresh.
void CDTMCoreImpl::RollBackPrepareComm()
{
    // The two steps are guarded separately: a queue that fails to stop does not keep the provider
    // from being released. The queue goes first because its commands use the provider.
    try {
        m_commandQueue.Stop(true);
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
    try {
        m_provider.Release();
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
}

bool CDTMCoreImpl::CallbackShutdown(bool& completesLater)
{
    // The end is reported by the signal at the close of ShutdownThread, also when no thread could
    // be started and that signal comes before this method returns.
    completesLater = true;
    Threading::ThreadInfo thread = Threading::CThreadRunner<CDTMCoreImpl>().Run(this, &CDTMCoreImpl::ShutdownThread);
    if (thread.IsValid()) {
        // Kept, so the end of the thread can be waited for.
        if (m_shutdownThread != INVALID_HANDLE_VALUE)
            CloseHandle(m_shutdownThread);
        m_shutdownThread = thread.GetHandle();
    } else {
        ShutdownThread(); // no thread to be had: go offline here
    }
    return true;
}

bool CDTMCoreImpl::WaitForShutdown(DWORD milliseconds)
{
    // True at once when no shutdown thread was ever kept. A wait of 0 only asks whether the thread
    // has ended; a timeout or a failed wait gives false.
    return m_shutdownThread == INVALID_HANDLE_VALUE || WaitForSingleObject(m_shutdownThread, milliseconds) == WAIT_OBJECT_0;
}

// No function is carried out here; the one registered in CallbackInitialize is given by the
// program id of a control.
bool CDTMCoreImpl::CallbackExecuteFunction(LONG, const _bstr_t&, _bstr_t&, bool&) { return false; }

void CDTMCoreImpl::CallbackWriteParameters(CDTMParameterDocumentImpl& document)
{
    // Counterpart of CallbackReadParameters: a value added to one has to be added to the other, or
    // it is lost on the way through the parameter document.
    document.SetTag(m_tag.GetValue());
    document.SetBusInformation(m_busInformation);
}

bool CDTMCoreImpl::CallbackReadParameters(CDTMParameterDocumentImpl& document)
{
    m_tag.SetValue(document.GetTag());
    // Copies from the document into the member, in the opposite direction to SetBusInformation
    // above.
    document.PublishTo(m_busInformation);
    return true;
}

void CDTMCoreImpl::OnStateChanged(EDTMState oldState, EDTMState newState, const _bstr_t&)
{
    // Both directions change which functions are on offer, as the control is registered as
    // available online only. Only the way back to configured also sends notice 90 to the open user
    // interfaces.
    if (oldState == DTM_STATE_CONFIGURED && newState == DTM_STATE_COMMUNICATION_SET) {
        SignalFunctionChanged();
    } else if (oldState == DTM_STATE_COMMUNICATION_SET && newState == DTM_STATE_CONFIGURED) {
        SignalFunctionChanged();
        NotifyUserInterfaces(90, _bstr_t(L""));
    }
}

// --- going offline -------------------------------------------------------

unsigned CDTMCoreImpl::ShutdownThread()
{
    // Needed because this normally runs on a new thread. In the fallback it runs on the caller's
    // thread, where COM may already be initialised; a success is then still paired with one
    // CoUninitialize, and a refusal with none.
    const HRESULT comInit = CoInitialize(nullptr);
    std::unique_ptr<CProgressTicker> ticker(CProgressTicker::Create());
    bool ticking = false;
    try {
        // The progress display is optional: without a ticker, or when it fails to start, going
        // offline continues without it.
        if (ticker && ticker->Initialize(this, nullptr, true))
            ticking = ticker->RunProgress(500, static_cast<SHORT>(10), TranslateText(L"DTMCoreImplShutdownThread01"));
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
    try {
        // Comes before the queue is stopped, because the logger's samples are posted to that
        // queue.
        m_dataLogger.StopTrace();
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
    if (m_deviceTypeIndex == kBluetoothSensor) {
        // The claim made when going online is given back, whatever the
        // frame's topology says now.
        if (m_holdsChannel) {
            FreeChannel(m_claimedChannel);
            m_holdsChannel = false;
        }
        m_commandQueue.Post(new DisconnectCommand(&m_modbusAccess));
    }
    // Every queued command runs first; each of their waits for an answer is
    // bounded by the provider, so a lost answer cannot hold this for ever.
    m_commandQueue.Stop(false);
    // Only after the queue has stopped, since commands still running would need the provider.
    try {
        m_provider.Release();
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
    if (ticker) {
        try {
            // Stop belongs to a display that was really started, while Terminate is called for any
            // ticker that was created.
            if (ticking)
                ticker->Stop(true);
            ticker->Terminate();
        } catch (...) {
            LogCaught(ZEL_LOCATION());
        }
    }
    try {
        // Comes after the queue and the provider are finished with, because it tells the frame
        // that the communication may be released. It is reached even when earlier guarded steps
        // failed.
        SignalPreparedToReleaseCommunication();
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
    // Destroyed before CoUninitialize, so any COM references it holds are released while COM is
    // still available on this thread.
    ticker.reset();
    if (SUCCEEDED(comInit))
        CoUninitialize();
    return 0;
}

// --- the channel claims --------------------------------------------------

bool CDTMCoreImpl::ClaimChannel(const _bstr_t& channelTag)
{
    ClaimedChannels& claims = Claims();
    // The search and the insertion share one lock. If it were dropped between them, two instances
    // could both find the tag free and both claim it.
    CAutoLock guard(claims.lock);
    for (const _bstr_t& tag : claims.tags)
        if (SameChannel(tag, channelTag))
            return false;
    claims.tags.push_back(channelTag);
    return true;
}

void CDTMCoreImpl::FreeChannel(const _bstr_t& channelTag)
{
    ClaimedChannels& claims = Claims();
    CAutoLock guard(claims.lock);
    for (auto it = claims.tags.begin(); it != claims.tags.end(); ++it) {
        if (SameChannel(*it, channelTag)) {
            // Erasing makes the iterator invalid, so the loop ends here. One match is enough, as
            // ClaimChannel lets no tag in twice. An unknown tag changes nothing.
            claims.tags.erase(it);
            return;
        }
    }
}

std::list<_bstr_t> CDTMCoreImpl::GetClaimedChannels()
{
    ClaimedChannels& claims = Claims();
    CAutoLock guard(claims.lock);
    // Returns a copy made under the lock, so the caller can walk it while other instances claim
    // and free channels.
    return claims.tags;
}

_bstr_t CDTMCoreImpl::GetParentSystemTag()
{
    const _bstr_t kFunction = ZEL_LOCATION();
    try {
        VerifyCondition(OUT_IFdtTopology);
        CComPtr<IFdtContainer> container = GetFdtContainer();
        CComQIPtr<IFdtTopology> topology(container);
        // The query gives null when the frame's container lacks this interface, and going online
        // then fails with an error naming it.
        if (!topology)
            throw CBaseException(kFunction, static_cast<WORD>(540), _bstr_t(L"IFdtTopology"));
        _bstr_t parents;
        const _bstr_t systemTag = GetSystemTag();
        const HRESULT hr = topology->GetParentNodes(systemTag, parents.GetAddress());
        if (FAILED(hr)) {
            wchar_t code[16];
            // Ten characters and the terminator fit in the 16: E_FAIL becomes 0x80004005.
            swprintf(code, 16, L"0x%08X", static_cast<unsigned>(hr));
            throw CBaseException(kFunction, static_cast<WORD>(583), _bstr_t(L"IFdtTopology::GetChildren hr=") + _bstr_t(code));
        }
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(parents, false, CFdtCommonNamespaceManager::Instance());
        _bstr_t tag(L"");
        IXMLDOMNodeListPtr nodes = document->selectNodes(L"//DtmParentList/DtmPrimaryParentSystemTag/@systemTag");
        if (nodes) {
            // With several primary parents listed the last one counts; with none the tag stays
            // empty, which SameChannel treats as a channel of its own.
            for (IXMLDOMNodePtr node = nodes->nextNode(); node; node = nodes->nextNode())
                tag = node->Gettext();
        }
        return tag;
    } catch (CBaseException& e) {
        // Adds this method to the locations the error already carries and rethrows the same
        // object, so where it first arose is kept.
        e.AddLocation(kFunction);
        throw;
    } catch (...) {
        throw ConvertCaughtException(kFunction);
    }
}

// --- commands ------------------------------------------------------------

void CDTMCoreImpl::ExecuteCommand(CommandBase* command)
{
    // Called by the queue's worker. The command is not deleted here, because the queue owns it.
    if (command)
        command->Execute(*this);
}

void CDTMCoreImpl::OnDataLoggerTimer()
{
    // Samples are taken only while no other command waits.
    if (m_commandQueue.GetCount() == 0)
        m_commandQueue.Post(new DataLoggingCommand());
}

// --- private interface ---------------------------------------------------

HRESULT CDTMCoreImpl::_GetNavigationLayoutXml(BSTR* layout)
{
    if (!layout)
        return E_POINTER;
    *layout = nullptr;
    // Detach hands the string over to the caller, who has to free it. After a failure the output
    // stays null.
    try {
        *layout = m_viewManager.GetNavigationLayout().Detach();
        return S_OK;
    } catch (...) {
        LogCaught(ZEL_LOCATION());
        return E_FAIL;
    }
}

HRESULT CDTMCoreImpl::_SetValue(BSTR tag, BSTR value, VARIANT_BOOL* accepted)
{
    if (!accepted)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    // A refusal leaves its reason as the thread's error information (the
    // page's edit rule sets it); none is left from an earlier call.
    ::SetErrorInfo(0, nullptr);
    try {
        // The flag true makes copies of both strings, so the caller's own stay untouched and
        // remain the caller's to free.
        if (m_viewManager.SetValue(_bstr_t(tag, true), _bstr_t(value, true)))
            *accepted = VARIANT_TRUE;
    } catch (...) {
        // The control sees only that the value was not taken.
        ConvertCaughtException(ZEL_LOCATION());
    }
    // The outcome is in accepted, not in the result: a refused value and an exception both return
    // S_OK with VARIANT_FALSE.
    return S_OK;
}

HRESULT CDTMCoreImpl::_ShowView(LONG viewId)
{
    // The view is shown later, on the queue's worker. S_OK therefore does not say that it was
    // shown, nor even that the command could be posted.
    try {
        m_commandQueue.Post(new ShowViewCommand(viewId));
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
    return S_OK;
}

HRESULT CDTMCoreImpl::_ProcessAction(LONG actionId)
{
    // Goes through the same queue as the views and the samples, so an action does not overlap with
    // another command of this sensor.
    try {
        m_commandQueue.Post(new ProcessActionCommand(actionId));
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
    return S_OK;
}

HRESULT CDTMCoreImpl::_GetSensorIdentification()
{
    try {
        // The same command that going online posts, here to read the identification again on
        // request.
        m_commandQueue.Post(new GetSensorIdentificationCommand());
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
    return S_OK;
}

// --- the core's services to its pages ------------------------------------

_bstr_t CDTMCoreImpl::GetUnitName(int index)
{
    // Valid indices are 0 to 31; -1 or 32 gives an empty name and does not touch the array.
    if (index < 0 || index >= 32)
        return _bstr_t(L"");
    // The name is copied out while the lock is held, so a change of the identity on another thread
    // cannot be seen half done.
    CAutoLock guard(m_sensorIdentityLock);
    return m_sensorIdentity.unitNames[static_cast<std::size_t>(index)];
}

void CDTMCoreImpl::NotifyUserInterfaces(LONG kind, const _bstr_t& text)
{
    // Notice 24 opens an action and 22 closes it. A failure notice between them sets
    // m_actionFailed, and one outside an action does not. Both 24 and 22 clear the flag, so it has
    // to be read before 22 is sent.
    if (kind == 24 || kind == 22) {
        m_inAction = kind == 24;
        m_actionFailed = false;
    } else if (kind == ModbusHelper::kFailureNotice && m_inAction) {
        m_actionFailed = true;
    }
    // The flags are already updated by now, so they are right even when no user interface can be
    // reached.
    try {
        GetUIManager()->NotifyAll(kind, text);
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
}

void CDTMCoreImpl::ShowUserMessage(LONG messageType, const _bstr_t& title, const _bstr_t& text)
{
    CUserDialog(this).ShowDialog(messageType, title, text);
}

LONG CDTMCoreImpl::AskUser(LONG messageType, const _bstr_t& title, const _bstr_t& text, LONG buttons, LONG defaultButton)
{
    // The answer is checked against the known ones, so callers need to handle only OK, yes, no and
    // none.
    const LONG answer = CUserDialog(this).ShowDialog(messageType, title, text, buttons, defaultButton);
    switch (answer) {
    case kAnswerOk:
    case kAnswerYes:
    case kAnswerNo:
        return answer;
    default:
        // The pages tell only these apart; anything else counts as no answer.
        return kAnswerNone;
    }
}

// Changes only the value in memory; PublishBusInformation has to follow before the frame learns of
// it.
void CDTMCoreImpl::SetSlaveAddress(BYTE address) { m_busInformation.SetSlaveAddress(address); }

void CDTMCoreImpl::PublishBusInformation()
{
    // The new address reaches the frame with the published data set, and
    // the frame is asked to save it. Without the data-set lock (held by the
    // DTM's control) the persistence manager only logs the attempt.
    GetPersistenceManager()->Publish(true, false);
}

void CDTMCoreImpl::RequestTraceHeader() { m_dataLogger.RequestNewHeader(); }

// The leading :: is needed: without it the name would find this member, which takes no argument,
// and not the free function.
_bstr_t CDTMCoreImpl::GetModuleFolder() { return ::GetModuleFolder(platform::ThisModuleInstance()); }
