/*
 * Closes the handle and marks the record not valid, so a second Close does nothing.
 */
#include "ThreadInfo.h"

namespace Threading {

void ThreadInfo::Close()
{
    if (!IsValid())
        return;
    CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    m_threadId = 0;
}

} // namespace Threading
