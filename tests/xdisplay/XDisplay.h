// The tests' way to the virtual X server of the ctest fixture (start-xvfb)
// and to xdotool, which clicks and types into it from outside.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace xdisplay {

// Points DISPLAY at the fixture's server. Empty when a display is ready;
// "skip: ..." when Xvfb is not installed; any other text is a failure.
inline std::string UseFixtureDisplay()
{
    std::ifstream file(XDISPLAY_DIR "/display");
    std::string number;
    file >> number;
    if (number == "none")
        return "skip: Xvfb is not installed (scripts/setup installs it)";
    if (!number.empty()) {
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return "";
    }
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        return ""; // run by hand on a display of one's own
    return "the virtual X server is not running (the XDisplay ctest fixture starts it)";
}

// Skips or fails the test unless a display is ready.
#define REQUIRE_X_DISPLAY()                                       \
    do {                                                          \
        const std::string why = xdisplay::UseFixtureDisplay();    \
        if (why.rfind("skip: ", 0) == 0)                          \
            GTEST_SKIP() << why.substr(6);                        \
        ASSERT_EQ(why, "");                                       \
    } while (0)

// A program started in the background; its exit status once it ended.
class Child {
public:
    explicit Child(const std::vector<std::string>& args)
    {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
    }
    ~Child()
    {
        if (m_pid > 0 && !m_done)
            waitpid(m_pid, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0; }
    // True once it ended (without waiting).
    bool Ended()
    {
        if (m_pid <= 0 || m_done)
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_done = true;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_done;
    }
    int ExitCode() const { return m_status; }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    bool m_done = false;
    int m_status = -1;
};

// A deadline for waiting on a state: generous, for a loaded machine.
class Deadline {
public:
    explicit Deadline(int seconds = 60) : m_end(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {}
    bool Passed() const { return std::chrono::steady_clock::now() >= m_end; }

private:
    std::chrono::steady_clock::time_point m_end;
};

} // namespace xdisplay
