// The device DTM's server as a frame meets it: registered with the frame's
// registration of the build's servers, created by ProgID, its interfaces,
// its module's unload answer, aggregation and unregistration.
#include "DeviceDtmIds.h"
#include "IDTMCore.h"

#include "frame/ServerRegistration.h"
#include "interfaces/I_DTM_ZEL_OnlineFunctions.h"
#include "platform/base/modules.h"
#include "platform/base/text.h"
#include "platform/com/com.h"
#include "platform/com/registry.h"
#include "platform/fdt/fdt.h"
#include "platform/kernel/apartment.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using DllFunction = HRESULT (*)();

std::wstring BinFolder()
{
    // Without the variable the servers are looked for in the current directory.
    const char* bin = std::getenv("ZELDTM_BIN");
    return platform::FromUtf8(bin ? bin : ".");
}

bool KeyExists(const std::wstring& path)
{
    // Any failure to open counts as absent, and an opened key is closed again, so the check leaves
    // no handle behind.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

const std::wstring kClassKey = L"CLSID\\{0148F21E-B66F-465B-972C-325CEEED609E}";
const std::wstring kAppIdKey = std::wstring(L"AppID\\") + ZEL_WIDEN(ZELMODBUSDTM_SENSOR_APPID);

class DeviceDtmServer : public zeltest::TempRootTest {
protected:
    // The order matters: COM is initialised first, then all servers of the build are registered,
    // since the tests create the DTM through its registration. A failed assertion here keeps the
    // test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        for (const auto& outcome : frame::ServerRegistration::RegisterAll(BinFolder()))
            ASSERT_EQ(outcome.result, S_OK) << platform::ToUtf8(outcome.file);
        // Loaded explicitly as well, because the tests call the module's exports directly, beside
        // what COM does with it.
        module = LoadLibraryW((BinFolder() + L"/ZelModbusDTM_Sensor.so").c_str());
        ASSERT_TRUE(module);
    }
    void TearDown() override { CoUninitialize(); }

    // The cast fits only exports that take no arguments and return an HRESULT. A name that is not
    // exported gives a null pointer.
    DllFunction Export(const char* name) { return reinterpret_cast<DllFunction>(GetProcAddress(module, name)); }

    HMODULE module = nullptr;
};

// An outer object that holds the DTM as its inner part.
class Outer : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        // The outer object answers for IUnknown itself and passes all other requests to the inner
        // one. Until inner is set it has nothing further to offer.
        if (riid == uuidof<IUnknown>()) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Nothing is deleted at zero: the object lives on the test's stack, and its count can be read
    // after the last release.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

    // Starts at 1 for the test's own hold, so a value of 1 at the end means that no reference is
    // left over.
    ULONG refs = 1;
    IUnknown* inner = nullptr;
};

} // namespace

TEST_F(DeviceDtmServer, ServesItsInterfacesAndNoOthers)
{
    CLSID clsid{};
    // The versioned and the version-independent ProgID have to lead to the same class.
    ASSERT_EQ(CLSIDFromProgID(kDeviceDtmProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_DTMCore);
    ASSERT_EQ(CLSIDFromProgID(L"ZelModbusDTM_Sensor.DTMCore", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_DTMCore);

    DllFunction canUnloadNow = Export("DllCanUnloadNow");
    ASSERT_TRUE(canUnloadNow);
    {
        // The inner scope releases the DTM before the last check, which expects the module to be
        // free to unload.
        CComPtr<IUnknown> dtm;
        ASSERT_EQ(CoCreateInstance(CLSID_DTMCore, nullptr, CLSCTX_INPROC_SERVER, uuidof<IUnknown>(), reinterpret_cast<void**>(&dtm.p)), S_OK);
        // A living object keeps the module loaded; unloading now would leave the pointer without
        // its code.
        EXPECT_EQ(canUnloadNow(), S_FALSE);

        const IID served[] = {uuidof<IDTMCore>(),           uuidof<IDispatch>(),       uuidof<IDtm>(),
                              uuidof<IDtmActiveXInformation>(), uuidof<IDTMBaseServices>(), uuidof<IDtmInformation>(),
                              uuidof<IDtmParameter>(),      uuidof<IFdtEvents>(),      uuidof<IPersistStreamInit>(),
                              uuidof<I_DTM_ZEL_OnlineFunctions>()};
        for (const IID& iid : served) {
            CComPtr<IUnknown> part;
            ASSERT_EQ(dtm->QueryInterface(iid, reinterpret_cast<void**>(&part.p)), S_OK);
            // One identity whichever part is asked.
            CComPtr<IUnknown> identity;
            ASSERT_EQ(part->QueryInterface(uuidof<IUnknown>(), reinterpret_cast<void**>(&identity.p)), S_OK);
            // COM requires that asking any interface for IUnknown gives the same pointer; clients
            // compare these to tell whether two interfaces belong to one object.
            EXPECT_EQ(identity.p, dtm.p);
        }

        // IDispatch is the IDtm part.
        void* dispatch = nullptr;
        // These two are raw pointers, so the references from the queries must be given back by
        // hand, or the count below would be too high.
        void* idtm = nullptr;
        ASSERT_EQ(dtm->QueryInterface(uuidof<IDispatch>(), &dispatch), S_OK);
        ASSERT_EQ(dtm->QueryInterface(uuidof<IDtm>(), &idtm), S_OK);
        EXPECT_EQ(dispatch, idtm);
        static_cast<IUnknown*>(dispatch)->Release();
        static_cast<IUnknown*>(idtm)->Release();

        // A value other than null shows that the failed query clears the pointer, as COM demands.
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(dtm->QueryInterface(uuidof<IPersist>(), &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);

        // Every query above was given back: the counts balance.
        const ULONG count = dtm.p->AddRef();
        EXPECT_EQ(dtm.p->Release(), count - 1);
        // One reference is held by dtm and one was just added. A reference lost in any of the
        // queries above would make this 3 or more.
        EXPECT_EQ(count, 2u);
    }
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(DeviceDtmServer, CanBeAggregated)
{
    Outer outer;
    IUnknown* inner = nullptr;
    // Under an outer object COM allows only IUnknown to be requested at creation. The pointer
    // returned is the inner object's own, whose count is separate from the outer one's.
    ASSERT_EQ(CoCreateInstance(CLSID_DTMCore, &outer, CLSCTX_INPROC_SERVER, uuidof<IUnknown>(), reinterpret_cast<void**>(&inner)), S_OK);
    // Has to come before the next query, which the outer object can answer only through inner.
    outer.inner = inner;
    CComPtr<IDtm> dtm;
    ASSERT_EQ(outer.QueryInterface(uuidof<IDtm>(), reinterpret_cast<void**>(&dtm.p)), S_OK);
    // The part's IUnknown is the outer object's.
    CComPtr<IUnknown> identity;
    ASSERT_EQ(dtm->QueryInterface(uuidof<IUnknown>(), reinterpret_cast<void**>(&identity.p)), S_OK);
    EXPECT_EQ(identity.p, static_cast<IUnknown*>(&outer));
    // Both smart pointers hold references that count on the outer object: its count went from 1 to
    // 3 and must be back at 1 after these two releases.
    identity.Release();
    dtm.Release();
    EXPECT_EQ(outer.refs, 1u);
    // The test holds the last reference to the inner object, so this release destroys it and the
    // module may be unloaded.
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(Export("DllCanUnloadNow")(), S_OK);
}

TEST_F(DeviceDtmServer, RegistersItsClassAndUnregistersItAgain)
{
    // Covers both ProgIDs, the class with its two categories, the application id, the type library
    // and an interface. The same list is checked again after unregistering, so an entry added here
    // is tested both ways.
    const std::wstring registered[] = {
        L"ZelModbusDTM_Sensor.DTMCore.1\\CLSID",
        L"ZelModbusDTM_Sensor.DTMCore\\CurVer",
        kClassKey + L"\\InprocServer32",
        kClassKey + L"\\Programmable",
        kClassKey + L"\\TypeLib",
        kClassKey + L"\\Implemented Categories\\{036D1490-387B-11D4-86E1-00E0987270B9}",
        kClassKey + L"\\Implemented Categories\\{036D1491-387B-11D4-86E1-00E0987270B9}",
        kAppIdKey,
        L"AppID\\ZelModbusDTM_Sensor.DLL",
        L"TypeLib\\{774AFEFE-4B15-4063-A1B3-554EB640CAD9}",
        L"Interface\\{292AC68B-D79B-48EF-BC38-0DF9E287F352}",
    };
    for (const std::wstring& key : registered)
        EXPECT_TRUE(KeyExists(key)) << platform::ToUtf8(key);

    HKEY server = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (kClassKey + L"\\InprocServer32").c_str(), 0, KEY_READ, &server), ERROR_SUCCESS);
    wchar_t model[32] = {};
    // The size is in bytes, not characters; the zeroed buffer keeps the text terminated.
    DWORD size = sizeof(model);
    EXPECT_EQ(RegQueryValueExW(server, L"ThreadingModel", nullptr, nullptr, reinterpret_cast<LPBYTE>(model), &size), ERROR_SUCCESS);
    // With this model COM creates the object in a single-threaded apartment, so its calls arrive
    // on one thread.
    EXPECT_EQ(std::wstring(model), L"Apartment");
    RegCloseKey(server);

    ASSERT_EQ(Export("DllUnregisterServer")(), S_OK);
    for (const std::wstring& key : registered)
        EXPECT_FALSE(KeyExists(key)) << platform::ToUtf8(key);
    // The parent keys are shared by all servers; unregistering one must remove its own entries and
    // leave these standing.
    EXPECT_TRUE(KeyExists(L"AppID"));
    EXPECT_TRUE(KeyExists(L"CLSID"));
}
