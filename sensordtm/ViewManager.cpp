/*
 * Decides which page may be shown, makes it and passes the control's edits and actions to it. The
 * constructor copies the page table into a map keyed by view id and generation; the navigation
 * tree, IsOffered and the search for a sufficient operator level all rest on OfferedEntries, which
 * drops entries that have no factory. ShowView checks the request against that list, leaves the
 * old page, replaces it under the identity lock and then lets the new page read and show its data.
 * Pages are called outside that lock, through a shared pointer taken beforehand.
 */
#include "ViewManager.h"

#include "AutoLock.h"
#include "FileUtilities.h"
#include "IDeviceCore.h"
#include "LanguageSupport.h"
#include "ModbusHandler.h"
#include "NavigationFilter.h"
#include "UILayoutDescription.h"

#include "Views/CalibrationNewPointsView.h"
#include "Views/CalibrationNewSetsView.h"
#include "Views/CalibrationNewSettingsView.h"
#include "Views/CalibrationNewStandardsView.h"
#include "Views/CalibrationPoint1View.h"
#include "Views/CalibrationPoint2View.h"
#include "Views/CalibrationPoint6View.h"
#include "Views/CalibrationSetsView.h"
#include "Views/CalibrationSettingsView.h"
#include "Views/CalibrationStandardsView.h"
#include "Views/CalibrationView.h"
#include "Views/DefaultView.h"
#include "Views/InfoFirmwareView.h"
#include "Views/InfoSensorView.h"
#include "Views/InfoUserspaceView.h"
#include "Views/InfoView.h"
#include "Views/InterfaceAnalog1OutView.h"
#include "Views/InterfaceAnalog2OutView.h"
#include "Views/InterfaceDigital1OutView.h"
#include "Views/InterfaceDigital2OutView.h"
#include "Views/InterfaceDigitalCommunicationView.h"
#include "Views/InterfaceSettingsView.h"
#include "Views/InterfaceView.h"
#include "Views/MeasurementContinuousView.h"
#include "Views/MeasurementParameterView.h"
#include "Views/MeasurementSensingMaterialView.h"
#include "Views/MeasurementSensingPartNumbersView.h"
#include "Views/MeasurementSettingsView.h"
#include "Views/MeasurementValueView.h"
#include "Views/MeasurementView.h"
#include "Views/NoSensorView.h"
#include "Views/StatusCounterView.h"
#include "Views/StatusSipCipView.h"
#include "Views/StatusView.h"
#include "Views/StatusWarningErrorHistoryView.h"
#include "Views/StatusWarningErrorView.h"
#include "Views/SystemDocumentSensorView.h"
#include "Views/SystemFactoryView.h"
#include "Views/SystemModbusCommandView.h"
#include "Views/SystemOperatorView.h"
#include "Views/SystemTimeView.h"
#include "Views/SystemPasswordView.h"
#include "Views/SystemView.h"

namespace {

// Each instance has the plain function signature of PageFactory, so its address fits in the table.
// The page keeps a reference to the view manager and must not outlive it.
template <class Page>
std::shared_ptr<AbstractView> Make(ViewManager& viewManager)
{
    return std::make_shared<Page>(viewManager);
}

using Generation = ViewManager::Generation;

// The pages by view id: one line per page class.
const struct {
    // Id and generation together form the map key. Two rows with the same pair would not both
    // survive: the constructor assigns in table order, so the later row wins.
    LONG viewId;
    Generation generation;
    ViewManager::PageFactory factory;
} kPageTable[] = {
    {MeasurementView::kViewId, Generation::Any, &Make<MeasurementView>},
    {MeasurementValueView::kViewId, Generation::Any, &Make<MeasurementValueView>},
    {MeasurementParameterView::kViewId, Generation::Any, &Make<MeasurementParameterView>},
    {MeasurementContinuousView::kViewId, Generation::Any, &Make<MeasurementContinuousView>},
    {MeasurementSensingMaterialView::kViewId, Generation::Any, &Make<MeasurementSensingMaterialView>},
    {MeasurementSensingPartNumbersView::kViewId, Generation::Any, &Make<MeasurementSensingPartNumbersView>},
    {MeasurementSettingsView::kViewId, Generation::Any, &Make<MeasurementSettingsView>},
    {NoSensorView::kViewId, Generation::Any, &Make<NoSensorView>},
    {InterfaceView::kViewId, Generation::Any, &Make<InterfaceView>},
    {InterfaceDigitalCommunicationView::kViewId, Generation::Any, &Make<InterfaceDigitalCommunicationView>},
    {InterfaceSettingsView::kViewId, Generation::Any, &Make<InterfaceSettingsView>},
    {InterfaceAnalog1OutView::kViewId, Generation::Any, &Make<InterfaceAnalog1OutView>},
    {InterfaceAnalog2OutView::kViewId, Generation::Any, &Make<InterfaceAnalog2OutView>},
    {InterfaceDigital1OutView::kViewId, Generation::Any, &Make<InterfaceDigital1OutView>},
    {InterfaceDigital2OutView::kViewId, Generation::Any, &Make<InterfaceDigital2OutView>},
    {StatusView::kViewId, Generation::Any, &Make<StatusView>},
    {StatusWarningErrorView::kViewId, Generation::Any, &Make<StatusWarningErrorView>},
    {StatusWarningErrorHistoryView::kViewId, Generation::Any, &Make<StatusWarningErrorHistoryView>},
    {StatusCounterView::kViewId, Generation::Any, &Make<StatusCounterView>},
    {StatusSipCipView::kViewId, Generation::Any, &Make<StatusSipCipView>},
    {CalibrationView::kViewId, Generation::Any, &Make<CalibrationView>},
    {CalibrationPoint1View::kViewId, Generation::Classic, &Make<CalibrationPoint1View>},
    {CalibrationPoint2View::kViewId, Generation::Classic, &Make<CalibrationPoint2View>},
    {CalibrationPoint6View::kViewId, Generation::Classic, &Make<CalibrationPoint6View>},
    {CalibrationSettingsView::kViewId, Generation::Classic, &Make<CalibrationSettingsView>},
    {CalibrationSetsView::kViewId, Generation::Classic, &Make<CalibrationSetsView>},
    {4100, Generation::New, &Make<CalibrationNewPointsView>},
    {4200, Generation::New, &Make<CalibrationNewPointsView>},
    {4300, Generation::New, &Make<CalibrationNewPointsView>},
    {CalibrationNewSettingsView::kViewId, Generation::New, &Make<CalibrationNewSettingsView>},
    {CalibrationNewSetsView::kViewId, Generation::New, &Make<CalibrationNewSetsView>},
    {CalibrationNewStandardsView::kViewId, Generation::New, &Make<CalibrationNewStandardsView>},
    {CalibrationStandardsView::kViewId, Generation::Classic, &Make<CalibrationStandardsView>},
    {InfoView::kViewId, Generation::Any, &Make<InfoView>},
    {SystemView::kViewId, Generation::Any, &Make<SystemView>},
    {InfoFirmwareView::kViewId, Generation::Any, &Make<InfoFirmwareView>},
    {InfoSensorView::kViewId, Generation::Any, &Make<InfoSensorView>},
    {InfoUserspaceView::kViewId, Generation::Any, &Make<InfoUserspaceView>},
    {SystemDocumentSensorView::kViewId, Generation::Any, &Make<SystemDocumentSensorView>},
    {SystemOperatorView::kViewId, Generation::Any, &Make<SystemOperatorView>},
    {SystemPasswordView::kViewId, Generation::Any, &Make<SystemPasswordView>},
    {SystemTimeView::kViewId, Generation::Any, &Make<SystemTimeView>},
    {SystemFactoryView::kViewId, Generation::Any, &Make<SystemFactoryView>},
    {SystemModbusCommandView::kViewId, Generation::Any, &Make<SystemModbusCommandView>},
};

// The new generation's point page works on the point of its view.
ULONG SelectedCalibrationPoint(LONG viewId)
{
    // Each result has a single bit set: bit 1, 2 or 6. 0 means the view is not one of the three,
    // and ShowView then leaves the stored point as it is. CreatePage does not call this, so a page
    // made there finds whatever point the identity already holds.
    switch (viewId) {
    case 4100:
        return 0x2;
    case 4200:
        return 0x4;
    case 4300:
        return 0x40;
    default:
        return 0;
    }
}

} // namespace

ViewManager::ViewManager(IDeviceCore* core)
    : m_currentViewId(0), m_layoutFlag(false), m_navigationFlag(false), m_documentationFlag(false),
      m_sensorIdentity(&core->GetSensorIdentity()), m_core(core)
{
    for (const auto& page : kPageTable)
        m_pages[{page.viewId, page.generation}] = page.factory;
    // Made in the body, after m_core is set, because the AbstractView constructor asks this
    // manager for its core. From here on there is always a current page, which is why SetValue and
    // ProcessAction don't test for null.
    m_currentPage = std::make_shared<DefaultView>(*this);
}

ViewManager::~ViewManager() = default;

// The map is read without a lock by both threads, so registration has to be finished before pages
// are asked for. A factory registered for Classic or New takes precedence over an Any factory of
// the same id, whatever the order of registration.
void ViewManager::RegisterPage(LONG viewId, Generation generation, PageFactory factory) { m_pages[{viewId, generation}] = factory; }

ViewManager::PageFactory ViewManager::FindPage(LONG viewId, const _bstr_t& generation) const
{
    // The exact generation is tried first and Any is the fallback. For "M" the key {4100, New} is
    // not looked at, so that row cannot serve a classic sensor; any other text, an empty one
    // included, searches New.
    const Generation own = generation == L"M" ? Generation::Classic : Generation::New;
    auto found = m_pages.find({viewId, own});
    if (found == m_pages.end())
        found = m_pages.find({viewId, Generation::Any});
    return found == m_pages.end() ? nullptr : found->second;
}

bool ViewManager::HasPage(LONG viewId, const _bstr_t& generation) const { return FindPage(viewId, generation) != nullptr; }

std::shared_ptr<AbstractView> ViewManager::CreatePage(LONG viewId)
{
    // The generation comes from a copy, so the lock is already released when the page's
    // constructor runs.
    const PageFactory factory = FindPage(viewId, GetSensorIdentityCopy().generation);
    return factory ? factory(*this) : nullptr;
}

namespace {

// The operator level an AsIfLevel puts in force on its thread.
thread_local const wchar_t* t_asIfLevel = nullptr;

} // namespace

// Remembers the level in force before, so nested objects unwind to the outer one; they must end in
// reverse order on the thread that made them. Only the pointer is kept, so the text has to outlive
// the object, as the literals in LevelAbove do.
ViewManager::AsIfLevel::AsIfLevel(const wchar_t* level) : m_before(t_asIfLevel) { t_asIfLevel = level; }

ViewManager::AsIfLevel::~AsIfLevel() { t_asIfLevel = m_before; }

bool ViewManager::AsIf() { return t_asIfLevel != nullptr; }

const wchar_t* ViewManager::LevelAbove(const std::function<bool()>& holds)
{
    // The order is the ranking, lowest first, and the search depends on it.
    static const wchar_t* const kLevels[] = {L"U", L"A", L"S", L"D", L"H"};
    const _bstr_t current = GetSensorIdentityCopy().operatorLevel;
    bool above = false;
    for (const wchar_t* level : kLevels) {
        // With the current level "A", the passes for "U" and "A" test nothing, then "S", "D" and
        // "H" are tried until one holds. For "H", or a level not in the list, nothing is tried and
        // the result is null. The trial level ends with each pass, also when holds returns true or
        // throws.
        if (above) {
            AsIfLevel asIf(level);
            if (holds())
                return level;
        }
        // Updated after the test, so the current level itself is not tried, only those that follow
        // it.
        above = above || current == _bstr_t(level);
    }
    return nullptr;
}

SensorIdentity ViewManager::GetSensorIdentityCopy()
{
    SensorIdentity identity;
    {
        CAutoLock lock(m_core->GetSensorIdentityLock());
        identity = *m_sensorIdentity;
    }
    // Only the copy gets the trial level. The shared identity stays as it is, so other threads go
    // on seeing the real operator level.
    if (t_asIfLevel)
        identity.operatorLevel = t_asIfLevel;
    return identity;
}

std::shared_ptr<AbstractView> ViewManager::GetCurrentPage()
{
    CAutoLock lock(m_core->GetSensorIdentityLock());
    return m_currentPage;
}

std::vector<NavigationFilter::Entry> ViewManager::OfferedEntries()
{
    const SensorIdentity identity = GetSensorIdentityCopy();
    const bool marker = FileExists(CombinePath(L"C:\\Talvoren", L"talvoren.xml"));
    std::vector<NavigationFilter::Entry> offered;
    bool groupOffered = false;
    for (const auto& entry : NavigationFilter::Entries(identity, m_core->GetDeviceTypeIndex(), marker)) {
        const bool built = HasPage(entry.viewId, identity.generation);
        // A child is judged by the group entry seen last, not by its own parentViewId, so
        // NavigationFilter must list the children directly after their group. A group without a
        // factory takes its children with it, even those that have one.
        if (entry.parentViewId == 0)
            groupOffered = built;
        if (built && (entry.parentViewId == 0 || groupOffered))
            offered.push_back(entry);
    }
    return offered;
}

// Builds the whole list anew on each call, marker file lookup included, so the answer follows a
// change of sensor or operator level at once.
bool ViewManager::IsOffered(LONG viewId)
{
    for (const auto& entry : OfferedEntries())
        if (entry.viewId == viewId)
            return true;
    return false;
}

void ViewManager::RefusePage(LONG viewId)
{
    // Without a type code there is no sensor whose levels could be compared, so no notice is sent.
    if (GetSensorIdentityCopy().typeCode.length() == 0)
        return;
    _bstr_t label;
    // OfferedEntries copies the identity inside LevelAbove's trial, so it lists what that level
    // would be offered. The label is filled in the same pass that returns true and therefore
    // belongs to the level returned.
    const wchar_t* level = LevelAbove([&] {
        for (const auto& entry : OfferedEntries())
            if (entry.viewId == viewId) {
                label = TranslateText(entry.labelKey) + _bstr_t(entry.suffix);
                return true;
            }
        return false;
    });
    // With level "S" the notice ends in " S: " and the page's label. Without a level no label was
    // found, so the view id stands in for it, as in ": 4100".
    m_core->NotifyUserInterfaces(AbstractView::kFailureNotice,
                                 level ? TranslateText(L"ViewManagerShowView01") + _bstr_t((L" " + std::wstring(level) + L": ").c_str()) + label
                                       : TranslateText(L"ViewManagerShowView02") + _bstr_t((L": " + std::to_wstring(viewId)).c_str()));
}

bool ViewManager::OfferedOnceIdentified(LONG viewId)
{
    bool identified;
    {
        CAutoLock lock(m_core->GetSensorIdentityLock());
        identified = m_sensorIdentity->typeCode.length() != 0;
    }
    // For a sensor already known, the refusal by IsOffered stands and no new search is started.
    if (identified)
        return false;
    // No sensor known yet: look for one before refusing, as a page's own
    // action would, and send the control to the no-sensor page when none
    // answers.
    m_core->NotifyUserInterfaces(24, L"");
    // Starts as "no sensor", so a verification that throws is treated like one that finds nothing,
    // and the closing 22 is still sent.
    int found = ModbusHandler::kNoSensor;
    try {
        found = ModbusHandler(m_core).VerifySensor(true);
    } catch (...) {
        // Reported by the verification as far as it got.
    }
    // IsOffered is asked again only after the verification, since the list depends on the identity
    // and the earlier answer was given without a sensor.
    const bool offered = found != ModbusHandler::kNoSensor && IsOffered(viewId);
    if (!offered) {
        m_core->NotifyUserInterfaces(20, L"9000");
        m_core->NotifyUserInterfaces(10, L"");
    }
    m_core->NotifyUserInterfaces(22, L"");
    return offered;
}

_bstr_t ViewManager::GetNavigationLayout()
{
    CUILayoutDescription layout;
    IXMLDOMElementPtr group;
    for (const auto& entry : OfferedEntries()) {
        const _bstr_t label = TranslateText(entry.labelKey) + _bstr_t(entry.suffix);
        // OfferedEntries lets no child through before its group, so group has been set by the time
        // the first child is added, and each child hangs under the group added last.
        if (entry.parentViewId == 0)
            group = layout.AddNavigationEntry(label, entry.viewId, nullptr);
        else
            layout.AddNavigationEntry(label, entry.viewId, group);
    }
    return layout.GetXml();
}

bool ViewManager::SetValue(const _bstr_t& tag, const _bstr_t& value)
{
    const std::shared_ptr<AbstractView> page = GetCurrentPage();
    const bool taken = page->OnValueChange(tag, value);
    // Only edits the page took are remembered for ApplyAsked. If OnValueChange throws, the edit is
    // not remembered either.
    if (taken)
        page->Asked(tag, value);
    return taken;
}

void ViewManager::ProcessAction(LONG actionId)
{
    // The edits taken since the last action are what a set's apply asks.
    const std::shared_ptr<AbstractView> page = GetCurrentPage();
    // Returns before ForgetAsked, which would throw away the very edits this action needs;
    // ApplyAsked empties the list itself.
    if (actionId == AbstractView::kActionApplyAsked) {
        page->ApplyAsked(true);
        return;
    }
    // Cleared before the action and not after it, so edits that SetValue takes on the other thread
    // while the action runs are kept for the next one.
    page->ForgetAsked();
    page->OnAction(actionId, true);
}

void ViewManager::ShowView(LONG viewId)
{
    _bstr_t generation;
    {
        CAutoLock lock(m_core->GetSensorIdentityLock());
        generation = m_sensorIdentity->generation;
    }
    const PageFactory factory = FindPage(viewId, generation);
    // Only what the navigation offers now: a page outside it may need an
    // operator level, a marker file or a sensor the DTM does not have.
    if (!factory || (!IsOffered(viewId) && !OfferedOnceIdentified(viewId))) {
        RefusePage(viewId);
        return;
    }
    // Made before the old page is left: if the factory throws, the old page stays current and has
    // not been told to leave.
    std::shared_ptr<AbstractView> page = factory(*this);
    if (const ULONG point = SelectedCalibrationPoint(viewId); point != 0 && generation != L"M") {
        CAutoLock lock(m_core->GetSensorIdentityLock());
        m_sensorIdentity->selectedCalibrationPoint = point;
    }

    std::shared_ptr<AbstractView> previous = GetCurrentPage();
    // Called without the lock and while the old page is still current; the local pointer keeps it
    // alive through the call.
    previous->OnLeave();
    {
        CAutoLock lock(m_core->GetSensorIdentityLock());
        m_currentPage = page;
    }
    // Lets go of the old page before the new one starts reading. It is destroyed here unless
    // another thread is still inside a call to it.
    previous.reset();

    // The first page since the core was made is shown twice over: once
    // interactively, then as every page is.
    if (m_currentViewId.load() == 0)
        page->OnFirstShow(true);
    page->OnFirstShow(viewId != kNoSensorViewId);
    // Stored last, so GetCurrentViewId still gives the previous id, or 0 for the first page, while
    // OnFirstShow runs.
    m_currentViewId.store(viewId);
}
