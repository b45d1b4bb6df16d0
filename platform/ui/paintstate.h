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

} // namespace platform::ui
