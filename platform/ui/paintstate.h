// Inside the user-interface layer: where BeginPaint draws while the
// renderer paints a window.
#pragma once

#include "platform/ui/gdistate.h"

namespace platform::ui {

struct PaintTarget {
    cairo_surface_t* surface = nullptr;
    POINT origin{0, 0}; // the client area's top-left on the surface
    RECT clip{};        // what of the surface the window may draw on
};

// Null removes the window's target.
void SetPaintTarget(HWND hwnd, const PaintTarget* target);

// A text the window's painting cut short with "..." (the whole text, and
// where it stands in the window's client area); kept while the renderer
// looks for cut texts on this thread, ignored otherwise.
void NoteCutText(HWND hwnd, const RECT& where, const std::wstring& text);

} // namespace platform::ui
