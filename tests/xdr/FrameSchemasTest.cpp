// The frame's schema folder (as the build installs it beside the programs)
// against the documents that the DTMs and the frame exchange: every schema
// loads, every document of the system validates, and documents with a wrong
// element, a missing required attribute or a wrong value are refused with a
// reason that names them.
#include "tests/xdr/xdrtestutil.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <set>

using namespace xdrtest;
namespace fs = std::filesystem;

namespace {

// The schema folder is looked up at run time: with ZELDTM_BIN set to /out/bin it is
// /out/bin/schemas, and without the variable it is schemas below the current working directory.
// The fixture calls this repeatedly during its setup, so the variable must not change while the
// suite loads.
fs::path SchemaFolder()
{
    const char* bin = std::getenv("ZELDTM_BIN");
    return fs::path(bin ? bin : ".") / "schemas";
}

// Unlike the schema folder, this path is compiled in: the build has to define ZEL_XDR_TEST_DATA as
// a string literal, or the file does not compile.
fs::path DataFolder() { return fs::path(ZEL_XDR_TEST_DATA); }

// Test documents are handled as wide text, since the mutation table searches and replaces in them
// with wide literals before they are loaded.
std::wstring ReadData(const std::string& file) { return Wide(ReadFile((DataFolder() / file).string())); }

// Compares the last extension without regard to case: A.XML counts, while a.xml.bak does not,
// because its extension is .bak.
bool EndsWithXml(const fs::path& p)
{
    std::string ext = p.extension().string();
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".xml";
}

// The folder loaded as the DTMs load it: every .xml file of the folder and
// its subfolders under "x-schema:" and its file name.
class FrameSchemas : public ::testing::Test {
protected:
    // GoogleTest runs this once before the first test of the suite, so the folder is read a single
    // time and the tests share one collection. They must therefore leave the collection as they
    // find it; a test that adds or removes a schema would change the result of the tests after it.
    static void SetUpTestSuite()
    {
        // The smart pointer itself lives on the heap so that TearDownTestSuite decides when the
        // collection is released. As a plain static object it would be released only while the
        // program exits.
        cache_ = new IXMLDOMSchemaCollectionPtr(NewCache());
        // The iterator throws if the folder does not exist, so a wrong ZELDTM_BIN stops the setup
        // here instead of leaving an empty cache behind. SchemaFolder has to be the same path here
        // and in lexically_relative below, or the relative name would come out wrong.
        for (const auto& entry : fs::recursive_directory_iterator(SchemaFolder())) {
            if (!entry.is_regular_file() || !EndsWithXml(entry.path()))
                continue;
            // Added by path as the DTMs add them: the folder joined with a
            // backslash and the name relative to it.
            std::string relative = entry.path().lexically_relative(SchemaFolder()).string();
            // Where the platform separates with a slash, sub/A.xml becomes sub\A.xml and the path
            // given to the cache ends in schemas\sub\A.xml. The namespace below takes the file
            // name alone, so the subfolder is no part of it and file names need to be unique
            // across subfolders.
            std::replace(relative.begin(), relative.end(), '/', '\\');
            std::wstring path = Wide(SchemaFolder().string() + "\\" + relative);
            try {
                (*cache_)->add(Wide("x-schema:" + entry.path().filename().string()).c_str(), path.c_str());
            } catch (const _com_error& e) {
                // A schema that is refused is recorded as a failure and the loop goes on, so one
                // run reports all schemas that do not load and not just the first.
                ADD_FAILURE() << entry.path() << ": " << Utf8(e.Description());
            }
        }
    }
    // Runs after the last test of the suite. Deleting the smart pointer releases its reference to
    // the collection, and the null makes a later delete harmless.
    static void TearDownTestSuite()
    {
        delete cache_;
        cache_ = nullptr;
    }
    // Hands out the bare interface pointer without adding a reference. It is usable between
    // SetUpTestSuite and TearDownTestSuite; outside that span cache_ is null and the dereference
    // would fail.
    static IXMLDOMSchemaCollection* Cache() { return *cache_; }

    static IXMLDOMSchemaCollectionPtr* cache_;
};

// Null until SetUpTestSuite fills it; the suite owns the object behind it.
IXMLDOMSchemaCollectionPtr* FrameSchemas::cache_ = nullptr;

TEST_F(FrameSchemas, HoldASchemaForEveryDocumentOfTheSystem)
{
    // The URIs are read back from the collection instead of being derived from the file names, so
    // the test sees what was really registered.
    std::set<std::string> held;
    for (LONG i = 0; i < Cache()->Getlength(); ++i)
        held.insert(Utf8(Cache()->GetnamespaceURI(i)));
    // The list is a minimum: a further schema in the folder does not fail the test, but a listed
    // one that is absent does, and its URI is printed. The comparison is exact, so a file whose
    // name differs in case from the list counts as absent.
    for (const char* uri : {"x-schema:FDTDataTypesSchema.xml", "x-schema:DTMInformationSchema.xml", "x-schema:DTMParameterSchema.xml",
                            "x-schema:DTMFunctionsSchema.xml", "x-schema:DTMFunctionCallSchema.xml", "x-schema:FDTApplicationIdSchema.xml",
                            "x-schema:FDTOperationPhaseSchema.xml", "x-schema:DTMTopologyScanSchema.xml", "x-schema:DTMInitSchema.xml",
                            "x-schema:FDTUserMessageSchema.xml", "x-schema:FDTUserInformationSchema.xml", "x-schema:DTMStateSchema.xml",
                            "x-schema:DTMProtocolsSchema.xml", "x-schema:DTMDeviceListSchema.xml", "x-schema:FDTBasicChannelParameterSchema.xml",
                            "x-schema:FDTFailSafeDataSchema.xml", "x-schema:FDTConnectResponseSchema.xml", "x-schema:FDTModbusCommunicationSchema.xml",
                            "x-schema:FDTModbusAddressSchema.xml", "x-schema:FDTScanRequestSchema.xml", "x-schema:FDTSystemTagListSchema.xml"})
        EXPECT_TRUE(held.count(uri)) << uri;
}

// Documents in the form that FDT 1.2 does not know, as a DTM builds them
// before its FDT 1.2 filter: refused, so that the filter runs.
struct Refused {
    const char* file;
    // Looked for as a substring of the reported reason, so text before or after it does not
    // matter.
    const char* reason;
};

// The table has two readers: ValidateEveryDocumentOfTheSystem skips these files and
// RefuseWhatOnlyLaterFdtVersionsKnow expects them to be refused. A new document that is meant to
// be invalid needs a row here, or the first of these tests fails on it.
const Refused kBeforeTheFilter[] = {
    {"Parameter_CommDtm_Unfiltered.xml", "Attribute 'fdt:modifiedInDevice' is not declared for element 'FDT'."},
    {"Information_SensorDtm_Unfiltered.xml", "Element 'DtmSchemaPaths' is not allowed in element 'DtmInfo'."},
    {"Functions_NewerFeatures_Unfiltered.xml", "Attribute 'defaultFunctionId' is not declared for element 'FDT'."},
};

// Covers whatever lies in the data folder, so a new document is checked without a change to the
// code. The iteration does not descend into subfolders; a document put there would not be looked
// at.
TEST_F(FrameSchemas, ValidateEveryDocumentOfTheSystem)
{
    size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(DataFolder())) {
        std::string name = entry.path().filename().string();
        // The name has to match a table row exactly, including case. The comparison is between a
        // std::string and a C string, so it compares characters and not addresses.
        bool unfiltered = std::any_of(std::begin(kBeforeTheFilter), std::end(kBeforeTheFilter), [&](const Refused& r) { return name == r.file; });
        if (unfiltered || !EndsWithXml(entry.path()))
            continue;
        Outcome o = LoadValidated(Cache(), ReadData(name));
        EXPECT_TRUE(o.loaded) << name << ": " << o.reason;
        ++checked;
    }
    // Without this check an empty folder, or one with no .xml file to check, would let the test
    // pass without having validated a single document.
    EXPECT_GT(checked, 0u) << "no test documents in " << DataFolder();
}

// Guards both sides of the filter: the unfiltered form must fail for the stated reason, and the
// filtered form of the functions document must load against the same schemas.
TEST_F(FrameSchemas, RefuseWhatOnlyLaterFdtVersionsKnow)
{
    for (const auto& r : kBeforeTheFilter) {
        Outcome o = LoadValidated(Cache(), ReadData(r.file));
        EXPECT_FALSE(o.loaded) << r.file;
        // Being refused is not enough: a document that broke for another reason, such as a typing
        // error in the file, would also fail to load. The reason shows that the newer feature was
        // what stopped it.
        EXPECT_NE(o.reason.find(r.reason), std::string::npos) << r.file << ": " << o.reason;
    }
    // The 1.2 form of the functions with a newer standard function: what the filter makes of it.
    EXPECT_TRUE(LoadValidated(Cache(), ReadData("Functions_NewerFeatures_Filtered.xml")).loaded);
}

// A document of the system with one change.
struct Mutation {
    const char* file;
    // Has to occur in the file. The first occurrence is the one that is replaced, so it needs
    // enough context to hit the intended place, as with the date that is followed by the
    // DtmDeviceTypes tag.
    const wchar_t* from;
    // May be empty, which removes the text of from.
    const wchar_t* to;
    const char* reason;
};

// Each change must leave the XML well-formed, or the parser would refuse the document before the
// schema is consulted and the reason would not match. That is why the TopologyScan row replaces
// "/>" by text that also brings the end tag. Values sit just outside their range where there is
// one: 65536 for a start address that may reach 65535, 256 for a slave address, and 0102ABC with
// seven hex digits, which leaves half a byte. Several rows change letter case alone, because
// enumeration values are compared with case.
const Mutation kMutations[] = {
    // wrong elements
    {"Parameter_SensorSerial.xml", L"<BusInformation ", L"<BusInfo/><BusInformation ", "Element 'BusInfo' is not allowed in element 'DtmDevice'."},
    {"Parameter_SensorSerial.xml", L"<UserDefinedBus>", L"<UserDefinedBus><MasterSlaveBus busAddress='1' busMasterConfigurationPart=''/>", "Element 'MasterSlaveBus' is not allowed in element 'UserDefinedBus'."},
    {"Parameter_CommDtm.xml", L"</fdt:ChannelReferences>", L"</fdt:ChannelReferences><fdt:ChannelReferences><fdt:ChannelReference idref='x'/></fdt:ChannelReferences>",
     "Element 'fdt:ChannelReferences' is unexpected at this place in element 'DtmDevice'. Expecting: BusInformation, ExportedVariables."},
    {"Information_CommDtm.xml", L"<fdt:DeviceIcon", L"<fdt:DeviceBitmap", "Element 'fdt:DeviceBitmap' is not allowed in element 'fdt:DtmDeviceType'."},
    {"Information_SensorDtm.xml", L"<FDTVersion major='1' minor='2'/>", L"", "Element 'fdt:VersionInformation' is unexpected at this place in element 'DtmInfo'. Expecting: FDTVersion."},
    {"Functions_SensorDtm.xml", L"<appId:ApplicationId applicationId='fdtOnlineParameterize'/>", L"", "Element 'StandardFunction' is incomplete. Expecting: appId:ApplicationId."},
    {"Modbus_ConnectRequestSerial.xml", L"mb:ModbusSerial", L"mb:ModbusRTU", "Element 'mb:ModbusRTU' is not allowed in element 'ConnectRequest'."},
    {"Modbus_ReadHoldingRegistersRsp.xml", L"<ReadHoldingRegistersRsp", L"<ReadHoldingRegistersResponse", "Element 'ReadHoldingRegistersResponse' is not allowed in element 'FDT'."},
    {"StateTransition_Aborted.xml", L"<PreviousState fdt:dtmStateMachine='goingOnline' />", L"", "Element 'CurrentState' is unexpected at this place in element 'DtmStateTransition'. Expecting: PreviousState."},
    {"UserMessage_YesNo.xml", L"<TextLine fdt:string='Write the new settings to the sensor now?'/>", L"", "Element 'FDTUserMessage' is incomplete. Expecting: TextLine."},
    {"DtmInit_SerialSensor.xml", L"</fdt:DtmDeviceType>", L"</fdt:DtmDeviceType><fdt:DtmDeviceType/>", "Element 'fdt:DtmDeviceType' is unexpected at this place in element 'FDT'."},
    {"TopologyScan_EmptyCommDtm.xml", L"/>", L"><Device/></TopologyScan>", "Element 'TopologyScan' must be empty, but it contains element 'Device'."},
    // missing required attributes
    {"Parameter_Template.xml", L" fdt:storageState='persistent'", L"", "Element 'FDT' is missing the required attribute 'fdt:storageState'."},
    {"Parameter_SensorSerial.xml", L"slaveAddress='247' ", L"", "Element 'mb:ModbusSerial' is missing the required attribute 'slaveAddress'."},
    {"Functions_CommDtm.xml", L" functionId='1'", L"", "Element 'Function' is missing the required attribute 'functionId'."},
    {"FunctionCall_OpenUserInterface.xml", L"func:functionId='12' ", L"", "Element 'FDTFunctionCall' is missing the required attribute 'func:functionId'."},
    {"Modbus_WriteMultipleRegistersReq.xml", L" registerValues='0102ABCD'", L"", "Element 'WriteMultipleRegistersReq' is missing the required attribute 'registerValues'."},
    {"Modbus_ConnectRequestTcp.xml", L" fdt:systemTag='/Zel MB Serial Port/Address/1'", L"", "Element 'ConnectRequest' is missing the required attribute 'fdt:systemTag'."},
    {"Modbus_CommunicationError.xml", L" tag='The radio link is held for another device.'", L"", "Element 'fdt:CommunicationError' is missing the required attribute 'tag'."},
    {"ChannelParameters_Address.xml", L" fdt:id='Address'", L"", "Element 'FDTBasicChannel' is missing the required attribute 'fdt:id'."},
    {"UserInformation_Maintenance.xml", L" userLevel='maintenance'", L"", "Element 'UserInformation' is missing the required attribute 'userLevel'."},
    {"DeviceList.xml", L"<Device fdt:systemTag='/Zel MB Serial Port/Address/2'/>", L"<Device/>", "Element 'Device' is missing the required attribute 'fdt:systemTag'."},
    {"ScanRequest.xml", L" busAddressEnd='32'", L"", "Element 'BusAddressRange' is missing the required attribute 'busAddressEnd'."},
    // wrong enumeration values and types
    {"Parameter_Template.xml", L"fdt:dataSetState='default'", L"fdt:dataSetState='modified'", "Attribute 'fdt:dataSetState' of element 'FDT' has the value 'modified', which is not one of:"},
    {"Functions_SensorDtm.xml", L"fdtOnlineParameterize", L"fdtIdentify", "Attribute 'applicationId' of element 'appId:ApplicationId' has the value 'fdtIdentify'"},
    {"FunctionCall_Runtime.xml", L"'runtime'", L"'Runtime'", "Attribute 'ops:operationPhase' of element 'FDTFunctionCall' has the value 'Runtime'"},
    {"OperationPhase_Engineering.xml", L"'engineering'", L"'planning'", "Attribute 'operationPhase' of element 'FDT' has the value 'planning'"},
    {"UserMessage_YesNo.xml", L"messageDefault='buttonNo'", L"messageDefault=''", "Attribute 'messageDefault' of element 'FDTUserMessage' has the value ''"},
    {"UserMessage_Answer.xml", L"'buttonYes'", L"'yes'", "Attribute 'resultMessage' of element 'FDTUserMessage' has the value 'yes'"},
    {"StateTransition_GoingOnline.xml", L"'goingOnline'", L"'GoingOnline'", "Attribute 'fdt:dtmStateMachine' of element 'CurrentState' has the value 'GoingOnline'"},
    {"Protocols_Channel.xml", L"'supported'", L"'offered'", "Attribute 'communicationType' of element 'fdt:CommunicationTypeEntry' has the value 'offered'"},
    {"Modbus_CommunicationError.xml", L"'dtmSpecific'", L"'dtmspecific'", "Attribute 'communicationError' of element 'fdt:CommunicationError' has the value 'dtmspecific'"},
    {"Modbus_ExceptionRsp.xml", L"'ReadHoldingRegisters'", L"'readHoldingRegisters'", "Attribute 'modbusService' of element 'ModbusExceptionRsp' has the value 'readHoldingRegisters'"},
    {"UserInformation_Maintenance.xml", L"'maintenance'", L"'Maintenance'", "Attribute 'userLevel' of element 'UserInformation' has the value 'Maintenance'"},
    {"Modbus_ReadHoldingRegistersReq.xml", L"startAddress='4095'", L"startAddress='65536'", "which is not an integer from 0 to 65535"},
    {"Modbus_WriteMultipleRegistersReq.xml", L"'0102ABCD'", L"'0102ABC'", "Attribute 'registerValues' of element 'WriteMultipleRegistersReq' has the value '0102ABC'"},
    {"Parameter_SensorSerial.xml", L"slaveAddress='247'", L"slaveAddress='256'", "Attribute 'slaveAddress' of element 'mb:ModbusSerial' has the value '256'"},
    {"Information_CommDtm.xml", L"3e5a1c72-9b4d-4f08-a6e1-0c2b7d9f4a15", L"Modbus", "Attribute 'busCategory' of element 'fdt:BusCategory' has the value 'Modbus', which is not a UUID"},
    {"Information_SensorDtm.xml", L"date='2015-09-24'/><DtmDeviceTypes>", L"date='24.09.2015'/><DtmDeviceTypes>", "Attribute 'date' of element 'fdt:VersionInformation' has the value '24.09.2015'"},
    {"Functions_CommDtm.xml", L"hasGUI='0'", L"hasGUI='false'", "Attribute 'hasGUI' of element 'Function' has the value 'false', which is not 0 or 1."},
    {"ConnectResponse_ParentVersion.xml", L"minor='2'", L"minor='x'", "Attribute 'minor' of element 'dtmInfo:FDTVersion' has the value 'x'"},
    {"FunctionCall_Print.xml", L"x-schema:DTMFunctionCallSchema.xml", L"x-schema:DTMFunctionCall.xml", "The schema 'x-schema:DTMFunctionCall.xml' is not in the schema cache."},
};

TEST_F(FrameSchemas, RefuseDocumentsWithAWrongElementAttributeOrValue)
{
    for (const auto& m : kMutations) {
        std::wstring text = ReadData(m.file);
        size_t at = text.find(m.from);
        // Catches a row that no longer fits its file. Without it the unchanged document would be
        // loaded. As a fatal assertion it ends the loop, so the rows after it are not tried in
        // that run.
        ASSERT_NE(at, std::wstring::npos) << m.file << ": the text to change is not in it";
        // The length counts the characters of from, while the text put in may be longer or
        // shorter. Since text is read anew for each row, changes do not add up.
        text.replace(at, std::wcslen(m.from), m.to);
        Outcome o = LoadValidated(Cache(), text);
        EXPECT_FALSE(o.loaded) << m.file << " changed at " << Utf8(m.from);
        // Ties the refusal to the intended change; the message prints the whole reported reason
        // when the expected part is not in it.
        EXPECT_NE(o.reason.find(m.reason), std::string::npos) << m.file << ": " << o.reason;
    }
}

// Checks values that come from schema defaults, which the validator adds to the document while it
// loads.
TEST_F(FrameSchemas, FillInTheModbusSchemaVersionAndThePort)
{
    // The device DTM reads the schema version of its own connect request
    // after a validated load; its templates do not write it.
    Outcome request = LoadValidated(Cache(), ReadData("Modbus_ConnectRequestSerial.xml"));
    // Fatal, because the next line goes through the root element, which a failed load does not
    // provide.
    ASSERT_TRUE(request.loaded) << request.reason;
    EXPECT_EQ(_bstr_t(request.doc->GetdocumentElement()->getAttribute(L"schemaVersion")), _bstr_t(L"1.0"));

    Outcome tcp = LoadValidated(Cache(), ReadData("Parameter_SensorTcp.xml"));
    ASSERT_TRUE(tcp.loaded) << tcp.reason;
    // An XPath query does not use the prefixes written in the document, so mb has to be bound here
    // first. The URI with # refers to a schema that stands inside the document itself, named
    // inlineSchema.
    tcp.doc->setProperty(L"SelectionNamespaces", L"xmlns:mb='x-schema:#inlineSchema'");
    IXMLDOMNodePtr port = tcp.doc->selectSingleNode(L"//mb:ModbusTCP/@tcpPort");
    // selectSingleNode gives a null pointer when nothing matches, so a port that was not filled in
    // must stop the test before Gettext is called on it.
    ASSERT_TRUE(port);
    EXPECT_EQ(Utf8(port->Gettext()), "502");
}

} // namespace
