// The six handlers of the DTM base in one place: called inside a catch
// block, writes the one level-1 entry that the caught exception's kind asks
// for, in the fixed order CBaseException, COM error, thrown BSTR text,
// standard exception, IBaseExceptionAdapter, anything else.
#pragma once

#include "platform/com/bstr.h"

// name: the logger name (the DTM's tag, or empty). handlerLocation: where
// the handler is, for the kinds that carry no location of their own.
void LogCaughtException(const _bstr_t& name, const _bstr_t& handlerLocation);
