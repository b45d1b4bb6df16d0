// A hidden window on the frame's thread through which other threads (the
// job worker) show a user message without waiting for the user: the message
// is queued here and shown when the frame's thread serves its messages.
// Made on the heap; it deletes itself when its window is gone.
#pragma once

#include "WindowImplSafe.h"

#include "platform/com/bstr.h"

#include <deque>
#include <functional>
#include <mutex>

class UserMessageWindow : public CWindowImplSafe<UserMessageWindow> {
public:
    static constexpr UINT kShowMessage = WM_APP + 120;
    using Show = std::function<void(LONG messageType, const _bstr_t& title, const _bstr_t& text)>;

    // The window on the calling thread; null when it cannot be made.
    static UserMessageWindow* Open(Show show);
    // Queues the message; false when the window is gone.
    bool Post(LONG messageType, const _bstr_t& title, const _bstr_t& text);
    // Forgets the receiver and closes the window (at once on its own thread,
    // else from its message loop). Do not touch the object afterwards.
    void Discard();

    BEGIN_MSG_MAP(UserMessageWindow)
        MESSAGE_HANDLER(kShowMessage, OnShowMessage)
    END_MSG_MAP()

    void OnFinalMessage(HWND) override;

private:
    explicit UserMessageWindow(Show show) : m_show(std::move(show)) {}
    ~UserMessageWindow() override = default;
    LRESULT OnShowMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

    struct Pending {
        LONG type;
        _bstr_t title;
        _bstr_t text;
    };
    std::mutex m_lock;
    Show m_show;
    std::deque<Pending> m_pending;
    HWND m_window = nullptr;
};
