// The simulator's sensor boot loaders: entered by the update command, left
// when a download ends or is abandoned.
#include "sim/Simulator.h"
#include "sim/fixtures/FixtureGroups.h"

#include <algorithm>

namespace sim {
namespace {

// The update command: the guard, then the command, each over two registers
// (low word first) from register 8480.
constexpr std::uint32_t kUpdateRegister = 8480;
constexpr std::uint32_t kEnterBootLoader = 7;
constexpr std::uint32_t kEnterBluetoothUpdate = 0;

std::uint32_t Long(const std::vector<std::uint16_t>& words, std::size_t at)
{
    return at + 1 < words.size() ? std::uint32_t(words[at + 1]) << 16 | words[at] : 0;
}

} // namespace

void Simulator::OnWrite(ModbusSensor& sensor, const WriteLogEntry& written)
{
    if (written.reg != kUpdateRegister || written.words.size() < 4)
        return;
    fixtures::ResetUpdateCommand(sensor.Profile(), sensor.Store());
    if (Long(written.words, 0) != m_options.sensorUpdateGuard)
        return;
    // The Bluetooth sensors (new generation behind the Bluetooth adapter)
    // take command 0 and then their block exchange.
    if (Long(written.words, 2) == kEnterBluetoothUpdate && sensor.Profile().Generation() == 'H') {
        m_btUpdate.Begin(sensor.Address());
        return;
    }
    if (Long(written.words, 2) != kEnterBootLoader)
        return;
    // Only the YVK sensors carry the step boot loader's chip.
    auto family = sensor.Profile().TypeCode() == "YVK" ? SensorBootLoader::Family::Step : SensorBootLoader::Family::XModem;
    m_bootLoader.Begin(family, sensor.Address(), m_options.protectKey);
}

void Simulator::SendDeviceAnswer(std::uint8_t address, Bytes answer, std::uint8_t refusal, int lateMs)
{
    if (answer.empty())
        return;
    FaultEffect effect = m_faults.ApplyToDevice(address, answer, refusal);
    effect.delayMs = std::max(effect.delayMs, lateMs);
    Send(std::move(answer), effect);
}

void Simulator::BootLoaderReceive(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t refusal = m_bootLoader.Kind() == SensorBootLoader::Family::Step ? SensorBootLoader::Refused : XModemReceiver::NAK;
    Bytes answer = m_bootLoader.Add(data, size);
    Bytes image;
    const bool finished = m_bootLoader.TakeImage(image);
    SendDeviceAnswer(m_bootLoader.Address(), std::move(answer), refusal, finished ? m_bootLoader.LateEndMs() : 0);
    if (m_bootLoader.HangsUp())
        m_pty.Close();
    if (finished)
        m_images.push_back(std::move(image));
}

void Simulator::BootLoaderIdle()
{
    Bytes answer;
    if (auto request = m_bootLoader.Idle(answer)) {
        // The application runs again and answers the request.
        m_requests.push_back(std::move(*request));
        return;
    }
    SendDeviceAnswer(m_bootLoader.Address(), std::move(answer), XModemReceiver::NAK);
}

bool Simulator::InBootLoader() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bootLoader.Active();
}

void Simulator::SetBootLoaderFaults(const BootLoaderFaults& faults)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bootLoader.SetFaults(faults);
}

std::vector<std::uint8_t> Simulator::BootLoaderBlockNumbers() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bootLoader.XModemBlockNumbers();
}

std::string Simulator::BootLoaderCommands() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bootLoader.Commands();
}

} // namespace sim
