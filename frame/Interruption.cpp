#include "frame/Interruption.h"

#include "platform/base/console.h"
#include "platform/serial/serial.h"

#include <atomic>
#include <csignal>

namespace frame {

namespace {

std::atomic<int> g_signal{0};
std::atomic<bool> g_pending{false};
std::atomic<int> g_scopes{0};

// The signals that stop the work: those of a person (Ctrl-C, Ctrl-\), of
// the system (SIGTERM), of a terminal that went away (SIGHUP) and of a
// reader of our output that went away (SIGPIPE).
constexpr int kStops[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE};

void Handle(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    // One handler at a time; and no SA_RESTART: a system call the signal
    // comes into (a write to a pipe nobody reads, ...) ends with EINTR
    // instead of going back to its wait.
    sigemptyset(&action.sa_mask);
    for (int stop : kStops)
        sigaddset(&action.sa_mask, stop);
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
}

extern "C" void NoteSignal(int signal)
{
    // Whatever the link waits for is given up at once: the running
    // transfer ends without its further attempts, and the DTMs can go
    // offline without waiting out the read time-out.
    platform::serial::AbortWaits();
    // So is a wait for a person or a file, and a terminal whose echo a
    // password prompt took shows it again, also when a second signal ends
    // the program below.
    platform::StopInputWaits();
    // A reader that went away stops the work once; the writes after it
    // (the failure line) just fail.
    if (signal == SIGPIPE) {
        Handle(SIGPIPE, SIG_IGN);
        if (g_signal.load())
            return;
    } else if (g_signal.load()) {
        // A second signal is not waited for: it ends the program as usual
        // (once this handler returns, as it is held until then).
        Handle(signal, SIG_DFL);
        raise(signal);
        return;
    }
    g_signal.store(signal);
    g_pending.store(true);
}

} // namespace

void Interruption::Install()
{
    for (int stop : kStops) {
        // A hang-up ignored from the start (nohup) stays ignored: the work
        // goes on without the terminal, as it was asked to.
        struct sigaction was {};
        if (stop == SIGHUP && sigaction(SIGHUP, nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
            continue;
        Handle(stop, NoteSignal);
    }
}

int Interruption::Signal() { return g_signal.load(); }

void Interruption::Note(int signal)
{
    g_signal.store(signal);
    g_pending.store(true);
}

void Interruption::Clear()
{
    g_signal.store(0);
    g_pending.store(false);
}

int Interruption::Take() { return g_pending.exchange(false) ? g_signal.load() : 0; }

Interruption::Scope::Scope() { ++g_scopes; }

Interruption::Scope::~Scope() { --g_scopes; }

bool Interruption::Armed() { return g_scopes.load() > 0; }

} // namespace frame
