// Test harness: a simulator on a pseudo-terminal with a COM port mapped to
// it, torn down (port unmapped, simulator stopped) at the end of scope.
#pragma once

#include "sim/Simulator.h"

#include "platform/base/process.h"

#include <string>

namespace sim {

// The simulator library on a background thread of this process.
class SimHarness {
public:
    // Throws std::runtime_error when no pseudo-terminal can be opened, and
    // std::invalid_argument for bad options.
    explicit SimHarness(const SimulatorOptions& options = {}, unsigned comPort = 5);
    ~SimHarness();
    SimHarness(const SimHarness&) = delete;
    SimHarness& operator=(const SimHarness&) = delete;

    Simulator& Sim() { return m_sim; }
    unsigned ComPort() const { return m_comPort; }
    // "\\.\COMn", as CreateFileW takes it.
    std::wstring PortName() const;

private:
    Simulator m_sim;
    unsigned m_comPort;
};

// The `zelsim` program as a child process.
class SimProcess {
public:
    ~SimProcess();
    // Starts the program with the arguments, reads the pseudo-terminal's path
    // from its first line and maps COM<comPort> to it (0: map nothing).
    bool Start(const std::vector<std::string>& args, unsigned comPort = 5, const std::string& program = ZelsimProgram());
    void Stop();
    const std::string& Path() const { return m_path; }

    // The built program: $ZELDTM_BIN/zelsim, else "zelsim" from PATH.
    static std::string ZelsimProgram();

private:
    platform::ChildProcess m_child;
    std::string m_path;
    unsigned m_comPort = 0;
};

} // namespace sim
