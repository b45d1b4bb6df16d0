// The registry part of the port map (kept apart so the rest of the map does
// not depend on the registry layer).
#pragma once

#include "platform/base/export.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::serial {

// The device path stored under value "COM<n>" of
// HKEY_LOCAL_MACHINE\SOFTWARE\ZelDTM\SerialPorts, or nothing.
std::optional<std::string> RegistryComPort(unsigned n);

// Every n for which that key holds a value "COM<n>".
std::vector<unsigned> RegistryComPorts();

// Runs `fn` with the registry's writers' lock held and its file read
// afresh: what `fn` reads of the port map and keeps with KeepRegistryComPort
// is one change of the file that no other process comes between. False
// with `error` set when the registry cannot be locked or written, or `fn`
// said no (its own `error`, and nothing of it written).
bool WithRegistryLocked(const std::function<bool()>& fn, std::wstring& error);

// Keeps `devicePath` as value "COM<n>" of the key (in a WithRegistryLocked
// call). False when the registry does not take it.
bool KeepRegistryComPort(unsigned n, const std::string& devicePath);

} // namespace platform::serial
