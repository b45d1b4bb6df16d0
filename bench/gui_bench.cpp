// gui_bench: how much of a core `fdtframe gui` uses while its window stands
// idle: a page without cyclic reads, nobody clicking or typing.
//
//   gui_bench [--seconds N] [--settle N] [--page ID]
//
// Needs an X display (DISPLAY, for instance under `xvfb-run -a`). The
// simulator runs in this process; fdtframe gui runs as a child process on
// its pseudo-terminal with the bench's own root, and its window is up once
// it wrote its first dump (ZEL_GUI_DUMP). After the settling time, the CPU
// time of all of the program's threads (their schedstat) is taken over N
// seconds and set against them (target < 0.5 % of a core).
#include "BenchOptions.h"
#include "BenchRoot.h"

#include "frame/ServerRegistration.h"
#include "sim/SimHarness.h"

#include "platform/base/process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Nanoseconds the process's threads have run so far (threads that ended
// are not counted: an idle program keeps its threads).
unsigned long long RunTimeNs(int pid)
{
    unsigned long long total = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream stat(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (stat >> ns)
            total += ns;
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned seconds = 20;
    unsigned settle = 3;
    long page = 1010;
    bool help = false;
    cmdline::OptionParser parser("gui_bench");
    parser.Add({"seconds", 0, "N", "seconds measured (default 20)", cmdline::kOptional, cmdline::Number(seconds, 1, 3600)});
    parser.Add({"settle", 0, "N", "seconds the window stands before the measurement (default 3)", cmdline::kOptional,
                cmdline::Number(settle, 0, 600)});
    parser.Add({"page", 0, "ID", "the page shown (default 1010)", cmdline::kOptional, cmdline::Number(page, 1, 99999)});
    parser.Add({"help", 'h', "", "this text", cmdline::kOptional, cmdline::Flag(help)});
    if (int status = ReadBenchOptions(parser, help, "gui_bench", "How much of a core fdtframe gui uses while its window stands idle.", argc, argv);
        status >= 0)
        return status;
    try {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            throw std::runtime_error("no X display: DISPLAY is not set (run it under xvfb-run -a, for instance)");
        BenchRoot root;
        const std::wstring folder = BenchRoot::DtmFolder(DTM_FOLDER);
        if (frame::ServerRegistration::RegisterAll(folder).empty())
            throw std::runtime_error("no deliverables to register");
        sim::SimHarness sim;
        const std::filesystem::path dump = root.Path() / "gui-dump.txt";
        ::setenv("ZEL_GUI_DUMP", dump.c_str(), 1);
        const std::string program = std::filesystem::path(folder).string() + "/fdtframe";
        platform::ChildProcess gui;
        if (!gui.Start({program, "gui", "--port", sim.Sim().Path(), "--read-timeout", "100", "--address", "1", "--page",
                        std::to_string(page)}))
            throw std::runtime_error("cannot start " + program);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!std::filesystem::exists(dump)) {
            if (!gui.Running())
                throw std::runtime_error("fdtframe gui ended before its window showed");
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("fdtframe gui showed no window within 120 s");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::seconds(settle));
        const unsigned long long before = RunTimeNs(gui.Id());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const unsigned long long after = RunTimeNs(gui.Id());
        const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!gui.Running())
            throw std::runtime_error("fdtframe gui ended during the measurement");
        const double percent = 100.0 * static_cast<double>(after - before) / 1e9 / span;
        std::printf("page %ld, idle %.1f s: %.3f ms of CPU, %.3f %% of a core (target < 0.5 %%: %s)\n", page, span,
                    static_cast<double>(after - before) / 1e6, percent, percent < 0.5 ? "met" : "missed");
        gui.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gui_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
