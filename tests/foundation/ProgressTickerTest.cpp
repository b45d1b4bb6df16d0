/*
 * Runs a CProgressTicker against a recording sink on the virtual clock and compares the reports it
 * sends, in order and title, for stepping runs, timed runs, stops and refused calls. Reports
 * arrive on the ticker's own thread, so Recorder guards its list with a mutex and sets an event
 * once an awaited count is there. The usual path is Initialize, RunProgress, WaitFor, Stop, and
 * then a look at the copied list. Progress and completion callbacks land in the same list, which
 * makes their relative order checkable too.
 */
#include "BaseException.h"
#include "ProgressTicker.h"

#include "tests/support/virtualclock.h"
#include "platform/kernel/event.h"
#include "platform/kernel/waitable.h"
#include "tests/support/ErrorCode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Report {
    int percent; // -1: the completion callback
    bool show;
    std::wstring title;
    bool operator==(const Report& o) const { return percent == o.percent && show == o.show && title == o.title; }
};

// Used by gtest when a comparison fails. The title is not printed, so two reports that differ only
// in title look alike in the output.
std::ostream& operator<<(std::ostream& out, const Report& r) { return out << r.percent << (r.show ? "" : "/hidden"); }

// Keeps the reports; signals when the awaited count is reached.
class Recorder : public IProgressSink, public IProgressCompletion {
public:
    // Manual reset: once the count is reached the event stays set until WaitFor resets it, so a
    // signal that comes before the wait begins is not lost.
    Recorder() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Recorder() { CloseHandle(m_event); }

    void SignalProgress(const _bstr_t& title, USHORT percent, bool show) override { Add({percent, show, title.str()}); }
    // Completion is stored as -1, which no USHORT percent can produce.
    void OnProgressCompleted() override { Add({-1, false, L""}); }

    // Waits (on the clock in use) until `count` reports have come.
    bool WaitFor(std::size_t count)
    {
        {
            // The count is set and checked and the event reset under the lock that Add takes.
            // Otherwise a report could come between the check and the reset, and its signal would
            // be wiped out.
            std::lock_guard<std::mutex> guard(m_lock);
            m_awaited = count;
            if (m_reports.size() >= count)
                return true;
            ResetEvent(m_event);
        }
        // Waited for outside the lock, because Add needs the lock to deliver the very report
        // awaited here. A report that never comes ends in false after the time-out.
        return WaitForSingleObject(m_event, 600000) == WAIT_OBJECT_0;
    }
    std::vector<Report> Reports()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_reports;
    }

private:
    void Add(const Report& r)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_reports.push_back(r);
        // With m_awaited still 0 this holds for the first report already; WaitFor clears such an
        // early signal before it waits.
        if (m_reports.size() >= m_awaited)
            SetEvent(m_event);
    }
    std::mutex m_lock;
    std::vector<Report> m_reports;
    std::size_t m_awaited = 0;
    HANDLE m_event;
};

using testsupport::CodeOf;

class TickerTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the ticker goes first, while the recorder it reports
    // to and the clock still exist.
    testsupport::ScopedVirtualClock clock;
    Recorder recorder;
    std::unique_ptr<CProgressTicker> ticker{CProgressTicker::Create()};
};

std::vector<Report> Steps(std::initializer_list<int> percents, const wchar_t* title)
{
    std::vector<Report> out;
    for (int p : percents)
        out.push_back({p, true, title});
    return out;
}

} // namespace

// The value after 100 is one step, not 0. With step 30 the sum 90 + 30 = 120 is cut to 100, and
// the next report is 30.
TEST_F(TickerTest, SteppingRunsWrapAfterAHundredAndEndWithAHiddenHundred)
{
    ASSERT_TRUE(ticker->Initialize(&recorder, nullptr, true));
    const struct {
        SHORT step;
        std::vector<Report> expected;
    } cases[] = {
        {10, Steps({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 10, 20}, L"Closing")},
        {30, Steps({0, 30, 60, 90, 100, 30, 60}, L"Closing")},
    };
    std::size_t seen = 0;
    for (const auto& c : cases) {
        const ULONGLONG start = clock->Now();
        ASSERT_TRUE(ticker->RunProgress(500, c.step, L"Closing"));
        EXPECT_EQ(ticker->GetState(), CProgressTicker::kSteppingRun);
        ASSERT_TRUE(recorder.WaitFor(seen + c.expected.size()));
        // The first report comes at once, so n reports span n - 1 intervals: 13 reports at 500 ms
        // take 6000 ms.
        EXPECT_EQ(clock->Now() - start, 500u * (c.expected.size() - 1));
        EXPECT_EQ(ticker->Stop(false), CProgressTicker::kReady);
        auto reports = recorder.Reports();
        // One more than awaited, since the stop adds the hidden hundred.
        ASSERT_GE(reports.size(), seen + c.expected.size() + 1);
        EXPECT_EQ(std::vector<Report>(reports.begin() + seen, reports.begin() + seen + c.expected.size()), c.expected);
        EXPECT_EQ(reports.back(), (Report{100, false, L"Closing"}));
        // The recorder is not emptied between the cases; the next case counts from here.
        seen = reports.size();
    }
    ticker->Terminate();
    EXPECT_EQ(ticker->GetState(), CProgressTicker::kNotInitialized);
}

TEST_F(TickerTest, ASecondRunWhileOneIsActiveIsRefused)
{
    ASSERT_TRUE(ticker->Initialize(&recorder, nullptr, true));
    // The type of the second argument picks the overload: SHORT is the step in percent, DWORD the
    // whole duration in milliseconds. A plain int literal would fit neither exactly.
    ASSERT_TRUE(ticker->RunProgress(500, SHORT{25}, L"first"));
    EXPECT_FALSE(ticker->RunProgress(100, SHORT{50}, L"second"));
    EXPECT_FALSE(ticker->RunProgress(100, DWORD{1000}, L"second"));
    ASSERT_TRUE(recorder.WaitFor(3));
    ticker->Stop(true);
    auto reports = recorder.Reports();
    EXPECT_EQ(std::vector<Report>(reports.begin(), reports.begin() + 3), Steps({0, 25, 50}, L"first"));
}

TEST_F(TickerTest, TimedRunReportsTheElapsedShareThenCompletes)
{
    ASSERT_TRUE(ticker->Initialize(&recorder, &recorder, false));
    // An endless duration is refused with false and starts nothing, so the next call can still
    // begin a run.
    EXPECT_FALSE(ticker->RunProgress(300, DWORD{INFINITE}, L"t"));
    ASSERT_TRUE(ticker->RunProgress(300, DWORD{1000}, L"t"));
    // All six reports are awaited before Stop is called, so the hidden hundred comes from the
    // run's own end, and Stop adds nothing to the list.
    ASSERT_TRUE(recorder.WaitFor(6));
    EXPECT_EQ(ticker->Stop(false), CProgressTicker::kReady);
    // Elapsed share of 1000 ms, sampled every 300 ms: 300 gives 30, 600 gives 60, 900 gives 90.
    const std::vector<Report> expected = {{0, false, L"t"}, {30, false, L"t"}, {60, false, L"t"}, {90, false, L"t"}, {-1, false, L""}, {100, false, L"t"}};
    EXPECT_EQ(recorder.Reports(), expected);
}

TEST_F(TickerTest, AStopWithoutARunDoesNotEndTheNextRun)
{
    ASSERT_TRUE(ticker->Initialize(&recorder, nullptr, true));
    // No run is active to take this stop. Were the request kept, it would end the next run before
    // its third report.
    EXPECT_EQ(ticker->Stop(false), CProgressTicker::kReady);
    ASSERT_TRUE(ticker->RunProgress(500, SHORT{10}, L"after stop"));
    ASSERT_TRUE(recorder.WaitFor(3));
    ticker->Stop(false);
    auto reports = recorder.Reports();
    EXPECT_EQ(std::vector<Report>(reports.begin(), reports.begin() + 3), Steps({0, 10, 20}, L"after stop"));
}

TEST_F(TickerTest, RefusalsAndTheLifecycle)
{
    std::wstring message;
    // Before Initialize both overloads throw, whereas Stop and Terminate merely return.
    EXPECT_EQ(CodeOf([&] { ticker->RunProgress(500, SHORT{10}, L"x"); }), 528);
    EXPECT_EQ(CodeOf([&] { ticker->RunProgress(500, DWORD{1000}, L"x"); }), 528);
    EXPECT_EQ(ticker->Stop(false), CProgressTicker::kNotInitialized);
    ticker->Terminate();
    ASSERT_TRUE(ticker->Initialize(&recorder, nullptr, true));
    EXPECT_EQ(CodeOf([&] { ticker->RunProgress(500, SHORT{101}, L"x"); }, &message), 551);
    EXPECT_EQ(message, L"dwPercentStep=101");
    ticker->Terminate();
    ticker->Terminate();
    EXPECT_EQ(ticker->GetState(), CProgressTicker::kNotInitialized);
    // Terminate is not final: the same object can be initialized and run again.
    ASSERT_TRUE(ticker->Initialize(&recorder, nullptr, true));
    ASSERT_TRUE(ticker->RunProgress(500, SHORT{50}, L"again"));
    ASSERT_TRUE(recorder.WaitFor(2));
    ticker.reset(); // terminates
    // Destroying the ticker during a run still sends the closing report.
    EXPECT_EQ(recorder.Reports().back(), (Report{100, false, L"again"}));
}

// A sink that throws (a DTM whose frame has gone) leaves the ticker working:
// its thread goes on, and a stop returns rather than waiting for ever.
TEST_F(TickerTest, ASinkThatThrowsNeitherEndsTheTickerNorHangsItsStop)
{
    class Failing : public IProgressSink {
    public:
        void SignalProgress(const _bstr_t&, USHORT, bool) override
        {
            ++calls;
            throw CBaseException(L"test", WORD{1}, L"the frame is gone");
        }
        std::atomic<int> calls{0};
    } failing;
    ASSERT_TRUE(ticker->Initialize(&failing, nullptr, true));
    // The second round shows that a new run can start after one in which each report threw.
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(ticker->RunProgress(500, SHORT{10}, L"closing"));
        // 1600 ms lies past the ticks at 0, 500, 1000 and 1500 ms and short of the one at 2000.
        Sleep(1600);
        // The first report and three steps, each one thrown at.
        ASSERT_GE(failing.calls.load(), 4 * run);
        EXPECT_EQ(ticker->Stop(false), CProgressTicker::kReady);
    }
    ticker->Terminate();
}
