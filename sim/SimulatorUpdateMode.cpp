// The simulator's update mode: XModem-CRC reception of firmware images and
// of the radio dongle's configuration table.
#include "sim/DongleTable.h"
#include "sim/Simulator.h"

namespace sim {

void Simulator::Receive(const std::uint8_t* data, std::size_t size)
{
    Bytes answer = m_xmodem.Add(data, size);
    // Empty while a block is incomplete or when a fault leaves it unanswered.
    if (!answer.empty())
        Send(std::move(answer), FaultEffect{});
    Bytes image;
    // True once per transfer, even if a fault swallowed the closing ACK.
    if (m_xmodem.TakeFinished(image)) {
        // The device stores what it received and restarts.
        if (auto texts = DecodeDongleTable(image); texts && m_adapter)
            m_adapter->KeepDongleTable(*texts);
        // Must follow the decoding, since the move empties image; images that are no table are
        // kept too.
        m_images.push_back(std::move(image));
    }
}

void Simulator::EnterUpdateMode(bool sendC)
{
    // Send runs while this lock is held, and std::mutex is not recursive, so Send must not take
    // m_lock itself.
    std::lock_guard<std::mutex> guard(m_lock);
    m_xmodem.Begin();
    if (sendC)
        Send(Bytes{'C'}, FaultEffect{});
}

bool Simulator::InUpdateMode() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_xmodem.Active();
}

void Simulator::SetXModemFaults(const XModemFaults& faults)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_xmodem.SetFaults(faults);
    m_bootLoader.SetXModemFaults(faults);
}

std::vector<Bytes> Simulator::ReceivedImages() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Copied under the lock; BootLoaderReceive adds its images to the same list.
    return m_images;
}

std::vector<std::string> Simulator::DongleTexts() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_adapter ? m_adapter->DongleTable() : std::vector<std::string>{};
}

std::vector<std::uint8_t> Simulator::XModemBlockNumbers() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_xmodem.BlockNumbers();
}

int Simulator::XModemEotsSeen() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_xmodem.EotsSeen();
}

} // namespace sim
