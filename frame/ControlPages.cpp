#include "frame/ControlPages.h"

#include "frame/FrameError.h"
#include "frame/MessageLoop.h"
#include "frame/Navigation.h"

#include "platform/kernel/thread.h"
#include "platform/ui/commctrl.h"

#include <algorithm>
#include <cstring>

namespace frame {

namespace {

// How often a page that has ended but for the work of other threads is
// looked at again.
constexpr DWORD kLookForOtherThreadsMs = 5;

HTREEITEM Next(HWND tree, UINT relation, HTREEITEM item)
{
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// The tree item at the path, null when the tree has none there.
HTREEITEM ItemAt(HWND tree, const std::vector<int>& path)
{
    HTREEITEM item = nullptr;
    for (std::size_t level = 0; level < path.size(); ++level) {
        item = level == 0 ? Next(tree, TVGN_ROOT, nullptr) : Next(tree, TVGN_CHILD, item);
        for (int i = 0; item && i < path[level]; ++i)
            item = Next(tree, TVGN_NEXT, item);
        if (!item)
            return nullptr;
    }
    return item;
}

} // namespace

ControlPages::Entry ControlPages::FindEntry(const std::wstring& navigationLayout, long page)
{
    for (const auto& entry : Navigation::Entries(navigationLayout))
        if (entry.page == page)
            return {entry.path, entry.label};
    return {};
}

ControlPages::ControlPages(Frame& frame, const std::wstring& systemTag, const LinkBounds& link)
    : m_frame(frame), m_bounds(link), m_listener(frame, systemTag, true), m_startsAtOpen(m_listener.Starts()), m_endsAtOpen(m_listener.Ends()),
      m_shownSince(m_listener.Now()), m_host(&frame.OpenControl(systemTag))
{
}

std::wstring ControlPages::NavigationLayout() const { return Navigation::Layout(m_frame, m_host->SystemTag()); }

std::vector<ControlPages::Offered> ControlPages::OfferedPages() const
{
    std::vector<Offered> pages;
    for (const auto& entry : Navigation::Entries(NavigationLayout()))
        if (entry.page)
            pages.push_back({entry.page, entry.label});
    return pages;
}

bool ControlPages::WaitForPage(std::size_t starts, std::size_t ends, const std::wstring& what)
{
    const std::size_t actions = m_listener.ShowActions();
    // The DTM first finishes what it queued before (the sensor's
    // identification when it went online).
    if (!m_frame.RunUntil([&] { return !m_host->IsOpen() || m_listener.Starts() > starts; }, m_bounds.PageStart()))
        return false;
    m_listener.PageShown();
    // The listener hears of each notification just before the control:
    // the page has ended once the control has had the last one too (the
    // next message the frame dispatches), has left its busy state and
    // nothing more is queued. The communication DTM's identification line
    // comes after its end notification, when the control has left its busy
    // state already, and the DTM may take its time to pass it on: the
    // control has had it once it shows it. A page may tell more after its
    // end notification (the free Modbus command page enables its apply
    // button then): the page has ended once the DTMs' threads all wait,
    // what they sent delivered. An action the control starts by itself
    // meanwhile is waited for as well.
    const DWORD bound = m_bounds.PageAction();
    const bool ended = MessageLoop::RunUntilLooking(
        [&] {
            if (!m_host->IsOpen())
                return true;
            if (!m_listener.ShowEnded(ends, actions) || MessageLoop::Dispatched() <= m_listener.LastHeard() + 1 || m_host->Busy() ||
                !MessageLoop::Idle())
                return false;
            const std::wstring identification = m_listener.IdentificationShown();
            if (!identification.empty() && !m_host->Shows(identification))
                return false;
            // The threads end their work without a message to this one.
            return platform::OtherThreadsWait() && MessageLoop::Idle();
        },
        kLookForOtherThreadsMs, bound);
    if (!ended)
        throw FrameError(m_host->SystemTag() + L": " + what + L" did not end within " + LinkBounds::Seconds(bound) + m_bounds.TooSlow());
    if (!m_host->IsOpen())
        throw FrameError(L"the control of " + m_host->SystemTag() + L" closed while " + what);
    return true;
}

void ControlPages::Settle()
{
    // The control shows the first entry of its tree when it opens.
    HWND tree = m_host->NavigationTree();
    if (tree && Next(tree, TVGN_CARET, nullptr))
        WaitForPage(m_startsAtOpen, m_endsAtOpen, L"the first page");
}

void ControlPages::Select(long page)
{
    ControlHost& host = *m_host;
    const std::wstring what = L"showing page " + std::to_wstring(page);
    // The navigation offers what it will once the DTM knows its sensor,
    // which it does by now (the control opened on it): a page it does not
    // offer fails at once. Only a device DTM that offers its no-sensor page
    // alone is still looking for its sensor, which takes no more than one
    // request.
    Entry entry;
    m_frame.RunUntil(
        [&] {
            const std::wstring layout = NavigationLayout();
            if (!(entry = FindEntry(layout, page)).path.empty())
                return true;
            const std::vector<Navigation::Entry> entries = Navigation::Entries(layout);
            return std::any_of(entries.begin(), entries.end(),
                               [](const Navigation::Entry& e) { return e.page && e.page != Navigation::kNoSensorPage; });
        },
        m_bounds.Request());
    if (entry.path.empty())
        throw FrameError(Navigation::NotOffered(host.SystemTag(), page));
    HWND tree = host.NavigationTree();
    if (!tree)
        throw FrameError(L"the control of " + host.SystemTag() + L" shows no navigation tree");
    // The tree follows the DTM's navigation once the control has heard
    // that it changed: the entry is in its place with its label.
    HTREEITEM item = nullptr;
    m_frame.RunUntil(
        [&] {
            item = host.Busy() ? nullptr : ItemAt(tree, entry.path);
            return item && ControlHost::EntryText(tree, item) == entry.label;
        },
        m_bounds.PageStart());
    if (item && ControlHost::EntryText(tree, item) != entry.label)
        item = nullptr;
    if (!item)
        throw FrameError(L"the control of " + host.SystemTag() + L" has no navigation entry \"" + entry.label + L"\" for page " +
                         std::to_wstring(page));
    // On show already: Settle waited for it.
    if (Next(tree, TVGN_CARET, nullptr) == item)
        return;
    const std::size_t starts = m_listener.Starts();
    const std::size_t ends = m_listener.Ends();
    m_shownSince = m_listener.Now();
    // A click on the entry's label, as a user makes it.
    SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    RECT label{};
    std::memcpy(&label, &item, sizeof item); // the item goes in, its rectangle comes out
    if (!SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)))
        throw FrameError(L"the navigation entry of page " + std::to_wstring(page) + L" is not on show");
    POINT centre{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
    ClientToScreen(tree, &centre);
    platform::ui::MouseInput(WM_LBUTTONDOWN, centre);
    platform::ui::MouseInput(WM_LBUTTONUP, centre);
    if (!WaitForPage(starts, ends, what))
        throw FrameError(host.SystemTag() + L": page " + std::to_wstring(page) + L" did not begin within " +
                         LinkBounds::Seconds(m_bounds.PageStart()) + L" of a click on its entry" + m_bounds.TooSlow());
    // The page may have had the control load its navigation again: the
    // entry is looked for anew in its place.
    item = ItemAt(tree, entry.path);
    if (!item || Next(tree, TVGN_CARET, nullptr) != item || ControlHost::EntryText(tree, item) != entry.label)
        throw FrameError(L"the control of " + host.SystemTag() + L" did not select page " + std::to_wstring(page));
}

} // namespace frame
