// "Edit": the text is the window text; caret, selection, limit, modify
// flag, password character and a one-step undo are kept here. Typing sets
// the modify flag, WM_SETTEXT clears it; every change of the text sends
// EN_UPDATE and EN_CHANGE. Clipboard keys become WM_COPY, WM_CUT, WM_PASTE,
// WM_CLEAR and WM_UNDO sent to the window, so a subclass sees them.
#include "platform/ui/clipboard.h"
#include "platform/ui/controls/ControlKit.h"

#include <cwctype>

namespace platform::ui::controls {

namespace {

constexpr int kMargin = 2;

// Anchor and caret are indexes into the window text: the anchor is the fixed end of the selection
// and the caret the moving one, so either may be the larger. The text itself lives in the shared
// window state, so these indexes can outlast a longer text and are clamped where they are used.
// undoText and undoCaret mean something only while canUndo is set.
struct EditState : WindowExtension {
    int anchor = 0, caret = 0;
    UINT limit = 30000;
    bool modified = false;
    wchar_t passwordChar = L'*';
    bool canUndo = false;
    std::wstring undoText;
    int undoCaret = 0;
    int scroll = 0;       // pixels of the text left of the view
    bool selecting = false;
};

EditState& Edit(HWND hwnd) { return StateOf<EditState>(hwnd); }

// Returns a copy made under the lock, so callers can work on it while messages are being sent. It
// reads the state directly and sends no WM_GETTEXT.
std::wstring RawText(HWND hwnd)
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    auto* s = StateLocked(hwnd);
    return s ? s->text : std::wstring();
}

// Goes straight to DefWindowProcW, not through this control's own WM_SETTEXT, which would move the
// caret to 0, clear the modify flag and the undo, and notify the parent a second time.
void SetRawText(HWND hwnd, const std::wstring& text) { DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())); }

int Length(HWND hwnd) { return static_cast<int>(RawText(hwnd).size()); }

// Gives the selection as an ordered pair inside the current text. With anchor 7, caret 3 and a
// length of 5 the result is {3, 5}; equal values mean there is only a caret.
std::pair<int, int> Selection(HWND hwnd)
{
    auto& e = Edit(hwnd);
    int length = Length(hwnd);
    int a = std::clamp(e.anchor, 0, length), b = std::clamp(e.caret, 0, length);
    return {std::min(a, b), std::max(a, b)};
}

// What the control shows: the password character in place of each one.
std::wstring Shown(HWND hwnd)
{
    // One password character replaces each real one, so an index into the shown text is also valid
    // in the raw text. Painting and hit testing depend on that.
    std::wstring text = RawText(hwnd);
    if (StyleOf(hwnd) & ES_PASSWORD)
        text.assign(text.size(), Edit(hwnd).passwordChar);
    return text;
}

// Converts character by character, so the length stays the same and the limit worked out from it
// holds. Upper case wins if both styles are set.
std::wstring Cased(HWND hwnd, std::wstring text)
{
    DWORD style = StyleOf(hwnd);
    for (auto& ch : text) {
        if (style & ES_UPPERCASE)
            ch = static_cast<wchar_t>(std::towupper(ch));
        else if (style & ES_LOWERCASE)
            ch = static_cast<wchar_t>(std::towlower(ch));
    }
    return text;
}

// Call this last, when text, caret and flags are final: the parent's handlers run inside these
// sends and may read the control or set its text again.
void Changed(HWND hwnd)
{
    InvalidateRect(hwnd, nullptr, TRUE);
    Command(hwnd, EN_UPDATE);
    Command(hwnd, EN_CHANGE);
}

// Puts `insert` in place of the selection, within the limit.
void Replace(HWND hwnd, std::wstring insert, bool undoable = true)
{
    auto& e = Edit(hwnd);
    std::wstring text = RawText(hwnd);
    auto [lo, hi] = Selection(hwnd);
    DWORD style = StyleOf(hwnd);
    // A single-line field takes only what comes before the first line break, so pasting "ab\r\ncd"
    // inserts "ab".
    if (!(style & ES_MULTILINE)) {
        auto end = insert.find_first_of(L"\r\n");
        if (end != std::wstring::npos)
            insert.resize(end);
    }
    insert = Cased(hwnd, insert);
    // The selected part is about to go, so it does not count against the limit. With 10
    // characters, 3 of them selected and a limit of 8, 7 are kept and 1 may be inserted. If the
    // text is already over the limit, room is 0 instead of wrapping round.
    std::size_t kept = text.size() - static_cast<std::size_t>(hi - lo);
    std::size_t room = e.limit > kept ? e.limit - kept : 0;
    bool full = insert.size() > room;
    if (full)
        insert.resize(room);
    // Nothing would be removed or inserted, so undo, modify flag and EN_CHANGE are left alone; the
    // parent still hears when the limit was the reason.
    if (lo == hi && insert.empty()) {
        if (full)
            Command(hwnd, EN_MAXTEXT);
        return;
    }
    // Taken before the text changes, since undo restores exactly this text and caret.
    if (undoable) {
        e.canUndo = true;
        e.undoText = text;
        e.undoCaret = e.caret;
    }
    text.replace(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo), insert);
    SetRawText(hwnd, text);
    e.anchor = e.caret = lo + static_cast<int>(insert.size());
    e.modified = true;
    Changed(hwnd);
    if (full)
        Command(hwnd, EN_MAXTEXT);
}

// Keeps the order of anchor and caret, so a later Shift move extends from the right end. Scrolling
// is left to Paint, which brings the caret into view.
void Select(HWND hwnd, int anchor, int caret)
{
    auto& e = Edit(hwnd);
    int length = Length(hwnd);
    e.anchor = std::clamp(anchor, 0, length);
    e.caret = std::clamp(caret, 0, length);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The pixel where the text starts in the client area (alignment, scroll).
int TextOrigin(HWND hwnd, const std::wstring& shown)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    int width = Measure(hwnd, shown).cx;
    int room = client.right - 2 * kMargin;
    DWORD style = StyleOf(hwnd);
    // Alignment counts only while the text fits. In a client 100 wide room is 96, so a text of 40
    // starts at 2, 30 or 58 for left, centre or right; a wider text starts at the margin less the
    // scroll.
    if (width <= room) {
        if (style & ES_CENTER)
            return kMargin + (room - width) / 2;
        if (style & ES_RIGHT)
            return kMargin + room - width;
        return kMargin;
    }
    return kMargin - Edit(hwnd).scroll;
}

// The character boundary nearest to a client x.
int PositionAt(HWND hwnd, int x)
{
    std::wstring shown = Shown(hwnd);
    int origin = TextOrigin(hwnd, shown);
    int best = 0, bestDistance = INT32_MAX;
    // Measures each prefix as a whole, the same way Paint places the caret. The strict comparison
    // gives a tie to the left boundary: with origin 2 and characters 6 wide, x 5 gives 0 and x 6
    // gives 1.
    for (int i = 0; i <= static_cast<int>(shown.size()); ++i) {
        int at = origin + Measure(hwnd, shown.substr(0, static_cast<std::size_t>(i))).cx;
        if (std::abs(at - x) < bestDistance)
            best = i, bestDistance = std::abs(at - x);
    }
    return best;
}

// Keeps the caret inside the view.
void ScrollToCaret(HWND hwnd)
{
    auto& e = Edit(hwnd);
    std::wstring shown = Shown(hwnd);
    RECT client{};
    GetClientRect(hwnd, &client);
    int room = std::max(1, static_cast<int>(client.right) - 2 * kMargin);
    int width = Measure(hwnd, shown).cx;
    int caretX = Measure(hwnd, shown.substr(0, static_cast<std::size_t>(std::clamp(e.caret, 0, static_cast<int>(shown.size()))))).cx;
    // Scrolls no further than needed. With room 96, a text 150 wide and the caret at 120, scroll
    // goes from 0 to 24; moving the caret back to 10 then makes it 10.
    if (width <= room)
        e.scroll = 0;
    else if (caretX - e.scroll > room)
        e.scroll = caretX - room;
    else if (caretX < e.scroll)
        e.scroll = caretX;
    // After a deletion the old scroll may be too large; this pulls the text back so no gap is left
    // at its right end.
    e.scroll = std::clamp(e.scroll, 0, std::max(0, width - room));
}

void Paint(HWND hwnd)
{
    DWORD style = StyleOf(hwnd);
    bool readOnly = (style & ES_READONLY) || !IsWindowEnabled(hwnd);
    // Read-only and disabled fields ask the parent for static colours, so they look different from
    // editable ones.
    ControlPaint p(hwnd, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(p.hdc, &p.client, p.brush);
    std::wstring shown = Shown(hwnd);
    if (style & ES_MULTILINE) {
        RECT r = p.client;
        InflateRect(&r, -kMargin, -1);
        UINT align = (style & ES_CENTER) ? DT_CENTER : (style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
        // DT_NOPREFIX shows an & as typed instead of underlining the next character.
        DrawTextW(p.hdc, shown.c_str(), -1, &r, align | DT_NOPREFIX | DT_WORDBREAK | DT_EDITCONTROL);
        return;
    }
    // Has to come before TextOrigin, which reads the scroll set here.
    ScrollToCaret(hwnd);
    auto& e = Edit(hwnd);
    int origin = TextOrigin(hwnd, shown);
    int height = LineHeight(hwnd);
    int top = std::max(0, (static_cast<int>(p.client.bottom) - height) / 2);
    // Keeps scrolled text off the edges but leaves a pixel for the caret: in a client 100 wide the
    // clip ends at 99, and a caret at the far right covers 98 to 99.
    IntersectClipRect(p.hdc, kMargin - 1, 0, p.client.right - kMargin + 1, p.client.bottom);
    TextOutW(p.hdc, origin, top, shown.c_str(), static_cast<int>(shown.size()));
    bool focused = GetFocus() == hwnd;
    auto [lo, hi] = Selection(hwnd);
    auto xOf = [&](int i) { return origin + Measure(hwnd, shown.substr(0, static_cast<std::size_t>(i))).cx; };
    // The selected part is painted a second time over the plain text. Without focus it shows only
    // with ES_NOHIDESEL.
    if (hi > lo && (focused || (style & ES_NOHIDESEL))) {
        RECT band{xOf(lo), top, xOf(hi), top + height};
        FillRect(p.hdc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(p.hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOutW(p.hdc, band.left, top, shown.c_str() + lo, hi - lo);
    }
    // The caret is a painted line, not a system caret, so every move or focus change must
    // invalidate the window for it to appear in the right place.
    if (focused && !(style & ES_READONLY)) {
        int x = xOf(std::clamp(e.caret, 0, static_cast<int>(shown.size())));
        RECT line{x, top, x + 1, top + height};
        FillRect(p.hdc, &line, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
}

bool IsWordChar(wchar_t c) { return std::iswalnum(c) || c == L'_'; }

LRESULT OnKeyDown(HWND hwnd, WPARAM key)
{
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    auto& e = Edit(hwnd);
    int caret = e.caret;
    int length = Length(hwnd);
    switch (key) {
    case VK_LEFT: caret = std::max(0, caret - 1); break;
    case VK_RIGHT: caret = std::min(length, caret + 1); break;
    case VK_HOME:
    case VK_UP: caret = 0; break;
    case VK_END:
    case VK_DOWN: caret = length; break;
    case VK_DELETE:
        if (shift)
            SendMessageW(hwnd, WM_CUT, 0, 0);
        else if (!(StyleOf(hwnd) & ES_READONLY)) {
            auto [lo, hi] = Selection(hwnd);
            // Without a selection, the character after the caret is selected first and WM_CLEAR
            // removes it: "abc" with the caret at 1 becomes "ac". At the end of the text the
            // selection stays empty and nothing happens.
            if (lo == hi && hi < length)
                e.anchor = lo, e.caret = hi + 1;
            SendMessageW(hwnd, WM_CLEAR, 0, 0);
        }
        return 0;
    case VK_INSERT:
        if (control)
            SendMessageW(hwnd, WM_COPY, 0, 0);
        else if (shift)
            SendMessageW(hwnd, WM_PASTE, 0, 0);
        return 0;
    // Other keys do nothing here; typed text arrives as WM_CHAR.
    default:
        return 0;
    }
    // With anchor 2 and caret 5, Shift+Left gives 2 and 4, while plain Left collapses both to 4.
    Select(hwnd, shift ? e.anchor : caret, caret);
    return 0;
}

LRESULT OnChar(HWND hwnd, wchar_t ch)
{
    DWORD style = StyleOf(hwnd);
    // The control codes come before the read-only test because selecting and copying are still
    // allowed there; the handlers for paste, cut and undo test the style themselves.
    switch (ch) {
    case 1: // Ctrl+A
        Select(hwnd, 0, Length(hwnd));
        return 0;
    case 3:
        SendMessageW(hwnd, WM_COPY, 0, 0);
        return 0;
    case 0x16:
        SendMessageW(hwnd, WM_PASTE, 0, 0);
        return 0;
    case 0x18:
        SendMessageW(hwnd, WM_CUT, 0, 0);
        return 0;
    case 0x1A:
        SendMessageW(hwnd, WM_UNDO, 0, 0);
        return 0;
    default:
        break;
    }
    if (style & ES_READONLY)
        return 0;
    // Backspace without a selection selects the character before the caret. The caret stays at its
    // old place until Replace has saved it, so undo puts it back there. At position 0 Replace
    // finds nothing to do.
    if (ch == 8) {
        auto [lo, hi] = Selection(hwnd);
        if (lo == hi && lo > 0)
            Edit(hwnd).anchor = lo - 1, Edit(hwnd).caret = lo;
        Replace(hwnd, L"");
        return 0;
    }
    if (ch == L'\r' && (style & ES_MULTILINE)) {
        Replace(hwnd, L"\r\n");
        return 0;
    }
    // Drops the remaining control characters, among them Tab, Escape and, in a single-line field,
    // Enter.
    if (ch < 0x20)
        return 0;
    if ((style & ES_NUMBER) && !(ch >= L'0' && ch <= L'9'))
        return 0;
    Replace(hwnd, std::wstring(1, ch));
    return 0;
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DWORD style = StyleOf(hwnd);
    switch (msg) {
    case WM_GETDLGCODE: {
        // DLGC_HASSETSEL lets a dialog select the whole text when the field is tabbed into; the
        // other flags keep characters and arrow keys from being used for dialog navigation.
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // Without this the dialog would take Enter for its default button.
        if ((style & ES_MULTILINE) && (style & ES_WANTRETURN))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT: {
        // A null pointer counts as empty text. The limit is not applied here; it binds only what
        // goes through Replace.
        std::wstring text = Cased(hwnd, lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"");
        SetRawText(hwnd, text);
        auto& e = Edit(hwnd);
        e.anchor = e.caret = e.scroll = 0;
        e.modified = false;
        e.canUndo = false;
        Changed(hwnd);
        return TRUE;
    }
    case WM_CHAR:
        return OnChar(hwnd, static_cast<wchar_t>(wParam));
    case WM_KEYDOWN:
        return OnKeyDown(hwnd, wParam);
    case EM_GETSEL: {
        auto [lo, hi] = Selection(hwnd);
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(lo);
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(hi);
        // Each half holds 16 bits, so position 70000 comes back as 4464; longer texts need the two
        // pointers.
        return MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi));
    }
    case EM_SETSEL: {
        auto start = static_cast<int>(static_cast<INT_PTR>(wParam)), end = static_cast<int>(lParam);
        int length = Length(hwnd);
        // A negative start drops the selection at the caret; a start of 0 with an end of -1
        // selects everything.
        if (start < 0)
            Select(hwnd, Edit(hwnd).caret, Edit(hwnd).caret); // -1: no selection
        else
            Select(hwnd, start, end < 0 ? length : end);
        return 0;
    }
    case EM_REPLACESEL:
        // The program's own replacement works on read-only fields too.
        Replace(hwnd, lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"", wParam != 0);
        return 0;
    case EM_LIMITTEXT:
        // Zero means the largest limit, and the cap keeps the value within an int. Text already
        // longer is not cut. The comparison is made at full width, before the value is narrowed.
        Edit(hwnd).limit = wParam ? static_cast<UINT>(std::min<WPARAM>(wParam, 0x7FFFFFFE)) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return Edit(hwnd).limit;
    case EM_GETMODIFY:
        return Edit(hwnd).modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        Edit(hwnd).modified = wParam != 0;
        return 0;
    case EM_SETREADONLY:
        SetStyleBits(hwnd, ES_READONLY, wParam != 0);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case EM_SETPASSWORDCHAR:
        // A zero character also removes ES_PASSWORD, so the real text shows again and the stored
        // character is not used.
        Edit(hwnd).passwordChar = static_cast<wchar_t>(wParam);
        SetStyleBits(hwnd, ES_PASSWORD, wParam != 0);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_GETPASSWORDCHAR:
        return (style & ES_PASSWORD) ? Edit(hwnd).passwordChar : 0;
    case EM_SCROLLCARET:
        ScrollToCaret(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case EM_GETLINECOUNT:
    {
        std::wstring text = RawText(hwnd);
        // Counts line breaks in the text, so wrapped lines add nothing and an empty text has one
        // line.
        return 1 + static_cast<LRESULT>(std::count(text.begin(), text.end(), L'\n'));
    }
    case EM_CANUNDO:
        return Edit(hwnd).canUndo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
        Edit(hwnd).canUndo = false;
        return 0;
    case EM_UNDO:
    case WM_UNDO: {
        auto& e = Edit(hwnd);
        if (!e.canUndo || (style & ES_READONLY))
            return FALSE;
        // Undo swaps the current and the saved text. After typing "c" behind "ab", the first undo
        // gives "ab" and saves "abc", and the next brings "abc" back; canUndo stays set for that.
        std::wstring now = RawText(hwnd);
        int caret = e.caret;
        SetRawText(hwnd, e.undoText);
        e.anchor = e.caret = std::min(e.undoCaret, Length(hwnd));
        e.undoText = now; // undoing again redoes
        e.undoCaret = caret;
        e.modified = true;
        Changed(hwnd);
        return TRUE;
    }
    case WM_COPY:
    case WM_CUT: {
        if (style & ES_PASSWORD)
            return 0; // a password is never copied out
        auto [lo, hi] = Selection(hwnd);
        // An empty selection leaves the clipboard as it was.
        if (hi > lo)
            platform::SetClipboardText(RawText(hwnd).substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo)));
        // In a read-only field a cut still copies, but removes nothing.
        if (msg == WM_CUT && !(style & ES_READONLY) && hi > lo)
            Replace(hwnd, L"");
        return 0;
    }
    case WM_PASTE:
        if (!(style & ES_READONLY)) {
            std::wstring text = platform::GetClipboardText();
            // Filters instead of refusing, so "12-34" pastes as "1234".
            if (style & ES_NUMBER)
                text.erase(std::remove_if(text.begin(), text.end(), [](wchar_t c) { return c < L'0' || c > L'9'; }), text.end());
            // Replacing with an empty text would delete the selection, so a paste with nothing
            // usable is skipped.
            if (!text.empty())
                Replace(hwnd, text);
        }
        return 0;
    case WM_CLEAR:
        if (!(style & ES_READONLY))
            Replace(hwnd, L"");
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        int at = PositionAt(hwnd, GET_X_LPARAM(lParam));
        // Shift keeps the old anchor, so the click extends the selection; otherwise both ends go
        // to the clicked place.
        Select(hwnd, (wParam & MK_SHIFT) ? Edit(hwnd).anchor : at, at);
        Edit(hwnd).selecting = true;
        // With the capture, moves and the button release still arrive when the pointer leaves the
        // field.
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (Edit(hwnd).selecting)
            Select(hwnd, Edit(hwnd).anchor, PositionAt(hwnd, GET_X_LPARAM(lParam)));
        return 0;
    case WM_LBUTTONUP:
        if (Edit(hwnd).selecting) {
            Edit(hwnd).selecting = false;
            // The capture may have passed to another window meanwhile, and that one must keep it.
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK: {
        std::wstring text = RawText(hwnd);
        int at = PositionAt(hwnd, GET_X_LPARAM(lParam)), lo = at, hi = at;
        // Walks outward from the clicked boundary: in "foo bar" a click at 5 selects 4 to 7. With
        // no word character on either side the selection is empty.
        while (lo > 0 && IsWordChar(text[static_cast<std::size_t>(lo - 1)]))
            --lo;
        while (hi < static_cast<int>(text.size()) && IsWordChar(text[static_cast<std::size_t>(hi)]))
            ++hi;
        Select(hwnd, lo, hi);
        return 0;
    }
    case WM_SETFOCUS:
        // The caret and the highlight depend on the focus, so gaining it needs a repaint.
        InvalidateRect(hwnd, nullptr, TRUE);
        Command(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Ends a drag in progress, so later mouse moves no longer change the selection.
        Edit(hwnd).selecting = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Command(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

void RegisterEdit() { RegisterControlClass(L"Edit", &EditProc, IDC_IBEAM); }

} // namespace platform::ui::controls
