// The FDT channel object: interfaces by mode, identity and stored
// properties, parameter documents, supported protocols, the requests it
// hands to its communication sink, children, and a channel whose DTM has
// gone.
#include "ChannelFakes.h"
#include "ChannelTestSupport.h"
#include "ProviderFakes.h"

#include "Channel.h"
#include "DefaultErrorTexts.h"

#include "tests/documents/RecordingLogger.h"

#include <memory>

using namespace chantest;

namespace {

// The two ids differ only in their eighth digit, 9 against 8, so a comparison that stopped earlier
// would take one for the other. Most tests list kSerial on the channel and use kOther as the
// protocol it does not know.
const wchar_t* const kSerial = L"036D1499-387B-11D4-86E1-00E0987270B9";
const wchar_t* const kOther = L"036D1498-387B-11D4-86E1-00E0987270B9";

// A basic channel parameter document; extra: attributes of the channel
// element after its tag and id.
std::wstring Parameters(const std::wstring& id, const std::wstring& tag, const std::wstring& extra = L"", const wchar_t* name = L"")
{
    // Id, tag and name are inserted without escaping, so callers must keep apostrophes, ampersands
    // and angle brackets out of them. The extra text is meant to be markup and brings its own
    // quotes.
    return L"<FDT xmlns='x-schema:FDTBasicChannelParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
           L"<FDTChannelType><fdt:VersionInformation name='" +
           std::wstring(name) + L"'/></FDTChannelType><FDTBasicChannel fdt:tag='" + tag + L"' fdt:id='" + id + L"' " + extra +
           L"/></FDT>";
}

// Takes over the BSTR and frees it, so the caller must not use it afterwards. A null pointer reads
// as "(null)", which lets a test tell it from an empty string.
std::wstring Take(BSTR text)
{
    std::wstring value = text ? std::wstring(text, SysStringLen(text)) : L"(null)";
    SysFreeString(text);
    return value;
}

// Expected messages are looked up by code, so the tests depend on the error number and not on the
// wording of its text.
std::wstring Description(WORD code) { return CDefaultErrorTexts::GetInstance()->GetText(code).str(); }

// Each test gets a fresh DTM, sink and set of hooks. The channels are locals of the test body, so
// their references are dropped before these members are destroyed.
class Channel : public testing::Test {
protected:
    // A new channel of the DTM with one reference, initialised as the DTM
    // base does it.
    CComPtr<IChannelConfiguration> Make(LONG mode, IJobHandlerBase* withSink = nullptr, CChannelCallbackBase* withCallback = nullptr)
    {
        CComObject<CChannel>* object = nullptr;
        EXPECT_EQ(CComObject<CChannel>::CreateInstance(&object), S_OK);
        // CreateInstance hands out an object that has no reference yet. The smart pointer must
        // take the first one before InitializeChannel runs, or a paired AddRef and Release inside
        // that call would destroy the object.
        CComPtr<IChannelConfiguration> channel(static_cast<IChannelConfiguration*>(object));
        // The 7 is the context the channel must pass along with its requests; the sink keeps it in
        // lastContext, where the forwarding test looks for it.
        object->InitializeChannel(mode, &dtm, withSink, withCallback, 7);
        return channel;
    }
    // A communication channel "Address" with the serial protocol, the sink
    // and the hooks.
    CComPtr<IChannelConfiguration> Standard(LONG mode = FdtChannelModeCommunication)
    {
        CComPtr<IChannelConfiguration> channel = Make(mode, &sink, &callback);
        channel->AddSupportedProtocol(_bstr_t(kSerial), _bstr_t(L"Modbus over Serial Line"));
        // Setting the id also stores the first tag in the DTM's repository. Until then the
        // channel's parameter document cannot be read.
        channel->SetChannelId(_bstr_t(L"Address"));
        return channel;
    }
    template <class I>
    static CComPtr<I> As(IUnknown* channel)
    {
        CComPtr<I> itf;
        // The HRESULT is dropped on purpose: a refused query leaves the pointer null, and callers
        // test for that. On success the returned pointer owns the reference the query added.
        channel->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&itf));
        return itf;
    }
    std::wstring ParameterXml(IChannelConfiguration* channel)
    {
        BSTR text = nullptr;
        // A failure is reported but does not stop the test; the caller then gets "(null)" if no
        // text was written.
        EXPECT_EQ(channel->GetParameterXML(&text), S_OK);
        return Take(text);
    }

    ChannelDtm dtm;
    RecordingSink sink;
    RecordingCallback callback;
};

// The mode alone decides which interfaces a query finds. Communication mode opens both groups,
// module slot only the communication group, and process value neither. The combined row shows that
// modes act as bits: the slot bit still brings communication when the process value bit is set
// beside it.
TEST_F(Channel, AnswersItsInterfacesByMode)
{
    struct Case {
        LONG mode;
        bool communication; // IFdtCommunication, IFdtFunctionBlockData
        bool topology;      // IFdtChannelSubTopology(2), IFdtChannelScan
    } cases[] = {
        {FdtChannelModeCommunication, true, true},
        {FdtChannelModeModuleSlot, true, false},
        {FdtChannelModeProcessValue, false, false},
        {FdtChannelModeModuleSlot | FdtChannelModeProcessValue, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CComPtr<IChannelConfiguration> channel = Make(c.mode);
        EXPECT_TRUE(As<IUnknown>(channel));
        EXPECT_TRUE(As<IDispatch>(channel));
        EXPECT_TRUE(As<IChannelConfiguration>(channel));
        EXPECT_TRUE(As<IFdtChannel>(channel));
        EXPECT_EQ(bool(As<IFdtCommunication>(channel)), c.communication);
        EXPECT_EQ(bool(As<IFdtFunctionBlockData>(channel)), c.communication);
        EXPECT_EQ(bool(As<IFdtChannelSubTopology>(channel)), c.topology);
        EXPECT_EQ(bool(As<IFdtChannelSubTopology2>(channel)), c.topology);
        EXPECT_EQ(bool(As<IFdtChannelScan>(channel)), c.topology);
        // This is the interface a caller passes in to receive replies, so the channel must not
        // claim it in any mode.
        EXPECT_FALSE(As<IFdtCommunicationEvents>(channel));
        LONG mode = 0;
        EXPECT_EQ(channel->GetChannelMode(&mode), S_OK);
        EXPECT_EQ(mode, c.mode);
    }
    // The temporary smart pointer keeps the new channel alive until the end of the statement, so
    // the call through it is valid.
    EXPECT_EQ(Make(1)->Reserved1(1, 2, 3, 4, 5), E_NOTIMPL);
    EXPECT_EQ(Make(1)->Reserved2(1, 2), E_NOTIMPL);
}

TEST_F(Channel, TakesItsIdOnceAndKeepsItsTagInTheRepository)
{
    doctest::RecordingLogger log;
    CComPtr<IChannelConfiguration> channel = Make(FdtChannelModeCommunication, &sink);
    BSTR none = nullptr;
    // Before an id is set there is no key to read properties by, so both directions of the
    // parameter document fail with the same code and the output stays null.
    EXPECT_EQ(channel->GetParameterXML(&none), static_cast<HRESULT>(0x80040210));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(channel->SetParameterXML(_bstr_t(Parameters(L"", L"x").c_str())), static_cast<HRESULT>(0x80040210));

    EXPECT_EQ(channel->SetChannelId(_bstr_t(L"Address")), S_OK);
    // Properties are stored under "ChannelProperty::", the channel id, "::" and the property name.
    // CHANNEL_TAG is the tag a channel has until another is set.
    EXPECT_EQ(dtm.Property(L"ChannelProperty::Address::tag"), L"CHANNEL_TAG");
    std::wstring document = ParameterXml(channel);
    EXPECT_EQ(Attributes(document, L"/bc:FDT/bc:FDTBasicChannel"), (std::vector<std::wstring>{L"fdt:tag=CHANNEL_TAG", L"fdt:id=Address"}));
    EXPECT_EQ(Select(document, L"/bc:FDT/bc:FDTChannelType/fdt:VersionInformation/@name"), L"");

    // The first id stays; another is ignored with a warning, the same one
    // silently.
    EXPECT_EQ(channel->SetChannelId(_bstr_t(L"Address")), S_OK);
    // The logger has been listening since before the channel was made, so this also shows that the
    // two refusals above left no entry.
    EXPECT_TRUE(log.Entries().empty());
    // Ignoring the second id still counts as success for the caller; only the warning at level 2
    // tells of it, with the rejected id in its details.
    EXPECT_EQ(channel->SetChannelId(_bstr_t(L"Other")), S_OK);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].level, 2);
    EXPECT_EQ(log.Entries()[0].message, L"Channel ID ignored. Already set!");
    EXPECT_EQ(log.Entries()[0].details, L"Other");
    BSTR id = nullptr;
    channel->GetChannelId(&id);
    EXPECT_EQ(Take(id), L"Address");

    EXPECT_EQ(channel->SetChannelTag(_bstr_t(L"Line 1")), S_OK);
    BSTR tag = nullptr;
    channel->GetChannelTag(&tag);
    EXPECT_EQ(Take(tag), L"Line 1");
    // The tag in the document comes from the stored property, so a change made through
    // SetChannelTag shows at the next read.
    EXPECT_EQ(Select(ParameterXml(channel), L"//@fdt:tag"), L"Line 1");

    // The frame's path of the channel.
    for (const wchar_t* systemTag : {L"/frame/comm", L"/frame/comm/"}) {
        // The tag is changed after the channel was made, so the path must be built anew at each
        // call. With or without a slash at the end of the system tag, exactly one slash stands
        // before the id.
        dtm.systemTag = systemTag;
        BSTR path = nullptr;
        EXPECT_EQ(As<IFdtChannel>(channel)->GetChannelPath(&path), S_OK);
        EXPECT_EQ(Take(path), L"/frame/comm/Address");
    }
}

TEST_F(Channel, ReportsAParameterDocumentItCannotMake)
{
    // Storage is missing only while the id is set. The channel then has an id but no stored tag,
    // and once storage is back the read gets as far as the repository and fails there.
    dtm.offersPersistence = false;
    CComPtr<IChannelConfiguration> channel = Make(FdtChannelModeCommunication);
    channel->SetChannelId(_bstr_t(L"Lost")); // the tag cannot be stored
    dtm.offersPersistence = true;
    BSTR text = nullptr;
    HRESULT hr = channel->GetParameterXML(&text);
    EXPECT_TRUE(FAILED(hr));
    // The code differs from the 0x80040210 of a channel without an id or a DTM, so the caller can
    // tell a missing item from a missing owner.
    EXPECT_EQ(hr, static_cast<HRESULT>(0x80040226)); // "CRepository: Item not found", a standard exception
    EXPECT_EQ(text, nullptr);
    BSTR tag = nullptr;
    // Unlike the document, a single tag that cannot be found is answered as empty text with
    // success.
    EXPECT_EQ(channel->GetChannelTag(&tag), S_OK);
    EXPECT_EQ(Take(tag), L"");
}

// A refusal has three faces: the call returns S_OK with a FALSE result, the frame is told the
// general error 569, and the log holds the particular reason. Each row therefore names the code
// expected in the log, with 0 for the one row that is accepted.
TEST_F(Channel, SetChannelParametersRefusalsReachTheFrame)
{
    struct Case {
        const char* what;
        std::wstring text;
        const wchar_t* protocol;
        bool acceptedByHook;
        bool frameLocks;
        WORD code; // 0: accepted
    } cases[] = {
        {"not XML", L"<FDT", kSerial, true, true, 526},
        {"another id", Parameters(L"Other", L"T2"), kSerial, true, true, 526},
        {"a slash in the tag", Parameters(L"Address", L"a/b"), kSerial, true, true, 559},
        {"the hook refuses", Parameters(L"Address", L"T2"), kSerial, false, true, 569},
        {"an unlisted protocol", Parameters(L"Address", L"T2"), kOther, true, true, 557},
        {"no data-set lock", Parameters(L"Address", L"T2"), kSerial, true, false, 561},
        {"accepted", Parameters(L"Address", L"T2", L"", L"Other type"), kSerial, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row has its own DTM, because a stored tag, a held lock or an old event would
        // otherwise reach the next row. The hooks are shared, so their answer is set again every
        // time.
        ChannelDtm owner;
        owner.lockAnswer = c.frameLocks;
        callback.acceptParameters = c.acceptedByHook;
        CComObject<CChannel>* object = nullptr;
        ASSERT_EQ(CComObject<CChannel>::CreateInstance(&object), S_OK);
        CComPtr<IChannelConfiguration> channel(static_cast<IChannelConfiguration*>(object));
        object->InitializeChannel(FdtChannelModeCommunication, &owner, &sink, &callback, 0);
        channel->AddSupportedProtocol(_bstr_t(kSerial), _bstr_t(L"Serial"));
        channel->SetChannelId(_bstr_t(L"Address"));
        owner.manager.ClearDirty(); // so the data-set lock is given back at once
        // Drops the events of the setup, so the list checked below begins with the call under
        // test.
        owner.Clear();

        doctest::RecordingLogger log;
        VARIANT_BOOL result = VARIANT_TRUE;
        // The channel path argument is left empty in these calls; the channel goes by its own id.
        EXPECT_EQ(As<IFdtChannel>(channel)->SetChannelParameters(_bstr_t(L""), _bstr_t(c.protocol), _bstr_t(c.text.c_str()), &result),
                  S_OK);
        // The result starts as TRUE, so each refused row proves that FALSE was really written.
        EXPECT_EQ(result, c.code == 0 ? VARIANT_TRUE : VARIANT_FALSE);
        std::vector<std::wstring> events = owner.Events();
        if (c.code == 0) {
            EXPECT_EQ(owner.Property(L"ChannelProperty::Address::tag"), L"T2");
            EXPECT_NE(std::find(events.begin(), events.end(), L"SaveRequest"), events.end());
            // The stored tag shows; the channel's own document stays.
            std::wstring own = ParameterXml(channel);
            // The accepted document named the type "Other type", yet the name stays empty: only
            // the tag was taken over from it.
            EXPECT_EQ(Select(own, L"//@fdt:tag"), L"T2");
            EXPECT_EQ(Select(own, L"//fdt:VersionInformation/@name"), L"");
        } else {
            EXPECT_EQ(owner.Property(L"ChannelProperty::Address::tag"), L"CHANNEL_TAG");
            ASSERT_FALSE(events.empty());
            // The frame hears the same general text in every refused row, and hears it last, after
            // any unlocking.
            EXPECT_EQ(events.back(), L"Error:" + Description(569));
            bool logged = false;
            for (const auto& entry : log.Entries())
                logged = logged || (entry.level == 1 && entry.message == Description(c.code));
            EXPECT_TRUE(logged) << c.code;
        }
        // The lock taken is given back (after a publication, once saved).
        const bool unlocked = std::find(events.begin(), events.end(), L"UnlockDataSet") != events.end();
        // Text that is not XML gives code 526 and still an unlock, so the lock is taken before the
        // text is read. Code 561 means no lock was granted, so there is none to return. After
        // success, code 0, the lock stays until the data is saved, which the next check confirms.
        EXPECT_EQ(unlocked, c.code != 0 && c.code != 561);
        EXPECT_EQ(owner.manager.IsLocked(), c.code == 0);
    }
}

// The same document is offered in both modes. A process value channel stores the protection flag
// and the frame's tag, while a communication channel accepts the document but stores neither, and
// so never becomes protected.
TEST_F(Channel, ProtectionAndFrameTagsBelongToProcessValueChannels)
{
    struct Case {
        LONG mode;
        const wchar_t* isProtected;
        bool expected;
        HRESULT secondSet;
    } cases[] = {
        {FdtChannelModeCommunication, L"true", false, S_OK},
        {FdtChannelModeProcessValue, L"true", true, static_cast<HRESULT>(0x80040241)},
        {FdtChannelModeProcessValue, L"1", true, static_cast<HRESULT>(0x80040241)},
        {FdtChannelModeProcessValue, L"0", false, S_OK},
        {FdtChannelModeProcessValue, L"", false, S_OK},
    };
    for (const Case& c : cases) {
        // Copies wide characters to narrow ones one by one, which works because the flag texts in
        // the table are plain ASCII.
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::string(c.isProtected, c.isProtected + std::wcslen(c.isProtected)));
        ChannelDtm owner;
        CComObject<CChannel>* object = nullptr;
        ASSERT_EQ(CComObject<CChannel>::CreateInstance(&object), S_OK);
        CComPtr<IChannelConfiguration> channel(static_cast<IChannelConfiguration*>(object));
        // There is neither sink nor hooks here, so the parameter calls below must succeed without
        // them.
        object->InitializeChannel(c.mode, &owner, nullptr, nullptr, 0);
        channel->AddSupportedProtocol(_bstr_t(kSerial), _bstr_t(L"Serial"));
        channel->SetChannelId(_bstr_t(L"PV"));
        const std::wstring extra = std::wstring(L"protectedByChannelAssignment='") + c.isProtected + L"' frameApplicationTag='FAT'";
        EXPECT_EQ(channel->SetParameterXML(_bstr_t(Parameters(L"PV", L"T1", extra).c_str())), S_OK);
        // Starts as TRUE, so the rows that expect no protection show that the call wrote its
        // answer.
        VARIANT_BOOL isProtected = VARIANT_TRUE;
        EXPECT_EQ(channel->IsChannelProtected(&isProtected), S_OK);
        EXPECT_EQ(isProtected == VARIANT_TRUE, c.expected);
        const bool processValue = c.mode == FdtChannelModeProcessValue;
        // The flag is stored in one form: "true" and "1" both become "1", while "0" and empty text
        // become "0". In communication mode the item does not exist at all, hence "(none)".
        EXPECT_EQ(owner.Property(L"ChannelProperty::PV::protectedByChannelAssignment"),
                  processValue ? (c.expected ? L"1" : L"0") : L"(none)");
        EXPECT_EQ(owner.Property(L"ChannelProperty::PV::frameApplicationTag"), processValue ? L"FAT" : L"(none)");
        // Protection refuses the DTM's own replacement only.
        EXPECT_EQ(channel->SetParameterXML(_bstr_t(Parameters(L"PV", L"T3").c_str())), c.secondSet);
        VARIANT_BOOL accepted = VARIANT_FALSE;
        // The frame may still replace the parameters of a protected channel. In the protected rows
        // this call succeeds straight after SetParameterXML was refused with 0x80040241.
        As<IFdtChannel>(channel)->SetChannelParameters(_bstr_t(L""), _bstr_t(kSerial), _bstr_t(Parameters(L"PV", L"T4", extra).c_str()),
                                                       &accepted);
        EXPECT_EQ(accepted, VARIANT_TRUE);
    }
    // A protection flag that is no flag is not taken.
    ChannelDtm owner;
    CComObject<CChannel>* object = nullptr;
    ASSERT_EQ(CComObject<CChannel>::CreateInstance(&object), S_OK);
    CComPtr<IChannelConfiguration> channel(static_cast<IChannelConfiguration*>(object));
    object->InitializeChannel(FdtChannelModeProcessValue, &owner, nullptr, nullptr, 0);
    channel->SetChannelId(_bstr_t(L"PV"));
    // A value that cannot be read as a flag fails the whole call with its own code, instead of
    // counting as false the way empty text does.
    EXPECT_EQ(channel->SetParameterXML(_bstr_t(Parameters(L"PV", L"T", L"protectedByChannelAssignment='maybe'").c_str())),
              static_cast<HRESULT>(0x8004020E));
}

// Two things decide the answer, and the hook comes first: only when it returns empty text does the
// channel look at whether the protocol is listed.
TEST_F(Channel, ParametersBySupportedProtocol)
{
    CComPtr<IChannelConfiguration> channel = Standard();
    channel->SetChannelTag(_bstr_t(L"Line"));
    auto get = [&](const wchar_t* protocol) {
        BSTR text = nullptr;
        EXPECT_EQ(As<IFdtChannel>(channel)->GetChannelParameters(_bstr_t(L""), _bstr_t(protocol), &text), S_OK);
        return Take(text);
    };
    // A listed protocol (in any case) answers the channel's own document.
    EXPECT_EQ(get(L"036d1499-387b-11d4-86e1-00e0987270b9"), ParameterXml(channel));
    // An unlisted one: the default document with tag and id, and a warning.
    doctest::RecordingLogger log;
    // The logger was created after the first query, so a warning found below belongs to this one.
    // The unlisted protocol is no failure: the call returns S_OK with a usable document.
    std::wstring other = get(kOther);
    EXPECT_EQ(Attributes(other, L"/bc:FDT/bc:FDTBasicChannel"), (std::vector<std::wstring>{L"fdt:tag=Line", L"fdt:id=Address"}));
    bool warned = false;
    for (const auto& entry : log.Entries())
        warned = warned || (entry.level == 2 && entry.message == L"Protocol is not supported. Did you forget to call AddSupportedProtocol()?");
    EXPECT_TRUE(warned);
    // The hooks' own answers.
    callback.parameters = L"<own/>";
    // The hook's text passes through unchanged, even for a protocol the channel does not list.
    EXPECT_EQ(get(kOther), L"<own/>");
    callback.parameters = L"unsupported";
    // The word "unsupported" from the hook overrides the list, so even the listed protocol gets an
    // empty answer.
    EXPECT_EQ(get(kSerial), L"");
    // The hook is given the channel's own id, although the path argument of the call was empty.
    EXPECT_EQ(callback.calls.back(), std::wstring(L"Get:Address:") + kSerial);
}

TEST_F(Channel, SupportedProtocolsInTheOrderOfAdding)
{
    CComPtr<IChannelConfiguration> channel = Make(FdtChannelModeCommunication, &sink);
    BSTR text = nullptr;
    // The two ways to ask differ while no protocol is listed: the configuration interface fails
    // and leaves the output null, while the communication interface succeeds with empty text. Once
    // protocols exist, both give the same document.
    EXPECT_EQ(channel->GetSupportedProtocolsXML(&text), static_cast<HRESULT>(0x80040210));
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(As<IFdtCommunication>(channel)->GetSupportedProtocols(&text), S_OK);
    EXPECT_EQ(Take(text), L"");

    channel->AddSupportedProtocol(_bstr_t(kSerial), _bstr_t(L"Serial"));
    channel->AddSupportedProtocol(_bstr_t(kOther), _bstr_t(L"Other"));
    channel->AddSupportedProtocol(_bstr_t(kSerial), _bstr_t(L"Serial"));
    ASSERT_EQ(channel->GetSupportedProtocolsXML(&text), S_OK);
    std::wstring protocols = Take(text);
    // The serial protocol was added twice and counts twice: entries are appended without a check
    // for duplicates.
    EXPECT_EQ(Count(protocols, L"/pr:FDT/fdt:BusCategories/fdt:BusCategory"), 3);
    // The index in these queries counts from zero. After adding serial, other and serial again,
    // [1] is the second entry, the other protocol, and [2] is the repeated serial one.
    EXPECT_EQ(Attributes(protocols, L"//fdt:BusCategory[1]"), (std::vector<std::wstring>{std::wstring(L"busCategory=") + kOther, L"busCategoryName=Other"}));
    EXPECT_EQ(Select(protocols, L"//fdt:BusCategory[2]/fdt:CommunicationTypeEntry/@communicationType"), L"supported");
    EXPECT_EQ(As<IFdtCommunication>(channel)->GetSupportedProtocols(&text), S_OK);
    EXPECT_EQ(Take(text), protocols);

    // Both documents of the channel pass the frame's schemas.
    IXMLDOMSchemaCollectionPtr schemas = FrameSchemas({"FDTDataTypesSchema.xml", "DTMProtocolsSchema.xml", "FDTBasicChannelParameterSchema.xml"});
    // The second document is the constant that parameter documents start from, checked here as it
    // stands, before any tag or id is filled in.
    for (const std::wstring& document : {protocols, std::wstring(CChannel::kDefaultParameters)}) {
        xdrtest::Outcome validated = xdrtest::LoadValidated(schemas, document);
        EXPECT_TRUE(validated.loaded) << validated.reason;
    }
}

// Every request goes through the same four situations: the sink agrees, the sink declines, the
// result pointer is null, and the state machine refuses. The table gives the call, the condition
// that guards it and the text the sink should record, so a new request needs only a new row.
TEST_F(Channel, HandsCommunicationAndScanRequestsToItsSink)
{
    CComPtr<IChannelConfiguration> channel = Standard();
    CComPtr<IFdtCommunication> communication = As<IFdtCommunication>(channel);
    CComPtr<IFdtChannelScan> scan = As<IFdtChannelScan>(channel);
    CComPtr<IFdtChannelSubTopology> topology = As<IFdtChannelSubTopology>(channel);
    // The request text means nothing to the channel and must reach the sink unchanged. The same
    // goes for the protocol id, which keeps the letter case it was given even though the list
    // holds it in upper case.
    _bstr_t id(L"i1"), text(L"<x/>");
    struct Case {
        const char* what;
        EIncomingCondition condition;
        std::function<HRESULT(VARIANT_BOOL*)> call;
        std::wstring expected; // the sink's call, "" when it must not be reached
    } cases[] = {
        {"connect", IN_IFdtCommunication_ConnectRequest,
         [&](VARIANT_BOOL* r) { return communication->ConnectRequest(nullptr, id, _bstr_t(kSerial), text, r); },
         std::wstring(L"Connect:i1:") + kSerial + L":<x/>"},
        {"connect, protocol in lower case", IN_IFdtCommunication_ConnectRequest,
         [&](VARIANT_BOOL* r) { return communication->ConnectRequest(nullptr, id, _bstr_t(L"036d1499-387b-11d4-86e1-00e0987270b9"), text, r); },
         L"Connect:i1:036d1499-387b-11d4-86e1-00e0987270b9:<x/>"},
        {"connect, unlisted protocol", IN_IFdtCommunication_ConnectRequest,
         [&](VARIANT_BOOL* r) { return communication->ConnectRequest(nullptr, id, _bstr_t(kOther), text, r); }, L""},
        {"disconnect", IN_IFdtCommunication_DisconnectRequest, [&](VARIANT_BOOL* r) { return communication->DisconnectRequest(id, text, r); },
         L"Disconnect:i1:<x/>"},
        {"transaction", IN_IFdtCommunication_TransactionRequest,
         [&](VARIANT_BOOL* r) { return communication->TransactionRequest(id, text, r); }, L"Transaction:i1:<x/>"},
        {"sequence begin", IN_IFdtCommunication_SequenceBegin, [&](VARIANT_BOOL* r) { return communication->SequenceBegin(text, r); },
         L"SequenceBegin:<x/>"},
        {"sequence start", IN_IFdtCommunication_SequenceStart, [&](VARIANT_BOOL* r) { return communication->SequenceStart(text, r); },
         L"SequenceStart:<x/>"},
        {"sequence end", IN_IFdtCommunication_SequenceEnd, [&](VARIANT_BOOL* r) { return communication->SequenceEnd(text, r); },
         L"SequenceEnd:<x/>"},
        {"scan", IN_IFdtChannelSubTopology_ScanRequest, [&](VARIANT_BOOL* r) { return topology->ScanRequest(id, r); }, L"Scan:i1"},
        {"scan 2", IN_IFdtChannelScan_ScanRequest, [&](VARIANT_BOOL* r) { return scan->ScanRequest(id, text, r); }, L"Scan2:i1:<x/>"},
        {"cancel", IN_IFdtChannelScan_CancelAction, [&](VARIANT_BOOL* r) { return scan->CancelAction(id, r); }, L"Cancel:i1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (VARIANT_BOOL answer : {VARIANT_TRUE, VARIANT_FALSE}) {
            sink.calls.clear();
            sink.answer = answer;
            // Starts as the opposite of the sink's answer, so a forwarded result can only match if
            // it was written. For the unlisted protocol, the second round starts from TRUE and
            // shows that the channel writes FALSE itself.
            VARIANT_BOOL result = answer == VARIANT_TRUE ? VARIANT_FALSE : VARIANT_TRUE;
            EXPECT_EQ(c.call(&result), S_OK);
            EXPECT_EQ(sink.calls, c.expected.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.expected});
            EXPECT_EQ(result, c.expected.empty() ? VARIANT_FALSE : answer);
            if (!c.expected.empty()) {
                // The context given to InitializeChannel must come along with each forwarded
                // request. It is not checked for the unlisted protocol, because the sink is never
                // called there.
                EXPECT_EQ(sink.lastContext, 7);
            }
        }
        // A missing result pointer is the one misuse here that shows in the return value; refusals
        // return S_OK and use the flag.
        EXPECT_EQ(c.call(nullptr), E_POINTER);
        // Refused by the state machine: FALSE, and the sink is not asked.
        dtm.refused.insert(c.condition);
        sink.calls.clear();
        // The sink would agree if it were asked, so a FALSE result can only come from the refused
        // condition.
        sink.answer = VARIANT_TRUE;
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(c.call(&result), S_OK);
        EXPECT_EQ(result, VARIANT_FALSE);
        EXPECT_TRUE(sink.calls.empty());
        // The next row starts with every condition allowed again; otherwise its own requests could
        // be refused as well.
        dtm.refused.clear();
    }
    sink.calls.clear();
    // Abort has no result to hand back, so it stands outside the table and is judged only by what
    // the sink recorded.
    EXPECT_EQ(communication->Abort(_bstr_t(L"<abort/>")), S_OK);
    EXPECT_EQ(sink.calls, std::vector<std::wstring>{L"Abort:<abort/>"});

    // Function-block data needs no sink.
    CComPtr<IFdtFunctionBlockData> block = As<IFdtFunctionBlockData>(channel);
    VARIANT_BOOL flag = VARIANT_TRUE;
    // These calls do not look at their input: setting is always declined in the flag with S_OK,
    // and reading gives the same empty fail-safe document whatever text is passed.
    EXPECT_EQ(block->SetFunctionBlockData(_bstr_t(L"<any/>"), &flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    BSTR data = nullptr;
    EXPECT_EQ(block->GetFailSafeData(_bstr_t(L"whatever"), &data), S_OK);
    EXPECT_EQ(Take(data),
              L"<?xml version='1.0' ?><FDT xmlns='x-schema:FDTFailSafeDataSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'/>");
}

TEST_F(Channel, WithoutSinkOrProtocolsNothingIsForwarded)
{
    doctest::RecordingLogger log;
    CComPtr<IChannelConfiguration> bare = Make(FdtChannelModeCommunication);
    bare->AddSupportedProtocol(_bstr_t(kSerial), _bstr_t(L"Serial"));
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(As<IFdtCommunication>(bare)->TransactionRequest(_bstr_t(L"t"), _bstr_t(L"<t/>"), &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_EQ(As<IFdtCommunication>(bare)->Abort(_bstr_t(L"<a/>")), S_OK);
    // One entry for the transaction and one for the abort, so adding the protocol logged nothing.
    // Abort has no flag to report with, and its log entry is the only trace that it went nowhere.
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, Description(528));
    EXPECT_NE(log.Entries()[1].location.find(L"CChannel::Abort"), std::wstring::npos);

    // A channel with a sink but no protocol refuses every connect.
    CComPtr<IChannelConfiguration> silent = Make(FdtChannelModeCommunication, &sink);
    result = VARIANT_TRUE;
    // An empty protocol list matches nothing, so a channel must have a protocol added before any
    // connect can reach its sink.
    EXPECT_EQ(As<IFdtCommunication>(silent)->ConnectRequest(nullptr, _bstr_t(L"c"), _bstr_t(kSerial), _bstr_t(L"<c/>"), &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_TRUE(sink.calls.empty());
}

// A child's parameter document with its device type's bus categories
// ("busCategory:communicationType", "-" for an entry without type).
std::wstring ChildParameters(const std::vector<std::wstring>& categories)
{
    std::wstring text = L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:DtmDeviceType>"
                        L"<fdt:VersionInformation name='Zel MB Serial Sensor'/><fdt:BusCategories>";
    for (const std::wstring& category : categories) {
        // Each entry must contain a colon, and the first one separates the two parts. The protocol
        // ids used here contain none, so everything before it is the bus category.
        size_t colon = category.find(L':');
        std::wstring type = category.substr(colon + 1);
        text += L"<fdt:BusCategory busCategory='" + category.substr(0, colon) + L"'>";
        // For "-" the category is written without any communication type entry, which the channel
        // is expected to treat differently from an entry that says "supported".
        if (type != L"-")
            text += L"<fdt:CommunicationTypeEntry communicationType='" + type + L"'/>";
        text += L"</fdt:BusCategory>";
    }
    return text + L"</fdt:BusCategories></fdt:DtmDeviceType><DtmDevice fdt:tag='sensor'/></FDT>";
}

// The protocol check comes before the hook. A child passes it if at least one of its bus
// categories is listed on the channel and is either "required" or has no communication type; in
// the first row the other protocol does not match, but the serial one does. Protocol ids match in
// any letter case, the word "required" only exactly.
TEST_F(Channel, ValidatesAChildByTheProtocolsItRequires)
{
    const std::wstring serial = kSerial;
    struct Case {
        const char* what;
        std::vector<std::wstring> categories;
        bool acceptedByHook;
        bool expected;
        WORD logged;
    } cases[] = {
        {"required", {std::wstring(kOther) + L":required", serial + L":required"}, true, true, 0},
        {"required, other letter case", {L"036d1499-387b-11d4-86e1-00e0987270b9:required"}, true, true, 0},
        {"without communication type", {serial + L":-"}, true, true, 0},
        {"only supported", {serial + L":supported"}, true, false, 557},
        {"type compared exactly", {serial + L":Required"}, true, false, 557},
        {"no bus category", {}, true, false, 557},
        {"the hook refuses", {serial + L":required"}, false, false, 0},
    };
    CComPtr<IChannelConfiguration> channel = Standard();
    CComPtr<IFdtChannelSubTopology> topology = As<IFdtChannelSubTopology>(channel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Attach takes over the reference the new child was born with and adds none. From the
        // second row on it also releases the child of the row before.
        dtm.dtms[L"/frame/sensor"].Attach(static_cast<IDtmParameter*>(new ChildDtm(ChildParameters(c.categories))));
        callback.acceptChild = c.acceptedByHook;
        callback.calls.clear();
        // Clears the frame events, so the final check of each row sees only its own loading and
        // release.
        dtm.Clear();
        doctest::RecordingLogger log;
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(topology->ValidateAddChild(_bstr_t(L"/frame/sensor"), &result), S_OK);
        EXPECT_EQ(result == VARIANT_TRUE, c.expected);
        // The hook is asked once when the protocols fit, even in the row where it then refuses.
        // When they do not fit, the child is turned away before the hook hears of it.
        EXPECT_EQ(callback.calls.size(), c.logged ? 0u : 1u);
        bool logged = false;
        for (const auto& entry : log.Entries())
            logged = logged || (entry.level == 1 && entry.message == Description(c.logged));
        EXPECT_EQ(logged, c.logged != 0);
        // The child is handed back to the frame.
        EXPECT_EQ(dtm.Events(), (std::vector<std::wstring>{L"GetDTM:/frame/sensor", L"ReleaseDTM:/frame/sensor"}));
    }

    // A child the frame does not know, one without parameters.
    struct Missing {
        const wchar_t* systemTag;
        WORD code;
    } missing[] = {{L"/frame/unknown", 539}, {L"/frame/mute", 540}};
    // This object exists but offers no parameter interface. It gives code 540, while a tag missing
    // from the map gives 539.
    dtm.dtms[L"/frame/mute"].Attach(static_cast<IFdtCommunication*>(new FakeChannel));
    for (const Missing& m : missing) {
        doctest::RecordingLogger log;
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(topology->ValidateAddChild(_bstr_t(m.systemTag), &result), S_OK);
        EXPECT_EQ(result, VARIANT_FALSE);
        // Exactly one entry is allowed, so a failure must not be logged a second time on its way
        // out.
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, Description(m.code));
    }
    EXPECT_EQ(topology->ValidateAddChild(_bstr_t(L"/frame/sensor"), nullptr), E_POINTER);
}

// Removing a child needs no look at its protocols, so the hook's answer is the whole decision.
// Adding and removing notices are sent afterwards and cannot be refused; they still arrive
// although acceptChild is false by then.
TEST_F(Channel, ChildrenAreTheHooksToDecide)
{
    CComPtr<IChannelConfiguration> channel = Standard();
    CComPtr<IFdtChannelSubTopology> topology = As<IFdtChannelSubTopology>(channel);
    VARIANT_BOOL result = VARIANT_FALSE;
    // The DTM's map has no child under this tag, so the TRUE below also shows that the child need
    // not exist to be validated for removal.
    EXPECT_EQ(topology->ValidateRemoveChild(_bstr_t(L"/frame/sensor"), &result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    callback.acceptChild = false;
    EXPECT_EQ(topology->ValidateRemoveChild(_bstr_t(L"/frame/sensor"), &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_EQ(topology->OnAddChild(_bstr_t(L"/frame/sensor")), S_OK);
    EXPECT_EQ(topology->OnRemoveChild(_bstr_t(L"/frame/sensor")), S_OK);
    EXPECT_EQ(callback.calls, (std::vector<std::wstring>{L"Validate:Address:/frame/sensor:remove", L"Validate:Address:/frame/sensor:remove",
                                                         L"Changed:Address:/frame/sensor:added", L"Changed:Address:/frame/sensor:removed"}));
    // The children were not loaded for any of it.
    for (const std::wstring& event : dtm.Events())
        EXPECT_EQ(event.find(L"GetDTM"), std::wstring::npos);

    // Without hooks nothing is accepted.
    CComPtr<IChannelConfiguration> plain = Make(FdtChannelModeCommunication, &sink);
    result = VARIANT_TRUE;
    // A missing hook counts as a refusal here, although the same channel accepts new parameters
    // without one.
    EXPECT_EQ(As<IFdtChannelSubTopology>(plain)->ValidateRemoveChild(_bstr_t(L"/frame/sensor"), &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
}

TEST_F(Channel, ChildrenAddressesAreTheHooksToSet)
{
    const std::wstring list = L"<FDT xmlns='x-schema:DTMDeviceListSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DeviceList>"
                              L"<Device fdt:systemTag='s1'/><Device fdt:systemTag='s2'/></DeviceList></FDT>";
    CComPtr<IChannelConfiguration> channel = Standard();
    CComPtr<IFdtChannelSubTopology2> topology = As<IFdtChannelSubTopology2>(channel);
    BSTR text = nullptr;
    // The channel parses the list, lets the hook change the devices in place and returns the
    // changed document, so the answer must carry the attributes the hook wrote.
    EXPECT_EQ(topology->SetChildrenAddresses(_bstr_t(list.c_str()), &text), S_OK);
    std::wstring answer = Take(text);
    EXPECT_EQ(callback.calls, std::vector<std::wstring>{L"Addresses:Address:2"});
    EXPECT_EQ(Count(answer, L"//*[@address='a']"), 2);
    // The index counts from zero: of the two devices with an address, [1] is the second one, "s2".
    // The devices keep the order of the list.
    EXPECT_EQ(Select(answer, L"//*[@address='a'][1]/@fdt:systemTag"), L"s2");

    // Not a device list, no hooks, a refused condition: "".
    doctest::RecordingLogger log;
    // Failures here return S_OK with an empty string, never a null one, and the reason goes to the
    // log.
    EXPECT_EQ(topology->SetChildrenAddresses(_bstr_t(L"<FDT"), &text), S_OK);
    EXPECT_EQ(Take(text), L"");
    CComPtr<IChannelConfiguration> plain = Make(FdtChannelModeCommunication, &sink);
    EXPECT_EQ(As<IFdtChannelSubTopology2>(plain)->SetChildrenAddresses(_bstr_t(list.c_str()), &text), S_OK);
    EXPECT_EQ(Take(text), L"");
    // The refusal stays in force to the end of the test, so the last call below also runs under
    // it.
    dtm.refused.insert(IN_IFdtChannelSubTopology2_SetChildrenAddresses);
    EXPECT_EQ(topology->SetChildrenAddresses(_bstr_t(list.c_str()), &text), S_OK);
    EXPECT_EQ(Take(text), L"");
    std::vector<std::wstring> failures;
    for (const auto& entry : log.Entries())
        if (entry.level == 1)
            failures.push_back(entry.message);
    // The codes must come in the order of the three calls: 526 for the broken text, 528 for the
    // channel without hooks, 525 for the refused condition. Entries of other levels are left out,
    // so extra warnings do not matter.
    EXPECT_EQ(failures, (std::vector<std::wstring>{Description(526), Description(528), Description(525)}));
    // The pointer is checked before the state: the condition is still refused, and that alone
    // would have given S_OK.
    EXPECT_EQ(topology->SetChildrenAddresses(_bstr_t(list.c_str()), nullptr), E_POINTER);
}

TEST_F(Channel, DetachedFromItsDtmItAnswers528)
{
    // The DTM lives on the heap here so that it can be destroyed while the channel is still in
    // use; the fixture's own DTM would outlive every channel.
    auto owner = std::make_unique<ChannelDtm>();
    CComObject<CChannel>* object = nullptr;
    ASSERT_EQ(CComObject<CChannel>::CreateInstance(&object), S_OK);
    CComPtr<IChannelConfiguration> channel(static_cast<IChannelConfiguration*>(object));
    object->InitializeChannel(FdtChannelModeCommunication, owner.get(), &sink, &callback, 0);
    channel->AddSupportedProtocol(_bstr_t(kSerial), _bstr_t(L"Serial"));
    channel->SetChannelId(_bstr_t(L"Address"));

    // The DTM is released; the frame still holds the channel.
    CChannel* found = CChannel::FromUnknown(As<IFdtChannel>(channel));
    // The object found is the same one that was created. The plain pointer adds no reference; the
    // channel variable keeps the object alive.
    ASSERT_EQ(found, object);
    EXPECT_EQ(CChannel::FromUnknown(nullptr), nullptr);
    // Must come before the reset below. It cuts the channel's ties to the DTM while that still
    // exists; in the other order the channel would be left with the address of a destroyed object.
    found->DetachFromDTM();
    owner.reset();

    // Listens only from here on, so each entry checked below was caused by a call on the detached
    // channel.
    doctest::RecordingLogger log;
    BSTR text = nullptr;
    // The answer depends on the interface: the configuration calls fail with this code, while the
    // calls the frame makes return S_OK and report through a FALSE flag or an empty string.
    EXPECT_EQ(channel->GetParameterXML(&text), static_cast<HRESULT>(0x80040210));
    EXPECT_EQ(channel->SetParameterXML(_bstr_t(Parameters(L"Address", L"x").c_str())), static_cast<HRESULT>(0x80040210));
    EXPECT_EQ(channel->SetChannelTag(_bstr_t(L"x")), static_cast<HRESULT>(0x80040210));
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(As<IFdtCommunication>(channel)->ConnectRequest(nullptr, _bstr_t(L"c"), _bstr_t(kSerial), _bstr_t(L"<c/>"), &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    result = VARIANT_TRUE;
    EXPECT_EQ(As<IFdtChannel>(channel)->SetChannelParameters(_bstr_t(L""), _bstr_t(kSerial), _bstr_t(Parameters(L"Address", L"x").c_str()),
                                                            &result),
              S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_EQ(As<IFdtChannel>(channel)->GetChannelPath(&text), S_OK);
    EXPECT_EQ(Take(text), L"");
    EXPECT_EQ(As<IFdtChannelSubTopology>(channel)->OnAddChild(_bstr_t(L"/c")), S_OK);
    // The sink and the hooks belong to the fixture and are still alive, so their silence shows
    // that detaching cuts the channel off from them too, not just from the DTM.
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_TRUE(callback.calls.empty());
    // Starts from whether there are entries at all, because the loop would accept an empty log
    // without comparing anything.
    bool all528 = !log.Entries().empty();
    for (const auto& entry : log.Entries())
        all528 = all528 && entry.message == Description(528);
    EXPECT_TRUE(all528);
    // What needs no DTM still answers.
    EXPECT_EQ(channel->GetChannelId(&text), S_OK);
    EXPECT_EQ(Take(text), L"Address");
}

} // namespace
