// Calibration point 2 of the classic generation (view 4200): the twin of
// point 1 on the point's second block. The oxygen sensors calibrate it
// with air or a fixed value by the sensor's unit, the others with a
// standard of the selected set.
#pragma once

#include "CalibrationPointView.h"

class CalibrationPoint2View : public CalibrationPointView {
public:
    static constexpr LONG kViewId = 4200;

    explicit CalibrationPoint2View(ViewManager& viewManager);

    _bstr_t GetAppLayout() override;
    void ExportDocumentation(FileHandler& report);

protected:
    std::optional<CalibrationPointRules::TypeUnits> Units(const _bstr_t& type) const override;
    _bstr_t StatusText(ULONG word, const _bstr_t& type) const override;
    _bstr_t StandardUnit(const CalibrationPointRecord& edit, const _bstr_t& type) const override;
    bool ValueOpen(const _bstr_t& selection, const _bstr_t& type) const override;
    std::optional<_bstr_t> StandardValue(const Snapshot& s, const _bstr_t& selection, const _bstr_t& type) const override;
    std::vector<_bstr_t> OfferedStandards(const Snapshot& s, const _bstr_t& type) const override;
    bool ShowsSets(const _bstr_t& type) const override;
    bool ShowsCoefficient(int i, const _bstr_t& type) const override;
    void FixedStandards(std::array<_bstr_t, kStandards + 1>& values) const override;
};
