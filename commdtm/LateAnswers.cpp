#include "LateAnswers.h"

#include "AdapterFrame.h"
#include "LinkReader.h"
#include "ModbusRtuFrame.h"

#include "platform/kernel/clock.h"

#include <algorithm>

ULONGLONG LateAnswers::GetNow() { return GetTickCount64(); }

LateAnswers::Entry& LateAnswers::EntryOf(const Peer& peer)
{
    if (Entry* entry = FindEntry(peer))
        return *entry;
    m_entries.emplace_back();
    m_entries.back().kept.framed = peer.framed;
    m_entries.back().kept.head = peer.head;
    return m_entries.back();
}

LateAnswers::Entry* LateAnswers::FindEntry(const Peer& peer) const
{
    for (Entry& entry : m_entries)
        if (Same(PeerOf(entry), peer))
            return &entry;
    return nullptr;
}

std::vector<LateAnswers::Times> LateAnswers::Chain(const Entry& entry) const
{
    // A peer answers its requests one after the other: each answer may come
    // as long after the one before it (or after its request, the later of
    // the two) as the slowest of its answers took, and half of that again;
    // at least within the least time it is awaited. A prompt peer's answer
    // not come by then was lost; any other's may still come until the bound
    // after its request.
    const OwedStore::Peer& peer = entry.kept;
    const ULONGLONG margin = static_cast<ULONGLONG>(peer.slowest) + peer.slowest / 2;
    ULONGLONG base = peer.base;
    ULONGLONG reached = peer.base;
    std::vector<Times> times;
    times.reserve(peer.owed.size());
    for (const Answer& answer : peer.owed) {
        const ULONGLONG bound = std::max(answer.sent + kMostOwed, answer.window);
        const ULONGLONG reach = std::min(std::max(answer.sent, reached) + margin, bound);
        const ULONGLONG expected = std::max(answer.until, std::min(std::max(answer.sent, base) + margin, bound));
        times.push_back(Times{reach, expected, Prompt(entry) ? expected : bound});
        base = expected;
        reached = reach;
    }
    return times;
}

void LateAnswers::Prune(Entry& entry, ULONGLONG now) const
{
    const std::vector<Times> times = Chain(entry);
    std::size_t gone = 0;
    // The peer is free from when an answer forgotten was expected: the
    // next one's time counts on from there, as it did.
    for (; gone < times.size() && times[gone].due <= now; ++gone)
        entry.kept.base = std::max(entry.kept.base, times[gone].expected);
    if (gone == 0)
        return;
    entry.kept.owed.erase(entry.kept.owed.begin(), entry.kept.owed.begin() + static_cast<std::ptrdiff_t>(gone));
    entry.kept.arrived = 0;
}

void LateAnswers::PruneAll(ULONGLONG now) const
{
    for (Entry& entry : m_entries)
        Prune(entry, now);
}

bool LateAnswers::Open(OwedStore* store)
{
    m_entries.clear();
    m_kept.clear();
    m_unkept = false;
    m_saidLate = false;
    m_store = store;
    if (!store)
        return true;
    OwedStore::Kept kept = store->Load();
    m_kept = kept.peers;
    // What an earlier process left, as it was; a time ahead of now is a tick
    // of another boot of the machine.
    const ULONGLONG now = GetNow();
    for (OwedStore::Peer& peer : kept.peers) {
        auto& owed = peer.owed;
        owed.erase(std::remove_if(owed.begin(), owed.end(), [now](const Answer& answer) { return answer.sent > now; }), owed.end());
        for (ULONGLONG* tick : {&peer.paid, &peer.base})
            if (*tick > now)
                *tick = 0;
        if (peer.refused > now + kMostOwed)
            peer.refused = 0;
        if (peer.owed.empty() && !Known(peer, now))
            continue;
        Entry& entry = EntryOf(Peer{peer.framed, peer.head});
        entry.kept = std::move(peer);
        entry.length = entry.kept.owed.empty() ? 0 : entry.kept.owed.back().length;
    }
    PruneAll(now);
    m_unkept = !kept.whole;
    return kept.whole;
}

bool LateAnswers::Known(const OwedStore::Peer& peer, ULONGLONG now) { return peer.paid + kKnownFor > now; }

void LateAnswers::Sent(const Peer& peer, const std::vector<BYTE>& request, DWORD length, DWORD window, DWORD lineMs)
{
    const ULONGLONG now = GetNow();
    Entry& entry = EntryOf(peer);
    Prune(entry, now);
    if (length != 0)
        entry.length = length;
    const ULONGLONG ends = now + lineMs + window;
    entry.unsettled = true;
    entry.kept.owed.push_back(Answer{now, length, ends, ends + std::max(kOwedAnswer, window), false, request});
    Keep(false);
}

bool LateAnswers::Came(const Peer& peer, DWORD bytes, DWORD frames, bool taken)
{
    // The bytes of a reply cut off at its attempt's time-out count toward
    // the answer owed; they came in time.
    Entry* entry = FindEntry(peer);
    return entry && Pay(*entry, bytes, frames, taken, frames > 0 ? Seen::Read : Seen::Counted);
}

bool LateAnswers::Stray(const Peer& peer, const BYTE* bytes, DWORD size)
{
    // Dropped, not counted: they came since the last read of the input,
    // moments ago; bytes that make no sound answer show nothing of when.
    Entry* entry = FindEntry(peer);
    if (!entry)
        return false;
    Prune(*entry, GetNow());
    if (!Owing(*entry))
        return false;
    const Answer& answer = entry->kept.owed.front();
    const bool sound = answer.length != 0 && entry->kept.arrived == 0 && size >= answer.length && ModbusRtuFrame::CrcMatches(bytes, answer.length);
    return Pay(*entry, size, 0, false, sound ? Seen::Dropped : Seen::Counted);
}

bool LateAnswers::Pay(Entry& entry, DWORD bytes, DWORD frames, bool taken, Seen seen)
{
    // Forgotten first as the peer was known before these bytes: what they
    // show of it (heard, late) holds for the answers still owed after them.
    const ULONGLONG now = GetNow();
    Prune(entry, now);
    OwedStore::Peer& peer = entry.kept;
    peer.arrived += bytes;
    // Known slower than the time-out before this frame came.
    const bool knownLate = peer.late;
    bool late = false;
    bool paid = false;
    bool unsure = false;
    while (!peer.owed.empty()) {
        const Answer& answer = peer.owed.front();
        if (frames > 0) {
            --frames;
        } else if (answer.length != 0 && peer.arrived >= answer.length) {
            peer.arrived -= answer.length;
        } else {
            break;
        }
        // How long the peer took for it, from its request or from the
        // answer before it: the answers it still owes are awaited as long.
        // A frame a reader gets within its own attempt's time cannot be told
        // from that attempt's answer, the answer it pays (an earlier one's)
        // lost: it shows no slowness, and it is skipped (or, the same
        // request, taken) all the same.
        const Answer& asked = peer.owed.back();
        const bool either = seen == Seen::Read && peer.owed.size() > 1 && now <= asked.window;
        if (seen != Seen::Counted) {
            // How long it took, so far as the peer surely worked on it:
            // since its answer before, or since the last request it was
            // sent (an earlier one's answer may have been lost unseen, and
            // this one answer a later request).
            // Found standing, it came after its attempt gave up on it, when
            // is not known: at least as late as that.
            const ULONGLONG took = seen == Seen::Standing ? (answer.givenUp ? answer.window - std::min(answer.window, answer.sent) : 0)
                                                          : now - std::min(now, std::max(asked.sent, peer.paid));
            peer.slowest = std::max<DWORD>(peer.slowest, static_cast<DWORD>(std::min<ULONGLONG>(took, kMostOwed)));
            late = late || (!either && (answer.givenUp || (seen != Seen::Standing && now > answer.window)));
            unsure = unsure || (either && answer.givenUp);
        }
        paid = true;
        peer.owed.erase(peer.owed.begin());
        peer.paid = peer.base = now;
    }
    if (peer.owed.empty())
        peer.arrived = 0;
    if (paid && seen != Seen::Counted)
        peer.heard = true;
    entry.took = entry.took || taken;
    if (late)
        peer.late = true;
    // Kept before it is said: a process killed once it said so leaves it.
    Keep(false);
    // Said where a reader took an answer of the peer: a retry that took the
    // answer of the attempt before it in its own time learns only by what
    // comes after it that the answer was late.
    // A retry that took, in its own time, a frame that may be the late
    // answer of the attempt before it, from a sensor already known slower
    // than the time-out: that attempt's answer did not come in time, and
    // the sensor is slow whichever of the two the frame was. Said all the
    // same: what comes after it, the proof, may come only after the close
    // stopped waiting.
    if ((late || (unsure && knownLate && taken)) && entry.took && !m_saidLate) {
        m_saidLate = true;
        if (m_takenLate)
            m_takenLate();
    }
    return late;
}

void LateAnswers::Expect(const Peer& peer, DWORD length, DWORD window, bool refused)
{
    const ULONGLONG now = GetNow();
    Entry& entry = EntryOf(peer);
    Prune(entry, now);
    entry.length = length;
    // It is awaited the owed time after its attempt's time at the least
    // (Sent): what comes now is late.
    if (!entry.kept.owed.empty())
        entry.kept.owed.back().givenUp = true;
    if (refused)
        entry.kept.refused = std::max(entry.kept.refused, now + window);
    entry.unsettled = true;
    Keep(false);
}

void LateAnswers::Heard(const Peer& peer)
{
    Entry& entry = EntryOf(peer);
    Prune(entry, GetNow());
    if (std::none_of(entry.kept.owed.begin(), entry.kept.owed.end(), [](const Answer& answer) { return answer.givenUp; }))
        entry.kept.heard = true;
}

bool LateAnswers::CameLate(const Peer& peer) const
{
    const Entry* entry = FindEntry(peer);
    return entry && entry->kept.late;
}

bool LateAnswers::Owes(const Peer& peer) const
{
    Entry* entry = FindEntry(peer);
    if (!entry)
        return false;
    Prune(*entry, GetNow());
    return Owing(*entry);
}

bool LateAnswers::OwesOnlyFor(const Peer& peer, const std::vector<BYTE>& request) const
{
    Entry* entry = FindEntry(peer);
    if (!entry)
        return false;
    Prune(*entry, GetNow());
    const auto& owed = entry->kept.owed;
    return !owed.empty() && std::all_of(owed.begin(), owed.end(), [&](const Answer& answer) { return answer.request == request; });
}

bool LateAnswers::OwesRestOfLate(const Peer& peer) const
{
    Entry* entry = FindEntry(peer);
    if (!entry)
        return false;
    Prune(*entry, GetNow());
    const OwedStore::Peer& kept = entry->kept;
    return !kept.owed.empty() && kept.owed.front().givenUp && kept.arrived > 0;
}

std::vector<OwedStore::Peer> LateAnswers::MustKeep(bool exact) const
{
    std::vector<OwedStore::Peer> kept;
    for (const Entry& entry : m_entries) {
        OwedStore::Peer peer = entry.kept;
        // A prompt peer's answer is on its way only for its attempt's time:
        // a process killed now leaves nothing of it for the next.
        if (!exact && Prompt(entry))
            peer.owed.erase(std::remove_if(peer.owed.begin(), peer.owed.end(), [](const Answer& answer) { return !answer.givenUp; }),
                            peer.owed.end());
        if (!peer.owed.empty() || (peer.late && Known(peer, GetNow())))
            kept.push_back(std::move(peer));
    }
    // Where anything is kept, so is what is known of the peers heard: the
    // next process decides on their answers as this one would.
    if (!kept.empty())
        for (const Entry& entry : m_entries)
            if (entry.kept.heard && entry.kept.owed.empty() && !entry.kept.late)
                kept.push_back(entry.kept);
    return kept;
}

namespace {
// Whether `kept` holds every answer of `peer` as long at the least, and
// knows the peer as slow at the least: the next process waits no less.
bool Covers(const std::vector<OwedStore::Peer>& kept, const OwedStore::Peer& peer)
{
    const auto held = std::find_if(kept.begin(), kept.end(), [&](const OwedStore::Peer& k) { return k.framed == peer.framed && k.head == peer.head; });
    if (held == kept.end())
        return false;
    if ((peer.late && !held->late) || peer.slowest > held->slowest)
        return false;
    // An answer kept in front of those still owed came: the next process
    // would take what answers them for that one.
    if (!peer.owed.empty() && !held->owed.empty() && held->owed.front().sent != peer.owed.front().sent)
        return false;
    return std::all_of(peer.owed.begin(), peer.owed.end(), [&](const OwedStore::Answer& answer) {
        return std::any_of(held->owed.begin(), held->owed.end(), [&](const OwedStore::Answer& k) {
            return k.sent == answer.sent && k.request == answer.request && k.length == answer.length && k.until >= answer.until &&
                   k.window >= answer.window && (k.givenUp || !answer.givenUp);
        });
    });
}
} // namespace

bool LateAnswers::Keep(bool exact)
{
    if (!m_store)
        return true;
    std::vector<OwedStore::Peer> peers = MustKeep(exact);
    if (exact ? peers == m_kept : std::all_of(peers.begin(), peers.end(), [&](const OwedStore::Peer& p) { return Covers(m_kept, p); }))
        return true;
    // What could not be kept is tried again at the next change.
    if (!m_store->Save(peers))
        return false;
    m_kept = std::move(peers);
    return true;
}

DWORD LateAnswers::Settle(ILinkPort& port, const Peer& peer, std::vector<BYTE>* dropped, const std::vector<BYTE>* request, Wait wait)
{
    PruneAll(GetNow());
    DWORD came = 0;
    for (Entry& entry : m_entries)
        if (!Apart(PeerOf(entry), peer)) {
            came += entry.came;
            entry.came = 0;
        }
    // The entry whose oldest answer owed was coming in as the wait began:
    // its first bytes stood in the input, its rest still on the line.
    const Entry* arriving = nullptr;
    // Until when its rest is waited for where its request is this one's
    // (it answers this request too): as long as an attempt's own time.
    ULONGLONG restBy = 0;
    // Until when the answers `entry` owes that the request's could be taken
    // for are waited out: those owed to other requests ahead of any owed to
    // the same (which answer it too), an answer coming in now whoever's it
    // is (the request would purge its rest and tear it apart), and the
    // window in which the own answer of a reply refused may still follow it.
    auto waitFor = [&](const Entry& entry, ULONGLONG at) -> ULONGLONG {
        if (Apart(PeerOf(entry), peer))
            return 0;
        ULONGLONG until = entry.kept.refused > at ? entry.kept.refused : 0;
        const bool coming = &entry == arriving && entry.kept.arrived > 0;
        if (wait == Wait::Heard && !entry.kept.heard && !coming)
            return until;
        const std::vector<Times> times = Chain(entry);
        for (std::size_t i = 0; i < times.size(); ++i) {
            const bool same = request && entry.kept.owed[i].request == *request;
            // An answer coming in now (this request's, or a peer's never heard
            // before): its rest is waited for as long as an attempt's own time.
            const bool rest = coming && i == 0 && (same || !entry.kept.heard);
            if (same && !rest)
                break;
            const ULONGLONG by = wait == Wait::Due ? times[i].due : times[i].expected;
            until = std::max(until, rest ? std::min(by, restBy) : by);
        }
        return until;
    };
    auto waitUntil = [&](ULONGLONG at) {
        ULONGLONG until = 0;
        for (const Entry& entry : m_entries)
            until = std::max(until, waitFor(entry, at));
        return until;
    };
    std::vector<BYTE> local;
    std::vector<BYTE>& sink = dropped ? *dropped : local;
    std::size_t parsed = 0;
    const ULONGLONG now = GetNow();
    const bool awaited = std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return !Apart(PeerOf(entry), peer) && (Owing(entry) || entry.kept.refused > now || entry.unsettled);
    });
    for (Entry& entry : m_entries)
        if (!Apart(PeerOf(entry), peer))
            entry.unsettled = false;
    if (!awaited) {
        // Nothing owed. Frames that stand in the input now would be purged
        // unseen with it: they pay what their peers owe.
        if (peer.framed) {
            LinkReader::FlushFrames(port, &sink);
            PayFrames(peer, sink, parsed, Seen::Standing);
        }
        return came;
    }
    // Bytes that came count for the one peer that owes (a raw one by their
    // length); where a request could take the answers of several (an empty
    // head), they are waited out by their time.
    auto single = [&]() -> Entry* {
        Entry* found = nullptr;
        for (Entry& entry : m_entries)
            if (!Apart(PeerOf(entry), peer) && Owing(entry)) {
                if (found)
                    return nullptr;
                found = &entry;
            }
        return found;
    };
    // Bytes that begin as another raw peer's answers are not this one's;
    // the rest of an answer cut off is.
    auto theirs = [&](const Entry& entry, std::size_t from) {
        return entry.kept.framed || entry.kept.head.empty() || entry.kept.arrived > 0 || from >= sink.size() ||
               sink[from] == entry.kept.head.front();
    };
    DWORD late = 0;
    // Framed answers are paid by their whole frames, whoever's they are; a
    // frame cut off at its attempt's time-out begins the bytes given.
    const bool framed = peer.framed || (single() && single()->kept.framed);
    auto count = [&](std::size_t from, DWORD got, Seen seen) {
        if (framed) {
            late += PayFrames(peer, sink, parsed, seen);
            return;
        }
        Entry* entry = single();
        if (entry && theirs(*entry, from)) {
            // Bytes that make a sound frame whole are an answer; other bytes
            // (noise, the rest of an echo) count toward one, showing nothing
            // of how late it came.
            const Answer& answer = entry->kept.owed.front();
            const std::size_t toward = entry->kept.arrived + got;
            const bool sound = answer.length != 0 && toward >= answer.length && toward <= sink.size() &&
                               ModbusRtuFrame::CrcMatches(sink.data() + (sink.size() - toward), answer.length);
            if (sound && (answer.givenUp || (seen == Seen::Dropped && GetNow() > answer.window)))
                late += got;
            Pay(*entry, got, 0, false, sound ? seen : Seen::Counted);
        } else if (!entry) {
            late += got;
        }
    };
    std::size_t from = sink.size();
    const DWORD standing = LinkReader::Flush(port, &sink);
    count(from, standing, Seen::Standing);
    if (standing > 0 && !framed && (arriving = single()) != nullptr) {
        const Answer& front = arriving->kept.owed.front();
        restBy = GetNow() + (front.window - std::min(front.window, front.sent));
    }
    // What comes until the answers waited for came (counted by their
    // lengths), or their time passed; the time grows as the answers that
    // come show how slow their peer is. A stop ends the wait: what is owed
    // stays owed.
    ULONGLONG reached = 0;
    for (;;) {
        const ULONGLONG at = GetNow();
        const ULONGLONG until = waitUntil(at);
        if (until <= at || port.Interrupted())
            break;
        Entry* entry = single();
        DWORD enough = 0;
        if (framed)
            enough = 1; // each frame that comes may pay the last answer waited for
        else if (entry && !entry->kept.owed.empty() && entry->kept.owed.front().length != 0)
            enough = entry->kept.owed.front().length - std::min(entry->kept.arrived, entry->kept.owed.front().length);
        from = sink.size();
        const DWORD got = LinkReader::Drain(port, static_cast<DWORD>(std::min<ULONGLONG>(until - at, 0xFFFFFFFEu)), &sink, enough);
        count(from, got, Seen::Dropped);
        // A wait that ran out without a byte: the time passed.
        if (got == 0 || enough == 0) {
            if (!port.Interrupted())
                reached = until;
            break;
        }
    }
    if (framed)
        count(sink.size(), LinkReader::FlushFrames(port, &sink), Seen::Standing);
    PruneAll(std::max(GetNow(), reached));
    return came + late;
}

DWORD LateAnswers::Awaits(const Peer& peer, const std::vector<BYTE>& request, bool last) const
{
    const ULONGLONG now = GetNow();
    Entry* entry = FindEntry(peer);
    if (!entry)
        return 0;
    Prune(*entry, now);
    const std::vector<Times> times = Chain(*entry);
    ULONGLONG until = 0;
    bool first = true;
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (entry->kept.owed[i].request != request)
            continue;
        // A peer slower than the time-out: the first answer to the request
        // it owes is awaited as long as its answers take; on the last
        // attempt, every one as long as it is awaited at the least.
        if (entry->kept.late && first)
            until = std::max(until, times[i].reach);
        if (last)
            until = std::max(until, times[i].expected);
        first = false;
    }
    return until > now ? static_cast<DWORD>(std::min<ULONGLONG>(until - now, 0xFFFFFFFEu)) : 0;
}

DWORD LateAnswers::Close(ILinkPort& port)
{
    DWORD dropped = 0;
    PruneAll(GetNow());
    // The peers that owe, by their index: a Settle adds no entry.
    auto waitOut = [&](Wait wait) {
        for (std::size_t i = 0; i < m_entries.size() && !port.Interrupted(); ++i)
            if (Owing(m_entries[i]) && (wait == Wait::Due || m_entries[i].kept.heard))
                dropped += Settle(port, PeerOf(m_entries[i]), nullptr, nullptr, wait);
    };
    // A command told to stop waits for nothing more, and keeps everything.
    if (!port.Interrupted())
        waitOut(Wait::Heard);
    // What cannot be kept for the next process on the port (or what an
    // earlier one left unreadable) is waited out here: it could not know.
    if ((!Keep(true) || m_unkept) && !port.Interrupted()) {
        waitOut(Wait::Due);
        Keep(true);
    }
    m_entries.clear();
    m_kept.clear();
    m_store = nullptr;
    return dropped;
}

LateAnswers::Entry* LateAnswers::Find(const Peer& own, const BYTE* frame, std::size_t size, const std::vector<BYTE>* request) const
{
    const ULONGLONG now = GetNow();
    PruneAll(now);
    for (Entry& entry : m_entries) {
        const std::vector<BYTE>& head = entry.kept.head;
        if (size < head.size() || !std::equal(head.begin(), head.end(), frame))
            continue;
        if (Apart(PeerOf(entry), own)) {
            if (entry.kept.refused > now || Owing(entry))
                return &entry;
        } else if (request && Same(PeerOf(entry), own) && Owing(entry) && entry.kept.owed.front().request != *request) {
            // Its oldest answer owed is another request's.
            return &entry;
        }
    }
    return nullptr;
}

bool LateAnswers::Awaited(const Peer& own, const BYTE* frame, std::size_t size, DWORD& length, const std::vector<BYTE>* request) const
{
    const Entry* entry = Find(own, frame, size, request);
    if (!entry)
        return false;
    length = Owing(*entry) && entry->kept.owed.front().length != 0 ? entry->kept.owed.front().length : entry->length;
    return true;
}

void LateAnswers::Skipped(const Peer& own, const BYTE* frame, std::size_t size, DWORD bytes, const std::vector<BYTE>* request)
{
    if (Entry* entry = Find(own, frame, size, request)) {
        entry->came += bytes;
        Pay(*entry, 0, 1, false, Seen::Read);
    }
}

LateAnswers::Entry* LateAnswers::PayFrame(const Peer& own, const BYTE* frame, std::size_t size, bool taken, Seen seen, bool& late)
{
    late = false;
    PruneAll(GetNow());
    auto owes = [](const Entry& entry) { return entry.kept.framed && Owing(entry) && !entry.kept.head.empty(); };
    Entry* paid = nullptr;
    for (Entry& entry : m_entries) {
        const std::vector<BYTE>& head = entry.kept.head;
        if (owes(entry) && size >= head.size() && std::equal(head.begin(), head.end(), frame)) {
            paid = &entry;
            break;
        }
    }
    // An error reply: its command's reply byte with the low four bits set,
    // and its code.
    if (!paid && size == 2 && (frame[0] & 0x0F) == 0x0F)
        for (Entry& entry : m_entries)
            if (owes(entry) && (entry.kept.head.front() | 0x0F) == frame[0] && (!paid || Same(PeerOf(entry), own)))
                paid = &entry;
    if (paid)
        late = Pay(*paid, 0, 1, taken, seen);
    return paid;
}

bool LateAnswers::CameFrame(const Peer& own, const BYTE* frame, std::size_t size, bool taken)
{
    bool late = false;
    PayFrame(own, frame, size, taken, Seen::Read, late);
    return late;
}

DWORD LateAnswers::PayFrames(const Peer& own, const std::vector<BYTE>& bytes, std::size_t& parsed, Seen seen)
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
        bool cameLate = false;
        const Entry* paid = sound ? PayFrame(own, inner.data(), inner.size(), false, seen, cameLate) : nullptr;
        if (sound && (!paid || cameLate))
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
