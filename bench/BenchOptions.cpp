/*
 * Turns the outcome of parsing a benchmark's arguments into an exit status or the sign to go on.
 */
#include "BenchOptions.h"

#include <cstdio>
#include <string>
#include <vector>

int ReadBenchOptions(cmdline::OptionParser& parser, const bool& help, const char* name, const char* what, int argc, char** argv)
{
    std::vector<std::string> problems = parser.Parse(std::vector<std::string>(argv + 1, argv + argc));
    // `help` is a reference the parser's option may set, so it is read after Parse; it outranks
    // any problems found.
    if (help) {
        std::printf("usage: %s %s\n\n%s\nExit status: 0 done, 1 failed, 2 the command line is wrong.\n\noptions:\n%s", name,
                    parser.Synopsis().c_str(), what, parser.OptionHelp().c_str());
        return 0;
    }
    if (!problems.empty()) {
        for (const auto& p : problems)
            std::fprintf(stderr, "%s: %s\n", name, p.c_str());
        std::fprintf(stderr, "Try '%s --help' for more information.\n", name);
        return 2;
    }
    return -1;
}
