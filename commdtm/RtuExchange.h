// The direct transport: a Modbus RTU request frame on the line, and the
// device's RTU reply read back, its header first and then as much as the
// header says, within the port's read time-out. After a time-out (nothing
// came, or a reply still short) the line is listened to for the read
// time-out once more, and an answer that comes then is late.
#pragma once

#include "FrameTrace.h"
#include "IModbusExchange.h"
#include "ILinkPort.h"

class RtuExchange : public IModbusExchange {
public:
    // `port` names the port in the frame trace.
    RtuExchange(ILinkPort& link, FrameTrace& trace, const _bstr_t& port);

    // The bus address is the RTU address.
    bool RouteTo(BYTE busAddress, bool write, DWORD replyTimeout, bool signal, Route& route, CommandResult& failure) override;
    Outcome Exchange(const Route& route, const std::vector<BYTE>& request, DWORD normalLength, DWORD replyTimeout, bool signal,
                     std::vector<BYTE>& reply, CommandResult& failure) override;
    DWORD Drain(DWORD window, DWORD alreadyDropped = 0) override;

private:
    ILinkPort& m_link;
    FrameTrace& m_trace;
    const _bstr_t& m_port;
};
