#include "RtuExchange.h"

#include "LinkReader.h"
#include "ModbusRtuFrame.h"

RtuExchange::RtuExchange(ILinkPort& link, FrameTrace& trace, const _bstr_t& port) : m_link(link), m_trace(trace), m_port(port) {}

IModbusExchange::Route RtuExchange::RouteTo(BYTE busAddress, bool) { return Route{busAddress, busAddress}; }

IModbusExchange::Outcome RtuExchange::Exchange(const Route&, const std::vector<BYTE>& request, DWORD normalLength, DWORD, bool,
                                                std::vector<BYTE>& reply, CommandResult&)
{
    if (!m_link.PurgeAndWrite(request.data(), static_cast<DWORD>(request.size())))
        return Outcome::NotSent;
    m_trace.Sent(FrameTrace::Kind::Modbus, m_port.str(), request.data(), request.size());
    // Bytes behind the reply are left unread: the next request clears them.
    auto need = [normalLength](std::vector<BYTE>& raw) -> DWORD {
        const DWORD have = static_cast<DWORD>(raw.size());
        const DWORD total = have < ModbusRtuFrame::ReplyHeaderLength ? ModbusRtuFrame::ReplyHeaderLength
                                                                      : ModbusRtuFrame::ReplyLength(raw[1], normalLength);
        return have < total ? total - have : 0;
    };
    reply.clear();
    LinkReader::Read(m_link, reply, m_link.ReadTimeout(), need, true);
    m_trace.Received(FrameTrace::Kind::Modbus, m_port.str(), reply.data(), reply.size());
    return reply.empty() ? Outcome::NoReply : Outcome::Replied;
}
