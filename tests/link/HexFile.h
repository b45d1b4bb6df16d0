// Intel HEX text for firmware-file tests: records with their checksums, and
// whole sensor files with the information texts behind the end record.
#pragma once

#include "tests/support/temproot.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace hexfile {

using Bytes = std::vector<std::uint8_t>;

// One record with its checksum and a CR LF line end.
inline std::string Record(std::uint16_t address, std::uint8_t type, const Bytes& data)
{
    char buf[16];
    auto sum = static_cast<std::uint8_t>(data.size() + (address >> 8) + (address & 0xFF) + type);
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    std::string line = buf;
    for (std::uint8_t b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        line += buf;
        sum = static_cast<std::uint8_t>(sum + b);
    }
    std::snprintf(buf, sizeof buf, "%02X", static_cast<std::uint8_t>(-sum));
    return line + buf + "\r\n";
}

inline Bytes Text16(const std::string& text)
{
    Bytes d(text.begin(), text.end());
    d.resize(16, ' ');
    return d;
}

// A sensor file: the image in 16-byte data records from address 0, the end
// record, then information texts 1 to 6 (type 01 records at 0x0100 ...).
inline std::string SensorFile(const Bytes& image, const std::vector<std::string>& texts)
{
    std::string file;
    for (std::size_t at = 0; at < image.size(); at += 16)
        file += Record(static_cast<std::uint16_t>(at), 0,
                       Bytes(image.begin() + static_cast<std::ptrdiff_t>(at),
                             image.begin() + static_cast<std::ptrdiff_t>(std::min(at + 16, image.size()))));
    file += Record(0, 1, {});
    const std::uint16_t addresses[] = {0x0100, 0x0110, 0x0120, 0x0130, 0x01A0, 0x01B0};
    for (std::size_t i = 0; i < texts.size() && i < 6; ++i)
        file += Record(addresses[i], 1, Text16(texts[i]));
    return file;
}

// A Bluetooth sensor file: an address record, the image in 16-byte data
// records (the image a multiple of 16 bytes), the end record, then
// information texts 1 to 4 as 16-byte records.
inline std::string BluetoothFile(const Bytes& image, const std::vector<std::string>& texts)
{
    std::string file = Record(0, 4, {0x00, 0x00});
    for (std::size_t at = 0; at + 16 <= image.size(); at += 16)
        file += Record(static_cast<std::uint16_t>(at), 0,
                       Bytes(image.begin() + static_cast<std::ptrdiff_t>(at), image.begin() + static_cast<std::ptrdiff_t>(at + 16)));
    file += Record(0, 1, {});
    for (std::size_t i = 0; i < texts.size() && i < 4; ++i)
        file += Record(static_cast<std::uint16_t>(0x0100 + 0x10 * i), 0, Text16(texts[i]));
    return file;
}

// Writes a file into the firmware folder of the root's "C:" drive; its path
// as the system names it.
inline std::wstring WriteFirmwareFile(const zeltest::TempRoot& root, const std::string& name, const std::string& content)
{
    const std::filesystem::path folder = root.Path() / "drive_c" / "Talvoren" / "Firmware";
    std::filesystem::create_directories(folder);
    zeltest::WriteFile(folder / name, content);
    return L"C:\\Talvoren\\Firmware\\" + std::wstring(name.begin(), name.end());
}

} // namespace hexfile
