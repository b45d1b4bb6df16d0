#include "OsAbstraction.h"

namespace Threading {

// The platform layer is our COM run time and is linked into every module,
// so the function is bound from it directly; there is no separate Ole32
// module to load here.
COsAbstraction::COsAbstraction() : m_getLogicalThreadId(&::CoGetCurrentLogicalThreadId) {}

COsAbstraction::~COsAbstraction() { m_getLogicalThreadId = nullptr; }

COsAbstraction& COsAbstraction::GetInstance()
{
    static COsAbstraction instance;
    return instance;
}

HRESULT COsAbstraction::CoGetCurrentLogicalThreadId(GUID* id) const
{
    if (!m_getLogicalThreadId)
        return E_NOTIMPL;
    return m_getLogicalThreadId(id);
}

} // namespace Threading
