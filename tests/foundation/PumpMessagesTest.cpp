/*
 * Checks the waits that keep a thread's message queue served, and how the event and mutex wrappers
 * report failure and abandonment. The pumping tests post messages to a window of the test's own
 * thread; these reach its procedure only when the code under test dispatches them. The window's
 * list therefore shows what was dispatched, and Drain shows what was left in the queue. The
 * virtual clock allows exact checks of elapsed time.
 */
#include "Event.h"
#include "Mutex.h"
#include "PumpMessages.h"
#include "TestThreads.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using Threading::PumpMessages;
using Threading::WaitForObjectPumping;
using Threading::WaitForObjectsPumping;

namespace {

constexpr UINT kSetEventMessage = WM_APP + 7;

// A hidden window of the calling thread that records what reaches it; one
// message sets the event given in its lParam.
class RecordingWindow {
public:
    RecordingWindow()
    {
        // A static, so the class is registered once per process; a second registration under the
        // same name would fail.
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &Proc;
            wc.lpszClassName = L"foundation.RecordingWindow";
            return RegisterClassExW(&wc);
        }();
        // The last argument hands this object to Proc by way of WM_NCCREATE.
        m_hwnd = CreateWindowExW(0, MAKEINTATOM(atom), L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, this);
    }
    ~RecordingWindow() { DestroyWindow(m_hwnd); }

    HWND Handle() const { return m_hwnd; }
    std::vector<UINT> received;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // From here on the window carries its object. Messages that arrive earlier find a null
        // pointer below and get only the default handling.
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // Messages below WM_KEYFIRST, such as those of creation, would spoil the exact
        // comparisons. Keyboard and mouse messages do pass this filter, so input dispatched by
        // mistake would show up in the list.
        if (self && message >= WM_KEYFIRST && message != WM_NCDESTROY && message != WM_DESTROY) {
            self->received.push_back(message);
            if (message == kSetEventMessage)
                SetEvent(reinterpret_cast<HANDLE>(lParam));
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    HWND m_hwnd = nullptr;
};

// Takes what is left in the calling thread's queue.
std::vector<MSG> Drain()
{
    std::vector<MSG> left;
    MSG msg;
    // The null window takes messages of every window of the thread and those bound to none, such
    // as WM_QUIT.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        left.push_back(msg);
    return left;
}

class PumpingTest : public testing::Test {
protected:
    // The queue belongs to the thread, not to the fixture: a leftover WM_QUIT would otherwise
    // reach the next test.
    void TearDown() override { Drain(); }
    testsupport::ScopedVirtualClock clock;
    RecordingWindow window;
};

TEST_F(PumpingTest, PumpMessagesDropsUserInputDispatchesTheRestAndKeepsQuit)
{
    // Four of the six are user input and must vanish; only WM_USER + 5 and WM_APP + 1 may reach
    // the window.
    const UINT posted[] = {WM_KEYDOWN, WM_USER + 5, 0x0201 /* left button down */, WM_MOUSEMOVE, WM_CHAR, WM_APP + 1};
    for (UINT message : posted)
        PostMessageW(window.Handle(), message, 0, 0);
    PostQuitMessage(3);

    PumpMessages();

    EXPECT_EQ(window.received, (std::vector<UINT>{WM_USER + 5, WM_APP + 1}));
    auto left = Drain(); // the quit is there again for the thread's own loop
    // A single message left also proves that the input was taken off the queue and not just passed
    // over.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(left[0].wParam, 3u);
}

TEST_F(PumpingTest, PumpingWaitResults)
{
    Threading::CEvent unset(true, false);
    Threading::CEvent set(true, true);
    const HANDLE both[] = {unset.GetHandle(), set.GetHandle()};
    EXPECT_EQ(WaitForObjectsPumping(1, both, false, 0), WAIT_TIMEOUT);
    // The index of the signalled handle is added to WAIT_OBJECT_0, here 1 for the second one.
    EXPECT_EQ(WaitForObjectsPumping(2, both, false, INFINITE), WAIT_OBJECT_0 + 1);
    // Waiting for all: the signalled event alone is not enough, so the time runs out.
    EXPECT_EQ(WaitForObjectsPumping(2, both, true, 50), WAIT_TIMEOUT);
    EXPECT_TRUE(WaitForObjectPumping(&both[1], 0));
    EXPECT_FALSE(WaitForObjectPumping(&both[0], 0));
}

TEST_F(PumpingTest, WaitDispatchesWhileItLastsAndKeepsItsTimeOut)
{
    Threading::CEvent never(true, false);
    HANDLE handle = never.GetHandle();
    PostMessageW(window.Handle(), WM_APP + 2, 0, 0);
    PostQuitMessage(9); // met during the wait: no busy loop, and kept
    DWORD before = GetTickCount();
    EXPECT_EQ(WaitForObjectsPumping(1, &handle, false, 50), WAIT_TIMEOUT);
    // Exactly 50 ms: neither the dispatched message nor the quit restarts or shortens the
    // time-out.
    EXPECT_EQ(GetTickCount() - before, 50u);
    EXPECT_EQ(window.received, (std::vector<UINT>{WM_APP + 2}));
    auto left = Drain();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(left[0].wParam, 9u);
}

TEST_F(PumpingTest, AMessageFromAnotherThreadIsServedDuringAnEndlessWait)
{
    // The event is set only by this thread's own window procedure.
    Threading::CEvent done(true, false);
    HANDLE handle = done.GetHandle();
    HWND hwnd = window.Handle();
    TestThread poster([&] { PostMessageW(hwnd, kSetEventMessage, 0, reinterpret_cast<LPARAM>(handle)); });
    // A wait on the handle alone would never return, since the event gets set only when this call
    // dispatches the posted message.
    EXPECT_TRUE(WaitForObjectPumping(&handle, INFINITE));
    EXPECT_EQ(window.received, (std::vector<UINT>{kSetEventMessage}));
}

TEST(KernelObjects, FailedCreationRaises)
{
    struct Case {
        const char* message;
        // Creation is wrapped in a function so that the constructor runs, and throws, inside the
        // try block below.
        std::function<void()> create;
    } cases[] = {
        // Names are not supported by the layer: the creation is refused.
        {"CEvent: Event creation failed!", [] { Threading::CEvent e(true, false, L"named"); }},
        {"CMutex: Mutex creation failed!", [] { Threading::CMutex m(false, L"named"); }},
    };
    for (const Case& c : cases) {
        try {
            c.create();
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// A mutex is abandoned when its owning thread ends while holding it. The next wait then returns
// WAIT_ABANDONED but still grants ownership. CMutex::Lock counts that as success,
// WaitForObjectPumping returns false, so after a false result the caller may own the mutex and
// have to unlock it.
TEST(KernelObjects, AbandonedMutexCountsForLockButNotForThePumpingWait)
{
    Threading::CMutex forLock(false);
    Threading::CMutex forWait(false);
    {
        TestThread owner([&] {
            EXPECT_TRUE(forLock.Lock(0));
            EXPECT_TRUE(forWait.Lock(0));
        }); // ends without Unlock
    }
    EXPECT_TRUE(forLock.Lock(0));
    HANDLE handle = forWait.GetHandle();
    EXPECT_FALSE(WaitForObjectPumping(&handle, 0));
    EXPECT_TRUE(forLock.Unlock());
    EXPECT_TRUE(forWait.Unlock()); // the abandoned wait took it all the same
}

} // namespace
