// The frame's side of a control hosted in place: the client site and the
// in-place site whose window is the container's. It counts the control's
// in-place activations and deactivations (a closed control has
// deactivated). Header only: test containers use it without the frame.
#pragma once

#include "platform/com/comptr.h"
#include "platform/ui/oleidl.h"
#include "platform/ui/winuser.h"

namespace frame {

class ControlSite : public IOleClientSite, public IOleInPlaceSite {
public:
    // A new site (one reference) for controls placed in the window.
    static ControlSite* Create(HWND container) { return new ControlSite(container); }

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
        if (!out)
            return E_POINTER;
        if (iid == uuidof<IUnknown>() || iid == uuidof<IOleClientSite>())
            *out = static_cast<IOleClientSite*>(this);
        else if (iid == uuidof<IOleInPlaceSite>() || iid == uuidof<IOleWindow>())
            *out = static_cast<IOleInPlaceSite*>(this);
        else
            return *out = nullptr, E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    // IOleClientSite: the control keeps no state of its own to save.
    HRESULT STDMETHODCALLTYPE SaveObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        if (!window)
            return E_POINTER;
        *window = m_container;
        return m_container ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return m_container ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override
    {
        ++m_activations;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override
    {
        ++m_deactivations;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    int Activations() const { return m_activations; }
    int Deactivations() const { return m_deactivations; }
    HWND Container() const { return m_container; }

    // Places the control in the site's window: the site is set and the
    // control activated in place at the rectangle of the window's client
    // area. The control's answer.
    static HRESULT Activate(IUnknown* control, ControlSite* site, const RECT& rect)
    {
        CComQIPtr<IOleObject> object(control);
        if (!object)
            return E_NOINTERFACE;
        HRESULT hr = object->SetClientSite(site);
        if (FAILED(hr))
            return hr;
        hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, site->Container(), &rect);
        platform::ui::PumpMessages();
        return hr;
    }

protected:
    explicit ControlSite(HWND container) : m_container(container) {}
    virtual ~ControlSite() = default;

private:
    HWND m_container;
    ULONG m_refs = 1;
    int m_activations = 0;
    int m_deactivations = 0;
};

} // namespace frame
