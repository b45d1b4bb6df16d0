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

} // namespace
