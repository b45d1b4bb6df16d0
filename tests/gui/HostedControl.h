// A control of class T hosted in place in a container window of the test,
// as a frame hosts it: client site, in-place activation in the container's
// window at a given size.
#pragma once

#include "tests/ui/uitest.h"

#include "platform/com/atlcom.h"
#include "platform/ui/oleidl.h"

#include <gtest/gtest.h>

namespace guitest {

// The container's side: an in-place site whose window is the container's.
class TestSite : public IOleClientSite, public IOleInPlaceSite {
public:
    explicit TestSite(HWND window) : m_window(window) {}
    virtual ~TestSite() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_refs;
        if (!left)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == uuidof<IUnknown>() || iid == uuidof<IOleClientSite>())
            *out = static_cast<IOleClientSite*>(this);
        else if (iid == uuidof<IOleInPlaceSite>() || iid == uuidof<IOleWindow>())
            *out = static_cast<IOleInPlaceSite*>(this);
        else
            return *out = nullptr, E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SaveObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        *window = m_window;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override
    {
        ++activations;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override
    {
        ++deactivations;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    int activations = 0;
    int deactivations = 0;

private:
    HWND m_window;
    ULONG m_refs = 1;
};

// The control's window placed in the container: the site is set and the
// control activated in place at (0, 0, width, height).
inline HRESULT Activate(IUnknown* control, TestSite* site, HWND container, int width, int height)
{
    CComQIPtr<IOleObject> object(control);
    if (!object)
        return E_NOINTERFACE;
    object->SetClientSite(site);
    const RECT rect{0, 0, width, height};
    const HRESULT hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, nullptr, &rect);
    platform::ui::PumpMessages();
    return hr;
}

// The function call of a frame that opens a control.
inline const wchar_t* kFunctionCall = L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
                                      L"<FDTFunctionCall func:functionId='0'/></FDT>";

} // namespace guitest
