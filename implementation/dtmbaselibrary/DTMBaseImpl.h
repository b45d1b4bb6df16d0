// The DTM's implementation object: it keeps the frame's interfaces in the
// global interface table (so any thread of the DTM reaches the frame), owns
// the DTM's framework components, keeps the DTM's status and tells the open
// user interfaces of every change they show, and serves the status, frame
// access, container and event services. The facade CDTMBase creates one at
// its initialisation and forwards nearly every call to it.
#pragma once

#include "CriticalSection.h"
#include "DTMStateMachine.h"
#include "DTMParameterDocumentImpl.h"
#include "DeviceType.h"
#include "FunctionManagerImpl.h"
#include "IContainerServices.h"
#include "IDTMNotification.h"
#include "IDTMStatus.h"
#include "IFdtInterfaceAccess.h"
#include "InternalPersistenceAdapter.h"
#include "LinkedDTMListImpl.h"
#include "OnlineStateObserver.h"
#include "PersistenceManager.h"
#include "UIManager.h"
#include "UserInfo.h"

#include "platform/base/modules.h"

#include <atomic>
#include <memory>

class CFdtVersionExtenderBase;
class CMessageDecoupler;
class IDTMBaseCallback;
class IDTMBaseCustomization;
struct IFdtChannel;
struct IFdtTopology;

class CDTMBaseImpl : public IDTMNotification, public IContainerServices, public IFdtInterfaceAccess, public IDTMStatus {
public:
    CDTMBaseImpl();
    // Revokes cookies still held: a DTM torn down without Terminate leaves
    // nothing in the global interface table.
    ~CDTMBaseImpl() override;
    CDTMBaseImpl(const CDTMBaseImpl&) = delete;
    CDTMBaseImpl& operator=(const CDTMBaseImpl&) = delete;

    // Once. Nothing is caught: a failure (534 when the satellite server is
    // neither registered nor registrable) leaves what was done in place.
    void Initialize(IDTMBaseCallback* callback, IDTMBaseCustomization* customization, HMODULE module, CMessageDecoupler* decoupler);
    // Once; the last DTM of the module also waits for its decoupled calls
    // and releases the schema cache and the language texts.
    void Terminate();

    void SetUserInfo(const _bstr_t& userInformation);
    // Shares the given device type's document.
    void SetDeviceType(CDeviceType& deviceType);
    // 0 FDT 1.2, 1 FDT 1.2.1; any other value warns and takes FDT 1.2.
    void SetFdtVersion(LONG version);
    void SetSystemTag(const _bstr_t& systemTag);
    // Null revokes the container; the schema path of the last container
    // stays.
    void SetContainer(IFdtContainer* container);
    void SetCommunication(IFdtCommunication* communication);
    _bstr_t GetXmlSchemaPath() { return m_xmlSchemaPath; }
    void SetLanguage(const _bstr_t& language) { m_language = language; }
    // CBaseException 582 for an unknown name; a COM error E_POINTER without a
    // channel collection.
    CComPtr<IFdtChannel> FindChannelByName(const _bstr_t& name);
    void AddChannel(const _bstr_t& name, IUnknown* channel);
    void ClearChannels();
    // The DTM's information text as last built for the frame.
    void SetInformationXml(const _bstr_t& text) { m_informationXml = text; }
    _bstr_t GetInformationXml() { return m_informationXml; }

    CUIManager* GetUIManager() { return &m_uiManager; }
    CFunctionManagerImpl* GetFunctionManager() { return &m_functionManager; }
    CDTMParameterDocumentImpl* GetParameterDocument() { return &m_parameterDocument; }
    CUserInfo* GetUserInfo() { return &m_userInfo; }
    CLinkedDTMListImpl* GetLinkedDTMList() { return &m_linkedDTMs; }
    CDTMStateMachine* GetStateMachine() { return &m_stateMachine; }
    CPersistenceManager* GetPersistenceManager() { return &m_persistenceManager; }
    CDeviceType* GetDeviceType() { return &m_deviceType; }
    // Null before Initialize.
    CFdtVersionExtenderBase* GetVersionExtender() { return m_versionExtender.get(); }
    CComPtr<IUnknown> GetChannelCollection() { return m_channelCollection; }

    // IDTMStatus
    void SetState(EDTMState newState, bool force, const _bstr_t& reason) override;
    void SetDataSetState(EDataSetState state) override;
    void SetIsCommunicating(ECommunicationActivity activity) override;
    void SetIsCommunicating(bool communicating) override;
    EDTMState GetState() override;
    EDataSetState GetDataSetState() override;
    bool VerifyCondition(EOutgoingCondition condition) override;
    bool VerifyCondition(EIncomingCondition condition) override;
    bool IsBusy() override { return m_busy; }
    void SetBusy(bool busy) override { m_busy = busy; }
    _bstr_t GetTag() override;
    _bstr_t GetSystemTag() override { return m_systemTag; }
    _bstr_t GetVersionInfo() override;
    bool IsPrivateDialogEnabled() override { return m_privateDialogEnabled; }
    void CanOpenPrivateDialog(bool enabled) override;
    LONG GetFdtVersion() override;
    _bstr_t GetSystemGuiLabel() override { return m_systemGuiLabel; }
    void SetSystemGuiLabel(const _bstr_t& label) override;
    void SetIsModifiedInDevice(bool modified) override;
    bool IsModifiedInDevice() override;
    _bstr_t GetLanguage() override { return m_language; }

    // IFdtInterfaceAccess (GetFdtContainer is shared with the container
    // services)
    CComPtr<IFdtCommunication> GetCommunication() override;
    CComPtr<IFdtContainer> GetFdtContainer() override;
    CComPtr<IDtmEvents> GetDtmEvents() override;
    CComPtr<IDtmEvents2> GetDtmEvents2() override;
    CComPtr<IFrameScanEvents> GetFrameScanEvents() override;
    CComPtr<IDtmAuditTrailEvents> GetDtmAuditTrailEvents() override;

    // IContainerServices
    bool OpenActiveXRequest(const _bstr_t& functionCall) override;
    bool CloseActiveXRequest(const _bstr_t& invokeId, bool decoupled) override;
    bool LockDataSet() override;
    bool UnlockDataSet() override;
    CComPtr<IUnknown> GetDTMForSystemTag(const _bstr_t& systemTag) override;
    bool ReleaseDTMForSystemTag(const _bstr_t& systemTag) override;
    bool IsProtocolRequired(const _bstr_t& systemTag, const _bstr_t& protocolId) override;
    void GetLinkedDTMs(const _bstr_t& systemTag, const _bstr_t& selection, std::list<_bstr_t>& tags) override;
    _bstr_t UserDialog(const _bstr_t& document) override;
    void GetChildren(const _bstr_t& channelName, std::list<_bstr_t>& tags) override;
    void DeleteChild(const _bstr_t& channelName, const _bstr_t& childSystemTag) override;
    _bstr_t CreateChild(const _bstr_t& channelName, const _bstr_t& childDocument) override;

    // IDTMNotification
    void SignalParameterChanged() override;
    bool SignalSaveRequest() override;
    void SignalFunctionChanged() override;
    void SignalFunctionFinished(const _bstr_t& invokeId, bool success) override;
    void SingalApplicationClosed(const _bstr_t& invokeId) override;
    void SignalPreparedToRelease() override;
    void SignalScanResponse(const _bstr_t& invokeId, const _bstr_t& response) override;
    void SignalError(const _bstr_t& message) override;
    void SignalOnlineStateChanged(bool online) override;
    void SignalPreparedToReleaseCommunication() override;
    void SignalProgress(const _bstr_t& title, USHORT percent, bool show) override;
    void SignalUploadFinished(const _bstr_t& invokeId, bool success) override;
    void SignalDownloadFinished(const _bstr_t& invokeId, bool success) override;
    void SignalPrint(LONG functionId, bool check) override;
    bool SignalAuditTrailTransaction(bool start) override;
    void SignalAuditTrailEvent(const _bstr_t& document) override;
    void SignalExplorerView1(const _bstr_t& first, const _bstr_t& second) override;
    void SignalExplorerView4(const _bstr_t& first, const _bstr_t& second) override;
    void SignalExplorerView3(const _bstr_t& first, const _bstr_t& second) override;

    // DTMs of the module initialised and not yet terminated, and DTMs
    // obtained by system tag and not yet given back (all DTMs of the module).
    static LONG GetInitializationCount();
    static LONG GetSystemTagDTMCount();

    // The key under which the DTM queues the explorer view's notifications.
    static const wchar_t* const kExplorerViewKey;
    // The empty topology scan sent to an FDT 1.2 frame that has nowhere
    // else to take a scan response.
    static const wchar_t* const kEmptyTopologyScan;

private:
    void SelfRegistration(HMODULE module);
    CComPtr<IFdtTopology> GetTopology();
    _bstr_t ChannelPath(const _bstr_t& channelName);
    void NotifyControls(const wchar_t* attribute, const _bstr_t& value);
    void UploadOrDownloadFinished(const _bstr_t& invokeId, bool success, bool upload);
    void ExplorerView(int method, const _bstr_t& first, const _bstr_t& second);
    void LogFrameFailure(const _bstr_t& location, const wchar_t* text, HRESULT hr);
    void Trace(const _bstr_t& location, const _bstr_t& message = L"", const _bstr_t& details = L"");
    void Warn(const _bstr_t& location, const _bstr_t& message, const _bstr_t& details = L"");

    DWORD m_containerCookie;
    DWORD m_communicationCookie;
    // What the components' own destructors may still use (a data-set lock
    // given back when the persistence manager goes), so they go last.
    std::unique_ptr<CFdtVersionExtenderBase> m_versionExtender;
    _bstr_t m_systemTag;
    IDTMBaseCallback* m_callback;
    IDTMBaseCustomization* m_customization;
    CPersistenceManager m_persistenceManager;
    CInternalPersistenceAdapter m_persistenceAdapter;
    CDeviceType m_deviceType;
    CDTMParameterDocumentImpl m_parameterDocument;
    CFunctionManagerImpl m_functionManager;
    CDTMStateMachine m_stateMachine;
    bool m_privateDialogEnabled;
    CUIManager m_uiManager;
    CUserInfo m_userInfo;
    CComPtr<IUnknown> m_channelCollection;
    CLinkedDTMListImpl m_linkedDTMs;
    bool m_busy;
    _bstr_t m_xmlSchemaPath;
    EDataSetState m_dataSetState;
    bool m_communicating;
    _bstr_t m_systemGuiLabel;
    bool m_modifiedInDevice;
    COnlineStateObserver m_onlineStateObserver;
    _bstr_t m_language;
    CMessageDecoupler* m_decoupler;
    Threading::CCriticalSection m_lock;
    DWORD m_lastActivityTick;
    _bstr_t m_informationXml;
    // Which status changes reach the DTM's CallbackStatusChanged hook; all
    // off, nothing turns one on.
    bool m_statusChangeSwitches[7];
    bool m_initialized;
};
