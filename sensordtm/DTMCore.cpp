#include "DTMCore.h"

HRESULT CDTMCore::FinalConstruct()
{
    CComPtr<IDtm> self;
    if (FAILED(QueryInterface(&self.p)))
        return E_FAIL;
    const bool initialized = m_core.Initialize(platform::ThisModuleInstance(), self);
    return initialized ? S_OK : E_FAIL;
}

// The frame let go of the DTM: whatever state it is in, it ends here.
void CDTMCore::FinalRelease() { m_core.Terminate(); }
