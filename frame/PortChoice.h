// The serial port a command works on (--port): a COM port of the port map
// ("COM5", "\\.\COM5"), or a device path such as /dev/pts/3, which keeps
// the COM number it was given once (platform::KeepComPort).
#pragma once

#include <string>

namespace frame {

class PortChoice {
public:
    // FrameError for a COM port that no source maps, a COM number outside
    // 1-256, or a device path that is not there or is no serial device.
    static PortChoice Resolve(const std::wstring& text);

    unsigned Number() const { return m_number; }
    // "COM5", as the communication DTM's serial settings name the port.
    std::wstring Name() const { return L"COM" + std::to_wstring(m_number); }
    const std::string& Device() const { return m_device; }
    // True when Resolve gave a device path its COM number now.
    bool Mapped() const { return m_mapped; }
    // "COM5 (/dev/pts/3)".
    std::wstring Describe() const;
    // The port as a command line gives it to another command: as the
    // person gave it ("COM5", "/dev/ttyUSB0"), or its COM name where that
    // was a path relative to the folder the command ran in.
    std::wstring Given() const { return m_given; }
    // What ZELDTM_COMn leaves at odds with the registry for this port, in
    // one line; empty when nothing is.
    const std::wstring& Warning() const { return m_warning; }

private:
    unsigned m_number = 0;
    std::wstring m_given;
    std::string m_device;
    bool m_mapped = false;
    std::wstring m_warning;
};

} // namespace frame
