#include "frame/PortChoice.h"

#include "frame/FrameError.h"

#include "platform/base/text.h"
#include "platform/com/registry.h"
#include "platform/serial/portmap.h"
#include "platform/serial/serialdevice.h"

#include <algorithm>
#include <filesystem>

namespace frame {

PortChoice PortChoice::Resolve(const std::wstring& text)
{
    PortChoice port;
    port.m_given = text;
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
        port.m_warning = platform::ComPortConflict(port.m_number);
        return port;
    }
    std::string path = platform::ToUtf8(text);
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error))
        throw FrameError(L"there is no device \"" + text + L"\"");
    // A folder, a file or /dev/null is no port, and gets no COM number.
    if (const std::string what = platform::NoSerialDevice(path); !what.empty())
        throw FrameError(L"\"" + text + L"\" is no serial device: it is " + platform::FromUtf8(what));
    // A device keeps the COM number it was given once, in every process.
    std::wstring why;
    port.m_number = platform::KeepComPort(path, port.m_device, port.m_mapped, why);
    if (!port.m_number) {
        // A registry that cannot be used is named as every command names it.
        const std::wstring trouble = platform::RegistryTrouble();
        throw FrameError(trouble.empty() ? L"\"" + text + L"\" gets no COM port: " + why : trouble);
    }
    if (text.front() != L'/')
        port.m_given = port.Name();
    // The port list of this process names it as given.
    platform::MapComPort(port.m_number, port.m_device, L"Serial port " + text);
    port.m_warning = platform::ComPortConflict(port.m_number);
    return port;
}

std::wstring PortChoice::Describe() const { return Name() + L" (" + platform::FromUtf8(m_device) + L")"; }

} // namespace frame
