// The Modbus RTU reply checks of the communication DTM: the first six bytes
// are the request (address, function, start, count), the rest the reply as
// it came from the line.
#include "ModbusRtuFrame.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    const BYTE address = data[0];
    const BYTE function = data[1];
    const WORD start = static_cast<WORD>(data[2] << 8 | data[3]);
    const WORD count = static_cast<WORD>(data[4] << 8 | data[5]);
    const BYTE* reply = data + 6;
    const DWORD length = static_cast<DWORD>(size - 6);
    BYTE exceptionCode = 0;
    if (ModbusRtuFrame::CheckReadReply(reply, length, address, function, count, exceptionCode) == ModbusRtuFrame::Reply::Normal) {
        // The registers the caller then takes must lie inside the reply.
        volatile BYTE last = reply[ModbusRtuFrame::ReadReplyLength(count) - 3];
        (void)last;
    }
    ModbusRtuFrame::CheckWriteReply(reply, length, address, function, start, count, exceptionCode);
    return 0;
}
