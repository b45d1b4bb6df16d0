// The object toolkit (creation, final construction, interface maps,
// aggregation, module lock), memory streams and GUID texts.
#include "platform/com/com.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <cstring>

// CProbe, CSolo and CKinds implement it and answer 7, 1 and 3, so the number tells which class was
// reached.
struct IZelProbe : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Value(LONG* value) = 0;
};
DEFINE_INTERFACE_ID(IZelProbe, "5E0C7A10-2B3C-4D5E-8F90-A1B2C3D4E501");
// CProbe reaches this one through a function entry in its map, so a query for it can be refused at
// run time.
struct IZelExtra : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Nothing() = 0;
};
DEFINE_INTERFACE_ID(IZelExtra, "5E0C7A10-2B3C-4D5E-8F90-A1B2C3D4E502");
// Derives from IDispatch so that its methods can be called by number. Between them the parameters
// cover a whole VARIANT, an object, a floating number, a byte and three kinds of out pointer.
struct IZelKinds : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Store(VARIANT value, IUnknown* object, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stored(VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Self(IZelProbe** self) = 0;
    virtual HRESULT STDMETHODCALLTYPE Scale(DOUBLE factor, BYTE times) = 0;
};
DEFINE_INTERFACE_ID(IZelKinds, "5E0C7A10-2B3C-4D5E-8F90-A1B2C3D4E504");
// These numbers are the DISPIDs that DispatchCallsEveryParameterKind passes to Invoke, so both
// places have to change together.
BEGIN_DISPATCH_TABLE(IZelKinds)
    DISP_METHOD(10, Store)
    DISP_METHOD(11, Stored)
    DISP_METHOD(12, Self)
    DISP_METHOD(13, Scale)
END_DISPATCH_TABLE()

DEFINE_GUID_CONST(CLSID_ZelStored, "5E0C7A10-2B3C-4D5E-8F90-A1B2C3D4E503");

namespace {

// Holds the count of live objects and server locks that DllCanUnloadNow reports: S_OK at zero,
// S_FALSE above it. The tests compare it before and after, so an object left over from one test
// would upset the next.
class CToolkitModule : public CAtlDllModuleT<CToolkitModule> {};
CToolkitModule _AtlModule;

// Counts CProbe destructors alone; the other classes leave it untouched.
int g_destroyed = 0;

// FinalConstruct answers what the test sets; it first takes and drops a
// reference to itself (through its own map, which works aggregated too),
// which must not destroy the half-made object.
class CProbe : public CComObjectRootEx<CComMultiThreadModel>, public CComCoClass<CProbe>, public IZelProbe, public IZelExtra {
public:
    // Static because FinalConstruct runs inside CreateInstance, before a test has an object to set
    // it on.
    static inline HRESULT s_finalResult = S_OK;
    static inline bool s_extraAllowed = true;

    BEGIN_COM_MAP(CProbe)
        COM_INTERFACE_ENTRY(IZelProbe)
        COM_INTERFACE_ENTRY_FUNC(uuidof<IZelExtra>(), 0, ExtraIfAllowed)
    END_COM_MAP()

    ~CProbe() { ++g_destroyed; }

    HRESULT FinalConstruct()
    {
        // Leaving the scope releases this reference while creation is still under way. The creator
        // has to hold the count above zero meanwhile, or this release would delete the object
        // inside its own FinalConstruct.
        CComPtr<IZelProbe> self;
        HRESULT hr = _InternalQueryInterface(uuidof<IZelProbe>(), reinterpret_cast<void**>(&self));
        // A failed self-query wins over the result set by the test, so a broken map cannot pass
        // unnoticed as S_OK.
        return FAILED(hr) ? hr : s_finalResult;
    }
    HRESULT STDMETHODCALLTYPE Value(LONG* value) override
    {
        *value = 7;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Nothing() override { return S_OK; }

    // ATL passes the object as a void pointer to the class that owns the map. It therefore has to
    // become a CProbe first and an IZelExtra second, since a direct cast would skip the offset
    // between the two bases.
    static HRESULT ExtraIfAllowed(void* object, REFIID, void** ppv, DWORD_PTR)
    {
        // Read on every query, so clearing the flag also turns away an object that has already
        // given the interface out.
        if (!s_extraAllowed)
            return E_NOINTERFACE;
        *ppv = static_cast<IZelExtra*>(static_cast<CProbe*>(object));
        // The caller receives a reference of its own. Inside an aggregate this AddRef counts on
        // the outer object.
        static_cast<CProbe*>(object)->AddRef();
        return S_OK;
    }
};

class CSolo : public CComObjectRootEx<CComSingleThreadModel>, public CComCoClass<CSolo>, public IZelProbe {
public:
    // Swaps in a creator that answers CLASS_E_NOAGGREGATION as soon as an outer object is given.
    DECLARE_NOT_AGGREGATABLE(CSolo)
    BEGIN_COM_MAP(CSolo)
        COM_INTERFACE_ENTRY(IZelProbe)
    END_COM_MAP()
    HRESULT STDMETHODCALLTYPE Value(LONG* value) override
    {
        *value = 1;
        return S_OK;
    }
};

// A minimal outer object that keeps the inner object's IUnknown.
class Outer final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        // The outer object answers IUnknown itself, because that pointer is the identity of the
        // whole aggregate. Forwarding it would expose the inner object's private IUnknown instead.
        if (riid == uuidof<IUnknown>()) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Does not delete at zero, since the test keeps the object on its stack.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    // Set by the test after creation, so it is still null while the inner FinalConstruct runs. A
    // query through the outer object would find nothing then, which is why CProbe asks its own
    // map.
    IUnknown* inner = nullptr;
    // Starts at 1 for the test itself; back at 1 means that no interface of the aggregate is still
    // held.
    ULONG refs = 1;
};

class Toolkit : public ::testing::Test {
protected:
    // The statics outlive a test, so each one starts from successful construction, an open
    // IZelExtra and a zero counter.
    void SetUp() override
    {
        g_destroyed = 0;
        CProbe::s_finalResult = S_OK;
        CProbe::s_extraAllowed = true;
    }
};

TEST_F(Toolkit, FailedFinalConstructDestroysTheObject)
{
    CProbe::s_finalResult = E_ACCESSDENIED;
    IZelProbe* probe = nullptr;
    // Goes through the class's creator and a query for the interface, while the second attempt
    // below uses CComObject directly and would give a raw pointer. Both have to clean up and leave
    // null behind.
    EXPECT_EQ(CProbe::CreateInstance(&probe), E_ACCESSDENIED);
    EXPECT_EQ(probe, nullptr);
    CComObject<CProbe>* raw = nullptr;
    EXPECT_EQ(CComObject<CProbe>::CreateInstance(&raw), E_ACCESSDENIED);
    EXPECT_EQ(raw, nullptr);
    // One destructor run per failed attempt: fewer would be a leak, more a double delete.
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_EQ(_AtlModule.DllCanUnloadNow(), S_OK);
}

TEST_F(Toolkit, ObjectsHoldTheModuleAndAnswerTheirMap)
{
    CComPtr<IZelProbe> probe;
    ASSERT_EQ(CProbe::CreateInstance(&probe), S_OK); // FinalConstruct queried itself and survived
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(_AtlModule.DllCanUnloadNow(), S_FALSE);
    LONG value = 0;
    probe->Value(&value);
    EXPECT_EQ(value, 7);

    CComQIPtr<IZelExtra> extra(static_cast<IUnknown*>(probe.p));
    EXPECT_TRUE(extra);
    CProbe::s_extraAllowed = false;
    CComQIPtr<IZelExtra> refused(static_cast<IUnknown*>(probe.p));
    EXPECT_FALSE(refused);
    // IDispatch is not in the map. CComQIPtr drops the error code and simply stays null.
    CComQIPtr<IDispatch> none(static_cast<IUnknown*>(probe.p));
    EXPECT_FALSE(none);
    // Compares the IUnknown of both sides, so two interface pointers with different addresses
    // still count as the same object.
    EXPECT_TRUE(probe.IsEqualObject(extra));

    // Both pointers count on one object, so the destructor runs only after the second release.
    extra.Release();
    probe.Release();
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(_AtlModule.DllCanUnloadNow(), S_OK);

    // A class factory keeps the module only while locked.
    CComPtr<IClassFactory> factory;
    // The first argument is no outer object here: the class factory keeps it as the function that
    // creates its objects.
    ASSERT_EQ(CProbe::_ClassFactoryCreatorClass::CreateInstance(reinterpret_cast<void*>(&CProbe::_CreatorClass::CreateInstance),
                                                                 uuidof<IClassFactory>(), reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(_AtlModule.DllCanUnloadNow(), S_OK);
    factory->LockServer(TRUE);
    EXPECT_EQ(_AtlModule.DllCanUnloadNow(), S_FALSE);
    factory->LockServer(FALSE);
    EXPECT_EQ(_AtlModule.DllCanUnloadNow(), S_OK);
}

TEST_F(Toolkit, AggregatedObjectsDelegateToTheOuterObject)
{
    Outer outer;
    IUnknown* inner = nullptr;
    // An outer object may only be combined with a request for IUnknown. What comes back is the
    // inner object's own IUnknown, which keeps a count apart from that of the outer object.
    ASSERT_EQ(CProbe::_CreatorClass::CreateInstance(&outer, uuidof<IUnknown>(), reinterpret_cast<void**>(&inner)), S_OK);
    outer.inner = inner;

    IZelProbe* probe = nullptr;
    ASSERT_EQ(inner->QueryInterface(&probe), S_OK);
    EXPECT_EQ(outer.refs, 2u); // the interface counts on the outer object
    IUnknown* identity = nullptr;
    // The query is delegated and so answered by the outer object, which raises its count from 2 to
    // 3. The two releases below bring it back to 1.
    probe->QueryInterface(uuidof<IUnknown>(), reinterpret_cast<void**>(&identity));
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    probe->Release();
    EXPECT_EQ(outer.refs, 1u);

    // This drops the inner object's own count, which the probe never touched, and so destroys the
    // CProbe but not the outer object.
    inner->Release();
    EXPECT_EQ(g_destroyed, 1);

    // Aggregation is refused where the class does not allow it, and for any
    // interface but IUnknown.
    IUnknown* refused = nullptr;
    EXPECT_EQ(CSolo::_CreatorClass::CreateInstance(&outer, uuidof<IUnknown>(), reinterpret_cast<void**>(&refused)), CLASS_E_NOAGGREGATION);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CProbe::_ClassFactoryCreatorClass::CreateInstance(reinterpret_cast<void*>(&CProbe::_CreatorClass::CreateInstance),
                                                                 uuidof<IClassFactory>(), reinterpret_cast<void**>(&factory)),
              S_OK);
    // CProbe can be aggregated, as shown above, so this refusal comes from the requested interface
    // alone.
    EXPECT_EQ(factory->CreateInstance(&outer, uuidof<IZelProbe>(), reinterpret_cast<void**>(&refused)), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(_AtlModule.DllCanUnloadNow(), S_OK);
}

// Every kind of parameter reaches the method through Invoke, and results
// come back with their own variant types.
class CKinds : public CComObjectRootEx<CComSingleThreadModel>, public CComCoClass<CKinds>, public IDispatchImpl<IZelKinds>, public IZelProbe {
public:
    BEGIN_COM_MAP(CKinds)
        COM_INTERFACE_ENTRY(IZelKinds)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(IZelProbe)
    END_COM_MAP()
    HRESULT STDMETHODCALLTYPE Store(VARIANT value, IUnknown* object, VARIANT_BOOL* accepted) override
    {
        // The assignment makes a deep copy, so the text outlives the argument that brought it.
        m_value = value;
        // Only the arrival is noted; no reference to the object is kept.
        m_sawObject = object != nullptr;
        *accepted = VARIANT_TRUE;
        return S_OK;
    }
    // VariantCopy clears its target first, so the caller has to pass an initialised VARIANT. The
    // copy belongs to the caller.
    HRESULT STDMETHODCALLTYPE Stored(VARIANT* value) override { return VariantCopy(value, &m_value); }
    HRESULT STDMETHODCALLTYPE Self(IZelProbe** self) override { return QueryInterface(self); }
    HRESULT STDMETHODCALLTYPE Scale(DOUBLE factor, BYTE times) override
    {
        m_scaled = factor * times;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Value(LONG* value) override
    {
        *value = 3;
        return S_OK;
    }
    _variant_t m_value;
    bool m_sawObject = false;
    double m_scaled = 0;
};

TEST_F(Toolkit, DispatchCallsEveryParameterKind)
{
    CComPtr<IDispatch> object;
    ASSERT_EQ(CKinds::CreateInstance(&object), S_OK);
    auto call = [&](DISPID id, std::vector<_variant_t> args, VARIANT* result) {
        // Invoke expects the last argument first: for Store(text, object) element 0 is the object.
        // These are shallow copies, and args keeps owning the strings and references until the
        // call is over.
        std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        return object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    };
    _variant_t accepted;
    // Two arguments are given for three parameters, because the trailing out pointer comes back as
    // the result. The cast makes the object travel as VT_UNKNOWN.
    ASSERT_EQ(call(10, {_variant_t(L"text"), _variant_t(static_cast<IUnknown*>(object.p))}, &accepted), S_OK);
    EXPECT_EQ(accepted.vt, VT_BOOL);
    EXPECT_EQ(accepted.boolVal, VARIANT_TRUE);
    _variant_t stored;
    ASSERT_EQ(call(11, {}, &stored), S_OK);
    EXPECT_EQ(stored.vt, VT_BSTR);
    EXPECT_STREQ(stored.bstrVal, L"text");
    _variant_t self;
    ASSERT_EQ(call(12, {}, &self), S_OK);
    // IZelProbe does not derive from IDispatch, so the result cannot be VT_DISPATCH.
    EXPECT_EQ(self.vt, VT_UNKNOWN);
    EXPECT_TRUE(CComPtr<IUnknown>(self.punkVal).IsEqualObject(object));
    // Both arguments are converted: the text to the double 1.5 and the LONG to the byte 4, giving
    // 6.0.
    EXPECT_EQ(call(13, {_variant_t(L"1.5"), _variant_t(4L)}, nullptr), S_OK);
    EXPECT_EQ(static_cast<CKinds*>(object.p)->m_scaled, 6.0);
    // A byte ends at 255, so 256 has to be reported instead of wrapping round to 0.
    EXPECT_EQ(call(13, {_variant_t(1.0), _variant_t(256L)}, nullptr), DISP_E_OVERFLOW);
    EXPECT_EQ(call(10, {_variant_t(1L), _variant_t(L"not an object")}, nullptr), DISP_E_TYPEMISMATCH);
}

// Streams -----------------------------------------------------------------------------

TEST(Stream, CountsPositionsAndSize)
{
    CComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ULONG n = 0;
    ASSERT_EQ(stream->Write("abcdef", 6, &n), S_OK);
    EXPECT_EQ(n, 6u);
    struct Step {
        LONGLONG move;
        DWORD origin;
        ULONGLONG position; // after the seek
        ULONG read;         // bytes a read of 4 then gives
    };
    // Each step starts where the last read stopped. After the first one that is 4; two before the
    // end of 6 is again 4 and leaves 2 bytes; 6 - 3 = 3 leaves 3. Position 10 lies past the end,
    // where a seek is allowed but a read gives nothing.
    const Step steps[] = {
        {0, STREAM_SEEK_SET, 0, 4}, {-2, STREAM_SEEK_END, 4, 2}, {-3, STREAM_SEEK_CUR, 3, 3}, {10, STREAM_SEEK_SET, 10, 0},
    };
    for (const auto& s : steps) {
        LARGE_INTEGER move;
        move.QuadPart = s.move;
        ULARGE_INTEGER position;
        ASSERT_EQ(stream->Seek(move, s.origin, &position), S_OK);
        EXPECT_EQ(position.QuadPart, s.position);
        char buf[4];
        EXPECT_EQ(stream->Read(buf, 4, &n), S_OK); // short reads still succeed
        EXPECT_EQ(n, s.read);
    }
    LARGE_INTEGER back;
    back.QuadPart = -1;
    // A position below zero is refused and the stream stays at 10, where the next write relies on
    // it.
    EXPECT_EQ(stream->Seek(back, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);

    // Writing past the end fills the gap with zeros.
    ASSERT_EQ(stream->Write("Z", 1, &n), S_OK);
    STATSTG stat;
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    // One byte written at offset 10 makes 11.
    EXPECT_EQ(stat.cbSize.QuadPart, 11u);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    char all[11];
    stream->Read(all, 11, &n);
    // Six letters, four zeros and the Z. memcmp is needed because a string comparison would stop
    // at the first zero.
    EXPECT_EQ(std::memcmp(all, "abcdef\0\0\0\0Z", 11), 0);

    ULARGE_INTEGER size;
    size.QuadPart = 3;
    ASSERT_EQ(stream->SetSize(size), S_OK);
    stream->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(stat.cbSize.QuadPart, 3u);
}

// An object that keeps one number in its stream.
class CStored : public CComObjectRootEx<CComSingleThreadModel>, public CComCoClass<CStored, &CLSID_ZelStored>, public IPersistStream {
public:
    BEGIN_COM_MAP(CStored)
        COM_INTERFACE_ENTRY(IPersistStream)
        COM_INTERFACE_ENTRY(IPersist)
    END_COM_MAP()
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override
    {
        *id = CLSID_ZelStored;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    // The stored form is the four raw bytes of the number, so Load, Save and GetSizeMax have to
    // agree on the size.
    HRESULT STDMETHODCALLTYPE Load(IStream* s) override { return s->Read(&number, 4, nullptr); }
    HRESULT STDMETHODCALLTYPE Save(IStream* s, BOOL) override { return s->Write(&number, 4, nullptr); }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override
    {
        size->QuadPart = 4;
        return S_OK;
    }
    DWORD number = 0;
};

TEST(Stream, ObjectsTravelWithTheirClassId)
{
    // Loading creates the object from the class id found in the stream, so the class has to be
    // registered before OleLoadFromStream runs.
    platform::RegisterBuiltinClass(CLSID_ZelStored, nullptr, [](IUnknown* outer, REFIID riid, void** ppv) {
        return CStored::_CreatorClass::CreateInstance(outer, riid, ppv);
    });
    CComObject<CStored>* original = nullptr;
    ASSERT_EQ(CComObject<CStored>::CreateInstance(&original), S_OK);
    // CComObject hands out the object with a count of zero. This pointer takes the first
    // reference, and the raw one is valid only as long as it lives.
    CComPtr<IPersistStream> keep(original);
    original->number = 0x01020304;
    CComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    ASSERT_EQ(OleSaveToStream(keep, stream), S_OK);
    // A null object is written as the null class id with no data after it.
    ASSERT_EQ(OleSaveToStream(nullptr, stream), S_OK);

    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    BYTE head[4];
    stream->Read(head, 4, nullptr);
    EXPECT_EQ(head[0], 0x10); // Data1 little-endian
    // Reading the head moved the position, and the load has to start at the class id again.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);

    CComPtr<IPersistStream> loaded;
    ASSERT_EQ(OleLoadFromStream(stream, uuidof<IPersistStream>(), reinterpret_cast<void**>(&loaded)), S_OK);
    EXPECT_EQ(static_cast<CStored*>(loaded.p)->number, 0x01020304u);
    CComPtr<IUnknown> none;
    // The first load consumed its 16 bytes of class id and 4 of data, so this one meets the null
    // class id, for which no class is registered.
    EXPECT_EQ(OleLoadFromStream(stream, uuidof<IUnknown>(), reinterpret_cast<void**>(&none)), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(none.p, nullptr);
}

// GUID texts ----------------------------------------------------------------------------

TEST(GuidText, RegistryAndRpcForms)
{
    zeltest::TempRoot root; // a text that is no GUID is looked up as a ProgID
    constexpr GUID g = platform::MakeGuid("036d1490-387b-11d4-86e1-00e0987270b9");
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(g, &text), S_OK);
    EXPECT_STREQ(text, L"{036D1490-387B-11D4-86E1-00E0987270B9}");
    CoTaskMemFree(text);
    wchar_t buf[39];
    // The text has 38 characters and needs one more for the terminator. A short buffer gives 0,
    // and the count returned on success includes the terminator.
    EXPECT_EQ(StringFromGUID2(g, buf, 38), 0);
    EXPECT_EQ(StringFromGUID2(g, buf, 39), 39);

    GUID parsed{};
    EXPECT_EQ(CLSIDFromString(L"{036d1490-387b-11d4-86e1-00e0987270b9}", &parsed), S_OK);
    EXPECT_EQ(parsed, g);
    EXPECT_EQ(CLSIDFromString(L"036d1490-387b-11d4-86e1-00e0987270b9", &parsed), CO_E_CLASSSTRING); // not a ProgID either
    EXPECT_EQ(IIDFromString(L"{036D1490-387B-11D4-86E1-00E0987270B9}", &parsed), S_OK);
    // The last group is one digit short. Unlike CLSIDFromString, this function does not try a
    // ProgID, hence the different error.
    EXPECT_EQ(IIDFromString(L"{036D1490-387B-11D4-86E1-00E0987270B}", &parsed), E_INVALIDARG);

    UUID a{}, b{};
    ASSERT_EQ(UuidCreate(&a), RPC_S_OK);
    ASSERT_EQ(UuidCreate(&b), RPC_S_OK);
    EXPECT_NE(a, b);
    // The version sits in the top four bits of the 16-bit Data3.
    EXPECT_EQ(a.Data3 >> 12, 4); // random GUIDs carry version 4
    RPC_WSTR rpc = nullptr;
    ASSERT_EQ(UuidToStringW(&g, &rpc), RPC_S_OK);
    EXPECT_STREQ(rpc, L"036d1490-387b-11d4-86e1-00e0987270b9");
    RpcStringFreeW(&rpc);
    // The free function also clears the pointer, which is why it takes its address.
    EXPECT_EQ(rpc, nullptr);
}

} // namespace
