/*
 * Moves work onto the thread that owns a hidden window by posting private messages to it. Calls
 * wait in a locked table under a number until their message arrives, and a release request closes
 * the window, whose final message notifies the target and deletes the object. Discard takes the
 * same road without the notification.
 */
#include "MessageDecoupler.h"

#include "IDecoupledMessages.h"

#include "platform/kernel/thread.h"

bool CMessageDecoupler::Create(IDecoupledMessages* target)
{
    HWND window = CWindowImplSafe<CMessageDecoupler>::Create(nullptr);
    m_target = target;
    return window != nullptr;
}

bool CMessageDecoupler::PostRelease() { return ::PostMessageW(m_hWnd, kReleaseMessage, 0, 0) != FALSE; }

void CMessageDecoupler::Discard()
{
    // Cleared before the window goes, so OnFinalMessage finds no target and does not ask a
    // departing DTM to release itself.
    m_target = nullptr;
    HWND window = m_hWnd;
    if (!window) {
        // Its window was never made, so no final message will delete it.
        delete this;
        return;
    }
    // Windows lets only the creating thread destroy a window, so other threads have to post the
    // request.
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
        ::DestroyWindow(window);
    else
        ::PostMessageW(window, kReleaseMessage, 0, 0);
}

bool CMessageDecoupler::PostDecoupledCall(const _bstr_t& invokeId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    WPARAM number = ++m_nextCall;
    // Stored before posting, because the window's thread may handle the message before
    // PostMessageW returns. The lock is held across both steps, so that handler waits until the
    // entry is settled.
    m_pendingCalls.emplace(number, _bstr_t(invokeId.str()));
    if (!m_hWnd || !::PostMessageW(m_hWnd, kDecoupledCallMessage, number, 0)) {
        m_pendingCalls.erase(number);
        return false;
    }
    return true;
}

LRESULT CMessageDecoupler::OnRelease(UINT, WPARAM, LPARAM, BOOL&)
{
    // Default handling of WM_CLOSE destroys the window, which leads on to OnFinalMessage.
    SendMessage(WM_CLOSE);
    return 1;
}

LRESULT CMessageDecoupler::OnDecoupledCall(UINT message, WPARAM wParam, LPARAM, BOOL&)
{
    _bstr_t invokeId;
    {
        // The lock ends with this block, before the target runs; a target that posts another call
        // from its handler would otherwise deadlock on the non-recursive mutex.
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_pendingCalls.find(wParam);
        if (it == m_pendingCalls.end())
            return 1;
        invokeId = it->second;
        m_pendingCalls.erase(it);
    }
    if (IDecoupledMessages* target = m_target)
        target->OnDecoupledMessage(message, invokeId);
    return 1;
}

void CMessageDecoupler::OnFinalMessage(HWND)
{
    // Taking the target out atomically means it is notified at most once. Nothing may touch the
    // object after the delete below.
    IDecoupledMessages* target = m_target.exchange(nullptr);
    if (target)
        target->AsynchronousReleaseDTM();
    delete this;
}
