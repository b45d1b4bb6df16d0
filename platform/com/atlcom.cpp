/*
 * Backs the COM object templates with two stateless helpers: one walks a class's interface map to
 * answer QueryInterface, the other publishes an error object for the calling thread and hands back
 * the failure code.
 */
#include "platform/com/atlcom.h"

#include "platform/com/activation.h"
#include "platform/com/taskmem.h"

namespace platform {

HRESULT QueryInterfaceMap(void* object, const InterfaceMapEntry* entries, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == uuidof<IUnknown>()) {
        // Always the first entry's cast, so repeated IUnknown queries on one object yield the same
        // pointer, as COM identity requires.
        IUnknown* p = entries[0].cast(object);
        p->AddRef();
        *ppv = p;
        return S_OK;
    }
    // A null iid cannot mark the end, since blind entries have one too; the terminator lacks both
    // cast and func.
    for (const InterfaceMapEntry* e = entries; e->cast || e->func; ++e) {
        if (e->cast) {
            if (*e->iid == riid) {
                IUnknown* p = e->cast(object);
                p->AddRef();
                *ppv = p;
                return S_OK;
            }
            continue;
        }
        bool blind = e->iid == nullptr;
        if (!blind && *e->iid != riid)
            continue;
        HRESULT hr = e->func(object, riid, ppv, e->dw);
        if (hr == S_OK || (!blind && FAILED(hr)))
            return hr;
    }
    return E_NOINTERFACE;
}

HRESULT ReportError(REFCLSID clsid, LPCOLESTR description, REFIID iid, HRESULT hr)
{
    if (hr == 0)
        hr = DISP_E_EXCEPTION;
    CComPtr<ICreateErrorInfo> create;
    // Failing to build the error object never replaces the caller's hr.
    if (FAILED(CreateErrorInfo(&create)))
        return hr;
    create->SetGUID(iid);
    LPOLESTR progId = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)))
        create->SetSource(progId);
    // progId is still null if the lookup failed, which CoTaskMemFree accepts.
    CoTaskMemFree(progId);
    create->SetDescription(const_cast<LPOLESTR>(description ? description : L""));
    CComQIPtr<IErrorInfo> info(static_cast<IUnknown*>(create.p));
    if (info)
        SetErrorInfo(0, info);
    return hr;
}

} // namespace platform
