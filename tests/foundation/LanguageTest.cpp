/*
 * Checks the language tables: how texts are loaded from an XML list, a string or a binary file,
 * how a key is looked up, and how keys in braces are replaced in an XML document. The fixture
 * gives each of its tests a fresh table and a temporary folder; the tests write small files there,
 * load them and compare texts or error codes. The translation tests use the one shared instance
 * behind TranslateText and CTranslator instead, so they add their key, translate and clear the
 * table again. The last test reads installed lists and needs ZELDTM_BIN to name their folder.
 */
#include "BaseException.h"
#include "DefaultErrorTexts.h"
#include "FileUtilities.h"
#include "LanguageSupportImpl.h"
#include "Translator.h"
#include "XMLLoader.h"

#include "tests/support/temproot.h"
#include "tests/support/ErrorCode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

using testsupport::CodeOf;

// The gaps are deliberate: German has a text for A alone and French has none, so merged, replaced
// and empty tables can be told apart. C holds characters outside ASCII to check the UTF-8
// decoding. The XML declaration must stay directly behind the opening parenthesis, since XML
// allows it only at the very start.
const char kList[] = R"(<?xml version="1.0" encoding="utf-8"?>
<LanguageList>
  <languages>
    <language lcid="1033" code="en-US"/>
    <language lcid="1031" code="de-DE"/>
    <language lcid="1036" code="fr-FR"/>
  </languages>
  <texts>
    <text key="A"><locale code="en-US">Apple</locale><locale code="de-DE">Apfel</locale></text>
    <text key="B"><locale code="en-US">Pear</locale></text>
    <group><locale code="en-US">no key: skipped</locale></group>
    <text key="C"><locale code="en-US">Größe 5 €</locale></text>
  </texts>
</LanguageList>
)";

// A binary language file: the language number, then key / text records.
std::string Binary(uint32_t language, const std::vector<std::pair<std::u16string, std::u16string>>& records)
{
    std::string out;
    // Lowest byte first, whatever the byte order of the machine that runs the test.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // A text is its count of UTF-16 units, the units with the low byte first, and a zero unit that
    // the count leaves out. "K1" gives 4 + 4 + 2 = 10 bytes.
    auto text = [&](const std::u16string& t) {
        u32(static_cast<uint32_t>(t.size()));
        for (char16_t c : t) {
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        out += std::string(2, '\0');
    };
    u32(language);
    for (const auto& [key, value] : records) {
        text(key);
        text(value);
    }
    return out;
}

// The table is a member and not the shared instance, so prefixes and texts set in one test don't
// reach another.
class LanguageTest : public zeltest::TempRootTest {
protected:
    CLanguageSupportImpl language;

    // Overwrites a file of the same name, which the tests use to change a file behind the table's
    // back. The returned path is the same each time, so the table sees the same file.
    _bstr_t Write(const std::string& name, const std::string& content)
    {
        zeltest::WriteFile(root.Path() / name, content);
        return Path(name);
    }
    _bstr_t Path(const std::string& name) { return _bstr_t((root.Path() / name).string().c_str()); }
    // A missing key gives the prefix and the key, not an empty text; use HasText to tell whether
    // the key is there.
    std::wstring Text(const wchar_t* key) { return language.GetText(key).str(); }
};

} // namespace

TEST_F(LanguageTest, MissingKeyShowsThePrefixAndTheKey)
{
    EXPECT_EQ(Text(L"Foo"), L"##Foo");
    EXPECT_FALSE(language.HasText(L"Foo"));
    language.SetMissingTextPrefix(L"?");
    EXPECT_EQ(Text(L"Foo"), L"?Foo");
    EXPECT_EQ(language.GetErrorTextKey(528).str(), L"ERROR_TEXT_528");
}

// Loads without merging replace the table, loads with merging add to it, and in both cases the
// language code becomes that of the last load.
TEST_F(LanguageTest, XmlListGivesTheTextsOfOneLanguage)
{
    const _bstr_t list = Write("list.xml", kList);
    language.SetLanguageFromFile(list, L"1033", false);
    EXPECT_EQ(Text(L"A"), L"Apple");
    EXPECT_EQ(Text(L"B"), L"Pear");
    EXPECT_EQ(Text(L"C"), L"Größe 5 €");
    EXPECT_EQ(language.GetLanguageCode().str(), L"1033");

    language.SetLanguageFromFile(list, L"1031", false);
    EXPECT_EQ(Text(L"A"), L"Apfel");
    // B has no German text, and the English one from the load before must not show through.
    EXPECT_EQ(Text(L"B"), L"##B");
    language.SetLanguageFromFile(list, L"1033", true); // merged: German text replaced, others added
    language.SetLanguageFromFile(list, L"1031", true);
    EXPECT_EQ(Text(L"A"), L"Apfel");
    EXPECT_EQ(Text(L"B"), L"Pear");

    // A language in the list without texts: an empty table, no error.
    language.SetLanguageFromFile(list, L"1036", false);
    EXPECT_FALSE(language.HasText(L"A"));
    EXPECT_EQ(language.GetLanguageCode().str(), L"1036");
}

// The file is broken on purpose after the first load: a second read would raise error 519, so
// coming back without an error proves that the file wasn't opened again. The merge flag differs
// between the two calls and makes no difference. Another language of the same file does need a
// read, and that one fails.
TEST_F(LanguageTest, TheSameFileAndLanguageAreNotReadAgain)
{
    const _bstr_t list = Write("list.xml", kList);
    language.SetLanguageFromFile(list, L"1033", false);
    language.AddText(L"Extra", L"kept");
    Write("list.xml", "<broken");
    language.SetLanguageFromFile(list, L"1033", true);
    EXPECT_EQ(Text(L"Extra"), L"kept");
    EXPECT_EQ(CodeOf([&] { language.SetLanguageFromFile(list, L"1031", false); }), 519);
}

TEST_F(LanguageTest, FailuresLeaveTheTableAsItWas)
{
    const _bstr_t list = Write("list.xml", kList);
    language.SetLanguageFromFile(list, L"1033", false);
    std::wstring message;
    // 520 means that the list was read but doesn't name the language; the message carries the
    // number asked for. A missing or malformed file gives 519, malformed text passed as a string
    // 549.
    EXPECT_EQ(CodeOf([&] { language.SetLanguageFromFile(list, L"2052", false); }, &message), 520);
    EXPECT_EQ(message, L"2052");
    EXPECT_EQ(CodeOf([&] { language.SetLanguageFromFile(Path("none.xml"), L"1033", false); }), 519);
    EXPECT_EQ(CodeOf([&] { language.SetLanguageFromFile(Write("bad.xml", "<languages>"), L"1033", false); }), 519);
    EXPECT_EQ(CodeOf([&] { language.SetLanguageFromString(L"<languages>", L"1033", false); }), 549);
    EXPECT_EQ(Text(L"A"), L"Apple");
    EXPECT_EQ(language.GetLanguageCode().str(), L"1033");
}

// Loading from a string changes the table without a file behind it, so the path and language
// remembered from the earlier file load may no longer be used to skip a read.
TEST_F(LanguageTest, ListFromTextRemembersNoFile)
{
    const _bstr_t list = Write("list.xml", kList);
    language.SetLanguageFromFile(list, L"1033", false);
    language.SetLanguageFromString(_bstr_t(kList), L"1031", false);
    EXPECT_EQ(Text(L"A"), L"Apfel");
    language.SetLanguageFromFile(list, L"1031", false); // a file again: read
    EXPECT_EQ(language.GetLanguageCode().str(), L"1031");
}

TEST_F(LanguageTest, ExternalEntitiesOfALanguageFileAreNotFollowed)
{
    // The entity's target really exists beside the document, and the list does name language 1033.
    // So the expected 519 comes neither from a missing target nor from an unknown language, which
    // would be 520.
    Write("secret.txt", "SECRET");
    const std::string text = "<!DOCTYPE l [<!ENTITY s SYSTEM 'secret.txt'>]><l><languages><language lcid='1033' code='en'/></languages>"
                             "<t key='A'><locale code='en'>&s;</locale></t></l>";
    EXPECT_EQ(CodeOf([&] { language.SetLanguageFromFile(Write("ext.xml", text), L"1033", false); }), 519);
    EXPECT_FALSE(language.HasText(L"A"));
}

TEST_F(LanguageTest, BinaryFileReadingStopsAtTheFirstIncompleteRecord)
{
    const std::string two = Binary(1031, {{u"K1", u"Text 1"}, {u"K2", u"Zwei"}});
    // Offset of the second record: 4 bytes for the language, 10 for "K1" and 4 + 12 + 2 = 18 for
    // "Text 1", so 32. The low byte of the second key's count stands there. Changing the first
    // record's texts means changing this sum.
    const std::size_t firstRecord = 4 + (4 + 4 + 2) + (4 + 12 + 2);
    std::string countTooLarge = two;
    countTooLarge[firstRecord] = '\x7F'; // the second key claims 127 units
    // The explicit length 4 is needed: built from the literal alone, the string would end at the
    // zero unit and the case would test nothing.
    std::string embeddedZero = Binary(1031, {{std::u16string(u"AB\0C", 4), u"x"}});
    const struct {
        const char* name;
        std::string bytes;
        const wchar_t* code;
        const wchar_t* keys; // keys found, in order K1 K2 AB
    } cases[] = {
        {"four bytes", two.substr(0, 4), L"", L""},
        {"code only", two.substr(0, 6), L"1031", L""},
        {"two records", two, L"1031", L"K1 K2 "},
        {"second key count too large", countTooLarge, L"1031", L"K1 "},
        {"second text cut short", two.substr(0, two.size() - 4), L"1031", L"K1 "},
        {"second text without its zero", two.substr(0, two.size() - 2), L"1031", L"K1 "},
        {"key cut at a zero unit", embeddedZero, L"1031", L"AB "},
    };
    // Each case writes the same path, so it needs a table of its own; one that had already read
    // the path would skip the later cases. Four bytes, the bare language number, aren't accepted
    // as a file, while six are enough for the code. Records before the damaged one are kept, and
    // damage raises no error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLanguageSupportImpl table;
        table.SetLanguageFromBinaryFile(Write("lang.bin", c.bytes), false);
        EXPECT_EQ(table.GetLanguageCode().str(), c.code);
        std::wstring keys;
        for (const wchar_t* key : {L"K1", L"K2", L"AB"})
            if (table.HasText(key))
                keys += std::wstring(key) + L" ";
        EXPECT_EQ(keys, c.keys);
    }
    CLanguageSupportImpl table;
    table.SetLanguageFromBinaryFile(Write("lang.bin", two), false);
    EXPECT_EQ(table.GetText(L"K1").str(), L"Text 1");
    EXPECT_EQ(table.GetText(L"K2").str(), L"Zwei");
}

// A successful read is remembered by path, so the changed content goes unnoticed. A failed read
// must not be remembered, or a retry would return without an error although nothing was loaded.
TEST_F(LanguageTest, BinaryFileIsReadOnceAndAFailedReadIsNotRemembered)
{
    const _bstr_t file = Write("lang.bin", Binary(1033, {{u"K", u"first"}}));
    language.SetLanguageFromBinaryFile(file, false);
    Write("lang.bin", Binary(1033, {{u"K", u"second"}}));
    language.SetLanguageFromBinaryFile(file, false);
    EXPECT_EQ(Text(L"K"), L"first");

    EXPECT_EQ(CodeOf([&] { language.SetLanguageFromBinaryFile(Path("none.bin"), false); }), ERROR_FILE_NOT_FOUND);
    // A file that reads short of its size (a system file that reports a
    // whole page): an error, the table stays, and the next attempt reads again.
    const char* shortRead = "/sys/devices/system/cpu/online";
    if (!fs::exists(shortRead) || fs::file_size(shortRead) == 0)
        GTEST_SKIP() << "no system file that reads short of its size";
    EXPECT_EQ(CodeOf([&] { language.SetLanguageFromBinaryFile(shortRead, false); }), ERROR_READ_FAULT);
    // The same call once more: had the failed attempt been remembered, this one would skip the
    // read and not report the fault.
    EXPECT_EQ(CodeOf([&] { language.SetLanguageFromBinaryFile(shortRead, false); }), ERROR_READ_FAULT);
    EXPECT_EQ(Text(L"K"), L"first");
}

// Each backslash followed by n becomes a line break, and there is no escape for the backslash
// itself: of two backslashes before an n, the first stays and the second is used up by the pair.
// TranslateKey returns the stored text unchanged.
TEST(TranslateText, ExpandsEveryBackslashNPair)
{
    CLanguageSupport* language = CLanguageSupport::GetInstance();
    const struct {
        const wchar_t* stored;
        const wchar_t* translated;
    } cases[] = {
        {L"one\\ntwo", L"one\ntwo"},
        {L"one\ntwo", L"one\ntwo"},
        {L"a\\n\\nb", L"a\n\nb"},
        {L"a\\\\nb", L"a\\\nb"},
        {L"plain", L"plain"},
    };
    for (const auto& c : cases) {
        language->AddText(L"TranslateTextKey", c.stored);
        EXPECT_EQ(TranslateText(L"TranslateTextKey").str(), c.translated);
        EXPECT_EQ(TranslateKey(L"TranslateTextKey").str(), c.stored);
    }
    EXPECT_EQ(TranslateText(L"NoSuchKey").str(), L"##NoSuchKey");
    // The instance is shared by the whole process; without this, later tests would find the key.
    language->Clear();
}

// Only a value that is a key in braces from its first to its last character is replaced. '{}' is
// the empty key and gives the bare prefix "##", while 'x{Title}' and '{Title' stay. The call gets
// the field node, yet the attribute of the page element above it changes too.
TEST(Translator, ReplacesKeysInBracesInEveryAttributeOfTheDocument)
{
    CLanguageSupport* language = CLanguageSupport::GetInstance();
    language->AddText(L"Title", L"Measurement");
    IXMLDOMDocument2Ptr doc = CXMLLoader::GetInstance()->LoadFromString(
        L"<page a='{Title}'><field b='{}' c='x{Title}' d='{Missing}' e='{Title' f='{Title}'/></page>", false, CNullNamespaceManager::Instance());
    CTranslator().TranslateAttributeValues(doc->selectSingleNode(L"//field"));
    language->Clear();
    EXPECT_EQ(doc->GetdocumentElement()->Getxml().str(),
              L"<page a=\"Measurement\"><field b=\"##\" c=\"x{Title}\" d=\"##Missing\" e=\"{Title\" f=\"Measurement\"/></page>");
    EXPECT_EQ(CodeOf([] { CTranslator().TranslateAttributeValues(nullptr); }), 551);
}

TEST(InstalledLanguageLists, HoldEveryErrorTextAndTheFrameworkKeys)
{
    const char* bin = std::getenv("ZELDTM_BIN");
    ASSERT_NE(bin, nullptr);
    for (const char* list : {"LanguageListDevice.xml", "LanguageListComm.xml"}) {
        SCOPED_TRACE(list);
        ASSERT_TRUE(fs::exists(fs::path(bin) / "Resources" / list));
        // Named as a module names it: its folder, then "Resources\\" and the list.
        const _bstr_t path = CombinePath((std::string(bin) + "/").c_str(), _bstr_t(L"Resources\\") + list);
        CLanguageSupportImpl language;
        language.SetLanguageFromFile(path, L"1033", false);
        // Compares the English text of each code from 512 to 585 with the built-in default, so a
        // text changed in one place must be changed in the other and in both lists.
        for (WORD code = 512; code <= 585; ++code) {
            const _bstr_t key = language.GetErrorTextKey(code);
            EXPECT_EQ(language.GetText(key), CDefaultErrorTexts::GetInstance()->GetText(code)) << key.utf8();
        }
        EXPECT_TRUE(language.HasText(L"DTMCoreImplShutdownThread01"));
        // A key twice in one list: the later text wins, and the DTM shows
        // another DTM's text under its key.
        const std::string text = zeltest::ReadFile(fs::path(bin) / "Resources" / list);
        // Searches the raw file and not the loaded table, because loading has already merged keys
        // that occur twice. Only keys in double quotes are found.
        const std::regex key("key=\"([^\"]+)\"");
        std::set<std::string> keys;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(keys.insert((*it)[1].str()).second) << (*it)[1].str() << " twice";
    }
}
