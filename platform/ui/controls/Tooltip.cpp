// "tooltips_class32": tools are a window (TTF_IDISHWND) or a rectangle of
// one, with a text or a callback that asks the tool's window through
// TTN_GETDISPINFOW. The mouse messages relayed to it (TTM_RELAYEVENT) start
// the hover delay on the layer's clock; when it passes with the mouse still
// on the tool, the tip shows below the cursor, wrapped at the maximum
// width, and goes again when the mouse leaves the tool, a button is
// pressed or the show time is over. The tip is a popup of the top-level
// window of its owner and lets the mouse through.
#include "platform/ui/controls/ControlKit.h"
#include "platform/ui/resources.h"

namespace platform::ui::controls {

namespace {

// Runs one tip window for a list of tools with two timers. Relayed mouse moves set hot and start
// the show timer; when it fires, the cursor is looked up again and Show gets the text, sizes the
// popup and starts the pop timer. Hide undoes this, and Show calls it first, so at most one tip is
// up. Both hot and shown are indices into tools, so a deletion has to adjust them. Windows that
// get a WM_NOTIFY can call back in, which is why Show and Hide work on copies of the tool.
constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2;

// A tool is known by hwnd and id together. With TTF_IDISHWND the id is itself a window handle and
// rect plays no part in finding the area; otherwise rect is in client coordinates of hwnd.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE hinst = nullptr;
    bool callback = false;
    std::wstring text;
    LPARAM lParam = 0;
};

struct TipState : WindowExtension {
    std::vector<Tool> tools;
    bool active = true;
    int maxWidth = -1;
    int initial = 500, autopop = 5000, reshow = 100;
    int hot = -1;     // the tool under the mouse
    int shown = -1;   // the tool whose tip is up
    // Kept so that WM_PAINT can redraw without asking the tool's window again.
    std::wstring text; // what is shown
    // While set, Show places the tip at trackPos and starts no pop timer.
    bool tracking = false;
    POINT trackPos{};
};

TipState& Tip(HWND hwnd) { return StateOf<TipState>(hwnd); }

bool Same(const Tool& tool, const TTTOOLINFOW& ti) { return tool.hwnd == ti.hwnd && tool.id == ti.uId; }

// Null gives -1 like an unknown tool, so a caller that tests the result need not test ti as well.
int FindTool(HWND hwnd, const TTTOOLINFOW* ti)
{
    if (!ti)
        return -1;
    auto& tools = Tip(hwnd).tools;
    for (std::size_t i = 0; i < tools.size(); ++i)
        if (Same(tools[i], *ti))
            return static_cast<int>(i);
    return -1;
}

void Fill(Tool& tool, const TTTOOLINFOW& ti)
{
    tool.flags = ti.uFlags;
    tool.hwnd = ti.hwnd;
    tool.id = ti.uId;
    tool.rect = ti.rect;
    tool.hinst = ti.hinst;
    tool.lParam = ti.lParam;
    // Tested first, because the callback marker is a special pointer value and not a text that
    // could be read.
    tool.callback = ti.lpszText == LPSTR_TEXTCALLBACKW;
    if (tool.callback)
        tool.text.clear();
    else if (ti.lpszText && IS_INTRESOURCE(ti.lpszText)) {
        LPWSTR text = nullptr;
        // With a length of 0, LoadStringW hands out a pointer to the resource itself, not a copy.
        // That text need not end in a null, so its length comes from the result. A missing string
        // gives 0 and an empty text.
        int n = LoadStringW(ti.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ti.lpszText)), reinterpret_cast<LPWSTR>(&text), 0);
        tool.text.assign(text ? text : L"", static_cast<std::size_t>(std::max(0, n)));
    } else
        tool.text = ti.lpszText ? ti.lpszText : L"";
}

void Export(const Tool& tool, TTTOOLINFOW& ti)
{
    ti.uFlags = tool.flags;
    ti.hwnd = tool.hwnd;
    ti.uId = tool.id;
    ti.rect = tool.rect;
    ti.hinst = tool.hinst;
    ti.lParam = tool.lParam;
    // Text is written only if the caller brought a buffer. A callback tool has none stored, so the
    // buffer is left as it was.
    if (ti.lpszText && ti.lpszText != LPSTR_TEXTCALLBACKW && !tool.callback)
        CopyText(tool.text, ti.lpszText, 80); // the record's text buffer holds 80 characters
}

// The tool's area on the screen.
RECT ToolRect(const Tool& tool)
{
    RECT r{};
    if (tool.flags & TTF_IDISHWND) {
        GetWindowRect(reinterpret_cast<HWND>(tool.id), &r);
        return r;
    }
    r = tool.rect;
    // Maps the rectangle's two corners to the screen, the coordinates in which ToolAt compares.
    MapWindowPoints(tool.hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Where areas overlap, the tool added first wins. Tools whose window is gone or hidden are passed
// over but stay in the list.
int ToolAt(HWND hwnd, POINT screen)
{
    auto& tools = Tip(hwnd).tools;
    for (std::size_t i = 0; i < tools.size(); ++i) {
        if (!IsWindow(tools[i].hwnd) || !IsWindowVisible((tools[i].flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tools[i].id) : tools[i].hwnd))
            continue;
        RECT r = ToolRect(tools[i]);
        if (PtInRect(&r, screen))
            return static_cast<int>(i);
    }
    return -1;
}

// The tool's text, asking its window when it is a callback.
std::wstring TextOfTool(HWND hwnd, int index)
{
    // A copy, because the message below runs the window's code, which may change the list and move
    // its entries. The index must be valid.
    Tool tool = Tip(hwnd).tools[static_cast<std::size_t>(index)];
    if (!tool.callback)
        return tool.text;
    NMTTDISPINFOW info{};
    info.hdr.hwndFrom = hwnd;
    info.hdr.idFrom = tool.id;
    info.hdr.code = TTN_GETDISPINFOW;
    info.uFlags = tool.flags & TTF_IDISHWND;
    info.lParam = tool.lParam;
    if (IsWindow(tool.hwnd))
        SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
    // The answer may be a resource id, a pointer or text written into szText. lpszText starts out
    // null, so a handler that fills only szText is served by the last line, and one that does
    // nothing gives an empty text.
    if (info.lpszText && IS_INTRESOURCE(info.lpszText)) {
        LPWSTR text = nullptr;
        int n = LoadStringW(info.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info.lpszText)), reinterpret_cast<LPWSTR>(&text), 0);
        return std::wstring(text ? text : L"", static_cast<std::size_t>(std::max(0, n)));
    }
    return info.lpszText ? std::wstring(info.lpszText) : std::wstring(info.szText);
}

// Used for measuring in Show and for drawing in Paint; with different flags the lines would not
// fit the window made for them.
UINT Format(HWND hwnd) { return DT_LEFT | DT_NOPREFIX | (Tip(hwnd).maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE); }

int Padding(HWND hwnd) { return (StyleOf(hwnd) & TTS_BALLOON) ? 8 : 3; }

void Hide(HWND hwnd)
{
    auto& t = Tip(hwnd);
    // Stopped even when no tip is up, so that an old timer cannot cut the next tip short.
    KillTimer(hwnd, kPopTimer);
    if (t.shown < 0)
        return;
    Tool tool = t.tools[static_cast<std::size_t>(t.shown)];
    // Reset before TTN_POP goes out, so a Hide caused by the handler finds nothing to do and sends
    // no second notice.
    t.shown = -1;
    PlacePopup(hwnd, nullptr);
    NMHDR hdr{hwnd, tool.id, TTN_POP};
    if (IsWindow(tool.hwnd))
        SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&hdr));
}

void Show(HWND hwnd, int index)
{
    // Takes down the current tip even if it belongs to the same tool, so each showing has fresh
    // text and the full show time.
    Hide(hwnd);
    auto& t = Tip(hwnd);
    if (index < 0 || index >= static_cast<int>(t.tools.size()) || !t.active)
        return;
    std::wstring text = TextOfTool(hwnd, index);
    // An empty text means no tip: shown stays -1 and TTN_SHOW is not sent.
    if (text.empty())
        return;
    auto& s = Tip(hwnd);
    s.text = text;
    s.shown = index;
    HDC dc = GetDC(hwnd);
    SelectObject(dc, FontOf(hwnd));
    // Without a maximum width the text is a single line and 4000 is only the starting width.
    // DT_CALCRECT fits the rectangle to the text: 100 by 16 with a padding of 3 gives a window of
    // 106 by 22.
    RECT r{0, 0, s.maxWidth > 0 ? s.maxWidth : 4000, 0};
    DrawTextW(dc, text.c_str(), -1, &r, Format(hwnd) | DT_CALCRECT);
    ReleaseDC(hwnd, dc);
    int pad = Padding(hwnd);
    POINT at = s.trackPos;
    if (!s.tracking) {
        GetCursorPos(&at);
        at.y += 20;
    }
    RECT screen{at.x, at.y, at.x + r.right + 2 * pad, at.y + r.bottom + 2 * pad};
    PlacePopup(hwnd, &screen);
    Tool tool = s.tools[static_cast<std::size_t>(index)];
    NMHDR hdr{hwnd, tool.id, TTN_SHOW};
    if (IsWindow(tool.hwnd))
        SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&hdr));
    if (!s.tracking)
        SetTimer(hwnd, kPopTimer, static_cast<UINT>(s.autopop), nullptr);
}

void Relay(HWND hwnd, const MSG* msg)
{
    if (!msg)
        return;
    auto& t = Tip(hwnd);
    if (msg->message == WM_MOUSEMOVE) {
        POINT p{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
        ClientToScreen(msg->hwnd, &p);
        int tool = ToolAt(hwnd, p);
        // Moves inside one tool do not restart the delay. They also do not bring back a tip that a
        // click or the pop timer took down; the mouse has to leave the tool first.
        if (tool == t.hot)
            return;
        t.hot = tool;
        KillTimer(hwnd, kShowTimer);
        if (t.shown >= 0 && tool != t.shown)
            Hide(hwnd);
        if (tool >= 0 && t.active)
            SetTimer(hwnd, kShowTimer, static_cast<UINT>(t.initial), nullptr);
        return;
    }
    // The range covers down, up and double click of the left, right and middle buttons. hot is
    // left as it is.
    if (msg->message >= WM_LBUTTONDOWN && msg->message <= WM_MBUTTONDBLCLK) {
        KillTimer(hwnd, kShowTimer);
        Hide(hwnd);
    }
}

void Paint(HWND hwnd)
{
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    SelectObject(hdc, FontOf(hwnd));
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, GetSysColorBrush(COLOR_INFOBK));
    FrameRect(hdc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_INFOTEXT));
    // Takes off the padding that Show added around the measured text.
    InflateRect(&client, -Padding(hwnd), -Padding(hwnd));
    DrawTextW(hdc, Tip(hwnd).text.c_str(), -1, &client, Format(hwnd));
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The cast is made for every message, but only the tool messages bring such a record.
    auto* ti = reinterpret_cast<TTTOOLINFOW*>(lParam);
    switch (msg) {
    case WM_CREATE:
        // Given a parent, the tip is that window's popup, not its child.
        AdoptAsPopup(hwnd);
        return 0;
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
        return 3; // MA_NOACTIVATE
    case WM_TIMER:
        if (wParam == kShowTimer) {
            // A timer repeats until it is killed, and one firing is wanted. The cursor is looked
            // up again because a mouse that went to a window that relays nothing has not changed
            // hot.
            KillTimer(hwnd, kShowTimer);
            POINT p{};
            GetCursorPos(&p);
            int tool = ToolAt(hwnd, p);
            if (tool >= 0 && tool == Tip(hwnd).hot)
                Show(hwnd, tool);
        } else if (wParam == kPopTimer)
            Hide(hwnd);
        return 0;
    case TTM_ACTIVATE:
        Tip(hwnd).active = wParam != 0;
        if (!wParam)
            Hide(hwnd);
        return 0;
    case TTM_ADDTOOLW: {
        // A second tool with the same hwnd and id is refused and the first stays unchanged.
        if (!ti || FindTool(hwnd, ti) >= 0)
            return FALSE;
        Tool tool;
        Fill(tool, *ti);
        Tip(hwnd).tools.push_back(tool);
        return TRUE;
    }
    case TTM_DELTOOLW: {
        int i = FindTool(hwnd, ti);
        if (i < 0)
            return 0;
        auto& t = Tip(hwnd);
        // Hidden before the erase, because Hide reads the tool at shown to tell its window.
        if (t.shown == i)
            Hide(hwnd);
        t.tools.erase(t.tools.begin() + i);
        // Indices behind the erased entry move down: deleting 1 turns a hot of 3 into 2 and a hot
        // of 1 into -1.
        auto fix = [i](int& v) { v = v == i ? -1 : v > i ? v - 1 : v; };
        fix(t.hot);
        fix(t.shown);
        return 0;
    }
    case TTM_SETTOOLINFOW:
    case TTM_UPDATETIPTEXTW:
    case TTM_NEWTOOLRECTW: {
        int i = FindTool(hwnd, ti);
        if (i < 0)
            return 0;
        Tool& tool = Tip(hwnd).tools[static_cast<std::size_t>(i)];
        if (msg == TTM_NEWTOOLRECTW)
            tool.rect = ti->rect;
        else if (msg == TTM_SETTOOLINFOW)
            Fill(tool, *ti);
        else {
            // Fill overwrites the whole tool, so it works on a copy and only the text parts are
            // taken over; area, flags and lParam keep their values.
            Tool updated = tool;
            Fill(updated, *ti);
            tool.text = updated.text, tool.callback = updated.callback, tool.hinst = updated.hinst;
        }
        // A visible tip is shown anew, which measures and places it with the new data.
        if (Tip(hwnd).shown == i)
            Show(hwnd, i);
        return 0;
    }
    case TTM_GETTOOLINFOW: {
        int i = FindTool(hwnd, ti);
        if (i < 0)
            return FALSE;
        Export(Tip(hwnd).tools[static_cast<std::size_t>(i)], *ti);
        return TRUE;
    }
    case TTM_ENUMTOOLSW:
    case TTM_GETCURRENTTOOLW: {
        auto& t = Tip(hwnd);
        int i = msg == TTM_ENUMTOOLSW ? static_cast<int>(wParam) : t.shown;
        if (i < 0 || i >= static_cast<int>(t.tools.size()))
            return FALSE;
        // Without a record the answer only tells whether there is such a tool.
        if (ti)
            Export(t.tools[static_cast<std::size_t>(i)], *ti);
        return TRUE;
    }
    case TTM_GETTEXTW: {
        int i = FindTool(hwnd, ti);
        if (i < 0 || !ti->lpszText)
            return 0;
        // A callback tool's window is asked here too, whether or not its tip is up.
        std::wstring text = TextOfTool(hwnd, i);
        std::size_t room = wParam ? static_cast<std::size_t>(wParam) : 80;
        return static_cast<LRESULT>(CopyText(text, ti->lpszText, room));
    }
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(Tip(hwnd).tools.size());
    case TTM_HITTESTW: {
        // The order and types of the fields must match the caller's record, as lParam is cast to
        // this type.
        struct Hit {
            HWND hwnd;
            POINT pt;
            TTTOOLINFOW ti;
        };
        auto* hit = reinterpret_cast<Hit*>(lParam);
        if (!hit)
            return FALSE;
        POINT p = hit->pt;
        ClientToScreen(hit->hwnd, &p);
        int i = ToolAt(hwnd, p);
        if (i < 0)
            return FALSE;
        Export(Tip(hwnd).tools[static_cast<std::size_t>(i)], hit->ti);
        return TRUE;
    }
    case TTM_RELAYEVENT:
        Relay(hwnd, reinterpret_cast<const MSG*>(lParam));
        return 0;
    case TTM_SETMAXTIPWIDTH: {
        int old = Tip(hwnd).maxWidth;
        // Zero or less turns wrapping off. The window's size follows with the next Show.
        Tip(hwnd).maxWidth = static_cast<int>(lParam);
        return old;
    }
    case TTM_GETMAXTIPWIDTH:
        return Tip(hwnd).maxWidth;
    case TTM_SETDELAYTIME: {
        auto& t = Tip(hwnd);
        // Read as a signed 16-bit number, so 32767 ms is the longest delay and a negative one
        // brings back the default.
        int ms = static_cast<int>(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))));
        switch (wParam) {
        case TTDT_INITIAL: t.initial = ms < 0 ? 500 : ms; break;
        case TTDT_AUTOPOP: t.autopop = ms < 0 ? 5000 : ms; break;
        case TTDT_RESHOW: t.reshow = ms < 0 ? 100 : ms; break;
        default:
            // Derives all three delays from one number: 500 gives 500, 5000 and 100, the same as
            // the defaults.
            t.initial = ms < 0 ? 500 : ms;
            t.autopop = ms < 0 ? 5000 : ms * 10;
            t.reshow = ms < 0 ? 100 : ms / 5;
        }
        return 0;
    }
    case TTM_GETDELAYTIME: {
        auto& t = Tip(hwnd);
        return wParam == TTDT_AUTOPOP ? t.autopop : wParam == TTDT_RESHOW ? t.reshow : t.initial;
    }
    case TTM_POPUP:
    case TTM_UPDATE: {
        POINT p{};
        GetCursorPos(&p);
        // TTM_UPDATE redoes the visible tip and gets its text again; TTM_POPUP shows the tool
        // under the cursor without the delay.
        int i = msg == TTM_UPDATE ? Tip(hwnd).shown : ToolAt(hwnd, p);
        if (i >= 0)
            Show(hwnd, i);
        return 0;
    }
    case TTM_POP:
        Hide(hwnd);
        return 0;
    case TTM_TRACKPOSITION:
        Tip(hwnd).trackPos = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        return 0;
    case TTM_TRACKACTIVATE: {
        int i = FindTool(hwnd, ti);
        // Set before Show, which reads it to choose the place and the timer. For an unknown tool
        // the tip is hidden even if wParam asks to show it.
        Tip(hwnd).tracking = wParam != 0;
        if (wParam && i >= 0)
            Show(hwnd, i);
        else
            Hide(hwnd);
        return 0;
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

void RegisterTooltip() { RegisterControlClass(TOOLTIPS_CLASSW, &TooltipProc); }

} // namespace platform::ui::controls
