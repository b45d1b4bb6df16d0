// Asks the user through the frame: builds an FDT user message, hands it to
// the frame's dialog service and turns the answer into a button code.
// Callers make one on the stack for each message.
#pragma once

#include "platform/com/bstr.h"

class IContainerServices;

class CUserDialog {
public:
    // Result codes: 0 no button, then one more than the default-button code
    // of each button (Abort 1, Retry 2, Ignore 3, Ok 4, Cancel 5, Yes 6, No 7).
    static constexpr LONG kResultNoButton = 0;
    static constexpr LONG kResultOk = 4;
    static constexpr LONG kResultYes = 6;
    static constexpr LONG kResultNo = 7;

    explicit CUserDialog(IContainerServices* containerServices) : m_containerServices(containerServices) {}
    virtual ~CUserDialog() = default;

    // messageType: 0 exclamation, 2 question, 3 stop, else information.
    // buttons: 0 abort/retry/ignore, 2 ok/cancel, 3 retry/cancel, 4 yes/no,
    // 5 yes/no/cancel, else ok. defaultButton: 0 abort .. 6 no. Never throws:
    // a failure is logged and answers 0.
    LONG ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text, LONG buttons, LONG defaultButton);
    // A notice with the single OK button; the answer is not read. Failures
    // reach the caller.
    void ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text);

private:
    // Fills the template, validates the request and asks the frame.
    _bstr_t Ask(const wchar_t* requestTemplate, LONG messageType, const _bstr_t& title, const _bstr_t& text, const LONG* buttons,
                const LONG* defaultButton);

    IContainerServices* m_containerServices;
};
