// The two control modules as a frame meets them: registered through our
// registrar, with the toolbox picture their registry entry names, created
// by ProgID through the class registry, answering the OLE and FDT
// interfaces; unregistered, they leave the shared keys.
#include "RfViewIds.h"
#include "ZELmodbusViewIds.h"

#include "frame/ServerRegistration.h"
#include "tests/support/temproot.h"

#include "platform/base/text.h"
#include "platform/com/com.h"
#include "platform/kernel/apartment.h"
#include "platform/com/guidtext.h"
#include "platform/com/registry.h"
#include "platform/fdt/fdtcontrol.h"
#include "platform/fdt/satellite.h"
#include "platform/ui/oleidl.h"
#include "platform/ui/wingdi.h"

#include <gtest/gtest.h>

namespace {

// The tests check registration against the real class registry. Before each test SetUp registers
// the modules in GUI_FOLDER and keeps the paths of the two listed in kModules; the tests then loop
// over that table and build the expected ProgIDs, keys and values from its rows. Value and
// KeyExists read HKEY_CLASSES_ROOT for them. Because registration runs again for each test, the
// one that unregisters the modules does not spoil the others.
std::wstring GuidText(const GUID& guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// One row per module. The file member is both the stem of the .so name and the key into the
// fixture's modules map; name and coclass joined by a dot make the ProgID, such as
// ZelCommDTM_GUI.RfView.
struct Module {
    const wchar_t* file;
    const wchar_t* name;
    const wchar_t* coclass;
    CLSID clsid;
    IID defaultInterface;
};

const Module kModules[] = {
    {L"ZelCommDTM_GUI", L"ZelCommDTM_GUI", L"RfView", CLSID_RfView, uuidof<IRfView>()},
    {L"ZelModbusDTM_GUI", L"ZelModbusDTM_GUI", L"ZELmodbusView", CLSID_ZELmodbusView, uuidof<IZELmodbusView>()},
};

// A null name reads the key's default value. Failures come back as marker texts, so a failed
// comparison shows whether the key or only the value was absent.
std::wstring Value(const std::wstring& key, const wchar_t* name = nullptr)
{
    HKEY hkey = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS)
        return L"<no key>";
    wchar_t data[1024] = {};
    // The size is in bytes, not characters. A value too long for the buffer makes the query fail
    // and reads as no value.
    DWORD size = sizeof(data);
    const LSTATUS status = RegQueryValueExW(hkey, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(hkey);
    return status == ERROR_SUCCESS ? std::wstring(data) : L"<no value>";
}

// Meant for keys that matter by being there, whatever they hold; a key that cannot be opened
// counts as absent.
bool KeyExists(const std::wstring& key)
{
    HKEY hkey = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hkey);
    return true;
}

class ControlModuleTest : public zeltest::TempRootTest {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        for (const auto& outcome : frame::ServerRegistration::RegisterAll(platform::FromUtf8(GUI_FOLDER)))
            for (const Module& m : kModules)
                if (outcome.file.find(std::wstring(L"/") + m.file + L".so") != std::wstring::npos) {
                    // Only the two modules of the table are judged here; outcomes for other files
                    // in the folder are passed over. The slash before the name keeps a longer file
                    // name with the same ending from matching.
                    ASSERT_EQ(outcome.result, S_OK) << platform::ToUtf8(outcome.file);
                    modules[m.file] = outcome.file;
                }
        // Without both paths, modules[m.file] in the tests would quietly add an empty one, so the
        // test stops here.
        ASSERT_EQ(modules.size(), 2u);
    }
    // Balances the CoInitializeEx in SetUp; GoogleTest runs it even when an assertion in SetUp has
    // failed.
    void TearDown() override { CoUninitialize(); }

    // Module file name to the full path the registrar reported, which is also the path expected in
    // the registry.
    std::map<std::wstring, std::wstring> modules;
};

TEST_F(ControlModuleTest, RegistrationWritesTheControlsKeys)
{
    for (const Module& m : kModules) {
        SCOPED_TRACE(platform::ToUtf8(m.name));
        const std::wstring progId = std::wstring(m.name) + L"." + m.coclass;
        const std::wstring clsid = GuidText(m.clsid);
        const std::wstring classKey = L"CLSID\\" + clsid;
        const std::wstring description = std::wstring(m.coclass) + L" Class";
        EXPECT_EQ(Value(progId + L".1"), description);
        EXPECT_EQ(Value(progId + L".1\\CLSID"), clsid);
        EXPECT_EQ(Value(progId + L"\\CLSID"), clsid);
        // The ProgID without a version leads to the versioned one, and the class key below must
        // name both again, so the lookup works in either direction.
        EXPECT_EQ(Value(progId + L"\\CurVer"), progId + L".1");
        EXPECT_EQ(Value(classKey), description);
        EXPECT_EQ(Value(classKey + L"\\ProgID"), progId + L".1");
        EXPECT_EQ(Value(classKey + L"\\VersionIndependentProgID"), progId);
        EXPECT_EQ(Value(classKey + L"\\InprocServer32"), modules[m.file]);
        EXPECT_EQ(Value(classKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
        EXPECT_TRUE(KeyExists(classKey + L"\\Programmable"));
        EXPECT_TRUE(KeyExists(classKey + L"\\Control"));
        EXPECT_EQ(Value(classKey + L"\\ToolboxBitmap32"), modules[m.file] + L", 102");
        EXPECT_EQ(Value(classKey + L"\\MiscStatus"), L"0");
        // The subkey is numbered by drawing aspect, 1 being DVASPECT_CONTENT; the key's default
        // value speaks for the other aspects.
        EXPECT_EQ(Value(classKey + L"\\MiscStatus\\1"), L"131473");
        EXPECT_EQ(Value(classKey + L"\\Version"), L"1.0");
        // The AppID is read from the class key, then followed both ways: its GUID key must give
        // the module's name, and the key under the module's name must give the GUID back.
        const std::wstring appId = Value(classKey, L"AppID");
        EXPECT_EQ(Value(L"AppID\\" + appId), m.name);
        EXPECT_EQ(Value(L"AppID\\" + std::wstring(m.name) + L".DLL", L"AppID"), appId);
        EXPECT_TRUE(KeyExists(L"TypeLib\\" + Value(classKey + L"\\TypeLib") + L"\\1.0"));
    }
}

// "ToolboxBitmap32" names bitmap 102 of the module: each module holds it.
TEST_F(ControlModuleTest, TheToolboxPictureTheRegistryNamesIsABitmapOfTheModule)
{
    for (const Module& m : kModules) {
        SCOPED_TRACE(platform::ToUtf8(m.name));
        HMODULE module = LoadLibraryW(modules[m.file].c_str());
        ASSERT_NE(module, nullptr);
        // With zero for width and height and no default-size flag, the bitmap loads in its own
        // size, so the 16 by 16 below is that of the resource.
        auto picture = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(102), IMAGE_BITMAP, 0, 0, 0));
        ASSERT_NE(picture, nullptr);
        BITMAP info{};
        ASSERT_NE(GetObjectW(picture, sizeof(info), &info), 0);
        EXPECT_EQ(info.bmWidth, 16);
        EXPECT_EQ(info.bmHeight, 16);
        // Loaded without LR_SHARED, the bitmap belongs to the caller and must be deleted here.
        DeleteObject(picture);
    }
}

TEST_F(ControlModuleTest, ControlIsCreatedByProgIdAndAnswersItsInterfaces)
{
    for (const Module& m : kModules) {
        SCOPED_TRACE(platform::ToUtf8(m.name));
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID((std::wstring(m.name) + L"." + m.coclass).c_str(), &clsid), S_OK);
        EXPECT_EQ(clsid, m.clsid);
        CComPtr<IUnknown> control;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<IUnknown>(), reinterpret_cast<void**>(&control.p)), S_OK);

        CComPtr<IUnknown> dispatch, update;
        ASSERT_EQ(control->QueryInterface(uuidof<IDispatch>(), reinterpret_cast<void**>(&dispatch.p)), S_OK);
        ASSERT_EQ(control->QueryInterface(uuidof<IUpdateUI>(), reinterpret_cast<void**>(&update.p)), S_OK);
        // Raw pointers are compared, so both queries must lead to the very same interface, not
        // merely to the same object.
        EXPECT_EQ(dispatch.p, update.p) << "IDispatch is the IUpdateUI dual interface";
        for (const IID& iid : {m.defaultInterface, uuidof<IViewObjectEx>(), uuidof<IViewObject2>(), uuidof<IViewObject>(),
                               uuidof<IOleInPlaceObjectWindowless>(), uuidof<IOleInPlaceObject>(), uuidof<IOleWindow>(),
                               uuidof<IOleInPlaceActiveObject>(), uuidof<IOleControl>(), uuidof<IOleObject>(), uuidof<IPersistStreamInit>(),
                               uuidof<IPersist>(), uuidof<ISupportErrorInfo>(), uuidof<ISpecifyPropertyPages>(), uuidof<IQuickActivate>(),
                               uuidof<IPersistStorage>(), uuidof<IDataObject>(), uuidof<IProvideClassInfo>(), uuidof<IProvideClassInfo2>(),
                               uuidof<IDtmActiveXControl>()}) {
            CComPtr<IUnknown> itf;
            EXPECT_EQ(control->QueryInterface(iid, reinterpret_cast<void**>(&itf.p)), S_OK) << platform::ToUtf8(GuidText(iid));
        }
        CComQIPtr<ISupportErrorInfo> errors(control);
        EXPECT_EQ(errors->InterfaceSupportsErrorInfo(m.defaultInterface), S_OK);
        // Rich error information is offered for the default interface, while S_FALSE is the
        // regular answer for the FDT one.
        EXPECT_EQ(errors->InterfaceSupportsErrorInfo(uuidof<IDtmActiveXControl>()), S_FALSE);
    }
}

TEST_F(ControlModuleTest, UnregistrationLeavesTheSharedKeys)
{
    for (const Module& m : kModules) {
        SCOPED_TRACE(platform::ToUtf8(m.name));
        HMODULE module = LoadLibraryW(modules[m.file].c_str());
        ASSERT_NE(module, nullptr);
        auto unregister = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllUnregisterServer"));
        ASSERT_NE(unregister, nullptr);
        const std::wstring progId = std::wstring(m.name) + L"." + m.coclass;
        // Must be read before unregistering. Afterwards the class key is gone, Value would return
        // its marker text, and the AppID check below would pass without testing anything.
        const std::wstring appId = Value(L"CLSID\\" + GuidText(m.clsid), L"AppID");
        EXPECT_EQ(unregister(), S_OK);
        EXPECT_FALSE(KeyExists(progId));
        EXPECT_FALSE(KeyExists(progId + L".1"));
        EXPECT_FALSE(KeyExists(L"CLSID\\" + GuidText(m.clsid)));
        EXPECT_FALSE(KeyExists(L"AppID\\" + appId));
        EXPECT_FALSE(KeyExists(L"AppID\\" + std::wstring(m.name) + L".DLL"));
    }
    // Checked after the loop, when both modules have removed their own entries: the parent keys
    // must outlast them.
    EXPECT_TRUE(KeyExists(L"AppID"));
    EXPECT_TRUE(KeyExists(L"CLSID"));
}

} // namespace
