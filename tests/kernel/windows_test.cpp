/*
 * Checks how Win32 windows, message queues, hooks, timers and waits behave, mostly by comparing
 * recorded events with an exact expected sequence. The first two tests drive a self-deleting ATL
 * window across threads, and its handlers append strings to a vector owned by the test. The
 * remaining tests share a fixture with a message-only window, whose procedure notes message
 * numbers in a vector reached through the window's user data. Windows and queues belong to
 * threads, so creation, pumping and destruction must happen on the owning thread, and leftovers in
 * the queue must be drained before the next test.
 */
#include "loopthread.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr UINT kRelease = WM_APP + 99; // 0x8063
constexpr UINT kAsk = WM_APP + 1;

// A hidden helper window in the framework's style: the release message
// closes the window from inside its handler; the object deletes itself in
// its final message.
class Decoupler : public CWindowImpl<Decoupler, CWindow, CNullTraits> {
public:
    explicit Decoupler(std::vector<std::string>* log) : m_log(log) {}
    ~Decoupler() override { m_log->push_back("deleted"); }

    BEGIN_MSG_MAP(Decoupler)
        MESSAGE_HANDLER(kRelease, OnRelease)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_NCDESTROY, OnNcDestroy)
        MESSAGE_HANDLER(kAsk, OnAsk)
    END_MSG_MAP()

    LRESULT OnRelease(UINT, WPARAM, LPARAM, BOOL&)
    {
        m_log->push_back("release begin");
        // The send runs nested on the same thread, so destroy and ncdestroy are logged before it
        // returns. The object outlives this call because ATL holds back OnFinalMessage until the
        // outermost message has returned; touching m_log afterwards depends on that.
        SendMessage(WM_CLOSE); // not handled here: the default procedure destroys the window
        m_log->push_back(IsWindow() ? "still a window" : "window gone");
        m_log->push_back("release end");
        return 1;
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        m_log->push_back("destroy");
        handled = FALSE;
        return 0;
    }
    LRESULT OnNcDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        m_log->push_back("ncdestroy");
        // ATL marks the window as destroyed only when this message is left unhandled; with TRUE
        // here OnFinalMessage would not run and the object would leak.
        handled = FALSE;
        return 0;
    }
    // With wParam 0 the reply is the id of the thread running the handler, which shows where a
    // send was executed. Otherwise wParam is a window handle to ask in turn, and 1000 is added to
    // its reply.
    LRESULT OnAsk(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        // Sends back to a window of the asking thread while that one waits.
        if (wParam)
            return SendMessageW(reinterpret_cast<HWND>(wParam), kAsk, 0, 0) + 1000;
        return GetCurrentThreadId();
    }
    // The object must come from new, and nothing may touch a member after the delete. The quit
    // goes to the queue of the thread that owned the window, so its message loop ends with code 3.
    void OnFinalMessage(HWND) override
    {
        m_log->push_back("final");
        PostQuitMessage(3);
        delete this;
    }

private:
    // Borrowed from the test, and must outlive the window because the destructor still appends to
    // it.
    std::vector<std::string>* m_log;
};

TEST(Windows, PrivateMessageClosesAHiddenWindowOnItsOwnThreadWithOneFinalMessage)
{
    // The thread writes hwnd before it signals created, and the test reads it only after waiting
    // for that event, so no lock is needed.
    struct Shared {
        std::vector<std::string> log;
        HWND hwnd = nullptr;
        HANDLE created = nullptr;
        DWORD handlerThread = 0;
    } shared;
    shared.created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Captures nothing, so that it converts to a plain thread entry pointer; its state comes in
    // through p.
    auto main = [](LPVOID p) -> DWORD {
        auto* s = static_cast<Shared*>(p);
        auto* window = new Decoupler(&s->log);
        s->hwnd = window->Create(nullptr);
        // Signalled even when Create fails, so the test sees a null hwnd instead of waiting
        // forever.
        SetEvent(s->created);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0))
            DispatchMessageW(&msg);
        return static_cast<DWORD>(msg.wParam);
    };
    HANDLE thread = CreateThread(nullptr, 0, main, &shared, 0, nullptr);
    WaitForSingleObject(shared.created, INFINITE);
    ASSERT_NE(shared.hwnd, nullptr);
    DWORD owner = GetWindowThreadProcessId(shared.hwnd, nullptr);
    EXPECT_NE(owner, GetCurrentThreadId());
    EXPECT_EQ(static_cast<DWORD>(SendMessageW(shared.hwnd, kAsk, 0, 0)), owner);

    EXPECT_FALSE(DestroyWindow(shared.hwnd)) << "only its own thread may destroy it";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(PostMessageW(shared.hwnd, kRelease, 0, 0));
    // The limit turns a message loop that never ends into a failed check rather than a hang.
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 3u);
    // The destroy entries sit inside the release pair because WM_CLOSE was sent, not posted; final
    // follows release end because it waits for the handler to return.
    EXPECT_EQ(shared.log, (std::vector<std::string>{"release begin", "destroy", "ncdestroy", "window gone", "release end", "final",
                                                   "deleted"}));
    EXPECT_FALSE(IsWindow(shared.hwnd));
    EXPECT_FALSE(PostMessageW(shared.hwnd, kRelease, 0, 0));
    CloseHandle(thread);
    CloseHandle(shared.created);
}

// The remote handler gets the local handle in wParam and sends kAsk back with 0. The local handler
// runs on this thread while it is blocked in SendMessageW and returns this thread's id, to which
// the remote one adds 1000.
TEST(Windows, SendMessageAcrossThreadsRunsOnTheOwnerAndServesSendsBack)
{
    std::vector<std::string> log;
    LoopThread other(false);
    Decoupler* remote = nullptr;
    // The window must be created on the other thread to belong to it. The test reads remote right
    // afterwards, so it relies on Run returning only once the lambda is done.
    other.Run([&] {
        remote = new Decoupler(&log);
        remote->Create(nullptr);
    });
    auto* local = new Decoupler(&log);
    local->Create(nullptr);
    // Copied now because remote deletes itself when its window is destroyed, after which m_hWnd
    // can't be read.
    HWND remoteHwnd = remote->m_hWnd;
    // The other thread answers with a send back to us while we wait.
    EXPECT_EQ(static_cast<DWORD>(SendMessageW(remoteHwnd, kAsk, reinterpret_cast<WPARAM>(local->m_hWnd), 0)),
              GetCurrentThreadId() + 1000);
    other.Run([&] { remote->DestroyWindow(); });
    EXPECT_EQ(SendMessageW(remoteHwnd, kAsk, 0, 0), 0);
    local->DestroyWindow();
    MSG msg;
    // Taken off the queue here, since a leftover quit would end the message loop of a later test
    // on this thread.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)); // our final message posted a quit
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
}

LRESULT CALLBACK Recorder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // User data is zero until the creator sets it, so messages arriving during CreateWindowExW
    // find no log and just go to the default procedure.
    auto* log = reinterpret_cast<std::vector<UINT>*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (log && message != WM_NCCREATE && message != WM_CREATE)
        log->push_back(message);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class Queue : public testing::Test {
protected:
    Queue()
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &Recorder;
        wc.lpszClassName = L"QueueTestWindow";
        // Static, so the class is registered once per process; a second registration of the same
        // name would fail.
        static ATOM atom = RegisterClassExW(&wc);
        EXPECT_NE(atom, 0);
        // The lower-case name still finds the class, as class names are compared without regard to
        // case.
        hwnd = CreateWindowExW(0, L"queuetestwindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&seen));
    }
    // The window goes while seen is still alive, because members are destroyed after this body. A
    // test may have destroyed the window already, hence the check. Draining also removes a pending
    // quit.
    ~Queue() override
    {
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND hwnd = nullptr;
    std::vector<UINT> seen;
};

// WM_QUIT is delivered only once no posted message is left, so WM_APP + 3 comes out before it
// although it was posted after PostQuitMessage.
TEST_F(Queue, FiltersNoRemoveAndQuitOrder)
{
    PostMessageW(hwnd, WM_USER + 1, 1, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 2, 0);
    PostQuitMessage(9);
    PostMessageW(hwnd, WM_APP + 3, 3, 0);
    MSG msg;
    // The range filter skips the older WM_USER + 1, and PM_NOREMOVE leaves the match queued, so it
    // turns up again in order below.
    ASSERT_TRUE(PeekMessageW(&msg, hwnd, WM_APP, WM_APP + 10, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 3));
    ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)); // thread messages only
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    std::vector<UINT> order;
    while (GetMessageW(&msg, nullptr, 0, 0))
        order.push_back(msg.message);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_APP + 3}));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 9u);
    // An invalid window gives -1, not 0, which a plain while condition would take for true.
    EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
}

// Hook procedures get no user pointer, so the log and the handles they pass on must be static.
struct HookLog {
    static inline std::vector<std::string> log;
    static inline HHOOK first = nullptr, second = nullptr;
};

LRESULT CALLBACK FirstHook(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // A blanked message is logged as 0; subtracting WM_USER from it would give -1024.
    int n = msg->message ? static_cast<int>(msg->message - WM_USER) : 0;
    HookLog::log.push_back("first " + std::to_string(n) + (wParam == PM_REMOVE ? " remove" : " peek"));
    return CallNextHookEx(HookLog::first, code, wParam, lParam);
}

// The hook edits the caller's MSG in place. PeekMessageW still returns true for WM_USER + 2, but
// the loop then dispatches an empty message that reaches no window, and the older hook sees the
// blank one too.
LRESULT CALLBACK SecondHook(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    HookLog::log.push_back("second " + std::to_string(msg->message - WM_USER));
    if (msg->message == WM_USER + 2) // swallowed: nothing is dispatched
        *msg = MSG{};
    return CallNextHookEx(HookLog::second, code, wParam, lParam);
}

TEST_F(Queue, ThreadHooksSeePostedMessagesBeforeDispatchNewestFirst)
{
    HookLog::log.clear();
    HookLog::first = SetWindowsHookExW(WH_GETMESSAGE, &FirstHook, nullptr, GetCurrentThreadId());
    HookLog::second = SetWindowsHookExW(WH_GETMESSAGE, &SecondHook, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(HookLog::first && HookLog::second);
    EXPECT_EQ(SetWindowsHookExW(WH_GETMESSAGE, &FirstHook, nullptr, 0), nullptr) << "process-wide hooks are not offered";
    PostMessageW(hwnd, WM_USER + 1, 0, 0);
    PostMessageW(hwnd, WM_USER + 2, 0, 0);
    MSG msg;
    // Peeking runs both hooks without consuming the message, so WM_USER + 1 is logged twice, first
    // as peek and then as remove.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_EQ(HookLog::log, (std::vector<std::string>{"second 1", "first 1 peek", "second 1", "first 1 remove", "second 2",
                                                      "first 0 remove"}));
    EXPECT_EQ(seen, std::vector<UINT>{WM_USER + 1});
    EXPECT_TRUE(UnhookWindowsHookEx(HookLog::second));
    EXPECT_TRUE(UnhookWindowsHookEx(HookLog::first));
    EXPECT_FALSE(UnhookWindowsHookEx(HookLog::first));
    HookLog::log.clear();
    PostMessageW(hwnd, WM_USER + 3, 0, 0);
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_TRUE(HookLog::log.empty());
}

TEST_F(Queue, WindowTimersRunOnTheClock)
{
    testsupport::ScopedVirtualClock clock;
    ULONGLONG start = GetTickCount64();
    ASSERT_EQ(SetTimer(hwnd, 7, 100, nullptr), 7u);
    std::vector<ULONGLONG> at;
    MSG msg;
    while (at.size() < 3 && GetMessageW(&msg, nullptr, 0, 0)) {
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
        EXPECT_EQ(msg.wParam, 7u);
        at.push_back(GetTickCount64() - start);
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(at, (std::vector<ULONGLONG>{100, 200, 300}));
    EXPECT_EQ(seen, (std::vector<UINT>{WM_TIMER, WM_TIMER, WM_TIMER}));
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // With one handle, WAIT_OBJECT_0 + 1 means that input arrived and not that the event was
    // signalled.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0 + 1); // due again at 400
    EXPECT_EQ(GetTickCount64() - start, 400u);
    EXPECT_TRUE(KillTimer(hwnd, 7));
    EXPECT_FALSE(KillTimer(hwnd, 7));
    // The tick due at 400 was noticed by the wait but never fetched; after KillTimer neither it
    // nor a later one may show up.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 1000, QS_ALLINPUT), WAIT_TIMEOUT);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    CloseHandle(never);
}

TEST_F(Queue, MessageWaitEndsForPostedInputFromAnotherThread)
{
    testsupport::ScopedVirtualClock clock;
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Args {
        HWND hwnd;
    } args{hwnd};
    HANDLE poster = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            Sleep(250);
            return PostMessageW(static_cast<Args*>(p)->hwnd, WM_USER + 5, 0, 0);
        },
        &args, 0, nullptr);
    // Read after the poster has started, so the exact 250 below needs a clock that stands still
    // while this thread runs.
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(GetTickCount64() - start, 250u);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 0, QS_KEY), WAIT_TIMEOUT) << "not keyboard input";
    // The poster uses args on this stack, so it must finish before the test returns.
    WaitForSingleObject(poster, INFINITE);
    CloseHandle(poster);
    CloseHandle(never);
}

TEST_F(Queue, DestroyingAParentDestroysItsChildrenAndHandlesAreNotReused)
{
    // For a WS_CHILD window the menu parameter carries the child id, read back below through
    // GWLP_ID.
    HWND child = CreateWindowExW(0, L"QueueTestWindow", L"child", WS_CHILD, 1, 2, 3, 4, hwnd, reinterpret_cast<HMENU>(42), nullptr,
                                 nullptr);
    ASSERT_NE(child, nullptr);
    std::vector<UINT> childSeen;
    SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&childSeen));
    EXPECT_EQ(GetParent(child), hwnd);
    EXPECT_EQ(GetWindowLongPtrW(child, GWLP_ID), 42);
    EXPECT_EQ(platform::ChildWindows(hwnd), std::vector<HWND>{child});
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(seen, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(childSeen, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    // Created once both old handles are dead, which is when a reused value could appear.
    HWND again = CreateWindowExW(0, L"QueueTestWindow", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(again, hwnd);
    EXPECT_NE(again, child);
    DestroyWindow(again);
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

} // namespace
