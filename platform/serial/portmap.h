// The port map: which device a COM port number stands for.
//
// Sources, first match wins:
//   1. the in-process mapping of MapComPort (tests, the demo);
//   2. the environment variable ZELDTM_COM<n>, such as ZELDTM_COM3=/dev/pts/7;
//   3. the registry value "COM<n>" (REG_SZ device path) of
//      HKEY_LOCAL_MACHINE\SOFTWARE\ZelDTM\SerialPorts, where KeepComPort
//      keeps the numbers it gives device paths.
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

// The COM number of a device path, for good: the port a source maps to the
// same device already, the sources asked in their order and in a source
// the port of the path itself first, then one of its real path, then one
// of its device (a link such as /dev/serial/by-id/... and the device it
// names are one port; a path kept keeps its number when another device is
// behind it now); else the lowest number no source maps, kept for it in
// the registry, so that every later process finds the path there. What is
// read and kept is one change of the registry, which no other process comes
// between: two devices never get one number. `device` gets the device path
// of the port (as its source names it), `kept` whether the number was given
// now. 0 with `error` set when the path is no serial device (it keeps
// nothing), no number is free or the registry cannot keep it.
ZEL_PLATFORM_API unsigned KeepComPort(const std::string& devicePath, std::string& device, bool& kept, std::wstring& error);

// "COM5", "\\.\COM5" (any case) -> 5; 0 for any other name.
ZEL_PLATFORM_API unsigned ParseComPortName(const std::wstring& name);

} // namespace platform
