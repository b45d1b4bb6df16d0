#include "sim/RtuFramer.h"

#include <algorithm>

namespace sim {

void RtuFramer::Add(const std::uint8_t* data, std::size_t size)
{
    m_buffer.insert(m_buffer.end(), data, data + size);
}

std::optional<rtu::Bytes> RtuFramer::Next()
{
    return Next(false);
}

void RtuFramer::DropFirst()
{
    m_buffer.erase(m_buffer.begin());
    ++m_discarded;
}

std::optional<rtu::Bytes> RtuFramer::Next(bool complete)
{
    // The shortest request (an unknown function without data) has 4 bytes.
    while (m_buffer.size() >= 4) {
        const std::uint8_t* data = m_buffer.data();
        const std::size_t size = m_buffer.size();
        std::size_t length = rtu::RequestLength(data, size);
        if (length == rtu::kMaxFrame) {
            // A function we do not know: its frame ends where the line falls
            // silent. Trying every length instead would find a false CRC match
            // in long noise now and then, and swallow the request behind it.
            if (complete && size <= rtu::kMaxFrame && rtu::CrcValid(data, size)) {
                rtu::Bytes frame(m_buffer);
                m_buffer.clear();
                return frame;
            }
            if (!complete && size < rtu::kMaxFrame)
                return std::nullopt;
            DropFirst();
            continue;
        }
        if (length == 0 || size < length) {
            if (!complete)
                return std::nullopt;
            DropFirst(); // the line fell silent inside this frame
            continue;
        }
        if (rtu::CrcValid(data, length)) {
            rtu::Bytes frame(data, data + length);
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(length));
            return frame;
        }
        DropFirst();
    }
    if (complete && !m_buffer.empty()) {
        m_discarded += m_buffer.size();
        m_buffer.clear();
    }
    return std::nullopt;
}

std::vector<rtu::Bytes> RtuFramer::EndOfFrame()
{
    std::vector<rtu::Bytes> frames;
    while (!m_buffer.empty()) {
        auto frame = Next(true);
        if (!frame)
            break;
        frames.push_back(std::move(*frame));
    }
    m_discarded += m_buffer.size();
    m_buffer.clear();
    return frames;
}

} // namespace sim
