// The device DTM's FDT communication event sink: the COM object that the
// parent channel answers to. It lives on the communication provider's event
// thread and forwards each event to the provider; detached, it answers S_OK
// and does nothing.
#pragma once

#include "ReleaseStatus.h"
#include "_IFdtCommunicationEvents.h"
#include "_IFdtCommunicationEvents2.h"

#include "platform/com/atlcom.h"
#include "platform/fdt/fdtchannel.h"

#include <memory>

class CCommunicationEventsProxy : public CComObjectRootEx<CComSingleThreadModel>,
                                  public IFdtCommunicationEvents,
                                  public IFdtCommunicationEvents2 {
public:
    BEGIN_COM_MAP(CCommunicationEventsProxy)
        COM_INTERFACE_ENTRY(IFdtCommunicationEvents)
        COM_INTERFACE_ENTRY2(IDispatch, IFdtCommunicationEvents)
        COM_INTERFACE_ENTRY(IFdtCommunicationEvents2)
    END_COM_MAP()

    CCommunicationEventsProxy();
    ~CCommunicationEventsProxy();
    // Tells the shared status that the sink is gone.
    void FinalRelease();

    // The owner is called through the status, which can detach it.
    void Attach(_IFdtCommunicationEvents* events, _IFdtCommunicationEvents2* events2, std::shared_ptr<CReleaseStatus> status);
    // Both owner pointers become null.
    void Detach();

    // IDispatch: no type information here.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

    // IFdtCommunicationEvents
    HRESULT STDMETHODCALLTYPE OnAbort(BSTR communicationReference) override;
    HRESULT STDMETHODCALLTYPE OnConnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT STDMETHODCALLTYPE OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT STDMETHODCALLTYPE OnTransactionResponse(BSTR invokeId, BSTR response) override;
    // IFdtCommunicationEvents2
    HRESULT STDMETHODCALLTYPE OnConnectResponse2(BSTR invokeId, BSTR parentInformation, BSTR response) override;

private:
    template <class Call>
    void ToOwner(Call call);

    _IFdtCommunicationEvents* m_events;
    _IFdtCommunicationEvents2* m_events2;
    std::shared_ptr<CReleaseStatus> m_status;
};
