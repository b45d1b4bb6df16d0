// The pages' edits learn from this whether the user confirmed the value with
// Return: such an edit moves the control's focus on to the apply button.
#pragma once

#include "platform/ui/winuser.h"

// Whether Return was pressed since the last look; the look forgets the
// press, so one press moves the focus once.
inline bool ReturnPressedSinceLastLook() { return (GetAsyncKeyState(VK_RETURN) & 1) != 0; }
