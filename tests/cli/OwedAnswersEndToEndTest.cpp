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

// Three times slower than the read time-out: the page fails, and a read of
// another block run right after fails or gives its own values, never the
// late answer to the page's last read.
TEST_F(OwedAnswers, TheNextCommandTakesNoLateAnswerOfTheLast)
{
    // The simulator program, which keeps answering while no command holds
    // the line, as a sensor does.
    sim::SimProcess sim;
    ASSERT_TRUE(sim.Start({"--sensor", "YVK-M@1", "--line-timing", "--fault", "delay:900"}, 0)) << sim::SimProcess::ZelsimProgram();
    const std::string port = sim.Path();
    EXPECT_NE(Run({"show", "--address", "1", "--page", "1010", "--port", port}, 240000), 0) << output;
    const int read = Run({"read", "--address", "1", "--register", "1360", "--count", "8", "--port", port}, 120000);
    if (read == 0) {
        EXPECT_EQ(Words(output), "0x5659 0x2D4B 0x3434 0x3031") << output;
    }
}

std::string LastLine(const std::string& text)
{
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return {};
    const std::size_t begin = text.rfind('\n', end);
    return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1) + 1);
}

// Behind the radio and the Bluetooth adapter, a sensor three times slower
// than the read time-out (the adapter carries its answer late): a page,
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
        ASSERT_TRUE(sim.Start({"--adapter", l.adapter, "--sensor", l.sensor, "--line-timing", "--fault", "delay:900"}, 0));
        const int first = show(sim.Path(), "1010");
        if (first != 0) {
            EXPECT_NE(LastLine(errors).find("--read-timeout"), std::string::npos) << errors;
        }
        if (show(sim.Path(), "5100") == 0) {
            EXPECT_EQ(output, sound);
        } else {
            EXPECT_NE(LastLine(errors).find("--read-timeout"), std::string::npos) << errors;
        }
    }
}

} // namespace
