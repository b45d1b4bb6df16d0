#include "ICommCore.h"

ICommCore::~ICommCore() = default;

CommandResult ICommCore::Report(const CommandResult& result, bool signal)
{
    if (signal)
        SignalError(result.text);
    return result;
}
