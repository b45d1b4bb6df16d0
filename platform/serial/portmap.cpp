#include "platform/serial/portmap.h"

#include "platform/serial/registryports.h"

#include <cstdlib>
#include <cwctype>
#include <map>
#include <mutex>
#include <set>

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
