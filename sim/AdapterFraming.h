// The adapter framing protocol: 0x7E, the payload with every 0x7E and 0x7D
// sent as 0x7D followed by the byte XOR 0x20, 0x7E. No length, no checksum.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// The frame of a payload, ready for the line.
Bytes FrameAdapterPayload(const Bytes& payload);

// Collects the payloads of the frames that arrive. Bytes outside a frame
// are dropped; an empty frame (7E 7E) counts as the start of the next one.
class AdapterFramer {
public:
    void Add(const std::uint8_t* data, std::size_t size);
    bool Next(Bytes& payload);
    // The line fell silent inside a frame: forget its beginning.
    void DropPartial();
    bool InFrame() const { return m_inFrame; }
    std::size_t Discarded() const { return m_discarded; }

private:
    bool m_inFrame = false;
    bool m_escape = false;
    Bytes m_current;
    std::deque<Bytes> m_done;
    std::size_t m_discarded = 0;
};

} // namespace sim
