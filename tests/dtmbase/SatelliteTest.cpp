// The satellite server as a DTM finds it: registered through its own
// DllRegisterServer (found under its Windows module name), created by
// ProgID, channels looked up by name.
#include "platform/com/com.h"
#include "platform/com/com_ptr_t.h"
#include "platform/fdt/fdt.h"
#include "platform/kernel/kernel.h"
#include "tests/kernel/loopthread.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>
#include "tests/support/FakeComObject.h"

namespace {

// A channel that answers with a fixed path and notes the thread that ran the call. The tests
// create it with new and give up their own reference through Release.
class FakeChannel final : public testsupport::FakeComObject<IFdtChannel> {
public:
    explicit FakeChannel(std::wstring path) : m_path(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        // One IFdtChannel pointer answers for the three interfaces, so a caller comparing IUnknown
        // pointers sees a single identity. Other interfaces get a null pointer and E_NOINTERFACE.
        if (riid == uuidof<IUnknown>() || riid == uuidof<IDispatch>() || riid == uuidof<IFdtChannel>()) {
            *ppv = static_cast<IFdtChannel*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetChannelPath(BSTR* path) override
    {
        // Notes the thread that runs the body, not the one that asked, so a call marshaled to the
        // home apartment shows the home thread's id.
        lastCaller = GetCurrentThreadId();
        *path = SysAllocString(m_path.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChannelParameters(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetChannelParameters(BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }

    // Atomic because DictionaryAcrossApartments has it written on the home thread and reads it on
    // the test thread.
    std::atomic<DWORD> lastCaller{0};

private:
    std::wstring m_path;
};

std::wstring PathOf(IFdtChannel* channel)
{
    BSTR path = nullptr;
    EXPECT_EQ(channel->GetChannelPath(&path), S_OK);
    // Passing false attaches the BSTR instead of copying it, so the temporary frees the string
    // that GetChannelPath allocated.
    return _bstr_t(path, false).str();
}

class Satellite : public zeltest::TempRootTest {
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        // A failed ASSERT from here on leaves SetUp; gtest then skips the test body but still runs
        // TearDown, which balances CoInitialize.
        HMODULE module = LoadLibraryW(platform::kSatelliteModuleName);
        ASSERT_NE(module, nullptr) << platform::ToUtf8(platform::LastLoadError());
        auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
        ASSERT_NE(registerServer, nullptr);
        ASSERT_EQ(registerServer(), S_OK);
    }
    void TearDown() override { CoUninitialize(); }
};

} // namespace

TEST_F(Satellite, RegisteredClassAndTypeLibrary)
{
    for (const wchar_t* progId : {platform::kChannelDictionaryProgId, platform::kChannelDictionaryVersionIndependentProgId}) {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_ChannelDictionary);
    }
    std::wstring text;
    ASSERT_TRUE(platform::ReadRegistryText(HKEY_CLASSES_ROOT, L"CLSID\\" + platform::GuidToString(CLSID_ChannelDictionary) + L"\\TypeLib", L"", text));
    EXPECT_EQ(text, platform::GuidToString(LIBID_VANTRELSATELLITE_01Lib));
    // Type library marshaling finds its library through these keys, so calls between apartments
    // depend on them. The empty value name reads the default value of the key.
    for (const IID& iid : {uuidof<IDTMBaseServices>(), uuidof<IChannelConfiguration>(), uuidof<ILinkedDTMList>(), uuidof<IUpdateUI>()}) {
        ASSERT_TRUE(platform::ReadRegistryText(HKEY_CLASSES_ROOT, L"Interface\\" + platform::GuidToString(iid) + L"\\TypeLib", L"", text));
        EXPECT_EQ(text, platform::GuidToString(LIBID_VANTRELSATELLITE_01Lib));
    }
    EXPECT_TRUE(platform::ReadRegistryText(HKEY_CLASSES_ROOT, L"Interface\\" + platform::GuidToString(uuidof<IDTMBaseServices>()), L"", text));
    EXPECT_EQ(text, L"IDTMBaseServices");
}

TEST_F(Satellite, ChannelsByNameAndPosition)
{
    _com_ptr_t<IChannelCollection> collection;
    ASSERT_EQ(collection.CreateInstance(platform::kChannelDictionaryProgId), S_OK);
    _com_ptr_t<IChannelDictionaryAdmin> admin(collection);
    ASSERT_TRUE(admin);

    auto* serial = new FakeChannel(L"/serial");
    auto* bus = new FakeChannel(L"/bus");
    EXPECT_EQ(admin->Add(_bstr_t(L"Serial"), serial), S_OK);
    EXPECT_EQ(admin->Add(_bstr_t(L"Bus"), bus), S_OK);
    // A name already taken is refused even for a different channel, so the count below stays at 2.
    EXPECT_EQ(admin->Add(_bstr_t(L"Serial"), bus), E_INVALIDARG);
    // The dictionary itself serves as an object that does not offer IFdtChannel.
    _com_ptr_t<IUnknown> notAChannel(collection);
    EXPECT_EQ(admin->Add(_bstr_t(L"Other"), notAChannel), E_NOINTERFACE);

    LONG count = 0;
    EXPECT_EQ(collection->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    IFdtChannel* found = nullptr;
    ASSERT_EQ(collection->get_Item(_variant_t(L"Bus"), &found), S_OK);
    EXPECT_EQ(PathOf(found), L"/bus");
    found->Release();
    // Numbers are positions counted from 1 in the order of adding, so 0 and 3 below lie outside a
    // list of two.
    ASSERT_EQ(collection->get_Item(_variant_t(1L), &found), S_OK);
    EXPECT_EQ(PathOf(found), L"/serial");
    found->Release();
    // Names compare with case, so "bus" misses "Bus". found still holds the pointer released
    // above, so the null check proves that a failed lookup clears it.
    for (const _variant_t& missing : {_variant_t(L"bus"), _variant_t(L""), _variant_t(0L), _variant_t(3L)}) {
        EXPECT_EQ(collection->get_Item(missing, &found), DISP_E_BADINDEX);
        EXPECT_EQ(found, nullptr);
    }

    EXPECT_EQ(admin->RemoveAll(), S_OK);
    EXPECT_EQ(collection->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    serial->Release();
    bus->Release();
}

// Fetched on another thread from the global interface table, the dictionary
// and the channels it hands out run their calls on their home thread.
TEST_F(Satellite, DictionaryAcrossApartments)
{
    LoopThread home;
    DWORD cookie = 0;
    FakeChannel* channel = nullptr;
    // Run has to finish before the cookie and the channel, both filled through references, are
    // used below.
    home.Run([&] {
        _com_ptr_t<IChannelCollection> collection;
        ASSERT_EQ(collection.CreateInstance(CLSID_ChannelDictionary), S_OK);
        channel = new FakeChannel(L"/home");
        _com_ptr_t<IChannelDictionaryAdmin>(collection)->Add(_bstr_t(L"Home"), channel);
        _com_ptr_t<IGlobalInterfaceTable> git(CLSID_StdGlobalInterfaceTable);
        // The table holds its own reference, which keeps the dictionary alive once the local
        // pointers of this block are gone.
        git->RegisterInterfaceInGlobal(collection, uuidof<IChannelCollection>(), &cookie);
    });
    {
        _com_ptr_t<IGlobalInterfaceTable> git(CLSID_StdGlobalInterfaceTable);
        _com_ptr_t<IChannelCollection> collection;
        ASSERT_EQ(git->GetInterfaceFromGlobal(cookie, uuidof<IChannelCollection>(), reinterpret_cast<void**>(&collection.GetInterfacePtr())), S_OK);
        IFdtChannel* found = nullptr;
        ASSERT_EQ(collection->get_Item(_variant_t(L"Home"), &found), S_OK);
        EXPECT_EQ(PathOf(found), L"/home");
        EXPECT_EQ(channel->lastCaller.load(), home.Id());
        found->Release();
        git->RevokeInterfaceFromGlobal(cookie);
    }
    // The channel was created on the home thread, so the test gives up its reference there too.
    home.Run([&] { channel->Release(); });
}
