// Every text key of the device DTM's core pages, verification and trace has
// an English text in the installed language list.
#include "FileUtilities.h"
#include "LanguageSupportImpl.h"
#include "NavigationFilter.h"

#include "tests/support/TextKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {
const auto Numbered = testsupport::NumberedKeys;
} // namespace

TEST(DeviceTexts, EveryKeyHasAText)
{
    const char* bin = std::getenv("ZELDTM_BIN");
    ASSERT_NE(bin, nullptr);
    CLanguageSupportImpl language;
    language.SetLanguageFromFile(CombinePath((std::string(bin) + "/").c_str(), L"Resources\\LanguageListDevice.xml"), L"1033", false);

    std::vector<std::wstring> keys = {
        L"MeasurementViewGetAppLayout01", L"InterfaceViewGetAppLayout01", L"StatusViewGetAppLayout01",
        L"CalibrationViewGetApplicationLayout01", L"InfoViewGetAppLayout01", L"SystemViewGetAppLayout01",
        L"TreeViewGetApplicationLayout01", L"ModbusHelperProcessModbusError01", L"AbstractViewOnAction01",
        L"MeasurementContinuousViewGetAppLayout21Tooltip",
    };
    for (int number : {1000, 1010, 1020, 1030, 1800, 1850, 1900, 2000, 2100, 2200, 2400, 2600, 3000, 3010, 3020, 3700, 3800, 4000,
                       4100, 4120, 4200, 4220, 4300, 4400, 4500, 4600, 5000, 5100, 5200, 5300, 6000, 6100, 6200, 6300, 6400, 6500,
                       6600, 9000})
        keys.push_back(NavigationFilter::kLabelKeyPrefix + std::to_wstring(number));
    const std::wstring status = L"ModbusHelperStatusWarningErrorText";
    for (const auto& range : {Numbered(L"ModbusHandlerVerifySensor", 1, 10), Numbered(L"DataLoggerSetDataLoggerState", 1, 10),
                              Numbered(L"DataLoggerReadSensor", 1, 12), Numbered(status + L"W", 1, 15), Numbered(status + L"W", 19, 26),
                              Numbered(status + L"E", 1, 34), Numbered(status + L"S", 1, 6)})
        keys.insert(keys.end(), range.begin(), range.end());

    for (const auto& key : keys)
        EXPECT_TRUE(language.HasText(key.c_str())) << _bstr_t(key).utf8();
}
