// Asking an object for another of its interfaces, as the DTM base does it
// everywhere: the interface or null; a null object and E_NOINTERFACE are
// answers, any other failure raises a _com_error.
#pragma once

#include "platform/com/com.h"

template <class T>
CComPtr<T> Query(IUnknown* from)
{
    CComPtr<T> result;
    if (!from)
        return result;
    HRESULT hr = from->QueryInterface(uuidof<T>(), reinterpret_cast<void**>(&result));
    if (hr == E_NOINTERFACE)
        return CComPtr<T>();
    if (FAILED(hr))
        _com_issue_error(hr);
    return result;
}
