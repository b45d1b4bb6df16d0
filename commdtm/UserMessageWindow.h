// A hidden window on the frame's thread through which other threads (the
// job worker) show a user message without waiting for the user: the message
// is queued here and shown when the frame's thread serves its messages.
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

    explicit UserMessageWindow(Show show) : m_show(std::move(show)) {}
    ~UserMessageWindow() override;

    // Creates the window on the calling thread.
    bool Open();
    // Queues the message; false when there is no window.
    bool Post(LONG messageType, const _bstr_t& title, const _bstr_t& text);
    // On the window's own thread.
    void Close();

    BEGIN_MSG_MAP(UserMessageWindow)
        MESSAGE_HANDLER(kShowMessage, OnShowMessage)
    END_MSG_MAP()

private:
    LRESULT OnShowMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

    struct Pending {
        LONG type;
        _bstr_t title;
        _bstr_t text;
    };
    Show m_show;
    std::mutex m_lock;
    std::deque<Pending> m_pending;
};
