// The simulator's side of the line: bytes that arrive in pieces are cut
// into Modbus RTU requests and adapter frames, and each request is answered
// by a sensor or by an adapter in front of it. The first byte picks where
// the input is cut into pieces.
#include "sim/Adapter.h"
#include "sim/AdapterFraming.h"
#include "sim/ModbusSensor.h"
#include "sim/RtuFramer.h"
#include "sim/SensorFixture.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t piece = 1 + data[0] % 16;
    ++data;
    --size;
    // Filling or copying a sensor's registers takes far longer than the
    // rest, so one sensor answers every input, as on a line that stays up.
    static std::vector<sim::ModbusSensor> sensors{sim::ModbusSensor(sim::SensorProfiles().front(), 1)};
    std::optional<sim::WriteLogEntry> written;

    sim::RtuFramer rtu;
    sim::AdapterFramer adapterFramer;
    sim::Adapter adapter(sim::AdapterKind::Bluetooth);
    const sim::Adapter::ModbusRoute route = [&](std::size_t index, const sim::Bytes& request) -> std::optional<sim::Bytes> {
        if (index >= sensors.size() || request.size() < 4 || !sim::rtu::CrcValid(request.data(), request.size()) ||
            !sensors[index].Accepts(request[0]))
            return std::nullopt;
        return sensors[index].Answer(request, written);
    };
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        rtu.Add(data + at, n);
        while (auto request = rtu.Next())
            if (sensors[0].Accepts((*request)[0]))
                sensors[0].Answer(*request, written);
        adapterFramer.Add(data + at, n);
        sim::Bytes payload;
        while (adapterFramer.Next(payload))
            adapter.Answer(payload, sensors, route);
    }
    for (auto& request : rtu.EndOfFrame())
        if (sensors[0].Accepts(request[0]))
            sensors[0].Answer(request, written);
    adapterFramer.DropPartial();
    return 0;
}
