// What a fake DTM and its channel share: its system tag, its journal and
// its test switches.
#pragma once

#include "platform/com/com.h"

#include <mutex>
#include <string>
#include <vector>

struct FakeDtmState {
    std::mutex lock;
    std::wstring systemTag;
    std::vector<std::wstring> journal;
    bool acceptChildren = true;

    void Log(const std::wstring& line)
    {
        std::lock_guard<std::mutex> guard(lock);
        journal.push_back(line);
    }
    std::wstring Tag()
    {
        std::lock_guard<std::mutex> guard(lock);
        return systemTag;
    }
};

// The dispatch half of a dual interface that the fakes are never called
// through.
template <class Itf>
class NoDispatch : public Itf {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

inline std::wstring Text(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }
