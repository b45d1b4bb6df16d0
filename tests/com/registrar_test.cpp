// The registrar on the script forms the servers use.
#include "platform/base/text.h"
#include "platform/com/registrar.h"
#include "platform/com/registry.h"
#include "platform/com/typelib.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A key (and optionally one of its values) that must hold a text, or be
// absent (nullopt).
struct Expect {
    const wchar_t* key;
    // Null asks only whether the key exists, and text then holds the marker that Read returns for
    // it. An empty name means the key's default value.
    const wchar_t* value;
    std::optional<std::wstring> text;
};

struct ScriptCase {
    const char* name;
    const wchar_t* before;     // registered first (may be null)
    const wchar_t* script;
    // Checked after the script ran as a registration; the list below is checked after the same
    // script ran as an unregistration.
    std::vector<Expect> afterRegister;
    std::vector<Expect> afterUnregister;
};

// Turns the registry's state into a value that compares directly with Expect::text: nullopt for a
// missing key or value, "<key>" for a key asked about without a value, otherwise the text.
std::optional<std::wstring> Read(const Expect& e)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, e.key, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    // The handle only proves that the key exists; ReadRegistryText opens it again by path.
    RegCloseKey(key);
    if (!e.value)
        return std::wstring(L"<key>");
    std::wstring text;
    if (!platform::ReadRegistryText(HKEY_CLASSES_ROOT, e.key, e.value, text))
        return std::nullopt;
    return text;
}

// The apostrophe in the path is deliberate test data: a replaced text must arrive unchanged
// although it stands between single quotes in the script, where a literal quote has to be doubled.
const platform::RegistryReplacements kReplacements{{L"MODULE", L"/opt/zel/it's.so"}, {L"APPID", L"{APP}"}};

// The first case also shows that '%%131473' yields %131473, since a doubled percent sign stands
// for one and starts no replacement. On unregistration a plain key goes with what is below it,
// while a NoRemove key stays and loses only what the script added. So Keep retains its default
// value 'own' and its subkey Other, but loses Added and Child. In the Outer case Foreign was there
// before the script, so Inner and Outer must both survive.
const ScriptCase kCases[] = {
    {"nested keys, default and named values, replacements",
     nullptr,
     LR"(HKCR
        {
            Zel.Thing.1 = s 'Thing Class'
            {
                CLSID = s '{C1}'
            }
            NoRemove CLSID
            {
                ForceRemove {C1} = s 'Thing Class'
                {
                    val AppID = s '%APPID%'
                    InprocServer32 = s '%MODULE%'
                    {
                        val ThreadingModel = s 'Apartment'
                    }
                    'Programmable'
                    MiscStatus = s '0'
                    {
                        '1' = s '%%131473'
                    }
                }
            }
        })",
     {{L"Zel.Thing.1", L"", L"Thing Class"},
      {L"Zel.Thing.1\\CLSID", L"", L"{C1}"},
      {L"CLSID\\{C1}", L"AppID", L"{APP}"},
      {L"CLSID\\{C1}\\InprocServer32", L"", L"/opt/zel/it's.so"},
      {L"CLSID\\{C1}\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {L"CLSID\\{C1}\\Programmable", nullptr, L"<key>"},
      {L"CLSID\\{C1}\\MiscStatus\\1", L"", L"%131473"}},
     {{L"Zel.Thing.1", nullptr, std::nullopt}, {L"CLSID\\{C1}", nullptr, std::nullopt}, {L"CLSID", nullptr, L"<key>"}}},

    {"NoRemove keeps the key but removes its named values",
     LR"(HKCR { Keep = s 'own' { Other = s 'x' } })",
     LR"(HKCR { NoRemove Keep { val Added = s 'y' Child = s 'z' } })",
     {{L"Keep", L"Added", L"y"}, {L"Keep\\Child", L"", L"z"}},
     {{L"Keep", L"", L"own"}, {L"Keep", L"Added", std::nullopt}, {L"Keep\\Child", nullptr, std::nullopt}, {L"Keep\\Other", L"", L"x"}}},

    {"ForceRemove clears what was there before",
     LR"(HKCR { Old = s 'a' { Stale = s 'b' } })",
     LR"(HKCR { ForceRemove Old = s 'new' { Fresh = s 'c' } })",
     {{L"Old", L"", L"new"}, {L"Old\\Stale", nullptr, std::nullopt}, {L"Old\\Fresh", L"", L"c"}},
     {{L"Old", nullptr, std::nullopt}}},

    {"Delete removes a key on registration only",
     LR"(HKCR { Obsolete = s 'a' { Sub = s 'b' } })",
     LR"(HKCR { Delete Obsolete Placed = s 'p' })",
     {{L"Obsolete", nullptr, std::nullopt}, {L"Placed", L"", L"p"}},
     {{L"Placed", nullptr, std::nullopt}}},

    {"a key that holds a NoRemove key stays while something is left in it",
     LR"(HKCR { Outer { Inner { Foreign = s 'f' } } })",
     LR"(HKCR { Outer { NoRemove Inner { Mine = s 'm' } } })",
     {{L"Outer\\Inner\\Mine", L"", L"m"}},
     {{L"Outer\\Inner\\Mine", nullptr, std::nullopt}, {L"Outer\\Inner\\Foreign", L"", L"f"}}},

    {"quoted names, doubled quotes, numbers",
     nullptr,
     LR"(HKCR { 'With Space' = s 'it''s' { val Count = d '0x10' val Plain = d '7' } })",
     {{L"With Space", L"", L"it's"}},
     {{L"With Space", nullptr, std::nullopt}}},
};

class Registrar : public zeltest::TempRootTest {};

TEST_F(Registrar, ScriptForms)
{
    for (const auto& c : kCases) {
        // Each case gets an empty registry of its own. The scripts leave keys behind, such as
        // CLSID from the first case, and those must not influence the next one.
        zeltest::TempRoot fresh;
        if (c.before) {
            // The earlier state is made by the registrar too, with no replacements, so these
            // scripts cannot use %NAME%.
            ASSERT_EQ(platform::RunRegistryScript(c.before, true, {}), S_OK) << c.name;
        }
        ASSERT_EQ(platform::RunRegistryScript(c.script, true, kReplacements), S_OK) << c.name;
        for (const auto& e : c.afterRegister)
            EXPECT_EQ(Read(e), e.text) << c.name << ": " << platform::ToUtf8(e.key);
        // The same script text run with false undoes the registration, so the replacements have to
        // be supplied again.
        ASSERT_EQ(platform::RunRegistryScript(c.script, false, kReplacements), S_OK) << c.name;
        for (const auto& e : c.afterUnregister)
            EXPECT_EQ(Read(e), e.text) << c.name << " (unregistered): " << platform::ToUtf8(e.key);
    }
}

TEST_F(Registrar, DwordValues)
{
    // Covers both notations and the upper limit: '0x10' is hexadecimal and gives 16, and
    // '4294967295' is 2^32 - 1, the largest value a DWORD holds.
    ASSERT_EQ(platform::RunRegistryScript(LR"(HKLM { Software { Zel { val Count = d '0x10' val Plain = d '4294967295' } } })", true, {}), S_OK);
    DWORD value = 0, size = sizeof(value), type = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Zel", 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryValueExW(key, L"Count", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 16u);
    // size is both input and output. The first query left it at the 4 bytes of a DWORD, so it can
    // be passed again without a reset.
    ASSERT_EQ(RegQueryValueExW(key, L"Plain", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    RegCloseKey(key);
}

TEST_F(Registrar, SyntaxErrorsRegisterNothing)
{
    // Gives the failing scripts something they could damage; the last one names this very key.
    ASSERT_EQ(platform::RunRegistryScript(LR"(HKCR { Existing = s 'kept' })", true, {}), S_OK);
    struct Bad {
        const wchar_t* script;
        // Part of the message only, since the log line also carries the script's name and possibly
        // more around it.
        const char* logged;
    };
    // In the first script the block with First is complete and valid, and the closing brace is
    // missing only from the second block. That makes it the case that can tell "nothing
    // registered" from "registered up to the error". In the last one, Delete is followed by a
    // brace where a name has to come.
    const Bad cases[] = {
        {LR"(HKCR { First = s 'a' } HKCR { Second = s 'b' )", "line 1: the script ends too early"},
        {L"HKCR\n{\n  Key = x 'value'\n}", "line 3: unknown value type"},
        {L"HKCR { Key = s '%UNKNOWN%' }", "no value is given for %UNKNOWN%"},
        {L"HKCR { Key = s 'open }", "a quoted text is not closed"},
        {L"HKXX { Key }", "expected a root key"},
        {L"HKCR { val Top = s 'x' }", "a root key cannot hold values"},
        {L"HKCR { Key = d 'twelve' }", "is not a 32-bit number"},
        {L"HKCR { Existing { Delete } }", "expected a key or value name"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        // The fourth argument selects per-user registration and is off here. The fifth names the
        // script, and that name must turn up in the log so that a reader can tell which script
        // failed.
        EXPECT_EQ(platform::RunRegistryScript(c.script, true, {}, false, L"test script"), DISP_E_EXCEPTION) << c.logged;
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find("test script"), std::string::npos) << log;
    }
    // First comes from the valid half of a broken script and must not exist.
    EXPECT_EQ(Read({L"First", nullptr, {}}), std::nullopt);
    EXPECT_EQ(Read({L"Existing", L"", {}}), std::optional<std::wstring>(L"kept"));
}

TEST_F(Registrar, PerUserScriptsWriteUnderTheUsersClasses)
{
    // With the last argument true, HKCR in the script stands for the user's classes instead of the
    // machine's.
    ASSERT_EQ(platform::RunRegistryScript(LR"(HKCR { Zel.PerUser = s 'u' })", true, {}, true), S_OK);
    std::wstring text;
    EXPECT_TRUE(platform::ReadRegistryText(HKEY_CURRENT_USER, L"Software\\Classes\\Zel.PerUser", L"", text));
    EXPECT_EQ(text, L"u");
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Zel.PerUser", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // Unregistration has to be given the same per-user flag as the registration, because it
    // decides which hive the script works on.
    ASSERT_EQ(platform::RunRegistryScript(LR"(HKCR { Zel.PerUser = s 'u' })", false, {}, true), S_OK);
    // HKEY_CLASSES_ROOT merges both hives, so a key not found here is in neither.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Zel.PerUser", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registrar, TypeLibraryRecordsPerUserAndMachineWide)
{
    constexpr GUID libid = platform::MakeGuid("6A4B1C00-0000-4000-8000-000000000001");
    // Version 1.0, language 0x0409 and one interface. These fields make up the key paths read back
    // below, and the same numbers have to be passed again to unregister.
    const platform::TypeLibInfo lib{libid, 1, 0, 0x0409, SYS_WIN32, L"Lib 1.0", {{platform::MakeGuid("6A4B1C00-0000-4000-8000-000000000002"), L"IOne"}}};
    const std::wstring libKey = L"TypeLib\\{6A4B1C00-0000-4000-8000-000000000001}";
    const std::wstring itfKey = L"Interface\\{6A4B1C00-0000-4000-8000-000000000002}";
    // Each round removes what it registered. The machine-wide round depends on that, because it
    // expects the user's hive to hold nothing of the library.
    for (bool perUser : {true, false}) {
        HKEY hive = perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        HKEY other = perUser ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        ASSERT_EQ(perUser ? RegisterTypeLibForUser(&lib, L"/opt/zel/lib.so", L"/opt/zel/") : RegisterTypeLib(&lib, L"/opt/zel/lib.so", L"/opt/zel/"),
                  S_OK);
        std::wstring text;
        // The library's path is stored below version, language and platform: 1 and 0 become "1.0",
        // and 0x0409 is written in hex without its leading zero as "409".
        EXPECT_TRUE(platform::ReadRegistryText(hive, L"Software\\Classes\\" + libKey + L"\\1.0\\409\\win32", L"", text));
        EXPECT_EQ(text, L"/opt/zel/lib.so");
        // Registering a library also records its interfaces, each pointing back to the library
        // through a TypeLib subkey with the version.
        EXPECT_TRUE(platform::ReadRegistryText(hive, L"Software\\Classes\\" + itfKey + L"\\TypeLib", L"Version", text));
        EXPECT_EQ(text, L"1.0");
        EXPECT_FALSE(platform::ReadRegistryText(other, L"Software\\Classes\\" + libKey + L"\\1.0", L"", text));
        EXPECT_EQ(perUser ? UnRegisterTypeLibForUser(libid, 1, 0, 0x0409, SYS_WIN32) : UnRegisterTypeLib(libid, 1, 0, 0x0409, SYS_WIN32), S_OK);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, libKey.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        // Unregistering is given only the library's id, version, language and platform, yet the
        // interface records have to go as well.
        EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, itfKey.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    }
    // Both rounds have cleaned up, so nothing is registered any more, and a repeated
    // unregistration has to report that instead of succeeding.
    EXPECT_EQ(UnRegisterTypeLib(libid, 1, 0, 0x0409, SYS_WIN32), TYPE_E_REGISTRYACCESS);
}

} // namespace
