// Every deliverable of the system carries its project name as string 100
// and its version record, file and product version 1.6.1.0; the record is
// read from the library's file without loading it.
#include "platform/base/modules.h"
#include "platform/base/text.h"
#include "platform/base/version.h"
#include "platform/ui/resources.h"

#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> DeliverableNames()
{
    std::vector<std::string> names;
    std::istringstream list(ZEL_DELIVERABLE_NAMES);
    for (std::string name; std::getline(list, name, ',');)
        names.push_back(name);
    return names;
}

std::wstring BinFolder()
{
    const char* bin = std::getenv("ZELDTM_BIN");
    return platform::FromUtf8(bin ? std::string(bin) : (zeltest::ProgramFolder().parent_path() / "bin").string()) + L"/";
}

// The string `name` of the file's version record; empty when it has none.
std::wstring VersionString(const std::wstring& file, const wchar_t* name)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0)
        return L"";
    std::vector<unsigned char> block(size);
    void* value = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(file.c_str(), handle, size, block.data()) ||
        !VerQueryValueW(block.data(), (std::wstring(L"\\StringFileInfo\\040904b0\\") + name).c_str(), &value, &length))
        return L"";
    return static_cast<const wchar_t*>(value);
}

class Deliverables : public zeltest::TempRootTest {};

TEST_F(Deliverables, CarryTheirProjectNameAndVersion)
{
    const std::vector<std::string> names = DeliverableNames();
    for (const char* known : {"ZelModbusDTM_Sensor", "ZelCommDTM_Device", "ZelModbusDTM_Interface", "ZelCommDTM_Interface",
                              "ZelModbusDTM_GUI", "ZelCommDTM_GUI"})
        EXPECT_NE(std::find(names.begin(), names.end(), known), names.end()) << known;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::wstring wide = platform::FromUtf8(name);
        const std::wstring file = BinFolder() + wide + L".so";
        // The record is read from the file: also from a copy nobody loaded.
        const std::filesystem::path copy = root.Path() / (name + ".so");
        std::filesystem::copy_file(platform::ToUtf8(file), copy, std::filesystem::copy_options::overwrite_existing);
        const std::wstring copied = platform::FromUtf8(copy.string());
        ASSERT_EQ(GetModuleHandleW(copied.c_str()), nullptr);
        EXPECT_EQ(VersionString(copied, L"FileVersion"), L"1.6.1.0");
        EXPECT_EQ(VersionString(copied, L"ProductVersion"), L"1.6.1.0");
        EXPECT_EQ(VersionString(copied, L"ProductName"), wide);

        HMODULE module = LoadLibraryW(file.c_str());
        ASSERT_NE(module, nullptr);
        wchar_t text[64] = {};
        EXPECT_EQ(LoadStringW(module, 100, text, 64), static_cast<int>(wide.size()));
        EXPECT_EQ(std::wstring(text), wide);
    }
}

} // namespace
