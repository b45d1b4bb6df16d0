// The frame's own FDT communication event sink, for the frame as a client
// of a communication DTM's channel: it keeps each response by the invoke id
// of its request, and the aborts the channel announces. It lives in the
// frame's apartment, so the channel's job thread reaches it through the
// apartment's proxies and the responses arrive while the frame pumps.
#pragma once

#include "frame/FrameDispatch.h"

#include "platform/com/atlcom.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace frame {

class CommunicationSink : public CComObjectRootEx<CComSingleThreadModel>, public IDispatchImpl<IFdtCommunicationEvents> {
public:
    BEGIN_COM_MAP(CommunicationSink)
        COM_INTERFACE_ENTRY(IFdtCommunicationEvents)
        COM_INTERFACE_ENTRY2(IDispatch, IFdtCommunicationEvents)
    END_COM_MAP()

    // A new sink (one reference).
    static CComPtr<IFdtCommunicationEvents> Create(CommunicationSink** object);

    // The response to the request with that invoke id, once it came.
    std::optional<std::wstring> Response(const std::wstring& invokeId) const;
    // The communication references the channel aborted.
    const std::vector<std::wstring>& Aborts() const { return m_aborts; }

    // IFdtCommunicationEvents
    HRESULT STDMETHODCALLTYPE OnAbort(BSTR communicationReference) override;
    HRESULT STDMETHODCALLTYPE OnConnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT STDMETHODCALLTYPE OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT STDMETHODCALLTYPE OnTransactionResponse(BSTR invokeId, BSTR response) override;

private:
    HRESULT Keep(BSTR invokeId, BSTR response);

    std::map<std::wstring, std::wstring> m_responses;
    std::vector<std::wstring> m_aborts;
};

} // namespace frame
