// Every selection the system makes, on small documents in the forms the
// system meets: without namespace, in a default namespace (each document
// without one is run a second time with xmlns='urn:twin' on its root and
// must give the same result), and with prefixes (bound through
// SelectionNamespaces, or only declared by the document).
#include "xmltestutil.h"

#include <vector>

using namespace xmltest;

namespace {

// A table of cases pairs a small document and an expression with the text the selection must give,
// and the later tests probe single rules on documents of their own. Evaluate loads the document
// with the bindings of the case, moves to a context node if one is named, and turns the selected
// nodes, or the error, into one string. Documents start in the XSLPattern language, where
// positions count from 0 and an unbound prefix is compared as it is written. Two tests switch a
// document to XPath, where positions count from 1 and an unbound prefix is an error.
const wchar_t* const kCommon = L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
                               L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml' "
                               L"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml' ";
// Binds dtmPara to the URI that kParameter uses as its default namespace, so dtmPara:DtmDevice
// finds an element written without prefix. The prefixes fdt and mb are left unbound here, and
// expressions using them match the prefix as written in the document.
const wchar_t* const kPara = L"xmlns:dtmPara='x-schema:DTMParameterSchema.xml' ";
// Serves the device list cases, where one expression has to cover three ways of writing the same
// list.
const wchar_t* const kDevList = L"xmlns:devList='x-schema:DTMDeviceListSchema.xml' ";
// Here the document declares the same prefix with the same URI, so matching by URI and matching by
// written prefix agree.
const wchar_t* const kDtmInfo = L"xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' ";
// Without bindings a prefix in an expression is compared with the prefix in the markup. This is
// why the same expression can give different results with kNone and kCommon, as the kForeignFdt
// cases show.
const wchar_t* const kNone = L"";

// A raw string, so the backslashes of the path reach the parser unchanged. The attribute order
// matters: a described element shows its first attribute that is not a namespace declaration, here
// outFile.
const wchar_t* const kConfig =
    LR"(<Configuration outFile='C:\Logs\log.txt' truncate='1' maxSizeInBytes='1000' trace='0' numberOfMaxLogFiles='3'
        logLevel='LOG_LEVEL_INFO' logLevelCommunication='2' logFormat='LOG_FORMAT_XML' logFormatDetails='LOG4NET'/>)";

// The two texts list their locales in opposite order, so a result sorted by code instead of
// document order would show. The locale inside group has a parent without key, which makes ../@key
// come out empty there.
const wchar_t* const kLanguage = LR"(<LanguageFile>
  <languages><language lcid='1031' code='de'/><language lcid='1033' code='en'/></languages>
  <text key='Yes'><locale code='en'>Yes</locale><locale code='de'>Ja</locale></text>
  <text key='No'><locale code='de'>Nein</locale><locale code='en'>No</locale></text>
  <group><locale code='en'>Lost</locale></group>
</LanguageFile>)";

// The root declares a prefix but no default namespace, so this document also runs as a twin. Ids 1
// and 2 sit on Function and 3 on StandardFunction; a test for functionId through * therefore
// reaches across element names.
const wchar_t* const kFunctions = LR"(<FDT xmlns:appId='x-schema:FDTApplicationIdSchema.xml'>
  <Functions>
    <Function functionId='1' printable='1'><Status enabled='1' visible='1' checked='0'/></Function>
    <Function functionId='2' operationPhase='engineering'><Status enabled='0'/>
      <appId:FDTApplicationIds><appId:ApplicationId applicationId='fdtConfiguration'/></appId:FDTApplicationIds></Function>
  </Functions>
  <StandardFunctions moduleId='m'><StandardFunction functionId='3' printableStandardFunction='1'/></StandardFunctions>
</FDT>)";

// Starts with an XML declaration and has a default namespace. The attribute func:functionId is
// found through kCommon, which binds func to the URI declared here.
const wchar_t* const kFunctionCall =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml' "
    L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' xmlns:ops='xschema:FDTOperationPhaseSchema.xml' ><FDTFunctionCall "
    L"func:functionId='0' /></FDT>";

// The device types are numbered like their positions: index 0 gives T0, index 1 gives T1 and index
// 2 gives nothing. FDTVersion is written without prefix but lies in the namespace kCommon binds to
// dtmInfo, so it is found under both names.
const wchar_t* const kDtmInfoDoc = LR"(<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>
  <DtmInfo><fdt:VersionInformation name='Info' version='1.0'/></DtmInfo>
  <DtmDeviceTypes>
    <fdt:DtmDeviceType deviceTypeId='T0'/>
    <fdt:DtmDeviceType deviceTypeId='T1'/>
  </DtmDeviceTypes>
  <FDTVersion major='1'/>
</FDT>)";

// The three bus categories differ so that each filter leaves exactly one: A has the type required,
// B has supported, and C has no CommunicationTypeEntry at all. C also writes its attribute with a
// prefix, so @busCategory gives A and B while @fdt:busCategory gives C. Of the two icons just the
// first has deviceGraphicState, which the not() filter relies on.
const wchar_t* const kDeviceType = LR"(<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>
  <fdt:DtmDeviceType deviceTypeId='T0' manufacturerId='M' subDeviceType='S' dtmDevTypeID='D0' dtmDevTypeIDVersion='1'
      deviceTypeInformation='I' deviceTypeInformationPath='P'>
    <fdt:VersionInformation name='Sensor' version='2.1' vendor='V' date='2024-02-02'/>
    <fdt:SemanticInformation/>
    <fdt:DeviceIcon deviceGraphicState='online'/>
    <fdt:DeviceIcon/>
    <fdt:DeviceBitmap/>
    <fdt:DtmDocuments><fdt:DtmDocument documentClassification='manual'/><fdt:DtmDocument documentLanguageId='1033'/></fdt:DtmDocuments>
    <fdt:BusCategories>
      <fdt:BusCategory busCategory='A'><fdt:CommunicationTypeEntry communicationType='required'/><fdt:PhysicalLayer/></fdt:BusCategory>
      <fdt:BusCategory busCategory='B'><fdt:CommunicationTypeEntry communicationType='supported'/></fdt:BusCategory>
      <fdt:BusCategory fdt:busCategory='C'/>
    </fdt:BusCategories>
    <fdt:DataSetFormats><fdt:Current dataSetID='1'/></fdt:DataSetFormats>
    <fdt:ClassificationIds/>
    <fdt:ChannelInformation/>
  </fdt:DtmDeviceType>
</FDT>)";

// The FDT data types under another prefix, and "fdt" bound to another URI.
const wchar_t* const kOtherPrefix = LR"(<FDT xmlns:d='x-schema:FDTDataTypesSchema.xml'><d:BusCategory busCategory='A'/></FDT>)";
// With kCommon the prefix stands for the FDT data types URI, and nothing here lies in it, so the
// result is empty. With kNone the written prefix is compared, and X is found.
const wchar_t* const kForeignFdt = LR"(<FDT xmlns:fdt='urn:other'><fdt:BusCategory busCategory='X'/></FDT>)";

// slaveAddress occurs twice, as 247 on ModbusSerial and as 3 on SlaveAddress, and the access
// attributes occur on both bus elements with different values. A path that stops at the wrong
// element thus gives a wrong value instead of passing by chance. The prefix mb is declared on the
// very element that uses it, not on the root.
const wchar_t* const kParameter = LR"(<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>
  <DtmDevice fdt:id='ID1' fdt:tag='TAG1' protectedByChannelAssignment='0'>
    <fdt:ChannelReferences/>
    <ExportedVariables/>
    <BusInformation>
      <UserDefinedBus><mb:ModbusSerial slaveAddress='247' xmlns:mb='x-schema:#inlineSchema'/></UserDefinedBus>
      <SlaveAddress slaveAddress='3' fdt:readAccess='r' fdt:writeAccess='w'/>
      <MasterSlaveBus busAddress='5' busMasterConfigurationPart='x' fdt:readAccess='r2' fdt:writeAccess='w2'/>
    </BusInformation>
    <InternalTopology/>
  </DtmDevice>
  <FrameApplication frameApplicationTag='FRAME'/>
</FDT>)";

// The counterpart of kParameter with a TCP address at the same path. Asking for ModbusSerial here
// must give nothing, just as asking for ModbusTCP does in kParameter.
const wchar_t* const kParameterTcp = LR"(<FDT xmlns='x-schema:DTMParameterSchema.xml'><DtmDevice><BusInformation><UserDefinedBus>
  <mb:ModbusTCP tcpAddress='10.0.0.1' tcpPort='502' slaveAddress='1' xmlns:mb='x-schema:#inlineSchema'/>
</UserDefinedBus></BusInformation></DtmDevice></FDT>)";

// tcpAddress is written before tcpPort, and the test of selectSingleNode depends on that order.
// Changing it changes which attribute comes first.
const wchar_t* const kConnectTcp = LR"(<FDT xmlns='x-schema:FDTModbusConnectRequestSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'
    xmlns:mb='x-schema:FdtModbusSchema.xml'>
  <ConnectRequest fdt:systemTag='SYS'><mb:ModbusTCP tcpAddress='10.0.0.1' tcpPort='502' slaveAddress='1'/></ConnectRequest>
</FDT>)";

// Shares its union expression with kConnectTcp: of the two branches just the ModbusSerial one
// matches here and gives 247, while there the ModbusTCP one gives 10.0.0.1. Having no default
// namespace, it also runs as a twin.
const wchar_t* const kConnectSerial = LR"(<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:mb='x-schema:FdtModbusSchema.xml'>
  <ConnectRequest fdt:systemTag='SYS2'><mb:ModbusSerial slaveAddress='247'/></ConnectRequest>
</FDT>)";

// The attribute has a prefix, so @communicationReference must miss it and
// @fftypes:communicationReference must find it.
const wchar_t* const kConnectResponsePrefixed =
    LR"(<FDT xmlns:fftypes='x-schema:FDTFFDataTypesSchema.xml'><ConnectResponse fftypes:communicationReference='abc'/></FDT>)";
// The reverse of the document above: the plain name finds xyz, and the prefixed name finds
// nothing, as no such prefix is in the document.
const wchar_t* const kConnectResponse = LR"(<FDT><ConnectResponse communicationReference='xyz'/></FDT>)";

// The element has a prefix and its attributes have none. So //FDT/CommunicationError finds
// nothing, while //@communicationError still finds the attribute.
const wchar_t* const kCommErrorPrefixed = LR"(<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>
  <fdt:CommunicationError communicationError='timeout' tag='T' errorCode='5' descriptor='Timeout'/></FDT>)";
// The same error without prefix, in a default namespace. Now the plain path matches and
// //fdt:CommunicationError does not.
const wchar_t* const kCommErrorDefault = LR"(<FDT xmlns='x-schema:DTMCommunicationErrorSchema.xml'>
  <CommunicationError communicationError='timeout' errorCode='5' descriptor='Timeout'/></FDT>)";

// The three requests are told apart by element name; asked for the other two names, this one must
// give nothing.
const wchar_t* const kReadRequest =
    LR"(<FDT><ReadHoldingRegistersReq communicationReference='r1' startAddress='10' quantity='2'/></FDT>)";
const wchar_t* const kInputRequest = LR"(<FDT><ReadInputRegistersReq communicationReference='r1' startAddress='11' quantity='3'/></FDT>)";
// Uses outputAddress where the read requests have startAddress, so each name can be selected on
// its own kind of request.
const wchar_t* const kWriteRequest =
    LR"(<FDT><WriteMultipleRegistersReq communicationReference='r2' outputAddress='20' registerValues='0001'/></FDT>)";
// Carries the same modbusService as the exception below, so the element name and not this
// attribute tells a good answer from a refusal.
const wchar_t* const kReadResponse = LR"(<FDT><ReadHoldingRegistersRsp modbusService='4' registerValues='00FF'/></FDT>)";
// The only one of the Modbus documents in which //ModbusExceptionRsp finds something.
const wchar_t* const kException = LR"(<FDT><ModbusExceptionRsp modbusService='4' modbusExceptionCode='2'/></FDT>)";

// FDTVersion has a prefix here, unlike in kDtmInfoDoc, where the default namespace puts it in the
// same URI. The bound name dtmInfo:FDTVersion has to find both spellings.
const wchar_t* const kParentInfo = LR"(<FDT xmlns='x-schema:DTMParentInformationSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml'>
  <dtmInfo:FDTVersion major='1' minor='2' release='0' build='0'/></FDT>)";

// The attributes are present but empty. The expected text is then a name followed by an equals
// sign and nothing else, which differs from the empty string that stands for no match.
const wchar_t* const kStateTransition =
    L"<FDT xmlns='x-schema:DTMStateSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\t<DtmStateTransition>\t\t<PreviousState "
    L"fdt:dtmStateMachine='' />\t\t<CurrentState fdt:dtmStateMachine='' /></DtmStateTransition></FDT>";

// Mixes empty attributes with filled ones on the same element, so an empty title must still be
// found and not be taken for a missing one.
const wchar_t* const kUserMessage =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTUserMessage "
    L"messageType='' messageButtons='buttonsOk' messageDefault='buttonOk' title='' ><TextLine fdt:string=''/></FDTUserMessage></FDT>";

// Here the root is not FDT and carries an attribute of its own, which //@scanMode must reach as
// well as attributes deeper down.
const wchar_t* const kTopologyScan = LR"(<TopologyScan xmlns='x-schema:DTMTopologyScanSchema.xml' scanMode='allAddresses'>
  <BusAddressRange busAddressBegin='1' busAddressEnd='247'/></TopologyScan>)";

// The three lists below are read with one union expression: its first branch uses plain names, its
// second the bound prefix devList. In this document, with no namespace, the first branch alone
// matches.
const wchar_t* const kDeviceListPlain = LR"(<FDT><DeviceList><Device n='a'/><Device n='b'/></DeviceList></FDT>)";
// Its prefix is dl and not devList, so the plain branch fails and the second one matches by URI.
// The result still shows dl, the prefix of the document.
const wchar_t* const kDeviceListPrefixed =
    LR"(<dl:FDT xmlns:dl='x-schema:DTMDeviceListSchema.xml'><dl:DeviceList><dl:Device n='c'/></dl:DeviceList></dl:FDT>)";
// Both branches match here: the plain names as written, and devList through the URI. The expected
// result is d and e once each, so a union must not list a node twice.
const wchar_t* const kDeviceListDefault =
    LR"(<FDT xmlns='x-schema:DTMDeviceListSchema.xml'><DeviceList><Device n='d'/><Device n='e'/></DeviceList></FDT>)";

// A single element with attributes only, so each //@name has to look at the attributes of the root
// itself.
const wchar_t* const kDtmInfoState = LR"(<DTMInfo state='Up' dataSetState='allDataLoaded' tag='T' deviceDescription='D' name='N'
    userLevel='maintenance' isPrivateDialogEnabled='1' modifiedInDevice='0' isCommunicating='0' resultMessage='ok'/>)";

// systemTag appears on two elements, S1 and P1, so the element names in the path decide which one
// is read.
const wchar_t* const kParentList = LR"(<FDT><DtmSystemTag systemTag='S1'/>
  <DtmParentList><DtmPrimaryParentSystemTag systemTag='P1'/></DtmParentList></FDT>)";

const wchar_t* const kLayout = LR"(<UILayoutDescription>
  <NavigationArea hide='0'><Entry label='A' actionId='1'/><Entry label='B'/></NavigationArea>
  <ApplicationArea enableIconTooltip='1'>
    <GenericView viewId='7' label='Page'>
      <FdtComboBoxControl controlId='1' label='Combo' tag='c1' width='100' height='20' autoSize='1' visible='1' enabled='1'
          tooltip='tip' caption='cap' unit='mm' horizontal='1' itemsEachLine='2' stringLength='8' min='0' max='9' step='1'
          resourceId='3' imagePath='p.bmp' isPassword='0' helpContextID='11' groupType='g' type='t' value='v'
          showInstanceDatasetIcon='1' resizableStandardFunction='0' printable='1' printableStandardFunction='0'>
        <ChoiceCollection><Choice caption='One' tag='1'/><Choice caption='Two' tag='2'/></ChoiceCollection>
        <OverwriteSize controlWidth='50' controlHeight='10'/>
        <OverwriteLabelLines labelLines='2'/>
        <Location x='1' y='2' column='0' newRow='1'/>
      </FdtComboBoxControl>
      <FdtEditControl controlId='2' valueType='EUInt16' editFormat='%b'>
        <Validator type='numericRange' min='0' max='10' step='1'/><BitEnumerator/></FdtEditControl>
      <FdtPictureControl controlId='3'><PictureFile/><Hyperlink/></FdtPictureControl>
    </GenericView>
  </ApplicationArea>
  <ListOfControls/><ApplicationView/><StandardFunctions/>
</UILayoutDescription>)";

// The two entries carry different attributes: available, refreshing and the flags are on t1 alone,
// unit, label and visible on t2 alone. A case that reads them fails when its context is the wrong
// entry.
const wchar_t* const kViewData = LR"(<ViewData>
  <ControlData tag='t1' value='1' enabled='1' modified='0' available='1' refreshing='0' inconsistentFlag='0' semanticError='0'/>
  <ControlData tag='t2' value='2' unit='mm' label='L' visible='1'/>
</ViewData>)";

// FilePath stands under FileType and under FirmwareFile with different values, so ./FilePath has
// to stay below its context node. One case repeats that expression with a blank at its end, which
// must not change the result.
const wchar_t* const kSettings = LR"(<Settings>
  <SensorDTM>
    <SettingTypes><SettingType key='a'><SettingItem key='k'/></SettingType></SettingTypes>
    <FileTypes><FileType key='Trace'><FilePath value='C:\x'/></FileType></FileTypes>
    <PartNumber value='123'/>
  </SensorDTM>
  <CommDTM>
    <OperatorLevel key='U'><Password value='p'/></OperatorLevel>
    <FirmwareFile key='fw'><FilePath value='C:\fw'/></FirmwareFile>
    <DtmSchemaPaths path='C:\Schemas'/>
  </CommDTM>
</Settings>)";

// One row of the table. The members are plain pointers to string constants, so a row costs nothing
// to copy and owns nothing.
struct Case {
    const wchar_t* doc;
    // Text for SelectionNamespaces, written as namespace declarations separated by blanks.
    const wchar_t* bindings;
    // If several nodes match, the first in document order is taken: //locale[@code='de'] stops at
    // the one below the key Yes, and so ../@key is expected to give Yes.
    const wchar_t* context; // selection of the context node; null: the document
    const wchar_t* expression;
    // The selected nodes in document order, separated by blanks: an element as its name with the
    // first attribute in brackets, an attribute with a leading @, the document as a slash. An
    // empty string means the expression is valid and selects nothing; an error gives a different
    // text and fails the case.
    const char* expected;
};

// Positions in these expressions count from 0: //Function[1] is the function with id 2, and the
// union in parentheses followed by [1] gives StandardFunctions, the second node of the whole set.
// A new row on a document without default namespace is also run on its twin, so its expected text
// has to hold there too and must not depend on unprefixed names being in no namespace.
const Case kCases[] = {
    // Logger configuration.
    {kConfig, kNone, nullptr, L"//Configuration/@outFile", R"(@outFile=C:\Logs\log.txt)"},
    {kConfig, kNone, nullptr, L"//@truncate", "@truncate=1"},
    {kConfig, kNone, nullptr, L"//@maxSizeInBytes", "@maxSizeInBytes=1000"},
    {kConfig, kNone, nullptr, L"//@trace", "@trace=0"},
    {kConfig, kNone, nullptr, L"//@numberOfMaxLogFiles", "@numberOfMaxLogFiles=3"},
    {kConfig, kNone, nullptr, L"//Configuration/@logLevel", "@logLevel=LOG_LEVEL_INFO"},
    {kConfig, kNone, nullptr, L"//Configuration/@logLevelCommunication", "@logLevelCommunication=2"},
    {kConfig, kNone, nullptr, L"//Configuration/@logFormat", "@logFormat=LOG_FORMAT_XML"},
    {kConfig, kNone, nullptr, L"//Configuration/@logFormatDetails", "@logFormatDetails=LOG4NET"},
    {kConfig, kNone, nullptr, L"//Configuration/@missing", ""},
    {kConfig, kNone, L"/Configuration", L"@logLevel", "@logLevel=LOG_LEVEL_INFO"},
    {kConfig, kNone, L"/Configuration", L".", "Configuration[outFile=C:\\Logs\\log.txt]"},
    {kConfig, kNone, nullptr, L"/", "/"},

    // Language files.
    {kLanguage, kNone, nullptr, L"//languages/language[@lcid='1033']/@code", "@code=en"},
    {kLanguage, kNone, nullptr, L"//languages/language[@lcid='9999']/@code", ""},
    {kLanguage, kNone, nullptr, L"//locale[@code='en']", "locale[code=en] locale[code=en] locale[code=en]"},
    {kLanguage, kNone, L"//locale[@code='de']", L"../@key", "@key=Yes"},
    {kLanguage, kNone, L"//group/locale", L"../@key", ""},
    {kLanguage, kNone, L"//text[@key='No']", L"@* | node()", "@key=No locale[code=de] locale[code=en]"},
    {kLanguage, kNone, L"//languages", L"//@*",
     "@lcid=1031 @code=de @lcid=1033 @code=en @key=Yes @code=en @code=de @key=No @code=de @code=en @code=en"},

    // Functions documents.
    {kFunctions, kCommon, nullptr, L"//Functions", "Functions"},
    {kFunctions, kCommon, nullptr, L"//StandardFunctions", "StandardFunctions[moduleId=m]"},
    {kFunctions, kCommon, nullptr, L"//StandardFunction", "StandardFunction[functionId=3]"},
    {kFunctions, kCommon, nullptr, L"//*[@functionId='2']", "Function[functionId=2]"},
    {kFunctions, kCommon, nullptr, L"//*[@functionId='9']", ""},
    {kFunctions, kCommon, nullptr, L"(//Functions|//StandardFunctions)", "Functions StandardFunctions[moduleId=m]"},
    {kFunctions, kCommon, nullptr, L"(//Functions|//StandardFunctions)[1]", "StandardFunctions[moduleId=m]"},
    {kFunctions, kCommon, nullptr, L"//Function[1]/@functionId", "@functionId=2"},
    {kFunctions, kCommon, L"//*[@functionId='1']", L"Status/@enabled", "@enabled=1"},
    {kFunctions, kCommon, L"//*[@functionId='2']", L"./Status/@enabled", "@enabled=0"},
    {kFunctions, kCommon, L"//*[@functionId='1']", L"./Status/@visible", "@visible=1"},
    {kFunctions, kCommon, L"//*[@functionId='1']", L"Status/@checked", "@checked=0"},
    {kFunctions, kCommon, L"//*[@functionId='1']", L"./@printable", "@printable=1"},
    {kFunctions, kCommon, L"//*[@functionId='3']", L"./@printableStandardFunction", "@printableStandardFunction=1"},
    {kFunctions, kCommon, nullptr, L"//@operationPhase", "@operationPhase=engineering"},
    {kFunctions, kCommon, nullptr, L"//Function/appId:FDTApplicationIds/appId:ApplicationId",
     "appId:ApplicationId[applicationId=fdtConfiguration]"},
    {kFunctions, kNone, nullptr, L"//Function/appId:FDTApplicationIds/appId:ApplicationId",
     "appId:ApplicationId[applicationId=fdtConfiguration]"},
    {kFunctions, kCommon, L"//appId:FDTApplicationIds", L"./appId:ApplicationId", "appId:ApplicationId[applicationId=fdtConfiguration]"},
    {kFunctionCall, kCommon, nullptr, L"//@func:functionId", "@func:functionId=0"},
    {kFunctionCall, kCommon, nullptr, L"//FDTFunctionCall", "FDTFunctionCall[func:functionId=0]"},
    {kFunctionCall, kCommon, nullptr, L"//FDT", "FDT"},

    // DTM information and device types.
    {kDtmInfoDoc, kCommon, nullptr, L"//DtmDeviceTypes/fdt:DtmDeviceType", "fdt:DtmDeviceType[deviceTypeId=T0] fdt:DtmDeviceType[deviceTypeId=T1]"},
    {kDtmInfoDoc, kCommon, nullptr, L"//DtmDeviceTypes/fdt:DtmDeviceType[0]", "fdt:DtmDeviceType[deviceTypeId=T0]"},
    {kDtmInfoDoc, kCommon, nullptr, L"//DtmDeviceTypes/fdt:DtmDeviceType[1]", "fdt:DtmDeviceType[deviceTypeId=T1]"},
    {kDtmInfoDoc, kCommon, nullptr, L"//DtmDeviceTypes/fdt:DtmDeviceType[2]", ""},
    {kDtmInfoDoc, kCommon, nullptr, L"//DtmInfo/fdt:VersionInformation", "fdt:VersionInformation[name=Info]"},
    {kDtmInfoDoc, kCommon, nullptr, L"//FDTVersion", "FDTVersion[major=1]"},
    {kDtmInfoDoc, kCommon, nullptr, L"//dtmInfo:FDTVersion", "FDTVersion[major=1]"}, // bound to the default namespace's URI
    {kDeviceType, kCommon, nullptr, L"//fdt:DtmDeviceType", "fdt:DtmDeviceType[deviceTypeId=T0]"},
    {kDeviceType, kNone, nullptr, L"//fdt:DtmDeviceType", "fdt:DtmDeviceType[deviceTypeId=T0]"},
    {kDeviceType, kCommon, nullptr, L"//FDT/fdt:DtmDeviceType", "fdt:DtmDeviceType[deviceTypeId=T0]"},
    {kDeviceType, kCommon, nullptr, L"//fdt:DtmDeviceType/fdt:VersionInformation/@name", "@name=Sensor"},
    {kDeviceType, kCommon, nullptr, L"//fdt:DtmDeviceType/fdt:BusCategories/fdt:BusCategory",
     "fdt:BusCategory[busCategory=A] fdt:BusCategory[busCategory=B] fdt:BusCategory[fdt:busCategory=C]"},
    {kDeviceType, kNone, nullptr, L"//fdt:BusCategory",
     "fdt:BusCategory[busCategory=A] fdt:BusCategory[busCategory=B] fdt:BusCategory[fdt:busCategory=C]"},
    {kDeviceType, kCommon, nullptr, L"//fdt:BusCategory/@busCategory", "@busCategory=A @busCategory=B"},
    {kDeviceType, kCommon, nullptr, L"//@busCategory", "@busCategory=A @busCategory=B"},
    {kDeviceType, kCommon, nullptr, L"//@fdt:busCategory", "@fdt:busCategory=C"},
    {kDeviceType, kCommon, nullptr, L"//fdt:SemanticInformation", "fdt:SemanticInformation"},
    {kDeviceType, kCommon, nullptr, L"//fdt:ChannelInformation", "fdt:ChannelInformation"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L"fdt:VersionInformation/@name", "@name=Sensor"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L"fdt:VersionInformation/@version", "@version=2.1"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L"fdt:VersionInformation/@vendor", "@vendor=V"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L"fdt:VersionInformation/@date", "@date=2024-02-02"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L"./fdt:VersionInformation", "fdt:VersionInformation[name=Sensor]"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L".//fdt:DeviceIcon[not(@deviceGraphicState)]", "fdt:DeviceIcon"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L".//fdt:DeviceIcon", "fdt:DeviceIcon[deviceGraphicState=online] fdt:DeviceIcon"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L".//fdt:DeviceBitmap", "fdt:DeviceBitmap"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L".//fdt:DtmDocuments", "fdt:DtmDocuments"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L".//fdt:DtmDocument[@documentClassification='manual']",
     "fdt:DtmDocument[documentClassification=manual]"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L".//fdt:DtmDocument[@documentLanguageId]", "fdt:DtmDocument[documentLanguageId=1033]"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L".//fdt:BusCategories", "fdt:BusCategories"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='required']",
     "fdt:BusCategory[busCategory=A]"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='supported']",
     "fdt:BusCategory[busCategory=B]"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L".//fdt:BusCategory[not(fdt:CommunicationTypeEntry)]",
     "fdt:BusCategory[fdt:busCategory=C]"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L".//fdt:BusCategories/fdt:BusCategory/fdt:PhysicalLayer", "fdt:PhysicalLayer"},
    {kDeviceType, kCommon, L"//fdt:BusCategory", L"./fdt:CommunicationTypeEntry", "fdt:CommunicationTypeEntry[communicationType=required]"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L".//fdt:DataSetFormats", "fdt:DataSetFormats"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L".//fdt:Current", "fdt:Current[dataSetID=1]"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L".//fdt:DataSetFormats/fdt:Current", "fdt:Current[dataSetID=1]"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L".//fdt:ClassificationIds", "fdt:ClassificationIds"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L"@deviceTypeId", "@deviceTypeId=T0"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L"@manufacturerId", "@manufacturerId=M"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L"@subDeviceType", "@subDeviceType=S"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L"@dtmDevTypeID", "@dtmDevTypeID=D0"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L"@dtmDevTypeIDVersion", "@dtmDevTypeIDVersion=1"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L"@deviceTypeInformation", "@deviceTypeInformation=I"},
    {kDeviceType, kCommon, L"//fdt:DtmDeviceType", L"@deviceTypeInformationPath", "@deviceTypeInformationPath=P"},
    // A bound prefix matches by namespace URI, whatever prefix the document uses.
    {kOtherPrefix, kCommon, nullptr, L"//fdt:BusCategory", "d:BusCategory[busCategory=A]"},
    {kOtherPrefix, kNone, nullptr, L"//fdt:BusCategory", ""},
    {kForeignFdt, kCommon, nullptr, L"//fdt:BusCategory", ""},
    {kForeignFdt, kNone, nullptr, L"//fdt:BusCategory", "fdt:BusCategory[busCategory=X]"},

    // Parameter documents (the default namespace is also bound as dtmPara).
    {kParameter, kPara, nullptr, L"//FDT", "FDT"},
    {kParameter, kPara, nullptr, L"//DtmDevice", "DtmDevice[fdt:id=ID1]"},
    {kParameter, kPara, nullptr, L"//dtmPara:DtmDevice", "DtmDevice[fdt:id=ID1]"},
    {kParameter, kPara, nullptr, L"/FDT/*/@fdt:id", "@fdt:id=ID1"},
    {kParameter, kCommon, nullptr, L"/FDT/*/@fdt:id", "@fdt:id=ID1"},
    {kParameter, kCommon, nullptr, L"/FDT/*/@fdt:tag", "@fdt:tag=TAG1"},
    {kParameter, kCommon, nullptr, L"/FDT/*/@protectedByChannelAssignment", "@protectedByChannelAssignment=0"},
    {kParameter, kCommon, nullptr, L"//@frameApplicationTag", "@frameApplicationTag=FRAME"},
    {kParameter, kPara, nullptr, L"//FDT/DtmDevice/@fdt:tag", "@fdt:tag=TAG1"},
    {kParameter, kPara, nullptr, L"//DtmDevice/@fdt:tag", "@fdt:tag=TAG1"},
    {kParameter, kPara, nullptr, L"/FDT/DtmDevice/ExportedVariables", "ExportedVariables"},
    {kParameter, kPara, nullptr, L"//DtmDevice/fdt:ChannelReferences", "fdt:ChannelReferences"},
    {kParameter, kPara, nullptr, L"//DtmDevice/BusInformation", "BusInformation"},
    {kParameter, kPara, nullptr, L"//InternalTopology", "InternalTopology"},
    {kParameter, kPara, nullptr, L"//dtmPara:BusInformation", "BusInformation"},
    {kParameter, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:UserDefinedBus", "UserDefinedBus"},
    {kParameter, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:UserDefinedBus/mb:ModbusSerial", "mb:ModbusSerial[slaveAddress=247]"},
    {kParameter, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:UserDefinedBus/mb:ModbusSerial/@slaveAddress", "@slaveAddress=247"},
    {kParameter, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:UserDefinedBus/mb:ModbusTCP", ""},
    {kParameter, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:SlaveAddress", "SlaveAddress[slaveAddress=3]"},
    {kParameter, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:SlaveAddress/@slaveAddress", "@slaveAddress=3"},
    {kParameter, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:SlaveAddress/@fdt:readAccess", "@fdt:readAccess=r"},
    {kParameter, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:SlaveAddress/@fdt:writeAccess", "@fdt:writeAccess=w"},
    {kParameter, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:MasterSlaveBus/@busAddress", "@busAddress=5"},
    {kParameter, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:MasterSlaveBus/@busMasterConfigurationPart",
     "@busMasterConfigurationPart=x"},
    {kParameter, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:MasterSlaveBus/@fdt:readAccess", "@fdt:readAccess=r2"},
    {kParameter, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:MasterSlaveBus/@fdt:writeAccess", "@fdt:writeAccess=w2"},
    {kParameterTcp, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:UserDefinedBus/mb:ModbusTCP", "mb:ModbusTCP[tcpAddress=10.0.0.1]"},
    {kParameterTcp, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:UserDefinedBus/mb:ModbusTCP/@tcpAddress", "@tcpAddress=10.0.0.1"},
    {kParameterTcp, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:UserDefinedBus/mb:ModbusTCP/@tcpPort", "@tcpPort=502"},
    {kParameterTcp, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:UserDefinedBus/mb:ModbusTCP/@slaveAddress", "@slaveAddress=1"},
    {kParameterTcp, kPara, nullptr, L"//dtmPara:BusInformation/dtmPara:UserDefinedBus/mb:ModbusSerial/@slaveAddress", ""},

    // Communication requests and answers (no selection namespaces).
    {kConnectTcp, kNone, nullptr, L"//ConnectRequest/@fdt:systemTag", "@fdt:systemTag=SYS"},
    {kConnectTcp, kNone, nullptr, L"//mb:ModbusTCP/@tcpAddress", "@tcpAddress=10.0.0.1"},
    {kConnectTcp, kNone, nullptr, L"//mb:ModbusTCP/@tcpPort", "@tcpPort=502"},
    {kConnectTcp, kNone, nullptr, L"//mb:ModbusTCP/@slaveAddress", "@slaveAddress=1"},
    {kConnectTcp, kNone, nullptr, L"//mb:ModbusSerial/@slaveAddress|//mb:ModbusTCP/@tcpAddress", "@tcpAddress=10.0.0.1"},
    {kConnectSerial, kNone, nullptr, L"//mb:ModbusSerial/@slaveAddress|//mb:ModbusTCP/@tcpAddress", "@slaveAddress=247"},
    {kConnectSerial, kNone, nullptr, L"//mb:ModbusSerial/@slaveAddress", "@slaveAddress=247"},
    {kConnectResponsePrefixed, kNone, nullptr, L"//@communicationReference", ""},
    {kConnectResponsePrefixed, kNone, nullptr, L"//@fftypes:communicationReference", "@fftypes:communicationReference=abc"},
    {kConnectResponse, kNone, nullptr, L"//@communicationReference", "@communicationReference=xyz"},
    {kConnectResponse, kNone, nullptr, L"//@fftypes:communicationReference", ""},
    {kCommErrorPrefixed, kNone, nullptr, L"//fdt:CommunicationError", "fdt:CommunicationError[communicationError=timeout]"},
    {kCommErrorPrefixed, kNone, nullptr, L"//@communicationError", "@communicationError=timeout"},
    {kCommErrorPrefixed, kNone, nullptr, L"//@tag", "@tag=T"},
    // A name without prefix matches only a name written without prefix.
    {kCommErrorPrefixed, kNone, nullptr, L"//FDT/CommunicationError", ""},
    {kCommErrorDefault, kNone, nullptr, L"//FDT/CommunicationError", "CommunicationError[communicationError=timeout]"},
    {kCommErrorDefault, kNone, nullptr, L"//fdt:CommunicationError", ""},
    {kReadRequest, kNone, nullptr, L"//FDT/ReadHoldingRegistersReq", "ReadHoldingRegistersReq[communicationReference=r1]"},
    {kReadRequest, kNone, nullptr, L"//FDT/ReadInputRegistersReq", ""},
    {kReadRequest, kNone, nullptr, L"//FDT/WriteMultipleRegistersReq", ""},
    {kReadRequest, kNone, nullptr, L"//@startAddress", "@startAddress=10"},
    {kReadRequest, kNone, nullptr, L"//@quantity", "@quantity=2"},
    {kReadRequest, kNone, nullptr, L"//@communicationReference", "@communicationReference=r1"},
    {kInputRequest, kNone, nullptr, L"//FDT/ReadInputRegistersReq", "ReadInputRegistersReq[communicationReference=r1]"},
    {kWriteRequest, kNone, nullptr, L"//FDT/WriteMultipleRegistersReq", "WriteMultipleRegistersReq[communicationReference=r2]"},
    {kWriteRequest, kNone, nullptr, L"//@outputAddress", "@outputAddress=20"},
    {kWriteRequest, kNone, nullptr, L"//@registerValues", "@registerValues=0001"},
    {kReadResponse, kNone, nullptr, L"//@modbusService", "@modbusService=4"},
    {kReadResponse, kNone, nullptr, L"//@registerValues", "@registerValues=00FF"},
    {kReadResponse, kNone, nullptr, L"//ModbusExceptionRsp", ""},
    {kException, kNone, nullptr, L"//ModbusExceptionRsp", "ModbusExceptionRsp[modbusService=4]"},
    {kException, kNone, nullptr, L"//@modbusExceptionCode", "@modbusExceptionCode=2"},
    {kParentInfo, kDtmInfo, nullptr, L"//dtmInfo:FDTVersion", "dtmInfo:FDTVersion[major=1]"},
    {kStateTransition, kNone, nullptr, L"//PreviousState/@fdt:dtmStateMachine", "@fdt:dtmStateMachine="},
    {kStateTransition, kNone, nullptr, L"//CurrentState/@fdt:dtmStateMachine", "@fdt:dtmStateMachine="},
    {kStateTransition, kNone, nullptr, L"//DtmStateTransition", "DtmStateTransition"},
    {kUserMessage, kNone, nullptr, L"//FDTUserMessage/@title", "@title="},
    {kUserMessage, kNone, nullptr, L"//FDTUserMessage/@messageType", "@messageType="},
    {kUserMessage, kNone, nullptr, L"//FDTUserMessage/@messageButtons", "@messageButtons=buttonsOk"},
    {kUserMessage, kNone, nullptr, L"//FDTUserMessage/@messageDefault", "@messageDefault=buttonOk"},
    {kUserMessage, kNone, nullptr, L"//TextLine/@fdt:string", "@fdt:string="},
    {kTopologyScan, kNone, nullptr, L"//@scanMode", "@scanMode=allAddresses"},
    {kTopologyScan, kNone, nullptr, L"//BusAddressRange", "BusAddressRange[busAddressBegin=1]"},
    {kTopologyScan, kNone, L"//BusAddressRange", L"./@busAddressBegin", "@busAddressBegin=1"},
    {kTopologyScan, kNone, L"//BusAddressRange", L"./@busAddressEnd", "@busAddressEnd=247"},
    {kDeviceListPlain, kDevList, nullptr, L"/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device",
     "Device[n=a] Device[n=b]"},
    {kDeviceListPrefixed, kDevList, nullptr, L"/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device", "dl:Device[n=c]"},
    {kDeviceListDefault, kDevList, nullptr, L"/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device",
     "Device[n=d] Device[n=e]"},
    {kDtmInfoState, kNone, nullptr, L"//@state", "@state=Up"},
    {kDtmInfoState, kNone, nullptr, L"//@dataSetState", "@dataSetState=allDataLoaded"},
    {kDtmInfoState, kNone, nullptr, L"//@isCommunicating", "@isCommunicating=0"},
    {kDtmInfoState, kNone, nullptr, L"//@isPrivateDialogEnabled", "@isPrivateDialogEnabled=1"},
    {kDtmInfoState, kNone, nullptr, L"//@userLevel", "@userLevel=maintenance"},
    {kDtmInfoState, kNone, nullptr, L"//@deviceDescription", "@deviceDescription=D"},
    {kDtmInfoState, kNone, nullptr, L"//@name", "@name=N"},
    {kDtmInfoState, kNone, nullptr, L"//@resultMessage", "@resultMessage=ok"},
    {kParentList, kNone, nullptr, L"//DtmSystemTag/@systemTag", "@systemTag=S1"},
    {kParentList, kNone, nullptr, L"//DtmParentList/DtmPrimaryParentSystemTag/@systemTag", "@systemTag=P1"},

    // User-interface layouts and view data.
    {kLayout, kNone, nullptr, L"//UILayoutDescription", "UILayoutDescription"},
    {kLayout, kNone, nullptr, L"//NavigationArea", "NavigationArea[hide=0]"},
    {kLayout, kNone, nullptr, L"//ApplicationArea", "ApplicationArea[enableIconTooltip=1]"},
    {kLayout, kNone, nullptr, L"//NavigationArea/Entry", "Entry[label=A] Entry[label=B]"},
    {kLayout, kNone, nullptr, L"//NavigationArea/@hide", "@hide=0"},
    {kLayout, kNone, nullptr, L"//ListOfControls", "ListOfControls"},
    {kLayout, kNone, nullptr, L"//ApplicationView", "ApplicationView"},
    {kLayout, kNone, nullptr, L"//StandardFunctions", "StandardFunctions"},
    {kLayout, kNone, L"//FdtEditControl", L"//ApplicationArea/@enableIconTooltip", "@enableIconTooltip=1"},
    {kLayout, kNone, L"//NavigationArea", L"./Entry", "Entry[label=A] Entry[label=B]"},
    {kLayout, kNone, L"//NavigationArea/Entry", L"./@label", "@label=A"},
    {kLayout, kNone, L"//NavigationArea/Entry", L"./@actionId", "@actionId=1"},
    {kLayout, kNone, L"//ApplicationArea", L"./GenericView", "GenericView[viewId=7]"},
    {kLayout, kNone, L"//GenericView", L"./@label", "@label=Page"},
    {kLayout, kNone, L"//GenericView", L"./*/@label", "@label=Combo"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./ChoiceCollection", "ChoiceCollection"},
    {kLayout, kNone, L"//FdtComboBoxControl", L".//ChoiceCollection", "ChoiceCollection"},
    {kLayout, kNone, L"//FdtComboBoxControl", L".//Choice", "Choice[caption=One] Choice[caption=Two]"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./OverwriteSize/@controlWidth", "@controlWidth=50"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./OverwriteSize/@controlHeight", "@controlHeight=10"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./OverwriteLabelLines/@labelLines", "@labelLines=2"},
    {kLayout, kNone, L"//FdtComboBoxControl", L".//Location/@x", "@x=1"},
    {kLayout, kNone, L"//FdtComboBoxControl", L".//Location/@y", "@y=2"},
    {kLayout, kNone, L"//FdtComboBoxControl", L".//Location/@column", "@column=0"},
    {kLayout, kNone, L"//FdtComboBoxControl", L".//Location/@newRow", "@newRow=1"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@controlId", "@controlId=1"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@tag", "@tag=c1"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@width", "@width=100"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@height", "@height=20"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@autoSize", "@autoSize=1"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@visible", "@visible=1"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@enabled", "@enabled=1"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@tooltip", "@tooltip=tip"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@caption", "@caption=cap"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@unit", "@unit=mm"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@horizontal", "@horizontal=1"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@itemsEachLine", "@itemsEachLine=2"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@stringLength", "@stringLength=8"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@min", "@min=0"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@max", "@max=9"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@step", "@step=1"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@resourceId", "@resourceId=3"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@imagePath", "@imagePath=p.bmp"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@isPassword", "@isPassword=0"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@helpContextID", "@helpContextID=11"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@groupType", "@groupType=g"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@type", "@type=t"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@value", "@value=v"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@showInstanceDatasetIcon", "@showInstanceDatasetIcon=1"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@resizableStandardFunction", "@resizableStandardFunction=0"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@printable", "@printable=1"},
    {kLayout, kNone, L"//FdtComboBoxControl", L"./@printableStandardFunction", "@printableStandardFunction=0"},
    {kLayout, kNone, L"//FdtEditControl", L"./Validator", "Validator[type=numericRange]"},
    {kLayout, kNone, L"//FdtEditControl", L".//BitEnumerator", "BitEnumerator"},
    {kLayout, kNone, L"//Validator", L"../@valueType", "@valueType=EUInt16"},
    {kLayout, kNone, L"//Validator", L"../@editFormat", "@editFormat=%b"},
    {kLayout, kNone, L"//FdtPictureControl", L"./PictureFile", "PictureFile"},
    {kLayout, kNone, L"//FdtPictureControl", L"./Hyperlink", "Hyperlink"},
    {kViewData, kNone, nullptr, L"//ViewData", "ViewData"},
    {kViewData, kNone, nullptr, L"//ControlData[@tag='t2']", "ControlData[tag=t2]"},
    {kViewData, kNone, nullptr, L"//ControlData[@tag='none']", ""},
    {kViewData, kNone, L"//ControlData", L"./@value", "@value=1"},
    {kViewData, kNone, L"//ControlData", L"./@available", "@available=1"},
    {kViewData, kNone, L"//ControlData", L"./@modified", "@modified=0"},
    {kViewData, kNone, L"//ControlData", L"./@refreshing", "@refreshing=0"},
    {kViewData, kNone, L"//ControlData", L"./@inconsistentFlag", "@inconsistentFlag=0"},
    {kViewData, kNone, L"//ControlData", L"./@semanticError", "@semanticError=0"},
    {kViewData, kNone, L"//ControlData[@tag='t2']", L"./@label", "@label=L"},
    {kViewData, kNone, L"//ControlData[@tag='t2']", L"./@unit", "@unit=mm"},
    {kViewData, kNone, L"//ControlData[@tag='t2']", L"./@visible", "@visible=1"},

    // Settings.
    {kSettings, kNone, nullptr, L"//SensorDTM//SettingType", "SettingType[key=a]"},
    {kSettings, kNone, nullptr, L"//SensorDTM//FileType", "FileType[key=Trace]"},
    {kSettings, kNone, nullptr, L"//CommDTM//OperatorLevel", "OperatorLevel[key=U]"},
    {kSettings, kNone, nullptr, L"//CommDTM//FirmwareFile", "FirmwareFile[key=fw]"},
    {kSettings, kNone, nullptr, L"//OperatorLevel", "OperatorLevel[key=U]"},
    {kSettings, kNone, nullptr, L"//PartNumber", "PartNumber[value=123]"},
    {kSettings, kNone, nullptr, L"//DtmSchemaPaths", R"(DtmSchemaPaths[path=C:\Schemas])"},
    {kSettings, kNone, L"//FileType", L"./FilePath", R"(FilePath[value=C:\x])"},
    {kSettings, kNone, L"//FileType", L"./FilePath ", R"(FilePath[value=C:\x])"},
    {kSettings, kNone, L"//SettingType", L"./SettingItem", "SettingItem[key=k]"},
    {kSettings, kNone, L"//OperatorLevel", L"./Password", "Password[value=p]"},
};

// Turns <r><a/></r> into <r xmlns='urn:twin'><a/></r>; unprefixed elements below the root inherit
// the namespace, while unprefixed attributes stay without one. The text must contain a root
// element and must not already have a default namespace on it, as a second xmlns would make the
// tag malformed.
std::wstring WithDefaultNamespace(const std::wstring& text)
{
    // Inserts xmlns='urn:twin' into the root element's start tag.
    std::size_t i = 0;
    // Passes over markup that can stand before the root, such as an XML declaration or a comment,
    // and stops at the first < that opens an element.
    for (;;) {
        i = text.find(L'<', i);
        wchar_t next = text[i + 1];
        if (next != L'?' && next != L'!')
            break;
        // Steps over the rejected <, or the next search would find the same one again and the loop
        // would not end.
        ++i;
    }
    // The name ends at a blank, a line break, a slash or the closing bracket, which also covers a
    // root like <r/>. In kConfig that is position 14, right behind <Configuration, so the
    // declaration goes in front of the existing attributes.
    std::size_t nameEnd = text.find_first_of(L" \t\r\n/>", i);
    // The inserted text begins with a blank to keep it apart from the name; whatever followed the
    // name comes after it unchanged.
    return text.substr(0, nameEnd) + L" xmlns='urn:twin'" + text.substr(nameEnd);
}

// A plain text search over the whole document, not just the root tag. A declaration of a prefix
// does not count, because xmlns:fdt= has a colon where the search expects the equals sign.
bool HasDefaultNamespace(const std::wstring& text)
{
    return text.find(L"xmlns=") != std::wstring::npos;
}

// Gives every outcome as text. The markup is passed apart from the case so that the twin can be
// run with the bindings, context and expression of the same row. The handler around the whole body
// turns a COM error from loading or selecting into a string, so one failing row does not end the
// loop over the table.
std::string Evaluate(const wchar_t* text, const Case& c)
try {
    IXMLDOMDocument2Ptr doc = Load(text, c.bindings);
    // Without a context expression the selection starts at the document itself, which is a node
    // like the others.
    IXMLDOMNodePtr context = doc;
    if (c.context) {
        context = doc->selectSingleNode(c.context);
        // Kept apart from an empty result, which is a valid expectation: a row whose context no
        // longer matches must fail and not pass as selecting nothing.
        if (!context)
            return "<no context>";
    }
    return DescribeAll(context->selectNodes(c.expression));
} catch (const _com_error& e) {
    // The description from the parser goes into the result, so the failed comparison shows why the
    // expression was refused.
    return "<error: " + e.Description().utf8() + ">";
}

} // namespace

// Runs the table row by row. The comparisons do not stop at a failure, so one run lists all rows
// that are wrong.
TEST(XmlSelection, EveryExpressionOfTheSystemSelectsAsWritten)
{
    for (const Case& c : kCases) {
        // All rows fail on the same source lines, so the expression and its context are added to
        // the message to tell them apart.
        SCOPED_TRACE(_bstr_t(c.expression).utf8() + (c.context ? " at " + _bstr_t(c.context).utf8() : std::string()));
        EXPECT_EQ(Evaluate(c.doc, c), c.expected);
        // A document with a default namespace is skipped, since inserting another xmlns into its
        // root would repeat the attribute.
        if (!HasDefaultNamespace(c.doc)) {
            // Kept in a variable because Evaluate takes a bare pointer into this string.
            std::wstring twin = WithDefaultNamespace(c.doc);
            // The same expected text is used again: a name without prefix matches elements written
            // without prefix, whatever namespace they are in.
            EXPECT_EQ(Evaluate(twin.c_str(), c), c.expected) << "in a default namespace";
        }
    }
}

// Covers both ways of calling selectSingleNode: the wrapper, which returns a smart pointer, and
// the raw form, which returns a result code.
TEST(XmlSelection, SingleNodeIsTheFirstInDocumentOrderOrNone)
{
    IXMLDOMDocument2Ptr doc = Load(kConnectTcp);
    // The expression names tcpPort first, but the document has tcpAddress first. The union must
    // follow the document and not the order of its branches.
    IXMLDOMNodePtr first = doc->selectSingleNode(L"//@tcpPort|//@tcpAddress");
    EXPECT_EQ(Describe(first), "@tcpAddress=10.0.0.1");
    // No match is not an error: the wrapper returns an empty pointer and does not throw.
    EXPECT_FALSE(doc->selectSingleNode(L"//Nothing"));
    IXMLDOMNode* raw = nullptr;
    // The raw call tells no match from success by S_FALSE. That code counts as success for
    // SUCCEEDED, so a caller has to test the pointer or compare with S_OK.
    EXPECT_EQ(doc->selectSingleNode(_bstr_t(L"//Nothing").GetBSTR(), &raw), S_FALSE);
    EXPECT_EQ(raw, nullptr);
}

// Each text must be refused with an exception that carries a reason; an empty result would hide a
// mistyped expression from its caller.
TEST(XmlSelection, InvalidExpressionsRaiseAndNeverCrash)
{
    IXMLDOMDocument2Ptr doc = Load(kLanguage);
    // Besides unfinished texts, such as an open bracket, a missing quote or a dangling and, the
    // list has complete ones that do not select nodes: 1+1, 'text' and count(//locale). It also
    // has an unknown function, an unknown axis and a position that is not a whole number.
    const wchar_t* invalid[] = {
        L"", L"//", L"//locale[", L"//locale]", L"locale/", L"@", L"a::b", L"//locale[@code='en'", L"$and$", L"foo()",
        L"//locale[0.5]", L"1+1", L"'text'", L"//locale[@code=en", L"count(//locale)", L"//locale[@code='x' and]", L"(//a|",
    };
    for (const wchar_t* expression : invalid) {
        SCOPED_TRACE(_bstr_t(expression).utf8());
        try {
            doc->selectNodes(expression);
            // Reached only if the selection returned normally. It records a failure without
            // leaving the loop, so the remaining expressions are still tried.
            ADD_FAILURE() << "no error raised";
        } catch (const _com_error& e) {
            // The same code is expected for each kind of mistake, so the description is what tells
            // them apart and must not be empty.
            EXPECT_EQ(e.Error(), E_FAIL);
            EXPECT_FALSE(e.Description().str().empty());
        }
    }
}

// Follows one document through several property changes; the order matters, because later steps
// rely on the binding of x set near the start.
TEST(XmlSelection, NamespaceBindingsAreParsedAndKept)
{
    IXMLDOMDocument2Ptr doc = Load(kDeviceType);
    // The language of a document on which nobody has set one.
    EXPECT_EQ(_bstr_t(doc->getProperty(L"SelectionLanguage")), _bstr_t(L"XSLPattern"));
    doc->setProperty(L"SelectionNamespaces", L"xmlns:x=\"x-schema:FDTDataTypesSchema.xml\"");
    // The property reads back the text exactly as it was set, with its double quotes, and not a
    // list rebuilt from the parsed bindings.
    EXPECT_EQ(_bstr_t(doc->getProperty(L"SelectionNamespaces")), _bstr_t(L"xmlns:x=\"x-schema:FDTDataTypesSchema.xml\""));
    // The document writes this element with the prefix fdt. It is found through x because both
    // stand for the same URI, and the result keeps the spelling of the document.
    EXPECT_EQ(DescribeAll(doc->selectNodes(L"//x:DeviceBitmap")), "fdt:DeviceBitmap");
    // The text is refused because it lacks the xmlns: in front of the prefix.
    EXPECT_THROW(doc->setProperty(L"SelectionNamespaces", L"fdt='x'"), _com_error);
    EXPECT_THROW(doc->setProperty(L"NoSuchProperty", L"x"), _com_error);
    // The XPath language counts positions from 1 and needs bound prefixes.
    doc->setProperty(L"SelectionLanguage", L"XPath");
    // The first icon has the attribute, the second does not, so this result shows that [1] now
    // means the first. It also shows that x is still bound after the refused setting above, since
    // XPath would otherwise raise an error.
    EXPECT_EQ(DescribeAll(doc->selectNodes(L"//x:DeviceIcon[1]")), "fdt:DeviceIcon[deviceGraphicState=online]");
}

namespace {

// Runs the same expression text again and again while bindings, language and document change.
// Whatever is remembered about a text between calls must not keep the meaning it had under earlier
// settings.
TEST(XmlSelection, AnExpressionMadeOnceFollowsEachDocumentsBindingsAndLanguage)
{
    // Three elements with the same local name x, in urn:a, in urn:b and in no namespace, so the
    // result shows at once which binding was used.
    const wchar_t* const markup = L"<r xmlns:a='urn:a' xmlns:b='urn:b'><a:x/><b:x/><x/></r>";
    IXMLDOMDocument2Ptr doc = Load(markup);
    doc->setProperty(L"SelectionNamespaces", L"xmlns:p='urn:a'");
    EXPECT_EQ(DescribeAll(doc->selectNodes(L"//p:x")), "a:x");
    // Setting the property replaces the earlier bindings: p now means urn:b, and a:x must no
    // longer be found.
    doc->setProperty(L"SelectionNamespaces", L"xmlns:p='urn:b'");
    EXPECT_EQ(DescribeAll(doc->selectNodes(L"//p:x")), "b:x") << "the same text under another binding";
    // Index 0 is the first child under XSLPattern. The same node is asked for again as [1] after
    // the switch to XPath.
    EXPECT_EQ(DescribeAll(doc->selectNodes(L"/r/*[0]")), "a:x");
    doc->setProperty(L"SelectionLanguage", L"XPath");
    // Changing the language leaves the bindings alone, so p still means urn:b.
    EXPECT_EQ(DescribeAll(doc->selectNodes(L"//p:x")), "b:x");
    EXPECT_EQ(DescribeAll(doc->selectNodes(L"/r/*[1]")), "a:x") << "XPath counts from 1";

    // Another document: nothing of the first one's bindings carries over.
    IXMLDOMDocument2Ptr other = Load(markup);
    // This document has no binding for p and does not use that prefix in its markup, so XSLPattern
    // finds nothing but raises no error.
    EXPECT_EQ(DescribeAll(other->selectNodes(L"//p:x")), "") << "p only as written in the document";
    other->setProperty(L"SelectionLanguage", L"XPath");
    // The same text on the same document is an error once the language is XPath, which does not
    // fall back to the written prefix.
    EXPECT_THROW(other->selectNodes(L"//p:x"), _com_error) << "p is bound in no SelectionNamespaces here";
    // The first document is asked once more to show that the failure on the other one changed
    // nothing for it.
    EXPECT_EQ(DescribeAll(doc->selectNodes(L"//p:x")), "b:x");
}

} // namespace

// Checks two ways of evaluating against each other, so no list of expected results has to be kept
// for the expressions. What has to agree is the full result, its order and the first node.
TEST(XmlSelection, PlainPathsSelectWhatTheirGeneralFormSelects)
{
    // "//a/b", "//a/@c" and "//@c" are answered by a walk of the tree; the
    // same expression in parentheses goes the general way. Names with and
    // without prefix, bound (also to the empty URI and to another URI than
    // the document's), unbound, an attribute and an element made with a
    // namespace but no prefix, comments and instructions between them.
    IXMLDOMDocument2Ptr doc = Load(LR"(<r xmlns:a='urn:a' xmlns:b='urn:b' id='r'>
        <x id='x1' k='1' a:k='2' xml:lang='en'><x id='x2' k='3'><y id='y1' k='4'/></x><!-- c --><?p d?></x>
        <a:x id='ax' k='5' b:k='6'><y id='y2'/><a:y id='ay'/></a:x>
        <b:x id='bx'><y id='y3' k='7'/></b:x>
        <y id='y4' a:k='8'/>
      </r>)",
                                   L"xmlns:p='urn:a' xmlns:q='' xmlns:b='urn:other'");
    // The conversion to an element pointer is needed for setAttributeNode, which a plain node does
    // not offer.
    IXMLDOMElementPtr y4 = doc->selectSingleNode(L"//y[@id='y4']");
    // An attribute that has the namespace urn:c but no prefix. Such a node is made through the
    // object model here, because in markup an attribute without prefix is in no namespace.
    IXMLDOMAttributePtr unprefixed = doc->createNode(NODE_ATTRIBUTE, L"k", L"urn:c");
    unprefixed->Puttext(L"9");
    // After this y4 has two attributes with the local name k: a:k with 8 from the markup and the
    // new one with 9.
    y4->setAttributeNode(unprefixed);
    // An element in a namespace of its own but without prefix. As it is made in code, no xmlns
    // declaration in the markup stands behind it.
    IXMLDOMElementPtr made = doc->createNode(NODE_ELEMENT, L"y", L"urn:d");
    made->setAttribute(L"id", L"y5");
    // Becomes the last child of the root, so in document order it comes after all nodes from the
    // markup.
    doc->GetdocumentElement()->appendChild(made);

    // The list mixes one and two step paths, a few longer ones, and attributes with and without an
    // element in front. //none and //@none select nothing, and both ways have to agree on that
    // too.
    const wchar_t* plain[] = {
        L"//x",   L"//x/x",   L"//x/y",   L"//x/x/y", L"//a:x",  L"//a:x/y", L"//a:x/a:y", L"//b:x/y",      L"//p:x/p:y", L"//q:y",
        L"//@k",  L"//@a:k",  L"//@b:k",  L"//@p:k",  L"//x/@k", L"//r/x/@k", L"//a:x/@k", L"//@xml:lang", L"//y/@id",   L"//r/y",
        L"//y",   L"//r",     L"//none",  L"//@none", L"//q:y/@id",
    };
    for (const wchar_t* expression : plain) {
        SCOPED_TRACE(_bstr_t(expression).utf8());
        // The parentheses leave the meaning unchanged: (//x/y) selects the same nodes as //x/y.
        const std::wstring general = L"(" + std::wstring(expression) + L")";
        EXPECT_EQ(DescribeAll(doc->selectNodes(expression)), DescribeAll(doc->selectNodes(general.c_str())));
        // Asked for separately from the list, because a search for one node can stop at its first
        // match and so may take another path than the full selection.
        IXMLDOMNodePtr first = doc->selectSingleNode(expression), generalFirst = doc->selectSingleNode(general.c_str());
        // An empty pointer is turned into an empty string before the comparison, so finding
        // nothing must happen on both sides and Describe is given real nodes only.
        EXPECT_EQ(first ? Describe(first) : "", generalFirst ? Describe(generalFirst) : "");
    }
    // A fixed result next to the comparisons, which would also hold if both ways wrongly gave
    // nothing. Only y1 has a parent written x; y2 and y3 lie below a:x and b:x, whose prefixes
    // keep them out.
    EXPECT_EQ(DescribeAll(doc->selectNodes(L"//x/y")), "y[id=y1]");
}
