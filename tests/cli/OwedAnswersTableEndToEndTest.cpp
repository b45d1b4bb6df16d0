// Two commands one right after the other against a sensor slower than the
// read time-out (100 ms), end to end (fdtframe with the real DTMs against
// the simulator, which answers one request after the other, each answer
// late by 1.2, 2.5, 5 and 10 times the time-out), at 19200 and 1200 bit/s,
// with and without the line's pace: the second command never shows another
// register block's values (what it reads are the simulator's registers),
// whatever the first did or how it ended, and every failure says the sensor
// is slow, naming --read-timeout. (After a scan the second command is a
// show: its page shows the sensor's own values.)
#include "tests/cli/BusCommands.h"

#include "sim/SimHarness.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace {

using zeltest::BusCommands;

constexpr int kReadTimeout = 100;
// A page against a sensor five or ten times slower than that fails after
// many requests; it is killed on its way then (kill -9), as a person who
// gives up would stop it, with answers owed.
constexpr int kFirstMs = 20000;
// Register 1032 (the sensor's texts) and 1280, as fdtframe counts them.
constexpr const char* kFirstBlock = "1032";
constexpr int kSecondBlock = 1280;

enum class First { Read, ReadStopped, Write, Set, Show, Scan };

struct Row {
    First first;
    int tenths; // how much slower than the read time-out the sensor is, in tenths
    bool lineTiming;
    unsigned baud;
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
    }
    return "";
}

std::string RowName(const testing::TestParamInfo<Row>& info)
{
    return Name(info.param.first) + "Slower" + std::to_string(info.param.tenths / 10) + "_" + std::to_string(info.param.tenths % 10) +
           (info.param.lineTiming ? "Paced" : "") + "At" + std::to_string(info.param.baud);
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
        arguments.insert(arguments.end(), {"--port", port, "--project", project, "--read-timeout", std::to_string(kReadTimeout)});
        return arguments;
    }

    void RunPair()
    {
        const Row row = GetParam();
        const int delay = row.tenths * kReadTimeout / 10;
        const std::string project = (root.Path() / "project").string();
        sim::SimulatorOptions options;
        options.sensors = {{"YVK-M", 1}};
        options.lineTiming = row.lineTiming;
        options.faults.push_back(*sim::ParseFault("delay:" + std::to_string(delay)));
        sim::SimHarness sim(options, 0);
        const std::string port = sim.Sim().Path();
        if (row.baud != 19200) {
            ASSERT_EQ(Run({"create", "--progid", "ZelCommDTM_Device.DTMCore.1", "--tag", "COM5", "--device-type", "Zel MB Serial Port", "--project",
                           project}),
                      0)
                << output;
            ASSERT_EQ(Run({"set", "--comm", "--page", "100", "--tag", "ComBaud", "--value", std::to_string(row.baud), "--port", port, "--project",
                           project}),
                      0)
                << output;
        }
        int exit = 0;
        switch (row.first) {
        case First::Read:
            exit = Run(On(port, project, {"read", "--address", "1", "--register", kFirstBlock, "--count", "8"}));
            break;
        case First::ReadStopped: {
            const std::uint64_t before = sim.Sim().RequestsSeen();
            StopWith(SIGINT, On(port, project, {"read", "--address", "1", "--register", kFirstBlock, "--count", "8"}), "",
                     [&] { return sim.Sim().RequestsSeen() > before; });
            exit = -1;
            break;
        }
        case First::Write:
            exit = Run(On(port, project, {"write", "--address", "1", "--register", std::to_string(kSecondBlock), "--values", "0x1234", "0x5678"}));
            break;
        case First::Set:
            zeltest::WriteFile(root.Path() / "zero.txt", "0\n");
            exit = Run(On(port, project, {"set", "--address", "1", "--login", "S", "--password-file", (root.Path() / "zero.txt").string(), "--page",
                                          "1010", "--tag", "channel1Unit", "--value", "2"}),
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
        }
        // A command killed says nothing.
        if (exit > 0 && exit < 128)
            ExpectSaidSlow("the first command");
        if (row.first == First::Scan) {
            if (Run(On(port, project, {"show", "--address", "1", "--page", "1010"})) != 0) {
                ExpectSaidSlow("the show after the scan");
                return;
            }
            std::printf("show after the scan: exit 0\n");
            // The oxygen value the simulator's sensor holds.
            EXPECT_NE(output.find(" 87.3 "), std::string::npos) << output;
            return;
        }
        if (Run(On(port, project, {"read", "--address", "1", "--register", std::to_string(kSecondBlock), "--count", "8"})) != 0) {
            ExpectSaidSlow("the second read");
            return;
        }
        std::printf("read after %s: exit 0\n", Name(row.first).c_str());
        const std::vector<std::uint16_t> held = sim.Sim().Registers(1, kSecondBlock, 8);
        EXPECT_EQ(Words(output, kSecondBlock, 8), std::vector<unsigned>(held.begin(), held.end())) << output;
    }
};

TEST_P(OwedAnswersTable, TheSecondCommandShowsOnlyItsOwnAnswersAndEveryFailureSaysTheSensorIsSlow) { RunPair(); }

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    for (First first : {First::Read, First::ReadStopped, First::Write, First::Set, First::Show, First::Scan})
        for (int tenths : {12, 25, 50, 100})
            for (bool lineTiming : {false, true})
                for (unsigned baud : {19200u, 1200u})
                    rows.push_back({first, tenths, lineTiming, baud});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Pairs, OwedAnswersTable, testing::ValuesIn(Rows()), RowName);

} // namespace
