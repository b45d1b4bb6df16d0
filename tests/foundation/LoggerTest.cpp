/*
 * Checks the ring logger by what it leaves in its files. A logger stays silent until Configure
 * accepts an XML configuration; it then writes a header, and Log and Write pass entries by level
 * into a ring of files limited in size. Most tests follow the same path: build a configuration for
 * a file in the temporary folder, log, read the files back and compare the text. DebugOutput
 * collects what the logger sends to the debug output instead. A logger keeps its first accepted
 * configuration, so a new case needs a new logger.
 */
#include "BaseException.h"
#include "RingLogger.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

#include "platform/base/errors.h"
#include "platform/base/sysinfo.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Splits at CR LF only, so a bare line feed would stay inside its line. A rest without a line end
// counts as a line, but no empty line is added after a final CR LF. An empty text gives no lines
// at all.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Debug output lines while it lives.
class DebugOutput {
public:
    // The hook holds a pointer to this object, so the object must stay where it was built. Nothing
    // locks the list; use it where one thread logs.
    DebugOutput()
    {
        m_previous = platform::SetDebugOutputHook([this](const std::wstring& text) { texts.push_back(text); });
    }
    // Puts back the hook found at construction, so nested objects must end in reverse order.
    // Declare it before the logger: locals are destroyed in reverse, and what the logger says
    // while closing is still caught.
    ~DebugOutput() { platform::SetDebugOutputHook(m_previous); }
    std::vector<std::wstring> texts;

private:
    platform::DebugOutputHook m_previous;
};

class LoggerTest : public zeltest::TempRootTest {
protected:
    fs::path File(const std::string& name) { return root.Path() / name; }
    std::string Text(const std::string& name) { return zeltest::ReadFile(File(name)); }

    // A configuration naming the log file in the test's folder.
    std::wstring Configuration(const std::wstring& attributes, const std::string& file = "log.txt")
    {
        // The path goes unescaped between apostrophes, so the file name must not contain one or
        // any other character special to XML.
        return L"<Configuration outFile='" + platform::FromUtf8(File(file).string()) + L"' " + attributes + L"/>";
    }

    // Which of the levels 0..5 pass on the channel.
    static std::string Passing(CLogger& logger, int channel)
    {
        std::string passed;
        for (int level = 0; level <= 5; ++level)
            if (logger.Write(channel, level, L"", L"", L"m", L""))
                passed += static_cast<char>('0' + level);
        return passed;
    }
};

} // namespace

// A malformed configuration returns false and leaves the logger unconfigured, so a good one can
// still follow. After the first good one, a further Configure returns true but changes nothing:
// level 2 is still filtered and other.txt never appears. Entries logged too early are dropped, not
// kept for later.
TEST_F(LoggerTest, SilentUntilConfiguredThenConfiguredOnce)
{
    CRingLogger logger;
    EXPECT_FALSE(logger.Log(1, L"", L"", L"early", L""));
    EXPECT_FALSE(logger.WriteRaw(L"early"));
    EXPECT_FALSE(logger.Configure(L"<Configuration"));
    EXPECT_FALSE(logger.Log(1, L"", L"", L"still early", L""));
    EXPECT_TRUE(logger.Configure(Configuration(L"logLevel='LOG_LEVEL_ERROR'")));
    EXPECT_TRUE(logger.Configure(Configuration(L"logLevel='LOG_LEVEL_LIBRARY_TRACE'", "other.txt")));
    EXPECT_FALSE(logger.Log(2, L"", L"", L"filtered", L""));
    EXPECT_FALSE(fs::exists(File("other.txt")));
    EXPECT_EQ(Text("log.txt").find("early"), std::string::npos);
}

// Each text field stands in quotes and a quote inside it is doubled, so the semicolon in the
// message doesn't split the field. The name "Core" is written as "Core.Default", and the entry on
// channel 2 carries "Communication".
TEST_F(LoggerTest, CsvLinesStartWithTheHeaderAndQuoteEveryText)
{
    const std::wstring configuration = Configuration(L"logLevel='LOG_LEVEL_LIBRARY_TRACE'");
    CRingLogger logger;
    ASSERT_TRUE(logger.Configure(configuration));
    const _bstr_t location = FormatLocation(L"CCore::Run", L"Core.cpp", 12);
    EXPECT_TRUE(logger.Log(2, L"Core", location, L"said \"hi\"; twice", L"Grüße € \u6F22"));
    // The bare line feed must come out as CR LF: the entry then counts as two lines here, the
    // second starting with "break".
    EXPECT_TRUE(logger.Write(2, 1, L"", L"", L"line\nbreak", L""));

    std::vector<std::string> lines = Lines(Text("log.txt"));
    ASSERT_EQ(lines.size(), 8u) << Text("log.txt"); // OS name, OS version, frame name and version, configuration, 2 entries, one wrapped line
    const std::string stamp = R"re(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3};\[TID=\d+\];)re";
    // The delimiter "re" is needed because the patterns contain a parenthesis followed by a quote,
    // as after "Core\.cpp:12", which would end a plain raw string. The array has eight patterns;
    // the size check above keeps the loop below from reading past it.
    const std::string expected[] = {
        stamp + R"re(3;"Direct";"";"OS Name:                  [^"]+";"")re",
        stamp + R"re(3;"Direct";"";"OS Version:               \d+\.\d+\.\d+ build \d+";"")re",
        stamp + R"re(3;"Direct";"";"FrameApplication:         Zel foundation tests";"")re",
        stamp + R"re(3;"Direct";"";"FrameApplication Version: 3\. 1\. 0\. 12";"")re",
        stamp + R"re(3;"Direct";"";"<Configuration outFile='[^']+' logLevel='LOG_LEVEL_LIBRARY_TRACE'/>";"")re",
        stamp + R"re(2;"Core\.Default";"CCore::Run \(Core\.cpp:12\)";"said ""hi""; twice";"Grüße € 漢")re",
        stamp + R"re(1;"Communication";"";"line)re",
        R"re(break";"")re",
    };
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << lines[i];
}

// An empty attribute means no separator at all, not the default semicolon; the fields then run
// together.
TEST_F(LoggerTest, SeparatorIsTakenAsWritten)
{
    const struct {
        const wchar_t* details;
        const char* separator;
    } cases[] = {{L",", ","}, {L"::", "::"}, {L"", ""}};
    int n = 0;
    for (const auto& c : cases) {
        // A file for each case, so that the last line read back belongs to this case's logger.
        const std::string file = "sep" + std::to_string(n++) + ".txt";
        CRingLogger logger;
        ASSERT_TRUE(logger.Configure(Configuration(std::wstring(L"logFormatDetails='") + c.details + L"'", file)));
        logger.Log(1, L"N", L"L", L"M", L"D");
        const std::string last = Lines(Text(file)).back();
        // Goes into the pattern unescaped, which works for commas and colons; a separator such as
        // "|" would have to be escaped first. The 23 characters before it are the time stamp, such
        // as "2000-01-01 00:00:00,000".
        const std::string s = c.separator;
        EXPECT_TRUE(std::regex_match(last, std::regex(R"re(.{23})re" + s + R"re(\[TID=\d+\])re" + s + "1" + s + R"re("N.Default")re" + s +
                                                       R"re("L")re" + s + R"re("M")re" + s + R"re("D")re")))
            << last;
    }
}

// Without an attribute the threshold is 2. A value that isn't recognised falls to 1, not to 2: '7'
// is out of range, and 'log_level_trace' fails because names must match in case. '0' gives 1 as
// well, so errors can't be switched off. Channel 1 ignores both thresholds, and the unknown
// channel 9 follows channel 0.
TEST_F(LoggerTest, ThresholdsPerChannel)
{
    DebugOutput output; // no outFile: entries go to the debug output
    const struct {
        const wchar_t* attributes;
        const char* channel0;
        const char* channel2;
    } cases[] = {
        {L"", "012", "012"},
        {L"logLevel='LOG_LEVEL_TRACE' logLevelCommunication='LOG_LEVEL_INFO'", "01234", "0123"},
        {L"logLevel='5' logLevelCommunication='1'", "012345", "01"},
        {L"logLevel='7' logLevelCommunication='0'", "01", "01"},
        {L"logLevel='log_level_trace' logLevelCommunication='LOG_LEVEL_WARNING'", "01", "012"},
    };
    for (const auto& c : cases) {
        CRingLogger logger;
        ASSERT_TRUE(logger.Configure(std::wstring(L"<Configuration ") + c.attributes + L"/>"));
        EXPECT_EQ(Passing(logger, 0), c.channel0) << _bstr_t(c.attributes).utf8();
        EXPECT_EQ(Passing(logger, 2), c.channel2) << _bstr_t(c.attributes).utf8();
        EXPECT_EQ(Passing(logger, 1), "012345");
        EXPECT_EQ(Passing(logger, 9), c.channel0);
    }
    EXPECT_FALSE(output.texts.empty());
}

// Forty entries are far more than three files of 600 bytes can hold, so the ring must turn back to
// log.txt and empty each file before using it again.
TEST_F(LoggerTest, RingRotatesBySizeAndWrapsToTheFirstFile)
{
    CRingLogger logger;
    ASSERT_TRUE(logger.Configure(Configuration(L"maxSizeInBytes='600' numberOfMaxLogFiles='3' logLevel='5'")));
    for (int i = 0; i < 40; ++i)
        logger.Log(1, L"", L"", _bstr_t(("entry " + std::to_string(i) + std::string(40, '.')).c_str()), L"");
    std::size_t total = 0;
    for (const char* name : {"log.txt", "log_1.txt", "log_2.txt"}) {
        const std::string text = Text(name);
        EXPECT_FALSE(text.empty()) << name;
        // The size is checked before each entry: a file passes the limit by one entry at most.
        EXPECT_LE(text.size(), 600u + 200u) << name;
        total += text.size();
    }
    // Three files at their bound hold at most 3 * 800 = 2400 bytes, so reaching 4000 would mean
    // that a file grew on instead of being emptied.
    EXPECT_LT(total, 40u * 100u); // wrapped files were emptied
    EXPECT_FALSE(fs::exists(File("log_3.txt")));
    // Which file holds the last entry depends on the lengths of the header and the entries, so it
    // is searched for and not assumed.
    std::string newest;
    for (const char* name : {"log.txt", "log_1.txt", "log_2.txt"})
        if (Text(name).find("entry 39.") != std::string::npos)
            newest = name;
    EXPECT_FALSE(newest.empty());
    EXPECT_EQ(Text(newest).find("OS Name:"), std::string::npos); // the header went round long ago
}

// At the start the files are tried in ring order and the first below the limit is taken. A file of
// exactly 1000 bytes already counts as full. If all three are full, log.txt is taken and appended
// to, not emptied.
TEST_F(LoggerTest, StartsInTheFirstRingFileWithRoom)
{
    const std::string full(1000, 'x');
    const struct {
        std::vector<std::string> present; // files that are full
        const char* expected;
    } cases[] = {
        {{}, "log.txt"},
        {{"log.txt"}, "log_1.txt"},
        {{"log.txt", "log_2.txt"}, "log_1.txt"},
        {{"log.txt", "log_1.txt", "log_2.txt"}, "log.txt"},
    };
    for (const auto& c : cases) {
        for (const char* name : {"log.txt", "log_1.txt", "log_2.txt"})
            fs::remove(File(name));
        for (const auto& name : c.present)
            zeltest::WriteFile(File(name), full);
        CRingLogger logger;
        ASSERT_TRUE(logger.Configure(Configuration(L"maxSizeInBytes='1000' numberOfMaxLogFiles='3'")));
        const std::string text = Text(c.expected);
        EXPECT_NE(text.find("OS Name:"), std::string::npos) << c.expected;
        // rfind with position 0 asks whether the text starts with the old content. That holds only
        // in the last case, where three files are present; in the others the chosen file didn't
        // exist before.
        EXPECT_EQ(text.rfind(full, 0) == 0, c.present.size() == 3) << c.expected << ": appended to a full file";
    }
}

// Without the attribute the logger appends and the old content stays at the front. The first
// logger lives in a block of its own, so it has closed the file before the second one truncates
// it.
TEST_F(LoggerTest, TruncateEmptiesTheStartFile)
{
    zeltest::WriteFile(File("log.txt"), "old content\r\n");
    {
        CRingLogger logger;
        ASSERT_TRUE(logger.Configure(Configuration(L"")));
    }
    EXPECT_EQ(Text("log.txt").rfind("old content", 0), 0u);
    CRingLogger truncating;
    ASSERT_TRUE(truncating.Configure(Configuration(L"truncate='1'")));
    EXPECT_EQ(Text("log.txt").find("old content"), std::string::npos);
}

// Links planted at the ring's files (symbolic or hard), and FIFOs: the ring
// passes over each (at the start and when it turns), says so in one line
// each time, keeps logging in its own files, never waits on a FIFO, and
// what a link points to stays as it was (or absent).
TEST_F(LoggerTest, ALinkAtARingFileIsPassedOverNeverWrittenThrough)
{
    // The link targets lie in a folder of their own, apart from the ring files that are read back.
    const fs::path elsewhere = File("elsewhere");
    fs::create_directories(elsewhere);
    // Well over the limit of 600 bytes, and compared as a whole later, so an append, a truncation
    // or a rotation through the link would show.
    const std::string precious(5000, 'p');
    enum Kind { Symbolic, Hard, Fifo };
    const struct {
        const char* what;
        std::vector<const char*> linked; // ring files that are links
        bool dangling;
        Kind kind = Symbolic;
    } cases[] = {
        {"the start file", {"log.txt"}, false},
        {"the next file", {"log_1.txt"}, false},
        {"a dangling link", {"log_1.txt"}, true},
        {"two of three", {"log.txt", "log_2.txt"}, false},
        {"a hard link at the start file", {"log.txt"}, false, Hard},
        {"a hard link at the next file", {"log_1.txt"}, false, Hard},
        {"a FIFO at the start file", {"log.txt"}, false, Fifo},
        {"a FIFO at the next file", {"log_1.txt"}, false, Fifo},
    };
    // Indexed by Kind, so the order must be that of the enumeration. Each text starts with the end
    // of the file name and closes with the line end, which ties the reason to a ring file.
    const wchar_t* const reasons[] = {
        L".txt: The file is a symbolic link; the system refuses to follow it.\n",
        L".txt: The file has another name (a hard link); the system refuses to change it in place.\n",
        L".txt: The file is a FIFO (a named pipe); the system reads and writes only regular files.\n",
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the link itself, not what it points to, so the targets of earlier cases survive
        // this loop.
        for (const char* name : {"log.txt", "log_1.txt", "log_2.txt"})
            fs::remove(File(name));
        std::vector<fs::path> targets;
        for (const char* name : c.linked) {
            // A FIFO has no target to compare afterwards, so nothing is added to the list of
            // targets.
            if (c.kind == Fifo) {
                ASSERT_EQ(::mkfifo(File(name).c_str(), 0600), 0);
                continue;
            }
            targets.push_back(elsewhere / name);
            // The dangling case needs this: the case before it left a real file at
            // elsewhere/log_1.txt, and the link would point to that.
            fs::remove(targets.back());
            if (!c.dangling)
                zeltest::WriteFile(targets.back(), precious);
            if (c.kind == Hard)
                fs::create_hard_link(targets.back(), File(name));
            else
                fs::create_symlink(targets.back(), File(name));
        }
        // Installed before the logger exists, because a link at the start file is already reported
        // during Configure.
        DebugOutput output;
        {
            CRingLogger logger;
            ASSERT_TRUE(logger.Configure(Configuration(L"maxSizeInBytes='600' numberOfMaxLogFiles='3' logLevel='5'")));
            for (int i = 0; i < 40; ++i)
                logger.Log(1, L"", L"", _bstr_t(("entry " + std::to_string(i) + std::string(40, '.')).c_str()), L"");
        }
        for (const auto& target : targets) {
            if (c.dangling)
                EXPECT_FALSE(fs::exists(target)) << target;
            else
                EXPECT_EQ(zeltest::ReadFile(target), precious) << target;
        }
        // Reads back only the ring's own files. symlink_status looks at the link and not at its
        // target, and a link count of 1 leaves out the hard links. Opening a FIFO to read it would
        // block the test.
        std::string logged;
        for (const char* name : {"log.txt", "log_1.txt", "log_2.txt"})
            if (fs::is_regular_file(fs::symlink_status(File(name))) && fs::hard_link_count(File(name)) == 1)
                logged += Text(name);
        EXPECT_NE(logged.find("entry 39."), std::string::npos);
        // Something must have been reported, or the loop below would pass without checking a line.
        // In that loop, each line must give the reason for this kind, and none may be an entry
        // that missed its file.
        ASSERT_FALSE(output.texts.empty());
        for (const auto& text : output.texts) {
            EXPECT_EQ(text.find(L"entry "), std::wstring::npos) << "an entry went to the debug output";
            EXPECT_NE(text.find(reasons[c.kind]), std::wstring::npos) << platform::ToUtf8(text);
        }
    }
}

// The header alone takes log.txt past 100 bytes. With no ring file to turn to, the next entry
// leaves the file untouched and goes to the debug output, and Log still returns true.
TEST_F(LoggerTest, WithoutRingFilesEntriesPastTheLimitGoToTheDebugOutput)
{
    DebugOutput output;
    CRingLogger logger;
    ASSERT_TRUE(logger.Configure(Configuration(L"maxSizeInBytes='100' numberOfMaxLogFiles='0'")));
    const std::string before = Text("log.txt");
    EXPECT_TRUE(logger.Log(1, L"", L"", L"past the limit", L""));
    EXPECT_EQ(Text("log.txt"), before);
    ASSERT_FALSE(output.texts.empty());
    EXPECT_NE(output.texts.back().find(L"past the limit"), std::wstring::npos);
}

// The number goes before the extension of the file name, and "trace" has none. A search for the
// last dot in the whole path would find the one in the folder "x.y" and build a wrong name. The
// header passes the limit of 10 bytes, so the first entry already lands in the second file.
TEST_F(LoggerTest, RingFilesKeepTheFolderAndTheNameOfTheLogFile)
{
    fs::create_directories(File("x.y"));
    CRingLogger logger;
    ASSERT_TRUE(logger.Configure(Configuration(L"maxSizeInBytes='10' numberOfMaxLogFiles='2'", "x.y/trace")));
    logger.Log(1, L"", L"", L"rotated", L"");
    EXPECT_TRUE(fs::exists(File("x.y/trace")));
    EXPECT_NE(Text("x.y/trace_1").find("rotated"), std::string::npos);
}

// In element text "<" and "&" are escaped while quotes stay as they are, and empty details give an
// empty element. Milliseconds follow a dot here, not the comma of the CSV format.
TEST_F(LoggerTest, PlainXmlEntries)
{
    CRingLogger logger;
    ASSERT_TRUE(logger.Configure(Configuration(L"logFormat='LOG_FORMAT_XML'")));
    logger.Log(1, L"Core", L"CCore::Run (Core.cpp:1)", L"a < b & \"c\"", L"");
    const std::string text = Text("log.txt");
    // The header is written as entries too, so the search runs from the end to find the one logged
    // here.
    const std::size_t at = text.rfind("<LogEntry>");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string entry = text.substr(at);
    EXPECT_TRUE(std::regex_match(entry, std::regex("<LogEntry> \r\n"
                                                   "\t<TimeStamp>\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}</TimeStamp> \r\n"
                                                   "\t<Thread>\\d+</Thread> \r\n"
                                                   "\t<Level>1</Level> \r\n"
                                                   "\t<Logger>Core\\.Default</Logger> \r\n"
                                                   "\t<Class>CCore::Run \\(Core\\.cpp:1\\)</Class> \r\n"
                                                   "\t<Message>a &lt; b &amp; \"c\"</Message> \r\n"
                                                   "\t<Details/> \r\n"
                                                   "</LogEntry>( \r\n)?")))
        << entry;
}

// In a TZ value the sign is the reverse of the one in the time stamp: it is what must be added to
// local time to get UTC. So "XYZ-5:30" lies east and gives +05:30, and "ABC+3" gives -03:00.
TEST_F(LoggerTest, Log4NetEventsCarryTheLocalUtcOffset)
{
    const char* previous = std::getenv("TZ");
    // Copied before the first setenv, because the pointer from getenv may no longer hold the old
    // value after it. Later the pointer serves only to tell whether the variable was set.
    const std::string saved = previous ? previous : "";
    const struct {
        const char* zone;
        const char* suffix;
    } cases[] = {{"XYZ-5:30", "+05:30"}, {"ABC+3", "-03:00"}, {"UTC0", "+00:00"}};
    int n = 0;
    for (const auto& c : cases) {
        setenv("TZ", c.zone, 1);
        const std::string file = "net" + std::to_string(n++) + ".xml";
        CRingLogger logger;
        ASSERT_TRUE(logger.Configure(Configuration(L"logFormat='2' logFormatDetails='LOG4NET'", file)));
        logger.Log(2, L"Core", L"CCore::Run (Core.cpp:1)", L"message", L"details");
        const std::string text = Text(file);
        const std::size_t at = text.rfind("<log4net:event");
        ASSERT_NE(at, std::string::npos) << text;
        const std::string entry = text.substr(at);
        // The first part of the pattern ends in a backslash that escapes the sign of the suffix.
        // Without it the "+" of "+05:30" would mean repetition and not a plus sign.
        EXPECT_TRUE(std::regex_match(entry, std::regex(std::string("<log4net:event logger=\"Core\\.Default\" "
                                                                   "timestamp=\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\") +
                                                       c.suffix +
                                                       "\" level=\"2\" thread=\"\\d+\"> \r\n"
                                                       "\t<log4net:message>message</log4net:message> \r\n"
                                                       "\t<log4net:properties> \r\n"
                                                       "\t\t<log4net:data name=\"Details\" value=\"details\"/> \r\n"
                                                       "\t</log4net:properties> \r\n"
                                                       "\t<log4net:locationInfo class=\"CCore::Run \\(Core\\.cpp:1\\)\" method=\"\" file=\"\" line=\"\"/> \r\n"
                                                       "</log4net:event>( \r\n)?")))
            << entry;
    }
    // The environment belongs to the whole process. A variable that wasn't set is removed again,
    // since an empty TZ isn't the same as none.
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
}

// The logger writes what it is given: a value that also stands somewhere
// else (a password "0" and every zero of a register value or a GUID) is
// never replaced behind the caller's back.
TEST_F(LoggerTest, EntriesAreWrittenAsGiven)
{
    CRingLogger logger;
    ASSERT_TRUE(logger.Configure(Configuration(L"")));
    // Contains no double quote, the one character that the CSV format doubles, so the text can be
    // searched for in the file exactly as it was passed.
    const wchar_t* const message = L"startAddress='1287' {00000000-0000-0000-C000-000000000046} password=0";
    logger.Log(1, L"", L"", message, L"<r password='pw'/>");
    const std::string text = Text("log.txt");
    EXPECT_NE(text.find(platform::ToUtf8(message)), std::string::npos) << text;
    EXPECT_NE(text.find("<r password='pw'/>"), std::string::npos) << text;
}

TEST_F(LoggerTest, DefaultConfigurationIsABoundedRingOfTheModule)
{
    // Below the root, never beside the program.
    EXPECT_EQ(CLogger::DefaultLogFile(nullptr).str(), L"C:\\Talvoren\\Logs\\foundation_services_test.log");
    // The space and the apostrophe are the point: the builder has to escape the path so that it
    // comes back unchanged from the parsed configuration. The logger must then open that same
    // file.
    const std::string folder = "it's here";
    fs::create_directories(File(folder));
    const _bstr_t path = platform::FromUtf8(File(folder + "/log.txt").string()).c_str();
    const _bstr_t configuration = CLogger::BuildDefaultConfiguration(path);
    IXMLDOMDocument2Ptr doc = CXMLLoader::GetInstance()->LoadFromString(configuration, false, CNullNamespaceManager::Instance());
    EXPECT_EQ(CXMLUtilities::GetNodeValue(doc, L"//Configuration/@outFile", true), path);
    EXPECT_EQ(CXMLUtilities::GetNodeValue(doc, L"//Configuration/@logLevel", true).str(), L"LOG_LEVEL_LIBRARY_TRACE");
    EXPECT_EQ(CXMLUtilities::GetNodeValue(doc, L"//@maxSizeInBytes", true).str(), std::to_wstring(CLogger::kDefaultLogFileBytes));
    EXPECT_EQ(CXMLUtilities::GetNodeValue(doc, L"//@numberOfMaxLogFiles", true).str(), std::to_wstring(CLogger::kDefaultLogFiles));
    // A ring needs a second file to turn to when the first one is full.
    EXPECT_GT(CLogger::kDefaultLogFiles, 1u);

    CRingLogger logger;
    ASSERT_TRUE(logger.Configure(configuration));
    // Level 5 is the highest, so the default configuration filters nothing by level.
    EXPECT_TRUE(logger.Log(5, L"", L"", L"library trace", L""));
    EXPECT_NE(Text(folder + "/log.txt").find("library trace"), std::string::npos);
}

// The modules' configuration with a small limit: however much is logged,
// the ring keeps its few files, each past the limit by one entry at most.
TEST_F(LoggerTest, TheModulesLogIsBoundedBySize)
{
    const _bstr_t path = platform::FromUtf8(File("module.log").string()).c_str();
    CRingLogger logger;
    // The same builder as for the modules, with 2000 bytes and 3 files in place of its defaults,
    // so the test turns the ring many times without writing much.
    ASSERT_TRUE(logger.Configure(CLogger::BuildDefaultConfiguration(path, 2000, 3)));
    const std::string entry(150, 'e');
    // At more than 150 bytes each, the entries come to over 300,000 bytes, while the ring may keep
    // at most 3 * 2300 = 6900.
    for (int i = 0; i < 2000; ++i)
        logger.Log(5, L"Tag", L"File.cpp:1", _bstr_t((entry + std::to_string(i)).c_str()), L"");
    std::size_t total = 0;
    std::size_t files = 0;
    // Counts by listing the folder and not by the three expected names, so a fourth ring file
    // would be noticed.
    for (const auto& file : fs::directory_iterator(root.Path())) {
        if (file.path().filename().string().rfind("module", 0) != 0)
            continue;
        ++files;
        EXPECT_LE(fs::file_size(file.path()), 2000u + 300u) << file.path();
        total += fs::file_size(file.path());
    }
    EXPECT_EQ(files, 3u);
    EXPECT_LE(total, 3u * 2300u);
    // The last entry may lie in any of the three files, so their texts are searched together.
    EXPECT_NE((Text("module.log") + Text("module_1.log") + Text("module_2.log")).find(entry + "1999"), std::string::npos);
}

// Neither logger knows of the other, so the lines must stay whole by the way each entry reaches
// the file.
TEST_F(LoggerTest, TwoLoggersOfOneFileKeepEveryEntryWhole)
{
    // Two loggers (of two modules, or of two processes) writing one file
    // from threads of their own.
    const std::string folder = "shared";
    fs::create_directories(File(folder));
    const _bstr_t configuration = (L"<Configuration outFile='" + platform::FromUtf8(File(folder + "/log.txt").string()) +
                                   L"' logLevel='LOG_LEVEL_INFO'/>").c_str();
    CRingLogger first, second;
    ASSERT_TRUE(first.Configure(configuration));
    ASSERT_TRUE(second.Configure(configuration));
    constexpr int kEntries = 1500;
    auto writer = [](CLogger& logger, char module) {
        // The letter of the logger stands in both the message and the details, so a line mixed
        // from two entries can be recognised.
        for (int i = 0; i < kEntries; ++i)
            logger.Log(3, L"", L"", _bstr_t((L"entry " + std::wstring(1, module) + L"-" + std::to_wstring(i) + L" end").c_str()),
                       _bstr_t(std::wstring(100, module).c_str()));
    };
    // A thread copies its arguments, so std::ref is needed to hand over the logger itself. Both
    // threads are joined before the file is read and before the loggers end.
    std::thread a(writer, std::ref(first), 'A');
    std::thread b(writer, std::ref(second), 'B');
    a.join();
    b.join();

    std::set<std::string> seen;
    const std::regex entry("\"entry ([AB]-[0-9]+) end\".*\"(A{100}|B{100})\"");
    for (const std::string& line : Lines(Text(folder + "/log.txt"))) {
        std::smatch m;
        // A whole entry has matching letters and a number not seen before. A line that mentions an
        // entry but doesn't fit the pattern was torn; header lines fit neither and are passed
        // over.
        if (std::regex_search(line, m, entry)) {
            EXPECT_EQ(m[1].str()[0], m[2].str()[0]) << line;
            EXPECT_TRUE(seen.insert(m[1].str()).second) << line;
        } else {
            EXPECT_EQ(line.find("entry "), std::string::npos) << "torn: " << line;
        }
    }
    // Duplicates are caught above, so 3000 different entries mean that none was lost or
    // overwritten by the other logger.
    EXPECT_EQ(seen.size(), 2u * kEntries);
}
