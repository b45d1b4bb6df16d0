// The adapter framing protocol's reply parsers of the communication DTM:
// the first two bytes are the request's command and sub byte, the rest the
// reply as read from the line.
#include "AdapterFrame.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::vector<BYTE> raw(data + 2, data + size);
    std::vector<BYTE> reply;
    AdapterFrame::ParseReply(raw, data[0], data[1], reply);
    BYTE value = 0;
    AdapterFrame::ParseShortReply(raw, data[0], value);
    return 0;
}
