// The documents of the job handling: the responses the communication DTM
// builds (against their templates and the frame's schemas), the error
// documents, and the reader of the device DTM's requests.
#include "JobTestSupport.h"

#include "BaseException.h"
#include "CommunicationErrorXml.h"
#include "JobScanBase.h"
#include "Modbus/ModbusXMLBuilder.h"
#include "Modbus/ModbusXMLExtractor.h"

#include "tests/xdr/xdrtestutil.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

using namespace jobtest;
namespace fs = std::filesystem;

namespace {

// Has the shape CConnection gives its own references: 36 characters, lower-case letters, no
// braces. The builder cases below expect it back unchanged in the communicationReference
// attribute.
const wchar_t* const kReference = L"5f0c8e1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b";

// The schemas the frame hands to the DTMs, as the build installs them.
IXMLDOMSchemaCollectionPtr FrameSchemas()
{
    // Without ZELDTM_BIN in the environment the schemas are looked for in a schemas folder under
    // the current directory.
    const char* bin = std::getenv("ZELDTM_BIN");
    fs::path folder = fs::path(bin ? bin : ".") / "schemas";
    IXMLDOMSchemaCollectionPtr cache = xdrtest::NewCache();
    // Names may carry a subfolder, written with a backslash. The namespace a schema is registered
    // under uses just the part after the last backslash: "Modbus\\FDTModbusAddressSchema.xml" is
    // loaded from the Modbus folder but registered as x-schema:FDTModbusAddressSchema.xml, which
    // is the name the documents declare.
    for (const char* name : {"FDTDataTypesSchema.xml", "Modbus\\FDTModbusAddressSchema.xml", "Modbus\\FDTModbusCommunicationSchema.xml",
                             "DTMInformationSchema.xml", "FDTConnectResponseSchema.xml", "DTMTopologyScanSchema.xml"}) {
        std::string leaf = name;
        leaf = leaf.substr(leaf.find_last_of('\\') == std::string::npos ? 0 : leaf.find_last_of('\\') + 1);
        cache->add(xdrtest::Wide("x-schema:" + leaf).c_str(), xdrtest::Wide(folder.string() + "\\" + name).c_str());
    }
    return cache;
}

// The names and values of an element's attributes in their order.
std::vector<std::wstring> Attributes(const std::wstring& document, const wchar_t* element)
{
    std::vector<std::wstring> out;
    IXMLDOMNodePtr node = Parse(document)->selectSingleNode(element);
    // A missing element gives one readable entry instead of a call through a null pointer, so the
    // comparison in the test fails and shows why.
    if (!node)
        return {L"(no element)"};
    IXMLDOMNamedNodeMapPtr attributes = node->Getattributes();
    // Walks by index so that the result keeps the document's order; comparing the whole vector
    // therefore also checks the order of the attributes. Namespace declarations turn up here like
    // other attributes, which the checks of the FDT root rely on.
    for (LONG i = 0; i < attributes->Getlength(); ++i) {
        IXMLDOMNodePtr a = attributes->Getitem(i);
        out.push_back(a->GetnodeName().str() + L"=" + a->Gettext().str());
    }
    return out;
}

// Each response goes through the same checks: default namespace and child element, the exact
// attributes of that child, the namespace declarations of the root, and validation against the
// frame's schemas. A new kind of response needs one more row in the table, with declaresMb set to
// whether its root declares the mb prefix.
TEST(ModbusResponses, FollowTheirTemplatesAndValidate)
{
    CModbusXMLBuilder builder;
    const std::wstring modbus = L"x-schema:FDTModbusCommunicationSchema.xml";
    const std::wstring ref = std::wstring(L"communicationReference=") + kReference;
    struct Case {
        std::wstring document;
        std::wstring child;
        std::vector<std::wstring> attributes;
        bool declaresMb;
    } cases[] = {
        {builder.BuildConnectResponse(kReference).str(), L"ConnectResponse", {ref}, true},
        {builder.BuildDisconnectResponse(kReference).str(), L"DisconnectResponse", {ref}, true},
        {builder.BuildReadHoldingRegistersResponse(kReference, L"0102ABCD").str(), L"ReadHoldingRegistersRsp",
         {ref, L"registerValues=0102ABCD"}, true},
        {builder.BuildReadInputRegistersResponse(kReference, L"00FF").str(), L"ReadInputRegistersRsp", {ref, L"registerValues=00FF"},
         true},
        {builder.BuildWriteResponse(kReference).str(), L"WriteMultipleRegistersRsp", {ref}, true},
        {builder.BuildCommunicationError(9, L"held elsewhere").str(), L"fdt:CommunicationError",
         {L"communicationError=dtmSpecific", L"tag=held elsewhere"}, false},
    };
    IXMLDOMSchemaCollectionPtr schemas = FrameSchemas();
    for (const Case& c : cases) {
        // Copies the element name character by character into a narrow string, which is enough
        // because the names in the table are plain ASCII.
        SCOPED_TRACE(std::string(c.child.begin(), c.child.end()));
        EXPECT_EQ(Shape(c.document), modbus + L" " + c.child);
        EXPECT_EQ(Attributes(c.document, (L"/FDT/" + c.child).c_str()), c.attributes);
        std::vector<std::wstring> root = Attributes(c.document, L"/FDT");
        // Searched for rather than compared as a whole, since the root carries several
        // declarations and their order is not part of this check.
        EXPECT_NE(std::find(root.begin(), root.end(), L"xmlns:fdt=x-schema:FDTDataTypesSchema.xml"), root.end());
        // Checked in both directions: the five ordinary responses must declare the mb prefix and
        // the communication error must not.
        EXPECT_EQ(std::find(root.begin(), root.end(), L"xmlns:mb=x-schema:FDTModbusAddressSchema.xml") != root.end(), c.declaresMb);
        xdrtest::Outcome validated = xdrtest::LoadValidated(schemas, c.document);
        EXPECT_TRUE(validated.loaded) << validated.reason;
    }

    // Indexed by the error number: 1 is abort, 9 is dtmSpecific, 11 is sequenceTimeExpired. The
    // empty texts at 0 and 12 are the numbers just outside the range on either side, for which the
    // attribute must come out empty.
    const wchar_t* kinds[] = {L"",        L"abort",            L"noConnection",  L"invalidCommunicationReference",
                              L"notSupportedFeature", L"busy", L"noParallelServices", L"timeout",
                              L"noPendingRequest", L"dtmSpecific", L"unknownError", L"sequenceTimeExpired", L""};
    for (int kind = 0; kind <= 12; ++kind)
        EXPECT_EQ(Select(builder.BuildCommunicationError(kind, L"").str(), L"//@communicationError"), kinds[kind]) << kind;

    // The answer of a failed scan.
    EXPECT_TRUE(xdrtest::LoadValidated(schemas, CJobScanBase::kEmptyTopologyScan).loaded);
}

TEST(ModbusResponses, CommunicationErrorDocuments)
{
    // The transaction error document: its own namespace spelling, the tag
    // always there, code and text only when given, in this order.
    std::wstring full = BuildCommunicationErrorXml(9, L"", L"-22", L"no device", L"x-schema:FdtModbusCommunicationSchema.xml").str();
    // The namespace here is spelled Fdt, unlike the FDT of the builder's responses above. The
    // caller passes it in, and it must reach the document letter for letter.
    EXPECT_EQ(Shape(full), L"x-schema:FdtModbusCommunicationSchema.xml fdt:CommunicationError");
    EXPECT_EQ(Attributes(full, L"//fdt:CommunicationError"),
              (std::vector<std::wstring>{L"communicationError=dtmSpecific", L"tag=", L"errorCode=-22", L"descriptor=no device"}));
    // Error code and text are empty here, so their attributes must be left out altogether, while
    // the tag stays. The expected list below has two entries, against four for the full document.
    std::wstring bare = BuildCommunicationErrorXml(10, L"Zel", L"", L"", L"x-schema:DTMCommunicationErrorSchema").str();
    EXPECT_EQ(Shape(bare), L"x-schema:DTMCommunicationErrorSchema fdt:CommunicationError");
    EXPECT_EQ(Attributes(bare, L"//fdt:CommunicationError"), (std::vector<std::wstring>{L"communicationError=unknownError", L"tag=Zel"}));
    std::vector<std::wstring> root = Attributes(bare, L"/FDT");
    // The order of the two declarations is left open, so they are sorted before the comparison.
    // The colon sorts before the equals sign, which puts xmlns:fdt ahead of the plain xmlns in the
    // expected list.
    std::sort(root.begin(), root.end());
    EXPECT_EQ(root, (std::vector<std::wstring>{L"xmlns:fdt=x-schema:FDTDataTypesSchema.xml", L"xmlns=x-schema:DTMCommunicationErrorSchema"}));
}

TEST(ModbusRequests, AreReadByAttribute)
{
    // How a case may end: No means a value was read, Base means a CBaseException compared by its
    // error code, Std means another std::exception compared by its text.
    enum class Fails { No, Base, Std };
    // The numbers sit on the edges of the integer types. 65536 is one more than 16 bits hold and
    // must come back whole, not as 0; 4294967296 is one more than 32 bits hold and must be
    // refused. Addresses that are read as text keep their form, so 017 stays 017.
    struct Case {
        const char* what;
        std::wstring request;
        std::function<std::wstring(CModbusXMLExtractor&)> read;
        std::wstring expected; // the value, or the error code / exception text
        Fails fails;
    } cases[] = {
        {"reference", ReadRequest(L"AbC", L"1", L"2"), [](auto& x) { return x.GetCommunicationReference().str(); }, L"AbC", Fails::No},
        {"serial address", ConnectRequest(L"017"), [](auto& x) { return x.GetBusAddress().str(); }, L"017", Fails::No},
        {"TCP address first in the document",
         Request(L"<ConnectRequest fdt:systemTag='s'><mb:ModbusTCP tcpAddress='10.0.0.1' tcpPort='502' slaveAddress='3'/></ConnectRequest>"),
         [](auto& x) { return x.GetBusAddress().str(); }, L"10.0.0.1", Fails::No},
        {"start address beyond 16 bits, not cut", ReadRequest(L"r", L"65536", L"2"),
         [](auto& x) { return std::to_wstring(x.GetStartAddress()); }, L"65536", Fails::No},
        {"quantity", ReadRequest(L"r", L"1", L"125"), [](auto& x) { return std::to_wstring(x.GetQuantity()); }, L"125", Fails::No},
        {"output address and values", WriteRequest(L"r", L"4101", L"beef"),
         [](auto& x) { return std::to_wstring(x.GetOutputAddress()) + L" " + x.GetRegisterValues().str(); }, L"4101 beef", Fails::No},
        {"negative start", ReadRequest(L"r", L"-1", L"2"), [](auto& x) { return std::to_wstring(x.GetStartAddress()); },
         L"Input format is not valid", Fails::Std},
        {"empty quantity", ReadRequest(L"r", L"1", L""), [](auto& x) { return std::to_wstring(x.GetQuantity()); }, L"Input is empty",
         Fails::Std},
        {"start beyond 32 bits", ReadRequest(L"r", L"4294967296", L"2"), [](auto& x) { return std::to_wstring(x.GetStartAddress()); },
         L"Value is out of range", Fails::Std},
        {"missing values", Request(L"<WriteMultipleRegistersReq communicationReference='r' outputAddress='1'/>"),
         [](auto& x) { return x.GetRegisterValues().str(); }, L"545", Fails::Base},
        {"missing address", Request(L"<ConnectRequest fdt:systemTag='s'/>"), [](auto& x) { return x.GetBusAddress().str(); }, L"545",
         Fails::Base},
        {"not XML", L"<FDT", [](auto& x) { return x.GetCommunicationReference().str(); }, L"526", Fails::Base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh reader for each case, so that no document of an earlier case can supply a value
        // the current request lacks.
        CModbusXMLExtractor extractor;
        try {
            // Loading stands inside the try together with reading, so a request that is not XML is
            // counted as a failure of its case whichever of the two calls throws.
            extractor.LoadXML(c.request.c_str());
            std::wstring value = c.read(extractor);
            // Reached when nothing was thrown. A case that should have failed is reported here,
            // and the value it produced is shown by the next comparison.
            EXPECT_EQ(c.fails, Fails::No);
            EXPECT_EQ(value, c.expected);
        } catch (const CBaseException& e) {
            EXPECT_EQ(c.fails, Fails::Base);
            // The code is compared as decimal text because the expected field also serves for
            // values and exception messages.
            EXPECT_EQ(std::to_wstring(e.GetErrorCode()), c.expected);
        } catch (const std::exception& e) {
            EXPECT_EQ(c.fails, Fails::Std);
            std::string what = e.what();
            // Widens the message character by character, which is enough for the ASCII texts in
            // the table.
            EXPECT_EQ(std::wstring(what.begin(), what.end()), c.expected);
        }
    }

    // Request kinds by element, in the default namespace; nothing loaded
    // is a reader that was never initialised.
    CModbusXMLExtractor extractor;
    try {
        // The second argument makes a missing node an error. With no document loaded the failure
        // has a code of its own, 528, and not the 545 that a missing address or value gives.
        extractor.GetNode(L"//@quantity", true);
        ADD_FAILURE() << "read without a document";
    } catch (const CBaseException& e) {
        EXPECT_EQ(e.GetErrorCode(), 528);
    }
    // The reader that has just failed is used again: the refused read must not keep it from
    // loading a document.
    extractor.LoadXML(ReadRequest(L"r", L"1", L"2", L"ReadInputRegistersReq").c_str());
    EXPECT_TRUE(extractor.Contains(L"//FDT/ReadInputRegistersReq"));
    EXPECT_FALSE(extractor.Contains(L"//FDT/ReadHoldingRegistersReq"));
    // Asked for as optional, a node that is not there gives an empty pointer instead of an
    // exception.
    EXPECT_FALSE(extractor.GetNode(L"//@registerValues", false));
}

} // namespace
