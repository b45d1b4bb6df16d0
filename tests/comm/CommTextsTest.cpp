// Every text key the communication DTM's code asks for has an English text
// in its language list; a missing one would reach the frame's error
// messages and the pages as "##key". The keys are read from the code
// itself, so a key added there without a text is caught.
#include "FileUtilities.h"
#include "LanguageSupportImpl.h"

#include "tests/support/TextKeyScan.h"
#include "tests/support/TextKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

TEST(CommTexts, EveryKeyTheCodeAsksForHasAText)
{
    namespace fs = std::filesystem;
    const char* bin = std::getenv("ZELDTM_BIN");
    ASSERT_NE(bin, nullptr);
    CLanguageSupportImpl language;
    language.SetLanguageFromFile(CombinePath((std::string(bin) + "/").c_str(), L"Resources\\LanguageListComm.xml"), L"1033", false);
    ASSERT_TRUE(language.HasText(L"CommonMessageOK"));

    // The link and its command sets, then the pages.
    const fs::path link(COMMDTM_SOURCES), pages = link / "Views";
    const auto keys = testsupport::TextKeysIn({link, pages});
    for (const fs::path& folder : {link, pages})
        EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](const auto& key) { return fs::path(key.second).parent_path() == folder; })) << folder;
    for (const auto& [key, file] : keys)
        EXPECT_TRUE(language.HasText(_bstr_t(key.c_str()))) << key << " (" << fs::path(file).filename().string() << ")";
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
