/*
 * Runs the communication DTM between the frame, the port and two workers: m_commands executes
 * queued commands such as a scan or a view's action, m_jobHandler the channel's communication
 * jobs. The frame drives it through callbacks: accepting a device type fixes the connection type,
 * initialization registers the functions and the channel and starts the command queue, and going
 * online opens the port and starts the jobs. Going offline undoes the last step on a separate
 * thread, which has to be joined before the port is opened again. The address map and the operator
 * level each have their own lock.
 */
#include "DTMCoreImpl.h"

#include "BaseException.h"
#include "CommDtmIds.h"
#include "DTMInformationDocumentImpl.h"
#include "DTMParameterDocumentImpl.h"
#include "DTMStateMachine.h"
#include "DeviceType.h"
#include "ExceptionLogging.h"
#include "FileHandler.h"
#include "FileUtilities.h"
#include "FunctionManagerImpl.h"
#include "LanguageSupport.h"
#include "Logger.h"
#include "OperatorPassword.h"
#include "PasswordHash.h"
#include "PersistenceManager.h"
#include "ProcessActionCommand.h"
#include "ProgressTicker.h"
#include "ProtocolHelper.h"
#include "ProtocolIds.h"
#include "PumpMessages.h"
#include "ScanCommand.h"
#include "UIManager.h"
#include "UserDialog.h"
#include "XMLUtilities.h"

#include "platform/base/modules.h"
#include "platform/fdt/fdt.h"
#include "platform/kernel/apartment.h"
#include "platform/kernel/thread.h"

namespace {

const wchar_t* const kChannelName = L"Address";
const wchar_t* const kVendor = L"Talvoren Brisvik AG";
const wchar_t* const kVersion = L"1.6.1";
const wchar_t* const kDate = L"2015-09-24";
const wchar_t* const kUserInterfaceProgId = L"ZelCommDTM_GUI.RfView";

// One kind of port: `name` is both the device type's name shown to the frame and the key that
// ConnectionTypeOf compares, so the two cannot drift apart.
struct PortType {
    LONG type;
    const wchar_t* name;
    const wchar_t* protocolId;
    const wchar_t* protocolName;
    const wchar_t* icon;
};
// The order matters: CallbackGetInformation writes one device type per row and later fills the
// document's type i from row i.
const PortType kPortTypes[] = {
    {CDTMCoreImpl::kSerial, L"Zel MB Serial Port", kProtocolIdModbusSerial, L"Modbus over Serial Line", L"Resources\\IconConverterMB.ico"},
    {CDTMCoreImpl::kWireless, L"Zel MB Wireless Port", kProtocolIdZigbee, L"Zigbee", L"Resources\\IconConverterKVR.ico"},
    {CDTMCoreImpl::kBluetooth, L"BT Wireless Port", kProtocolIdBluetooth, L"Bluetooth", L"Resources\\IconConverterBT.ico"},
};

// Null for a type without a row, which callers have to check.
const PortType* PortTypeOf(LONG type)
{
    for (const PortType& port : kPortTypes)
        if (port.type == type)
            return &port;
    return nullptr;
}

_bstr_t ModuleFolder() { return GetModuleFolder(platform::ThisModuleInstance()); }

// The shutdown progress goes to the frame through the DTM's notifications.
class ProgressToFrame : public IProgressSink {
public:
    // Keeps only a reference, so the notification must outlive the sink; in ShutdownThread it is
    // the core itself.
    explicit ProgressToFrame(IDTMNotification& notification) : m_notification(notification) {}
    void SignalProgress(const _bstr_t& title, USHORT percent, bool show) override { m_notification.SignalProgress(title, percent, show); }

private:
    IDTMNotification& m_notification;
};

} // namespace

// The connection counts as serial until CallbackAcceptDeviceType chooses another type. The
// built-in settings are loaded here because CallbackInitialize already needs the default password
// from them.
CDTMCoreImpl::CDTMCoreImpl()
    : m_settings(kSerial), m_link(*this), m_connectionType(kSerial), m_views(*this), m_operatorLevel(L"U"),
      m_jobHandler(this, this, *this, m_link), m_commands(true, Threading::CWorkerQueue<CDTMCoreImpl, CommandBase>::kSingleThreaded),
      m_openUserInterface(false), m_initialized(false), m_portOpenedOnline(false), m_shutdownThread(nullptr)
{
    m_builtIns.Load(CombinePath(ModuleFolder(), BuiltInSettings::kFileName));
}

CDTMCoreImpl::~CDTMCoreImpl() { Terminate(); }

// Runs from FinalRelease and again from the destructor, so each step has to bear repetition. The
// shutdown thread is joined first, since it stops the same job handler and closes the same port.
// Both workers are stopped before the port closes, as their work may still be using the link, and
// m_portOpenedOnline keeps a port that the shutdown already closed from being closed twice.
void CDTMCoreImpl::Terminate()
{
    m_stopping = true;
    JoinShutdownThread();
    m_commands.Stop(true);
    m_jobHandler.Stop();
    if (m_portOpenedOnline) {
        m_portOpenedOnline = false;
        m_link.ClosePort();
    }
    CDTMBase::Terminate();
}

// The comparison is exact, including case; 0 means an unknown name, which CallbackAcceptDeviceType
// turns into a refusal.
LONG CDTMCoreImpl::ConnectionTypeOf(const std::wstring& deviceTypeName)
{
    for (const PortType& port : kPortTypes)
        if (deviceTypeName == port.name)
            return port.type;
    return 0;
}

// --- I_ZelCommDTM_Interface -------------------------------------------------------------------

HRESULT CDTMCoreImpl::_GetNavigationLayoutXml(BSTR* layout)
{
    if (!layout)
        return E_POINTER;
    *layout = nullptr;
    // A failure is logged and still answered with S_OK; the caller recognizes it by the null
    // layout.
    try {
        *layout = m_views.GetNavigationLayout().copy();
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
    return S_OK;
}

HRESULT CDTMCoreImpl::_SetValue(BSTR tag, BSTR value, VARIANT_BOOL* accepted)
{
    if (!accepted)
        return E_POINTER;
    // The answer is always written: a refused or failed value is "not
    // accepted", never whatever the caller's variable held. A refusal
    // leaves its reason as the thread's error information (a page that
    // names the level that takes the value); none is left from an earlier
    // call.
    *accepted = VARIANT_FALSE;
    ::SetErrorInfo(0, nullptr);
    try {
        // The `true` makes copies, so the caller's strings stay the caller's to free.
        if (m_views.SetValue(_bstr_t(tag, true), _bstr_t(value, true)))
            *accepted = VARIANT_TRUE;
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
    return S_OK;
}

HRESULT CDTMCoreImpl::_ShowView(LONG viewId)
{
    try {
        m_views.CreateView(viewId);
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
    return S_OK;
}

HRESULT CDTMCoreImpl::_ProcessAction(LONG actionId)
{
    // The action runs later on the command queue, so that a long one does not hold up the frame's
    // thread; its exceptions end in RunCommand, and the catch here covers only the posting.
    try {
        PostCommand(new ProcessActionCommand(m_views, actionId));
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
    return S_OK;
}

// --- hooks ----------------------------------------------------------------------------------------

void CDTMCoreImpl::CallbackSetLanguage(const _bstr_t& language)
{
    CLanguageSupport* support = CLanguageSupport::GetInstance();
    // The language file is read only when the code really changes.
    if (support->GetLanguageCode().str() == language.str())
        return;
    support->SetLanguageFromFile(CombinePath(ModuleFolder(), L"Resources\\LanguageListComm.xml"), language, false);
}

// An unknown type leaves the connection type and settings as they were. An accepted one replaces
// the settings with a fresh record for that type, so values set earlier are lost.
bool CDTMCoreImpl::CallbackAcceptDeviceType(CDeviceType& deviceType)
{
    const LONG type = ConnectionTypeOf(deviceType.GetVerInfo_Name().str());
    if (type == 0)
        return false;
    m_connectionType = type;
    m_settings = ComSettingsRecord(type);
    return true;
}

// Loads a skeleton with empty names and one device type per port, then fills in versions and bus
// categories through the document's own methods. Only the icon path is written into the text
// directly, and it is escaped because a folder name may contain characters such as & or an
// apostrophe.
void CDTMCoreImpl::CallbackGetInformation(CDTMInformationDocumentImpl& document)
{
    const std::wstring folder = ModuleFolder().str();
    std::wstring text = L"<?xml version='1.0' ?><?xml-stylesheet type='text/xsl' href='DTMStyleSheet.xsl' ?>"
                        L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
                        L"xmlns:fdtappid='x-schema:FDTApplicationIdSchema.xml'><DtmInfo><FDTVersion major='1' minor='2'/>"
                        L"<fdt:VersionInformation name='' version='' vendor='' date=''/><DtmDeviceTypes>";
    for (const PortType& port : kPortTypes)
        text += L"<fdt:DtmDeviceType><fdt:VersionInformation name='' version='' vendor='' date=''/>"
                L"<fdt:SupportedLanguages><fdt:LanguageId languageId='1033'/></fdt:SupportedLanguages><fdt:BusCategories/>"
                L"<fdt:DeviceIcon path='" +
                CXMLUtilities::EscapeAttribute(folder + port.icon) + L"'/></fdt:DtmDeviceType>";
    text += L"</DtmDeviceTypes></DtmInfo></FDT>";
    document.LoadTemplate(text.c_str());
    document.SetFdtVersion(1, 2, 0, 0);
    document.SetVersionInformation(L"Zel Comm DTM - REF 530647", kVendor, kVersion, kDate);
    // The 3 is the number of rows in kPortTypes and has to follow it when a port is added. A type
    // that cannot be read is skipped and the others are still filled.
    if (document.GetDeviceTypeCount() > 1)
        for (LONG i = 0; i < 3; ++i) {
            CDeviceType type;
            if (!document.GetDeviceType(i, type))
                continue;
            type.SetVersionInfo(kPortTypes[i].name, kVendor, kVersion, kDate);
            type.AddBusCategory(kPortTypes[i].protocolId, kPortTypes[i].protocolName, 1);
        }
}

GUID CDTMCoreImpl::CallbackGetClassID() { return CLSID_ZelCommDTMCore; }

void CDTMCoreImpl::CallbackConfigureLogger()
{
    CLogger::ConfigureModule(platform::ThisModuleInstance());
}

void CDTMCoreImpl::CallbackInitialize(CDeviceType&)
{
    // Stands before the guard: a repeated call gives the tag the port's name again, while
    // everything below happens once.
    if (const PortType* port = PortTypeOf(m_connectionType))
        m_tag.SetValue(port->name);
    if (m_initialized)
        return;
    // A second pass would register the persistent objects, functions, triggers and channel again.
    m_initialized = true;
    GetPersistenceManager()->AddPersistentObject(&m_tag);
    GetPersistenceManager()->AddPersistentObject(&m_settings);

    CFunctionManagerImpl* functions = GetFunctionManager();
    // The ids are used elsewhere: 1 is the scan that CallbackExecuteFunction starts, 2 the user
    // interface that OnStateChanged opens.
    functions->AddFunction(1, L"DTMCoreImplCallbackInitialize01", AvailableAlways, false);
    functions->AddStandardFunction(2, 10, kUserInterfaceProgId, AvailableOffline, false);

    // Taken now because the state moves on before OnStateChanged reads the flag.
    m_openUserInterface = GetState() != 0;
    CStateTracker* tracker = GetStateMachine()->GetStateTracker();
    // OnStateChanged acts only on arrivals in these two states; reacting to another one needs a
    // trigger here as well.
    tracker->AddTrigger(DTM_STATE_CONFIGURED, this);
    tracker->AddTrigger(DTM_STATE_COMMUNICATION_SET, this);

    CComPtr<IFdtChannel> channel = CreateChannel(FdtChannelModeCommunication, this, &m_jobHandler, this, 0);
    CComQIPtr<IChannelConfiguration> configuration(channel);
    if (configuration)
        if (const PortType* port = PortTypeOf(m_connectionType))
            configuration->AddSupportedProtocol(_bstr_t(port->protocolId), _bstr_t(port->protocolName));
    AddChannel(kChannelName, channel);

    m_commands.Start(this, &CDTMCoreImpl::RunCommand);
    // What the rebuild has to tell (a damaged file kept aside, a file it
    // left alone) reaches the frame beside the log.
    FileHandler settings;
    settings.UpdateSettingsFile(m_builtIns.Get(L"DefaultPassword"));
    m_settingsNotice = _bstr_t(settings.Notice().c_str());
    TellSettingsNotice();
}

// Without a notice or a container nothing happens and the notice is kept, so OnStateChanged can
// try again once the DTM is configured. The member is cleared before the text is signalled, so
// that a call arriving meanwhile does not say it twice.
void CDTMCoreImpl::TellSettingsNotice()
{
    if (m_settingsNotice.length() == 0 || !GetFdtContainer())
        return;
    const _bstr_t notice = m_settingsNotice;
    m_settingsNotice = _bstr_t();
    SignalError(notice);
}

_bstr_t CDTMCoreImpl::CallbackGetTag() { return m_tag.GetValue(); }

bool CDTMCoreImpl::CallbackPrepareComm()
{
    // A shutdown still under way would stop the job handler and close the port that is about to be
    // opened.
    JoinShutdownThread();
    CommandResult result = m_link.OpenAndConfigCommPort();
    if (result.Succeeded()) {
        // Set only after a successful open: the flag is what entitles ShutdownThread or Terminate
        // to close the port.
        m_portOpenedOnline = true;
        m_jobHandler.Start();
        return true;
    }
    CUserDialog(this).ShowDialog(1, CommandResult::Translate(L"DTMCoreImplCallbackPrepareComm01"),
                                 CommandResult::Translate(L"DTMCoreImplCallbackPrepareComm02") + L" " +
                                     _bstr_t(std::to_wstring(result.code).c_str()) + L": " + result.text);
    return false;
}

bool CDTMCoreImpl::CallbackShutdown(bool& completesLater)
{
    // The radio links are closed while the port is still open, and a link that fails to close does
    // not stop the others. The loop walks a copy of the map, so the map's lock is not held during
    // the slow exchanges.
    if (m_connectionType == kWireless)
        for (const DeviceTableEntry& entry : GetBusAddressMap())
            m_link.SendCommand68(entry.deviceByte, ProtocolFunction::LinkClose);
    JoinShutdownThread();
    completesLater = true;
    // _beginthreadex returns 0 on failure, which becomes the null handle tested below.
    m_shutdownThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CDTMCoreImpl::ShutdownThreadMain, this, 0, nullptr));
    // Without a thread of its own the shutdown runs here; it announces the
    // release itself either way.
    if (!m_shutdownThread)
        ShutdownThread();
    return true;
}

unsigned __stdcall CDTMCoreImpl::ShutdownThreadMain(void* self)
{
    static_cast<CDTMCoreImpl*>(self)->ShutdownThread();
    return 0;
}

// The order is fixed: jobs stop, the port closes, the progress display ends, and only then is the
// frame told that communication is released. A missing ticker costs the progress display, not the
// shutdown.
void CDTMCoreImpl::ShutdownThread()
{
    CoInitialize(nullptr);
    ProgressToFrame sink(*static_cast<IDTMNotification*>(this));
    std::unique_ptr<CProgressTicker> ticker(CProgressTicker::Create());
    if (ticker && ticker->Initialize(&sink, nullptr, true))
        ticker->RunProgress(500, static_cast<SHORT>(10), CommandResult::Translate(L"DTMCoreImplShutdownThread01"));
    // The job worker stops before the port closes: a job that is still
    // running must not find its port gone.
    m_jobHandler.Stop();
    if (m_portOpenedOnline) {
        m_portOpenedOnline = false;
        m_link.ClosePort();
    }
    if (ticker) {
        ticker->Stop(true);
        ticker->Terminate();
    }
    SignalPreparedToReleaseCommunication();
    // Destroyed by hand so that anything it holds is let go while COM is still initialized on this
    // thread.
    ticker.reset();
    CoUninitialize();
}

void CDTMCoreImpl::JoinShutdownThread()
{
    if (!m_shutdownThread)
        return;
    HANDLE thread = m_shutdownThread;
    // Cleared before the wait, because the wait pumps messages: a callback that comes back here
    // finds null and returns instead of waiting for and closing the same handle.
    m_shutdownThread = nullptr;
    // A plain wait could deadlock, since the shutdown thread may need this thread's message loop
    // to announce the release.
    Threading::WaitForObjectPumping(&thread, INFINITE);
    CloseHandle(thread);
}

bool CDTMCoreImpl::CallbackExecuteFunction(LONG functionId, const _bstr_t&, _bstr_t&, bool& flag)
{
    flag = false;
    if (functionId != 1)
        return false;
    PostCommand(new ScanCommand());
    return true;
}

void CDTMCoreImpl::CallbackWriteParameters(CDTMParameterDocumentImpl& document) { document.SetTag(m_tag.GetValue()); }

bool CDTMCoreImpl::CallbackReadParameters(CDTMParameterDocumentImpl& document)
{
    m_tag.SetValue(document.GetTag());
    return true;
}

void CDTMCoreImpl::OnChildChanged(const _bstr_t&, CDTMProxy*, bool) { NotifyAll(40, L""); }

void CDTMCoreImpl::OnStateChanged(EDTMState oldState, EDTMState newState, const _bstr_t&)
{
    // Second chance for a notice that found no container during initialization.
    if (newState == DTM_STATE_CONFIGURED)
        TellSettingsNotice();
    if (oldState == DTM_STATE_CONFIGURED && newState == DTM_STATE_COMMUNICATION_SET) {
        SignalFunctionChanged();
        NotifyAll(90, L"");
    } else if (oldState == DTM_STATE_COMMUNICATION_SET && newState == DTM_STATE_CONFIGURED) {
        SignalFunctionChanged();
    } else if (oldState == DTM_STATE_RUNNING && newState == DTM_STATE_CONFIGURED && m_openUserInterface) {
        // A new DTM opens its user interface once it is configured, when the
        // frame can open user interfaces at all.
        try {
            CFunctionManagerImpl* functions = GetFunctionManager();
            functions->UpdateFunctions(0);
            CComPtr<IFdtContainer> container = GetFdtContainer();
            CComPtr<IFdtActiveX> activeX;
            // A missing container is treated like a frame without IFdtActiveX: no user interface
            // opens and no error is raised. Any other failure is thrown and logged below.
            const HRESULT hr = container ? container->QueryInterface(uuidof<IFdtActiveX>(), reinterpret_cast<void**>(&activeX)) : E_NOINTERFACE;
            if (FAILED(hr) && hr != E_NOINTERFACE)
                _com_issue_error(hr);
            if (activeX) {
                // The call document of the user interface, built with the
                // availability check: a function the DTM does not offer now
                // is not opened.
                functions->GetFunctionCall(2, true, 0, 0);
                GetUIManager()->OpenUserInterface(functions->FindFunction(2));
            }
        } catch (...) {
            LogCaughtException(GetTag(), ZEL_LOCATION());
        }
    }
}

// --- commands ---------------------------------------------------------------------------------

void CDTMCoreImpl::RunCommand(CommandBase* command)
{
    // An exception is stopped here, so one failed command does not end the queue's thread.
    try {
        command->Execute(*this);
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

// Takes the command over whatever the result: a refused one is deleted here, so the caller must
// not use or delete the pointer after the call.
bool CDTMCoreImpl::PostCommand(CommandBase* command)
{
    if (!command)
        return false;
    if (!m_commands.Push(command)) {
        delete command;
        return false;
    }
    return true;
}

// --- ICommCore, ICoreServices ----------------------------------------------------------------

std::vector<DeviceTableEntry> CDTMCoreImpl::GetBusAddressMap()
{
    std::lock_guard<std::mutex> guard(m_mapLock);
    return m_busAddressMap;
}

void CDTMCoreImpl::SetBusAddressMap(const std::vector<DeviceTableEntry>& entries)
{
    std::lock_guard<std::mutex> guard(m_mapLock);
    m_busAddressMap = entries;
}

void CDTMCoreImpl::PutDeviceTableEntry(const DeviceTableEntry& entry, bool modbusKnown)
{
    std::lock_guard<std::mutex> guard(m_mapLock);
    DeviceTableEntry::Put(m_busAddressMap, entry, modbusKnown);
}

// Replaces the first entry with that radio address and moves it to the end: updating A in A, B, C
// gives B, C and the new A. An address that is not in the map changes nothing, so this never adds
// a device.
void CDTMCoreImpl::UpdateBusAddressEntry(const _bstr_t& radioAddress, const DeviceTableEntry& entry)
{
    std::lock_guard<std::mutex> guard(m_mapLock);
    for (auto it = m_busAddressMap.begin(); it != m_busAddressMap.end(); ++it)
        if (it->radioAddress.str() == radioAddress.str()) {
            m_busAddressMap.erase(it);
            m_busAddressMap.push_back(entry);
            return;
        }
}

_bstr_t CDTMCoreImpl::GetOperatorLevel()
{
    std::lock_guard<std::mutex> guard(m_levelLock);
    // Rebuilt from its characters, so the caller gets a string of its own rather than one shared
    // with the member across threads.
    return _bstr_t(m_operatorLevel.str().c_str());
}

void CDTMCoreImpl::SetOperatorLevel(const _bstr_t& level)
{
    std::lock_guard<std::mutex> guard(m_levelLock);
    m_operatorLevel = _bstr_t(level.str().c_str());
}

// A failing listener is only logged; callers such as OnStateChanged carry on.
void CDTMCoreImpl::NotifyAll(LONG kind, const _bstr_t& text)
{
    try {
        GetUIManager()->NotifyAll(kind, text);
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

// May return before the frame has heard the text, which is why the lambda holds a copy of it.
void CDTMCoreImpl::SignalError(const _bstr_t& text)
{
    // The frame hears it on its own thread, which may be waiting for the
    // link: said once this thread lets go of it.
    m_link.GetLinkLock().AfterLeave([this, text] { CDTMBase::SignalError(text); });
}

// The two paths fail differently: with a button set other than 0 an exception reaches the caller,
// while a notice logs it and returns kResultNoButton.
LONG CDTMCoreImpl::ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text, LONG buttonSet, LONG defaultButton)
{
    if (buttonSet != 0)
        return CUserDialog(this).ShowDialog(messageType, title, text, buttonSet, defaultButton);
    // Our button set 0 is the single OK button: a notice, with OK as its
    // default whatever default the caller named (a default the dialog does
    // not offer leaves Enter and Escape without a button).
    try {
        CUserDialog(this).ShowDialog(messageType, title, text);
        return CUserDialog::kResultOk;
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
    return CUserDialog::kResultNoButton;
}

void CDTMCoreImpl::SetDeviceAddressForSysTag(const _bstr_t& systemTag, BYTE address)
{
    ProtocolHelper(*this).SetDeviceAddressForSysTag(systemTag, address);
}

void CDTMCoreImpl::SetDeviceCaptionForSysTag(const _bstr_t& systemTag, const _bstr_t& caption)
{
    ProtocolHelper(*this).SetDeviceCaptionForSysTag(systemTag, caption);
}

BYTE CDTMCoreImpl::GetDeviceAddressForSysTag(const _bstr_t& systemTag) { return ProtocolHelper(*this).GetDeviceAddressForSysTag(systemTag); }

_bstr_t CDTMCoreImpl::GetDeviceCaptionForSysTag(const _bstr_t& systemTag) { return ProtocolHelper(*this).GetDeviceCaptionForSysTag(systemTag); }

// Reads the address back after setting it, so true means that the child with this system tag now
// reports the wanted address.
bool CDTMCoreImpl::ChangeDeviceAddressForSysTag(const _bstr_t& systemTag, BYTE address)
{
    ProtocolHelper children(*this);
    children.SetDeviceAddressForSysTag(systemTag, address);
    return children.GetDeviceAddressForSysTag(systemTag) == address;
}

CBinaryData CDTMCoreImpl::GetDeviceCode(const _bstr_t& name) { return m_builtIns.GetBytes(name.str()); }

_bstr_t CDTMCoreImpl::GetDeviceCodeText(const _bstr_t& name) { return m_builtIns.Get(name.str()); }

// A failed publication is logged and not reported to the caller.
void CDTMCoreImpl::PublishSettings()
{
    try {
        LockPublishUnlockSequence();
    } catch (...) {
        LogCaughtException(GetTag(), ZEL_LOCATION());
    }
}

// -1 stands for a state that could not be read.
LONG CDTMCoreImpl::GetDtmState()
{
    try {
        return GetState();
    } catch (...) {
        return -1;
    }
}

// --- operator password --------------------------------------------------------------------------

void CDTMCoreImpl::ScramblePassword(const _bstr_t& in, _bstr_t& out) { out = PasswordHash::Scramble(in, m_builtIns.ScrambleKey()); }

// Level H is verified against the built-in settings, level S through OperatorPassword. Any other
// level, including the initial U, gives false whatever the password.
bool CDTMCoreImpl::CheckOperatorPassword(const _bstr_t& level, const _bstr_t& password)
{
    if (level == _bstr_t(L"H"))
        return PasswordHash::Verify(password, m_builtIns.Get(L"OperatorPassword"), m_builtIns.ScrambleKey());
    if (level == _bstr_t(L"S"))
        return OperatorPassword(m_builtIns.ScrambleKey()).Check(level, password);
    return false;
}

bool CDTMCoreImpl::SetOperatorPassword(const _bstr_t& level, const _bstr_t& password)
{
    return OperatorPassword(m_builtIns.ScrambleKey()).Change(level, password);
}
