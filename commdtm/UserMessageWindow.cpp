#include "UserMessageWindow.h"

UserMessageWindow::~UserMessageWindow() { Close(); }

bool UserMessageWindow::Open() { return m_hWnd || Create(nullptr) != nullptr; }

bool UserMessageWindow::Post(LONG messageType, const _bstr_t& title, const _bstr_t& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_hWnd)
        return false;
    m_pending.push_back({messageType, _bstr_t(title.str().c_str()), _bstr_t(text.str().c_str())});
    if (!::PostMessageW(m_hWnd, kShowMessage, 0, 0)) {
        m_pending.pop_back();
        return false;
    }
    return true;
}

void UserMessageWindow::Close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_hWnd)
        DestroyWindow();
    m_pending.clear();
}

LRESULT UserMessageWindow::OnShowMessage(UINT, WPARAM, LPARAM, BOOL&)
{
    Pending next;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_pending.empty())
            return 0;
        next = m_pending.front();
        m_pending.pop_front();
    }
    m_show(next.type, next.title, next.text);
    return 0;
}
