// Modules of the platform's base layer: names, addresses and procedures of
// the program and of a library it loads. A program of its own, as it loads a
// module and so runs on the shared platform library.
#include "platform/base/handles.h"
#include "platform/base/modules.h"
#include "platform/base/text.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>

namespace {

std::wstring W(const std::filesystem::path& p) { return platform::FromUtf8(p.string()); }

TEST(Modules, NamesAddressesAndProcedures)
{
    wchar_t path[4096];
    DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    EXPECT_EQ(std::filesystem::path(platform::ToUtf8(std::wstring(path, n))).filename(), "base_modules_test");
    wchar_t tiny[5];
    EXPECT_EQ(GetModuleFileNameW(nullptr, tiny, 5), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::wcslen(tiny), 4u);

    HMODULE self = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&W), &self));
    EXPECT_EQ(self, GetModuleHandleW(nullptr));

    // A Windows module name finds our build of it beside the tests.
    std::wstring dllName = W(zeltest::ProgramFolder() / "zeltestserver.dll");
    HMODULE server = LoadLibraryW(dllName.c_str());
    ASSERT_NE(server, nullptr) << platform::ToUtf8(platform::LastLoadError());
    HMODULE byName = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(0, L"zeltestserver", &byName));
    EXPECT_EQ(byName, server);
    EXPECT_NE(GetProcAddress(server, "DllRegisterServer"), nullptr);
    // Symbols of the libraries it depends on are not its own.
    EXPECT_EQ(GetProcAddress(server, "CoCreateInstance"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(server));
    EXPECT_EQ(platform::ModuleFromAddress(reinterpret_cast<const void*>(GetProcAddress(server, "DllRegisterServer"))), server);

    EXPECT_EQ(LoadLibraryW(L"no_such_module.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

} // namespace
