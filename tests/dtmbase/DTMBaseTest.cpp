// The DTM base end to end: the test DTM, created by ProgID through the
// registry, driven by a frame that lives on a thread of its own with a
// message loop, as the frame's main thread does.
#include "FakeControl.h"
#include "FakeFrame.h"
#include "tests/dtmbase/TestDtm.h"
#include "tests/kernel/loopthread.h"
#include "tests/support/temproot.h"

#include "platform/com/com.h"
#include "platform/com/registry.h"
#include "platform/msxml/msxml.h"

#include <algorithm>
#include <functional>

using dtmtest::FakeControl;
using dtmtest::FakeFrame;

namespace {

// DTM states as the state machine numbers them.
enum : LONG { Up = 0, NewCreated = 1, NewEnabled = 2, ExistingCreated = 3, Running = 4, Configured = 5, Zombie = 11 };

// Given to IDtm::InitNew; the hook list and the DTM's documents then show this device type as
// Sensor A.
const wchar_t* const kDeviceType = kTestDeviceType;
const wchar_t kEngineering[] = L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='engineering'/>";
// Bring passes this to Config on the way to Configured. The level is maintenance; tests that need
// another level build their own document with UserInformation.
const wchar_t kUserInformation[] =
    L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><UserInformation userLevel='maintenance' name='tester'/></FDT>";

// Takes ownership: false makes _bstr_t attach to the string instead of copying it, so it is freed
// with the temporary. The caller must not use or free the BSTR afterwards, but may reuse the
// variable for the next call.
std::wstring Take(BSTR text) { return _bstr_t(text, false).str(); }

// Keeps the frame and the calls into a DTM on one loop thread, while the test body runs on the
// gtest thread and waits, compares counts or reads the calls the frame recorded. Checks that need
// both sides therefore move between OnFrame blocks and plain test code.
class DtmThroughFrame : public zeltest::TempRootTest {
protected:
    // Loads the module and lets it register itself before the first Create, which finds the DTM by
    // its ProgID. CoInitialize covers the test's own thread and is paired with the CoUninitialize
    // in the destructor.
    DtmThroughFrame()
    {
        CoInitialize(nullptr);
        frameThread.Run([&] {
            HMODULE module = LoadLibraryW(_bstr_t(TESTDTM_MODULE));
            ASSERT_NE(module, nullptr);
            auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
            ASSERT_NE(registerServer, nullptr);
            ASSERT_EQ(registerServer(), S_OK);
            frame = FakeFrame::Create();
        });
        // Counted while no DTM holds the frame. A DTM that has taken the container in Environment
        // adds one, so baseRefs + 1 means attached and baseRefs means let go.
        baseRefs = frame->Refs();
    }
    // The frame is released on its own thread. That thread still exists here, since members are
    // destroyed only after the destructor's body has run.
    ~DtmThroughFrame() override
    {
        frameThread.Run([&] { frame->Release(); });
        CoUninitialize();
    }

    // The tests depend on f having finished when this returns: their lambdas capture locals by
    // reference and the results are read right afterwards. A failed ASSERT inside f leaves only f;
    // the test itself goes on.
    void OnFrame(const std::function<void()>& f) { frameThread.Run(f); }

    // A new DTM on the frame's thread that announces its release the given
    // way (the strategy is fixed when a DTM is constructed).
    CComPtr<IDtm> Create(LONG releaseStrategy = 1)
    {
        CComPtr<IDtm> dtm;
        OnFrame([&] {
            CLSID clsid{};
            ASSERT_EQ(CLSIDFromProgID(kTestDtmProgId, &clsid), S_OK);
            {
                // This first instance serves only to set the strategy for the next one
                // constructed, so the answer has to outlive it. The inner scope releases it before
                // the DTM under test is created.
                CComPtr<ITestDtmScript> setter;
                ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<ITestDtmScript>(), reinterpret_cast<void**>(&setter)), S_OK);
                setter->SetAnswer(_bstr_t(L"NextReleaseStrategy"), releaseStrategy);
            }
            ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<IDtm>(), reinterpret_cast<void**>(&dtm)), S_OK);
        });
        // Null when an ASSERT in the lambda failed, because that ends the lambda and not this
        // method.
        return dtm;
    }
    // Drops the reference on the thread that created the DTM, so that the calls it makes to the
    // frame while ending run there too. Letting the smart pointer go out of scope in the test body
    // would release it on the wrong thread.
    void Release(CComPtr<IDtm>& dtm)
    {
        OnFrame([&] { dtm = nullptr; });
    }

    // Queries for the test's own interface. The helpers below query afresh and drop the reference
    // at the end of the statement, so they do not keep a DTM alive that the test wants to see end.
    static CComQIPtr<ITestDtmScript> Script(IDtm* dtm) { return CComQIPtr<ITestDtmScript>(dtm); }
    static LONG State(IDtm* dtm)
    {
        // No state in the enum is -1, so a GetDtmState that failed to write its result shows up in
        // the comparison.
        LONG state = -1;
        Script(dtm)->GetDtmState(&state);
        return state;
    }
    // Returns the hooks the DTM has called, in call order, each entry closed by a semicolon and
    // with its argument after a blank. ClearRecords empties the list, so a test can look at one
    // stretch of the life cycle alone.
    static std::wstring HookCalls(IDtm* dtm)
    {
        BSTR calls = nullptr;
        Script(dtm)->GetHookCalls(&calls);
        return Take(calls);
    }
    // An entry has the form source|message|detail and ends with a line feed. The tests look for
    // refusals and failures at level 1 and for the note about returned information at level 5.
    static std::wstring Log(IDtm* dtm, LONG level)
    {
        BSTR entries = nullptr;
        Script(dtm)->GetLog(level, &entries);
        return Take(entries);
    }

    // On the frame's thread: from Up through Environment (NewEnabled), and
    // on through InitNew (Running) and Config (Configured) as far as asked.
    void Bring(IDtm* dtm, LONG state, const wchar_t* systemTag = L"Sys1")
    {
        VARIANT_BOOL ok = VARIANT_FALSE;
        // This InitNew belongs to IPersistStreamInit and has to come first: it takes the DTM from
        // Up to NewCreated, where Environment is accepted. IDtm::InitNew further down is another
        // method, which takes the device type and leads to Running.
        ASSERT_EQ(CComQIPtr<IPersistStreamInit>(dtm)->InitNew(), S_OK);
        ASSERT_EQ(dtm->Environment(_bstr_t(systemTag), frame, &ok), S_OK);
        ASSERT_EQ(ok, VARIANT_TRUE);
        // The comparisons rely on the numbering of the states. For NewEnabled (2) neither block
        // runs, for Running (4) the first one does, and for Configured (5) both do, in the order
        // the state machine needs.
        if (state >= Running) {
            ASSERT_EQ(dtm->InitNew(_bstr_t(kDeviceType), &ok), S_OK);
            ASSERT_EQ(ok, VARIANT_TRUE);
        }
        if (state >= Configured) {
            ASSERT_EQ(dtm->Config(_bstr_t(kUserInformation), &ok), S_OK);
            ASSERT_EQ(ok, VARIANT_TRUE);
        }
    }

    // The frame's references drop back when the DTM has revoked the
    // container; a release thread may still hold one for a moment.
    bool FrameRefsBackToBase()
    {
        // Polls up to 5000 times with a pause of about a millisecond, so several seconds at most,
        // and stops at once when the count is back. The return line reads the count again, which
        // decides between success and timeout.
        for (int i = 0; i < 5000 && frame->Refs() != baseRefs; ++i)
            Sleep(1);
        return frame->Refs() == baseRefs;
    }

    LoopThread frameThread;
    // Holds the reference that comes from FakeFrame::Create and is given back in the destructor.
    // One frame serves all DTMs of a test, so its list of calls keeps growing from one DTM to the
    // next.
    FakeFrame* frame = nullptr;
    ULONG baseRefs = 0;
};

} // namespace

// Takes one DTM from Up (0) through NewCreated, NewEnabled, Running and Configured to Zombie (11),
// and checks the hooks called and the references held on the frame along the way.
TEST_F(DtmThroughFrame, NewDtmThroughItsLifeCycle)
{
    CComPtr<IDtm> dtm = Create();
    // The DTM registered the satellite server itself, from the copy
    // installed beside it.
    std::wstring server;
    ASSERT_TRUE(platform::ReadRegistryText(HKEY_CLASSES_ROOT, L"CLSID\\" + platform::GuidToString(CLSID_ChannelDictionary) + L"\\InprocServer32",
                                           L"", server));
    const std::wstring module = _bstr_t(TESTDTM_MODULE).str();
    // Keeps the directory with its last slash: for dir/a.so the slash is at index 3 and substr(0,
    // 4) gives dir/. The expected server file therefore lies beside the test module.
    EXPECT_EQ(server, module.substr(0, module.find_last_of(L'/') + 1) + L"VantrelSatellite_01.so");
    OnFrame([&] {
        // Both hooks have run by the time Create returns, before the first life-cycle call. The
        // list is compared as a whole, so an additional hook would fail the check.
        EXPECT_EQ(HookCalls(dtm), L"ConfigureLogger;SetLanguage 1033;");
        EXPECT_EQ(State(dtm), Up);
        ASSERT_EQ(CComQIPtr<IPersistStreamInit>(dtm)->InitNew(), S_OK);
        EXPECT_EQ(State(dtm), NewCreated);

        // Refused by the state machine: S_OK, FALSE, one entry naming the
        // call and the state.
        Script(dtm)->ClearRecords();
        // Starts as the opposite of the expected answer. Had the refused call left the result
        // unwritten, the VARIANT_FALSE check below would fail.
        VARIANT_BOOL ok = VARIANT_TRUE;
        EXPECT_EQ(dtm->SetLanguage(1031, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_FALSE);
        EXPECT_EQ(Log(dtm, 1), L"TestDtm|Operation rejected by the state machine|IDtm::SetLanguage [State:NewCreated]\n");

        EXPECT_EQ(dtm->Environment(_bstr_t(L"Sys1"), frame, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        EXPECT_EQ(State(dtm), NewEnabled);
        // From Environment on the DTM holds one reference to its container. The check after the
        // announcement expects that it has been given back before the test releases the DTM.
        EXPECT_EQ(frame->Refs(), baseRefs + 1);

        EXPECT_EQ(dtm->InitNew(_bstr_t(kDeviceType), &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        EXPECT_EQ(State(dtm), Running);
        EXPECT_EQ(dtm->Config(_bstr_t(kUserInformation), &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        EXPECT_EQ(State(dtm), Configured);

        // Without a channel's communication the DTM does not take it.
        EXPECT_EQ(dtm->SetCommunication(nullptr, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_FALSE);
        EXPECT_EQ(State(dtm), Configured);
        // ClearRecords dropped the two hooks from construction, so this is all that ran since
        // then. The SetLanguage that the state machine refused never reached its hook, or it would
        // be listed first.
        EXPECT_EQ(HookCalls(dtm), L"AcceptDeviceType Sensor A;Initialize Sensor A;PrepareComm;");

        EXPECT_EQ(dtm->PrepareToRelease(&ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        EXPECT_EQ(State(dtm), Zombie);
        // The announcement is expected on this same thread, which is busy with the lambda until it
        // ends. An empty list here thus shows that PrepareToRelease itself did not call the frame.
        EXPECT_TRUE(frame->CallsOf(L"OnPreparedToRelease").empty()) << "told inside the frame's own call";
    });
    // From the frame's message loop: the announcement, then the DTM ends.
    ASSERT_TRUE(frame->WaitForCalls(L"OnPreparedToRelease"));
    // An empty round trip through the frame's thread: it gets its turn only when the handler that
    // made the announcement has returned. Without it the references could be counted while the DTM
    // is still letting go of the frame.
    OnFrame([] {});
    auto told = frame->CallsOf(L"OnPreparedToRelease");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, L"Sys1");
    EXPECT_EQ(told[0].thread, frameThread.Id());
    EXPECT_EQ(frame->Refs(), baseRefs);
    Release(dtm);
}

// The DTM is left in Up, where GetParameters with a valid pointer answers S_OK and an empty text.
// E_POINTER therefore shows that the pointer is checked before the state gets to answer.
TEST_F(DtmThroughFrame, EveryResultPointerIsChecked)
{
    CComPtr<IDtm> dtm = Create();
    OnFrame([&] {
        CComQIPtr<IDtmActiveXInformation> activeX(dtm);
        CComQIPtr<IDtmInformation> information(dtm);
        CComQIPtr<IDtmParameter> parameters(dtm);
        CComQIPtr<IFdtEvents> events(dtm);
        CComQIPtr<IPersistStreamInit> persist(dtm);
        CComQIPtr<IDTMBaseServices> services(dtm);
        const _bstr_t text(L"x");
        // VariantInit makes this VT_EMPTY. SetItem takes the VARIANT by value, and without the
        // call its type tag would be indeterminate.
        VARIANT value;
        VariantInit(&value);
        // The calls are stored here and made only in the loop below, after ClearRecords, so the
        // empty log checked at the end covers these calls alone. The entry name tells which method
        // failed, and EXPECT lets the remaining ones run.
        const struct {
            const char* entry;
            std::function<HRESULT()> call;
        } entries[] = {
            {"Environment", [&] { return dtm->Environment(text, frame, nullptr); }},
            {"InitNew", [&] { return dtm->InitNew(text, nullptr); }},
            {"Config", [&] { return dtm->Config(text, nullptr); }},
            {"SetCommunication", [&] { return dtm->SetCommunication(nullptr, nullptr); }},
            {"PrepareToRelease", [&] { return dtm->PrepareToRelease(nullptr); }},
            {"PrepareToReleaseCommunication", [&] { return dtm->PrepareToReleaseCommunication(nullptr); }},
            {"ReleaseCommunication", [&] { return dtm->ReleaseCommunication(nullptr); }},
            {"PrepareToDelete", [&] { return dtm->PrepareToDelete(nullptr); }},
            {"SetLanguage", [&] { return dtm->SetLanguage(1033, nullptr); }},
            {"GetFunctions", [&] { return dtm->GetFunctions(text, nullptr); }},
            {"InvokeFunctionRequest", [&] { return dtm->InvokeFunctionRequest(text, text, nullptr); }},
            {"PrivateDialogEnabled", [&] { return dtm->PrivateDialogEnabled(VARIANT_TRUE, nullptr); }},
            {"GetActiveXGuid", [&] { return activeX->GetActiveXGuid(text, nullptr); }},
            {"GetActiveXProgId", [&] { return activeX->GetActiveXProgId(text, nullptr); }},
            {"GetInformation", [&] { return information->GetInformation(text, nullptr); }},
            {"GetParameters", [&] { return parameters->GetParameters(text, nullptr); }},
            {"SetParameters", [&] { return parameters->SetParameters(text, text, nullptr); }},
            {"OnUnlockDataSet", [&] { return events->OnUnlockDataSet(text, text, nullptr); }},
            {"GetClassID", [&] { return persist->GetClassID(nullptr); }},
            {"GetSizeMax", [&] { return persist->GetSizeMax(nullptr); }},
            {"TranslateText", [&] { return services->TranslateText(text, nullptr); }},
            {"LockDataSet", [&] { return services->LockDataSet(nullptr); }},
            {"UnlockDataSet", [&] { return services->UnlockDataSet(nullptr); }},
            {"GetVersionInfo", [&] { return services->GetVersionInfo(nullptr); }},
            {"GetDTMInfo", [&] { return services->GetDTMInfo(nullptr); }},
            {"GetItem", [&] { return services->GetItem(text, nullptr); }},
            {"SetItem", [&] { return services->SetItem(text, value, nullptr); }},
            {"RegisterActiveXControl", [&] { return services->RegisterActiveXControl(text, text, nullptr, VARIANT_FALSE, nullptr); }},
            {"UnregisterActiveXControl", [&] { return services->UnregisterActiveXControl(text, VARIANT_FALSE, nullptr); }},
        };
        Script(dtm)->ClearRecords();
        for (const auto& e : entries)
            EXPECT_EQ(e.call(), E_POINTER) << e.entry;
        // Nothing happened: the container handed over was let go again, no
        // state changed, nothing failed.
        EXPECT_EQ(frame->Refs(), baseRefs);
        EXPECT_EQ(State(dtm), Up);
        EXPECT_EQ(Log(dtm, 1), L"");
    });
    Release(dtm);
}

// However a DTM announces that it may be released, the frame hears it on
// its own thread and the DTM ends; only the first way answers inside the
// frame's call.
TEST_F(DtmThroughFrame, ReleaseAnnouncedByEachStrategy)
{
    for (LONG strategy : {0L, 1L, 2L}) {
        SCOPED_TRACE("release strategy " + std::to_string(strategy));
        // Gives each round a tag of its own, Sys0 to Sys2, so that the tag in the last
        // announcement proves it came from this round's DTM.
        const _bstr_t systemTag = _bstr_t(L"Sys") + std::to_wstring(strategy).c_str();
        // The frame still has the announcements of earlier rounds, so the counts are relative. In
        // the third round before is 2, and the test waits for a third call.
        const std::size_t before = frame->CallsOf(L"OnPreparedToRelease").size();
        CComPtr<IDtm> dtm = Create(strategy);
        bool toldInsideTheCall = true;
        OnFrame([&] {
            Bring(dtm, NewEnabled, systemTag);
            VARIANT_BOOL ok = VARIANT_FALSE;
            EXPECT_EQ(dtm->PrepareToRelease(&ok), S_OK);
            EXPECT_EQ(ok, VARIANT_TRUE);
            toldInsideTheCall = frame->CallsOf(L"OnPreparedToRelease").size() > before;
        });
        EXPECT_EQ(toldInsideTheCall, strategy == 0);
        ASSERT_TRUE(frame->WaitForCalls(L"OnPreparedToRelease", before + 1));
        auto told = frame->CallsOf(L"OnPreparedToRelease");
        ASSERT_EQ(told.size(), before + 1);
        EXPECT_EQ(told.back().first, systemTag.str());
        EXPECT_EQ(told.back().thread, frameThread.Id());
        Release(dtm);
        EXPECT_TRUE(FrameRefsBackToBase());
    }
}

// A DTM the frame lets go of without a release it accepted ends all the
// same: nothing of it stays in the global interface table.
TEST_F(DtmThroughFrame, ReleasedInAnyStateTheDtmEnds)
{
    for (LONG state : {NewEnabled, Running, Configured}) {
        SCOPED_TRACE("state " + std::to_string(state));
        CComPtr<IDtm> dtm = Create();
        OnFrame([&] {
            Bring(dtm, state);
            EXPECT_EQ(frame->Refs(), baseRefs + 1);
            // Only Running is asked, because there PrepareToRelease is refused: S_OK with
            // VARIANT_FALSE. The DTM is then let go of all the same, as a frame might do after a
            // refusal.
            if (state == Running) {
                VARIANT_BOOL ok = VARIANT_TRUE;
                EXPECT_EQ(dtm->PrepareToRelease(&ok), S_OK);
                EXPECT_EQ(ok, VARIANT_FALSE);
            }
        });
        Release(dtm);
        // Compared at once and not through FrameRefsBackToBase: the reference has to be back when
        // the release on the frame's thread returns.
        EXPECT_EQ(frame->Refs(), baseRefs);
    }
}

TEST_F(DtmThroughFrame, RefusedLifecycleCallsSayWhyAndChangeNothing)
{
    // A device type the DTM does not take: false, the DTM stays NewEnabled,
    // the frame hears the error once, and the log says so.
    CComPtr<IDtm> refusing = Create();
    // Taken before the refused call, so that the later checks ask for exactly one message more,
    // whatever the frame had heard earlier.
    const std::size_t errors = frame->CallsOf(L"OnErrorMessage").size();
    OnFrame([&] {
        Bring(refusing, NewEnabled);
        // An answer of 0 makes the hook turn the device type down. It has to be set before
        // InitNew, which is where the hook is asked.
        Script(refusing)->SetAnswer(_bstr_t(L"AcceptDeviceType"), 0);
        Script(refusing)->ClearRecords();
        VARIANT_BOOL ok = VARIANT_TRUE;
        EXPECT_EQ(refusing->InitNew(_bstr_t(kDeviceType), &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_FALSE);
        EXPECT_EQ(State(refusing), NewEnabled);
        // The bars on both sides make the search match a whole message field and not a part of a
        // longer message. The full log is printed when the entry is not found.
        EXPECT_NE(Log(refusing, 1).find(L"|Device type was not accepted!|"), std::wstring::npos) << Log(refusing, 1);
    });
    ASSERT_TRUE(frame->WaitForCalls(L"OnErrorMessage", errors + 1));
    auto told = frame->CallsOf(L"OnErrorMessage");
    // The wait above is met by at least one new message; this check makes sure that no second one
    // had arrived by then.
    ASSERT_EQ(told.size(), errors + 1);
    EXPECT_NE(told.back().second.find(L"Device type not supported"), std::wstring::npos);
    Release(refusing);

    // Busy, or with a user interface open: refused with the reason logged,
    // the state kept.
    struct Case {
        const char* what;
        bool busy;
        bool control;
        bool deleting; // PrepareToDelete, else PrepareToRelease
        const wchar_t* logged;
    } cases[] = {
        {"busy at release", true, false, false, L"DTM is busy"},
        {"busy at delete", true, false, true, L"DTM is busy"},
        {"open view at delete", false, true, true, L"DTM has open view(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CComPtr<IDtm> dtm = Create();
        // Declared outside the lambda because the test's own reference must last until the DTM has
        // been released. It is then given back on the frame's thread.
        FakeControl* control = nullptr;
        OnFrame([&] {
            Bring(dtm, Configured);
            VARIANT_BOOL ok = VARIANT_FALSE;
            // The registration under Key1 is what the DTM counts as an open view. In this row busy
            // is false, so the control is the only reason for the refusal.
            if (c.control) {
                control = FakeControl::Create();
                EXPECT_EQ(CComQIPtr<IDTMBaseServices>(dtm)->RegisterActiveXControl(_bstr_t(L"Test.Control"), _bstr_t(L"Key1"), control,
                                                                                    VARIANT_FALSE, &ok),
                          S_OK);
            }
            Script(dtm)->SetBusy(c.busy ? VARIANT_TRUE : VARIANT_FALSE);
            Script(dtm)->ClearRecords();
            // Preset to VARIANT_TRUE, since RegisterActiveXControl may have written to it and a
            // refusal has to be seen as written by the call under test.
            ok = VARIANT_TRUE;
            EXPECT_EQ(c.deleting ? dtm->PrepareToDelete(&ok) : dtm->PrepareToRelease(&ok), S_OK);
            EXPECT_EQ(ok, VARIANT_FALSE);
            EXPECT_EQ(State(dtm), Configured);
            EXPECT_NE(Log(dtm, 1).find(c.logged), std::wstring::npos) << Log(dtm, 1);
            // Takes away what caused the refusal, busy flag and control, so that the DTM is let go
            // of in plain Configured state.
            Script(dtm)->SetBusy(VARIANT_FALSE);
            if (control) {
                EXPECT_EQ(CComQIPtr<IDTMBaseServices>(dtm)->UnregisterActiveXControl(_bstr_t(L"Key1"), VARIANT_FALSE, &ok), S_OK);
            }
        });
        Release(dtm);
        if (control)
            OnFrame([&] { control->Release(); });
    }
}

// The parent channel's communication as the DTM holds it while online;
// the test DTM never calls it.
class IdleCommunication final : public testsupport::FakeComObject<IFdtCommunication> {
public:
    // Follows the COM rules: a null ppv gives E_POINTER, the result is nulled before a refusal,
    // and a success adds a reference the caller has to release. One pointer answers for all three
    // interfaces, which relies on IFdtCommunication extending IDispatch and IUnknown.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != uuidof<IUnknown>() && riid != uuidof<IDispatch>() && riid != uuidof<IFdtCommunication>())
            return E_NOINTERFACE;
        *ppv = static_cast<IFdtCommunication*>(this);
        AddRef();
        return S_OK;
    }
    // The stubs fill in the abstract interface. They leave their result pointers untouched, and
    // should a call arrive after all, it comes back as a failure and not as a quiet success.
    HRESULT STDMETHODCALLTYPE Abort(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConnectRequest(IFdtCommunicationEvents*, BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DisconnectRequest(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TransactionRequest(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSupportedProtocols(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SequenceBegin(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SequenceStart(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SequenceEnd(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
};

// Going offline: a DTM whose own work goes on after the call ("completes
// later") announces itself when that work is done, so the call must not
// announce it; a refusal announces nothing. The DTM stays online either way.
TEST_F(DtmThroughFrame, ReleaseOfCommunicationAnnouncedUnlessItCompletesLater)
{
    const struct {
        const char* what;
        LONG shutdownAnswer; // 0 refuses, 1 accepts, 2 accepts and completes later
        VARIANT_BOOL result;
        // How many announcements the call may add to those the frame already has: one when the
        // work is done at once, none in the other two rows.
        std::size_t announced;
    } cases[] = {
        {"done at once", 1, VARIANT_TRUE, 1},
        {"completes later", 2, VARIANT_TRUE, 0},
        {"refused", 0, VARIANT_FALSE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CComPtr<IDtm> dtm = Create();
        const std::size_t before = frame->CallsOf(L"OnPreparedToReleaseCommunication").size();
        OnFrame([&] {
            Bring(dtm, Configured);
            auto* communication = new IdleCommunication;
            VARIANT_BOOL ok = VARIANT_FALSE;
            EXPECT_EQ(dtm->SetCommunication(communication, &ok), S_OK);
            // Gives up the test's own reference. After an accepted SetCommunication the DTM's
            // reference keeps the object alive.
            communication->Release();
            ASSERT_EQ(ok, VARIANT_TRUE);
            // 10 is the state after an accepted SetCommunication, the online one, for which the
            // enum above has no name. The same number is expected again after the call, whether it
            // was accepted or refused.
            ASSERT_EQ(State(dtm), 10L);
            Script(dtm)->SetAnswer(_bstr_t(L"Shutdown"), c.shutdownAnswer);
            // Presets the opposite of the row's expected result. In the refused row ok starts as
            // VARIANT_TRUE, so an unwritten result cannot pass for a refusal.
            ok = c.result == VARIANT_TRUE ? VARIANT_FALSE : VARIANT_TRUE;
            EXPECT_EQ(dtm->PrepareToReleaseCommunication(&ok), S_OK);
            EXPECT_EQ(ok, c.result);
            EXPECT_EQ(State(dtm), 10L);
        });
        // Gives an announcement still under way on the frame's thread its turn before the count is
        // taken. Otherwise a count of zero could merely mean that the test looked too early.
        OnFrame([] {});
        auto told = frame->CallsOf(L"OnPreparedToReleaseCommunication");
        EXPECT_EQ(told.size(), before + c.announced);
        // The size check above does not stop the test when it fails, so the list may be empty
        // here, and back() on an empty vector is undefined.
        if (c.announced != 0 && !told.empty()) {
            EXPECT_EQ(told.back().first, L"Sys1");
        }
        // Runs in all three rounds, after a refusal too. Only the HRESULT is checked; what ok
        // holds afterwards is left open.
        OnFrame([&] {
            VARIANT_BOOL ok = VARIANT_FALSE;
            EXPECT_EQ(dtm->ReleaseCommunication(&ok), S_OK);
        });
        Release(dtm);
    }
}

// Only VARIANT_TRUE itself enables the private dialogs: any other value,
// however "true" it looks to C, disables them.
TEST_F(DtmThroughFrame, PrivateDialogsEnabledOnlyByVariantTrue)
{
    CComPtr<IDtm> dtm = Create();
    OnFrame([&] {
        Bring(dtm, Configured);
        // Reads the setting back from the DTMInfo text: 1 or 0 as the attribute says, and -1 when
        // neither form is found. No step expects -1, so a missing attribute fails the test.
        auto shown = [&] {
            BSTR info = nullptr;
            EXPECT_EQ(CComQIPtr<IDTMBaseServices>(dtm)->GetDTMInfo(&info), S_OK);
            const std::wstring text = Take(info);
            if (text.find(L"isPrivateDialogEnabled=\"1\"") != std::wstring::npos)
                return 1;
            return text.find(L"isPrivateDialogEnabled=\"0\"") != std::wstring::npos ? 0 : -1;
        };
        // VARIANT_TRUE is -1, so both 1 and -2 are nonzero without being equal to it. It is set
        // again between the other values, so that after the first step each expected 0 is a real
        // change from 1 and not the setting left over from before.
        const struct {
            VARIANT_BOOL given;
            int enabled;
        } steps[] = {
            {static_cast<VARIANT_BOOL>(1), 0}, {VARIANT_TRUE, 1}, {static_cast<VARIANT_BOOL>(1), 0},
            {VARIANT_TRUE, 1},                 {static_cast<VARIANT_BOOL>(-2), 0}, {VARIANT_TRUE, 1}, {VARIANT_FALSE, 0},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE("given " + std::to_string(step.given));
            VARIANT_BOOL ok = VARIANT_FALSE;
            EXPECT_EQ(dtm->PrivateDialogEnabled(step.given, &ok), S_OK);
            // ok says that the call was taken, not what the setting became: it is VARIANT_TRUE for
            // the values that disable the dialogs as well.
            EXPECT_EQ(ok, VARIANT_TRUE);
            EXPECT_EQ(shown(), step.enabled);
        }
    });
    Release(dtm);
}

TEST_F(DtmThroughFrame, ADataSetLockStillHeldIsGivenBackAtTheEnd)
{
    // The DTM locks its data set and is let go of without unlocking: the
    // frame hears the unlock while the DTM can still reach it.
    CComPtr<IDtm> dtm = Create();
    OnFrame([&] {
        Bring(dtm, Configured);
        VARIANT_BOOL locked = VARIANT_FALSE;
        EXPECT_EQ(CComQIPtr<IDTMBaseServices>(dtm)->LockDataSet(&locked), S_OK);
        EXPECT_EQ(locked, VARIANT_TRUE);
        // Shows that the lock went through to the frame once and that no unlock has come yet, so
        // the one counted after Release stems from the DTM's end.
        EXPECT_EQ(frame->CallsOf(L"LockDataSet").size(), 1u);
        EXPECT_TRUE(frame->CallsOf(L"UnlockDataSet").empty());
    });
    Release(dtm);
    EXPECT_EQ(frame->CallsOf(L"UnlockDataSet").size(), 1u);
}

// Passes one stream through three DTMs: the first saves its data set, the second loads it and has
// to show the same tag and device name, and the third gets only the first half and has to refuse
// it.
TEST_F(DtmThroughFrame, DataSetRoundTripThroughTheFramesStream)
{
    CComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    CComPtr<IDtm> first = Create();
    OnFrame([&] {
        CComQIPtr<IPersistStreamInit> persist(first);
        Script(first)->SetTag(_bstr_t(L"Tag-7"));
        Bring(first, Configured);
        // IsDirty answers through the HRESULT: S_OK means changed, S_FALSE means unchanged. Both
        // are success codes, so they have to be compared exactly; SUCCEEDED would hold for either.
        EXPECT_EQ(persist->IsDirty(), S_OK);
        ULARGE_INTEGER size{};
        ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
        EXPECT_GT(size.LowPart, 0u);
        EXPECT_EQ(size.HighPart, 0u);
        // TRUE asks the DTM to clear its changed mark along with the save, which is why IsDirty
        // answers S_FALSE on the next line.
        ASSERT_EQ(persist->Save(stream, TRUE), S_OK);
        EXPECT_EQ(persist->IsDirty(), S_FALSE);
        EXPECT_EQ(frame->CallsOf(L"OnParameterChanged").size(), 1u);
    });
    Release(first);

    CComPtr<IDtm> second = Create();
    OnFrame([&] {
        CComQIPtr<IPersistStreamInit> persist(second);
        LARGE_INTEGER start{};
        // Saving left the stream's position behind the data written, so it goes back to 0; Load
        // reads from the current position.
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        ASSERT_EQ(persist->Load(stream), S_OK);
        EXPECT_EQ(State(second), ExistingCreated);
        EXPECT_EQ(persist->IsDirty(), S_FALSE);
        CLSID classId{};
        EXPECT_EQ(persist->GetClassID(&classId), S_OK);
        EXPECT_EQ(classId, CLSID_ZelTestDtm);
        VARIANT_BOOL ok = VARIANT_FALSE;
        // A loaded DTM needs no IDtm::InitNew: Environment takes it from ExistingCreated straight
        // to Running. The device type comes from the data set, as the hook list below shows with
        // AcceptDeviceType and Initialize for Sensor A.
        EXPECT_EQ(second->Environment(_bstr_t(L"Sys2"), frame, &ok), S_OK);
        EXPECT_EQ(State(second), Running);
        EXPECT_EQ(HookCalls(second), L"ConfigureLogger;SetLanguage 1033;AcceptDeviceType Sensor A;Initialize Sensor A;");
        BSTR info = nullptr;
        ASSERT_EQ(CComQIPtr<IDTMBaseServices>(second)->GetDTMInfo(&info), S_OK);
        const std::wstring text = Take(info);
        EXPECT_NE(text.find(L"tag=\"Tag-7\""), std::wstring::npos) << text;
        EXPECT_NE(text.find(L"name=\"Sensor A\""), std::wstring::npos) << text;
    });
    Release(second);

    // A stream that breaks off is refused whole; the DTM stays as it was.
    CComPtr<IDtm> third = Create();
    OnFrame([&] {
        // STATFLAG_NONAME leaves the name out of the answer, so there is no string to free. Only
        // the size is needed.
        STATSTG stat{};
        stream->Stat(&stat, STATFLAG_NONAME);
        CComPtr<IStream> cut;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &cut), S_OK);
        LARGE_INTEGER start{};
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        ULARGE_INTEGER half{};
        // Half the size, rounded down: a stream of 301 bytes would be cut to 150. LowPart alone is
        // enough for any size below 4 GB.
        half.LowPart = stat.cbSize.LowPart / 2;
        stream->CopyTo(cut, half, nullptr, nullptr);
        // CopyTo moves the position in both streams, so the copy has to be rewound. Otherwise Load
        // would start at its end and meet an empty stream instead of one that breaks off.
        cut->Seek(start, STREAM_SEEK_SET, nullptr);
        Script(third)->ClearRecords();
        // Clears the error object of this thread, so that the one fetched after Load cannot be
        // left over from an earlier failure. The object belongs to the thread, so clearing,
        // loading and fetching stay in one lambda.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(CComQIPtr<IPersistStreamInit>(third)->Load(cut), E_FAIL);
        EXPECT_EQ(State(third), Up);
        EXPECT_NE(Log(third, 1), L"");
        // The frame learns why through the thread's error object.
        CComPtr<IErrorInfo> error;
        ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
        ASSERT_TRUE(error);
        BSTR description = nullptr;
        EXPECT_EQ(error->GetDescription(&description), S_OK);
        EXPECT_NE(Take(description), L"");
    });
    Release(third);
}

TEST_F(DtmThroughFrame, DtmInfoCarriesItsAttributesInOrder)
{
    CComPtr<IDtm> dtm = Create();
    OnFrame([&] {
        CComQIPtr<IDTMBaseServices> services(dtm);
        Bring(dtm, NewEnabled);
        // Without a device type the name cannot be read: the failure comes
        // back as an HRESULT with an error object, and an empty DTMInfo.
        BSTR info = nullptr;
        HRESULT hr = services->GetDTMInfo(&info);
        // Compares only the upper half, that is severity and facility (FACILITY_ITF), and leaves
        // the code open. 0x80040005 would pass, while E_FAIL, 0x80004005, masks to 0x80000000 and
        // would not.
        EXPECT_EQ(static_cast<ULONG>(hr) & 0xFFFF0000u, 0x80040000u);
        EXPECT_EQ(Take(info), L"<DTMInfo/>");
        CComPtr<IErrorInfo> error;
        EXPECT_EQ(GetErrorInfo(0, &error), S_OK);
        EXPECT_TRUE(error);

        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(dtm->InitNew(_bstr_t(kDeviceType), &ok), S_OK);
        // info can be passed again without a leak because Take has already freed the string it
        // held.
        ASSERT_EQ(services->GetDTMInfo(&info), S_OK);
        IXMLDOMDocument2Ptr document;
        ASSERT_EQ(document.CreateInstance(L"Msxml2.DOMDocument.3.0"), S_OK);
        ASSERT_EQ(document->loadXML(_bstr_t(info, false)), VARIANT_TRUE);
        IXMLDOMNamedNodeMapPtr attributes = document->GetdocumentElement()->Getattributes();
        std::vector<std::wstring> found;
        // The attributes are read by index into a list of name=value texts, so that a single
        // comparison checks the names, the values, their number and their order.
        for (LONG i = 0; i < attributes->Getlength(); ++i)
            found.push_back(attributes->Getitem(i)->GetnodeName().str() + L"=" + attributes->Getitem(i)->Gettext().str());
        // These are the values in Running, before any Config: the user level is still observer,
        // because no user information document has been given.
        const std::vector<std::wstring> expected = {L"state=Running",        L"dataSetState=default",       L"tag=TestDtm",
                                                    L"deviceDescription=",   L"name=Sensor A",              L"userLevel=observer",
                                                    L"isPrivateDialogEnabled=0", L"modifiedInDevice=0"};
        EXPECT_EQ(found, expected);
    });
    Release(dtm);
}

// The DTM's own controls: registered, they hear the DTM's changes on their
// own (the frame's) thread. One that asks for the data-set lock and does
// not get it is told so and stays registered, hearing the same; another
// control under the same close key, which asked for no lock, keeps hearing
// too.
TEST_F(DtmThroughFrame, ControlsHearTheDtmOnTheirThread)
{
    CComPtr<IDtm> dtm = Create();
    FakeControl* control = nullptr;
    FakeControl* refused = nullptr;
    OnFrame([&] {
        Bring(dtm, Configured);
        control = FakeControl::Create();
        refused = FakeControl::Create();
        CComQIPtr<IDTMBaseServices> services(dtm);
        // Bring may already have caused such calls, so the registrations are counted from here:
        // one more after the first control and two after the second, although that one did not get
        // its lock.
        const std::size_t changes = frame->CallsOf(L"OnFunctionChanged").size();
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(services->RegisterActiveXControl(_bstr_t(L"Test.Control"), _bstr_t(L"Key1"), control, VARIANT_FALSE, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        EXPECT_EQ(frame->CallsOf(L"OnFunctionChanged").size(), changes + 1);
        EXPECT_TRUE(frame->CallsOf(L"LockDataSet").empty());

        // Makes the frame refuse the lock for the next registration only; it is set back right
        // after the checks. The first control asked for no lock, so the single LockDataSet call is
        // the refused one.
        frame->grantLock = VARIANT_FALSE;
        EXPECT_EQ(services->RegisterActiveXControl(_bstr_t(L"Test.Refused"), _bstr_t(L"Key1"), refused, VARIANT_TRUE, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_FALSE);
        EXPECT_EQ(frame->CallsOf(L"LockDataSet").size(), 1u);
        EXPECT_EQ(frame->CallsOf(L"OnFunctionChanged").size(), changes + 2);
        frame->grantLock = VARIANT_TRUE;

        EXPECT_EQ(dtm->PrivateDialogEnabled(VARIANT_TRUE, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        // Setting a value to what it is tells nobody.
        EXPECT_EQ(dtm->PrivateDialogEnabled(VARIANT_TRUE, &ok), S_OK);
        // With the two calls above this makes five, of which three change something: dialogs on,
        // communicating on, communicating off. The two repeats are dropped, so each control hears
        // three updates and not five.
        Script(dtm)->SetCommunicating(VARIANT_TRUE);
        Script(dtm)->SetCommunicating(VARIANT_TRUE);
        Script(dtm)->SetCommunicating(VARIANT_FALSE);
    });
    // Notifications arrive in order: the last one closes the list.
    ASSERT_TRUE(control->WaitForUpdates(3));
    // Waited for outside OnFrame, because the updates are delivered on the frame's thread, which
    // has to be free to take them.
    ASSERT_TRUE(refused->WaitForUpdates(3));
    OnFrame([&] {
        for (FakeControl* each : {control, refused}) {
            auto updates = each->Updates();
            ASSERT_EQ(updates.size(), 3u);
            EXPECT_EQ(updates[0].kind, 1);
            EXPECT_EQ(updates[0].text, L"<DTMInfo isPrivateDialogEnabled='1' />");
            EXPECT_EQ(updates[1].text, L"<DTMInfo isCommunicating='1' />");
            EXPECT_EQ(updates[2].text, L"<DTMInfo isCommunicating='0' />");
            for (auto& update : updates)
                EXPECT_EQ(update.thread, frameThread.Id());
        }

        // Both unregister, the refused one without a lock to give back;
        // then nothing keeps the DTM from being deleted.
        VARIANT_BOOL ok = VARIANT_FALSE;
        // Both controls are registered under Key1, so the same call is made twice. Each call takes
        // one registration away and answers VARIANT_TRUE; after a single one the other control
        // would still count as an open view.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(CComQIPtr<IDTMBaseServices>(dtm)->UnregisterActiveXControl(_bstr_t(L"Key1"), VARIANT_FALSE, &ok), S_OK);
            EXPECT_EQ(ok, VARIANT_TRUE);
        }
        EXPECT_TRUE(frame->CallsOf(L"UnlockDataSet").empty());
        EXPECT_EQ(dtm->PrepareToDelete(&ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        control->Release();
        refused->Release();
    });
    Release(dtm);
}

namespace {

// The new tag is what shows whether the document was taken: GetDTMInfo gives NewTag afterwards, or
// still TestDtm after a refusal.
const wchar_t kParameters[] =
    L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmDevice fdt:tag='NewTag'/></FDT>";

// Builds the document for Config with the user level a row asks for. The level is inserted as it
// is, without escaping, so it must not contain quotes or markup.
std::wstring UserInformation(const wchar_t* level)
{
    return std::wstring(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><UserInformation userLevel='") + level + L"'/></FDT>";
}

} // namespace

// A parameter document the frame writes: the data-set lock first, the DTM
// takes the document, the changed data set is published (the frame is asked
// to save), and the lock goes back with the frame's save.
TEST_F(DtmThroughFrame, SetParametersLocksPublishesAndUnlocks)
{
    // errors lists the messages the frame has to hear, in order. A wrong user level and a foreign
    // namespace give two each, the particular reason and then the general refusal, while a refused
    // lock and a declining hook give none.
    const struct {
        const char* name;
        const wchar_t* userLevel;
        VARIANT_BOOL grantLock;
        const wchar_t* document;
        LONG hookAnswer;
        VARIANT_BOOL accepted;
        std::vector<std::wstring> errors;
    } cases[] = {
        {"accepted", L"maintenance", VARIANT_TRUE, kParameters, 1, VARIANT_TRUE, {}},
        {"observer", L"observer", VARIANT_TRUE, kParameters, 1, VARIANT_FALSE,
         {L"Permission not granted due to user level", L"The parameter document was not accepted"}},
        {"lock refused", L"operator", VARIANT_FALSE, kParameters, 1, VARIANT_FALSE, {}},
        {"other namespace", L"operator", VARIANT_TRUE, L"<FDT xmlns='x-schema:Other.xml'><DtmDevice/></FDT>", 1, VARIANT_FALSE,
         {L"Invalid XML format", L"The parameter document was not accepted"}},
        {"hook declines", L"operator", VARIANT_TRUE, kParameters, 0, VARIANT_FALSE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CComPtr<IDtm> dtm = Create();
        std::size_t callsBefore = 0;
        OnFrame([&] {
            // Stops at Running on purpose: for Configured, Bring would send its own document with
            // the level maintenance. The Config below sends the row's level instead.
            Bring(dtm, Running);
            VARIANT_BOOL ok = VARIANT_FALSE;
            ASSERT_EQ(dtm->Config(_bstr_t(UserInformation(c.userLevel).c_str()), &ok), S_OK);
            ASSERT_EQ(ok, VARIANT_TRUE);
            Script(dtm)->SetAnswer(_bstr_t(L"ReadParameters"), c.hookAnswer);
            frame->grantLock = c.grantLock;
            // Marks where this row's part of the list begins. The frame still has the calls of
            // earlier rows and those made during Bring and Config.
            callsBefore = frame->Calls().size();
            VARIANT_BOOL accepted = VARIANT_FALSE;
            EXPECT_EQ(CComQIPtr<IDtmParameter>(dtm)->SetParameters(_bstr_t(L"any path"), _bstr_t(c.document), &accepted), S_OK);
            EXPECT_EQ(accepted, c.accepted);
            // Set back before anything else happens, since the same frame serves the next row.
            frame->grantLock = VARIANT_TRUE;

            // The calls since callsBefore are split: error texts go into errors, OnFunctionChanged
            // is left out, and the other method names keep their order in sequence. The accepted
            // row thus gives LockDataSet followed by two SaveRequest.
            std::vector<std::wstring> errors;
            std::vector<std::wstring> sequence;
            auto calls = frame->Calls();
            for (std::size_t i = callsBefore; i < calls.size(); ++i) {
                if (calls[i].method == L"OnErrorMessage")
                    errors.push_back(calls[i].second);
                else if (calls[i].method != L"OnFunctionChanged")
                    sequence.push_back(calls[i].method);
            }
            EXPECT_EQ(errors, c.errors);
            BSTR info = nullptr;
            ASSERT_EQ(CComQIPtr<IDTMBaseServices>(dtm)->GetDTMInfo(&info), S_OK);
            const std::wstring dtmInfo = Take(info);
            if (c.accepted == VARIANT_TRUE) {
                EXPECT_NE(dtmInfo.find(L"tag=\"NewTag\""), std::wstring::npos) << dtmInfo;
                EXPECT_NE(dtmInfo.find(L"dataSetState=\"validModified\""), std::wstring::npos) << dtmInfo;
                // Published and the save asked for; the lock waits for it.
                EXPECT_EQ(sequence, (std::vector<std::wstring>{L"LockDataSet", L"SaveRequest", L"SaveRequest"}));
                CComPtr<IStream> stream;
                ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
                ASSERT_EQ(CComQIPtr<IPersistStreamInit>(dtm)->Save(stream, TRUE), S_OK);
                // Looking at the last call checks the order as well: the unlock has to come after
                // all that Save tells the frame, so nobody else can lock the data set before it is
                // stored.
                EXPECT_EQ(frame->Calls().back().method, L"UnlockDataSet");
                // An absolute count works here because only the accepted row saves, so there is no
                // earlier notification of this kind on the frame.
                EXPECT_EQ(frame->CallsOf(L"OnParameterChanged").size(), 1u);
            } else {
                // After a refusal the old tag and the data set state default have to be unchanged,
                // which shows that nothing of the document was taken over.
                EXPECT_NE(dtmInfo.find(L"tag=\"TestDtm\""), std::wstring::npos) << dtmInfo;
                EXPECT_NE(dtmInfo.find(L"dataSetState=\"default\""), std::wstring::npos) << dtmInfo;
                // sequence was collected before the DTM is released, so an unlock sent at its end
                // does not count here.
                EXPECT_EQ(std::count(sequence.begin(), sequence.end(), L"UnlockDataSet"), 0);
            }
        });
        Release(dtm);
    }
}

// What the frame reads: the parameter, information and functions documents
// (whatever path it names) and, in a state that does not allow them, empty
// texts.
TEST_F(DtmThroughFrame, DocumentsForTheFrame)
{
    CComPtr<IDtm> dtm = Create();
    OnFrame([&] {
        CComQIPtr<IDtmParameter> parameters(dtm);
        CComQIPtr<IDtmInformation> information(dtm);
        BSTR text = nullptr;
        EXPECT_EQ(parameters->GetParameters(_bstr_t(L"FDT"), &text), S_OK);
        EXPECT_EQ(Take(text), L"");
        EXPECT_EQ(dtm->GetFunctions(_bstr_t(kEngineering), &text), S_OK);
        EXPECT_EQ(Take(text), L"");
        // Set while the DTM is still in Up. The tag has to survive InitNew, Environment and Config
        // to appear in the parameter document below.
        Script(dtm)->SetTag(_bstr_t(L"Tag-9"));
        Bring(dtm, Configured);
        EXPECT_EQ(parameters->GetParameters(_bstr_t(L"FDT"), &text), S_OK);
        // Kept so that the text returned for the other path can be compared with it in full, while
        // the single checks look only for the tag and the device name.
        const std::wstring whole = Take(text);
        EXPECT_NE(whole.find(L"fdt:tag=\"Tag-9\""), std::wstring::npos) << whole;
        EXPECT_NE(whole.find(L"Sensor A"), std::wstring::npos) << whole;
        EXPECT_EQ(parameters->GetParameters(_bstr_t(L"/FDT/DtmDevice"), &text), S_OK);
        EXPECT_EQ(Take(text), whole);
        EXPECT_EQ(dtm->GetFunctions(_bstr_t(kEngineering), &text), S_OK);
        const std::wstring functions = Take(text);
        EXPECT_NE(functions.find(L"x-schema:DTMFunctionsSchema.xml"), std::wstring::npos) << functions;

        EXPECT_EQ(information->GetInformation(_bstr_t(L"FDT"), &text), S_OK);
        const std::wstring info = Take(text);
        EXPECT_NE(info.find(L"x-schema:DTMInformationSchema.xml"), std::wstring::npos) << info;
        EXPECT_NE(info.find(L"Sensor A"), std::wstring::npos) << info;
        EXPECT_NE(Log(dtm, 5).find(L"Returned information XML"), std::wstring::npos);
    });
    Release(dtm);
}
