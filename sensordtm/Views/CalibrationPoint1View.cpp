/*
 * Supplies what is particular to calibration point 1 on top of CalibrationPointView: the units,
 * standards, rows and labels that depend on the sensor type. The types fall into the oxygen
 * sensors, which have their own page and no standards table, and the others, which share a page
 * with labels chosen by type. The overrides answer single questions for a type or a selection,
 * while GetAppLayout and ExportDocumentation build the page and the report section. These two use
 * the same label numbers and the same conditions for coefficients and data, so a change to a row
 * usually concerns both.
 */
#include "CalibrationPoint1View.h"

#include "Conversions.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "ViewManager.h"

#include <stdexcept>

namespace {

using Rules = CalibrationPointRules;

const CalibrationPointView::Point kPoint{CalibrationPoint1View::kViewId, 5152, 5520};

// The types outside the oxygen group that have labels of their own. Any further type gets neither
// calibration data nor coefficients.
bool Other(const _bstr_t& type) { return type == L"ZUB" || type == L"WFQ" || type == L"JKV" || type == L"XUJ"; }
bool Conductivity(const _bstr_t& type) { return type == L"JKV" || type == L"XUJ"; }

// Label numbers by type: ZUB, WFQ, JKV and XUJ.
const wchar_t* ByType(const _bstr_t& type, const wchar_t* zub, const wchar_t* wfq, const wchar_t* conductivity)
{
    // Any type other than ZUB and WFQ ends up with the conductivity label, so callers first check
    // Other or ShowsCoefficient.
    return type == L"ZUB" ? zub : type == L"WFQ" ? wfq : conductivity;
}

} // namespace

CalibrationPoint1View::CalibrationPoint1View(ViewManager& viewManager) : CalibrationPointView(viewManager, kPoint) {}

std::optional<CalibrationPointRules::TypeUnits> CalibrationPoint1View::Units(const _bstr_t& type) const { return Rules::PointUnits(type); }

_bstr_t CalibrationPoint1View::StatusText(ULONG word, const _bstr_t& type) const { return Rules::Point1Status(word, type); }

_bstr_t CalibrationPoint1View::StandardUnit(const CalibrationPointRecord& edit, const _bstr_t& type) const
{
    // The selection decides before the type: without a standard, or with 0, the unit is a blank
    // for every sensor.
    if (edit.caliStdSel == L"0" || edit.caliStdSel == kNoStandard)
        return L" ";
    if (Rules::IsOxygen(type))
        return L"";
    if (type == L"ZUB")
        return L"pH";
    if (type == L"WFQ")
        return L"mV";
    // Depends on the type alone, not on the unit the sensor is set to; StandardInUnit likewise
    // takes the nominal value of a conductivity standard as uS/cm.
    if (Conductivity(type))
        return L"uS/cm";
    return L" ";
}

bool CalibrationPoint1View::ValueOpen(const _bstr_t& selection, const _bstr_t& type) const
{
    // The value can be open only with a standard from the table. The oxygen sensors have none, so
    // it stays closed there for every selection.
    return !Rules::IsOxygen(type) && selection != L"0" && selection != kNoStandard;
}

// An empty result means that the type or its unit is not covered. A nominal 1000 on a JKV gives 1
// in mS/cm, 0.36 in kOhm and 0.00036 in MOhm.
std::optional<_bstr_t> CalibrationPoint1View::StandardInUnit(const _bstr_t& type, const _bstr_t& unit, const _bstr_t& nominal)
{
    if (type == L"YVK" || type == L"QJT" || type == L"WFQ")
        return nominal;
    if (type == L"ZUB") {
        if (unit == L"pH")
            return nominal;
        // The result here is a translated text in place of a number, so callers cannot count on
        // being able to parse it.
        if (unit == L"mV")
            return TranslateText(L"CalibrationPointViewOnValueChange01");
        return std::nullopt;
    }
    if (!Conductivity(type))
        return std::nullopt;
    // Returned before any parsing, so the text keeps its form.
    if (unit == L"uS/cm")
        return nominal;
    // Cell constant that turns a conductivity into a resistance: the same standard gives a JKV 3.6
    // times the resistance of an XUJ.
    const double cell = type == L"JKV" ? 0.36 : 0.1;
    const double y = ParseDecimal(nominal);
    if (unit == L"mS/cm")
        return Rules::DoubleText(y / 1000.0);
    if (unit != L"kOhm" && unit != L"MOhm")
        return std::nullopt;
    // Checked only after mS/cm has returned, because 0 is a valid conductivity and just the
    // resistance divides by it.
    if (y == 0.0)
        throw std::domain_error("A standard of 0 has no resistance");
    // With y in uS/cm, cell / y is already in MOhm; the factor 1000 makes it kOhm.
    return Rules::DoubleText(unit == L"kOhm" ? cell / y * 1000.0 : cell / y);
}

std::optional<_bstr_t> CalibrationPoint1View::StandardValue(const Snapshot& s, const _bstr_t& selection, const _bstr_t& type) const
{
    const ULONG n = CConversions::to_uint(selection, 10);
    // Selection 0 stands for calibration with 0 and is no entry of the table. The entries count
    // from 1, and n is used as the index unshifted.
    if (n < 1 || n > kStandards)
        return std::nullopt;
    // The unit comes from the sensor record, so the value fits what the sensor uses now.
    return StandardInUnit(type, s.sensor.caliStdValUnit, s.standardValues[n]);
}

std::vector<_bstr_t> CalibrationPoint1View::OfferedStandards(const Snapshot& s, const _bstr_t& type) const
{
    // The choices of the oxygen sensors, none and 0, are added by GetAppLayout itself.
    return Rules::IsOxygen(type) ? std::vector<_bstr_t>{} : TableStandards(s);
}

bool CalibrationPoint1View::ShowsSets(const _bstr_t& type) const { return !Rules::IsOxygen(type); }

// Both for the oxygen sensors, pH and conductivity; the first alone for the
// redox sensor; none for a type outside the table.
bool CalibrationPoint1View::ShowsCoefficient(int i, const _bstr_t& type) const
{
    return Rules::IsOxygen(type) || (Other(type) && (i == 0 || type != L"WFQ"));
}

_bstr_t CalibrationPoint1View::GetAppLayout()
{
    const SensorIdentity identity = Identity();
    const _bstr_t& type = identity.typeCode;
    // Level U sees the state, coefficients and limits; the standard selection and the calibration
    // data are left out.
    const bool user = identity.operatorLevel == L"U";
    const bool time = Rules::TimeSupported(identity, Units(type));
    auto L = [](const wchar_t* n) { return Rules::L(n); };
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    if (Rules::IsOxygen(type)) {
        // Selects the YVK labels for the second data value and both coefficients; the other oxygen
        // sensors take the alternatives.
        const bool yvk = type == L"YVK";
        const _bstr_t page = L(L"001") + _bstr_t(L": ");
        if (!user) {
            layout.AddCaptionControl(4101, page + L(L"101"));
            layout.AddComboBoxControl(4103, L"caliStdSel", L(L"102"), false);
            // These two choice values are the ones that StandardUnit and ValueOpen compare the
            // selection with.
            layout.AddChoice(L(L"103"), kNoStandard);
            layout.AddChoice(L(L"104"), L"0");
            layout.AddTextControl(4104, L"caliStdVal", L(L"105"), -1, false);
        }
        layout.AddCaptionControl(4110, page + L(L"201"));
        // The state rows are numbered from 4111 and have to end before 4117, which the pressure
        // row takes.
        AddStateRows(layout, 4111, L"203", time);
        layout.AddTextControl(4117, L"cpPressure", L(L"208"), -1, false);
        layout.AddTextControl(4118, L"cpSalinity", L(L"209"), -1, false);
        if (!user) {
            layout.AddCaptionControl(4120, page + L(L"301"));
            layout.AddTextControl(4121, DataTag(0), L(L"302"), -1, false);
            layout.AddTextControl(4122, DataTag(1), L(yvk ? L"303" : L"306"), -1, false);
            layout.AddTextControl(4123, DataTag(2), L(L"304"), -1, false);
            layout.AddTextControl(4124, DataTag(3), L(L"305"), -1, false);
        }
        layout.AddCaptionControl(4130, L(L"401"));
        layout.AddTextControl(4131, CoeffTag(0), L(yvk ? L"402" : L"404"), -1, false);
        layout.AddTextControl(4132, CoeffTag(1), L(yvk ? L"403" : L"405"), -1, false);
        layout.AddCaptionControl(4140, page + L(L"501"));
    } else {
        const _bstr_t page = L(L"002") + _bstr_t(L" 1: ");
        if (!user) {
            layout.AddCaptionControl(4101, page + L(L"101"));
            AddSetChoices(layout, 4102, L(L"106"));
            AddTableStandards(layout, 4103, L(L"107"));
            layout.AddTextControl(4104, L"caliStdVal", L(L"110"), -1, false);
        }
        layout.AddCaptionControl(4110, page + L(L"201"));
        AddStateRows(layout, 4111, L"210", time);
        // The check of Other keeps an unlisted type from getting the conductivity labels that
        // ByType falls back to.
        if (Other(type) && !user) {
            layout.AddCaptionControl(4120, page + L(L"301"));
            layout.AddTextControl(4121, DataTag(0), L(ByType(type, L"307", L"309", L"311")), -1, false);
            layout.AddTextControl(4122, DataTag(1), L(ByType(type, L"308", L"310", L"312")), -1, false);
            layout.AddTextControl(4123, DataTag(2), L(L"304"), -1, false);
        }
        // The second coefficient is nested in the first, since no type shows it alone. For WFQ it
        // is skipped, so the empty label passed to ByType is not used.
        if (ShowsCoefficient(0, type)) {
            layout.AddCaptionControl(4130, L(L"401"));
            layout.AddTextControl(4131, CoeffTag(0), L(ByType(type, L"406", L"408", L"409")), -1, false);
            if (ShowsCoefficient(1, type))
                layout.AddTextControl(4132, CoeffTag(1), L(ByType(type, L"407", L"", L"410")), -1, false);
        }
        layout.AddCaptionControl(4140, page + L(L"501"));
    }
    // Shared by both branches: each has just added caption 4140 with its own page title.
    AddLimitRows(layout, 4141);
    return layout.GetXml();
}

void CalibrationPoint1View::ExportDocumentation(FileHandler& report)
{
    const SensorIdentity identity = Identity();
    // Bit 0 of the mask stands for this point: a mask of 5 is reported, a mask of 6 is not.
    if (identity.generation != L"M" || !(identity.calibrationPointMask & 0x1))
        return;
    ReadRecord();
    // Taken after the read and from the sensor record, so the report does not show pending edits.
    const CalibrationPointRecord r = Take().sensor;
    const _bstr_t& type = identity.typeCode;
    const bool user = identity.operatorLevel == L"U";
    const bool time = Rules::TimeSupported(identity, Units(type));
    auto L = [](const wchar_t* n) { return Rules::L(n); };
    const _bstr_t colon = L": ";
    if (Rules::IsOxygen(type)) {
        const bool yvk = type == L"YVK";
        // The report starts with the coefficients, while the page shows them after the calibration
        // data.
        Line(report, L(L"401") + colon + L(yvk ? L"402" : L"404"), r.coeff[0], &r.coeffUnit[0]);
        Line(report, L(L"401") + colon + L(yvk ? L"403" : L"405"), r.coeff[1], &r.coeffUnit[1]);
        report.WriteLine(L"", false);
        const _bstr_t state = L(L"001") + _bstr_t(L" ") + L(L"201") + colon;
        ReportState(report, state, L"203", time, r);
        Line(report, state + L(L"208"), r.cpPressure, &r.cpPressureUnit);
        Line(report, state + L(L"209"), r.cpSalinity, &r.cpSalinityUnit);
        if (!user) {
            const _bstr_t data = L(L"001") + _bstr_t(L" ") + L(L"301") + colon;
            // The order must match cpDatAct, as label i is printed with value and unit i.
            const wchar_t* labels[4] = {L"302", yvk ? L"303" : L"306", L"304", L"305"};
            for (int i = 0; i < 4; ++i)
                Line(report, data + L(labels[i]), r.cpDatAct[i], &r.cpDatActUnit[i]);
        }
        ReportLimits(report, L(L"001") + _bstr_t(L" ") + L(L"501") + colon, r);
        report.WriteLine(L"", false);
        return;
    }
    if (ShowsCoefficient(0, type)) {
        Line(report, L(L"401") + colon + L(ByType(type, L"406", L"408", L"409")), r.coeff[0], &r.coeffUnit[0]);
        if (ShowsCoefficient(1, type))
            Line(report, L(L"401") + colon + L(ByType(type, L"407", L"", L"410")), r.coeff[1], &r.coeffUnit[1]);
    }
    report.WriteLine(L"", false);
    const _bstr_t point = L(L"002") + _bstr_t(L" 1 ");
    ReportState(report, point + L(L"201") + colon, L"210", time, r);
    if (Other(type) && !user) {
        const _bstr_t data = point + L(L"301") + colon;
        // One value fewer than for the oxygen sensors, in line with the three data rows of the
        // page.
        const wchar_t* labels[3] = {ByType(type, L"307", L"309", L"311"), ByType(type, L"308", L"310", L"312"), L"304"};
        for (int i = 0; i < 3; ++i)
            Line(report, data + L(labels[i]), r.cpDatAct[i], &r.cpDatActUnit[i]);
    }
    ReportLimits(report, point + L(L"501") + colon, r);
    report.WriteLine(L"", false);
}
