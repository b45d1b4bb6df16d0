// Helpers of the user-interface tests: a window class that logs messages.
#pragma once

#include "platform/ui/render.h"
#include "platform/ui/winuser.h"

#include <filesystem>
#include <fstream>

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

// The WM_COMMAND notifications (id, code) in the log, in order.
inline std::vector<std::pair<int, int>> Commands()
{
    std::vector<std::pair<int, int>> out;
    for (auto& l : Log())
        if (l.message == WM_COMMAND)
            out.push_back({LOWORD(l.wParam), HIWORD(l.wParam)});
    return out;
}

// A press and release of the left (or right) button at a point of a
// window's client area, run through the queue.
inline void Click(HWND hwnd, int x, int y, bool right = false)
{
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    // Each event is handled before the next is routed (capture may move).
    const UINT messages[] = {WM_MOUSEMOVE, static_cast<UINT>(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN), static_cast<UINT>(right ? WM_RBUTTONUP : WM_LBUTTONUP)};
    for (UINT message : messages) {
        platform::ui::MouseInput(message, p);
        platform::ui::PumpMessages();
    }
}

// Keys and text through the queue.
inline void Press(BYTE vk, bool shift = false, bool control = false)
{
    platform::ui::KeyPress(vk, shift, control);
    platform::ui::PumpMessages();
}
// One character at a time, each to the window that has the focus then.
inline void Type(const std::wstring& text)
{
    for (wchar_t c : text) {
        platform::ui::TextInput(std::wstring(1, c));
        platform::ui::PumpMessages();
    }
}

inline std::wstring Text(HWND hwnd)
{
    wchar_t buffer[512] = {};
    GetWindowTextW(hwnd, buffer, 512);
    return buffer;
}

// Writes the window's picture to snapshots/<name>.png under the test's
// working folder (the build tree) and answers whether drawing it again
// gave the same bytes.
inline bool Snapshot(HWND hwnd, const std::string& name)
{
    auto first = platform::ui::RenderWindowPng(hwnd);
    auto second = platform::ui::RenderWindowPng(hwnd);
    std::filesystem::create_directories("snapshots");
    std::ofstream out("snapshots/" + name + ".png", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(first.data()), static_cast<std::streamsize>(first.size()));
    return !first.empty() && first == second;
}

} // namespace uitest
