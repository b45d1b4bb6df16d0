/*
 * Keeps one process-wide enumerator behind a mutex and builds the system's on the first request
 * that finds none set.
 */
#include "platform/serial/portenumerator.h"

#include "platform/serial/systemportenumerator.h"

#include <mutex>

namespace platform {
namespace {

struct Current {
    std::mutex lock;
    std::shared_ptr<IPortEnumerator> enumerator;
};

Current& TheCurrent()
{
    // Never deleted, so code running in static destructors can still use it.
    static Current* current = new Current;
    return *current;
}

} // namespace

std::shared_ptr<IPortEnumerator> GetPortEnumerator()
{
    auto& c = TheCurrent();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.enumerator)
        c.enumerator = std::make_shared<serial::SystemPortEnumerator>();
    // The caller's share keeps the enumerator alive after a replacement.
    return c.enumerator;
}

void SetPortEnumerator(std::shared_ptr<IPortEnumerator> enumerator)
{
    auto& c = TheCurrent();
    std::lock_guard<std::mutex> guard(c.lock);
    c.enumerator = std::move(enumerator);
}

} // namespace platform
