#include "ICommCore.h"

#include "SignalsHeld.h"

#include "platform/serial/serial.h"

ICommCore::~ICommCore() = default;

CommandResult ICommCore::Report(const CommandResult& result, bool signal)
{
    // Once the program stops, every wait of the line fails: those failures
    // are the stop's, and the frame hears what the work it cut short left
    // (the command sets say that), not each exchange that could not wait.
    if (signal && !SignalsHeld::Active() && !platform::serial::WaitsAborted())
        SignalError(result.text);
    return result;
}
