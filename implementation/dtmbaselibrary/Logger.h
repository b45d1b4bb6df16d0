// The process-wide logger interface that every log site calls.
//
// Levels: 1 error, 2 warning, 3 info, 4 trace, 5 library trace. Channels: 0
// default (threshold logLevel), 1 direct (header lines; always written),
// 2 communication (threshold logLevelCommunication). An entry is written
// when its channel's threshold is at least its level. Until Configure has
// succeeded every write is dropped.
//
// Secrets never reach a log: every written entry passes through Redact,
// which masks each registered sensitive value wherever it occurs and the
// value that follows a sensitive marker name ("password" and what callers
// register). Code that handles a password, service code or the value of a
// login register registers it with AddSensitiveValue before anything can
// log it.
#pragma once

#include "platform/base/modules.h"
#include "platform/com/bstr.h"

class CLogger {
public:
    // Channel 1 at level 3 with empty name, location and details; false
    // when not configured.
    virtual bool WriteRaw(const _bstr_t& text) = 0;
    // True when the entry went to the log file or to the debug output.
    virtual bool Write(int channel, int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message,
                       const _bstr_t& details) = 0;
    // Write on channel 0: the call that log sites make. Name: the DTM's tag
    // or empty; location: FormatLocation(...).
    virtual bool Log(int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message, const _bstr_t& details) = 0;
    // Effective once: later calls return true and read nothing.
    virtual bool Configure(const _bstr_t& configuration) = 0;
    // Whether an entry of the channel and level would be written now: a
    // caller with costly entries asks before it builds one. Yes unless the
    // logger knows better.
    virtual bool Wants(int channel, int level);
    virtual ~CLogger();

    // The module's logger; it exists from module load to unload.
    static CLogger* GetInstance();
    // Puts another logger in place of the module's (null restores it) and
    // returns the previous one: a seam for tests that watch what is logged.
    static CLogger* ReplaceInstance(CLogger* logger);

    // The log file of a module: "<module name>.log" in the module's folder.
    // Each module has a ring of its own: the modules share one folder here,
    // and two loggers rotating one ring would empty each other's files.
    static _bstr_t DefaultLogFile(HMODULE module);
    // The configuration a DTM module starts its logger with: the file
    // (full path), every level up to library trace, CSV lines, and a ring of
    // kDefaultLogFiles files of at most kDefaultLogFileBytes each.
    static _bstr_t BuildDefaultConfiguration(const _bstr_t& logFile);
    static constexpr unsigned long kDefaultLogFileBytes = 1024ul * 1024ul;
    static constexpr unsigned long kDefaultLogFiles = 5;
    // The configuration of the one log file that the DTM modules of a
    // folder share ("log.txt"): every level up to library trace, no ring
    // (one module rotating a shared file would empty the other's entries).
    static _bstr_t BuildSharedConfiguration(const _bstr_t& logFile);

    // Masked as "***" in every entry from now on (empty texts are ignored).
    static void AddSensitiveValue(const _bstr_t& value);
    // A name (compared ignoring case) whose value is masked where it is
    // followed by "=" or ":" (an optional quote around the value), or where
    // it is an element's name (<name>value</...>).
    static void AddSensitiveMarker(const _bstr_t& name);
    // The text with every sensitive value masked.
    static _bstr_t Redact(const _bstr_t& text);

private:
    static _bstr_t BuildConfiguration(const _bstr_t& logFile, bool ring);
};
