// The DTM's hidden window on the thread that initialised the DTM. Two
// private messages make that thread run deferred work from its message
// loop: 0x8063 closes the window, after which the DTM releases itself;
// 0x8064 carries a decoupled call. A decoupled call's invoke id stays in the
// decoupler's own table; the message carries only its number, so a message
// whose number the table does not know is ignored.
#pragma once

#include "WindowImplSafe.h"

#include "platform/com/bstr.h"

#include <atomic>
#include <map>
#include <mutex>

class IDecoupledMessages;

class CMessageDecoupler : public CWindowImplSafe<CMessageDecoupler> {
public:
    static constexpr UINT kReleaseMessage = WM_APP + 99;         // 0x8063
    static constexpr UINT kDecoupledCallMessage = WM_APP + 100;  // 0x8064

    // Create it on the heap: it deletes itself when its window is gone.
    CMessageDecoupler() = default;
    ~CMessageDecoupler() override = default;

    // Creates the window on the calling thread, then keeps the target.
    bool Create(IDecoupledMessages* target);

    // Posts the release request; false when the window is gone.
    bool PostRelease();
    // Keeps a copy of the invoke id under a new number and posts the number;
    // false (and nothing kept) when the message cannot be posted.
    bool PostDecoupledCall(const _bstr_t& invokeId);
    // For a DTM that goes away without a release request: the target is
    // forgotten and the window closed (at once on its own thread, else from
    // its message loop), after which the decoupler deletes itself. Do not
    // touch the object after the call.
    void Discard();

    BEGIN_MSG_MAP(CMessageDecoupler)
        MESSAGE_HANDLER(kReleaseMessage, OnRelease)
        MESSAGE_HANDLER(kDecoupledCallMessage, OnDecoupledCall)
    END_MSG_MAP()

    void OnFinalMessage(HWND) override;

private:
    LRESULT OnRelease(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnDecoupledCall(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

    std::atomic<IDecoupledMessages*> m_target{nullptr};
    std::mutex m_lock;
    // Posted decoupled calls that have not run yet, by number.
    std::map<WPARAM, _bstr_t> m_pendingCalls;
    WPARAM m_nextCall = 0;
};
