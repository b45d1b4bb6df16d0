/*
 * Checks the small services of the foundation: ids, paths and folders, version records, error XML,
 * system names, and the conversions between enum numbers and words. Most tests walk a table of
 * inputs and expected results, so a new case is usually a new row. Tests that touch files work
 * below a temporary root whose drive_c folder stands for drive C:. The id counter is shared by the
 * whole process, which makes the first id test depend on running before other code that draws ids.
 */
#include "RecordingLogger.h"

#include "CommunicationErrorXml.h"
#include "FdtEnumTexts.h"
#include "FileUtilities.h"
#include "FileVersionReaderImpl.h"
#include "IdGenerator.h"
#include "WinOSInfo.h"
#include "XMLLoader.h"

#include "platform/base/version.h"
#include "platform/com/guidtext.h"
#include "platform/com/registry.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/waitable.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// The version record of this test program, read back by the tests of the
// version reader and by the logger's header.
ZEL_MODULE_VERSION(L"Zel foundation tests", L"3, 1, 0, 12", L"3, 1, 0, 12")

namespace {

using foundationtest::RecordingLogger;

std::wstring ProgramPath()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The returned length does not count the terminator, so the string gets exactly the path.
    return std::wstring(path, n);
}

} // namespace

// The expected 2 holds only while no id has been drawn in this process, so this test has to stay
// ahead of the others that draw ids.
TEST(IdGenerator, StartsAtTwoAndWrapsPastZeroWithOneWarning)
{
    RecordingLogger log;
    CIdGenerator ids;
    EXPECT_EQ(ids.GetId(), 2u);
    EXPECT_EQ(CIdGenerator().GetId(), 3u); // one counter for every generator
    // The counter holds the last id given out. From 0xFFFFFFFE the next is 0xFFFFFFFF; the one
    // after would be 0, which is skipped with a warning, so 1 follows.
    CIdGenerator::SetCounterForTest(0xFFFFFFFEu);
    EXPECT_EQ(ids.GetId(), 0xFFFFFFFFu);
    EXPECT_EQ(ids.GetId(), 1u);
    EXPECT_EQ(ids.GetId(), 2u);
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 2);
    EXPECT_EQ(entries[0].message, L"Id overflow -> 0");
    // Compares only the start of the text, since the line number after the colon changes with the
    // source.
    EXPECT_EQ(entries[0].location.rfind(L"CIdGenerator::GetId (IdGenerator.cpp:", 0), 0u);
}

TEST(IdGenerator, ConcurrentCallsGetDistinctIds)
{
    static const int kThreads = 4, kEach = 2000;
    static std::vector<DWORD> ids[kThreads];
    // Captures nothing and gets its vector through the pointer, so it can serve as a plain thread
    // function.
    auto worker = [](void* slot) -> DWORD {
        CIdGenerator generator;
        // Each thread fills a vector of its own, which needs no lock; the id counter is the only
        // thing the threads compete for.
        auto* out = static_cast<std::vector<DWORD>*>(slot);
        for (int i = 0; i < kEach; ++i)
            out->push_back(generator.GetId());
        return 0;
    };
    HANDLE threads[kThreads];
    for (int i = 0; i < kThreads; ++i)
        threads[i] = platform::StartThread(worker, &ids[i], nullptr);
    // The vectors may be read only after all threads have ended.
    WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
    std::set<DWORD> all;
    for (int i = 0; i < kThreads; ++i) {
        CloseHandle(threads[i]);
        all.insert(ids[i].begin(), ids[i].end());
    }
    // A repeated id would collapse in the set and leave fewer than 4 * 2000 = 8000 entries.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(all.count(0), 0u);
}

TEST(IdGenerator, GuidTextsAreLowerCaseWithoutBraces)
{
    CIdGenerator ids;
    const std::wstring a = ids.CreateGuidString().str(), b = ids.CreateGuidString().str();
    EXPECT_TRUE(std::regex_match(_bstr_t(a.c_str()).utf8(), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"))) << _bstr_t(a.c_str()).utf8();
    EXPECT_NE(a, b);
}

TEST(Paths, CombineWithOneSeparator)
{
    // The two functions differ in what they accept as a separator already present. CombinePath
    // knows both kinds and puts "." for an empty folder. CombineSlashPath knows only the slash, so
    // "C:\Logs\" becomes "C:\Logs\/log.txt" and an empty folder gives "/log.txt".
    const struct {
        const wchar_t* folder;
        const wchar_t* file;
        const wchar_t* path;
        const wchar_t* slashPath;
    } cases[] = {
        {L"", L"log.txt", L".\\log.txt", L"/log.txt"},
        {L"C:\\Logs", L"log.txt", L"C:\\Logs\\log.txt", L"C:\\Logs/log.txt"},
        {L"C:\\Logs\\", L"log.txt", L"C:\\Logs\\log.txt", L"C:\\Logs\\/log.txt"},
        {L"/opt/zel/bin/", L"Resources\\x.xml", L"/opt/zel/bin/Resources\\x.xml", L"/opt/zel/bin/Resources\\x.xml"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CombinePath(c.folder, c.file).str(), c.path);
        EXPECT_EQ(CombineSlashPath(c.folder, c.file).str(), c.slashPath);
    }
}

TEST(Paths, ModuleFolderAndBaseName)
{
    const std::wstring program = ProgramPath();
    const _bstr_t folder = GetModuleFolder(nullptr);
    // The folder keeps its closing slash, hence the + 1.
    EXPECT_EQ(folder.str(), program.substr(0, program.rfind(L'/') + 1));
    // This is the name of the test program itself; renaming the program means changing it here.
    EXPECT_EQ(GetModuleBaseName(nullptr).str(), L"foundation_services_test");
    // A folder counts as existing too, not just a regular file.
    EXPECT_TRUE(FileExists(folder));
    EXPECT_TRUE(FileExists(program.c_str()));
    EXPECT_FALSE(FileExists(CombinePath(folder, L"no such file")));
}

// A folder that cannot be made names the level and its own cause, read
// from the make itself: a file in the way, a link on the path (the
// system's folders are reached through none), a folder one may not write.
TEST(Paths, AFolderThatCannotBeMadeSaysItsOwnCause)
{
    namespace fs = std::filesystem;
    zeltest::TempRoot root;
    const fs::path kept = root.Path() / "drive_c" / "kept";
    fs::create_directories(kept / "locked");
    zeltest::WriteFile(kept / "file", "a file");
    fs::create_directories(root.Path() / "elsewhere");
    fs::create_symlink(root.Path() / "elsewhere", kept / "link");
    // The target "nowhere" is never created, so this link leads to nothing.
    fs::create_symlink(root.Path() / "nowhere", kept / "gone");
    const struct {
        const wchar_t* folder;
        // The level at which the making stopped, with a closing backslash even where the request
        // had none. A link to an existing folder is noticed at the level below it (link\reports\),
        // a dangling one at the link itself (gone\).
        const wchar_t* failed;
        DWORD error;
    } rows[] = {
        {L"C:\\kept\\file\\reports\\", L"C:\\kept\\file\\", ERROR_DIRECTORY},
        {L"C:\\kept\\file", L"C:\\kept\\file\\", ERROR_DIRECTORY},
        {L"C:\\kept\\link\\reports\\", L"C:\\kept\\link\\reports\\", ERROR_CANT_ACCESS_FILE},
        {L"C:\\kept\\gone\\reports", L"C:\\kept\\gone\\", ERROR_CANT_ACCESS_FILE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(_bstr_t(row.folder).utf8());
        std::wstring failed;
        DWORD error = ERROR_SUCCESS;
        EXPECT_FALSE(CreateFolders(row.folder, failed, error));
        EXPECT_EQ(failed, row.failed);
        EXPECT_EQ(error, row.error);
    }
    // The refused request must not have made "reports" in the folder behind the link.
    EXPECT_TRUE(zeltest::FolderContent(root.Path() / "elsewhere").empty());
    std::wstring failed;
    DWORD error = ERROR_SUCCESS;
    // The counterpart to the failures: two missing levels are made in one call.
    EXPECT_TRUE(CreateFolders(L"C:\\kept\\made\\reports\\", failed, error));
    EXPECT_TRUE(fs::is_directory(kept / "made" / "reports"));

    // A folder one may not write, as a user who may not: root may write any
    // (the tests run as root), so the make runs in a child process that
    // gave root up.
    fs::permissions(root.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Read and execute without write: the child can walk through "locked" but not create in it, so
    // the failure has to name the level "reports". The root above is opened for the same reason,
    // or the child would already fail further up.
    fs::permissions(kept / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit code 2 keeps a failed change of user apart from a wrong result of CreateFolders.
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            ::_exit(2);
        // Assertions made in the child would not reach the parent's test result, so the outcome is
        // folded into the exit code. Leaving by _exit also skips the destructors; the child's copy
        // of the temporary root would otherwise delete the folders the parent still uses.
        std::wstring lockedFailed;
        DWORD lockedError = ERROR_SUCCESS;
        const bool made = CreateFolders(L"C:\\kept\\locked\\reports\\", lockedFailed, lockedError);
        ::_exit(!made && lockedFailed == L"C:\\kept\\locked\\reports\\" && lockedError == ERROR_ACCESS_DENIED ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by itself and not by a signal.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another cause, or another level; 2: root could not be given up";
}

class VersionReaderTest : public zeltest::TempRootTest {
protected:
    std::unique_ptr<CFileVersionReader> reader{CFileVersionReader::Create()};

    // Writes the path as the default value of CLSID\{id}\kind, the place where the lookup by class
    // id is expected to find it.
    void Register(const CLSID& classId, const wchar_t* kind, const std::wstring& path)
    {
        LPOLESTR text = nullptr;
        ASSERT_EQ(StringFromCLSID(classId, &text), S_OK);
        std::wstring key = std::wstring(L"CLSID\\") + text + L"\\" + kind;
        // StringFromCLSID allocates the text and the caller frees it, here as soon as the key is
        // built.
        CoTaskMemFree(text);
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr), ERROR_SUCCESS);
        // The null name addresses the key's default value. The size is in bytes and includes the
        // terminator, hence size() + 1.
        RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
    }
    // Checks all three texts together, as a failed open has to leave every one empty. The declared
    // "3, 1, 0, 12" comes back with its commas turned into dots and its blanks kept.
    void ExpectOpened(bool opened)
    {
        EXPECT_EQ(reader->GetProductName().str(), opened ? L"Zel foundation tests" : L"");
        EXPECT_EQ(reader->GetFileVersion().str(), opened ? L"3. 1. 0. 12" : L"");
        EXPECT_EQ(reader->GetProductVersion().str(), opened ? L"3. 1. 0. 12" : L"");
    }
};

TEST_F(VersionReaderTest, ReadsTheRecordTheModuleDeclares)
{
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->OpenModule(nullptr));
    ExpectOpened(true);
    const std::string plain = (root.Path() / "plain.dll").string();
    zeltest::WriteFile(plain, "no record");
    EXPECT_FALSE(reader->OpenFile(plain.c_str())); // a failed open forgets the last file
    ExpectOpened(false);
    EXPECT_FALSE(reader->OpenFile(L"C:\\none.dll"));
    // An open succeeds again after two failed ones.
    EXPECT_TRUE(reader->OpenFile(ProgramPath().c_str()));
    ExpectOpened(true);
}

TEST_F(VersionReaderTest, FindsTheServerOfAClassInTheRegistry)
{
    // The three ids differ in the last byte only: one is registered with a bare path, one with a
    // quoted path and an argument, and one not at all.
    const CLSID local = {0x1a2b3c4d, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    const CLSID quoted = {0x1a2b3c4d, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 9}};
    const CLSID unknown = {0x1a2b3c4d, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 10}};
    Register(local, L"LocalServer32", ProgramPath());
    Register(quoted, L"LocalServer32", L"\"" + ProgramPath() + L"\" /automation");
    EXPECT_EQ(CFileVersionReaderImpl::FindServerPath(local).str(), ProgramPath());
    EXPECT_TRUE(reader->OpenByClsid(local));
    ExpectOpened(true);
    EXPECT_FALSE(reader->OpenByClsid(quoted)); // the value is taken as it is
    EXPECT_FALSE(reader->OpenByClsid(unknown));
    EXPECT_EQ(CFileVersionReaderImpl::FindServerPath(unknown).str(), L"");
}

TEST(CommunicationErrorXml, AttributesInOrderAndOptionalOnesLeftOut)
{
    // Empty code and descriptor texts drop their attributes, and an empty root drops the default
    // namespace. The communicationError attribute stays even when the kind has no word, as with
    // kind 0.
    const struct {
        int kind;
        const wchar_t* code;
        const wchar_t* descriptor;
        const wchar_t* root;
        const wchar_t* xml;
    } cases[] = {
        {7, L"", L"", L"",
         L"<FDT xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><fdt:CommunicationError communicationError=\"timeout\" tag=\"T\"/></FDT>"},
        {2, L"17", L"lost", L"",
         L"<FDT xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><fdt:CommunicationError communicationError=\"noConnection\" tag=\"T\" "
         L"errorCode=\"17\" descriptor=\"lost\"/></FDT>"},
        {0, L"", L"d", L"x-schema:FDTModbusCommunicationSchema.xml",
         L"<FDT xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" xmlns=\"x-schema:FDTModbusCommunicationSchema.xml\"><fdt:CommunicationError "
         L"communicationError=\"\" tag=\"T\" descriptor=\"d\"/></FDT>"},
    };
    for (const auto& c : cases) {
        const _bstr_t xml = BuildCommunicationErrorXml(c.kind, L"T", c.code, c.descriptor, c.root);
        std::wstring text = xml.str();
        // Line ends after the document are not part of the comparison.
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
            text.pop_back();
        EXPECT_EQ(text, c.xml);
        CXMLLoader::GetInstance()->LoadFromString(xml, false, CNullNamespaceManager::Instance()); // well-formed
    }
}

TEST(WinOSInfo, NamesFromWindowsVersionRecords)
{
    using R = CWinOSInfo::VersionRecord;
    auto windows = [](DWORD major, DWORD minor, BYTE type, DWORD productInfo, WORD arch, const wchar_t* sp) {
        R r;
        r.platformId = CWinOSInfo::kPlatformWin32NT;
        r.majorVersion = major;
        r.minorVersion = minor;
        r.buildNumber = 7601;
        r.productType = type;
        r.productInfo = productInfo;
        r.processorArchitecture = arch;
        r.servicePack = sp;
        return r;
    };
    // Stands in for the family name when the version is not recognized. For 6.2 the edition and
    // the word size still follow it; for the 4.x records it is the whole name.
    const wchar_t* other = L"Microsoft OS other than Windows 2000, XP, 2003 Server, 2008 Server, Vista, 7";
    R home = windows(5, 1, 1, 0, 0, L"Service Pack 3");
    // This bit alone separates Home Edition from Professional; the 5.1 record without it in the
    // table gives Professional.
    home.suiteMask = CWinOSInfo::kSuitePersonal;
    // Version 5.2 is shared: product type 3 gives Server 2003, with "R2" when the flag is set,
    // while type 1 on a 64-bit processor gives XP Professional.
    R r2 = windows(5, 2, 3, 0, 9, L"");
    r2.serverR2 = true;
    R nine = windows(4, 10, 1, 0, 0, L"");
    nine.platformId = CWinOSInfo::kPlatformWin32Windows;
    // A name is put together from family, edition, word size and service pack, and parts that are
    // not known are left out. Architecture 9 adds "64-bit", 0 adds "32-bit", and 6 adds nothing;
    // the Windows 2000 names carry no word size at all. Product info 0x30 has no edition text, so
    // "Windows 7, 64-bit" remains. For 10.0 only "Microsoft " and the service pack are left.
    const struct {
        R record;
        std::wstring name;
    } cases[] = {
        {windows(6, 1, 1, 1, 9, L"Service Pack 1"), L"Microsoft Windows 7 Ultimate Edition, 64-bit,Service Pack 1"},
        {windows(6, 0, 1, 3, 0, L""), L"Microsoft Windows Vista Home Premium Edition, 32-bit"},
        {windows(6, 0, 3, 7, 9, L""), L"Microsoft Windows Server 2008 Server Standard Edition (full installation), 64-bit"},
        {windows(6, 2, 1, 4, 9, L""), std::wstring(other) + L" Enterprise Edition, 64-bit"},
        {windows(6, 1, 1, 0x30, 9, L""), L"Microsoft Windows 7, 64-bit"},
        {windows(6, 1, 1, 1, 6, L""), L"Microsoft Windows 7 Ultimate Edition"},
        {windows(10, 0, 1, 1, 9, L"SP"), L"Microsoft ,SP"},
        {windows(5, 2, 1, 0, 9, L""), L"Microsoft Windows XP Professional, 64-bit"},
        {r2, L"Microsoft Windows Server 2003 R2, 64-bit"},
        {windows(5, 2, 3, 0, 0, L""), L"Microsoft Windows Server 2003, 32-bit"},
        {home, L"Microsoft Windows XP Home Edition, 32-bit,Service Pack 3"},
        {windows(5, 1, 1, 0, 0, L""), L"Microsoft Windows XP Professional, 32-bit"},
        {windows(5, 0, 1, 0, 0, L"Service Pack 4"), L"Microsoft Windows 2000 Professional,Service Pack 4"},
        {windows(5, 0, 3, 0, 9, L""), L"Microsoft Windows 2000 Server"},
        {windows(4, 0, 1, 0, 0, L""), other},
        {nine, other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CWinOSInfo(c.record).GetOSName().str(), c.name) << c.record.majorVersion << "." << c.record.minorVersion;
    // The build number appears twice, as the third part of the version and after "build".
    EXPECT_EQ(CWinOSInfo(windows(6, 1, 1, 1, 9, L"")).GetOSVersion().str(), L"6.1.7601 build 7601");
}

TEST(WinOSInfo, EditionTable)
{
    // The position in the list is the product type, so entries must not be moved. Some texts occur
    // twice, such as "Home Basic Edition" at 2 and 5.
    const wchar_t* const editions[] = {
        L"An unknown NAME_PRODUCT", L"Ultimate Edition", L"Home Basic Edition", L"Home Premium Edition", L"Enterprise Edition",
        L"Home Basic Edition", L"Business Edition", L"Server Standard Edition (full installation)",
        L"Server Datacenter Edition (full installation)", L"Small Business Server", L"Server Enterprise Edition (full installation)",
        L"Starter Edition", L"Server Datacenter Edition (core installation)", L"Server Standard Edition (core installation)",
        L"Server Enterprise Edition (core installation)", L"Server Enterprise Edition for Itanium-based Systems", L"Business Edition",
        L"Web Server Edition (full installation)", L"Cluster Server Edition", L"Home Server Edition", L"Storage Server Express Edition",
        L"Storage Server Standard Edition", L"Storage Server Workgroup Edition", L"Storage Server Enterprise Edition",
        L"Server for Small Business Edition", L"Small Business Server Premium Edition"};
    for (DWORD type = 0; type < 26; ++type)
        EXPECT_STREQ(CWinOSInfo::EditionName(type), editions[type]) << type;
    // 26 is the first number past the table. The null result is told apart from type 0, which has
    // a text of its own.
    EXPECT_EQ(CWinOSInfo::EditionName(26), nullptr);
    EXPECT_EQ(CWinOSInfo::EditionName(CWinOSInfo::kProductInfoUnavailable), nullptr);
}

TEST(WinOSInfo, TheRunningSystemByItsOwnName)
{
    CWinOSInfo info;
    const std::string name = info.GetOSName().utf8();
    // What follows the prefix depends on the machine, so only the start is checked, and for the
    // version only its pattern.
    EXPECT_EQ(name.rfind("Linux ", 0), 0u) << name;
    EXPECT_TRUE(std::regex_match(info.GetOSVersion().utf8(), std::regex(R"(\d+\.\d+\.\d+ build \d+)"))) << info.GetOSVersion().utf8();
}

TEST(FdtEnumTexts, NumbersToWords)
{
    // Includes numbers outside the known range, where the converters differ: communication error
    // 12 gives an empty text, but message type 7 falls back to "messageInformation" and buttons -1
    // to "buttonsOk".
    const struct {
        _bstr_t (*convert)(int);
        int value;
        const wchar_t* word;
    } cases[] = {
        {CommunicationErrorToString, 0, L""},
        {CommunicationErrorToString, 1, L"abort"},
        {CommunicationErrorToString, 7, L"timeout"},
        {CommunicationErrorToString, 10, L"unknownError"},
        {CommunicationErrorToString, 11, L"sequenceTimeExpired"},
        {CommunicationErrorToString, 12, L""},
        {MessageTypeToString, 0, L"messageExclamation"},
        {MessageTypeToString, 1, L"messageInformation"},
        {MessageTypeToString, 3, L"messageStop"},
        {MessageTypeToString, 7, L"messageInformation"},
        {ButtonsToString, 1, L"buttonsOk"},
        {ButtonsToString, -1, L"buttonsOk"},
        {ButtonsToString, 4, L"buttonsYesNo"},
        {ButtonToString, 1, L"buttonRetry"},
        {ButtonToString, 5, L"buttonYes"},
        {ButtonToString, 7, L""},
        {OperationPhaseToString, 0, L"notSupported"},
        {OperationPhaseToString, 4, L"service"},
        {UserLevelToString, 0, L"observer"},
        {UserLevelToString, 3, L"planningEngineer"},
        {DataSetStateToString, 0, L"default"},
        {DataSetStateToString, 3, L"allDataLoaded"},
        {FdtVersionToString, 1, L"Fdt 1.2.1"},
        {FdtVersionToString, 2, L"Fdt 1.2"},
        {DeviceGraphicStateToString, 2, L"oem"},
        {DeviceGraphicStateToString, 3, L""},
        {DocumentClassificationToString, 3, L"miscellaneous"},
        {CommunicationTypeToString, 1, L"required"},
        {LevelOfSupportToString, 0, L"full"},
        {ApplicationIdToString, 0, L""},
        {ApplicationIdToString, 16, L"fdtNetworkManagement"},
        {ApplicationIdToString, 17, L""},
        {LogChannelToString, 0, L"Default"},
        {LogChannelToString, 1, L"Direct"},
        {LogChannelToString, 2, L"Communication"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.convert(c.value).str(), c.word) << c.value;
    _bstr_t channel;
    // Tested apart from the table because it returns its word through a parameter.
    CallModeToString(channel, 2);
    EXPECT_EQ(channel.str(), L"Communication");
}

TEST(FdtEnumTexts, WordsToNumbers)
{
    // Unknown words give a fixed fallback and no error: "x" becomes data set state 0, and an empty
    // log level becomes 1.
    const struct {
        void (*convert)(const _bstr_t&, int&);
        const wchar_t* word;
        int value;
    } cases[] = {
        {StringToOperationPhase, L"engineering", 1}, {StringToOperationPhase, L"notSupported", 0},
        {StringToDataSetState, L"invalidModified", 2}, {StringToDataSetState, L"x", 0},
        {StringToUserLevel, L"maintenance", 2}, {StringToUserLevel, L"Operator", 0},
        {StringToButton, L"nobutton", 0}, {StringToButton, L"buttonAbort", 1}, {StringToButton, L"buttonNo", 7},
        {StringToButton, L"", 0}, {StringToLogLevel, L"LOG_LEVEL_LIBRARY_TRACE", 5}, {StringToLogLevel, L"log_level_trace", 1},
        {StringToLogLevel, L"", 1}, {StringToLogFormat, L"LOG_FORMAT_XML", 2}, {StringToLogFormat, L"LOG4NET", 1},
    };
    for (const auto& c : cases) {
        // No row expects -5, so a converter that leaves its output unwritten is caught.
        int value = -5;
        c.convert(c.word, value);
        EXPECT_EQ(value, c.value) << _bstr_t(c.word).utf8();
    }
    // Round trips.
    for (int i = 0; i <= 3; ++i) {
        int back = -1;
        StringToDataSetState(DataSetStateToString(i), back);
        EXPECT_EQ(back, i);
        StringToUserLevel(UserLevelToString(i), back);
        EXPECT_EQ(back, i);
    }
    bool log4net = false;
    IsLog4NetFormat(L"LOG4NET", log4net);
    EXPECT_TRUE(log4net);
    // The variable still holds true from the call before, so false shows that a mismatch is
    // written out too, and that case matters.
    IsLog4NetFormat(L"log4net", log4net);
    EXPECT_FALSE(log4net);
}
