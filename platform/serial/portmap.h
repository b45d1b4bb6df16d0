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

// The COM number of a device path, for good. A stable name (a link such
// as /dev/serial/by-id/..., or any link a person makes) is its converter's
// port; a kernel's name (/dev/ttyUSB0) is the port of the stable name that
// leads through it now. The sources are asked in their order, and in a
// source: the port of a kept name that leads through the path now, then
// the path's own, then one kept for a name the path leads through (which
// the path takes over and keeps as its own in the registry: the kernel's
// name then follows the number only while it leads to that device), then
// one whose path names the same device now, the lowest number first. Else
// the lowest number no source maps, kept for the path in the registry, so
// that every later process finds it there. What is read and kept is one
// change of the registry, which no other process comes between: two
// devices never get one number. `device` gets the device path of the port
// (as its source names it), `kept` whether the registry keeps the number
// for this path now. 0 with `error` set when the path is no serial device
// (it keeps nothing), its device's number in the registry stands for
// another device in this process or the environment (it gets no second
// one), no number is free or the registry cannot keep it.
ZEL_PLATFORM_API unsigned KeepComPort(const std::string& devicePath, std::string& device, bool& kept, std::wstring& error);

// One line on what ZELDTM_COM<n> leaves at odds with the registry: it
// names a device the registry keeps under another number, or the registry
// keeps COM<n> for another device. Empty when nothing is.
ZEL_PLATFORM_API std::wstring ComPortConflict(unsigned n);

// "COM5", "\\.\COM5" (any case) -> 5; 0 for any other name.
ZEL_PLATFORM_API unsigned ParseComPortName(const std::wstring& name);

} // namespace platform
