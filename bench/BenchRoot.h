// A root folder of a benchmark's own for the registry and the project
// (ZELDTM_ROOT points at it), gone at the end.
#pragma once

#include <filesystem>
#include <string>

class BenchRoot {
public:
    // Throws std::runtime_error when no folder can be made.
    BenchRoot();
    ~BenchRoot();
    BenchRoot(const BenchRoot&) = delete;
    BenchRoot& operator=(const BenchRoot&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // The folder of the deliverables to register: $ZELDTM_BENCH_DTMS (to
    // set builds side by side in one run of conditions), else the build's.
    static std::wstring DtmFolder(const char* built);

private:
    std::filesystem::path m_path;
};
