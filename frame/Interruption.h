// SIGINT, SIGTERM, SIGQUIT, SIGHUP and SIGPIPE (the reader of our output
// went away) for fdtframe: the handler gives up the serial line's waits and
// every wait for a person or a file (a prompt, a value file), and notes the
// signal; a system call it comes into ends (no restart), so a write to a
// reader that takes nothing holds nobody. The frame's outermost wait
// (MessageLoop::RunUntil) ends with Interrupted at its next turn while a
// Scope is open, so the work stops at a point where the frame can still
// take its DTMs offline and leave the project whole. A second signal of
// these ends the program at once. A SIGHUP ignored from the start (nohup)
// stays ignored.
#pragma once

namespace frame {

class Interruption {
public:
    // Installs the handlers of those signals.
    static void Install();
    // The signal that came, or 0.
    static int Signal();
    // The signal once: the first wait that takes it ends the work; the
    // waits of the clean-up after it run on.
    static int Take();
    // As the handler does (for tests), and back to none.
    static void Note(int signal);
    static void Clear();
    // 128 + the signal: the exit code of a program the signal stopped.
    static int ExitCode() { return 128 + Signal(); }

    // While one lives, a noted signal interrupts the frame's waits.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
    static bool Armed();
};

} // namespace frame
