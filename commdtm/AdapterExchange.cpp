#include "AdapterExchange.h"

#include "ICommCore.h"

AdapterExchange::AdapterExchange(AdapterFraming& framing, ICommCore& core, const BYTE& currentDevice)
    : m_framing(framing), m_core(core), m_currentDevice(currentDevice)
{
}

bool AdapterExchange::RouteTo(BYTE busAddress, bool write, DWORD replyTimeout, bool signal, Route& route, CommandResult& failure)
{
    route = Route{busAddress, 0};
    if (!write && m_currentDevice != 0)
        route.device = m_currentDevice;
    if (m_core.GetConnectionType() == ICommCore::kBluetooth) {
        route.rtuAddress = BluetoothSensorAddress;
        return true;
    }
    for (const auto& entry : m_core.GetBusAddressMap())
        if (entry.deviceByte == route.device) {
            route.rtuAddress = entry.modbusAddress;
            return true;
        }
    CBinaryData data;
    failure = m_framing.Exchange({AddressQuery, route.device}, data, AddressQuery, route.device, replyTimeout, signal);
    if (!failure.Succeeded())
        return false;
    // A Modbus address the sensor can have.
    if (data.GetLength() == 0 || data[0] == 0 || data[0] > 247) {
        failure = m_core.Report(CommandResult::Failure(33, L"ProtocolFunctionGetModbusAddress01"), signal);
        return false;
    }
    route.rtuAddress = data[0];
    return true;
}

IModbusExchange::Outcome AdapterExchange::Exchange(const Route& route, const std::vector<BYTE>& request, DWORD, DWORD replyTimeout,
                                                    bool signal, std::vector<BYTE>& reply, CommandResult& failure)
{
    // Room for all of it at once: one allocation, and gcc 12 no longer
    // takes the growth of a two-byte vector for a copy past its end.
    std::vector<BYTE> payload;
    payload.reserve(2 + request.size());
    payload.push_back(Command);
    payload.push_back(route.device);
    payload.insert(payload.end(), request.begin(), request.end());
    CBinaryData data;
    failure = m_framing.Exchange(payload, data, Command, route.device, replyTimeout, false, signal);
    if (!failure.Succeeded()) {
        // Silence, or a reply still open at the time-out, from a device
        // that showed itself slower than the time-out (its answer came late
        // before, or comes while what it owes is waited out on the last
        // attempt): that slowness, said as on the serial line.
        if (Unanswered(failure) &&
            (failure.code == CommandResult::Late || m_framing.LateBefore() || (signal && WaitOwed(route))))
            return Outcome::Late;
        failure = m_core.Report(failure, signal);
        return Outcome::Failed;
    }
    reply.assign(data.GetData(), data.GetData() + data.GetLength());
    return Outcome::Replied;
}

// The adapter frame names the device byte of the route; the last request
// went along it.
void AdapterExchange::GiveUp(const Route&, DWORD, DWORD window) { m_framing.GiveUp(window, true); }

bool AdapterExchange::WaitOwed(const Route&)
{
    // The last request went along the route.
    return m_framing.WaitOwed();
}

bool AdapterExchange::Unanswered(const CommandResult& failure)
{
    if (failure.code == CommandResult::Late)
        return true;
    for (const wchar_t* key : {L"ProtocolFunctionResponse7E01", L"ProtocolFunctionResponse7E02", L"ProtocolFunctionResponse7E09"})
        if (failure.Is(CommandResult::Silence, key))
            return true;
    return false;
}
