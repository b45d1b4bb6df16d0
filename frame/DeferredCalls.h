// Work the frame does later on its own thread: a hidden message window whose
// messages run queued work when the thread next dispatches messages, in its
// message loop or in any wait that pumps (a DTM's own included). A DTM may
// ask the frame for something from inside one of its calls (save my data
// set, close my control); the frame answers at once and does the work after
// the call has returned.
#pragma once

#include "platform/kernel/atlwin.h"

#include <deque>
#include <functional>
#include <mutex>

namespace frame {

class DeferredCalls : public CWindowImpl<DeferredCalls, CWindow, CNullTraits> {
public:
    // Creates the window on the calling thread, which runs the work.
    DeferredCalls();
    ~DeferredCalls() override;
    DeferredCalls(const DeferredCalls&) = delete;
    DeferredCalls& operator=(const DeferredCalls&) = delete;

    // Queues work; false when the window is gone.
    bool Post(std::function<void()> work);
    // Whether work is queued and not yet run.
    bool Pending() const;

    BEGIN_MSG_MAP(DeferredCalls)
        MESSAGE_HANDLER(kRunMessage, OnRun)
    END_MSG_MAP()

private:
    static constexpr UINT kRunMessage = WM_APP + 1;
    LRESULT OnRun(UINT, WPARAM, LPARAM, BOOL& handled);

    mutable std::mutex m_lock;
    std::deque<std::function<void()>> m_work;
};

} // namespace frame
