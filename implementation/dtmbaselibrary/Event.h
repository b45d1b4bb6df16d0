// An event kernel object for waits between threads.
#pragma once

#include "platform/kernel/event.h"

namespace Threading {

class CEvent {
public:
    // Raises std::runtime_error "CEvent: Event creation failed!" when the
    // system refuses the event: a queue or lock built on a missing event
    // would fail every later wait without a word.
    CEvent(bool manualReset, bool initialState, const wchar_t* name = nullptr);
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    HANDLE GetHandle() const { return m_handle; }
    bool Set();
    bool Reset();

private:
    HANDLE m_handle;
};

} // namespace Threading
