// The words of the FDT documents' enumerated attributes and of the logger's
// configuration, and the numbers the framework uses for them.
//
// Number to text: a number outside a list gives the converter's default.
// Text to number: the text must equal a word exactly (case-sensitive, no
// trimming); any other text gives the converter's default number.
#pragma once

#include "platform/com/bstr.h"

_bstr_t CommunicationErrorToString(int error);      // 1 "abort" .. 11 "sequenceTimeExpired"; else ""
_bstr_t MessageTypeToString(int type);              // else "messageInformation"
_bstr_t ButtonsToString(int buttons);               // else "buttonsOk"
_bstr_t ButtonToString(int button);                 // 0 "buttonAbort" .. 6 "buttonNo"; else ""
_bstr_t OperationPhaseToString(int phase);          // else "notSupported"
_bstr_t UserLevelToString(int level);               // else "observer"
_bstr_t DataSetStateToString(int state);            // else "default"
_bstr_t FdtVersionToString(int version);            // 1 "Fdt 1.2.1"; else "Fdt 1.2"
_bstr_t DeviceGraphicStateToString(int state);      // else ""
_bstr_t DocumentClassificationToString(int value);  // else ""
_bstr_t CommunicationTypeToString(int type);        // else ""
_bstr_t LevelOfSupportToString(int level);          // else ""
_bstr_t ApplicationIdToString(int id);              // else ""
_bstr_t LogChannelToString(int channel);            // 1 "Direct", 2 "Communication"; else "Default"

// The logger's name for the channel of an entry (LogChannelToString).
void CallModeToString(_bstr_t& text, int channel);

void StringToOperationPhase(const _bstr_t& text, int& phase);    // else 0
void StringToDataSetState(const _bstr_t& text, int& state);      // else 0
void StringToUserLevel(const _bstr_t& text, int& level);         // else 0
// Result numbers of a user dialog: "nobutton" 0, "buttonAbort" 1 ..
// "buttonNo" 7: one above the numbering of ButtonToString.
void StringToButton(const _bstr_t& text, int& button);           // else 0
void StringToLogLevel(const _bstr_t& text, int& level);          // else 1
void StringToLogFormat(const _bstr_t& text, int& format);        // else 1
void IsLog4NetFormat(const _bstr_t& text, bool& isLog4Net);      // "LOG4NET" only
