// The file-backed registry: values and keys, the merged HKEY_CLASSES_ROOT,
// persistence across processes, concurrent writers and a damaged file.
#include "platform/base/text.h"
#include "platform/com/registry.h"
#include "tests/support/grownfile.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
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

// A file that is no registry of this system, damaged or larger than a
// registry can be: every call fails, one line says what is wrong with it
// (and the program's last line can say the same), and the file is kept as
// it is. A huge file is refused by its size, never read into memory.
TEST_F(Registry, DamagedFileFailsCallsAndIsKept)
{
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, L"Software\\Kept"));
    const std::string sound = zeltest::ReadFile(File());
    const std::string path = File().string();
    const struct {
        const char* what;
        std::string content;
        std::uintmax_t size; // sparse beyond the content
        std::string trouble;
    } cases[] = {
        {"a broken line", sound + "[HKEY_LOCAL_MACHINE\\Software\\Kept]\nbroken line without equals\n", 0,
         "the registry file " + path + " is damaged (line "},
        {"100 MB", sound, 100ull << 20, "the registry file " + path + " is larger than 128 KB, more than a registry holds"},
        // Sound, but more than the classes of one build.
        {"256 KB of keys", zeltest::GrownTo(sound, "", "[HKEY_LOCAL_MACHINE\\Software\\Pad#]\n@=sz:x\n", 256u << 10), 0,
         "the registry file " + path + " is larger than 128 KB, more than a registry holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zeltest::WriteFile(File(), c.content);
        if (c.size)
            std::filesystem::resize_file(File(), c.size);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        testing::internal::CaptureStderr();
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kept", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_REGISTRY_CORRUPT);
        const std::string trouble = platform::ToUtf8(platform::RegistryTrouble());
        std::string log = testing::internal::GetCapturedStderr();
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        EXPECT_EQ(trouble.rfind(c.trouble, 0), 0u) << trouble;
        EXPECT_EQ(trouble.find('\n'), std::string::npos) << trouble;
        EXPECT_NE(log.find("zeldtm: " + trouble + "; registry calls fail until it is repaired or removed"), std::string::npos) << log;
        EXPECT_EQ(log.find(c.trouble, log.find(c.trouble) + 1), std::string::npos) << "reported once: " << log;
        // Not read into memory (the peak grows by far less than the file).
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "kB";
        if (c.size)
            EXPECT_EQ(std::filesystem::file_size(File()), c.size);
        else
            EXPECT_EQ(zeltest::ReadFile(File()), c.content);

        // Repaired by hand, it works again.
        zeltest::WriteFile(File(), sound);
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kept", 0, KEY_READ, &key), ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(platform::RegistryTrouble(), L"");
    }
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

    // A hard link in place of its file is replaced by a new file, of its lock
    // refused (a lock file is written in place); a FIFO in place of either is
    // refused at once, never waited on. The other name keeps its bytes.
    const std::string kept = zeltest::ReadFile(folder / "registry.txt");
    const struct {
        const char* name;
        bool fifo;
        LONG result;
        std::string said;
    } others[] = {
        {"registry.txt", false, ERROR_SUCCESS, ""},
        {"registry.lock", false, ERROR_CANTWRITE, "registry.lock: The file has another name (a hard link); the system refuses to change it in place."},
        {"registry.txt", true, ERROR_CANTREAD, "registry.txt cannot be read: The file is a FIFO (a named pipe); the system reads and writes only regular files."},
        {"registry.lock", true, ERROR_CANTWRITE, "registry.lock: The file is a FIFO (a named pipe); the system reads and writes only regular files."},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(std::string(other.name) + (other.fifo ? " (FIFO)" : " (hard link)"));
        const std::string before = other.name == std::string("registry.txt") ? kept : "";
        zeltest::WriteFile(target, before);
        fs::remove(folder / other.name);
        if (other.fifo)
            ASSERT_EQ(::mkfifo((folder / other.name).c_str(), 0600), 0);
        else
            fs::create_hard_link(target, folder / other.name);
        testing::internal::CaptureStderr();
        const LONG result = SetText(key, L"value", L"beside " + platform::FromUtf8(other.name));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, other.result) << said;
        EXPECT_NE(said.find(other.said), std::string::npos) << said;
        EXPECT_EQ(zeltest::ReadFile(target), before);
        if (other.fifo) {
            EXPECT_TRUE(fs::is_fifo(folder / other.name));
        } else if (result == ERROR_SUCCESS) {
            EXPECT_EQ(Text(HKEY_CURRENT_USER, L"Software\\Zel\\Links", L"value"), L"beside registry.txt");
            EXPECT_EQ(fs::hard_link_count(folder / other.name), 1u);
        }
        fs::remove(folder / other.name);
        zeltest::WriteFile(folder / "registry.txt", kept);
    }
    RegCloseKey(key);
}

// A registry folder that cannot be made (its root lies behind a link to a
// folder that is gone): a write fails naming the folder and why, not the
// lock file inside it as a path not found.
TEST_F(Registry, AFolderItCannotMakeIsNamedWithWhy)
{
    const std::filesystem::path gone = root.Path() / "gone";
    std::filesystem::create_directory_symlink(root.Path() / "nowhere", gone);
    const std::string kept = std::getenv("ZELDTM_ROOT");
    ::setenv("ZELDTM_ROOT", (gone / "root").c_str(), 1);
    HKEY key = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Zel\\Made", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_CANTWRITE);
    testing::internal::GetCapturedStderr();
    const std::string trouble = platform::ToUtf8(platform::RegistryTrouble());
    ::setenv("ZELDTM_ROOT", kept.c_str(), 1);
    EXPECT_EQ(trouble.rfind("the registry cannot be written: cannot make the folder " + (gone / "root").string() + ": ", 0), 0u) << trouble;
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "nowhere"));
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
