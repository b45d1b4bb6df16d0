// A second process for the registry tests: reads and writes the registry of
// the root folder it inherits.
//   reghelper check <HKCU subkey> <value name> <text>   exit 0 when equal
//   reghelper set <HKCU subkey> <value name> <text>
//   reghelper burst <HKCU subkey> <prefix> <count>      one value per write
#include "platform/base/text.h"
#include "platform/com/registry.h"

#include <cstdlib>
#include <string>

namespace {

bool Set(const std::wstring& subKey, const std::wstring& name, const std::wstring& text)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG r = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    std::string command = argv[1];
    std::wstring subKey = platform::FromUtf8(argv[2]);
    std::wstring a = platform::FromUtf8(argv[3]);
    std::wstring b = platform::FromUtf8(argv[4]);
    if (command == "check") {
        std::wstring text;
        return platform::ReadRegistryText(HKEY_CURRENT_USER, subKey, a, text) && text == b ? 0 : 1;
    }
    if (command == "set")
        return Set(subKey, a, b) ? 0 : 1;
    if (command == "burst") {
        int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i)
            if (!Set(subKey, a + std::to_wstring(i), L"v"))
                return 1;
        return 0;
    }
    return 2;
}
