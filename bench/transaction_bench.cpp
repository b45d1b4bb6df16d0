// transaction_bench: how long one Modbus RTU register read takes, measured
// on a pseudo-terminal against the simulator.
//
//   transaction_bench [--reads N]     (N reads per measurement, default 500)
//
// Measurements:
//   link alone        the link layer (ProtocolFunction, RTU frames) straight
//                     on the port; the simulator answers at once, then paced
//                     at 19200 baud (--line-timing) and set against the time
//                     the frames need on a real line.
//   whole stack       frame -> device DTM -> channel -> communication DTM ->
//                     job -> RTU -> pty; MeasureWholeStack, still a stub.
#include "BenchCore.h"
#include "ModbusRtuFrame.h"
#include "ProtocolFunction.h"

#include "sim/SimHarness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kComPort = 5;
constexpr DWORD kBaudRate = 19200;
constexpr DWORD kReadTimeoutMs = 1000;
constexpr BYTE kBusAddress = 1;
constexpr WORD kStartRegister = 1031; // the identification text of the simulated sensor
constexpr WORD kRegisters = 8;
constexpr double kBitsPerCharacter = 11;
constexpr double kGapCharacters = 3.5;

struct Samples {
    std::vector<double> ms; // one per successful read
    int failures = 0;

    double Percentile(double p) const
    {
        if (ms.empty())
            return 0;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        std::size_t i = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
        return sorted[std::min(i, sorted.size() - 1)];
    }
};

// The least time one read can take on a real line: the request and the
// reply at 11 bits a character, and the 3.5-character gap before each.
double WireTimeMs(DWORD baud, WORD registers)
{
    double characters = 8 + ModbusRtuFrame::ReadReplyLength(registers) + 2 * kGapCharacters;
    return characters * kBitsPerCharacter * 1000.0 / baud;
}

// The part of it the simulator itself paces: the gap before the reply and
// the reply (the link's request leaves the pseudo-terminal at once).
double PacedReplyMs(DWORD baud, WORD registers)
{
    double characters = kGapCharacters + ModbusRtuFrame::ReadReplyLength(registers);
    return characters * kBitsPerCharacter * 1000.0 / baud;
}

void Print(const char* name, const Samples& s)
{
    std::printf("%-26s reads %zu  failed %d  median %.3f ms  p99 %.3f ms\n", name, s.ms.size(), s.failures, s.Percentile(0.5),
                s.Percentile(0.99));
    std::fflush(stdout);
}

void PrintAgainst(const char* limitName, double limitMs, const Samples& s)
{
    std::printf("  %-24s %.3f ms  median/limit %.2f  p99/limit %.2f\n", limitName, limitMs, s.Percentile(0.5) / limitMs,
                s.Percentile(0.99) / limitMs);
    std::fflush(stdout);
}

// N reads of kRegisters holding registers through the link alone, against
// the simulator in this process.
Samples MeasureLinkReads(int reads, bool lineTiming)
{
    sim::SimulatorOptions options;
    options.lineTiming = lineTiming;
    sim::SimHarness harness(options, kComPort);
    BenchCore core(kComPort, kBaudRate, kReadTimeoutMs);
    ProtocolFunction link(core);
    Samples s;
    if (link.OpenAndConfigCommPort().code != 0) {
        std::fprintf(stderr, "transaction_bench: cannot open COM%u on the simulator\n", kComPort);
        s.failures = reads;
        return s;
    }
    CBinaryData registers;
    link.Read(3, kBusAddress, kStartRegister, kRegisters, registers); // warm-up, not counted
    for (int i = 0; i < reads; ++i) {
        auto start = Clock::now();
        CommandResult r = link.Read(3, kBusAddress, kStartRegister, kRegisters, registers);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (r.code == 0)
            s.ms.push_back(ms);
        else
            ++s.failures;
    }
    link.ClosePort();
    return s;
}

// The same reads through the whole stack: frame -> device DTM -> channel ->
// communication DTM -> job -> RTU -> pty. To be filled in once the device
// and communication DTM cores can be driven from here.
void MeasureWholeStack(int reads)
{
    (void)reads;
    std::printf("whole stack: not measured yet\n");
}

} // namespace

int main(int argc, char** argv)
{
    int reads = 500;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reads") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 1 || n > 1000000) {
                std::fprintf(stderr, "transaction_bench: bad read count %s\n", argv[i]);
                return 2;
            }
            reads = static_cast<int>(n);
        } else {
            std::fprintf(stderr, "usage: transaction_bench [--reads N]\n");
            return 2;
        }
    }
    try {
        std::printf("%d reads of %u registers (reply %u bytes) at address %u, %u baud\n", reads, kRegisters,
                    ModbusRtuFrame::ReadReplyLength(kRegisters), kBusAddress, kBaudRate);
        Print("link alone", MeasureLinkReads(reads, false));
        Samples paced = MeasureLinkReads(reads, true);
        Print("link alone, --line-timing", paced);
        PrintAgainst("wire-time limit", WireTimeMs(kBaudRate, kRegisters), paced);
        PrintAgainst("gap + reply (paced part)", PacedReplyMs(kBaudRate, kRegisters), paced);
        MeasureWholeStack(reads);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "transaction_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
