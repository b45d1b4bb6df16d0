/*
 * Hands messages from other threads to the thread that owns the window. Post queues an entry and
 * posts one window message for it, and OnShowMessage takes one entry per window message and calls
 * the receiver. Discard drops the receiver and the queue, while the object itself lives until
 * OnFinalMessage deletes it.
 */
#include "UserMessageWindow.h"

#include "platform/kernel/thread.h"

UserMessageWindow* UserMessageWindow::Open(Show show)
{
    auto* window = new UserMessageWindow(std::move(show));
    window->m_window = window->Create(nullptr);
    if (!window->m_window) {
        delete window;
        return nullptr;
    }
    return window;
}

bool UserMessageWindow::Post(LONG messageType, const _bstr_t& title, const _bstr_t& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_show || !m_window)
        return false;
    m_pending.push_back({messageType, _bstr_t(title.str().c_str()), _bstr_t(text.str().c_str())});
    if (!::PostMessageW(m_window, kShowMessage, 0, 0)) {
        // The lock is still held, so the last entry is the one just pushed; taking it back keeps
        // entries and posted messages paired.
        m_pending.pop_back();
        return false;
    }
    return true;
}

void UserMessageWindow::Discard()
{
    HWND window;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_show = nullptr;
        m_pending.clear();
        window = m_window;
    }
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
        ::DestroyWindow(window);
    else
        ::PostMessageW(window, WM_CLOSE, 0, 0);
}

LRESULT UserMessageWindow::OnShowMessage(UINT, WPARAM, LPARAM, BOOL&)
{
    Pending next;
    Show show;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_pending.empty() || !m_show)
            return 0;
        next = m_pending.front();
        m_pending.pop_front();
        show = m_show;
    }
    // Called without the lock, so Post on other threads does not wait while the receiver runs.
    show(next.type, next.title, next.text);
    return 0;
}

void UserMessageWindow::OnFinalMessage(HWND)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_window = nullptr;
    }
    delete this;
}
