#include "frame/Interruption.h"

#include <atomic>
#include <csignal>

namespace frame {

namespace {

std::atomic<int> g_signal{0};
std::atomic<int> g_scopes{0};

extern "C" void NoteSignal(int signal) { g_signal.store(signal); }

} // namespace

void Interruption::Install()
{
    std::signal(SIGINT, NoteSignal);
    std::signal(SIGTERM, NoteSignal);
}

int Interruption::Signal() { return g_signal.load(); }

void Interruption::Note(int signal) { g_signal.store(signal); }

void Interruption::Clear() { g_signal.store(0); }

Interruption::Scope::Scope() { ++g_scopes; }

Interruption::Scope::~Scope() { --g_scopes; }

bool Interruption::Armed() { return g_scopes.load() > 0; }

} // namespace frame
