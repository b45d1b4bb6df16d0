// The port list: device names through the device-information calls, and
// the USB serial converters from the system's list.
#include "platform/com/registry.h"
#include "platform/serial/portmap.h"
#include "platform/serial/registryports.h"
#include "platform/serial/pseudoterminal.h"
#include "platform/serial/scriptedportenumerator.h"
#include "platform/serial/setupapi.h"
#include "platform/serial/systemportenumerator.h"

#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The walk the communication DTM makes: ask with an empty buffer, grow the
// buffer while it is too small, collect the text.
std::vector<std::wstring> CollectFriendlyNames(DWORD& lastError)
{
    std::vector<std::wstring> names;
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    EXPECT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA info{};
    // The size field has to be filled in before the structure is passed to the enumeration call,
    // which uses it to tell the structure's version.
    info.cbSize = sizeof info;
    // The index runs until the call returns false. At the end of the set that leaves
    // ERROR_NO_MORE_ITEMS as the last error, which the callers check.
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        DWORD type = 0, size = 0;
        // With no buffer the call is expected to fail and report the size needed. Success would
        // mean there is no text to fetch, so the device is skipped.
        if (SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_FRIENDLYNAME, &type, nullptr, 0, &size))
            continue;
        std::vector<BYTE> buffer;
        // The condition reads the error of the probe above on the first pass and of the failed
        // fetch after that, so no other call that sets the last error may come in between.
        while (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            // Twice the reported size leaves room to spare, and the zero fill keeps the text
            // terminated when it is read back as a wide string.
            buffer.assign(size * 2, 0);
            if (SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_FRIENDLYNAME, &type, buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), &size))
                break;
        }
        // The buffer is still empty when the probe failed for another reason than its size, as for
        // a device without a name.
        if (!buffer.empty())
            names.emplace_back(reinterpret_cast<const wchar_t*>(buffer.data()));
    }
    // Taken before the set is destroyed, since the calls below may overwrite it.
    lastError = GetLastError();
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // The first call ended the handle, so a second one must be refused.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
    return names;
}

TEST(PortList, DeviceNamesComeFromTheEnumeratorInUse)
{
    auto scripted = std::make_shared<platform::ScriptedPortEnumerator>();
    // The empty name sits in the middle to show that the walk goes on past it: three devices, two
    // names.
    scripted->SetFriendlyNames({L"USB Serial Port (COM5)", L"", L"Communications Port (COM1)"});
    platform::SetPortEnumerator(scripted);
    DWORD last = 0;
    EXPECT_EQ(CollectFriendlyNames(last),
              (std::vector<std::wstring>{L"USB Serial Port (COM5)", L"Communications Port (COM1)"}));
    EXPECT_EQ(last, static_cast<DWORD>(ERROR_NO_MORE_ITEMS));

    // With no devices the first enumeration call, at index 0, already ends the walk.
    scripted->SetFriendlyNames({});
    EXPECT_TRUE(CollectFriendlyNames(last).empty());
    EXPECT_EQ(last, static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    platform::SetPortEnumerator(nullptr);
}

TEST(PortList, TheSystemListsTheMappedPortsThatExist)
{
    platform::PseudoTerminal a, b;
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    platform::MapComPort(61, a.Path());
    platform::MapComPort(62, b.Path(), L"Zel USB Power Cable");
    // The path leads nowhere, so this mapping must not show up in the list.
    platform::MapComPort(63, "/dev/pts/does-not-exist");
    platform::serial::SystemPortEnumerator system;
    auto names = system.FriendlyNames();
    // The names are already collected, so the mappings can go before the checks.
    for (unsigned n : {61u, 62u, 63u})
        platform::UnmapComPort(n);
    // Exactly one match is asked for, so a port listed twice fails as well as a missing one.
    auto has = [&](const std::wstring& name) { return std::count(names.begin(), names.end(), name) == 1; };
    EXPECT_TRUE(has(L"Virtual Serial Port (COM61)"));
    EXPECT_TRUE(has(L"Zel USB Power Cable (COM62)"));
    for (const auto& n : names)
        EXPECT_EQ(n.find(L"(COM63)"), std::wstring::npos) << "an absent port is not listed";
}

TEST(PortList, UsbSerialConvertersComeFromTheSystemsList)
{
    // Whatever this machine has: each converter is described, and its COM
    // number is one of the port map's or none.
    platform::serial::SystemPortEnumerator system;
    auto mapped = platform::MappedComPorts();
    for (const auto& d : system.UsbSerialDevices()) {
        EXPECT_FALSE(d.description.empty());
        EXPECT_TRUE(d.comPort == 0 || std::count(mapped.begin(), mapped.end(), d.comPort) == 1) << d.comPort;
    }
    // A path the system does not list is no device of its own.
    EXPECT_EQ(platform::serial::SystemPortEnumerator::DescriptionOf("/dev/null-port"), L"Virtual Serial Port");
}

} // namespace

TEST(PortMap, TheRegistryKeyNamesPortsWhenNothingOverridesIt)
{
    zeltest::TempRoot root;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ZelDTM\\SerialPorts", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t path[] = L"/dev/ttyZEL71";
    // The size is in bytes and includes the terminator; it holds because path is an array, not a
    // pointer.
    ASSERT_EQ(RegSetValueExW(key, L"COM71", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path), ERROR_SUCCESS);
    // A value name without a number after COM, which the list at the end must leave out.
    ASSERT_EQ(RegSetValueExW(key, L"COMX", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path), ERROR_SUCCESS);
    RegCloseKey(key);

    EXPECT_EQ(platform::ResolveComPort(71).value_or(""), "/dev/ttyZEL71");
    // A mapping made in the process wins over the key while it stands.
    platform::MapComPort(71, "/dev/ttyOVERRIDE");
    EXPECT_EQ(platform::ResolveComPort(71).value_or(""), "/dev/ttyOVERRIDE");
    platform::UnmapComPort(71);
    // With the override gone, the key's two values give one port: COM71 counts and COMX does not.
    auto ports = platform::serial::RegistryComPorts();
    EXPECT_EQ(ports, std::vector<unsigned>{71});
}
