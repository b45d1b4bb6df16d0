// The process-wide logger interface that every log site calls.
//
// Interim form: the ring-buffer logger with its configuration and log files
// replaces Logger.cpp; until then entries go to the standard error output as
// one line each, and tests may put their own logger in place.
#pragma once

#include "platform/com/bstr.h"

// Levels: 1 error, 2 warning, 3 info, 4 trace, 5 library trace.
class CLogger {
public:
    // Header lines (channel 1, level 3).
    virtual bool WriteRaw(const _bstr_t& text) = 0;
    virtual bool Write(int channel, int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message,
                       const _bstr_t& details) = 0;
    // Write on channel 0: the call that log sites make.
    virtual bool Log(int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message, const _bstr_t& details) = 0;
    virtual bool Configure(const _bstr_t& configuration) = 0;
    virtual ~CLogger();

    static CLogger* GetInstance();
    // Puts another logger in place (null restores the default); returns the
    // previous one. For tests of the interim logger only.
    static CLogger* ReplaceInstance(CLogger* logger);
};
