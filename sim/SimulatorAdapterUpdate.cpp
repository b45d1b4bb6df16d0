// The simulator's firmware updates through and of the wireless adapters: the
// Bluetooth sensor's block exchange, the faults of the adapters' block
// transfer, and the update command of an adapter that sits on the port.
#include "sim/Crc16.h"
#include "sim/Simulator.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint8_t kNotAccepted = 0x15;
constexpr std::size_t kUpdateCommandLength = 17;
// How long a block's answer comes behind a stale one.
constexpr int kStaleAnswerMs = 30;

std::uint32_t Long(const Bytes& frame, std::size_t at)
{
    // Two registers, low register first, each high byte first.
    return std::uint32_t(frame[at + 2]) << 24 | std::uint32_t(frame[at + 3]) << 16 | std::uint32_t(frame[at]) << 8 | frame[at + 1];
}

} // namespace

bool Simulator::HandleBluetoothBlock(const Bytes& payload)
{
    if (payload.empty() || payload[0] != BluetoothSensorUpdate::Command || !m_btUpdate.Active())
        return false;
    auto data = m_btUpdate.Answer(payload);
    Bytes image;
    if (m_btUpdate.TakeImage(image))
        m_images.push_back(std::move(image));
    if (!data)
        return true;
    FaultEffect effect = AdapterAnswerFaults(payload[0], *data);
    // The faults of adapter command 71 strike the exchange's frames.
    effect.Add(m_faults.ApplyToAdapter(payload[0], *data, {}));
    if (m_btUpdate.TakeStale())
        effect.staleAfterMs = kStaleAnswerMs;
    SendFrame(*data, effect);
    return true;
}

FaultEffect Simulator::AdapterAnswerFaults(std::uint8_t command, Bytes& reply)
{
    if ((command != 0x6E && command != 0x6F && command != BluetoothSensorUpdate::Command) || reply.empty())
        return FaultEffect{};
    // The answer byte is the last: a fault makes it a refusal.
    Bytes answer{reply.back()};
    const std::uint8_t address = command == BluetoothSensorUpdate::Command ? m_btUpdate.Address() : 0;
    FaultEffect effect = m_faults.ApplyToDevice(address, answer, kNotAccepted);
    reply.back() = answer[0];
    return effect;
}

void Simulator::WatchAdapterUpdateCommand(const std::uint8_t* data, std::size_t size)
{
    m_rawTail.insert(m_rawTail.end(), data, data + size);
    if (m_rawTail.size() > kUpdateCommandLength)
        m_rawTail.erase(m_rawTail.begin(), m_rawTail.end() - kUpdateCommandLength);
    const Bytes& f = m_rawTail;
    if (f.size() != kUpdateCommandLength || f[0] != 0xFF || f[1] != 0x10 || f[2] != 0x21 || f[3] != 0x1F || f[4] != 0 || f[5] != 4 ||
        f[6] != 8 || Crc16Modbus(f.data(), 15) != (f[15] | f[16] << 8))
        return;
    const std::uint32_t guard = m_adapter->Kind() == AdapterKind::Bluetooth ? m_options.btAdapterUpdateGuard : m_options.sensorUpdateGuard;
    if (Long(f, 7) != guard || Long(f, 11) != 0)
        return;
    m_rawTail.clear();
    m_frames.DropPartial();
    // The adapter's boot loader: XModem-CRC from its first 'C'.
    m_xmodem.Begin();
    SendDeviceAnswer(0, Bytes{'C'}, kNotAccepted);
}

std::vector<Bytes> Simulator::AdapterImages(std::uint8_t device) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_adapter ? m_adapter->Slots().Images(static_cast<std::size_t>(device - Adapter::DeviceByte(0))) : std::vector<Bytes>{};
}

std::vector<std::string> Simulator::AdapterTexts(std::uint8_t device) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_adapter ? m_adapter->Slots().Texts(static_cast<std::size_t>(device - Adapter::DeviceByte(0))) : std::vector<std::string>{};
}

std::vector<std::uint8_t> Simulator::AdapterBlockIndexes(std::uint8_t device) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_adapter ? m_adapter->Slots().BlockIndexes(static_cast<std::size_t>(device - Adapter::DeviceByte(0)))
                     : std::vector<std::uint8_t>{};
}

void Simulator::SetAdapterTransferFaults(const AdapterTransferFaults& faults)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_adapter)
        m_adapter->Slots().SetFaults(faults);
}

bool Simulator::InBluetoothUpdate() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_btUpdate.Active();
}

void Simulator::SetBluetoothUpdateFaults(const BluetoothUpdateFaults& faults)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_btUpdate.SetFaults(faults);
}

std::vector<std::uint8_t> Simulator::BluetoothBlockIndexes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_btUpdate.Indexes();
}

} // namespace sim
