// The device DTM proper: the DTM base's concrete DTM for Modbus sensors.
// It answers the base's hooks (device types, information document, logger,
// language, tag and bus address kept with the data set), goes online through
// its parent's channel and offline on a thread of its own, runs every
// register access as a command on its one worker thread, and serves the
// private interface of its user-interface control.
//
// Threads: the frame's thread makes every FDT and private-interface call;
// the command worker runs the commands; the data logger's timer only queues
// samples; one shutdown thread per going offline.
#pragma once

#include "CommandQueue.h"
#include "CommunicationProvider.h"
#include "CriticalSection.h"
#include "DTMBase.h"
#include "DataLogger.h"
#include "IDeviceCore.h"
#include "IStateObserver.h"
#include "Modbus/ModbusBusInfo.h"
#include "ProgressTicker.h"
#include "SensorIdentity.h"
#include "StringObject.h"
#include "TalModbusAccessSynchron.h"
#include "ViewManager.h"
#include "Views/IDeviceCorePageServices.h"

#include <atomic>
#include <list>

class CDTMCoreImpl : public CDTMBase,
                     public IStateObserver,
                     public IDeviceCore,
                     public IDeviceCorePageServices,
                     public IProgressSink {
public:
    // Device-type names as the information document lists them; "?" stands
    // for any of them and changes nothing.
    static constexpr const wchar_t* kSerialSensorName = L"Zel MB Serial Sensor";
    static constexpr const wchar_t* kWirelessSensorName = L"Zel MB Wireless Sensor";
    static constexpr const wchar_t* kBluetoothSensorName = L"BT Wireless Sensor";
    static constexpr const wchar_t* kAnyDeviceTypeName = L"?";

    CDTMCoreImpl();
    ~CDTMCoreImpl() override;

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

    // --- IStateObserver
    void OnStateChanged(EDTMState oldState, EDTMState newState, const _bstr_t& reason) override;

    // --- I_DTM_ZEL_OnlineFunctions, reached from the COM object. None lets
    // a failure escape.
    HRESULT _GetNavigationLayoutXml(BSTR* layout);
    HRESULT _SetValue(BSTR tag, BSTR value, VARIANT_BOOL* accepted);
    HRESULT _ShowView(LONG viewId);
    HRESULT _ProcessAction(LONG actionId);
    HRESULT _GetSensorIdentification();

    // --- IRegisterAccessCore, IDeviceCore
    ITalModbusAccessSynchron& GetModbusAccess() override { return m_modbusAccess; }
    LONG GetDeviceTypeIndex() override { return m_deviceTypeIndex; }
    BYTE GetSlaveAddress() override { return m_busInformation.GetSlaveAddress(); }
    _bstr_t GetTcpAddress() override { return m_busInformation.GetTcpAddress(); }
    USHORT GetTcpPort() override { return m_busInformation.GetTcpPort(); }
    _bstr_t GetDtmSystemTag() override { return GetSystemTag(); }
    _bstr_t GetUnitName(int index) override;
    void NotifyUserInterfaces(LONG kind, const _bstr_t& text) override;
    bool ActionFailed() override { return m_actionFailed; }
    SensorIdentity& GetSensorIdentity() override { return m_sensorIdentity; }
    Threading::CCriticalSection& GetSensorIdentityLock() override { return m_sensorIdentityLock; }
    DataLogger& GetDataLogger() override { return m_dataLogger; }
    void ShowUserMessage(LONG messageType, const _bstr_t& title, const _bstr_t& text) override;
    // The frame's error-message event (one override for both bases).
    void SignalError(const _bstr_t& message) override { CDTMBase::SignalError(message); }
    void OnDataLoggerTimer() override;
    // The command worker's queue and its dispatcher.
    CCommandQueue& GetCommandQueue() { return m_commandQueue; }
    // Waits until the thread of the last going offline has ended; true when
    // it has (or none was started) within the time.
    bool WaitForShutdown(DWORD milliseconds);
    void ExecuteCommand(CommandBase* command);
    _bstr_t GetModuleFolder() override;

    // --- IDeviceCorePageServices: run on the command worker by the pages.
    LONG AskUser(LONG messageType, const _bstr_t& title, const _bstr_t& text, LONG buttons, LONG defaultButton) override;
    void SetSlaveAddress(BYTE address) override;
    void PublishBusInformation() override;
    void RequestTraceHeader() override;

    // --- IProgressSink: the frame's progress event.
    void SignalProgress(const _bstr_t& title, USHORT percent, bool show) override { CDTMBase::SignalProgress(title, percent, show); }

    CTalModbusAccessSynchron& GetModbusAccessObject() { return m_modbusAccess; }
    ViewManager& GetViewManager() { return m_viewManager; }
    CModbusBusInfo& GetBusInformation() { return m_busInformation; }
    CCommunicationProvider& GetCommunicationProvider() { return m_provider; }

    // The parent channel's system tag from the frame's topology (the last
    // primary parent listed; empty when none is).
    _bstr_t GetParentSystemTag();

    // The channels claimed by online Bluetooth device DTMs of this process.
    static std::list<_bstr_t> GetClaimedChannels();

private:
    // Going offline; the frame waits for its announcement at the end.
    unsigned ShutdownThread();
    // Undoes a going online that did not complete.
    void RollBackPrepareComm();
    // Claims the channel for this DTM; false when another DTM holds it.
    static bool ClaimChannel(const _bstr_t& channelTag);
    static void FreeChannel(const _bstr_t& channelTag);
    void LogCaught(const _bstr_t& location);

    friend class Threading::CThreadRunner<CDTMCoreImpl>;

    LONG m_deviceTypeIndex;
    HANDLE m_shutdownThread;
    CCommunicationProvider m_provider;
    CCommandQueue m_commandQueue;
    CStringObject m_tag;
    CModbusBusInfo m_busInformation;
    CTalModbusAccessSynchron m_modbusAccess;
    // Before the view manager, which takes it from the core.
    Threading::CCriticalSection m_sensorIdentityLock;
    ViewManager m_viewManager;
    SensorIdentity m_sensorIdentity;
    DataLogger m_dataLogger;
    bool m_newWireless;
    // The persistent objects and state triggers are registered once.
    bool m_registered;
    // The channel this Bluetooth DTM claimed while online.
    bool m_holdsChannel;
    _bstr_t m_claimedChannel;
    // A page action runs (its 24 came, its 22 not yet), and it has sent a
    // failure notice; notifications come from the worker and the frame's
    // thread.
    std::atomic<bool> m_inAction{false};
    std::atomic<bool> m_actionFailed{false};
};
