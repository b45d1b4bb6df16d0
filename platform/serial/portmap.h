// The port map: which device a COM port number stands for.
//
// Sources, first match wins:
//   1. the in-process mapping of MapComPort (tests, the demo);
//   2. the environment variable ZELDTM_COM<n>, such as ZELDTM_COM3=/dev/pts/7;
//   3. the registry value "COM<n>" (REG_SZ device path) of
//      HKEY_LOCAL_MACHINE\SOFTWARE\ZelDTM\SerialPorts.
#pragma once

#include "platform/base/export.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Highest COM number a port name may carry.
constexpr unsigned kMaxComPort = 256;

// Maps COM<n> to a device path in this process. The description, when given,
// is the device name the port list shows for it ("<description> (COMn)").
ZEL_PLATFORM_API void MapComPort(unsigned n, const std::string& devicePath, const std::wstring& description = L"");
ZEL_PLATFORM_API void UnmapComPort(unsigned n);

// The device path of COM<n>, or nothing when no source names one.
ZEL_PLATFORM_API std::optional<std::string> ResolveComPort(unsigned n);

// The description given to MapComPort for COM<n>, empty when none.
std::wstring ComPortDescription(unsigned n);

// Every COM number that some source maps, in ascending order.
ZEL_PLATFORM_API std::vector<unsigned> MappedComPorts();

// "COM5", "\\.\COM5" (any case) -> 5; 0 for any other name.
ZEL_PLATFORM_API unsigned ParseComPortName(const std::wstring& name);

} // namespace platform
