// A root folder of a benchmark's own for the registry and the project
// (ZELDTM_ROOT points at it), gone at the end.
#pragma once

#include <filesystem>

class BenchRoot {
public:
    // Throws std::runtime_error when no folder can be made.
    BenchRoot();
    ~BenchRoot();
    BenchRoot(const BenchRoot&) = delete;
    BenchRoot& operator=(const BenchRoot&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
