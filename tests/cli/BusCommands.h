// The fixture of fdtframe's commands end to end: the program itself, with
// the real DTMs registered in the test's root, against the simulator on a
// pseudo-terminal (in this process), the port given as the device path.
#pragma once

#include "sim/SimHarness.h"

#include "platform/base/process.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zeltest {

class BusCommands : public TempRootTest {
protected:
    void SetUp() override
    {
        for (const char* server : {"ZelCommDTM_Device.so", "ZelModbusDTM_Sensor.so"})
            if (!std::filesystem::exists(Bin() + "/" + server))
                GTEST_SKIP() << server << " is not built";
        ASSERT_EQ(Run({"register"}), 0) << output;
        ASSERT_TRUE(Says("registered ZelCommDTM_Device.so")) << output;
        ASSERT_TRUE(Says("registered ZelModbusDTM_Sensor.so")) << output;
    }

    static std::string Bin()
    {
        const char* bin = std::getenv("ZELDTM_BIN");
        return bin ? bin : ".";
    }
    // The program's exit code; its standard output and error in `output`.
    int Run(std::vector<std::string> arguments, int timeoutMs = 30000)
    {
        arguments.insert(arguments.begin(), Bin() + "/fdtframe");
        output.clear();
        return platform::RunProcess(arguments, timeoutMs, &output);
    }
    // A command on the simulator's port; the link's read time-out is short,
    // as the simulator answers at once.
    int RunOn(sim::SimHarness& sim, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.end(), {"--port", sim.Sim().Path(), "--read-timeout", "50"});
        return Run(arguments);
    }
    bool Says(const std::string& text) const { return output.find(text) != std::string::npos; }
    // The first line of the output with that text.
    std::string Line(const std::string& text) const
    {
        auto at = output.find(text);
        if (at == std::string::npos)
            return {};
        auto start = output.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        return output.substr(start, output.find('\n', at) - start);
    }
    // The one line of a failure.
    std::string Failure() const
    {
        auto start = output.find("fdtframe: ");
        return start == std::string::npos ? "" : output.substr(start);
    }

    std::string output;
};

} // namespace zeltest
