// A benchmark's command line, read with its option table.
#pragma once

#include "cmdline/OptionParser.h"

// -1 to go on; else the exit status: 0 after printing the help (when `help`
// was set), 2 after naming every problem of the line.
int ReadBenchOptions(cmdline::OptionParser& parser, const bool& help, const char* name, const char* what, int argc, char** argv);
