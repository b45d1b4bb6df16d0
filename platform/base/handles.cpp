/*
 * Keeps one map from handle values to shared objects, behind a lock that also guards each object's
 * count of open handles. Registering adds an entry and raises the count; closing removes the
 * entry, and the last close runs OnClose. Lookups return a shared reference, so a close on one
 * thread cannot destroy an object that another is using. The last error is kept per thread.
 */
#include "platform/base/handles.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Values start high and step by 4 like the system's, so a handle is never
    // mistaken for a small integer, a pseudo handle or INVALID_HANDLE_VALUE.
    std::uintptr_t next = 0x1000;
};

HandleTable& Table()
{
    static HandleTable* table = new HandleTable; // outlives every static destructor
    return *table;
}

thread_local DWORD t_lastError = 0;

} // namespace

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object)
{
    if (!object)
        return nullptr;
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    std::uintptr_t value = t.next;
    t.next += 4;
    ++object->m_openHandles;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle)
{
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool CloseRegisteredHandle(HANDLE handle)
{
    // Declared outside the locked block, so if this is the last reference the destructor runs with
    // the table unlocked.
    std::shared_ptr<KernelObject> object;
    bool last = true;
    {
        auto& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == t.objects.end())
            return false;
        object = std::move(it->second);
        t.objects.erase(it);
        // With a duplicate still open the count goes from 2 to 1, and OnClose waits for the other
        // handle.
        last = --object->m_openHandles == 0;
    }
    // Called after the lock is released, so OnClose may itself use the handle table without a
    // deadlock.
    if (last)
        object->OnClose();
    return true;
}

HANDLE DuplicateRegisteredHandle(HANDLE handle)
{
    auto object = LookupHandle(handle);
    return object ? RegisterHandle(std::move(object)) : nullptr;
}

} // namespace platform

BOOL CloseHandle(HANDLE handle)
{
    if (!platform::CloseRegisteredHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD GetLastError() { return platform::t_lastError; }
void SetLastError(DWORD error) { platform::t_lastError = error; }
