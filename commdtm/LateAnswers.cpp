#include "LateAnswers.h"

#include "LinkReader.h"

#include "platform/kernel/clock.h"

#include <algorithm>

void LateAnswers::Expect(const Peer& peer, DWORD length, DWORD window, const std::vector<BYTE>& request)
{
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG until = now + window;
    for (Entry& entry : m_entries)
        if (entry.peer.framed == peer.framed && entry.peer.head == peer.head) {
            if (!request.empty()) {
                // Answers to two requests may be on their way: none of them
                // is held up for the same request again.
                const bool still = entry.owed > 0 && entry.owedUntil > now;
                entry.request = !still || entry.request == request ? request : std::vector<BYTE>{};
                entry.owed = still ? entry.owed + 1 : 1;
                if (!still)
                    entry.arrived = 0;
                entry.owedUntil = std::max(now, entry.owedUntil) + std::max(kOwedAnswer, window);
                if (still && entry.length != length)
                    length = 0;
            }
            entry.length = length;
            entry.until = std::max(entry.until, until);
            return;
        }
    Entry entry{peer, length, until};
    if (!request.empty()) {
        entry.request = request;
        entry.owed = 1;
        entry.owedUntil = now + std::max(kOwedAnswer, window);
    }
    m_entries.push_back(std::move(entry));
}

void LateAnswers::Heard(const Peer& peer)
{
    for (const Peer& heard : m_heard)
        if (heard.framed == peer.framed && heard.head == peer.head)
            return;
    m_heard.push_back(peer);
}

bool LateAnswers::Owing(const Entry& entry) const
{
    if (entry.owed == 0 || entry.owedUntil <= GetTickCount64() || entry.peer.head.empty())
        return false;
    for (const Peer& heard : m_heard)
        if (heard.framed == entry.peer.framed && heard.head == entry.peer.head)
            return true;
    return false;
}

DWORD LateAnswers::Settle(ILinkPort& port, const Peer& peer, std::vector<BYTE>* dropped, const std::vector<BYTE>* request)
{
    const ULONGLONG now = GetTickCount64();
    bool awaited = false;
    DWORD wait = 0;
    DWORD came = 0;
    // The bytes of the answers owed still to come, where their length is
    // known: once they came, nothing more is waited for.
    ULONGLONG owedBytes = 0;
    bool owedAny = false;
    bool known = true;
    bool kept = false;
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        const bool apart = Apart(entry->peer, peer);
        const bool owing = Owing(*entry);
        const bool same = owing && request && !entry->request.empty() && entry->request == *request;
        if (!apart) {
            awaited = true;
            came += entry->came;
            entry->came = 0;
            ULONGLONG until = entry->until;
            if (owing && !same) {
                until = std::max(until, entry->owedUntil);
                const ULONGLONG due = static_cast<ULONGLONG>(entry->owed) * entry->length;
                owedAny = true;
                known = known && entry->length != 0;
                owedBytes += due > entry->arrived ? due - entry->arrived : 0;
            }
            if (until > now)
                wait = std::max(wait, static_cast<DWORD>(until - now));
            kept = kept || same;
        }
        if ((!apart && !same) || (entry->until <= now && !owing))
            entry = m_entries.erase(entry);
        else
            ++entry;
    }
    if (!awaited)
        return 0;
    // What came meanwhile, and what comes until the answers can no longer
    // (or, their lengths known, until the answers owed came).
    const bool counted = owedAny && known;
    const DWORD flushed = LinkReader::Flush(port, dropped);
    if (counted && owedBytes <= flushed)
        wait = 0;
    const DWORD enough = counted ? static_cast<DWORD>(std::min<ULONGLONG>(owedBytes - std::min<ULONGLONG>(owedBytes, flushed), 0xFFFFFFFFu)) : 0;
    const DWORD drained = wait ? LinkReader::Drain(port, wait, dropped, enough) : 0;
    if (kept)
        for (Entry& entry : m_entries)
            if (!Apart(entry.peer, peer))
                entry.arrived += flushed + drained;
    return came + flushed + drained;
}

DWORD LateAnswers::Close(ILinkPort& port)
{
    DWORD dropped = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (Owing(m_entries[i])) {
            const Peer peer = m_entries[i].peer;
            dropped += Settle(port, peer);
            i = static_cast<std::size_t>(-1);
        }
    m_entries.clear();
    m_heard.clear();
    return dropped;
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
    if (i < m_entries.size()) {
        m_entries[i].came += bytes;
        m_entries[i].arrived += bytes;
        Heard(m_entries[i].peer);
    }
}

bool LateAnswers::Apart(const Peer& a, const Peer& b)
{
    if (a.framed != b.framed)
        return false;
    const std::size_t named = std::min(a.head.size(), b.head.size());
    return !std::equal(a.head.begin(), a.head.begin() + static_cast<std::ptrdiff_t>(named), b.head.begin());
}
