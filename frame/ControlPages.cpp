#include "frame/ControlPages.h"

#include "frame/FrameError.h"
#include "frame/MessageLoop.h"
#include "frame/Navigation.h"

#include "platform/ui/commctrl.h"

#include <cstring>

namespace frame {

namespace {

// How long a page may take to begin: the DTM first finishes what it queued
// before (the sensor's identification when it went online).
constexpr DWORD kStartMs = 10000;
// How long the control's queue stays empty before a page counts as shown.
constexpr DWORD kQuietMs = 100;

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

std::wstring ControlPages::NavigationLayout() const { return Navigation::Layout(m_frame, m_host.SystemTag()); }

bool ControlPages::WaitForAction(DWORD startMs, const std::wstring& what)
{
    // A message may start the action and a later one of the same pass end
    // it: the control is looked at after every message.
    bool began = m_host.Busy();
    if (!began && !MessageLoop::RunUntilEach([&] { return began = m_host.IsOpen() && m_host.Busy(); }, startMs))
        return false;
    // The DTM's notification thread hands the control one notification at
    // a time, and a page may send more after the end of its action (the
    // communication DTM its identification line): the end is when the
    // control is idle and no more come.
    const bool ended = MessageLoop::RunUntilQuiet([&] { return !m_host.IsOpen() || (!m_host.Busy() && MessageLoop::Idle()); }, kQuietMs,
                                                  m_frame.Options().waitBoundMs);
    if (!ended)
        throw FrameError(m_host.SystemTag() + L": " + what + L" did not end within " + std::to_wstring(m_frame.Options().waitBoundMs / 1000) +
                         L" s");
    if (!m_host.IsOpen())
        throw FrameError(L"the control of " + m_host.SystemTag() + L" closed while " + what);
    return true;
}

void ControlPages::Settle()
{
    // The control shows the first entry of its tree when it opens.
    HWND tree = m_host.NavigationTree();
    if (tree && Next(tree, TVGN_CARET, nullptr))
        WaitForAction(kStartMs, L"the first page");
    else
        MessageLoop::RunUntilQuiet(&MessageLoop::Idle, kQuietMs, m_frame.Options().waitBoundMs);
}

void ControlPages::Select(long page)
{
    const std::wstring what = L"showing page " + std::to_wstring(page);
    // The navigation may offer the page only once the DTM knows its
    // sensor (it tells the control when its navigation changed).
    Entry entry;
    m_frame.RunUntil([&] { return !(entry = FindEntry(NavigationLayout(), page)).path.empty(); }, kStartMs);
    if (entry.path.empty())
        throw FrameError(L"the navigation of " + m_host.SystemTag() + L" offers no page " + std::to_wstring(page));
    HWND tree = m_host.NavigationTree();
    if (!tree)
        throw FrameError(L"the control of " + m_host.SystemTag() + L" shows no navigation tree");
    // The tree follows the DTM's navigation once the control has heard
    // that it changed: the entry is in its place with its label.
    HTREEITEM item = nullptr;
    m_frame.RunUntil(
        [&] {
            item = m_host.Busy() ? nullptr : ItemAt(tree, entry.path);
            return item && ControlHost::EntryText(tree, item) == entry.label;
        },
        kStartMs);
    if (item && ControlHost::EntryText(tree, item) != entry.label)
        item = nullptr;
    if (!item)
        throw FrameError(L"the control of " + m_host.SystemTag() + L" has no navigation entry \"" + entry.label + L"\" for page " +
                         std::to_wstring(page));
    if (Next(tree, TVGN_CARET, nullptr) == item) {
        // On show already: what it still had to show arrives.
        MessageLoop::RunUntilQuiet(&MessageLoop::Idle, kQuietMs, m_frame.Options().waitBoundMs);
        return;
    }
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
    if (!WaitForAction(kStartMs, what))
        throw FrameError(m_host.SystemTag() + L" showed no page " + std::to_wstring(page) + L" for a click on its entry");
    if (Next(tree, TVGN_CARET, nullptr) != item)
        throw FrameError(L"the control of " + m_host.SystemTag() + L" did not select page " + std::to_wstring(page));
}

} // namespace frame
