// The communication DTM: names its device types and protocols, publishes
// its information document, creates its one channel "Address" with the job
// handler as the channel's communication back end, opens the COM port when
// it goes online, runs bus scans and page actions on its command worker,
// and closes everything down when the frame releases its communication.
// The private interface of its user-interface control reaches the pages
// through it.
#pragma once

#include "BuiltInSettings.h"
#include "ChannelCallbackBase.h"
#include "ComSettingsRecord.h"
#include "CommandBase.h"
#include "DTMBase.h"
#include "DeviceTableEntry.h"
#include "ICoreServices.h"
#include "IStateObserver.h"
#include "JobHandler.h"
#include "ProtocolFunction.h"
#include "StringObject.h"
#include "Views/ViewManager.h"
#include "WorkerQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CDTMCoreImpl : public CDTMBase, public CChannelCallbackBase, public IStateObserver, public ICoreServices {
public:
    CDTMCoreImpl();
    ~CDTMCoreImpl() override;

    // Stops the command worker and the job handler and closes the port before
    // the framework part ends.
    void Terminate() override;

    // The connection type of a device type name, 0 for none of ours.
    static LONG ConnectionTypeOf(const std::wstring& deviceTypeName);

    // --- I_ZelCommDTM_Interface
    HRESULT _GetNavigationLayoutXml(BSTR* layout);
    HRESULT _SetValue(BSTR tag, BSTR value, VARIANT_BOOL* accepted);
    HRESULT _ShowView(LONG viewId);
    HRESULT _ProcessAction(LONG actionId);

    // --- IDTMBaseCallback
    void CallbackSetLanguage(const _bstr_t& language) override;
    bool CallbackAcceptDeviceType(CDeviceType& deviceType) override;
    void CallbackGetInformation(CDTMInformationDocumentImpl& document) override;
    GUID CallbackGetClassID() override;
    void CallbackConfigureLogger() override;
    void CallbackInitialize(CDeviceType& deviceType) override;
    _bstr_t CallbackGetTag() override;
    bool CallbackPrepareComm() override;
    bool CallbackShutdown(bool& completesLater) override;
    bool CallbackExecuteFunction(LONG functionId, const _bstr_t& invokeId, _bstr_t& text, bool& flag) override;
    void CallbackWriteParameters(CDTMParameterDocumentImpl& document) override;
    bool CallbackReadParameters(CDTMParameterDocumentImpl& document) override;

    // --- CChannelCallbackBase
    void OnChildChanged(const _bstr_t& channelId, CDTMProxy* child, bool added) override;

    // --- IStateObserver
    void OnStateChanged(EDTMState oldState, EDTMState newState, const _bstr_t& reason) override;
    void TellSettingsNotice();

    // --- ICommCore
    ComSettingsRecord& GetComSettings() override { return m_settings; }
    LONG GetConnectionType() override { return m_connectionType; }
    std::vector<DeviceTableEntry> GetBusAddressMap() override;
    _bstr_t GetOperatorLevel() override;
    void SignalError(const _bstr_t& text) override;
    void NotifyAll(LONG kind, const _bstr_t& text) override;
    LONG ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text, LONG buttonSet, LONG defaultButton) override;
    void UpdateBusAddressEntry(const _bstr_t& radioAddress, const DeviceTableEntry& entry) override;
    void SetDeviceAddressForSysTag(const _bstr_t& systemTag, BYTE address) override;
    CBinaryData GetDeviceCode(const _bstr_t& name) override;
    _bstr_t GetDeviceCodeText(const _bstr_t& name) override;

    // --- ICoreServices
    bool PostCommand(CommandBase* command) override;
    void PublishSettings() override;
    ProtocolFunction& GetLink() override { return m_link; }
    LONG GetDtmState() override;
    bool Stopping() override { return m_stopping; }
    void SignalProgress(const _bstr_t& title, USHORT percent, bool show) override { CDTMBase::SignalProgress(title, percent, show); }
    void GetChildren(const _bstr_t& channelName, std::list<_bstr_t>& tags) override { CDTMBase::GetChildren(channelName, tags); }
    void DeleteChild(const _bstr_t& channelName, const _bstr_t& childSystemTag) override
    {
        CDTMBase::DeleteChild(channelName, childSystemTag);
    }
    _bstr_t CreateChild(const _bstr_t& channelName, const _bstr_t& childDocument) override
    {
        return CDTMBase::CreateChild(channelName, childDocument);
    }
    void SetDeviceCaptionForSysTag(const _bstr_t& systemTag, const _bstr_t& caption) override;
    void SetBusAddressMap(const std::vector<DeviceTableEntry>& entries) override;
    void PutDeviceTableEntry(const DeviceTableEntry& entry, bool modbusKnown) override;

    BYTE GetDeviceAddressForSysTag(const _bstr_t& systemTag) override;
    _bstr_t GetDeviceCaptionForSysTag(const _bstr_t& systemTag) override;
    bool ChangeDeviceAddressForSysTag(const _bstr_t& systemTag, BYTE address) override;

    // --- operator level and passwords
    // The legacy scrambled form of a text of digits (key from the shipped
    // settings); std::runtime_error for any other character.
    void ScramblePassword(const _bstr_t& in, _bstr_t& out);
    bool CheckOperatorPassword(const _bstr_t& level, const _bstr_t& password) override;
    bool SetOperatorPassword(const _bstr_t& level, const _bstr_t& password) override;
    void SetOperatorLevel(const _bstr_t& level) override;

    ViewManager& GetViewManager() { return m_views; }
    CJobHandler& GetJobHandler() { return m_jobHandler; }
    const BuiltInSettings& GetBuiltIns() const { return m_builtIns; }

private:
    void RunCommand(CommandBase* command);
    static unsigned __stdcall ShutdownThreadMain(void* self);
    void ShutdownThread();
    void JoinShutdownThread();

    ComSettingsRecord m_settings;
    std::mutex m_mapLock;
    std::vector<DeviceTableEntry> m_busAddressMap;
    ProtocolFunction m_link;
    LONG m_connectionType;
    ViewManager m_views;
    std::mutex m_levelLock;
    _bstr_t m_operatorLevel;
    CJobHandler m_jobHandler;
    Threading::CWorkerQueue<CDTMCoreImpl, CommandBase> m_commands;
    CStringObject m_tag;
    bool m_openUserInterface;

    BuiltInSettings m_builtIns;
    bool m_initialized;
    // What the settings file's rebuild has to tell, until the frame is there
    // to hear it (a DTM loaded from a project meets its frame later).
    _bstr_t m_settingsNotice;
    bool m_portOpenedOnline;
    HANDLE m_shutdownThread;
    std::atomic<bool> m_stopping{false};
};
