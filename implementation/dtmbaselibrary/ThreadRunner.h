// Starts a member function of an object on a new thread; the function's
// result becomes the thread's exit code.
#pragma once

#include "ThreadInfo.h"

#include <cstdint>

namespace Threading {

template <class T>
class CThreadRunner {
public:
    using Method = unsigned (T::*)();

    struct InvokeInfo {
        InvokeInfo(T* object, Method method) : object(object), method(method) {}
        virtual ~InvokeInfo() = default;
        T* object;
        Method method;
    };

    virtual ~CThreadRunner() = default;

    // The new thread's handle and identifier; not valid when the thread
    // could not be started. The caller closes the handle (a thread nobody
    // waits for runs on detached).
    ThreadInfo Run(T* object, Method method)
    {
        auto* info = new InvokeInfo(object, method);
        unsigned threadId = 0;
        std::uintptr_t handle = _beginthreadex(nullptr, 0, &Trampoline, info, 0, &threadId);
        if (!handle) {
            delete info;
            return ThreadInfo(nullptr, 0);
        }
        return ThreadInfo(reinterpret_cast<HANDLE>(handle), threadId);
    }

private:
    static unsigned __stdcall Trampoline(void* parameter)
    {
        auto* info = static_cast<InvokeInfo*>(parameter);
        T* object = info->object;
        Method method = info->method;
        delete info;
        return (object->*method)();
    }
};

} // namespace Threading
