// What fdtframe's bus commands are built from, without a DTM: the Modbus
// documents of the frame's channel client, the bus address in a sensor's
// parameter document, the page table, and the --port choice.
#include "frame/BusCommands.h"
#include "frame/CommandLine.h"
#include "frame/DeviceParameters.h"
#include "frame/FrameError.h"
#include "frame/ModbusDocuments.h"
#include "frame/PageTable.h"
#include "frame/PortChoice.h"

#include "platform/base/process.h"
#include "platform/base/text.h"
#include "platform/msxml/msxml.h"
#include "platform/serial/portmap.h"
#include "platform/serial/pseudoterminal.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

std::wstring Select(const std::wstring& xml, const wchar_t* selection)
{
    IXMLDOMDocument2Ptr doc;
    doc.CreateInstance(__uuidof(DOMDocument30));
    EXPECT_EQ(doc->loadXML(_bstr_t(xml)), VARIANT_TRUE) << platform::ToUtf8(xml);
    doc->setProperty(L"SelectionNamespaces",
                     _variant_t(L"xmlns:m='x-schema:FDTModbusCommunicationSchema.xml' xmlns:mb='x-schema:FDTModbusAddressSchema.xml' "
                                L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"));
    IXMLDOMNodePtr node = doc->selectSingleNode(selection);
    return node ? node->Gettext().str() : L"(none)";
}

TEST(ChannelClientDocuments, RequestsCarryProtocolAddressesAndResponsesSayWhatFailed)
{
    std::wstring connect = frame::ModbusDocuments::ConnectRequest(L"a<b", 247);
    EXPECT_EQ(Select(connect, L"/m:FDT/m:ConnectRequest/@fdt:systemTag"), L"a<b");
    EXPECT_EQ(Select(connect, L"/m:FDT/m:ConnectRequest/mb:ModbusSerial/@slaveAddress"), L"247");
    std::wstring read = frame::ModbusDocuments::ReadRequest(L"ref", 65535, 125);
    EXPECT_EQ(Select(read, L"/m:FDT/m:ReadHoldingRegistersReq/@startAddress"), L"65535");
    EXPECT_EQ(Select(read, L"/m:FDT/m:ReadHoldingRegistersReq/@quantity"), L"125");
    std::wstring write = frame::ModbusDocuments::WriteRequest(L"ref", 4101, {0xBEEF, 0x0003});
    EXPECT_EQ(Select(write, L"/m:FDT/m:WriteMultipleRegistersReq/@outputAddress"), L"4101");
    EXPECT_EQ(Select(write, L"/m:FDT/m:WriteMultipleRegistersReq/@registerValues"), L"BEEF0003");
    EXPECT_EQ(Select(frame::ModbusDocuments::DisconnectRequest(L"ref"), L"/m:FDT/m:DisconnectRequest/@communicationReference"), L"ref");

    struct Case {
        const wchar_t* response;
        const wchar_t* service;
        const wchar_t* values;
        const wchar_t* failure;
    };
    const Case cases[] = {
        {L"<FDT xmlns='x-schema:FDTModbusCommunicationSchema.xml'><ReadHoldingRegistersRsp communicationReference='r' registerValues='0102abcd'/></FDT>",
         L"ReadHoldingRegistersRsp", L"0102abcd", L""},
        // Whatever the default namespace of the error document.
        {L"<FDT xmlns='x-schema:FdtModbusCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationError "
         L"communicationError='dtmSpecific' tag='' errorCode='13' descriptor='no reply'/></FDT>",
         L"CommunicationError", L"", L"no reply (E13)"},
        // The communication DTM's reason without its own "failed", and an
        // exception answer without the registers it counts from 0.
        {L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationError communicationError='dtmSpecific' errorCode='13' "
         L"descriptor='Reading registers failed: no answer from the device'/></FDT>",
         L"CommunicationError", L"", L"no answer from the device (E13)"},
        {L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationError communicationError='dtmSpecific' errorCode='22' "
         L"descriptor='Modbus exception: illegal data address 0/2'/></FDT>",
         L"CommunicationError", L"", L"Modbus exception: illegal data address (E22)"},
        {L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationError communicationError='dtmSpecific' errorCode='21' "
         L"descriptor='Modbus exception: illegal function 3 - 4095/2'/></FDT>",
         L"CommunicationError", L"", L"Modbus exception: illegal function (E21)"},
        {L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationError communicationError='dtmSpecific' errorCode='29' "
         L"descriptor='Writing registers failed: the answer broke off; bytes received/expected 5/8'/></FDT>",
         L"CommunicationError", L"", L"the answer broke off; bytes received/expected 5/8 (E29)"},
        {L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationError communicationError='noConnection' tag='offline'/></FDT>",
         L"CommunicationError", L"", L"communication error \"noConnection\": offline"},
        {L"<FDT xmlns='x-schema:FDTModbusCommunicationSchema.xml'><ModbusExceptionRsp modbusService='ReadHoldingRegisters' modbusExceptionCode='2'/></FDT>",
         L"ModbusExceptionRsp", L"", L"Modbus exception 2 (ReadHoldingRegisters)"},
    };
    for (const auto& c : cases) {
        frame::ModbusDocuments::Response r = frame::ModbusDocuments::Read(c.response);
        EXPECT_EQ(r.service, c.service);
        EXPECT_EQ(r.registerValues, c.values);
        EXPECT_EQ(r.failure, c.failure);
    }
    EXPECT_EQ(frame::ModbusDocuments::FromHex(L"0102abcd"), (std::vector<std::uint16_t>{0x0102, 0xABCD}));
    for (const wchar_t* bad : {L"<FDT", L"<FDT/>"})
        EXPECT_THROW(frame::ModbusDocuments::Read(bad), frame::FrameError) << platform::ToUtf8(bad);
    for (const wchar_t* bad : {L"010", L"01G2", L"0102ab"})
        EXPECT_THROW(frame::ModbusDocuments::FromHex(bad), frame::FrameError) << platform::ToUtf8(bad);
}

// Why no sensor is there: the fault that happened, never a status that
// says all is well (the status line of a read that passed after it).
TEST(NoSensor, NamesTheFaultThatHappened)
{
    const std::wstring where = L"address 1 on COM5";
    const std::wstring exception = L"Modbus exception: device failure 1359/8 (E24)";
    const struct {
        const wchar_t* status;
        const wchar_t* linkSays;
        std::wstring fault;
        const wchar_t* line;
    } cases[] = {
        {L"Communication OK", L"", exception, L"the sensor at address 1 on COM5 cannot be read: Modbus exception: device failure (E24)"},
        {L"No answer from the device (E13)", L"", exception, L"no sensor answers at address 1 on COM5: No answer from the device (E13)"},
        {L"Communication OK", L"", L"", L"no sensor answers at address 1 on COM5"},
        {L"", L"COM5 says \"Another device holds the Bluetooth link\"", exception,
         L"the sensor at address 1 on COM5 cannot be reached: COM5 says \"Another device holds the Bluetooth link\""},
        // A sensor slower than the read time-out: how to give it more time.
        {L"", L"COM5 says \"Reading registers failed: the answer came only after the time-out (the device answers too slowly); it was not taken\"", L"",
         L"the sensor at address 1 on COM5 cannot be reached: COM5 says \"Reading registers failed: the answer came only after the time-out (the "
         L"device answers too slowly); it was not taken\": the sensor answers too slowly for the read time-out; give it more time with --read-timeout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.status));
        EXPECT_EQ(frame::BusCommands::NoSensor(where, c.status, c.linkSays, c.fault), c.line);
    }
}

TEST(DeviceParameters, ReadsAndChangesTheSlaveAddressOfTheBusInformation)
{
    // As a device DTM writes its parameters: the bus information with its
    // inline schema, in the parameter document's namespace.
    const std::wstring parameters =
        L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
        L"<DtmDevice fdt:tag='Tank 1 Inlet'><BusInformation xmlns='x-schema:DTMParameterSchema.xml' ><UserDefinedBus>"
        L"<Schema name='inlineSchema' xmlns='urn:schemas-microsoft-com:xml-data'><ElementType name='ModbusSerial'/></Schema>"
        L"<mb:ModbusSerial slaveAddress='1' xmlns:mb='x-schema:#inlineSchema' /></UserDefinedBus></BusInformation></DtmDevice></FDT>";
    EXPECT_EQ(frame::DeviceParameters::BusAddress(parameters), 1u);
    EXPECT_EQ(frame::DeviceParameters::Caption(parameters), L"Tank 1 Inlet");
    std::wstring changed = frame::DeviceParameters::WithBusAddress(parameters, 247);
    EXPECT_EQ(frame::DeviceParameters::BusAddress(changed), 247u);
    EXPECT_EQ(frame::DeviceParameters::Caption(changed), L"Tank 1 Inlet");

    const std::wstring noBus = L"<FDT xmlns='x-schema:DTMParameterSchema.xml'><DtmDevice/></FDT>";
    EXPECT_THROW(frame::DeviceParameters::BusAddress(noBus), frame::FrameError);
    EXPECT_THROW(frame::DeviceParameters::WithBusAddress(noBus, 2), frame::FrameError);
    EXPECT_EQ(frame::DeviceParameters::Caption(noBus), L"");
}

TEST(PageTable, ShowsTheFieldsOfThePageInLayoutOrderWithTheirValuesAndUnits)
{
    const std::wstring layout =
        L"<UILayoutDescription><ApplicationArea><GenericView layoutManager='SingleColumnLayout' viewId='1010'>"
        L"<FdtCaptionControl controlId='1110' label='Channel: O2'/>"
        L"<FdtComboBoxControl controlId='1111' label='O2 unit' tag='channel1Unit' showInstanceDatasetIcon='0'><ChoiceCollection>"
        L"<Choice caption='%' tag='2'/><Choice caption='%Sat' tag='32768'/></ChoiceCollection></FdtComboBoxControl>"
        L"<FdtTextControl controlId='1112' label='O2 value' tag='channel1Value' showInstanceDatasetIcon='0'/>"
        L"<FdtTextControl controlId='1113' label='Status' tag='channel1Status' showInstanceDatasetIcon='0'/>"
        L"</GenericView></ApplicationArea></UILayoutDescription>";
    const std::wstring viewData =
        L"<ViewData><ControlData tag='channel1Unit' value='32768' enabled='1' modified='0'/>"
        L"<ControlData tag='channel1Value' value='20.95' unit='%Sat' enabled='0' modified='0'/>"
        L"<ControlData tag='channel1Value' value='99' enabled='0' modified='0'/>"
        L"<ControlData tag='channel1Status' value='OK' enabled='0' modified='1'/>"
        // A field the layout does not have is left out.
        L"<ControlData tag='extra' value='7' unit='mV' enabled='0' modified='0'/></ViewData>";
    auto rows = frame::PageTable::Rows(layout, viewData);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].raw, L"32768");
    EXPECT_EQ(rows[1].choices.size(), 2u);
    EXPECT_EQ(frame::PageTable::Lines(rows), (std::vector<std::wstring>{
                                                 L"Channel: O2",
                                                 L"  O2 unit   %Sat",
                                                 L"  O2 value  20.95 %Sat",
                                                 L"  Status    OK  (changed, not applied)",
                                             }));
    EXPECT_EQ(frame::PageTable::ViewId(layout), 1010);
    // Without a layout the view data alone, labelled by tags.
    EXPECT_EQ(frame::PageTable::Lines(frame::PageTable::Rows(L"", L"<ViewData><ControlData tag='ComPort' value='COM5'/></ViewData>")),
              (std::vector<std::wstring>{L"  ComPort  COM5"}));
    // A value with a tab, a line feed and a carriage return (one a person
    // typed) stays on its line, each shown replaced; so does a caption.
    EXPECT_EQ(frame::PageTable::Lines(frame::PageTable::Rows(
                  L"<UILayoutDescription><ApplicationArea><GenericView viewId='1'><FdtCaptionControl controlId='1' label='Point&#10;7'/>"
                  L"<FdtTextControl controlId='2' label='Name' tag='point'/></GenericView></ApplicationArea></UILayoutDescription>",
                  L"<ViewData><ControlData tag='point' value='Tank&#9;1&#10;2&#13;'/></ViewData>")),
              (std::vector<std::wstring>{L"Point\uFFFD7", L"  Name  Tank\uFFFD1\uFFFD2\uFFFD"}));
    EXPECT_THROW(frame::PageTable::Rows(L"<UILayoutDescription>", viewData), frame::FrameError);
    // The status line too (a path a person typed in it).
    frame::PageSession::Page page;
    page.status = L"C:\\Trace\tA\n";
    EXPECT_EQ(frame::BusCommands::PageLines(L"", page), (std::vector<std::wstring>{L"  status: C:\\Trace\uFFFDA\uFFFD"}));
}

TEST(PageTable, NeverShowsTheValueOfAPasswordField)
{
    const std::wstring layout = L"<UILayoutDescription><ApplicationArea><GenericView viewId='6100'>"
                                L"<FdtTextControl controlId='6112' label='Password' tag='syOpPas' isPassword='1'/>"
                                L"<FdtTextControl controlId='6113' label='Empty' tag='empty' isPassword='1'/>"
                                L"<FdtTextControl controlId='6114' label='Name' tag='name' isPassword='0'/>"
                                L"</GenericView></ApplicationArea></UILayoutDescription>";
    const auto rows = frame::PageTable::Rows(layout, L"<ViewData><ControlData tag='syOpPas' value='4711'/><ControlData tag='empty' value=''/>"
                                                     L"<ControlData tag='name' value='4711'/></ViewData>");
    EXPECT_EQ(frame::PageTable::Lines(rows), (std::vector<std::wstring>{L"  Password  ****", L"  Empty", L"  Name      4711"}));
    EXPECT_TRUE(frame::PageTable::IsPasswordField(layout, L"syOpPas"));
    EXPECT_FALSE(frame::PageTable::IsPasswordField(layout, L"name"));
    EXPECT_FALSE(frame::PageTable::IsPasswordField(layout, L"none"));
}

// A choice field's value: the code, or the text shown for it, exactly or
// without regard to case; one text that is also another choice's code
// names none. Choices in the view data replace the layout's, as the
// control takes them; show --tags lists them below the field.
TEST(PageTable, AChoiceIsNamedByItsCodeOrTheTextShownForIt)
{
    const std::wstring layout =
        L"<UILayoutDescription><ApplicationArea><GenericView layoutManager='SingleColumnLayout' viewId='100'>"
        L"<FdtComboBoxControl controlId='107' label='Stop bits' tag='ComStopBit' showInstanceDatasetIcon='0'><ChoiceCollection>"
        L"<Choice caption='1' tag='0'/><Choice caption='1.5' tag='1'/><Choice caption='2' tag='2'/></ChoiceCollection></FdtComboBoxControl>"
        L"<FdtComboBoxControl controlId='108' label='Unit' tag='unit' showInstanceDatasetIcon='0'><ChoiceCollection>"
        L"<Choice caption='%sat' tag='32768'/><Choice caption='mg/l' tag='8'/><Choice caption='' tag='none'/></ChoiceCollection></FdtComboBoxControl>"
        L"<FdtComboBoxControl controlId='109' label='Level' tag='level' showInstanceDatasetIcon='0'><ChoiceCollection>"
        L"<Choice caption='U' tag='U'/><Choice caption='S' tag='S'/></ChoiceCollection></FdtComboBoxControl>"
        L"<FdtTextControl controlId='110' label='Time-out' tag='timeout' showInstanceDatasetIcon='0'/>"
        L"</GenericView></ApplicationArea></UILayoutDescription>";
    const std::wstring viewData =
        L"<ViewData><ControlData tag='ComStopBit' value='2'/><ControlData tag='unit' value='8' enabled='0'/>"
        L"<ControlData tag='level' value='U'><ChoiceCollection><Choice caption='U' tag='U'/><Choice caption='A' tag='A'/>"
        L"</ChoiceCollection></ControlData><ControlData tag='timeout' value='300' enabled='0'/></ViewData>";
    auto rows = frame::PageTable::Rows(layout, viewData);
    ASSERT_EQ(rows.size(), 4u);
    struct Case {
        std::size_t row;
        const wchar_t* value;
        std::vector<std::wstring> meant;
    };
    const Case cases[] = {
        {0, L"2", {L"2"}},          // code and text of one choice
        {0, L"1.5", {L"1"}},        // the text
        {0, L"0", {L"0"}},          // the code
        {0, L"1", {L"0", L"1"}},    // the text of one, the code of another
        {0, L"3", {}},
        {1, L"mg/l", {L"8"}},
        {1, L"MG/L", {L"8"}},       // without regard to case
        {1, L"%Sat", {L"32768"}},
        {1, L"32768", {L"32768"}},
        {1, L"none", {L"none"}},    // a choice without a text shows its code
        {1, L"mg", {}},
        {2, L"a", {L"A"}},          // the view data's choices
        {2, L"S", {}},              // the layout's, replaced
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame::PageTable::ChoicesMeant(rows[c.row], c.value), c.meant) << platform::ToUtf8(c.value);
    EXPECT_EQ(frame::PageTable::ChoiceList(rows[1].choices), L"32768 (%sat), 8 (mg/l), none");
    // A run of numbers shown as themselves (the bus addresses) by its ends.
    EXPECT_EQ(frame::PageTable::ChoiceList({{L"0", L"select ..."}, {L"1", L"1"}, {L"2", L"2"}, {L"3", L""}, {L"5", L"5"}, {L"6", L"6"}, {L"07", L"07"}}),
              L"0 (select ...), 1 to 3, 5, 6, 07");
    EXPECT_EQ(frame::PageTable::ChoiceList({{L"1", L"O2\n"}, {L"2\t", L""}}), L"1 (O2\uFFFD), 2\uFFFD");

    rows[3].opensAt = L"S";
    EXPECT_EQ(frame::PageTable::TagLines(rows), (std::vector<std::wstring>{
                                                    L"  ComStopBit  Stop bits  2",
                                                    L"              choices: 0 (1), 1 (1.5), 2",
                                                    L"  unit        Unit       mg/l  (read-only)",
                                                    L"              choices: 32768 (%sat), 8 (mg/l), none",
                                                    L"  level       Level      U",
                                                    L"              choices: U, A",
                                                    L"  timeout     Time-out   300  (read-only; --login S opens it)",
                                                }));
}

// A value read back compared with the one asked where the page judged
// nothing (it wrote nothing for the field): a choice by its code, any other
// field as written. No digits a page prints say how far it rounded: a
// tolerance taken from them says success for a value the device does not
// hold, and a number another spelling of what it holds cannot be told from
// a text of digits.
TEST(PageTable, AFieldTheDeviceJudgedNotHoldsTheValueAsWritten)
{
    const auto text = [](const wchar_t* raw) {
        frame::PageTable::Row row;
        row.tag = L"field";
        row.raw = row.value = raw;
        return row;
    };
    frame::PageTable::Row choice = text(L"2");
    choice.choices = {{L"0", L"Off"}, {L"2", L"Even"}, {L"1", L"2"}};
    const struct {
        frame::PageTable::Row held;
        const wchar_t* asked;
        bool holds;
    } cases[] = {
        {text(L"5.5"), L"5.5", true},
        {text(L"lot 7"), L"lot 7", true},
        {text(L"3.6"), L"3.55", false},        // within the half digit shown
        {text(L"0.0001"), L"0.00014", false},
        {text(L"10023456"), L"10023457", false}, // beyond a single's digits
        {text(L"7"), L"007", false},          // a text of digits
        {text(L"1"), L"1.0", false},
        {text(L"100"), L"1e2", false},
        {text(L"lot 7"), L" lot 7 ", false},
        {text(L""), L"x", false},
        {choice, L"2", true},
        {choice, L"even", true},               // by its text
        {choice, L"Off", false},
        {choice, L"1", false},                // a code, though another's text
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame::PageTable::Holds(c.held, c.asked), c.holds) << platform::ToUtf8(c.held.raw) << " / " << platform::ToUtf8(c.asked);
}

TEST(CommandLine, PageCommandsTakePairsLinksAndALoginButNoPassword)
{
    using frame::CommandLine;
    auto line = CommandLine::Parse({"set", "--port", "COM5", "--address", "3", "--page", "5300", "--tag", "a", "--value", "1", "--tag", "b",
                                    "--value", "", "--login", "S", "--password-file", "pw.txt", "--link", "wireless"});
    EXPECT_EQ(line.fields, (std::vector<std::pair<std::wstring, std::wstring>>{{L"a", L"1"}, {L"b", L""}}));
    EXPECT_EQ(line.loginLevel, L"S");
    EXPECT_EQ(line.passwordFile, "pw.txt");
    EXPECT_EQ(line.link, L"wireless");
    EXPECT_FALSE(line.comm);
    // A level in either case.
    EXPECT_EQ(CommandLine::Parse({"show", "--port", "COM5", "--address", "3", "--login", "s", "--password-file", "pw.txt"}).loginLevel, L"S");
    EXPECT_TRUE(CommandLine::Parse({"show", "--port", "COM5", "--comm", "--page", "100"}).comm);
    // The control's pages behind a login, pictured one or all, or live.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"snapshot", "--port", "COM5", "--comm", "--page", "250", "--out", "p.png", "--login", "H", "--password-file", "pw.txt"},
             {"snapshot", "--port", "COM5", "--address", "3", "--every-page", "--out", "pictures", "--login", "H", "--password-file", "pw.txt"},
             {"gui", "--port", "COM5", "--address", "3", "--login", "D", "--password-file", "pw.txt"}}) {
        auto parsed = CommandLine::Parse(args);
        EXPECT_EQ(parsed.passwordFile, "pw.txt") << args[0];
        EXPECT_FALSE(parsed.loginLevel.empty()) << args[0];
        if (parsed.command == "snapshot") {
            EXPECT_EQ(parsed.everyPage, parsed.page == 0) << args[1];
        }
    }
    // A value from a file pairs with its tag as --value does.
    line = CommandLine::Parse({"set", "--port", "COM5", "--address", "3", "--page", "6200", "--tag", "a", "--value-file", "new.txt", "--tag",
                               "b", "--value", "-"});
    EXPECT_EQ(line.fields, (std::vector<std::pair<std::wstring, std::wstring>>{{L"a", L""}, {L"b", L"-"}}));
    EXPECT_EQ(line.fieldFiles, (std::vector<std::string>{"new.txt", ""}));

    const std::vector<std::vector<std::string>> refused = {
        {"set", "--port", "COM5", "--address", "3", "--page", "1", "--tag", "a", "--tag", "b", "--value", "1"},
        {"set", "--port", "COM5", "--address", "3", "--page", "1", "--tag", "a", "--value", "1", "--value", "2"},
        {"set", "--port", "COM5", "--address", "3", "--page", "1", "--tag", "a", "--value", "1", "--tag", "b"},
        {"set", "--port", "COM5", "--address", "3", "--page", "1", "--tag", "a", "--value", "1", "--value-file", "f"},
        {"set", "--port", "COM5", "--address", "3", "--page", "1", "--tag", "a", "--value-file", "f", "--tag", "b"},
        {"show", "--port", "COM5", "--page", "1"},                            // neither address nor comm
        {"show", "--port", "COM5", "--address", "3", "--comm", "--page", "1"}, // both
        {"show", "--port", "COM5", "--address", "3", "--page", "1", "--link", "infrared"},
        {"show", "--port", "COM5", "--address", "3", "--page", "1", "--login", "X"},
        {"show", "--port", "COM5", "--address", "3", "--page", "1", "--password", "secret"}, // never on the command line
        {"show", "--port", "COM5", "--address", "3", "--page", "1", "--password-file", "pw.txt"},
        {"gui", "--port", "COM5", "--address", "3", "--password-file", "pw.txt"},
        {"snapshot", "--port", "COM5", "--address", "3", "--out", "p.png"},                                 // neither page nor every page
        {"snapshot", "--port", "COM5", "--address", "3", "--page", "1", "--every-page", "--out", "p.png"}, // both
    };
    for (const auto& args : refused)
        EXPECT_THROW(CommandLine::Parse(args), frame::FrameError) << args.back();
}

class PortChoice : public zeltest::TempRootTest {
protected:
    void TearDown() override
    {
        for (unsigned n : mapped)
            platform::UnmapComPort(n);
        unsetenv("ZELDTM_COM1");
    }
    std::vector<unsigned> mapped;
};

TEST_F(PortChoice, ADevicePathKeepsItsComNumberForGoodAndTwoDevicesNeverShareOne)
{
    namespace fs = std::filesystem;
    // Pseudo-terminals stand for the devices; the first is what the
    // environment names COM1.
    platform::PseudoTerminal environment, line, otherLine, deepLine;
    for (auto* terminal : {&environment, &line, &otherLine, &deepLine})
        ASSERT_TRUE(terminal->Open());
    const std::string device = (root.Path() / "ttyFake").string();
    fs::create_symlink(line.Path(), device);
    setenv("ZELDTM_COM1", environment.Path().c_str(), 1);

    frame::PortChoice first = frame::PortChoice::Resolve(platform::FromUtf8(device));
    mapped.push_back(first.Number());
    EXPECT_EQ(first.Number(), 2u); // COM1 is the environment's
    EXPECT_TRUE(first.Mapped());
    EXPECT_EQ(first.Name(), L"COM2");
    EXPECT_EQ(platform::ResolveComPort(2), device);
    // The same device again keeps its port.
    frame::PortChoice again = frame::PortChoice::Resolve(platform::FromUtf8(device));
    EXPECT_EQ(again.Number(), 2u);
    EXPECT_FALSE(again.Mapped());
    // A COM port by name, in either form.
    EXPECT_EQ(frame::PortChoice::Resolve(L"com1").Device(), environment.Path());
    EXPECT_EQ(frame::PortChoice::Resolve(L"\\\\.\\COM2").Device(), device);

    // Another process knows nothing of this one's map: the number is kept
    // below the root, for the device path, by its name and by the device.
    platform::UnmapComPort(2);
    EXPECT_EQ(platform::ResolveComPort(2), device);
    const fs::path link = root.Path() / "by-id-link";
    fs::create_symlink(device, link);
    const fs::path environmentLink = root.Path() / "environment-link";
    fs::create_symlink(environment.Path(), environmentLink);
    const fs::path other = root.Path() / "ttyOther";
    fs::create_symlink(otherLine.Path(), other);
    // A path that is long, as a person may give it.
    fs::path deep = root.Path();
    for (int level = 0; level < 5; ++level)
        deep /= std::string(250, static_cast<char>('a' + level));
    fs::create_directories(deep);
    deep /= "ttyDeep";
    fs::create_symlink(deepLine.Path(), deep);
    const struct {
        fs::path given;
        unsigned number;
    } rows[] = {
        {device, 2},
        {link, 2},                                // a link and the device it names are one port
        {line.Path(), 2},
        {root.Path() / "." / "ttyFake", 2},       // the same path written otherwise
        {environmentLink, 1},                     // a device, and the port the environment names for it
        {environment.Path(), 1},
        {other, 3},                               // another device: the next number
        {deep, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.given.string());
        frame::PortChoice port = frame::PortChoice::Resolve(platform::FromUtf8(row.given.string()));
        mapped.push_back(port.Number());
        EXPECT_EQ(port.Number(), row.number);
        EXPECT_EQ(port.Given(), platform::FromUtf8(row.given.string()));
        // As a later process finds it.
        platform::UnmapComPort(port.Number());
        EXPECT_EQ(frame::PortChoice::Resolve(platform::FromUtf8(row.given.string())).Number(), row.number);
    }
    EXPECT_EQ(platform::ResolveComPort(4), deep.string());

    struct Case {
        std::wstring port;
        const char* error;
    };
    const Case cases[] = {
        {L"COM0", "\"COM0\" is no COM port (COM1 to COM256)"},
        {L"COM257", "\"COM257\" is no COM port"},
        {L"COM9", "COM9 names no device"},
        {L"/dev/no-such-tty", "there is no device \"/dev/no-such-tty\""},
        {L"", "there is no device \"\""},
        {L"/dev/null", "\"/dev/null\" is no serial device: it is a character device that is no terminal"},
        {platform::FromUtf8(root.Path().string()), "is no serial device: it is a folder"},
    };
    for (const auto& c : cases) {
        try {
            frame::PortChoice::Resolve(c.port);
            ADD_FAILURE() << c.error;
        } catch (const frame::FrameError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

// The scan a warning advises is the command as it works pasted: the port
// as the person gave it, the kind of link, the folder as one word however
// it is written; a shell gives back each word as it was.
TEST_F(PortChoice, TheScanAdvisedIsTheCommandAShellTakesAsGiven)
{
    platform::PseudoTerminal line;
    ASSERT_TRUE(line.Open());
    setenv("ZELDTM_COM1", "/dev/null", 1);
    const std::string odd = (root.Path() / "it's a $tty").string();
    std::filesystem::create_symlink(line.Path(), odd);
    const frame::PortChoice com = frame::PortChoice::Resolve(L"COM1");
    const frame::PortChoice path = frame::PortChoice::Resolve(platform::FromUtf8(odd));
    mapped.push_back(path.Number());
    EXPECT_EQ(frame::BusCommands::ScanCommand(com, L"wireless", L"/plant/my plant"),
              L"fdtframe scan --port COM1 --link wireless --project '/plant/my plant'");
    const struct {
        const frame::PortChoice& port;
        const char* link;
        std::string folder;
        std::vector<std::string> words; // after "scan"
    } rows[] = {
        {com, "bluetooth", "/p/o'k \"x\" `y` \\z *", {"--port", "COM1", "--link", "bluetooth", "--project", "/p/o'k \"x\" `y` \\z *"}},
        {path, "serial", "/p/plain-folder_1.2", {"--port", odd, "--project", "/p/plain-folder_1.2"}},
        {path, "wireless", "/p/\u00e4 \u00f6", {"--port", odd, "--link", "wireless", "--project", "/p/\u00e4 \u00f6"}},
    };
    for (const auto& row : rows) {
        const std::string command =
            platform::ToUtf8(frame::BusCommands::ScanCommand(row.port, platform::FromUtf8(row.link), platform::FromUtf8(row.folder)));
        SCOPED_TRACE(command);
        ASSERT_EQ(command.rfind("fdtframe scan ", 0), 0u);
        std::string output;
        ASSERT_EQ(platform::RunProcess({"sh", "-c", "printf '%s\\n' " + command.substr(std::strlen("fdtframe scan "))}, 10000, &output), 0) << output;
        std::string expected;
        for (const auto& word : row.words)
            expected += word + "\n";
        EXPECT_EQ(output, expected);
    }
}

} // namespace
