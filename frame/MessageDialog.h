// A DTM's message to the person in the live window (fdtframe gui): a dialog
// over the control, owned by the control's top-level window so it is drawn
// into the same picture, with the message's title, its text and the
// buttons its button set offers (the default button focused). While it is
// up the control takes no input. Made and used on the frame's thread; the
// caller runs the loop until Pressed() answers, with the dialog's messages
// through IsDialogMessageW (platform::ui::PumpDialogMessages(Window())), so the
// keys work it as a message box: Enter presses the focused button, Tab
// moves between the buttons, Escape presses the one that backs out.
#pragma once

#include "frame/DialogScript.h"

#include "platform/ui/winuser.h"

#include <string>
#include <vector>

namespace frame {

class MessageDialog {
public:
    // `owner` is the control host's top-level window, `control` the
    // window that takes no input meanwhile (may be null).
    MessageDialog(HWND owner, HWND control, const DialogScript::Message& message);
    // The dialog goes and the control takes input again.
    ~MessageDialog();
    MessageDialog(const MessageDialog&) = delete;
    MessageDialog& operator=(const MessageDialog&) = delete;

    HWND Window() const { return m_window; }
    // The FDT name of the button pressed; empty while none was.
    const std::wstring& Pressed() const { return m_pressed; }
    // Presses a button as a click does (true when the dialog has it).
    bool Press(const std::wstring& button);

    // The caption of an FDT button ("OK" for "buttonOk").
    static std::wstring Caption(const std::wstring& button);
    // The button Escape presses: Cancel, else No, else the OK of a dialog
    // that only tells; empty when the set has none of them (Abort, Retry,
    // Ignore: the person chooses).
    static std::wstring EscapeButton(const std::vector<std::wstring>& buttons);

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();

    std::wstring m_title;
    std::vector<std::wstring> m_buttons;
    std::wstring m_pressed;
    HWND m_window = nullptr;
    HWND m_control = nullptr;
    HWND m_focus = nullptr;
    bool m_controlWasEnabled = false;
};

} // namespace frame
