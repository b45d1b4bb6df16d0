// The framework's DTM object. A concrete DTM class derives from it and
// overrides the hooks of IDTMBaseCallback it needs; the DTM's COM object
// holds one and forwards each FDT method, arguments unchanged, to the method
// of the same name with a leading underscore (IDtm::Environment to
// _Environment, IPersistStreamInit::Load to _Load, ...).
//
// Every entry has the same shape: an entry trace, E_POINTER for a null
// result pointer, the state machine's check of the call, the work, and six
// catch handlers (LogCaughtException) that log what failed; the frame always
// receives a result it can take.
//
// The facade offers the framework's services on itself (events to the
// frame, container services, status, the frame's interfaces, the DTM's
// channels), so a concrete DTM calls them on its own object. They need a
// completed Initialize; called without one they fail with CBaseException
// 528. GetTag, GetVersionInfo, GetSystemTag and CreateChannel work always.
#pragma once

#include "IChannelAdministration.h"
#include "IContainerServices.h"
#include "IDTMBaseAccess.h"
#include "IDTMBaseCallback.h"
#include "IDTMBaseCustomization.h"
#include "IDTMNotification.h"
#include "IDTMStatus.h"
#include "IDecoupledMessages.h"
#include "IFdtInterfaceAccess.h"

#include "platform/base/modules.h"
#include "platform/com/stream.h"

class CBaseException;
class CDTMBaseImpl;
class CDTMParameterDocumentImpl;
class CDTMStateMachine;
class CDeviceType;
class CFunctionManagerImpl;
class CMessageDecoupler;
class CPersistenceManager;
class CUIManager;
struct IChannelCollection;
struct IDtmActiveXControl;

class CDTMBase : public IDTMNotification,
                 public IContainerServices,
                 public IDTMStatus,
                 public IDTMBaseCallback,
                 public IFdtInterfaceAccess,
                 public IChannelAdministration,
                 public IDecoupledMessages,
                 public IDTMBaseCustomization,
                 public IDTMBaseAccess {
public:
    // How PrepareToRelease tells the frame that the DTM may be released.
    enum EReleaseStrategy : LONG {
        RELEASE_AT_ONCE = 0,       // inside the frame's call
        RELEASE_DECOUPLED = 1,     // from the DTM's own message loop
        RELEASE_WORKER_THREAD = 2, // from a thread of its own
    };

    CDTMBase();
    // Terminates the implementation when nobody did (a DTM the frame let go
    // of in any state leaves no thread and no table entry behind).
    ~CDTMBase() override;
    CDTMBase(const CDTMBase&) = delete;
    CDTMBase& operator=(const CDTMBase&) = delete;

    // Called once by the COM object when it is constructed, with its own
    // module and one of its own interfaces: releases are then announced
    // from the thread that called this. False: construction fails.
    virtual bool Initialize(HMODULE module, IUnknown* owner);
    // Without an owner: releases are announced from a thread of their own.
    virtual bool Initialize(HMODULE module);
    virtual void CreateMessageDecoupler();
    // Harmless when already terminated.
    virtual void Terminate();
    virtual void SetFdtVersion(LONG version);
    // The "deviceDescription" of GetDTMInfo; empty by default.
    virtual _bstr_t GetDeviceDescription();
    virtual void LoadFrameSchemas();
    // In state Configured: lock, publish and unlock the data set.
    virtual void PublishIfConfigured();
    virtual void RunPreparedToReleaseStrategyThread();
    virtual void PostDecoupledMessage();

    // Data-set lock, publication (with a save request) and unlock; a lock
    // the frame refuses publishes nothing. Only a failing unlock reaches the
    // caller.
    void LockPublishUnlockSequence();
    // The DTM information text (the hook's text, else the document the hook
    // filled), kept by the implementation.
    _bstr_t BuildInformationXml();

    LONG GetReleaseStrategy() const { return m_releaseStrategy; }
    // The implementation's parts; they need a completed Initialize.
    CUIManager* GetUIManager() override;
    CPersistenceManager* GetPersistenceManager() override;
    // The member itself, not a copy.
    CDeviceType* GetDeviceType() override;
    CFunctionManagerImpl* GetFunctionManager();
    CDTMStateMachine* GetStateMachine();

    // --- IDtm
    HRESULT _Environment(BSTR systemTag, CComPtr<IFdtContainer> container, VARIANT_BOOL* result);
    HRESULT _InitNew(BSTR deviceType, VARIANT_BOOL* result);
    HRESULT _Config(BSTR userInformation, VARIANT_BOOL* result);
    HRESULT _SetCommunication(CComPtr<IFdtCommunication> communication, VARIANT_BOOL* result);
    HRESULT _PrepareToRelease(VARIANT_BOOL* result);
    HRESULT _PrepareToReleaseCommunication(VARIANT_BOOL* result);
    HRESULT _ReleaseCommunication(VARIANT_BOOL* result);
    HRESULT _PrepareToDelete(VARIANT_BOOL* result);
    HRESULT _SetLanguage(LONG languageId, VARIANT_BOOL* result);
    HRESULT _GetFunctions(BSTR operationPhase, BSTR* functions);
    HRESULT _InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result);
    HRESULT _PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result);

    // --- IPersist, IPersistStreamInit
    HRESULT _GetClassID(CLSID* classId);
    HRESULT _IsDirty();
    HRESULT _Load(IStream* stream);
    HRESULT _Save(IStream* stream, BOOL clearDirty);
    HRESULT _GetSizeMax(ULARGE_INTEGER* size);
    HRESULT _InitNew();

    // --- IDtmParameter
    HRESULT _GetParameters(BSTR parameterPath, BSTR* document);
    HRESULT _SetParameters(BSTR parameterPath, BSTR document, VARIANT_BOOL* accepted);

    // --- IDtmInformation, IDtmActiveXInformation
    HRESULT _GetInformation(BSTR informationPath, BSTR* document);
    HRESULT _GetActiveXGuid(BSTR functionCall, BSTR* classId);
    HRESULT _GetActiveXProgId(BSTR functionCall, BSTR* progId);

    // --- IFdtEvents
    HRESULT _OnChildParameterChanged(BSTR text);
    HRESULT _OnParameterChanged(BSTR text1, BSTR text2);
    HRESULT _OnLockDataSet(BSTR text1, BSTR text2);
    HRESULT _OnUnlockDataSet(BSTR text1, BSTR text2, VARIANT_BOOL* result);

    // --- IDTMBaseServices
    HRESULT _CloseRequest(BSTR invokeId);
    HRESULT _TranslateText(BSTR key, BSTR* text);
    HRESULT _LockDataSet(VARIANT_BOOL* locked);
    HRESULT _UnlockDataSet(VARIANT_BOOL* unlocked);
    HRESULT _GetVersionInfo(BSTR* versionInfo);
    HRESULT _GetDTMInfo(BSTR* dtmInfo);
    HRESULT _GetItem(BSTR itemId, VARIANT* value);
    HRESULT _SetItem(BSTR itemId, VARIANT value, VARIANT_BOOL* accepted);
    HRESULT _RegisterActiveXControl(BSTR identity, BSTR closeKey, IDtmActiveXControl* control, VARIANT_BOOL lockDataSet,
                                    VARIANT_BOOL* result);
    HRESULT _UnregisterActiveXControl(BSTR closeKey, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* result);

    // --- IDtmChannel, ILinkedDTMList: only a DTM with channels of its own
    // (the communication DTM) offers these two interfaces.
    // A failure answers S_OK with a null collection (and a log line).
    HRESULT _GetChannels(IChannelCollection** channels);
    // Failures answer 0x80040000 | code with error information.
    HRESULT _Refresh(BSTR selection, BSTR busCategory);
    HRESULT _Clear();
    HRESULT _GetTag(LONG index, BSTR* tag);
    HRESULT _GetName(LONG index, BSTR* name);
    HRESULT _GetBusInformation(LONG index, BSTR* busInformation);
    HRESULT _SetBusInformation(LONG index, BSTR busInformation);
    HRESULT _GetCount(LONG* count);

    // --- IDTMNotification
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

    // --- IContainerServices (GetFdtContainer also serves IFdtInterfaceAccess)
    bool OpenActiveXRequest(const _bstr_t& functionCall) override;
    bool CloseActiveXRequest(const _bstr_t& invokeId, bool decoupled) override;
    bool LockDataSet() override;
    bool UnlockDataSet() override;
    CComPtr<IUnknown> GetDTMForSystemTag(const _bstr_t& systemTag) override;
    bool ReleaseDTMForSystemTag(const _bstr_t& systemTag) override;
    bool IsProtocolRequired(const _bstr_t& systemTag, const _bstr_t& protocolId) override;
    void GetLinkedDTMs(const _bstr_t& systemTag, const _bstr_t& selection, std::list<_bstr_t>& tags) override;
    _bstr_t UserDialog(const _bstr_t& document) override;
    CComPtr<IFdtContainer> GetFdtContainer() override;
    void GetChildren(const _bstr_t& channelName, std::list<_bstr_t>& tags) override;
    void DeleteChild(const _bstr_t& channelName, const _bstr_t& childSystemTag) override;
    _bstr_t CreateChild(const _bstr_t& channelName, const _bstr_t& childDocument) override;

    // --- IDTMStatus
    void SetState(EDTMState newState, bool force, const _bstr_t& reason) override;
    void SetDataSetState(EDataSetState state) override;
    void SetIsCommunicating(ECommunicationActivity activity) override;
    void SetIsCommunicating(bool communicating) override;
    EDTMState GetState() override;
    EDataSetState GetDataSetState() override;
    bool VerifyCondition(EOutgoingCondition condition) override;
    bool VerifyCondition(EIncomingCondition condition) override;
    bool IsBusy() override;
    void SetBusy(bool busy) override;
    // The hook CallbackGetTag.
    _bstr_t GetTag() override;
    // Empty without an implementation.
    _bstr_t GetSystemTag() override;
    // The hook CallbackGetVersionInfo.
    _bstr_t GetVersionInfo() override;
    bool IsPrivateDialogEnabled() override;
    void CanOpenPrivateDialog(bool enabled) override;
    LONG GetFdtVersion() override;
    _bstr_t GetSystemGuiLabel() override;
    void SetSystemGuiLabel(const _bstr_t& label) override;
    void SetIsModifiedInDevice(bool modified) override;
    bool IsModifiedInDevice() override;
    _bstr_t GetLanguage() override;

    // --- IFdtInterfaceAccess
    CComPtr<IFdtCommunication> GetCommunication() override;
    CComPtr<IDtmEvents> GetDtmEvents() override;
    CComPtr<IDtmEvents2> GetDtmEvents2() override;
    CComPtr<IFrameScanEvents> GetFrameScanEvents() override;
    CComPtr<IDtmAuditTrailEvents> GetDtmAuditTrailEvents() override;

    // --- IChannelAdministration
    void AddChannel(const _bstr_t& name, IUnknown* channel) override;
    CComPtr<IFdtChannel> CreateChannel(LONG channelMode, CDTMBase* dtm, IJobHandlerBase* sink, CChannelCallbackBase* callback,
                                       LONG sinkContext) override;
    CComPtr<IUnknown> GetChannelCollection() override;
    void ClearChannels() override;

    // --- IDecoupledMessages
    void OnDecoupledMessage(UINT message, const _bstr_t& invokeId) override;
    void AsynchronousReleaseDTM() override;

    // --- IDTMBaseCustomization: the satellite's channel dictionary.
    CComPtr<IUnknown> OnCreateChannelCollection() override;

    // --- IDTMBaseCallback: the defaults.
    void CallbackSetLanguage(const _bstr_t& language) override;
    bool CallbackAcceptDeviceType(CDeviceType& deviceType) override;
    _bstr_t CallbackGetVersionInfo() override;
    void CallbackGetInformation(CDTMInformationDocumentImpl& document) override;
    _bstr_t CallbackGetInformationXml() override;
    GUID CallbackGetClassID() override;
    void CallbackConfigureLogger() override;
    void CallbackInitialize(CDeviceType& deviceType) override;
    _bstr_t CallbackGetTag() override;
    bool CallbackPrepareComm() override;
    bool CallbackShutdown(bool& completesLater) override;
    bool CallbackReleaseCommunication() override;
    bool CallbackPrepareToRelease() override;
    bool CallbackPrepareToDelete() override;
    bool CallbackExecuteFunction(LONG functionId, const _bstr_t& invokeId, _bstr_t& text, bool& flag) override;
    void CallbackWriteParameters(CDTMParameterDocumentImpl& document) override;
    bool CallbackReadParameters(CDTMParameterDocumentImpl& document) override;
    void CallbackReserved1(LONG value1, LONG value2, LONG value3) override;
    void CallbackStatusChanged(LONG kind) override;
    void CallbackExtendFunctions(IXMLDOMDocument2Ptr functions, LONG operationPhase) override;
    void CallbackGetItem(const _bstr_t& itemId, _variant_t& value) override;
    bool CallbackSetItem(const _bstr_t& itemId, const _variant_t& value) override;
    void CallbackOnChildParameterChanged(const _bstr_t& text) override;
    bool CallbackReserved2(LONG value) override;
    bool CallbackReserved3(LONG value) override;
    _bstr_t CallbackReserved4(LONG value1, LONG value2) override;

private:
    // The implementation, or CBaseException 528 when there is none.
    CDTMBaseImpl* Impl();
    bool InitializeImplementation(HMODULE module);
    void EntryTrace(const _bstr_t& location);
    void LogCaught(const _bstr_t& location);
    // Every call of the frame and of the DTM's controls has one shape: the
    // entry trace (unless the call is quiet), a null out pointer answered
    // with E_POINTER, and the work guarded so that no exception leaves the
    // call. Work returns the call's result; `failed` runs inside the handler
    // and gives the result after a failure.
    enum class Entry { Traced, Quiet };
    template <class Work, class Failed>
    HRESULT Guard(const _bstr_t& location, Entry entry, bool pointerGiven, Work&& work, Failed&& failed);
    // An answer through an out pointer: the pointer is cleared, the state
    // condition verified, a failure logged with the call's location.
    template <class Out, class Work>
    HRESULT Answer(const _bstr_t& location, Out* out, Out cleared, Work&& work);
    template <class Out, class Work>
    HRESULT Answer(const _bstr_t& location, Out* out, Out cleared, EIncomingCondition condition, Work&& work);
    // The same for a text answer: the text made so far is handed out also
    // when the work fails; with a label, the answer is logged as well.
    template <class Work>
    HRESULT AnswerText(const _bstr_t& location, Entry entry, BSTR* out, const wchar_t* answerLabel, Work&& work);
    template <class Work>
    HRESULT AnswerText(const _bstr_t& location, BSTR* out, Work&& work);
    template <class Work>
    HRESULT AnswerText(const _bstr_t& location, BSTR* out, EIncomingCondition condition, Work&& work);
    template <class Work>
    HRESULT AnswerDocument(const _bstr_t& location, BSTR* out, EIncomingCondition condition, const wchar_t* answerLabel, Work&& work);
    // A call whose result is its own: S_OK (or what the work returns) when
    // the work succeeds, `failure` after a logged failure.
    template <class Work>
    HRESULT Attempt(const _bstr_t& location, bool pointerGiven, HRESULT failure, Work&& work);
    template <class Work, class OnFailure>
    HRESULT Attempt(const _bstr_t& location, bool pointerGiven, HRESULT failure, Work&& work, OnFailure&& onFailure);
    // A call whose failure goes back to the caller as a COM error object,
    // after it is logged at level 1 in the order the interface keeps.
    enum class FailureLog { DescriptionFirst, MessageFirst };
    void LogFailure(const CBaseException& error, FailureLog order);
    template <class Work>
    HRESULT Reported(const _bstr_t& location, Entry entry, bool pointerGiven, FailureLog order, Work&& work);
    template <class Read>
    HRESULT LinkedEntryText(const _bstr_t& location, BSTR* out, Read&& read);

    CDTMBaseImpl* m_impl;
    // The DTM's own COM object. No reference is held while the DTM lives, so
    // the frame's last release destroys it (and with it terminates the DTM)
    // in any state; one is taken when a release is announced from the
    // message loop, so the object outlives the frame's release until then.
    IUnknown* m_owner;
    bool m_ownerReferenced;
    LONG m_releaseStrategy;
    CMessageDecoupler* m_decoupler;
    // Why the language list could not be used when the DTM was made
    // (empty: it could).
    _bstr_t m_languageFailure;
    HMODULE m_module;
};
