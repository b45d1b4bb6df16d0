/*
 * Answers the questions in which the second calibration point differs from the page it shares
 * through CalibrationPointView: units, status wording, standards on offer and the value a standard
 * stands for. Most answers depend only on the sensor's type code and forward to
 * CalibrationPointRules or pick from a short list. GetAppLayout and ExportDocumentation start from
 * a fresh identity copy and branch the same way: oxygen types, ZUB, the rest. Operator level "U"
 * sees a reduced page and report. The types a hook names, such as ShowsCoefficient, have to stay
 * in step with the controls the layout adds for them.
 */
#include "CalibrationPoint2View.h"

#include "Conversions.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "OxygenUnits.h"
#include "UILayoutDescription.h"
#include "ViewManager.h"

namespace {

using Rules = CalibrationPointRules;

// Handed to the base constructor, so the shared code works on this point's view id and numbers.
const CalibrationPointView::Point kPoint{CalibrationPoint2View::kViewId, 5184, 5528};

} // namespace

CalibrationPoint2View::CalibrationPoint2View(ViewManager& viewManager) : CalibrationPointView(viewManager, kPoint) {}

std::optional<CalibrationPointRules::TypeUnits> CalibrationPoint2View::Units(const _bstr_t& type) const { return Rules::Point2Units(type); }

_bstr_t CalibrationPoint2View::StatusText(ULONG word, const _bstr_t& type) const { return Rules::Point2Status(word, type); }

// No unit stands beside the value while no standard is chosen. With one chosen, QJT gives "%-vol"
// and ZUB "pH"; other types, YVK among them, get an empty text.
_bstr_t CalibrationPoint2View::StandardUnit(const CalibrationPointRecord& edit, const _bstr_t& type) const
{
    if (edit.caliStdSel == L"0" || edit.caliStdSel == kNoStandard)
        return L"";
    return type == L"QJT" ? L"%-vol" : type == L"ZUB" ? L"pH" : L"";
}

// The type plays no part here: a selection other than "0" and kNoStandard opens the value field.
bool CalibrationPoint2View::ValueOpen(const _bstr_t& selection, const _bstr_t&) const { return selection != L"0" && selection != kNoStandard; }

// An empty optional means there is no value to offer for this selection. The oxygen branch comes
// first and ignores the selection, since the unit alone decides there.
std::optional<_bstr_t> CalibrationPoint2View::StandardValue(const Snapshot& s, const _bstr_t& selection, const _bstr_t& type) const
{
    const _bstr_t& unit = s.sensor.caliStdValUnit;
    // An oxygen sensor calibrates its second point with the air, in the
    // unit it measures in.
    if (Rules::IsOxygen(type)) {
        const auto oxygen = OxygenUnits::Of(unit);
        // A unit OxygenUnits does not know yields no value.
        return oxygen ? std::optional<_bstr_t>(oxygen->air) : std::nullopt;
    }
    if (type != L"ZUB")
        return std::nullopt;
    // In mV the answer is a translated text instead of a number, whichever standard is selected.
    if (unit == L"mV")
        return TranslateText(L"CalibrationPointViewOnValueChange01");
    const ULONG n = CConversions::to_uint(selection, 10);
    // Entry 0 is not a standard, so the index must lie in 1 to kStandards. Selection "2" with unit
    // "pH" returns standardValues[2]; "0" returns nothing.
    if (unit != L"pH" || n < 1 || n > kStandards)
        return std::nullopt;
    return s.standardValues[n];
}

std::vector<_bstr_t> CalibrationPoint2View::OfferedStandards(const Snapshot& s, const _bstr_t& type) const
{
    // The single "1" has to match the choices GetAppLayout gives YVK and the entry FixedStandards
    // fills.
    return type == L"YVK" ? std::vector<_bstr_t>{L"1"} : TableStandards(s);
}

// YVK has no set to choose from; its layout branch leaves out control 4202 accordingly.
bool CalibrationPoint2View::ShowsSets(const _bstr_t& type) const { return type != L"YVK"; }

// The oxygen sensors and the pH sensor show both; the others none.
bool CalibrationPoint2View::ShowsCoefficient(int, const _bstr_t& type) const { return Rules::IsOxygen(type) || type == L"ZUB"; }

// Fills entry 1 alone, the one standard YVK is offered; the other entries stay as the caller
// passed them.
void CalibrationPoint2View::FixedStandards(std::array<_bstr_t, kStandards + 1>& values) const { values[1] = L"20.95"; }

// The controls depend on type and operator level, so the layout is built anew from the current
// identity on each call. Level "U" keeps the state, the limits and, where the type has them, the
// coefficients, but loses the calibration block and the calibration data.
_bstr_t CalibrationPoint2View::GetAppLayout()
{
    const SensorIdentity identity = Identity();
    const _bstr_t& type = identity.typeCode;
    const bool user = identity.operatorLevel == L"U";
    // False for WFQ, JKV and XUJ: Point2Units gives them 0 as the first firmware with a time.
    const bool time = Rules::TimeSupported(identity, Units(type));
    auto L = [](const wchar_t* n) { return Rules::L(n); };
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    const bool oxygen = Rules::IsOxygen(type);
    const bool yvk = type == L"YVK";
    // The heading shared by the captions. For ZUB it is text 002 followed by " 2: ", for an oxygen
    // type text 003 followed by ": ".
    const _bstr_t page = oxygen ? L(L"003") + _bstr_t(L": ") : L(L"002") + _bstr_t(L" 2: ");
    if (!user) {
        layout.AddCaptionControl(4201, page + L(L"101"));
        // YVK chooses between no standard, "0" and "1" directly; the other types first pick a set
        // and then a standard from its table.
        if (yvk) {
            layout.AddComboBoxControl(4203, L"caliStdSel", L(L"102"), false);
            layout.AddChoice(L(L"103"), kNoStandard);
            layout.AddChoice(L(L"111"), L"0");
            layout.AddChoice(L(L"112"), L"1");
            layout.AddTextControl(4204, L"caliStdVal", L(L"105"), -1, false);
        } else {
            AddSetChoices(layout, 4202, L(L"106"));
            AddTableStandards(layout, 4203, L(L"107"));
            layout.AddTextControl(4204, L"caliStdVal", L(L"110"), -1, false);
        }
    }
    layout.AddCaptionControl(4210, page + L(L"201"));
    AddStateRows(layout, 4211, oxygen ? L"203" : L"210", time);
    if (oxygen) {
        layout.AddTextControl(4217, L"cpPressure", L(L"208"), -1, false);
        layout.AddTextControl(4218, L"cpSalinity", L(L"209"), -1, false);
        if (!user) {
            layout.AddCaptionControl(4220, page + L(L"301"));
            layout.AddTextControl(4221, DataTag(0), L(L"302"), -1, false);
            // The second data value has a different label for YVK (303) than for the other oxygen
            // types (306).
            layout.AddTextControl(4222, DataTag(1), L(yvk ? L"303" : L"306"), -1, false);
            layout.AddTextControl(4223, DataTag(2), L(L"304"), -1, false);
            layout.AddTextControl(4224, DataTag(3), L(L"305"), -1, false);
        }
        layout.AddCaptionControl(4230, L(L"401"));
        layout.AddTextControl(4231, CoeffTag(0), L(yvk ? L"402" : L"404"), -1, false);
        layout.AddTextControl(4232, CoeffTag(1), L(yvk ? L"403" : L"405"), -1, false);
    } else if (type == L"ZUB") {
        // ZUB has three data values, so DataTag(3) gets no control here.
        if (!user) {
            layout.AddCaptionControl(4220, page + L(L"301"));
            layout.AddTextControl(4221, DataTag(0), L(L"307"), -1, false);
            layout.AddTextControl(4222, DataTag(1), L(L"308"), -1, false);
            layout.AddTextControl(4223, DataTag(2), L(L"304"), -1, false);
        }
        layout.AddCaptionControl(4230, L(L"401"));
        layout.AddTextControl(4231, CoeffTag(0), L(L"406"), -1, false);
        layout.AddTextControl(4232, CoeffTag(1), L(L"407"), -1, false);
    }
    layout.AddCaptionControl(4240, page + L(L"501"));
    AddLimitRows(layout, 4241);
    return layout.GetXml();
}

void CalibrationPoint2View::ExportDocumentation(FileHandler& report)
{
    const SensorIdentity identity = Identity();
    // Written for the classic generation when the sensor has point 2.
    if (identity.generation != L"M" || !(identity.calibrationPointMask & 0x2))
        return;
    // The record is read first, and the lines are then taken from its sensor side, so an edit not
    // yet written does not appear in the report.
    ReadRecord();
    const CalibrationPointRecord r = Take().sensor;
    const _bstr_t& type = identity.typeCode;
    const bool user = identity.operatorLevel == L"U";
    const bool time = Rules::TimeSupported(identity, Units(type));
    const bool oxygen = Rules::IsOxygen(type);
    auto L = [](const wchar_t* n) { return Rules::L(n); };
    const _bstr_t colon = L": ";
    const _bstr_t point = oxygen ? L(L"003") + _bstr_t(L" ") : L(L"002") + _bstr_t(L" 2 ");
    const _bstr_t state = point + L(L"201") + colon;
    ReportState(report, state, oxygen ? L"203" : L"210", time, r);
    if (oxygen) {
        Line(report, state + L(L"208"), r.cpPressure, &r.cpPressureUnit);
        Line(report, state + L(L"209"), r.cpSalinity, &r.cpSalinityUnit);
    }
    if (!user && (oxygen || type == L"ZUB")) {
        const _bstr_t data = point + L(L"301") + colon;
        // Four labels serve the oxygen types, three the ZUB. The loop stops at 3 for ZUB, so it
        // prints 307, 308 and 304 and does not reach the last entry.
        const wchar_t* labels[4] = {oxygen ? L"302" : L"307", oxygen ? (type == L"YVK" ? L"303" : L"306") : L"308", L"304", L"305"};
        for (int i = 0; i < (oxygen ? 4 : 3); ++i)
            Line(report, data + L(labels[i]), r.cpDatAct[i], &r.cpDatActUnit[i]);
    }
    ReportLimits(report, point + L(L"501") + colon, r);
    report.WriteLine(L"", false);
}
