// The bus information models: the Modbus element with its inline schema,
// the HART and PROFIBUS elements, comparison, copies and the factory.
#include "ChannelTestSupport.h"

#include "HART/SlaveAddressInfo.h"
#include "Modbus/ModbusBusInfo.h"
#include "Profibus/MasterSlaveBusInfo.h"
#include "UserDefinedBusInfos.h"

#include "tests/documents/RecordingLogger.h"

#include <memory>

using namespace chantest;

namespace {

// The serial write test compares this text character for character, so tabs, blanks and attribute
// order count. The data types set the bounds that the parse table steps over by one: ui1 ends at
// 255 and ui2 at 65535, so slave address 256 and port 65536 are refused. The Schema's name is what
// the mb prefix refers to as x-schema:#inlineSchema.
const std::wstring kInlineSchema =
    L"<Schema name='inlineSchema' xmlns='urn:schemas-microsoft-com:xml-data' xmlns:dt='urn:schemas-microsoft-com:datatypes' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"\t<AttributeType name='slaveAddress' dt:type='ui1' />"
    L"\t<AttributeType name='tcpAddress' dt:type='string' />"
    L"\t<AttributeType name='tcpPort' dt:type='ui2' default='502' />"
    L"\t<ElementType name='ModbusTCP' content='mixed' model='closed'>"
    L"\t\t<attribute type='fdt:nodeId' required='no' />"
    L"\t\t<attribute type='tcpAddress' required='yes' />"
    L"\t\t<attribute type='tcpPort' required='no' />"
    L"\t\t<attribute type='slaveAddress' required='no' />"
    L"\t</ElementType>"
    L"\t<ElementType name='ModbusSerial' content='mixed' model='closed'>"
    L"\t\t<attribute type='fdt:nodeId' required='no' />"
    L"\t\t<attribute type='slaveAddress' required='yes' />"
    L"\t</ElementType>"
    L"</Schema>";

// A parameter document around a BusInformation element.
std::wstring ParameterDocument(const std::wstring& busInformation)
{
    // BusInformation inherits its default namespace from the FDT element, so callers may leave out
    // xmlns. The fdt prefix is bound here too, which lets the HART tests write fdt:readAccess
    // without declaring it.
    return L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmDevice fdt:tag='s'>" +
           busInformation + L"</DtmDevice></FDT>";
}

// The element passed in must use the mb prefix, which is bound here. Passing another mb keeps the
// same element name but moves it to a foreign namespace, which the parse table uses to provoke
// error 526.
std::wstring UserBus(const std::wstring& element, const wchar_t* mb = L"x-schema:#inlineSchema")
{
    return ParameterDocument(std::wstring(L"<BusInformation><UserDefinedBus xmlns:mb='") + mb + L"'>" + element +
                             L"</UserDefinedBus></BusInformation>");
}

// A TCP object read from a document.
std::unique_ptr<CModbusBusInfo> Tcp(const std::wstring& address, const std::wstring& port, BYTE slave = 1)
{
    auto info = std::make_unique<CModbusBusInfo>();
    // The values go into single-quoted attributes unescaped, so a caller must pass markup
    // characters as entities; a bare apostrophe would end the attribute. to_wstring turns the BYTE
    // into decimal digits instead of a character.
    info->ReadFromXML(UserBus(L"<mb:ModbusTCP tcpAddress='" + address + L"' tcpPort='" + port + L"' slaveAddress='" +
                              std::to_wstring(slave) + L"'/>")
                          .c_str());
    return info;
}

TEST(ModbusBusInfo, WritesTheSerialElementWithItsInlineSchema)
{
    CModbusBusInfo info;
    // A new object counts as modified before anything is set, and it writes the serial element
    // with slave address 255.
    EXPECT_TRUE(info.IsDirty());
    EXPECT_EQ(Select(info.WriteToXML().str(), L"//in:ModbusSerial/@slaveAddress"), L"255");
    // Lowered first, so that the flag checked next can only come from SetSlaveAddress.
    info.ResetDirty();
    info.SetSlaveAddress(247);
    EXPECT_TRUE(info.IsDirty());
    const std::wstring expected = L"<BusInformation xmlns='x-schema:DTMParameterSchema.xml' ><UserDefinedBus>" + kInlineSchema +
                                  L"<mb:ModbusSerial slaveAddress='247' xmlns:mb='x-schema:#inlineSchema' /></UserDefinedBus></BusInformation>";
    EXPECT_EQ(info.WriteToXML().str(), expected);

    // Read back from a whole parameter document.
    CModbusBusInfo read;
    // Starting from TCP proves that the serial type comes from the document and is not just the
    // state the object was created with.
    read.SetConnectionType(CModbusBusInfo::ConnectionTcp);
    read.ReadFromXML(ParameterDocument(expected).c_str());
    EXPECT_EQ(read.GetConnectionType(), CModbusBusInfo::ConnectionSerial);
    EXPECT_EQ(read.GetSlaveAddress(), 247);
    // The serial element carries neither port nor address, so these are the defaults.
    EXPECT_EQ(read.GetTcpPort(), 502);
    EXPECT_EQ(read.GetTcpAddress().str(), L"");
    EXPECT_FALSE(read.IsDirty());

    // The element for another document is the same element, on its own.
    IXMLDOMNodePtr node = info.GetClonedNode();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetbaseName().str(), L"BusInformation");
    EXPECT_EQ(node->GetnamespaceURI().str(), L"x-schema:DTMParameterSchema.xml");
    // Without a parent the node hangs in no tree, so a caller can insert it into its own.
    EXPECT_FALSE(node->GetparentNode());
    EXPECT_EQ(Select(node->Getxml().str(), L"//in:ModbusSerial/@slaveAddress"), L"247");
}

// Each row starts from the same modified TCP object (old, 10502, 9). A successful read replaces
// every value and clears the flag; a failed one leaves values and flag as they were.
TEST(ModbusBusInfo, ParsesIntoNewValuesAndKeepsThemOnlyWhenAllIsRead)
{
    struct Case {
        const char* what;
        std::wstring document;
        // Zero means that the read must succeed; any other number is the error expected from it.
        int error;
        // Zero is the TCP connection. The rows with a refused serial element expect it too, as the
        // type must not switch before the whole element is read.
        LONG type;
        const wchar_t* address;
        // An attribute missing from a good document falls back to its default, not to the earlier
        // value: in the first row the port goes from 10502 to 502 and the slave from 9 to 255.
        USHORT port;
        BYTE slave;
    } cases[] = {
        {"TCP without port and slave", UserBus(L"<mb:ModbusTCP tcpAddress='10.1.2.3'/>"), 0, 0, L"10.1.2.3", 502, 255},
        {"TCP with port", UserBus(L"<mb:ModbusTCP tcpAddress='h' tcpPort='10502' slaveAddress='7'/>"), 0, 0, L"h", 10502, 7},
        {"no user-defined bus", ParameterDocument(L"<BusInformation/>"), 0, 0, L"", 502, 255},
        {"slave address 256", UserBus(L"<mb:ModbusSerial slaveAddress='256'/>"), 550, 0, L"old", 10502, 9},
        {"port 65536", UserBus(L"<mb:ModbusTCP tcpAddress='h' tcpPort='65536'/>"), 550, 0, L"old", 10502, 9},
        {"serial without slave address", UserBus(L"<mb:ModbusSerial/>"), 558, 0, L"old", 10502, 9},
        {"neither element", UserBus(L"<mb:ModbusRTU slaveAddress='1'/>"), 526, 0, L"old", 10502, 9},
        {"mb of another namespace", UserBus(L"<mb:ModbusSerial slaveAddress='1'/>", L"x-schema:Other.xml"), 526, 0, L"old", 10502, 9},
        {"not XML", L"<FDT><BusInformation>", 526, 0, L"old", 10502, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CModbusBusInfo> info = Tcp(L"old", L"10502", 9);
        // The slave address is 9 already, so the setter has to raise the flag even for an equal
        // value. Without this call the object would be unmodified, and the failing rows could not
        // show that the flag survives.
        info->SetSlaveAddress(9); // modified again
        std::wstring message;
        EXPECT_EQ(ErrorOf([&] { info->ReadFromXML(c.document.c_str()); }, &message), c.error);
        EXPECT_EQ(info->GetConnectionType(), c.type);
        EXPECT_EQ(info->GetTcpAddress().str(), c.address);
        EXPECT_EQ(info->GetTcpPort(), c.port);
        EXPECT_EQ(info->GetSlaveAddress(), c.slave);
        EXPECT_EQ(info->IsDirty(), c.error != 0);
        if (c.error == 550) {
            EXPECT_EQ(message, L"Value is out of range");
        }
    }
}

// A parameter document taken in (what SetParameters hands the DTM) marks
// the object modified when the address changed, so the DTM publishes it.
TEST(ModbusBusInfo, ANewAddressTakenFromADocumentIsAChange)
{
    CModbusBusInfo info;
    // ReadFromXML leaves the object unmodified, while Parse below compares with the present values
    // and raises the flag on a difference.
    info.ReadFromXML(UserBus(L"<mb:ModbusSerial slaveAddress='7'/>").c_str());
    ASSERT_FALSE(info.IsDirty());
    info.Parse(UserBus(L"<mb:ModbusSerial slaveAddress='7'/>").c_str());
    EXPECT_FALSE(info.IsDirty()) << "the same address";
    info.Parse(UserBus(L"<mb:ModbusSerial slaveAddress='9'/>").c_str());
    EXPECT_TRUE(info.IsDirty());
    EXPECT_EQ(info.GetSlaveAddress(), 9);
    info.ResetDirty();
    // The slave address stays 9, so the change lies in going from serial to TCP.
    info.Parse(UserBus(L"<mb:ModbusTCP tcpAddress='h' slaveAddress='9'/>").c_str());
    EXPECT_TRUE(info.IsDirty()) << "another connection";
}

TEST(ModbusBusInfo, ComparesClonesAndEscapes)
{
    // The port takes no part in the comparison, whereas the host's letter case and the slave
    // address do.
    EXPECT_TRUE(Tcp(L"h", L"502")->IsEqual(*Tcp(L"h", L"10502")));
    EXPECT_FALSE(Tcp(L"h", L"502")->IsEqual(*Tcp(L"H", L"502")));
    EXPECT_FALSE(Tcp(L"h", L"502", 1)->IsEqual(*Tcp(L"h", L"502", 2)));
    CModbusBusInfo serial;
    serial.SetSlaveAddress(1);
    // Both have slave address 1, so equal slaves do not make up for different connections.
    EXPECT_FALSE(serial.IsEqual(*Tcp(L"h", L"502", 1)));
    CModbusBusInfo other;
    other.SetSlaveAddress(1);
    EXPECT_TRUE(serial.IsEqual(other));
    {
        // Comparing with another kind of bus information is answered with false and one log entry,
        // not with an error. The block limits the recording to this one comparison.
        doctest::RecordingLogger log;
        CSlaveAddressInfo hart;
        EXPECT_FALSE(serial.IsEqual(hart));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].level, 1);
    }

    // A copy is the same address on the same port.
    std::unique_ptr<CModbusBusInfo> tcp = Tcp(L"h", L"10502", 3);
    // Clone hands over a raw pointer that the caller must free.
    std::unique_ptr<CBusInformation> copy(tcp->Clone());
    auto* modbus = dynamic_cast<CModbusBusInfo*>(copy.get());
    ASSERT_TRUE(modbus);
    EXPECT_EQ(modbus->GetTcpPort(), 10502);
    EXPECT_EQ(modbus->GetTcpAddress().str(), L"h");
    EXPECT_EQ(modbus->GetSlaveAddress(), 3);
    EXPECT_FALSE(modbus->IsDirty());

    // An address with markup characters is written as text and read back.
    std::unique_ptr<CModbusBusInfo> odd = Tcp(L"a&apos;b&lt;c&amp;d&quot;", L"502");
    EXPECT_EQ(odd->GetTcpAddress().str(), L"a'b<c&d\"");
    CModbusBusInfo again;
    // Writing has to escape the characters again; a bare ampersand or less-than sign would make
    // the document unreadable.
    again.ReadFromXML(ParameterDocument(odd->WriteToXML().str()).c_str());
    EXPECT_EQ(again.GetTcpAddress().str(), L"a'b<c&d\"");
}

TEST(OtherBusInfos, HartAndProfibusElements)
{
    const std::wstring hartDocument =
        ParameterDocument(L"<BusInformation><SlaveAddress slaveAddress='3' fdt:readAccess='r1' fdt:writeAccess='w1'/></BusInformation>");
    CSlaveAddressInfo hart;
    hart.ReadFromXML(hartDocument.c_str());
    EXPECT_EQ(hart.GetSlaveAddress().str(), L"3");
    EXPECT_EQ(hart.GetReadAccess().str(), L"r1");
    EXPECT_EQ(hart.GetWriteAccess().str(), L"w1");
    CSlaveAddressInfo hartAgain;
    hartAgain.ReadFromXML(ParameterDocument(hart.WriteToXML().str()).c_str());
    EXPECT_EQ(hartAgain.GetWriteAccess().str(), L"w1");
    EXPECT_EQ(Select(hart.WriteToXML().str(), L"/p:BusInformation/p:SlaveAddress/@slaveAddress"), L"3");
    CSlaveAddressInfo bare;
    bare.ReadFromXML(ParameterDocument(L"<BusInformation><SlaveAddress slaveAddress='4'/></BusInformation>").c_str());
    // Both lists are exact: when no access attributes were read, neither they nor the fdt
    // namespace declaration are written.
    EXPECT_EQ(Attributes(bare.WriteToXML().str(), L"/p:BusInformation"), std::vector<std::wstring>{L"xmlns=x-schema:DTMParameterSchema.xml"});
    EXPECT_EQ(Attributes(bare.WriteToXML().str(), L"//p:SlaveAddress"), std::vector<std::wstring>{L"slaveAddress=4"});
    EXPECT_FALSE(hart.IsEqual(bare));
    // A slave address that is no number is refused and changes nothing.
    EXPECT_EQ(ErrorOf([&] {
                  hart.ReadFromXML(ParameterDocument(L"<BusInformation><SlaveAddress slaveAddress='x'/></BusInformation>").c_str());
              }),
              550);
    EXPECT_EQ(hart.GetSlaveAddress().str(), L"3");

    // The address is passed as text, so that spellings such as 007 and values beyond the range
    // reach the parser unchanged.
    auto profibus = [](const wchar_t* address) {
        auto info = std::make_unique<CMasterSlaveBusInfo>();
        info->ReadFromXML(ParameterDocument(std::wstring(L"<BusInformation><MasterSlaveBus busAddress='") + address +
                                            L"' busMasterConfigurationPart='cfg'/></BusInformation>")
                              .c_str());
        return info;
    };
    // Leading zeros are dropped on reading, so 007 is kept as 7 and equals an address written that
    // way.
    std::unique_ptr<CMasterSlaveBusInfo> seven = profibus(L"007");
    EXPECT_EQ(seven->GetBusAddressText().str(), L"7");
    EXPECT_EQ(seven->GetBusAddress(), 7);
    EXPECT_TRUE(seven->IsEqual(*profibus(L"7")));
    // Reading accepts 300; the error comes when the number is asked for. Such an address equals
    // nothing, not even another 300.
    std::unique_ptr<CMasterSlaveBusInfo> beyond = profibus(L"300");
    EXPECT_NE(ErrorOf([&] { beyond->GetBusAddress(); }), 0);
    EXPECT_FALSE(beyond->IsEqual(*profibus(L"300")));
    // An empty BusInformation is an error here and the old address stays, while the Modbus element
    // takes it as a reset to its defaults.
    EXPECT_EQ(ErrorOf([&] { seven->ReadFromXML(ParameterDocument(L"<BusInformation/>").c_str()); }), 558);
    EXPECT_EQ(seven->GetBusAddress(), 7);
    EXPECT_EQ(Select(seven->WriteToXML().str(), L"/p:BusInformation/p:MasterSlaveBus/@busMasterConfigurationPart"), L"cfg");
    std::unique_ptr<CBusInformation> copy(seven->Clone());
    // Unlike the Modbus copy above, this one starts out modified. The flag does not affect
    // equality.
    EXPECT_TRUE(copy->IsDirty());
    EXPECT_TRUE(copy->IsEqual(*seven));
}

TEST(OtherBusInfos, FactoryByBusCategory)
{
    // The two built-in categories are found in lower case as well as in upper case.
    std::unique_ptr<CBusInformation> profibus(CUserDefinedBusInfos::Create(L"036d1499-387b-11d4-86e1-00e0987270b9"));
    EXPECT_TRUE(dynamic_cast<CMasterSlaveBusInfo*>(profibus.get()));
    std::unique_ptr<CBusInformation> hart(CUserDefinedBusInfos::Create(L"036D1498-387B-11D4-86E1-00E0987270B9"));
    EXPECT_TRUE(dynamic_cast<CSlaveAddressInfo*>(hart.get()));
    // An unknown or empty category gives null instead of an error, so callers have to check the
    // result.
    EXPECT_EQ(CUserDefinedBusInfos::Create(L"036D1497-387B-11D4-86E1-00E0987270B9"), nullptr);
    EXPECT_EQ(CUserDefinedBusInfos::Create(L""), nullptr);

    // A registered prototype serves its exact category text.
    CUserDefinedBusInfos::Register(L"Zel-Test-Bus", new CModbusBusInfo);
    std::unique_ptr<CBusInformation> registered(CUserDefinedBusInfos::Create(L"Zel-Test-Bus"));
    EXPECT_TRUE(dynamic_cast<CModbusBusInfo*>(registered.get()));
    // Registered categories are matched with their letter case, unlike the built-in identifiers.
    EXPECT_EQ(CUserDefinedBusInfos::Create(L"zel-test-bus"), nullptr);
}

} // namespace
