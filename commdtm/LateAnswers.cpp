#include "LateAnswers.h"

#include "LinkReader.h"

#include "platform/kernel/clock.h"

#include <algorithm>

namespace {
// How long each answer given up on at the time-out is still owed: a sensor
// several times slower than the default time-out still answers within it.
// A sensor answers one request after the other, so the answers to the
// attempts it still owes come one such time after the other at most. The
// wait falls only on a command that gave up, and ends once they came.
constexpr DWORD kOwedAnswer = 2000;
} // namespace

DWORD LateAnswers::OwedWindow(DWORD timeout) { return std::max(kOwedAnswer, timeout); }

void LateAnswers::Expect(const Peer& peer, DWORD length, DWORD window, const std::vector<BYTE>& request, DWORD owed)
{
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG retry = now + window;
    for (Entry& entry : m_entries)
        if (entry.peer.framed == peer.framed && entry.peer.head == peer.head) {
            const bool still = entry.until > now;
            // Answers to two requests may be on their way: only the same
            // request again is not held up for all of them.
            if (still && entry.request != request)
                entry.request.clear();
            else
                entry.request = request;
            entry.length = still && entry.length != length ? 0 : length;
            entry.owed = still ? entry.owed + 1 : 1;
            if (!still)
                entry.arrived = 0;
            entry.retryUntil = std::max(entry.retryUntil, retry);
            entry.until = owed ? std::max(now, entry.until) + owed : std::max(entry.until, retry);
            return;
        }
    Entry entry{peer, length, owed ? now + owed : retry};
    entry.request = request;
    entry.retryUntil = retry;
    m_entries.push_back(std::move(entry));
}

DWORD LateAnswers::Settle(ILinkPort& port, const Peer& peer, std::vector<BYTE>* dropped, const std::vector<BYTE>* request)
{
    const ULONGLONG now = GetTickCount64();
    bool awaited = false;
    bool again = false;
    DWORD wait = 0;
    DWORD came = 0;
    // The bytes of the answers still owed, where their length is known.
    ULONGLONG owedBytes = 0;
    bool counted = true;
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        const bool apart = Apart(entry->peer, peer);
        // Before the same request again only the attempt's own window is
        // waited out: a late answer that comes after it answers the request
        // as well; the answers stay owed to any other.
        const bool same = !apart && request && !entry->request.empty() && entry->request == *request && entry->until > now;
        if (!apart) {
            awaited = true;
            came += entry->came;
            entry->came = 0;
            const ULONGLONG until = same ? entry->retryUntil : entry->until;
            if (until > now)
                wait = std::max(wait, static_cast<DWORD>(until - now));
            const ULONGLONG due = static_cast<ULONGLONG>(entry->owed) * entry->length;
            counted = counted && entry->length != 0 && !same;
            owedBytes += due > entry->arrived ? due - entry->arrived : 0;
            again = again || same;
        }
        if ((!apart && !same) || entry->until <= now)
            entry = m_entries.erase(entry);
        else
            ++entry;
    }
    if (!awaited)
        return 0;
    // What came meanwhile, and what comes until the answers can no longer
    // (or, their lengths known, until they all came).
    const DWORD flushed = LinkReader::Flush(port, dropped);
    if (counted && owedBytes <= flushed)
        wait = 0;
    const DWORD enough = counted ? static_cast<DWORD>(std::min<ULONGLONG>(owedBytes - std::min<ULONGLONG>(owedBytes, flushed), 0xFFFFFFFFu)) : 0;
    const DWORD drained = wait ? LinkReader::Drain(port, wait, dropped, enough) : 0;
    if (again)
        for (Entry& entry : m_entries)
            if (!Apart(entry.peer, peer))
                entry.arrived += flushed + drained;
    return came + flushed + drained;
}

void LateAnswers::Skipped(const Peer& own, const BYTE* frame, std::size_t size, DWORD bytes)
{
    const std::size_t i = Find(own, frame, size);
    if (i < m_entries.size()) {
        m_entries[i].came += bytes;
        m_entries[i].arrived += bytes;
    }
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


bool LateAnswers::Apart(const Peer& a, const Peer& b)
{
    if (a.framed != b.framed)
        return false;
    const std::size_t named = std::min(a.head.size(), b.head.size());
    return !std::equal(a.head.begin(), a.head.begin() + static_cast<std::ptrdiff_t>(named), b.head.begin());
}
