/*
 * Checks the periodic calls, the tick count and the deletion of TTimer against a virtual clock, so
 * that the number of calls is exact. The fixture stops the clock from advancing by itself and the
 * tests move it by hand. Sampler receives the calls; it can delete its own timer or hold a call
 * open between two events, which lets a test destroy a timer whose callback is still running.
 */
#include "TestThreads.h"
#include "Timer.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

struct Sampler {
    std::atomic<int> calls{0};
    TTimer<Sampler>* timer = nullptr;
    int deleteAt = 0;         // deletes its own timer on this call
    HANDLE entered = nullptr; // set when a call begins (optional)
    HANDLE release = nullptr; // a call waits for it (optional)
    std::atomic<bool> finished{false};

    void Tick()
    {
        if (entered)
            SetEvent(entered);
        if (release)
            WaitForSingleObject(release, INFINITE);
        // Counting starts at 1, so a deleteAt of 0 never matches.
        if (++calls == deleteAt)
            timer->DeleteTimer();
        finished = true;
    }
};

class TimerTest : public testing::Test {
protected:
    TimerTest() { clock->SetAutoAdvance(false); }
    testsupport::ScopedVirtualClock clock;
    Sampler sampler;
    // Declared last and so destroyed first, while the sampler and the clock still exist.
    TTimer<Sampler> timer;
};

TEST_F(TimerTest, CallsEveryPeriodUntilDeleted)
{
    ASSERT_TRUE(timer.CreateTimer(&sampler, &Sampler::Tick, 100));
    // Passes 100, 200 and 300; the next call is due at 400.
    clock->Advance(350);
    EXPECT_EQ(sampler.calls.load(), 3);
    EXPECT_EQ(timer.GetTicks(), 3);

    ASSERT_TRUE(timer.CreateTimer(&sampler, &Sampler::Tick, 100)); // armed already: no second timer
    // Goes from 350 to 450 and passes only 400; a second timer would add a call of its own at 450.
    clock->Advance(100);
    EXPECT_EQ(sampler.calls.load(), 4);
    EXPECT_EQ(timer.GetTicks(), 4);

    timer.DeleteTimer();
    EXPECT_FALSE(timer.IsArmed());
    clock->Advance(1000);
    EXPECT_EQ(sampler.calls.load(), 4);
    EXPECT_EQ(timer.GetTicks(), 4); // kept until armed again

    TTimer<Sampler> nobody; // counts ticks, calls nothing
    ASSERT_TRUE(nobody.CreateTimer(nullptr, &Sampler::Tick, 100));
    clock->Advance(200);
    EXPECT_EQ(nobody.GetTicks(), 2);
    EXPECT_EQ(sampler.calls.load(), 4);
}

TEST_F(TimerTest, DeletedFromInsideItsOwnCallback)
{
    sampler.timer = &timer;
    sampler.deleteAt = 2;
    ASSERT_TRUE(timer.CreateTimer(&sampler, &Sampler::Tick, 100));
    clock->Advance(1000);
    EXPECT_EQ(sampler.calls.load(), 2);
    EXPECT_FALSE(timer.IsArmed());
}

TEST_F(TimerTest, DestroyingTheTimerWaitsForARunningCallback)
{
    sampler.entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    sampler.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto doomed = std::make_unique<TTimer<Sampler>>();
    ASSERT_TRUE(doomed->CreateTimer(&sampler, &Sampler::Tick, 100));
    clock->Advance(100);
    // The wait has no time-out to spend: the callback must have begun by the time Advance returns,
    // and it stays blocked on release.
    ASSERT_EQ(WaitForSingleObject(sampler.entered, 0), WAIT_OBJECT_0); // the callback is inside

    std::atomic<bool> finishedWhenGone{false};
    TestThread destroyer([&] {
        doomed.reset();
        finishedWhenGone = sampler.finished.load();
    });
    // Sleep needs virtual time to move, and nobody advances it by hand from here on.
    clock->SetAutoAdvance(true);
    Sleep(1); // returns once the destroyer waits too
    SetEvent(sampler.release);
    ASSERT_TRUE(destroyer.Join(1000));
    // Had reset returned without waiting, it would have seen false, since release was not yet set.
    EXPECT_TRUE(finishedWhenGone.load());
    EXPECT_EQ(sampler.calls.load(), 1);
    CloseHandle(sampler.entered);
    CloseHandle(sampler.release);
}

} // namespace
