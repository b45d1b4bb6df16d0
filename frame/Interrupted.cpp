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
    return L"signal " + std::to_wstring(signal);
}

} // namespace

Interrupted::Interrupted(int signal) : FrameError(L"stopped by " + Name(signal)), m_signal(signal) {}

} // namespace frame
