/*
 * Maps COM numbers to device paths through string values of one machine-wide key. Lookups read a
 * single value or list the value names that are COM numbers. A change goes through
 * WithRegistryLocked, whose batch is open while the caller's function reads the map and calls
 * KeepRegistryComPort, and is committed only if that function agrees.
 */
#include "platform/serial/registryports.h"

#include "platform/com/bstr.h"
#include "platform/com/registry.h"

namespace platform::serial {
namespace {

constexpr const wchar_t* kPortKey = L"SOFTWARE\\ZelDTM\\SerialPorts";

// "COM<n>" with n from 1 to 256, else 0.
unsigned PortNumberOfValueName(const std::wstring& name)
{
    // Four to six characters leave one to three digits, so n stays below 1000: "COM12" gives 1,
    // then 1 * 10 + 2 = 12, while "COM999" falls to the range check.
    if (name.size() < 4 || name.size() > 6 || (name.compare(0, 3, L"COM") != 0))
        return 0;
    unsigned n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < L'0' || name[i] > L'9')
            return 0;
        n = n * 10 + static_cast<unsigned>(name[i] - L'0');
    }
    return n >= 1 && n <= 256 ? n : 0;
}

} // namespace

std::optional<std::string> RegistryComPort(unsigned n)
{
    std::wstring text;
    if (!ReadRegistryText(HKEY_LOCAL_MACHINE, kPortKey, L"COM" + std::to_wstring(n), text) || text.empty())
        return std::nullopt;
    return platform::ToUtf8(text);
}

std::vector<unsigned> RegistryComPorts()
{
    std::vector<unsigned> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPortKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        wchar_t name[64];
        DWORD length = 64;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (unsigned n = PortNumberOfValueName(std::wstring(name, length)))
            ports.push_back(n);
    }
    RegCloseKey(key);
    return ports;
}

bool WithRegistryLocked(const std::function<bool()>& fn, std::wstring& error)
{
    RegistryBatch batch;
    // The order matters: fn runs only under a sound batch, and a no from it skips Commit.
    if (batch.Status() != ERROR_SUCCESS || !fn() || batch.Commit() != ERROR_SUCCESS) {
        // A text fn has set wins over the general ones.
        if (error.empty())
            error = RegistryTrouble();
        if (error.empty())
            error = L"the registry cannot be written";
        return false;
    }
    return true;
}

bool KeepRegistryComPort(unsigned n, const std::string& devicePath)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPortKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring name = L"COM" + std::to_wstring(n);
    const std::wstring path = platform::FromUtf8(devicePath);
    // The size counts the terminator: "/dev/ttyUSB0" is stored as 13 characters.
    const LSTATUS status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                          static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

} // namespace platform::serial
