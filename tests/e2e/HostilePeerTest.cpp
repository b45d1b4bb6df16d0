// The bus commands and a page show against peers that do not answer
// properly: the simulator in each of its fault modes, and peers that send
// random bytes, an endless stream, or a valid reply with bytes behind it.
// Each command ends within its time-outs and leaves the project as it was;
// one that gets no sound reply ends with one clear error line and never
// prints what it prints on success.
#include "HostilePeer.h"

#include "sim/Fault.h"
#include "sim/SimHarness.h"
#include "tests/support/frameprogram.h"
#include "tests/support/temproot.h"

#include "platform/base/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using Kind = zeltest::HostilePeer::Kind;

using zeltest::kHangMs;

// Operator level S in the sensor's login registers, so that a set may
// change the unit: the set then fails only for what the peer does.
void LevelS(sim::RegisterStore& store) { store.SetWords(4288, {0x0030, 0x0000}); }

// A simulator fault as zelsim's --fault takes it, or a hostile peer, and
// the cause every command's failure names ("" when it may vary), a scan's
// where it differs (silence is no sensor there), and the cause said
// instead where the answer came, however late, while the command still ran
// (a sensor that answers at all is said as slow).
struct Peer {
    std::string fault;
    Kind kind = Kind::RandomBytes;
    std::string cause;
    std::string scanCause;
    std::string lateCause;
};

std::string Describe(const Peer& peer)
{
    return peer.fault.empty() ? zeltest::HostilePeer::Name(peer.kind) : "zelsim --fault " + peer.fault;
}

void PrintTo(const Peer& peer, std::ostream* out) { *out << Describe(peer); }

// Where a simulator's fault strikes: every answer, or only the sensor's
// answer to a write of the login registers (the sensor takes the login; its
// reads answer soundly).
// Where a fault strikes: every answer, or only the answer to the write of
// one register (the login's 4288, the password change's 4292), so that the
// reads of the page answer soundly.
struct Strikes {
    int writeOf = 0; // 0: everywhere
};

// A sound sensor, or the peer, on a line of its own for the life of a test.
class Line {
public:
    explicit Line(const std::optional<Peer>& peer, Strikes strikes = {})
    {
        if (peer && peer->fault.empty()) {
            m_peer = std::make_unique<zeltest::HostilePeer>(peer->kind, LevelS);
            return;
        }
        sim::SimulatorOptions options;
        if (peer) {
            auto fault = sim::ParseFault(peer->fault);
            if (!fault)
                throw std::invalid_argument(peer->fault);
            if (strikes.writeOf) {
                fault->reg = strikes.writeOf;
                fault->function = 16;
            }
            options.faults = {*fault};
        }
        m_sim = std::make_unique<sim::SimHarness>(options, 0);
        m_sim->Sim().SetRegisters(1, 4288, {0x0030, 0x0000});
    }
    std::string Path() const { return m_sim ? m_sim->Sim().Path() : m_peer->Path(); }

private:
    std::unique_ptr<sim::SimHarness> m_sim;
    std::unique_ptr<zeltest::HostilePeer> m_peer;
};

struct Command {
    std::vector<std::string> arguments;
    // What only a success prints.
    std::string success;
};

const std::vector<Command>& BusCommands()
{
    static const std::vector<Command> commands = {
        {{"read", "--address", "1", "--register", "2048", "--count", "2"}, "read 2 registers"},
        {{"write", "--address", "1", "--register", "1600", "--values", "0xBEEF"}, "wrote 1 register"},
        {{"show", "--address", "1", "--page", "1010"}, "page 1010 of"},
        {{"set", "--address", "1", "--page", "1010", "--tag", "channel1Unit", "--value", "8"}, " is now "},
    };
    return commands;
}

// The output with the line's device path in a fixed form.
std::string WithoutPath(std::string output, const std::string& path)
{
    for (auto at = output.find(path); at != std::string::npos; at = output.find(path, at))
        output.replace(at, path.size(), "PORT");
    return output;
}

// What every test of the file works with; a fixture of its own so that a
// test's table can be a parametrized suite.
class HostilePeerFixture : public zeltest::TempRootTest {
protected:
    void SetUp() override
    {
        if (!zeltest::FrameProgram::ServersBuilt())
            GTEST_SKIP() << "the DTMs are not built";
        ASSERT_TRUE(frame.Register()) << frame.output;
    }

    // The command on the line with a short read time-out (or that one) and
    // the project; the exit code. It must end in time and leave the project
    // as it was.
    int Run(const std::string& port, std::vector<std::string> arguments, const fs::path& project, const char* readTimeout = "100")
    {
        const auto before = zeltest::FolderContent(project);
        arguments.insert(arguments.end(), {"--port", port, "--read-timeout", readTimeout, "--project", project.string()});
        const int code = frame.Run(arguments, kHangMs);
        EXPECT_NE(code, platform::kProcessTimedOut) << "hangs: " << frame.output;
        EXPECT_EQ(zeltest::FolderContent(project), before) << "the project changed";
        return code;
    }

    // A project whose link runs at 4800 bit/s: on a simulator that carries
    // the bytes at the line's rate, the time between frames (8 ms) is then
    // long against the scheduling of a loaded machine, so a copy meant to
    // come within it does, however late the simulator sends it. Its port is
    // the one `line`'s path is named by: a line on another path would be
    // another port, at the default rate.
    fs::path SlowProject(const std::string& name, sim::SimHarness& line)
    {
        const fs::path project = root.Path() / name;
        const std::string port = line.Sim().Path();
        EXPECT_EQ(frame.Run({"create", "--progid", "ZelCommDTM_Device.DTMCore.1", "--tag", zeltest::PortName(port), "--device-type",
                             "Zel MB Serial Port", "--project", project.string()}),
                  0)
            << frame.output;
        EXPECT_EQ(frame.Run({"set", "--comm", "--page", "100", "--tag", "ComBaud", "--value", "4800", "--port", port, "--project",
                             project.string()}),
                  0)
            << frame.output;
        return project;
    }

    // One clear line that says why (naming `cause` when given), and nothing
    // that only a success says (when a success says something of its own).
    void ExpectFailure(int code, const std::string& success, const std::string& cause = "", const std::string& lateCause = "")
    {
        EXPECT_NE(code, 0) << frame.output;
        EXPECT_TRUE(success.empty() || !frame.Says(success)) << frame.output;
        const std::string failure = frame.Failure();
        EXPECT_FALSE(failure.empty()) << frame.output;
        EXPECT_EQ(std::count(failure.begin(), failure.end(), '\n'), 1) << "one line: " << frame.output;
        EXPECT_TRUE(failure.find(cause) != std::string::npos || (!lateCause.empty() && failure.find(lateCause) != std::string::npos))
            << cause << ": " << frame.output;
    }

    zeltest::FrameProgram frame;
};

class HostilePeers : public HostilePeerFixture, public ::testing::WithParamInterface<Peer> {};

TEST_P(HostilePeers, BusCommandsAndAPageShowFailCleanly)
{
    Line line(GetParam());
    const fs::path project = root.Path() / "project";
    for (const auto& command : BusCommands()) {
        SCOPED_TRACE(command.arguments[0] + " against " + Describe(GetParam()));
        ExpectFailure(Run(line.Path(), command.arguments, project), command.success, GetParam().cause, GetParam().lateCause);
    }
}

// A login or a password change whose write the line spoils (the sensor
// took it; its answer came damaged, refused, echoed, late or not at all):
// the line names the fault the page saw and claims no cause the page does
// not know.
TEST_P(HostilePeers, ALoginOrPasswordWriteThatFailsNamesTheFault)
{
    const fs::path project = root.Path() / "project";
    const fs::path password = root.Path() / "password.txt";
    zeltest::WriteFile(password, "0\n");
    {
        Line line(GetParam(), {4288});
        ExpectFailure(Run(line.Path(), {"show", "--address", "1", "--login", "S", "--password-file", password.string()}, project),
                      "logged in at level", GetParam().cause, GetParam().lateCause);
        EXPECT_FALSE(frame.Says("password must be a number")) << frame.output;
    }
    {
        Line line(GetParam(), {4292});
        ExpectFailure(Run(line.Path(),
                          {"set", "--address", "1", "--page", "6200", "--tag", "syOpNewPas", "--value-file", password.string(), "--tag",
                           "syOpConfPas", "--value-file", password.string()},
                          project),
                      "The sensor took the new password", GetParam().cause, GetParam().lateCause);
        EXPECT_FALSE(frame.Says("password must be a number")) << frame.output;
    }
}

// A line that dies while a page is read says so, not that no sensor
// answers.
TEST_F(HostilePeers, ALineThatDiesDuringAShowSaysSo)
{
    Line line(Peer{"", Kind::HangsUp});
    const fs::path project = root.Path() / "project";
    ExpectFailure(Run(line.Path(), {"show", "--address", "1", "--page", "1010"}, project), "page 1010 of",
                  "cannot be read: the request cannot be written to the serial port (E12)");
}

void PrintTo(const Command& command, std::ostream* out) { *out << command.arguments[0]; }

class CommandRows : public HostilePeerFixture, public ::testing::WithParamInterface<Command> {};

// Bytes behind a whole reply: the link reads the reply the request asks
// for and clears the line before the next request, so a command may take
// the reply; then it says exactly what it says against a sound sensor.
// Both peers answer at once, so a read time-out that a loaded machine
// cannot miss costs nothing: the reference run must not fail for the load.
// Each command is a test of its own (its time-outs take seconds).
TEST_P(CommandRows, TrailingBytesNeverChangeWhatACommandSays)
{
    constexpr const char* kUnmissable = "5000";
    const Peer trailing{"", Kind::TrailingBytes};
    const fs::path project = root.Path() / "project";
    for (const auto& command : {GetParam()}) {
        SCOPED_TRACE(command.arguments[0]);
        Line sound(std::nullopt);
        ASSERT_EQ(Run(sound.Path(), command.arguments, project, kUnmissable), 0) << frame.output;
        const std::string expected = WithoutPath(frame.output, sound.Path());

        Line line(trailing);
        const int code = Run(line.Path(), command.arguments, project, kUnmissable);
        if (code == 0)
            EXPECT_EQ(WithoutPath(frame.output, line.Path()), expected);
        else
            ExpectFailure(code, command.success);
    }
}

INSTANTIATE_TEST_SUITE_P(HostilePeers, CommandRows, ::testing::ValuesIn(BusCommands()),
                         [](const ::testing::TestParamInfo<Command>& info) { return info.param.arguments[0]; });

// A scan that finds nobody answering properly keeps the sensors the
// project holds and their data sets.
TEST_P(HostilePeers, ScanKeepsTheProjectsSensors)
{
    const fs::path project = root.Path() / "project";
    {
        Line sound(std::nullopt);
        ASSERT_EQ(frame.Run({"scan", "--port", sound.Path(), "--read-timeout", zeltest::kSimReadTimeout, "--project", project.string()}), 0) << frame.output;
        ASSERT_TRUE(frame.Says(": 1 sensor\n")) << frame.output;
    }
    // It names the wrong answer as a page of the sensor would.
    Line line(GetParam());
    const std::string& cause = GetParam().scanCause.empty() ? GetParam().cause : GetParam().scanCause;
    ExpectFailure(Run(line.Path(), {"scan"}, project), "saved the project", cause);
    if (!cause.empty() && GetParam().scanCause.empty()) {
        EXPECT_NE(frame.Failure().find(": the bus scan found no sensor: the sensor at address 1 on COM"), std::string::npos) << frame.output;
    }
}

// A wireless sensor that the adapter does not list: the adapter's reason
// is the cause, and no message claims a port that did not open.
TEST_F(HostilePeers, AWirelessSensorTheAdapterDoesNotListSaysSo)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee; // lists its one sensor as device 17
    sim::SimHarness adapter(options, 0);
    const fs::path project = root.Path() / "project";
    ExpectFailure(Run(adapter.Sim().Path(), {"show", "--link", "wireless", "--address", "1", "--page", "1010"}, project), "page 1010 of",
                  "the sensor at address 1 on COM");
    EXPECT_NE(frame.Failure().find(" cannot be reached: COM"), std::string::npos) << frame.output;
    EXPECT_NE(frame.Failure().find(" says \"The adapter does not list the device.\"\n"), std::string::npos) << frame.output;
    // The sensor's status line names the cause and its code.
    EXPECT_TRUE(frame.Says("status: The adapter does not list the device. (E34)\n")) << frame.output;
    EXPECT_FALSE(frame.Says("could not be opened")) << frame.output;
}

// The lines of the page a show printed, its status line left out.
std::vector<std::string> PageLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    bool inPage = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("page ", 0) == 0 && line.find(" of ") != std::string::npos) {
            inPage = true;
            continue;
        }
        if (inPage && line.rfind("  ", 0) != 0)
            inPage = false;
        if (inPage && line.rfind("  status:", 0) != 0)
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// A line the sensor's true page has, or the same field left blank: its
// words are those of a true line with the same first word.
bool TrueOrBlank(const std::string& line, const std::vector<std::string>& truth)
{
    const std::vector<std::string> words = Words(line);
    for (const std::string& trueLine : truth) {
        const std::vector<std::string> trueWords = Words(trueLine);
        if (words.empty() || trueWords.empty() || words[0] != trueWords[0])
            continue;
        if (std::all_of(words.begin(), words.end(),
                        [&](const std::string& w) { return std::find(trueWords.begin(), trueWords.end(), w) != trueWords.end(); }))
            return true;
    }
    return words.empty();
}

// A row of the table of replies taken for their own request: a page show
// on a link, one reply of it struck by the fault.
struct Row {
    const char* link;
    std::vector<std::string> target;
    const char* fault;
    const char* readTimeout;
    const char* fails; // what the failed read says; "" when a retry gets the true reply
    bool lineTiming = false; // the simulator carries the bytes at the line's rate
    // Where a late read of the reply's end can put the copy inside the
    // time between frames: the read may also fail so.
    const char* mayFail = "";
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.link << " " << row.fault; }

const std::vector<Row>& ReplyRowsTable()
{
    const std::vector<std::string> sensor1030{"--address", "1", "--page", "1030"};
    const std::vector<std::string> sensor2100{"--address", "1", "--page", "2100"};
    const std::vector<std::string> sensor17{"--address", "17", "--page", "1010"};
    const std::vector<std::string> dongle{"--comm", "--page", "300"};
    static const std::vector<Row> rows = {
        // Held back past the time-out: the late reply answers a retry of its
        // own request (the same request, the same answer), and no later
        // request.
        {"serial", sensor1030, "delay:600,register=2504", "400", ""},
        {"serial", sensor2100, "delay:600,register=4096", "400", ""},
        {"wireless", sensor17, "delay:900,register=2048", "600", ""},
        {"bluetooth", sensor17, "delay:900,register=2048", "600", ""},
        // Twice, the copy in front of the next reply (2472 and 2504 are read
        // one after the other, in blocks of one length): that read is
        // tried again; right behind: the read of its own register fails.
        {"serial", sensor1030, "double:200,register=2472", "400", ""},
        {"serial", sensor1030, "double,register=2472", "400", "(E38)"},
        {"wireless", sensor17, "double:200,register=2048", "600", ""},
        {"bluetooth", sensor17, "double:200,register=2048", "600", ""},
        // A frame still open at the time-out, whole but for its closing
        // flag or cut short.
        {"wireless", sensor17, "unclosed,register=2048", "600", "broke off before its closing flag"},
        {"wireless", dongle, "unclosed,command=4A", "600", "broke off before its closing flag"},
        {"wireless", dongle, "short:9,command=4A", "600", "broke off before its closing flag"},
        {"wireless", dongle, "double:200,command=4A", "600", ""},
        // Twice on a line that carries the bytes at its rate (4800 bit/s),
        // the copy right behind the reply or after a millisecond of silence:
        // within the time between frames, so the read fails as out of step;
        // once, the retry gets the true reply. A copy held back comes right
        // in front of the next reply: that read is tried again. A copy 7 ms
        // behind begins within that time but shows only after it, once its
        // first character is in: the reply is taken, and the copy answers
        // no later request (on a loaded machine the reply's end can be read
        // late enough for the copy to fall inside the wait).
        {"serial", sensor2100, "double,register=4096", "300", "(E38)", true},
        {"serial", sensor2100, "double:1,register=4096", "300", "(E38)", true},
        {"serial", sensor2100, "double:7,register=4096", "300", "", true, "(E38)"},
        {"serial", sensor2100, "double,once,register=4096", "300", "", true},
        {"serial", sensor1030, "double:200,register=2472", "400", "", true},
        // Another sensor behind the adapter answers: its address is not the
        // one the read went to.
        {"wireless", sensor17, "other-device:2,register=2048", "600", "(E28)"},
    };
    return rows;
}

class ReplyRows : public HostilePeerFixture, public ::testing::WithParamInterface<Row> {};

// A reply that comes late, twice, without its closing flag, cut short or
// from another device, to the read of one register or one adapter command,
// on each link: the page shows the values the sensor gave for its fields,
// or fails as it does when that read gets no answer at all; never another
// register's value. Where the fault strikes every attempt of a read, the
// read fails with the link's fault; where a retry gets the true reply, the
// page is whole. Each row is a test of its own (a row takes seconds), with
// the sound page and the unanswered one it compares with.
TEST_P(ReplyRows, AReplyIsOnlyEverTakenForItsOwnRequest)
{
    const fs::path project = root.Path() / "project";
    // The page as the sensor gives it, and as it shows when the struck read
    // gets no answer, by command (and what the fault strikes).
    std::map<std::string, std::vector<std::string>> truths;
    std::map<std::string, std::vector<std::string>> unanswered;
    for (const Row& row : {GetParam()}) {
        std::vector<std::string> arguments{"show", "--link", row.link};
        arguments.insert(arguments.end(), row.target.begin(), row.target.end());
        std::string what;
        for (const auto& a : arguments)
            what += a + " ";
        SCOPED_TRACE(what + "against " + row.fault);
        sim::SimulatorOptions options;
        options.sensors = {{"YVK-M", 1}};
        if (std::string(row.link) != "serial") {
            options.adapter = std::string(row.link) == "wireless" ? sim::AdapterKind::Zigbee : sim::AdapterKind::Bluetooth;
            options.sensors.push_back({"QJT-M", 2});
        }
        if (!truths.count(what)) {
            sim::SimHarness sound(options, 0);
            ASSERT_EQ(Run(sound.Sim().Path(), arguments, project, row.readTimeout), 0) << frame.output;
            truths[what] = PageLines(frame.output);
            ASSERT_FALSE(truths[what].empty()) << frame.output;
        }
        options.lineTiming = row.lineTiming;
        const std::string fault = row.fault;
        const std::string silence = "no-answer" + fault.substr(fault.find(','));
        if (*row.fails && !unanswered.count(what + silence)) {
            options.faults = {*sim::ParseFault(silence)};
            sim::SimHarness silent(options, 0);
            Run(silent.Sim().Path(), arguments, project, row.readTimeout);
            unanswered[what + silence] = PageLines(frame.output);
        }
        const std::vector<std::string>& failed = unanswered[what + silence];
        options.faults = {*sim::ParseFault(fault)};
        sim::SimHarness struck(options, 0);
        const fs::path slow = row.lineTiming ? SlowProject("slow", struck) : fs::path();
        const int code = Run(struck.Sim().Path(), arguments, row.lineTiming ? slow : project, row.readTimeout);
        for (const std::string& line : PageLines(frame.output))
            EXPECT_TRUE(TrueOrBlank(line, truths[what]) || std::find(failed.begin(), failed.end(), line) != failed.end())
                << "a value the sensor did not give: \"" << line << "\"\n" << frame.output;
        if (*row.fails) {
            EXPECT_TRUE(code != 0 || !frame.Says("status: Communication OK")) << frame.output;
            EXPECT_TRUE(frame.Says(row.fails)) << frame.output;
        } else if (code != 0 && *row.mayFail) {
            EXPECT_TRUE(frame.Says(row.mayFail)) << frame.output;
        } else {
            EXPECT_EQ(code, 0) << frame.output;
            EXPECT_EQ(PageLines(frame.output), truths[what]) << frame.output;
        }
    }
}

std::string ReplyRowName(const ::testing::TestParamInfo<Row>& info)
{
    std::string name = std::to_string(info.index) + "_" + info.param.link + "_";
    for (const char* c = info.param.fault; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return info.param.lineTiming ? name + "_atLineRate" : name;
}

INSTANTIATE_TEST_SUITE_P(HostilePeers, ReplyRows, ::testing::ValuesIn(ReplyRowsTable()), ReplyRowName);

// A sensor that answers after the read time-out (1.5 s, the time-out 1 s),
// to every request or to the read of one block of the page: whichever
// command reads it, its late answers are taken by the retries of their own
// requests, the command does its work, and it says the sensor answers too
// slowly, naming the option that gives it more time.
TEST_F(HostilePeers, ASensorThatAnswersTooSlowlyIsReadAndNamesTheReadTimeOut)
{
    const fs::path project = root.Path() / "project";
    const std::string picture = (root.Path() / "page.png").string();
    struct Row {
        const char* fault;
        std::vector<std::string> command;
        const char* success;
        bool writes;
    } rows[] = {
        {"delay:1500", {"read", "--address", "1", "--register", "1032", "--count", "8"}, "1032      0x5659", false},
        {"delay:1500,register=2504", {"show", "--address", "1", "--page", "1030"}, "status: Communication OK", false},
        {"delay:1500,register=2504", {"snapshot", "--address", "1", "--page", "1030", "--out", picture}, "wrote", false},
        {"delay:1500,register=4322", {"set", "--address", "1", "--page", "2200", "--tag", "aoVal20", "--value", "5"}, " is now ", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command[0] + " against " + row.fault);
        sim::SimulatorOptions options;
        options.faults = {*sim::ParseFault(row.fault)};
        sim::SimHarness slow(options, 0);
        slow.Sim().WithStore(1, LevelS);
        EXPECT_EQ(Run(slow.Sim().Path(), row.command, project, "1000"), 0) << frame.output;
        EXPECT_TRUE(frame.Says(row.success)) << frame.output;
        EXPECT_TRUE(frame.Says("The device answers too slowly for the read time-out: its answers came only after it; give it more time with "
                               "--read-timeout"))
            << frame.output;
        EXPECT_EQ(slow.Sim().WriteLog().empty(), !row.writes) << frame.output;
    }
}

// A set whose page's read failed left the field without a value to edit:
// the last line names the read's fault and its code, not the field.
TEST_F(HostilePeers, ASetAfterAFailedReadNamesTheFault)
{
    const fs::path project = root.Path() / "project";
    sim::SimulatorOptions options;
    options.faults = {*sim::ParseFault("no-answer,register=4322")};
    sim::SimHarness sim(options, 0);
    sim.Sim().WithStore(1, LevelS);
    ExpectFailure(Run(sim.Sim().Path(), {"set", "--address", "1", "--page", "2200", "--tag", "aoVal20", "--value", "5"}, project),
                  " is now ", "reading page 2200 of ");
    EXPECT_NE(frame.Failure().find("no answer from the device (E13)"), std::string::npos) << frame.output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty()) << frame.output;
}

// A set after reads whose replies come twice on a line that carries the
// bytes at its rate (the SIP block, read just before the CIP block of the
// same length, right behind the reply, a millisecond after it, or held back
// to come in front of the CIP block's reply): every register it writes holds
// what the sensor gave it or the value asked (a CIP duration of 35 min),
// never another block's. Where the copy comes within the time between
// frames to every read of the block, the set fails, naming the fault, and
// nothing is written.
TEST_F(HostilePeers, ASetWritesOnlyWhatTheSensorGaveOrWhatWasAsked)
{
    const std::vector<std::string> set{"set", "--address", "1", "--page", "3800", "--tag", "defCIPtime", "--value", "35"};
    // 35.0 as the sensor holds a value, its low word first.
    const std::map<std::uint32_t, std::uint16_t> asked{{5000, 0x0000}, {5001, 0x420C}};
    struct Row {
        const char* fault;
        bool applied;
    } rows[] = {
        {"double,register=4988", false},
        {"double:1,register=4988", false},
        {"double:200,register=4988", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        sim::SimulatorOptions options;
        options.lineTiming = true;
        options.faults = {*sim::ParseFault(row.fault)};
        sim::SimHarness sim(options, 0);
        sim.Sim().WithStore(1, LevelS);
        const std::vector<std::uint16_t> before = sim.Sim().Registers(1, 4988, 16);
        const fs::path project = SlowProject(std::string("slow-") + std::to_string(&row - rows), sim);
        const int code = Run(sim.Sim().Path(), set, project, "300");
        for (const sim::WriteLogEntry& entry : sim.Sim().WriteLog())
            for (std::size_t i = 0; i < entry.words.size(); ++i) {
                const std::uint32_t reg = entry.reg + static_cast<std::uint32_t>(i);
                const bool held = reg >= 4988 && reg < 5004 && entry.words[i] == before[reg - 4988];
                const bool wanted = asked.count(reg) && asked.at(reg) == entry.words[i];
                EXPECT_TRUE(held || wanted) << "register " << reg << " written " << entry.words[i] << "\n" << frame.output;
            }
        if (row.applied) {
            EXPECT_EQ(code, 0) << frame.output;
            EXPECT_EQ(sim.Sim().Registers(1, 5000, 2), (std::vector<std::uint16_t>{0x0000, 0x420C})) << frame.output;
        } else {
            ExpectFailure(code, "status: Communication OK", "(E38)");
            EXPECT_TRUE(sim.Sim().WriteLog().empty()) << frame.output;
        }
    }
}

std::string PeerName(const ::testing::TestParamInfo<Peer>& info)
{
    std::string name;
    for (char c : Describe(info.param))
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
}

// The delay outlasts a whole command: a late reply that arrives while the
// same request is asked again is the answer to it (nothing in a Modbus RTU
// reply tells two of them apart), so a shorter one may be taken.
INSTANTIATE_TEST_SUITE_P(Peers, HostilePeers,
                         ::testing::Values(Peer{"crc", {}, "wrong checksum in the answer (E25)"},
                                           Peer{"no-answer", {}, "no answer from the device (E13)", "No sensor answered on the serial line."},
                                           Peer{"wrong-address:9", {}, "a sound answer came from another device, at address 9 (E28)"},
                                           Peer{"exception:2", {}, "Modbus exception: illegal data address (E22)"},
                                           Peer{"exception:4", {}, "Modbus exception: device failure (E24)"},
                                           Peer{"garbage", {}, "wrong checksum in the answer (E25)"},
                                           Peer{"short", {}, "the answer broke off; bytes received/expected "},
                                           Peer{"echo", {}, "the request came back unchanged (an echo on the line, no answer from the device) (E30)"},
                                           Peer{"delay:30000", {}, "no answer from the device (E13)", "No sensor answered on the serial line.",
                                                "answers too slowly for the read time-out; give it more time with --read-timeout"},
                                           Peer{"", Kind::RandomBytes},
                                           Peer{"", Kind::EndlessStream}),
                         PeerName);

} // namespace
