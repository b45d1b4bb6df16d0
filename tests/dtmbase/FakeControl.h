// A user-interface control as the frame hosts it: it answers
// IDtmActiveXControl and IUpdateUI and records each notification with the
// thread it arrived on.
#pragma once

#include "platform/fdt/fdt.h"
#include "platform/kernel/kernel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>
#include "tests/support/FakeComObject.h"

namespace dtmtest {

class FakeControl final : public testsupport::FakeComObject<IDtmActiveXControl, IUpdateUI> {
public:
    struct Notification {
        LONG kind;
        std::wstring text;
        DWORD thread;
    };

    // The constructor is private, so a control exists only on the heap, where its lifetime can
    // follow its reference count.
    static FakeControl* Create() { return new FakeControl; }

    std::vector<Notification> Updates()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_updates;
    }
    // Waits (a few seconds at most) for `count` notifications.
    bool WaitForUpdates(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The condition is tested before waiting, so notifications that came in earlier count too.
        // The result is false if fewer than `count` have arrived after five seconds.
        return m_arrived.wait_for(lock, std::chrono::seconds(5), [&] { return m_updates.size() >= count; });
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // The class has two interface bases, and COM requires the same IUnknown pointer for every
        // such query, so one base is picked for it.
        if (riid == uuidof<IUnknown>() || riid == uuidof<IDispatch>() || riid == uuidof<IDtmActiveXControl>())
            *ppv = static_cast<IDtmActiveXControl*>(this);
        else if (riid == uuidof<IUpdateUI>())
            *ppv = static_cast<IUpdateUI*>(this);
        else
            return E_NOINTERFACE;
        // Reached only when an interface was found; a refused query leaves the count alone and
        // *ppv null.
        AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Init(BSTR, BSTR, IUnknown*, VARIANT_BOOL* result) override
    {
        *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PrepareToRelease(VARIANT_BOOL* result) override
    {
        *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Update(LONG kind, VARIANT data) override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // SysStringLen keeps characters after an embedded null. A variant that is no BSTR, or
            // a null one, is recorded as empty text.
            std::wstring text = data.vt == VT_BSTR && data.bstrVal ? std::wstring(data.bstrVal, SysStringLen(data.bstrVal)) : L"";
            m_updates.push_back({kind, text, GetCurrentThreadId()});
        }
        // Signals after the lock is released, so a woken waiter can take it at once.
        m_arrived.notify_all();
        return S_OK;
    }

private:
    FakeControl() = default;

    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<Notification> m_updates;
};

} // namespace dtmtest
