// transaction_bench: how long one Modbus RTU register read takes, measured
// on a pseudo-terminal against the simulator.
//
//   transaction_bench [--reads N] [--no-line-timing]
//                     (N reads per measurement, default 500; the second
//                     leaves out the paced measurements; --help lists the
//                     options)
//
// Measurements:
//   link alone        the link layer (ProtocolFunction, RTU frames) straight
//                     on the port; the simulator answers at once, then
//                     carries both directions as a 19200 baud line would
//                     (--line-timing) and the reads are set against the
//                     time the frames need on a real line.
//   whole stack       frame -> communication DTM's channel (a client as a
//                     device DTM is one) -> job -> RTU -> pty, set against
//                     the link alone, fast and paced.
#include "BenchCore.h"
#include "BenchOptions.h"
#include "BenchRoot.h"
#include "ModbusRtuFrame.h"
#include "ProtocolFunction.h"

#include "Modbus/ModbusXMLBuilder.h"
#include "Modbus/ModbusXMLExtractor.h"
#include "ProtocolIds.h"

#include "frame/Frame.h"
#include "frame/ServerRegistration.h"
#include "sim/SimHarness.h"
#include "tests/support/CommDtmLine.h"

#include "platform/base/text.h"
#include "platform/serial/scriptedportenumerator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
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
constexpr double kGapCharacters = 3.5;

BenchRoot* g_root = nullptr;

struct Samples {
    std::vector<double> ms; // one per successful read
    int failures = 0;
    sim::Simulator::LineSettings line; // as the link set it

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

// The least time one read can take on a real line of these settings: the
// request and the reply, and the 3.5-character gap before each.
double WireTimeMs(const sim::Simulator::LineSettings& line, WORD registers)
{
    if (!line.baud || !line.characterBits)
        throw std::runtime_error("the line's baud rate or character frame is unknown");
    double characters = 8 + ModbusRtuFrame::ReadReplyLength(registers) + 2 * kGapCharacters;
    return characters * line.characterBits * 1000.0 / line.baud;
}

void Print(const char* name, const Samples& s)
{
    std::printf("%-26s reads %zu  failed %d  median %.3f ms  p10 %.3f ms  p99 %.3f ms\n", name, s.ms.size(), s.failures,
                s.Percentile(0.5), s.Percentile(0.1), s.Percentile(0.99));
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
    s.line = harness.Sim().Line();
    link.ClosePort();
    return s;
}

// The same reads through the whole stack: our frame holds the
// communication DTM (the built deliverable) online on the simulator's port;
// a client of its channel connects to the sensor as a device DTM does and
// sends read transactions, each through the channel, the job handler, the
// link's RTU frames and the pseudo-terminal.
Samples MeasureWholeStack(int reads, bool lineTiming)
{
    sim::SimulatorOptions simOptions;
    simOptions.lineTiming = lineTiming;
    sim::SimHarness harness(simOptions, kComPort);
    auto ports = std::make_shared<platform::ScriptedPortEnumerator>();
    ports->SetFriendlyNames({L"Serial Cable (COM" + std::to_wstring(kComPort) + L")"});
    platform::SetPortEnumerator(ports);
    struct ResetPorts {
        ~ResetPorts() { platform::SetPortEnumerator(nullptr); }
    } resetPorts;

    Samples s;
    frame::FrameOptions options;
    options.projectFolder = platform::FromUtf8((g_root->Path() / (lineTiming ? "paced" : "fast")).string());
    frame::Frame frame(options);
    const std::wstring tag = L"COMM";
    if (const std::string failure = zeltest::StartCommDtm(frame, tag, std::to_wstring(kReadTimeoutMs), 10000); !failure.empty())
        throw std::runtime_error(failure);
    frame.ConnectDtm(tag);

    CComPtr<IChannelCollection> channels;
    CComPtr<IFdtChannel> channel;
    if (CComQIPtr<IDtmChannel>(frame.Dtm(tag))->GetChannels(&channels) != S_OK || !channels ||
        channels->get_Item(_variant_t(L"Address"), &channel) != S_OK)
        throw std::runtime_error("the communication DTM has no channel");
    CComQIPtr<IFdtCommunication> communication(channel);

    zeltest::ClientSink sink;
    CModbusXMLBuilder builder;
    CModbusXMLExtractor extractor;
    int invoke = 0;
    auto request = [&](const std::function<HRESULT(BSTR, VARIANT_BOOL*)>& send, std::wstring& answer) {
        const _bstr_t id((L"bench-" + std::to_wstring(++invoke)).c_str());
        VARIANT_BOOL taken = VARIANT_FALSE;
        return send(id, &taken) == S_OK && taken && sink.Await(id.str(), answer, 5000);
    };
    std::wstring answer;
    if (!request([&](BSTR id, VARIANT_BOOL* taken) {
            return communication->ConnectRequest(&sink, id, _bstr_t(kProtocolIdModbusSerial),
                                                 builder.BuildConnectRequest(L"/bench/sensor", 1, L"", 502, kBusAddress), taken);
        }, answer))
        throw std::runtime_error("no connect response");
    extractor.LoadXML(answer.c_str());
    if (extractor.IsCommunicationError())
        throw std::runtime_error("the connection was refused");
    const _bstr_t reference = extractor.GetCommunicationReference();
    const _bstr_t readRequest = builder.BuildReadRequest(reference, kStartRegister, kRegisters);
    auto read = [&] {
        return request([&](BSTR id, VARIANT_BOOL* taken) { return communication->TransactionRequest(id, readRequest, taken); }, answer) &&
               (extractor.LoadXML(answer.c_str()), !extractor.IsCommunicationError());
    };
    read(); // warm-up, not counted
    for (int i = 0; i < reads; ++i) {
        auto start = Clock::now();
        const bool ok = read();
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (ok)
            s.ms.push_back(ms);
        else
            ++s.failures;
    }
    request([&](BSTR id, VARIANT_BOOL* taken) { return communication->DisconnectRequest(id, builder.BuildDisconnectRequest(reference), taken); },
            answer);
    communication.Release();
    channel.Release();
    channels.Release();
    frame.ReleaseAll();
    return s;
}

void PrintOverhead(const Samples& whole, const Samples& link)
{
    const double overheadUs = (whole.Percentile(0.5) - link.Percentile(0.5)) * 1000.0;
    std::printf("  whole/link median %.2f  p99 %.2f  overhead median %.0f us (target <= 150 us: %s)  p10 %.0f us\n",
                whole.Percentile(0.5) / link.Percentile(0.5), whole.Percentile(0.99) / link.Percentile(0.99), overheadUs,
                overheadUs <= 150 ? "met" : "missed", (whole.Percentile(0.1) - link.Percentile(0.1)) * 1000.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    unsigned reads = 500;
    bool help = false;
    bool fastOnly = false;
    cmdline::OptionParser parser("transaction_bench");
    parser.Add({"reads", 0, "N", "reads per measurement (default 500)", cmdline::kOptional, cmdline::Number(reads, 1, 1000000)});
    parser.Add({"no-line-timing", 0, "", "leave out the paced measurements", cmdline::kOptional, cmdline::Flag(fastOnly)});
    parser.Add({"help", 'h', "", "this text", cmdline::kOptional, cmdline::Flag(help)});
    if (int status = ReadBenchOptions(parser, help, "transaction_bench", "How long one Modbus RTU register read takes, on a pseudo-terminal against the simulator.", argc, argv); status >= 0)
        return status;
    try {
        std::printf("%u reads of %u registers (reply %u bytes) at address %u, %u baud\n", reads, kRegisters,
                    ModbusRtuFrame::ReadReplyLength(kRegisters), kBusAddress, kBaudRate);
        BenchRoot root;
        g_root = &root;
        if (!frame::ServerRegistration::RegisterAll(BenchRoot::DtmFolder(DTM_FOLDER)).size())
            throw std::runtime_error("no deliverables to register");
        const Samples link = MeasureLinkReads(static_cast<int>(reads), false);
        Print("link alone", link);
        const Samples whole = MeasureWholeStack(static_cast<int>(reads), false);
        Print("whole stack", whole);
        PrintOverhead(whole, link);

        if (fastOnly)
            return 0;
        const Samples paced = MeasureLinkReads(static_cast<int>(reads), true);
        const double wire = WireTimeMs(paced.line, kRegisters);
        Print("link alone, --line-timing", paced);
        PrintAgainst("wire-time limit", wire, paced);
        const Samples pacedWhole = MeasureWholeStack(static_cast<int>(reads), true);
        Print("whole stack, --line-timing", pacedWhole);
        PrintAgainst("wire-time limit", wire, pacedWhole);
        PrintOverhead(pacedWhole, paced);
        std::printf("  whole stack median/wire-time limit %.3f (target <= 1.05: %s)\n", pacedWhole.Percentile(0.5) / wire,
                    pacedWhole.Percentile(0.5) / wire <= 1.05 ? "met" : "missed");
        g_root = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "transaction_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
