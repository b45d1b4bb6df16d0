// The simulator's side of the firmware updates, fed what arrives from the
// line: a sensor's boot loader (start request and XModem-CRC download, or
// the step family's packets), a Bluetooth sensor's block exchange and the
// wireless adapters' block transfer. The first byte picks the receiver (and
// the adapter's slot); the rest is a series of pieces, each a length byte
// (low seven bits; the top bit: the line falls silent after the piece) and
// that many bytes. The packet receivers take each piece as one request.
#include "sim/BluetoothSensorUpdate.h"
#include "sim/SensorBootLoader.h"
#include "sim/WirelessAdapterSlots.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t pick = data[0];
    sim::SensorBootLoader loader;
    if (pick % 4 < 2)
        loader.Begin(pick % 4 == 0 ? sim::SensorBootLoader::Family::XModem : sim::SensorBootLoader::Family::Step, 1, 0xC3E1D2F0);
    sim::BluetoothSensorUpdate bluetooth;
    bluetooth.Begin(1);
    sim::WirelessAdapterSlots adapters(pick & 0x80 ? sim::AdapterKind::Bluetooth : sim::AdapterKind::Zigbee);
    sim::Bytes answer;
    for (std::size_t at = 1; at < size;) {
        const std::uint8_t header = data[at++];
        const std::size_t n = std::min<std::size_t>(header & 0x7F, size - at);
        const sim::Bytes piece(data + at, data + at + n);
        at += n;
        switch (pick % 4) {
        case 0:
        case 1:
            loader.Add(piece.data(), piece.size());
            if (header & 0x80)
                loader.Idle(answer);
            break;
        case 2:
            bluetooth.Answer(piece);
            break;
        default:
            adapters.Answer(piece, (pick >> 2) % sim::WirelessAdapterSlots::kSlots);
            break;
        }
    }
    sim::Bytes image;
    loader.Idle(answer);
    loader.TakeImage(image);
    bluetooth.TakeImage(image);
    return 0;
}
