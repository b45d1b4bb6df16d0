// The FDT channel a DTM offers its children: identity (id, tag, path), its
// basic channel parameters and supported protocols, the communication and
// scan requests that it hands to the DTM's communication sink, and the
// children the frame places below it.
//
// A DTM creates it through IChannelAdministration and gives it five values
// once: its mode (FdtChannelMode bits), the DTM object, the communication
// sink (may be null), the DTM's channel hooks (may be null) and the sink's
// context. The channel keeps its lasting properties (tag, protection, frame
// application tag) in the DTM's repository under
// "ChannelProperty::<id>::<name>", so they travel with the DTM's data set.
//
// Which interfaces it answers depends on its mode: IFdtCommunication and
// IFdtFunctionBlockData with "communication" or "moduleSlot",
// IFdtChannelSubTopology(2) and IFdtChannelScan with "communication" only.
//
// The FDT methods answer S_OK (E_POINTER for a null result) and leave FALSE
// or "" on failure, which they log; IChannelConfiguration reports failures
// as 0x80040000 combined with the error code.
//
// The frame may hold the channel longer than its DTM lives: once the DTM
// detaches it (DetachFromDTM) it answers every request that needs the DTM
// with error 528 and touches nothing of the DTM, its sink or its hooks.
#pragma once

#include "DTMTypes.h"
#include "IJobHandlerBase.h"

#include "platform/com/atlcom.h"
#include "platform/fdt/fdt.h"
#include "platform/msxml/msxml.h"

class CChannelCallbackBase;
class CPersistenceManager;
class IDTMStatus;
class IRepository;

class CChannel : public CComObjectRootEx<CComSingleThreadModel>,
                 public IChannelConfiguration,
                 public IFdtChannel,
                 public IFdtChannelSubTopology,
                 public IFdtChannelSubTopology2,
                 public IFdtCommunication,
                 public IFdtFunctionBlockData,
                 public IFdtChannelScan {
public:
    BEGIN_COM_MAP(CChannel)
        COM_INTERFACE_ENTRY(IChannelConfiguration)
        COM_INTERFACE_ENTRY2(IDispatch, IChannelConfiguration)
        COM_INTERFACE_ENTRY(IFdtChannel)
        COM_INTERFACE_ENTRY_FUNC(uuidof<IFdtCommunication>(), kCommunicationModes, &CChannel::QueryByMode<IFdtCommunication>)
        COM_INTERFACE_ENTRY_FUNC(uuidof<IFdtFunctionBlockData>(), kCommunicationModes, &CChannel::QueryByMode<IFdtFunctionBlockData>)
        COM_INTERFACE_ENTRY_FUNC(uuidof<IFdtChannelSubTopology>(), FdtChannelModeCommunication,
                                 &CChannel::QueryByMode<IFdtChannelSubTopology>)
        COM_INTERFACE_ENTRY_FUNC(uuidof<IFdtChannelSubTopology2>(), FdtChannelModeCommunication,
                                 &CChannel::QueryByMode<IFdtChannelSubTopology2>)
        COM_INTERFACE_ENTRY_FUNC(uuidof<IFdtChannelScan>(), FdtChannelModeCommunication, &CChannel::QueryByMode<IFdtChannelScan>)
        COM_INTERFACE_ENTRY_FUNC(kObjectIid, 0, &CChannel::QueryObject)
    END_COM_MAP()

    // The selections of the properties in a parameter document.
    static constexpr const wchar_t* kIdPath = L"/FDT/*/@fdt:id";
    static constexpr const wchar_t* kTagPath = L"/FDT/*/@fdt:tag";
    static constexpr const wchar_t* kProtectedPath = L"/FDT/*/@protectedByChannelAssignment";
    static constexpr const wchar_t* kFrameApplicationTagPath = L"//@frameApplicationTag";
    // The basic channel parameters of a new channel.
    static const wchar_t* const kDefaultParameters;
    // The answer of the fail-safe data request.
    static const wchar_t* const kFailSafeData;

    CChannel();
    ~CChannel();
    // Loads the two documents; a failure fails the creation.
    HRESULT FinalConstruct();

    // The five values, once, right after creation. dtm: the creating DTM
    // object (a CDTMBase passes itself); it also serves IDTMNotification,
    // IContainerServices and IDTMBaseAccess (the persistence manager).
    void InitializeChannel(LONG channelMode, IDTMStatus* dtm, IJobHandlerBase* sink, CChannelCallbackBase* callback, LONG sinkContext);
    // The DTM is going away: from now on nothing of it is touched.
    void DetachFromDTM();
    // The channel object behind one of its interfaces (no reference added),
    // or null when it is not one.
    static CChannel* FromUnknown(IUnknown* channel);

    bool IsProtocolSupported(const _bstr_t& protocolId);
    // The text as a document; 526 when it does not load (validated when
    // asked), 559 when its tag holds a "/".
    IXMLDOMDocument2Ptr ValidateChannelParameters(const _bstr_t& text, bool validate);
    void StoreChannelProperties(IXMLDOMDocument2* document);
    void ApplyStoredProperties(IXMLDOMDocument2* document, bool tagOnly);
    void RefreshParameterDocument();
    _bstr_t MakePropertyKey(const _bstr_t& propertyName);
    bool IsProtected();

    // --- IDispatch: no type information here.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

    // --- IChannelConfiguration
    HRESULT STDMETHODCALLTYPE SetParameterXML(BSTR parameterXml) override;
    // A failure is reported (0x80040000 with its code), not answered with
    // success and no text.
    HRESULT STDMETHODCALLTYPE GetParameterXML(BSTR* parameterXml) override;
    HRESULT STDMETHODCALLTYPE IsChannelProtected(VARIANT_BOOL* isProtected) override;
    HRESULT STDMETHODCALLTYPE GetChannelMode(LONG* channelMode) override;
    HRESULT STDMETHODCALLTYPE GetChannelId(BSTR* channelId) override;
    HRESULT STDMETHODCALLTYPE SetChannelId(BSTR channelId) override;
    HRESULT STDMETHODCALLTYPE GetChannelTag(BSTR* tag) override;
    HRESULT STDMETHODCALLTYPE SetChannelTag(BSTR tag) override;
    HRESULT STDMETHODCALLTYPE GetSupportedProtocolsXML(BSTR* supportedProtocols) override;
    HRESULT STDMETHODCALLTYPE AddSupportedProtocol(BSTR protocolId, BSTR busCategoryName) override;
    HRESULT STDMETHODCALLTYPE Reserved1(LONG, LONG, LONG, LONG, LONG) override;
    HRESULT STDMETHODCALLTYPE Reserved2(LONG, LONG) override;

    // --- IFdtChannel
    HRESULT STDMETHODCALLTYPE GetChannelPath(BSTR* channelPath) override;
    HRESULT STDMETHODCALLTYPE GetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR* parameters) override;
    HRESULT STDMETHODCALLTYPE SetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR parameters, VARIANT_BOOL* result) override;

    // --- IFdtChannelSubTopology (ScanRequest) and IFdtChannelScan
    HRESULT STDMETHODCALLTYPE ScanRequest(BSTR invokeId, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE ValidateAddChild(BSTR systemTag, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE ValidateRemoveChild(BSTR systemTag, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE OnAddChild(BSTR systemTag) override;
    HRESULT STDMETHODCALLTYPE OnRemoveChild(BSTR systemTag) override;
    HRESULT STDMETHODCALLTYPE SetChildrenAddresses(BSTR deviceList, BSTR* result) override;
    HRESULT STDMETHODCALLTYPE ScanRequest(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE CancelAction(BSTR invokeId, VARIANT_BOOL* result) override;

    // --- IFdtCommunication
    HRESULT STDMETHODCALLTYPE Abort(BSTR abortRequest) override;
    HRESULT STDMETHODCALLTYPE ConnectRequest(IFdtCommunicationEvents* eventsSink, BSTR invokeId, BSTR protocolId, BSTR request,
                                             VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE GetSupportedProtocols(BSTR* protocols) override;
    HRESULT STDMETHODCALLTYPE SequenceBegin(BSTR sequence, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE SequenceStart(BSTR sequence, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE SequenceEnd(BSTR sequence, VARIANT_BOOL* result) override;

    // --- IFdtFunctionBlockData
    HRESULT STDMETHODCALLTYPE SetFunctionBlockData(BSTR data, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE GetFailSafeData(BSTR request, BSTR* failSafeData) override;

private:
    static constexpr LONG kCommunicationModes = FdtChannelModeCommunication | FdtChannelModeModuleSlot;
    // Answered only by the channel object itself (FromUnknown).
    static constexpr IID kObjectIid = platform::MakeGuid("3C1F7A52-0D6B-4E8A-9B27-5E4D61C0A8F3");

    template <class I>
    static HRESULT QueryByMode(void* object, REFIID, void** ppv, DWORD_PTR modes);
    static HRESULT QueryObject(void* object, REFIID, void** ppv, DWORD_PTR);

    // The DTM, or CBaseException 528 once it is detached (or was never
    // given).
    IDTMStatus* Dtm(const _bstr_t& location);
    CPersistenceManager* PersistenceManager(const _bstr_t& location);
    IRepository* Repository(const _bstr_t& location);
    // The DTM's tag for log entries; "" without a DTM.
    _bstr_t Tag();
    void LogFailure(const _bstr_t& location);
    // The sub-topology's add and remove notifications, passed to the
    // channel's hooks; failures are logged, never returned.
    void ChildChanged(const _bstr_t& method, EIncomingCondition condition, BSTR systemTag, bool added);
    void StoreProperty(const wchar_t* name, const _bstr_t& value);
    _bstr_t ReadProperty(const wchar_t* name);
    static IXMLDOMDocument2Ptr LoadDefaultParameters();
    // Condition, sink, call; the result stays FALSE when anything fails.
    template <class Call>
    HRESULT Forward(const _bstr_t& location, LONG condition, VARIANT_BOOL* result, Call call);
    void SignalError(WORD code);

    LONG m_channelMode;
    _bstr_t m_channelId;
    IDTMStatus* m_dtm;
    IJobHandlerBase* m_sink;
    CChannelCallbackBase* m_callback;
    LONG m_sinkContext;
    IXMLDOMDocument2Ptr m_parameterDocument;
    IXMLDOMDocument2Ptr m_protocolsDocument;
};

template <class I>
HRESULT CChannel::QueryByMode(void* object, REFIID, void** ppv, DWORD_PTR modes)
{
    // The mode is read through the channel's own GetChannelMode at every
    // request.
    CChannel* self = static_cast<CChannel*>(object);
    LONG mode = 0;
    self->GetChannelMode(&mode);
    if ((mode & static_cast<LONG>(modes)) == 0)
        return E_NOINTERFACE;
    I* itf = static_cast<I*>(self);
    itf->AddRef();
    *ppv = itf;
    return S_OK;
}
