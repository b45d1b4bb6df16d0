// The communication DTM's readers of the adapter framing protocol and of
// Modbus replies, run over a port whose peer the input scripts: the link's
// adapter queries, register reads and writes (straight on the line and
// through an adapter), the Bluetooth link commands and the data requests
// of the wireless adapters and the dongle.
//
// Input: the operation (low half: what, high half: the link), a device
// byte, a parameter byte, then the peer's script (see ScriptedLine.h).
#include "DongleFunction.h"
#include "ProtocolFunction.h"
#include "QuorAdapterFunction.h"
#include "ScriptedLine.h"
#include "tests/link/FakeCore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// A successful read hands back exactly the registers asked for.
void CheckRegisters(const CommandResult& result, const CBinaryData& registers, WORD count)
{
    if (result.Succeeded() && registers.GetLength() != 2u * count)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const BYTE operation = data[0];
    const BYTE device = data[1];
    const BYTE parameter = data[2];
    fuzz::ScriptedLine::Instance().Load(fuzz::Bytes(data + 3, size - 3));

    // The high half of the operation byte picks the link: Modbus RTU straight
    // on the line (10), through a radio adapter (20) or a Bluetooth one (30).
    const LONG connectionType = 10 * ((operation >> 4) % 3 + 1);
    FakeCore core(connectionType);
    core.UsePort(fuzz::ScriptedLine::Number);
    DeviceTableEntry entry;
    entry.deviceByte = device;
    entry.modbusAddress = parameter;
    core.busMap.push_back(entry);
    ProtocolFunction link(core);
    const WORD count = static_cast<WORD>(parameter % 16 + 1);
    CBinaryData registers;
    CBinaryData out;
    _bstr_t text;
    BYTE value = 0;

    // The register transfers and the adapter list run on a port held open.
    auto onOpenPort = [&](auto exchange) {
        if (link.OpenAndConfigCommPort().Succeeded()) {
            exchange();
            link.ClosePort();
        }
    };
    switch (operation & 0x0F) {
    case 0:
        onOpenPort([&] {
            const BYTE function = parameter & 0x80 ? 4 : 3;
            CheckRegisters(link.Read(function, device, 1030, count, registers), registers, count);
        });
        break;
    case 1:
        onOpenPort([&] {
            std::vector<BYTE> values(2u * count, 0x5A);
            link.Write(16, device, 4000, count, CBinaryData(values.data(), static_cast<DWORD>(values.size())));
        });
        break;
    case 2:
        link.GetSensorRecognition(device, text);
        break;
    case 3:
        QuorAdapterFunction(core, link).GetQuorAdapterData(parameter, device, text);
        break;
    case 4:
        QuorAdapterFunction(core, link).ReadFirmwareName(device, text);
        break;
    case 5:
        onOpenPort([&] { link.SendCommand40(out); });
        break;
    case 6:
        link.GetRfAddress(device, text);
        link.GetModbusAddress(device, value);
        break;
    case 7:
        link.SendCommand68(device, parameter & 1 ? ProtocolFunction::LinkOpen : ProtocolFunction::LinkClose);
        link.SendCommand48(parameter, out);
        link.SendCommand3C(parameter, out);
        break;
    case 8:
        link.SendBLECommand(device, parameter & 1 ? ProtocolFunction::BleConnect : ProtocolFunction::BleDisconnect);
        break;
    default:
        DongleFunction(core, link).GetDongleData(parameter, text);
        break;
    }
    return 0;
}
