// What fdtframe's exit code and standard error say about work a DTM
// reported as failed, how secrets reach a page without the command line, and
// what the modules' logs hold: the program itself with the real DTMs
// against the simulator.
#include "tests/cli/BusCommands.h"
#include "tests/support/filesizelimit.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace {

using zeltest::BusCommands;

// The first line of a text ("" when it is empty).
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The last line of a text.
std::string LastLine(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    const std::size_t start = text.rfind('\n');
    return text.substr(start == std::string::npos ? 0 : start + 1);
}

// Every log file the DTM modules wrote below the test's root, as one text.
std::string Logs(const std::filesystem::path& root)
{
    std::string all;
    const auto folder = root / "drive_c" / "Talvoren" / "Logs";
    if (std::filesystem::is_directory(folder))
        for (const auto& file : std::filesystem::directory_iterator(folder))
            all += zeltest::ReadFile(file.path());
    return all;
}

class WorkOutcome : public BusCommands {
protected:
    void SetUp() override
    {
        BusCommands::SetUp();
        if (IsSkipped())
            return;
        project = (root.Path() / "project").string();
    }
    // A file holding one line.
    std::string File(const std::string& name, const std::string& line)
    {
        const std::string path = (root.Path() / name).string();
        zeltest::WriteFile(path, line + "\n");
        return path;
    }

    // One sensor at address 1 whose level S password is 80417263.
    static sim::SimulatorOptions SensorWithPasswordS()
    {
        sim::SimulatorOptions options;
        options.sensors = {{"YVK-M", 1}};
        options.passwords.byMask[sim::kMaskS] = 80417263;
        return options;
    }

    std::string project;
};

// set on a sensor's page or the link's: exit code, the first line of
// standard error (-q keeps everything else back) and what standard output
// still shows. The cases run in order against one simulator.
TEST_F(WorkOutcome, SetExitsWithOneWhenTheDtmReportsThatTheWorkFailed)
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}, {"QJT-M", 7}};
    sim::SimHarness sim(options, 0);
    sim.Sim().SetRegisters(1, 4288, {0x0030, 0x0000}); // level S
    ASSERT_EQ(RunOn(sim, {"scan", "--project", project}), 0) << output;
    const std::string differ = File("differ.txt", "51729364");
    const std::string same = File("same.txt", "51729365");
    const std::string huge = (root.Path() / "huge.txt").string();
    zeltest::WriteFile(huge, std::string(5000, '7'));

    const struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int exit;
        const char* firstError; // in the first line of standard error ("" none)
        const char* shown;      // in standard output ("" none)
    } cases[] = {
        {"a good edit", {"set", "--address", "1", "--page", "1020", "--tag", "param2Value", "--value", "12"}, 0, "", "\"param2Value\" is now"},
        {"an edit the apply refuses",
         {"set", "--address", "1", "--page", "1020", "--tag", "param16Value", "--value", "0xZZ"},
         1,
         "fdtframe: applying page 1020 of ",
         "status: Edit refused"},
        {"two new passwords that differ",
         {"set", "--address", "1", "--page", "6200", "--tag", "syOpNewPas", "--value-file", differ, "--tag", "syOpConfPas", "--value-file",
          same},
         1,
         "failed: \"Change a password: The two passwords differ. Nothing was changed.\"",
         "\"syOpNewPas\" is now"},
        {"a password on the command line",
         {"set", "--address", "1", "--page", "6200", "--tag", "syOpNewPas", "--value", "51729364"},
         2,
         "fdtframe: \"syOpNewPas\" of page 6200 of ",
         ""},
        {"a mistyped password field", {"set", "--address", "1", "--page", "6200", "--tag", "syNewPas", "--value", "73920146"}, 1,
         "has no field \"syNewPas\": did you mean \"syOpNewPas\"?", ""},
        {"a value file that holds no value", {"set", "--address", "1", "--page", "6200", "--tag", "syOpNewPas", "--value-file", huge}, 1,
         "fdtframe: the value file ", ""},
        {"a password file that holds no password",
         {"set", "--address", "1", "--login", "S", "--password-file", huge, "--page", "1020", "--tag", "param2Value", "--value", "12"}, 1,
         "fdtframe: the password file ", ""},
        // An address the row's list does not offer is not handed in, as
        // the control could not.
        {"a device table row of address 0", {"set", "--comm", "--project", project, "--page", "200", "--tag", "DeviceAddress1", "--value", "0"},
         1, "did not take \"0\" for \"DeviceAddress1\" (Bus address): it takes 1 to 255", ""},
        {"a device table row of address 256",
         {"set", "--comm", "--project", project, "--page", "200", "--tag", "DeviceAddress1", "--value", "256"}, 1,
         "did not take \"256\" for \"DeviceAddress1\" (Bus address): it takes 1 to 255", ""},
        {"a device table row that is no number",
         {"set", "--comm", "--project", project, "--page", "200", "--tag", "DeviceAddress2", "--value", "abc"}, 1,
         "did not take \"abc\" for \"DeviceAddress2\" (Bus address): it takes 1 to 255", ""},
        // A question turned down is work not done, whether nobody was
        // there to answer it (its default is No) or --answer turned it down.
        {"a question nobody answers", {"set", "--address", "1", "--page", "6400", "--tag", "syFacDef", "--value", "recall"}, 1,
         ") was not done: the DTM asked \"Factory functions\" (The sensor's settings will be replaced by its factory settings. Continue?) and, "
         "with nobody to answer (no terminal to ask at, no --answer), took buttonNo; --answer buttonYes (or --answer \"Factory "
         "functions=buttonYes\") answers it",
         ""},
        {"a question --answer turns down",
         {"set", "--address", "1", "--page", "6400", "--tag", "syFacDef", "--value", "recall", "--answer", "buttonNo"}, 1,
         ") was not done: the DTM asked \"Factory functions\" (The sensor's settings will be replaced by its factory settings. Continue?) and "
         "--answer gave buttonNo",
         ""},
        // A change of a DTM that no project holds is applied, and said not
        // to be kept.
        {"a serial setting of a DTM in no project", {"set", "--comm", "--page", "100", "--tag", "ComBaud", "--value", "9600"}, 0,
         "fdtframe: warning: COM1 changed, but it is in no project, so the change is not saved: a scan (fdtframe scan --port ",
         "\"ComBaud\" is now \"9600\""},
        // Nothing changed, nothing to lose: no warning.
        {"the port a DTM in no project has already", {"set", "--comm", "--page", "100", "--tag", "ComPort", "--value", "COM1"}, 0, "",
         "\"ComPort\" is now \"Serial port "},
    };
    std::uint32_t written = 0; // the first register the good edit wrote
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!sim.Sim().WriteLog().empty() && !written)
            written = sim.Sim().WriteLog().front().reg;
        sim.Sim().ClearWriteLog();
        std::vector<std::string> arguments = On(sim, c.arguments);
        arguments.push_back("-q");
        EXPECT_EQ(RunApart(arguments), c.exit) << output << errors;
        if (*c.firstError)
            EXPECT_NE(FirstLine(errors).find(c.firstError), std::string::npos) << errors;
        else
            EXPECT_EQ(errors, "");
        if (*c.shown) {
            EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        }
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), c.exit || *c.firstError ? 1 : 0) << errors;
        // No password given to a page shows anywhere.
        for (const char* secret : {"51729364", "51729365", "73920146"})
            EXPECT_EQ((output + errors).find(secret), std::string::npos) << secret;
        // What failed wrote nothing to the sensor.
        if (c.exit) {
            EXPECT_TRUE(sim.Sim().WriteLog().empty());
        }
        // Without -q the same line is the one of its kind, after the
        // chatter of the work.
        if (*c.firstError) {
            const std::string said = FirstLine(errors);
            arguments.pop_back();
            EXPECT_EQ(RunApart(arguments), c.exit) << output << errors;
            // '\n' is a character: gcc 12 at -O3 reports a false -Wrestrict
            // for a one-letter literal joined in front of a string (GCC bug
            // 105329).
            const std::size_t at = errors.find('\n' + said.substr(0, said.find(':') + 2)) + 1;
            EXPECT_EQ(errors.substr(at, errors.find('\n', at) - at), said) << errors;
        }
    }

    // A write the sensor refuses (an exception answer; the read of the same
    // registers gets one too): the page shows why, and the work failed.
    ASSERT_NE(written, 0u);
    sim::Fault refused;
    refused.kind = sim::FaultKind::Exception;
    refused.value = 4;
    refused.reg = written;
    sim.Sim().InjectFault(refused);
    std::vector<std::string> arguments = On(sim, {"set", "--address", "1", "--page", "1020", "--tag", "param2Value", "--value", "13"});
    arguments.push_back("-q");
    EXPECT_EQ(RunApart(arguments), 1) << output << errors;
    EXPECT_NE(FirstLine(errors).find("fdtframe: applying page 1020 of "), std::string::npos) << errors;
    EXPECT_NE(output.find("status: Modbus exception"), std::string::npos) << output;
    sim.Sim().ClearFaults();
}

// A setting or a trace the device DTM could not keep fails set with the
// DTM's reason: a settings folder the file layer refuses (a symbolic link in
// its place) leaves the file it points to as it was, and a trace folder that
// cannot be made starts no recording.
TEST_F(WorkOutcome, SetFailsWhenTheDtmCannotKeepASettingOrATrace)
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}};
    sim::SimHarness sim(options, 0);
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "6500"}), 0) << output;
    const auto talvoren = root.Path() / "drive_c" / "Talvoren";
    const auto elsewhere = root.Path() / "elsewhere";
    std::filesystem::rename(talvoren / "Settings", elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, talvoren / "Settings");
    const std::string settings = zeltest::ReadFile(elsewhere / "TalvorenSettings.xml");
    zeltest::WriteFile(talvoren / "TraceSensor", "a file where the trace folder belongs");

    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* reason; // the failure's reason begins so
        const char* shown;  // the page read back
    } cases[] = {
        {"a folder for reports",
         {"set", "--address", "1", "--page", "6500", "--tag", "documentPath", "--value", "C:\\Talvoren\\Reports"},
         "\"The settings cannot be saved: C:\\Talvoren\\Settings\\TalvorenSettings.xml (",
         "\"documentPath\" is now \"C:\\Talvoren\\DocuSensor\""},
        {"a recorded trace",
         {"set", "--address", "1", "--page", "1030", "--tag", "traceState", "--value", "recordTrace"},
         "\"The trace file cannot be created: C:\\Talvoren\\TraceSensor\\Trace_",
         "\"traceState\" is now \"Show the values\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunApart(On(sim, c.arguments)), 1) << output << errors;
        const std::string failure = zeltest::FailureIn(errors);
        EXPECT_NE(failure.find(" failed: " + std::string(c.reason)), std::string::npos) << errors;
        EXPECT_EQ(std::count(failure.begin(), failure.end(), '\n'), 1) << errors;
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
    }
    EXPECT_EQ(zeltest::ReadFile(elsewhere / "TalvorenSettings.xml"), settings);
    EXPECT_TRUE(std::filesystem::is_regular_file(talvoren / "TraceSensor"));
}

// A recording that set starts ends with the command, as its DTM closes:
// the one line says so and what the file it names kept (one sample: the
// next would come in ten minutes), and the file holds that, whole.
TEST_F(WorkOutcome, ARecordingThatSetStartsSaysWhatItKept)
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}};
    sim::SimHarness sim(options, 0);
    std::vector<std::string> arguments =
        On(sim, {"set", "--address", "1", "--page", "1030", "--tag", "traceInterval", "--value", "600", "--tag", "traceState", "--value",
                 "recordTrace", "-q"});
    ASSERT_EQ(RunApart(arguments), 0) << output << errors;
    const std::string said = "fdtframe: warning: the recording ends with the command, as its DTM closes: The recording has ended: 1 sample kept in "
                             "C:\\Talvoren\\TraceSensor\\";
    const std::string tail = " (gui keeps a recording going while its window is open)\n";
    ASSERT_EQ(errors.rfind(said, 0), 0u) << errors;
    ASSERT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    ASSERT_GT(errors.size(), said.size() + tail.size());
    EXPECT_EQ(errors.substr(errors.size() - tail.size()), tail) << errors;
    const std::string file = errors.substr(said.size(), errors.size() - said.size() - tail.size());
    EXPECT_NE(output.find("\"traceState\" is now \"Record to a trace file\""), std::string::npos) << output;
    // Two title lines, the column names and units, the sample.
    const std::string trace = zeltest::ReadFile(root.Path() / "drive_c" / "Talvoren" / "TraceSensor" / file);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 5) << trace;
}

// A settings file cut short (a crash, a full disk) loses nothing: the next
// command keeps it beside the file it builds again from the defaults, and
// one line on standard error names both; a second damage keeps a second
// copy beside the first.
TEST_F(WorkOutcome, ADamagedSettingsFileIsKeptBesideTheRebuiltOne)
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}};
    sim::SimHarness sim(options, 0);
    ASSERT_EQ(RunOn(sim, {"show", "--comm", "--page", "100"}), 0) << output;
    const auto folder = root.Path() / "drive_c" / "Talvoren" / "Settings";
    std::string whole = zeltest::ReadFile(folder / "TalvorenSettings.xml");
    const std::size_t at = whole.find("YVKUM042.hex");
    ASSERT_NE(at, std::string::npos);
    whole.replace(at, 12, "Mine.hex");
    std::vector<std::string> damaged;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        damaged.push_back(whole.substr(0, whole.size() / 2 + static_cast<std::size_t>(round)));
        zeltest::WriteFile(folder / "TalvorenSettings.xml", damaged.back());
        ASSERT_EQ(RunApart(On(sim, {"show", "--comm", "--page", "100"})), 0) << output << errors;
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind("TalvorenSettings.xml.damaged-", 0) == 0)
                kept.push_back(entry.path().filename().string());
        std::sort(kept.begin(), kept.end());
        ASSERT_EQ(kept.size(), damaged.size());
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(zeltest::ReadFile(folder / kept[i]), damaged[i]) << kept[i];
        const std::string line = zeltest::LineWith(errors, "The settings file cannot be read");
        EXPECT_NE(line.find("C:\\Talvoren\\Settings\\TalvorenSettings.xml ("), std::string::npos) << errors;
        const std::string tail = "kept as C:\\Talvoren\\Settings\\" + kept.back();
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), tail.size())), tail) << errors;
        const std::string rebuilt = zeltest::ReadFile(folder / "TalvorenSettings.xml");
        EXPECT_NE(rebuilt.find("C:\\Talvoren\\Firmware\\YVKUM042.hex"), std::string::npos) << rebuilt;
        EXPECT_NE(rebuilt.find("</SettingsList>"), std::string::npos) << rebuilt;
    }
    // A rebuild that cannot be written (a full disk) leaves the damaged file
    // under its name and says so; nothing else changes.
    zeltest::WriteFile(folder / "TalvorenSettings.xml", damaged.back());
    const auto before = zeltest::FolderContent(folder);
    {
        const zeltest::FileSizeLimit limit(1000);
        ASSERT_EQ(RunApart(On(sim, {"show", "--comm", "--page", "100"})), 0) << output << errors;
    }
    const std::string line = zeltest::LineWith(errors, "The settings file cannot be read");
    EXPECT_NE(line.find("The settings file cannot be read, nor built again from the defaults, so it is left as it is: "
                        "C:\\Talvoren\\Settings\\TalvorenSettings.xml ("),
              std::string::npos)
        << errors;
    EXPECT_NE(line.find("): The file would grow past the largest size a file may have here (a file size limit)."), std::string::npos) << errors;
    EXPECT_EQ(zeltest::FolderContent(folder), before);
}

// The table of writes runs in groups, for the writes that fail and for those
// killed, each a test of its own (every row starts fdtframe, the killed ones
// twice): every kWriteGroups-th row from the group's number.
constexpr int kWriteGroups = 6;

class WriteRows : public WorkOutcome, public ::testing::WithParamInterface<std::tuple<bool, int>> {};

// Every command that writes a file, run where no file may grow past a small
// size (a write past it fails as on a full disk): it exits 1 with the file
// and the reason on its last line, and the folder of the file is byte for
// byte as it was, nothing left beside it. Killed in the middle of the write
// instead, a command that writes its file whole leaves the earlier file
// whole as well, and the next run takes away what the killed one left.
TEST_P(WriteRows, AWriteThatFailsFailsTheCommandAndLeavesTheEarlierFile)
{
    namespace fs = std::filesystem;
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}};
    sim::SimHarness sim(options, 0);
    WriteOperatorLevelFile();
    const std::string password = File("password.txt", "91746035");
    const fs::path talvoren = root.Path() / "drive_c" / "Talvoren";
    // The link's level S password 58203174, which its settings keep.
    fs::create_directories(talvoren / "Settings");
    zeltest::WriteFile(talvoren / "Settings" / "TalvorenSettings.xml",
                       "<?xml version='1.0'?>\n<SettingsList><CommDTM><OperatorLevel operatorLevel='S'><Password "
                       "password='$y$j9T$abcdefghijklmnop$NQjicB7dFMV.LVD5cAamc.LL1PywmuzMdKCfngm1iED'/></OperatorLevel></CommDTM>"
                       "</SettingsList>\n");
    const std::string passwordS = File("passwordS.txt", "58203174"), newPassword = File("new.txt", "4711");
    const fs::path pictures = root.Path() / "pictures";
    const fs::path pages = root.Path() / "pages";
    const fs::path registry = root.Path() / "registry";
    fs::create_directories(pictures);
    const std::string picture = (pictures / "P.png").string(), dump = (pictures / "D.txt").string();
    const std::vector<std::string> report = {"set", "--address", "1", "--page", "6500", "--tag", "documentSensor", "--value", "record"};
    const std::vector<std::string> trace = {"set", "--address", "1", "--page", "1030", "--tag", "traceState", "--value", "recordTrace"};
    const std::vector<std::string> snapshot = {"snapshot", "--address", "1", "--page", "1010", "--out", picture, "--dump", dump};
    const std::vector<std::string> everyPage = {"snapshot", "--address", "1", "--every-page", "--out", pages.string()};
    const std::vector<std::string> scan = {"scan", "--project", project};
    // A picture of every page takes a minute and more on a loaded machine
    // under a sanitizer; a run still going after this hangs.
    constexpr int kHangMs = 300000;
    // The earlier files: a project, a report, a trace, pictures.
    for (const auto& command : {scan, report, trace, snapshot, everyPage})
        ASSERT_EQ(Run(On(sim, command), kHangMs), 0) << output;
    // An earlier registry that lacks what register adds.
    const std::string fullRegistry = zeltest::ReadFile(registry / "registry.txt");
    const std::string earlierRegistry = fullRegistry.substr(0, fullRegistry.find('\n', fullRegistry.find('\n') + 1) + 1);

    const std::string reason = "The file would grow past the largest size a file may have here (a file size limit).";
    // What a writer of a whole file leaves while it writes: the system's
    // temporary files, of this version and of earlier ones.
    auto Temporary = [](const std::string& name) {
        return name.find(".~") != std::string::npos || name.find(".tmp") != std::string::npos || name.find(".new") != std::string::npos;
    };
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        rlim_t limit;
        fs::path folder;   // holds the file, as it was
        std::string names; // on the last line
        bool whole;        // written whole (a trace grows in place)
        std::string shown; // in what the command printed ("" none)
    } cases[] = {
        {"report", On(sim, report), 4096, talvoren / "DocuSensor", "\"The report cannot be written: C:\\Talvoren\\DocuSensor\\Doc_", true},
        {"trace", On(sim, trace), 250, talvoren / "TraceSensor",
         "\"The trace file cannot be written, so the recording has ended: C:\\Talvoren\\TraceSensor\\Trace_", false,
         "\"traceState\" is now \"Show the values\""},
        {"settings saved from a page",
         On(sim, {"set", "--address", "1", "--page", "6500", "--tag", "documentPath", "--value", "C:\\Talvoren\\Reports"}), 1000,
         talvoren / "Settings", "\"The settings cannot be saved: C:\\Talvoren\\Settings\\TalvorenSettings.xml (", true},
        {"the firmware file",
         On(sim, {"set", "--comm", "--login", "H", "--password-file", password, "--answer", "Operator level H=buttonYes", "--page", "250",
                  "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\Next.hex"}),
         1000, talvoren / "Settings", "The settings cannot be saved: C:\\Talvoren\\Settings\\TalvorenSettings.xml (", true},
        {"the link's new password",
         On(sim, {"set", "--comm", "--login", "S", "--password-file", passwordS, "--page", "850", "--tag", "newPass", "--value-file", newPassword,
                  "--tag", "confirmPass", "--value-file", newPassword}),
         1000, talvoren / "Settings",
         "\"Change the password: The new password was not stored. The settings cannot be saved: "
         "C:\\Talvoren\\Settings\\TalvorenSettings.xml (",
         true},
        {"snapshot", On(sim, snapshot), 20000, pictures, "to " + picture + ": ", true},
        {"snapshot to a new file", On(sim, {"snapshot", "--address", "1", "--page", "1010", "--out", (pictures / "New.png").string()}), 20000,
         pictures, "to " + (pictures / "New.png").string() + ": ", true},
        {"every page", On(sim, everyPage), 20000, pages, "to " + (pages / "1000.png").string() + ": ", true},
        {"project", On(sim, scan), 1000, project, "cannot write " + project + "/", true},
        {"registry", {"register"}, 100, registry, "the registry cannot be written: cannot write " + (registry / "registry.txt").string() + ": ", true},
    };
    for (const bool killed : {std::get<0>(GetParam())}) {
        // Killed, the modules log to standard error: a log file of theirs
        // would grow past the limit first.
        if (killed) {
            fs::remove_all(talvoren / "Logs");
            zeltest::WriteFile(talvoren / "Logs", "no folder for the logs");
        }
        for (std::size_t i = std::get<1>(GetParam()); i < std::size(cases); i += kWriteGroups) {
            const auto& c = cases[i];
            if (killed && !c.whole)
                continue;
            SCOPED_TRACE(std::string(c.what) + (killed ? " (killed)" : ""));
            if (c.folder == registry)
                zeltest::WriteFile(registry / "registry.txt", earlierRegistry);
            const auto before = zeltest::FolderContent(c.folder);
            std::vector<std::string> arguments = c.arguments;
            arguments.push_back("-q");
            int code;
            {
                const zeltest::FileSizeLimit limit(c.limit, killed);
                code = RunApart(arguments, kHangMs);
            }
            if (!killed) {
                EXPECT_EQ(code, 1) << output << errors;
                const std::string last = LastLine(errors);
                EXPECT_EQ(last.rfind("fdtframe: ", 0), 0u) << errors;
                EXPECT_NE(last.find(c.names), std::string::npos) << errors;
                EXPECT_NE(last.find(reason), std::string::npos) << errors;
                EXPECT_NE(output.find(c.shown), std::string::npos) << output;
                EXPECT_EQ(zeltest::FolderContent(c.folder), before);
            } else {
                EXPECT_EQ(code, 128 + SIGXFSZ) << output << errors;
                // The earlier files whole; beside them, at most what the
                // killed run was writing (and its line in the project's
                // lock, which the next frame takes over).
                auto after = zeltest::FolderContent(c.folder);
                for (auto file = after.begin(); file != after.end();)
                    file = Temporary(file->first) || file->first == "project.lock" ? after.erase(file) : std::next(file);
                auto earlier = before;
                earlier.erase("project.lock");
                EXPECT_EQ(after, earlier);
                EXPECT_EQ(RunApart(c.arguments, kHangMs), 0) << output << errors;
                for (const auto& entry : zeltest::FolderContent(c.folder))
                    EXPECT_FALSE(Temporary(entry.first)) << entry.first;
            }
            if (c.folder == registry)
                zeltest::WriteFile(registry / "registry.txt", fullRegistry);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WorkOutcome, WriteRows, ::testing::Combine(::testing::Bool(), ::testing::Range(0, kWriteGroups)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int>>& info) {
                             return (std::get<0>(info.param) ? "Killed" : "Failed") + std::to_string(std::get<1>(info.param));
                         });

// Password fields take their values from a file or typed at the terminal
// (here standard input, as a script gives them): the sensor takes the new
// password, and a login with it is granted.
TEST_F(WorkOutcome, PasswordFieldsTakeTheirValuesFromAFileOrTheTerminal)
{
    sim::SimHarness sim(SensorWithPasswordS(), 0);
    const std::string password = File("password.txt", "80417263");
    const std::string fdtframe = Bin() + "/fdtframe";
    auto quoted = [](const std::vector<std::string>& words) {
        std::string line;
        for (const auto& w : words)
            line += " '" + w + "'";
        return line;
    };
    const std::vector<std::string> change =
        On(sim, {"set", "--address", "1", "--login", "S", "--password-file", password, "--page", "6200", "--tag", "syOpLev", "--value", "S",
                 "--tag", "syOpNewPas", "--value", "-", "--tag", "syOpConfPas", "--value", "-"});
    output.clear();
    errors.clear();
    ASSERT_EQ(platform::RunProcess({"sh", "-c", "printf '51729364\\n51729364\\n' |" + quoted({fdtframe}) + quoted(change)}, 30000, &output,
                                   &errors),
              0)
        << output << errors;
    EXPECT_NE(errors.find("The sensor took the new password."), std::string::npos) << errors;
    EXPECT_EQ((output + errors).find("51729364"), std::string::npos) << output << errors;

    const std::string changed = File("changed.txt", "51729364");
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--login", "S", "--password-file", changed, "--page", "6100"}), 0) << output;
    EXPECT_TRUE(Says("logged in at level S")) << output;
    // The file's value for a field the same way.
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "6100", "--tag", "syOpLev", "--value", "S", "--tag", "syOpPas", "--value-file",
                          changed}),
              0)
        << output;
    EXPECT_TRUE(Says("\"syOpLev\" is now \"S\"")) << output;
    EXPECT_FALSE(Says("51729364")) << output;
}

// After a scan, the device table's new address is saved in the project: the
// next show of the table, and the project's sensor, have it. What a DTM in
// no project changed is said to be lost.
TEST_F(WorkOutcome, TheDeviceTableSavesWhatItPublishedInTheProject)
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}, {"QJT-M", 7}};
    sim::SimHarness sim(options, 0);
    ASSERT_EQ(RunOn(sim, {"scan", "--project", project}), 0) << output;
    ASSERT_EQ(RunOn(sim, {"set", "--comm", "--project", project, "--page", "200", "--tag", "DeviceAddress2", "--value", "9"}), 0) << output;
    EXPECT_TRUE(Says("\"DeviceAddress2\" is now \"9\"")) << output;
    ASSERT_EQ(RunOn(sim, {"show", "--comm", "--project", project, "--page", "200"}), 0) << output;
    EXPECT_TRUE(Says("O2 Tank 1 Inlet\n    Bus address  1\n")) << output;
    EXPECT_TRUE(Says("O2 Basin 3\n    Bus address  9\n")) << output;
    // The serial settings the same way: kept by the project's DTM; a DTM
    // made for one command keeps nothing, and says so.
    ASSERT_EQ(RunOn(sim, {"set", "--comm", "--project", project, "--page", "100", "--tag", "ComBaud", "--value", "9600"}), 0) << output;
    EXPECT_FALSE(Says("not saved")) << output;
    ASSERT_EQ(RunOn(sim, {"show", "--comm", "--project", project, "--page", "100"}), 0) << output;
    EXPECT_NE(Line("Baud rate").find(" 9600 "), std::string::npos) << output;
    ASSERT_EQ(RunOn(sim, {"set", "--comm", "--page", "100", "--tag", "ComBaud", "--value", "4800"}), 0) << output;
    EXPECT_TRUE(Says("COM1 changed, but it is in no project, so the change is not saved")) << output;
    ASSERT_EQ(RunOn(sim, {"show", "--comm", "--page", "100"}), 0) << output;
    EXPECT_NE(Line("Baud rate").find(" 19200 "), std::string::npos) << output;
    // Only what the page published: the project holds the same DTMs.
    ASSERT_EQ(Run({"open", "--project", project}), 0) << output;
    EXPECT_TRUE(Says(": 3 DTMs\n")) << output;
}

// A login with the password 0 (level A's, unless given): the modules' logs
// below the root keep every other number and every GUID as it was, and hold
// the login's values nowhere. Nothing is logged beside the program.
TEST_F(WorkOutcome, TheLogsMaskTheLoginWhereItIsWrittenAndKeepEverythingElse)
{
    sim::SimHarness sim(SensorWithPasswordS(), 0);
    const std::string zero = File("zero.txt", "0");
    const std::string password = File("password.txt", "80417263");
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--login", "A", "--password-file", zero, "--page", "1010"}), 0) << output;
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--login", "S", "--password-file", password, "--page", "1010"}), 0) << output;

    const std::string logs = Logs(root.Path());
    ASSERT_FALSE(logs.empty());
    // The logins as the device DTM's requests carry them (the log's CSV
    // doubles the quotes).
    EXPECT_TRUE(std::regex_search(logs, std::regex("outputAddress=[\"']+4287[\"']+ registerValues=[\"']+[*]{16}[\"']")));
    // 80417263 is 0x04CB11EF: as decimal text and as the two register words.
    for (const char* secret : {"80417263", "11EF04CB", "11ef04cb"})
        EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
    // After the login, numbers and GUIDs with zeros in them read as they
    // were in the device DTM's log: register numbers such as 2047, and the
    // GUIDs of the requests.
    std::string sensor;
    for (const auto& file : std::filesystem::directory_iterator(root.Path() / "drive_c" / "Talvoren" / "Logs"))
        if (file.path().filename().string().rfind("ZelModbusDTM_Sensor", 0) == 0)
            sensor += zeltest::ReadFile(file.path());
    const std::string after = sensor.substr(std::min(sensor.size(), sensor.find("registerValues=\"\"****")));
    std::size_t numbers = 0, zeros = 0;
    const std::regex start("startAddress=[\"']+([^\"']*)[\"']");
    for (auto it = std::sregex_iterator(after.begin(), after.end(), start); it != std::sregex_iterator(); ++it, ++numbers) {
        EXPECT_TRUE(std::regex_match((*it)[1].str(), std::regex("[0-9]+"))) << it->str();
        zeros += (*it)[1].str().find('0') != std::string::npos;
    }
    EXPECT_GT(numbers, 0u);
    EXPECT_GT(zeros, 0u) << "a register number with a 0";
    const std::regex guid("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    std::size_t guids = 0;
    for (auto it = std::sregex_iterator(after.begin(), after.end(), guid); it != std::sregex_iterator(); ++it)
        guids += it->str().find('0') != std::string::npos;
    EXPECT_GT(guids, 0u) << "a GUID with a 0";
    EXPECT_FALSE(std::regex_search(logs, std::regex("(^|[^*])[*]{3}([^*]|$)"))) << "no value replaced outside its place";
    // Each module logs to a ring of its own, bounded by size (its logger
    // writes its configuration first).
    for (const char* module : {"ZelCommDTM_Device.log", "ZelModbusDTM_Sensor.log"}) {
        const std::string log = zeltest::ReadFile(root.Path() / "drive_c" / "Talvoren" / "Logs" / module);
        EXPECT_NE(log.find("maxSizeInBytes="), std::string::npos) << module;
        EXPECT_NE(log.find("numberOfMaxLogFiles="), std::string::npos) << module;
    }
    for (const auto& file : std::filesystem::directory_iterator(Bin()))
        EXPECT_NE(file.path().extension(), ".log") << file.path();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(Bin()) / "log.txt"));
}

// A new project on a wireless link: the frame sets the port before the DTM
// opens it, so no message says the port cannot be opened.
TEST_F(WorkOutcome, ANewWirelessLinkOpensNoPortBeforeItIsSet)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee;
    options.sensors = {{"YVK-M", 1}};
    sim::SimHarness sim(options, 0);
    // A read time-out the adapter's answers meet on a loaded machine too.
    ASSERT_EQ(RunApart({"show", "--comm", "--link", "wireless", "--project", project, "--page", "100", "--port", sim.Sim().Path(),
                        "--read-timeout", "2000"}),
              0)
        << output << errors;
    EXPECT_EQ(errors.find("cannot be opened"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("error:"), std::string::npos) << errors;
}

} // namespace
