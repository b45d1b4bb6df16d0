// Owns the one page on show: builds the navigation tree of the connected
// sensor, creates the page for a view id when the control asks for it,
// hands value edits and button presses to the page on show, and carries
// the request flags through which the pages and the page protocol talk.
//
// Pages come from a table of page factories by view id (and, for the
// calibration pages, by generation); the navigation tree offers only pages
// whose factory is there.
//
// Threads: ShowView and ProcessAction run on the command worker,
// GetNavigationLayout and SetValue on the frame's thread. The current page
// and the sensor identity are guarded by the core's sensor identity lock,
// which is held only while they are copied or replaced: a page is called
// through a reference of its own, so a page replaced meanwhile stays alive
// until the call returns.
#pragma once

#include "NavigationFilter.h"
#include "SensorIdentity.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class AbstractView;
class IDeviceCore;

class ViewManager {
public:
    static constexpr LONG kNoSensorViewId = 9000;

    using PageFactory = std::shared_ptr<AbstractView> (*)(ViewManager&);
    // Which sensors a factory serves: every one, the classic generation
    // ("M") or the new one (any other letter).
    enum class Generation { Any, Classic, New };

    // The current page is a DefaultView. The core's identity is only
    // pointed to here, so it may be constructed after the view manager.
    explicit ViewManager(IDeviceCore* core);
    ~ViewManager();
    ViewManager(const ViewManager&) = delete;
    ViewManager& operator=(const ViewManager&) = delete;

    // The navigation layout document (UILayoutDescription) of the sensor
    // identified now. The marker file "C:\Talvoren\talvoren.xml" is looked
    // for on every call.
    _bstr_t GetNavigationLayout();
    // OnValueChange of the page on show; its failures reach the caller.
    bool SetValue(const _bstr_t& tag, const _bstr_t& value);
    // OnAction of the page on show, interactive.
    void ProcessAction(LONG actionId);
    // Creates the page of the view id and shows it: OnLeave of the page on
    // show, then OnFirstShow of the new one (interactive except for the
    // no-sensor page); the first page since the core was made gets an
    // interactive OnFirstShow before that one. An id without a page, or one the navigation does not
    // offer now, changes nothing (while no sensor is identified, the sensor
    // is looked for first).
    void ShowView(LONG viewId);
    // Whether the navigation offers the page now (a built page whose entry
    // and group the sensor, the operator level and the marker file allow).
    bool IsOffered(LONG viewId);
    // The navigation's entries in tree order, built pages only.
    std::vector<NavigationFilter::Entry> OfferedEntries();

    // Adds or replaces a page factory (before the DTM goes online).
    void RegisterPage(LONG viewId, Generation generation, PageFactory factory);
    // Whether ShowView creates a page for the id and the generation letter.
    bool HasPage(LONG viewId, const _bstr_t& generation) const;
    // A new page of the id for the sensor identified now, outside the
    // navigation and not made current; null when there is none.
    std::shared_ptr<AbstractView> CreatePage(LONG viewId);

    IDeviceCore* GetCore() const { return m_core; }
    SensorIdentity* GetSensorIdentity() const { return m_sensorIdentity; }
    // A copy taken under the lock, for readers on the frame's thread; its
    // operator level is the one looked at while an AsIfLevel lasts.
    SensorIdentity GetSensorIdentityCopy();

    // While a page works out which operator level would take an edit it
    // refuses (AbstractView::TakesEdit), the identities it copies on this
    // thread carry that level; nothing else sees it.
    class AsIfLevel {
    public:
        explicit AsIfLevel(const wchar_t* level);
        ~AsIfLevel();
        AsIfLevel(const AsIfLevel&) = delete;
        AsIfLevel& operator=(const AsIfLevel&) = delete;

    private:
        const wchar_t* m_before;
    };
    // Whether an AsIfLevel lasts on this thread.
    static bool AsIf();
    // The lowest operator level above the sensor's current one at which
    // `holds` (asked while an AsIfLevel of it lasts) is true; null when no
    // level is.
    const wchar_t* LevelAbove(const std::function<bool()>& holds);
    std::shared_ptr<AbstractView> GetCurrentPage();
    // 0 until the first page was shown.
    LONG GetCurrentViewId() const { return m_currentViewId.load(); }

    // The page's layout is sent again at the end of the action.
    bool GetLayoutFlag() const { return m_layoutFlag.load(); }
    void SetLayoutFlag(bool set) { m_layoutFlag.store(set); }
    // The control fetches the navigation tree again after an apply.
    bool GetNavigationFlag() const { return m_navigationFlag.load(); }
    void SetNavigationFlag(bool set) { m_navigationFlag.store(set); }
    // Set while the documentation report walks the pages: pages send no
    // progress notifications.
    bool GetDocumentationFlag() const { return m_documentationFlag.load(); }
    void SetDocumentationFlag(bool set) { m_documentationFlag.store(set); }

private:
    PageFactory FindPage(LONG viewId, const _bstr_t& generation) const;
    // While no sensor is identified: verifies the sensor (an action of its
    // own, 24 ... 22) and answers whether the page is offered now; when it
    // is not, the control is sent to the no-sensor page (20 "9000", 10).
    bool OfferedOnceIdentified(LONG viewId);
    // A page ShowView does not show for the sensor it knows: a failure
    // notice (62) says which operator level offers it, or that none does
    // for this sensor.
    void RefusePage(LONG viewId);

    std::atomic<LONG> m_currentViewId;
    std::atomic<bool> m_layoutFlag;
    std::atomic<bool> m_navigationFlag;
    std::atomic<bool> m_documentationFlag;
    std::shared_ptr<AbstractView> m_currentPage;
    SensorIdentity* m_sensorIdentity;
    IDeviceCore* m_core;
    std::map<std::pair<LONG, Generation>, PageFactory> m_pages;
};
