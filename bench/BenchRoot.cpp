/*
 * Makes a randomly named temporary folder, points the process's environment at it and deletes it
 * on destruction.
 */
#include "BenchRoot.h"

#include "platform/base/text.h"

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>

BenchRoot::BenchRoot()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() / ("zeldtm-bench-" + std::to_string(random()));
        // False means the name is already taken, so another number is tried, up to 100 times.
        if (std::filesystem::create_directory(candidate))
            m_path = candidate;
    }
    if (m_path.empty())
        throw std::runtime_error("cannot create a temporary root folder");
    setenv("ZELDTM_ROOT", m_path.c_str(), 1);
}

BenchRoot::~BenchRoot()
{
    // The error code keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::wstring BenchRoot::DtmFolder(const char* built)
{
    const char* chosen = std::getenv("ZELDTM_BENCH_DTMS");
    // An empty variable counts as unset.
    return platform::FromUtf8(chosen && *chosen ? chosen : built);
}
