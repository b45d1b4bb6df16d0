#include "RtuExchange.h"

#include "LinkReader.h"
#include "ModbusRtuFrame.h"

#include <algorithm>

RtuExchange::RtuExchange(ILinkPort& link, LateAnswers& late, FrameTrace& trace, const _bstr_t& port)
    : m_link(link), m_late(late), m_trace(trace), m_port(port)
{
}

bool RtuExchange::RouteTo(BYTE busAddress, bool, DWORD, bool, Route& route, CommandResult&)
{
    route = Route{busAddress, busAddress};
    return true;
}

LateAnswers::Peer RtuExchange::PeerOf(const Route& route)
{
    LateAnswers::Peer peer;
    if (route.rtuAddress != 0)
        peer.head = {route.rtuAddress};
    return peer;
}

IModbusExchange::Outcome RtuExchange::Exchange(const Route& route, const std::vector<BYTE>& request, DWORD normalLength,
                                                DWORD replyTimeout, bool last, std::vector<BYTE>& reply, CommandResult&)
{
    m_tookLate = false;
    m_beganLate = false;
    // A command told to stop sends nothing more.
    if (m_link.Interrupted())
        return Outcome::NotSent;
    const LateAnswers::Peer peer = PeerOf(route);
    const DWORD window = std::max(m_link.ReadTimeout(), replyTimeout);
    // What is dropped before the request (an answer waited out, what stands
    // in the input and the frames streaming in behind it) may be a late
    // answer: its sender is noted. This holds also once no answer is awaited
    // any more: a slow sensor's answer can come between two requests to
    // other addresses, and purged unread it would never tell a scan that
    // the sensor is there.
    std::vector<BYTE> dropped;
    dropped.swap(m_torn);
    const std::size_t torn = dropped.size();
    const DWORD late = m_late.Settle(m_link, peer, &dropped, &request);
    const std::size_t settled = dropped.size();
    const DWORD stray = LinkReader::FlushFrames(m_link, &dropped);
    // A stray frame pays what its sender owes.
    if (stray > 0)
        m_late.Stray(PeerOf(Route{dropped[settled], dropped[settled]}), dropped.data() + settled, stray);
    HeardIn(dropped);
    m_trace.Dropped(FrameTrace::Kind::Modbus, m_port.str(), static_cast<DWORD>(dropped.size() - torn));
    if (m_link.Interrupted() || !m_link.PurgeAndWrite(request.data(), static_cast<DWORD>(request.size())))
        return Outcome::NotSent;
    m_trace.Sent(FrameTrace::Kind::Modbus, m_port.str(), request.data(), request.size());
    // Every request sent owes its answer, whatever attempt's answer this
    // one takes.
    const DWORD lineMs = static_cast<DWORD>((static_cast<ULONGLONG>(m_link.SendingMicros()) + m_link.WireMicros(normalLength) + 999) / 1000);
    m_late.Sent(peer, request, normalLength, window, lineMs);
    // The late answer of another address is skipped whole, and the reply
    // still awaited within the time-out.
    DWORD skipped = 0;
    auto need = [&](std::vector<BYTE>& raw) -> DWORD {
        for (;;) {
            const DWORD have = static_cast<DWORD>(raw.size());
            if (have < ModbusRtuFrame::ReplyHeaderLength)
                return ModbusRtuFrame::ReplyHeaderLength - have;
            DWORD length = normalLength;
            const bool theirs = m_late.Awaited(peer, raw.data(), raw.size(), length, &request);
            const DWORD total = ModbusRtuFrame::ReplyLength(raw[1], length);
            if (have < total)
                return total - have;
            // The request itself, come back, is no answer of anyone's.
            if (!theirs || ModbusRtuFrame::IsEcho(request, raw.data(), total))
                return 0;
            m_late.Skipped(peer, raw.data(), raw.size(), total, &request);
            Note(raw[0]);
            skipped += total;
            raw.erase(raw.begin(), raw.begin() + total);
        }
    };
    reply.clear();
    bool read = LinkReader::Read(m_link, reply, m_link.ReadTimeout(), need, true, ModbusRtuFrame::LongestFrame);
    // Nothing came: where the sensor showed itself slower than the
    // time-out, or on the last attempt, it is listened to as long as its
    // answer is awaited: an answer to the same request answers this one.
    m_listened = false;
    if (read && reply.empty())
        if (const DWORD more = m_late.Awaits(peer, request, last)) {
            m_listened = true;
            read = LinkReader::Read(m_link, reply, more, need, true, ModbusRtuFrame::LongestFrame);
        }
    m_beganLate = m_listened && !reply.empty();
    m_trace.Dropped(FrameTrace::Kind::Modbus, m_port.str(), skipped);
    m_trace.Received(FrameTrace::Kind::Modbus, m_port.str(), reply.data(), reply.size());
    // A port that failed or stops: nothing more to read from it.
    if (!read)
        return reply.empty() ? Outcome::NoReply : Outcome::Replied;
    Heard(route, request, reply);
    // A whole reply: the transfer checks it, and what may be behind it.
    const bool whole = !reply.empty() && need(reply) == 0;
    // What came pays an answer its sender owes (an echo is none): a whole
    // frame one, a frame cut off at the time-out its bytes, the rest of
    // it coming with what the next request drops.
    if (!reply.empty() && !ModbusRtuFrame::IsEcho(request, reply.data(), static_cast<DWORD>(reply.size())))
        m_tookLate = m_late.Came(PeerOf(Route{reply[0], reply[0]}), whole ? 0 : static_cast<DWORD>(reply.size()), whole ? 1 : 0, whole);
    if (whole)
        return Outcome::Replied;
    // The time-out: the answer, or the rest of it, may still come; what
    // came of it begins what the next request drops.
    m_torn = reply;
    m_late.Expect(peer, normalLength, window);
    Owe(route);
    if (late)
        return Outcome::Late;
    return reply.empty() ? Outcome::NoReply : Outcome::Replied;
}

bool RtuExchange::WaitOwed(const Route& route)
{
    const LateAnswers::Peer peer = PeerOf(route);
    // As long as an answer is awaited at the least, where the last attempt
    // did not listen as long already.
    if (!m_listened && m_late.Owes(peer)) {
        std::vector<BYTE> dropped;
        dropped.swap(m_torn);
        const std::size_t torn = dropped.size();
        m_late.Settle(m_link, peer, &dropped, nullptr, LateAnswers::Wait::Listen);
        HeardIn(dropped);
        m_trace.Dropped(FrameTrace::Kind::Modbus, m_port.str(), static_cast<DWORD>(dropped.size() - torn));
    }
    return CameLate(route);
}

bool RtuExchange::CameLate(const Route& route) const
{
    // A reply that began only once the time-out had passed came late: cut
    // off or damaged, it is that slowness, not a broken line.
    return m_late.CameLate(PeerOf(route)) || m_beganLate;
}

bool RtuExchange::OwesRestOfLate(const Route& route) const { return m_late.OwesRestOfLate(PeerOf(route)); }

bool RtuExchange::OwesOnlyFor(const Route& route, const std::vector<BYTE>& request) const
{
    return m_late.OwesOnlyFor(PeerOf(route), request);
}

bool RtuExchange::Behind()
{
    if (!LinkReader::Behind(m_link))
        return false;
    m_trace.Dropped(FrameTrace::Kind::Modbus, m_port.str(), 1);
    return true;
}

void RtuExchange::GiveUp(const Route& route, DWORD normalLength, DWORD window)
{
    m_late.Expect(PeerOf(route), normalLength, window, true);
    Owe(route);
}

void RtuExchange::Owe(const Route& route)
{
    if (route.rtuAddress != 0)
        m_owed.insert(route.rtuAddress);
}

void RtuExchange::Heard(const Route& route, const std::vector<BYTE>& request, const std::vector<BYTE>& reply)
{
    const DWORD length = static_cast<DWORD>(reply.size());
    if (length == 0 || ModbusRtuFrame::IsEcho(request, reply.data(), length))
        return;
    // A sound frame, a damaged answer of the address asked, or the begun
    // answer, sound or not, of another that was given up on.
    DWORD awaited = 0;
    if (ModbusRtuFrame::CrcMatches(reply.data(), length) || reply[0] == route.rtuAddress || m_owed.count(reply[0]) != 0 ||
        m_late.Awaited(PeerOf(route), reply.data(), reply.size(), awaited))
        Note(reply[0]);
}

void RtuExchange::HeardIn(const std::vector<BYTE>& bytes)
{
    // Each sound frame in them, by its length: a read reply's byte count,
    // an exception reply, a write reply; and a frame that begins right
    // behind one and was cut off with the rest; and whatever begins with an
    // address given up on.
    if (!bytes.empty() && m_owed.count(bytes[0]) != 0)
        Note(bytes[0]);
    bool behindOne = false;
    for (std::size_t at = 0; at + ModbusRtuFrame::ReplyHeaderLength < bytes.size();) {
        const BYTE function = bytes[at + 1];
        DWORD length = 0;
        if (function & 0x80)
            length = ModbusRtuFrame::ExceptionReplyLength;
        else if (function == 3 || function == 4)
            length = ModbusRtuFrame::ReadReplyLength(0) + bytes[at + 2];
        else if (function == 16)
            length = ModbusRtuFrame::WriteReplyLength;
        if (length != 0 && at + length > bytes.size()) {
            if (behindOne)
                Note(bytes[at]);
            break;
        }
        behindOne = length != 0 && ModbusRtuFrame::CrcMatches(bytes.data() + at, length);
        if (behindOne)
            Note(bytes[at]);
        at += behindOne ? length : 1;
    }
}

void RtuExchange::Note(BYTE address)
{
    m_heard.insert(address);
    // An address heard is there: the answers it was given up on are owed.
    if (address != 0)
        m_late.Heard(PeerOf(Route{address, address}));
}

std::set<BYTE> RtuExchange::TakeHeard()
{
    std::set<BYTE> heard;
    heard.swap(m_heard);
    return heard;
}
