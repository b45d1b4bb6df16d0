/*
 * Gives a hosted control its place in the container's window and counts how often it goes active
 * and inactive there. Activate hands the control the site before the activation verb, because the
 * control calls back into the same object for its window while the verb runs.
 */
#include "frame/ControlSite.h"

#include "platform/ui/winuser.h"

namespace frame {

ULONG ControlSite::AddRef() { return ++m_refs; }

ULONG ControlSite::Release()
{
    const ULONG left = --m_refs;
    // The count was copied first, since no member may be read after the delete.
    if (!left)
        delete this;
    return left;
}

HRESULT ControlSite::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // Both bases derive from IUnknown, so it is answered through one fixed base: COM compares
    // objects by that pointer.
    if (iid == uuidof<IUnknown>() || iid == uuidof<IOleClientSite>())
        *out = static_cast<IOleClientSite*>(this);
    else if (iid == uuidof<IOleInPlaceSite>() || iid == uuidof<IOleWindow>())
        *out = static_cast<IOleInPlaceSite*>(this);
    else
        return *out = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT ControlSite::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = m_container;
    return m_container ? S_OK : E_FAIL;
}

HRESULT ControlSite::OnInPlaceActivate()
{
    ++m_activations;
    return S_OK;
}

HRESULT ControlSite::OnInPlaceDeactivate()
{
    ++m_deactivations;
    return S_OK;
}

HRESULT ControlSite::Activate(IUnknown* control, ControlSite* site, const RECT& rect)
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

} // namespace frame
