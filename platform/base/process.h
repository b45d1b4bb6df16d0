// Child processes: run a program to its end with a time-out, or keep one
// running beside us (a simulator) and read its output line by line.
#pragma once

#include "platform/base/export.h"

#include <string>
#include <vector>

namespace platform {

// The program's own standard streams that its caller closed (`>&-`) get
// /dev/null, so that a file the program opens later cannot take their
// number and receive what was meant for them. Called first thing in main.
// Returns the closed ones: bit 0 standard input, bit 1 output, bit 2 error.
constexpr unsigned kOutputWasClosed = 1u << 1;
ZEL_PLATFORM_API unsigned GuardStandardStreams();

constexpr int kProcessNotStarted = -1;
constexpr int kProcessTimedOut = -2;

// Runs argv[0] (looked up on PATH when it has no slash) with the other
// entries as arguments, standard input empty. Standard output and error go
// to `output` (when not null). Returns the exit code, kProcessNotStarted, or
// kProcessTimedOut after killing a program that ran longer than timeoutMs.
ZEL_PLATFORM_TEST_API int RunProcess(const std::vector<std::string>& argv, int timeoutMs, std::string* output);
// The same with standard output in `output` and standard error apart in
// `errors`.
ZEL_PLATFORM_TEST_API int RunProcess(const std::vector<std::string>& argv, int timeoutMs, std::string* output, std::string* errors);

class ZEL_PLATFORM_API ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess(); // stops the program
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program with its standard output on a pipe to us and its
    // standard error shared with ours (with `errorsToo`: on that pipe too).
    // The program never outlives us: the kernel ends it (SIGTERM) when the
    // thread that started it goes, also by a crash or a kill.
    bool Start(const std::vector<std::string>& argv, bool errorsToo = false);
    // The next line of the program's standard output, without the line end;
    // false at its end or when no full line came within timeoutMs.
    bool ReadLine(std::string& line, int timeoutMs);
    // Asks the program to end (SIGTERM), kills it if it has not ended within
    // a second, and collects it. Returns its exit code or -1.
    int Stop();
    bool Running();
    // Sends the program a signal.
    bool Signal(int signal);
    // Waits for the program to end: its exit code (128 + the signal that
    // ended it), or kProcessTimedOut with the program still running.
    int Wait(int timeoutMs);
    // The most memory the program held at once (its peak resident set, in
    // KiB), known once Wait saw it end; -1 before. Its own, not ours: the
    // kernel's figure for a child counts the caller's memory it was forked
    // from, so a program that held less than that is measured while it runs
    // (a program that ends within milliseconds then may still count it).
    long PeakMemoryKb() const { return m_peakKb; }
    // The processor time the program took (its threads', in user and
    // system mode, in milliseconds), known once Wait saw it end; -1 before.
    // Unlike the time it ran, it does not grow with the load of the machine.
    long long CpuMs() const { return m_cpuMs; }
    // The program's process id; -1 when none was started.
    int Id() const { return m_pid; }

private:
    void SamplePeak();

    int m_pid = -1;
    int m_out = -1;
    long m_peakKb = -1;
    long long m_cpuMs = -1;
    long m_forkedFromKb = 0; // our resident memory when it was started
    long m_sampledKb = -1;   // the most it held when we looked
    std::string m_pending;
};

} // namespace platform
