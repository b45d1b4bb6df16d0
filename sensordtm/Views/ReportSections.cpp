#include "ReportSections.h"

#include "CalibrationSetsView.h"
#include "CalibrationStandardsView.h"
#include "InfoFirmwareView.h"
#include "InfoSensorView.h"
#include "InfoUserspaceView.h"
#include "MeasurementParameterView.h"
#include "MeasurementSensingMaterialView.h"
#include "MeasurementSensingPartNumbersView.h"
#include "MeasurementSettingsView.h"
#include "MeasurementValueView.h"
#include "StatusCounterView.h"
#include "StatusSipCipView.h"
#include "StatusWarningErrorView.h"
#include "SystemTimeView.h"

namespace {

// A short-lived page of its own writes its section.
template <class Page>
void Export(ViewManager& viewManager, FileHandler& report)
{
    Page page(viewManager);
    page.ExportDocumentation(report);
}

const wchar_t* const M = L"M";
const wchar_t* const H = L"H";

} // namespace

const std::vector<ReportSection>& ReportSections()
{
    static const std::vector<ReportSection> sections = {
        {L"5", 6100, nullptr, nullptr}, // operator
        {nullptr, SystemTimeView::kViewId, nullptr, &Export<SystemTimeView>},
        {nullptr, InfoFirmwareView::kViewId, nullptr, &Export<InfoFirmwareView>},
        {nullptr, InfoSensorView::kViewId, nullptr, &Export<InfoSensorView>},
        {L"10", InfoUserspaceView::kViewId, nullptr, &Export<InfoUserspaceView>},
        {L"15", 2100, nullptr, nullptr}, // digital communication
        {nullptr, 2200, nullptr, nullptr}, // analog output 1
        {L"20", 2300, nullptr, nullptr}, // analog output 2
        {nullptr, 2400, nullptr, nullptr}, // digital output 1
        {nullptr, 2500, nullptr, nullptr}, // digital output 2
        {nullptr, 2600, nullptr, nullptr}, // interface settings
        {L"25", StatusWarningErrorView::kViewId, nullptr, &Export<StatusWarningErrorView>},
        {nullptr, StatusCounterView::kViewId, nullptr, &Export<StatusCounterView>},
        {L"30", StatusSipCipView::kViewId, nullptr, &Export<StatusSipCipView>},
        {L"35", 0, nullptr, nullptr},
        // The calibration pages of the sensor's generation.
        {nullptr, 4100, M, nullptr},
        {L"40", 4200, M, nullptr},
        {L"45", 4300, M, nullptr},
        {L"50", 4400, M, nullptr},
        {L"55", CalibrationSetsView::kViewId, M, &Export<CalibrationSetsView>},
        {L"60", CalibrationStandardsView::kViewId, M, &Export<CalibrationStandardsView>},
        {nullptr, 4100, H, nullptr}, // points
        {L"50", 4400, H, nullptr}, // settings
        {nullptr, 4500, H, nullptr}, // sets
        {L"55", 4600, H, nullptr}, // standards
        {L"80", MeasurementValueView::kViewId, nullptr, &Export<MeasurementValueView>},
        {L"85", MeasurementParameterView::kViewId, nullptr, &Export<MeasurementParameterView>},
        {L"90", MeasurementSensingMaterialView::kViewId, nullptr, &Export<MeasurementSensingMaterialView>},
        {L"95", MeasurementSensingPartNumbersView::kViewId, nullptr, &Export<MeasurementSensingPartNumbersView>},
        {L"100", MeasurementSettingsView::kViewId, nullptr, &Export<MeasurementSettingsView>},
    };
    return sections;
}
