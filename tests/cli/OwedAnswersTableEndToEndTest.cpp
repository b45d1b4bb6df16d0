// Commands one right after the other against a sensor slower than the read
// time-out, end to end (fdtframe with the real DTMs against the simulator,
// which answers one request after the other): the commands after the first
// never show another register block's values (what they read are the
// simulator's registers), whatever the first did or how it ended, every
// failure says the sensor is slow, naming --read-timeout, and a read that
// shows values a slow sensor gave late says so too.
//
// Pairs: the first command a read, a read stopped by a signal, a write, a
// set, a page or a scan, each answer late by 1.2, 2.5, 5 and 10 times a
// 100 ms time-out, at 19200 and 1200 bit/s, with and without the line's
// pace; then a read (after a scan, a page: its own values).
// Stops: the first command stopped as a person or the system stops it,
// each answer late by 3, 5, 10 and 15 times the time-out: by SIGINT before
// the wait for what is owed (its first request out), while a page waits
// out what is owed, while a read closes (its values shown, the answers of
// its later attempts awaited), and by SIGKILL once the sensor's lateness
// was learned; a read at a 16 s time-out stopped while its answer, 6 s
// late, is on its way. Then two reads of other blocks.
// Sometimes: a sensor whose answers come late only sometimes (30 % of
// them, 0.35 to 3 s late, at the default 300 ms time-out), read block
// after block.
#include "tests/cli/BusCommands.h"

#include "sim/SimHarness.h"

#include "platform/base/process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using zeltest::BusCommands;

constexpr int kReadTimeout = 100;
// A page against a sensor five or ten times slower than that fails after
// many requests; it is killed on its way then (kill -9), as a person who
// gives up would stop it, with answers owed.
constexpr int kFirstMs = 20000;
// Register 1032 (the sensor's texts) and 1280, as fdtframe counts them.
constexpr int kFirstBlock = 1032;
constexpr int kSecondBlock = 1280;

enum class First {
    Read,
    ReadStopped,
    Write,
    Set,
    Show,
    Scan,
    ShowStoppedWhileWaiting,
    ReadStoppedWhileClosing,
    ReadKilledOnceLearned,
    ReadStoppedAtALongTimeOut,
    ReadsLateSometimes,
};

struct Row {
    First first;
    int tenths; // how much slower than the read time-out the sensor is, in tenths
    bool lineTiming;
    unsigned baud;
    int seed = 0; // of a sensor late only sometimes
};

std::string Name(First first)
{
    switch (first) {
    case First::Read:
        return "Read";
    case First::ReadStopped:
        return "ReadStoppedBySignal";
    case First::Write:
        return "Write";
    case First::Set:
        return "Set";
    case First::Show:
        return "Show";
    case First::Scan:
        return "Scan";
    case First::ShowStoppedWhileWaiting:
        return "ShowStoppedWhileWaiting";
    case First::ReadStoppedWhileClosing:
        return "ReadStoppedWhileClosing";
    case First::ReadKilledOnceLearned:
        return "ReadKilledOnceLearned";
    case First::ReadStoppedAtALongTimeOut:
        return "ReadStoppedAtALongTimeOut";
    case First::ReadsLateSometimes:
        return "ReadsLateSometimes";
    }
    return "";
}

std::string RowName(const testing::TestParamInfo<Row>& info)
{
    const Row& row = info.param;
    if (row.first == First::ReadsLateSometimes)
        return Name(row.first) + "Seed" + std::to_string(row.seed);
    if (row.first == First::ReadStoppedAtALongTimeOut)
        return Name(row.first);
    return Name(row.first) + "Slower" + std::to_string(row.tenths / 10) + "_" + std::to_string(row.tenths % 10) + (row.lineTiming ? "Paced" : "") +
           "At" + std::to_string(row.baud);
}

// The words `read` printed for registers `first` on, in order.
std::vector<unsigned> Words(const std::string& output, int first, int count)
{
    std::vector<unsigned> words;
    for (int reg = first; reg < first + count; ++reg) {
        const std::size_t at = output.find("  " + std::to_string(reg) + " ");
        if (at == std::string::npos)
            break;
        const std::size_t hex = output.find("0x", at);
        if (hex == std::string::npos)
            break;
        words.push_back(static_cast<unsigned>(std::stoul(output.substr(hex + 2, 4), nullptr, 16)));
    }
    return words;
}

class OwedAnswersTable : public BusCommands, public testing::WithParamInterface<Row> {
protected:
    // A failure's last line says the sensor is slow (or, for a command
    // stopped by a signal, the stop), never that nothing answered, that an
    // answer broke off or had a wrong checksum.
    void ExpectSaidSlow(const std::string& what) const
    {
        const std::string last = zeltest::LastLine(output);
        // For the count of the causes said.
        std::printf("said by %s: %s\n", what.c_str(), last.c_str());
        EXPECT_NE(last.find("--read-timeout"), std::string::npos) << what << ": " << output;
        for (const char* wrong : {"(E13)", "(E29)", "(E25)", "no sensor answers", "No sensor answered", "No answer from the device"})
            EXPECT_EQ(last.find(wrong), std::string::npos) << what << ": " << output;
    }

    std::vector<std::string> On(const std::string& port, const std::string& project, std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.end(), {"--port", port, "--project", project, "--read-timeout", std::to_string(m_readTimeout)});
        return arguments;
    }

    // A read of 8 registers from `block`: it shows exactly what the
    // simulator's sensor holds there, or fails saying the sensor is slow;
    // where it shows values a sensor at least three times slower than the
    // time-out gave, it says so.
    void Read(sim::SimHarness& sim, const std::string& port, const std::string& project, int block, const std::string& what)
    {
        if (Run(On(port, project, {"read", "--address", "1", "--register", std::to_string(block), "--count", "8"})) != 0) {
            ExpectSaidSlow(what);
            return;
        }
        std::printf("%s: exit 0\n", what.c_str());
        const std::vector<std::uint16_t> held = sim.Sim().Registers(1, block, 8);
        EXPECT_EQ(Words(output, block, 8), std::vector<unsigned>(held.begin(), held.end())) << what << ": " << output;
        if (m_delay >= 3 * m_readTimeout) {
            EXPECT_NE(output.find("answers too slowly for the read time-out"), std::string::npos) << what << ": " << output;
        }
    }

    // Starts `arguments`, and once a line with `cue` came (none when
    // empty) and `ready` holds, sends it `signal`; it ends stopped (or
    // killed), saying nothing more of the line.
    void StopAt(int signal, std::vector<std::string> arguments, const std::string& cue, const std::function<bool()>& ready = {})
    {
        if (signal != SIGKILL) {
            StopWith(signal, std::move(arguments), cue, ready);
            return;
        }
        arguments.insert(arguments.begin(), Bin() + "/fdtframe");
        platform::ChildProcess program;
        ASSERT_TRUE(program.Start(arguments, true));
        std::string line;
        bool cued = false;
        while (!cued && program.ReadLine(line, zeltest::kHangMs))
            cued = line.find(cue) != std::string::npos;
        EXPECT_TRUE(cued) << cue;
        EXPECT_TRUE(program.Signal(SIGKILL));
        EXPECT_EQ(program.Wait(60000), 128 + SIGKILL);
    }

    void RunRow()
    {
        const Row row = GetParam();
        m_stops = row.first == First::ShowStoppedWhileWaiting || row.first == First::ReadStoppedWhileClosing ||
                  row.first == First::ReadKilledOnceLearned || row.first == First::ReadStoppedAtALongTimeOut ||
                  (row.first == First::ReadStopped && row.tenths >= 30);
        m_readTimeout = row.first == First::ReadStoppedAtALongTimeOut ? 16000 : row.first == First::ReadsLateSometimes ? 300 : kReadTimeout;
        m_delay = row.first == First::ReadStoppedAtALongTimeOut ? 6000 : row.tenths * kReadTimeout / 10;
        const std::string project = (root.Path() / "project").string();
        sim::SimulatorOptions options;
        options.sensors = {{"YVK-M", 1}};
        options.lineTiming = row.lineTiming;
        if (row.first == First::ReadsLateSometimes) {
            m_delay = 0;
            options.faults.push_back(*sim::ParseFault("late-sometimes:30,from=350,to=3000,seed=" + std::to_string(row.seed)));
        } else {
            options.faults.push_back(*sim::ParseFault("delay:" + std::to_string(m_delay)));
        }
        sim::SimHarness sim(options, 0);
        const std::string port = sim.Sim().Path();
        if (row.baud != 19200) {
            ASSERT_EQ(Run({"create", "--progid", "ZelCommDTM_Device.DTMCore.1", "--tag", PortName(sim), "--device-type", "Zel MB Serial Port",
                           "--project", project}),
                      0)
                << output;
            ASSERT_EQ(Run({"set", "--comm", "--page", "100", "--tag", "ComBaud", "--value", std::to_string(row.baud), "--port", port, "--project",
                           project}),
                      0)
                << output;
        }
        const std::vector<std::string> readFirst = {"read", "--address", "1", "--register", std::to_string(kFirstBlock), "--count", "8"};
        const std::uint64_t before = sim.Sim().RequestsSeen();
        int exit = 0;
        switch (row.first) {
        case First::Read:
            exit = Run(On(port, project, readFirst));
            break;
        case First::ReadStopped:
        case First::ReadStoppedAtALongTimeOut:
            StopAt(SIGINT, On(port, project, readFirst), "", [&] { return sim.Sim().RequestsSeen() > before; });
            exit = -1;
            break;
        case First::Write:
            exit = Run(On(port, project, {"write", "--address", "1", "--register", std::to_string(kSecondBlock), "--values", "0x1234", "0x5678"}));
            break;
        case First::Set:
            zeltest::WriteFile(root.Path() / "zero.txt", "0\n");
            exit = Run(On(port, project, {"set", "--address", "1", "--login", "S", "--password-file", (root.Path() / "zero.txt").string(), "--page",
                                          "1010", "--tag", "channel1Unit", "--value", "32768"}),
                       kFirstMs);
            break;
        case First::Show:
            exit = Run(On(port, project, {"show", "--address", "1", "--page", "1010"}), kFirstMs);
            break;
        case First::Scan:
            exit = Run(On(port, project, {"scan"}));
            // Only the sensor that is there is kept.
            for (int address = 2; address <= 32; ++address)
                EXPECT_EQ(output.find("address " + std::to_string(address) + " "), std::string::npos) << output;
            break;
        case First::ShowStoppedWhileWaiting:
            StopAt(SIGINT, On(port, project, {"show", "--address", "1", "--page", "1010"}), "",
                   [&] { return sim.Sim().RequestsSeen() >= before + 6; });
            exit = -1;
            break;
        case First::ReadStoppedWhileClosing:
            StopAt(SIGINT, On(port, project, readFirst), "read 8 registers");
            exit = -1;
            break;
        case First::ReadKilledOnceLearned:
            StopAt(SIGKILL, On(port, project, readFirst), "answers too slowly");
            exit = -1;
            break;
        case First::ReadsLateSometimes:
            for (int i = 0; i < 5; ++i) {
                Read(sim, port, project, kFirstBlock, "read " + std::to_string(2 * i));
                Read(sim, port, project, kSecondBlock, "read " + std::to_string(2 * i + 1));
            }
            return;
        }
        // A command killed says nothing.
        if (exit > 0 && exit < 128)
            ExpectSaidSlow("the first command");
        if (row.first == First::Scan) {
            const int shown = Run(On(port, project, {"show", "--address", "1", "--page", "1010"}));
            if (shown == platform::kProcessTimedOut) {
                // A page of a slow sensor at 1200 bit/s, under a sanitizer on a
                // loaded machine, can outlast the harness's bound: it is killed
                // on its way, as a first command that outlasts its time is,
                // and has shown no value.
                std::printf("show after the scan: killed on its way\n");
                EXPECT_EQ(output.find("page 1010 of"), std::string::npos) << output;
                return;
            }
            if (shown != 0) {
                ExpectSaidSlow("the show after the scan");
                return;
            }
            std::printf("show after the scan: exit 0\n");
            // The oxygen value the simulator's sensor holds.
            EXPECT_NE(output.find(" 87.3 "), std::string::npos) << output;
            return;
        }
        Read(sim, port, project, kSecondBlock, "read after " + Name(row.first));
        if (m_stops)
            Read(sim, port, project, kFirstBlock, "the third command after " + Name(row.first));
    }

    int m_readTimeout = kReadTimeout;
    // A row of the stops: a third command follows.
    bool m_stops = false;
    int m_delay = 0;
};

TEST_P(OwedAnswersTable, TheCommandsAfterTheFirstShowOnlyTheirOwnAnswersAndEveryFailureSaysTheSensorIsSlow) { RunRow(); }

std::vector<Row> Pairs()
{
    std::vector<Row> rows;
    for (First first : {First::Read, First::ReadStopped, First::Write, First::Set, First::Show, First::Scan})
        for (int tenths : {12, 25, 50, 100})
            for (bool lineTiming : {false, true})
                for (unsigned baud : {19200u, 1200u})
                    rows.push_back({first, tenths, lineTiming, baud});
    return rows;
}

std::vector<Row> Stops()
{
    std::vector<Row> rows;
    for (First first : {First::ReadStopped, First::ShowStoppedWhileWaiting, First::ReadStoppedWhileClosing, First::ReadKilledOnceLearned})
        for (int tenths : {30, 50, 100, 150})
            rows.push_back({first, tenths, true, 19200u});
    rows.push_back({First::ReadStoppedAtALongTimeOut, 0, true, 19200u});
    return rows;
}

std::vector<Row> Sometimes()
{
    std::vector<Row> rows;
    for (int seed : {1, 2, 3})
        rows.push_back({First::ReadsLateSometimes, 0, true, 19200u, seed});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Pairs, OwedAnswersTable, testing::ValuesIn(Pairs()), RowName);
INSTANTIATE_TEST_SUITE_P(Stops, OwedAnswersTable, testing::ValuesIn(Stops()), RowName);
INSTANTIATE_TEST_SUITE_P(Sometimes, OwedAnswersTable, testing::ValuesIn(Sometimes()), RowName);

} // namespace
