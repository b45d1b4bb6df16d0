/*
 * Owns a Win32 event handle from construction to destruction and passes on the system's success or
 * failure as bool.
 */
#include "Event.h"

#include <stdexcept>

namespace Threading {

CEvent::CEvent(bool manualReset, bool initialState, const wchar_t* name)
    : m_handle(CreateEventW(nullptr, manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE, name))
{
    // A throwing constructor skips the destructor, so CloseHandle never receives this null handle.
    if (!m_handle)
        throw std::runtime_error("CEvent: Event creation failed!");
}

CEvent::~CEvent() { CloseHandle(m_handle); }

bool CEvent::Set() { return SetEvent(m_handle) != FALSE; }

bool CEvent::Reset() { return ResetEvent(m_handle) != FALSE; }

} // namespace Threading
