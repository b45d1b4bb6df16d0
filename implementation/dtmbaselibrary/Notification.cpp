/*
 * Delivers one queued text to one control. The queue entry holds a cookie instead of a pointer, so
 * Execute looks the control up when it runs, then asks it for IUpdateUI and passes kind and text
 * on.
 */
#include "Notification.h"

#include "GIT.h"

#include "platform/com/comerror.h"
#include "platform/com/comptr.h"
#include "platform/fdt/fdtcontrol.h"
#include "platform/fdt/satellite.h"

_Notification::_Notification(DWORD cookie, const _bstr_t& text, LONG kind) : m_cookie(cookie), m_text(text.str()), m_kind(kind) {}

_Notification::~_Notification() = default;

void _Notification::Execute()
{
    CComPtr<IDtmActiveXControl> fetched = CGIT::GetInstance().GetInterface<IDtmActiveXControl>(m_cookie);
    if (!fetched)
        return;
    CComPtr<IDtmActiveXControl> control;
    HRESULT hr = fetched->QueryInterface(uuidof<IDtmActiveXControl>(), reinterpret_cast<void**>(&control.p));
    if (hr == E_NOINTERFACE)
        return;
    if (FAILED(hr))
        _com_issue_error(hr);
    CComPtr<IUpdateUI> update;
    hr = control->QueryInterface(uuidof<IUpdateUI>(), reinterpret_cast<void**>(&update.p));
    if (hr == E_NOINTERFACE || (SUCCEEDED(hr) && !update))
        return;
    if (FAILED(hr))
        _com_issue_error(hr);
    // A null string also has length 0; the control then gets an empty string instead.
    _variant_t data(m_text.length() > 0 ? m_text : _bstr_t(L""));
    update->Update(m_kind, data);
}
