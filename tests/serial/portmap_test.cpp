// The port map below the root: a device path keeps its COM number for good,
// whatever converter is plugged in behind it later, a number stands for one
// device at a time, and a path that is no serial device keeps nothing.
// Pseudo-terminals stand for the converters, links in a scratch folder for
// the kernel's names of them and their by-id links.
#include "platform/base/text.h"
#include "platform/serial/portmap.h"
#include "platform/serial/pseudoterminal.h"
#include "platform/serial/serialdevice.h"

#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using PortKeeping = zeltest::TempRootTest;

// Points `link` at `target` in one step, as udev replaces a device's link.
void Relink(const fs::path& link, const fs::path& target)
{
    fs::path fresh = link;
    fresh += ".new";
    fs::remove(fresh);
    fs::create_symlink(target, fresh);
    fs::rename(fresh, link);
}

// The character device a path names now (0: none).
dev_t DeviceOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) ? st.st_rdev : 0;
}

// The number KeepComPort gives `path`; `kept` whether it was given now.
unsigned Keep(const std::string& path, bool& kept)
{
    std::string device;
    std::wstring error;
    const unsigned n = platform::KeepComPort(path, device, kept, error);
    EXPECT_NE(n, 0u) << path << ": " << platform::ToUtf8(error);
    return n;
}

// In which order a person names the lines before the walk's names come
// at random: none, every kernel's name first and then every by-id link,
// or the by-id links first.
enum class FirstNamed { Nothing, KernelNames, ByIdLinks };

class PortWalk : public zeltest::TempRootTest, public ::testing::WithParamInterface<FirstNamed> {};

// Converters plugged in again and again in any order (the kernel names
// follow the order they came in, the by-id and by-path links follow their
// converter), and a person naming any of their names in between: a number
// names the device the name given is now; a stable name (a by-id or
// by-path link, a person's link to one) keeps the number it first got
// through every re-plug; once a converter has a stable name, every name
// that leads to it is that number (no device gets a second one), and no
// two converters share one.
TEST_P(PortWalk, AStableNameKeepsItsNumberThroughAnyReplugAndADeviceHasOneNumber)
{
    constexpr int kConverters = 3;
    platform::PseudoTerminal converters[kConverters];
    for (auto& converter : converters)
        ASSERT_TRUE(converter.Open());
    const fs::path dev = root.Path() / "dev";
    const fs::path byId = dev / "serial" / "by-id";
    fs::create_directories(byId);
    struct Name {
        std::string path;
        int converter; // the converter a stable name stays with; -1: none
    };
    std::vector<Name> names; // kernel name k, by-id link k, converter k's own path
    for (int k = 0; k < kConverters; ++k) {
        names.push_back({(dev / ("ttyUSB" + std::to_string(k))).string(), -1});
        names.push_back({(byId / ("usb-Zel_Converter_" + std::string(1, static_cast<char>('A' + k)) + "-if00-port0")).string(), k});
        names.push_back({converters[k].Path(), -1});
    }
    // Each converter's by-path link, another stable name beside its by-id
    // link; a link to a link, as a person makes for a line; and a second
    // node of converter A's device (one device under two names, neither a
    // link).
    const fs::path byPath = dev / "serial" / "by-path";
    fs::create_directories(byPath);
    const std::size_t firstByPath = names.size();
    for (int k = 0; k < kConverters; ++k)
        names.push_back({(byPath / ("pci-0000:00:14.0-usb-0:" + std::to_string(k + 1) + ":1.0-port0")).string(), k});
    fs::create_symlink(names[1].path, dev / "line-a");
    names.push_back({(dev / "line-a").string(), 0});
    const fs::path node = dev / "node-a";
    if (::mknod(node.c_str(), S_IFCHR | 0600, DeviceOf(converters[0].Path())) == 0)
        names.push_back({node.string(), -1});

    std::vector<int> plugged(kConverters); // kernel name k -> converter
    for (int k = 0; k < kConverters; ++k)
        plugged[k] = k;
    const auto plug = [&] {
        for (int k = 0; k < kConverters; ++k) {
            Relink(names[3 * k].path, converters[plugged[k]].Path());
            const int at = static_cast<int>(std::find(plugged.begin(), plugged.end(), k) - plugged.begin());
            Relink(names[3 * k + 1].path, "../../ttyUSB" + std::to_string(at));
            Relink(names[firstByPath + k].path, "../../ttyUSB" + std::to_string(at));
        }
    };
    plug();
    const auto converterOf = [&](const std::string& path) {
        for (int k = 0; k < kConverters; ++k)
            if (DeviceOf(path) == DeviceOf(converters[k].Path()))
                return k;
        return -1;
    };

    std::map<std::string, unsigned> stableNumber;  // stable name -> its number
    std::map<int, unsigned> converterNumber;       // converter -> its stable name's number
    const auto give = [&](const Name& name, const std::string& when) {
        SCOPED_TRACE(when + ": " + name.path);
        bool kept = false;
        const unsigned n = Keep(name.path, kept);
        ASSERT_NE(n, 0u);
        const auto device = platform::ResolveComPort(n);
        ASSERT_TRUE(device);
        EXPECT_EQ(DeviceOf(*device), DeviceOf(name.path)) << "COM" << n << " is " << *device;
        const int converter = converterOf(name.path);
        if (const auto own = converterNumber.find(converter); own != converterNumber.end()) {
            EXPECT_EQ(n, own->second) << "the number of converter " << converter << "'s stable name";
        }
        if (name.converter < 0)
            return;
        if (const auto own = stableNumber.find(name.path); own != stableNumber.end()) {
            EXPECT_EQ(n, own->second) << "the number it first got";
        }
        stableNumber.emplace(name.path, n);
        for (const auto& [other, number] : converterNumber) {
            if (other != converter) {
                EXPECT_NE(number, n) << "converter " << other << "'s number";
            }
        }
        converterNumber.emplace(converter, n);
    };
    for (int kind : {GetParam() == FirstNamed::KernelNames ? 0 : 1, GetParam() == FirstNamed::KernelNames ? 1 : 0})
        for (int k = 0; k < kConverters && GetParam() != FirstNamed::Nothing; ++k)
            give(names[3 * k + kind], "named first");

    std::mt19937 random(20261218 + static_cast<unsigned>(GetParam())); // the same walk every run
    for (int step = 0; step < 300; ++step) {
        if (step % 3 == 0) {
            std::shuffle(plugged.begin(), plugged.end(), random);
            plug();
        }
        give(names[random() % names.size()], "step " + std::to_string(step));
        if (HasFatalFailure())
            return;
    }
    // Every stable name is found below the root by its number, and leads
    // to its own converter there.
    for (const auto& [path, number] : stableNumber) {
        const auto device = platform::ResolveComPort(number);
        ASSERT_TRUE(device) << path;
        EXPECT_EQ(converterOf(*device), converterOf(path)) << path << " is COM" << number << ", " << *device;
    }
    EXPECT_GE(stableNumber.size(), static_cast<std::size_t>(kConverters));
}

INSTANTIATE_TEST_SUITE_P(NamedFirst, PortWalk, ::testing::Values(FirstNamed::Nothing, FirstNamed::KernelNames, FirstNamed::ByIdLinks),
                         [](const ::testing::TestParamInfo<FirstNamed>& info) {
                             return info.param == FirstNamed::Nothing ? std::string("Nothing")
                                    : info.param == FirstNamed::KernelNames ? std::string("KernelNames")
                                                                            : std::string("ByIdLinks");
                         });

// The sources are asked in their order: a path the registry keeps, named
// by a port of the environment since, is that port (so what one name
// leaves owed on the port is waited out under it), by the path and by a
// link to it.
TEST_F(PortKeeping, APortTheEnvironmentNamesLaterWinsOverTheNumberKept)
{
    platform::PseudoTerminal line;
    ASSERT_TRUE(line.Open());
    bool kept = false;
    ASSERT_EQ(Keep(line.Path(), kept), 1u);
    ASSERT_TRUE(kept);
    const fs::path link = root.Path() / "by-id-line";
    fs::create_symlink(line.Path(), link);
    ASSERT_EQ(::setenv("ZELDTM_COM6", line.Path().c_str(), 1), 0);
    struct Unset {
        ~Unset() { ::unsetenv("ZELDTM_COM6"); }
    } unset;
    EXPECT_EQ(Keep(line.Path(), kept), 6u);
    EXPECT_FALSE(kept);
    EXPECT_EQ(Keep(link.string(), kept), 6u);
}

// A kernel's name kept for one converter, which leads to another after a
// re-plug: a stable name of that other converter, which has a number, is
// that number and takes no kernel name's over (a device that has a number
// gets no second one); the kernel name is the number of the stable name
// leading to it, not its own.
TEST_F(PortKeeping, ADeviceThatHasANumberTakesNoKernelNamesNumberOver)
{
    platform::PseudoTerminal lineA, lineC;
    ASSERT_TRUE(lineA.Open());
    ASSERT_TRUE(lineC.Open());
    const fs::path dev = root.Path() / "dev";
    fs::create_directories(dev / "serial" / "by-id");
    fs::create_directories(dev / "serial" / "by-path");
    const fs::path usb0 = dev / "ttyUSB0", usb1 = dev / "ttyUSB1";
    const fs::path byIdA = dev / "serial" / "by-id" / "usb-Zel_A", byPathA = dev / "serial" / "by-path" / "pci-usb-0:1:1.0";
    Relink(usb0, lineC.Path());
    Relink(usb1, lineA.Path());
    Relink(byIdA, "../../ttyUSB1");
    bool kept = false;
    ASSERT_EQ(Keep(usb0.string(), kept), 1u); // converter C's kernel name
    ASSERT_EQ(Keep(byIdA.string(), kept), 2u);
    // Plugged in again: converter A on ttyUSB0, C on ttyUSB1.
    Relink(usb0, lineA.Path());
    Relink(usb1, lineC.Path());
    Relink(byIdA, "../../ttyUSB0");
    Relink(byPathA, "../../ttyUSB0");
    EXPECT_EQ(Keep(byPathA.string(), kept), 2u);
    EXPECT_FALSE(kept);
    EXPECT_EQ(Keep(usb0.string(), kept), 2u);
    EXPECT_EQ(Keep(byIdA.string(), kept), 2u);
    EXPECT_EQ(platform::ResolveComPort(1), usb0.string());
    EXPECT_EQ(platform::ResolveComPort(2), byIdA.string());
}

// ZELDTM_COMn at odds with the registry is said in one line: naming
// another device than the registry keeps as COMn, or a device the registry
// keeps under another number. A device whose kept number the environment
// gives another gets no second number: the path is refused, naming why,
// and nothing more is kept.
TEST_F(PortKeeping, APortTheEnvironmentGivesAnotherDeviceLeavesThatDeviceNoSecondNumber)
{
    platform::PseudoTerminal lineA, lineB;
    ASSERT_TRUE(lineA.Open());
    ASSERT_TRUE(lineB.Open());
    const fs::path usb0 = root.Path() / "ttyUSB0", byIdB = root.Path() / "usb-Zel_B";
    fs::create_symlink(lineA.Path(), usb0);
    fs::create_symlink(lineB.Path(), byIdB);
    bool kept = false;
    ASSERT_EQ(Keep(usb0.string(), kept), 1u);
    struct Unset {
        ~Unset()
        {
            ::unsetenv("ZELDTM_COM1");
            ::unsetenv("ZELDTM_COM6");
        }
    } unset;
    EXPECT_EQ(platform::ComPortConflict(1), L"");
    ASSERT_EQ(::setenv("ZELDTM_COM1", byIdB.c_str(), 1), 0);
    EXPECT_EQ(platform::ToUtf8(platform::ComPortConflict(1)),
              "ZELDTM_COM1 names " + byIdB.string() + ", but the registry keeps COM1 for " + usb0.string() + ", another device");
    std::string device;
    std::wstring error;
    EXPECT_EQ(platform::KeepComPort(usb0.string(), device, kept, error), 0u);
    EXPECT_EQ(platform::ToUtf8(error), "its port is COM1 (kept for " + usb0.string() + "), but ZELDTM_COM1 names " + byIdB.string() +
                                           "; a device gets no second number: unset ZELDTM_COM1 to use it");
    EXPECT_EQ(platform::KeepComPort(lineA.Path(), device, kept, error), 0u) << "another name of the device";
    EXPECT_EQ(Keep(byIdB.string(), kept), 1u);
    EXPECT_EQ(platform::MappedComPorts(), std::vector<unsigned>{1});
    ::unsetenv("ZELDTM_COM1");
    ASSERT_EQ(::setenv("ZELDTM_COM6", lineA.Path().c_str(), 1), 0);
    EXPECT_EQ(platform::ToUtf8(platform::ComPortConflict(6)),
              "ZELDTM_COM6 names " + lineA.Path() + ", a device the registry keeps as COM1 (" + usb0.string() + ")");
    EXPECT_EQ(platform::ComPortConflict(1), L"");
}

// A serial device is a character device that is a terminal: a
// pseudo-terminal (by its path or a link), not /dev/null, a folder, a FIFO,
// a file or nothing. Such a path gets no number and leaves none kept.
TEST_F(PortKeeping, APathThatIsNoSerialDeviceKeepsNothing)
{
    platform::PseudoTerminal line;
    ASSERT_TRUE(line.Open());
    const fs::path folder = root.Path() / "adir";
    fs::create_directories(folder);
    const fs::path fifo = root.Path() / "afifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path file = root.Path() / "afile";
    zeltest::WriteFile(file, "");
    const fs::path link = root.Path() / "link";
    fs::create_symlink(line.Path(), link);
    const fs::path nullLink = root.Path() / "null-link";
    fs::create_symlink("/dev/null", nullLink);
    const struct {
        std::string path;
        const char* what; // empty: a serial device
    } rows[] = {
        {line.Path(), ""},
        {link.string(), ""},
        {"/dev/null", "a character device that is no terminal"},
        {nullLink.string(), "a character device that is no terminal"},
        {folder.string(), "a folder"},
        {folder.string() + "/", "a folder"},
        {fifo.string(), "a FIFO (a named pipe)"},
        {file.string(), "a file"},
        {(root.Path() / "none").string(), "nothing"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(platform::NoSerialDevice(row.path), row.what);
        if (!*row.what)
            continue;
        std::string device;
        bool kept = true;
        std::wstring error;
        EXPECT_EQ(platform::KeepComPort(row.path, device, kept, error), 0u);
        EXPECT_FALSE(kept);
        EXPECT_NE(platform::ToUtf8(error).find(std::string("is no serial device: it is ") + row.what), std::string::npos)
            << platform::ToUtf8(error);
    }
    EXPECT_TRUE(platform::MappedComPorts().empty());
    bool kept = false;
    EXPECT_EQ(Keep(link.string(), kept), 1u); // the first number is still free
}

// The kernel's table of terminal drivers tells a terminal by its device
// number: a driver's one minor or its range, on its own major.
TEST(SerialDevice, TheTableOfTerminalDriversNamesTheTerminalsByTheirNumbers)
{
    const std::string table = "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
                              "/dev/ptmx            /dev/ptmx       5       2 system\n"
                              "usbserial            /dev/ttyUSB   188 0-511 serial\n"
                              "serial               /dev/ttyS       4 64-95 serial\n"
                              "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
                              "unknown              /dev/tty        4 1-63 console\n";
    const struct {
        unsigned major, minor;
        bool terminal;
    } rows[] = {
        {136, 0, true},  {136, 1048575, true}, {188, 511, true}, {188, 512, false}, {4, 64, true}, {4, 0, false},
        {4, 96, false},  {5, 0, true},         {5, 1, false},    {1, 3, false} /* /dev/null */,  {0, 0, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(platform::TerminalDriverHolds(table, row.major, row.minor), row.terminal) << row.major << ":" << row.minor;
    EXPECT_FALSE(platform::TerminalDriverHolds("", 136, 0));
    EXPECT_FALSE(platform::TerminalDriverHolds("broken line\nx y z 0\na b 136 zz\n", 136, 0));
}

} // namespace
