#include "LateAnswers.h"

#include "LinkReader.h"

#include "platform/kernel/clock.h"

#include <algorithm>

void LateAnswers::Expect(const Peer& peer, DWORD length, DWORD window)
{
    const ULONGLONG until = GetTickCount64() + window;
    for (Entry& entry : m_entries)
        if (entry.peer.framed == peer.framed && entry.peer.head == peer.head) {
            entry.length = length;
            entry.until = std::max(entry.until, until);
            return;
        }
    m_entries.push_back({peer, length, until});
}

DWORD LateAnswers::Settle(ILinkPort& port, const Peer& peer, std::vector<BYTE>* dropped)
{
    const ULONGLONG now = GetTickCount64();
    bool awaited = false;
    DWORD wait = 0;
    DWORD came = 0;
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        const bool apart = Apart(entry->peer, peer);
        if (!apart) {
            awaited = true;
            came += entry->came;
            if (entry->until > now)
                wait = std::max(wait, static_cast<DWORD>(entry->until - now));
        }
        if (!apart || entry->until <= now)
            entry = m_entries.erase(entry);
        else
            ++entry;
    }
    if (!awaited)
        return 0;
    // What came meanwhile, and what comes until the answer can no longer.
    const DWORD flushed = LinkReader::Flush(port, dropped);
    return came + flushed + (wait ? LinkReader::Drain(port, wait, dropped) : 0);
}

std::size_t LateAnswers::Find(const Peer& own, const BYTE* frame, std::size_t size) const
{
    const ULONGLONG now = GetTickCount64();
    std::size_t i = 0;
    for (; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        const std::vector<BYTE>& head = entry.peer.head;
        if (entry.until > now && Apart(entry.peer, own) && size >= head.size() && std::equal(head.begin(), head.end(), frame))
            break;
    }
    return i;
}

bool LateAnswers::Awaited(const Peer& own, const BYTE* frame, std::size_t size, DWORD& length) const
{
    const std::size_t i = Find(own, frame, size);
    if (i == m_entries.size())
        return false;
    length = m_entries[i].length;
    return true;
}

void LateAnswers::Skipped(const Peer& own, const BYTE* frame, std::size_t size, DWORD bytes)
{
    const std::size_t i = Find(own, frame, size);
    if (i < m_entries.size())
        m_entries[i].came += bytes;
}

bool LateAnswers::Apart(const Peer& a, const Peer& b)
{
    if (a.framed != b.framed)
        return false;
    const std::size_t named = std::min(a.head.size(), b.head.size());
    return !std::equal(a.head.begin(), a.head.begin() + static_cast<std::ptrdiff_t>(named), b.head.begin());
}
