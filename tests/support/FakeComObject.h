// The reference count and the dispatch half of a hand-written COM fake of
// the interfaces Itfs (dispatch interfaces): the fake starts with its
// creator's reference and deletes itself when the last one goes; nobody
// calls a fake through IDispatch. The fake answers QueryInterface itself.
#pragma once

#include "platform/com/com.h"

#include <atomic>

namespace testsupport {

template <class... Itfs>
class FakeComObject : public Itfs... {
public:
    // A fake whose creator adds the first reference itself starts at 0.
    explicit FakeComObject(ULONG references = 1) : m_refs(references) {}
    virtual ~FakeComObject() = default;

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
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    ULONG References() const { return m_refs.load(); }

private:
    std::atomic<ULONG> m_refs;
};

} // namespace testsupport
