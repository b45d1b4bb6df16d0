// zelsim: a sensor and adapter simulator on a pseudo-terminal.
#include "sim/CommandLine.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    sim::CommandLine cl;
    std::string error;
    if (!sim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), cl, error)) {
        std::fprintf(stderr, "zelsim: %s\n%s", error.c_str(), sim::kUsage);
        return 2;
    }
    if (cl.help) {
        std::fputs(sim::kUsage, stdout);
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
