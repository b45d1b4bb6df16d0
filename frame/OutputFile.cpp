/*
 * Tests a target path by really opening it, and creates folder chains. Check throws at the first
 * obstacle, while MakeFolders reports nothing.
 */
#include "frame/OutputFile.h"

#include "frame/FrameError.h"

#include "platform/base/errors.h"
#include "platform/base/fileaccess.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

#include <filesystem>
#include <system_error>

namespace frame {

void OutputFile::Check(const std::string& path, const std::wstring& what)
{
    auto refuse = [&](const std::wstring& reason) {
        throw FrameError(L"cannot write " + what + L" to " + platform::FromUtf8(path) + L": " + reason);
    };
    auto refuseFor = [&](std::errc reason) { refuse(platform::FromUtf8(std::make_error_code(reason).message())); };
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(path, error);
    // Taken before the probe, which may create the file, and without following a link: a link
    // whose target is missing still counts as existing and is not deleted below.
    const auto status = std::filesystem::symlink_status(file, error);
    if (std::filesystem::is_directory(status))
        refuseFor(std::errc::is_a_directory);
    if (!std::filesystem::is_directory(file.parent_path(), error))
        refuseFor(std::errc::no_such_file_or_directory);
    // Opened for appending through the layer, so what is there stays as it
    // is and a link at the name is refused as the write would refuse it.
    const std::wstring name = platform::FromUtf8(file.string());
    HANDLE probe = CreateFileW(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        refuse(platform::Win32MessageText(GetLastError()));
    // The probe does not share delete access, so the handle must be closed before DeleteFileW can
    // succeed.
    CloseHandle(probe);
    if (!std::filesystem::exists(status))
        DeleteFileW(name.c_str());
}

// CreateDirectoryW makes one level at a time, so the path grows from the top: for C:\a\b the root
// is skipped, then C:\a and C:\a\b are made. A folder that already exists just fails that call,
// which is ignored.
void OutputFile::MakeFolders(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(path, error).lexically_normal();
    std::filesystem::path level;
    for (const auto& part : folder) {
        level /= part;
        if (level != level.root_path())
            CreateDirectoryW(platform::FromUtf8(level.string()).c_str(), nullptr);
    }
}

} // namespace frame
