// What the tests and benchmarks that drive the communication DTM in our
// frame share: the DTM brought up on its serial port type, a client's sink
// for its channel's responses, and the frame's DTMs seen as a DTM's
// container services. Free of GoogleTest, so the benchmarks use it too.
#pragma once

#include "IContainerServices.h"

#include "frame/ControlStandIn.h"
#include "frame/Frame.h"

#include "platform/fdt/fdt.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zeltest {

using Notes = std::vector<frame::ControlStandIn::Notification>;

// Whether a notification of the kind came at or after `from`.
bool HasKind(const Notes& notes, std::size_t from, LONG kind);

// Creates the communication DTM on the serial port type under `tag`, opens
// its control stand-in, applies the read time-out (milliseconds) on its
// settings page and waits for the page to come back. Empty when all went
// well, else what failed.
std::string StartCommDtm(frame::Frame& frame, const std::wstring& tag, const std::wstring& readTimeout, DWORD waitMs);

// A client of a channel: every response by invoke id.
class ClientSink final : public IFdtCommunicationEvents {
public:
    ClientSink();
    ~ClientSink();
    ClientSink(const ClientSink&) = delete;
    ClientSink& operator=(const ClientSink&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_references; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE OnAbort(BSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnConnectResponse(BSTR invokeId, BSTR response) override { return Keep(invokeId, response); }
    HRESULT STDMETHODCALLTYPE OnDisconnectResponse(BSTR invokeId, BSTR response) override { return Keep(invokeId, response); }
    HRESULT STDMETHODCALLTYPE OnTransactionResponse(BSTR invokeId, BSTR response) override { return Keep(invokeId, response); }

    bool Has(const std::wstring& invokeId);
    std::wstring Response(const std::wstring& invokeId);
    // Dispatches the thread's messages until the response of the invoke id
    // came (it is handed out and forgotten) or the time-out passed; false on
    // time-out.
    bool Await(const std::wstring& invokeId, std::wstring& response, DWORD timeoutMs);

private:
    HRESULT Keep(BSTR invokeId, BSTR response);

    std::atomic<ULONG> m_references{1};
    HANDLE m_arrived;
    std::mutex m_lock;
    std::map<std::wstring, std::wstring> m_responses;
};

// The frame's DTMs by system tag, as a DTM's container services reach them;
// the other services refuse or answer nothing.
class FrameServices : public IContainerServices {
public:
    explicit FrameServices(frame::Frame& frame) : m_frame(frame) {}
    CComPtr<IUnknown> GetDTMForSystemTag(const _bstr_t& systemTag) override;
    bool ReleaseDTMForSystemTag(const _bstr_t&) override { return true; }
    bool OpenActiveXRequest(const _bstr_t&) override { return false; }
    bool CloseActiveXRequest(const _bstr_t&, bool) override { return false; }
    bool LockDataSet() override { return false; }
    bool UnlockDataSet() override { return false; }
    bool IsProtocolRequired(const _bstr_t&, const _bstr_t&) override { return false; }
    void GetLinkedDTMs(const _bstr_t&, const _bstr_t&, std::list<_bstr_t>&) override {}
    _bstr_t UserDialog(const _bstr_t&) override { return _bstr_t(L""); }
    CComPtr<IFdtContainer> GetFdtContainer() override { return nullptr; }
    void GetChildren(const _bstr_t&, std::list<_bstr_t>&) override {}
    void DeleteChild(const _bstr_t&, const _bstr_t&) override {}
    _bstr_t CreateChild(const _bstr_t&, const _bstr_t&) override { return _bstr_t(L""); }

private:
    frame::Frame& m_frame;
};

} // namespace zeltest
