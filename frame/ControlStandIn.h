// The frame standing in for a DTM's user-interface control where no real
// control is loaded: it binds to the DTM as a control does (Init with the
// DTM, then IDTMBaseServices::RegisterActiveXControl with itself) and
// records the notifications the DTM sends it through IUpdateUI. It lives in
// the frame's apartment, so the DTM's notification thread reaches it
// through the apartment's proxies and the notifications run on the frame's
// thread.
#pragma once

#include "frame/FrameDispatch.h"

#include "platform/com/atlcom.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace frame {

class ControlStandIn : public CComObjectRootEx<CComSingleThreadModel>,
                       public IDispatchImpl<IDtmActiveXControl>,
                       public IDispatchImpl<IUpdateUI> {
public:
    BEGIN_COM_MAP(ControlStandIn)
        COM_INTERFACE_ENTRY(IDtmActiveXControl)
        COM_INTERFACE_ENTRY2(IDispatch, IDtmActiveXControl)
        COM_INTERFACE_ENTRY(IUpdateUI)
    END_COM_MAP()

    struct Notification {
        LONG kind;
        std::wstring text;
        DWORD thread; // the thread the notification ran on
        // The messages the frame's loops had dispatched when it came
        // (MessageLoop::Dispatched).
        std::uint64_t dispatched = 0;
    };

    // A new stand-in (one reference).
    static CComPtr<IDtmActiveXControl> Create(ControlStandIn** object);

    // Init with the DTM, then registration with the DTM under the identity
    // and the close key. The result of RegisterActiveXControl (whether a
    // requested data-set lock is held), or a failure.
    HRESULT Open(IUnknown* dtm, const std::wstring& systemTag, const std::wstring& identity, bool lockDataSet, bool& result,
                 const std::wstring& closeKey);
    // UnregisterActiveXControl with the close key; the DTM is let go.
    HRESULT Close(bool unlockDataSet);

    std::vector<Notification> Notifications() const;
    // How many notifications of the kind came (without copying them: a
    // waiting frame asks after every message it dispatches).
    std::size_t Count(LONG kind) const;
    // The DTM the stand-in is bound to (for calls on its private interface).
    CComPtr<IUnknown> Dtm() const { return m_dtm; }
    const std::wstring& CloseKey() const { return m_closeKey; }

    // IDtmActiveXControl
    HRESULT STDMETHODCALLTYPE Init(BSTR systemTag, BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE PrepareToRelease(VARIANT_BOOL* result) override;

    // IUpdateUI
    HRESULT STDMETHODCALLTYPE Update(LONG kind, VARIANT data) override;

private:
    CComPtr<IUnknown> m_dtm;
    std::wstring m_closeKey;
    mutable std::mutex m_lock;
    std::vector<Notification> m_notifications;
};

} // namespace frame
