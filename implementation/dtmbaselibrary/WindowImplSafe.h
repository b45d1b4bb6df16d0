// A hidden window of the platform's window framework without styles, whose
// object may delete itself when the window is gone: the framework clears
// the object's handle once WM_NCDESTROY has been handled and runs
// OnFinalMessage only after the outermost handler on this window has
// returned, also when the window was destroyed from inside a handler.
#pragma once

#include "platform/kernel/atlwin.h"

template <class T>
class CWindowImplSafe : public CWindowImpl<T, CWindow, CNullTraits> {};
