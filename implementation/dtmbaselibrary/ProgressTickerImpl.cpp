/*
 * Runs progress reports on one background thread that lives from the first successful Initialize
 * to Terminate. RunProgress stores the values of the run under the lock, and StartRun sets the
 * state and signals the start event; ThreadMain wakes and enters the stepping or the timed loop.
 * Stop and Terminate end a loop through events that WaitForEnd watches, after which the thread
 * reports 100 and becomes ready again. Sink and completion are called on that thread, outside the
 * lock.
 */
#include "ProgressTickerImpl.h"

#include "AutoLock.h"
#include "BaseException.h"
#include "Logger.h"
#include "PumpMessages.h"
#include "ThreadRunner.h"

#include "platform/kernel/apartment.h"
#include "platform/kernel/clock.h"

#include <new>

namespace {

const WORD kClassNotInitialized = 528;
const WORD kInvalidArgument = 551;
// How long Stop waits for the ready event between two looks at the state.
const DWORD kStopWaitSliceMs = 100;


} // namespace

CProgressTicker::~CProgressTicker() = default;

CProgressTicker* CProgressTicker::Create() { return new (std::nothrow) CProgressTickerImpl(); }

CProgressTickerImpl::CProgressTickerImpl()
    : m_sink(nullptr),
      m_completion(nullptr),
      m_duration(INFINITE),
      m_interval(0),
      m_step(0),
      m_title(L""),
      m_state(kNotInitialized),
      m_show(true)
{
}

// The thread works on the members of this object, so it must have ended before they are destroyed.
CProgressTickerImpl::~CProgressTickerImpl() { Terminate(); }

void CProgressTickerImpl::SetState(int state)
{
    CAutoLock lock(m_lock);
    m_state = state;
}

int CProgressTickerImpl::GetState()
{
    CAutoLock lock(m_lock);
    return m_state;
}

bool CProgressTickerImpl::Initialize(IProgressSink* sink, IProgressCompletion* completion, bool show)
{
    {
        CAutoLock lock(m_lock);
        m_sink = sink;
        m_completion = completion;
        m_show = show;
        // A later call only swaps the three values: a new sink or callback counts from its next
        // use, the flag from the next run.
        if (m_state != kNotInitialized)
            return true;
    }
    try {
        m_startEvent = std::make_unique<Threading::CEvent>(false, false);
        m_stopEvent = std::make_unique<Threading::CEvent>(false, false);
        m_terminateEvent = std::make_unique<Threading::CEvent>(true, false);
        m_readyEvent = std::make_unique<Threading::CEvent>(true, true);
    } catch (...) {
        return false;
    }
    if (!m_thread.IsValid())
        m_thread = Threading::CThreadRunner<CProgressTickerImpl>().Run(this, &CProgressTickerImpl::ThreadMain);
    if (!m_thread.IsValid())
        return false;
    SetState(kReady);
    return true;
}

bool CProgressTickerImpl::StartRun(int state)
{
    {
        CAutoLock lock(m_lock);
        // Set before the start event, since the thread picks its loop by this state when it wakes.
        m_state = state;
    }
    // A stop of an earlier moment (one that came while no run was active)
    // must not end this run before it began.
    m_stopEvent->Reset();
    // Cleared before the start, because clearing it afterwards could wipe out the signal of a run
    // that had already ended.
    m_readyEvent->Reset();
    if (m_startEvent->Set())
        return true;
    SetState(kReady);
    m_readyEvent->Set();
    return false;
}

bool CProgressTickerImpl::RunProgress(DWORD intervalMs, SHORT percentStep, const _bstr_t& title)
{
    // Held until StartRun returns, so that two callers cannot both find the ticker ready. StartRun
    // takes it again, so the lock must be re-entrant.
    CAutoLock lock(m_lock);
    if (m_state == kNotInitialized)
        throw CBaseException(ZEL_LOCATION(), kClassNotInitialized, L"");
    if (percentStep > 100)
        throw CBaseException(ZEL_LOCATION(), kInvalidArgument,
                             _bstr_t(L"dwPercentStep=") + std::to_wstring(percentStep).c_str());
    if (m_state == kTimedRun || m_state == kSteppingRun)
        return false;
    m_step = percentStep;
    m_interval = intervalMs;
    m_title = title;
    return StartRun(kSteppingRun);
}

bool CProgressTickerImpl::RunProgress(DWORD intervalMs, DWORD durationMs, const _bstr_t& title)
{
    CAutoLock lock(m_lock);
    if (m_state == kNotInitialized)
        throw CBaseException(ZEL_LOCATION(), kClassNotInitialized, L"");
    if (m_state == kTimedRun || m_state == kSteppingRun)
        return false;
    if (durationMs == INFINITE)
        return false;
    m_interval = intervalMs;
    m_duration = durationMs;
    m_title = title;
    return StartRun(kTimedRun);
}

int CProgressTickerImpl::Stop(bool pumpMessages)
{
    if (GetState() == kNotInitialized)
        return kNotInitialized;
    m_stopEvent->Set();
    for (;;) {
        const int state = GetState();
        if (state == kReady || state == kNotInitialized)
            return state;
        HANDLE ready = m_readyEvent->GetHandle();
        if (pumpMessages)
            Threading::WaitForObjectsPumping(1, &ready, false, kStopWaitSliceMs);
        else
            WaitForSingleObject(ready, kStopWaitSliceMs);
    }
}

void CProgressTickerImpl::Terminate()
{
    if (GetState() == kNotInitialized)
        return;
    if (m_thread.IsValid()) {
        // Stays set once signalled: a running loop ends on it, and ThreadMain then finds it again
        // and leaves.
        m_terminateEvent->Set();
        HANDLE thread = m_thread.GetHandle();
        Threading::WaitForObjectPumping(&thread, INFINITE);
        m_thread.Close();
        m_thread = Threading::ThreadInfo();
    }
    m_startEvent.reset();
    m_stopEvent.reset();
    m_terminateEvent.reset();
    m_readyEvent.reset();
    SetState(kNotInitialized);
}

void CProgressTickerImpl::Report(USHORT percent, bool show)
{
    IProgressSink* sink;
    _bstr_t title;
    {
        // Copied so that the sink is called without the lock; a slow sink would otherwise hold up
        // GetState and with it Stop.
        CAutoLock lock(m_lock);
        sink = m_sink;
        title = m_title;
    }
    if (!sink)
        return;
    // A sink that fails (a DTM no longer attached to its frame, say) must not
    // end the ticker's thread: Stop waits for that thread to get ready.
    try {
        sink->SignalProgress(title, percent, show);
    } catch (...) {
        CBaseException error = ConvertCaughtException(ZEL_LOCATION());
        CLogger::GetInstance()->Log(1, L"CProgressTickerImpl", error.GetLocation(), error.GetMessage(), error.GetDescription());
    }
}

bool CProgressTickerImpl::WaitForEnd(DWORD milliseconds)
{
    HANDLE handles[2] = {m_terminateEvent->GetHandle(), m_stopEvent->GetHandle()};
    return WaitForMultipleObjects(2, handles, FALSE, milliseconds) != WAIT_TIMEOUT;
}

unsigned CProgressTickerImpl::ThreadMain()
{
    CoInitialize(nullptr);
    HANDLE handles[2] = {m_terminateEvent->GetHandle(), m_startEvent->GetHandle()};
    for (;;) {
        const DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (result != WAIT_OBJECT_0 + 1)
            break;
        bool show;
        int state;
        {
            CAutoLock lock(m_lock);
            show = m_show;
            state = m_state;
        }
        Report(0, show);
        if (state == kSteppingRun)
            SteppingLoop(show);
        else
            TimedLoop(show);
        Report(100, false);
        // The state changes before the event, because Stop looks at the state again as soon as the
        // event wakes it.
        SetState(kReady);
        m_readyEvent->Set();
    }
    SetState(kReady);
    m_readyEvent->Set();
    CoUninitialize();
    return 0;
}

void CProgressTickerImpl::SteppingLoop(bool show)
{
    int percent = 0;
    while (!WaitForEnd(m_interval)) {
        percent += m_step;
        // With a step of 30 the reports run 30, 60, 90, 100, 30: the last step is cut to 100, and
        // the count restarts without a new report of 0.
        if (percent > 100)
            percent = 100;
        Report(static_cast<USHORT>(percent), show);
        if (percent >= 100)
            percent = 0;
    }
}

void CProgressTickerImpl::TimedLoop(bool show)
{
    const DWORD start = GetTickCount();
    for (;;) {
        // The last wait is cut to what is left: 1000 ms at an interval of 300 gives waits of about
        // 300, 300, 300 and 100. The unsigned difference survives a wrap of the tick counter.
        const DWORD remaining = m_duration - (GetTickCount() - start);
        if (WaitForEnd(remaining < m_interval ? remaining : m_interval))
            return;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= m_duration) {
            IProgressCompletion* completion;
            {
                CAutoLock lock(m_lock);
                completion = m_completion;
            }
            // Not reached after a stop. The state is still kTimedRun here, so a callback that
            // calls RunProgress gets false, and one that calls Stop would wait for its own thread.
            if (completion)
                completion->OnProgressCompleted();
            return;
        }
        // Rounds to the nearest percent: 335 of 1000 ms gives (33500 + 500) / 1000 = 34. The
        // 64-bit product cannot overflow, and a duration of 0 has already returned above.
        const ULONGLONG share = (static_cast<ULONGLONG>(elapsed) * 100 + m_duration / 2) / m_duration;
        Report(static_cast<USHORT>(share), show);
    }
}
