#include "platform/serial/portmap.h"

#include "platform/serial/registryports.h"

#include <cstdlib>
#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>

extern char** environ;

namespace platform {
namespace {

struct Mapping {
    std::string path;
    std::wstring description;
};

struct MapTable {
    std::mutex lock;
    std::map<unsigned, Mapping> ports;
};

MapTable& Table()
{
    static MapTable* table = new MapTable; // used from static destructors of tests
    return *table;
}

const char kEnvPrefix[] = "ZELDTM_COM";

// "12" -> 12; 0 for anything that is not a port number.
unsigned ParseNumber(const std::wstring& digits)
{
    if (digits.empty() || digits.size() > 3)
        return 0;
    unsigned n = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9')
            return 0;
        n = n * 10 + static_cast<unsigned>(c - L'0');
    }
    return n >= 1 && n <= kMaxComPort ? n : 0;
}

// Whether two device paths name one device: the same path, or (both there)
// the same file, or the same character device under two names.
bool SameDevice(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

// Which source maps COM<n> (the first that does): 0 this process, 1 the
// environment, 2 the registry.
int SourceOf(unsigned n)
{
    {
        auto& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        if (t.ports.count(n))
            return 0;
    }
    const std::string name = kEnvPrefix + std::to_string(n);
    const char* value = std::getenv(name.c_str());
    return value && *value ? 1 : 2;
}

// The port some source maps to the device of `path`, the sources asked in
// their order (a port set in the environment before one the registry
// keeps); 0 when none does.
unsigned MappedTo(const std::string& path)
{
    const std::vector<unsigned> mapped = MappedComPorts();
    for (int source = 0; source <= 2; ++source)
        for (unsigned n : mapped)
            if (SourceOf(n) == source)
                if (auto device = ResolveComPort(n); device && SameDevice(*device, path))
                    return n;
    return 0;
}

} // namespace

void MapComPort(unsigned n, const std::string& devicePath, const std::wstring& description)
{
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.ports[n] = {devicePath, description};
}

void UnmapComPort(unsigned n)
{
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.ports.erase(n);
}

std::optional<std::string> ResolveComPort(unsigned n)
{
    if (n < 1 || n > kMaxComPort)
        return std::nullopt;
    {
        auto& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.ports.find(n);
        if (it != t.ports.end())
            return it->second.path;
    }
    std::string name = kEnvPrefix + std::to_string(n);
    if (const char* value = std::getenv(name.c_str()); value && *value)
        return std::string(value);
    return serial::RegistryComPort(n);
}

std::wstring ComPortDescription(unsigned n)
{
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.ports.find(n);
    return it == t.ports.end() ? std::wstring() : it->second.description;
}

std::vector<unsigned> MappedComPorts()
{
    std::set<unsigned> numbers;
    {
        auto& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        for (const auto& [n, mapping] : t.ports)
            numbers.insert(n);
    }
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        if (entry.compare(0, sizeof(kEnvPrefix) - 1, kEnvPrefix) != 0)
            continue;
        auto eq = entry.find('=');
        if (eq == std::string::npos || eq + 1 == entry.size())
            continue;
        std::string digits = entry.substr(sizeof(kEnvPrefix) - 1, eq - (sizeof(kEnvPrefix) - 1));
        if (unsigned n = ParseNumber(std::wstring(digits.begin(), digits.end())))
            numbers.insert(n);
    }
    for (unsigned n : serial::RegistryComPorts())
        if (n >= 1 && n <= kMaxComPort)
            numbers.insert(n);
    return {numbers.begin(), numbers.end()};
}

unsigned KeepComPort(const std::string& devicePath, std::string& device, bool& kept, std::wstring& error)
{
    kept = false;
    error.clear();
    // Kept as the absolute path, the same whatever folder a later process
    // runs in; a link keeps its own name (the by-id name of a USB converter
    // stays its name when the device behind it changes).
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(devicePath, failed);
    const std::string path = failed ? devicePath : absolute.lexically_normal().string();
    unsigned number = MappedTo(path);
    if (number) {
        device = ResolveComPort(number).value_or(path);
        return number;
    }
    const bool done = serial::WithRegistryLocked(
        [&] {
            // Read again under the lock: another process may have given
            // the device a number meanwhile, or taken the lowest free one.
            number = MappedTo(path);
            if (number) {
                device = ResolveComPort(number).value_or(path);
                return true;
            }
            const std::vector<unsigned> taken = MappedComPorts();
            for (unsigned n = 1; n <= kMaxComPort; ++n) {
                if (std::find(taken.begin(), taken.end(), n) != taken.end())
                    continue;
                if (!serial::KeepRegistryComPort(n, path))
                    return false;
                number = n;
                device = path;
                kept = true;
                return true;
            }
            error = L"no COM number is free (COM1 to COM" + std::to_wstring(kMaxComPort) + L" all stand for devices)";
            return false;
        },
        error);
    return done ? number : 0;
}

unsigned ParseComPortName(const std::wstring& name)
{
    std::wstring rest = name;
    if (rest.size() >= 4 && rest.compare(0, 4, L"\\\\.\\") == 0)
        rest = rest.substr(4);
    if (rest.size() < 4)
        return 0;
    if (std::towupper(rest[0]) != L'C' || std::towupper(rest[1]) != L'O' || std::towupper(rest[2]) != L'M')
        return 0;
    return ParseNumber(rest.substr(3));
}

} // namespace platform
