// Registration, creation by ProgID through the registry and the loader,
// calls through both halves of a dual interface, unloading and
// unregistration, with the test server.
#include "tests/comserver/testthing.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

namespace {

using ServerFn = HRESULT (*)();

// The registered InprocServer32 text is compared with this string for exact equality, so the
// loader path and the expected path both have to come from here.
std::wstring ServerPath()
{
    return platform::FromUtf8((zeltest::ProgramFolder() / "zeltestserver.so").string());
}

// The server's exported entry points.
struct Server {
    // This load runs when the fixture is constructed, before SetUp. The test's own reference keeps
    // the module mapped, so entry points fetched from it stay callable after the last object is
    // gone and after unregistration.
    HMODULE module = LoadLibraryW(ServerPath().c_str());
    // The cast assumes an export that takes no arguments and returns an HRESULT, as
    // DllRegisterServer, DllUnregisterServer and DllCanUnloadNow do. DllGetClassObject has another
    // signature and cannot be called through it.
    ServerFn Entry(const char* name) { return reinterpret_cast<ServerFn>(GetProcAddress(module, name)); }
};

// Tells presence by opening the key for reading. A failure of another kind than "not found" also
// counts as absent, so EXPECT_FALSE on the result does not tell the two apart.
bool KeyExists(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class Activation : public zeltest::TempRootTest {
protected:
    void SetUp() override
    {
        // The module must be checked first because registration is called through it. A failed
        // ASSERT here keeps the test body from running, so the tests may rely on a loaded and
        // registered server.
        ASSERT_NE(server.module, nullptr) << platform::ToUtf8(platform::LastLoadError());
        ASSERT_EQ(server.Entry("DllRegisterServer")(), S_OK);
    }
    Server server;
};

TEST_F(Activation, RegisterCreateByProgIdCallUnregister)
{
    std::wstring clsidKey = L"CLSID\\" + platform::GuidToString(CLSID_ZelTestThing);
    std::wstring path;
    ASSERT_TRUE(platform::ReadRegistryText(HKEY_CLASSES_ROOT, clsidKey + L"\\InprocServer32", L"", path));
    EXPECT_EQ(path, ServerPath());
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, clsidKey + L"\\Implemented Categories\\" + platform::GuidToString(CATID_ZelTestCategory)));
    // Looks in the machine hive rather than in the merged HKEY_CLASSES_ROOT, which pins
    // registration as machine-wide. The path is version 1.0, then the language id in hex without a
    // leading zero, then the platform.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\TypeLib\\" + platform::GuidToString(LIBID_ZelTestLib) + L"\\1.0\\409\\win32"));

    // The version-independent ProgID reaches the class through CurVer.
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(L"ZelTest.Thing", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ZelTestThing);
    LPOLESTR progId = nullptr;
    // The reverse lookup gives the versioned ProgID although the lookup above started from the
    // version-independent one. The string comes from the task allocator and belongs to the caller,
    // hence CoTaskMemFree.
    ASSERT_EQ(ProgIDFromCLSID(clsid, &progId), S_OK);
    EXPECT_STREQ(progId, L"ZelTest.Thing.1");
    CoTaskMemFree(progId);

    auto canUnload = server.Entry("DllCanUnloadNow");
    // Taken before an object exists, as the baseline for the two later calls: S_OK here, S_FALSE
    // while an object lives, S_OK again once it is released.
    EXPECT_EQ(canUnload(), S_OK);
    {
        // The inner block bounds the life of the interface pointers. Both must have released their
        // references before DllCanUnloadNow is asked again below, or it would still answer
        // S_FALSE.
        CComPtr<IZelTestThing> thing;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, __uuidof(IZelTestThing), reinterpret_cast<void**>(&thing)), S_OK);
        EXPECT_EQ(canUnload(), S_FALSE);
        LONG sum = 0;
        ASSERT_EQ(thing->Add(2, 3, &sum), S_OK);
        EXPECT_EQ(sum, 5);

        // The same method through Invoke, found by name; the text argument
        // is converted.
        CComQIPtr<IDispatch> dispatch(static_cast<IUnknown*>(thing.p));
        ASSERT_TRUE(dispatch);
        // The interface method is spelled Add; the upper-case name shows that the lookup ignores
        // case.
        LPOLESTR name = const_cast<LPOLESTR>(L"ADD");
        DISPID id = 0;
        ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
        EXPECT_EQ(id, 1);
        // Here a is the text "2", which has to become the LONG 2, and b is 40, so the result is 2
        // + 40 = 42 as a VT_I4.
        _variant_t args[2] = {_variant_t(40L), _variant_t(L"2")}; // reverse order: b, a
        DISPPARAMS params{args, nullptr, 2, 0};
        _variant_t result;
        ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
        EXPECT_EQ(result.vt, VT_I4);
        EXPECT_EQ(result.lVal, 42);
    }
    EXPECT_EQ(canUnload(), S_OK);

    ASSERT_EQ(server.Entry("DllUnregisterServer")(), S_OK);
    CComPtr<IUnknown> gone;
    // The server module is still loaded at this point, yet creation must fail: the class is looked
    // up in the registry, not among modules already in memory.
    EXPECT_EQ(CoCreateInstance(CLSID_ZelTestThing, nullptr, CLSCTX_ALL, uuidof<IUnknown>(),
                               reinterpret_cast<void**>(&gone)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CLSIDFromProgID(L"ZelTest.Thing.1", &clsid), CO_E_CLASSSTRING);
    // What the scripts marked NoRemove stays; everything else they added goes.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"AppID"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, clsidKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"AppID\\") + ZEL_WIDEN(ZELTEST_APPID)));
    // Asked through the merged view, so the key must be gone from the user's classes as well as
    // from the machine's.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + platform::GuidToString(LIBID_ZelTestLib)));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + platform::GuidToString(__uuidof(IZelTestThing))));
}

TEST_F(Activation, DispatchReportsWrongCallsAndMethodErrors)
{
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(CoCreateInstance(CLSID_ZelTestThing, nullptr, CLSCTX_INPROC_SERVER, uuidof<IDispatch>(), reinterpret_cast<void**>(&dispatch)),
              S_OK);
    struct Case {
        const char* what;
        DISPID id;
        std::vector<_variant_t> args; // in call order
        HRESULT expected;
        // Index into the reversed array, so 0 is the last argument in call order. ~0u means that
        // Invoke must not have written it.
        UINT argErr;
    };
    // Method 1 is Add and takes two LONGs. In the call (1, "x") the bad text is last, so it sits
    // at index 0 once reversed. In (4294967296.0, 1) the first argument is 2^32, too large for a
    // LONG, and sits at index 1.
    const Case cases[] = {
        {"too few arguments", 1, {_variant_t(1L)}, DISP_E_BADPARAMCOUNT, ~0u},
        {"text that is no number", 1, {_variant_t(1L), _variant_t(L"x")}, DISP_E_TYPEMISMATCH, 0},
        {"number out of range", 1, {_variant_t(4294967296.0), _variant_t(1L)}, DISP_E_OVERFLOW, 1},
        {"unknown member", 9, {}, DISP_E_MEMBERNOTFOUND, ~0u},
        {"failing method", 3, {_variant_t(L"broken")}, DISP_E_EXCEPTION, ~0u},
    };
    for (const auto& c : cases) {
        // These are plain VARIANT copies: a BSTR in them still belongs to the _variant_t in
        // c.args, so they must not be cleared here.
        std::vector<VARIANTARG> reversed(c.args.rbegin(), c.args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        EXCEPINFO info{};
        // Set anew in each round, so that an untouched value can be told from index 0 and from the
        // index a previous case left.
        UINT argErr = ~0u;
        _variant_t result;
        EXPECT_EQ(dispatch->Invoke(c.id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &info, &argErr), c.expected) << c.what;
        EXPECT_EQ(argErr, c.argErr) << c.what;
        // A failing method is reported in two layers: Invoke returns DISP_E_EXCEPTION and the
        // method's own result travels in scode. The strings in EXCEPINFO belong to the caller, who
        // frees them.
        if (c.expected == DISP_E_EXCEPTION) {
            EXPECT_EQ(info.scode, E_INVALIDARG);
            EXPECT_STREQ(info.bstrDescription, L"broken");
            EXPECT_STREQ(info.bstrSource, L"ZelTest.Thing.1");
            SysFreeString(info.bstrDescription);
            SysFreeString(info.bstrSource);
        }
    }
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Nothing")};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    // id started as 0, so this shows that the failed lookup wrote the output and did not just
    // return an error.
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

// Registrations that lead nowhere fail with the result of what is missing.
TEST_F(Activation, BrokenRegistrationsFailCleanly)
{
    wchar_t platformPath[4096];
    // The address of CoCreateInstance leads to the module that contains it: a real, loadable file
    // without a COM server's entry points, which the fourth case needs.
    DWORD platformPathLength = GetModuleFileNameW(platform::ModuleFromAddress(reinterpret_cast<const void*>(&CoCreateInstance)), platformPath, 4096);
    std::wstring platformLibrary(platformPath, platformPathLength);
    struct Case {
        const char* what;
        const wchar_t* clsid;
        std::wstring server; // empty: not registered at all
        HRESULT expected;
    };
    // Each case has a CLSID of its own, so a registration made in an earlier round cannot answer a
    // later one. The results follow how far activation gets: no registry entry, no loadable file,
    // no entry point, and last a server that loads but refuses the class.
    const Case cases[] = {
        {"not registered", L"{8C1A3C52-6D1F-4E0B-9B7A-2F4D5E6A7C01}", L"", REGDB_E_CLASSNOTREG},
        {"library missing", L"{8C1A3C52-6D1F-4E0B-9B7A-2F4D5E6A7C02}", L"/nonexistent/missing.so", CO_E_DLLNOTFOUND},
        {"not a library", L"{8C1A3C52-6D1F-4E0B-9B7A-2F4D5E6A7C03}", ServerPath() + L".txt", CO_E_DLLNOTFOUND},
        {"library without entry points", L"{8C1A3C52-6D1F-4E0B-9B7A-2F4D5E6A7C04}", platformLibrary, CO_E_ERRORINDLL},
        {"server without that class", L"{8C1A3C52-6D1F-4E0B-9B7A-2F4D5E6A7C05}", ServerPath(), CLASS_E_CLASSNOTAVAILABLE},
    };
    // This file exists but cannot be loaded, and it must give the same result as a missing one. It
    // lies in the program folder, so the test removes it itself at the end.
    zeltest::WriteFile(zeltest::ProgramFolder() / "zeltestserver.so.txt", "not a library");
    for (const auto& c : cases) {
        if (!c.server.empty()) {
            std::wstring script = std::wstring(L"HKCR { NoRemove CLSID { ") + c.clsid + L" { InprocServer32 = s '" + c.server + L"' } } }";
            ASSERT_EQ(platform::RunRegistryScript(script, true, {}), S_OK) << c.what;
        }
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromString(c.clsid, &clsid), S_OK);
        CComPtr<IUnknown> object;
        // Only the creation is captured, so the CLSID searched for below must have been logged by
        // CoCreateInstance and not by the registration script.
        testing::internal::CaptureStderr();
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, uuidof<IUnknown>(), reinterpret_cast<void**>(&object));
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(hr, c.expected) << c.what;
        EXPECT_EQ(object.p, nullptr);
        EXPECT_NE(log.find(platform::ToUtf8(c.clsid)), std::string::npos) << c.what << ": " << log;
    }
    std::filesystem::remove(zeltest::ProgramFolder() / "zeltestserver.so.txt");
}

} // namespace
