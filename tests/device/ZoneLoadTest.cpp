// The time zone is loaded once and again only when it changes, not for every
// time stamp. This program counts the loads: its own tzset stands in for the
// C library's in everything linked into it.
#include "RegisterAccess.h"

#include "platform/base/sysinfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace {
std::atomic<int> g_loads{0};
} // namespace

extern "C" void tzset() noexcept { ++g_loads; }

namespace {

TEST(ZoneLoad, OncePerZoneNotPerTimeStamp)
{
    SYSTEMTIME local;
    LONG offset = 0;
    for (int i = 0; i < 1000; ++i) {
        platform::GetLocalTimeWithOffset(local, offset);
        GetLocalTimeSeconds();
        GetLocalTimeSeconds(1443096000);
    }
    EXPECT_LE(g_loads.load(), 1);

    const int before = g_loads.load();
    setenv("TZ", "JST-9", 1);
    for (int i = 0; i < 100; ++i)
        GetLocalTimeSeconds();
    EXPECT_EQ(g_loads.load(), before + 1);
}

} // namespace
