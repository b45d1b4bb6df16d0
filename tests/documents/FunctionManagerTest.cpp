/*
 * Tests the function manager against a fake frame, status and hook, with a real UI manager and the
 * real schemas. Functions are added to the manager's XML document, and a request for that document
 * with an operation phase rewrites which of them are enabled for the current state. Execution and
 * checked calls then rely on those stored flags, so most tests set the state, call Functions() and
 * only then act. Running a function leads through the hook to a finish event on the frame, and
 * results are read back by XPath or as error codes.
 */
#include "DTMStateMachine.h"
#include "FunctionActiveX.h"
#include "FunctionManagerImpl.h"
#include "UIManager.h"

#include "DocumentsSupport.h"
#include "RecordingLogger.h"

#include "platform/kernel/kernel.h"
#include "platform/com/registry.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

using namespace documentstest;

namespace {

// The ProgID of the device DTM's control. It serves as the function's control, as part of the
// registered control's name and as the registry key that leads to the class id.
const wchar_t kDeviceView[] = L"ZelModbusDTM_GUI.ZELmodbusView";
// Registered with braces, as COM writes class ids; FindActiveXClassId is expected to return it
// without them.
const wchar_t kDeviceViewClass[] = L"{5B1C2A30-7E4D-4F11-8A2B-6C9D0E1F2A3B}";

// XPath matches a namespaced element only through a prefix. Two prefixes share the functions
// schema: f reads the function list, func the functionId attribute inside a call document.
const std::vector<std::pair<const wchar_t*, const wchar_t*>> kPrefixes = {{L"f", L"x-schema:DTMFunctionsSchema.xml"},
                                                                          {L"fdt", L"x-schema:FDTDataTypesSchema.xml"},
                                                                          {L"appId", L"x-schema:FDTApplicationIdSchema.xml"},
                                                                          {L"c", L"x-schema:DTMFunctionCallSchema.xml"},
                                                                          {L"func", L"x-schema:DTMFunctionsSchema.xml"},
                                                                          {L"ops", L"x-schema:FDTOperationPhaseSchema.xml"}};

// Builds the phase document GetXML and GetOperationPhase take. The word is inserted unescaped and
// unchecked, so tests can also pass words that name no phase.
std::wstring Phase(const wchar_t* phase)
{
    return std::wstring(L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='") + phase + L"'/>";
}

// Builds the call document for a function id. The id attribute carries the func prefix because it
// belongs to the functions schema and not to the call schema, whose namespace is the default here;
// without the prefix validation fails.
std::wstring Call(LONG id)
{
    return L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'><FDTFunctionCall func:functionId='" +
           std::to_wstring(id) + L"'/></FDT>";
}

// The frame as the function manager and the UI manager reach it, with the
// function ends it hears.
class Frame : public doctest::RecordingFrame {
public:
    // Recorded as id and outcome, for example "FunctionFinished:inv-1:true", so one comparison
    // covers both along with the order of events.
    void SignalFunctionFinished(const _bstr_t& invokeId, bool success) override
    {
        Record(L"FunctionFinished:" + invokeId.str() + (success ? L":true" : L":false"));
    }
};

// The DTM's hook: executes what it is told to.
class Hook : public doctest::FakeCallback {
public:
    // The hook's return value, which says whether the function succeeded.
    bool answer = true;
    // Passed out as finishedLater: the hook takes over reporting the end, and the manager must
    // stay silent.
    bool finishLater = false;
    // Makes the hook throw error 567, which takes precedence over the two flags above.
    bool fail = false;
    std::vector<LONG> executed;
    std::vector<std::wstring> invokeIds;
    // Stays -1 until the manager asks the hook to extend the functions, so a test can tell a
    // missing call from phase 0.
    LONG extendedPhase = -1;

    bool CallbackExecuteFunction(LONG functionId, const _bstr_t& invokeId, _bstr_t&, bool& finishedLater) override
    {
        // Recorded before the possible throw, so a failing execution still counts as having
        // reached the hook.
        executed.push_back(functionId);
        invokeIds.push_back(invokeId.str());
        if (fail)
            throw CBaseException(L"Hook", 567, L"refused");
        finishedLater = finishLater;
        return answer;
    }
    void CallbackExtendFunctions(IXMLDOMDocument2Ptr, LONG phase) override { extendedPhase = phase; }
};

class FunctionManagerTest : public zeltest::TempRootTest {
protected:
    // The texts must be loaded before a manager is made, since its menu label is translated.
    static void SetUpTestSuite() { LoadSchemasAndTexts(); }
    void SetUp() override
    {
        // COM comes first because the UI manager and the XML documents build on it; TearDown
        // undoes the steps in reverse.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        // The frame is passed twice because it plays two roles, container services and
        // notification receiver.
        ui.Initialize(&frame, &frame);
        manager.Initialize(&status, &frame, &ui, &hook);
    }
    void TearDown() override
    {
        // Shut down while COM is still initialised and the frame it was given still exists.
        ui.Shutdown();
        CoUninitialize();
    }

    // What the two DTMs add when they initialise.
    void AddDeviceDtmFunctions() { manager.AddStandardFunction(2, 12, kDeviceView, AvailableOnline, false); }
    // A pair that differs in each respect tested: function 1 has no user interface and is always
    // available, while function 2 is a standard function with a control, available offline.
    // Application id 10 stands for fdtOfflineParameterize, as 12 does for fdtOnlineParameterize.
    void AddCommDtmFunctions()
    {
        manager.AddFunction(1, L"DTMCoreImplCallbackInitialize01", AvailableAlways, false);
        manager.AddStandardFunction(2, 10, L"ZelCommDTM_GUI.RfView", AvailableOffline, false);
    }

    // More than a read: GetXML updates the enabled flags for the present state and phase, so some
    // tests call it just for that effect. The result is a parsed copy, which later changes in the
    // manager don't reach.
    IXMLDOMDocument2Ptr Functions(const wchar_t* phase = L"engineering") { return Parse(manager.GetXML(Phase(phase).c_str()), kPrefixes); }

    // The manager keeps pointers to the other members. It is declared last and so destroyed first,
    // while they still exist; keep that order.
    Status status;
    Frame frame;
    Hook hook;
    CUIManager ui;
    CFunctionManagerImpl manager;
};

} // namespace

// Even without functions the document has to be valid and carry a translated label. The hook is
// asked to extend it on the request, with "engineering" passed as phase 1.
TEST_F(FunctionManagerTest, NewManagerHasTheTranslatedEmptyMenu)
{
    IXMLDOMDocument2Ptr dom = Functions();
    EXPECT_EQ(ValueAt(dom, L"/f:FDT/f:Functions/@label"), L"Functions");
    EXPECT_EQ(CountOf(dom, L"/f:FDT/f:Functions/*"), 0);
    EXPECT_EQ(hook.extendedPhase, 1);
    EXPECT_TRUE(Validates(dom->Getxml()));

    // Without Initialize there is no status to judge by, and the request ends in error 528.
    CFunctionManagerImpl uninitialised;
    EXPECT_EQ(CodeOf([&] { uninitialised.GetXML(Phase(L"engineering").c_str()); }), 528);
}

// The device DTM's one function, enabled only in the communication states
// once the functions were asked for, and not while its control is open.
TEST_F(FunctionManagerTest, DeviceDtmFunctionFollowsTheOnlineStates)
{
    AddDeviceDtmFunctions();
    // Taken from GetDocument and not through GetXML, so it shows the entry as created: no update
    // has run, and all five status flags are still 0.
    IXMLDOMDocument2Ptr created = Parse(manager.GetDocument()->Getxml(), kPrefixes);
    IXMLDOMNodePtr entry = created->selectSingleNode(L"//f:StandardFunction");
    ASSERT_TRUE(entry);
    EXPECT_EQ(ValueAt(entry, L"@functionId"), L"2");
    EXPECT_EQ(ValueAt(entry, L"@printableStandardFunction"), L"0");
    EXPECT_EQ(ValueAt(entry, L"@fdt:name"), L"Online parameterize");
    EXPECT_EQ(ValueAt(entry, L"appId:ApplicationId/@applicationId"), L"fdtOnlineParameterize");
    for (const wchar_t* flag : {L"toggle", L"checked", L"hidden", L"enabled", L"separator"})
        EXPECT_EQ(ValueAt(entry, (std::wstring(L"f:Status/@") + flag).c_str()), L"0") << flag;

    // Walks the whole state range, which requires the enum values to be consecutive. The expected
    // flag comes from the state machine's own predicate, so a new state within the range is
    // covered without a change here.
    for (LONG state = DTM_STATE_UP; state <= DTM_STATE_ZOMBIE; ++state) {
        status.state = static_cast<EDTMState>(state);
        const bool online = CDTMStateMachine::IsCommunicationState(state);
        IXMLDOMDocument2Ptr dom = Functions(L"runtime");
        EXPECT_EQ(ValueAt(dom, L"//f:StandardFunction/f:Status/@enabled"), online ? L"1" : L"0") << state;
        EXPECT_TRUE(Validates(dom->Getxml()));
    }

    status.state = DTM_STATE_ONLINE;
    // The registered name is the ProgID followed by ".2=FunctionId", which ties the open control
    // to function 2. While it is registered the function is disabled even though the state is
    // online; removing it by its key enables the function again.
    ui.RegisterControl(_bstr_t(kDeviceView) + L".2=FunctionId", L"key-1", nullptr);
    EXPECT_EQ(ValueAt(Functions(), L"//f:StandardFunction/f:Status/@enabled"), L"0");
    ui.UnregisterControl(L"key-1");
    EXPECT_EQ(ValueAt(Functions(), L"//f:StandardFunction/f:Status/@enabled"), L"1");
}

// Availability is judged by what the last request for the functions wrote;
// a function with a user interface is never executed.
TEST_F(FunctionManagerTest, ExecutionNeedsAnEnabledFunctionWithoutUserInterface)
{
    AddDeviceDtmFunctions();
    status.state = DTM_STATE_ONLINE;
    // The state is already online, but no request has updated the flags, so the function still
    // counts as disabled and the message is the bare id.
    CBaseException e = ErrorOf([&] { manager.ExecuteFunction(L"inv-1", Call(2).c_str()); });
    EXPECT_EQ(e.GetErrorCode(), 530);
    EXPECT_EQ(e.GetMessage().str(), L"2");

    // Enables function 2. The next refusal has the same code 530 but another reason, which only
    // the message shows.
    Functions();
    e = ErrorOf([&] { manager.ExecuteFunction(L"inv-2", Call(2).c_str()); });
    EXPECT_EQ(e.GetErrorCode(), 530);
    EXPECT_EQ(e.GetMessage().str(), L"2 (is user interface!)");
    EXPECT_EQ(CodeOf([&] { manager.ExecuteFunction(L"inv-3", Call(7).c_str()); }), 530);
    // A refusal comes before the hook and before any notification: the frame must not hear the end
    // of a function that never started.
    EXPECT_TRUE(hook.executed.empty());
    EXPECT_TRUE(frame.Events().empty());
}

// The hook runs a function without user interface. It may report the end
// itself (a scan that runs on): then the frame hears nothing of it from the
// manager, and the hook has the invoke id to report it with. A hook failure
// is reported as a failed function and raised.
TEST_F(FunctionManagerTest, FunctionsWithoutUserInterfaceRunThroughTheHook)
{
    AddCommDtmFunctions();
    // Needed although function 1 is always available, since execution reads the stored flag and
    // that is written here.
    Functions();
    manager.ExecuteFunction(L"inv-1", Call(1).c_str());
    EXPECT_EQ(frame.Events(), std::vector<std::wstring>({L"FunctionFinished:inv-1:true"}));

    frame.Clear();
    hook.finishLater = true;
    manager.ExecuteFunction(L"inv-2", Call(1).c_str());
    EXPECT_TRUE(frame.Events().empty());

    frame.Clear();
    // finishLater is still set from the step before, but the hook throws before passing it on. The
    // manager therefore reports the end itself, as a failure.
    hook.fail = true;
    CBaseException e = ErrorOf([&] { manager.ExecuteFunction(L"inv-3", Call(1).c_str()); });
    EXPECT_EQ(e.GetErrorCode(), 567);
    // The location is searched, not compared: the error is raised again with the manager's method
    // added to where it began.
    EXPECT_NE(e.GetLocation().str().find(L"CFunctionManagerImpl::ExecuteFunction"), std::wstring::npos);
    EXPECT_EQ(frame.Events(), std::vector<std::wstring>({L"FunctionFinished:inv-3:false"}));
    EXPECT_EQ(hook.executed, std::vector<LONG>({1, 1, 1}));
    EXPECT_EQ(hook.invokeIds, std::vector<std::wstring>({L"inv-1", L"inv-2", L"inv-3"}));
}

TEST_F(FunctionManagerTest, CommDtmFunctionsAndLabels)
{
    // The name given to AddFunction is also the text key. With this text present the label is
    // translated, while fdt:name keeps the key.
    CLanguageSupport::GetInstance()->AddText(L"DTMCoreImplCallbackInitialize01", L"Scan the bus");
    AddCommDtmFunctions();
    status.state = DTM_STATE_CONFIGURED;
    IXMLDOMDocument2Ptr dom = Functions();
    EXPECT_EQ(ChildNames(dom->selectSingleNode(L"//f:Functions")), std::vector<std::wstring>({L"Function", L"StandardFunction"}));
    IXMLDOMNodePtr scan = dom->selectSingleNode(L"//f:Function");
    EXPECT_EQ(ValueAt(scan, L"@functionId"), L"1");
    EXPECT_EQ(ValueAt(scan, L"@hasGUI"), L"0");
    EXPECT_EQ(ValueAt(scan, L"@fdt:name"), L"DTMCoreImplCallbackInitialize01");
    EXPECT_EQ(ValueAt(scan, L"@label"), L"Scan the bus");
    EXPECT_EQ(ValueAt(dom, L"//f:StandardFunction/f:Status/@enabled"), L"1");
    EXPECT_EQ(ValueAt(dom, L"//f:StandardFunction/@fdt:name"), L"Offline parameterize");
    EXPECT_TRUE(Validates(dom->Getxml()));
    // The opposite of the device DTM's function: available offline means enabled when configured
    // and disabled once communication is set.
    status.state = DTM_STATE_COMMUNICATION_SET;
    EXPECT_EQ(ValueAt(Functions(), L"//f:StandardFunction/f:Status/@enabled"), L"0");

    // A user-interface function made by AddActiveXFunction.
    manager.AddActiveXFunction(3, L"documentstest.NoSuchKey", L"Zel.View", AvailableAlways, true);
    // No text exists for this key, so the label falls back to the key itself.
    IXMLDOMNodePtr view = Functions()->selectSingleNode(L"//f:Function[@functionId='3']");
    EXPECT_EQ(ValueAt(view, L"@hasGUI"), L"1");
    EXPECT_EQ(ValueAt(view, L"@resizable"), L"1");
    EXPECT_EQ(ValueAt(view, L"@printable"), L"1");
    EXPECT_EQ(ValueAt(view, L"@label"), L"documentstest.NoSuchKey");
    // Its print call names it, in no operation phase and for no
    // application.
    const _bstr_t print = manager.GetPrintFunctionCall(3, true, 0, 0);
    // Phase 0 is still written, as "notSupported", whereas application id 0 leaves the
    // ApplicationId element out altogether.
    IXMLDOMDocument2Ptr call = Parse(print, kPrefixes);
    EXPECT_EQ(ValueAt(call, L"/c:FDT/c:FDTFunctionCall/@func:functionId"), L"3");
    EXPECT_EQ(ValueAt(call, L"/c:FDT/c:FDTFunctionCall/@ops:operationPhase"), L"notSupported");
    EXPECT_EQ(CountOf(call, L"//appId:ApplicationId"), 0);
    EXPECT_TRUE(Validates(print)) << print.utf8();
}

TEST_F(FunctionManagerTest, OperationPhasesAndFunctionCallTexts)
{
    AddCommDtmFunctions();
    EXPECT_EQ(manager.GetOperationPhase(Phase(L"service").c_str()), 4);
    // Phase words are case-sensitive: "runtime" is phase 3, as the table below shows, but
    // "Runtime" is not recognised and gives 0.
    EXPECT_EQ(manager.GetOperationPhase(Phase(L"Runtime").c_str()), 0);
    // The right word without the schema's namespace is refused with 526, so the phase is never
    // read from a document of another kind.
    EXPECT_EQ(CodeOf([&] { manager.GetXML(L"<FDT operationPhase='runtime'/>"); }), 526);
    // An unknown phase rejects no function.
    EXPECT_EQ(ValueAt(Functions(L"unknown"), L"//f:Function/f:Status/@enabled"), L"1");

    // Negative ids are read with their sign.
    EXPECT_EQ(CFunctionManagerImpl::GetFunctionId(Call(-5).c_str()), -5);
    EXPECT_EQ(CodeOf([] { CFunctionManagerImpl::GetFunctionId(L"<FDT><FDTFunctionCall functionId='1'/></FDT>"); }), 526);
    const std::wstring withoutId = L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml'><FDTFunctionCall/></FDT>";
    EXPECT_EQ(CodeOf([&] { CFunctionManagerImpl::GetFunctionId(withoutId.c_str()); }), 526);
    {
        // The block limits how long the schemas are gone; its end restores them for the checks
        // that follow. Without validation a missing id isn't an error and reads as 0, so callers
        // may meet 0 for a call that names no function.
        SchemasDetached unvalidated;
        EXPECT_EQ(CFunctionManagerImpl::GetFunctionId(withoutId.c_str()), 0);
    }

    const struct {
        LONG phase;
        LONG applicationId;
        const wchar_t* phaseText;
        const wchar_t* applicationText;
    } cases[] = {{3, 0, L"runtime", L"<none>"}, {1, 12, L"engineering", L"fdtOnlineParameterize"}, {0, 10, L"notSupported", L"fdtOfflineParameterize"}};
    for (const auto& c : cases) {
        const _bstr_t text = manager.GetFunctionCall(2, false, c.phase, c.applicationId);
        IXMLDOMDocument2Ptr dom = Parse(text, kPrefixes);
        EXPECT_EQ(ValueAt(dom, L"/c:FDT/c:FDTFunctionCall/@func:functionId"), L"2");
        EXPECT_EQ(ValueAt(dom, L"/c:FDT/c:FDTFunctionCall/@ops:operationPhase"), c.phaseText);
        EXPECT_EQ(ValueAt(dom, L"/c:FDT/c:FDTFunctionCall/appId:ApplicationId/@applicationId"), c.applicationText);
        EXPECT_TRUE(Validates(text)) << text.utf8();
        // The text written must be readable by the manager's own parser and return the id it was
        // made for.
        EXPECT_EQ(CFunctionManagerImpl::GetFunctionId(text), 2);
    }

    // Checked calls: enabled by the last update, printable from creation.
    EXPECT_EQ(CodeOf([&] { manager.GetFunctionCall(2, true, 0, 0); }), 0);
    // Function 2 was added as not printable, so its print call is refused although its ordinary
    // call was just accepted.
    EXPECT_EQ(CodeOf([&] { manager.GetPrintFunctionCall(2, true, 0, 0); }), 530);
    EXPECT_EQ(CodeOf([&] { manager.GetFunctionCall(9, true, 0, 0); }), 530);
    EXPECT_EQ(CodeOf([&] { manager.CheckFunctionAvailable(9, true); }), 530);
}

TEST_F(FunctionManagerTest, ActiveXIdentifiersOfUserInterfaceFunctions)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kDeviceView) + L"\\CLSID").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The null name writes the key's default value, where COM looks for the class id. sizeof
    // covers the terminating null that REG_SZ data needs: 38 characters and the null make 39 wide
    // characters.
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kDeviceViewClass), sizeof(kDeviceViewClass)),
              ERROR_SUCCESS);
    RegCloseKey(key);

    AddDeviceDtmFunctions();
    manager.AddFunction(1, L"plain", AvailableAlways, false);
    manager.AddActiveXFunction(3, L"unregistered", L"Zel.Unregistered.View", AvailableAlways, false);
    // Whatever the availability (nothing was updated yet).
    EXPECT_EQ(manager.FindActiveXProgId(Call(2).c_str()).str(), kDeviceView);
    // Found in two steps, from function to ProgID and from there through the registry.
    EXPECT_EQ(manager.FindActiveXClassId(Call(2).c_str()).str(), L"5B1C2A30-7E4D-4F11-8A2B-6C9D0E1F2A3B");

    // Function 1 exists but has no control, and 4 doesn't exist. Both fail alike, with the
    // complete call text as the message.
    for (LONG id : {1, 4}) {
        CBaseException e = ErrorOf([&] { manager.FindActiveXProgId(Call(id).c_str()); });
        EXPECT_EQ(e.GetErrorCode(), 530);
        EXPECT_EQ(e.GetMessage().str(), Call(id));
    }
    // Here the ProgID is found but has no registry entry, so the code differs, 535, and the
    // message names the ProgID.
    CBaseException e = ErrorOf([&] { manager.FindActiveXClassId(Call(3).c_str()); });
    EXPECT_EQ(e.GetErrorCode(), 535);
    EXPECT_EQ(e.GetMessage().str(), L"Zel.Unregistered.View");
}

// A used id is refused before the document changes.
TEST_F(FunctionManagerTest, DuplicateIdsAreRefusedBeforeAnythingIsWritten)
{
    AddDeviceDtmFunctions();
    // Kept as text, since the document itself would change along with the manager and the later
    // comparison would prove nothing.
    const _bstr_t before = manager.GetDocument()->Getxml();
    EXPECT_EQ(CodeOf([&] { manager.AddFunction(2, L"again", AvailableAlways, false); }), 523);
    EXPECT_EQ(CodeOf([&] { manager.AddActiveXFunction(2, L"again", L"x", AvailableAlways, false); }), 523);
    EXPECT_EQ(CodeOf([&] { manager.AddStandardFunction(2, 12, L"x", AvailableAlways, false); }), 523);
    EXPECT_EQ(manager.GetDocument()->Getxml().str(), before.str());
    EXPECT_EQ(CodeOf([&] { manager.RegisterFunction(new CFunctionBase(2)); }), 523);

    // An entry that came with a loaded template has no object: only the
    // hook can run it.
    manager.LoadTemplate(L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml'><Functions label='{dtmFunctions}'><Function functionId='8'>"
                         L"<Status enabled='1'/></Function></Functions></FDT>");
    // The braces in the template's label mark a text key, which LoadTemplate replaces by the
    // translation.
    EXPECT_EQ(ValueAt(manager.GetDocument(), L"//@label"), L"Functions");
    // No update is needed first, because the template itself sets enabled to 1. With no object to
    // ask about a user interface, the call goes to the hook.
    manager.ExecuteFunction(L"inv-8", Call(8).c_str());
    EXPECT_EQ(hook.executed, std::vector<LONG>({8}));
    manager.SetDefaultFunctionId(8);
    EXPECT_EQ(ValueAt(manager.GetDocument(), L"/FDT/@defaultFunctionId"), L"8");
}
