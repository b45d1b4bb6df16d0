// What the classic generation's calibration point pages (points 1 and 2,
// the product calibration) share: the units a sensor type gives the
// calibration data and coefficients, whether it stores the time of a
// calibration, the texts of a point's status word, the commands the
// product point offers, the calibration time as the settings want it and
// the float texts of the values.
//
// Every status text is built afresh from the word alone: a word that no
// rule describes gives the empty text, never the text of an earlier read.
#pragma once

#include "SensorIdentity.h"

#include "platform/com/bstr.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class EditRule;
class FileHandler;

class CalibrationPointRules {
public:
    // The units a type's point shows beside its calibration data (four)
    // and its first two coefficients, and the unit of its calibration value.
    struct TypeUnits {
        std::array<const wchar_t*, 4> data;
        std::array<const wchar_t*, 2> coefficients;
        const wchar_t* calibrationValue;
        int firstDataDecimals;
        ULONG timeFromFirmware; // 0: the type stores no calibration time
    };

    // The units of the type for calibration point 1 and the product
    // calibration; none for a type the table does not list.
    static std::optional<TypeUnits> PointUnits(const _bstr_t& type);
    // The same for calibration point 2, where only the oxygen and pH types
    // have calibration data.
    static std::optional<TypeUnits> Point2Units(const _bstr_t& type);

    // Whether the point stores its calibration time: generation "M" and a
    // firmware of at least the type's threshold.
    static bool TimeSupported(const SensorIdentity& identity, const std::optional<TypeUnits>& units);
    static bool IsOxygen(const _bstr_t& type) { return type == L"YVK" || type == L"QJT"; }

    // The status text of a point 1 (bits 0 to 7, 26, 31) or point 2 (bits
    // 8 to 15, 26, 30) status word; the empty text when no rule applies.
    static _bstr_t Point1Status(ULONG word, const _bstr_t& type);
    static _bstr_t Point2Status(ULONG word, const _bstr_t& type);

    // The product point: the commands its status word offers (bits 1, 2,
    // 4, 8, 16), whether the product value can be entered, and its text.
    struct ProductState {
        ULONG commands = 1;
        bool entry = false;
    };
    static ProductState ProductStateOf(ULONG word);
    static _bstr_t ProductStatus(ULONG word);

    // The time of a calibration as the "timebase" setting asks for it:
    // seconds with "s" for "count", a date with "Y-M-D h:m:s" otherwise.
    static void TimeTexts(ULONG seconds, _bstr_t& time, _bstr_t& unit);

    // A 4-byte real as the user's number format writes it.
    static _bstr_t FloatText(float value);
    // An 8-byte real the same way (up to fifteen digits).
    static _bstr_t DoubleText(double value);

    // Every edited number is converted before the first write: of the
    // (tag, text) edits, the refusal text of the first whose text is no
    // finite number (tags in `notNumbers` are left to the rule).
    static std::optional<_bstr_t> NumberRefusal(const EditRule& rule, const std::vector<std::pair<_bstr_t, _bstr_t>>& edits,
                                                std::initializer_list<const wchar_t*> notNumbers = {});

    // The refusal of a write: the rule's first, else the first edit that
    // is no number.
    static std::optional<_bstr_t> WriteRefusal(const EditRule& rule, const std::vector<std::pair<_bstr_t, _bstr_t>>& edits,
                                               std::initializer_list<const wchar_t*> notNumbers = {});

    // A report line: label, tab, value and, when given, tab and unit.
    static void ReportLine(FileHandler& report, const _bstr_t& label, const _bstr_t& value, const _bstr_t* unit = nullptr);

    // Text of the key "CalibrationPointViewGetAppLayout" + number (L) and
    // "CalibrationPointViewReadRecord" + number (R).
    static _bstr_t L(const wchar_t* number);
    static _bstr_t Tooltip(const wchar_t* number);
    static _bstr_t R(int number);
};
