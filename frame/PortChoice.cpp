#include "frame/PortChoice.h"

#include "frame/FrameError.h"

#include "platform/base/text.h"
#include "platform/serial/portmap.h"

#include <algorithm>
#include <filesystem>

namespace frame {

PortChoice PortChoice::Resolve(const std::wstring& text)
{
    PortChoice port;
    std::wstring upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::towupper);
    bool comName = upper.rfind(L"COM", 0) == 0 || upper.rfind(L"\\\\.\\COM", 0) == 0;
    if (comName) {
        port.m_number = platform::ParseComPortName(text);
        if (!port.m_number)
            throw FrameError(L"\"" + text + L"\" is no COM port (COM1 to COM" + std::to_wstring(platform::kMaxComPort) + L")");
        auto device = platform::ResolveComPort(port.m_number);
        if (!device)
            throw FrameError(port.Name() + L" names no device (set ZELDTM_" + port.Name() + L"=<device path>, or give --port a device path)");
        port.m_device = *device;
        return port;
    }
    std::string path = platform::ToUtf8(text);
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error))
        throw FrameError(L"there is no device \"" + text + L"\"");
    // A device that a COM port already stands for keeps that port.
    std::vector<unsigned> taken = platform::MappedComPorts();
    for (unsigned n : taken) {
        auto device = platform::ResolveComPort(n);
        if (device && std::filesystem::equivalent(*device, path, error)) {
            port.m_number = n;
            port.m_device = *device;
            return port;
        }
    }
    for (unsigned n = 1; n <= platform::kMaxComPort; ++n) {
        if (std::find(taken.begin(), taken.end(), n) != taken.end())
            continue;
        platform::MapComPort(n, path, L"Serial port " + text);
        port.m_number = n;
        port.m_device = path;
        port.m_mapped = true;
        return port;
    }
    throw FrameError(L"no COM number is free for \"" + text + L"\"");
}

std::wstring PortChoice::Describe() const { return Name() + L" (" + platform::FromUtf8(m_device) + L")"; }

} // namespace frame
