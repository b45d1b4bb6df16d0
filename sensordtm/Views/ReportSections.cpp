/*
 * Fixes the content and order of the documentation report in one table, where a row joins a
 * progress text and a page id with a function that writes the page's section. Each page row
 * instantiates Export for its class, so a page object comes into being only when the row's
 * function is called and is gone when it returns. Building the table exports nothing and reads
 * nothing from a sensor. Rows for the generations M and H follow one another, and the letter tells
 * them apart.
 */
#include "ReportSections.h"

#include "CalibrationNewPointsView.h"
#include "CalibrationNewSetsView.h"
#include "CalibrationNewSettingsView.h"
#include "CalibrationNewStandardsView.h"
#include "CalibrationPoint1View.h"
#include "CalibrationPoint2View.h"
#include "CalibrationPoint6View.h"
#include "CalibrationSetsView.h"
#include "CalibrationSettingsView.h"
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
#include "StatusCounterView.h"
#include "StatusSipCipView.h"
#include "StatusWarningErrorView.h"
#include "SystemOperatorView.h"
#include "SystemTimeView.h"

namespace {

// A short-lived page of its own writes its section.
template <class Page>
void Export(ViewManager& viewManager, FileHandler& report)
{
    // Page needs a constructor taking the ViewManager and an accessible
    // ExportDocumentation(FileHandler&), or its row does not compile. Being a local object, it
    // starts from its constructed state and holds no edits made on another instance.
    Page page(viewManager);
    page.ExportDocumentation(report);
}

// The same letters that StatusCounterView compares with the generation in the sensor identity.
const wchar_t* const M = L"M";
const wchar_t* const H = L"H";

} // namespace

// Row order is report order. Progress texts rise along the rows that fit one sensor: 35, 40, 45,
// 50, 55, 60, 80 for M and 35, 50, 55, 80 for H, which is why 50 and 55 occur twice. A row with
// null progress leaves the position where it was.
const std::vector<ReportSection>& ReportSections()
{
    // Built once, on the first call; the returned reference stays valid until the program ends.
    // The row with progress 35 has a null function pointer, so exportSection has to be tested
    // before it is called.
    static const std::vector<ReportSection> sections = {
        {L"5", SystemOperatorView::kViewId, nullptr, &Export<SystemOperatorView>},
        {nullptr, SystemTimeView::kViewId, nullptr, &Export<SystemTimeView>},
        {nullptr, InfoFirmwareView::kViewId, nullptr, &Export<InfoFirmwareView>},
        {nullptr, InfoSensorView::kViewId, nullptr, &Export<InfoSensorView>},
        {L"10", InfoUserspaceView::kViewId, nullptr, &Export<InfoUserspaceView>},
        {L"15", InterfaceDigitalCommunicationView::kViewId, nullptr, &Export<InterfaceDigitalCommunicationView>},
        {nullptr, InterfaceAnalog1OutView::kViewId, nullptr, &Export<InterfaceAnalog1OutView>},
        {L"20", InterfaceAnalog2OutView::kViewId, nullptr, &Export<InterfaceAnalog2OutView>},
        {nullptr, InterfaceDigital1OutView::kViewId, nullptr, &Export<InterfaceDigital1OutView>},
        {nullptr, InterfaceDigital2OutView::kViewId, nullptr, &Export<InterfaceDigital2OutView>},
        {nullptr, InterfaceSettingsView::kViewId, nullptr, &Export<InterfaceSettingsView>},
        {L"25", StatusWarningErrorView::kViewId, nullptr, &Export<StatusWarningErrorView>},
        {nullptr, StatusCounterView::kViewId, nullptr, &Export<StatusCounterView>},
        {L"30", StatusSipCipView::kViewId, nullptr, &Export<StatusSipCipView>},
        {L"35", 0, nullptr, nullptr},
        // The calibration pages of the sensor's generation.
        {nullptr, CalibrationPoint1View::kViewId, M, &Export<CalibrationPoint1View>},
        {L"40", CalibrationPoint2View::kViewId, M, &Export<CalibrationPoint2View>},
        {L"45", CalibrationPoint6View::kViewId, M, &Export<CalibrationPoint6View>},
        {L"50", CalibrationSettingsView::kViewId, M, &Export<CalibrationSettingsView>},
        {L"55", CalibrationSetsView::kViewId, M, &Export<CalibrationSetsView>},
        {L"60", CalibrationStandardsView::kViewId, M, &Export<CalibrationStandardsView>},
        {nullptr, 4100, H, &Export<CalibrationNewPointsView>}, // points 1, 2 and 6
        {L"50", CalibrationNewSettingsView::kViewId, H, &Export<CalibrationNewSettingsView>},
        {nullptr, CalibrationNewSetsView::kViewId, H, &Export<CalibrationNewSetsView>},
        {L"55", CalibrationNewStandardsView::kViewId, H, &Export<CalibrationNewStandardsView>},
        {L"80", MeasurementValueView::kViewId, nullptr, &Export<MeasurementValueView>},
        {L"85", MeasurementParameterView::kViewId, nullptr, &Export<MeasurementParameterView>},
        {L"90", MeasurementSensingMaterialView::kViewId, nullptr, &Export<MeasurementSensingMaterialView>},
        {L"95", MeasurementSensingPartNumbersView::kViewId, nullptr, &Export<MeasurementSensingPartNumbersView>},
        {L"100", MeasurementSettingsView::kViewId, nullptr, &Export<MeasurementSettingsView>},
    };
    return sections;
}
