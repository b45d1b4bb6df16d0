// What the fuzz targets share: a scratch root for the system's files, the
// input as text, and a scratch file holding the input for readers that
// take a path.
#pragma once

#include "platform/base/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzz {

// A folder of this process under the temporary folder, made once; the
// system's root (ZELDTM_ROOT) points at it, so nothing a target does
// reaches a real project or registry.
inline const std::filesystem::path& Scratch()
{
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("zelfuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        setenv("ZELDTM_ROOT", path.c_str(), 1);
        return path;
    }();
    return folder;
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// The input read as UTF-8, as the parsers get text from a document.
inline std::wstring Text(const std::uint8_t* data, std::size_t size) { return platform::FromUtf8(Bytes(data, size)); }

// Replaces the scratch file `name` by the bytes; its path.
inline std::filesystem::path WriteScratch(const std::string& name, std::string_view bytes)
{
    auto path = Scratch() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The input cut in two at the first "\n====\n" (all of it is the first
// part when there is none): targets that take two texts.
inline std::pair<std::string_view, std::string_view> Split(std::string_view input)
{
    constexpr std::string_view kCut = "\n====\n";
    auto at = input.find(kCut);
    if (at == std::string_view::npos)
        return {input, {}};
    return {input.substr(0, at), input.substr(at + kCut.size())};
}

} // namespace fuzz
