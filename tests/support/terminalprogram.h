// A program on a terminal of its own, as a person runs it: a new
// pseudo-terminal (echo on, line editing, Ctrl-C sends SIGINT) is its
// controlling terminal and its standard input, output and error. The test
// waits for what it prints, types at it, signals it, and afterwards asks
// the terminal whether it still echoes. The terminal is locked as a port
// our serial layer holds is, so that no serial open of ours takes it.
#pragma once

#include <string>
#include <vector>

namespace zeltest {

class TerminalProgram {
public:
    TerminalProgram() = default;
    ~TerminalProgram(); // kills a program still running
    TerminalProgram(const TerminalProgram&) = delete;
    TerminalProgram& operator=(const TerminalProgram&) = delete;

    bool Start(const std::vector<std::string>& argv);
    // Until what it printed so far holds `text`; false after timeoutMs.
    bool WaitFor(const std::string& text, int timeoutMs);
    // As typed at the keyboard: "\x03" is Ctrl-C.
    bool Type(const std::string& keys);
    bool Signal(int signal);
    // As a terminal window that is closed: the terminal hangs up.
    void HangUp();
    // Its exit code (128 + the signal that ended it), or
    // platform::kProcessTimedOut with the program still running.
    int Wait(int timeoutMs);
    // Whether the terminal shows what is typed (its echo is on).
    bool Echoes() const;
    // Everything it printed (standard output and error together).
    const std::string& Output() const { return m_output; }
    // The terminal's path (/dev/pts/N).
    const std::string& Path() const { return m_path; }

private:
    void Drain(int timeoutMs);

    int m_pid = -1;
    int m_master = -1;
    // Our own descriptor of the terminal: it stays a terminal (whose
    // settings can be read) when the program has ended.
    int m_slave = -1;
    std::string m_path;
    std::string m_output;
};

} // namespace zeltest
