#include "frame/OutputFile.h"

#include "frame/FrameError.h"

#include "platform/base/text.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace frame {

void OutputFile::Check(const std::string& path, const std::wstring& what)
{
    auto refuse = [&](const std::error_code& reason) {
        throw FrameError(L"cannot write " + what + L" to " + platform::FromUtf8(path) + L": " + platform::FromUtf8(reason.message()));
    };
    std::error_code error;
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(path, error));
    if (std::filesystem::is_directory(path, error))
        refuse(std::make_error_code(std::errc::is_a_directory));
    // Opened for appending, so what is there stays as it is.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file)
        refuse(std::error_code(errno ? errno : EIO, std::generic_category()));
    std::fclose(file);
    if (!existed)
        std::filesystem::remove(path, error);
}

} // namespace frame
