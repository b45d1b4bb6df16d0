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
    // The adapter's query for the Modbus address of a device byte.
    static constexpr BYTE AddressQuery = 0x62;
    // The Modbus address at which a Bluetooth sensor answers on its own
    // link: the Bluetooth adapter connects one sensor at a time and knows no
    // Modbus addresses.
    static constexpr BYTE BluetoothSensorAddress = 1;

    // `currentDevice` is the link's device of the open radio link (0 for
    // none), read at every transfer.
    AdapterExchange(AdapterFraming& framing, ICommCore& core, const BYTE& currentDevice);

    // Reads go to the device of the open radio link when there is one. On
    // the Bluetooth link the RTU address is the Bluetooth sensors' one
    // address; on the radio link it is the Modbus address that the
    // bus-address map gives that device byte, and a device the map does not
    // hold is first asked for at the adapter (its query 0x62), so that its
    // reply is checked against the address it was sent to and no other
    // device's answer is taken for it.
    bool RouteTo(BYTE busAddress, bool write, DWORD replyTimeout, bool signal, Route& route, CommandResult& failure) override;
    Outcome Exchange(const Route& route, const std::vector<BYTE>& request, DWORD normalLength, DWORD replyTimeout, bool signal,
                     std::vector<BYTE>& reply, CommandResult& failure) override;
    // The adapter frame's reader has seen the line silent behind it.
    bool Behind() override { return false; }
    void GiveUp(const Route& route, DWORD normalLength, DWORD window) override;
    // What the device of the route still owes is waited out, also where it
    // was never heard; only the last attempt of a transfer asks, so a
    // scan's single attempt at a silent device costs its time-out alone.
    bool WaitOwed(const Route& route) override;
    bool CameLate(const Route&) const override { return m_framing.CameLate(); }
    bool TookLate() const override { return m_framing.TookLate(); }

private:
    // Whether a failure of the framing is one that a device slower than the
    // time-out shows: no answer, a read that failed, a frame still open at
    // the time-out, or the answer late.
    static bool Unanswered(const CommandResult& failure);

    AdapterFraming& m_framing;
    ICommCore& m_core;
    const BYTE& m_currentDevice;
};
