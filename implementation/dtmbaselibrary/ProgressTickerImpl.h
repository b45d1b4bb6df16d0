#pragma once

#include "CriticalSection.h"
#include "Event.h"
#include "ProgressTicker.h"
#include "ThreadInfo.h"

#include <memory>

class CProgressTickerImpl : public CProgressTicker {
public:
    CProgressTickerImpl();
    ~CProgressTickerImpl() override;

    bool Initialize(IProgressSink* sink, IProgressCompletion* completion, bool show) override;
    void Terminate() override;
    bool RunProgress(DWORD intervalMs, SHORT percentStep, const _bstr_t& title) override;
    bool RunProgress(DWORD intervalMs, DWORD durationMs, const _bstr_t& title) override;
    int Stop(bool pumpMessages) override;
    int GetState() override;

private:
    unsigned ThreadMain();
    void SteppingLoop(bool show);
    void TimedLoop(bool show);
    // Waits up to the time for the terminate or the stop event; true when
    // one of them ended the wait.
    bool WaitForEnd(DWORD milliseconds);
    void Report(USHORT percent, bool show);
    bool StartRun(int state);
    void SetState(int state);

    IProgressSink* m_sink;
    IProgressCompletion* m_completion;
    DWORD m_duration;
    DWORD m_interval;
    SHORT m_step;
    _bstr_t m_title;
    std::unique_ptr<Threading::CEvent> m_startEvent;
    std::unique_ptr<Threading::CEvent> m_stopEvent;
    std::unique_ptr<Threading::CEvent> m_terminateEvent;
    // Set while no run is active, so Stop can wait for the end of a run.
    std::unique_ptr<Threading::CEvent> m_readyEvent;
    int m_state;
    Threading::CCriticalSection m_lock;
    Threading::ThreadInfo m_thread;
    bool m_show;
};
