// The fixture of fdtframe's commands end to end: the program itself, with
// the real DTMs registered in the test's root, against the simulator on a
// pseudo-terminal (in this process), the port given as the device path.
#pragma once

#include "sim/SimHarness.h"

#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/serial/portmap.h"
#include "tests/support/frameprogram.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace zeltest {

class BusCommands : public TempRootTest {
protected:
    void SetUp() override
    {
        for (const char* server : {"ZelCommDTM_Device.so", "ZelModbusDTM_Sensor.so"})
            if (!std::filesystem::exists(Bin() + "/" + server))
                GTEST_SKIP() << server << " is not built";
        ASSERT_TRUE(RegisterServers(output)) << output;
    }

    // The operator-level file of the C: drive, which offers level H (and
    // the sensors' free Modbus command page).
    void WriteOperatorLevelFile() const
    {
        const auto talvoren = root.Path() / "drive_c" / "Talvoren";
        std::filesystem::create_directories(talvoren);
        zeltest::WriteFile(talvoren / "talvoren.xml", "<Levels/>");
    }

    static std::string Bin()
    {
        const char* bin = std::getenv("ZELDTM_BIN");
        return bin ? bin : ".";
    }
    // The program's exit code; its standard output and error in `output`.
    int Run(std::vector<std::string> arguments, int timeoutMs = kHangMs)
    {
        arguments.insert(arguments.begin(), Bin() + "/fdtframe");
        output.clear();
        return platform::RunProcess(arguments, timeoutMs, &output);
    }
    // The same with standard output in `output` and standard error in
    // `errors`.
    int RunApart(std::vector<std::string> arguments, int timeoutMs = kHangMs, const std::string& program = "fdtframe")
    {
        arguments.insert(arguments.begin(), Bin() + "/" + program);
        output.clear();
        errors.clear();
        return platform::RunProcess(arguments, timeoutMs, &output, &errors);
    }
    // A command on the simulator's port, at the read time-out its answers
    // meet on a loaded machine.
    static std::vector<std::string> On(sim::SimHarness& sim, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.end(), {"--port", sim.Sim().Path(), "--read-timeout", kSimReadTimeout});
        return arguments;
    }
    int RunOn(sim::SimHarness& sim, std::vector<std::string> arguments) { return Run(On(sim, std::move(arguments))); }
    // The COM port the commands name the simulator's line by: the number
    // its device path keeps in the test's root (COM1 for the first line a
    // test names; a later simulator's pseudo-terminal may be another).
    static std::string PortName(sim::SimHarness& sim) { return zeltest::PortName(sim.Sim().Path()); }
    // The simulator's line as the port an earlier line was (a project's
    // port with other devices behind it now), for the commands run while
    // it lives: ZELDTM_<port> names it, which comes before the port the
    // registry keeps for the earlier line's path.
    class AsPort {
    public:
        AsPort(const std::string& port, sim::SimHarness& sim) : m_variable("ZELDTM_" + port)
        {
            setenv(m_variable.c_str(), sim.Sim().Path().c_str(), 1);
            // A new line: what an earlier simulator on a pseudo-terminal of
            // the same path left owed is none of its.
            std::filesystem::remove(std::filesystem::path(platform::RootFolder()) / "ports" / (port + ".owed"));
        }
        ~AsPort() { unsetenv(m_variable.c_str()); }
        AsPort(const AsPort&) = delete;
        AsPort& operator=(const AsPort&) = delete;

    private:
        std::string m_variable;
    };
    // `text` with its "COM1" said of the simulator's line.
    static std::string SaidOf(sim::SimHarness& sim, std::string text)
    {
        if (const std::size_t at = text.find("COM1"); at != std::string::npos)
            text.replace(at, 4, PortName(sim));
        return text;
    }
    // Run with `folder` as its working folder.
    int RunIn(const std::filesystem::path& folder, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> shell = {"sh", "-c", "cd \"$0\" && exec \"$@\"", folder.string(), Bin() + "/fdtframe"};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        output.clear();
        return platform::RunProcess(shell, kHangMs, &output);
    }
    bool Says(const std::string& text) const { return output.find(text) != std::string::npos; }
    // Starts fdtframe, sends it the signal once it printed a line with
    // `cue` (none when empty) and then `ready` holds, and expects it to end
    // with 128 + the signal, saying so. The milliseconds from the signal to
    // its end; what it printed after the cue in `output`.
    long long StopWith(int signal, std::vector<std::string> arguments, const std::string& cue,
                       const std::function<bool()>& ready = {})
    {
        arguments.insert(arguments.begin(), Bin() + "/fdtframe");
        platform::ChildProcess program;
        EXPECT_TRUE(program.Start(arguments, true));
        std::string line;
        bool cued = cue.empty();
        while (!cued && program.ReadLine(line, kHangMs))
            cued = line.find(cue) != std::string::npos;
        EXPECT_TRUE(cued) << cue;
        for (int i = 0; cued && ready && !ready() && i < 3000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto signalled = std::chrono::steady_clock::now();
        EXPECT_TRUE(program.Signal(signal));
        std::string rest;
        while (program.ReadLine(line, 300000))
            rest += line + "\n";
        EXPECT_EQ(program.Wait(300000), 128 + signal) << rest;
        const auto ended = std::chrono::steady_clock::now();
        EXPECT_NE(rest.find(signal == SIGINT ? "fdtframe: stopped by SIGINT" : "fdtframe: stopped by SIGTERM"), std::string::npos) << rest;
        output = rest;
        return std::chrono::duration_cast<std::chrono::milliseconds>(ended - signalled).count();
    }
    // The files of a project folder but its lock, by name, with their
    // contents.
    static std::map<std::string, std::string> ProjectFiles(const std::filesystem::path& project)
    {
        std::map<std::string, std::string> kept;
        for (const auto& file : std::filesystem::directory_iterator(project))
            if (file.path().filename() != "project.lock")
                kept[file.path().filename().string()] = zeltest::ReadFile(file.path());
        return kept;
    }
    // The first line of the output with that text.
    std::string Line(const std::string& text) const { return LineWith(output, text); }
    // The one line of a failure.
    std::string Failure() const { return FailureIn(output); }

    std::string output;
    std::string errors;
};

} // namespace zeltest
