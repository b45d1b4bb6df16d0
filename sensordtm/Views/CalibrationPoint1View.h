// Calibration point 1 of the classic generation (view 4100): the point's
// state, calibration with a standard of the selected set (on the oxygen
// sensors with 0 only), corrections of the calibration data, coefficients
// and calibration value, and the point's section of the report.
#pragma once

#include "CalibrationPointView.h"

class CalibrationPoint1View : public CalibrationPointView {
public:
    static constexpr LONG kViewId = 4100;

    explicit CalibrationPoint1View(ViewManager& viewManager);

    _bstr_t GetAppLayout() override;
    void ExportDocumentation(FileHandler& report);

    // The value of a standard of nominal value `nominal` in the sensor's
    // unit: conductivity sensors convert it into a resistance of their
    // cell; std::domain_error for a resistance of a standard of 0.
    static std::optional<_bstr_t> StandardInUnit(const _bstr_t& type, const _bstr_t& unit, const _bstr_t& nominal);

protected:
    std::optional<CalibrationPointRules::TypeUnits> Units(const _bstr_t& type) const override;
    _bstr_t StatusText(ULONG word, const _bstr_t& type) const override;
    _bstr_t StandardUnit(const CalibrationPointRecord& edit, const _bstr_t& type) const override;
    bool ValueOpen(const _bstr_t& selection, const _bstr_t& type) const override;
    std::optional<_bstr_t> StandardValue(const Snapshot& s, const _bstr_t& selection, const _bstr_t& type) const override;
    std::vector<_bstr_t> OfferedStandards(const Snapshot& s, const _bstr_t& type) const override;
    bool ShowsSets(const _bstr_t& type) const override;
    bool ShowsCoefficient(int i, const _bstr_t& type) const override;
};
