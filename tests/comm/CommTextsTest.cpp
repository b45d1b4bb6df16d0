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
