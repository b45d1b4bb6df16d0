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
    bool version = false;
};

// Parses the arguments (without the program name). False with `error` set
// for anything it does not understand: every problem, a line each.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);

// The help text.
std::string Usage();

} // namespace sim
