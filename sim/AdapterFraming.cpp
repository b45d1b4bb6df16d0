/*
 * Wraps payloads for the line and gathers them back from a byte stream cut at any place. Add keeps
 * its position between calls in the in-frame and escape flags and queues finished payloads, which
 * Next hands out oldest first. DropPartial resets that position but leaves the queue alone.
 */
#include "sim/AdapterFraming.h"

namespace sim {

Bytes FrameAdapterPayload(const Bytes& payload)
{
    Bytes frame{0x7E};
    for (std::uint8_t b : payload) {
        if (b == 0x7E || b == 0x7D) {
            frame.push_back(0x7D);
            // 0x7E goes out as 7D 5E, 0x7D as 7D 5D.
            frame.push_back(static_cast<std::uint8_t>(b ^ 0x20));
        } else {
            frame.push_back(b);
        }
    }
    frame.push_back(0x7E);
    return frame;
}

void AdapterFramer::Add(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        std::uint8_t b = data[i];
        if (b == 0x7E) {
            if (m_inFrame && !m_current.empty()) {
                m_done.push_back(std::move(m_current));
                m_current.clear();
                m_inFrame = false;
            } else {
                m_inFrame = true;
            }
            // A delimiter also ends an escape, so a 7D cut off before it cannot alter the next
            // frame's first byte.
            m_escape = false;
        } else if (!m_inFrame) {
            ++m_discarded;
        } else if (m_escape) {
            m_current.push_back(static_cast<std::uint8_t>(b ^ 0x20));
            m_escape = false;
        } else if (b == 0x7D) {
            m_escape = true;
        } else {
            m_current.push_back(b);
        }
    }
}

bool AdapterFramer::Next(Bytes& payload)
{
    if (m_done.empty())
        return false;
    payload = std::move(m_done.front());
    m_done.pop_front();
    return true;
}

void AdapterFramer::DropPartial()
{
    m_discarded += m_current.size();
    m_current.clear();
    m_inFrame = false;
    m_escape = false;
}

} // namespace sim
