#include "platform/serial/registryports.h"

#include "platform/com/bstr.h"
#include "platform/com/registry.h"

namespace platform::serial {
namespace {

constexpr const wchar_t* kPortKey = L"SOFTWARE\\ZelDTM\\SerialPorts";

// "COM<n>" with n from 1 to 256, else 0.
unsigned PortNumberOfValueName(const std::wstring& name)
{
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
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPortKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring name = L"COM" + std::to_wstring(n);
    wchar_t buffer[1024];
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    DWORD type = 0;
    LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    buffer[size / sizeof(wchar_t)] = 0;
    std::string path = platform::ToUtf8(buffer);
    if (path.empty())
        return std::nullopt;
    return path;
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

} // namespace platform::serial
