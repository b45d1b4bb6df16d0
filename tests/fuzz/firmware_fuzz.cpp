// The firmware file readers: the binary image (both block sizes), the
// Modbus sensor's Intel HEX file and the sections of a Bluetooth sensor's
// file, with their information texts.
#include "FileHandler.h"

#include "platform/com/bstr.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<BYTE> file(data, data + size);
    for (DWORD block : {1u, 64u}) {
        FileHandler reader;
        CBinaryData image;
        reader.ParseBinary(file, block, image);
    }
    {
        FileHandler reader;
        CBinaryData image;
        if (reader.ParseHex(file, image))
            for (int text = 1; text <= 6; ++text)
                reader.GetText(text);
    }
    for (int section = 0; section < 3; ++section) {
        FileHandler reader;
        CBinaryData image;
        if (reader.ParseHexSection(file, section, image))
            for (int text = 1; text <= 4; ++text)
                reader.GetText(text);
    }
    return 0;
}
