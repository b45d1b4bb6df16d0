/*
 * Answers the frame's calls on the channel from a state object shared with the DTM. Child
 * validation and notification calls leave journal lines there, while the accept flag decides
 * ValidateAddChild's answer. Bind must come first, since every method here that gets past its null
 * check uses that state.
 */
#include "FakeChannel.h"

HRESULT CFakeChannel::GetChannelPath(BSTR* channelPath)
{
    if (!channelPath)
        return E_POINTER;
    *channelPath = _bstr_t(Path()).copy();
    return S_OK;
}

HRESULT CFakeChannel::GetSupportedProtocols(BSTR* protocols)
{
    if (!protocols)
        return E_POINTER;
    *protocols = _bstr_t(Path()).copy();
    return S_OK;
}

HRESULT CFakeChannel::ValidateAddChild(BSTR systemTag, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    bool accept;
    {
        // The guard ends before Log runs, so the state's lock is not held across that call.
        std::lock_guard<std::mutex> guard(m_state->lock);
        accept = m_state->acceptChildren;
    }
    m_state->Log(L"ValidateAddChild(" + Text(systemTag) + L")");
    *result = accept ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CFakeChannel::ValidateRemoveChild(BSTR systemTag, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    m_state->Log(L"ValidateRemoveChild(" + Text(systemTag) + L")");
    *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT CFakeChannel::OnAddChild(BSTR systemTag)
{
    m_state->Log(L"OnAddChild(" + Text(systemTag) + L")");
    return S_OK;
}

HRESULT CFakeChannel::OnRemoveChild(BSTR systemTag)
{
    m_state->Log(L"OnRemoveChild(" + Text(systemTag) + L")");
    return S_OK;
}
