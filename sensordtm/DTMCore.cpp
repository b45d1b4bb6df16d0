#include "DTMCore.h"

HRESULT CDTMCore::FinalConstruct()
{
    // The object's own IDtm part, not a query: an aggregated object's
    // queries go to its outer object, which does not know it yet.
    CComPtr<IDtm> self(static_cast<IDtm*>(this));
    const bool initialized = m_core.Initialize(platform::ThisModuleInstance(), self);
    return initialized ? S_OK : E_FAIL;
}

// The frame let go of the DTM: whatever state it is in, it ends here.
void CDTMCore::FinalRelease() { m_core.Terminate(); }
