/*
 * Holds connections in a map under a lower-cased reference and passes COM reference counts in and
 * out with them. Lookups build their key with KeyOf and compare it with KeyOrder, so letter case
 * never separates two references. An entry owns one count: AddConnection takes it, Remove hands it
 * to the caller, Find adds another for the caller, and the destructor gives back what is left. The
 * lock stays held while connections and the target list are called.
 */
#include "ConnectionList.h"

#include "AutoLock.h"
#include "BaseException.h"

#include "platform/base/text.h"

#include <algorithm>

namespace {

// The UTF-16 code units of a text, one at a time (wchar_t holds whole code
// points here), so that two keys compare without being converted.
class Utf16Units {
public:
    Utf16Units(const std::wstring& text, std::size_t from) : m_text(text), m_at(from) {}

    bool Next(char16_t& unit)
    {
        if (m_trail) {
            // Zero means that no second half is pending; a low surrogate is at least 0xDC00, so
            // the two cannot be confused.
            unit = m_trail;
            m_trail = 0;
            return true;
        }
        if (m_at == m_text.size())
            return false;
        char32_t cp = static_cast<char32_t>(m_text[m_at++]);
        if (cp > 0xFFFF) {
            // U+1F600 becomes 0xF600 here, which gives 0xD83D as the first unit and 0xDE00 as the
            // second.
            cp -= 0x10000;
            unit = static_cast<char16_t>(0xD800 + (cp >> 10));
            m_trail = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            unit = static_cast<char16_t>(cp);
        }
        return true;
    }

private:
    const std::wstring& m_text;
    std::size_t m_at;
    char16_t m_trail = 0;
};

} // namespace

bool CConnectionList::KeyOrder::operator()(const std::wstring& a, const std::wstring& b) const
{
    // Up to the first character that differs the units are the same; two
    // characters below the surrogates are one unit each and decide alone.
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t at = 0;
    while (at < common && a[at] == b[at])
        ++at;
    // One text is the start of the other, and the shorter sorts first. Equal texts give false, as
    // a map's strict order demands.
    if (at == common)
        return a.size() < b.size();
    if (static_cast<char32_t>(a[at]) < 0xD800 && static_cast<char32_t>(b[at]) < 0xD800)
        return a[at] < b[at];
    // From the surrogates upwards, unit order and code point order part: U+10000 starts with
    // 0xD800 and so sorts before U+FFFD, although its code point is higher.
    Utf16Units left(a, at), right(b, at);
    for (;;) {
        char16_t x = 0, y = 0;
        const bool more = left.Next(x);
        if (!right.Next(y))
            return false;
        if (!more)
            return true;
        if (x != y)
            return x < y;
    }
}

std::wstring CConnectionList::KeyOf(const _bstr_t& reference)
{
    std::wstring key = reference.str();
    if (!key.empty())
        CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
    return key;
}

CConnectionList::CConnectionList() = default;

CConnectionList::~CConnectionList()
{
    // No lock is taken, so no other thread may still be using the list.
    for (auto& entry : m_connections)
        entry.second->Release();
}

LONG CConnectionList::GetCount()
{
    CAutoLock lock(m_lock);
    return static_cast<LONG>(m_connections.size());
}

bool CConnectionList::Contains(const _bstr_t& reference)
{
    CAutoLock lock(m_lock);
    return m_connections.count(KeyOf(reference)) != 0;
}

void CConnectionList::AddConnection(IConnection* connection)
{
    if (!connection)
        throw CBaseException(ZEL_LOCATION(), 551, L"");
    CAutoLock lock(m_lock);
    connection->AddRef();
    std::wstring key = KeyOf(connection->GetCommunicationReference());
    auto it = m_connections.find(key);
    if (it != m_connections.end()) {
        // Adding the same connection twice leaves its count unchanged: the AddRef above is
        // balanced by this release of the old entry.
        IConnection* replaced = it->second;
        it->second = connection;
        replaced->Release();
    } else {
        m_connections.emplace(std::move(key), connection);
    }
}

IConnection* CConnectionList::Remove(const _bstr_t& reference)
{
    CAutoLock lock(m_lock);
    // An empty reference asks for any connection and takes the first in key order, so a caller can
    // drain the list without knowing the keys.
    auto it = reference.length() == 0 ? m_connections.begin() : m_connections.find(KeyOf(reference));
    if (it == m_connections.end())
        return nullptr;
    IConnection* connection = it->second;
    m_connections.erase(it);
    // There is no Release here: the entry's count now belongs to the caller.
    return connection;
}

IConnection* CConnectionList::Find(const _bstr_t& reference)
{
    CAutoLock lock(m_lock);
    auto it = m_connections.find(KeyOf(reference));
    if (it == m_connections.end())
        return nullptr;
    // Counted while the lock is held; otherwise another thread could remove and release the
    // connection before the caller has its own count.
    it->second->AddRef();
    return it->second;
}

void CConnectionList::GetCommunicationReferences(std::vector<_bstr_t>& references)
{
    references.clear();
    CAutoLock lock(m_lock);
    // Asks the connection itself, because the key has lost the original letter case.
    for (auto& entry : m_connections)
        references.push_back(entry.second->GetCommunicationReference());
}

void CConnectionList::MoveAllTo(IConnectionList& target)
{
    CAutoLock lock(m_lock);
    while (!m_connections.empty()) {
        auto first = m_connections.begin();
        IConnection* connection = first->second;
        // The entry's count stays with the local pointer until the target has taken its own. The
        // target must be another list: entries added back here would keep the loop from ending.
        m_connections.erase(first);
        try {
            target.AddConnection(connection);
        } catch (...) {
            // The connection has left this list and its count is given back; those not yet reached
            // stay listed.
            connection->Release();
            throw;
        }
        connection->Release();
    }
}
