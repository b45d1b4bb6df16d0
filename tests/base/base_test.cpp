// Paths, files and folders, code pages and error texts of the platform's
// base layer (its modules are in modules_test.cpp).
#include "platform/base/console.h"
#include "platform/base/errors.h"
#include "platform/base/fieldline.h"
#include "platform/base/fileaccess.h"
#include "platform/base/filereplacement.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/regularfile.h"
#include "platform/base/showntext.h"
#include "platform/base/text.h"
#include "platform/base/version.h"
#include "platform/base/xmltext.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

// Path mapping -----------------------------------------------------------------

TEST(Paths, WindowsNamesMapBelowTheRoot)
{
    zeltest::TempRoot root;
    std::string r = root.Path().string();
    struct Case {
        const wchar_t* name;
        std::string expected;
    };
    const Case cases[] = {
        {L"C:\\Talvoren\\Settings\\TalvorenSettings.xml", r + "/drive_c/Talvoren/Settings/TalvorenSettings.xml"},
        {L"d:/Firmware/x.hex", r + "/drive_d/Firmware/x.hex"},
        {L"\\Talvoren\\talvoren.xml", r + "/drive_c/Talvoren/talvoren.xml"},
        {L"\\\\?\\C:\\Talvoren\\a", r + "/drive_c/Talvoren/a"},
        {L"/usr/share/file.txt", "/usr/share/file.txt"},
        {L"/opt/bin/Resources\\Lang.xml", "/opt/bin/Resources/Lang.xml"},
        // Relative names are the current folder's, as the system takes
        // them, never the modules' (where a folder a person names would put
        // files among the libraries).
        {L"Resources\\LanguageListDevice.xml", "Resources/LanguageListDevice.xml"},
        {L".\\log.txt", "./log.txt"},
        {L"\\\\.\\COM3", ""},
        {L"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::MapPath(c.name), c.expected) << platform::ToUtf8(c.name);
    EXPECT_TRUE(std::filesystem::is_directory(root.Path() / "drive_c"));
}

// ".." in a drive path stops at the drive's root, at any depth and in either
// separator, so no drive path leads out of the root; "." goes. A POSIX or
// relative path is the person's, taken as given.
TEST(Paths, ParentFoldersStopAtTheDrivesRoot)
{
    zeltest::TempRoot root;
    const std::string c = root.Path().string() + "/drive_c/";
    const struct {
        const wchar_t* name;
        std::string expected;
    } cases[] = {
        {L"C:\\..\\outside", c + "outside"},
        {L"C:\\..\\..\\..\\outside\\Trace.txt", c + "outside/Trace.txt"},
        {L"C:\\Talvoren\\..\\..\\x", c + "x"},
        {L"C:\\Talvoren\\Settings\\..\\..\\..\\..\\x", c + "x"},
        {L"C:\\a\\b\\..\\c\\..\\..\\d", c + "d"},
        {L"c:/a/../../b", c + "b"},
        {L"C:/a\\..\\/..//b\\", c + "b/"},
        {L"d:\\..\\Firmware\\x.hex", root.Path().string() + "/drive_d/Firmware/x.hex"},
        {L"Z:..\\x", root.Path().string() + "/drive_z/x"},
        {L"\\..\\..\\x", c + "x"},
        {L"\\\\?\\C:\\..\\x", c + "x"},
        {L"C:\\.\\a\\.\\.\\b", c + "a/b"},
        {L"C:\\a\\..", c},
        {L"C:\\..", c},
        {L"C:", c},
        {L"C:\\a..b\\..x\\x..", c + "a..b/..x/x.."},
        {L"/x/../y", "/x/../y"},
        {L"..\\x", "../x"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(platform::MapPath(k.name), k.expected) << platform::ToUtf8(k.name);
}

// A folder a person types for the system to write into is a drive path:
// the blanks around it go (blanks alone are no folder: the caller's
// default), and a name without a drive is below drive C's root, never the
// current folder's; so every one of them maps below the root.
TEST(Paths, TypedFoldersAreDrivePaths)
{
    zeltest::TempRoot root;
    const struct {
        const wchar_t* typed;
        std::wstring folder;
    } cases[] = {
        {L"C:\\Data\\Trace", L"C:\\Data\\Trace"},
        {L"  d:/Data/ \t", L"D:\\Data"},
        {L"   ", L""},
        {L"", L""},
        {L"traces", L"C:\\traces"},
        {L" .\\traces\\a\\", L"C:\\traces\\a"},
        {L"..\\..\\traces", L"C:\\traces"},
        {L"\\traces", L"C:\\traces"},
        {L"/tmp/traces", L"C:\\tmp\\traces"},
        {L"C:\\..\\..\\outside", L"C:\\outside"},
        {L".", L"C:\\"},
        {L"C:", L"C:\\"},
        {L"\\\\server\\share", L"\\\\server\\share"},
    };
    for (const auto& c : cases) {
        const std::wstring folder = platform::TypedFolder(c.typed);
        EXPECT_EQ(folder, c.folder) << platform::ToUtf8(c.typed);
        if (folder.size() > 1 && folder[1] == L':') {
            EXPECT_EQ(platform::MapPath(folder).rfind(root.Path().string() + "/drive_", 0), 0u) << platform::ToUtf8(c.typed);
        }
    }
}

TEST(Paths, FullPathNamesAreNormalised)
{
    const std::wstring current = platform::FromUtf8(std::filesystem::current_path().string());
    struct Case {
        const wchar_t* name;
        std::wstring full;
        const wchar_t* filePart;
    };
    const Case cases[] = {
        {L"C:\\a\\..\\b\\.\\c.txt", L"C:\\b\\c.txt", L"c.txt"},
        {L"c:/Talvoren/", L"C:\\Talvoren\\", nullptr},
        {L"/x/y/../z.so", L"/x/z.so", L"z.so"},
        {L"reports\\..\\traces\\t.txt", current + L"/traces/t.txt", L"t.txt"},
    };
    for (const auto& c : cases) {
        wchar_t buffer[MAX_PATH];
        LPWSTR filePart = nullptr;
        DWORD n = GetFullPathNameW(c.name, MAX_PATH, buffer, &filePart);
        EXPECT_EQ(n, c.full.size());
        EXPECT_EQ(buffer, c.full);
        if (c.filePart)
            EXPECT_STREQ(filePart, c.filePart);
        else
            EXPECT_EQ(filePart, nullptr);
    }
    wchar_t small[4];
    EXPECT_EQ(GetFullPathNameW(L"C:\\abc", 4, small, nullptr), 7u); // the size needed, terminator included
}

// The bound of what a file holds follows from the name the system gives it,
// in either separator and any case; any other name is a document.
TEST(ReadBounds, AFileHasTheBoundOfItsKindByItsName)
{
    using platform::FileKind;
    const struct {
        const wchar_t* name;
        FileKind kind;
    } cases[] = {
        {L"C:\\Talvoren\\Settings\\TalvorenSettings.xml", FileKind::Settings},
        {L"/p/Project.XML", FileKind::ProjectIndex},
        {L"/p/DTM-2.dataset", FileKind::DataSet},
        {L"/r/registry/registry.txt", FileKind::Registry},
        {L"/bin/Resources\\languagelistcomm.xml", FileKind::LanguageList},
        {L"SensorList.xml", FileKind::ModuleDocument},
        {L"C:\\Talvoren\\talvoren.xml", FileKind::OperatorLevels},
        {L"Resources\\Talvoren.BMP", FileKind::Picture},
        {L"/bin/schemas/DTMParameterSchema.xml", FileKind::Document},
        {L"TalvorenSettings.xml.damaged-20240101-000000", FileKind::Document},
        {L"dataset", FileKind::Document},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::KindOfFile(c.name), c.kind) << platform::ToUtf8(c.name);
}

// Files -------------------------------------------------------------------------

class Files : public zeltest::TempRootTest {
protected:
    std::wstring dir = L"C:\\Data";
    void SetUp() override { ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr)); }
    std::filesystem::path Disk(const char* name) { return root.Path() / "drive_c" / "Data" / name; }
};

TEST_F(Files, DispositionsFollowTheSystem)
{
    struct Case {
        const char* what;
        DWORD creation;
        bool exists;
        bool opens;
        DWORD lastError;
        std::string contentAfter;
    };
    const Case cases[] = {
        {"create new, absent", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {"create new, present", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {"create always, present", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {"open existing, absent", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
        {"open existing, present", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {"open always, present", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {"open always, absent", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"truncate existing", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(Disk("f.bin"));
        if (c.exists)
            zeltest::WriteFile(Disk("f.bin"), "old");
        HANDLE h = CreateFileW(L"C:\\Data\\f.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.creation, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.what;
        EXPECT_EQ(GetLastError(), c.lastError) << c.what;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        if (c.opens || c.exists) {
            EXPECT_EQ(zeltest::ReadFile(Disk("f.bin")), c.contentAfter) << c.what;
        }
    }
    EXPECT_EQ(CreateFileW(L"C:\\Missing\\f.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(Files, ReadWriteSeekAndSize)
{
    HANDLE h = CreateFileW(L"C:\\Data\\rw.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(GetFileSize(h, nullptr), 10u);
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, sizeof(buf), &n, nullptr));
    EXPECT_EQ(n, 4u); // what is left, not what was asked for
    EXPECT_STREQ(buf, "6789");
    ASSERT_TRUE(ReadFile(h, buf, sizeof(buf), &n, nullptr));
    EXPECT_EQ(n, 0u); // end of file is success with 0 bytes
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    CloseHandle(h);
}

TEST_F(Files, SharingIsEnforcedInsideTheProcess)
{
    HANDLE writer = CreateFileW(L"C:\\Data\\log.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    HANDLE reader = CreateFileW(L"C:\\Data\\log.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    HANDLE second = CreateFileW(L"C:\\Data\\log.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // A refused CREATE_ALWAYS truncates nothing.
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(writer, "kept", 4, &n, nullptr));
    EXPECT_EQ(CreateFileW(L"C:\\Data\\log.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(zeltest::ReadFile(Disk("log.txt")), "kept");
    EXPECT_FALSE(DeleteFileW(L"C:\\Data\\log.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(reader);
    CloseHandle(writer);
    EXPECT_TRUE(DeleteFileW(L"C:\\Data\\log.txt"));
}

TEST_F(Files, FoldersAttributesAndMoves)
{
    EXPECT_EQ(GetFileAttributesW(L"C:\\Data"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(L"C:\\Data\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(CreateDirectoryW(L"C:\\Data", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryW(L"C:\\No\\Such", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    zeltest::WriteFile(Disk("a.txt"), "A");
    zeltest::WriteFile(Disk("b.txt"), "B");
    EXPECT_EQ(GetFileAttributesW(L"C:\\Data\\a.txt") & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_FALSE(MoveFileExW(L"C:\\Data\\a.txt", L"C:\\Data\\b.txt", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(zeltest::ReadFile(Disk("b.txt")), "B");
    EXPECT_TRUE(MoveFileExW(L"C:\\Data\\a.txt", L"C:\\Data\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(zeltest::ReadFile(Disk("b.txt")), "A");
    EXPECT_FALSE(std::filesystem::exists(Disk("a.txt")));

    EXPECT_FALSE(RemoveDirectoryW(L"C:\\Data"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_TRUE(DeleteFileW(L"C:\\Data\\b.txt"));
    EXPECT_TRUE(RemoveDirectoryW(L"C:\\Data"));
}

// A file of one value (a password file): read up to its bound, a pipe as
// it comes until its writer is done or input waits stop, anything else
// refused with the reason.
TEST_F(Files, SmallFilesAreReadWithinTheirBound)
{
    using platform::InputEnd;
    zeltest::WriteFile(Disk("four"), "1234");
    zeltest::WriteFile(Disk("five"), "12345");
    struct Case {
        std::string path;
        InputEnd end;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {Disk("four").string(), InputEnd::Read, "1234", ""},
        {Disk("five").string(), InputEnd::TooLong, "", ""},
        {Disk("missing").string(), InputEnd::Failed, "", "No such file or directory"},
        {root.Path().string(), InputEnd::Failed, "", "it is a folder"},
        {"/dev/null", InputEnd::Failed, "", "it is a device, not a file"},
    };
    std::string bytes, reason;
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ReadSmallFile(c.path, 4, bytes, reason), c.end) << c.path;
        EXPECT_EQ(bytes, c.bytes) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
    }

    const std::string pipe = Disk("pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(pipe) << "12"; });
    EXPECT_EQ(platform::ReadSmallFile(pipe, 4, bytes, reason), InputEnd::Read);
    EXPECT_EQ(bytes, "12");
    writer.join();
    // Nobody writes.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        platform::StopInputWaits();
    });
    EXPECT_EQ(platform::ReadSmallFile(pipe, 4, bytes, reason), InputEnd::Stopped);
    stopper.join();
    platform::ResumeInputWaits();
}

// Whatever way a file is opened to write, a link planted at its name, or in
// place of a folder below the root, is refused, and what it points to stays
// as it was (or absent); so is a hard link, whose other name keeps its
// bytes. Reads still follow links.
TEST_F(Files, NothingIsWrittenThroughAPlantedLink)
{
    namespace fs = std::filesystem;
    const fs::path elsewhere = root.Path() / "elsewhere";
    fs::create_directories(elsewhere / "folder");
    const fs::path target = elsewhere / "precious.txt";
    const fs::path dangling = elsewhere / "absent.txt";
    const fs::path inFolder = elsewhere / "folder" / "f.bin";
    const std::string precious(100000, 'p');
    struct Way {
        const char* what;
        std::function<bool(const std::wstring& name)> write;
        DWORD atName; // the error for a link at the name
        DWORD atHardLink; // and for a hard link (ERROR_SUCCESS: it writes nothing)
    };
    auto open = [](DWORD access, DWORD creation) {
        return [=](const std::wstring& name) {
            HANDLE h = CreateFileW(name.c_str(), access, FILE_SHARE_READ, nullptr, creation, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE)
                return false;
            DWORD n = 0;
            if (access & (GENERIC_WRITE | FILE_APPEND_DATA)) {
                EXPECT_TRUE(WriteFile(h, "written", 7, &n, nullptr));
            }
            CloseHandle(h);
            return true;
        };
    };
    const Way ways[] = {
        {"create always", open(GENERIC_WRITE, CREATE_ALWAYS), ERROR_STOPPED_ON_SYMLINK, ERROR_TOO_MANY_LINKS},
        {"open always", open(GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS), ERROR_STOPPED_ON_SYMLINK, ERROR_TOO_MANY_LINKS},
        {"append", open(FILE_APPEND_DATA, OPEN_ALWAYS), ERROR_STOPPED_ON_SYMLINK, ERROR_TOO_MANY_LINKS},
        {"open existing to write", open(GENERIC_WRITE, OPEN_EXISTING), ERROR_STOPPED_ON_SYMLINK, ERROR_TOO_MANY_LINKS},
        {"truncate existing", open(GENERIC_WRITE, TRUNCATE_EXISTING), ERROR_STOPPED_ON_SYMLINK, ERROR_TOO_MANY_LINKS},
        {"open always to read", open(GENERIC_READ, OPEN_ALWAYS), ERROR_STOPPED_ON_SYMLINK, ERROR_SUCCESS},
        {"create new", open(GENERIC_WRITE, CREATE_NEW), ERROR_FILE_EXISTS, ERROR_FILE_EXISTS},
        {"whole file", [](const std::wstring& name) { return platform::WriteWholeFile(platform::MapPath(name), "written", 7); },
         ERROR_STOPPED_ON_SYMLINK, ERROR_TOO_MANY_LINKS},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        fs::remove_all(Disk("Linked"));
        fs::remove(Disk("f.bin"));
        fs::remove(dangling);
        zeltest::WriteFile(target, precious);
        zeltest::WriteFile(inFolder, precious);

        fs::create_symlink(target, Disk("f.bin"));
        EXPECT_FALSE(way.write(L"C:\\Data\\f.bin"));
        EXPECT_EQ(GetLastError(), way.atName);
        EXPECT_EQ(zeltest::ReadFile(target), precious);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Disk("f.bin"))));

        fs::remove(Disk("f.bin"));
        fs::create_symlink(dangling, Disk("f.bin"));
        EXPECT_FALSE(way.write(L"C:\\Data\\f.bin"));
        EXPECT_FALSE(fs::exists(dangling));

        // A folder below the root that is a link (as a Logs folder could be).
        fs::create_directory_symlink(elsewhere / "folder", Disk("Linked"));
        EXPECT_FALSE(way.write(L"C:\\Data\\Linked\\f.bin"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANT_ACCESS_FILE));
        EXPECT_EQ(zeltest::ReadFile(inFolder), precious);

        // A hard link: the file has another name outside.
        fs::remove(Disk("f.bin"));
        fs::create_hard_link(target, Disk("f.bin"));
        EXPECT_EQ(way.write(L"C:\\Data\\f.bin"), way.atHardLink == ERROR_SUCCESS);
        if (way.atHardLink != ERROR_SUCCESS) {
            EXPECT_EQ(GetLastError(), way.atHardLink);
        }
        EXPECT_EQ(zeltest::ReadFile(target), precious);
    }
    EXPECT_FALSE(CreateDirectoryW(L"C:\\Data\\Linked\\Sub", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANT_ACCESS_FILE));
    EXPECT_FALSE(fs::exists(elsewhere / "folder" / "Sub"));
    // The refusal reads as its reason.
    EXPECT_EQ(platform::Win32MessageText(ERROR_STOPPED_ON_SYMLINK), L"The file is a symbolic link; the system refuses to follow it.");
    EXPECT_EQ(platform::Win32MessageText(ERROR_CANT_ACCESS_FILE),
              L"A folder on the path is a symbolic link; the system refuses to follow it.");
    EXPECT_EQ(platform::Win32MessageText(ERROR_TOO_MANY_LINKS),
              L"The file has another name (a hard link); the system refuses to change it in place.");

    // Reads follow a link, unless asked not to.
    fs::remove(Disk("f.bin"));
    fs::create_symlink(target, Disk("f.bin"));
    HANDLE reader = CreateFileW(L"C:\\Data\\f.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    EXPECT_EQ(CreateFileW(L"C:\\Data\\f.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_STOPPED_ON_SYMLINK));
    // Outside the root the folders are the owner's to link (only the name's
    // own link is refused); below it, where the system writes, files are
    // written as ever.
    const fs::path outside = fs::temp_directory_path() / ("zel-outside-" + root.Path().filename().string());
    fs::remove_all(outside);
    fs::create_directories(outside);
    fs::create_directory_symlink(elsewhere / "folder", outside / "linked");
    EXPECT_TRUE(platform::WriteWholeFile((outside / "linked" / "out.bin").string(), "out", 3));
    EXPECT_EQ(zeltest::ReadFile(elsewhere / "folder" / "out.bin"), "out");
    fs::remove_all(outside);
    EXPECT_TRUE(platform::WriteWholeFile(Disk("plain.bin").string(), "plain", 5));
    EXPECT_EQ(zeltest::ReadFile(Disk("plain.bin")), "plain");
}

// A delete, a rename and a folder removed or made take the same walk as a
// write: through a folder below the root that is a link they are refused,
// and what the link leads to stays as it was. A link at the name itself is
// what they act on, never what it points to.
TEST_F(Files, NoDeleteRenameOrFolderGoesThroughALink)
{
    namespace fs = std::filesystem;
    const fs::path elsewhere = root.Path() / "elsewhere";
    fs::create_directories(elsewhere / "folder" / "Sub");
    zeltest::WriteFile(elsewhere / "folder" / "f.bin", "precious");
    zeltest::WriteFile(elsewhere / "precious.txt", "precious");
    zeltest::WriteFile(Disk("own.bin"), "own");
    fs::create_directory_symlink(elsewhere / "folder", Disk("Linked"));
    const auto before = zeltest::FolderContent(elsewhere);
    const struct {
        const char* what;
        std::function<BOOL()> act;
    } throughFolder[] = {
        {"delete", [] { return DeleteFileW(L"C:\\Data\\Linked\\f.bin"); }},
        {"rename from", [] { return MoveFileExW(L"C:\\Data\\Linked\\f.bin", L"C:\\Data\\moved.bin", 0); }},
        {"rename over", [] { return MoveFileExW(L"C:\\Data\\own.bin", L"C:\\Data\\Linked\\f.bin", MOVEFILE_REPLACE_EXISTING); }},
        {"remove a folder", [] { return RemoveDirectoryW(L"C:\\Data\\Linked\\Sub"); }},
        {"make a folder", [] { return CreateDirectoryW(L"C:\\Data\\Linked\\New", nullptr); }},
    };
    for (const auto& way : throughFolder) {
        SCOPED_TRACE(way.what);
        EXPECT_FALSE(way.act());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANT_ACCESS_FILE));
        EXPECT_EQ(zeltest::FolderContent(elsewhere), before);
        EXPECT_EQ(zeltest::ReadFile(Disk("own.bin")), "own");
    }
    // At the name: the link itself is deleted or renamed.
    fs::create_symlink(elsewhere / "precious.txt", Disk("link"));
    EXPECT_TRUE(MoveFileExW(L"C:\\Data\\link", L"C:\\Data\\renamed", 0));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Disk("renamed"))));
    EXPECT_TRUE(DeleteFileW(L"C:\\Data\\renamed"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Disk("renamed"))));
    EXPECT_EQ(zeltest::FolderContent(elsewhere), before);
}

// A file written whole replaces the old one only once it is whole: a write
// past the file size limit (the way a full disk fails it) or one given up
// leaves the old file byte for byte and nothing beside it; the new one keeps
// the old one's permissions. The temporary files a killed writer left go
// with the next replacement where they are surely the system's own (below
// the root, those of any file and a link at such a name; in a person's
// folder only those of the same file), those of earlier versions only
// beside the files those versions wrote; one a live writer holds stays, and
// so do a person's files.
TEST_F(Files, AFileWrittenWholeReplacesTheOldOneOnlyWhenWhole)
{
    namespace fs = std::filesystem;
    const fs::path file = Disk("w.bin");
    zeltest::WriteFile(file, "old");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto before = zeltest::FolderContent(Disk(""));
    const std::string big(10000, 'n');
    const struct {
        const char* what;
        rlim_t limit; // of the file size, RLIM_INFINITY for none
        bool commit;
        DWORD error; // of the write or the commit
    } failures[] = {
        {"past the file size limit", 4096, true, ERROR_FILE_SYSTEM_LIMITATION},
        {"given up", RLIM_INFINITY, false, ERROR_SUCCESS},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        {
            const zeltest::FileSizeLimit limit(f.limit);
            platform::FileReplacement replacement(file.string());
            ASSERT_TRUE(replacement.Begin());
            const bool written = replacement.Write(big.data(), big.size());
            if (f.commit) {
                EXPECT_FALSE(written);
                EXPECT_FALSE(replacement.Commit());
                EXPECT_EQ(GetLastError(), f.error);
            }
        }
        EXPECT_EQ(zeltest::FolderContent(Disk("")), before);
    }

    // Left by writers that are gone, or planted, and one a writer holds.
    // Which of them go with the next replacement of w.bin depends on where
    // the folder is (below the root, every temporary file of the layer's
    // shape is the system's own; in a person's folder only those of w.bin
    // are, and no link) and on what the writer's earlier versions left.
    // A person's files stay everywhere, byte for byte.
    using Earlier = platform::FileReplacement::Earlier;
    const fs::path outside = fs::temp_directory_path() / ("zel-outside-" + root.Path().filename().string());
    const std::string guid = "w.bin.{8C1F0E3A-54B2-4D7E-9A61-0B2C3D4E5F60}.tmp";
    const std::set<std::string> left = {"w.bin.~4242-7.tmp", "other.txt.~4242-8.tmp", "notes.~2024-12.tmp", guid, "w.bin.new.tmp", "w.bin.tmp.4242"};
    const std::set<std::string> links = {"w.bin.~4343-1.tmp", "mylink.~3-4.tmp"};
    const std::set<std::string> mine = {"w.bin.notes", "w.bin.tmp",      "w.bin.backup.tmp", "x.bin.4242-7.tmp", "x.bin.tmp.4242",
                                        "backup.2024-05.tmp", "w.bin.~12.tmp", "xw.bin.~1-2.tmp.x", "w.bin.tmp.55x"};
    const struct {
        const char* what;
        fs::path folder;
        Earlier earlier;
        std::set<std::string> staying; // of those left and the links
    } cases[] = {
        {"below the root", Disk(""), Earlier::None, {guid, "w.bin.new.tmp", "w.bin.tmp.4242"}},
        {"below the root, beside the settings", Disk(""), Earlier::Settings, {"w.bin.tmp.4242"}},
        {"below the root, beside the registry", Disk(""), Earlier::Registry, {guid, "w.bin.new.tmp"}},
        {"in a person's folder", outside, Earlier::None,
         {"other.txt.~4242-8.tmp", "notes.~2024-12.tmp", guid, "w.bin.new.tmp", "w.bin.tmp.4242", "w.bin.~4343-1.tmp", "mylink.~3-4.tmp"}},
        {"in a person's folder, by a settings writer", outside, Earlier::Settings,
         {"other.txt.~4242-8.tmp", "notes.~2024-12.tmp", guid, "w.bin.new.tmp", "w.bin.tmp.4242", "w.bin.~4343-1.tmp", "mylink.~3-4.tmp"}},
        {"in a person's folder named from the root", root.Path() / ".." / outside.filename(), Earlier::Settings,
         {"other.txt.~4242-8.tmp", "notes.~2024-12.tmp", guid, "w.bin.new.tmp", "w.bin.tmp.4242", "w.bin.~4343-1.tmp", "mylink.~3-4.tmp"}},
    };
    const fs::path target = root.Path() / "target.txt";
    zeltest::WriteFile(target, "target");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(c.folder);
        fs::create_directories(c.folder);
        const fs::path written = c.folder / "w.bin";
        zeltest::WriteFile(written, "old");
        fs::permissions(written, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        for (const std::string& name : left)
            zeltest::WriteFile(c.folder / name, "left " + name);
        for (const std::string& name : links)
            fs::create_symlink(target, c.folder / name);
        for (const std::string& name : mine)
            zeltest::WriteFile(c.folder / name, "mine " + name);
        zeltest::WriteFile(c.folder / "w.bin.~4444-1.tmp", "held");
        const int held = ::open((c.folder / "w.bin.~4444-1.tmp").c_str(), O_RDONLY);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);

        platform::FileReplacement replacement(written.string(), platform::FileReplacement::Links::Replaced, c.earlier);
        ASSERT_TRUE(replacement.Begin());
        ASSERT_TRUE(replacement.Write(big.data(), big.size()));
        ASSERT_TRUE(replacement.Commit());
        ::close(held);
        EXPECT_EQ(zeltest::ReadFile(written), big);
        EXPECT_EQ(fs::status(written).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        std::set<std::string> expected = mine;
        expected.insert(c.staying.begin(), c.staying.end());
        expected.insert({"w.bin", "w.bin.~4444-1.tmp"});
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(c.folder))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, expected);
        for (const std::string& name : mine)
            EXPECT_EQ(zeltest::ReadFile(c.folder / name), "mine " + name);
        for (const std::string& name : c.staying)
            if (left.count(name)) {
                EXPECT_EQ(zeltest::ReadFile(c.folder / name), "left " + name);
            } else {
                EXPECT_TRUE(fs::is_symlink(fs::symlink_status(c.folder / name))) << name;
            }
        EXPECT_EQ(zeltest::ReadFile(target), "target");
    }
    fs::remove_all(outside);
}

// A FIFO, a device or a socket where the system reads or writes a file of
// its own is refused at once, by any way of opening it, with its own
// reason: never waited on (a FIFO's open would wait for its other end), and
// nothing is sent to it.
TEST_F(Files, OnlyRegularFilesAreOpened)
{
    namespace fs = std::filesystem;
    const std::string fifo = Disk("fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socket = Disk("socket").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket.size(), sizeof(address.sun_path));
    socket.copy(address.sun_path, socket.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    const struct {
        std::string path;
        DWORD error;
        const wchar_t* reason;
    } kinds[] = {
        {fifo, ERROR_BAD_PIPE, L"The file is a FIFO (a named pipe); the system reads and writes only regular files."},
        {socket, ERROR_BAD_FILE_TYPE, L"The file is a socket; the system reads and writes only regular files."},
        {"/dev/null", ERROR_BAD_DEV_TYPE, L"The file is a device; the system reads and writes only regular files."},
    };
    auto open = [](DWORD access, DWORD creation, DWORD flags = 0) {
        return [=](const std::string& path) {
            HANDLE h = CreateFileW(platform::FromUtf8(path).c_str(), access, FILE_SHARE_READ, nullptr, creation, flags, nullptr);
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
            return h != INVALID_HANDLE_VALUE;
        };
    };
    const struct {
        const char* what;
        std::function<bool(const std::string& path)> open;
    } ways[] = {
        {"read", open(GENERIC_READ, OPEN_EXISTING)},
        {"read, not following a link", open(GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT)},
        {"open always to read", open(GENERIC_READ, OPEN_ALWAYS)},
        {"write", open(GENERIC_WRITE, OPEN_EXISTING)},
        {"append", open(FILE_APPEND_DATA, OPEN_ALWAYS)},
        {"create always", open(GENERIC_WRITE, CREATE_ALWAYS)},
        {"whole file", [](const std::string& path) { return platform::WriteWholeFile(path, "written", 7); }},
        {"version record", [](const std::string& path) { return GetFileVersionInfoSizeW(platform::FromUtf8(path).c_str(), nullptr) != 0; }},
        {"read whole", [](const std::string& path) {
             std::string bytes;
             DWORD error = 0;
             const bool read = platform::ReadRegularFile(path, 100, bytes, error);
             SetLastError(error);
             return read;
         }},
    };
    for (const auto& kind : kinds) {
        EXPECT_EQ(platform::Win32MessageText(kind.error), kind.reason);
        for (const auto& way : ways) {
            SCOPED_TRACE(kind.path + ": " + way.what);
            EXPECT_FALSE(way.open(kind.path));
            EXPECT_EQ(GetLastError(), kind.error);
        }
    }
    // Nothing was left for a reader of the FIFO.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    char byte;
    EXPECT_EQ(::read(reader, &byte, 1), 0);
    ::close(reader);
    ::close(listener);
    // A link to a FIFO is followed by a read, and the FIFO is refused.
    fs::create_symlink(fifo, Disk("to-fifo"));
    EXPECT_EQ(CreateFileW(L"C:\\Data\\to-fifo", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PIPE));
}

TEST_F(Files, FindMatchesWildcardsIgnoringCase)
{
    for (const char* name : {"Doc_1.txt", "doc_22.TXT", "Trace_1.csv", "notes", "a.b.c"})
        zeltest::WriteFile(Disk(name), "x");
    std::filesystem::create_directory(Disk("Sub"));
    struct Case {
        const wchar_t* pattern;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {L"C:\\Data\\*", {L".", L"..", L"a.b.c", L"Doc_1.txt", L"doc_22.TXT", L"notes", L"Sub", L"Trace_1.csv"}},
        {L"C:\\Data\\*.*", {L".", L"..", L"a.b.c", L"Doc_1.txt", L"doc_22.TXT", L"notes", L"Sub", L"Trace_1.csv"}},
        {L"C:\\Data\\doc_*.txt", {L"Doc_1.txt", L"doc_22.TXT"}},
        {L"C:\\Data\\Doc_?.txt", {L"Doc_1.txt"}},
        {L"C:\\Data\\*.c", {L"a.b.c"}},
        {L"C:\\Data\\NOTES", {L"notes"}},
        {L"C:\\Data\\*.xml", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(c.pattern, &data);
        if (h == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        } else {
            do
                found.push_back(data.cFileName);
            while (FindNextFileW(h, &data));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
            EXPECT_TRUE(FindClose(h));
        }
        EXPECT_EQ(found, c.names) << platform::ToUtf8(c.pattern);
    }
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(L"C:\\Data\\Sub*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
    EXPECT_EQ(FindFirstFileW(L"C:\\Nowhere\\*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// Text ------------------------------------------------------------------------------

TEST(Text, AnsiIsWindows1252BothWays)
{
    // Every byte survives a round trip, the 0x80-0x9F block included.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    wchar_t wide[256];
    int n = MultiByteToWideChar(CP_ACP, 0, all.data(), static_cast<int>(all.size()), wide, 256);
    ASSERT_EQ(n, 255);
    struct Pair {
        unsigned char byte;
        wchar_t ch;
    };
    for (Pair p : {Pair{0x80, L'\u20AC'}, Pair{0x8A, L'\u0160'}, Pair{0x92, L'\u2019'}, Pair{0x9F, L'\u0178'}, Pair{0x81, L'\u0081'},
                   Pair{0xE4, L'\u00E4'}})
        EXPECT_EQ(wide[p.byte - 1], p.ch) << static_cast<int>(p.byte);
    char back[256];
    BOOL usedDefault = TRUE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, n, back, 256, nullptr, &usedDefault), 255);
    EXPECT_EQ(std::string(back, 255), all);
    EXPECT_FALSE(usedDefault);

    // What the table lacks becomes "?".
    const wchar_t foreign[] = L"a\u4E00\u0080b";
    char out[8];
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, foreign, 4, out, 8, nullptr, &usedDefault), 4);
    EXPECT_EQ(std::string(out, 4), "a??b");
    EXPECT_TRUE(usedDefault);
}

TEST(Text, XmlEscapeCoversTheFiveMarkupCharacters)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* escaped;
    };
    for (Case c : {Case{L"", L""}, Case{L"plain C:\\Talvoren\\x", L"plain C:\\Talvoren\\x"}, Case{L"&", L"&amp;"}, Case{L"<", L"&lt;"},
                   Case{L">", L"&gt;"}, Case{L"\"", L"&quot;"}, Case{L"'", L"&apos;"},
                   Case{L"a&b<c>d\"e'f", L"a&amp;b&lt;c&gt;d&quot;e&apos;f"},
                   // An entity in the input is text, so its ampersand is escaped again.
                   Case{L"&amp;", L"&amp;amp;"}, Case{L"\u00E4\u20AC", L"\u00E4\u20AC"},
                   // Characters XML does not allow (a device's text may hold
                   // them) are replaced; tab, line feed and carriage return
                   // are kept.
                   Case{L"Tank\x01 7\x1F", L"Tank\uFFFD 7\uFFFD"}, Case{L"a\uFFFEb\uFFFF", L"a\uFFFDb\uFFFD"},
                   Case{L"\t\n\r", L"\t\n\r"}})
        EXPECT_EQ(platform::XmlEscape(c.text), c.escaped) << platform::ToUtf8(c.text);
}

// Every character that is no text shows as U+FFFD, one for one, so that a
// table's columns stay; the text around it as it is.
TEST(Text, ShownTextReplacesWhatIsNoText)
{
    const std::wstring nul(L"Tank\0 7", 7);
    const struct {
        std::wstring text;
        const wchar_t* shown;
    } cases[] = {
        {L"Tank 1; Inlet \u00B0C \u20AC", L"Tank 1; Inlet \u00B0C \u20AC"},
        {L"a\x01" L"b\x1F" L"c", L"a\uFFFDb\uFFFDc"},
        {L"\t\n\r\x7F", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {nul, L"Tank\uFFFD 7"},
        {L"\x81\x9F\xA0", L"\uFFFD\uFFFD\xA0"},
        {L"\uFFFE\uFFFF\uFFFD", L"\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ShownText(c.text), c.shown) << platform::ToUtf8(c.text);
}

// Fields joined and split again are the fields given, whatever they hold;
// the line has as many ";" as fields apart.
TEST(Text, FieldsKeepTheirSemicolons)
{
    const std::vector<std::vector<std::wstring>> cases = {
        {L"C:\\x\\p.bmp", L"", L"Name:  O2", L"Measuring point:  Tank 1; Inlet", L"Level:  S", L"s.bmp"},
        {L"C:\\a;b\\NoSensor.bmp"},
        {L"100%", L"%3B", L";;", L""},
    };
    for (const auto& fields : cases) {
        const std::wstring line = platform::JoinFields(fields);
        EXPECT_EQ(std::count(line.begin(), line.end(), L';'), static_cast<std::ptrdiff_t>(fields.size()) - 1) << platform::ToUtf8(line);
        EXPECT_EQ(platform::SplitFields(line), fields) << platform::ToUtf8(line);
    }
    EXPECT_EQ(platform::SplitFields(L"a;b%3B%25;%41"), (std::vector<std::wstring>{L"a", L"b;%", L"%41"}));
}

TEST(Text, Utf8AndSizes)
{
    const char utf8[] = "\xC3\xA4\xE2\x82\xAC";
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0), 3); // terminator counted
    wchar_t w[3];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w, 3), 3);
    EXPECT_STREQ(w, L"\u00E4\u20AC");
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, w, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xFF", 2, w, 3), 2);
    EXPECT_EQ(w[1], L'\uFFFD');

    wchar_t mixed[] = L"\u00C4bC\u0416";
    CharLowerBuffW(mixed, 4);
    EXPECT_STREQ(mixed, L"\u00E4bc\u0436");
    // The run time's comparison folds only A-Z, as in its default locale.
    EXPECT_EQ(_wcsicmp(L"LOG.txt", L"log.TXT"), 0);
    EXPECT_NE(_wcsicmp(L"\u00C4", L"\u00E4"), 0);
    EXPECT_EQ(_wcsnicmp(L"userX", L"USERy", 4), 0);
}

// Errors and debug output ---------------------------------------------------------------

TEST(Errors, SystemTextsAndDebugOutput)
{
    wchar_t buffer[256];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT), buffer, 256, nullptr);
    EXPECT_STREQ(buffer, L"The system cannot find the file specified.\r\n");
    EXPECT_EQ(n, std::wcslen(buffer));
    LPWSTR allocated = nullptr;
    ASSERT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 0x80070005u, 0,
                             reinterpret_cast<LPWSTR>(&allocated), 0, nullptr),
              0u);
    EXPECT_STREQ(allocated, L"Access is denied.\r\n");
    LocalFree(allocated);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, buffer, 256, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));

    std::wstring captured;
    auto previous = platform::SetDebugOutputHook([&](const std::wstring& text) { captured += text; });
    OutputDebugStringW(L"trace line\n");
    platform::SetDebugOutputHook(previous);
    EXPECT_EQ(captured, L"trace line\n");
}

} // namespace

// A child's peak memory is its own: a caller that holds much when it starts
// one (a test that built large files) does not count as the child's.
TEST(ChildProcesses, ThePeakMemoryIsTheProgramsOwn)
{
    constexpr std::size_t kHeld = 256u << 20;
    std::vector<char> held(kHeld, 'x');
    platform::ChildProcess program;
    ASSERT_TRUE(program.Start({"sleep", "0.3"}));
    ASSERT_EQ(program.Wait(10000), 0);
    EXPECT_GT(program.PeakMemoryKb(), 0);
    EXPECT_LT(program.PeakMemoryKb(), 64 * 1024) << "KiB; the caller held " << kHeld / 1024 << " KiB (" << held.back() << ")";
}

// A child's processor time is what it worked, not how long it ran: a
// program that works has it, one that sleeps 300 ms has far less than that
// (its start costs a few tens of ms on a loaded machine, more in a
// sanitizer's process that forks it).
TEST(ChildProcesses, TheProcessorTimeIsWhatTheProgramWorked)
{
    platform::ChildProcess working, sleeping;
    ASSERT_TRUE(working.Start({"sh", "-c", "i=0; while [ $i -lt 200000 ]; do i=$((i+1)); done"}));
    ASSERT_EQ(working.Wait(120000), 0);
    ASSERT_TRUE(sleeping.Start({"sleep", "0.3"}));
    EXPECT_EQ(sleeping.CpuMs(), -1);
    ASSERT_EQ(sleeping.Wait(10000), 0);
    EXPECT_GT(working.CpuMs(), 50);
    EXPECT_LT(sleeping.CpuMs(), 150);
}
