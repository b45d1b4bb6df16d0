/*
 * Hands out the single held channel, by name or by position counted from 1, and refuses other
 * indexes with E_INVALIDARG.
 */
#include "FakeChannels.h"

HRESULT CFakeChannels::get_Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT CFakeChannels::get_Item(VARIANT index, IFdtChannel** channel)
{
    if (!channel)
        return E_POINTER;
    *channel = nullptr;
    // The variant type must match exactly; nothing is converted.
    bool match = (index.vt == VT_BSTR && Text(index.bstrVal) == L"Address") || (index.vt == VT_I4 && index.lVal == 1);
    if (!match)
        return E_INVALIDARG;
    return m_channel.CopyTo(channel);
}
