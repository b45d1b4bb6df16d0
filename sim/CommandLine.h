// The command line of `zelsim`.
#pragma once

#include "sim/Simulator.h"

#include <string>
#include <vector>

namespace sim {

struct CommandLine {
    SimulatorOptions options;
    bool help = false;
    bool list = false; // list the sensor fixtures
};

// Parses the arguments (without the program name). False with `error` set
// for anything it does not understand.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);

extern const char* const kUsage;

} // namespace sim
