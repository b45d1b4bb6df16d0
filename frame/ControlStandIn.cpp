/*
 * Binds to a DTM in a control's place and keeps what the DTM reports. Open stores the DTM through
 * Init and registers the object under a close key; each Update then appends a record under the
 * lock, which Notifications copies and Count walks. Close unregisters with the same key and lets
 * the DTM go, while the records stay.
 */
#include "frame/ControlStandIn.h"

#include "frame/MessageLoop.h"

#include "platform/kernel/thread.h"

namespace frame {

CComPtr<IDtmActiveXControl> ControlStandIn::Create(ControlStandIn** object)
{
    // CreateInstance leaves the reference count at zero, so the returned pointer takes the first
    // reference. The raw pointer in `object` holds none and is valid only while a reference lives
    // elsewhere.
    CComObject<ControlStandIn>* created = nullptr;
    CComObject<ControlStandIn>::CreateInstance(&created);
    if (object)
        *object = created;
    return CComPtr<IDtmActiveXControl>(static_cast<IDtmActiveXControl*>(created));
}

HRESULT ControlStandIn::Open(IUnknown* dtm, const std::wstring& systemTag, const std::wstring& identity, bool lockDataSet, bool& result,
                             const std::wstring& closeKey)
{
    result = false;
    CComQIPtr<IDTMBaseServices> services(dtm);
    if (!services)
        return E_NOINTERFACE;
    _bstr_t tag(systemTag);
    VARIANT_BOOL initialised = VARIANT_FALSE;
    Init(tag, nullptr, dtm, &initialised);
    m_closeKey = closeKey;
    VARIANT_BOOL registered = VARIANT_FALSE;
    HRESULT hr = services->RegisterActiveXControl(_bstr_t(identity), _bstr_t(closeKey), static_cast<IDtmActiveXControl*>(this),
                                                  lockDataSet ? VARIANT_TRUE : VARIANT_FALSE, &registered);
    if (FAILED(hr)) {
        // Drops the reference Init took, so a failed Open leaves the object unbound.
        m_dtm.Release();
        return hr;
    }
    result = registered == VARIANT_TRUE;
    return S_OK;
}

HRESULT ControlStandIn::Close(bool unlockDataSet)
{
    CComQIPtr<IDTMBaseServices> services(m_dtm);
    if (!services)
        return E_NOINTERFACE;
    VARIANT_BOOL unregistered = VARIANT_FALSE;
    HRESULT hr = services->UnregisterActiveXControl(_bstr_t(m_closeKey), unlockDataSet ? VARIANT_TRUE : VARIANT_FALSE, &unregistered);
    // Let go even when unregistering failed, so a second Close ends with E_NOINTERFACE.
    m_dtm.Release();
    return hr;
}

std::vector<ControlStandIn::Notification> ControlStandIn::Notifications() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_notifications;
}

std::size_t ControlStandIn::Count(LONG kind) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::size_t n = 0;
    for (const auto& note : m_notifications)
        if (note.kind == kind)
            ++n;
    return n;
}

HRESULT ControlStandIn::Init(BSTR, BSTR, IUnknown* dtm, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    m_dtm = dtm;
    *result = dtm ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ControlStandIn::PrepareToRelease(VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT ControlStandIn::Update(LONG kind, VARIANT data)
{
    std::wstring text;
    _variant_t converted;
    // Strings are copied by their BSTR length, which keeps embedded nulls. A null string, or a
    // value that does not convert, is still recorded, with empty text.
    if (data.vt == VT_BSTR) {
        if (data.bstrVal)
            text.assign(data.bstrVal, SysStringLen(data.bstrVal));
    } else if (SUCCEEDED(VariantChangeType(&converted, &data, 0, VT_BSTR)) && converted.bstrVal) {
        text.assign(converted.bstrVal, SysStringLen(converted.bstrVal));
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_notifications.push_back({kind, std::move(text), GetCurrentThreadId(), MessageLoop::Dispatched()});
    return S_OK;
}

} // namespace frame
