// What the communication event thread, its sink object and the provider
// that owns them share, so that none of them depends on another one's
// lifetime: whether the sink object is gone, and whether the sink may still
// call its owner. Held through a shared pointer by all three.
#pragma once

#include <atomic>
#include <mutex>

class CReleaseStatus {
public:
    CReleaseStatus() = default;
    virtual ~CReleaseStatus() = default;
    CReleaseStatus(const CReleaseStatus&) = delete;
    CReleaseStatus& operator=(const CReleaseStatus&) = delete;

    // The sink object has been destroyed.
    bool IsReleased() const { return released.load(); }
    void SetReleased() { released.store(true); }

    // From now on the sink does not call its owner; waits for a call that
    // is running.
    void DetachOwner()
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        m_ownerGone = true;
    }
    // Runs the call unless the owner is detached; holds the detach back
    // while it runs.
    template <class Call>
    void CallOwner(Call call)
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        if (!m_ownerGone)
            call();
    }

    std::atomic<bool> released{false};

private:
    std::mutex m_callLock;
    bool m_ownerGone = false;
};
