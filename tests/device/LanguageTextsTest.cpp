// Every text key the device DTM asks for has an English text in its
// language list; a missing one reaches the pages, the status line and the
// trace files as "##key". The keys come from the code itself: read from its
// sources, or asked of the parts that build them from a sensor's type and
// status bits. The pages as the fixtures' sensors show them are walked end
// to end in DeviceTextsEndToEndTest.cpp.
#include "CalibrationPointRules.h"
#include "FileUtilities.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "NavigationFilter.h"

#include "tests/support/TextKeyScan.h"
#include "tests/support/TextKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kMissing = L"##";
// The sensor types and generations the device DTM tells apart.
const wchar_t* const kTypes[] = {L"YVK", L"VQY", L"QJT", L"ZUB", L"WFQ", L"JKV", L"XUJ"};
const wchar_t* const kGenerations[] = {L"M", L"H"};

// The English language list of the device DTM, as the module loads it.
class DeviceTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* bin = std::getenv("ZELDTM_BIN");
        ASSERT_NE(bin, nullptr);
        CLanguageSupport::GetInstance()->SetLanguageFromFile(
            CombinePath((std::string(bin) + "/").c_str(), L"Resources\\LanguageListDevice.xml"), L"1033", false);
        ASSERT_TRUE(HasText(L"AbstractViewOnAction01"));
    }
    void TearDown() override { CLanguageSupport::GetInstance()->Clear(); }
    static bool HasText(const _bstr_t& key) { return CLanguageSupport::GetInstance()->HasText(key); }
    static void ExpectNoMissingText(const _bstr_t& text, const std::string& what)
    {
        EXPECT_EQ(std::wstring(text.length() ? static_cast<const wchar_t*>(text) : L"").find(kMissing), std::wstring::npos)
            << what << ": " << text.utf8();
    }
};

std::string Name(const wchar_t* type, const wchar_t* generation) { return (_bstr_t(type) + _bstr_t(L"-") + _bstr_t(generation)).utf8(); }

} // namespace

TEST_F(DeviceTexts, EveryKeyTheCodeAsksForHasAText)
{
    namespace fs = std::filesystem;
    // The core, verification and data logger, then the pages.
    const fs::path core(SENSORDTM_SOURCES), pages = core / "Views";
    const auto keys = testsupport::TextKeysIn({core, pages});
    for (const fs::path& folder : {core, pages})
        EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](const auto& key) { return fs::path(key.second).parent_path() == folder; })) << folder;
    for (const auto& [key, file] : keys)
        EXPECT_TRUE(HasText(_bstr_t(key.c_str()))) << key << " (" << fs::path(file).filename().string() << ")";
}

// The navigation's labels, for every sensor the device DTM tells apart at
// every operator level, with all outputs and calibration points, and
// without a sensor.
TEST_F(DeviceTexts, EveryNavigationLabelHasAText)
{
    std::vector<SensorIdentity> identities(1);
    for (const wchar_t* type : kTypes)
        for (const wchar_t* generation : kGenerations)
            for (ULONG number : {14ul, 41ul, 42ul})
                for (const wchar_t* level : {L"U", L"A", L"S", L"D", L"H"}) {
                    SensorIdentity identity;
                    identity.typeCode = type;
                    identity.generation = generation;
                    identity.identificationNumber = number;
                    identity.operatorLevel = level;
                    identity.interfaceWord = identity.calibrationPointMask = 0xFFFFFFFF;
                    identities.push_back(identity);
                }
    std::set<std::string> labels;
    for (const SensorIdentity& identity : identities)
        for (LONG deviceType : {0, 1, 2})
            for (const auto& entry : NavigationFilter::Entries(identity, deviceType, true))
                labels.insert(entry.labelKey.utf8());
    for (const std::string& key : labels)
        EXPECT_TRUE(HasText(key.c_str())) << key;
}

// The texts of the sensor's warning, error and status bits, and of the
// calibration points' status words: chosen by the bit and the sensor type
// from tables of numbers.
TEST_F(DeviceTexts, EveryStatusBitHasAText)
{
    const TextList<32> names = TextListOf<32>(L"channel");
    for (const wchar_t* type : kTypes)
        for (const wchar_t* generation : kGenerations) {
            const std::string sensor = Name(type, generation);
            SensorIdentity identity;
            identity.typeCode = type;
            identity.generation = generation;
            StatusWarningErrorRecord record;
            for (auto* words : {&record.warnings, &record.errors})
                for (StatusWord& word : *words)
                    word.mask = 0xFFFFFFFF;
            ModbusHelper().GetStatusWarningErrorTexts(identity, record, names);
            for (const auto* words : {&record.warnings, &record.errors})
                for (const StatusWord& word : *words)
                    for (const auto& text : word.texts)
                        ExpectNoMissingText(text, sensor);
            for (int bit = -1; bit < 32; ++bit) {
                const ULONG word = bit < 0 ? 0 : 1ul << bit;
                const std::string what = sensor + " bit " + std::to_string(bit);
                ExpectNoMissingText(CalibrationPointRules::Point1Status(word, type), what);
                ExpectNoMissingText(CalibrationPointRules::Point2Status(word, type), what);
                ExpectNoMissingText(CalibrationPointRules::ProductStatus(word), what);
            }
        }
    for (int bit = -1; bit < 32; ++bit)
        ExpectNoMissingText(ModbusHelper().GetSensorStateText(bit < 0 ? 0 : 1ul << bit), "sensor state bit " + std::to_string(bit));
}

// Keys the code builds at run time only from a number, which neither its
// sources nor a part it can be asked show: the headers and state lines of
// the trace file, and the new generation's point status texts (chosen from
// a table by status bit inside the page).
TEST_F(DeviceTexts, EveryKeyBuiltFromANumberHasAText)
{
    const auto Numbered = testsupport::NumberedKeys;
    for (const auto& range : {Numbered(L"DataLoggerSetDataLoggerState", 1, 10), Numbered(L"DataLoggerReadSensor", 1, 12),
                              Numbered(L"CalibrationNewPointViewReadRecord", 1, 17)})
        for (const auto& key : range)
            EXPECT_TRUE(HasText(key.c_str())) << _bstr_t(key.c_str()).utf8();
}
