#include "DTMCore.h"

#include "platform/base/modules.h"

HRESULT CDTMCore::FinalConstruct()
{
    // Releases are announced from this (the frame's) thread's message loop.
    return m_core.Initialize(platform::ThisModuleInstance(), GetUnknown()) ? S_OK : E_FAIL;
}

// The frame let go of the DTM: whatever state it is in, it ends here.
void CDTMCore::FinalRelease() { m_core.Terminate(); }

HRESULT CDTMCore::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CDTMCore::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT CDTMCore::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    return ::platform::DispatchGetIDsOfNames(DispatchTableOf<I_ZelCommDTM_Interface>::Entries(), riid, names, count, ids);
}

HRESULT CDTMCore::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr)
{
    return ::platform::DispatchInvoke(DispatchTableOf<I_ZelCommDTM_Interface>::Entries(), static_cast<I_ZelCommDTM_Interface*>(this), id,
                                      riid, flags, params, result, excepInfo, argErr);
}
