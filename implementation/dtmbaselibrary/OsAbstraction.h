// The process's access to the COM run time's logical thread identifier,
// which CLogicalThreadLock asks for on every Lock.
#pragma once

#include "platform/kernel/apartment.h"

namespace Threading {

class COsAbstraction {
public:
    using LogicalThreadIdFunction = HRESULT (*)(GUID*);

    // The one instance of the process.
    static COsAbstraction& GetInstance();

    virtual ~COsAbstraction();
    COsAbstraction(const COsAbstraction&) = delete;
    COsAbstraction& operator=(const COsAbstraction&) = delete;

    // E_NOTIMPL when the function is not available.
    HRESULT CoGetCurrentLogicalThreadId(GUID* id) const;

private:
    COsAbstraction();

    LogicalThreadIdFunction m_getLogicalThreadId;
};

} // namespace Threading
