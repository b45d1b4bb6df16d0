/*
 * Starts a thread for each piece of work and keeps its handle in one process-lifetime table until
 * somebody waits for it or finds it ended. Invoke enters the thread under the table's lock,
 * ThreadProc runs and deletes the work, and WaitForAll empties the table. Ended threads are also
 * cleared out whenever a new one is added.
 */
#include "InvokeDecoupler.h"

#include "BaseException.h"
#include "ExceptionLogging.h"
#include "IDecoupledFunctionObject.h"

#include "platform/kernel/kernel.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

// The module's decoupled threads that nobody has waited for yet.
class RunningCalls {
public:
    std::mutex& Lock() { return m_lock; }
    // Under Lock().
    void AddLocked(DWORD threadId, HANDLE handle)
    {
        ReapLocked();
        m_threads.emplace(threadId, handle);
    }

    void Wait()
    {
        // Repeats until a pass finds no other thread, so calls started during the wait are waited
        // for too.
        for (;;) {
            std::vector<HANDLE> handles;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                for (auto it = m_threads.begin(); it != m_threads.end();) {
                    // A thread waiting for its own handle would never return, so its entry stays
                    // in the table.
                    if (it->first == GetCurrentThreadId()) {
                        ++it;
                        continue;
                    }
                    handles.push_back(it->second);
                    it = m_threads.erase(it);
                }
            }
            if (handles.empty())
                return;
            // The lock is free here, so work that is still running can call Invoke.
            for (HANDLE handle : handles) {
                DWORD index = 0;
                if (FAILED(CoWaitForMultipleHandles(0, INFINITE, 1, &handle, &index)))
                    WaitForSingleObject(handle, INFINITE);
                CloseHandle(handle);
            }
        }
    }

private:
    // Closes the handles of threads that have ended.
    void ReapLocked()
    {
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (WaitForSingleObject(it->second, 0) == WAIT_OBJECT_0) {
                CloseHandle(it->second);
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex m_lock;
    std::multimap<DWORD, HANDLE> m_threads;
};

// Made when the module loads and never destroyed: a decoupled call may still
// end while the process exits.
RunningCalls& Running()
{
    static RunningCalls* calls = new RunningCalls;
    return *calls;
}

[[maybe_unused]] RunningCalls& g_running = Running();

} // namespace

bool CInvokeDecoupler::Invoke(IDecoupledFunctionObject* function)
{
    if (!function)
        return false;
    RunningCalls& running = Running();
    // Held from thread start to table entry: a thread that calls WaitForAll at once finds its own
    // id there.
    std::lock_guard<std::mutex> guard(running.Lock());
    unsigned threadId = 0;
    std::uintptr_t handle = _beginthreadex(nullptr, 0, &CInvokeDecoupler::ThreadProc, function, 0, &threadId);
    if (!handle)
        return false;
    running.AddLocked(threadId, reinterpret_cast<HANDLE>(handle));
    return true;
}

void CInvokeDecoupler::WaitForAll() { Running().Wait(); }

unsigned __stdcall CInvokeDecoupler::ThreadProc(void* parameter)
{
    auto* function = static_cast<IDecoupledFunctionObject*>(parameter);
    CoInitialize(nullptr);
    // An exception must not leave the thread function, so it is logged and the work is deleted
    // either way.
    try {
        function->Execute();
    } catch (...) {
        LogCaughtException(_bstr_t(), FormatLocation(L"", L"InvokeDecoupler.cpp", __LINE__));
    }
    CoUninitialize();
    delete function;
    return 0;
}
