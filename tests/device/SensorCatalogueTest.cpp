// The sensor catalogue: picture and web page by part number.
#include "GUISensorData.h"
#include "LanguageSupport.h"

#include "tests/support/temproot.h"

#include <gtest/gtest.h>

namespace {

// The first two entries have the same part number but for case, and the first of them has no
// picture. NOATTR has both elements without their attributes. The name in braces is a text key
// that is replaced on loading.
const char* const kCatalogue = R"(<Catalogue><Group>
  <PartNumber partNumber="ABC-1"><Hyperlink hyperlink="first"/></PartNumber>
  <PartNumber partNumber="abc-1"><PictureFile pictureFile="abc.bmp"/><Hyperlink hyperlink="{CatalogueLink}"/></PartNumber>
  <PartNumber partNumber="NOATTR"><PictureFile/><Hyperlink/></PartNumber>
</Group></Catalogue>)";

class Catalogue : public zeltest::TempRootTest {
protected:
    // The language texts live in one shared instance, so a text added by a test would still be
    // there for the next one.
    ~Catalogue() override { CLanguageSupport::GetInstance()->Clear(); }
    _bstr_t Path(const char* name, const char* content)
    {
        // Writes the content below the temporary root and returns the full path, ready for
        // loading.
        const auto file = root.Path() / name;
        zeltest::WriteFile(file, content);
        return _bstr_t(file.string().c_str());
    }
};

} // namespace

TEST_F(Catalogue, LooksUpByPartNumber)
{
    // Has to come before the load, since that is when the keys in braces are replaced.
    CLanguageSupport::GetInstance()->AddText(L"CatalogueLink", L"https://example.test/abc");
    GUISensorData catalogue;
    catalogue.LoadTemplateFromFile(Path("SensorList.xml", kCatalogue));
    // An element without its attribute still counts as found and gives an empty text, as NOATTR
    // shows. "ABC" finds nothing: the whole number must match, not just its beginning.
    const struct {
        const wchar_t* partNumber;
        bool picture;
        const wchar_t* pictureFile;
        bool link;
        const wchar_t* hyperlink;
    } cases[] = {
        // The first entry has no picture: the second one answers, the
        // first one's link is found first.
        {L"ABC-1", true, L"abc.bmp", true, L"first"},
        {L"aBc-1", true, L"abc.bmp", true, L"first"},
        {L"NOATTR", true, L"", true, L""},
        {L"ABC", false, L"UnknownSensor.bmp", false, GUISensorData::kDefaultHyperlink},
        {L"", false, L"UnknownSensor.bmp", false, GUISensorData::kDefaultHyperlink},
    };
    for (const auto& c : cases) {
        _bstr_t picture, hyperlink;
        // The output is filled in on failure too, so a caller that ignores the result gets the
        // default.
        EXPECT_EQ(catalogue.getPictureFile(c.partNumber, picture), c.picture) << _bstr_t(c.partNumber).utf8();
        EXPECT_EQ(picture, _bstr_t(c.pictureFile)) << _bstr_t(c.partNumber).utf8();
        EXPECT_EQ(catalogue.getHyperlink(c.partNumber, hyperlink), c.link) << _bstr_t(c.partNumber).utf8();
        EXPECT_EQ(hyperlink, _bstr_t(c.hyperlink)) << _bstr_t(c.partNumber).utf8();
    }

    // Translated when loaded: the link of the second entry.
    GUISensorData second;
    // Neither the root name nor a Group level matters here: the entry sits directly under another
    // root and is found.
    second.LoadTemplateFromFile(Path("Second.xml", R"(<L><PartNumber partNumber="X"><Hyperlink hyperlink="{CatalogueLink}"/></PartNumber></L>)"));
    _bstr_t hyperlink;
    EXPECT_TRUE(second.getHyperlink(L"x", hyperlink));
    EXPECT_EQ(hyperlink, _bstr_t(L"https://example.test/abc"));
}

TEST_F(Catalogue, UnreadableCatalogueGivesTheDefaults)
{
    // One file breaks off with its elements still open, the other does not exist. Loading either
    // must not throw, and the lookups then behave as for an unknown part number.
    for (const _bstr_t& path : {Path("Broken.xml", "<Catalogue><PartNumber partNumber='ABC-1'>"), _bstr_t(L"C:\\Missing\\SensorList.xml")}) {
        GUISensorData catalogue;
        catalogue.LoadTemplateFromFile(path);
        _bstr_t picture, hyperlink;
        EXPECT_FALSE(catalogue.getPictureFile(L"ABC-1", picture));
        EXPECT_EQ(picture, _bstr_t(L"UnknownSensor.bmp"));
        EXPECT_FALSE(catalogue.getHyperlink(L"ABC-1", hyperlink));
        EXPECT_EQ(hyperlink, _bstr_t(GUISensorData::kDefaultHyperlink));
    }
}
