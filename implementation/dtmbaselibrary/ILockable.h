// A lock that tolerates COM re-entrancy, taken through CScopedLock. The base
// locks nothing.
#pragma once

namespace Threading {

class ILockable {
public:
    virtual ~ILockable() = default;
    virtual void Lock() {}
    virtual void Unlock() {}
};

} // namespace Threading
