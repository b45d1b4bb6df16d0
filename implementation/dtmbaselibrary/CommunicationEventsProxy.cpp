/*
 * Passes events from the parent channel to an owner that may go away before the sink does. Each
 * event runs through ToOwner and the shared release status, so Attach has to come before the first
 * event that should arrive. After Detach, or without a status, the events do nothing.
 */
#include "CommunicationEventsProxy.h"

CCommunicationEventsProxy::CCommunicationEventsProxy() : m_events(nullptr), m_events2(nullptr) {}

CCommunicationEventsProxy::~CCommunicationEventsProxy() = default;

void CCommunicationEventsProxy::FinalRelease()
{
    // There is no status to tell when Attach never ran.
    if (m_status)
        m_status->SetReleased();
}

void CCommunicationEventsProxy::Attach(_IFdtCommunicationEvents* events, _IFdtCommunicationEvents2* events2,
                                       std::shared_ptr<CReleaseStatus> status)
{
    m_status = std::move(status);
    // The pointers are set through the status, the same way the events read them.
    m_status->CallOwner([&] {
        m_events = events;
        m_events2 = events2;
    });
}

void CCommunicationEventsProxy::Detach()
{
    // Without an earlier Attach there is nothing to undo.
    if (!m_status)
        return;
    // Under the status's lock, so a call that runs on another thread (a
    // proxy may call outside the loop) finishes first.
    m_status->DetachOwner();
    m_events = nullptr;
    m_events2 = nullptr;
}

template <class Call>
void CCommunicationEventsProxy::ToOwner(Call call)
{
    // The single way to the owner: the event methods put their null test and call into one
    // function object, so both run inside CallOwner.
    if (m_status)
        m_status->CallOwner(call);
}

HRESULT STDMETHODCALLTYPE CCommunicationEventsProxy::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCommunicationEventsProxy::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    // The out pointer is cleared even though the call fails, so the caller is not left with a
    // stray value.
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CCommunicationEventsProxy::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CCommunicationEventsProxy::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CCommunicationEventsProxy::OnAbort(BSTR communicationReference)
{
    ToOwner([&] {
        if (m_events)
            m_events->OnAbort(communicationReference);
    });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCommunicationEventsProxy::OnConnectResponse(BSTR invokeId, BSTR response)
{
    ToOwner([&] {
        if (m_events)
            m_events->OnConnectResponse(invokeId, response);
    });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCommunicationEventsProxy::OnDisconnectResponse(BSTR invokeId, BSTR response)
{
    ToOwner([&] {
        if (m_events)
            m_events->OnDisconnectResponse(invokeId, response);
    });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCommunicationEventsProxy::OnTransactionResponse(BSTR invokeId, BSTR response)
{
    ToOwner([&] {
        if (m_events)
            m_events->OnTransactionResponse(invokeId, response);
    });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCommunicationEventsProxy::OnConnectResponse2(BSTR invokeId, BSTR parentInformation, BSTR response)
{
    ToOwner([&] {
        // This event is the one that goes to the second interface, which is tested on its own.
        if (m_events2)
            m_events2->OnConnectResponse2(invokeId, parentInformation, response);
    });
    return S_OK;
}
