/*
 * Keeps channels in a vector under their names, so a position given to get_Item follows the order
 * of Add. Add asks for the channel interface before it takes the lock, and get_Item hands the
 * caller a reference of its own. One mutex guards the entries in all four methods.
 */
#include "satellite/ChannelDictionary.h"

#include <algorithm>

namespace {

// A null BSTR becomes the empty name. The length comes from SysStringLen, so embedded nulls stay
// part of the name.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

} // namespace

HRESULT CChannelDictionary::get_Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    *count = static_cast<LONG>(m_entries.size());
    return S_OK;
}

HRESULT CChannelDictionary::get_Item(VARIANT index, IFdtChannel** channel)
{
    if (!channel)
        return E_POINTER;
    *channel = nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    // A string is taken as a name even when it holds digits: "2" does not mean the second channel.
    if (index.vt == VT_BSTR) {
        std::wstring name = Text(index.bstrVal);
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.name == name; });
        if (it == m_entries.end())
            return DISP_E_BADINDEX;
        return it->channel.CopyTo(channel);
    }
    VARIANT position;
    VariantInit(&position);
    if (FAILED(VariantChangeType(&position, &index, 0, VT_I4)))
        return DISP_E_TYPEMISMATCH;
    LONG n = position.lVal;
    if (n < 1 || static_cast<std::size_t>(n) > m_entries.size())
        return DISP_E_BADINDEX;
    return m_entries[static_cast<std::size_t>(n - 1)].channel.CopyTo(channel);
}

HRESULT CChannelDictionary::Add(BSTR name, IUnknown* channel)
{
    if (!channel)
        return E_POINTER;
    CComPtr<IFdtChannel> fdtChannel;
    if (FAILED(channel->QueryInterface(uuidof<IFdtChannel>(), reinterpret_cast<void**>(&fdtChannel))) || !fdtChannel)
        return E_NOINTERFACE;
    std::wstring key = Text(name);
    std::lock_guard<std::mutex> guard(m_lock);
    // Checked under the same lock as the push_back, so two threads adding one name cannot both
    // pass.
    if (std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.name == key; }))
        return E_INVALIDARG;
    m_entries.push_back({key, fdtChannel});
    return S_OK;
}

HRESULT CChannelDictionary::RemoveAll()
{
    // Declared outside the locked block so that the channels are released after m_lock is free: a
    // last Release may run code that calls back in.
    std::vector<Entry> gone;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        gone.swap(m_entries);
    }
    return S_OK;
}
