/*
 * Checks the filters that cut FDT documents down to what FDT 1.2 knows, and the 1.2.1 filter that
 * leaves them alone. A test hands a document text to the filter method for its kind, the filter
 * rewrites the text in place, and the result is loaded again and queried with XPath. What the
 * filter did is also read from a recording logger, where level 1 holds errors, level 2 removed or
 * replaced elements and level 3 removed attributes. The table kCases drives one parameterized
 * test, and the tests after it cover log texts, classification values and documents that lack
 * parts or do not load.
 */
#include "DtmTestSupport.h"

#include "XMLTagFilter_1_2.h"
#include "XMLTagFilter_1_2_1.h"

#include "platform/msxml/msxml.h"

namespace {

// The start tag is left open, so a case can add attributes of its own before closing it with > or
// />. The string literals are joined by the compiler, which is why the macro must stand directly
// in front of the rest of the text.
#define PARAMETER_ROOT L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"
#define INFORMATION_ROOT L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"
// Declares the appId prefix as well, which the application id elements in the functions documents
// need.
#define FUNCTIONS_ROOT                                                                                                          \
    L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "                                \
    L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml'"

// Selects which of the three filter methods Run calls.
enum class Doc { Parameter, Information, Functions };

// One input document with the queries that describe the filtered result. Using both lists guards
// against a filter that removes too little and one that removes too much.
struct FilterCase {
    const char* what;
    Doc doc;
    const wchar_t* input;
    std::vector<const wchar_t*> gone; // select nothing afterwards
    std::vector<const wchar_t*> kept; // select exactly one node afterwards
};

// The rows pin down which of several equal elements survives. Of the BusInformation elements in a
// DtmDevice the first stays, and of the DeviceTypeVariant elements the last. Among icons the first
// without a deviceGraphicState stays: with A marked online and B and C plain, B is kept. If no
// icon is plain, the first is kept and loses the attribute. A StandardFunctions element with a
// standard application id becomes Functions with that id as its label, and its attributes and
// functions move along; ids compare with case, so FDTIdentify changes nothing.
const FilterCase kCases[] = {
    {"modifiedInDevice", Doc::Parameter, PARAMETER_ROOT L" fdt:modifiedInDevice='1' other='x'/>", {L"//FDT/@fdt:modifiedInDevice"}, {L"//FDT/@other"}},
    {"channel information", Doc::Parameter, PARAMETER_ROOT L"><a><fdt:ChannelInformation/></a><fdt:ChannelInformation/></FDT>",
     {L"//fdt:ChannelInformation"}, {L"//a"}},
    {"second bus information of the device", Doc::Parameter,
     PARAMETER_ROOT L"><DtmDevice><BusInformation n='1'/><BusInformation n='2'/><BusInformation n='3'/></DtmDevice></FDT>",
     {L"//BusInformation[@n='2']", L"//BusInformation[@n='3']"}, {L"//DtmDevice/BusInformation[@n='1']"}},
    {"bus information content", Doc::Parameter,
     PARAMETER_ROOT L"><X><BusInformation fdt:busCategory='c'><fdt:BusRedundancy/><SlaveAddress a='1'/><UserDefinedBus/>"
                    L"<MasterSlaveBus/></BusInformation></X></FDT>",
     {L"//@fdt:busCategory", L"//fdt:BusRedundancy", L"//UserDefinedBus", L"//MasterSlaveBus"}, {L"//BusInformation/SlaveAddress"}},
    {"semantic information and raw values", Doc::Parameter,
     PARAMETER_ROOT L"><V><fdt:SemanticInformation/><fdt:LowerRawValue/><fdt:UpperRawValue/><fdt:Value/></V></FDT>",
     {L"//fdt:SemanticInformation", L"//fdt:LowerRawValue", L"//fdt:UpperRawValue"}, {L"//fdt:Value"}},
    {"string and time ranges", Doc::Parameter,
     PARAMETER_ROOT L"><fdt:LowerRange><fdt:StringData/><fdt:TimeData/><fdt:NumberData/></fdt:LowerRange>"
                    L"<fdt:UpperRange><fdt:StringData/><fdt:TimeData/></fdt:UpperRange><fdt:StringData/></FDT>",
     {L"//fdt:LowerRange/fdt:StringData", L"//fdt:LowerRange/fdt:TimeData", L"//fdt:UpperRange/*"},
     {L"//fdt:LowerRange/fdt:NumberData", L"/FDT/fdt:StringData"}},
    {"device type of the parameter document", Doc::Parameter,
     PARAMETER_ROOT L"><fdt:DtmDeviceType deviceTypeInformationPath='p' name='n'/></FDT>", {L"//@deviceTypeInformationPath"},
     {L"//fdt:DtmDeviceType/@name"}},
    {"information document", Doc::Information,
     INFORMATION_ROOT L"><DtmSchemaPaths/><FDTVersion major='1' release='2' build='3'/><DtmDeviceTypes>"
                      L"<fdt:DtmDeviceType dtmDevTypeID='a' dtmDevTypeIDVersion='1'/><fdt:DtmDeviceType dtmDevTypeID='b'/>"
                      L"</DtmDeviceTypes></FDT>",
     {L"//DtmSchemaPaths", L"//@release", L"//@build", L"//@dtmDevTypeID", L"//@dtmDevTypeIDVersion"}, {L"//FDTVersion/@major"}},
    {"functions document attributes", Doc::Functions,
     FUNCTIONS_ROOT L" defaultFunctionId='3'><Functions moduleId='m'/><StandardFunctions moduleId='m'/></FDT>",
     {L"//@defaultFunctionId", L"//@moduleId"}, {L"//Functions", L"//StandardFunctions"}},
    {"standard functions with a standard application id", Doc::Functions,
     FUNCTIONS_ROOT L"><StandardFunctions x='1'><appId:ApplicationId applicationId='fdtIdentify'/><Function functionId='5'/>"
                    L"</StandardFunctions></FDT>",
     {L"//StandardFunctions", L"//appId:ApplicationId"},
     {L"//Functions[@label='fdtIdentify' and @x='1']", L"//Functions/Function[@functionId='5']"}},
    {"standard function with a standard application id", Doc::Functions,
     FUNCTIONS_ROOT L"><Functions><StandardFunction functionId='7' printableStandardFunction='1' resizableStandardFunction='0'>"
                    L"<appId:ApplicationId applicationId='fdtCalibration'/><Status enabled='1'/></StandardFunction></Functions></FDT>",
     {L"//StandardFunction", L"//@printableStandardFunction", L"//@resizableStandardFunction", L"//appId:ApplicationId"},
     {L"//Function[@label='fdtCalibration' and @functionId='7' and @printable='1' and @resizable='0']", L"//Function/Status"}},
    {"application ids that are not standard", Doc::Functions,
     FUNCTIONS_ROOT L"><StandardFunction functionId='8'><appId:ApplicationId applicationId='FDTIdentify'/></StandardFunction>"
                    L"<StandardFunctions><appId:ApplicationId applicationId='mine'/></StandardFunctions></FDT>",
     {L"//Function", L"//@label"}, {L"//StandardFunction[@functionId='8']", L"//StandardFunctions"}},
    {"application ids of plain functions", Doc::Functions,
     FUNCTIONS_ROOT L"><Functions><Function functionId='1'><appId:FDTApplicationIds>"
                    L"<appId:ApplicationId applicationId='fdtMainOperation'/><appId:ApplicationId applicationId='fdtConfiguration'/>"
                    L"<appId:ApplicationId applicationId='fdtNetworkManagement'/></appId:FDTApplicationIds></Function></Functions></FDT>",
     {L"//appId:ApplicationId[@applicationId='fdtMainOperation']", L"//appId:ApplicationId[@applicationId='fdtNetworkManagement']"},
     {L"//appId:ApplicationId[@applicationId='fdtConfiguration']"}},
    {"device type content", Doc::Information,
     INFORMATION_ROOT L"><FDTVersion/><DtmDeviceTypes><fdt:DtmDeviceType classificationId='sensor'>"
                      L"<fdt:BusCategories><fdt:BusCategory><fdt:PhysicalLayer/><fdt:Other/></fdt:BusCategory></fdt:BusCategories>"
                      L"<fdt:DtmDocuments/><fdt:DeviceBitmap/><fdt:DeviceBitmap/><fdt:ClassificationIds/><fdt:DataSetFormats/>"
                      L"<fdt:DeviceTypeVariant n='1'/><fdt:DeviceTypeVariant n='2'/></fdt:DtmDeviceType></DtmDeviceTypes></FDT>",
     {L"//fdt:PhysicalLayer", L"//fdt:DtmDocuments", L"//fdt:DeviceBitmap", L"//fdt:ClassificationIds", L"//fdt:DataSetFormats",
      L"//fdt:DeviceTypeVariant[@n='1']"},
     {L"//@classificationId", L"//fdt:BusCategory/fdt:Other", L"//fdt:DeviceTypeVariant[@n='2']"}},
    {"icons: the first plain one stays", Doc::Information,
     INFORMATION_ROOT L"><FDTVersion/><DtmDeviceTypes><fdt:DtmDeviceType><fdt:DeviceIcon n='A' deviceGraphicState='online'/>"
                      L"<fdt:DeviceIcon n='B'/><fdt:DeviceIcon n='C'/></fdt:DtmDeviceType></DtmDeviceTypes></FDT>",
     {L"//fdt:DeviceIcon[@n='A']", L"//fdt:DeviceIcon[@n='C']"}, {L"//fdt:DeviceIcon[@n='B']"}},
    {"icons: without a plain one the first stays, stripped", Doc::Information,
     INFORMATION_ROOT L"><FDTVersion/><DtmDeviceTypes><fdt:DtmDeviceType><fdt:DeviceIcon n='A' deviceGraphicState='online'/>"
                      L"<fdt:DeviceIcon n='B' deviceGraphicState='offline'/></fdt:DtmDeviceType></DtmDeviceTypes></FDT>",
     {L"//@deviceGraphicState", L"//fdt:DeviceIcon[@n='B']"}, {L"//fdt:DeviceIcon[@n='A']"}},
};

// Keeps one filter with its status and log per test. The members are built in the order written,
// so the status exists before the filter receives its address and outlives it.
class TagFilterTest : public testing::TestWithParam<FilterCase> {
protected:
    dtmtest::FakeStatus status;
    dtmtest::RecordingLogger log;
    CXMLTagFilter_1_2 filter{&status};

    // Filters a copy of the input and returns it. The filter methods report through the text they
    // are given, so the copy holds the result, or the unchanged input when the document could not
    // be loaded.
    _bstr_t Run(Doc doc, const wchar_t* input)
    {
        _bstr_t text(input);
        switch (doc) {
        case Doc::Parameter: filter.FilterParameterDocument(text); break;
        case Doc::Information: filter.FilterInformationDocument(text); break;
        case Doc::Functions: filter.FilterFunctionsDocument(text); break;
        }
        return text;
    }
    // Loads a filtered text into a new document, so the queries see what the filter wrote out and
    // not the tree it worked on. The check on loadXML also shows that the output is still
    // well-formed; a failure prints the text.
    static IXMLDOMDocument2Ptr Load(const _bstr_t& text)
    {
        IXMLDOMDocument2Ptr doc;
        doc.CreateInstance(__uuidof(DOMDocument30));
        EXPECT_EQ(doc->loadXML(text), VARIANT_TRUE) << text.utf8();
        return doc;
    }
};

} // namespace

TEST_P(TagFilterTest, Step)
{
    const FilterCase& c = GetParam();
    _bstr_t out = Run(c.doc, c.input);
    IXMLDOMDocument2Ptr doc = Load(out);
    // The filtered text is printed along with the query, since the test name is only a number and
    // says little about the failing row.
    for (const wchar_t* xpath : c.gone)
        EXPECT_EQ(doc->selectNodes(xpath)->Getlength(), 0) << _bstr_t(xpath).utf8() << "\n" << out.utf8();
    // Exactly one match is required, so a node that was duplicated while being moved or renamed
    // fails as well as one that was lost.
    for (const wchar_t* xpath : c.kept)
        EXPECT_EQ(doc->selectNodes(xpath)->Getlength(), 1) << _bstr_t(xpath).utf8() << "\n" << out.utf8();
    for (auto& e : log.Entries())
        EXPECT_EQ(e.name, L"TestTag");
    // The details of the first error are streamed only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(log.AtLevel(1).empty()) << _bstr_t(log.AtLevel(1).front().details.c_str()).utf8();
}

// Tests are named after the position of the row, so a row inserted in the middle renumbers the
// ones behind it.
INSTANTIATE_TEST_SUITE_P(Fdt12, TagFilterTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FilterCase>& info) { return std::to_string(info.index); });

TEST_F(TagFilterTest, LogEntriesNameWhatWentAndWhere)
{
    // Two different steps remove something here. The second BusInformation of the device goes as a
    // duplicate; the one under X stays, but loses its UserDefinedBus and keeps its SlaveAddress.
    Run(Doc::Parameter, PARAMETER_ROOT L"><DtmDevice><BusInformation/><BusInformation/></DtmDevice>"
                                       L"<X><BusInformation><SlaveAddress/><UserDefinedBus/></BusInformation></X></FDT>");
    // The order of the entries is part of the check: the duplicate is removed before the content
    // of the remaining bus information is cut.
    EXPECT_EQ(log.Messages(2), (std::vector<std::wstring>{L"Removed element \"BusInformation\" from ParameterDocument",
                                                          L"Removed element \"UserDefinedBus\" from ParameterDocument"}));
    auto infos = log.Messages(3);
    ASSERT_FALSE(infos.empty());
    // The input carries no fdt:modifiedInDevice, yet the entry is expected. The step logs the
    // removal whether or not the attribute was there.
    EXPECT_EQ(infos.front(), L"Removed attribute \"fdt:modifiedInDevice\" from node \"FDT\" in ParameterDocument");

    // Drops the entries of the parameter document, so the count below covers only the functions
    // document.
    log.Clear();
    Run(Doc::Functions, FUNCTIONS_ROOT L"><StandardFunctions><appId:ApplicationId applicationId='fdtIdentify'/></StandardFunctions></FDT>");
    auto warnings = log.Messages(2);
    ASSERT_EQ(warnings.size(), 2u);
    // The application id is taken out first and the element renamed afterwards, so two warnings
    // come from one StandardFunctions element.
    EXPECT_EQ(warnings[0], L"Removed element \"appId:ApplicationId\" from FunctionsDocument");
    EXPECT_EQ(warnings[1], L"Replaced element \"StandardFunctions\" with \"Functions\" from FunctionsDocument");
}

// Each of the 44 classification values goes; any other value stays.
TEST_F(TagFilterTest, ClassificationValues)
{
    const auto& values = dtmtest::DocumentedTables().classifications;
    // Guards the loop below, which would pass without checking anything if the list came out
    // empty.
    ASSERT_EQ(values.size(), 44u);
    // Puts the value into a minimal information document and counts the classificationId
    // attributes left after filtering: 0 when it was removed, 1 when it stayed. The FDTVersion
    // element is included because a step fails without it.
    auto classificationAfter = [&](const std::wstring& value) {
        std::wstring doc = std::wstring(INFORMATION_ROOT L"><FDTVersion/><DtmDeviceTypes><fdt:DtmDeviceType classificationId='") + value +
                           L"'/></DtmDeviceTypes></FDT>";
        return Load(Run(Doc::Information, doc.c_str()))->selectNodes(L"//@classificationId")->Getlength();
    };
    for (const std::wstring& value : values)
        EXPECT_EQ(classificationAfter(value), 0) << _bstr_t(value.c_str()).utf8();
    // The comparison is exact: a capital letter or a trailing space is enough to make a value one
    // that stays.
    for (const wchar_t* other : {L"sensor", L"Drive", L"", L"drive "})
        EXPECT_EQ(classificationAfter(other), 1) << _bstr_t(other).utf8();
}

// A missing element that a step uses without asking fails only that step.
TEST_F(TagFilterTest, MissingVersionElementFailsOnlyItsStep)
{
    // The document has no FDTVersion element. The removal of DtmSchemaPaths and of dtmDevTypeID
    // must still take effect, which shows that the failure is caught within a step and does not
    // end the whole filter run.
    _bstr_t out = Run(Doc::Information, INFORMATION_ROOT L"><DtmSchemaPaths/><DtmDeviceTypes><fdt:DtmDeviceType dtmDevTypeID='a'/>"
                                                        L"</DtmDeviceTypes></FDT>");
    IXMLDOMDocument2Ptr doc = Load(out);
    EXPECT_EQ(doc->selectNodes(L"//DtmSchemaPaths")->Getlength(), 0);
    EXPECT_EQ(doc->selectNodes(L"//@dtmDevTypeID")->Getlength(), 0);
    auto errors = log.AtLevel(1);
    // The missing element leads to two errors in the log, of which only the text of the first is
    // pinned down here.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].message, L"Invalid function argument"); // 551
}

TEST_F(TagFilterTest, TextThatDoesNotLoadStaysAsItCame)
{
    for (Doc doc : {Doc::Parameter, Doc::Information, Doc::Functions}) {
        // The same log serves the three kinds of document, so it is emptied to count one error for
        // each.
        log.Clear();
        // The end tag does not match the open element, so the parser rejects the text. The filter
        // must then hand back the original and not an empty or half-written document.
        const wchar_t* broken = L"<FDT><unclosed></FDT>";
        EXPECT_EQ(Run(doc, broken), _bstr_t(broken));
        EXPECT_EQ(log.AtLevel(1).size(), 1u);
    }
}

TEST(TagFilter121, LeavesEveryDocumentByteForByte)
{
    dtmtest::FakeStatus status;
    dtmtest::RecordingLogger log;
    CXMLTagFilter_1_2_1 filter(&status);
    // Contains an attribute and an element that the 1.2 filter removes from parameter documents,
    // and two spaces that loading and saving the text could drop. An unchanged result therefore
    // shows that nothing was filtered or reformatted.
    const _bstr_t original(PARAMETER_ROOT L" fdt:modifiedInDevice='1'>  <fdt:ChannelInformation/></FDT>");
    // Each method gets its own copy, so a change made by one cannot hide behind another. The same
    // parameter document goes through the three methods, as its kind does not matter when nothing
    // is to be changed.
    _bstr_t p = original, i = original, f = original;
    filter.FilterParameterDocument(p);
    filter.FilterInformationDocument(i);
    filter.FilterFunctionsDocument(f);
    EXPECT_EQ(p.str(), original.str());
    EXPECT_EQ(i.str(), original.str());
    EXPECT_EQ(f.str(), original.str());
    // An empty log confirms that no step ran and reported anything, not even a removal that found
    // nothing.
    EXPECT_TRUE(log.Entries().empty());
}
