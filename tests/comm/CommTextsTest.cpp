// Every text key the communication DTM's code asks for has an English text
// in its language list; a missing one would reach the frame's error
// messages and the pages as "##key". The keys are read from the code
// itself, so a key added there without a text is caught.
#include "FileUtilities.h"
#include "LanguageSupportImpl.h"

#include "tests/support/TextKeys.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A key written out whole: a name with a lower-case letter, ending in a
// two-digit number, maybe followed by "Tooltip" ("RS232" is no key).
const std::regex kWholeKey(R"re(L"([A-Z]\w*[a-z]\w*\d\d(?:Tooltip)?)")re");
// A page's key from the page's prefix and a suffix.
const std::regex kPageSuffix(R"re(L"((?:GetAppLayout|Commit|Discard)\w*)")re");
// The prefix a page hands to its base page.
const std::regex kPagePrefix(R"re(L"(\w+View)")re");

std::set<std::string> Matches(const std::string& text, const std::regex& pattern)
{
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        found.insert((*it)[1]);
    return found;
}

// The keys the sources in `folder` ask for, with the file each comes from.
std::set<std::pair<std::string, std::string>> KeysIn(const fs::path& folder)
{
    std::set<std::pair<std::string, std::string>> keys;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".cpp")
            continue;
        const std::string file = entry.path().filename().string();
        const std::string text = zeltest::ReadFile(entry.path());
        const std::set<std::string> suffixes = Matches(text, kPageSuffix);
        for (const auto& key : Matches(text, kWholeKey))
            if (!suffixes.count(key))
                keys.insert({key, file});
        const std::set<std::string> prefixes = Matches(text, kPagePrefix);
        if (!prefixes.empty())
            for (const auto& suffix : suffixes)
                keys.insert({*prefixes.begin() + suffix, file});
    }
    return keys;
}

} // namespace

TEST(CommTexts, EveryKeyTheCodeAsksForHasAText)
{
    const char* bin = std::getenv("ZELDTM_BIN");
    ASSERT_NE(bin, nullptr);
    CLanguageSupportImpl language;
    language.SetLanguageFromFile(CombinePath((std::string(bin) + "/").c_str(), L"Resources\\LanguageListComm.xml"), L"1033", false);
    ASSERT_TRUE(language.HasText(L"CommonMessageOK"));

    // The link and its command sets, then the pages.
    for (const fs::path& folder : {fs::path(COMMDTM_SOURCES), fs::path(COMMDTM_SOURCES) / "Views"}) {
        const auto keys = KeysIn(folder);
        EXPECT_FALSE(keys.empty()) << folder;
        for (const auto& [key, file] : keys)
            EXPECT_TRUE(language.HasText(_bstr_t(key.c_str()))) << key << " (" << file << ")";
    }
}

// Keys the code builds at run time from a prefix and a number (register
// transfers, data entry rows, result codes, the firmware pages' shared
// parts), which reading the code's literals cannot find.
TEST(CommTexts, EveryKeyBuiltFromANumberHasAText)
{
    const char* bin = std::getenv("ZELDTM_BIN");
    ASSERT_NE(bin, nullptr);
    CLanguageSupportImpl language;
    language.SetLanguageFromFile(CombinePath((std::string(bin) + "/").c_str(), L"Resources\\LanguageListComm.xml"), L"1033", false);
    const auto Numbered = testsupport::NumberedKeys;
    std::vector<std::wstring> keys = {L"FwUpdateDongleViewCommit01", L"FwUpdateDongleViewCommit02", L"FwUpdateWirelessAdapterViewCommit01",
                                      L"FwUpdateWirelessAdapterViewCommit02", L"QuorAdapterBTFwUpdateViewCommit02"};
    for (const wchar_t* page : {L"FwUpdateMBView", L"FwUpdateBTView"}) {
        for (const wchar_t* field : {L"02", L"04", L"05", L"06"})
            keys.push_back(std::wstring(page) + L"GetAppLayout" + field + L"Tooltip");
        for (const wchar_t* field : {L"04", L"05", L"06"})
            keys.push_back(std::wstring(page) + L"GetAppLayout" + field);
    }
    for (const auto& range : {Numbered(L"ProtocolFunctionRead", 1, 11), Numbered(L"ProtocolFunctionWrite", 1, 11),
                              Numbered(L"ComDongleViewGetAppLayout", 2, 19), Numbered(L"ComWirelessAdapterViewGetAppLayout", 12, 29),
                              Numbered(L"MBFunctionMakeFwUpdate", 3, 10), Numbered(L"BTFunctionMakeFwUpdate", 3, 10)})
        keys.insert(keys.end(), range.begin(), range.end());
    keys.erase(std::remove(keys.begin(), keys.end(), L"BTFunctionMakeFwUpdate05"), keys.end());
    for (const auto& key : keys)
        EXPECT_TRUE(language.HasText(key.c_str())) << _bstr_t(key).utf8();
}
