// Symbolic links planted where the system writes: in place of each file that
// `register`, `scan` and `show` write below the root (the DTMs' log rings, the
// registry and its lock, the project's files and lock), of the files
// `snapshot` is told to write, and of folders it deletes or renames in.
// Whatever a link points to keeps its bytes, a dangling link's target is
// never made, and a command that fails on a link says so. So for hard links
// and FIFOs planted where the system reads or writes. Nor is a person's
// file beside what the system writes removed or replaced, and no drive path
// leads out of the root.
#include "sim/SimHarness.h"
#include "tests/link/HexFile.h"
#include "tests/support/frameprogram.h"
#include "tests/support/temproot.h"

#include "platform/base/process.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <filesystem>
#include <string>
#include <tuple>

namespace {

namespace fs = std::filesystem;

class PlantedLinks : public zeltest::TempRootTest {
protected:
    void SetUp() override
    {
        if (!zeltest::FrameProgram::ServersBuilt())
            GTEST_SKIP() << "the DTMs are not built";
        fs::create_directories(elsewhere);
    }

    // The commands whose files are looked at: the first that fails ends
    // the work, its exit code returned and its output kept.
    int Work()
    {
        const std::vector<std::vector<std::string>> commands = {
            {"register"},
            {"scan", "--port", sim.Sim().Path(), "--read-timeout", zeltest::kSimReadTimeout, "--project", project.string()},
            {"show", "--port", sim.Sim().Path(), "--address", "1", "--page", "1010", "--read-timeout", zeltest::kSimReadTimeout, "--project", project.string()},
        };
        for (const auto& command : commands)
            if (const int code = frame.Run(command))
                return code;
        return 0;
    }

    // A target outside the folders the system writes into: a copy of the
    // file whose place the link takes, its mode too (so what reads through
    // it works on, whatever the umask), or nothing for a dangling link.
    fs::path Plant(const fs::path& file, bool dangling, std::size_t n)
    {
        const fs::path target = elsewhere / (std::to_string(n) + "-" + file.filename().string());
        if (!dangling) {
            zeltest::WriteFile(target, zeltest::ReadFile(file));
            fs::permissions(target, fs::status(file).permissions());
        }
        fs::remove(file);
        fs::create_symlink(target, file);
        return target;
    }

    fs::path elsewhere = root.Path() / "elsewhere";
    fs::path project = root.Path() / "project";
    sim::SimHarness sim{{}, 0};
    zeltest::FrameProgram frame;
};

// The links to a copy, and the dangling links, each in groups of the files
// written: a test each (a link in place of each file costs a run of the
// commands). A group takes every kLinkGroups-th file, from its number.
constexpr int kLinkGroups = 4;

class PlantedLinksTo : public PlantedLinks, public ::testing::WithParamInterface<std::tuple<bool, int>> {};

TEST_P(PlantedLinksTo, NoFileTheSystemWritesIsWrittenThroughALink)
{
    const auto [linkDangles, group] = GetParam();
    ASSERT_EQ(Work(), 0) << frame.output;
    // Every file the first run wrote below the root, each in turn replaced
    // by a link (to a copy, then dangling); the lock files and the registry's
    // temporary file are among them or named here.
    std::vector<fs::path> written;
    for (const auto& entry : fs::recursive_directory_iterator(root.Path()))
        if (entry.is_regular_file() && entry.path().parent_path() != elsewhere)
            written.push_back(entry.path());
    const fs::path logs = root.Path() / "drive_c" / "Talvoren" / "Logs";
    for (const char* expected : {"registry/registry.txt", "registry/registry.lock", "project/project.xml", "project/project.lock",
                                 "drive_c/Talvoren/Logs/ZelModbusDTM_Sensor.log", "drive_c/Talvoren/Logs/ZelCommDTM_Device.log"})
        EXPECT_NE(std::find(written.begin(), written.end(), root.Path() / expected), written.end()) << expected;
    // In one order for every group's test.
    std::sort(written.begin(), written.end());
    // The next ring files, which a run turns to when the current one is full.
    written.push_back(logs / "ZelModbusDTM_Sensor_1.log");
    std::size_t n = 0;
    for (std::size_t i = group; i < written.size(); i += kLinkGroups) {
        const fs::path& file = written[i];
        for (bool dangling : {linkDangles}) {
            const std::string what = fs::relative(file, root.Path()).string() + (dangling ? " (dangling)" : "");
            SCOPED_TRACE(what);
            if (!fs::exists(file))
                zeltest::WriteFile(file, "");
            // A full ring file makes the run turn to the next one.
            if (file.filename() == "ZelModbusDTM_Sensor_1.log")
                fs::resize_file(logs / "ZelModbusDTM_Sensor.log", 1200000);
            const std::string kept = zeltest::ReadFile(file);
            const fs::path target = Plant(file, dangling, n++);
            const std::string before = dangling ? std::string() : zeltest::ReadFile(target);
            const int code = Work();
            ASSERT_NE(code, platform::kProcessTimedOut) << frame.output;
            if (dangling)
                EXPECT_FALSE(fs::exists(target)) << frame.output;
            else
                EXPECT_EQ(zeltest::ReadFile(target), before) << frame.output;
            // A command that failed says why.
            if (code != 0) {
                EXPECT_NE(frame.output.find("symbolic link"), std::string::npos) << frame.output;
            }
            // The file back as it was, for the next row.
            if (fs::is_symlink(fs::symlink_status(file))) {
                fs::remove(file);
                zeltest::WriteFile(file, kept);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PlantedLinks, PlantedLinksTo, ::testing::Combine(::testing::Bool(), ::testing::Range(0, kLinkGroups)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int>>& info) {
                             return (std::get<0>(info.param) ? "Dangling" : "ACopy") + std::to_string(std::get<1>(info.param));
                         });

// The picture and the window dump of snapshot are files the user names; a
// link there (in /tmp, say) is refused before any work, and its target keeps
// its bytes.
TEST_F(PlantedLinks, ASnapshotRefusesALinkWhereItsFilesGo)
{
    ASSERT_TRUE(frame.Register()) << frame.output;
    const fs::path target = elsewhere / "precious.png";
    const fs::path dangling = elsewhere / "absent.png";
    for (const fs::path& to : {target, dangling}) {
        for (const char* option : {"--out", "--dump"}) {
            SCOPED_TRACE(std::string(option) + " -> " + to.filename().string());
            zeltest::WriteFile(target, "precious");
            fs::remove(dangling);
            const fs::path link = root.Path() / (std::string(option).substr(2) + ".png");
            fs::remove(link);
            fs::create_symlink(to, link);
            std::vector<std::string> arguments{"snapshot", "--port", sim.Sim().Path(), "--address", "1", "--page", "1010", "--read-timeout",
                                               zeltest::kSimReadTimeout, "--project", project.string(), "--out"};
            arguments.push_back(option == std::string("--out") ? link.string() : (root.Path() / "picture.png").string());
            if (option == std::string("--dump")) {
                arguments.push_back("--dump");
                arguments.push_back(link.string());
            }
            EXPECT_EQ(frame.Run(arguments), 1) << frame.output;
            EXPECT_NE(frame.Failure().find(link.string() + ": The file is a symbolic link; the system refuses to follow it.\n"),
                      std::string::npos)
                << frame.output;
            EXPECT_EQ(zeltest::ReadFile(target), "precious");
            EXPECT_FALSE(fs::exists(dangling));
            fs::remove(link);
        }
    }
}

// A folder the system deletes or renames in that is a link to a folder
// outside the root: the report replaces a file of its name, the damaged
// settings file is kept aside by a rename. Neither goes through the link:
// what the folder outside holds stays as it was, and the line says why.
TEST_F(PlantedLinks, NoDeleteOrRenameGoesThroughALinkedFolder)
{
    ASSERT_TRUE(frame.Register()) << frame.output;
    const fs::path talvoren = root.Path() / "drive_c" / "Talvoren";
    // The report's names of this minute and the next, each a file of the
    // owner's there.
    auto reportName = [](std::time_t at) {
        std::tm local{};
        ::localtime_r(&at, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%Hh%M", &local);
        return "Doc_" + std::string(stamp) + "_O2_Tank 1 Inlet.txt";
    };
    const std::time_t now = std::time(nullptr);
    fs::create_directories(elsewhere / "docu");
    for (const std::time_t at : {now, now + 60})
        zeltest::WriteFile(elsewhere / "docu" / reportName(at), std::string(7000, 'r'));
    fs::create_directories(talvoren);
    fs::create_directory_symlink(elsewhere / "docu", talvoren / "DocuSensor");
    // The settings: made by a first command, then cut short in a folder
    // outside.
    ASSERT_EQ(frame.Run({"show", "--comm", "--page", "100", "--port", sim.Sim().Path(), "--read-timeout", zeltest::kSimReadTimeout}), 0) << frame.output;
    fs::create_directories(elsewhere / "settings");
    const std::string settings = zeltest::ReadFile(talvoren / "Settings" / "TalvorenSettings.xml");
    zeltest::WriteFile(elsewhere / "settings" / "TalvorenSettings.xml", settings.substr(0, settings.size() / 2));
    fs::remove_all(talvoren / "Settings");
    fs::create_directory_symlink(elsewhere / "settings", talvoren / "Settings");

    const std::string linked = "A folder on the path is a symbolic link; the system refuses to follow it.";
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        int code;
        std::string said; // the start of the line that says why
        fs::path outside;
    } cases[] = {
        {"a report over a file of its name",
         {"set", "--address", "1", "--page", "6500", "--tag", "documentSensor", "--value", "record"},
         1,
         "fdtframe: applying page 6500 of DTM1 (address 1 on COM1 (" + sim.Sim().Path() +
             ")) failed: \"The report file cannot be created: C:\\Talvoren\\DocuSensor\\Doc_",
         elsewhere / "docu"},
        {"a damaged settings file kept aside",
         {"show", "--comm", "--page", "100"},
         0,
         "COM1: error: The settings file cannot be read, nor kept aside, so it is not built again: "
         "C:\\Talvoren\\Settings\\TalvorenSettings.xml (",
         elsewhere / "settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = zeltest::FolderContent(c.outside);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--port", sim.Sim().Path(), "--read-timeout", zeltest::kSimReadTimeout});
        EXPECT_EQ(frame.Run(arguments), c.code) << frame.output;
        const std::string line = frame.Line(c.said);
        EXPECT_EQ(line.rfind(c.said, 0), 0u) << frame.output;
        EXPECT_NE(line.find(linked), std::string::npos) << frame.output;
        EXPECT_EQ(zeltest::FolderContent(c.outside), before);
    }
}

// A settings folder that is a link to a folder elsewhere: the settings
// file cannot be made there, and every command that needs it names the
// link as the cause, not a file that is not there nor a wrong password.
TEST_F(PlantedLinks, ASettingsFolderThatIsALinkIsNamedAsTheCause)
{
    ASSERT_TRUE(frame.Register()) << frame.output;
    const fs::path talvoren = root.Path() / "drive_c" / "Talvoren";
    fs::create_directories(talvoren);
    fs::create_directories(elsewhere / "settings");
    fs::create_directory_symlink(elsewhere / "settings", talvoren / "Settings");
    const fs::path password = elsewhere / "password.txt";
    zeltest::WriteFile(password, "58203174\n");
    const std::string linked = "C:\\Talvoren\\Settings\\TalvorenSettings.xml (A folder on the path is a symbolic link; the system refuses to "
                               "follow it.)";
    const struct {
        std::vector<std::string> arguments;
        int code;
        std::string said; // the start of the line that says why
    } cases[] = {
        {{"show", "--comm", "--page", "100"}, 0, "COM1: error: The settings file cannot be written: " + linked},
        {{"set", "--address", "1", "--page", "6500", "--tag", "documentPath", "--value", "C:\\Reports"},
         1,
         "fdtframe: applying page 6500 of DTM1 (address 1 on COM1 (" + sim.Sim().Path() + ")) failed: \"The settings cannot be saved: " + linked},
        {{"show", "--comm", "--login", "S", "--password-file", password.string()},
         1,
         "fdtframe: login at level S refused: Operator level: The password cannot be checked, so the operator level stays as it was. The "
         "settings file cannot be read: " +
             linked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments[1]);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--port", sim.Sim().Path(), "--read-timeout", zeltest::kSimReadTimeout});
        EXPECT_EQ(frame.Run(arguments), c.code) << frame.output;
        EXPECT_EQ(frame.Line(c.said).rfind(c.said, 0), 0u) << frame.output;
        if (c.code) {
            EXPECT_EQ(frame.Failure().rfind(c.said, 0), 0u) << frame.output;
        }
    }
    EXPECT_TRUE(fs::is_empty(elsewhere / "settings"));
}

// A link in place of the project's lock file: the command fails saying
// what stands there, and the link's target keeps its bytes.
TEST_F(PlantedLinks, ALinkForTheProjectLockSaysWhatItIs)
{
    ASSERT_TRUE(frame.Register()) << frame.output;
    fs::create_directories(project);
    const fs::path target = elsewhere / "lock-target";
    zeltest::WriteFile(target, "precious");
    fs::create_symlink(target, project / "project.lock");
    EXPECT_EQ(frame.Run({"scan", "--port", sim.Sim().Path(), "--read-timeout", zeltest::kSimReadTimeout, "--project", project.string()}), 1) << frame.output;
    const std::string failure = frame.Failure();
    EXPECT_EQ(failure, "fdtframe: cannot lock the project folder " + project.string() + ": " + (project / "project.lock").string() +
                           ": The file is a symbolic link; the system refuses to follow it.\n")
        << frame.output;
    EXPECT_EQ(zeltest::ReadFile(target), "precious");
}

// A FIFO in place of a file the system reads or writes for itself (the
// registry, the settings, a log ring file), and a hard link in place of one
// it would change in place (a log ring file, the project's lock): the work
// is refused with the reason, or goes on past the file, never waiting on a
// FIFO (a run that would is killed, and fails the row); the FIFO stays, and
// what the hard link's other name holds keeps its bytes.
TEST_F(PlantedLinks, FifosAreNeverWaitedOnNorHardLinksWrittenInPlace)
{
    ASSERT_EQ(Work(), 0) << frame.output;
    const std::string fifo = "The file is a FIFO (a named pipe); the system reads and writes only regular files.";
    const std::string hard = "The file has another name (a hard link); the system refuses to change it in place.";
    const fs::path registry = root.Path() / "registry" / "registry.txt";
    const fs::path lock = project / "project.lock";
    const struct {
        fs::path file;
        bool fifo;
        int code;
        std::string said; // the last line of a failure, else a line said on the way
    } cases[] = {
        {registry, true, 1, "fdtframe: the registry file " + registry.string() + " cannot be read: " + fifo},
        {root.Path() / "drive_c" / "Talvoren" / "Settings" / "TalvorenSettings.xml", true, 0,
         "COM1: error: The settings file cannot be opened; it is left as it is and the defaults are used: "
         "C:\\Talvoren\\Settings\\TalvorenSettings.xml (" + fifo + ")"},
        {root.Path() / "drive_c" / "Talvoren" / "Logs" / "ZelModbusDTM_Sensor.log", true, 0, ""},
        {root.Path() / "drive_c" / "Talvoren" / "Logs" / "ZelModbusDTM_Sensor.log", false, 0, ""},
        {lock, false, 1, "fdtframe: cannot lock the project folder " + project.string() + ": " + lock.string() + ": " + hard},
    };
    // A file of the owner's, small enough for a ring to write on.
    const std::string precious(7000, 'p');
    for (const auto& c : cases) {
        SCOPED_TRACE(fs::relative(c.file, root.Path()).string() + (c.fifo ? " (FIFO)" : " (hard link)"));
        const std::string kept = zeltest::ReadFile(c.file);
        const fs::path other = elsewhere / ("other-" + c.file.filename().string());
        fs::remove(c.file);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(c.file.c_str(), 0600), 0);
        } else {
            zeltest::WriteFile(other, precious);
            fs::create_hard_link(other, c.file);
        }
        const int code = Work();
        ASSERT_NE(code, platform::kProcessTimedOut) << frame.output;
        EXPECT_EQ(code, c.code) << frame.output;
        if (c.code != 0) {
            EXPECT_EQ(frame.output.substr(frame.output.rfind('\n', frame.output.size() - 2) + 1), c.said + "\n") << frame.output;
        } else if (!c.said.empty()) {
            EXPECT_EQ(frame.Line(c.said), c.said) << frame.output;
        }
        if (c.fifo) {
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(c.file)));
        } else {
            EXPECT_EQ(zeltest::ReadFile(other), precious);
        }
        fs::remove(c.file);
        zeltest::WriteFile(c.file, kept);
    }
}

// A setting that set keeps goes into the settings file, and the link's
// login at level S checks its password there: what stands in its place
// instead (a FIFO, a socket, a folder, a link, a device) is named as the
// read of it names it, not as a document that failed nor as a wrong
// password, and stays.
TEST_F(PlantedLinks, SetNamesWhatStandsWhereTheSettingsFileBelongs)
{
    ASSERT_EQ(Work(), 0) << frame.output;
    const fs::path settings = root.Path() / "drive_c" / "Talvoren" / "Settings" / "TalvorenSettings.xml";
    const std::string kept = zeltest::ReadFile(settings);
    const fs::path target = elsewhere / "settings-target.xml";
    zeltest::WriteFile(target, kept);
    int listener = -1;
    struct Kind {
        const char* what;
        std::function<void()> make;
        fs::file_type stays;
        std::string reason;
    };
    std::vector<Kind> kinds = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0); }, fs::file_type::fifo,
         "The file is a FIFO (a named pipe); the system reads and writes only regular files."},
        {"socket",
         [&] {
             listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(settings.string().size(), sizeof(address.sun_path));
             settings.string().copy(address.sun_path, settings.string().size());
             ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         },
         fs::file_type::socket, "The file is a socket; the system reads and writes only regular files."},
        {"folder", [&] { fs::create_directory(settings); }, fs::file_type::directory, "Access is denied."},
        {"link", [&] { fs::create_symlink(target, settings); }, fs::file_type::symlink,
         "The file is a symbolic link; the system refuses to follow it."},
    };
    // Only root makes a device node.
    if (::geteuid() == 0)
        kinds.push_back({"device", [&] { ASSERT_EQ(::mknod(settings.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); }, fs::file_type::character,
                         "The file is a device; the system reads and writes only regular files."});
    const fs::path password = elsewhere / "password.txt";
    zeltest::WriteFile(password, "58203174\n");
    const std::vector<std::vector<std::string>> commands = {
        {"set", "--address", "1", "--page", "6500", "--tag", "documentPath", "--value", "C:\\Reports"},
        {"show", "--comm", "--login", "S", "--password-file", password.string()},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        fs::remove(settings);
        kind.make();
        for (std::vector<std::string> arguments : commands) {
            SCOPED_TRACE(arguments.front() + " " + arguments[1]);
            arguments.insert(arguments.end(), {"--port", sim.Sim().Path(), "--read-timeout", zeltest::kSimReadTimeout, "--project", project.string()});
            const int code = frame.Run(arguments);
            ASSERT_NE(code, platform::kProcessTimedOut) << frame.output;
            EXPECT_EQ(code, 1) << frame.output;
            const std::string last = frame.output.substr(frame.output.rfind('\n', frame.output.size() - 2) + 1);
            EXPECT_NE(last.find("C:\\Talvoren\\Settings\\TalvorenSettings.xml (" + kind.reason + ")"), std::string::npos) << frame.output;
        }
        EXPECT_EQ(fs::symlink_status(settings).type(), kind.stays);
        if (listener >= 0)
            ::close(listener);
        listener = -1;
        fs::remove(settings);
    }
    EXPECT_EQ(zeltest::ReadFile(target), kept);
    zeltest::WriteFile(settings, kept);
}

// The system's root one folder below the test's, so that the test's folder
// holds what lies outside the root: a person's folders, and where a ".."
// that led out of the root would go.
class PersonsFiles : public PlantedLinks {
protected:
    void SetUp() override
    {
        PlantedLinks::SetUp();
        if (IsSkipped())
            return;
        fs::create_directories(system);
        ASSERT_EQ(::setenv("ZELDTM_ROOT", system.c_str(), 1), 0);
        // The servers, the settings and a project to work in.
        ASSERT_EQ(Work(), 0) << frame.output;
    }
    // The names a file of the sensor's named `kind` ("Trace", "Doc") gets
    // in this minute and the next, with the copy number's part ("" or "_n").
    static std::vector<std::string> NamesOfTheMinute(const std::string& kind, const std::string& copy = "")
    {
        std::vector<std::string> names;
        const std::time_t now = std::time(nullptr);
        // This minute's and the next two: a loaded machine may take that
        // long from here to the write.
        for (const std::time_t at : {now, now + 60, now + 120}) {
            std::tm local{};
            ::localtime_r(&at, &local);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%Hh%M", &local);
            names.push_back(kind + "_" + stamp + "_O2_Tank 1 Inlet" + copy + ".txt");
        }
        return names;
    }
    std::string LastLine() const
    {
        const std::string& out = frame.output;
        const std::size_t end = out.find_last_not_of('\n');
        if (end == std::string::npos)
            return {};
        const std::size_t start = out.rfind('\n', end) == std::string::npos ? 0 : out.rfind('\n', end) + 1;
        return out.substr(start, end + 1 - start);
    }

    fs::path system = root.Path() / "system";
    fs::path talvoren = system / "drive_c" / "Talvoren";
};

// A ".." in a folder or file a page takes stops at the drive's root: the
// trace folder, the report folder and the firmware file are those below
// the root, never the ones where the ".." would lead out of it.
TEST_F(PersonsFiles, APagesPathStaysBelowTheRoot)
{
    const std::string parents = "C:\\..\\..\\";
    const fs::path inside = system / "drive_c";
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string file; // its name's start, in the folder "outside"
    } cases[] = {
        {"the trace folder",
         {"set", "--address", "1", "--page", "1030", "--tag", "tracePath", "--value", parents + "outside", "--tag", "traceState", "--value",
          "recordTrace"},
         "Trace_"},
        {"the report folder",
         {"set", "--address", "1", "--page", "6500", "--tag", "documentPath", "--value", parents + "outside", "--tag", "documentSensor",
          "--value", "record"},
         "Doc_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--port", sim.Sim().Path(), "--read-timeout", zeltest::kSimReadTimeout, "--project", project.string()});
        EXPECT_EQ(frame.Run(arguments), 0) << frame.output;
        std::vector<std::string> names;
        if (fs::is_directory(inside / "outside"))
            for (const auto& entry : fs::directory_iterator(inside / "outside"))
                names.push_back(entry.path().filename().string());
        EXPECT_EQ(names.size(), 1u) << frame.output;
        if (!names.empty()) {
            EXPECT_EQ(names[0].rfind(c.file, 0), 0u) << names[0];
        }
        EXPECT_FALSE(fs::exists(root.Path() / "outside"));
        fs::remove_all(inside / "outside");
        fs::remove_all(root.Path() / "outside");
    }

    // The firmware file the sensor update of the communication DTM reads:
    // the one below the root goes to the sensor.
    sim::SimulatorOptions options;
    options.sensors = {{"QJT-M", 1}};
    sim::SimHarness qjt(options, 0);
    fs::create_directories(talvoren);
    zeltest::WriteFile(talvoren / "talvoren.xml", "<Levels/>");
    const fs::path password = root.Path() / "password.txt", zero = root.Path() / "zero.txt";
    zeltest::WriteFile(password, "91746035\n");
    zeltest::WriteFile(zero, "0\n");
    const std::vector<std::string> texts{"Zel", "QJTAM-02", "QJTAM-01", "QJTAM-04", "0", "0"};
    hexfile::Bytes image(300, 0x11), foreign(300, 0xEE);
    for (const auto& [folder, bytes] : {std::pair{inside / "Firmware", image}, std::pair{root.Path() / "Firmware", foreign}}) {
        fs::create_directories(folder);
        zeltest::WriteFile(folder / "QJTAM-02-FW03.hex", hexfile::SensorFile(bytes, texts));
    }
    EXPECT_EQ(frame.Run({"set", "--comm", "--link", "serial", "--login", "H", "--password-file", password.string(), "--answer",
                         "Operator level H=buttonYes", "--page", "250", "--tag", "fwFile", "--value", parents + "Firmware\\QJTAM-02-FW03.hex",
                         "--tag", "setOperator", "--value", "S", "--tag", "enterPass", "--value-file", zero.string(), "--answer", "buttonYes",
                         "--port", qjt.Sim().Path(), "--read-timeout", zeltest::kSimReadTimeout, "--project", (root.Path() / "qjt").string()}),
              0)
        << frame.output;
    const std::vector<sim::Bytes> received = qjt.Sim().ReceivedImages();
    ASSERT_EQ(received.size(), 1u) << frame.output;
    image.resize(304, 0xFF); // the last record fills 16 bytes
    image.resize(384, 0x1A); // XModem's last block
    EXPECT_EQ(received[0], image);
}

// Files of a person's beside what the system writes, or at the names it
// would give its own: none of them is removed or replaced (each keeps its
// bytes, a link stays a link), the command says why it refuses, and what a
// killed writer of the system left is still removed where it is surely
// the system's.
TEST_F(PersonsFiles, NoneOfAPersonsFilesIsRemovedOrReplaced)
{
    const fs::path mine = root.Path() / "mine";
    const fs::path dir = root.Path() / "dir";
    struct Planted {
        fs::path path;
        bool link = false; // to a file of its name in `elsewhere`
    };
    auto in = [](const fs::path& folder, const std::vector<std::string>& names, bool link = false) {
        std::vector<Planted> planted;
        for (const std::string& name : names)
            planted.push_back({folder / name, link});
        return planted;
    };
    auto join = [](std::vector<Planted> a, const std::vector<Planted>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The names a file of the minute takes, when its row runs.
    auto traces = [&] {
        std::vector<std::string> names = NamesOfTheMinute("Trace");
        for (int copy = 2; copy <= 999; ++copy)
            for (const std::string& name : NamesOfTheMinute("Trace", "_" + std::to_string(copy)))
                names.push_back(name);
        return in(talvoren / "TraceSensor", names);
    };
    auto reports = [&] { return in(talvoren / "DocuSensor", NamesOfTheMinute("Doc"), true); };
    // A person's, and no project's index.
    const std::string foreign = "<Playlist><Song/></Playlist>";
    const struct {
        const char* what;
        std::vector<Planted> planted;  // the person's: kept byte for byte
        std::vector<fs::path> gone;     // left by a killed writer of the system, or made by the command: not there afterwards
        std::vector<std::string> arguments;
        int code;
        std::string said; // in the last line
        std::function<std::vector<Planted>()> ofTheMinute = {}; // planted too
    } cases[] = {
        {"files beside a picture and a dump",
         join(in(mine, {"notes.~2024-12.tmp", "draft.~1-1.tmp", "p.png.tmp.55", "d.txt.tmp.55",
                        "p.png.{8C1F0E3A-54B2-4D7E-9A61-0B2C3D4E5F60}.tmp", "p.png.new.tmp", "p.png.~12.tmp"}),
              in(mine, {"mylink.~3-4.tmp", "p.png.~3-5.tmp"}, true)),
         {mine / "p.png.~999999-1.tmp", mine / "d.txt.~999999-2.tmp"},
         {"snapshot", "--address", "1", "--page", "1010", "--out", (mine / "p.png").string(), "--dump", (mine / "d.txt").string()},
         0,
         ""},
        {"files beside a project outside the root",
         in(dir, {"notes.~2024-12.tmp", "project.xml.tmp.55", "COM1.dataset.{8C1F0E3A-54B2-4D7E-9A61-0B2C3D4E5F60}.tmp"}),
         {dir / "project.xml.~999999-1.tmp"},
         {"scan", "--project", dir.string()},
         0,
         ""},
        {"every name of the trace's minute", {}, {},
         {"set", "--address", "1", "--page", "1030", "--tag", "traceState", "--value", "recordTrace", "--project", project.string()}, 1,
         "\"The trace file cannot be created: C:\\Talvoren\\TraceSensor\\Trace_", traces},
        {"data sets where a new project would write its own", in(dir, {"COM1.dataset", "DTM1.dataset", "notes.txt"}),
         {dir / "project.lock", dir / "project.xml"}, {"scan", "--project", dir.string()}, 1,
         "fdtframe: the folder " + dir.string() +
             " holds files the project did not write, and the project is not written over them: COM1.dataset, DTM1.dataset"},
        {"an index that is not a project's, for a scan", in(dir, {"project.xml"}), {dir / "project.lock"},
         {"scan", "--project", dir.string()}, 1, "fdtframe: the project index " + (dir / "project.xml").string() + " is damaged: "},
        {"an index that is not a project's, for create", in(dir, {"project.xml"}), {dir / "project.lock"},
         {"create", "--progid", "ZelCommDTM_Device.DTMCore.1", "--project", dir.string()}, 1,
         "fdtframe: the project index " + (dir / "project.xml").string() + " is damaged: "},
        {"a create that fails in a new folder", {}, {root.Path() / "new"},
         {"create", "--progid", "No.Such.Class.1", "--project", (root.Path() / "new" / "project").string()}, 1, "fdtframe: "},
        {"links at the report's names", {}, {},
         {"set", "--address", "1", "--page", "6500", "--tag", "documentSensor", "--value", "record", "--project", project.string()}, 1,
         "The file is a symbolic link; the system refuses to follow it.", reports},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path& folder : {mine, dir, talvoren / "TraceSensor", talvoren / "DocuSensor"})
            fs::remove_all(folder);
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        std::vector<Planted> planted = c.planted;
        if (c.ofTheMinute)
            planted = c.ofTheMinute();
        for (const Planted& p : planted) {
            fs::create_directories(p.path.parent_path());
            const std::string bytes = p.path.filename() == "project.xml" ? foreign : "mine: " + p.path.filename().string();
            if (p.link) {
                zeltest::WriteFile(elsewhere / p.path.filename(), bytes);
                fs::create_symlink(elsewhere / p.path.filename(), p.path);
            } else {
                zeltest::WriteFile(p.path, bytes);
            }
        }
        for (const fs::path& left : c.gone)
            if (left.extension() == ".tmp")
                zeltest::WriteFile(left, "left by a killed run");
        const auto before = zeltest::FolderContent(elsewhere);
        std::vector<std::string> arguments = c.arguments;
        if (arguments[0] != "create")
            arguments.insert(arguments.end(), {"--port", sim.Sim().Path(), "--read-timeout", zeltest::kSimReadTimeout});
        const int code = frame.Run(arguments);
        ASSERT_NE(code, platform::kProcessTimedOut) << frame.output;
        EXPECT_EQ(code, c.code) << frame.output;
        if (!c.said.empty()) {
            EXPECT_NE(LastLine().find(c.said), std::string::npos) << frame.output;
        }
        for (const Planted& p : planted) {
            const fs::path at = p.link ? elsewhere / p.path.filename() : p.path;
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(p.path)), p.link) << p.path;
            EXPECT_EQ(zeltest::ReadFile(at), p.path.filename() == "project.xml" ? foreign : "mine: " + p.path.filename().string()) << p.path;
        }
        for (const fs::path& path : c.gone)
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
        EXPECT_EQ(zeltest::FolderContent(elsewhere), before);
    }
}

} // namespace
