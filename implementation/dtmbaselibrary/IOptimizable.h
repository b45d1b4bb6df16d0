// An object that may keep a per-thread shortcut to an expensive resource.
#pragma once

class IOptimizable {
public:
    virtual ~IOptimizable() = default;
    // Keeps the shortcut for the calling thread.
    virtual void Optimize() = 0;
    // Drops the shortcut; never throws.
    virtual void EndOptimization() = 0;
};
