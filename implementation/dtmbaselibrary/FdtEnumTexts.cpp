/*
 * Translates between enumeration numbers and the words used for them in texts. Word tables carry
 * the mapping: a word's position plus the table's first number is its value, so reordering or
 * inserting words changes the meaning of existing numbers. FromList and FromListWithDefault go
 * from number to word, ToNumber goes back, and the public functions choose table, first number and
 * fallback. Unknown input raises nothing; it yields the fallback.
 */
#include "FdtEnumTexts.h"

#include <cstddef>
#include <string_view>

namespace {

// Numbers outside the table give the fallback. With the communication errors, numbered from 1, 7
// reads index 6 and gives "timeout", while 0 and 12 give the empty text.
template <std::size_t N>
_bstr_t FromList(const wchar_t* const (&words)[N], int first, int value, const wchar_t* otherwise)
{
    // The lower bound is tested first, so the subtraction cannot overflow or produce a negative
    // index.
    if (value >= first && value - first < static_cast<int>(N))
        return _bstr_t(words[value - first]);
    return _bstr_t(otherwise);
}

// The number of the word equal to the text (words numbered from `first`),
// or `otherwise`.
template <std::size_t N>
int ToNumber(const wchar_t* const (&words)[N], int first, const _bstr_t& text, int otherwise)
{
    // The comparison is exact: different case or surrounding blanks make a word unknown.
    const std::wstring value = text.str();
    for (std::size_t i = 0; i < N; ++i)
        if (words[i] && value == words[i])
            return first + static_cast<int>(i);
    return otherwise;
}

const wchar_t* const kCommunicationErrors[] = {L"abort", L"noConnection", L"invalidCommunicationReference", L"notSupportedFeature",
                                               L"busy", L"noParallelServices", L"timeout", L"noPendingRequest", L"dtmSpecific",
                                               L"unknownError", L"sequenceTimeExpired"};
// The null entry keeps the later words at their numbers; 1 gets its word, messageInformation, from
// the fallback in MessageTypeToString.
const wchar_t* const kMessageTypes[] = {L"messageExclamation", nullptr, L"messageQuestion", L"messageStop"};
// Number 1 is again a hole, filled with buttonsOk by ButtonsToString.
const wchar_t* const kButtonSets[] = {L"buttonsAbortRetryIgnore", nullptr, L"buttonsOkCancel", L"buttonsRetryCancel", L"buttonsYesNo",
                                      L"buttonsYesNoCancel"};
const wchar_t* const kButtons[] = {L"buttonAbort", L"buttonRetry", L"buttonIgnore", L"buttonOk", L"buttonCancel", L"buttonYes", L"buttonNo"};
// "nobutton" takes 0, so each button is numbered one higher here than in kButtons: buttonOk is 4
// here and 3 there. The two numberings must not be mixed.
const wchar_t* const kResultButtons[] = {L"nobutton",     L"buttonAbort", L"buttonRetry", L"buttonIgnore",
                                         L"buttonOk",     L"buttonCancel", L"buttonYes",  L"buttonNo"};
const wchar_t* const kOperationPhases[] = {L"engineering", L"commissioning", L"runtime", L"service"};
const wchar_t* const kUserLevels[] = {L"observer", L"operator", L"maintenance", L"planningEngineer"};
const wchar_t* const kDataSetStates[] = {L"default", L"validModified", L"invalidModified", L"allDataLoaded"};
const wchar_t* const kDeviceGraphicStates[] = {L"device", L"diagnosis", L"oem"};
const wchar_t* const kDocumentClassifications[] = {L"help", L"technicalDocumentation", L"orderingInformation", L"miscellaneous"};
const wchar_t* const kCommunicationTypes[] = {L"supported", L"required"};
const wchar_t* const kLevelsOfSupport[] = {L"full", L"partial"};
const wchar_t* const kApplicationIds[] = {L"fdtAdjustSetValue",      L"fdtAssetManagement",    L"fdtAuditTrail",   L"fdtConfiguration",
                                          L"fdtDiagnosis",           L"fdtForce",              L"fdtManagement",   L"fdtObserve",
                                          L"fdtOfflineCompare",      L"fdtOfflineParameterize", L"fdtOnlineCompare", L"fdtOnlineParameterize",
                                          L"fdtIdentify",            L"fdtCalibration",        L"fdtMainOperation", L"fdtNetworkManagement"};
const wchar_t* const kLogLevels[] = {L"LOG_LEVEL_ERROR", L"LOG_LEVEL_WARNING", L"LOG_LEVEL_INFO", L"LOG_LEVEL_TRACE", L"LOG_LEVEL_LIBRARY_TRACE"};
const wchar_t* const kLogFormats[] = {L"LOG_FORMAT_CSV", L"LOG_FORMAT_XML"};

// Lists with a hole: the hole's number gives the default word.
template <std::size_t N>
_bstr_t FromListWithDefault(const wchar_t* const (&words)[N], int value, const wchar_t* otherwise)
{
    // The null test sends a hole the same way as a number out of range, so message types 1 and 4
    // both become messageInformation.
    if (value >= 0 && value < static_cast<int>(N) && words[value])
        return _bstr_t(words[value]);
    return _bstr_t(otherwise);
}

} // namespace

_bstr_t CommunicationErrorToString(int error) { return FromList(kCommunicationErrors, 1, error, L""); }
_bstr_t MessageTypeToString(int type) { return FromListWithDefault(kMessageTypes, type, L"messageInformation"); }
_bstr_t ButtonsToString(int buttons) { return FromListWithDefault(kButtonSets, buttons, L"buttonsOk"); }
_bstr_t ButtonToString(int button) { return FromList(kButtons, 0, button, L""); }
// Phases count from 1, which leaves 0 for "notSupported"; StringToOperationPhase returns 0 for
// that word too, so the pair round-trips.
_bstr_t OperationPhaseToString(int phase) { return FromList(kOperationPhases, 1, phase, L"notSupported"); }
_bstr_t UserLevelToString(int level) { return FromList(kUserLevels, 0, level, L"observer"); }
_bstr_t DataSetStateToString(int state) { return FromList(kDataSetStates, 0, state, L"default"); }
// Any number but 1 counts as the older Fdt 1.2.
_bstr_t FdtVersionToString(int version) { return _bstr_t(version == 1 ? L"Fdt 1.2.1" : L"Fdt 1.2"); }
// The state 3 that CDeviceType uses for none lies past the table and gives the empty text.
_bstr_t DeviceGraphicStateToString(int state) { return FromList(kDeviceGraphicStates, 0, state, L""); }
_bstr_t DocumentClassificationToString(int value) { return FromList(kDocumentClassifications, 0, value, L""); }
// There is no word for 2, the value for both in AddBusCategory; it gives the empty text.
_bstr_t CommunicationTypeToString(int type) { return FromList(kCommunicationTypes, 0, type, L""); }
_bstr_t LevelOfSupportToString(int level) { return FromList(kLevelsOfSupport, 0, level, L""); }
// Identifiers count from 1, so 5 gives fdtDiagnosis and 0 the empty text.
_bstr_t ApplicationIdToString(int id) { return FromList(kApplicationIds, 1, id, L""); }

_bstr_t LogChannelToString(int channel)
{
    switch (channel) {
    case 1:
        return _bstr_t(L"Direct");
    case 2:
        return _bstr_t(L"Communication");
    default:
        return _bstr_t(L"Default");
    }
}

// Despite the parameter's origin in a call mode, the words are those of the log channels, so 1
// gives "Direct".
void CallModeToString(_bstr_t& text, int channel) { text = LogChannelToString(channel); }

void StringToOperationPhase(const _bstr_t& text, int& phase) { phase = ToNumber(kOperationPhases, 1, text, 0); }
void StringToDataSetState(const _bstr_t& text, int& state) { state = ToNumber(kDataSetStates, 0, text, 0); }
// An unknown word falls back to 0, observer, the same level UserLevelToString uses for unknown
// numbers.
void StringToUserLevel(const _bstr_t& text, int& level) { level = ToNumber(kUserLevels, 0, text, 0); }
// Reads the numbering with "nobutton" at 0, so an unknown word cannot be told from no button.
void StringToButton(const _bstr_t& text, int& button)
{ button = ToNumber(kResultButtons, 0, text, 0); }
// Levels count from 1, and an unknown word gives 1, LOG_LEVEL_ERROR; LOG_LEVEL_INFO gives 3.
void StringToLogLevel(const _bstr_t& text, int& level)
{ level = ToNumber(kLogLevels, 1, text, 1); }
// An unknown word gives 1, the CSV format. That includes "LOG4NET", which has no number here and
// is recognised by IsLog4NetFormat instead.
void StringToLogFormat(const _bstr_t& text, int& format)
{ format = ToNumber(kLogFormats, 1, text, 1); }
void IsLog4NetFormat(const _bstr_t& text, bool& isLog4Net) { isLog4Net = text.str() == L"LOG4NET"; }
