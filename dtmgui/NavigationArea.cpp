/*
 * Keeps a tree-view window and the map m_entries in step: an item inserted into the tree gets an
 * info object under its handle, and lookups go through the map. Selection changes, by mouse, key
 * or code, pass through OnSelectionChanging, which asks the controller for the page. Icons take
 * two steps: ResetIcons fills the image list and the key-to-index mapping when the window is
 * created, and SetIconMode attaches the list. In mode 1 Update brings the states, in mode 2
 * ComputeState derives them from the views.
 */
#include "NavigationArea.h"

#include "IApplicationView.h"
#include "IUIController.h"
#include "IconLibrary.h"
#include "UIHelpers.h"
#include "ViewChangingEventImpl.h"

#include "Conversions.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kIconSize = 16;
constexpr int kInitialImages = 5;
constexpr int kImageGrowth = 2;

// An empty _bstr_t can hold a null pointer, from which a wstring must not be built.
std::wstring Text(const _bstr_t& text)
{
    return text.length() ? std::wstring(static_cast<const wchar_t*>(text)) : std::wstring();
}

} // namespace

CNavigationArea::~CNavigationArea()
{
    // The tree goes before the image list it shows.
    if (IsWindow())
        DestroyWindow();
    // A tree view does not destroy an image list assigned to it, so the area that created the list
    // does.
    if (m_images)
        ImageList_Destroy(m_images);
}

HWND CNavigationArea::Create(HWND parent, DWORD style, DWORD exStyle)
{
    RECT none{0, 0, 0, 0};
    return CWindowImpl::Create(parent, none, L"", style, exStyle);
}

LRESULT CNavigationArea::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // The list is only filled here, not attached: the icon mode starts at 0, which shows no icons.
    if (!m_images)
        m_images = ImageList_Create(kIconSize, kIconSize, ILC_COLOR32 | ILC_MASK, kInitialImages, kImageGrowth);
    ResetIcons();
    bHandled = FALSE; // the tree's own creation runs as well
    return 0;
}

LRESULT CNavigationArea::OnHelp(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    if (m_controller)
        NotifyHelpOfCurrentView(*m_controller, info ? static_cast<ULONG>(info->dwContextId) : 0);
    return 1;
}

LRESULT CNavigationArea::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    // Other keys go on to the tree, which needs them for moving the selection.
    if (wParam != VK_F1) {
        bHandled = FALSE;
        return 0;
    }
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = GetDlgCtrlID();
    info.hItemHandle = m_hWnd;
    info.dwContextId = ::GetWindowContextHelpId(m_hWnd);
    ::GetCursorPos(&info.MousePos);
    // Ends up in OnHelp, which reads the context id. SendMessage returns only after the handling,
    // so the local structure lives long enough.
    SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    return 0;
}

LRESULT CNavigationArea::OnCommand(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    if (m_contextMenu)
        m_contextMenu->OnCommand(LOWORD(wParam));
    return 0;
}

// Gives -1 for no item and for an item without an info, such as the old item of the very first
// selection.
LONG CNavigationArea::ViewIdOf(HTREEITEM item)
{
    TreeItemInfo* info = item ? GetItemInfo(item) : nullptr;
    return info ? info->viewId : -1;
}

// TRUE keeps the old selection, FALSE lets the change go on. The change is refused only if
// confirmation is on, the event was handled and the handler disallowed it; an event nobody handled
// counts as consent. The page is requested before the tree has finished moving its selection.
LRESULT CNavigationArea::OnSelectionChanging(int, LPNMHDR header, BOOL&)
{
    const auto* change = reinterpret_cast<const NMTREEVIEWW*>(header);
    const LONG newViewId = ViewIdOf(change->itemNew.hItem);
    const LONG oldViewId = ViewIdOf(change->itemOld.hItem);
    if (!m_controller)
        return FALSE;
    if (m_controller->IsViewChangeConfirmation()) {
        CViewChangingEventImpl changing(oldViewId, newViewId);
        if (m_controller->HandleEvent(changing) && !changing.GetAllow())
            return TRUE;
    }
    if (newViewId != -1)
        m_controller->RequestView(newViewId);
    return FALSE;
}

LRESULT CNavigationArea::OnRightClick(int, LPNMHDR, BOOL&)
{
    const DWORD position = ::GetMessagePos();
    // The casts to short keep the sign for screens left of or above the primary one: a low word of
    // 65336 becomes -200.
    POINT screen{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    // Only the copy in the hit test is turned into client coordinates; the menu needs the screen
    // position. Selecting the item under the pointer goes through OnSelectionChanging, so a right
    // click requests the page as a left click does.
    TVHITTESTINFO hit{screen, 0, nullptr};
    ScreenToClient(&hit.pt);
    if (auto item = reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))))
        SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    // A point left of or above the primary screen opens nothing.
    if (screen.x < 0 || screen.y < 0 || !m_contextMenu)
        return 1;
    // Off every screen the menu is pulled back inside the work area.
    const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
    if (width > 0 && (screen.x >= width || screen.y >= height))
        screen.x = std::min(static_cast<int>(screen.x), width - 1);
    m_contextMenu->Track(m_hWnd, screen);
    return 1;
}

// The one way through the tree for the walks in this class. Without a window it returns null, so
// their loops end at once.
HTREEITEM CNavigationArea::Next(HTREEITEM item, UINT relation) const
{
    if (!m_hWnd)
        return nullptr;
    return reinterpret_cast<HTREEITEM>(::SendMessageW(m_hWnd, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// Sends the code to an item, then to its sub-items, then to its next sibling. For A with the
// children B and C, followed by D, the order is A, B, C, D. The recursion goes as deep as the
// tree.
void CNavigationArea::ExpandBelow(HTREEITEM item, UINT code)
{
    for (; item; item = Next(item, TVGN_NEXT)) {
        SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item));
        ExpandBelow(Next(item, TVGN_CHILD), code);
    }
}

void CNavigationArea::ExpandAll()
{
    if (!IsWindow())
        return;
    ExpandBelow(Next(nullptr, TVGN_ROOT), TVE_EXPAND);
    // The opened branches can push the selected entry out of sight, so it is scrolled back into
    // view.
    if (HTREEITEM selected = Next(nullptr, TVGN_CARET))
        SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(selected));
}

void CNavigationArea::CollapseAll()
{
    if (IsWindow())
        ExpandBelow(Next(nullptr, TVGN_ROOT), TVE_COLLAPSE);
}

void CNavigationArea::SelectFirstRootItem()
{
    if (HTREEITEM root = Next(nullptr, TVGN_ROOT))
        SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
}

void CNavigationArea::SetImage(HTREEITEM item, ULONG stateKey)
{
    if (!IsWindow())
        return;
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = item;
    // Both images are set alike, so an entry keeps its state icon when it is selected.
    tv.iImage = tv.iSelectedImage = ImageOf(stateKey);
    SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
}

void CNavigationArea::SetAllImages(ULONG stateKey)
{
    for (auto& entry : m_entries)
        SetImage(entry.first, stateKey);
}

// Mode 2 computes the icons at once. Mode 1 shows the icon of key 0 until a state arrives through
// Update or SetViewState. Mode 0 only detaches the list, and any other value also puts the entries
// back to key 0. Setting the present mode again does nothing, so it does not refresh the icons.
void CNavigationArea::SetIconMode(int mode)
{
    if (mode == m_iconMode)
        return;
    m_iconMode = mode;
    auto setList = [this](HIMAGELIST list) {
        if (IsWindow())
            SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list));
    };
    if (mode == 1 || mode == 2) {
        setList(m_images);
        if (mode == 2)
            RecomputeAll();
        else
            SetAllImages(0);
    } else if (mode == 0) {
        setList(nullptr);
    } else {
        SetAllImages(0);
        setList(nullptr);
    }
}

// Takes the numerically highest state of the entry's view and its whole branch: a view in state 1
// with sub-entries in 0 and 4 gives 4. An entry whose view the controller does not find starts
// from 0. The result is stored even when apply is false; apply decides about the icons only.
ULONG CNavigationArea::ComputeState(HTREEITEM item, bool apply)
{
    TreeItemInfo* info = GetItemInfo(item);
    if (!info)
        return 0;
    ULONG state = 0;
    if (m_controller)
        if (IApplicationView* view = m_controller->FindView(info->viewId))
            state = static_cast<ULONG>(view->GetState());
    for (HTREEITEM child = Next(item, TVGN_CHILD); child; child = Next(child, TVGN_NEXT))
        state = std::max(state, ComputeState(child, apply));
    if (apply)
        SetImage(item, state);
    info->state = state;
    return state;
}

void CNavigationArea::RecomputeAll()
{
    for (HTREEITEM root = Next(nullptr, TVGN_ROOT); root; root = Next(root, TVGN_NEXT))
        ComputeState(root, true);
}

void CNavigationArea::RefreshViewState(LONG viewId)
{
    if (m_iconMode != 2)
        return;
    HTREEITEM item = FindEntry(viewId);
    if (!item) {
        RecomputeAll();
        return;
    }
    // Climbs to the root above the entry, because a changed state can alter each ancestor. For C
    // below B below A the computation starts again at A, and other roots are left alone.
    for (HTREEITEM parent = Next(item, TVGN_PARENT); parent; parent = Next(item, TVGN_PARENT))
        item = parent;
    ComputeState(item, true);
}

void CNavigationArea::DeleteAll()
{
    // The infos go first, so a selection notice sent while the tree empties finds view id -1 and
    // requests no page. Pointers from GetItemInfo or InsertItem are dead after this.
    m_entries.clear();
    if (IsWindow())
        SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

bool CNavigationArea::DeleteItem(HTREEITEM item)
{
    // An entry with sub-entries is refused, because the tree would delete those as well while
    // their infos stayed in the map.
    if (!item || Next(item, TVGN_CHILD))
        return false;
    if (IsWindow())
        SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
    // Erased after the tree's item, so a selection notice sent during the deletion can still find
    // the view id of the entry being left.
    m_entries.erase(item);
    return true;
}

LONG CNavigationArea::DeleteChildren(HTREEITEM item)
{
    if (!item)
        return 0;
    // Takes the first child again and again and empties it before deleting it, as DeleteItem
    // accepts only entries without children. The given item itself stays.
    while (HTREEITEM child = Next(item, TVGN_CHILD)) {
        if (Next(child, TVGN_CHILD))
            DeleteChildren(child);
        if (!DeleteItem(child))
            break; // a tree that refuses the deletion must not loop forever
    }
    return 0;
}

TreeItemInfo* CNavigationArea::InsertItem(LONG viewId, const _bstr_t& label, HTREEITEM parent, HTREEITEM insertAfter)
{
    if (!IsWindow())
        return nullptr;
    // A writable copy, since the structure takes a non-const pointer; it has to live until the
    // insert message returns.
    std::wstring text = Text(label);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = insertAfter ? insertAfter : TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = text.data();
    insert.item.iImage = insert.item.iSelectedImage = ImageOf(0);
    auto item = reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    if (!item)
        return nullptr;
    // The info needs the item's handle, which exists only after the insertion, so the item's
    // parameter is set by a second message. The map owns the info, and the returned pointer holds
    // until the entry is deleted.
    auto& info = m_entries[item];
    info = std::make_unique<TreeItemInfo>(viewId, item);
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_PARAM;
    tv.hItem = item;
    tv.lParam = reinterpret_cast<LPARAM>(info.get());
    SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return info.get();
}

// The map is ordered by handle, not by position in the tree, so with equal tags the match need not
// be the topmost entry. An empty tag finds an entry without a tag.
TreeItemInfo* CNavigationArea::FindEntryByTag(const _bstr_t& tag)
{
    const std::wstring wanted = Text(tag);
    for (auto& entry : m_entries)
        if (Text(entry.second->tag) == wanted)
            return entry.second.get();
    return nullptr;
}

HTREEITEM CNavigationArea::FindEntry(LONG viewId)
{
    for (auto& entry : m_entries)
        if (entry.second->viewId == viewId)
            return entry.first;
    return nullptr;
}

TreeItemInfo* CNavigationArea::GetItemInfo(HTREEITEM item)
{
    // The item's parameter, taken only for an item of this area's own.
    auto found = m_entries.find(item);
    return found != m_entries.end() ? found->second.get() : nullptr;
}

// True means that an entry for the view exists, not that it became the selection:
// OnSelectionChanging can still refuse.
bool CNavigationArea::SelectView(LONG viewId)
{
    HTREEITEM item = FindEntry(viewId);
    if (!item)
        return false;
    SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    return true;
}

// Looks at the roots only. In icon mode 2 their states already include those of the entries below.
ULONG CNavigationArea::GetHighestRootState()
{
    ULONG highest = 0;
    for (HTREEITEM root = Next(nullptr, TVGN_ROOT); root; root = Next(root, TVGN_NEXT))
        if (TreeItemInfo* info = GetItemInfo(root))
            highest = std::max(highest, info->state);
    return highest;
}

void CNavigationArea::Update(const _bstr_t& document)
{
    if (m_iconMode != 1)
        return;
    try {
        IXMLDOMDocument2Ptr xml = LoadXmlDocument(document);
        if (!xml)
            return;
        IXMLDOMNodeListPtr nodes = xml->selectNodes(L"//ApplicationView");
        const long count = nodes ? nodes->Getlength() : 0;
        for (long i = 0; i < count; ++i) {
            // The inner try limits a failure to one node, so the nodes after it are still applied.
            // A node with viewID 3 and state 5 gives every entry of view 3 the icon of key 5.
            try {
                IXMLDOMNodePtr node = nodes->Getitem(i);
                const std::wstring viewId = Text(GetXPathText(node, L"@viewID", L""));
                const std::wstring state = Text(GetXPathText(node, L"@state", L""));
                SetViewState(static_cast<LONG>(CConversions::to_ulong(viewId.c_str(), 10)),
                             CConversions::to_ulong(state.c_str(), 10));
            } catch (...) {
                // A node without readable numbers is skipped.
            }
        }
    } catch (...) {
        // Nothing is reported: the tree keeps its states.
    }
}

void CNavigationArea::SetViewState(LONG viewId, ULONG stateKey)
{
    if (m_iconMode != 1)
        return;
    // Runs through the whole map without stopping at a match, because several entries may stand
    // for the same view.
    for (auto& entry : m_entries)
        if (entry.second->viewId == viewId) {
            entry.second->state = stateKey;
            SetImage(entry.first, stateKey);
        }
}

// Empties the list and the mapping together, as old indexes would point at the wrong images. The
// order of kStateIcons then fixes the indexes: when each icon is added, key 0 gets 0, key 5 gets 1
// and key 2, the last, gets 5.
void CNavigationArea::ResetIcons()
{
    if (m_images)
        ImageList_Remove(m_images, -1);
    m_iconMapping.Clear();
    for (const StateIcon& icon : kStateIcons)
        AddIcon(icon.key, icon.iconId);
}

void CNavigationArea::AddIcon(ULONG stateKey, int iconId)
{
    HICON icon = GetIconById(iconId);
    int index = -1;
    if (m_images) {
        // Once the list has images, key 0 replaces the first one in place, so entries showing
        // index 0 need no new index. Other keys are appended. Without an image list the index
        // stays -1.
        if (stateKey == 0 && ImageList_GetImageCount(m_images) > 0)
            index = ImageList_ReplaceIcon(m_images, 0, icon);
        else
            index = ImageList_AddIcon(m_images, icon);
    }
    m_iconMapping.AddMapping(static_cast<LONG>(stateKey), index);
}

// Takes ownership and deletes the menu set before. With null, a right click still selects but
// opens no menu.
void CNavigationArea::SetContextMenu(CNavigationContextMenu* menu)
{
    m_contextMenu.reset(menu);
}

void CNavigationArea::Enable(bool enable)
{
    if (!IsWindow())
        return;
    // Disabled while a page is worked on, the tree loses the focus; it gets
    // it back when enabled again, unless the user put it elsewhere, so the
    // keys go on working after a click on an entry.
    if (!enable && IsWindowEnabled() && ::GetFocus() == m_hWnd)
        m_refocus = true;
    // Comes after the focus test above, since a disabled tree no longer has the focus to be found.
    EnableWindow(enable ? TRUE : FALSE);
    if (enable && m_refocus) {
        m_refocus = false;
        // GetFocus gives null when no window of this thread has the focus, so a control the user
        // moved to keeps it. The flag is already cleared, so a later call does not take the focus
        // by surprise.
        if (!::GetFocus() && IsWindowVisible())
            SetFocus();
    }
}
