// zelsim: a sensor and adapter simulator on a pseudo-terminal. Exit codes:
// 0 done, 1 failed, 2 the command line is wrong; SIGINT and SIGTERM end it
// as they end any program (130, 143).
#include "sim/CommandLine.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    sim::CommandLine cl;
    std::string error;
    if (!sim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), cl, error)) {
        for (std::size_t at = 0; at < error.size();) {
            std::size_t end = error.find('\n', at);
            std::fprintf(stderr, "zelsim: %s\n", error.substr(at, end - at).c_str());
            at = end == std::string::npos ? error.size() : end + 1;
        }
        std::fprintf(stderr, "Try 'zelsim --help' for more information.\n");
        return 2;
    }
    if (cl.help) {
        std::fputs(sim::Usage().c_str(), stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("zelsim %s\n", ZELDTM_VERSION);
        return 0;
    }
    if (cl.list) {
        for (const auto& p : sim::SensorProfiles())
            std::printf("%-8s %s (%s)\n", p.name, p.description, p.identification);
        return 0;
    }
    try {
        sim::Simulator simulator(cl.options);
        if (!simulator.Open()) {
            std::fprintf(stderr, "zelsim: cannot open a pseudo-terminal\n");
            return 1;
        }
        // The first line is the path to map a COM port to.
        std::printf("%s\n", simulator.Path().c_str());
        std::fflush(stdout);
        while (simulator.Step(100)) {
        }
        std::fprintf(stderr, "zelsim: the pseudo-terminal failed\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelsim: %s\n", e.what());
        return 1;
    }
}
