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

// The names a path passes through as its links are followed one at a
// time, itself first, each written as a kept path is (a by-id link, then
// the kernel's name it leads to, then, where that is a link too, what it
// leads to). A link that leads nowhere, or back into the chain, ends it.
std::vector<std::string> Chain(const std::string& path)
{
    std::vector<std::string> chain{path};
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code failed;
        const std::filesystem::path at(chain.back());
        if (!std::filesystem::is_symlink(at, failed))
            break;
        const std::filesystem::path target = std::filesystem::read_symlink(at, failed);
        if (failed)
            break;
        const std::string next = (target.is_absolute() ? target : at.parent_path() / target).lexically_normal().string();
        if (std::find(chain.begin(), chain.end(), next) != chain.end())
            break;
        chain.push_back(next);
    }
    return chain;
}

// Whether two paths lead to one device now: the same file (a link and what
// it leads to, one real path), or two nodes of one character device.
bool SameDevice(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

// How a port's path K stands to the path P given, the strongest first:
// K is a stabler name that leads through P now (a by-id link kept, P the
// kernel's name it leads to: P is that link's port while it leads there);
// K is P; K is another name of P's device now (a device that has a number
// gets no second one); P leads through K (P is a stabler name of the
// device the kernel's name K was kept for: P takes K's number over).
enum class Tie { None, Through, Device, Own, Leads };

struct Match {
    Tie tie = Tie::None;
    // Within a tie, the higher first: the stablest name that leads through
    // the path (the outermost: a kernel's name kept once, which leads there
    // too now, is no more than another name of that device); the nearest
    // name the path leads through; the stablest name of the same device.
    long rank = 0;
    unsigned number = 0;
    std::string path; // K, as its source names it
    bool node = false; // K is no link (a device node, as a kernel's name is)

    bool Over(const Match& other) const
    {
        if (tie != other.tie)
            return tie > other.tie;
        if (rank != other.rank)
            return rank > other.rank;
        return number < other.number;
    }
};

Match Tied(unsigned n, const std::string& portPath, const std::string& given, const std::vector<std::string>& givenChain)
{
    Match match;
    match.number = n;
    match.path = portPath;
    const std::string path = Absolute(portPath);
    if (path == given) {
        match.tie = Tie::Own;
        return match;
    }
    const std::vector<std::string> chain = Chain(path);
    if (const auto at = std::find(chain.begin(), chain.end(), given); at != chain.end()) {
        match.tie = Tie::Leads;
        match.rank = at - chain.begin();
    } else if (const auto in = std::find(givenChain.begin(), givenChain.end(), path); in != givenChain.end()) {
        match.tie = Tie::Through;
        match.rank = -(in - givenChain.begin());
    } else if (SameDevice(path, given)) {
        match.tie = Tie::Device;
        match.rank = static_cast<long>(chain.size());
        match.node = chain.size() == 1;
    }
    return match;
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

// The ports of each source, in the order they are asked: this process,
// the environment, the registry.
std::vector<std::pair<unsigned, std::string>> InProcessPorts()
{
    std::vector<std::pair<unsigned, std::string>> ports;
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    for (const auto& [n, mapping] : t.ports)
        if (n >= 1 && n <= kMaxComPort)
            ports.emplace_back(n, mapping.path);
    return ports;
}

std::vector<std::pair<unsigned, std::string>> EnvironmentPorts()
{
    std::vector<std::pair<unsigned, std::string>> ports;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        if (entry.compare(0, sizeof(kEnvPrefix) - 1, kEnvPrefix) != 0)
            continue;
        auto eq = entry.find('=');
        if (eq == std::string::npos || eq + 1 == entry.size())
            continue;
        std::string digits = entry.substr(sizeof(kEnvPrefix) - 1, eq - (sizeof(kEnvPrefix) - 1));
        if (unsigned n = ParseNumber(std::wstring(digits.begin(), digits.end())))
            ports.emplace_back(n, entry.substr(eq + 1));
    }
    return ports;
}

std::vector<std::pair<unsigned, std::string>> RegistryPorts()
{
    std::vector<std::pair<unsigned, std::string>> ports;
    for (unsigned n : serial::RegistryComPorts())
        if (n >= 1 && n <= kMaxComPort)
            if (auto path = serial::RegistryComPort(n))
                ports.emplace_back(n, *path);
    return ports;
}

Match Best(const std::vector<std::pair<unsigned, std::string>>& ports, const std::string& given, const std::vector<std::string>& givenChain)
{
    Match best;
    for (const auto& [n, path] : ports) {
        const Match match = Tied(n, path, given, givenChain);
        if (match.tie != Tie::None && match.Over(best))
            best = match;
    }
    return best;
}

// What the port map holds for a path: the port of the first source that
// has one for it, `source` 0 this process, 1 the environment, 2 the
// registry.
struct Found {
    Match match;
    int source = -1;
};

Found Find(const std::string& given)
{
    const std::vector<std::string> chain = Chain(given);
    Found found;
    found.match = Best(InProcessPorts(), given, chain);
    if (found.match.tie != Tie::None) {
        found.source = 0;
        return found;
    }
    found.match = Best(EnvironmentPorts(), given, chain);
    if (found.match.tie != Tie::None) {
        found.source = 1;
        return found;
    }
    found.match = Best(RegistryPorts(), given, chain);
    if (found.match.tie != Tie::None)
        found.source = 2;
    return found;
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
    for (const auto& [n, path] : EnvironmentPorts())
        numbers.insert(n);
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
    enum class Step { Number, TakeOver, Give, Refuse };
    unsigned number = 0;
    std::string keep = path; // the path the registry keeps for the number
    const auto decide = [&] {
        const Found found = Find(path);
        number = found.match.number;
        keep = path;
        if (found.source < 0)
            return Step::Give;
        if (found.source == 1) {
            // ZELDTM_COMn names a stabler name of the device the registry
            // keeps COMn for by a kernel's name: that name takes the
            // number over there too, so that it stays the line's number
            // once the variable is gone.
            const std::string named = Absolute(found.match.path);
            const auto registered = serial::RegistryComPort(number);
            if (registered && Tied(number, *registered, named, Chain(named)).tie == Tie::Through) {
                keep = named;
                return Step::TakeOver;
            }
        }
        if (found.source == 2) {
            // The registry's number for the device, which this process or
            // the environment gives another device: the device gets no
            // second number for good, and the command does not use it.
            if (const auto other = ResolveComPort(number); other && *other != found.match.path) {
                const std::wstring com = L"COM" + std::to_wstring(number);
                error = L"its port is " + com + L" (kept for " + FromUtf8(found.match.path) + L"), but " +
                        (SourceOf(number) == 1 ? L"ZELDTM_" + com : L"this process's " + com) + L" names " + FromUtf8(*other) +
                        L"; a device gets no second number" + (SourceOf(number) == 1 ? L": unset ZELDTM_" + com + L" to use it" : L"");
                return Step::Refuse;
            }
            // A stabler name of the device a kernel's name was kept for
            // takes its number over and keeps it as its own: a link that
            // leads through that name, or a link given for the device a
            // node holds the number for.
            if (found.match.tie == Tie::Through || (found.match.tie == Tie::Device && found.match.node && Chain(path).size() > 1))
                return Step::TakeOver;
        }
        return Step::Number;
    };
    Step step = decide();
    if (step == Step::Refuse)
        return 0;
    if (step == Step::Number) {
        device = ResolveComPort(number).value_or(path);
        return number;
    }
    const bool done = serial::WithRegistryLocked(
        [&] {
            // Decided again under the lock: another process may have given
            // the device a number meanwhile, or taken the lowest free one.
            step = decide();
            if (step == Step::Refuse)
                return false;
            if (step == Step::Number) {
                device = ResolveComPort(number).value_or(path);
                return true;
            }
            if (step == Step::Give) {
                const std::vector<unsigned> taken = MappedComPorts();
                number = 0;
                for (unsigned n = 1; n <= kMaxComPort && !number; ++n)
                    if (std::find(taken.begin(), taken.end(), n) == taken.end())
                        number = n;
                if (!number) {
                    error = L"no COM number is free (COM1 to COM" + std::to_wstring(kMaxComPort) + L" all stand for devices)";
                    return false;
                }
            }
            if (!serial::KeepRegistryComPort(number, keep))
                return false;
            device = ResolveComPort(number).value_or(keep);
            kept = keep == path;
            return true;
        },
        error);
    return done ? number : 0;
}

std::wstring ComPortConflict(unsigned n)
{
    const std::string name = kEnvPrefix + std::to_string(n);
    const char* value = std::getenv(name.c_str());
    if (!value || !*value)
        return {};
    const std::string named = Absolute(value);
    const std::vector<std::string> chain = Chain(named);
    const std::wstring said = FromUtf8(name) + L" names " + FromUtf8(value);
    for (const auto& [m, path] : RegistryPorts()) {
        const Tie tie = Tied(m, path, named, chain).tie;
        if (m == n && tie == Tie::None)
            return said + L", but the registry keeps COM" + std::to_wstring(n) + L" for " + FromUtf8(path) + L", another device";
        if (m != n && tie != Tie::None)
            return said + L", a device the registry keeps as COM" + std::to_wstring(m) + L" (" + FromUtf8(path) + L")";
    }
    return {};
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
