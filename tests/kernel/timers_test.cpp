/*
 * Takes timers of the default queue through creation, ticking and deletion. Ticks is the state
 * handed to the callback: it logs each tick and can hold the callback up or delete the timer from
 * inside it. The TimerQueue fixture stops virtual time from moving by itself, so ticks come only
 * when a test advances the clock and can be counted exactly. The state lives on the test's stack,
 * so a timer has to be deleted before its test returns. The last test runs on the real clock.
 */
#include "platform/kernel/kernel.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// A timer-queue timer's callback state.
struct Ticks {
    std::atomic<int> count{0};
    std::vector<ULONGLONG> at; // tick times, written on the timer thread only
    HANDLE timer = nullptr;
    HANDLE entered = nullptr;  // set when a callback starts (optional)
    HANDLE release = nullptr;  // the callback waits for it (optional)
    bool deleteFromInside = false;
    BOOL insideResult = TRUE;
    DWORD insideError = 0;

    static void CALLBACK Callback(PVOID p, BOOLEAN)
    {
        auto* t = static_cast<Ticks*>(p);
        t->at.push_back(GetTickCount64());
        // Counted after the time is stored, so a reader who sees a count of n finds n entries in
        // the list.
        ++t->count;
        if (t->entered)
            SetEvent(t->entered);
        if (t->release)
            WaitForSingleObject(t->release, INFINITE);
        if (t->deleteFromInside) {
            // Cleared first, so that a further tick would not try to delete the timer again.
            t->deleteFromInside = false;
            // INVALID_HANDLE_VALUE asks to wait for running callbacks, and this callback is one of
            // them. The error is read straight afterwards, before another call can change it.
            t->insideResult = DeleteTimerQueueTimer(nullptr, t->timer, INVALID_HANDLE_VALUE);
            t->insideError = GetLastError();
        }
    }
};

class TimerQueue : public testing::Test {
protected:
    // The clock member is already constructed when this body runs.
    TimerQueue() { clock->SetAutoAdvance(false); }
    testsupport::ScopedVirtualClock clock;
};

TEST_F(TimerQueue, FiresOnDueTimeThenEveryPeriod)
{
    Ticks t;
    ULONGLONG start = GetTickCount64();
    ASSERT_TRUE(CreateTimerQueueTimer(&t.timer, nullptr, &Ticks::Callback, &t, 250, 100, WT_EXECUTEINTIMERTHREAD));
    clock->Advance(249);
    EXPECT_EQ(t.count.load(), 0);
    // Brings the time to 1000. The ninth tick would be due at 1050.
    clock->Advance(1000 - 249);
    ASSERT_EQ(t.count.load(), 8); // 250, 350, ..., 950
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(t.at[i] - start, 250u + 100u * i);
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, t.timer, nullptr));
    // Would have brought ten more ticks, from 1050 to 1950, had the timer survived.
    clock->Advance(1000);
    EXPECT_EQ(t.count.load(), 8);
}

TEST_F(TimerQueue, PeriodZeroFiresOnce)
{
    Ticks t;
    ASSERT_TRUE(CreateTimerQueueTimer(&t.timer, nullptr, &Ticks::Callback, &t, 0, 0, WT_EXECUTEDEFAULT));
    // Moves no time but runs what is due now, which a due time of 0 already is.
    clock->Advance(0);
    EXPECT_EQ(t.count.load(), 1);
    clock->Advance(10000);
    EXPECT_EQ(t.count.load(), 1);
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, t.timer, INVALID_HANDLE_VALUE));
}

TEST_F(TimerQueue, WaitingDeleteReturnsOnlyAfterTheRunningCallback)
{
    Ticks t;
    t.entered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Manual reset, so once it is set no callback can block on it again.
    t.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(CreateTimerQueueTimer(&t.timer, nullptr, &Ticks::Callback, &t, 10, 10, 0));
    clock->Advance(10);
    ASSERT_EQ(WaitForSingleObject(t.entered, 0), WAIT_OBJECT_0); // the callback is blocked inside

    auto deleter = [](LPVOID p) -> DWORD {
        return DeleteTimerQueueTimer(nullptr, static_cast<Ticks*>(p)->timer, INVALID_HANDLE_VALUE);
    };
    HANDLE thread = CreateThread(nullptr, 0, deleter, &t, 0, nullptr);
    // Ten more ticks would fall due here, from 20 to 110, yet the count below stays at 1.
    clock->Advance(100); // lets the deleter block; no further tick starts meanwhile
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    EXPECT_EQ(t.count.load(), 1);
    SetEvent(t.release);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD result = 0;
    GetExitCodeThread(thread, &result);
    EXPECT_EQ(result, static_cast<DWORD>(TRUE));
    clock->Advance(1000);
    EXPECT_EQ(t.count.load(), 1);
    CloseHandle(thread);
    CloseHandle(t.entered);
    CloseHandle(t.release);
}

TEST_F(TimerQueue, WaitingDeleteFromItsOwnCallbackDoesNotDeadlock)
{
    Ticks t;
    t.deleteFromInside = true;
    ASSERT_TRUE(CreateTimerQueueTimer(&t.timer, nullptr, &Ticks::Callback, &t, 5, 5, 0));
    // Time enough for 20 ticks at a period of 5, but the first one deletes the timer.
    clock->Advance(100);
    EXPECT_EQ(t.count.load(), 1);
    EXPECT_FALSE(t.insideResult);
    EXPECT_EQ(t.insideError, static_cast<DWORD>(ERROR_IO_PENDING));
    // The delete from inside took effect although it returned FALSE, so the timer is no longer
    // known.
    EXPECT_FALSE(DeleteTimerQueueTimer(nullptr, t.timer, nullptr)) << "already deleted";
}

TEST_F(TimerQueue, CompletionEventIsSetWhenNoCallbackRuns)
{
    Ticks t;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(CreateTimerQueueTimer(&t.timer, nullptr, &Ticks::Callback, &t, 1000, 0, 0));
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, t.timer, done));
    // No callback was running, so the event is already set when the delete returns.
    EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_OBJECT_0);
    clock->Advance(2000);
    EXPECT_EQ(t.count.load(), 0);
    CloseHandle(done);
}

TEST(TimerQueueRealClock, TicksInRealTime)
{
    Ticks t;
    HANDLE enough = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Counter {
        std::atomic<int> n{0};
        HANDLE enough;
    } c{{0}, enough};
    HANDLE timer = nullptr;
    ASSERT_TRUE(CreateTimerQueueTimer(
        &timer, nullptr,
        [](PVOID p, BOOLEAN) {
            auto* c = static_cast<Counter*>(p);
            // Compares with exactly 3, so later ticks do not set the event again.
            if (++c->n == 3)
                SetEvent(c->enough);
        },
        &c, 5, 5, 0));
    EXPECT_EQ(WaitForSingleObject(enough, 2000), WAIT_OBJECT_0);
    // Waits for a running callback, which may still be using c and the event closed below.
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE));
    CloseHandle(enough);
}

} // namespace
