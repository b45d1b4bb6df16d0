/*
 * Drives the DTM information document through the steps a device DTM takes: load a template, add
 * schema paths, write versions, then fill the device types. The resulting XML is parsed again and
 * compared by element order, namespace and attribute value for two frame versions. The fixture
 * supplies schemas, translated texts and a status whose frame version steers the output. Further
 * tests cover binding and copying of device types, key translation in templates, and the error
 * codes for missing or malformed content.
 */
#include "DTMInformationDocumentImpl.h"
#include "DeviceType.h"

#include "DocumentsSupport.h"

#include <gtest/gtest.h>

using namespace documentstest;

namespace {

const wchar_t kSerial[] = L"7A4B2D10-0001-4C5E-9A61-1D2E3F405101";
const wchar_t kWireless[] = L"7A4B2D10-0002-4C5E-9A61-1D2E3F405101";
const wchar_t kBluetooth[] = L"7A4B2D10-0003-4C5E-9A61-1D2E3F405101";

// Builds one blank device type. It has no bus categories, so AddBusCategory has to create that
// element itself and put it ahead of the icon. The icon text lands between apostrophes and
// therefore must not contain one.
std::wstring DeviceTypeTemplate(const wchar_t* icon)
{
    return std::wstring(L"<fdt:DtmDeviceType deviceTypeInformation=''><fdt:VersionInformation name='' vendor='' version='' date=''/>"
                        L"<fdt:SupportedLanguages><fdt:LanguageId languageId='1033'/></fdt:SupportedLanguages>"
                        L"<fdt:DeviceIcon path='") +
           icon + L"'/></fdt:DtmDeviceType>";
}

// The device DTM's template: the icon paths come from text keys.
std::wstring InformationTemplate()
{
    // The release value junk is a marker: it survives exactly when nothing writes that attribute.
    // Two device types share an icon key and the third has its own, so a translated path also
    // shows which position was read.
    return L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmInfo>"
           L"<FDTVersion release='junk'/><fdt:VersionInformation name='' vendor='' version='' date=''/><DtmDeviceTypes>" +
           DeviceTypeTemplate(L"{documentstest.IconMB}") + DeviceTypeTemplate(L"{documentstest.IconMB}") + DeviceTypeTemplate(L"{documentstest.IconBT}") +
           L"</DtmDeviceTypes></DtmInfo></FDT>";
}

class InformationDocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once before the suite's first test, so the icon keys already have texts when a
        // template is loaded.
        LoadSchemasAndTexts();
        CLanguageSupport::GetInstance()->AddText(L"documentstest.IconMB", L"C:\\Module\\Resources\\IconSensorMB.ico");
        CLanguageSupport::GetInstance()->AddText(L"documentstest.IconBT", L"C:\\Module\\Resources\\IconSensorBT.ico");
    }

    // What the device DTM's information hook does with the document.
    static void FillAsTheDeviceDtm(CDTMInformationDocumentImpl& document)
    {
        // The template has to come first, because the calls after it write into elements that it
        // provides.
        document.LoadTemplate(InformationTemplate().c_str());
        // The call order matters to the checks: serial, wireless, Bluetooth go in, and the
        // document lists them in reverse.
        document.AddSchemaPath(kSerial, L"C:\\Module\\ModbusSchemas");
        document.AddSchemaPath(kWireless, L"C:\\Module\\ModbusSchemas");
        document.AddSchemaPath(kBluetooth, L"C:\\Module\\ModbusSchemas");
        document.SetFdtVersion(1, 2, 0, 0);
        document.SetVersionInformation(L"Zel Sensor DTM - REF 530647", L"Talvoren Brisvik AG", L"1.6.1", L"2015-09-24");
        // A failed ASSERT leaves just this helper, not the calling test, and it compiles here
        // because the helper returns void. The check keeps the loop below within the three device
        // types it needs.
        ASSERT_GT(document.GetDeviceTypeCount(), 2);
        const struct {
            const wchar_t* name;
            const wchar_t* category;
            const wchar_t* categoryName;
        } types[] = {{L"Zel MB Serial Sensor", kSerial, L"Modbus over Serial Line"},
                     {L"Zel MB Wireless Sensor", kWireless, L"Zigbee"},
                     {L"BT Wireless Sensor", kBluetooth, L"Bluetooth"}};
        for (LONG i = 0; i < 3; ++i) {
            // GetDeviceType binds this object to the element at position i, so the two setters
            // below change the document directly and nothing has to be stored back.
            CDeviceType type;
            ASSERT_TRUE(document.GetDeviceType(i, type));
            type.SetVersionInfo(types[i].name, L"Talvoren Brisvik AG", L"1.6.1", L"2015-09-24");
            // The final argument 1 appears in the XML as a CommunicationTypeEntry whose
            // communicationType is required.
            type.AddBusCategory(types[i].category, types[i].categoryName, 1);
        }
    }

    Status status;
};

} // namespace

// What an FDT 1.2 and an FDT 1.2.1 frame receive: the version attributes
// by frame, schema paths newest first, the device types filled in place;
// the schema-path form is refused by the frame's schemas and passes after
// the FDT 1.2 tag filter.
TEST_F(InformationDocumentTest, TheDeviceDtmsDocumentForBothFrameVersions)
{
    const struct {
        // Towards FDT 1.2 the template's junk stays in release, while towards FDT 1.2.1 the 0
        // passed to SetFdtVersion replaces it.
        LONG fdtVersion;
        const wchar_t* release;
    } cases[] = {{FDT_VERSION_1_2, L"junk"}, {FDT_VERSION_1_2_1, L"0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fdtVersion);
        // The frame version has to be in place before the fill, since the version attributes that
        // get written depend on it.
        status.fdtVersion = c.fdtVersion;
        CDTMInformationDocumentImpl document;
        document.SetDtmStatus(&status);
        FillAsTheDeviceDtm(document);
        const _bstr_t text = document.GetXML();

        IXMLDOMDocument2Ptr dom = Parse(text, {{L"i", L"x-schema:DTMInformationSchema.xml"}, {L"fdt", L"x-schema:FDTDataTypesSchema.xml"}});
        EXPECT_EQ(ValueAt(dom, L"//i:FDTVersion/@major"), L"1");
        EXPECT_EQ(ValueAt(dom, L"//i:FDTVersion/@minor"), L"2");
        // Towards FDT 1.2 release is left as the template has it.
        EXPECT_EQ(ValueAt(dom, L"//i:FDTVersion/@release"), c.release);
        EXPECT_EQ(ValueAt(dom, L"//i:FDTVersion/@build"), c.fdtVersion == FDT_VERSION_1_2 ? L"<none>" : L"0");
        // The nines show that all four outputs are really overwritten. In the FDT 1.2 case release
        // holds junk and build is missing, yet both must be reported as 0, so the getter cannot be
        // converting those two attributes there.
        ULONG major = 9, minor = 9, release = 9, build = 9;
        document.GetFdtVersion(major, minor, release, build);
        EXPECT_EQ(std::vector<ULONG>({major, minor, release, build}), std::vector<ULONG>({1, 2, 0, 0}));

        // DtmSchemaPaths is absent from the template; the first AddSchemaPath creates it, and it
        // must sit before DtmDeviceTypes rather than at the end.
        EXPECT_EQ(ChildNames(dom->selectSingleNode(L"//i:DtmInfo")),
                  std::vector<std::wstring>({L"FDTVersion", L"fdt:VersionInformation", L"DtmSchemaPaths", L"DtmDeviceTypes"}));
        // A created element does not take on the default namespace by its position in the tree, so
        // the namespace is checked explicitly.
        EXPECT_EQ(dom->selectSingleNode(L"//i:DtmSchemaPaths")->GetnamespaceURI(), _bstr_t(L"x-schema:DTMInformationSchema.xml"));
        IXMLDOMNodeListPtr paths = dom->selectNodes(L"//i:DtmSchemaPath");
        ASSERT_EQ(paths->Getlength(), 3);
        const wchar_t* newestFirst[] = {kBluetooth, kWireless, kSerial};
        for (LONG i = 0; i < 3; ++i) {
            EXPECT_EQ(ValueAt(paths->Getitem(i), L"@fdt:busCategory"), newestFirst[i]);
            EXPECT_EQ(ValueAt(paths->Getitem(i), L"@fdt:path"), L"C:\\Module\\ModbusSchemas");
        }
        EXPECT_EQ(ValueAt(dom, L"//i:DtmInfo/fdt:VersionInformation/@name"), L"Zel Sensor DTM - REF 530647");
        EXPECT_EQ(ValueAt(dom, L"//i:DtmInfo/fdt:VersionInformation/@date"), L"2015-09-24");
        // Positions in these queries count from zero: [2] is the third device type, the Bluetooth
        // one, and [0] is the serial one.
        EXPECT_EQ(ValueAt(dom, L"//fdt:DtmDeviceType[2]/fdt:VersionInformation/@name"), L"BT Wireless Sensor");
        EXPECT_EQ(ValueAt(dom, L"//fdt:DtmDeviceType[2]/fdt:DeviceIcon/@path"), L"C:\\Module\\Resources\\IconSensorBT.ico");
        EXPECT_EQ(ValueAt(dom, L"//fdt:DtmDeviceType[1]/fdt:BusCategories/fdt:BusCategory/@busCategoryName"), L"Zigbee");
        EXPECT_EQ(ValueAt(dom, L"//fdt:DtmDeviceType[0]/fdt:BusCategories/fdt:BusCategory/fdt:CommunicationTypeEntry/@communicationType"),
                  L"required");
        // The bus categories were added last but have to appear between the languages and the
        // icon.
        EXPECT_EQ(ChildNames(dom->selectSingleNode(L"//fdt:DtmDeviceType[0]")),
                  std::vector<std::wstring>({L"fdt:VersionInformation", L"fdt:SupportedLanguages", L"fdt:BusCategories", L"fdt:DeviceIcon"}));

        EXPECT_FALSE(Validates(text));
        _bstr_t filtered = text;
        CXMLTagFilter_1_2(&status).FilterInformationDocument(filtered);
        EXPECT_TRUE(Validates(filtered)) << filtered.utf8();
    }
}

TEST_F(InformationDocumentTest, DeviceTypesBindByPositionAndCompareByIdAndName)
{
    CDTMInformationDocumentImpl document;
    document.SetDtmStatus(&status);
    FillAsTheDeviceDtm(document);

    CDeviceType first;
    ASSERT_TRUE(document.GetDeviceType(0, first));
    EXPECT_EQ(first.GetVerInfo_Name().str(), L"Zel MB Serial Sensor");
    // Index 3 is one past the last of the three device types. The call reports false and leaves
    // the object bound to the first type, as the repeated name check shows.
    EXPECT_FALSE(document.GetDeviceType(3, first));
    EXPECT_EQ(first.GetVerInfo_Name().str(), L"Zel MB Serial Sensor");
    EXPECT_TRUE(document.ContainsDeviceType(first));

    // A copy goes in: later changes of the source do not reach the document.
    CDeviceType outside(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:DtmDeviceType dtmDevTypeID='x'>"
                        L"<fdt:VersionInformation name='Outside'/></fdt:DtmDeviceType></FDT>",
                        nullptr);
    EXPECT_FALSE(document.ContainsDeviceType(outside));
    document.AddDeviceType(&outside);
    // A null pointer is ignored: three types from the template plus the one copy make the count of
    // 4.
    document.AddDeviceType(nullptr);
    EXPECT_EQ(document.GetDeviceTypeCount(), 4);
    EXPECT_TRUE(document.ContainsDeviceType(outside));
    outside.SetVersionInfo(L"Renamed", L"", L"", L"");
    // The id is still x but the name now differs, so the renamed source no longer matches its
    // copy, which keeps the name Outside.
    EXPECT_FALSE(document.ContainsDeviceType(outside));
    EXPECT_NE(document.GetXML().str().find(L"Outside"), std::wstring::npos);

    CDTMInformationDocumentImpl empty;
    empty.LoadTemplate(L"<FDT xmlns='x-schema:DTMInformationSchema.xml'><DtmInfo><DtmDeviceTypes/></DtmInfo></FDT>");
    // An empty device type list is a plain no, not an error.
    EXPECT_FALSE(empty.ContainsDeviceType(first));
}

TEST_F(InformationDocumentTest, TemplatesTranslateKeysInBracesOnly)
{
    CLanguageSupport::GetInstance()->AddText(L"documentstest.Vendor", L"Talvoren Brisvik AG");
    CDTMInformationDocumentImpl document;
    // Translation needs both braces around the whole value. The other three attributes cover a
    // lone brace, a missing closing brace and a missing opening brace, and each keeps its text
    // unchanged.
    document.LoadTemplate(L"<FDT><DtmInfo><fdt:VersionInformation xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
                          L"vendor='{documentstest.Vendor}' name='{' version='{documentstest.Vendor' date='documentstest.Vendor}'/></DtmInfo></FDT>");
    IXMLDOMDocument2Ptr dom = document.GetDocument();
    EXPECT_EQ(ValueAt(dom, L"//@vendor"), L"Talvoren Brisvik AG");
    EXPECT_EQ(ValueAt(dom, L"//@name"), L"{");
    EXPECT_EQ(ValueAt(dom, L"//@version"), L"{documentstest.Vendor");
    EXPECT_EQ(ValueAt(dom, L"//@date"), L"documentstest.Vendor}");
}

TEST_F(InformationDocumentTest, Failures)
{
    CDTMInformationDocumentImpl document;
    document.SetDtmStatus(&status);
    // Asking for the XML before any template was loaded gives 528. Malformed XML gives 526 and
    // leaves no document behind, so the next request gives 528 again.
    EXPECT_EQ(CodeOf([&] { document.GetXML(); }), 528);
    EXPECT_EQ(CodeOf([&] { document.LoadTemplate(L"<FDT><DtmInfo>"); }), 526);
    EXPECT_EQ(CodeOf([&] { document.GetXML(); }), 528);
    EXPECT_FALSE(document.GetDocument());

    // Missing version attributes surface as the conversion's failure.
    document.LoadTemplate(L"<FDT><DtmInfo><FDTVersion major='1'/></DtmInfo></FDT>");
    // These may stay uninitialised because the call throws and they are not read afterwards.
    ULONG major, minor, release, build;
    CBaseException e = ErrorOf([&] { document.GetFdtVersion(major, minor, release, build); });
    EXPECT_EQ(e.GetErrorCode(), 550);
    EXPECT_EQ(e.GetMessage().str(), L"Input is empty");

    // No DtmInfo / DtmDeviceTypes: nowhere to insert.
    document.LoadTemplate(L"<FDT/>");
    EXPECT_EQ(CodeOf([&] { document.AddSchemaPath(kSerial, L"x"); }), 549);
    CDeviceType type(L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'/>", nullptr);
    EXPECT_EQ(CodeOf([&] { document.AddDeviceType(&type); }), 549);
    // Attribute writes without their element change nothing.
    document.SetFdtVersion(1, 2, 0, 0);
    document.SetVersionInformation(L"a", L"b", L"c", L"d");
    EXPECT_EQ(ValueAt(document.GetDocument(), L"//@*"), L"<none>");
}
