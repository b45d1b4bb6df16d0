// Cuts Modbus RTU requests out of the bytes that arrive on the line.
//
// A request ends where its header says (functions 3, 4, 16), or for other
// functions where the line falls silent, and must carry a valid CRC. Bytes
// that start no valid request are dropped one at a time until a request
// lines up again. After the line has been silent for 3.5 characters the bytes held
// are all there is: they are searched for requests once more and dropped.
#pragma once

#include "sim/RtuFrame.h"

#include <optional>

namespace sim {

class RtuFramer {
public:
    void Add(const std::uint8_t* data, std::size_t size);
    // The next complete request, or nothing while more bytes are needed.
    std::optional<rtu::Bytes> Next();
    // The silence after a frame: returns the requests still found in the
    // bytes held and empties the buffer.
    std::vector<rtu::Bytes> EndOfFrame();

    std::size_t Pending() const { return m_buffer.size(); }
    std::size_t Discarded() const { return m_discarded; }

private:
    std::optional<rtu::Bytes> Next(bool complete);
    void DropFirst();

    rtu::Bytes m_buffer;
    std::size_t m_discarded = 0;
};

} // namespace sim
