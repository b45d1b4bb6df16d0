// Reports progress percentages to the frame from a thread of its own while
// the caller does long work that cannot report progress itself.
//
// A stepping run adds a fixed step at a fixed interval and starts again at
// 0 after 100 until it is stopped; a timed run reports the elapsed share of
// a known duration. Every run reports 0 first and ends with 100 with the show
// flag false. States: 2 not initialised, 3 ready, 1 stepping, 0 timed.
#pragma once

#include "platform/com/bstr.h"

// What receives the reports: the DTM's notification service (its
// SignalProgress passes them to the frame).
class IProgressSink {
public:
    virtual void SignalProgress(const _bstr_t& title, USHORT percent, bool show) = 0;

protected:
    ~IProgressSink() = default;
};

// Told when a timed run has reached its duration.
class IProgressCompletion {
public:
    virtual void OnProgressCompleted() = 0;

protected:
    ~IProgressCompletion() = default;
};

class CProgressTicker {
public:
    enum State { kTimedRun = 0, kSteppingRun = 1, kNotInitialized = 2, kReady = 3 };

    virtual ~CProgressTicker();
    // Stores sink, callback and flag; the first call also makes the events
    // and starts the ticker thread. False when that fails.
    virtual bool Initialize(IProgressSink* sink, IProgressCompletion* completion, bool show) = 0;
    // Ends the ticker thread (dispatching the caller's messages meanwhile).
    virtual void Terminate() = 0;
    // Stepping run. Raises CBaseException 528 before Initialize, 551 for a
    // step above 100; false while another run is active.
    virtual bool RunProgress(DWORD intervalMs, SHORT percentStep, const _bstr_t& title) = 0;
    // Timed run. Raises 528 before Initialize; false while another run is
    // active or for a duration of INFINITE.
    virtual bool RunProgress(DWORD intervalMs, DWORD durationMs, const _bstr_t& title) = 0;
    // Ends the current run and waits until the ticker is ready again
    // (dispatching the caller's messages when asked); returns the state.
    virtual int Stop(bool pumpMessages) = 0;
    virtual int GetState() = 0;

    // A new ticker (delete it), or null when memory runs out.
    static CProgressTicker* Create();
};
