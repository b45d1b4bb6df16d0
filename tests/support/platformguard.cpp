// Linked into every test program that carries its own static copy of the
// platform. A module loaded into such a program brings the shared platform
// library and with it a second set of handles, queues, registry and clock:
// the two would disagree silently, so the test fails instead and names the
// cause.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

bool SharedPlatformLoaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libzelplatform.so") != std::string::npos)
            return true;
    return false;
}

class PlatformGuard : public testing::Environment {
public:
    void TearDown() override
    {
        EXPECT_FALSE(SharedPlatformLoaded())
            << "this program links the static platform but loaded a module that uses the shared one; "
               "drop STATIC_PLATFORM from its zel_test()";
    }
};

const auto* const g_guard = testing::AddGlobalTestEnvironment(new PlatformGuard);

} // namespace
