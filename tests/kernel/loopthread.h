// A thread of the layer that runs a message loop (in a single-threaded
// apartment, or without COM) and runs test code on itself on request.
#pragma once

#include "platform/kernel/kernel.h"

#include <functional>

class LoopThread {
public:
    static constexpr UINT kRunMessage = WM_APP + 0x3F0;

    explicit LoopThread(bool sta = true) : m_sta(sta)
    {
        m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Main, this, 0, &m_id));
        WaitForSingleObject(m_ready, INFINITE);
    }
    ~LoopThread()
    {
        PostThreadMessageW(m_id, WM_QUIT, 0, 0);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        CloseHandle(m_ready);
    }
    DWORD Id() const { return m_id; }
    HANDLE Handle() const { return m_thread; }

    // Runs f on the loop thread and waits (dispatching the caller's own
    // messages meanwhile when the caller is in a single-threaded apartment).
    void Run(const std::function<void()>& f)
    {
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        Task task{&f, done};
        PostThreadMessageW(m_id, kRunMessage, 0, reinterpret_cast<LPARAM>(&task));
        DWORD index = 0;
        CoWaitForMultipleHandles(0, INFINITE, 1, &done, &index);
        CloseHandle(done);
    }

private:
    struct Task {
        const std::function<void()>* f;
        HANDLE done;
    };

    static DWORD WINAPI Main(LPVOID p)
    {
        auto* self = static_cast<LoopThread*>(p);
        if (self->m_sta)
            CoInitialize(nullptr);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        SetEvent(self->m_ready);
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (!msg.hwnd && msg.message == kRunMessage) {
                auto* task = reinterpret_cast<Task*>(msg.lParam);
                (*task->f)();
                SetEvent(task->done);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (self->m_sta)
            CoUninitialize();
        return 0;
    }

    bool m_sta;
    HANDLE m_ready = nullptr;
    HANDLE m_thread = nullptr;
    DWORD m_id = 0;
};
