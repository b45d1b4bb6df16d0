// Words the outcome of a pass of register work, the sensor's texts and its
// time values. Created on the stack for a call or a short series of calls.
//
// Sensor time values are unsigned 32-bit seconds since 1970-01-01 00:00:00
// of a wall-clock time without zone (see GetLocalTimeSeconds); the
// conversions here apply no time-zone or daylight-saving adjustment.
#pragma once

#include "BaseException.h"
#include "IRegisterAccessCore.h"
#include "SensorIdentity.h"
#include "StatusWarningErrorRecord.h"

#include <string>

class ModbusHelper {
public:
    // Status notification kind (the text of the status line).
    static constexpr LONG kStatusNotification = 60;

    virtual ~ModbusHelper();

    // Reports the outcome of a pass as status notification 60 to every
    // open user interface and answers whether the pass succeeded:
    //   - no failure: the text of "ModbusHelperProcessModbusError01" (none
    //     when the page action that runs has failed already,
    //     IRegisterAccessCore::ActionFailed); true;
    //   - the channel's communication-error document in the message:
    //     descriptor + " (E" + error code + ")"; false;
    //   - a Modbus exception response (CModBusException converted into a
    //     CBaseException): its message, "Modbus exception <code> (service
    //     <n>)"; false;
    //   - any other failure: no notification (the status line keeps its
    //     text); false.
    // Never throws.
    bool ProcessModbusError(IRegisterAccessCore* core, CBaseException failure);

    static constexpr LONG kFailureNotice = IRegisterAccessCore::kFailureNotice;
    // ProcessModbusError, and for a failure the failure notice with its
    // FailureText: the end of a pass whose failure must not go unheard
    // when no page's status line is left to say it (a later pass of the
    // same action says "Communication OK").
    bool ReportPass(IRegisterAccessCore* core, const CBaseException& failure);
    // The words of a failure: its status text (GetFailureStatusText), else
    // the action's failure with the description (a standard exception's
    // with its message).
    static _bstr_t FailureText(const CBaseException& failure);

    // The status text ProcessModbusError shows for a failure; false when it
    // shows none.
    static bool GetFailureStatusText(const CBaseException& failure, std::wstring& text);
    // Reads the channel's communication-error document ("//FDT/
    // CommunicationError", with or without the fdt prefix) from a failure's
    // message. A missing attribute gives an empty text.
    enum class CommunicationError { NotXml, NoElement, Found };
    static CommunicationError ReadCommunicationError(const _bstr_t& message, std::wstring& descriptor, std::wstring& errorCode);

    // Fills the texts of the record's four warning and four error words:
    // text 0 of each word always, and the text of every set bit by the
    // sensor's type code and generation; the channel names give the texts
    // of channels 0 and 5 (entries 0 and 5 are read).
    void GetStatusWarningErrorTexts(const SensorIdentity& identity, StatusWarningErrorRecord& record, const TextList<32>& channelNames);
    // The wording of a channel status word: bits 0 to 4 joined by " + ",
    // or the text of an all-clear word.
    _bstr_t GetSensorStateText(ULONG statusWord);

    // The text of "SensorText_" + code in the user's language, or the code
    // itself when the language has none.
    _bstr_t GetSensorText(const _bstr_t& code);

    // "%Y-%m-%d %H:%M:%S": 0 is 1970-01-01 00:00:00, 0xFFFFFFFF
    // 2106-02-07 06:28:15.
    _bstr_t FormatTime(ULONG seconds);

    // The time value of a text in FormatTime's form (blanks around it
    // allowed; fields read at their fixed places). Fields beyond their usual
    // range carry into the next unit (month 13 is January of the next
    // year). Failures: the conversions' "Input is empty", "Input format is
    // not valid" and "Value is out of range"; std::out_of_range for a text
    // too short for its fields; std::runtime_error "Value is out of range"
    // for a time before 1970-01-01 00:00:00 or after 2106-02-07 06:28:15,
    // which a sensor time value cannot hold.
    ULONG ParseTime(const _bstr_t& text);
};
