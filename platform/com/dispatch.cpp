/*
 * Answers the name lookup and the late-bound calls of IDispatch from a method table that ends at
 * an entry with a null name. A caller first maps a name to an id, then passes that id to
 * DispatchInvoke, which checks the request and leaves argument conversion and the call to the
 * entry's invoke function.
 */
#include "platform/com/dispatch.h"

#include "platform/base/text.h"

namespace platform {

HRESULT DispatchGetIDsOfNames(const DispatchEntry* entries, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids)
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    // Only member names are known; parameter names (the further names) are not.
    HRESULT hr = S_OK;
    ids[0] = DISPID_UNKNOWN;
    for (const DispatchEntry* e = entries; e->name; ++e)
        if (names[0] && EqualsIgnoreCase(e->name, names[0])) {
            ids[0] = e->id;
            break;
        }
    if (ids[0] == DISPID_UNKNOWN)
        hr = DISP_E_UNKNOWNNAME;
    // Asking for a known method plus one parameter name still fills ids[0] with the method's id,
    // but the call as a whole reports DISP_E_UNKNOWNNAME.
    for (UINT i = 1; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT DispatchInvoke(const DispatchEntry* entries, void* itf, DISPID id, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                       EXCEPINFO* excepInfo, UINT* argErr)
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    const DispatchEntry* entry = nullptr;
    for (const DispatchEntry* e = entries; e->name; ++e)
        if (e->id == id) {
            entry = e;
            break;
        }
    // Methods may also be called as property gets, as script callers do.
    if (!entry || !(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
        return DISP_E_MEMBERNOTFOUND;
    // An absent params counts as an empty argument list, so the entry's function can read cArgs
    // without a null check.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params)
        params = &none;
    if (params->cNamedArgs)
        return DISP_E_NONAMEDARGS;
    if (params->cArgs && !params->rgvarg)
        return E_INVALIDARG;
    if (result)
        VariantInit(result);
    // Stays false when arguments are rejected before the method runs; such errors are returned as
    // they are, not as DISP_E_EXCEPTION.
    bool called = false;
    HRESULT hr = entry->invoke(itf, params, result, argErr, called);
    if (FAILED(hr) && called && excepInfo) {
        *excepInfo = EXCEPINFO{};
        // The method's own result survives here, because the return value becomes
        // DISP_E_EXCEPTION.
        excepInfo->scode = hr;
        IErrorInfo* info = nullptr;
        if (GetErrorInfo(0, &info) == S_OK && info) {
            info->GetSource(&excepInfo->bstrSource);
            info->GetDescription(&excepInfo->bstrDescription);
            info->GetHelpFile(&excepInfo->bstrHelpFile);
            info->GetHelpContext(&excepInfo->dwHelpContext);
            info->Release();
        }
        return DISP_E_EXCEPTION;
    }
    return hr;
}

} // namespace platform
