// A sensor slower than the read time-out, end to end (fdtframe with the real
// DTMs against the simulator at the line's pace, default settings): the
// answers its reads were given up on are owed, and the link drops them
// before the port closes, so no late answer is taken by the next command.
#include "tests/cli/BusCommands.h"

#include "sim/SimHarness.h"

#include <filesystem>
#include <map>
#include <string>

namespace {

using zeltest::BusCommands;

class OwedAnswers : public BusCommands {};

// The hex words `read` printed for the four registers from `first` on.
std::string Words(const std::string& output, int first = 1360)
{
    std::string words;
    for (int reg = first; reg < first + 4; ++reg) {
        const std::size_t at = output.find("  " + std::to_string(reg) + " ");
        if (at == std::string::npos)
            return words;
        const std::size_t hex = output.find("0x", at);
        words += (words.empty() ? "" : " ") + output.substr(hex, 6);
    }
    return words;
}

// Answers 1.7 s past the read time-out, after the last attempt's window:
// a read takes its own late answer (the first attempt's, for the last
// one), says the sensor slow, and a read of another block run right after
// gives its own values, never the late answers the first read still owed.
TEST_F(OwedAnswers, TheNextCommandTakesNoLateAnswerOfTheLast)
{
    // The simulator program, which keeps answering while no command holds
    // the line, as a sensor does.
    sim::SimProcess sim;
    ASSERT_TRUE(sim.Start({"--sensor", "YVK-M@1", "--line-timing", "--fault", "delay:2000"}, 0)) << sim::SimProcess::ZelsimProgram();
    const std::string port = sim.Path();
    EXPECT_EQ(Run({"read", "--address", "1", "--register", "1032", "--count", "8", "--port", port}, 120000), 0) << output;
    EXPECT_NE(output.find("answers too slowly for the read time-out"), std::string::npos) << output;
    EXPECT_EQ(Run({"read", "--address", "1", "--register", "1360", "--count", "8", "--port", port}, 120000), 0) << output;
    EXPECT_EQ(Words(output), "0x5659 0x2D4B 0x3434 0x3031") << output;
}

// What an earlier command left owed on the port, in a file that cannot be
// read whole: the read says so in one line, does its work, and waits out
// what it owes itself; the file it leaves is whole again.
TEST_F(OwedAnswers, AnEarlierCommandsFileThatCannotBeReadIsSaidInOneLine)
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}};
    sim::SimHarness sim(options, 0);
    const std::filesystem::path owed = root.Path() / "ports" / (PortName(sim) + ".owed");
    std::filesystem::create_directories(owed.parent_path());
    zeltest::WriteFile(owed, "devize x\n\x01\x02 not a peer\n");
    EXPECT_EQ(RunOn(sim, {"read", "--address", "1", "--register", "1360", "--count", "4"}), 0) << output;
    EXPECT_EQ(Words(output), "0x5659 0x2D4B 0x3434 0x3031") << output;
    const std::string said = "What an earlier command left owed on the port cannot be read whole";
    const std::size_t at = output.find(said);
    EXPECT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find(said, at + 1), std::string::npos) << output;
    EXPECT_EQ(RunOn(sim, {"read", "--address", "1", "--register", "1360", "--count", "4"}), 0) << output;
    EXPECT_EQ(output.find(said), std::string::npos) << output;
}

// A sensor whose first page read fails and whose second finds it again, as
// a slow sensor's does by chance (the owed answers of the one waited out
// before the other): the page is shown twice over when first shown, and
// its first read asks for the no-sensor page, its second identifies the
// sensor. The page stands then, and the no-sensor page, which the DTM no
// longer offers, is not asked for. The faults make it every time: the
// identification reads 1032 in time, the page's first read of it goes
// unanswered three times, its second is answered.
TEST_F(OwedAnswers, APageWhoseSecondReadFindsTheSensorAgainIsShown)
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}};
    for (const char* fault : {"no-answer,register=1032,after=1,once", "no-answer,register=1032,after=2,once",
                              "no-answer,register=1032,after=3,once"})
        options.faults.push_back(*sim::ParseFault(fault));
    sim::SimHarness sim(options, 0);
    EXPECT_EQ(Run({"show", "--address", "1", "--page", "1010", "--port", sim.Sim().Path(), "--read-timeout", "100"}), 0) << output;
    EXPECT_NE(output.find("page 1010 of DTM1"), std::string::npos) << output;
    EXPECT_NE(output.find(" 87.3 "), std::string::npos) << output;
}

// Behind the radio and the Bluetooth adapter, a sensor whose answers come
// 1.7 s past the read time-out, after the last attempt's window (the
// adapter carries its answer late): a read shows the sensor's own values
// (taken late, and said so) or fails naming the cause, and a read of
// another block right after shows what the sensor holds there or fails so,
// never the late answers the first still owed.
TEST_F(OwedAnswers, BehindAnAdapterTheNextCommandTakesNoLateAnswerOfTheLast)
{
    const struct {
        const char* link;
        sim::AdapterKind adapter;
        const char* sensor;
    } links[] = {{"wireless", sim::AdapterKind::Zigbee, "YVK-M"}, {"bluetooth", sim::AdapterKind::Bluetooth, "YVK-H"}};
    for (const auto& l : links) {
        SCOPED_TRACE(l.link);
        const std::string project = (root.Path() / l.link).string();
        sim::SimulatorOptions options;
        options.adapter = l.adapter;
        options.sensors = {{l.sensor, 1}};
        options.lineTiming = true;
        std::string port;
        std::map<std::string, std::string> truth;
        auto read = [&](const std::string& path, const char* block) {
            return RunApart({"read", "--address", "17", "--register", block, "--count", "8", "--port", path, "--project", project, "--read-timeout",
                             "300"},
                            240000);
        };
        // The project's link, scanned on a sound line, and what the sensor
        // holds; then the slow line is its port.
        {
            sim::SimHarness sound(options, 0);
            port = PortName(sound);
            ASSERT_EQ(Run({"scan", "--link", l.link, "--port", sound.Sim().Path(), "--project", project}), 0) << output;
            for (const char* block : {"1032", "1360"}) {
                ASSERT_EQ(read(sound.Sim().Path(), block), 0) << output << errors;
                truth[block] = Words(output, std::stoi(block));
            }
        }
        options.faults = {*sim::ParseFault("delay:2000")};
        sim::SimHarness slow(options, 0);
        const AsPort same(port, slow);
        for (const char* block : {"1032", "1360"}) {
            if (read(port, block) == 0) {
                EXPECT_EQ(Words(output, std::stoi(block)), truth[block]) << output;
                EXPECT_NE(errors.find("answers too slowly for the read time-out"), std::string::npos) << errors;
            } else {
                EXPECT_FALSE(zeltest::LastLine(errors).empty()) << errors;
            }
        }
    }
}

} // namespace
