// The test server: one class, CTestThing, behind the dual interface
// IZelTestThing.
#include "tests/comserver/testthing.h"

namespace {

// Forms a small in-process COM server from ATL parts. The exported functions at the end forward to
// the single module object, which finds CTestThing through its object map entry and creates it by
// class id. Registration draws on the registry scripts 101 and 102 and on the type library
// resource, so their ids must agree with the declarations in the classes.
class CZelTestServerModule : public CAtlDllModuleT<CZelTestServerModule> {
public:
    DECLARE_LIBID(LIBID_ZelTestLib)
    DECLARE_REGISTRY_APPID_RESOURCEID(101, ZELTEST_APPID)
};

CZelTestServerModule _AtlModule;

// The single-thread model uses plain, not interlocked, reference counts, which fits the Apartment
// threading model that script 102 registers.
class CTestThing : public CComObjectRootEx<CComSingleThreadModel>,
                   public CComCoClass<CTestThing, &CLSID_ZelTestThing>,
                   public IDispatchImpl<IZelTestThing>,
                   public ISupportErrorInfoImpl<&__uuidof(IZelTestThing)> {
public:
    DECLARE_REGISTRY_RESOURCEID(102)

    BEGIN_COM_MAP(CTestThing)
        COM_INTERFACE_ENTRY(IZelTestThing)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    BEGIN_CATEGORY_MAP(CTestThing)
        IMPLEMENTED_CATEGORY(CATID_ZelTestCategory)
    END_CATEGORY_MAP()

    HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) override
    {
        if (!sum)
            return E_POINTER;
        *sum = a + b;
        return S_OK;
    }
    // Copying by length keeps embedded null characters, and a null BSTR, whose length is 0, comes
    // back as an empty string. The caller frees the copy.
    HRESULT STDMETHODCALLTYPE Echo(BSTR text, BSTR* copy) override
    {
        if (!copy)
            return E_POINTER;
        *copy = SysAllocStringLen(text, SysStringLen(text));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Fail(BSTR message) override { return Error(message, __uuidof(IZelTestThing), E_INVALIDARG); }
};

// Without this entry DllGetClassObject would find no factory for the class id.
OBJECT_ENTRY_AUTO(CLSID_ZelTestThing, CTestThing)

ZEL_REGISTRY_RESOURCE(101, LR"(
HKCR
{
    NoRemove AppID
    {
        '%APPID%' = s 'zeltestserver'
        'zeltestserver.DLL'
        {
            val AppID = s '%APPID%'
        }
    }
}
)")

ZEL_REGISTRY_RESOURCE(102, LR"(
HKCR
{
    ZelTest.Thing.1 = s 'TestThing Class'
    {
        CLSID = s '{8C1A3C52-6D1F-4E0B-9B7A-2F4D5E6A7B02}'
    }
    ZelTest.Thing = s 'TestThing Class'
    {
        CurVer = s 'ZelTest.Thing.1'
    }
    NoRemove CLSID
    {
        ForceRemove {8C1A3C52-6D1F-4E0B-9B7A-2F4D5E6A7B02} = s 'TestThing Class'
        {
            ProgID = s 'ZelTest.Thing.1'
            VersionIndependentProgID = s 'ZelTest.Thing'
            val AppID = s '%APPID%'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            TypeLib = s '{8C1A3C52-6D1F-4E0B-9B7A-2F4D5E6A7B03}'
        }
    }
}
)")

const platform::TypeLibInfo kTypeLib{
    LIBID_ZelTestLib, 1, 0, 0x0409, SYS_WIN32, L"zeltestserver 1.0 Type Library", {{__uuidof(IZelTestThing), L"IZelTestThing"}}};
// Script 102 spells out the same library id in its TypeLib line, so the two change together.
ZEL_TYPELIB_RESOURCE(1, kTypeLib)

} // namespace

STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _AtlModule.DllGetClassObject(rclsid, riid, ppv); }
STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
// Keys marked NoRemove, such as CLSID, stay because other servers share them.
STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
