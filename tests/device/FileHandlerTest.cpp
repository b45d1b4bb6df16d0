// The settings document (lookups with the callers' defaults, changes
// written back whole and readable) and the line-oriented output files.
#include "FileHandler.h"

#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each entry serves one lookup rule: two traceInterval entries differ in case and the first has no
// item, timebase has an item without its attribute, and docuSensor stands under CommDTM instead of
// SensorDTM. The windows-1252 declaration and the Other element are there for the write test,
// which expects the first replaced and the second kept.
const char* const kSettings = R"(<?xml version="1.0" encoding="windows-1252"?>
<Settings>
  <Other keep="yes"><Nested/></Other>
  <SensorDTM>
    <Group>
      <SettingType settingType="traceInterval"/>
      <SettingType settingType="TRACEINTERVAL"><SettingItem settingItem="30"/></SettingType>
      <SettingType settingType="timebase"><SettingItem/></SettingType>
    </Group>
    <FileType fileType="traceSensor"><FilePath filePath="C:\Data\Trace"/></FileType>
  </SensorDTM>
  <CommDTM><SettingType settingType="docuSensor"><SettingItem settingItem="elsewhere"/></SettingType></CommDTM>
</Settings>
)";

class Files : public zeltest::TempRootTest {
protected:
    fs::path Drive() const { return root.Path() / "drive_c"; }
    fs::path SettingsFile() const { return Drive() / "Talvoren" / "Settings" / "TalvorenSettings.xml"; }
    void WriteSettings(const std::string& content)
    {
        // The folder has to exist before the file can be written; create_directories accepts one
        // that is already there.
        fs::create_directories(SettingsFile().parent_path());
        zeltest::WriteFile(SettingsFile(), content);
    }
};

} // namespace

TEST_F(Files, SettingsLookups)
{
    WriteSettings(kSettings);
    FileHandler handler;
    ASSERT_TRUE(handler.LoadTemplateFromFile(FileHandler::SettingsPath()));
    // Names match whatever their case, and an entry counts as found when it has an item, even if
    // that item carries no value, as timebase shows. The filePath flag picks between the two kinds
    // of entry.
    const struct {
        bool filePath;
        const wchar_t* name;
        bool found;
        const wchar_t* value;
    } cases[] = {
        {false, L"traceInterval", true, L"30"}, // the entry without an item is skipped
        {false, L"TraceInterval", true, L"30"},
        {false, L"timebase", true, L""},
        {false, L"docuSensor", false, L""}, // not below SensorDTM
        {false, L"missing", false, L""},
        {true, L"TRACESENSOR", true, L"C:\\Data\\Trace"},
        {true, L"docuSensor", false, L""},
    };
    for (const auto& c : cases) {
        // Starting from "old" shows that a failed lookup empties the caller's value instead of
        // leaving it as it was.
        _bstr_t value(L"old");
        EXPECT_EQ(c.filePath ? handler.GetFilePath(c.name, value) : handler.GetSettings(c.name, value), c.found) << _bstr_t(c.name).utf8();
        EXPECT_EQ(value, _bstr_t(c.value)) << _bstr_t(c.name).utf8();
    }

    // With the callers' defaults.
    EXPECT_EQ(FileHandler::ReadSetting(FileHandler::kTraceInterval, FileHandler::kDefaultTraceInterval), _bstr_t(L"30"));
    // GetSettings reports timebase as found with an empty value, yet ReadSetting hands out the
    // default here: an empty value counts as none.
    EXPECT_EQ(FileHandler::ReadSetting(FileHandler::kTimebase, FileHandler::kDefaultTimebase), _bstr_t(L"date"));
    EXPECT_EQ(FileHandler::ReadFilePath(FileHandler::kTraceSensor, FileHandler::kDefaultTraceFolder), _bstr_t(L"C:\\Data\\Trace"));
    // The entry below CommDTM is not picked up, so the default folder is the answer.
    EXPECT_EQ(FileHandler::ReadFilePath(FileHandler::kDocuSensor, FileHandler::kDefaultDocuFolder),
              _bstr_t(L"C:\\Talvoren\\DocuSensor"));
}

TEST_F(Files, WithoutASettingsDocumentEveryCallerTakesItsDefaultAndNothingIsCreated)
{
    // The empty text stands for no file at all, the other for a document that breaks off. The
    // empty case has to run first: both share one root, and a file from the other would still be
    // there.
    for (const char* content : {"", "<Settings><SensorDTM>"}) {
        SCOPED_TRACE(content);
        if (*content)
            WriteSettings(content);
        FileHandler handler;
        EXPECT_FALSE(handler.LoadTemplateFromFile(FileHandler::SettingsPath()));
        _bstr_t value;
        EXPECT_FALSE(handler.GetSettings(FileHandler::kTraceInterval, value));
        // With no document loaded the handler has nothing to change and returns an empty text, not
        // the document with the new value.
        EXPECT_EQ(handler.SetSettings(FileHandler::kTraceInterval, L"5"), _bstr_t(L""));
        EXPECT_EQ(FileHandler::ReadSetting(FileHandler::kTraceInterval, L"10"), _bstr_t(L"10"));
        EXPECT_FALSE(FileHandler::WriteSetting(FileHandler::kTraceInterval, L"5"));
        // True on both sides only for the broken document: the failed write neither creates a
        // missing file nor removes an existing one.
        EXPECT_EQ(fs::exists(SettingsFile()), *content != 0);
        if (*content) {
            // A document that cannot be parsed keeps its bytes; the write must not replace it with
            // a fresh one.
            EXPECT_EQ(zeltest::ReadFile(SettingsFile()), content);
        }
    }
}

TEST_F(Files, ChangesAreWrittenBackWholeAsUtf8)
{
    WriteSettings(kSettings);
    // The case differs from both entries in the document. The value must land in the entry that
    // has an item, since the read further down expects 15 from it.
    EXPECT_TRUE(FileHandler::WriteSetting(L"traceinterval", L"15"));
    // The first two special characters exist in windows-1252, the third, U+4E2D, does not. Saving
    // in the encoding the document declared would lose it.
    const std::wstring folder = L"C:\\Mess\u00f6\u20ac\u4e2d";
    EXPECT_TRUE(FileHandler::WriteFilePath(FileHandler::kTraceSensor, folder.c_str()));

    const std::string bytes = zeltest::ReadFile(SettingsFile());
    // Searching backwards from position 0 can match nowhere but at the start, so the new
    // declaration must be the very first bytes.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << bytes;
    EXPECT_EQ(bytes.find("windows-1252"), std::string::npos);
    // These three bytes are U+4E2D in UTF-8, which shows that the content was converted and not
    // just the declaration.
    EXPECT_NE(bytes.find("\xE4\xB8\xAD"), std::string::npos) << "UTF-8 bytes";
    EXPECT_NE(bytes.find("<Other keep=\"yes\"><Nested/></Other>"), std::string::npos) << "unknown content kept";
    EXPECT_EQ(FileHandler::ReadSetting(FileHandler::kTraceInterval, L"10"), _bstr_t(L"15"));
    // With an empty default a failed lookup could not pass for the stored folder, so this proves
    // the round trip.
    EXPECT_EQ(FileHandler::ReadFilePath(FileHandler::kTraceSensor, L""), _bstr_t(folder));
    // Only the document itself in its folder: no temporary file left.
    EXPECT_EQ(std::distance(fs::directory_iterator(SettingsFile().parent_path()), fs::directory_iterator()), 1);

    // An entry the document lacks is not added, and the file stays as it is.
    EXPECT_FALSE(FileHandler::WriteSetting(L"newSetting", L"1"));
    // Compared with the bytes read after the two successful writes, so even a rewrite with the
    // same meaning but another layout would show.
    EXPECT_EQ(zeltest::ReadFile(SettingsFile()), bytes);

    // A save that cannot be made leaves nothing behind.
    FileHandler handler;
    // Unlike OpenFile, SaveToFile does not create missing folders: it fails, and the folder stays
    // absent.
    EXPECT_FALSE(handler.SaveToFile(L"C:\\Talvoren\\Missing\\TalvorenSettings.xml", L"<Settings/>"));
    EXPECT_FALSE(fs::exists(Drive() / "Talvoren" / "Missing"));
}

TEST_F(Files, OutputFilesCreateTheirFolders)
{
    // One folder comes without and one with a trailing backslash, and both must give the same kind
    // of path. They share level A, so the second round also meets levels that already exist.
    for (const wchar_t* folder : {L"C:\\Talvoren\\TraceSensor\\A\\B", L"C:\\Talvoren\\TraceSensor\\A\\C\\"}) {
        FileHandler file;
        EXPECT_TRUE(file.OpenFile(folder, L"t.txt")) << _bstr_t(folder).utf8();
        EXPECT_TRUE(file.IsOpen());
    }
    EXPECT_TRUE(fs::is_regular_file(Drive() / "Talvoren" / "TraceSensor" / "A" / "B" / "t.txt"));
    EXPECT_TRUE(fs::is_regular_file(Drive() / "Talvoren" / "TraceSensor" / "A" / "C" / "t.txt"));

    // A file where a folder level should be: nothing further is created.
    fs::create_directories(Drive() / "Talvoren");
    // Block is a plain file, so Sub cannot be created beneath it and OpenFile has to give up at
    // that level.
    zeltest::WriteFile(Drive() / "Talvoren" / "Block", "x");
    FileHandler blocked;
    EXPECT_FALSE(blocked.OpenFile(L"C:\\Talvoren\\Block\\Sub\\Deeper", L"t.txt"));
    EXPECT_FALSE(blocked.IsOpen());
    // Writing to a handler whose open failed must be harmless; callers need not ask IsOpen before
    // each line.
    blocked.WriteLine(L"lost", false);
    EXPECT_FALSE(fs::exists(Drive() / "Talvoren" / "Block" / "Sub"));
}

TEST_F(Files, LinesInTheAnsiCodePageWithTimeStamps)
{
    FileHandler file;
    ASSERT_TRUE(file.OpenFile(L"C:\\Out", L"lines.txt"));
    // The first special character has a place in the code page and becomes the single byte E9; the
    // second has none and becomes a question mark.
    file.WriteLine(L"plain \u00e9\u4e2d", false);
    file.WriteLine(L"value", true);
    EXPECT_FALSE(file.WriteFailed());
    EXPECT_TRUE(file.CloseFile());
    // The line must vanish without reopening the file. The match below covers the whole content,
    // so any trace of it would fail the test.
    file.WriteLine(L"after close", false);

    const std::string content = zeltest::ReadFile(Drive() / "Out" / "lines.txt");
    // Lines end in CR LF. A stamped line holds date, time and text separated by tabs, while an
    // unstamped one is the bare text.
    EXPECT_TRUE(std::regex_match(content, std::regex("plain \xE9\\?\r\n"
                                                     "\\d{4}-\\d{2}-\\d{2}\t\\d{2}:\\d{2}:\\d{2}\tvalue\r\n")))
        << content;

    // A file written in place is created new: one of the name that stands
    // there is neither emptied nor replaced.
    EXPECT_FALSE(file.OpenFile(L"C:\\Out\\", L"lines.txt"));
    EXPECT_EQ(file.LastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(zeltest::ReadFile(Drive() / "Out" / "lines.txt"), content);
}

// A link at the name of a file written in place or whole is refused, not
// written through nor replaced: the link stays, its target keeps its bytes.
TEST_F(Files, AReportNeverWritesThroughALinkAtItsName)
{
    fs::create_directories(Drive() / "Out");
    // The target lies outside drive_c, so a write that followed the link would change a file
    // beyond the folder asked for.
    const fs::path target = root.Path() / "precious.txt";
    zeltest::WriteFile(target, "precious");
    fs::create_symlink(target, Drive() / "Out" / "report.txt");
    // Both ways of writing refuse the link but report different errors: in place the name simply
    // counts as taken, while writing whole names the link itself as the reason.
    const struct {
        FileHandler::Writing writing;
        DWORD error;
    } writings[] = {
        {FileHandler::Writing::InPlace, ERROR_FILE_EXISTS},
        {FileHandler::Writing::Whole, ERROR_STOPPED_ON_SYMLINK},
    };
    for (const auto& w : writings) {
        FileHandler file;
        EXPECT_FALSE(file.OpenFile(L"C:\\Out", L"report.txt", w.writing));
        EXPECT_EQ(file.LastError(), w.error);
        file.WriteLine(L"report", false);
        // Closing after a failed open, and after a line that went nowhere, still counts as
        // success.
        EXPECT_TRUE(file.CloseFile());
        EXPECT_EQ(zeltest::ReadFile(target), "precious");
        // symlink_status looks at the link itself; the plain status call would follow it and
        // describe the target.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Drive() / "Out" / "report.txt")));
    }
}

TEST(FileNameParts, SensorTextsAreCleaned)
{
    // Forbidden characters, separators and control characters are dropped, not replaced, while
    // inner spaces stay. Dots go in pairs: the two in "x/..\y" disappear and leave "xy", the three
    // in "a...b" leave one. No result can therefore climb to a parent folder.
    const struct {
        const wchar_t* text;
        const wchar_t* clean;
    } cases[] = {
        {L"a<b>:c|d", L"abcd"},
        {L"x/..\\y", L"xy"},
        {L"..\\..\\etc", L"etc"},
        {L"\"q\"*?", L"q"},
        {L"tab\there\x01\x7f", L"tabhere"},
        {L"a...b", L"a.b"},
        {L"Tank 1 Inlet", L"Tank 1 Inlet"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileHandler::CleanFileNamePart(c.text), _bstr_t(c.clean)) << _bstr_t(c.text).utf8();
}
