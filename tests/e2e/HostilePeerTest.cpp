// The bus commands and a page show against peers that do not answer
// properly: the simulator in each of its fault modes, and peers that send
// random bytes, an endless stream, or a valid reply with bytes behind it.
// Each command ends with one clear error line within its time-outs, never
// prints what it prints on success, and leaves the project as it was.
#include "HostilePeer.h"

#include "sim/Fault.h"
#include "sim/SimHarness.h"
#include "tests/support/frameprogram.h"
#include "tests/support/temproot.h"

#include "platform/base/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <variant>

namespace {

namespace fs = std::filesystem;
using Kind = zeltest::HostilePeer::Kind;

// Longer than any command needs at the short read time-out below, even on
// a loaded machine: a command still running then hangs.
constexpr int kHangMs = 90000;

// A peer: a simulator fault (as zelsim's --fault takes it) or a hostile peer.
using Peer = std::variant<const char*, Kind>;

std::string Describe(const Peer& peer)
{
    if (const auto* fault = std::get_if<const char*>(&peer))
        return std::string("zelsim --fault ") + *fault;
    return zeltest::HostilePeer::Name(std::get<Kind>(peer));
}

// The peer on a line of its own for the life of a test.
class Line {
public:
    explicit Line(const Peer& peer)
    {
        if (const auto* text = std::get_if<const char*>(&peer)) {
            sim::SimulatorOptions options;
            auto fault = sim::ParseFault(*text);
            if (!fault)
                throw std::invalid_argument(*text);
            options.faults = {*fault};
            m_sim = std::make_unique<sim::SimHarness>(options, 0);
        } else {
            m_peer = std::make_unique<zeltest::HostilePeer>(std::get<Kind>(peer));
        }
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
        {{"set", "--address", "1", "--page", "1010", "--tag", "channel1Name", "--value", "X"}, " is now "},
    };
    return commands;
}

class HostilePeers : public zeltest::TempRootTest, public ::testing::WithParamInterface<Peer> {
protected:
    void SetUp() override
    {
        if (!zeltest::FrameProgram::ServersBuilt())
            GTEST_SKIP() << "the DTMs are not built";
        ASSERT_TRUE(frame.Register()) << frame.output;
    }

    // Runs the command on the line with a short read time-out; expects the
    // failure and the project folder as it was.
    void ExpectFailure(const std::string& port, std::vector<std::string> arguments, const std::string& success, const fs::path& project)
    {
        const auto before = zeltest::FolderContent(project);
        arguments.insert(arguments.end(), {"--port", port, "--read-timeout", "100", "--project", project.string()});
        const auto start = std::chrono::steady_clock::now();
        const int code = frame.Run(arguments, kHangMs);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        SCOPED_TRACE(arguments[0] + " against " + Describe(GetParam()) + " (" + std::to_string(seconds) + " s)");
        ASSERT_NE(code, platform::kProcessTimedOut) << "hangs: " << frame.output;
        EXPECT_NE(code, 0) << frame.output;
        EXPECT_FALSE(frame.Says(success)) << frame.output;
        const std::string failure = frame.Failure();
        EXPECT_FALSE(failure.empty()) << frame.output;
        EXPECT_EQ(std::count(failure.begin(), failure.end(), '\n'), 1) << "one line: " << frame.output;
        EXPECT_EQ(zeltest::FolderContent(project), before) << "the project changed";
    }

    zeltest::FrameProgram frame;
};

TEST_P(HostilePeers, BusCommandsAndAPageShowFailCleanly)
{
    Line line(GetParam());
    const fs::path project = root.Path() / "project";
    for (const auto& command : BusCommands())
        ExpectFailure(line.Path(), command.arguments, command.success, project);
}

// A scan that finds nobody answering properly keeps the sensors the
// project holds and their data sets.
TEST_P(HostilePeers, ScanKeepsTheProjectsSensors)
{
    GTEST_SKIP() << "awaits: a scan with no valid answer fails and changes no children";
    const fs::path project = root.Path() / "project";
    {
        sim::SimHarness good({}, 0);
        ASSERT_EQ(frame.Run({"scan", "--port", good.Sim().Path(), "--read-timeout", "50", "--project", project.string()}), 0)
            << frame.output;
        ASSERT_TRUE(frame.Says(": 1 sensor\n")) << frame.output;
    }
    Line line(GetParam());
    ExpectFailure(line.Path(), {"scan"}, "saved the project", project);
}

std::string PeerName(const ::testing::TestParamInfo<Peer>& info)
{
    std::string name;
    for (char c : Describe(info.param))
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Peers, HostilePeers,
                         ::testing::Values(Peer("crc"), Peer("no-answer"), Peer("wrong-address:9"), Peer("exception:2"),
                                           Peer("exception:4"), Peer("garbage"), Peer("short"), Peer("delay:2000"),
                                           Peer(Kind::RandomBytes), Peer(Kind::EndlessStream), Peer(Kind::TrailingBytes)),
                         PeerName);

} // namespace
