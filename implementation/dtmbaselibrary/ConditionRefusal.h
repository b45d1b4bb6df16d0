// The one error of a call that the state machine or the FDT version extender
// refuses: CBaseException 525 with the text "<condition> [State:<state>]".
#pragma once

#include "platform/com/bstr.h"

[[noreturn]] void ThrowConditionRefusal(const _bstr_t& location, const _bstr_t& conditionName, LONG state);
