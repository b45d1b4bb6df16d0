// Threads of the platform layer for the threading tests (the virtual clock
// counts only threads the layer knows): a plain thread that runs a function,
// and a single-threaded apartment with a message loop that runs functions on
// request. A deadlock ends the test program with a message instead of
// hanging it.
#pragma once

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

// _Exit runs no destructors or exit handlers, which could themselves wait for the blocked threads.
// It may also drop buffered output, hence the flush before it.
[[noreturn]] inline void FailDeadlocked(const char* what)
{
    std::fprintf(stderr, "deadlock: %s\n", what);
    std::fflush(stderr);
    std::_Exit(2);
}

class TestThread {
public:
    explicit TestThread(std::function<void()> body) : m_body(std::move(body))
    {
        // The body may start before this constructor returns, which is why m_body is set in the
        // initialiser list.
        m_handle = CreateThread(nullptr, 0, &Main, this, 0, &m_id);
        if (!m_handle)
            FailDeadlocked("thread not started");
    }
    ~TestThread()
    {
        // Also works after an earlier Join, because the handle of an ended thread stays signalled
        // until it is closed.
        if (!Join(5000))
            FailDeadlocked("thread did not end");
        CloseHandle(m_handle);
    }
    // The running thread holds the address of this object, so it must not be copied.
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;

    // False means the time ran out; the thread goes on and can be joined again.
    bool Join(DWORD milliseconds) { return WaitForSingleObject(m_handle, milliseconds) == WAIT_OBJECT_0; }
    DWORD Id() const { return m_id; }

private:
    static DWORD WINAPI Main(LPVOID self)
    {
        static_cast<TestThread*>(self)->m_body();
        return 0;
    }

    std::function<void()> m_body;
    HANDLE m_handle = nullptr;
    DWORD m_id = 0;
};

class StaThread {
public:
    StaThread()
    {
        m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = CreateThread(nullptr, 0, &Main, this, 0, &m_id);
        // Holds the constructor back until the thread can take messages.
        WaitForSingleObject(m_ready, INFINITE);
    }
    ~StaThread()
    {
        // WM_QUIT makes GetMessageW return 0, which ends the loop in Main.
        PostThreadMessageW(m_id, WM_QUIT, 0, 0);
        if (WaitForSingleObject(m_thread, 5000) != WAIT_OBJECT_0)
            FailDeadlocked("apartment thread did not end");
        CloseHandle(m_thread);
        CloseHandle(m_ready);
    }
    StaThread(const StaThread&) = delete;
    StaThread& operator=(const StaThread&) = delete;

    DWORD Id() const { return m_id; }

    // Runs f on the apartment's thread; a deadlock shows as the time-out.
    void Run(const std::function<void()>& f, DWORD milliseconds = 5000)
    {
        // The caller and the message share the task, because the apartment thread may still be
        // inside SetEvent when the caller wakes up and returns. The last owner closes the event.
        auto task = std::make_shared<Task>();
        task->f = f;
        task->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // LPARAM has room for one plain pointer, so the shared pointer itself goes on the heap;
        // the loop in Main takes it over and frees it.
        auto* posted = new std::shared_ptr<Task>(task);
        PostThreadMessageW(m_id, kRunMessage, 0, reinterpret_cast<LPARAM>(posted));
        if (WaitForSingleObject(task->done, milliseconds) != WAIT_OBJECT_0)
            FailDeadlocked("call on the apartment thread did not return");
    }

private:
    static constexpr UINT kRunMessage = WM_APP + 0x3E0;

    struct Task {
        std::function<void()> f;
        HANDLE done = nullptr;
        ~Task() { CloseHandle(done); }
    };

    static DWORD WINAPI Main(LPVOID p)
    {
        auto* self = static_cast<StaThread*>(p);
        CoInitialize(nullptr);
        MSG msg;
        // Looking for a message creates the thread's message queue. Before that PostThreadMessageW
        // fails, so m_ready may only be set afterwards.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        SetEvent(self->m_ready);
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            // Thread messages carry no window, so DispatchMessageW could not deliver this one to
            // any window procedure.
            if (!msg.hwnd && msg.message == kRunMessage) {
                std::unique_ptr<std::shared_ptr<Task>> task(reinterpret_cast<std::shared_ptr<Task>*>(msg.lParam));
                (*task)->f();
                SetEvent((*task)->done);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        CoUninitialize();
        return 0;
    }

    HANDLE m_ready = nullptr;
    HANDLE m_thread = nullptr;
    DWORD m_id = 0;
};
