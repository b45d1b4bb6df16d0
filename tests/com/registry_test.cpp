// The file-backed registry: values and keys, the merged HKEY_CLASSES_ROOT,
// persistence across processes, concurrent writers and a damaged file.
#include "platform/base/text.h"
#include "platform/com/registry.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

class Registry : public zeltest::TempRootTest {
protected:
    std::filesystem::path File() const { return root.Path() / "registry" / "registry.txt"; }

    HKEY Create(HKEY parent, const wchar_t* sub)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(parent, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
        return key;
    }
    static LONG SetText(HKEY key, const wchar_t* name, const std::wstring& text)
    {
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    static std::wstring Text(HKEY root, const std::wstring& sub, const std::wstring& name = L"")
    {
        std::wstring text;
        return platform::ReadRegistryText(root, sub, name, text) ? text : L"<missing>";
    }
    // Runs the helper program with the inherited root folder.
    static int Helper(const std::string& arguments)
    {
        std::string command = (zeltest::ProgramFolder() / "reghelper").string() + " " + arguments;
        int status = std::system(command.c_str());
        return status == 0 ? 0 : 1;
    }
};

TEST_F(Registry, ValuesKeepTypeAndSizes)
{
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Zel\\Values");
    ASSERT_EQ(SetText(key, nullptr, L"default"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, L"Odd=Name%\n[x]", L"line one\nline two 100%"), ERROR_SUCCESS);
    DWORD number = 0xDEADBEEF;
    ASSERT_EQ(RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number)), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(key, L"odd=name%\n[X]", nullptr, &type, nullptr, &size), ERROR_SUCCESS); // names ignore case
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, (std::wcslen(L"line one\nline two 100%") + 1) * sizeof(wchar_t));
    wchar_t small[4];
    DWORD smallSize = sizeof(small);
    EXPECT_EQ(RegQueryValueExW(key, L"Odd=Name%\n[x]", nullptr, nullptr, reinterpret_cast<LPBYTE>(small), &smallSize), ERROR_MORE_DATA);
    EXPECT_EQ(smallSize, size);
    DWORD read = 0, readSize = sizeof(read);
    ASSERT_EQ(RegQueryValueExW(key, L"Number", nullptr, &type, reinterpret_cast<LPBYTE>(&read), &readSize), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(read, 0xDEADBEEFu);
    EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);

    // Enumeration lists values by name, ignoring case.
    std::vector<std::wstring> names;
    wchar_t name[64];
    for (DWORD i = 0;; ++i) {
        DWORD cch = 64;
        if (RegEnumValueW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, cch);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"", L"Number", L"Odd=Name%\n[x]"}));
    RegCloseKey(key);

    // Everything comes back from the file in another process.
    EXPECT_EQ(Helper("check Software\\\\Zel\\\\Values '' default"), 0);
    EXPECT_EQ(Helper("check Software\\\\Zel\\\\Values Odd=Name% wrong"), 1);
}

TEST_F(Registry, KeysDeleteAsTheSystemDoes)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, L"Software\\Tree\\A\\B");
    RegCloseKey(key);
    HKEY tree = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tree", 0, KEY_READ, &tree), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(tree, L"A"), ERROR_ACCESS_DENIED); // still has B
    EXPECT_EQ(RegDeleteKeyW(tree, L"A\\B"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(tree, L"A"), ERROR_SUCCESS);
    RegCloseKey(Create(tree, L"C\\D"));
    EXPECT_EQ(RegDeleteTreeW(tree, nullptr), ERROR_SUCCESS); // what is below, not the key
    wchar_t name[16];
    DWORD cch = 16;
    EXPECT_EQ(RegEnumKeyExW(tree, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(SHDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Tree"), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(tree, L"x", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t)), ERROR_KEY_DELETED);
    RegCloseKey(tree);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tree", 0, KEY_READ, &tree), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ClassesRootMergesUserOverMachine)
{
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Shared\\FromMachine"));
    HKEY machine = Create(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Shared");
    SetText(machine, nullptr, L"machine");
    SetText(machine, L"OnlyMachine", L"m");
    RegCloseKey(machine);
    HKEY user = Create(HKEY_CURRENT_USER, L"Software\\Classes\\Shared");
    SetText(user, nullptr, L"user");
    RegCloseKey(Create(user, L"FromUser"));
    RegCloseKey(user);

    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, L"Shared"), L"user");
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, L"Shared", L"OnlyMachine"), L"m");
    HKEY shared = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Shared", 0, KEY_READ, &shared), ERROR_SUCCESS);
    std::vector<std::wstring> names;
    wchar_t name[32];
    for (DWORD i = 0;; ++i) {
        DWORD cch = 32;
        if (RegEnumKeyExW(shared, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"FromMachine", L"FromUser"}));
    RegCloseKey(shared);

    // New keys go machine-wide, unless their parent exists only per user.
    RegCloseKey(Create(HKEY_CLASSES_ROOT, L"NewClass"));
    RegCloseKey(Create(HKEY_CLASSES_ROOT, L"Shared\\FromUser\\Deeper"));
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, L"Software\\Classes\\NewClass"), L"<missing>"); // exists, no default
    HKEY probe = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\NewClass", 0, KEY_READ, &probe), ERROR_SUCCESS);
    RegCloseKey(probe);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\Shared\\FromUser\\Deeper", 0, KEY_READ, &probe), ERROR_SUCCESS);
    RegCloseKey(probe);
    // Deleting through the merged view removes both.
    EXPECT_EQ(SHDeleteKeyW(HKEY_CLASSES_ROOT, L"Shared"), ERROR_SUCCESS);
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Shared"), L"<missing>");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, L"Software\\Classes\\Shared"), L"<missing>");
}

TEST_F(Registry, ChangesOfOtherProcessesAreSeenAndNoneIsLost)
{
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Shared");
    SetText(key, L"Mine", L"1");
    ASSERT_EQ(Helper("set Software\\\\Shared Theirs 2"), 0);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, L"Software\\Shared", L"Theirs"), L"2");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, L"Software\\Shared", L"Mine"), L"1");
    RegCloseKey(key);

    // Two writers at once, each replacing the file 40 times. ('(' is a
    // character: gcc 12 at -O3 reports a false -Wrestrict for a one-letter
    // literal joined in front of a string, GCC bug 105329.)
    ASSERT_EQ(std::system(('(' + (zeltest::ProgramFolder() / "reghelper").string() + " burst Software\\\\Burst a 40 & " +
                           (zeltest::ProgramFolder() / "reghelper").string() + " burst Software\\\\Burst b 40 & wait)")
                              .c_str()),
              0);
    HKEY burst = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Burst", 0, KEY_READ, &burst), ERROR_SUCCESS);
    DWORD count = 0;
    wchar_t name[16];
    for (;; ++count) {
        DWORD cch = 16;
        if (RegEnumValueW(burst, count, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
    }
    EXPECT_EQ(count, 80u);
    RegCloseKey(burst);
}

TEST_F(Registry, DamagedFileFailsCallsAndIsKept)
{
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, L"Software\\Kept"));
    std::string damaged = zeltest::ReadFile(File()) + "[HKEY_LOCAL_MACHINE\\Software\\Kept]\nbroken line without equals\n";
    zeltest::WriteFile(File(), damaged);

    testing::internal::CaptureStderr();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kept", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_REGISTRY_CORRUPT);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("registry.txt is damaged (line "), std::string::npos) << log;
    EXPECT_EQ(log.find("damaged", log.find("damaged") + 1), std::string::npos) << "reported once: " << log;
    EXPECT_EQ(zeltest::ReadFile(File()), damaged);

    // Repaired by hand, it works again.
    zeltest::WriteFile(File(), damaged.substr(0, damaged.find("broken")));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kept", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Links planted at the registry's files: at its temporary file (named after
// the writer's process) the write goes on in a file of its own, at its
// lock file the write is refused; neither link's target changes, and a
// dangling link's target is never made.
TEST_F(Registry, LinksPlantedAtItsFilesAreNeverWrittenThrough)
{
    namespace fs = std::filesystem;
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Zel\\Links");
    const fs::path folder = root.Path() / "registry";
    const fs::path target = root.Path() / "precious.txt";
    const fs::path dangling = root.Path() / "absent.txt";
    const std::string precious(50000, 'p');
    const struct {
        const char* name;
        bool writes;
    } plants[] = {{"registry.txt.tmp.", true}, {"registry.lock", false}};
    for (const auto& plant : plants) {
        const std::string name = plant.name + std::string(plant.writes ? std::to_string(::getpid()) : "");
        for (const fs::path& to : {target, dangling}) {
            SCOPED_TRACE(name + " -> " + to.filename().string());
            zeltest::WriteFile(target, precious);
            fs::remove(dangling);
            fs::remove(folder / name);
            fs::create_symlink(to, folder / name);
            testing::internal::CaptureStderr();
            const LONG result = SetText(key, L"value", L"through " + platform::FromUtf8(name));
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(zeltest::ReadFile(target), precious);
            EXPECT_FALSE(fs::exists(dangling));
            if (plant.writes) {
                EXPECT_EQ(result, ERROR_SUCCESS) << said;
                EXPECT_EQ(Text(HKEY_CURRENT_USER, L"Software\\Zel\\Links", L"value"), L"through " + platform::FromUtf8(name));
                EXPECT_FALSE(fs::exists(fs::symlink_status(folder / name)));
            } else {
                EXPECT_EQ(result, ERROR_CANTWRITE);
                EXPECT_NE(said.find("registry.lock: The file is a symbolic link; the system refuses to follow it."), std::string::npos)
                    << said;
            }
        }
        fs::remove(folder / name);
    }
    RegCloseKey(key);
}

TEST_F(Registry, BatchWritesAllOrNothing)
{
    {
        platform::RegistryBatch batch;
        RegCloseKey(Create(HKEY_LOCAL_MACHINE, L"Software\\Dropped"));
        EXPECT_FALSE(std::filesystem::exists(File())); // nothing written yet
    }
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Dropped", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    {
        platform::RegistryBatch batch;
        RegCloseKey(Create(HKEY_LOCAL_MACHINE, L"Software\\Kept\\One"));
        RegCloseKey(Create(HKEY_LOCAL_MACHINE, L"Software\\Kept\\Two"));
        EXPECT_EQ(batch.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(Helper("check Software\\\\Nothing x y"), 1);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kept\\Two", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

} // namespace
