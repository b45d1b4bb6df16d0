// The communication DTM's readers of the boot loaders' and transfers'
// answers, run over a port whose peer the input scripts: XModem-CRC (the
// sensors' boot loader, the dongle, the adapters on the port), the packet
// download of the YVK sensors' chip, the Bluetooth sensors' block exchange
// and the wireless adapters' block transfer.
//
// Input: the operation, the image's length in blocks of the protocol (1 to
// 4), then the peer's script (see ScriptedLine.h).
#include "BTFunction.h"
#include "DongleFunction.h"
#include "FWUpdateDornalux.h"
#include "FWUpdateZelSensor.h"
#include "ProtocolFunction.h"
#include "QuorAdapterBTFunction.h"
#include "QuorAdapterFunction.h"
#include "ScriptedLine.h"
#include "tests/link/FakeCore.h"

#include <cstddef>
#include <cstdint>

namespace {

CBinaryData Image(DWORD length)
{
    std::vector<BYTE> bytes(length);
    for (DWORD i = 0; i < length; ++i)
        bytes[i] = static_cast<BYTE>(i * 7 + 1);
    return CBinaryData(bytes.data(), length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const BYTE operation = data[0];
    const DWORD blocks = data[1] % 4 + 1;
    fuzz::ScriptedLine::Instance().Load(fuzz::Bytes(data + 2, size - 2));

    FakeCore core(operation % 7 == 6 ? 20 : 10);
    core.UsePort(fuzz::ScriptedLine::Number);
    core.codes[L"BootLoaderProtectKey"] = {0x00, 0x08, 0x12, 0x34};
    core.dongleCode = {0x31, 0x32, 0x33, 0x34, 0x35};
    ProtocolFunction link(core);

    switch (operation % 7) {
    case 0: {
        FWUpdateZelSensor sensor(core, link);
        sensor.SendFirmware(Image(blocks * 128 - 5));
        break;
    }
    case 1: {
        FWUpdateDornalux chip(core, link);
        chip.SendFirmware(Image(blocks * 100), static_cast<WORD>(blocks), 128);
        break;
    }
    case 2: {
        BTFunction sensor(core, link);
        sensor.SendProtocol72(Image(blocks * BTFunction::BlockSize));
        break;
    }
    case 3: {
        BTFunction sensor(core, link);
        CBinaryData reply;
        if (link.OpenAndConfigCommPort().Succeeded()) {
            link.WriteRaw(data, 1);
            sensor.ResponseProtocol72(reply, BTFunction::ReplyTimeout);
            BTFunction::Classify(reply);
            link.ClosePort();
        }
        break;
    }
    case 4: {
        DongleFunction dongle(core, link);
        if (dongle.SendDongleFwUpdateCode().Succeeded())
            dongle.SendXModem(Image(blocks * 128), 128);
        break;
    }
    case 5: {
        QuorAdapterBTFunction adapter(core, link);
        if (adapter.EnterUpdateMode(L"C:\\KD0MX.bin", L"other").Succeeded())
            adapter.SendXModem(Image(blocks * 128), 128);
        break;
    }
    default: {
        QuorAdapterFunction adapter(core, link);
        const CBinaryData image = Image(blocks * QuorAdapterFunction::BlockSize);
        if (adapter.SendFwUpdateCode(0x21, image).Succeeded())
            adapter.SendProtocol64(0x21, image);
        break;
    }
    }
    return 0;
}
