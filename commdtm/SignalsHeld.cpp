#include "SignalsHeld.h"

namespace {
// Per thread: another thread's work on the core keeps its signals.
thread_local int t_signalsHeldDepth = 0;
} // namespace

SignalsHeld::SignalsHeld() { ++t_signalsHeldDepth; }

SignalsHeld::~SignalsHeld() { --t_signalsHeldDepth; }

bool SignalsHeld::Active() { return t_signalsHeldDepth > 0; }
