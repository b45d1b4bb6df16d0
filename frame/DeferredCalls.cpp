#include "frame/DeferredCalls.h"

namespace frame {

DeferredCalls::DeferredCalls() { Create(HWND_MESSAGE); }

DeferredCalls::~DeferredCalls()
{
    if (m_hWnd)
        DestroyWindow();
}

bool DeferredCalls::Post(std::function<void()> work)
{
    if (!m_hWnd)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_work.push_back(std::move(work));
    }
    if (PostMessage(kRunMessage))
        return true;
    std::lock_guard<std::mutex> lock(m_lock);
    m_work.pop_back();
    return false;
}

bool DeferredCalls::Pending() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return !m_work.empty();
}

LRESULT DeferredCalls::OnRun(UINT, WPARAM, LPARAM, BOOL&)
{
    // One item per message: work that waits (and so pumps) lets the other
    // items run in their own turn.
    std::function<void()> work;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_work.empty())
            return 0;
        work = std::move(m_work.front());
        m_work.pop_front();
    }
    work();
    return 0;
}

} // namespace frame
