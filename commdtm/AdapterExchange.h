// The adapter transport of the wireless connection types: the RTU request
// travels as adapter command 0x01 to one device byte, and the device's RTU
// reply comes back as the data of the adapter's reply.
#pragma once

#include "AdapterFraming.h"
#include "IModbusExchange.h"

class ICommCore;

class AdapterExchange : public IModbusExchange {
public:
    static constexpr BYTE Command = 0x01;

    // `currentDevice` is the link's device of the open radio link (0 for
    // none), read at every transfer.
    AdapterExchange(AdapterFraming& framing, ICommCore& core, const BYTE& currentDevice);

    // Reads go to the device of the open radio link when there is one; the
    // RTU address is the Modbus address that the bus-address map gives that
    // device byte, 0 (any) for a device the map does not hold.
    Route RouteTo(BYTE busAddress, bool write) override;
    Outcome Exchange(const Route& route, const std::vector<BYTE>& request, DWORD normalLength, DWORD replyTimeout, bool signal,
                     std::vector<BYTE>& reply, CommandResult& failure) override;

private:
    AdapterFraming& m_framing;
    ICommCore& m_core;
    const BYTE& m_currentDevice;
};
