// The direct transport: a Modbus RTU request frame on the line, and the
// device's RTU reply read back, its header first and then as much as the
// header says, within the port's read time-out.
#pragma once

#include "FrameTrace.h"
#include "IModbusExchange.h"
#include "ILinkPort.h"

class RtuExchange : public IModbusExchange {
public:
    // `port` names the port in the frame trace.
    RtuExchange(ILinkPort& link, FrameTrace& trace, const _bstr_t& port);

    Route RouteTo(BYTE busAddress, bool write) override;
    Outcome Exchange(const Route& route, const std::vector<BYTE>& request, DWORD normalLength, DWORD replyTimeout, bool signal,
                     std::vector<BYTE>& reply, CommandResult& failure) override;

private:
    ILinkPort& m_link;
    FrameTrace& m_trace;
    const _bstr_t& m_port;
};
