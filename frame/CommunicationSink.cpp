/*
 * Files what a communication channel reports for the frame to read later: the three response
 * callbacks share one map through Keep, aborts go to a list of their own, and nothing here signals
 * an arrival.
 */
#include "frame/CommunicationSink.h"

namespace frame {

namespace {

std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

} // namespace

CComPtr<IFdtCommunicationEvents> CommunicationSink::Create(CommunicationSink** object)
{
    // The object starts without a reference and the returned pointer takes the first. What goes
    // out through `object` is a bare pointer, good only while a reference is held elsewhere.
    CComObject<CommunicationSink>* created = nullptr;
    CComObject<CommunicationSink>::CreateInstance(&created);
    if (object)
        *object = created;
    return CComPtr<IFdtCommunicationEvents>(static_cast<IFdtCommunicationEvents*>(created));
}

std::optional<std::wstring> CommunicationSink::Response(const std::wstring& invokeId) const
{
    auto it = m_responses.find(invokeId);
    if (it == m_responses.end())
        return std::nullopt;
    return it->second;
}

HRESULT CommunicationSink::Keep(BSTR invokeId, BSTR response)
{
    // A second response under the same invoke id replaces the first.
    m_responses[Text(invokeId)] = Text(response);
    return S_OK;
}

HRESULT CommunicationSink::OnAbort(BSTR communicationReference)
{
    m_aborts.push_back(Text(communicationReference));
    return S_OK;
}

HRESULT CommunicationSink::OnConnectResponse(BSTR invokeId, BSTR response) { return Keep(invokeId, response); }

HRESULT CommunicationSink::OnDisconnectResponse(BSTR invokeId, BSTR response) { return Keep(invokeId, response); }

HRESULT CommunicationSink::OnTransactionResponse(BSTR invokeId, BSTR response) { return Keep(invokeId, response); }

} // namespace frame
