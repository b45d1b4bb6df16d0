// page_bench: how long the frame takes to show a sensor's page and to scan
// the bus, set against the time a real line needs for the same traffic.
//
//   page_bench [--runs N] [--page ID] [--read-timeout MS]
//
// The simulator runs in this process with --line-timing (both directions
// paced at the line's baud rate and character frame) and counts what
// crossed the line; the limit is that traffic's wire time: the request
// bytes, the reply bytes and a 3.5-character gap before every frame, each
// character of the frame the communication DTM set on the port (start,
// data, parity and stop bits, at its baud rate), for the scan plus the read
// time-out of every request nobody answered.
//
// Figures (medians of N runs, each on a new frame and simulator):
//   page show      the page session's Show: ShowView until the page's
//                  action ended and its view data is there (target 1.1x);
//   show command   all of `fdtframe show` in this process: the
//                  communication DTM set up and online, the sensor's DTM
//                  made and online, the page shown, everything released;
//   snapshot       all of `fdtframe snapshot` of the same page in this
//                  process, run after each show command: the same, with
//                  the sensor's control opened, the page chosen in its tree
//                  and pictured (target: 1.15x the show command's median);
//   scan           the bus scan of 32 addresses, one sensor at address 1,
//                  from the call until the frame has its end (target 1.1x).
#include "BenchOptions.h"
#include "BenchRoot.h"

#include "frame/BusCommands.h"
#include "frame/BusLink.h"
#include "frame/Frame.h"
#include "frame/PageSession.h"
#include "frame/PortChoice.h"
#include "frame/ServerRegistration.h"
#include "sim/SimHarness.h"

#include "platform/base/text.h"
#include "platform/serial/scriptedportenumerator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kComPort = 5;
constexpr double kGapCharacters = 3.5;
constexpr unsigned kAddress = 1;

BenchRoot* g_root = nullptr;

struct Run {
    double ms = 0;
    double limitMs = 0;
    sim::Simulator::LineTraffic traffic;
    sim::Simulator::LineSettings line;
};

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

sim::Simulator::LineTraffic Since(const sim::Simulator::LineTraffic& before, const sim::Simulator::LineTraffic& after)
{
    return {after.requests - before.requests, after.bytesIn - before.bytesIn, after.replies - before.replies,
            after.bytesOut - before.bytesOut};
}

// The least time the traffic takes on a real line of these settings; every
// request nobody answered waits out the read time-out.
double WireLimitMs(const sim::Simulator::LineTraffic& t, const sim::Simulator::LineSettings& line, unsigned readTimeoutMs)
{
    if (!line.baud || !line.characterBits)
        throw std::runtime_error("the line's baud rate or character frame is unknown");
    const double characters = static_cast<double>(t.bytesIn + t.bytesOut) + kGapCharacters * static_cast<double>(t.requests + t.replies);
    const double unanswered = t.requests > t.replies ? static_cast<double>(t.requests - t.replies) : 0;
    return characters * line.characterBits * 1000.0 / line.baud + unanswered * readTimeoutMs;
}

// A frame on the simulator's port for one run, as fdtframe makes it.
struct Setup {
    explicit Setup(const std::string& name, bool onProject)
        : harness(Options(), kComPort), ports(std::make_shared<platform::ScriptedPortEnumerator>())
    {
        ports->SetFriendlyNames({L"Serial Cable (COM" + std::to_wstring(kComPort) + L")"});
        platform::SetPortEnumerator(ports);
        frame::FrameOptions options;
        options.projectFolder = platform::FromUtf8((g_root->Path() / name).string());
        options.saveOnRequest = onProject;
        frame = std::make_unique<frame::Frame>(options);
        port = frame::PortChoice::Resolve(L"COM" + std::to_wstring(kComPort));
    }
    ~Setup()
    {
        try {
            if (frame)
                frame->ReleaseAll();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "page_bench: release: %s\n", e.what());
        }
        frame.reset();
        platform::SetPortEnumerator(nullptr);
    }
    static sim::SimulatorOptions Options()
    {
        sim::SimulatorOptions options;
        options.lineTiming = true;
        return options;
    }

    // Times `work` and counts the line's traffic meanwhile.
    Run Measure(const std::function<void()>& work, unsigned readTimeoutMs)
    {
        Run run;
        const auto before = harness.Sim().Traffic();
        const auto start = Clock::now();
        work();
        run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        run.traffic = Since(before, harness.Sim().Traffic());
        run.line = harness.Sim().TrafficLine(); // the port put back its settings at its close
        run.limitMs = WireLimitMs(run.traffic, run.line, readTimeoutMs);
        return run;
    }

    sim::SimHarness harness;
    std::shared_ptr<platform::ScriptedPortEnumerator> ports;
    std::unique_ptr<frame::Frame> frame;
    frame::PortChoice port;
};

void Report(const char* name, const std::vector<Run>& runs, double target)
{
    std::vector<double> ms, limits, ratios;
    for (const Run& r : runs) {
        ms.push_back(r.ms);
        limits.push_back(r.limitMs);
        ratios.push_back(r.ms / r.limitMs);
    }
    const Run& last = runs.back();
    std::printf("%-14s runs %zu  median %.1f ms  wire-time limit %.1f ms  ratio median %.3f  min %.3f  max %.3f", name, runs.size(),
                Median(ms), Median(limits), Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    if (target > 0)
        std::printf("  (target <= %.2f: %s)", target, Median(ratios) <= target ? "met" : "missed");
    std::printf("\n  last run: %llu requests (%llu bytes), %llu replies (%llu bytes), %u baud, %u bits a character\n",
                static_cast<unsigned long long>(last.traffic.requests), static_cast<unsigned long long>(last.traffic.bytesIn),
                static_cast<unsigned long long>(last.traffic.replies), static_cast<unsigned long long>(last.traffic.bytesOut), last.line.baud,
                last.line.characterBits);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    unsigned runs = 5;
    long page = 1010;
    unsigned readTimeoutMs = 100;
    bool help = false;
    cmdline::OptionParser parser("page_bench");
    parser.Add({"runs", 0, "N", "runs of each measurement (default 5)", cmdline::kOptional, cmdline::Number(runs, 1, 1000)});
    parser.Add({"page", 0, "ID", "the page to show (default 1010)", cmdline::kOptional, cmdline::Number(page, 1, 99999)});
    parser.Add({"read-timeout", 0, "MS", "the scan's read time-out (default 100)", cmdline::kOptional,
                cmdline::Number(readTimeoutMs, 10, 10000)});
    parser.Add({"help", 'h', "", "this text", cmdline::kOptional, cmdline::Flag(help)});
    if (int status = ReadBenchOptions(parser, help, "page_bench", "How long the frame takes to show a page and to scan the bus, against the wire time of its traffic.", argc, argv); status >= 0)
        return status;
    try {
        BenchRoot root;
        g_root = &root;
        if (frame::ServerRegistration::RegisterAll(BenchRoot::DtmFolder(DTM_FOLDER)).empty())
            throw std::runtime_error("no deliverables to register");
        std::printf("page %ld of a sensor at address %u, simulator with line timing; scan read time-out %u ms\n", page, kAddress,
                    readTimeoutMs);

        std::vector<Run> shows, commands, snapshots, scans;
        for (unsigned i = 0; i < runs; ++i) {
            Setup s("show-" + std::to_string(i), false);
            frame::BusLink link(*s.frame, s.port, 0);
            const std::wstring sensor = link.AddSensor(kAddress);
            s.frame->ConnectDtm(sensor);
            frame::PageSession pages(*s.frame, sensor);
            frame::PageSession::Page shown;
            shows.push_back(s.Measure([&] { shown = pages.Show(page); }, 0));
            if (shown.noSensor || shown.viewData.empty())
                throw std::runtime_error("the page showed no values");
        }
        Report("page show", shows, 1.1);

        for (unsigned i = 0; i < runs; ++i) {
            {
                Setup s("command-" + std::to_string(i), false);
                commands.push_back(s.Measure(
                    [&] {
                        frame::BusCommands(*s.frame).Show(s.port, 0, kAddress, page);
                        s.frame->ReleaseAll();
                    },
                    0));
            }
            Setup s("snapshot-" + std::to_string(i), false);
            frame::PageRequest request;
            request.page = page;
            const std::string picture = (g_root->Path() / ("snapshot-" + std::to_string(i) + ".png")).string();
            snapshots.push_back(s.Measure(
                [&] {
                    frame::BusCommands(*s.frame).Snapshot(s.port, 0, kAddress, request, picture, {});
                    s.frame->ReleaseAll();
                },
                0));
        }
        Report("show command", commands, 0);
        Report("snapshot", snapshots, 0);
        auto median = [](const std::vector<Run>& runs) {
            std::vector<double> ms;
            for (const Run& r : runs)
                ms.push_back(r.ms);
            return Median(ms);
        };
        const double ratio = median(snapshots) / median(commands);
        std::printf("snapshot / show command: %.3f (target <= 1.15: %s)\n", ratio, ratio <= 1.15 ? "met" : "missed");

        for (unsigned i = 0; i < runs; ++i) {
            Setup s("scan-" + std::to_string(i), true);
            frame::BusLink link(*s.frame, s.port, readTimeoutMs);
            scans.push_back(s.Measure([&] { link.Scan(); }, readTimeoutMs));
            if (link.Sensors().size() != 1)
                throw std::runtime_error("the scan did not find the one sensor");
        }
        Report("scan", scans, 1.1);
        g_root = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "page_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
