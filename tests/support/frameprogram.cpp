/*
 * Runs the build's fdtframe program as a child process, prepares the registry it needs and picks
 * lines out of what it printed. RegisterServers fills the registry folder of the test's root,
 * either from a copy kept under a key of the build's files or by running the register command and
 * then keeping its result. Run and RegisterServers both clear the output text first, so the
 * searches see the latest call alone.
 */
#include "tests/support/frameprogram.h"

#include "platform/base/process.h"
#include "platform/serial/portmap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

namespace zeltest {

std::string PortName(const std::string& devicePath)
{
    std::string device;
    bool kept = false;
    std::wstring error;
    return "COM" + std::to_string(platform::KeepComPort(devicePath, device, kept, error));
}

std::string FrameProgram::Bin()
{
    const char* bin = std::getenv("ZELDTM_BIN");
    return bin ? bin : ".";
}

bool FrameProgram::ServersBuilt()
{
    for (const char* server : {"ZelCommDTM_Device.so", "ZelModbusDTM_Sensor.so"})
        if (!std::filesystem::exists(Bin() + "/" + server))
            return false;
    return true;
}

int FrameProgram::Run(std::vector<std::string> arguments, int timeoutMs)
{
    // The vector is taken by value, so putting the program's path in front leaves the caller's
    // arguments as they were.
    arguments.insert(arguments.begin(), Bin() + "/fdtframe");
    output.clear();
    return platform::RunProcess(arguments, timeoutMs, &output);
}

namespace {

namespace fs = std::filesystem;

// Names the build's programs and servers as they are now: their paths,
// sizes and times of change.
std::string BuildKey()
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(FrameProgram::Bin())) {
        const fs::path& file = entry.path();
        if (file.extension() != ".so" && file.filename() != "fdtframe")
            continue;
        std::error_code error;
        const auto changed = fs::last_write_time(file, error).time_since_epoch().count();
        files.push_back(file.string() + ' ' + std::to_string(entry.file_size(error)) + ' ' + std::to_string(changed) + '\n');
    }
    // The order of a folder's entries is not fixed; the key must be.
    std::sort(files.begin(), files.end());
    std::string all;
    for (const std::string& line : files)
        all += line;
    // Room for sixteen hex digits and the closing null: a hash of 0x2a becomes 000000000000002a.
    char key[17];
    std::snprintf(key, sizeof key, "%016zx", std::hash<std::string>{}(all));
    return key;
}

} // namespace

bool RegisterServers(std::string& output)
{
    const char* rootVariable = std::getenv("ZELDTM_ROOT");
    if (!rootVariable)
        return false;
    const fs::path root = rootVariable;
    output.clear();
    const fs::path kept = fs::path(FrameProgram::Bin()) / ".." / "test-registries" / BuildKey();
    std::error_code error;
    // The registry folder as register left it (its lock file too).
    if (fs::exists(kept / "registry.txt")) {
        // No overwrite option is given, so a file already in this root's registry makes the copy
        // fail and the call return false.
        fs::copy(kept, root / "registry", fs::copy_options::recursive, error);
        return !error;
    }
    // An exit code of 0 is not enough: the output must also name both servers as registered.
    if (platform::RunProcess({FrameProgram::Bin() + "/fdtframe", "register"}, kHangMs, &output) != 0 ||
        output.find("registered ZelCommDTM_Device.so") == std::string::npos ||
        output.find("registered ZelModbusDTM_Sensor.so") == std::string::npos)
        return false;
    // Kept whole or not at all: made aside under this root's unique name,
    // then renamed into place; when another test was first, its stays.
    const fs::path aside = kept.parent_path() / ("new-" + root.filename().string());
    fs::create_directories(aside.parent_path(), error);
    fs::remove_all(aside, error);
    fs::copy(root / "registry", aside, fs::copy_options::recursive, error);
    if (!error)
        fs::rename(aside, kept, error);
    // After a rename this finds nothing to remove; after a failed copy or a lost race it clears
    // the leftover folder. The result is true either way, since this root is registered already
    // and only the copy for later tests is missing.
    fs::remove_all(aside, error);
    return true;
}

std::string LineWith(const std::string& output, const std::string& text)
{
    auto at = output.find(text);
    if (at == std::string::npos)
        return {};
    // In "a\nbc\n" the text "c" is found at 3, the line feed before it at 1, so the line starts at
    // 2 and is "bc". With no line feed after it, the length is too large and substr stops at the
    // end.
    auto start = output.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    return output.substr(start, output.find('\n', at) - start);
}

std::string FailureIn(const std::string& output)
{
    auto start = output.find("fdtframe: ");
    return start == std::string::npos ? "" : output.substr(start);
}

std::string LastLine(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    // "a\nb\n\n" is cut to "a\nb" and gives "b". Without a line feed rfind returns npos, and npos
    // + 1 wraps to 0, which keeps the whole text.
    return text.substr(text.rfind('\n') + 1);
}

} // namespace zeltest
