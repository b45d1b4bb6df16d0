#include "LateAnswers.h"

#include "AdapterFrame.h"
#include "LinkReader.h"

#include "platform/kernel/clock.h"

#include <algorithm>

namespace {
// What is kept of the time an answer may come by, rounded up to this: a
// command's requests that follow each other rewrite it about once a second.
constexpr ULONGLONG kKeptStep = 1000;
} // namespace

ULONGLONG LateAnswers::GetNow() { return GetTickCount64(); }

namespace {
// The item of `items` for `peer`, added when there is none.
template <class Item, class SamePeer> Item& ItemOf(std::vector<Item>& items, const LateAnswers::Peer& peer, SamePeer same)
{
    for (Item& item : items)
        if (same(item.peer, peer))
            return item;
    items.emplace_back();
    items.back().peer = peer;
    return items.back();
}
} // namespace

LateAnswers::Entry& LateAnswers::EntryOf(const Peer& peer) { return ItemOf(m_entries, peer, Same); }

LateAnswers::Known& LateAnswers::KnownOf(const Peer& peer) { return ItemOf(m_known, peer, Same); }

const LateAnswers::Known* LateAnswers::FindKnown(const Peer& peer) const
{
    for (const Known& known : m_known)
        if (Same(known.peer, peer))
            return &known;
    return nullptr;
}

void LateAnswers::Open(OwedStore* store)
{
    m_store = store;
    m_kept.clear();
    if (!store)
        return;
    // What an earlier process left: owed until its time, unless that time
    // is past or lies further ahead than any answer is awaited (a tick of
    // another boot of the machine).
    const ULONGLONG now = GetNow();
    for (const OwedStore::Owed& owed : store->Load()) {
        if (owed.until <= now || owed.until > now + kMostOwed)
            continue;
        Entry& entry = EntryOf(Peer{owed.framed, owed.head});
        for (DWORD i = 0; i < owed.count && i < 256; ++i)
            entry.owed.push_back(Answer{now, owed.length, owed.until});
        if (entry.request.empty() && entry.length == 0)
            entry.length = owed.length;
        m_kept.push_back(owed);
    }
}

void LateAnswers::Sent(const Peer& peer, const std::vector<BYTE>& request, DWORD length, DWORD window, DWORD lineMs)
{
    const ULONGLONG now = GetNow();
    Entry& entry = EntryOf(peer);
    if (!Owing(entry)) {
        entry.owed.clear();
        entry.arrived = 0;
        entry.givenUp = false;
        entry.request = request;
    } else if (entry.request != request) {
        // Answers to two requests are on their way: none of them is held up
        // for the same request again.
        entry.request.clear();
    }
    if (length != 0)
        entry.length = length;
    entry.owed.push_back(Answer{now, length, now + lineMs + window + std::max(kOwedAnswer, window)});
    Keep(false);
}

void LateAnswers::Came(const Peer& peer, DWORD bytes, DWORD frames)
{
    for (Entry& entry : m_entries)
        if (Same(entry.peer, peer))
            Pay(entry, bytes, frames);
}

void LateAnswers::Pay(Entry& entry, DWORD bytes, DWORD frames)
{
    const ULONGLONG now = GetNow();
    entry.arrived += bytes;
    while (!entry.owed.empty()) {
        const Answer& answer = entry.owed.front();
        if (frames > 0) {
            --frames;
        } else if (answer.length != 0 && entry.arrived >= answer.length) {
            entry.arrived -= answer.length;
        } else {
            break;
        }
        // How late this peer's answers come: the answers it still owes are
        // awaited as long.
        Known& known = KnownOf(entry.peer);
        known.slowest = std::max<DWORD>(known.slowest, static_cast<DWORD>(std::min<ULONGLONG>(now - answer.sent, kMostOwed)));
        entry.owed.pop_front();
        entry.paid = now;
    }
    if (entry.owed.empty())
        entry.arrived = 0;
}

void LateAnswers::Expect(const Peer& peer, DWORD length, DWORD window)
{
    const ULONGLONG now = GetNow();
    Entry& entry = EntryOf(peer);
    entry.length = length;
    entry.givenUp = true;
    entry.until = std::max(entry.until, now + window);
    // Given up on now: the answer owed may come within the owed time from
    // now, or the attempt's window where that is longer.
    if (!entry.owed.empty())
        entry.owed.back().until = std::max(entry.owed.back().until, now + std::max(kOwedAnswer, window));
    Keep(false);
}

void LateAnswers::Heard(const Peer& peer) { KnownOf(peer).heard = true; }

bool LateAnswers::CameLate(const Peer& peer) const
{
    const Known* known = FindKnown(peer);
    return known && known->late;
}

bool LateAnswers::Owes(const Peer& peer) const
{
    for (const Entry& entry : m_entries)
        if (Same(entry.peer, peer) && Owing(entry))
            return true;
    return false;
}

ULONGLONG LateAnswers::Due(const Entry& entry) const
{
    // A sensor answers its requests one after the other: each answer owed
    // may come as late after the one before it (or after its request, the
    // later of the two) as the slowest of the peer's answers came after its
    // request, and half of that again; at least within its own time.
    const Known* known = FindKnown(entry.peer);
    const ULONGLONG slowest = known ? known->slowest : 0;
    const ULONGLONG margin = slowest + slowest / 2;
    ULONGLONG due = entry.paid;
    for (const Answer& answer : entry.owed)
        due = std::max(answer.until, std::min(std::max(answer.sent, due) + margin, answer.sent + kMostOwed));
    return due;
}

bool LateAnswers::Keep(bool exact)
{
    if (!m_store)
        return true;
    std::vector<OwedStore::Owed> owed;
    bool covered = true;
    for (const Entry& entry : m_entries) {
        if (!Owing(entry))
            continue;
        OwedStore::Owed one{entry.peer.framed, entry.peer.head, static_cast<DWORD>(entry.owed.size()), entry.owed.front().length, Due(entry)};
        for (const Answer& answer : entry.owed)
            if (answer.length != one.length)
                one.length = 0;
        const auto kept = std::find_if(m_kept.begin(), m_kept.end(),
                                       [&](const OwedStore::Owed& k) { return k.framed == one.framed && k.head == one.head; });
        covered = covered && kept != m_kept.end() && kept->count >= one.count && kept->until >= one.until;
        if (!exact)
            one.until = (one.until + kKeptStep - 1) / kKeptStep * kKeptStep;
        owed.push_back(std::move(one));
    }
    if (!exact && covered)
        return true;
    if (exact && owed.size() == m_kept.size() && std::equal(owed.begin(), owed.end(), m_kept.begin(), [](const auto& a, const auto& b) {
            return a.framed == b.framed && a.head == b.head && a.count == b.count && a.length == b.length && a.until == b.until;
        }))
        return true;
    // What could not be kept is tried again at the next change.
    if (!m_store->Save(owed))
        return false;
    m_kept = std::move(owed);
    return true;
}

DWORD LateAnswers::Settle(ILinkPort& port, const Peer& peer, std::vector<BYTE>* dropped, const std::vector<BYTE>* request)
{
    const ULONGLONG now = GetNow();
    bool awaited = false;
    DWORD came = 0;
    // Until when the attempts' windows are waited out.
    ULONGLONG windows = now;
    // The peers whose answers owed are waited for (and dropped), and those
    // that keep theirs for the same request again.
    std::vector<Peer> waiting, kept;
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        const bool owing = Owing(*entry);
        if (Apart(entry->peer, peer)) {
            if (entry->until <= now && !owing)
                entry = m_entries.erase(entry);
            else
                ++entry;
            continue;
        }
        awaited = true;
        came += entry->came;
        entry->came = 0;
        windows = std::max(windows, entry->until);
        const bool same = owing && request && !entry->request.empty() && entry->request == *request;
        if (same)
            kept.push_back(entry->peer);
        else if (owing)
            waiting.push_back(entry->peer);
        ++entry;
    }
    if (!awaited) {
        // Frames that stand in the input now would be purged unseen with it:
        // they pay what their peers owe.
        if (peer.framed) {
            std::vector<BYTE> local;
            std::vector<BYTE>& sink = dropped ? *dropped : local;
            std::size_t parsed = 0;
            LinkReader::FlushFrames(port, &sink);
            PayFrames(peer, sink, parsed);
        }
        return 0;
    }
    // Bytes that came count for the one peer waited for (or kept); where a
    // request could take the answers of several (an empty head), they are
    // waited out by their time.
    const std::vector<Peer>& counted = waiting.empty() ? kept : waiting;
    auto single = [&]() -> Entry* {
        if (counted.size() != 1)
            return nullptr;
        for (Entry& entry : m_entries)
            if (Same(entry.peer, counted.front()))
                return &entry;
        return nullptr;
    };
    std::vector<BYTE> local;
    std::vector<BYTE>& sink = dropped ? *dropped : local;
    // Bytes that begin as another raw peer's answers are not this one's;
    // the rest of an answer cut off is.
    auto theirs = [&](const Entry& entry, std::size_t from) {
        return entry.peer.framed || entry.peer.head.empty() || entry.arrived > 0 || from >= sink.size() ||
               sink[from] == entry.peer.head.front();
    };
    DWORD late = 0;
    // Framed answers are paid by their whole frames, whoever's they are; a
    // frame cut off at its attempt's time-out begins the bytes given.
    const bool framed = peer.framed || (single() && single()->peer.framed);
    std::size_t parsed = 0;
    auto count = [&](std::size_t from, DWORD got) {
        if (framed) {
            late += PayFrames(peer, sink, parsed);
            return;
        }
        Entry* entry = single();
        if (entry && theirs(*entry, from)) {
            Pay(*entry, got, 0);
            // Bytes owed after their attempt gave up on them are late.
            if (entry->givenUp)
                late += got;
        } else if (!entry) {
            late += got;
        }
    };
    std::size_t from = sink.size();
    count(from, LinkReader::Flush(port, &sink));
    // What comes until the answers owed came (counted by their lengths), or
    // their time passed, and until the attempts' windows passed where none
    // is owed; the time an answer may still come grows as the answers that
    // come show how slow their peer is.
    for (;;) {
        const ULONGLONG at = GetNow();
        ULONGLONG until = waiting.empty() ? windows : 0;
        bool owed = false;
        for (const Peer& p : waiting)
            for (const Entry& entry : m_entries)
                if (Same(entry.peer, p) && Owing(entry)) {
                    owed = true;
                    until = std::max(until, Due(entry));
                }
        if ((!waiting.empty() && !owed) || until <= at || port.Interrupted())
            break;
        Entry* entry = single();
        DWORD enough = 0;
        if (framed)
            enough = 1; // each frame that comes may pay the last answer owed
        else if (entry && !waiting.empty() && !entry->owed.empty() && entry->owed.front().length != 0)
            enough = entry->owed.front().length - std::min(entry->arrived, entry->owed.front().length);
        from = sink.size();
        const DWORD got = LinkReader::Drain(port, static_cast<DWORD>(std::min<ULONGLONG>(until - at, 0xFFFFFFFEu)), &sink, enough);
        count(from, got);
        // A wait that ran out without a byte: the time passed.
        if (got == 0 || enough == 0)
            break;
    }
    if (framed)
        count(sink.size(), LinkReader::FlushFrames(port, &sink));
    if (came + late > 0)
        for (Entry& entry : m_entries)
            if (!Apart(entry.peer, peer) && (entry.givenUp || came > 0))
                KnownOf(entry.peer).late = true;
    // Whatever was owed and waited for is dropped now; the windows given up
    // on are over.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& entry) {
                                       return !Apart(entry.peer, peer) &&
                                              std::none_of(kept.begin(), kept.end(), [&](const Peer& p) { return Same(p, entry.peer); });
                                   }),
                    m_entries.end());
    return came + late;
}

DWORD LateAnswers::Close(ILinkPort& port)
{
    DWORD dropped = 0;
    // The answers owed by the peers heard (or by all) are waited for.
    auto waitOut = [&](bool all) {
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const Known* known = FindKnown(m_entries[i].peer);
            if (Owing(m_entries[i]) && (all || (known && known->heard)) && !port.Interrupted()) {
                const Peer peer = m_entries[i].peer;
                dropped += Settle(port, peer);
                i = static_cast<std::size_t>(-1);
            }
        }
    };
    waitOut(false);
    // What cannot be kept for the next process on the port is waited out
    // here too: it could not know.
    if (!Keep(true)) {
        waitOut(true);
        Keep(true);
    }
    m_entries.clear();
    m_known.clear();
    m_kept.clear();
    m_store = nullptr;
    return dropped;
}

std::size_t LateAnswers::Find(const Peer& own, const BYTE* frame, std::size_t size) const
{
    const ULONGLONG now = GetNow();
    std::size_t i = 0;
    for (; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        const std::vector<BYTE>& head = entry.peer.head;
        if ((entry.until > now || Owing(entry)) && Apart(entry.peer, own) && size >= head.size() &&
            std::equal(head.begin(), head.end(), frame))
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
        Entry& entry = m_entries[i];
        entry.came += bytes;
        Pay(entry, 0, 1);
        Known& known = KnownOf(entry.peer);
        known.heard = true;
        known.late = true;
    }
}

LateAnswers::Entry* LateAnswers::PayFrame(const Peer& own, const BYTE* frame, std::size_t size)
{
    auto owes = [](const Entry& entry) { return entry.peer.framed && !entry.owed.empty() && !entry.peer.head.empty(); };
    Entry* paid = nullptr;
    for (Entry& entry : m_entries) {
        const std::vector<BYTE>& head = entry.peer.head;
        if (owes(entry) && size >= head.size() && std::equal(head.begin(), head.end(), frame)) {
            paid = &entry;
            break;
        }
    }
    // An error reply: its command's reply byte with the low four bits set,
    // and its code.
    if (!paid && size == 2 && (frame[0] & 0x0F) == 0x0F)
        for (Entry& entry : m_entries)
            if (owes(entry) && (entry.peer.head.front() | 0x0F) == frame[0] && (!paid || Same(entry.peer, own)))
                paid = &entry;
    if (paid) {
        Pay(*paid, 0, 1);
        KnownOf(paid->peer).heard = true;
    }
    return paid;
}

void LateAnswers::CameFrame(const Peer& own, const BYTE* frame, std::size_t size) { PayFrame(own, frame, size); }

DWORD LateAnswers::PayFrames(const Peer& own, const std::vector<BYTE>& bytes, std::size_t& parsed)
{
    DWORD late = 0;
    for (;;) {
        const auto open = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(parsed), bytes.end(), AdapterFrame::Flag);
        if (open == bytes.end()) {
            parsed = bytes.size();
            return late;
        }
        const auto close = std::find(open + 1, bytes.end(), AdapterFrame::Flag);
        parsed = static_cast<std::size_t>(open - bytes.begin());
        if (close == bytes.end())
            return late;
        std::vector<BYTE> inner;
        const bool sound = AdapterFrame::Unstuff(std::vector<BYTE>(open, close + 1), inner) && inner.size() >= 2;
        const Entry* paid = sound ? PayFrame(own, inner.data(), inner.size()) : nullptr;
        if (sound && (!paid || paid->givenUp))
            late += static_cast<DWORD>(close - open + 1);
        // A frame that paid nothing may be the bytes between the closing
        // flag of a frame whose beginning went unseen and the opening flag
        // of the next: its second flag may open a frame.
        parsed = static_cast<std::size_t>((paid ? close + 1 : close) - bytes.begin());
    }
}

bool LateAnswers::Apart(const Peer& a, const Peer& b)
{
    if (a.framed != b.framed)
        return false;
    const std::size_t named = std::min(a.head.size(), b.head.size());
    return !std::equal(a.head.begin(), a.head.begin() + static_cast<std::ptrdiff_t>(named), b.head.begin());
}
