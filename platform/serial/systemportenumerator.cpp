#include "platform/serial/systemportenumerator.h"

#include "platform/serial/portmap.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace platform::serial {
namespace {

std::wstring FromUtf8(const std::string& s)
{
    std::wstring out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra >= s.size()) {
            out += L'?';
            ++i;
            continue;
        }
        wchar_t w = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            w = (w << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += w;
        i += extra + 1;
    }
    return out;
}

std::string ReadLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::string Canonical(const std::string& path)
{
    std::error_code ec;
    auto p = fs::canonical(path, ec);
    return ec ? std::string() : p.string();
}

} // namespace

SystemPortEnumerator::SystemPortEnumerator(std::string sysRoot) : m_sysRoot(std::move(sysRoot)) {}

std::wstring SystemPortEnumerator::DescriptionOf(const std::string& devicePath)
{
    std::string device = Canonical(devicePath);
    std::string base = fs::path(device).filename().string();
    std::error_code ec;
    fs::path ttyDevice = fs::path(m_sysRoot) / "class" / "tty" / base / "device";
    if (base.empty() || device.rfind("/dev/pts/", 0) == 0 || !fs::exists(ttyDevice, ec))
        return L"Virtual Serial Port";
    std::string subsystem = fs::canonical(ttyDevice / "subsystem", ec).filename().string();
    if (subsystem == "usb-serial")
        return L"USB Serial Port";
    if (base.rfind("ttyACM", 0) == 0)
        return L"USB Serial Device";
    return L"Communications Port";
}

std::vector<std::wstring> SystemPortEnumerator::FriendlyNames()
{
    std::vector<std::wstring> names;
    for (unsigned n : MappedComPorts()) {
        auto path = ResolveComPort(n);
        std::error_code ec;
        if (!path || !fs::exists(*path, ec))
            continue; // not present
        std::wstring description = ComPortDescription(n);
        if (description.empty())
            description = DescriptionOf(*path);
        names.push_back(description + L" (COM" + std::to_wstring(n) + L")");
    }
    return names;
}

std::vector<UsbSerialDevice> SystemPortEnumerator::UsbSerialDevices()
{
    std::vector<UsbSerialDevice> devices;
    std::error_code ec;
    fs::path ttys = fs::path(m_sysRoot) / "class" / "tty";
    if (!fs::is_directory(ttys, ec))
        return devices;
    std::vector<std::string> bases;
    for (const auto& entry : fs::directory_iterator(ttys, ec))
        if (entry.path().filename().string().rfind("ttyUSB", 0) == 0)
            bases.push_back(entry.path().filename().string());
    std::sort(bases.begin(), bases.end());
    auto mapped = MappedComPorts();
    for (const auto& base : bases) {
        UsbSerialDevice d;
        fs::path dir = fs::canonical(ttys / base / "device", ec);
        // Up from the serial port's folder to the USB device that has the
        // product and serial texts.
        for (; !ec && !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
            if (fs::exists(dir / "idVendor", ec))
                break;
        if (!ec && fs::exists(dir / "idVendor", ec)) {
            d.description = FromUtf8(ReadLine(dir / "product"));
            d.serialNumber = FromUtf8(ReadLine(dir / "serial"));
            d.location = FromUtf8(dir.filename().string());
        }
        if (d.description.empty())
            d.description = L"USB Serial Converter";
        for (unsigned n : mapped) {
            auto path = ResolveComPort(n);
            if (path && Canonical(*path) == "/dev/" + base) {
                d.comPort = n;
                break;
            }
        }
        devices.push_back(std::move(d));
        ec.clear();
    }
    return devices;
}

} // namespace platform::serial
