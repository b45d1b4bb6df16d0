// Why a DTM refused what its caller asked (a value a page does not take now,
// and the operator level that would take it), left as the thread's COM
// error information: a frame without the DTM's control reads it there, as
// the control's status line shows it.
#pragma once

#include "platform/com/bstr.h"

void TellCaller(const _bstr_t& text);
