/*
 * Builds the exception text for work that a signal stopped: SIGTERM with an account "x" reads
 * "stopped by SIGTERM; x", an empty account adds nothing, and a signal without a name here shows
 * its number.
 */
#include "frame/Interrupted.h"

#include <csignal>

namespace frame {

namespace {

std::wstring Name(int signal)
{
    if (signal == SIGINT)
        return L"SIGINT";
    if (signal == SIGTERM)
        return L"SIGTERM";
    if (signal == SIGQUIT)
        return L"SIGQUIT";
    if (signal == SIGHUP)
        return L"SIGHUP";
    if (signal == SIGPIPE)
        return L"SIGPIPE (the reader of its output went away)";
    return L"signal " + std::to_wstring(signal);
}

} // namespace

Interrupted::Interrupted(int signal, const std::wstring& account)
    : FrameError(L"stopped by " + Name(signal) + (account.empty() ? L"" : L"; " + account)), m_signal(signal)
{
}

} // namespace frame
