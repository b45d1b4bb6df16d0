#include "platform/serial/serialdevice.h"

#include "platform/base/ownership.h"

#include <exception>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {
namespace {

// The kernel's table of terminal drivers; empty where it cannot be read.
std::string TerminalDrivers()
{
    std::ifstream file("/proc/tty/drivers");
    std::string table, line;
    // A line a driver; a table longer than any kernel's is no such table.
    for (int lines = 0; lines < 4096 && std::getline(file, line); ++lines)
        table += line + "\n";
    return table;
}

// Whether the character device at `path` is a terminal, asked of the device
// itself where the kernel's table cannot be read: as the port's open does.
// A device that cannot be opened (another program holds it, no right to)
// counts as one: the port's open then says why it cannot be used.
bool OpensAsTerminal(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal;
}

} // namespace

bool TerminalDriverHolds(std::string_view table, unsigned major, unsigned minor)
{
    std::istringstream lines{std::string(table)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, node, minors;
        unsigned driverMajor = 0;
        if (!(fields >> name >> node >> driverMajor >> minors) || driverMajor != major)
            continue;
        unsigned long low = 0, high = 0;
        const std::size_t dash = minors.find('-');
        try {
            low = std::stoul(minors.substr(0, dash));
            high = dash == std::string::npos ? low : std::stoul(minors.substr(dash + 1));
        } catch (const std::exception&) {
            continue;
        }
        if (minor >= low && minor <= high)
            return true;
    }
    return false;
}

std::string NoSerialDevice(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return "nothing";
    if (!S_ISCHR(st.st_mode))
        return S_ISBLK(st.st_mode) ? "a block device" : KindName(st.st_mode);
    const std::string table = TerminalDrivers();
    const bool terminal = table.empty() ? OpensAsTerminal(path) : TerminalDriverHolds(table, ::major(st.st_rdev), ::minor(st.st_rdev));
    return terminal ? std::string() : "a character device that is no terminal";
}

} // namespace platform
