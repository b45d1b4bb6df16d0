// The fake DTM's one channel, "Address": its path, a communication that
// names the channel when asked for its protocols (so a child can tell whose
// channel it got), and the sub-topology calls, journaled on its DTM.
#pragma once

#include "FakeDtmState.h"
#include "NoDispatch.h"

#include "platform/fdt/fdt.h"

#include <memory>

// One COM object carries all three channel interfaces, so a caller holding any one of them can
// query for the others. It has no state of its own: the tag, the accept flag and the journal are
// in the shared FakeDtmState.
class CFakeChannel : public CComObjectRootEx<CComSingleThreadModel>,
                     public NoDispatch<IFdtChannel>,
                     public NoDispatch<IFdtCommunication>,
                     public NoDispatch<IFdtChannelSubTopology> {
public:
    BEGIN_COM_MAP(CFakeChannel)
        COM_INTERFACE_ENTRY(IFdtChannel)
        COM_INTERFACE_ENTRY(IFdtCommunication)
        COM_INTERFACE_ENTRY(IFdtChannelSubTopology)
    END_COM_MAP()

    void Bind(std::shared_ptr<FakeDtmState> state) { m_state = std::move(state); }
    // Built anew at each call, so it follows the tag that Environment stores: with tag DTM1 it
    // gives "DTM1/Address".
    std::wstring Path() const { return m_state->Tag() + L"/Address"; }

    // IFdtChannel
    HRESULT STDMETHODCALLTYPE GetChannelPath(BSTR* channelPath) override;
    // The E_NOTIMPL methods leave their output arguments untouched and write no journal line.
    HRESULT STDMETHODCALLTYPE GetChannelParameters(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetChannelParameters(BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }

    // IFdtCommunication
    HRESULT STDMETHODCALLTYPE Abort(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConnectRequest(IFdtCommunicationEvents*, BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DisconnectRequest(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TransactionRequest(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    // Returns the same text as GetChannelPath; SetCommunication writes it to the child's journal.
    HRESULT STDMETHODCALLTYPE GetSupportedProtocols(BSTR* protocols) override;
    HRESULT STDMETHODCALLTYPE SequenceBegin(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SequenceStart(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SequenceEnd(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }

    // IFdtChannelSubTopology
    HRESULT STDMETHODCALLTYPE ScanRequest(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    // A refusal is S_OK with VARIANT_FALSE in the result, so callers must look at both.
    HRESULT STDMETHODCALLTYPE ValidateAddChild(BSTR systemTag, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE ValidateRemoveChild(BSTR systemTag, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE OnAddChild(BSTR systemTag) override;
    HRESULT STDMETHODCALLTYPE OnRemoveChild(BSTR systemTag) override;

private:
    // Shared ownership keeps the state alive for a channel reference that outlasts the DTM object.
    std::shared_ptr<FakeDtmState> m_state;
};
