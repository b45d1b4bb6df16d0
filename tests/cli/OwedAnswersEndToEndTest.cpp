// A sensor slower than the read time-out, end to end (fdtframe with the real
// DTMs against the simulator at the line's pace, default settings): the
// answers its reads were given up on are owed, and the link drops them
// before the port closes, so no late answer is taken by the next command.
#include "tests/cli/BusCommands.h"

#include "sim/SimHarness.h"

#include <string>

namespace {

using zeltest::BusCommands;

class OwedAnswers : public BusCommands {};

// The hex words `read` printed for registers 1360 to 1363.
std::string Words(const std::string& output)
{
    std::string words;
    for (int reg = 1360; reg < 1364; ++reg) {
        const std::size_t at = output.find("  " + std::to_string(reg) + " ");
        if (at == std::string::npos)
            return words;
        const std::size_t hex = output.find("0x", at);
        words += (words.empty() ? "" : " ") + output.substr(hex, 6);
    }
    return words;
}

// Answers 1.7 s past the read time-out, after the last attempt's window
// (no retry can take an earlier attempt's answer): the page fails, and a
// read of another block run right after fails or gives its own values,
// never the late answer to the page's last read.
TEST_F(OwedAnswers, TheNextCommandTakesNoLateAnswerOfTheLast)
{
    // The simulator program, which keeps answering while no command holds
    // the line, as a sensor does.
    sim::SimProcess sim;
    ASSERT_TRUE(sim.Start({"--sensor", "YVK-M@1", "--line-timing", "--fault", "delay:2000"}, 0)) << sim::SimProcess::ZelsimProgram();
    const std::string port = sim.Path();
    EXPECT_NE(Run({"show", "--address", "1", "--page", "1010", "--port", port}, 240000), 0) << output;
    const int read = Run({"read", "--address", "1", "--register", "1360", "--count", "8", "--port", port}, 120000);
    if (read == 0) {
        EXPECT_EQ(Words(output), "0x5659 0x2D4B 0x3434 0x3031") << output;
    }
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
// adapter carries its answer late): a page,
// then another page of other registers. The second shows what the sensor
// holds, as a sound line shows it, or fails naming --read-timeout; never
// another block's values.
TEST_F(OwedAnswers, BehindAnAdapterTheNextCommandTakesNoLateAnswerOfTheLast)
{
    const struct {
        const char* link;
        const char* adapter;
        const char* sensor;
    } links[] = {{"wireless", "zigbee", "YVK-M@1"}, {"bluetooth", "bluetooth", "YVK-H@1"}};
    for (const auto& l : links) {
        SCOPED_TRACE(l.link);
        auto show = [&](const std::string& port, const char* page) {
            return RunApart({"show", "--link", l.link, "--address", "17", "--page", page, "--port", port, "--read-timeout", "300", "-q"}, 240000);
        };
        std::string sound;
        {
            sim::SimProcess sim;
            ASSERT_TRUE(sim.Start({"--adapter", l.adapter, "--sensor", l.sensor, "--line-timing"}, 0));
            ASSERT_EQ(show(sim.Path(), "5100"), 0) << output << errors;
            sound = output;
            ASSERT_NE(sound.find("Identification"), std::string::npos) << output;
        }
        sim::SimProcess sim;
        ASSERT_TRUE(sim.Start({"--adapter", l.adapter, "--sensor", l.sensor, "--line-timing", "--fault", "delay:2000"}, 0));
        const int first = show(sim.Path(), "1010");
        if (first != 0) {
            EXPECT_NE(zeltest::LastLine(errors).find("--read-timeout"), std::string::npos) << errors;
        }
        if (show(sim.Path(), "5100") == 0) {
            EXPECT_EQ(output, sound);
        } else {
            EXPECT_NE(zeltest::LastLine(errors).find("--read-timeout"), std::string::npos) << errors;
        }
    }
}

} // namespace
