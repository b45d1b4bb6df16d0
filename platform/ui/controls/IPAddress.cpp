// "SysIPAddress32": four edit fields for the parts of an IPv4 address,
// digits only, each 0 to 255 (a larger number becomes the field's upper
// bound when the field is left). '.' (or a space) moves on to the next
// field, a third digit too; Backspace in an empty field goes back. A field
// can be blank; a blank field reads as 0. The fields' focus and change
// notifications reach the control's parent as its own.
#include "platform/ui/controls/ControlKit.h"

namespace platform::ui::controls {

namespace {

// The count is tied to the 32-bit packing in Packed, eight bits per field, and to the three dots
// that Layout reserves with a literal 3.
constexpr int kFields = 4;

// The handles are null until WM_CREATE has made the fields. The bounds are inclusive and are
// applied by Settle; IPM_SETADDRESS writes its values without looking at them.
struct AddressState : WindowExtension {
    HWND fields[kFields] = {};
    BYTE low[kFields] = {0, 0, 0, 0};
    BYTE high[kFields] = {255, 255, 255, 255};
};

AddressState& Address(HWND hwnd) { return StateOf<AddressState>(hwnd); }

// Looks up the window procedure of the Edit class once, on the first call, and keeps it. FieldProc
// replaces that procedure in the fields, so this is how the replaced one is still reached. The
// Edit class has to be registered before the first call, because the result is never looked up
// again.
WNDPROC EditProcOf()
{
    static WNDPROC proc = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        GetClassInfoExW(nullptr, L"Edit", &wc);
        return wc.lpfnWndProc;
    }();
    return proc;
}

// Gives -1 for a window that is not recorded in the state, which FieldProc takes as "behave like a
// plain edit".
int FieldIndex(HWND control, HWND field)
{
    for (int i = 0; i < kFields; ++i)
        if (Address(control).fields[i] == field)
            return i;
    return -1;
}

// -1 for a blank field.
int FieldValue(HWND field)
{
    std::wstring text = TextOf(field);
    if (text.empty())
        return -1;
    int value = 0;
    // The cap keeps a long digit string from overflowing int, yet stays far above 255, so clamping
    // to a bound still gives the same result. "192" goes through 1, 19 and 192.
    for (wchar_t c : text)
        value = std::min(value * 10 + (c - L'0'), 9999);
    return value;
}

// An index outside the fields is ignored, so callers may pass index + 1 from the last field: a '.'
// there asks for field 4 and nothing moves. Going forward selects the whole text, so that typing
// replaces it; atEnd puts the caret after the last digit instead, for steps backwards.
void FocusField(HWND control, int index, bool atEnd = false)
{
    if (index < 0 || index >= kFields)
        return;
    HWND field = Address(control).fields[index];
    // The field losing the focus gets WM_KILLFOCUS during this call, so Settle has already run on
    // it before the new selection is set.
    SetFocus(field);
    if (atEnd) {
        int n = GetWindowTextLengthW(field);
        SendMessageW(field, EM_SETSEL, static_cast<WPARAM>(n), n);
    } else
        SendMessageW(field, EM_SETSEL, 0, -1);
}

// Keeps a field inside its range; tells the parent of a change.
void Settle(HWND control, int index)
{
    HWND field = Address(control).fields[index];
    int value = FieldValue(field);
    // A blank field stays blank and sends no IPN_FIELDCHANGED.
    if (value < 0)
        return;
    // With the default bounds 300 becomes 255; with a range of 10 to 20, a 5 becomes 10.
    int bounded = std::clamp(value, static_cast<int>(Address(control).low[index]), static_cast<int>(Address(control).high[index]));
    // The text is compared as well as the number, so that leading zeros go: "007" reads as 7 and
    // is rewritten as "7".
    if (bounded != value || TextOf(field) != std::to_wstring(value))
        CallWindowProcW(EditProcOf(), field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(std::to_wstring(bounded).c_str()));
    // Sent whenever a non-blank field is left, even if its text stayed the same. iValue is the
    // number after bounding.
    NMIPADDRESS nm{};
    nm.iField = index;
    nm.iValue = bounded;
    Notify(control, nm.hdr, IPN_FIELDCHANGED);
}

// Stands in front of the Edit procedure in the four fields. It steps in for typed characters, the
// arrow keys at the ends of the text and the loss of focus, and passes the rest on.
LRESULT CALLBACK FieldProc(HWND field, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND control = GetParent(field);
    int index = FieldIndex(control, field);
    if (index < 0)
        return CallWindowProcW(EditProcOf(), field, msg, wParam, lParam);
    if (msg != WM_CHAR && msg != WM_KEYDOWN && msg != WM_KILLFOCUS)
        return CallWindowProcW(EditProcOf(), field, msg, wParam, lParam);
    // Selection and length are read before the key takes effect, so the decisions below rest on
    // the state the user saw when pressing it.
    DWORD start = 0, end = 0;
    CallWindowProcW(EditProcOf(), field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    int length = static_cast<int>(CallWindowProcW(EditProcOf(), field, WM_GETTEXTLENGTH, 0, 0));
    switch (msg) {
    case WM_CHAR: {
        auto ch = static_cast<wchar_t>(wParam);
        if (ch == L'.' || ch == L' ') {
            // The dot is swallowed in a blank field or while text is selected. That makes
            // "192.168" work: the third digit has already moved on, and the '.' then arrives in a
            // field that is blank or fully selected, so it does not skip that field.
            if (length > 0 && start == end)
                FocusField(control, index + 1);
            return 0;
        }
        // The test is for a caret at the very start with nothing selected, so it also holds in a
        // filled field. The step back deletes nothing in the previous field.
        if (ch == 8 && start == 0 && end == 0 && index > 0) {
            FocusField(control, index - 1, true);
            return 0;
        }
        if (ch >= L'0' && ch <= L'9') {
            // The edit has to insert the digit first, since the test below looks at the resulting
            // length and caret.
            CallWindowProcW(EditProcOf(), field, msg, wParam, lParam);
            DWORD caret = 0;
            CallWindowProcW(EditProcOf(), field, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
            // The caret must be behind the third digit as well. Typing 9 between the digits of
            // "12" gives "192" with the caret at 2, and the focus stays for further editing.
            if (CallWindowProcW(EditProcOf(), field, WM_GETTEXTLENGTH, 0, 0) == 3 && caret == 3 && index + 1 < kFields)
                FocusField(control, index + 1);
            return 0;
        }
        if (ch < 0x20)
            return CallWindowProcW(EditProcOf(), field, msg, wParam, lParam); // Backspace, clipboard keys
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_LEFT && start == 0 && end == 0 && index > 0) {
            FocusField(control, index - 1, true);
            return 0;
        }
        if (wParam == VK_RIGHT && static_cast<int>(end) == length && start == end && index + 1 < kFields) {
            FocusField(control, index + 1);
            // FocusField has just selected the whole text; this collapses the selection to a caret
            // before the first digit, so the arrow key moves as if through one continuous text.
            SendMessageW(Address(control).fields[index + 1], EM_SETSEL, 0, 0);
            return 0;
        }
        break;
    case WM_KILLFOCUS:
        // The text is settled before the edit handles the message, and the break lets the edit
        // still see its loss of focus.
        Settle(control, index);
        break;
    default:
        break;
    }
    return CallWindowProcW(EditProcOf(), field, msg, wParam, lParam);
}

void Layout(HWND hwnd)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    // Paint computes the gap for a dot with the same formula; change both together or the dots no
    // longer fit between the fields.
    int dot = Measure(hwnd, L".").cx + 2;
    // With a client width of 200 and a dot of 5, each field gets (200 - 15) / 4 = 46 pixels and
    // they start at 0, 51, 102 and 153. The remainder stays free at the right, and a very narrow
    // window gives width 0 rather than a negative one.
    int width = std::max(0, (static_cast<int>(client.right) - 3 * dot) / kFields);
    for (int i = 0; i < kFields; ++i)
        if (HWND f = Address(hwnd).fields[i])
            MoveWindow(f, i * (width + dot), 0, width, client.bottom, TRUE);
}

// Builds the address with the first field in the top byte and counts the non-blank fields, which
// lets callers tell a blank control from 0.0.0.0.
DWORD Packed(HWND hwnd, int* filled)
{
    DWORD value = 0;
    int count = 0;
    for (int i = 0; i < kFields; ++i) {
        int v = FieldValue(Address(hwnd).fields[i]);
        if (v >= 0)
            ++count;
        value = (value << 8) | static_cast<DWORD>(std::clamp(v, 0, 255));
    }
    if (filled)
        *filled = count;
    return value;
}

// Writes the text as given: the field's range is not applied and no IPN_FIELDCHANGED is sent from
// here.
void SetField(HWND hwnd, int i, const std::wstring& text)
{
    CallWindowProcW(EditProcOf(), Address(hwnd).fields[i], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void Paint(HWND hwnd)
{
    ControlPaint p(hwnd, IsWindowEnabled(hwnd) ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    FillRect(p.hdc, &p.client, p.brush);
    for (int i = 0; i + 1 < kFields; ++i) {
        RECT r{};
        HWND f = Address(hwnd).fields[i];
        if (!f)
            continue;
        GetWindowRect(f, &r);
        // GetWindowRect answers in screen coordinates; the rectangle is mapped as two points into
        // the control's client area, where the dot is drawn.
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        RECT dot{r.right, 0, r.right + Measure(hwnd, L".").cx + 2, p.client.bottom};
        DrawTextW(p.hdc, L".", 1, &dot, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

LRESULT CALLBACK AddressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        for (int i = 0; i < kFields; ++i) {
            // Created with no size; Layout places the fields once all four exist.
            HWND f = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_CENTER | ES_NUMBER, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
            SendMessageW(f, EM_LIMITTEXT, 3, 0);
            // The replaced procedure need not be saved per field, because EditProcOf supplies it.
            SetWindowLongPtrW(f, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FieldProc));
            Address(hwnd).fields[i] = f;
        }
        Layout(hwnd);
        return 0;
    case WM_SIZE:
        Layout(hwnd);
        return 0;
    case WM_SETFONT:
        for (HWND f : Address(hwnd).fields)
            SendMessageW(f, WM_SETFONT, wParam, lParam);
        DefWindowProcW(hwnd, msg, wParam, lParam);
        // The dot is measured again after the font change, and the fields move to match.
        Layout(hwnd);
        return 0;
    case WM_ENABLE:
        for (HWND f : Address(hwnd).fields)
            EnableWindow(f, wParam ? TRUE : FALSE);
        // Paint picks its colours by the enabled state, so the control has to be redrawn along
        // with its fields.
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
        // The control does not keep the focus itself but hands it to the first field.
        FocusField(hwnd, 0);
        return 0;
    case WM_LBUTTONDOWN:
        FocusField(hwnd, 0);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_ERASEBKGND:
        return 1;
    case WM_COMMAND: {
        // The fields' notifications go on as the control's own.
        WORD code = HIWORD(wParam);
        if (code == EN_SETFOCUS || code == EN_KILLFOCUS || code == EN_CHANGE)
            Command(hwnd, code);
        return 0;
    }
    case IPM_SETADDRESS: {
        auto value = static_cast<DWORD>(lParam);
        // The shift runs 24, 16, 8, 0, so the top byte lands in the first field, the reverse of
        // Packed.
        for (int i = 0; i < kFields; ++i)
            SetField(hwnd, i, std::to_wstring((value >> (8 * (kFields - 1 - i))) & 0xFF));
        return TRUE;
    }
    case IPM_GETADDRESS: {
        int filled = 0;
        DWORD value = Packed(hwnd, &filled);
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = value;
        // The answer is the number of non-blank fields, 0 to 4; the address goes out through
        // lParam, which may be null.
        return filled;
    }
    case IPM_CLEARADDRESS:
        for (int i = 0; i < kFields; ++i)
            SetField(hwnd, i, L"");
        return 0;
    case IPM_ISBLANK: {
        int filled = 0;
        Packed(hwnd, &filled);
        return filled == 0;
    }
    case IPM_SETFOCUS:
        // An index past the last field falls back to the first one.
        FocusField(hwnd, static_cast<int>(wParam) < kFields ? static_cast<int>(wParam) : 0);
        return 0;
    case IPM_SETRANGE: {
        auto i = static_cast<int>(wParam);
        if (i < 0 || i >= kFields)
            return FALSE;
        // The low byte is the lower bound and the high byte the upper: 0x140A sets 10 to 20. Text
        // already in the field is not checked until the field is next left.
        Address(hwnd).low[i] = LOBYTE(LOWORD(static_cast<DWORD_PTR>(lParam)));
        Address(hwnd).high[i] = HIBYTE(LOWORD(static_cast<DWORD_PTR>(lParam)));
        return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        std::wstring text;
        // Blank fields contribute no digits but keep their dots: a blank control reads as "..."
        // and one with only the second field blank as, say, "10..0.1".
        for (int i = 0; i < kFields; ++i)
            text += (i ? L"." : L"") + TextOf(Address(hwnd).fields[i]);
        return AnswerText(msg, wParam, lParam, text);
    }
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

void RegisterIPAddress() { RegisterControlClass(WC_IPADDRESSW, &AddressProc, IDC_IBEAM); }

} // namespace platform::ui::controls
