// The services a DTM offers its concrete class, tested in the process: a
// DTM object of the framework and the frame on one thread, the satellite
// server registered from the build.
#include "DtmTestSupport.h"
#include "FakeFrame.h"

#include "BaseException.h"
#include "BusInformation.h"
#include "DTMBase.h"
#include "DTMProxy.h"
#include "LinkedDTMImpl.h"
#include "LinkedDTMListImpl.h"
#include "NamespaceManager.h"
#include "UserDefinedBusInfos.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

#include "platform/com/com.h"
#include "platform/com/registry.h"
#include "tests/support/temproot.h"

#include <functional>
#include "tests/support/FakeComObject.h"
#include "tests/support/ErrorCode.h"

using dtmtest::FakeFrame;

namespace {

// The smallest concrete DTM the fixture can run: each hook answers with a constant. A test sets
// failing in mid-run to see how the same base class entry behaves when its hook raises.
class CoreUnderTest : public CDTMBase {
public:
    _bstr_t CallbackGetTag() override { return L"Core"; }
    bool CallbackAcceptDeviceType(CDeviceType&) override { return true; }
    // With failing set, the version and item hooks fail with code 530.
    _bstr_t CallbackGetVersionInfo() override { return failing ? Fail() : _bstr_t(L"1.0"); }
    void CallbackGetItem(const _bstr_t&, _variant_t& value) override { value = failing ? Fail() : _bstr_t(L"item"); }
    // Both arms of the conditional must agree on a type, hence length() on a call that never
    // returns a value.
    bool CallbackSetItem(const _bstr_t&, const _variant_t&) override { return failing ? Fail().length() : true; }

    bool failing = false;

private:
    // Throws on every call. The _bstr_t return type is there only so that a call can stand as one
    // arm of the hooks' conditional expressions.
    static _bstr_t Fail() { throw CBaseException(L"hook", 530, L"scripted"); }
};

// A channel of the DTM, known to the frame by its path.
class FakeChannel final : public testsupport::FakeComObject<IFdtChannel> {
public:
    explicit FakeChannel(std::wstring path) : m_path(std::move(path)) {}
    // The result is nulled first, so a refused interface leaves the caller with null and not with
    // a stale pointer. On success one pointer answers for all three interfaces, and the caller
    // owns the reference added here.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid != uuidof<IUnknown>() && riid != uuidof<IDispatch>() && riid != uuidof<IFdtChannel>())
            return E_NOINTERFACE;
        *ppv = static_cast<IFdtChannel*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChannelPath(BSTR* path) override
    {
        *path = SysAllocString(m_path.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChannelParameters(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetChannelParameters(BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }

private:
    std::wstring m_path;
};

// Another DTM of the project, as far as IsProtocolRequired reads it.
class FakeInformation final : public testsupport::FakeComObject<IDtmInformation> {
public:
    explicit FakeInformation(std::wstring information) : m_information(std::move(information)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid != uuidof<IUnknown>() && riid != uuidof<IDispatch>() && riid != uuidof<IDtmInformation>())
            return E_NOINTERFACE;
        *ppv = static_cast<IDtmInformation*>(this);
        AddRef();
        return S_OK;
    }
    // Whatever is asked for, the answer is the one document given at construction, so a test
    // decides the whole outcome by the text it passes in.
    HRESULT STDMETHODCALLTYPE GetInformation(BSTR, BSTR* document) override
    {
        *document = SysAllocString(m_information.c_str());
        return S_OK;
    }

private:
    std::wstring m_information;
};

// A function of its own because the ASSERT macros leave by a plain return, which a constructor
// such as the fixture's cannot use. A failed assertion ends only this function; the caller goes
// on.
void RegisterSatellite()
{
    HMODULE satellite = LoadLibraryW(_bstr_t(SATELLITE_MODULE));
    ASSERT_NE(satellite, nullptr);
    auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(satellite, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
}

using testsupport::CodeOf;

class DtmServices : public zeltest::TempRootTest {
protected:
    // The order matters: COM must be up before anything else, and the satellite must be registered
    // before Initialize, which cannot succeed without its objects. The environment comes last,
    // giving the DTM the system tag Sys1 and the frame that later tests expect to see in the
    // recorded calls.
    DtmServices()
    {
        CoInitialize(nullptr);
        RegisterSatellite();
        frame = FakeFrame::Create();
        EXPECT_TRUE(core.Initialize(nullptr, nullptr));
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(core._InitNew(), S_OK);
        EXPECT_EQ(core._Environment(_bstr_t(L"Sys1"), frame, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        // Entries made while starting up are dropped, so a test can count exactly what its own
        // calls have logged.
        log.Clear();
    }
    // The members are destroyed only after this body has run, by which time COM is closed.
    // Terminate is therefore called here, while the frame and COM are both still there, and the
    // frame's reference is given up after it.
    ~DtmServices() override
    {
        core.Terminate();
        frame->Release();
        CoUninitialize();
    }

    std::vector<FakeFrame::Call> CallsOf(const wchar_t* method) { return frame->CallsOf(method); }

    // Declared before core and so constructed earlier and destroyed later: whatever core logs
    // during its whole life finds this logger in place.
    dtmtest::RecordingLogger log;
    FakeFrame* frame = nullptr;
    CoreUnderTest core;
};

} // namespace

// The satellite server is registered from the copy installed beside the
// DTM's own module, never from a library of that name found elsewhere: here
// the DTM's folder holds none (though the build's folder does), so the DTM
// cannot start and nothing was registered.
TEST(SatelliteRegistration, OnlyFromBesideTheDtm)
{
    // A plain test with a root of its own, not the DtmServices fixture, because that fixture's
    // constructor registers the satellite and would defeat the check.
    zeltest::TempRoot root;
    CoInitialize(nullptr);
    {
        // The inner scope destroys core and the logger before CoUninitialize.
        dtmtest::RecordingLogger log;
        CoreUnderTest core;
        // The fixture passes null here; this test passes the module it runs in, so that the folder
        // beside that module is the one that counts.
        EXPECT_FALSE(core.Initialize(platform::ThisModuleInstance(), nullptr));
        // Other entries of level 1 may be present; one with this message is enough.
        bool refused = false;
        for (auto& entry : log.AtLevel(1))
            refused |= entry.message == L"Failed to create a COM object";
        EXPECT_TRUE(refused);
        std::wstring server;
        // The failed start must leave no trace: reading the server's registry entry has to fail.
        // Should it succeed, the path that was found is printed with the failure.
        EXPECT_FALSE(platform::ReadRegistryText(HKEY_CLASSES_ROOT, L"CLSID\\" + platform::GuidToString(CLSID_ChannelDictionary) + L"\\InprocServer32",
                                                L"", server))
            << _bstr_t(server.c_str()).utf8();
        core.Terminate();
    }
    CoUninitialize();
}

// The recorded calls are pairs whose first text names the subject: the invoke id for a finished
// function, the system tag for a save request. The second holds the value that was passed.
TEST_F(DtmServices, EventsReachTheFrameAndFailuresAreLogged)
{
    core.SignalParameterChanged();
    core.SignalOnlineStateChanged(true);
    core.SignalFunctionFinished(L"inv-1", false);
    EXPECT_TRUE(core.SignalSaveRequest());
    ASSERT_EQ(CallsOf(L"OnParameterChanged").size(), 1u);
    EXPECT_EQ(CallsOf(L"OnParameterChanged")[0].second, L"");
    // A VARIANT_BOOL is written as its number: true is -1, and false, as for the finished function
    // below, is 0.
    EXPECT_EQ(CallsOf(L"OnOnlineStateChanged")[0].second, L"-1");
    EXPECT_EQ(CallsOf(L"OnInvokedFunctionFinished")[0].first, L"inv-1");
    EXPECT_EQ(CallsOf(L"OnInvokedFunctionFinished")[0].second, L"0");
    EXPECT_EQ(CallsOf(L"SaveRequest")[0].first, L"Sys1");

    // A frame that fails: one entry each, nothing raised.
    frame->eventResult = E_FAIL;
    // From here on each event call of the frame returns E_FAIL. Neither signal may raise, since
    // nothing here would catch it.
    core.SignalError(L"boom");
    core.SignalPreparedToRelease();
    auto entries = log.AtLevel(1);
    // Exactly two also proves that the four successful signals above logged nothing at this level.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, L"OnErrorMessage failed!");
    // The details hold the failed result as a signed decimal: E_FAIL is 0x80004005, which reads as
    // -2147467259.
    EXPECT_EQ(entries[0].details, L"-2147467259");
    EXPECT_EQ(entries[0].name, L"Core");
    EXPECT_EQ(entries[1].message, L"OnPreparedToRelease failed!");
}

// Two things choose the route: whether the text is a topology scan and whether the frame offers
// scan events. Ids a and b are sent without scan events, c and d with them. Only c, a different
// document on a frame that can take it, goes to FrameScanResponse.
TEST_F(DtmServices, ScanResponsesTakeTheirRoute)
{
    const std::wstring topology = L"<TopologyScan xmlns='x-schema:DTMTopologyScanSchema.xml'/>";
    core.SignalScanResponse(L"a", topology.c_str());
    core.SignalScanResponse(L"b", L"not xml");
    frame->offersScanEvents = true;
    core.SignalScanResponse(L"c", L"<Other/>");
    core.SignalScanResponse(L"d", topology.c_str());

    auto toEvents = CallsOf(L"OnScanResponse");
    // These are a, b and d: a topology scan keeps to OnScanResponse even when the frame offers the
    // newer interface.
    ASSERT_EQ(toEvents.size(), 3u);
    EXPECT_EQ(toEvents[0].first, L"a");
    EXPECT_EQ(toEvents[0].second, topology);
    // Nowhere else to go on an FDT 1.2 frame: an empty topology scan.
    EXPECT_EQ(toEvents[1].first, L"b");
    // The text is compared to the character, including the two runs of eight tabs, so a change in
    // the template's layout fails here too.
    EXPECT_EQ(toEvents[1].second, std::wstring(L"<?xml version='1.0'?>") + std::wstring(8, L'\t') +
                                      L"<TopologyScan xmlns='x-schema:DTMTopologyScanSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
                                      L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >" +
                                      std::wstring(8, L'\t') + L"</TopologyScan>");
    EXPECT_EQ(toEvents[2].first, L"d");
    auto toScanEvents = CallsOf(L"FrameScanResponse");
    ASSERT_EQ(toScanEvents.size(), 1u);
    EXPECT_EQ(toScanEvents[0].first, L"c");
}

TEST_F(DtmServices, ChildrenBelowTheDtmsChannels)
{
    // The test gives up its own reference right after AddChannel. The lookups below still reach
    // the channel, so they depend on the reference the DTM holds.
    auto* channel = new FakeChannel(L"/dtm/ch1");
    core.AddChannel(L"Ch1", channel);
    channel->Release();
    frame->childNodes = L"<DtmChildList><DtmSystemTag systemTag='A'/><DtmSystemTag systemTag='B'/></DtmChildList>";
    // The entry already in the list must survive: GetChildren appends in document order and does
    // not clear what it is given.
    std::list<_bstr_t> tags{L"kept"};
    core.GetChildren(L"Ch1", tags);
    EXPECT_EQ(tags, (std::list<_bstr_t>{L"kept", L"A", L"B"}));
    ASSERT_EQ(CallsOf(L"GetChildNodes").size(), 1u);
    EXPECT_EQ(CallsOf(L"GetChildNodes")[0].first, L"Sys1");
    // The frame is asked by the path the channel object reports, not by the name Ch1 under which
    // the DTM stores it.
    EXPECT_EQ(CallsOf(L"GetChildNodes")[0].second, L"/dtm/ch1");

    frame->createdChild = L"Child1";
    EXPECT_EQ(core.CreateChild(L"Ch1", L"<init/>"), _bstr_t(L"Child1"));
    core.DeleteChild(L"Ch1", L"Child1");

    std::wstring message;
    frame->createdChild = L"";
    EXPECT_EQ(CodeOf([&] { core.CreateChild(L"Ch1", L"<init/>"); }, &message), 583);
    // The number in the message is the result of the topology call. Here it is 0, so a call that
    // succeeded can still end in code 583 when the child it names is refused.
    EXPECT_EQ(message, L"IFdtTopology::CreateChild hr=0");
    frame->topologyResult = E_FAIL;
    EXPECT_EQ(CodeOf([&] { core.DeleteChild(L"Ch1", L"Child1"); }, &message), 583);
    EXPECT_EQ(message, L"IFdtTopology::DeleteChild hr=-2147467259");
    // A channel name that was never added has a code of its own, apart from the 583 of a failed
    // topology call.
    EXPECT_EQ(CodeOf([&] { core.GetChildren(L"Nope", tags); }), 582);
    frame->offersTopology = false;
    // When the frame lacks the interface the code is 540, and the message is just the interface's
    // name.
    EXPECT_EQ(CodeOf([&] { core.GetChildren(L"Ch1", tags); }, &message), 540);
    EXPECT_EQ(message, L"IFdtTopology");
    core.ClearChannels();
    // The topology is offered again so that the missing channel alone explains the 582 below.
    frame->offersTopology = true;
    EXPECT_EQ(CodeOf([&] { core.GetChildren(L"Ch1", tags); }), 582);
}

TEST_F(DtmServices, OtherDtmsBySystemTag)
{
    frame->dtms[L"Child"] = new FakeInformation(
        L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:DtmDeviceType><fdt:BusCategories>"
        L"<fdt:BusCategory busCategory='ABCDEF01-0000-0000-0000-000000000001' busCategoryName='A'>"
        L"<fdt:CommunicationTypeEntry communicationType='required'/></fdt:BusCategory>"
        L"</fdt:BusCategories></fdt:DtmDeviceType></FDT>");

    // A protocol compares without regard to case; the child is given back.
    EXPECT_TRUE(core.IsProtocolRequired(L"Child", L"abcdef01-0000-0000-0000-000000000001"));
    EXPECT_FALSE(core.IsProtocolRequired(L"Child", L"ABCDEF01-0000-0000-0000-000000000002"));
    // Two questions, two DTMs obtained and two given back: the release does not depend on whether
    // the answer was true or false.
    EXPECT_EQ(CallsOf(L"GetDtmForSystemTag").size(), 2u);
    EXPECT_EQ(CallsOf(L"ReleaseDtmForSystemTag").size(), 2u);

    // An unknown tag is no exception: the result is null and the log gets an entry at level 2.
    // IsProtocolRequired builds on this and answers false.
    EXPECT_FALSE(core.GetDTMForSystemTag(L"Unknown"));
    EXPECT_EQ(log.Messages(2).back(), L"SystemTag not found!");
    EXPECT_FALSE(core.IsProtocolRequired(L"Unknown", L"x"));
    EXPECT_EQ(CallsOf(L"ReleaseDtmForSystemTag").size(), 2u) << "nothing to give back";

    frame->childNodes = L"<DtmChildList><DtmSystemTag systemTag='L1'/></DtmChildList>";
    std::list<_bstr_t> linked{L"kept"};
    // Unlike GetChildren, this takes the system tag and the path from the caller and passes both
    // on unchanged, so Sys9 reaches the frame and not the DTM's own Sys1.
    core.GetLinkedDTMs(L"Sys9", L"selection", linked);
    EXPECT_EQ(linked, (std::list<_bstr_t>{L"kept", L"L1"}));
    EXPECT_EQ(CallsOf(L"GetChildNodes").back().first, L"Sys9");
    EXPECT_EQ(CallsOf(L"GetChildNodes").back().second, L"selection");
}

// The entries for the DTM's own controls: their results, and what a failing
// hook gives (a log entry each; an error code with an error object where
// the entry reports failures).
TEST_F(DtmServices, ServiceEntriesAnswerEvenWhenHooksFail)
{
    BSTR text = nullptr;
    EXPECT_EQ(core._GetVersionInfo(&text), S_OK);
    // The false argument makes the _bstr_t take over the returned string and free it, which also
    // leaves text free for the next call.
    EXPECT_EQ(_bstr_t(text, false), _bstr_t(L"1.0"));
    EXPECT_EQ(core._TranslateText(_bstr_t(L"NO_SUCH_KEY"), &text), S_OK);
    // A key without a translation comes back as itself behind two number signs, so the gap shows
    // on screen and nothing fails.
    EXPECT_EQ(_bstr_t(text, false), _bstr_t(L"##NO_SUCH_KEY"));
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(core._GetItem(_bstr_t(L"x"), &value), S_OK);
    EXPECT_EQ(static_cast<_bstr_t>(_variant_t(value, false)), _bstr_t(L"item"));
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(core._OnUnlockDataSet(_bstr_t(L""), _bstr_t(L""), &flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // No entry so far, which makes the count at the end of the test the number of failing calls
    // alone.
    EXPECT_TRUE(log.AtLevel(1).empty());

    core.failing = true;
    // This entry hides the failure: the hook raises, yet the caller gets S_OK and a text of length
    // 0. Only the log tells.
    EXPECT_EQ(core._GetVersionInfo(&text), S_OK);
    EXPECT_EQ(_bstr_t(text, false).length(), 0u);
    // The exception's code becomes the low part of the result: 530 is 0x212, so the caller
    // receives 0x80040212.
    EXPECT_EQ(core._GetItem(_bstr_t(L"x"), &value), static_cast<HRESULT>(0x80040000 | 530));
    CComPtr<IErrorInfo> error;
    // GetErrorInfo answers S_OK only if an error object is waiting on this thread, so this shows
    // that the entry has set one.
    EXPECT_EQ(GetErrorInfo(0, &error), S_OK);
    EXPECT_TRUE(error);
    // Set to true beforehand, so that the false checked below must have been written by the
    // failing entry.
    flag = VARIANT_TRUE;
    EXPECT_EQ(core._SetItem(_bstr_t(L"x"), _variant_t(1L), &flag), static_cast<HRESULT>(0x80040000 | 530));
    EXPECT_EQ(flag, VARIANT_FALSE);
    // One each for the version, the get and the set.
    EXPECT_EQ(log.AtLevel(1).size(), 3u);
}

namespace {

// Bus information of a test category: one slave address.
class TestBusInformation : public CBusInformation {
public:
    explicit TestBusInformation(std::wstring address = L"") : m_address(std::move(address)) {}
    void Parse(const _bstr_t& text) override
    {
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(text, false, CNullNamespaceManager::Instance());
        m_address = CXMLUtilities::GetNodeValue(document, L"//BusInformation/SlaveAddress/@slaveAddress", true).str();
    }
    _bstr_t BuildXML() override
    {
        return (L"<BusInformation xmlns='x-schema:DTMParameterSchema.xml'><SlaveAddress slaveAddress='" + m_address +
                L"'/></BusInformation>")
            .c_str();
    }
    // Information of a different class is unequal, not an error: the cast yields null and the
    // comparison is skipped.
    bool IsEqual(CBusInformation& other) override
    {
        auto* same = dynamic_cast<TestBusInformation*>(&other);
        return same && same->m_address == m_address;
    }
    CBusInformation* Clone() override { return new TestBusInformation(m_address); }
    // A deep copy of the root element of a freshly built document, so it carries the SlaveAddress
    // child along and shares no node with later calls.
    IXMLDOMNodePtr GetClonedNode() override
    {
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(BuildXML(), false, CNullNamespaceManager::Instance());
        return document->GetdocumentElement()->cloneNode(VARIANT_TRUE);
    }

private:
    std::wstring m_address;
};

// Registration and Refresh must use the same text, for it is the key by which the bus information
// is found.
const wchar_t kTestCategory[] = L"5B0D6A52-0000-4000-8000-00000000BEEF";

// Builds what a DTM returns from GetParameters: device type name, tag and slave address in the
// places where the proxies look. The arguments go in as they are, so they must hold no quotes or
// other XML markup.
std::wstring ParameterDocument(const wchar_t* tag, const wchar_t* name, const wchar_t* address)
{
    return std::wstring(L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                        L"<fdt:DtmDeviceType><fdt:VersionInformation name='") +
           name + L"'/></fdt:DtmDeviceType><DtmDevice fdt:tag='" + tag +
           L"'><BusInformation><SlaveAddress slaveAddress='" + address + L"'/></BusInformation></DtmDevice></FDT>";
}

// A linked DTM as far as its parameters go; it keeps what it is given only
// when told to.
class FakeParameters final : public testsupport::FakeComObject<IDtmParameter> {
public:
    explicit FakeParameters(std::wstring document) : document(std::move(document)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid != uuidof<IUnknown>() && riid != uuidof<IDispatch>() && riid != uuidof<IDtmParameter>())
            return E_NOINTERFACE;
        *ppv = static_cast<IDtmParameter*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParameters(BSTR, BSTR* text) override
    {
        *text = SysAllocString(document.c_str());
        return S_OK;
    }
    // Reports acceptance even when it discards the document, so a caller can detect that case only
    // by reading the parameters again. The counter rises either way.
    HRESULT STDMETHODCALLTYPE SetParameters(BSTR, BSTR text, VARIANT_BOOL* accepted) override
    {
        ++written;
        if (keepsWhatItIsGiven)
            document = _bstr_t(text, true).str();
        *accepted = VARIANT_TRUE;
        return S_OK;
    }

    std::wstring document;
    bool keepsWhatItIsGiven = true;
    int written = 0;

private:
};

} // namespace

// The DTMs linked below a DTM: each read through a proxy, the unreadable
// one left out, every DTM obtained given back.
TEST_F(DtmServices, LinkedDtmsAreReadThroughProxies)
{
    CUserDefinedBusInfos::Register(kTestCategory, new TestBusInformation);
    // The pointers are kept so that the test can look at the documents and the write counter from
    // the DTM's side later on.
    auto* first = new FakeParameters(ParameterDocument(L"TA", L"Device A", L"3"));
    auto* third = new FakeParameters(ParameterDocument(L"", L"Device C", L"5"));
    frame->dtms[L"A"] = first;
    // Offers IDtmInformation but refuses IDtmParameter, which makes B the unreadable one.
    frame->dtms[L"B"] = new FakeInformation(L"<none/>");
    frame->dtms[L"C"] = third;
    frame->childNodes = L"<DtmChildList><DtmSystemTag systemTag='A'/><DtmSystemTag systemTag='B'/><DtmSystemTag systemTag='C'/></DtmChildList>";

    CLinkedDTMListImpl list;
    // Without container services the list cannot ask for anything, and Refresh raises 528.
    EXPECT_EQ(CodeOf([&] { list.Refresh(L"Sys1", L"sel", kTestCategory); }), 528);
    list.SetContainerServices(&core);
    list.Refresh(L"Sys1", L"sel", kTestCategory);
    // Three children, two entries: B takes up no place, so C moves to index 1.
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0)->GetTag(), _bstr_t(L"TA"));
    EXPECT_EQ(list.GetAt(0)->GetDeviceTypeName(), _bstr_t(L"Device A"));
    // An empty tag is a valid value and no reason to leave the DTM out.
    EXPECT_EQ(list.GetAt(1)->GetTag(), _bstr_t(L""));
    EXPECT_EQ(list.GetAt(1)->GetDeviceTypeName(), _bstr_t(L"Device C"));
    EXPECT_NE(list.GetAt(1)->GetBusInformation().str().find(L"slaveAddress='5'"), std::wstring::npos);
    // With two entries the valid indexes are 0 and 1; the one past the end and the negative one
    // raise the same code.
    EXPECT_EQ(CodeOf([&] { list.GetAt(2); }), 513);
    EXPECT_EQ(CodeOf([&] { list.GetAt(-1); }), 513);
    EXPECT_EQ(log.AtLevel(1).size(), 1u) << "the DTM without parameters";
    // Balanced although B failed after it had been obtained.
    EXPECT_EQ(CallsOf(L"GetDtmForSystemTag").size(), CallsOf(L"ReleaseDtmForSystemTag").size());

    // New bus information is written into the DTM and read back.
    list.GetAt(0)->SetBusInformation(L"<BusInformation xmlns='x-schema:DTMParameterSchema.xml'><SlaveAddress slaveAddress='9'/></BusInformation>");
    // The quotes tell the two sources apart: the DTM's document was written out by the XML parser
    // with double quotes, the entry's text by BuildXML with single ones.
    EXPECT_NE(first->document.find(L"slaveAddress=\"9\""), std::wstring::npos) << _bstr_t(first->document.c_str()).utf8();
    EXPECT_NE(list.GetAt(0)->GetBusInformation().str().find(L"slaveAddress='9'"), std::wstring::npos);
    // A DTM that takes the document but does not keep the address: refused,
    // and the entry keeps what it had.
    third->keepsWhatItIsGiven = false;
    EXPECT_EQ(CodeOf([&] { list.GetAt(1)->SetBusInformation(L"<BusInformation><SlaveAddress slaveAddress='7'/></BusInformation>"); }), 541);
    // One write only: the refused address is neither tried again nor followed by a second write of
    // the old one.
    EXPECT_EQ(third->written, 1);
    EXPECT_NE(list.GetAt(1)->GetBusInformation().str().find(L"slaveAddress='5'"), std::wstring::npos);
    EXPECT_EQ(CallsOf(L"GetDtmForSystemTag").size(), CallsOf(L"ReleaseDtmForSystemTag").size());

    // An unknown category raises only when there is a DTM to read.
    EXPECT_EQ(CodeOf([&] { list.Refresh(L"Sys1", L"sel", L"unknown"); }), 557);
    // The entries of the earlier refresh are gone although this one raised, so a caller that
    // catches the error finds an empty list.
    EXPECT_EQ(list.GetCount(), 0);
    frame->childNodes = L"<DtmChildList/>";
    list.Refresh(L"Sys1", L"sel", L"unknown");
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(DtmServices, AProxyGivesBackWhatItObtained)
{
    frame->dtms[L"A"] = new FakeParameters(ParameterDocument(L"TA", L"Device A", L"3"));
    {
        // Constructing a proxy asks the frame for nothing, so one that goes unused has nothing to
        // give back.
        CDTMProxy unused(&core, L"A");
    }
    EXPECT_TRUE(CallsOf(L"GetDtmForSystemTag").empty());
    {
        CDTMProxy proxy(&core, L"A");
        TestBusInformation bus;
        proxy.GetBusInformation(&bus);
        proxy.GetBusInformation(&bus);
        EXPECT_NE(bus.WriteToXML().str().find(L"slaveAddress='3'"), std::wstring::npos);
        // Two reads, one request: the proxy holds on to the DTM from its first use and gives it
        // back when the scope ends.
        EXPECT_EQ(CallsOf(L"GetDtmForSystemTag").size(), 1u);
    }
    EXPECT_EQ(CallsOf(L"ReleaseDtmForSystemTag").size(), 1u);
    CDTMProxy missing(&core, L"Nobody");
    // Constructing a proxy for a tag nobody has is allowed; only loading it raises 539.
    EXPECT_EQ(CodeOf([&] { missing.LoadDTM(); }), 539);
    frame->dtms[L"B"] = new FakeInformation(L"<none/>");
    CDTMProxy withoutParameters(&core, L"B");
    std::wstring message;
    TestBusInformation bus;
    // The DTM is found this time but lacks the interface, hence 540 with its name, as for a frame
    // without topology.
    EXPECT_EQ(CodeOf([&] { withoutParameters.GetBusInformation(&bus); }, &message), 540);
    EXPECT_EQ(message, L"IDtmParameter");
}
