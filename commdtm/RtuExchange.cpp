#include "RtuExchange.h"

#include "LinkReader.h"
#include "ModbusRtuFrame.h"

RtuExchange::RtuExchange(ILinkPort& link, FrameTrace& trace, const _bstr_t& port) : m_link(link), m_trace(trace), m_port(port) {}

bool RtuExchange::RouteTo(BYTE busAddress, bool, DWORD, bool, Route& route, CommandResult&)
{
    route = Route{busAddress, busAddress};
    return true;
}

IModbusExchange::Outcome RtuExchange::Exchange(const Route&, const std::vector<BYTE>& request, DWORD normalLength, DWORD, bool,
                                                std::vector<BYTE>& reply, CommandResult&)
{
    if (!m_link.PurgeAndWrite(request.data(), static_cast<DWORD>(request.size())))
        return Outcome::NotSent;
    m_trace.Sent(FrameTrace::Kind::Modbus, m_port.str(), request.data(), request.size());
    auto need = [normalLength](std::vector<BYTE>& raw) -> DWORD {
        const DWORD have = static_cast<DWORD>(raw.size());
        const DWORD total = have < ModbusRtuFrame::ReplyHeaderLength ? ModbusRtuFrame::ReplyHeaderLength
                                                                      : ModbusRtuFrame::ReplyLength(raw[1], normalLength);
        return have < total ? total - have : 0;
    };
    reply.clear();
    const bool read = LinkReader::Read(m_link, reply, m_link.ReadTimeout(), need, true);
    m_trace.Received(FrameTrace::Kind::Modbus, m_port.str(), reply.data(), reply.size());
    // A port that failed or stops: nothing more to read from it. A whole
    // reply: the transfer checks it, and what may be behind it.
    if (!read || (!reply.empty() && need(reply) == 0))
        return reply.empty() ? Outcome::NoReply : Outcome::Replied;
    // The time in which a late answer, or the rest of one, still arrives.
    if (Drain(m_link.ReadTimeout()))
        return Outcome::Late;
    return reply.empty() ? Outcome::NoReply : Outcome::Replied;
}

DWORD RtuExchange::Drain(DWORD window, DWORD alreadyDropped)
{
    const DWORD dropped = alreadyDropped + LinkReader::Drain(m_link, window);
    m_trace.Dropped(FrameTrace::Kind::Modbus, m_port.str(), dropped);
    return dropped;
}
