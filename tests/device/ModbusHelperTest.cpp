// The status line at the end of a register pass, and the sensor's texts.
#include "BaseException.h"
#include "FakeRegisterCore.h"
#include "LanguageSupport.h"
#include "ModBusException.h"
#include "ModbusHandler.h"
#include "ModbusHelper.h"

#include <gtest/gtest.h>

namespace {

// The channel's communication-error document as the device DTM receives it.
std::wstring CommunicationError(const std::wstring& attributes)
{
    // The element carries the fdt prefix, as opposed to the unprefixed document in the table
    // below. Callers add only the attributes that the status text is made from, so a case can
    // leave out either or both.
    return L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationError communicationError='timeout' tag='T' " +
           attributes + L"/></FDT>";
}

// The language texts live in one instance shared by the whole process, so they are cleared after
// each test; otherwise a text added here would reach the next one. The aliases below give this one
// fixture a suite name per subject.
class Language : public ::testing::Test {
protected:
    ~Language() override { CLanguageSupport::GetInstance()->Clear(); }
    void Text(const wchar_t* key, const wchar_t* text) { CLanguageSupport::GetInstance()->AddText(key, text); }
};

using ProcessModbusError = Language;

TEST_F(ProcessModbusError, WordsTheOutcomeOfAPass)
{
    Text(L"ModbusHelperProcessModbusError01", L"Communication OK");
    const std::wstring none; // no notification
    // Failures give false whether or not they can be worded. A communication error becomes its
    // descriptor followed by the error code, so '5' and 'Timeout' give "Timeout (E5)", and a
    // missing attribute leaves its place blank. Messages that are no such document, such as an
    // empty text or a bare wait result, notify nobody.
    const struct {
        const char* what;
        CBaseException failure;
        bool result;
        std::wstring status;
    } cases[] = {
        {"success", CBaseException(), true, L"Communication OK"},
        {"communication error", CBaseException(L"at", 563, CommunicationError(L"errorCode='5' descriptor='Timeout'")), false, L"Timeout (E5)"},
        {"unprefixed communication error",
         CBaseException(L"at", 563, L"<FDT><CommunicationError errorCode='7' descriptor='Abort'/></FDT>"), false, L"Abort (E7)"},
        {"no error code", CBaseException(L"at", 563, CommunicationError(L"descriptor='Timeout'")), false, L"Timeout (E)"},
        {"no attributes", CBaseException(L"at", 563, CommunicationError(L"")), false, L" (E)"},
        {"empty message", CBaseException(L"at", 516, L""), false, none},
        {"wait result", CBaseException(L"at", 568, L"3"), false, none},
        {"document without the element", CBaseException(L"at", 563, L"<FDT><Other/></FDT>"), false, none},
        {"broken document", CBaseException(L"at", 563, L"<FDT><CommunicationError"), false, none},
        {"Modbus exception", CBaseException(L"at", CModBusException(4, L"02")), false, L"Modbus exception 02 (service 4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRegisterCore core;
        EXPECT_EQ(ModbusHelper().ProcessModbusError(&core, c.failure), c.result);
        if (c.status.empty()) {
            // Silence is part of the contract: a failure without usable text must not put an empty
            // line on the display.
            EXPECT_TRUE(core.notifications.empty());
        } else {
            ASSERT_EQ(core.notifications.size(), 1u);
            EXPECT_EQ(core.notifications[0].first, 60);
            EXPECT_EQ(core.notifications[0].second, c.status);
        }
    }
}

// A Modbus exception response on its way from the client through a page's
// handlers: a worded failure on the status line, never the success text.
TEST_F(ProcessModbusError, ModbusExceptionResponseShowsAsFailure)
{
    // With the success text loaded, a failure mistaken for success would show up as "Communication
    // OK" and not as an empty text.
    Text(L"ModbusHelperProcessModbusError01", L"Communication OK");
    FakeRegisterCore core;
    core.access.failure = [] { throw CModBusException(4, L"02"); };
    CBaseException failure;
    try {
        ModbusHandler handler(&core);
        handler.ReadRegisters(1032, 8);
    } catch (...) {
        // The function receives just the location and takes the exception from the one being
        // handled, so it has to be called inside the catch block.
        failure = ConvertCaughtException(L"SomeView::ReadRecord");
    }
    EXPECT_TRUE(failure.IsError());
    EXPECT_EQ(failure.GetErrorCode(), CModBusException::kErrorCode);
    EXPECT_FALSE(ModbusHelper().ProcessModbusError(&core, failure));
    // One notification in all: the failed read itself reports nothing, the wording comes from
    // ProcessModbusError.
    ASSERT_EQ(core.notifications.size(), 1u);
    EXPECT_EQ(core.notifications[0].second, L"Modbus exception 02 (service 4)");
}

using SensorText = Language;

TEST_F(SensorText, TranslationOrTheCodeItself)
{
    Text(L"SensorText_O2", L"Oxygen");
    // The text refers to a key that is never added. Such a half-resolved text must not be shown,
    // so the code X itself is expected back.
    Text(L"SensorText_X", L"see ##SensorText_Y");
    // Codes are case-sensitive: "O2" has a text, while "o2" has none and comes back unchanged, as
    // does the empty code.
    const struct {
        const wchar_t* code;
        const wchar_t* text;
    } cases[] = {{L"O2", L"Oxygen"}, {L"o2", L"o2"}, {L"CO2", L"CO2"}, {L"X", L"X"}, {L"", L""}};
    for (const auto& c : cases)
        EXPECT_EQ(ModbusHelper().GetSensorText(c.code), _bstr_t(c.text)) << _bstr_t(c.code).utf8();
}

} // namespace
