// Every text key of the measured values, measurement group and no-sensor
// pages has an English text in the installed language list.
#include "FileUtilities.h"
#include "LanguageSupportImpl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// Loads the device language list from the directory in ZELDTM_BIN and looks up keys, some spelled
// out and the rest generated as numbered ranges; each missing one is reported by name without
// ending the loop.
TEST(PageTexts, EveryKeyHasAText)
{
    const char* bin = std::getenv("ZELDTM_BIN");
    // Ends the test here when the variable is unset, since building a std::string from null is
    // undefined.
    ASSERT_NE(bin, nullptr);
    CLanguageSupportImpl language;
    // 1033 is the Windows language identifier for US English.
    language.SetLanguageFromFile(CombinePath((std::string(bin) + "/").c_str(), L"Resources\\LanguageListDevice.xml"), L"1033", false);

    std::vector<std::wstring> keys = {L"MeasurementViewGetAppLayout01", L"TreeViewGetApplicationLayout01",
                                      L"NoSensorViewGetAppLayout02Tooltip"};
    auto numbered = [&keys](const std::wstring& prefix, int first, int last, const wchar_t* suffix = L"") {
        // Both bounds are included and numbers below 10 get a leading zero: 1 to 7 gives 01 to 07.
        for (int n = first; n <= last; ++n)
            keys.push_back(prefix + (n < 10 ? L"0" : L"") + std::to_wstring(n) + suffix);
    };
    numbered(L"MeasurementValueViewGetAppLayout", 1, 7);
    // Starts at 2, so no 01Tooltip key is looked up.
    numbered(L"MeasurementValueViewGetAppLayout", 2, 7, L"Tooltip");
    numbered(L"MeasurementValueViewWriteRecord", 1, 3);
    numbered(L"NoSensorViewGetAppLayout", 1, 5);
    numbered(L"NoSensorViewWriteRecord", 1, 5);
    for (const auto& key : keys)
        EXPECT_TRUE(language.HasText(key.c_str())) << _bstr_t(key.c_str()).utf8();
}
