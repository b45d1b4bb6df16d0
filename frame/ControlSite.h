// The frame's side of a control hosted in place: the client site and the
// in-place site whose window is the container's. It counts the control's
// in-place activations and deactivations (a closed control has
// deactivated).
#pragma once

#include "platform/com/comptr.h"
#include "platform/ui/oleidl.h"

namespace frame {

class ControlSite : public IOleClientSite, public IOleInPlaceSite {
public:
    // A new site (one reference) for controls placed in the window.
    static ControlSite* Create(HWND container) { return new ControlSite(container); }

    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

    // IOleClientSite: the control keeps no state of its own to save.
    HRESULT STDMETHODCALLTYPE SaveObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return m_container ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override;
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override;
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    int Activations() const { return m_activations; }
    int Deactivations() const { return m_deactivations; }
    HWND Container() const { return m_container; }

    // Places the control in the site's window: the site is set and the
    // control activated in place at the rectangle of the window's client
    // area. The control's answer.
    static HRESULT Activate(IUnknown* control, ControlSite* site, const RECT& rect);

private:
    explicit ControlSite(HWND container) : m_container(container) {}
    virtual ~ControlSite() = default;

    HWND m_container;
    ULONG m_refs = 1;
    int m_activations = 0;
    int m_deactivations = 0;
};

} // namespace frame
