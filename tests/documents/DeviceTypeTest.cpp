/*
 * Reads device type descriptions and checks what the queries, the protocol extraction and the
 * copying make of them. The tests build a text with Description, bind a CDeviceType to it and
 * compare results or failures; CodeOf and WhatOf turn an exception into a value that can be
 * compared. Most failures are project exceptions with a code, 528 for an object without element
 * among them, while others surface as COM errors or standard exceptions. Extraction is more than a
 * query, as it can complete the bound element. The schemas must be loaded into the shared loader
 * before a text is read.
 */
#include "BaseException.h"
#include "DeviceType.h"
#include "XMLLoader.h"

#include "RecordingLogger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

const wchar_t kCategoryA[] = L"0D9D4A4E-2A8B-4F3A-9A66-1B8E4F1A0001";
const wchar_t kCategoryB[] = L"0D9D4A4E-2A8B-4F3A-9A66-1B8E4F1A0002";
const wchar_t kCategoryC[] = L"0D9D4A4E-2A8B-4F3A-9A66-1B8E4F1A0003";

// Wraps attributes and children into a complete document, so a test states just what matters to
// it. Either part may be empty.
std::wstring Description(const std::wstring& attributes, const std::wstring& children)
{
    return L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:DtmDeviceType " + attributes + L">" + children +
           L"</fdt:DtmDeviceType></FDT>";
}

const std::wstring kVersion =
    L"<fdt:VersionInformation name='Zel MB Serial Sensor' vendor='Talvoren Brisvik AG' version='1.6.1' date='2015-09-24'/>";

// Three categories for the extraction: A is both required and supported, B has no type entry, just
// a comment, and C is supported alone.
std::wstring BusCategories()
{
    return std::wstring(L"<fdt:BusCategories>") + L"<fdt:BusCategory busCategory='" + kCategoryA +
           L"' busCategoryName='A'><fdt:CommunicationTypeEntry communicationType='required'/>"
           L"<fdt:CommunicationTypeEntry communicationType='supported'/></fdt:BusCategory>"
           L"<fdt:BusCategory busCategory='" +
           kCategoryB + L"' busCategoryName='B'><!-- untyped --></fdt:BusCategory>" + L"<fdt:BusCategory busCategory='" + kCategoryC +
           L"' busCategoryName='C'><fdt:CommunicationTypeEntry communicationType='supported'/></fdt:BusCategory>" +
           L"</fdt:BusCategories>";
}

// The frame's schemas, loaded once into the process's loader.
class DeviceTypeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const char* bin = std::getenv("ZELDTM_BIN");
        // The assertion leaves the function when the variable is not set; building a std::string
        // from a null pointer on the next line would be undefined.
        ASSERT_NE(bin, nullptr);
        ASSERT_TRUE(CXMLLoader::GetInstance()->LoadSchemas(_bstr_t((std::string(bin) + "/schemas").c_str()), true));
    }
};

// Returns the code of a project exception, or 0 when the call went through. Exceptions of other
// types pass on to the test, so they can't be mistaken for a code.
template <class Call>
WORD CodeOf(Call call)
{
    try {
        call();
    } catch (const CBaseException& e) {
        return e.GetErrorCode();
    }
    return 0;
}

// Counterpart for failures reported as standard exceptions: it gives their text, and an empty
// string when nothing was thrown.
std::string WhatOf(std::function<void()> call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST_F(DeviceTypeTest, ReadingBindsTheFirstDescription)
{
    const std::wstring info = L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmDeviceTypes>"
                              L"<fdt:DtmDeviceType deviceTypeId='1'><fdt:VersionInformation name='first'/></fdt:DtmDeviceType>"
                              L"<fdt:DtmDeviceType deviceTypeId='2'><fdt:VersionInformation name='second'/></fdt:DtmDeviceType>"
                              L"</DtmDeviceTypes></FDT>";
    // Must exist before the description is constructed, as the trace entry looked for is written
    // during that construction.
    doctest::RecordingLogger log;
    CDeviceType type(info.c_str(), nullptr);
    // The reading's trace entry.
    ASSERT_FALSE(log.Entries().empty());
    const doctest::LogEntry trace = log.Entries().front();
    EXPECT_EQ(trace.level, 5);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The line number after the colon is left open, so edits to the source file don't break it.
    EXPECT_EQ(trace.location.rfind(L"CDeviceType::LoadFromXML (DeviceType.cpp:", 0), 0u) << _bstr_t(trace.location.c_str()).utf8();
    EXPECT_TRUE(type.IsDirty());
    EXPECT_EQ(type.GetVerInfo_Name().str(), L"first");
    const std::wstring written = type.WriteToXML().str();
    EXPECT_NE(written.find(L"fdt:DtmDeviceType"), std::wstring::npos);
    // Writing gives the bound element alone: neither the second description nor its surroundings
    // come along.
    EXPECT_EQ(written.find(L"second"), std::wstring::npos);

    // A text without description fails with 526 carrying the text, and the
    // bound element stays.
    const wchar_t noType[] = L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><other/></FDT>";
    try {
        type.ReadFromXML(noType);
        // Reached when the read did not throw; it fails the test and leaves it.
        FAIL();
    } catch (const CBaseException& e) {
        EXPECT_EQ(e.GetErrorCode(), 526);
        EXPECT_EQ(e.GetMessage().str(), noType);
        EXPECT_NE(e.GetLocation().str().find(L"CDeviceType::ReadFromXML"), std::wstring::npos);
    }
    EXPECT_EQ(type.GetVerInfo_Name().str(), L"first");
    // Text that is not well-formed gives the same code 526 as well-formed text without a
    // description.
    EXPECT_EQ(CodeOf([] { CDeviceType failing(L"<not xml", nullptr); }), 526);
    type.ResetDirty();
    type.ReadFromXML(info.c_str());
    EXPECT_FALSE(type.IsDirty()) << "a read clears modified";
}

TEST_F(DeviceTypeTest, EmptyObjectRefusesWith528)
{
    CDeviceType empty;
    EXPECT_TRUE(empty.IsDirty());
    EXPECT_EQ(CodeOf([&] { empty.WriteToXML(); }), 528);
    EXPECT_EQ(CodeOf([&] { empty.GetVerInfo_Version(); }), 528);
    EXPECT_EQ(CodeOf([&] { empty.GetDeviceIcon(0); }), 528);
    EXPECT_EQ(CodeOf([&] { empty.ExtractRequiredProtocols(); }), 528);
    CDeviceType other(Description(L"", kVersion).c_str(), nullptr);
    // The comparison on an object without element ends in a COM error, not in the 528 of the calls
    // above.
    EXPECT_THROW(empty.IsEqual(other), _com_error);
}

TEST_F(DeviceTypeTest, AttributeQueries)
{
    CDeviceType type(Description(L"deviceTypeId='42' manufacturerId='4294967295' dtmDevTypeIDVersion='3' dtmDevTypeID='dev-1' "
                                 L"subDeviceType='sub' deviceTypeInformation='info' deviceTypeInformationPath='p'",
                                 kVersion)
                         .c_str(),
                     nullptr);
    EXPECT_EQ(type.GetDeviceTypeId(), 42u);
    // The largest 32-bit value, which a signed conversion would not hold.
    EXPECT_EQ(type.GetManufacturerId(), 4294967295u);
    EXPECT_EQ(type.GetDtmDevTypeIDVersion(), 3);
    EXPECT_EQ(type.GetDtmDevTypeID().str(), L"dev-1");
    EXPECT_EQ(type.GetSubDeviceType().str(), L"sub");
    EXPECT_EQ(type.GetDeviceTypeInformation().str(), L"info");
    EXPECT_EQ(type.GetDeviceTypeInformationPath().str(), L"p");
    EXPECT_EQ(type.GetVerInfo_Vendor().str(), L"Talvoren Brisvik AG");
    EXPECT_EQ(type.GetVerInfo_Version().str(), L"1.6.1");
    EXPECT_EQ(type.GetVerInfo_Date(false).str(), L"2015-09-24");
    // With true the date is converted and formatted in the short form of the user's locale; with
    // false the attribute's text comes back as it is.
    EXPECT_EQ(type.GetVerInfo_Date(true).str(), L"9/24/2015");

    struct Case {
        const wchar_t* attribute;
        const char* what;
    };
    // The identifier must be plain decimal within 32 bits. An absent attribute counts as empty
    // input, hexadecimal and negative texts are format errors, and 4294967296, one above the
    // maximum, is out of range instead of wrapping to 0.
    for (const Case& c : {Case{L"", "Input is empty"}, Case{L"deviceTypeId='0x2A'", "Input format is not valid"},
                          Case{L"deviceTypeId='-1'", "Input format is not valid"},
                          Case{L"deviceTypeId='4294967296'", "Value is out of range"}}) {
        CDeviceType bad(Description(c.attribute, L"<fdt:VersionInformation date='not a date'/>").c_str(), nullptr);
        EXPECT_EQ(WhatOf([&] { bad.GetDeviceTypeId(); }), c.what) << _bstr_t(c.attribute).utf8();
        // The version element here has neither version nor name. A missing version reads as empty,
        // whereas a missing name is an error with code 558.
        EXPECT_EQ(bad.GetVerInfo_Version().str(), L"");
        EXPECT_EQ(CodeOf([&] { bad.GetVerInfo_Name(); }), 558);
        // The raw text would be readable; it is the conversion for the formatted form that fails
        // on it.
        EXPECT_THROW(bad.GetVerInfo_Date(true), _com_error);
    }
}

TEST_F(DeviceTypeTest, IconsBitmapsDocumentsAndDataSetFormat)
{
    struct IconCase {
        const wchar_t* graphics;
        // 1 selects diagnosis, 2 oem, and 3 an element without a state.
        int state;
        const wchar_t* icon;
        const wchar_t* bitmap;
    };
    // A sole icon without state also serves states 0 and 2, but not once a second icon stands
    // beside it, as the last case shows. A bitmap has no such fallback: without state it is found
    // for 3 alone.
    const IconCase cases[] = {
        {L"<fdt:DeviceIcon path='any.ico'/><fdt:DeviceBitmap path='any.bmp'/>", 0, L"any.ico", L""},
        {L"<fdt:DeviceIcon path='any.ico'/><fdt:DeviceBitmap path='any.bmp'/>", 2, L"any.ico", L""},
        {L"<fdt:DeviceIcon path='any.ico'/><fdt:DeviceBitmap path='any.bmp'/>", 3, L"any.ico", L"any.bmp"},
        {L"<fdt:DeviceIcon deviceGraphicState='oem' path='oem.ico'/>", 0, L"", L""},
        {L"<fdt:DeviceIcon deviceGraphicState='oem' path='oem.ico'/>", 2, L"oem.ico", L""},
        {L"<fdt:DeviceIcon deviceGraphicState='device' path='d.ico'/><fdt:DeviceIcon deviceGraphicState='diagnosis' path='g.ico'/>"
         L"<fdt:DeviceBitmap deviceGraphicState='diagnosis' path='g.bmp'/>",
         1, L"g.ico", L"g.bmp"},
        {L"<fdt:DeviceIcon deviceGraphicState='device' path='d.ico'/><fdt:DeviceIcon path='none.ico'/>", 2, L"", L""},
    };
    for (const IconCase& c : cases) {
        CDeviceType type(Description(L"", kVersion + c.graphics).c_str(), nullptr);
        EXPECT_EQ(type.GetDeviceIcon(c.state).str(), c.icon) << _bstr_t(c.graphics).utf8() << " state " << c.state;
        EXPECT_EQ(type.GetDeviceBitmap(c.state).str(), c.bitmap) << _bstr_t(c.graphics).utf8() << " state " << c.state;
    }

    const std::wstring documents =
        L"<fdt:DtmDocuments>"
        L"<fdt:DtmDocument label='en' documentClassification='help' documentLanguageId='1033'><fdt:DocumentFile file='en.pdf'/></fdt:DtmDocument>"
        L"<fdt:DtmDocument label='de' documentClassification='help' documentLanguageId='1031'><fdt:DocumentUrl url='http://x/de'/></fdt:DtmDocument>"
        L"<fdt:DtmDocument label='run' documentClassification='miscellaneous'><fdt:DocumentExe file='a.exe' parameters='-x'/></fdt:DtmDocument>"
        L"<fdt:DtmDocument label='bare' documentClassification='orderingInformation'/>"
        L"</fdt:DtmDocuments><fdt:DataSetFormats><fdt:Current dataSetID='ds4' description='d'/></fdt:DataSetFormats>";
    CDeviceType type(Description(L"", kVersion + documents).c_str(), nullptr);
    struct DocCase {
        int classification;
        ULONG language;
        bool found;
        int kind;
        const wchar_t* label;
        const wchar_t* location;
        const wchar_t* parameters;
    };
    // Language 0 accepts the first document of the classification, here the English help. A given
    // language must match, so the miscellaneous document without one is not found for 1031. The
    // last case has no location element: the call reports false, yet its label has already been
    // handed out.
    const DocCase docs[] = {
        {0, 1031, true, 1, L"de", L"http://x/de", L"-"},
        {0, 0, true, 0, L"en", L"en.pdf", L"-"},
        {0, 1036, false, -1, L"-", L"-", L"-"},
        {3, 1031, false, -1, L"-", L"-", L"-"},
        {3, 0, true, 2, L"run", L"a.exe", L"-x"},
        {2, 0, false, -1, L"bare", L"-", L"-"},
    };
    for (const DocCase& d : docs) {
        int kind = -1;
        // The dashes mark outputs the call did not touch. Parameters keep theirs for files and
        // URLs, and a search without match leaves the three texts alone.
        _bstr_t label(L"-"), location(L"-"), parameters(L"-");
        EXPECT_EQ(type.GetDtmDocument(d.classification, d.language, kind, label, location, parameters), d.found)
            << d.classification << "/" << d.language;
        EXPECT_EQ(kind, d.kind);
        EXPECT_EQ(label.str(), d.label);
        EXPECT_EQ(location.str(), d.location);
        EXPECT_EQ(parameters.str(), d.parameters);
    }
    EXPECT_EQ(type.GetCurrentDataSetFormat().str(), L"ds4");
}

TEST_F(DeviceTypeTest, ProtocolExtraction)
{
    CDeviceType type(Description(L"", kVersion + BusCategories()).c_str(), nullptr);
    // Clears the flag set by the construction, so that the check after the extraction speaks for
    // the extraction alone.
    type.ResetDirty();
    // The documented header and footer, literally.
    const std::wstring header =
        L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories>";
    const std::wstring footer = L"</fdt:BusCategories></FDT>";

    const std::wstring required = type.ExtractRequiredProtocols().str();
    // Stops the test unless the text begins with the header. As that is longer than the footer,
    // the subtraction in the next assertion can't go below zero.
    ASSERT_EQ(required.rfind(header, 0), 0u);
    ASSERT_EQ(required.substr(required.size() - footer.size()), footer);
    const size_t a = required.find(kCategoryA);
    const size_t b = required.find(kCategoryB);
    EXPECT_NE(a, std::wstring::npos);
    EXPECT_NE(b, std::wstring::npos);
    // Document order is kept. B is included although it has no type entry: an untyped category
    // counts as required.
    EXPECT_LT(a, b);
    EXPECT_EQ(required.find(kCategoryC), std::wstring::npos);
    EXPECT_FALSE(type.IsDirty()) << "the added entry does not mark the description modified";
    // B now says "required" itself (comments are passed over).
    const std::wstring written = type.WriteToXML().str();
    const size_t bAt = written.find(kCategoryB);
    // The search starts at B's identifier, so the entry inside A can't satisfy it. The added entry
    // stands behind the comment, which is kept.
    EXPECT_NE(written.find(L"<!-- untyped --><fdt:CommunicationTypeEntry communicationType=\"required\"/></fdt:BusCategory>", bAt),
              std::wstring::npos);

    const std::wstring supported = type.ExtractSupportedProtocols().str();
    EXPECT_NE(supported.find(kCategoryA), std::wstring::npos);
    EXPECT_NE(supported.find(kCategoryC), std::wstring::npos);
    // B now holds the entry added by the extraction before, which says required and not supported,
    // so it is absent here. A appears in both results, as it has both entries.
    EXPECT_EQ(supported.find(kCategoryB), std::wstring::npos);

    CDeviceType none(Description(L"", kVersion).c_str(), nullptr);
    // Without a BusCategories element there is nothing to extract from, and both calls say so with
    // 536 instead of returning an empty list.
    EXPECT_EQ(CodeOf([&] { none.ExtractRequiredProtocols(); }), 536);
    EXPECT_EQ(CodeOf([&] { none.ExtractSupportedProtocols(); }), 536);

    // A required category without its mandatory identifier does not
    // validate against the protocols schema.
    CDeviceType invalid(Description(L"", kVersion + L"<fdt:BusCategories><fdt:BusCategory/></fdt:BusCategories>").c_str(), nullptr);
    EXPECT_EQ(CodeOf([&] { invalid.ExtractRequiredProtocols(); }), 526);
}

TEST_F(DeviceTypeTest, CopiesShareTheElementComparisonAndClones)
{
    CDeviceType source(Description(L"deviceTypeId='1'", kVersion).c_str(), nullptr);
    CDeviceType target;
    source.CopyTo(target);
    EXPECT_TRUE(target.IsDirty());
    EXPECT_TRUE(source.IsEqual(target));

    // GetNode gives a detached copy: it has no parent, and setting its identifier to 9 leaves the
    // source at 1.
    IXMLDOMNodePtr clone = source.GetNode();
    IXMLDOMElementPtr(clone)->setAttribute(L"deviceTypeId", _variant_t(L"9"));
    EXPECT_EQ(source.GetDeviceTypeId(), 1u) << "a clone is the caller's";
    EXPECT_EQ(clone->GetparentNode(), nullptr);

    // The extra blank in the tag makes the texts differ while the content is the same, so equality
    // does not depend on how the source was spelled.
    CDeviceType loaded(Description(L"deviceTypeId='1' ", kVersion).c_str(), nullptr);
    EXPECT_TRUE(loaded.IsEqual(source));
    IXMLDOMNodePtr node = target.GetNode();
    // A change through one owner is seen by the other.
    CDeviceType attached;
    IXMLDOMDocument2Ptr document = IXMLDOMDocument2Ptr(node->GetownerDocument());
    // Another copy, so the change made through it further down reaches the attached description
    // and not the source.
    IXMLDOMNodePtr shared = source.GetNode();
    attached.Attach(document, shared, nullptr);
    // Attaching takes over an existing element without marking the description modified, unlike
    // construction from a text.
    EXPECT_FALSE(attached.IsDirty());
    CDeviceType second;
    attached.CopyTo(second);
    // Attach and CopyTo both keep this very element and don't clone it, so the 5 set here is what
    // the second description reads. The source still has 1, and the two are no longer equal.
    IXMLDOMElementPtr(shared)->setAttribute(L"deviceTypeId", _variant_t(L"5"));
    EXPECT_EQ(second.GetDeviceTypeId(), 5u);
    EXPECT_FALSE(second.IsEqual(source));
}
