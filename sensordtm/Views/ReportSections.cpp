#include "ReportSections.h"

#include "CalibrationSetsView.h"
#include "CalibrationStandardsView.h"
#include "InfoFirmwareView.h"
#include "InfoSensorView.h"
#include "InfoUserspaceView.h"
#include "InterfaceAnalog1OutView.h"
#include "InterfaceAnalog2OutView.h"
#include "InterfaceDigital1OutView.h"
#include "InterfaceDigital2OutView.h"
#include "InterfaceDigitalCommunicationView.h"
#include "InterfaceSettingsView.h"
#include "MeasurementParameterView.h"
#include "MeasurementSensingMaterialView.h"
#include "MeasurementSensingPartNumbersView.h"
#include "MeasurementSettingsView.h"
#include "MeasurementValueView.h"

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
        {nullptr, 6300, nullptr, nullptr}, // sensor clock
        {nullptr, InfoFirmwareView::kViewId, nullptr, &Export<InfoFirmwareView>},
        {nullptr, InfoSensorView::kViewId, nullptr, &Export<InfoSensorView>},
        {L"10", InfoUserspaceView::kViewId, nullptr, &Export<InfoUserspaceView>},
        {L"15", InterfaceDigitalCommunicationView::kViewId, nullptr, &Export<InterfaceDigitalCommunicationView>},
        {nullptr, InterfaceAnalog1OutView::kViewId, nullptr, &Export<InterfaceAnalog1OutView>},
        {L"20", InterfaceAnalog2OutView::kViewId, nullptr, &Export<InterfaceAnalog2OutView>},
        {nullptr, InterfaceDigital1OutView::kViewId, nullptr, &Export<InterfaceDigital1OutView>},
        {nullptr, InterfaceDigital2OutView::kViewId, nullptr, &Export<InterfaceDigital2OutView>},
        {nullptr, InterfaceSettingsView::kViewId, nullptr, &Export<InterfaceSettingsView>},
        {L"25", 3010, nullptr, nullptr}, // warnings and errors
        {nullptr, 3700, nullptr, nullptr}, // counters
        {L"30", 3800, nullptr, nullptr}, // cleaning cycles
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
