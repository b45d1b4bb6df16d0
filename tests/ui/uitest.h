// Helpers of the user-interface tests: a window class that logs messages.
#pragma once

#include "platform/ui/winuser.h"

#include <string>
#include <vector>

namespace uitest {

struct Logged {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Logged>& Log()
{
    static std::vector<Logged> log;
    return log;
}

inline LRESULT CALLBACK LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Log().push_back({hwnd, msg, wParam, lParam});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// "UiTestWindow": every message logged, then the default procedure.
inline void RegisterLoggingClass()
{
    static bool done = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &LoggingProc;
        wc.lpszClassName = L"UiTestWindow";
        RegisterClassExW(&wc);
        return true;
    }();
    (void)done;
}

inline HWND Make(HWND parent, int x, int y, int cx, int cy, DWORD style = WS_VISIBLE, DWORD exStyle = 0, int id = 0)
{
    RegisterLoggingClass();
    return CreateWindowExW(exStyle, L"UiTestWindow", L"", style | (parent ? WS_CHILD : WS_POPUP), x, y, cx, cy, parent,
                           reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
}

// The messages of one kind in the log, in order.
inline std::vector<Logged> Only(UINT message)
{
    std::vector<Logged> out;
    for (auto& l : Log())
        if (l.message == message)
            out.push_back(l);
    return out;
}

} // namespace uitest
