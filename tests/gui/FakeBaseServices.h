// A DTM's base services as the text provider sees them: a table of
// language texts; every other operation answers E_NOTIMPL.
#pragma once

#include "platform/fdt/satellite.h"

#include <map>
#include <string>

namespace guitest {

// Stands in for a DTM by answering TranslateText from a map that the test fills. Its reference
// count is kept but never deletes the object, so the test owns it and must keep it alive for as
// long as a client holds the pointer.
class FakeBaseServices : public IDTMBaseServices {
public:
    std::map<std::wstring, std::wstring> texts;

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    // Reaching 0 has no effect beyond the returned number, so the object can live on the stack or
    // as a member.
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        // Every interface is refused, IUnknown included, with the out pointer cleared as COM
        // demands on failure.
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CloseRequest(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateText(BSTR key, BSTR* text) override
    {
        if (!text)
            return E_POINTER;
        // A null BSTR is a valid empty string in COM, while std::wstring must not be built from
        // null.
        std::wstring k = key ? key : L"";
        // An unknown key still succeeds and comes back marked: "abc" gives "##abc". The caller
        // owns the new string and frees it with SysFreeString.
        auto it = texts.find(k);
        *text = ::SysAllocString(it == texts.end() ? (L"##" + k).c_str() : it->second.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVersionInfo(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDTMInfo(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetItem(BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetItem(BSTR, VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterActiveXControl(BSTR, BSTR, IDtmActiveXControl*, VARIANT_BOOL, VARIANT_BOOL*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnregisterActiveXControl(BSTR, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }

private:
    // The first reference is the creator's own.
    ULONG m_refs = 1;
};

} // namespace guitest
