/*
 * Edits device type descriptions and checks the XML they write. A test builds a CDeviceType from a
 * small text, calls its setters, then parses the written text anew and queries it, so the result
 * is judged by the output as well as by the getters. The modified flag is followed alongside:
 * refused edits must leave both the text and the flag alone. The fixture loads the schemas,
 * provides a temporary root for files and records log entries, because some refusals are logged
 * instead of thrown.
 */
#include "DeviceType.h"
#include "FdtEnumTexts.h"

#include "DocumentsSupport.h"
#include "RecordingLogger.h"

#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace documentstest;
using namespace std::string_literals;

namespace {

const wchar_t kCategoryA[] = L"7A4B2D10-0A00-4C5E-9A61-1D2E3F405101";
const wchar_t kCategoryB[] = L"7A4B2D10-0B00-4C5E-9A61-1D2E3F405101";

const wchar_t kVersion[] = L"<fdt:VersionInformation name='n'/>";
const wchar_t kLanguages[] = L"<fdt:SupportedLanguages><fdt:LanguageId languageId='1033'/></fdt:SupportedLanguages>";
const wchar_t kIcon[] = L"<fdt:DeviceIcon path='old.ico'/>";

// A description bound to an element with the given children.
std::unique_ptr<CDeviceType> Description(const std::wstring& children, IDTMStatus* status = nullptr)
{
    auto type = std::make_unique<CDeviceType>(
        (L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:DtmDeviceType>" + children + L"</fdt:DtmDeviceType></FDT>").c_str(),
        status);
    // Constructing from a text leaves the description marked modified. Clearing the flag here lets
    // a later IsDirty tell whether the edit under test set it.
    type->ResetDirty();
    return type;
}

// Works on a fresh parse of the output, so the returned document is a snapshot: after a further
// edit it must be fetched again.
IXMLDOMDocument2Ptr Written(CDeviceType& type) { return Parse(type.WriteToXML(), {{L"fdt", L"x-schema:FDTDataTypesSchema.xml"}}); }

// The root of the written text is the device type element itself, so these are its direct
// children. Comment nodes are left out of the names.
std::vector<std::wstring> Children(CDeviceType& type) { return ChildNames(Written(type)->GetdocumentElement()); }

// Collects the texts of the matching nodes in document order; a query without match gives an empty
// vector, which is how a missing attribute shows.
std::vector<std::wstring> Values(IXMLDOMNode* node, const wchar_t* xpath)
{
    std::vector<std::wstring> values;
    IXMLDOMNodeListPtr list = IXMLDOMNodePtr(node)->selectNodes(xpath);
    for (LONG i = 0; i < list->Getlength(); ++i)
        values.push_back(list->Getitem(i)->Gettext().str());
    return values;
}

class DeviceTypeEditingTest : public zeltest::TempRootTest {
protected:
    static void SetUpTestSuite() { LoadSchemasAndTexts(); }
    doctest::RecordingLogger logger;
};

} // namespace

// New children keep the schema's order whatever the order of the calls,
// and each new bus category, icon and document goes first among its kind.
TEST_F(DeviceTypeEditingTest, PlacementRules)
{
    // The start text has a gap between languages and icon, so that the bus categories must be
    // inserted in the middle and not appended.
    auto type = Description(std::wstring(kVersion) + kLanguages + kIcon);
    type->AddBusCategory(kCategoryA, L"Modbus over Serial Line", 1);
    EXPECT_TRUE(type->IsDirty());
    EXPECT_EQ(Children(*type), std::vector<std::wstring>({L"fdt:VersionInformation", L"fdt:SupportedLanguages", L"fdt:BusCategories",
                                                           L"fdt:DeviceIcon"}));
    type->AddBusCategory(kCategoryB, L"", 2);
    IXMLDOMDocument2Ptr dom = Written(*type);
    EXPECT_EQ(Values(dom, L"//fdt:BusCategory/@busCategory"), std::vector<std::wstring>({kCategoryB, kCategoryA}));
    // Two categories but one name: the empty name given for category B writes no attribute.
    EXPECT_EQ(Values(dom, L"//fdt:BusCategory/@busCategoryName"), std::vector<std::wstring>({L"Modbus over Serial Line"}));
    // Positions in these queries count from 0. Category B was added last and so stands at [0]; its
    // type 2 gives two entries, while type 1 of category A at [1] gives the required entry alone.
    EXPECT_EQ(Values(dom, L"//fdt:BusCategory[0]/fdt:CommunicationTypeEntry/@communicationType"),
              std::vector<std::wstring>({L"supported", L"required"}));
    EXPECT_EQ(Values(dom, L"//fdt:BusCategory[1]/fdt:CommunicationTypeEntry/@communicationType"), std::vector<std::wstring>({L"required"}));
    // An unknown type still adds the category, but without entries. The same identifier is not
    // merged with the earlier one: [0] is now the new element with 0 entries, where the older B
    // has 2.
    type->AddBusCategory(kCategoryB, L"none", 5);
    EXPECT_EQ(CountOf(Written(*type), L"//fdt:BusCategory[0]/fdt:CommunicationTypeEntry"), 0);

    // Everything added to an empty description, last kind first.
    auto empty = Description(L"<!-- kept first -->");
    empty->AddCurrentDataSetFormat(L"ds1", L"current");
    empty->AddDeviceBitmap(0, L"b0.bmp");
    empty->AddDtmDocument(0, 0, 0, L"Help", L"help.pdf", L"");
    empty->AddDeviceIcon(1, L"diag.ico");
    empty->AddDeviceIcon(0, L"device.ico");
    empty->AddBusCategory(kCategoryA, L"A", 1);
    empty->SetVersionInfo(L"name", L"vendor", L"1.0", L"2020-01-02");
    EXPECT_EQ(Children(*empty), std::vector<std::wstring>({L"fdt:VersionInformation", L"fdt:BusCategories", L"fdt:DeviceIcon",
                                                            L"fdt:DeviceIcon", L"fdt:DtmDocuments", L"fdt:DeviceBitmap", L"fdt:DataSetFormats"}));
    // The icon for state 1 was added before the one for state 0, and the later one comes first.
    EXPECT_EQ(Values(Written(*empty), L"//fdt:DeviceIcon/@path"), std::vector<std::wstring>({L"device.ico", L"diag.ico"}));
    // The version information leads the elements but goes in behind the comment, which keeps its
    // place as first node.
    EXPECT_EQ(Written(*empty)->GetdocumentElement()->GetfirstChild()->GetnodeName().str(), L"#comment");
}

TEST_F(DeviceTypeEditingTest, VersionInformationIsOneElementFirst)
{
    auto type = Description(kLanguages);
    type->SetVersionInfo(L"Zel MB Serial Sensor", L"Talvoren Brisvik AG", L"1.6.1", L"2015-09-24");
    // The second call rewrites the existing element. An empty vendor must overwrite the old one
    // and not leave it standing beside the new name.
    type->SetVersionInfo(L"Second", L"", L"2", L"2016-01-01");
    EXPECT_EQ(Children(*type), std::vector<std::wstring>({L"fdt:VersionInformation", L"fdt:SupportedLanguages"}));
    IXMLDOMNodePtr version = Written(*type)->selectSingleNode(L"//fdt:VersionInformation");
    IXMLDOMNamedNodeMapPtr attributes = version->Getattributes();
    std::vector<std::wstring> names;
    for (LONG i = 0; i < attributes->Getlength(); ++i)
        names.push_back(attributes->Getitem(i)->GetnodeName().str());
    // The vendor attribute is still there after it was set to empty, unlike the name of a bus
    // category, which is omitted when empty.
    EXPECT_EQ(names, std::vector<std::wstring>({L"name", L"vendor", L"version", L"date"}));
    EXPECT_EQ(type->GetVerInfo_Name().str(), L"Second");
    EXPECT_EQ(type->GetVerInfo_Vendor().str(), L"");
}

TEST_F(DeviceTypeEditingTest, IconsBitmapsAndDocuments)
{
    auto type = Description(kVersion);
    type->AddDeviceIcon(3, L"first.ico");
    // State 3 means no particular state. A second icon of this state replaces the first, whereas
    // the icons of states 0 and 1 in the placement test stand side by side.
    type->AddDeviceIcon(3, L"second.ico");
    IXMLDOMDocument2Ptr dom = Written(*type);
    EXPECT_EQ(Values(dom, L"//fdt:DeviceIcon/@path"), std::vector<std::wstring>({L"second.ico"}));
    EXPECT_EQ(CountOf(dom, L"//fdt:DeviceIcon/@deviceGraphicState"), 0);

    type->AddDeviceBitmap(3, L"plain.bmp");
    // A bitmap of state 3 does get the state attribute, with an empty value, where the icon has
    // none. Reading with state 3 finds it all the same.
    EXPECT_EQ(Values(Written(*type), L"//fdt:DeviceBitmap/@deviceGraphicState"), std::vector<std::wstring>({L""}));
    EXPECT_EQ(type->GetDeviceBitmap(3).str(), L"plain.bmp");

    const struct {
        // 0 is help, 1 technical documentation, 2 ordering information. The expected list below is
        // in reverse, as a new document goes first.
        int classification;
        // 0 stands for no language: it writes no documentLanguageId, so three documents leave just
        // two identifiers, 1033 and 1031.
        ULONG language;
        int kind;
        const wchar_t* location;
        const wchar_t* parameters;
    } documents[] = {{0, 0, 0, L"help.pdf", L""}, {1, 1031, 1, L"http://example.invalid/manual", L""}, {2, 1033, 2, L"order.exe", L""}};
    for (const auto& d : documents) {
        type->AddDtmDocument(d.classification, d.language, d.kind, L"Label", d.location, d.parameters);
        int kind = -1;
        // The preset shows whether the call writes the parameters: kinds 0 and 1 leave "unset" in
        // place, kind 2 overwrites it with the document's empty text.
        _bstr_t label, location, parameters(L"unset");
        ASSERT_TRUE(type->GetDtmDocument(d.classification, d.language, kind, label, location, parameters));
        EXPECT_EQ(kind, d.kind);
        EXPECT_EQ(label.str(), L"Label");
        EXPECT_EQ(location.str(), d.location);
        EXPECT_EQ(parameters.str(), d.kind == 2 ? L"" : L"unset");
    }
    dom = Written(*type);
    EXPECT_EQ(Values(dom, L"//fdt:DtmDocument/@documentClassification"),
              std::vector<std::wstring>({L"orderingInformation", L"technicalDocumentation", L"help"}));
    EXPECT_EQ(Values(dom, L"//fdt:DtmDocument/@documentLanguageId"), std::vector<std::wstring>({L"1033", L"1031"}));
    // For a program the parameters attribute is written even when empty.
    EXPECT_EQ(Values(dom, L"//fdt:DocumentExe/@parameters"), std::vector<std::wstring>({L""}));

    // A kind without location element is refused and changes nothing.
    const _bstr_t before = type->WriteToXML();
    // The documents added above have set the flag, so it is cleared to see that the refused call
    // does not set it again.
    type->ResetDirty();
    CBaseException e = ErrorOf([&] { type->AddDtmDocument(3, 0, 3, L"x", L"y", L""); });
    EXPECT_EQ(e.GetErrorCode(), 551);
    EXPECT_EQ(type->WriteToXML().str(), before.str());
    EXPECT_FALSE(type->IsDirty());
    // This description has no DtmDocuments element yet. The refusal must come before that
    // container is created, or an empty one would be left behind.
    auto bare = Description(kVersion);
    EXPECT_EQ(CodeOf([&] { bare->AddDtmDocument(0, 0, -1, L"x", L"y", L""); }), 551);
    EXPECT_EQ(Children(*bare), std::vector<std::wstring>({L"fdt:VersionInformation"}));
}

TEST_F(DeviceTypeEditingTest, DataSetFormats)
{
    auto type = Description(kVersion);
    // A supported format needs the data set element that the current format creates. Without it
    // the call logs at level 1 and returns, with no exception and no change.
    type->AddSupportedDataSetFormat(L"early", 0, L"too early");
    EXPECT_FALSE(type->IsDirty());
    EXPECT_EQ(Children(*type), std::vector<std::wstring>({L"fdt:VersionInformation"}));
    bool logged = false;
    for (const doctest::LogEntry& entry : logger.Entries())
        logged = logged || (entry.level == 1 && entry.message == L"You should call CDeviceType::AddCurrentDataSetFormat first.");
    EXPECT_TRUE(logged);

    type->AddCurrentDataSetFormat(L"v1", L"first");
    type->AddSupportedDataSetFormat(L"s1", 0, L"full one");
    type->AddSupportedDataSetFormat(L"s2", 1, L"partial one");
    // An unknown level is not refused: the entry is written with an empty levelOfSupport.
    type->AddSupportedDataSetFormat(L"s3", 9, L"unknown level");
    // A second current format takes the place of the first and keeps the supported ones. Those
    // stand behind it in the order of their calls, unlike bus categories and documents, where the
    // newest goes first.
    type->AddCurrentDataSetFormat(L"v2", L"second");
    IXMLDOMDocument2Ptr dom = Written(*type);
    EXPECT_EQ(ChildNames(dom->selectSingleNode(L"//fdt:DataSetFormats")),
              std::vector<std::wstring>({L"fdt:Current", L"fdt:Supported", L"fdt:Supported", L"fdt:Supported"}));
    EXPECT_EQ(Values(dom, L"//fdt:Current/@dataSetID"), std::vector<std::wstring>({L"v2"}));
    EXPECT_EQ(Values(dom, L"//fdt:Supported/@levelOfSupport"), std::vector<std::wstring>({L"full", L"partial", L""}));
    EXPECT_EQ(type->GetCurrentDataSetFormat().str(), L"v2");
}

// The identifiers read back as written, the signed version included.
TEST_F(DeviceTypeEditingTest, AttributesRoundTrip)
{
    auto type = Description(kVersion);
    // The largest value checks that the identifier is written and read as unsigned; treated as
    // signed it would come out as -1. The version below is the opposite case and must keep its
    // sign.
    type->SetDeviceTypeId(std::numeric_limits<ULONG>::max());
    type->SetDtmDevTypeIDVersion(-1);
    type->SetDtmDevTypeID(L"dev-7");
    type->SetSubDeviceType(L"sub");
    type->SetDeviceTypeInformationFromString(L"info");
    EXPECT_EQ(ValueAt(Written(*type), L"//@deviceTypeId"), L"4294967295");
    EXPECT_EQ(type->GetDeviceTypeId(), 4294967295u);
    EXPECT_EQ(ValueAt(Written(*type), L"//@dtmDevTypeIDVersion"), L"-1");
    EXPECT_EQ(type->GetDtmDevTypeIDVersion(), -1);
    type->SetDtmDevTypeIDVersion(std::numeric_limits<LONG>::min());
    EXPECT_EQ(type->GetDtmDevTypeIDVersion(), std::numeric_limits<LONG>::min());
    EXPECT_EQ(type->GetDtmDevTypeID().str(), L"dev-7");
    EXPECT_EQ(type->GetSubDeviceType().str(), L"sub");
    EXPECT_EQ(type->GetDeviceTypeInformation().str(), L"info");
    EXPECT_TRUE(type->IsDirty());

    // An object without a bound element has nowhere to write to, so its setters refuse with 528.
    CDeviceType unbound;
    EXPECT_EQ(CodeOf([&] { unbound.SetVersionInfo(L"a", L"b", L"c", L"d"); }), 528);
    EXPECT_EQ(CodeOf([&] { unbound.AddBusCategory(kCategoryA, L"", 1); }), 528);
    EXPECT_EQ(CodeOf([&] { unbound.SetDtmDevTypeIDVersion(1); }), 528);
}

TEST_F(DeviceTypeEditingTest, InformationFromFile)
{
    // The folder drive_c below the temporary root serves as drive C, so the files written here are
    // the ones named by C:\Talvoren further down.
    const std::filesystem::path folder = root.Path() / "drive_c" / "Talvoren";
    std::filesystem::create_directories(folder);
    // The s suffix keeps the zero byte and what follows it in the file; a plain literal would end
    // there. The text is expected to stop at that byte, with the bytes E4 and 80 read as the
    // characters U+00E4 and U+20AC.
    zeltest::WriteFile(folder / "info.txt", "Sensor \xE4 \x80\0ignored"s);
    zeltest::WriteFile(folder / "empty.txt", "");
    // One byte more than the limit, the smallest size that must be refused.
    zeltest::WriteFile(folder / "huge.txt", std::string(CDeviceType::kMaxDeviceTypeInformationFile + 1, 'x'));

    for (LONG fdtVersion : {FDT_VERSION_1_2, FDT_VERSION_1_2_1}) {
        SCOPED_TRACE(fdtVersion);
        Status status;
        status.fdtVersion = fdtVersion;
        const wchar_t* path121 = fdtVersion == FDT_VERSION_1_2_1 ? L"C:\\Talvoren\\info.txt" : L"<none>";

        auto type = Description(kVersion, &status);
        type->SetDeviceTypeInformationFromFile(L"C:\\Talvoren\\info.txt");
        EXPECT_EQ(type->GetDeviceTypeInformation().str(), L"Sensor \u00E4 \u20AC");
        EXPECT_EQ(ValueAt(Written(*type), L"//@deviceTypeInformationPath"), path121);

        auto emptyFile = Description(kVersion, &status);
        emptyFile->SetDeviceTypeInformationFromFile(L"C:\\Talvoren\\empty.txt");
        EXPECT_EQ(ValueAt(Written(*emptyFile), L"//@deviceTypeInformation"), L"<none>");
        EXPECT_EQ(ValueAt(Written(*emptyFile), L"//@deviceTypeInformationPath"),
                  fdtVersion == FDT_VERSION_1_2_1 ? L"C:\\Talvoren\\empty.txt" : L"<none>");
        // An empty file supplies no information text, so the path is the sole possible change:
        // under 1.2.1 it marks the description modified, under 1.2 nothing has changed.
        EXPECT_EQ(emptyFile->IsDirty(), fdtVersion == FDT_VERSION_1_2_1);

        // A missing or oversized file: logged, nothing changes.
        for (const wchar_t* refused : {L"C:\\Talvoren\\missing.txt", L"C:\\Talvoren\\huge.txt"}) {
            auto untouched = Description(kVersion, &status);
            const _bstr_t before = untouched->WriteToXML();
            EXPECT_NO_THROW(untouched->SetDeviceTypeInformationFromFile(refused));
            EXPECT_EQ(untouched->WriteToXML().str(), before.str()) << refused;
            EXPECT_FALSE(untouched->IsDirty());
        }
    }
    // The fixture's logger has gathered the entries of both versions, so the search runs once
    // after the loop and looks for part of the message at whatever position.
    bool missingLogged = false;
    for (const doctest::LogEntry& entry : logger.Entries())
        missingLogged = missingLogged || (entry.level == 1 && entry.message.find(L"Missing File") != std::wstring::npos);
    EXPECT_TRUE(missingLogged);
}
