// The message loop of a modeless dialog: the queued messages run as
// PumpMessages runs them, but the dialog's own (its and its children's) go
// through IsDialogMessageW first, so its keys work its controls: Enter
// presses the focused or default button, Escape IDCANCEL, Tab and the
// arrows move the focus.
#pragma once

#include "platform/ui/winuser.h"

namespace platform::ui {

// Runs the calling thread's queued messages until none is left; returns
// how many ran. A null or gone dialog: as PumpMessages.
ZEL_PLATFORM_API int PumpDialogMessages(HWND dialog);

} // namespace platform::ui
