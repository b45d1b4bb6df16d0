/*
 * Nothing ticks here: the clock keeps a base value and the steady_clock time at which it was set,
 * and a read that touches its registers stores the base plus the seconds elapsed. BeforeRead
 * therefore has to run before the registers are read, and AfterWrite once the new words are in the
 * store.
 */
#include "sim/SensorClock.h"

#include <ctime>

namespace sim {

SensorClock::SensorClock() : m_setAt(std::chrono::steady_clock::now())
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    m_value = static_cast<std::uint32_t>(static_cast<std::int64_t>(now) + local.tm_gmtoff);
}

void SensorClock::BeforeRead(RegisterStore& store, std::uint32_t first, std::uint32_t count) const
{
    if (!Covers(first, count))
        return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_setAt).count();
    store.SetLong(kRegister, m_value + static_cast<std::uint32_t>(elapsed));
}

void SensorClock::AfterWrite(const RegisterStore& store, std::uint32_t first, std::uint32_t count)
{
    if (!Covers(first, count))
        return;
    // Both registers are taken even when one was written; the other half is what the store last
    // held.
    m_value = store.GetLong(kRegister);
    m_setAt = std::chrono::steady_clock::now();
}

} // namespace sim
