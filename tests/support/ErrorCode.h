// The error code a call fails with (CBaseException), 0 when it succeeds;
// the message too when asked.
#pragma once

#include "BaseException.h"

#include <functional>
#include <string>

namespace testsupport {

inline WORD CodeOf(const std::function<void()>& call, std::wstring* message = nullptr)
{
    try {
        call();
    } catch (const CBaseException& e) {
        if (message)
            *message = e.GetMessage().str();
        return e.GetErrorCode();
    }
    return 0;
}

} // namespace testsupport
