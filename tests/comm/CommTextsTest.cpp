// Every text key the link and its command sets report through has an
// English text in the communication DTM's language list; a missing one
// would reach the frame's error messages as "##key".
#include "FileUtilities.h"
#include "LanguageSupportImpl.h"

#include "tests/support/TextKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {
const auto Numbered = testsupport::NumberedKeys;
} // namespace

TEST(CommTexts, EveryLinkKeyHasAText)
{
    const char* bin = std::getenv("ZELDTM_BIN");
    ASSERT_NE(bin, nullptr);
    CLanguageSupportImpl language;
    language.SetLanguageFromFile(CombinePath((std::string(bin) + "/").c_str(), L"Resources\\LanguageListComm.xml"), L"1033", false);

    std::vector<std::wstring> keys = {L"CommonMessageOK", L"ProtocolFunctionGetRfAddress01", L"ProtocolFunctionGetModbusAddress01",
                                      L"ProtocolFunctionGetSensorRecognition01", L"DongleFunctionGetDongleData01",
                                      L"DongleFunctionSendDongleFwUpdateCode01", L"MBFunctionSendOperatorLevel01",
                                      L"MBFunctionSetInterfaceType01", L"MBFunctionEnterUpdateMode01", L"MBFunctionMakeFwUpdatee05",
                                      L"FWUpdateZelSensorConnectXModem01", L"BTFunctionSendOperatorLevel01",
                                      L"BTFunctionEnterUpdateMode01", L"QuorAdapterFunctionGetQuorAdapterData01"};
    for (const auto& range : {Numbered(L"ProtocolFunctionRead", 1, 11), Numbered(L"ProtocolFunctionWrite", 1, 11),
                              Numbered(L"ProtocolFunctionOpenAndConfigCommPort", 1, 2), Numbered(L"ProtocolFunctionSendBLECommand", 1, 5),
                              Numbered(L"DongleFunctionMakeDongleFwUpdate", 1, 6), Numbered(L"DongleFunctionSendXModem", 1, 6),
                              Numbered(L"QuorAdapterBTFunctionSendXModem", 1, 3), Numbered(L"MBFunctionMakeFwUpdate", 1, 12),
                              Numbered(L"FWUpdateZelSensorSendXModem", 1, 2), Numbered(L"FWUpdateDornalux", 1, 8),
                              Numbered(L"BTFunctionMakeFwUpdate", 1, 11), Numbered(L"BTFunctionSendProtocol72", 1, 6),
                              Numbered(L"BTFunctionResponseProtocol72", 1, 2), Numbered(L"QuorAdapterFunctionSendFwUpdateCode", 1, 3),
                              Numbered(L"QuorAdapterFunctionSendProtocol64", 1, 5),
                              Numbered(L"QuorAdapterFunctionMakeQuorAdapterFwUpdate", 1, 5),
                              Numbered(L"QuorAdapterBTFunctionFwUpdate", 1, 4)})
        keys.insert(keys.end(), range.begin(), range.end());

    for (const auto& key : keys)
        EXPECT_TRUE(language.HasText(key.c_str())) << _bstr_t(key).utf8();
}

// The firmware, dongle and wireless adapter pages: labels, tooltips,
// messages and every result text.
TEST(CommTexts, EveryDevicePageKeyHasAText)
{
    const char* bin = std::getenv("ZELDTM_BIN");
    ASSERT_NE(bin, nullptr);
    CLanguageSupportImpl language;
    language.SetLanguageFromFile(CombinePath((std::string(bin) + "/").c_str(), L"Resources\\LanguageListComm.xml"), L"1033", false);
    std::vector<std::wstring> keys = {L"ComDongleViewGetAppLayout1XTooltip", L"ComWirelessAdapterViewGetAppLayout2XTooltip",
                                      L"ComWirelessAdapterViewGetAppLayout02Tooltip", L"QuorAdapterKVR1GFwUpdateViewGetAppLayout01",
                                      L"QuorAdapterBTFwUpdateViewGetAppLayout02Tooltip", L"QuorAdapterBTFwUpdateViewGetAppLayout05Tooltip",
                                      L"FwUpdateDongleViewGetAppLayout02Tooltip", L"FwUpdateDongleViewGetAppLayout05Tooltip",
                                      L"FwUpdateWirelessAdapterViewGetAppLayout02Tooltip", L"FwUpdateWirelessAdapterViewGetAppLayout04Tooltip"};
    for (const wchar_t* page : {L"FwUpdateMBView", L"FwUpdateBTView"})
        for (const wchar_t* field : {L"02", L"04", L"05", L"06"})
            keys.push_back(std::wstring(page) + L"GetAppLayout" + field + L"Tooltip");
    for (const auto& range : {Numbered(L"ComDongleViewGetAppLayout", 1, 19), Numbered(L"ComDongleViewDiscard", 1, 2),
                              Numbered(L"ComDongleViewCommit", 1, 6), Numbered(L"ComWirelessAdapterViewGetAppLayout", 11, 29),
                              Numbered(L"ComWirelessAdapterViewGetAppLayout", 1, 2), Numbered(L"ComWirelessAdapterViewDiscard", 1, 6),
                              Numbered(L"ComWirelessAdapterViewCommit", 1, 7), Numbered(L"FwUpdateMBViewGetAppLayout", 1, 7),
                              Numbered(L"FwUpdateMBViewDiscard", 1, 2), Numbered(L"FwUpdateMBViewCommit", 1, 9),
                              Numbered(L"FwUpdateMBViewCommit", 15, 16), Numbered(L"FwUpdateMBViewCommit", 18, 19),
                              Numbered(L"FwUpdateBTViewGetAppLayout", 1, 6), Numbered(L"FwUpdateBTViewDiscard", 1, 2),
                              Numbered(L"FwUpdateBTViewCommit", 1, 18), Numbered(L"FwUpdateDongleViewGetAppLayout", 1, 5),
                              Numbered(L"FwUpdateDongleViewCommit", 1, 14), Numbered(L"FwUpdateWirelessAdapterViewGetAppLayout", 1, 4),
                              Numbered(L"FwUpdateWirelessAdapterViewCommit", 1, 17), Numbered(L"QuorAdapterBTFwUpdateViewGetAppLayout", 1, 6),
                              Numbered(L"QuorAdapterBTFwUpdateViewCommit", 1, 12)})
        keys.insert(keys.end(), range.begin(), range.end());
    for (const auto& key : keys)
        EXPECT_TRUE(language.HasText(key.c_str())) << _bstr_t(key).utf8();
}
