// fdtframe waiting for a person or a file, and told to stop: at the
// password prompt and at a dialog question on its terminal, at a password
// file that is a pipe nobody writes, and at an endless standard input.
// Each wait ends on the signal within moments with 128 + the signal (130,
// 143, 131, 129), the terminal echoes again, and nothing typed after the
// signal is taken. The terminal is no serial line of ours.
#include "tests/cli/BusCommands.h"

#include "tests/support/terminalprogram.h"

#include "platform/serial/serial.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using zeltest::BusCommands;
using zeltest::TerminalProgram;

class TerminalWaits : public BusCommands {
protected:
    // How a person stops the program at the prompt.
    struct Stop {
        const char* what;      // the signal's name when one is sent
        int signal;            // sent to the program (0: none)
        const char* keys;      // then typed at the terminal
        const char* later;     // and typed a moment after that
        int code;              // its exit code
        const char* notTaken;  // what it must not show afterwards ("" none)
    };

    // Starts fdtframe on a terminal, waits for `prompt`, stops it the way
    // the case says, and checks its end.
    void StopAt(const std::vector<std::string>& arguments, const std::string& prompt, bool echoOffAtPrompt, const Stop& stop)
    {
        SCOPED_TRACE(stop.what);
        std::vector<std::string> argv{Bin() + "/fdtframe"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        TerminalProgram program;
        ASSERT_TRUE(program.Start(argv));
        ASSERT_TRUE(program.WaitFor(prompt, 60000)) << program.Output();
        EXPECT_EQ(program.Echoes(), !echoOffAtPrompt);
        const auto stopped = std::chrono::steady_clock::now();
        if (stop.signal) {
            ASSERT_TRUE(program.Signal(stop.signal));
        }
        ASSERT_TRUE(program.Type(stop.keys));
        if (*stop.later) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            program.Type(stop.later); // the program may have ended
        }
        // Far longer than it may take: a wait that ignores the signal is
        // still waiting then.
        const int code = program.Wait(20000);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped).count();
        EXPECT_EQ(code, stop.code) << program.Output();
        EXPECT_LT(ms, 10000) << program.Output();
        EXPECT_TRUE(program.Echoes()) << "the terminal was left without its echo";
        if (*stop.notTaken) {
            EXPECT_EQ(program.Output().find(stop.notTaken), std::string::npos) << program.Output();
        }
        if (stop.signal) {
            EXPECT_NE(program.Output().find("fdtframe: stopped by " + std::string(stop.what)), std::string::npos) << program.Output();
        }
        RecordProperty(std::string("exit_ms_") + stop.what, std::to_string(ms));
    }

    // Starts fdtframe (run by the program `before` names, if any) with a
    // password file that is a pipe, and opens a writer that says nothing:
    // its open succeeds once the program has the pipe open for reading.
    // The writer, or -1 when the program never opened the pipe.
    int StartOnAPasswordPipe(platform::ChildProcess& program, std::vector<std::string> before)
    {
        const std::string fifo = (root.Path() / "password.fifo").string();
        if (::mkfifo(fifo.c_str(), 0600) != 0)
            return -1;
        before.insert(before.end(), {Bin() + "/fdtframe", "show", "--port", "/dev/zel-no-such-port", "--address", "1", "--login", "S",
                                     "--password-file", fifo});
        if (!program.Start(before, true))
            return -1;
        int writer = -1;
        for (int i = 0; i < 3000 && writer < 0; ++i) {
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return writer;
    }
};

TEST_F(TerminalWaits, ThePasswordPromptEndsOnASignalWithTheEchoBack)
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}};
    sim::SimHarness sim(options, 0);
    const Stop stops[] = {
        {"SIGTERM", SIGTERM, "", "", 143, ""},
        // The second Ctrl-C ends the program at once, the echo back first.
        {"two Ctrl-C", 0, "\x03\x03", "", 130, ""},
        // Level S's password is 0 on the simulator.
        {"Ctrl-C, then the password", 0, "\x03", "0\n", 130, "logged in at level S"},
        // The other signals that end a program at a terminal.
        {"SIGQUIT", SIGQUIT, "", "", 131, ""},
        {"Ctrl-\\, then the password", 0, "\x1c", "0\n", 131, "logged in at level S"},
        {"SIGHUP", SIGHUP, "", "", 129, ""},
    };
    for (const Stop& stop : stops)
        StopAt(On(sim, {"show", "--address", "1", "--page", "1010", "--login", "S"}), "password for level S: ", true, stop);
}

// A terminal that goes away (its window closed) ends the program at its
// prompt, as it did before SIGHUP was handled.
TEST_F(TerminalWaits, AHangUpAtThePasswordPromptEndsTheProgram)
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}};
    sim::SimHarness sim(options, 0);
    std::vector<std::string> argv{Bin() + "/fdtframe"};
    for (const auto& a : On(sim, {"show", "--address", "1", "--page", "1010", "--login", "S"}))
        argv.push_back(a);
    TerminalProgram program;
    ASSERT_TRUE(program.Start(argv));
    ASSERT_TRUE(program.WaitFor("password for level S: ", 60000)) << program.Output();
    program.HangUp();
    EXPECT_EQ(program.Wait(20000), 128 + SIGHUP) << program.Output();
}

TEST_F(TerminalWaits, ADialogQuestionAtTheTerminalEndsOnASignal)
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}};
    options.passwords.byMask[sim::kMaskD] = 24681357;
    sim::SimHarness sim(options, 0);
    const std::string password = (root.Path() / "password.txt").string();
    zeltest::WriteFile(password, "24681357\n");
    const Stop stops[] = {
        {"SIGTERM", SIGTERM, "", "", 143, ""},
        {"Ctrl-C, then yes", 0, "\x03", "yes\n", 130, "-> buttonYes"},
        {"two Ctrl-C", 0, "\x03\x03", "", 130, ""},
    };
    for (const Stop& stop : stops)
        StopAt(On(sim, {"show", "--address", "1", "--page", "1010", "--login", "D", "--password-file", password}), "[yes/no, default no]? ",
               false, stop);
}

// A password file that is a pipe is read as it comes (as from a shell's
// "<(...)"), and a signal ends the wait for its writer.
TEST_F(TerminalWaits, APasswordFileThatIsAPipeEndsOnASignal)
{
    platform::ChildProcess program;
    const int writer = StartOnAPasswordPipe(program, {});
    ASSERT_GE(writer, 0) << "the program never opened the pipe";
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_TRUE(program.Signal(SIGTERM));
    std::string line, all;
    while (program.ReadLine(line, 20000))
        all += line + "\n";
    EXPECT_EQ(program.Wait(20000), 143) << all;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled).count(), 10000);
    EXPECT_EQ(all, "fdtframe: stopped by SIGTERM\n");
    ::close(writer);
}

// Under nohup a hang-up stops nothing: the program takes the password
// that comes after it and goes on (to the port, which is not there).
TEST_F(TerminalWaits, UnderNohupAHangUpStopsNothing)
{
    platform::ChildProcess program;
    const int writer = StartOnAPasswordPipe(program, {"nohup"});
    ASSERT_GE(writer, 0) << "the program never opened the pipe";
    ASSERT_TRUE(program.Signal(SIGHUP));
    ASSERT_EQ(::write(writer, "0\n", 2), 2);
    ::close(writer);
    std::string line, all;
    while (program.ReadLine(line, 20000))
        all += line + "\n";
    EXPECT_EQ(program.Wait(20000), 1) << all;
    EXPECT_NE(all.find("fdtframe: there is no device \"/dev/zel-no-such-port\""), std::string::npos) << all;
}

// A value on standard input is a line of at most 4096 bytes, also from a
// source that never ends a line.
TEST_F(TerminalWaits, AValueOnStandardInputIsReadUpToItsLimit)
{
    // 64 MiB of zeros without a line end: plenty to be refused at 4 KiB,
    // and still an end for a program that reads it all.
    const std::string command = "head -c 67108864 /dev/zero | exec '" + Bin() +
                                "/fdtframe' set --port /dev/zel-no-such-port --address 1 --page 6200 --tag syOpNewPas --value - -q";
    ASSERT_EQ(platform::RunProcess({"sh", "-c", command}, 60000, &output, &errors), 1) << errors;
    EXPECT_EQ(errors, "fdtframe: the value for \"syOpNewPas\" on standard input is longer than 4096 bytes: it holds no value\n");
}

// The terminal a test types at, opened as a serial line (through a port
// kept for a line that ended, whose number the kernel then gave to it), is
// refused as a port another program holds, and keeps its echo.
TEST(TestsTerminal, IsRefusedAsASerialLineAndKeepsItsEcho)
{
    TerminalProgram terminal;
    ASSERT_TRUE(terminal.Start({"/bin/sleep", "600"}));
    EXPECT_NE(platform::serial::OpenProblem(terminal.Path()).find("another program has it open"), std::string::npos);
    EXPECT_TRUE(terminal.Echoes());
}

} // namespace
