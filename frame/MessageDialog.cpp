/*
 * Shows a message as a dialog over the owner window and records which button answers it. The
 * constructor creates the window hidden, measures the text, lays out the label and buttons,
 * disables the control and only then shows the dialog. From there the window procedure turns
 * clicks and Escape into a button name in m_pressed, which the caller polls; Press sets the same
 * field without a window message. Nothing here closes the dialog on an answer: the window lives
 * until the destructor, which gives input and focus back.
 */
#include "frame/MessageDialog.h"

#include "frame/FrameError.h"

#include "platform/ui/wingdi.h"

#include <algorithm>

namespace frame {

namespace {

constexpr int kWidth = 420;
constexpr int kMargin = 14;
constexpr int kTitleHeight = 24;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;
constexpr int kGap = 8;
// Button i gets the id 100 + i, which the procedure turns back into an index; the label's 99 and
// the dialog manager's IDCANCEL (2) lie below that range.
constexpr int kFirstButtonId = 100;
constexpr int kTextId = 99;

// A stock font belongs to the system, so nobody here deletes it. Measuring and drawing must both
// use it, or the measured height would not fit the label.
HFONT Font() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The message's lines, each its own paragraph.
std::wstring Paragraphs(const DialogScript::Message& message)
{
    std::wstring text;
    // The break goes in only once there is text, so blank lines at the start vanish, while "a",
    // "", "b" keeps its blank line in the middle.
    for (const auto& line : message.lines)
        text += (text.empty() ? L"" : L"\n") + line;
    return text;
}

} // namespace

std::wstring MessageDialog::Caption(const std::wstring& button)
{
    static const struct {
        const wchar_t* button;
        const wchar_t* caption;
    } kCaptions[] = {{L"buttonOk", L"OK"},   {L"buttonCancel", L"Cancel"}, {L"buttonYes", L"Yes"},      {L"buttonNo", L"No"},
                     {L"buttonAbort", L"Abort"}, {L"buttonRetry", L"Retry"},   {L"buttonIgnore", L"Ignore"}};
    for (const auto& c : kCaptions)
        if (button == c.button)
            return c.caption;
    // A name outside the table becomes its own caption, so the button is still labelled.
    return button;
}

std::wstring MessageDialog::EscapeButton(const std::vector<std::wstring>& buttons)
{
    // The order of this list decides, not that of the set: yes, no and cancel together give
    // buttonCancel.
    for (const wchar_t* button : {L"buttonCancel", L"buttonNo"})
        if (std::find(buttons.begin(), buttons.end(), button) != buttons.end())
            return button;
    // OK counts only as the sole button; beside others it would be a choice, which Escape must not
    // make.
    return buttons == std::vector<std::wstring>{L"buttonOk"} ? buttons.front() : std::wstring();
}

MessageDialog::MessageDialog(HWND owner, HWND control, const DialogScript::Message& message)
    : m_title(message.title), m_buttons(message.buttons), m_control(control)
{
    // A frame of the dialog manager, sized in pixels below.
    DLGTEMPLATEW frame;
    // Without WS_VISIBLE the window stays hidden until it has its children and its final place.
    frame.style = WS_POPUP;
    frame.cx = static_cast<short>(kWidth * 4 / 6);
    frame.cy = 40;
    frame.title = message.title;
    // WM_INITDIALOG arrives inside this call and stores the object in the window, so the procedure
    // can already reach it when the children are created.
    m_window = CreateDialogIndirectParamW(nullptr, &frame, owner, &Procedure, reinterpret_cast<LPARAM>(this));
    if (!m_window)
        throw FrameError(L"the dialog \"" + message.title + L"\" cannot be shown");
    SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);

    // The text wraps at the dialog's width; the buttons sit below it, on
    // the right, in the order of the button set.
    const std::wstring text = Paragraphs(message);
    const int textWidth = kWidth - 2 * kMargin;
    // DT_CALCRECT draws nothing; it extends the bottom of this rectangle to the height of the
    // wrapped text.
    RECT measured{0, 0, textWidth, 0};
    if (HDC dc = GetDC(m_window)) {
        SelectObject(dc, Font());
        DrawTextW(dc, text.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        ReleaseDC(m_window, dc);
    }
    // An empty text, or no device context to measure with, still gets a label 16 pixels high.
    const int textHeight = std::max<int>(measured.bottom - measured.top, 16);
    int y = kTitleHeight + kMargin;
    HWND label = CreateWindowExW(0, L"Static", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kMargin, y, textWidth, textHeight,
                                 m_window, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kTextId)), nullptr, nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    y += textHeight + kMargin;
    // Two buttons start at 420 - 14 - 2 * 92 + 8 = 230: they span 230 to 314 and 322 to 406, which
    // leaves the margin of 14 on the right.
    int x = kWidth - kMargin - static_cast<int>(m_buttons.size()) * (kButtonWidth + kGap) + kGap;
    HWND focus = nullptr;
    // The default the message names, else (none named, or one the set does
    // not offer) the first button: the keys always have a button to press.
    const bool named = std::find(m_buttons.begin(), m_buttons.end(), message.defaultButton) != m_buttons.end();
    for (std::size_t i = 0; i < m_buttons.size(); ++i, x += kButtonWidth + kGap) {
        const bool isDefault = named ? m_buttons[i] == message.defaultButton : i == 0;
        HWND button = CreateWindowExW(0, L"Button", Caption(m_buttons[i]).c_str(),
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), x, y, kButtonWidth,
                                      kButtonHeight, m_window,
                                      reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kFirstButtonId + static_cast<int>(i))), nullptr,
                                      nullptr);
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
        if (isDefault) {
            focus = button;
            // Tells the dialog manager which button Enter presses when the focus is on no button.
            SendMessageW(m_window, DM_SETDEFID, static_cast<WPARAM>(kFirstButtonId + static_cast<int>(i)), 0);
        }
    }
    const int height = y + kButtonHeight + kMargin;

    // Over the middle of the control's window, which takes no input
    // meanwhile.
    RECT area{};
    GetWindowRect(owner, &area);
    // Remembered before the control is disabled and the focus moves to a button, since the
    // destructor gives it back.
    m_focus = GetFocus();
    if (m_control) {
        // The earlier state is kept so that a control already disabled before the dialog is not
        // enabled by its end.
        m_controlWasEnabled = IsWindowEnabled(m_control) != FALSE;
        EnableWindow(m_control, FALSE);
    }
    SetWindowPos(m_window, HWND_TOP, area.left + (area.right - area.left - kWidth) / 2, area.top + (area.bottom - area.top - height) / 2,
                 kWidth, height, SWP_SHOWWINDOW);
    if (focus)
        SetFocus(focus);
}

MessageDialog::~MessageDialog()
{
    // The window may already be gone, as an owned window is destroyed with its owner. Clearing the
    // pointer first keeps messages sent during DestroyWindow away from an object that is being
    // destroyed.
    if (IsWindow(m_window)) {
        SetWindowLongPtrW(m_window, DWLP_USER, 0);
        DestroyWindow(m_window);
    }
    // This has to come before the focus is restored: a window that is still disabled would fail
    // the check below.
    if (m_control && IsWindow(m_control) && m_controlWasEnabled)
        EnableWindow(m_control, TRUE);
    // The keys go where they went before.
    if (m_focus && IsWindow(m_focus) && IsWindowEnabled(m_focus))
        SetFocus(m_focus);
}

bool MessageDialog::Press(const std::wstring& button)
{
    // An unknown name leaves an earlier answer as it was.
    if (std::find(m_buttons.begin(), m_buttons.end(), button) == m_buttons.end())
        return false;
    m_pressed = button;
    return true;
}

void MessageDialog::Paint()
{
    PAINTSTRUCT paint{};
    // BeginPaint also validates the window; without it WM_PAINT would keep coming.
    HDC dc = BeginPaint(m_window, &paint);
    RECT client{};
    GetClientRect(m_window, &client);
    // A title band and a frame around it all, as a window's caption.
    RECT band{client.left, client.top, client.right, client.top + kTitleHeight};
    FillRect(dc, &band, GetSysColorBrush(COLOR_ACTIVECAPTION));
    SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    RECT title{band.left + kMargin, band.top, band.right - kMargin, band.bottom};
    DrawTextW(dc, m_title.c_str(), -1, &title, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    HBRUSH edge = GetSysColorBrush(COLOR_WINDOWFRAME);
    // Four strips one pixel wide: top, bottom, left and right.
    for (const RECT& line : {RECT{client.left, client.top, client.right, client.top + 1}, RECT{client.left, client.bottom - 1, client.right, client.bottom},
                             RECT{client.left, client.top, client.left + 1, client.bottom}, RECT{client.right - 1, client.top, client.right, client.bottom}})
        FillRect(dc, &line, edge);
    EndPaint(m_window, &paint);
}

INT_PTR CALLBACK MessageDialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        // FALSE keeps the dialog manager from choosing a focus; the constructor sets it once the
        // buttons exist.
        return FALSE;
    }
    // Null before WM_INITDIALOG and again once the destructor has cleared it; such messages get
    // the default handling.
    auto* self = reinterpret_cast<MessageDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (!self)
        return FALSE;
    switch (message) {
    case WM_COMMAND: {
        // BN_CLICKED is 0, so the IDCANCEL command of the Escape key, whose high word is 0 too,
        // passes this test.
        if (HIWORD(wParam) != BN_CLICKED)
            return TRUE;
        // Escape (and a close) come as IDCANCEL.
        const int index = LOWORD(wParam) - kFirstButtonId;
        // IDCANCEL would give the index -98, so it is tested apart. A set without a button for
        // Escape yields an empty name, and the caller goes on waiting.
        if (LOWORD(wParam) == IDCANCEL)
            self->m_pressed = EscapeButton(self->m_buttons);
        else if (index >= 0 && index < static_cast<int>(self->m_buttons.size()))
            self->m_pressed = self->m_buttons[static_cast<std::size_t>(index)];
        return TRUE;
    }
    case WM_PAINT:
        self->Paint();
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace frame
