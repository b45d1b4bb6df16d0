// The measurement trace: samples the connected sensor periodically while a
// trace runs, shows the channel values on the continuous-measurement page
// and, while recording, appends one tab-separated line per sample to a
// trace file.
//
// States: "runTrace" (periodic samples, no file), "recordTrace" (periodic
// samples into a trace file), "stopTrace" (no timer, no file). The timer
// only queues a sample command on the core when its queue is empty; the
// samples run on the command worker.
//
// One lock guards settings, file, sample and login. Every operation takes
// it, StopTrace included, so a state change never overlaps a running
// sample. The timer is deleted with a waiting delete: once StopTrace or the
// destructor returns, no tick runs and no line reaches the file.
#pragma once

#include "CriticalSection.h"
#include "FileHandler.h"
#include "IDeviceCore.h"
#include "SensorIdentity.h"

#include <string>
#include "SensorSample.h"
#include "Timer.h"
#include "TraceSettings.h"

class ModbusHandler;

class DataLogger {
public:
    static const wchar_t* const kRunTrace;
    static const wchar_t* const kRecordTrace;
    static const wchar_t* const kStopTrace;
    // The device DTM's version as the trace file's title names it.
    static const wchar_t* const kDtmVersion;

    explicit DataLogger(IDeviceCore* core);
    ~DataLogger();
    DataLogger(const DataLogger&) = delete;
    DataLogger& operator=(const DataLogger&) = delete;

    TraceSettings GetTraceSettings();
    // Stores the settings and switches to their state. For "runTrace" and
    // "recordTrace" the interval must be whole seconds from 1 to 4294967
    // (the period in milliseconds fits 32 bits): anything else raises the
    // conversion's "Input is empty", "Input format is not valid" or "Value
    // is out of range" before anything changes. False as
    // SetDataLoggerState says, `failure` then holding why.
    bool SetTraceSettings(TraceSettings settings, _bstr_t* failure = nullptr);
    // Switches timer and file to the state (the state itself is not
    // stored); false for a text that names no state (compared exactly) and
    // when a trace file cannot be created or its title lines written
    // (reported as status text 60 and failure notice, and in `failure`). A
    // recording that a state change ends, and whose last lines cannot be
    // completed, is reported the same way; the change is made.
    bool SetDataLoggerState(const _bstr_t& state, _bstr_t* failure = nullptr);
    // Ends any trace and forgets the operator login. Waits for a sample
    // that is running.
    void StopTrace();
    // Takes one sample and returns a copy of it; `read` (when given) tells
    // whether the sample went through (ReadSensor's outcome).
    SensorSample GetSample(bool* read = nullptr);
    // One sample: fills the sample, shows it (14), writes its line while
    // recording, ends with the status text (60). True when nothing failed.
    // A line that cannot be written ends the recording (the state is
    // "runTrace" then): its file keeps the samples written whole, or goes
    // when it holds none, and the failure is reported as status text and
    // failure notice.
    bool ReadSensor();

    // After a successful operator login: the level and password the next
    // trace sample logs in with again. The password stays in memory only,
    // is masked in every log, and is forgotten when the trace stops or the
    // DTM goes offline. It is sent again only to the sensor identified now
    // (type, identification number, part and serial number): once another
    // sensor answers, the login is forgotten.
    void SetLastLogin(const _bstr_t& operatorLevel, const _bstr_t& password);
    // The re-login of a trace's first sample: writes the last login to the
    // sensor (nothing without a password), verifies the sensor and asks the
    // control to fetch the navigation tree again.
    void SetLastOperatorLevel();
    // The present channels' values as view data (14).
    bool SendViewData();
    // The next sample reads the channel names and units again and, while
    // recording, writes them as a new header before its line (after a unit
    // change that the user agreed to during a recording).
    void RequestNewHeader();

    // For the pages and tests: whether the timer is armed and a trace file
    // open, and the file's path.
    bool IsTimerArmed() const { return m_timer.IsArmed(); }
    bool IsFileOpen();
    _bstr_t GetTraceFilePath();
    // What the last recording a state change ended kept ("The recording has
    // ended: 3 samples kept in C:\..."), once; empty when none ended since.
    _bstr_t TakeEndOfRecording();

private:
    // The sampling period of the interval text in milliseconds.
    static DWORD IntervalMilliseconds(const _bstr_t& interval);
    void ArmTimer(DWORD period);
    void ForgetLogin();
    bool OpenTraceFile(ModbusHandler& modbus, _bstr_t* failure);
    // Ends the recording's file as a state change ends it: closed whole and
    // said in TakeEndOfRecording, or its failure reported.
    void CloseTraceFile();
    // The status text; with `failed` also the failure notice.
    void ReportStatus(const _bstr_t& text, bool failed = false);
    // "<what>: <file> (<reason>)" for the trace file.
    _bstr_t FileFailure(const _bstr_t& what);

    ULONG m_lastChannelStatus;
    bool m_fileOpen;
    bool m_headerPending;
    _bstr_t m_lastOperatorLevel;
    _bstr_t m_lastPassword;
    std::wstring m_loginSensor; // the sensor of the last login
    bool m_sampleRunning;
    IDeviceCore* m_core;
    SensorIdentity& m_sensorIdentity;
    FileHandler m_traceFile;
    SensorSample m_sample;
    bool m_verifyPending;
    ULONG m_columnCount;
    ULONG m_samplesKept; // data lines of the recording's file
    _bstr_t m_endOfRecording;
    TraceSettings m_traceSettings;
    TTimer<IDeviceCore> m_timer;
    Threading::CCriticalSection m_lock;
};
