// The private interfaces are contracts between modules built apart: the
// control calls them by virtual-table slot, script callers by dispatch id,
// and both must reach the same method, also from another apartment.
#include "interfaces/I_DTM_ZEL_OnlineFunctions.h"
#include "interfaces/I_ZelCommDTM_Interface.h"

#include "tests/kernel/loopthread.h"

#include "platform/kernel/git.h"

#include "tests/support/VtableSlot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::Slot;
using testsupport::VtableSlot;

// What a call reached, and on which thread.
struct Reached {
    std::wstring method;
    // The arguments as one text, so that a single comparison covers them: SetValue gives
    // "tag=value", the methods with an id give its decimal digits.
    std::wstring arguments;
    DWORD thread = 0;
};

// One implementation for both interfaces (Itf), recording every call.
template <class Itf>
class Recorder : public CComObjectRootEx<CComSingleThreadModel>, public IDispatchImpl<Itf> {
public:
    // IDispatch has its own entry because CheckDispatch queries for it by that id.
    BEGIN_COM_MAP(Recorder)
        COM_INTERFACE_ENTRY(Itf)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT STDMETHODCALLTYPE GetNavigationLayoutXml(BSTR* layout) override
    {
        // The call is recorded first, then the out parameter is filled. The caller owns the
        // returned BSTR and must free it.
        Record(L"GetNavigationLayoutXml", L"");
        *layout = SysAllocString(L"<UILayoutDescription/>");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(BSTR tag, BSTR value, VARIANT_BOOL* accepted) override
    {
        // SysStringLen gives the BSTR's stored length, so the copy does not depend on a terminator
        // and a null BSTR counts as empty.
        Record(L"SetValue", std::wstring(tag, SysStringLen(tag)) + L"=" + std::wstring(value, SysStringLen(value)));
        *accepted = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ShowView(LONG viewId) override
    {
        Record(L"ShowView", std::to_wstring(viewId));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ProcessAction(LONG actionId) override
    {
        Record(L"ProcessAction", std::to_wstring(actionId));
        return S_OK;
    }
    // Not marked override, because only one of the two interfaces declares
    // GetSensorIdentification. OnlineFunctions supplies the real override and forwards here; it is
    // recorded under the interface's method name, not this one.
    HRESULT STDMETHODCALLTYPE GetSensorIdentificationImpl()
    {
        Record(L"GetSensorIdentification", L"");
        return S_OK;
    }

    // In call order; the tests index into it. It has no lock, so it must be read on the thread
    // that runs the calls or while no call is under way.
    std::vector<Reached> calls;

private:
    // The thread id is taken inside the call, so it names the thread that executed the method, not
    // the one that asked for it.
    void Record(const wchar_t* method, const std::wstring& arguments) { calls.push_back({method, arguments, GetCurrentThreadId()}); }
};

class OnlineFunctions : public Recorder<I_DTM_ZEL_OnlineFunctions> {
public:
    HRESULT STDMETHODCALLTYPE GetSensorIdentification() override { return GetSensorIdentificationImpl(); }
};
using CommInterface = Recorder<I_ZelCommDTM_Interface>;

// Tests at compile time whether the interface declares the method, so that adding it to the wrong
// interface breaks the build.
template <class Itf>
concept HasGetSensorIdentification = requires(Itf* p) { p->GetSensorIdentification(); };
static_assert(HasGetSensorIdentification<I_DTM_ZEL_OnlineFunctions>);
static_assert(!HasGetSensorIdentification<I_ZelCommDTM_Interface>, "the communication DTM's interface has no such slot");

#define AT(method, slot) ZEL_SLOT_AT(method, slot)

// IUnknown fills slots 0 to 2 and IDispatch 3 to 6, so Invoke sits in 6 and an interface's own
// first method in 7. Reordering or inserting a method shifts the later ones, and a caller built
// against the old order would then reach the wrong method.
TEST(PrivateInterfaces, MethodsSitInTheirSlots)
{
    const Slot slots[] = {
        AT(I_DTM_ZEL_OnlineFunctions::Invoke, 6),
        AT(I_DTM_ZEL_OnlineFunctions::GetNavigationLayoutXml, 7),
        AT(I_DTM_ZEL_OnlineFunctions::SetValue, 8),
        AT(I_DTM_ZEL_OnlineFunctions::ShowView, 9),
        AT(I_DTM_ZEL_OnlineFunctions::ProcessAction, 10),
        AT(I_DTM_ZEL_OnlineFunctions::GetSensorIdentification, 11),
        AT(I_ZelCommDTM_Interface::Invoke, 6),
        AT(I_ZelCommDTM_Interface::GetNavigationLayoutXml, 7),
        AT(I_ZelCommDTM_Interface::SetValue, 8),
        AT(I_ZelCommDTM_Interface::ShowView, 9),
        AT(I_ZelCommDTM_Interface::ProcessAction, 10),
    };
    for (const auto& s : slots)
        EXPECT_EQ(s.actual, s.expected) << s.method;
}

TEST(PrivateInterfaces, IdsAreFixedAndDistinct)
{
    // The IID_ constants are left out here because they must equal the uuidof values, which the
    // table below checks; listed here they would count as duplicates.
    const GUID ids[] = {uuidof<I_DTM_ZEL_OnlineFunctions>(), LIBID_ZelModbusDTM_InterfaceLib, uuidof<I_ZelCommDTM_Interface>(),
                        LIBID_ZelCommDTM_InterfaceLib, uuidof<IDispatch>(), uuidof<IUnknown>()};
    // Starting j at i + 1 compares each pair once and never an id with itself: 15 pairs for 6 ids.
    for (std::size_t i = 0; i < std::size(ids); ++i)
        for (std::size_t j = i + 1; j < std::size(ids); ++j)
            EXPECT_NE(ids[i], ids[j]) << i << " " << j;

    // The ids that controls and registrations built apart know: what a
    // query for the interface names (uuidof), what the type library
    // registers (the IID_ constant) and the library's own.
    const struct {
        const char* what;
        GUID id;
        const wchar_t* text;
    } fixed[] = {
        {"device DTM interface", uuidof<I_DTM_ZEL_OnlineFunctions>(), L"{6026325D-4EBB-42B8-9F2B-914A196C527B}"},
        {"device DTM interface, registered", IID_I_DTM_ZEL_OnlineFunctions, L"{6026325D-4EBB-42B8-9F2B-914A196C527B}"},
        {"device DTM type library", LIBID_ZelModbusDTM_InterfaceLib, L"{AB7B031C-DA14-4896-89F5-924821C6A5D8}"},
        {"communication DTM interface", uuidof<I_ZelCommDTM_Interface>(), L"{33593D7D-C35A-49DD-8FC4-0DA926FEA8EB}"},
        {"communication DTM interface, registered", IID_I_ZelCommDTM_Interface, L"{33593D7D-C35A-49DD-8FC4-0DA926FEA8EB}"},
        {"communication DTM type library", LIBID_ZelCommDTM_InterfaceLib, L"{B33EDEE6-6E51-4548-8992-4BD38489C66A}"},
    };
    for (const auto& f : fixed)
        EXPECT_EQ(platform::GuidToString(f.id), f.text) << f.what;
}

struct DispatchCase {
    // Dispatch ids start at 1 while an interface's own slots start at 7, so id 2 (SetValue)
    // belongs to slot 8.
    DISPID id;
    const wchar_t* name;
    std::vector<_variant_t> arguments; // in call order
    // The text that Record builds from the arguments after Invoke has converted them.
    const wchar_t* reachedArguments;
};

// Invoke by dispatch id (and the id of each name) reaches the method of the
// slot that the table names, with the arguments converted.
template <class Object>
void CheckDispatch(const std::vector<DispatchCase>& cases)
{
    // CreateInstance returns the object with a reference count of zero. The QueryInterface below
    // takes the first reference, so dispatch alone keeps the object alive and the raw pointer is
    // good only as long as dispatch is.
    CComObject<Object>* object = nullptr;
    ASSERT_EQ(CComObject<Object>::CreateInstance(&object), S_OK);
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(object->QueryInterface(uuidof<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(_bstr_t(c.name).utf8());
        LPOLESTR name = const_cast<LPOLESTR>(c.name);
        DISPID id = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
        EXPECT_EQ(id, c.id);

        // DISPPARAMS wants the arguments last first: SetValue's {"syOpLev", "A"} is passed as
        // {"A", "syOpLev"}. The plain VARIANT copies are shallow; the _variant_t originals in the
        // case still own the strings, so the copies must not be cleared.
        std::vector<VARIANT> reversed(c.arguments.rbegin(), c.arguments.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        _variant_t result;
        // Emptied for each case, so that the count of 1 below proves this Invoke reached exactly
        // one method.
        object->calls.clear();
        // SetValue is given two arguments for its three parameters; the out parameter is not the
        // caller's to pass. A _variant_t as result frees whatever comes back, such as the layout
        // string.
        ASSERT_EQ(dispatch->Invoke(c.id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
        ASSERT_EQ(object->calls.size(), 1u);
        EXPECT_EQ(object->calls[0].method, c.name);
        EXPECT_EQ(object->calls[0].arguments, c.reachedArguments);
    }
    // One past the table: no method.
    const DISPID beyond = static_cast<DISPID>(cases.size()) + 1;
    // Ids run from 1 without gaps, so the first unused one is the count plus 1. For the
    // communication interface that is 5, the very id that GetSensorIdentification has on the
    // device interface.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(dispatch->Invoke(beyond, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

TEST(PrivateInterfaces, DispatchIdsReachTheSameMethods)
{
    // ProcessAction gets the text "10" for a LONG parameter on purpose: Invoke has to convert it
    // to the number 10.
    std::vector<DispatchCase> common = {
        {1, L"GetNavigationLayoutXml", {}, L""},
        {2, L"SetValue", {_variant_t(L"syOpLev"), _variant_t(L"A")}, L"syOpLev=A"},
        {3, L"ShowView", {_variant_t(6100L)}, L"6100"},
        {4, L"ProcessAction", {_variant_t(L"10")}, L"10"},
    };
    // This interface goes first, while the table holds only the four shared methods. The fifth
    // entry added afterwards would fail on it.
    CheckDispatch<CommInterface>(common);
    common.push_back({5, L"GetSensorIdentification", {}, L""});
    CheckDispatch<OnlineFunctions>(common);
}

// The control and the DTM live in different apartments: a pointer fetched
// from the global interface table elsewhere is a proxy that runs each call
// on the DTM's thread, with the texts intact.
template <class Itf, class Object>
void CheckAcrossApartments()
{
    LoopThread dtmThread;
    CComObject<Object>* object = nullptr;
    // Names the entry in the global interface table; a plain number, so it can be passed between
    // apartments where a raw interface pointer cannot.
    DWORD cookie = 0;
    dtmThread.Run([&] {
        ASSERT_EQ(CComObject<Object>::CreateInstance(&object), S_OK);
        // Creation leaves the count at zero. This reference keeps the object alive independently
        // of the table until the Release at the end. The count follows the single-threaded model,
        // so both happen on the DTM's thread.
        object->AddRef();
        CComPtr<IGlobalInterfaceTable> git;
        ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, uuidof<IGlobalInterfaceTable>(),
                                   reinterpret_cast<void**>(&git)),
                  S_OK);
        ASSERT_EQ(git->RegisterInterfaceInGlobal(static_cast<Itf*>(object), uuidof<Itf>(), &cookie), S_OK);
    });
    // A failed ASSERT inside the lambda leaves only the lambda. This check stops the test itself
    // when no object was created.
    ASSERT_NE(object, nullptr);

    LoopThread controlThread;
    controlThread.Run([&] {
        CComPtr<IGlobalInterfaceTable> git;
        ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, uuidof<IGlobalInterfaceTable>(),
                                   reinterpret_cast<void**>(&git)),
                  S_OK);
        CComPtr<Itf> dtm;
        ASSERT_EQ(git->GetInterfaceFromGlobal(cookie, uuidof<Itf>(), reinterpret_cast<void**>(&dtm)), S_OK);
        EXPECT_NE(static_cast<void*>(dtm.p), static_cast<void*>(static_cast<Itf*>(object))) << "not a proxy";

        VARIANT_BOOL accepted = VARIANT_FALSE;
        // The degree sign, the blanks and the decimal comma would show a text that was narrowed or
        // cut on its way between the apartments.
        _bstr_t tag(L"sensor \u00B0C tag"), value(L"12,5");
        EXPECT_EQ(dtm->SetValue(tag.GetBSTR(), value.GetBSTR(), &accepted), S_OK);
        EXPECT_EQ(accepted, VARIANT_TRUE);
        BSTR layout = nullptr;
        EXPECT_EQ(dtm->GetNavigationLayoutXml(&layout), S_OK);
        // The false argument makes _bstr_t take over the BSTR without copying it, so the string
        // from the call is freed here.
        EXPECT_EQ(_bstr_t(layout, false), _bstr_t(L"<UILayoutDescription/>"));
        EXPECT_EQ(dtm->ShowView(1000), S_OK);
        EXPECT_EQ(dtm->ProcessAction(10), S_OK);

        // The proxy is given up in the apartment that fetched it, and then the table's entry,
        // before the DTM's thread drops its own reference.
        dtm.Release();
        git->RevokeInterfaceFromGlobal(cookie);
    });

    // Back on the DTM's thread, where the calls were recorded. SetValue came first and
    // ProcessAction fourth, hence indexes 0 and 3.
    dtmThread.Run([&] {
        ASSERT_EQ(object->calls.size(), 4u);
        EXPECT_EQ(object->calls[0].arguments, L"sensor \u00B0C tag=12,5");
        EXPECT_EQ(object->calls[3].method, L"ProcessAction");
        for (const auto& call : object->calls)
            EXPECT_EQ(call.thread, dtmThread.Id()) << _bstr_t(call.method.c_str()).utf8();
        // Balances the AddRef made at creation; the object must not be used after this.
        object->Release();
    });
}

TEST(PrivateInterfaces, CallsFromAnotherApartmentRunOnTheDtmsThread)
{
    CheckAcrossApartments<I_DTM_ZEL_OnlineFunctions, OnlineFunctions>();
    CheckAcrossApartments<I_ZelCommDTM_Interface, CommInterface>();
}

} // namespace
