// The `fdtframe` program of the build as a child process, run with the
// real DTMs registered in the test's root: its exit code and what it
// printed.
#pragma once

#include <string>
#include <vector>

namespace zeltest {

// The read time-out of a command on the simulator of the test process where
// the test is not about time-outs. The simulator answers at once, but a
// loaded machine keeps a thread from the processor now and then for well
// over 100 ms: an answer that comes after the time-out is asked for again
// (and then counts twice), and in a scan it comes while the next address is
// asked, as another device's answer. A scan waits this long at each of its
// silent addresses.
inline constexpr const char* kSimReadTimeout = "300";

// How long a program a test runs may take before the test takes it for
// hung and kills it: far longer than any command of the tests takes, also
// under a sanitizer on a loaded machine, where a scan's few seconds may
// become a minute.
inline constexpr int kHangMs = 180000;

// The first line of `output` with that text ("" when none has it).
std::string LineWith(const std::string& output, const std::string& text);
// A failure of fdtframe in its output, from "fdtframe: " to the end.
std::string FailureIn(const std::string& output);
// The last line of a text, without its line feeds.
std::string LastLine(std::string text);
// The COM port the commands name a line by: the number its device path
// keeps in the test's root. A later simulator's pseudo-terminal may be
// another path, and so another port, with settings of its own.
std::string PortName(const std::string& devicePath);

// The build's servers registered in the test's root ($ZELDTM_ROOT): true
// when both DTMs of the bus commands are. The first test of a build runs
// `fdtframe register` and keeps the registry it wrote beside the build's
// programs; later tests copy that registry in (`output` then ""). Under a
// sanitizer a registration is most of a second of processor time, for each
// of hundreds of tests, and the registry names the servers by their paths
// alone, the same in every root. A rebuilt server or program makes a new one.
bool RegisterServers(std::string& output);

class FrameProgram {
public:
    // $ZELDTM_BIN, where the build puts the programs and the deliverables.
    static std::string Bin();
    // Whether both DTMs of the bus commands are built.
    static bool ServersBuilt();

    // The exit code (platform::kProcessTimedOut when it had to be killed);
    // standard output and error in `output`.
    int Run(std::vector<std::string> arguments, int timeoutMs = kHangMs);
    // The build's servers registered in the test's root (RegisterServers).
    bool Register() { return RegisterServers(output); }

    bool Says(const std::string& text) const { return output.find(text) != std::string::npos; }
    std::string Line(const std::string& text) const { return LineWith(output, text); }
    std::string Failure() const { return FailureIn(output); }

    std::string output;
};

} // namespace zeltest
