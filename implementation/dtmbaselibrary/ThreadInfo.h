// Handle and identifier of a thread started by CThreadRunner. The owner
// closes the handle (Close); the destructor leaves it open.
#pragma once

#include "platform/kernel/thread.h"

namespace Threading {

class ThreadInfo {
public:
    ThreadInfo() = default;
    ThreadInfo(HANDLE handle, DWORD threadId) : m_handle(handle), m_threadId(threadId) {}
    virtual ~ThreadInfo() = default;

    bool IsValid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    void Close();

    HANDLE GetHandle() const { return m_handle; }
    DWORD GetThreadId() const { return m_threadId; }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    DWORD m_threadId = 0;
};

} // namespace Threading
