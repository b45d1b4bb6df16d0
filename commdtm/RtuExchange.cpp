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
                                                DWORD replyTimeout, bool, std::vector<BYTE>& reply, CommandResult&)
{
    const LateAnswers::Peer peer = PeerOf(route);
    const DWORD late = m_late.Settle(m_link, peer);
    m_trace.Dropped(FrameTrace::Kind::Modbus, m_port.str(), late);
    if (!m_link.PurgeAndWrite(request.data(), static_cast<DWORD>(request.size())))
        return Outcome::NotSent;
    m_trace.Sent(FrameTrace::Kind::Modbus, m_port.str(), request.data(), request.size());
    // The late answer of another address is skipped whole, and the reply
    // still awaited within the time-out.
    DWORD skipped = 0;
    auto need = [&](std::vector<BYTE>& raw) -> DWORD {
        for (;;) {
            const DWORD have = static_cast<DWORD>(raw.size());
            if (have < ModbusRtuFrame::ReplyHeaderLength)
                return ModbusRtuFrame::ReplyHeaderLength - have;
            DWORD length = normalLength;
            const bool theirs = m_late.Awaited(peer, raw.data(), raw.size(), length);
            const DWORD total = ModbusRtuFrame::ReplyLength(raw[1], length);
            if (have < total)
                return total - have;
            if (!theirs)
                return 0;
            m_late.Skipped(peer, raw.data(), raw.size(), total);
            skipped += total;
            raw.erase(raw.begin(), raw.begin() + total);
        }
    };
    reply.clear();
    const bool read = LinkReader::Read(m_link, reply, m_link.ReadTimeout(), need, true, ModbusRtuFrame::LongestFrame);
    m_trace.Dropped(FrameTrace::Kind::Modbus, m_port.str(), skipped);
    m_trace.Received(FrameTrace::Kind::Modbus, m_port.str(), reply.data(), reply.size());
    // A port that failed or stops: nothing more to read from it.
    if (!read)
        return reply.empty() ? Outcome::NoReply : Outcome::Replied;
    // A whole reply: the transfer checks it, and what may be behind it.
    if (!reply.empty() && need(reply) == 0)
        return Outcome::Replied;
    // The time-out: the answer, or the rest of it, may still come.
    GiveUp(route, normalLength, std::max(m_link.ReadTimeout(), replyTimeout));
    if (late)
        return Outcome::Late;
    return reply.empty() ? Outcome::NoReply : Outcome::Replied;
}

bool RtuExchange::Behind()
{
    if (!LinkReader::Behind(m_link))
        return false;
    m_trace.Dropped(FrameTrace::Kind::Modbus, m_port.str(), 1);
    return true;
}

void RtuExchange::GiveUp(const Route& route, DWORD normalLength, DWORD window) { m_late.Expect(PeerOf(route), normalLength, window); }
