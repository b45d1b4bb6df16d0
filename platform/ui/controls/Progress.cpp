// "msctls_progress32": range, position and step; each setter answers the
// previous value. Drawn as a sunken bar filled to the position (smooth, or
// in blocks without PBS_SMOOTH).
#include "platform/ui/controls/ControlKit.h"

namespace platform::ui::controls {

namespace {

// low may be larger than high, as the setters do not order them; SetPos copes with both orders,
// while Paint then shows an empty bar.
struct ProgressState : WindowExtension {
    int low = 0, high = 100, pos = 0, step = 10;
};

ProgressState& Bar(HWND hwnd) { return StateOf<ProgressState>(hwnd); }

// The common way to a new position for the set, delta, step and range messages. It clamps to the
// range, answers the old position and repaints only on a change.
LRESULT SetPos(HWND hwnd, int pos)
{
    auto& b = Bar(hwnd);
    int old = b.pos;
    b.pos = std::clamp(pos, std::min(b.low, b.high), std::max(b.low, b.high));
    if (b.pos != old)
        InvalidateRect(hwnd, nullptr, FALSE);
    return old;
}

void Paint(HWND hwnd)
{
    auto& b = Bar(hwnd);
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
    RECT frame = client;
    DrawEdge(hdc, &frame, BDR_SUNKENOUTER, BF_RECT);
    RECT inner = client;
    InflateRect(&inner, -2, -2);
    bool vertical = (StyleOf(hwnd) & PBS_VERTICAL) != 0;
    int span = b.high - b.low;
    int length = vertical ? inner.bottom - inner.top : inner.right - inner.left;
    // The product is taken in 64 bits because a 32-bit range times the pixel length can exceed
    // int. A length of 200 at 25 in 0 to 100 fills 50 pixels; an empty or reversed range fills
    // none and avoids dividing by zero.
    int filled = span > 0 ? static_cast<int>(static_cast<long long>(length) * (b.pos - b.low) / span) : 0;
    HBRUSH fill = GetSysColorBrush(COLOR_HIGHLIGHT);
    if (StyleOf(hwnd) & PBS_SMOOTH) {
        // A vertical bar grows upwards from the bottom edge.
        RECT r = vertical ? RECT{inner.left, inner.bottom - filled, inner.right, inner.bottom}
                          : RECT{inner.left, inner.top, inner.left + filled, inner.bottom};
        FillRect(hdc, &r, fill);
    } else {
        // Blocks are two thirds of the bar's thickness with gaps of 2. A thickness of 18 gives
        // blocks of 12, so 50 filled pixels show 0-12, 14-26, 28-40 and a cut 42-50. The minimum
        // of 2 keeps the loop advancing when the window has no thickness.
        int block = std::max(2, ((vertical ? inner.right - inner.left : inner.bottom - inner.top) * 2) / 3);
        for (int at = 0; at < filled; at += block + 2) {
            int end = std::min(filled, at + block);
            RECT r = vertical ? RECT{inner.left, inner.bottom - end, inner.right, inner.bottom - at}
                              : RECT{inner.left + at, inner.top, inner.left + end, inner.bottom};
            FillRect(hdc, &r, fill);
        }
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto& b = Bar(hwnd);
    switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        // Each old limit is cut to 16 bits here; PBM_GETRANGE fills a PBRANGE with the full
        // values. It must be packed before the limits are overwritten.
        LRESULT old = MAKELONG(static_cast<WORD>(b.low), static_cast<WORD>(b.high));
        if (msg == PBM_SETRANGE)
            b.low = LOWORD(static_cast<DWORD_PTR>(lParam)), b.high = HIWORD(static_cast<DWORD_PTR>(lParam));
        else
            b.low = static_cast<int>(wParam), b.high = static_cast<int>(lParam);
        // Brings the position into the new range.
        SetPos(hwnd, b.pos);
        // SetPos repaints only if the position changed, but a new range alters the filled share
        // even when it did not.
        InvalidateRect(hwnd, nullptr, FALSE);
        return old;
    }
    case PBM_GETRANGE: {
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam))
            *range = {b.low, b.high};
        // A non-zero wParam asks for the low limit, zero for the high one.
        return wParam ? b.low : b.high;
    }
    case PBM_SETPOS:
        return SetPos(hwnd, static_cast<int>(wParam));
    case PBM_DELTAPOS:
        // The cast to int lets a negative delta move the bar back.
        return SetPos(hwnd, b.pos + static_cast<int>(wParam));
    case PBM_GETPOS:
        return b.pos;
    case PBM_SETSTEP: {
        int old = b.step;
        b.step = static_cast<int>(wParam);
        return old;
    }
    case PBM_STEPIT: {
        // Past the end it starts again from the low end.
        int next = b.pos + b.step;
        // In 0 to 100 with step 10, 95 goes to 105 and wraps to 5, while 90 stops at exactly 100
        // first. A negative step from 0 gives a negative remainder, which SetPos clamps to the low
        // end. The max avoids a remainder by zero for an empty range.
        if (next > std::max(b.low, b.high) || next < std::min(b.low, b.high))
            next = b.low + (next - b.low) % std::max(1, b.high - b.low);
        return SetPos(hwnd, next);
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

void RegisterProgress() { RegisterControlClass(PROGRESS_CLASSW, &ProgressProc); }

} // namespace platform::ui::controls
