// A picture of a window: its tree drawn into a PNG (every visible window
// painted through its own WM_PAINT, parents first), and a
// text dump of the same tree.
#pragma once

#include "platform/base/export.h"

#include "platform/ui/winuser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui {

// The PNG bytes of the window's picture; empty when it is not a window.
// Runs the windows' painting on the calling thread (send it to the
// windows' thread otherwise).
std::vector<unsigned char> RenderWindowPng(HWND hwnd);
// Writes that picture as the whole file at `path` (platform::WriteWholeFile);
// false with the last error set.
[[nodiscard]] ZEL_PLATFORM_API bool RenderWindowToFile(HWND hwnd, const std::string& path);
// The same picture as pixels, row after row without padding, each
// 0xAARRGGBB (opaque); empty, and 0 by 0, when it is not a window.
ZEL_PLATFORM_API std::vector<std::uint32_t> RenderWindowPixels(HWND hwnd, int& width, int& height);

// Goes up whenever what a window shows may have changed: a window was
// invalidated, made, destroyed, given another parent or place among its
// siblings, or its style changed. A picture drawn at one count needs no
// drawing again while the count stays.
ZEL_PLATFORM_API std::uint64_t InvalidationCount();

// A text that a window of the tree shows cut short with "...", as the
// renderer measured it while painting: the window, where (its client
// coordinates), the whole text, and what the tooltip over it shows (empty
// when none does).
struct CutText {
    HWND window = nullptr;
    RECT rect{};
    std::wstring text;
    std::wstring tip;
};
// Paints the tree (as RenderWindowPng does, into nothing) and gives every
// text cut short, in painting order.
ZEL_PLATFORM_API std::vector<CutText> FindCutTexts(HWND hwnd);

// One line per visible window in tree order, indented two spaces a level:
//   class #id (left,top width x height) flags "text"
// rectangles in parent client coordinates; flags among disabled, focus,
// checked, default; an edit with ES_PASSWORD shows '*' for each character.
// Below a window that shows a text cut short with "...", one line for each
// such text, indented as the window's children, with the whole text:
//   cut "text"        no tooltip over it shows it whole
//   cut tip "text"    the tooltip over it shows it whole
ZEL_PLATFORM_API std::wstring DumpWindowTree(HWND hwnd);

} // namespace platform::ui
