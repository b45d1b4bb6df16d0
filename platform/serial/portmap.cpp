#include "platform/serial/portmap.h"

#include "platform/serial/registryports.h"
#include "platform/serial/serialdevice.h"
#include "platform/base/text.h"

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

// A path as it is kept: absolute, the same whatever folder a process runs
// in, written one way.
std::string Absolute(const std::string& path)
{
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    return failed ? path : absolute.lexically_normal().string();
}

// The real path (every link followed); empty when it leads nowhere.
std::string RealPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string text(real);
    std::free(real);
    return text;
}

// How closely a port's device path names the device of the path given, the
// closer first: the path itself, then its real path, then the device (a
// link and what it leads to, or two nodes of one character device).
enum class Closeness { None, Device, RealPath, Path };

struct Given {
    std::string path; // as it is kept
    std::string real;
    bool there = false;
    struct stat st {};
};

Closeness HowClose(const std::string& portPath, const Given& given)
{
    const std::string path = Absolute(portPath);
    if (path == given.path)
        return Closeness::Path;
    if (!given.there)
        return Closeness::None;
    if (!given.real.empty() && RealPath(path) == given.real)
        return Closeness::RealPath;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return Closeness::None;
    if (st.st_dev == given.st.st_dev && st.st_ino == given.st.st_ino)
        return Closeness::Device;
    return S_ISCHR(st.st_mode) && S_ISCHR(given.st.st_mode) && st.st_rdev == given.st.st_rdev ? Closeness::Device : Closeness::None;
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

// The port some source maps to the device of `path` (as it is kept), the
// sources asked in their order (a port set in the environment before one
// the registry keeps); in a source, the port of the path itself before one
// of its real path, before one of its device, the lowest number first. So
// a path keeps its own number when the device behind it changed (a kernel
// name given to another converter plugged in again), and another name
// of that device (its by-id link) does not take it. 0 when none does.
unsigned MappedTo(const std::string& path)
{
    Given given;
    given.path = path;
    given.there = ::stat(path.c_str(), &given.st) == 0;
    given.real = given.there ? RealPath(path) : std::string();
    const std::vector<unsigned> mapped = MappedComPorts();
    for (int source = 0; source <= 2; ++source) {
        unsigned best = 0;
        Closeness closest = Closeness::None;
        for (unsigned n : mapped) {
            if (SourceOf(n) != source)
                continue;
            const auto device = ResolveComPort(n);
            const Closeness closeness = device ? HowClose(*device, given) : Closeness::None;
            if (closeness > closest) {
                closest = closeness;
                best = n;
            }
        }
        if (best)
            return best;
    }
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
    const std::string path = Absolute(devicePath);
    // A path that is no serial device keeps nothing (a folder, a file, a
    // slip such as /dev/serial/by-id/ itself).
    if (const std::string what = NoSerialDevice(path); !what.empty()) {
        error = FromUtf8(path) + L" is no serial device: it is " + FromUtf8(what);
        return 0;
    }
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
