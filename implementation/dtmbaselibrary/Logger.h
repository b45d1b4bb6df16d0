// The process-wide logger interface that every log site calls.
//
// Levels: 1 error, 2 warning, 3 info, 4 trace, 5 library trace. Channels: 0
// default (threshold logLevel), 1 direct (header lines; always written),
// 2 communication (threshold logLevelCommunication). An entry is written
// when its channel's threshold is at least its level. Until Configure has
// succeeded every write is dropped.
//
// Secrets never reach a log, and the logger does not look for them in what
// it is given: the code that writes a document or a frame holding one masks
// it in place first (the login registers of Modbus documents:
// LoginRegisterMask; the frame trace: FrameTrace), and passwords typed into
// a page are not logged at all.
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

    // The log file of a module: "<module name>.log" in the system's log
    // folder (C:\Talvoren\Logs, below $ZELDTM_ROOT), never beside the
    // binaries, which several users and instances share. Each module has a
    // ring of its own: two loggers rotating one ring would empty each
    // other's files.
    static _bstr_t DefaultLogFile(HMODULE module);
    static const wchar_t* const kLogFolder;
    // The configuration a DTM module starts its logger with: the file
    // (full path), every level up to library trace, CSV lines, and a ring of
    // `files` files of at most `maxBytes` each.
    static _bstr_t BuildDefaultConfiguration(const _bstr_t& logFile, unsigned long maxBytes = kDefaultLogFileBytes,
                                             unsigned long files = kDefaultLogFiles);
    static constexpr unsigned long kDefaultLogFileBytes = 1024ul * 1024ul;
    static constexpr unsigned long kDefaultLogFiles = 5;
    // Configures the module's logger with its default file and
    // configuration, the log folder made first; false when the logger could
    // not be configured.
    static bool ConfigureModule(HMODULE module);
};
