/*
 * Exercises the parameter document in its two roles: a plain carrier of XML without a DTM, and a
 * bound document that rewrites itself from a live DTM at each GetParameters call. FakeDtm plays
 * the DTM, joining status, hooks, persistence, device type and channel collection in one object
 * that the tests alter between requests. A refresh pulls the state, device type and channel
 * references from it and lets its hook write the tag and bus information. The results are parsed
 * again and checked for content, element order and schema validity, and the last test covers the
 * failures.
 */
#include "BusInformation.h"
#include "DTMParameterDocumentImpl.h"
#include "DeviceType.h"
#include "IChannelAdministration.h"
#include "IDTMBaseAccess.h"
#include "PersistenceManager.h"

#include "DocumentsSupport.h"
#include "FakeChannels.h"

#include <gtest/gtest.h>

using namespace documentstest;

namespace {

const wchar_t kCategoryA[] = L"7A4B2D10-00A0-4C5E-9A61-1D2E3F405101";
const wchar_t kCategoryB[] = L"7A4B2D10-00B0-4C5E-9A61-1D2E3F405101";

// The documents write the parameter schema as their default namespace; queries reach it through
// the prefix p.
const std::vector<std::pair<const wchar_t*, const wchar_t*>> kPrefixes = {{L"p", L"x-schema:DTMParameterSchema.xml"},
                                                                          {L"fdt", L"x-schema:FDTDataTypesSchema.xml"}};

// Wraps the categories in the header and footer of CDeviceType, one element per id in the order
// given. That order matters, because the channel reference test expects it again in the output.
std::wstring Protocols(std::initializer_list<const wchar_t*> categories)
{
    std::wstring text = CDeviceType::kProtocolsHeader;
    for (const wchar_t* category : categories)
        text += std::wstring(L"<fdt:BusCategory busCategory='") + category + L"'/>";
    return text + CDeviceType::kProtocolsFooter;
}

// A bus model whose element carries one slave address.
class AddressBusInfo : public CBusInformation {
public:
    explicit AddressBusInfo(int address = 0) : address(address) {}
    int address;
    // Keeps the text last handed to Parse, so a test can see exactly what PublishTo delivered.
    std::wstring parsed;

    void Parse(const _bstr_t& text) override { parsed = text.str(); }
    _bstr_t BuildXML() override
    {
        return (L"<BusInformation xmlns='x-schema:DTMParameterSchema.xml'><SlaveAddress slaveAddress='" + std::to_wstring(address) +
                L"'/></BusInformation>")
            .c_str();
    }
    bool IsEqual(CBusInformation& other) override { return dynamic_cast<AddressBusInfo*>(&other) != nullptr; }
    CBusInformation* Clone() override { return new AddressBusInfo(address); }
    IXMLDOMNodePtr GetClonedNode() override
    {
        // The qualifier is needed because the member function Parse hides the helper of the same
        // name. VARIANT_TRUE makes the clone deep; without it the SlaveAddress child would be
        // lost.
        return documentstest::Parse(BuildXML())->selectSingleNode(L"//BusInformation")->cloneNode(VARIANT_TRUE);
    }
};

// The DTM as the bound document sees it: status, hooks, channels and the
// objects the DTM base owns.
class FakeDtm : public IDTMBaseAccess, public Status, public doctest::FakeCallback, public IChannelAdministration {
public:
    FakeDtm()
        : deviceType(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:DtmDeviceType><fdt:VersionInformation name='Zel MB Serial "
                     L"Sensor' vendor='Talvoren Brisvik AG' version='1.6.1' date='2015-09-24'/></fdt:DtmDeviceType></FDT>",
                     nullptr),
          collection(new FakeChannelCollection)
    {
    }
    // The fake holds one reference to the collection from construction on. A test that releases it
    // early has to set the pointer to null, or it would be released a second time here.
    ~FakeDtm() override
    {
        if (collection)
            collection->Release();
    }

    CPersistenceManager persistence;
    CDeviceType deviceType;
    FakeChannelCollection* collection;
    // The hooks read the tag and bus object at the moment they are called, so changing either
    // takes effect at the next refresh.
    std::wstring dtmTag = L"TT-101";
    AddressBusInfo bus{247};
    bool writesBus = true;

    CUIManager* GetUIManager() override { return nullptr; }
    CPersistenceManager* GetPersistenceManager() override { return &persistence; }
    CDeviceType* GetDeviceType() override { return &deviceType; }

    _bstr_t CallbackGetTag() override { return dtmTag.c_str(); }
    // The document calls this during a refresh so that the DTM can write its own part; the tag and
    // bus address in the output come from here.
    void CallbackWriteParameters(CDTMParameterDocumentImpl& document) override
    {
        document.SetTag(dtmTag.c_str());
        if (writesBus)
            document.SetBusInformation(bus);
    }

    // The channel methods do nothing, because the tests put channels straight into the collection.
    void AddChannel(const _bstr_t&, IUnknown*) override {}
    CComPtr<IFdtChannel> CreateChannel(LONG, CDTMBase*, IJobHandlerBase*, CChannelCallbackBase*, LONG) override { return nullptr; }
    // The CComPtr constructor adds a reference, which balances the release when the returned
    // pointer goes away. A null collection yields an empty pointer, the case the failure test
    // relies on.
    CComPtr<IUnknown> GetChannelCollection() override { return CComPtr<IUnknown>(static_cast<IUnknown*>(collection)); }
    void ClearChannels() override {}
};

class ParameterDocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadSchemasAndTexts(); }
};

} // namespace

TEST_F(ParameterDocumentTest, WithoutDtmTheBuiltInTemplateComesBackUnchanged)
{
    CDTMParameterDocumentImpl carrier;
    carrier.Initialize(nullptr, L"");
    const _bstr_t loaded = carrier.GetXML();
    // With no DTM to read from, GetParameters has nothing to refresh and returns the same text as
    // GetXML.
    EXPECT_EQ(carrier.GetParameters().str(), loaded.str());
    IXMLDOMDocument2Ptr dom = Parse(loaded, kPrefixes);
    EXPECT_EQ(ValueAt(dom, L"/p:FDT/@fdt:storageState"), L"persistent");
    EXPECT_EQ(ValueAt(dom, L"/p:FDT/@fdt:dataSetState"), L"default");
    EXPECT_EQ(ChildNames(dom->selectSingleNode(L"/p:FDT")), std::vector<std::wstring>({L"fdt:DtmDeviceType", L"DtmDevice"}));
    EXPECT_EQ(ChildNames(dom->selectSingleNode(L"//fdt:DtmDeviceType")).size(), 0u);
    EXPECT_EQ(carrier.GetTag().str(), L"");
    // The attribute text default reads back as 0.
    EXPECT_EQ(carrier.GetDataSetState(), 0);
    EXPECT_FALSE(carrier.GetModifiedInDevice());
    EXPECT_FALSE(carrier.HasExportedVariables());
    EXPECT_TRUE(Validates(loaded));
}

// The refresh by frame version: the same text twice, modifiedInDevice only
// towards FDT 1.2.1, the DTM's own part written by its hook. The 1.2.1 form
// is refused by the frame's schemas and passes after the FDT 1.2 filter.
TEST_F(ParameterDocumentTest, BoundDocumentRefreshesFromTheLiveDtm)
{
    for (LONG fdtVersion : {FDT_VERSION_1_2, FDT_VERSION_1_2_1}) {
        SCOPED_TRACE(fdtVersion);
        FakeDtm dtm;
        // The version and state fields come from the Status base, and the refresh reads them, so
        // they are set before the first request.
        dtm.fdtVersion = fdtVersion;
        dtm.dataSetState = DATASET_STATE_VALID_MODIFIED;
        dtm.modifiedInDevice = true;
        CDTMParameterDocumentImpl document;
        document.Initialize(&dtm, L"");

        const _bstr_t first = document.GetParameters();
        // A repeated refresh has to replace what the previous one wrote. If it appended instead,
        // the second text would carry another device type or bus element and differ from the
        // first.
        EXPECT_EQ(document.GetParameters().str(), first.str());
        IXMLDOMDocument2Ptr dom = Parse(first, kPrefixes);
        // The persistence manager counts as dirty until ClearDirty is called, which gives
        // transient here and persistent further down.
        EXPECT_EQ(ValueAt(dom, L"/p:FDT/@fdt:storageState"), L"transient");
        EXPECT_EQ(ValueAt(dom, L"/p:FDT/@fdt:dataSetState"), L"validModified");
        EXPECT_EQ(ValueAt(dom, L"/p:FDT/@fdt:modifiedInDevice"), fdtVersion == FDT_VERSION_1_2 ? L"<none>" : L"1");
        EXPECT_EQ(ValueAt(dom, L"/p:FDT/fdt:DtmDeviceType/fdt:VersionInformation/@name"), L"Zel MB Serial Sensor");
        EXPECT_EQ(CountOf(dom, L"//fdt:DtmDeviceType"), 1);
        EXPECT_EQ(ValueAt(dom, L"/p:FDT/p:DtmDevice/@fdt:tag"), L"TT-101");
        EXPECT_EQ(ValueAt(dom, L"//p:BusInformation/p:SlaveAddress/@slaveAddress"), L"247");
        EXPECT_EQ(document.GetTag().str(), L"TT-101");
        // The text validModified reads back as 1, the numeric form of
        // DATASET_STATE_VALID_MODIFIED.
        EXPECT_EQ(document.GetDataSetState(), 1);
        EXPECT_EQ(Validates(first), fdtVersion == FDT_VERSION_1_2);

        // Later changes of the DTM show at the next request, not before.
        dtm.persistence.ClearDirty();
        dtm.dtmTag = L"TT-102";
        // GetTag reads the document, not the DTM, so it still gives the tag from the last refresh.
        EXPECT_EQ(document.GetTag().str(), L"TT-101");
        IXMLDOMDocument2Ptr again = Parse(document.GetParameters(), kPrefixes);
        EXPECT_EQ(ValueAt(again, L"/p:FDT/@fdt:storageState"), L"persistent");
        EXPECT_EQ(ValueAt(again, L"/p:FDT/p:DtmDevice/@fdt:tag"), L"TT-102");

        _bstr_t filtered = document.GetXML();
        // FakeDtm is itself a Status, so the filter can take it directly. The filtered text must
        // validate for both frame versions.
        CXMLTagFilter_1_2(&dtm).FilterParameterDocument(filtered);
        EXPECT_TRUE(Validates(filtered)) << filtered.utf8();
    }
}

TEST_F(ParameterDocumentTest, ChannelReferencesCarryBusCategoriesAndModesInOrder)
{
    const struct {
        LONG mode;
        std::vector<std::wstring> modes;
    } cases[] = {
        {0, {}},
        {7, {L"communication", L"moduleSlot", L"processValue"}},
        {5, {L"communication", L"processValue"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        FakeDtm dtm;
        // The reference id is the part of the path after the last slash, so /dtm/Address becomes
        // Address, while Plain has no slash and stays whole.
        dtm.collection->Add(new FakeChannel(L"/dtm/Address", c.mode, Protocols({kCategoryA, kCategoryB})));
        dtm.collection->Add(new FakeChannel(L"Plain", 1, L""));
        // The false argument makes a channel without the configuration interface. Its protocols
        // cannot be read then, so its reference carries the id alone despite the category given.
        dtm.collection->Add(new FakeChannel(L"/dtm/Opaque", 1, Protocols({kCategoryA}), false));
        CDTMParameterDocumentImpl document;
        document.Initialize(&dtm, L"");
        IXMLDOMDocument2Ptr dom = Parse(document.GetParameters(), kPrefixes);

        // Channel references must come before the bus information, whichever of the two the
        // refresh writes first.
        EXPECT_EQ(ChildNames(dom->selectSingleNode(L"//p:DtmDevice")), std::vector<std::wstring>({L"fdt:ChannelReferences", L"BusInformation"}));
        IXMLDOMNodeListPtr references = dom->selectNodes(L"//fdt:ChannelReferences/fdt:ChannelReference");
        ASSERT_EQ(references->Getlength(), 3);
        EXPECT_EQ(ValueAt(references->Getitem(0), L"@idref"), L"Address");
        EXPECT_EQ(ValueAt(references->Getitem(0), L"fdt:ChannelInformation/fdt:BusCategories/fdt:BusCategory[0]/@busCategory"), kCategoryA);
        EXPECT_EQ(ValueAt(references->Getitem(0), L"fdt:ChannelInformation/fdt:BusCategories/fdt:BusCategory[1]/@busCategory"), kCategoryB);
        EXPECT_EQ(ChildNames(references->Getitem(0)->selectSingleNode(L"fdt:ChannelInformation")),
                  std::vector<std::wstring>({L"fdt:BusCategories", L"fdt:ChannelModes"}));
        std::vector<std::wstring> modes;
        IXMLDOMNodeListPtr modeList = references->Getitem(0)->selectNodes(L"fdt:ChannelInformation/fdt:ChannelModes/fdt:ChannelMode/@channelMode");
        for (LONG i = 0; i < modeList->Getlength(); ++i)
            modes.push_back(modeList->Getitem(i)->Gettext().str());
        EXPECT_EQ(modes, c.modes);
        // Without protocols, or without the configuration interface: the id only.
        for (LONG i : {1, 2}) {
            EXPECT_EQ(ChildNames(references->Getitem(i)).size(), 0u);
        }
        EXPECT_EQ(ValueAt(references->Getitem(1), L"@idref"), L"Plain");
        EXPECT_EQ(ValueAt(references->Getitem(2), L"@idref"), L"Opaque");
    }
}

TEST_F(ParameterDocumentTest, InternalTopologyAndEarlierReferences)
{
    const std::wstring withTopology =
        L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:storageState='persistent'>"
        L"<fdt:DtmDeviceType/><DtmDevice fdt:tag=''/><InternalTopology><Module><fdt:ChannelReferences><fdt:ChannelReference idref='x'/>"
        L"</fdt:ChannelReferences></Module></InternalTopology></FDT>";
    const std::wstring withoutTopology =
        L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:storageState='persistent'>"
        L"<fdt:DtmDeviceType/><DtmDevice fdt:tag=''><fdt:ChannelReferences><fdt:ChannelReference idref='old'/></fdt:ChannelReferences>"
        L"</DtmDevice></FDT>";
    const struct {
        // The cases refer to the two strings above rather than copying them, so those strings must
        // outlive the table.
        const std::wstring& text;
        std::vector<const wchar_t*> paths;
        LONG expectedUnderDevice;
    } cases[] = {
        // Channel x is a module's: only y is referenced, once.
        {withTopology, {L"/a/x", L"/a/y", L"/b/y"}, 1},
        // Without topology both channels named y count; the old list goes.
        {withoutTopology, {L"/a/y", L"/b/y"}, 2},
        // No channels: no references at all.
        {withoutTopology, {}, 0},
    };
    for (const auto& c : cases) {
        FakeDtm dtm;
        for (const wchar_t* path : c.paths)
            dtm.collection->Add(new FakeChannel(path, 1, L""));
        CDTMParameterDocumentImpl document;
        document.Initialize(&dtm, c.text.c_str());
        IXMLDOMDocument2Ptr dom = Parse(document.GetParameters(), kPrefixes);
        EXPECT_EQ(CountOf(dom, L"//p:DtmDevice/fdt:ChannelReferences/fdt:ChannelReference"), c.expectedUnderDevice);
        // With no channels the whole ChannelReferences element is gone, not merely emptied.
        EXPECT_EQ(CountOf(dom, L"//p:DtmDevice/fdt:ChannelReferences"), c.expectedUnderDevice ? 1 : 0);
        EXPECT_EQ(CountOf(dom, L"//fdt:ChannelReference[@idref='old']"), 0);
        // The module's own reference must survive the refresh; only the list directly under
        // DtmDevice is rebuilt.
        EXPECT_EQ(CountOf(dom, L"//p:InternalTopology//fdt:ChannelReference[@idref='x']"), c.text == withTopology ? 1 : 0);
    }
}

TEST_F(ParameterDocumentTest, BusInformationIsReplacedInItsPlace)
{
    CDTMParameterDocumentImpl carrier;
    carrier.Initialize(nullptr, L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
                                L"fdt:storageState='persistent'><fdt:DtmDeviceType/><DtmDevice fdt:tag='a'><fdt:ChannelReferences>"
                                L"<fdt:ChannelReference idref='c'/></fdt:ChannelReferences><ExportedVariables/></DtmDevice></FDT>");
    AddressBusInfo first(1), second(2);
    // The first call finds no bus element and has to insert one between the channel references and
    // the exported variables. The second replaces it in the same place, so address 2 remains and 1
    // is gone.
    carrier.SetBusInformation(first);
    carrier.SetBusInformation(second);
    IXMLDOMDocument2Ptr dom = Parse(carrier.GetXML(), kPrefixes);
    EXPECT_EQ(ChildNames(dom->selectSingleNode(L"//p:DtmDevice")),
              std::vector<std::wstring>({L"fdt:ChannelReferences", L"BusInformation", L"ExportedVariables"}));
    EXPECT_EQ(ValueAt(dom, L"//p:SlaveAddress/@slaveAddress"), L"2");
    EXPECT_TRUE(carrier.HasExportedVariables());
    EXPECT_TRUE(Validates(carrier.GetXML()));

    AddressBusInfo reader;
    // The bus object receives the complete document text, not just the BusInformation element.
    carrier.PublishTo(reader);
    EXPECT_EQ(reader.parsed, carrier.GetXML().str());
}

TEST_F(ParameterDocumentTest, Accessors)
{
    CDTMParameterDocumentImpl carrier;
    // The tag under any prefix; no fdt:tag: nothing to set.
    carrier.Initialize(nullptr, L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
                                L"xmlns:q='x-schema:FDTDataTypesSchema.xml' fdt:dataSetState='allDataLoaded'><DtmDevice q:tag='T1'/></FDT>");
    // The prefix q is bound to the same namespace as fdt, so the tag is found by namespace and not
    // by how the prefix is spelled.
    EXPECT_EQ(carrier.GetTag().str(), L"T1");
    EXPECT_EQ(carrier.GetDataSetState(), 3);
    carrier.Initialize(nullptr, L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
                                L"fdt:dataSetState='bogus'><DtmDevice/><Other><ExportedVariables/></Other></FDT>");
    // A state text that is not recognised reads as 0 instead of raising an error.
    EXPECT_EQ(carrier.GetDataSetState(), 0);
    // SetTag does not create a missing attribute, so the tag stays empty. SetDataSetState
    // overwrites the existing bogus value, and 2 reads back.
    carrier.SetTag(L"ignored");
    carrier.SetDataSetState(2);
    EXPECT_EQ(carrier.GetTag().str(), L"");
    EXPECT_EQ(carrier.GetDataSetState(), 2);
    // ExportedVariables exists in this document but under Other; it counts only below DtmDevice.
    EXPECT_FALSE(carrier.HasExportedVariables());
    // A missing modifiedInDevice reads as false, and the setter creates it. Setting it to false
    // later writes 0 rather than removing the attribute.
    EXPECT_FALSE(carrier.GetModifiedInDevice());
    carrier.SetModifiedInDevice(true);
    EXPECT_TRUE(carrier.GetModifiedInDevice());
    EXPECT_EQ(ValueAt(Parse(carrier.GetXML(), kPrefixes), L"/p:FDT/@fdt:modifiedInDevice"), L"1");
    carrier.SetModifiedInDevice(false);
    EXPECT_EQ(ValueAt(Parse(carrier.GetXML(), kPrefixes), L"/p:FDT/@fdt:modifiedInDevice"), L"0");

    carrier.Initialize(nullptr, L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:modifiedInDevice='yes'/>");
    // Unlike an absent attribute, one that is present with an unreadable value such as yes throws.
    EXPECT_THROW(carrier.GetModifiedInDevice(), std::runtime_error);
}

TEST_F(ParameterDocumentTest, Failures)
{
    CDTMParameterDocumentImpl carrier;
    EXPECT_EQ(CodeOf([&] { carrier.Initialize(nullptr, L"<FDT>"); }), 526);
    // After a failed load this document returns an empty text from GetXML, whereas the information
    // document raises 528.
    EXPECT_EQ(carrier.GetXML().str(), L"");
    EXPECT_FALSE(carrier.GetDocument());

    // Nowhere to put the bus information: a COM error, the old one stays.
    carrier.Initialize(nullptr, L"<FDT><BusInformation/></FDT>");
    AddressBusInfo bus(3);
    // There is no DtmDevice to insert under. The call has to fail before the existing element is
    // removed, as the count of 1 afterwards confirms.
    EXPECT_THROW(carrier.SetBusInformation(bus), _com_error);
    EXPECT_EQ(CountOf(carrier.GetDocument(), L"//BusInformation"), 1);

    // A bound document needs its document and the DTM's channel collection.
    FakeDtm dtm;
    CDTMParameterDocumentImpl bound;
    bound.Initialize(&dtm, L"");
    // Gives up the fake's reference and clears the pointer. The document was initialized earlier,
    // so the failure shows that the collection is fetched at the request, not at binding.
    dtm.collection->Release();
    dtm.collection = nullptr;
    EXPECT_EQ(CodeOf([&] { bound.GetParameters(); }), 549);
    EXPECT_EQ(CodeOf([&] { bound.LoadTemplate(L"<"); }), 526);
    // The collection is still missing, yet the code is now 528 and not 549: the check for a loaded
    // document comes before the one for channels.
    EXPECT_EQ(CodeOf([&] { bound.GetParameters(); }), 528);

    // A protocol list the schemas refuse fails the request.
    FakeDtm refused;
    // The channel's protocol text is well formed, but the Unknown element has no place in its
    // schema, so the request ends with the same 526 as malformed XML.
    refused.collection->Add(new FakeChannel(L"c", 1, L"<FDT xmlns='x-schema:DTMProtocolsSchema.xml'><Unknown/></FDT>"));
    CDTMParameterDocumentImpl strict;
    strict.Initialize(&refused, L"");
    EXPECT_EQ(CodeOf([&] { strict.GetParameters(); }), 526);
}
