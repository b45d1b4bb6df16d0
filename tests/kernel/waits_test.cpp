#include "platform/kernel/kernel.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Closes handles at the end of a test.
struct Handles {
    std::vector<HANDLE> list;
    HANDLE operator()(HANDLE h)
    {
        list.push_back(h);
        return h;
    }
    ~Handles()
    {
        for (HANDLE h : list)
            CloseHandle(h);
    }
};

HANDLE Event(Handles& hs, bool manual, bool initial) { return hs(CreateEventW(nullptr, manual, initial, nullptr)); }

template <class F>
HANDLE Start(Handles& hs, F* f)
{
    return hs(CreateThread(nullptr, 0, [](LPVOID p) -> DWORD { return (*static_cast<F*>(p))(); }, f, 0, nullptr));
}

TEST(Waits, AnyTakesTheLowestSignalledIndexAndTimesOutOnTheClock)
{
    testsupport::ScopedVirtualClock clock;
    Handles hs;
    HANDLE e[3] = {Event(hs, false, false), Event(hs, true, false), Event(hs, false, false)};

    auto realStart = std::chrono::steady_clock::now();
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 5000), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount64() - start, 5000u);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(1));

    SetEvent(e[2]);
    SetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1); // manual reset stays set
    ResetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT); // auto reset was taken
}

TEST(Waits, WaitAllTakesEverythingTogetherOrNothing)
{
    Handles hs;
    HANDLE e[2] = {Event(hs, false, true), Event(hs, false, false)};
    EXPECT_EQ(WaitForMultipleObjects(2, e, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_OBJECT_0); // not consumed by the failed wait-all
    SetEvent(e[0]);
    SetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(2, e, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, e, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Waits, BadHandlesFailAtOnce)
{
    Handles hs;
    HANDLE good = Event(hs, true, false);
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(closed);
    HANDLE timer = nullptr; // a handle that is not waitable
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, nullptr, [](PVOID, BOOLEAN) {}, nullptr, 100000, 0, 0));
    struct Case {
        const char* name;
        HANDLE handle;
    } cases[] = {{"null", nullptr}, {"closed", closed}, {"invalid", INVALID_HANDLE_VALUE}, {"not waitable", timer}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(c.handle, INFINITE), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        HANDLE pair[2] = {good, c.handle};
        EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, INFINITE), WAIT_FAILED);
        EXPECT_EQ(MsgWaitForMultipleObjects(2, pair, FALSE, INFINITE, QS_ALLINPUT), WAIT_FAILED);
    }
    EXPECT_FALSE(SetEvent(closed));
    EXPECT_FALSE(ReleaseMutex(good));
    DeleteTimerQueueTimer(nullptr, timer, nullptr);
}

TEST(Waits, AutoResetReleasesExactlyOneWaiterManualResetAll)
{
    testsupport::ScopedVirtualClock clock;
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "auto");
        Handles hs;
        HANDLE event = Event(hs, manual, false);
        std::atomic<int> released{0};
        auto waiter = [&]() -> DWORD {
            if (WaitForSingleObject(event, 1000) == WAIT_OBJECT_0)
                ++released;
            return 0;
        };
        HANDLE threads[3];
        for (auto& t : threads)
            t = Start(hs, &waiter);
        // Virtual time moves only once every known thread blocks, so this
        // returns when all three wait: the event then releases blocked
        // waiters, not a late one that finds it set.
        Sleep(1);
        SetEvent(event);
        EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, INFINITE), WAIT_OBJECT_0);
        EXPECT_EQ(released.load(), manual ? 3 : 1);
    }
}

TEST(Waits, WakeUpsReachEveryWaiterAndThreadsThatComeAndGo)
{
    // More waiters than one lock hold hands over at its release, woken at
    // once by a manual-reset event.
    Handles hs;
    HANDLE go = Event(hs, true, false);
    std::atomic<int> released{0};
    auto waiter = [&]() -> DWORD {
        if (WaitForSingleObject(go, 10000) == WAIT_OBJECT_0)
            ++released;
        return 0;
    };
    std::vector<HANDLE> threads;
    for (int i = 0; i < 40; ++i)
        threads.push_back(Start(hs, &waiter));
    SetEvent(go);
    for (HANDLE t : threads)
        EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(released.load(), 40);

    // Short-lived threads answer a ping and end: each wake-up reaches a
    // thread whose state is about to go, or one that took over its waiter.
    HANDLE ping = Event(hs, false, false);
    HANDLE pong = Event(hs, false, false);
    auto answer = [&]() -> DWORD {
        if (WaitForSingleObject(ping, 10000) != WAIT_OBJECT_0)
            return 1;
        SetEvent(pong);
        return 0;
    };
    for (int round = 0; round < 200; ++round) {
        HANDLE t = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD { return (*static_cast<decltype(answer)*>(p))(); }, &answer, 0, nullptr);
        ASSERT_NE(t, nullptr);
        SetEvent(ping);
        ASSERT_EQ(WaitForSingleObject(pong, 10000), WAIT_OBJECT_0) << "round " << round;
        ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
        CloseHandle(t);
    }
}

TEST(Waits, MutexIsRecursiveAndAbandonedWhenItsOwnerEnds)
{
    Handles hs;
    HANDLE mutex = hs(CreateMutexW(nullptr, FALSE, nullptr));
    HANDLE other = Event(hs, false, false);
    auto owner = [&]() -> DWORD {
        WaitForSingleObject(mutex, INFINITE);
        WaitForSingleObject(mutex, INFINITE);
        ReleaseMutex(mutex); // still owned once when the thread ends
        return 7;
    };
    HANDLE thread = Start(hs, &owner);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);

    HANDLE both[2] = {other, mutex};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_ABANDONED_0 + 1);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); // owned now, recursively
    auto contender = [&]() -> DWORD {
        DWORD r = WaitForSingleObject(mutex, 0);
        if (!ReleaseMutex(mutex) && GetLastError() == ERROR_NOT_OWNER)
            r |= 0x1000;
        return r;
    };
    HANDLE c1 = Start(hs, &contender);
    WaitForSingleObject(c1, INFINITE);
    GetExitCodeThread(c1, &code);
    EXPECT_EQ(code, WAIT_TIMEOUT | 0x1000);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    HANDLE c2 = Start(hs, &contender);
    WaitForSingleObject(c2, INFINITE);
    GetExitCodeThread(c2, &code);
    EXPECT_EQ(code, WAIT_OBJECT_0); // free again, and released by the contender itself
}

TEST(Threads, ExceptionEndsTheThreadWithAReportNotTheProcess)
{
    Handles hs;
    HANDLE gate = Event(hs, true, false);
    auto thrower = [&]() -> DWORD {
        WaitForSingleObject(gate, INFINITE);
        throw std::runtime_error("disk on fire");
    };
    HANDLE thread = Start(hs, &thrower);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    testing::internal::CaptureStderr();
    SetEvent(gate);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("disk on fire"), std::string::npos);
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, platform::kUncaughtExceptionExitCode);

    // _beginthreadex: the handle as an integer, the id through the out value.
    unsigned id = 0;
    auto h = _beginthreadex(nullptr, 0, [](void*) -> unsigned { return GetCurrentThreadId(); }, nullptr, 0, &id);
    ASSERT_NE(h, 0u);
    HANDLE crt = hs(reinterpret_cast<HANDLE>(h));
    WaitForSingleObject(crt, INFINITE);
    GetExitCodeThread(crt, &code);
    EXPECT_EQ(code, id);
    EXPECT_NE(id, GetCurrentThreadId());
}

// A thread's handle is signalled when its start routine returns; its
// thread-local clean-ups (libxml2 frees its per-thread state there) still
// run after that. The process's end waits for them, so no thread is half
// gone while the libraries are taken down.
std::atomic<bool> g_cleanedUp{false};

struct SlowCleanUp {
    bool used = false;
    ~SlowCleanUp()
    {
        if (!used)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        g_cleanedUp = true;
    }
};
thread_local SlowCleanUp t_slowCleanUp;

TEST(Threads, TheProcessEndWaitsForThreadsStillCleaningUp)
{
    Handles hs;
    auto body = []() -> DWORD {
        t_slowCleanUp.used = true;
        return 0;
    };
    HANDLE thread = Start(hs, &body);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    platform::JoinEndingThreads(30000);
    EXPECT_TRUE(g_cleanedUp);
}

TEST(Threads, CriticalSectionIsRecursiveAndExcludesOtherThreads)
{
    testsupport::ScopedVirtualClock clock;
    Handles hs;
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    std::atomic<ULONGLONG> enteredAt{0};
    auto other = [&]() -> DWORD {
        BOOL tried = TryEnterCriticalSection(&cs);
        EnterCriticalSection(&cs);
        enteredAt = GetTickCount64();
        LeaveCriticalSection(&cs);
        return tried;
    };
    HANDLE thread = Start(hs, &other);
    ULONGLONG start = GetTickCount64();
    Sleep(300); // the other thread blocks meanwhile
    LeaveCriticalSection(&cs);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT) << "still held once";
    LeaveCriticalSection(&cs);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD tried = 1;
    GetExitCodeThread(thread, &tried);
    EXPECT_EQ(tried, 0u);
    EXPECT_EQ(enteredAt.load() - start, 300u);
    DeleteCriticalSection(&cs);
}

TEST(Threads, CriticalSectionKeepsThreadsApartUnderContention)
{
    // Entered and left without a wait while nobody else holds it; several
    // threads hammering one section must still each see it alone, and none
    // may be left asleep when it is let go.
    Handles hs;
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    int inside = 0;
    long long total = 0;
    std::atomic<int> overlaps{0};
    auto work = [&]() -> DWORD {
        for (int i = 0; i < kRounds; ++i) {
            EnterCriticalSection(&cs);
            EnterCriticalSection(&cs); // recursive
            if (++inside != 1)
                ++overlaps;
            ++total;
            --inside;
            LeaveCriticalSection(&cs);
            LeaveCriticalSection(&cs);
        }
        return 0;
    };
    std::vector<HANDLE> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.push_back(Start(hs, &work));
    ASSERT_EQ(WaitForMultipleObjects(kThreads, threads.data(), TRUE, 120000), WAIT_OBJECT_0);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(total, static_cast<long long>(kThreads) * kRounds);
    DeleteCriticalSection(&cs);
}

TEST(Threads, ACriticalSectionMayBeDeletedOnceItsLastOwnerLetsGo)
{
    // A leave must not touch the section after letting go: the thread that
    // takes it next may leave and delete it at once. Each round a worker
    // enters a new section, marks the round done and leaves; this thread
    // takes the section (polling, or in odd rounds waiting in Enter, so
    // that the leave has a waiter to wake), sees the mark, leaves and
    // deletes it. Under the sanitizers a touch after the release shows as
    // a use after free.
    struct Round {
        CRITICAL_SECTION cs;
        bool done = false;
    };
    Handles hs;
    std::atomic<Round*> handed{nullptr};
    std::atomic<bool> holding{false};
    std::atomic<bool> stop{false};
    auto worker = [&]() -> DWORD {
        for (;;) {
            Round* round = nullptr;
            while (!(round = handed.exchange(nullptr)))
                if (stop.load())
                    return 0;
            EnterCriticalSection(&round->cs);
            holding = true;
            for (int i = 0; i < 5; ++i)
                std::this_thread::yield(); // long enough, often, for an Enter to block
            round->done = true;
            LeaveCriticalSection(&round->cs);
        }
    };
    HANDLE thread = Start(hs, &worker);
    // As many rounds on a slow machine as on a fast one. ThreadSanitizer
    // reports a touch after the release in the first few; the rest give
    // the rare interleaving that AddressSanitizer would see its chances,
    // and all of them stay well within a second or two on two cores.
    constexpr int kRounds = 500;
    for (int rounds = 0; rounds < kRounds; ++rounds) {
        auto* round = new Round;
        InitializeCriticalSection(&round->cs);
        holding = false;
        handed = round;
        bool done = false;
        if (rounds % 2) {
            while (!holding.load())
                std::this_thread::yield();
            EnterCriticalSection(&round->cs);
            done = round->done;
            LeaveCriticalSection(&round->cs);
        } else {
            while (!done) {
                if (TryEnterCriticalSection(&round->cs)) {
                    done = round->done;
                    LeaveCriticalSection(&round->cs);
                }
            }
        }
        EXPECT_TRUE(done) << "entered while the worker held it, round " << rounds;
        DeleteCriticalSection(&round->cs);
        delete round;
    }
    stop = true;
    EXPECT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
}

TEST(Clock, TickCountWrapsAndSleepRunsOnVirtualTime)
{
    testsupport::ScopedVirtualClock clock(0xFFFFFF00ull);
    EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
    DWORD before = GetTickCount();
    Sleep(0x200);
    EXPECT_EQ(GetTickCount(), 0x100u);
    EXPECT_EQ(GetTickCount() - before, 0x200u); // unsigned difference survives the wrap
    EXPECT_EQ(GetTickCount64(), 0x100000100ull);
    clock->Advance(50);
    EXPECT_EQ(GetTickCount64(), 0x100000132ull);
}

TEST(Clock, AThreadThatInstallsTheClockAndStartsWaitersHoldsItWhileItRuns)
{
    // A thread the layer did not start (the test's own) is busy outside the
    // layer between starting a waiter and signalling it; the waiter's
    // time-out must not pass meanwhile.
    DWORD result = WAIT_FAILED;
    std::thread outside([&] {
        testsupport::ScopedVirtualClock clock;
        Handles hs;
        HANDLE event = Event(hs, false, false);
        auto waiter = [&]() -> DWORD { return WaitForSingleObject(event, 1000); };
        HANDLE thread = Start(hs, &waiter);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(event);
        WaitForSingleObject(thread, INFINITE);
        GetExitCodeThread(thread, &result);
    });
    outside.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
}

TEST(Clock, AdvanceRunsTimedWaitsInOrder)
{
    testsupport::ScopedVirtualClock clock;
    clock->SetAutoAdvance(false);
    Handles hs;
    std::vector<int> order;
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    auto sleeper = [&](int ms) {
        Sleep(ms);
        EnterCriticalSection(&cs);
        order.push_back(ms);
        LeaveCriticalSection(&cs);
    };
    auto a = [&]() -> DWORD { sleeper(300); return 0; };
    auto b = [&]() -> DWORD { sleeper(100); return 0; };
    HANDLE ta = Start(hs, &a);
    HANDLE tb = Start(hs, &b);
    clock->Advance(99);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(order.empty());
    LeaveCriticalSection(&cs);
    clock->Advance(1);
    EnterCriticalSection(&cs);
    EXPECT_EQ(order, std::vector<int>{100});
    LeaveCriticalSection(&cs);
    clock->Advance(500);
    HANDLE both[2] = {ta, tb};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(order, (std::vector<int>{100, 300}));
    DeleteCriticalSection(&cs);
}

} // namespace
