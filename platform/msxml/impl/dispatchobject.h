// Internal: reference counting, QueryInterface and the minimal IDispatch of
// every object of the XML layer. Nothing calls these objects through
// Invoke, so the dispatch methods only answer that there is no type info.
#pragma once

#include "platform/msxml/msxml.h"

#include <atomic>

namespace platform::xml {

template <class Itf>
class DispatchObject : public Itf, public ISupportErrorInfo {
public:
    DispatchObject() = default;
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;
    virtual ~DispatchObject() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == uuidof<IUnknown>() || iid == uuidof<IDispatch>())
            *out = static_cast<Itf*>(this);
        else if (iid == uuidof<ISupportErrorInfo>())
            *out = static_cast<ISupportErrorInfo*>(this);
        else
            *out = Find(iid);
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

    Itf* Self() noexcept { return static_cast<Itf*>(this); }

protected:
    // The interface of the object for iid (beyond IUnknown and IDispatch), or null.
    virtual void* Find(REFIID iid) = 0;

    std::atomic<ULONG> m_refs{0};
};

} // namespace platform::xml
