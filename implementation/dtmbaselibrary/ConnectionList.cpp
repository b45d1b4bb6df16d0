#include "ConnectionList.h"

#include "AutoLock.h"
#include "BaseException.h"

#include "platform/base/text.h"

namespace {

// The UTF-16 code units of a text (wchar_t holds whole code points here).
std::u16string Utf16Units(const std::wstring& text)
{
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t c : text) {
        char32_t cp = static_cast<char32_t>(c);
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    return units;
}

} // namespace

bool CConnectionList::KeyOrder::operator()(const std::wstring& a, const std::wstring& b) const
{
    return Utf16Units(a) < Utf16Units(b);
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
    auto it = reference.length() == 0 ? m_connections.begin() : m_connections.find(KeyOf(reference));
    if (it == m_connections.end())
        return nullptr;
    IConnection* connection = it->second;
    m_connections.erase(it);
    return connection;
}

IConnection* CConnectionList::Find(const _bstr_t& reference)
{
    CAutoLock lock(m_lock);
    auto it = m_connections.find(KeyOf(reference));
    if (it == m_connections.end())
        return nullptr;
    it->second->AddRef();
    return it->second;
}

void CConnectionList::GetCommunicationReferences(std::vector<_bstr_t>& references)
{
    references.clear();
    CAutoLock lock(m_lock);
    for (auto& entry : m_connections)
        references.push_back(entry.second->GetCommunicationReference());
}

void CConnectionList::MoveAllTo(IConnectionList& target)
{
    CAutoLock lock(m_lock);
    while (!m_connections.empty()) {
        auto first = m_connections.begin();
        IConnection* connection = first->second;
        m_connections.erase(first);
        try {
            target.AddConnection(connection);
        } catch (...) {
            connection->Release();
            throw;
        }
        connection->Release();
    }
}
