// The FDT Modbus communication documents of the device side: the requests
// the builder writes (attribute by attribute, and valid against the frame's
// schemas), and what the extractor reads from answers.
#include "ChannelTestSupport.h"

#include "Modbus/ModbusXMLBuilder.h"
#include "Modbus/ModbusXMLExtractor.h"
#include "ModbusQuestions.h"

#include <string>
#include <vector>

using namespace chantest;

namespace {

// Feeds documents from CModbusXMLBuilder, and hand-written answers wrapped by Answer, to
// CModbusXMLExtractor and checks what comes out. Text exactly as the builder writes it and text in
// another form take different ways into the extractor, so two tests load both kinds and expect the
// same behaviour. Whole documents are compared through modbusquestions::Answers, which turns each
// question into text or an error. ErrorOf turns a thrown error into its number, with 0 for none:
// 526 stands for refused input, 528 for no loaded document, 545 for a missing attribute. The tests
// share no objects, so they can run in any order.
const wchar_t* const kReference = L"5f0c8e1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b";

// Wraps body in a root that declares both namespaces, so body can use plain names and the fdt
// prefix. The body goes in as it stands, so the caller has to escape it. The single quotes differ
// from the builder's double quotes, which keeps these documents out of the builder's exact form.
std::wstring Answer(const std::wstring& body, const wchar_t* rootNamespace = L"x-schema:FDTModbusCommunicationSchema.xml")
{
    return std::wstring(L"<FDT xmlns='") + rootNamespace + L"' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>" + body + L"</FDT>";
}

TEST(ModbusRequests, CarryTheirAttributesAndValidate)
{
    CModbusXMLBuilder builder;
    struct Case {
        const char* what;
        std::wstring document;
        const wchar_t* element;
        std::vector<std::wstring> attributes;
    } cases[] = {
        {"serial connect", builder.BuildConnectRequest(L"/dtm/sensor", 1, L"10.0.0.9", 502, 247).str(), L"//mb:ModbusSerial",
         {L"slaveAddress=247"}},
        {"connect tag", builder.BuildConnectRequest(L"/dtm/sensor", 1, L"", 502, 247).str(), L"/m:FDT/m:ConnectRequest",
         {L"fdt:systemTag=/dtm/sensor"}},
        {"TCP connect", builder.BuildConnectRequest(L"t", 0, L"10.0.0.9", 502, 1).str(), L"//mb:ModbusTCP",
         {L"tcpAddress=10.0.0.9", L"tcpPort=502", L"slaveAddress=1"}},
        {"TCP connect, top values", builder.BuildConnectRequest(L"t", 0, L"h", 65535, 255).str(), L"//mb:ModbusTCP",
         {L"tcpAddress=h", L"tcpPort=65535", L"slaveAddress=255"}},
        {"disconnect", builder.BuildDisconnectRequest(kReference).str(), L"/m:FDT/m:DisconnectRequest",
         {std::wstring(L"communicationReference=") + kReference}},
        {"read", builder.BuildReadRequest(kReference, 4095, 2).str(), L"/m:FDT/m:ReadHoldingRegistersReq",
         {std::wstring(L"communicationReference=") + kReference, L"startAddress=4095", L"quantity=2"}},
        {"read at the top, unsigned", builder.BuildReadRequest(L"r", 65535, 65535).str(), L"//m:ReadHoldingRegistersReq",
         {L"communicationReference=r", L"startAddress=65535", L"quantity=65535"}},
        {"write passes its values unchanged", builder.BuildWriteRequest(L"r", 4287, L"000cBEEF").str(),
         L"/m:FDT/m:WriteMultipleRegistersReq", {L"communicationReference=r", L"outputAddress=4287", L"registerValues=000cBEEF"}},
        {"empty reference", builder.BuildReadRequest(L"", 0, 1).str(), L"//m:ReadHoldingRegistersReq",
         {L"communicationReference=", L"startAddress=0", L"quantity=1"}},
    };
    IXMLDOMSchemaCollectionPtr schemas =
        FrameSchemas({"FDTDataTypesSchema.xml", "Modbus\\FDTModbusAddressSchema.xml", "Modbus\\FDTModbusCommunicationSchema.xml"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The attributes are read back by XPath from the finished text, so the check covers the
        // document as it would be sent and not the builder's inner state.
        EXPECT_EQ(Attributes(c.document, c.element), c.attributes);
        // Exactly one element may stand under the root, so a builder that is used again must not
        // carry over the request it wrote before.
        EXPECT_EQ(Count(c.document, L"/m:FDT/*"), 1);
        EXPECT_EQ(Count(c.document, L"/m:FDT/@schemaVersion"), 0);
        xdrtest::Outcome validated = xdrtest::LoadValidated(schemas, c.document);
        EXPECT_TRUE(validated.loaded) << validated.reason;
    }
    // One address form only.
    EXPECT_EQ(Count(cases[0].document, L"//mb:ModbusTCP"), 0);
    // The indexes 0 and 2 mean the serial and the TCP connect rows. A row inserted above them
    // shifts what these two checks look at.
    EXPECT_EQ(Count(cases[2].document, L"//mb:ModbusSerial"), 0);

    // The schema version is kept, not written.
    SchemaVersion version;
    version.Set(1, 2, 1, 0);
    CModbusXMLBuilder versioned;
    versioned.SetSchemaVersion(version);
    EXPECT_EQ(versioned.GetSchemaVersion().Compare(version), 0);
    EXPECT_EQ(versioned.BuildReadRequest(L"r", 1, 2).str(), builder.BuildReadRequest(L"r", 1, 2).str());
}

TEST(ModbusDocuments, ValuesOfEveryKindComeBackAsWrittenInTheDomsOwnForm)
{
    // Each value makes a round trip, first through the builder's escaping and then through the
    // extractor's reading, and has to return character for character.
    CModbusXMLBuilder builder;
    // The values cover the empty string, markup characters and both quotes, control characters,
    // and text outside ASCII up to one beyond the 16-bit range. Tab, line feed and carriage return
    // matter most: XML turns them into spaces when they stand literally in an attribute, so they
    // survive only as character references.
    const std::wstring values[] = {kReference, L"", L"a&b<c>\"d'e", L"tab\tline\ncr\r", L"Z\u00fcrich \u20ac \U0001F600",
                                   L"private \uE000 use"};
    for (const std::wstring& value : values) {
        SCOPED_TRACE(std::string(value.begin(), value.end()));
        // A read response and a write request both carry a communicationReference and
        // registerValues, so the same two getters can check both documents.
        for (const std::wstring& document :
             {builder.BuildReadHoldingRegistersResponse(value.c_str(), value.c_str()).str(), builder.BuildWriteRequest(value.c_str(), 7, value.c_str()).str()}) {
            CModbusXMLExtractor extractor;
            extractor.LoadXML(document.c_str());
            EXPECT_EQ(extractor.GetCommunicationReference().str(), value);
            EXPECT_EQ(extractor.GetRegisterValues().str(), value);
            EXPECT_EQ(Parse(document)->Getxml().str(), document) << "written as the DOM writes it";
        }
    }
}

// Documents exactly as the builder writes them are read from their text;
// every answer must be the one the DOM gives for the same document (read
// through the DOM here by a trailing line break, which changes no node),
// and a document the DOM refuses is refused. Documents are passed whole,
// NULs included.
TEST(ModbusDocuments, ABuiltDocumentAnswersAsItsDomDoes)
{
    CModbusXMLBuilder builder;
    std::vector<std::wstring> documents;
    for (const wchar_t* value : {kReference, L"", L"17", L"Z\u00fcrich \u20ac \U0001F600", L"x y 'z' >"}) {
        // Five values through eleven builder calls give 55 documents. The value goes into
        // different attributes, such as the tag, the TCP address, the reference or the register
        // values, so each of these is read both empty and with characters that need care.
        documents.push_back(builder.BuildConnectRequest(value, 1, L"", 502, 247).str());
        documents.push_back(builder.BuildConnectRequest(value, 0, value, 502, 9).str());
        documents.push_back(builder.BuildDisconnectRequest(value).str());
        documents.push_back(builder.BuildReadRequest(value, 1031, 8).str());
        documents.push_back(builder.BuildWriteRequest(value, 4287, value).str());
        documents.push_back(builder.BuildConnectResponse(value).str());
        documents.push_back(builder.BuildDisconnectResponse(value).str());
        // Eight hex digits are two registers, so the question for two values succeeds on this
        // document. The next call passes value as the registers, and "17", with two digits, makes
        // the same question fail; both readings must then fail alike.
        documents.push_back(builder.BuildReadHoldingRegistersResponse(value, L"0102ABCD").str());
        documents.push_back(builder.BuildReadInputRegistersResponse(value, value).str());
        documents.push_back(builder.BuildWriteResponse(value).str());
        documents.push_back(builder.BuildCommunicationError(9, value).str());
    }
    // Built documents with one value replaced: values the DOM refuses (a
    // NUL in a value, ten million bytes and more, in characters of one byte
    // or of two), and texts near them that it takes.
    auto replaced = [](std::wstring document, const std::wstring& from, const std::wstring& to) {
        // Replaces the first match only. The callers include the quotes in from, as in "12" with
        // its quotes, so that the match is a whole attribute value and not digits inside another
        // one.
        const std::size_t at = document.find(from);
        // A text that is not found fails here and the document goes on unchanged, so a change in
        // the builder's output cannot quietly turn a row into a test of an ordinary document.
        EXPECT_NE(at, std::wstring::npos) << std::string(from.begin(), from.end());
        return at == std::wstring::npos ? document : document.replace(at, from.size(), to);
    };
    // Built by count, because a literal L"\0" would be read as a null-terminated string and give
    // an empty one.
    const std::wstring nul(1, L'\0');
    const std::wstring read = builder.BuildReadRequest(L"r", 12, 8).str();
    const std::wstring answer = builder.BuildReadHoldingRegistersResponse(L"r", L"0102ABCD").str();
    const struct {
        const char* what;
        std::wstring document;
        bool refused;
    } rows[] = {
        {"NUL inside a number", replaced(read, L"\"12\"", L"\"1" + nul + L"2\""), true},
        {"NUL ending a number", replaced(read, L"\"12\"", L"\"12" + nul + L"\""), true},
        {"NUL starting the reference", replaced(read, L"\"r\"", L"\"" + nul + L"r\""), true},
        {"NUL in the register values", replaced(answer, L"0102ABCD", L"0102" + nul + L"ABCD"), true},
        {"NUL after the document", read + nul, false},
        {"ten million characters", replaced(answer, L"\"r\"", L"\"" + std::wstring(10'000'000, L'a') + L"\""), true},
        {"ten million bytes in two-byte characters", replaced(answer, L"0102ABCD", std::wstring(5'000'000, L'\u00fc')), true},
        {"two million characters", replaced(answer, L"\"r\"", L"\"" + std::wstring(2'000'001, L'a') + L"\""), false},
        {"a character just below the surrogates", replaced(read, L"\"r\"", L"\"\ud7ff\""), false},
    };
    // Whether the DOM refused the document, once both agree on it.
    auto compare = [](const std::wstring& document) {
        CModbusXMLExtractor built;
        CModbusXMLExtractor parsed;
        // The added line break takes this copy out of the builder's exact form and so to the DOM,
        // whose error number is then the expected one for the unchanged text.
        const int parsedLoad = ErrorOf([&] { parsed.LoadXML(_bstr_t(document + L"\n")); });
        EXPECT_EQ(ErrorOf([&] { built.LoadXML(_bstr_t(document)); }), parsedLoad);
        if (parsedLoad == 0) {
            // Asked only after both loads succeeded. The answers include failed questions with
            // their number and message, so both readings must also fail in the same way.
            EXPECT_EQ(modbusquestions::Answers(built), modbusquestions::Answers(parsed));
        }
        return parsedLoad != 0;
    };
    for (const std::wstring& document : documents) {
        SCOPED_TRACE(std::string(document.begin(), document.end()));
        // Agreement alone is not enough: if both readings refused a document, compare would report
        // no difference, so the result is checked as well.
        EXPECT_FALSE(compare(document));
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(compare(row.document), row.refused);
    }
}

TEST(ModbusAnswers, AreRead)
{
    // Both error rows keep the element in the fdt namespace and change only the default namespace
    // of the root, so recognition must not depend on the latter.
    struct Case {
        const char* what;
        std::wstring document;
        bool communicationError;
        bool exception;
    } cases[] = {
        {"error, Modbus namespace", Answer(L"<fdt:CommunicationError communicationError='dtmSpecific' tag=''/>"), true, false},
        {"error, job base namespace",
         Answer(L"<fdt:CommunicationError communicationError='unknownError' tag='x'/>", L"x-schema:DTMCommunicationErrorSchema"), true,
         false},
        {"read answer", Answer(L"<ReadHoldingRegistersRsp communicationReference='r' registerValues='0102ABCD'/>"), false, false},
        {"exception", Answer(L"<ModbusExceptionRsp modbusService='ReadHoldingRegisters' modbusExceptionCode='02'/>"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CModbusXMLExtractor extractor;
        extractor.LoadXML(c.document.c_str());
        // Both flags are checked in every row, so an exception response must not pass for a
        // communication error, nor the other way round.
        EXPECT_EQ(extractor.IsCommunicationError(), c.communicationError);
        EXPECT_EQ(extractor.IsExceptionResponse(), c.exception);
    }

    CModbusXMLExtractor extractor;
    extractor.LoadXML(cases[3].document.c_str());
    // ReadHoldingRegisters is the fifth name in the service table, counted from 0, hence 4. The
    // exception code stays text and keeps its leading zero.
    EXPECT_EQ(extractor.GetModbusService(), 4);
    EXPECT_EQ(extractor.GetExceptionCode().str(), L"02");
    extractor.LoadXML(cases[2].document.c_str());
    EXPECT_EQ(extractor.GetRegisterValues().str(), L"0102ABCD");

    // A write answer read as a read answer.
    extractor.LoadXML(Answer(L"<WriteMultipleRegistersRsp communicationReference='r'/>").c_str());
    std::wstring message;
    // The message of error 545 is the XPath that found nothing, which tells the reader of a log
    // which attribute was missing.
    EXPECT_EQ(ErrorOf([&] { extractor.GetRegisterValues(); }, &message), 545);
    EXPECT_EQ(message, L"//@registerValues");
    EXPECT_EQ(ErrorOf([&] { extractor.GetModbusService(); }), 545);
}

TEST(ModbusAnswers, ServiceNamesByTheirPositionInTheTable)
{
    // The order is the contract, since the position is the number returned. It is not the Modbus
    // function code: ReadHoldingRegisters is 4 here but function 3 in the protocol.
    const wchar_t* names[] = {L"Connect",
                              L"Disconnect",
                              L"ReadCoils",
                              L"ReadDiscreteInputs",
                              L"ReadHoldingRegisters",
                              L"ReadInputRegisters",
                              L"WriteSingleCoil",
                              L"WriteSingleRegister",
                              L"ReadExceptionStatus",
                              L"Diagnostics",
                              L"GetCommEventCounter",
                              L"GetCommEventLog",
                              L"WriteMultipleCoils",
                              L"WriteMultipleRegisters",
                              L"ReportSlaveID",
                              L"ReadFileRecord",
                              L"WriteFileRecord",
                              L"MaskWriteRegister",
                              L"ReadWriteRegisters",
                              L"ReadFifoQueue",
                              L"EncapsulatedInterfaceTransport",
                              L"ReadDeviceIdentification",
                              L"PrivateModbus",
                              L"UnconfirmedPrivateModbus"};
    for (LONG i = 0; i < 24; ++i)
        EXPECT_EQ(StringToModbusService(names[i]), i) << i;
    // The match is exact in case and length, so a small first letter, a trailing space or an empty
    // name gives 24, the number after the last entry.
    for (const wchar_t* other : {L"readHoldingRegisters", L"", L"ReadHoldingRegisters ", L"Other"})
        EXPECT_EQ(StringToModbusService(other), 24);

    CModbusXMLExtractor extractor;
    extractor.LoadXML(Answer(L"<ModbusExceptionRsp modbusService='' modbusExceptionCode='1'/>").c_str());
    // An attribute that is present but empty gives the unknown service 24, whereas a missing one
    // is error 545.
    EXPECT_EQ(extractor.GetModbusService(), 24);
}

TEST(ModbusAnswers, ReadValuesHoldFourHexDigitsPerRegister)
{
    // Two registers need 2 x 4 = 8 digits, so 6 and 12 are refused. The rows with G and with a
    // space have the right length and fail on the character alone. An empty text is right for a
    // quantity of 0 and wrong for 1.
    struct Case {
        const wchar_t* values;
        USHORT quantity;
        bool accepted;
    } cases[] = {
        {L"0102ABCD", 2, true}, {L"0102abcd", 2, true}, {L"", 0, true},       {L"0102AB", 2, false},
        {L"0102ABCDEF01", 2, false}, {L"01G2ABCD", 2, false}, {L"0102 BCD", 2, false}, {L"", 1, false},
    };
    for (const Case& c : cases) {
        CModbusXMLExtractor extractor;
        extractor.LoadXML(Answer(std::wstring(L"<ReadHoldingRegistersRsp communicationReference='r' registerValues='") + c.values +
                                 L"'/>")
                              .c_str());
        // A refused text throws before the inner comparison runs, so that comparison counts for
        // accepted rows only. There the text must come back unchanged, small letters included.
        int code = ErrorOf([&] { EXPECT_EQ(extractor.GetRegisterValues(c.quantity).str(), c.values); });
        EXPECT_EQ(code, c.accepted ? 0 : 526) << std::wstring(c.values).size() << " digits for " << c.quantity;
    }
}

TEST(ModbusAnswers, NoDocumentIsAnswered)
{
    CModbusXMLExtractor extractor;
    EXPECT_EQ(ErrorOf([&] { extractor.Contains(L"//FDT"); }), 528);
    // Passing false does not silence the error for a missing document.
    EXPECT_EQ(ErrorOf([&] { extractor.GetNode(L"//FDT", false); }), 528);
    EXPECT_EQ(ErrorOf([&] { extractor.LoadXML(L"<FDT><unclosed></FDT>"); }), 526);
    // Still 528 after the failed load: it left nothing behind that could be asked.
    EXPECT_EQ(ErrorOf([&] { extractor.GetRegisterValues(); }), 528);
}

// A failed load keeps the document loaded before, whichever way that was
// read (from its text as the builder wrote it, or by the DOM), and a load
// replaces it.
TEST(ModbusAnswers, AFailedLoadKeepsTheDocumentLoadedBefore)
{
    CModbusXMLBuilder builder;
    // The NUL is inserted into the finished text, because a value passed as a null-terminated
    // string would end at it. Apart from the NUL this is the builder's form, so the two failing
    // texts cover a refusal on each way of reading.
    std::wstring withNul = builder.BuildReadHoldingRegistersResponse(L"new", L"0002").str();
    withNul.insert(withNul.find(L"0002"), 1, L'\0');
    const std::wstring failing[] = {L"<FDT><unclosed></FDT>", withNul};
    const struct {
        const char* what;
        std::wstring document;
        const wchar_t* values;
    } loads[] = {
        {"built", builder.BuildReadHoldingRegistersResponse(L"built", L"0001").str(), L"0001"},
        {"read by the DOM", Answer(L"<ReadHoldingRegistersRsp communicationReference='dom' registerValues='00FF'/>"), L"00FF"},
        {"built again", builder.BuildWriteRequest(L"write", 7, L"BEEF").str(), L"BEEF"},
    };
    // One extractor goes through all loads, from built text to the DOM and back, so state left
    // over from the other way of reading would show in the answers.
    CModbusXMLExtractor extractor;
    for (const auto& load : loads) {
        SCOPED_TRACE(load.what);
        extractor.LoadXML(_bstr_t(load.document));
        const auto answers = modbusquestions::Answers(extractor);
        // The three values differ, which proves that this load replaced the document before it.
        // The answers taken above are the state that both failing loads must leave untouched.
        EXPECT_EQ(extractor.GetRegisterValues().str(), load.values);
        for (const std::wstring& text : failing) {
            EXPECT_EQ(ErrorOf([&] { extractor.LoadXML(_bstr_t(text)); }), 526);
            EXPECT_EQ(modbusquestions::Answers(extractor), answers);
        }
    }
}

} // namespace
