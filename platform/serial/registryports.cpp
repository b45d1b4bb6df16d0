#include "platform/serial/registryports.h"

namespace platform::serial {

// The registry layer is not part of the platform library yet. Until it is,
// the registry names no port, and the port map comes from MapComPort and the
// ZELDTM_COM<n> environment variables alone. Once RegOpenKeyExW and
// RegQueryValueExW exist, these two functions read the key; nothing else in
// the port map changes.
std::optional<std::string> RegistryComPort(unsigned)
{
    return std::nullopt;
}

std::vector<unsigned> RegistryComPorts()
{
    return {};
}

} // namespace platform::serial
