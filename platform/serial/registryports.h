// The registry part of the port map (kept apart so the rest of the map does
// not depend on the registry layer).
#pragma once

#include "platform/base/export.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::serial {

// The device path stored under value "COM<n>" of
// HKEY_LOCAL_MACHINE\SOFTWARE\ZelDTM\SerialPorts, or nothing.
std::optional<std::string> RegistryComPort(unsigned n);

// Every n for which that key holds a value "COM<n>".
std::vector<unsigned> RegistryComPorts();

} // namespace platform::serial
