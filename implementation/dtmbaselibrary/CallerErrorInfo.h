// Why a call was refused, for the caller on this thread: the thread's COM
// error information with the text as its description. A frame that works
// the pages without their control's status line reads it there.
#pragma once

#include "platform/com/bstr.h"

void SetCallerErrorInfo(const _bstr_t& text);
