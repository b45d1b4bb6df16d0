// "SysTreeView32": items with texts, images and a parameter under a root,
// expanded or collapsed, one caret selection. Every change of the
// selection (click, key, TVM_SELECTITEM) first asks the parent with
// TVN_SELCHANGINGW, which may refuse it, and then tells TVN_SELCHANGEDW.
// Expanding sends TVN_ITEMEXPANDINGW and TVN_ITEMEXPANDEDW; a right click
// sends NM_RCLICK.
#include "platform/ui/controls/ControlKit.h"

#include <atomic>
#include <map>

namespace platform::ui::controls {

namespace {

// Links between items are handles rather than pointers and are resolved through Find, so a handle
// whose item has been deleted yields null instead of dangling. Root items have a null parent and
// are listed in TreeState::roots.
struct Item {
    HTREEITEM parent = nullptr;
    std::vector<HTREEITEM> children;
    std::wstring text;
    int image = 0, selectedImage = 0;
    // Child count claimed by the parent window through TVIF_CHILDREN. It lets an item offer
    // expansion before its children are inserted; the real ones are in children.
    int cChildren = 0;
    LPARAM lParam = 0;
    // TVIS_SELECTED is never stored here: Apply masks it out, and readers add it by comparing the
    // handle with the caret.
    UINT state = 0;
};

struct TreeState : WindowExtension {
    // A std::map keeps its nodes in place, so an Item pointer survives inserting or erasing other
    // items and ends only when its own item is erased.
    std::map<HTREEITEM, Item> items;
    std::vector<HTREEITEM> roots;
    // Either may be null. Delete clears them when their item goes, so they don't keep naming an
    // erased item.
    HTREEITEM caret = nullptr, dropHighlight = nullptr;
    HIMAGELIST images = nullptr, stateImages = nullptr;
    int indent = 19;
    int itemHeight = 0; // 0: from the font and the images
    int top = 0;        // first row shown
    // Set while UpdateScroll runs, to stop it from entering itself.
    bool scrolling = false;
};

TreeState& Tree(HWND hwnd) { return StateOf<TreeState>(hwnd); }

HTREEITEM NewHandle()
{
    // Unique in the process and growing, so handle order is insertion order.
    static std::atomic<ULONG_PTR> next{0x10000};
    // The first handles are 0x10000, 0x10010 and 0x10020. Starting above zero keeps null free to
    // mean "no item".
    return reinterpret_cast<HTREEITEM>(next.fetch_add(16));
}

// Returns null for a null, unknown or deleted handle. Each notification can run parent code that
// deletes items, so look the item up again after sending one.
Item* Find(HWND hwnd, HTREEITEM h)
{
    auto& items = Tree(hwnd).items;
    auto it = items.find(h);
    return it == items.end() ? nullptr : &it->second;
}

// Returns the live list that holds the children of the given parent, with null standing for the
// root level. An unknown parent also ends up at the roots, which is why Insert checks the parent
// beforehand.
std::vector<HTREEITEM>& SiblingsOf(HWND hwnd, HTREEITEM parent)
{
    Item* p = parent ? Find(hwnd, parent) : nullptr;
    return p ? p->children : Tree(hwnd).roots;
}

bool Expanded(HWND hwnd, HTREEITEM h)
{
    Item* item = Find(hwnd, h);
    return item && (item->state & TVIS_EXPANDED);
}

// True for real children as well as claimed ones, so a button can appear on an item that is filled
// only when TVN_ITEMEXPANDINGW arrives.
bool HasChildren(const Item& item) { return !item.children.empty() || item.cChildren > 0; }

// The rows on show, top to bottom.
void Flatten(HWND hwnd, const std::vector<HTREEITEM>& level, std::vector<HTREEITEM>& out)
{
    // Pre-order walk: a collapsed item is listed but its descendants are skipped. With roots A
    // (expanded, holding A1 and A2) and B the result is A, A1, A2, B, and the position in that
    // list is the row number used for scrolling, painting and hit testing.
    for (HTREEITEM h : level) {
        out.push_back(h);
        if (Expanded(hwnd, h))
            Flatten(hwnd, Find(hwnd, h)->children, out);
    }
}

// Builds the list anew on each call, walking all shown items. The result is a copy, so it does not
// follow changes made by later notifications.
std::vector<HTREEITEM> Rows(HWND hwnd)
{
    std::vector<HTREEITEM> rows;
    Flatten(hwnd, Tree(hwnd).roots, rows);
    return rows;
}

int Depth(HWND hwnd, HTREEITEM h)
{
    int depth = 0;
    // Counts ancestors: 0 for a root, 1 for its child. An unknown handle also gives 0.
    for (Item* item = Find(hwnd, h); item && item->parent; item = Find(hwnd, item->parent))
        ++depth;
    return depth;
}

// A height set by message wins; otherwise the tallest need decides. With a line height of 15 and
// 16-pixel images it is max(16, 18, 17) = 18. The result is always positive, so VisibleCount and
// HitTest can divide by it.
int ItemHeight(HWND hwnd)
{
    auto& t = Tree(hwnd);
    if (t.itemHeight > 0)
        return t.itemHeight;
    int cy = 0, cx = 0;
    if (t.images)
        ImageList_GetIconSize(t.images, &cx, &cy);
    return std::max({16, LineHeight(hwnd) + 3, cy + 1});
}

// Counts whole rows only: a client 100 pixels high with rows of 18 gives 5. It can be 0 in a very
// low window, so callers that page or scroll raise it to at least 1.
int VisibleCount(HWND hwnd)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    return std::max(0, static_cast<int>(client.bottom) / ItemHeight(hwnd));
}

// Call after a change to the rows, their height or the client size. It brings top back into range,
// sets the scroll bar to match and repaints.
void UpdateScroll(HWND hwnd)
{
    auto& t = Tree(hwnd);
    // SetScrollInfo can show or hide the bar, which resizes the client area and sends WM_SIZE,
    // whose handler calls this function again. The flag ends that recursion.
    if (t.scrolling)
        return;
    t.scrolling = true;
    int rows = static_cast<int>(Rows(hwnd).size());
    int page = VisibleCount(hwnd);
    // The last page stays full: 50 rows with a page of 10 allow top up to 40, while 3 rows with
    // the same page force it to 0.
    Tree(hwnd).top = std::clamp(Tree(hwnd).top, 0, std::max(0, rows - std::max(1, page)));
    // The range ends at rows - 1 because Windows limits the position to max - page + 1. For 50
    // rows and a page of 10 that is 49 - 10 + 1 = 40, the same limit as the clamp above.
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, rows - 1), static_cast<UINT>(std::max(0, page)), Tree(hwnd).top, 0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    Tree(hwnd).scrolling = false;
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Geometry of a row: x of the item's cell (button column), image, label.
struct RowGeometry {
    RECT row{};
    // Negative for root items without TVS_LINESATROOT, which Paint takes to mean that there is no
    // button column.
    int cell = 0;    // left of the button column of the item
    int image = 0;   // left of the image
    RECT label{};
};

// rowIndex counts from the start of Rows, not from the top of the window, so rows scrolled off
// above get a negative y. The caller must pass the index that belongs to h.
RowGeometry Geometry(HWND hwnd, HTREEITEM h, int rowIndex)
{
    auto& t = Tree(hwnd);
    RowGeometry g;
    RECT client{};
    GetClientRect(hwnd, &client);
    int height = ItemHeight(hwnd);
    int y = (rowIndex - t.top) * height;
    g.row = {0, y, client.right, y + height};
    // TVS_LINESATROOT shifts everything one column right to make room for root buttons. With an
    // indent of 19, a child of a root then has level 2, cell 19 and image 38; without the style a
    // root has level 0, cell -19 and image 0.
    int level = Depth(hwnd, h) + ((StyleOf(hwnd) & TVS_LINESATROOT) ? 1 : 0);
    g.cell = (level - 1) * t.indent;
    g.image = level * t.indent;
    int imageWidth = 0, cy = 0;
    if (t.images)
        ImageList_GetIconSize(t.images, &imageWidth, &cy);
    // The 3 pixels separate image and label and are left out when there is no image list, so the
    // label then starts right at g.image.
    int left = g.image + (imageWidth ? imageWidth + 3 : 0);
    Item* item = Find(hwnd, h);
    // The 6 extra pixels are 3 on each side of the text; Paint moves the text in by the same 3.
    int width = item ? Measure(hwnd, item->text).cx + 6 : 0;
    g.label = {left, y, left + width, y + height};
    return g;
}

// Gives -1 for an unknown item and also for one hidden under a collapsed ancestor.
int RowIndex(HWND hwnd, HTREEITEM h)
{
    auto rows = Rows(hwnd);
    auto it = std::find(rows.begin(), rows.end(), h);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

void FillItem(HWND hwnd, HTREEITEM h, TVITEMW& tv)
{
    // Zeroing first means that a null or unknown handle leaves an empty structure with a null
    // hItem, which is how "no item" is reported to the parent.
    tv = TVITEMW{};
    Item* item = Find(hwnd, h);
    if (!item)
        return;
    tv.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = h;
    tv.lParam = item->lParam;
    tv.state = item->state | (h == Tree(hwnd).caret ? TVIS_SELECTED : 0);
    tv.stateMask = 0xFFFF;
    tv.iImage = item->image;
    tv.iSelectedImage = item->selectedImage;
}

// Copies both items before sending, so the parent sees them as they were at that moment. Select
// and Expand treat a nonzero result of the "changing" and "expanding" codes as a refusal; for the
// other codes the result is ignored.
LRESULT NotifyTree(HWND hwnd, UINT code, UINT action, HTREEITEM oldItem, HTREEITEM newItem)
{
    NMTREEVIEWW nm{};
    nm.action = action;
    FillItem(hwnd, oldItem, nm.itemOld);
    FillItem(hwnd, newItem, nm.itemNew);
    GetCursorPos(&nm.ptDrag);
    ScreenToClient(hwnd, &nm.ptDrag);
    return Notify(hwnd, nm.hdr, code);
}

// Declared early because the calls form a ring: Select calls EnsureVisible, which calls Expand,
// which may call Select.
void EnsureVisible(HWND hwnd, HTREEITEM h);

// The caret moves only when the parent lets it.
bool Select(HWND hwnd, HTREEITEM h, UINT action)
{
    auto& t = Tree(hwnd);
    // A null h is allowed and clears the selection.
    if (h && !Find(hwnd, h))
        return false;
    HTREEITEM old = t.caret;
    // Selecting the current caret again succeeds without any notification.
    if (old == h)
        return true;
    if (NotifyTree(hwnd, TVN_SELCHANGINGW, action, old, h))
        return false;
    // The handler may have deleted h while it was being asked.
    if (h && !Find(hwnd, h))
        return false;
    // The caret is set before EnsureVisible, so any expanding notifications sent from there
    // already show the new selection, ahead of TVN_SELCHANGEDW.
    Tree(hwnd).caret = h;
    if (h)
        EnsureVisible(hwnd, h);
    InvalidateRect(hwnd, nullptr, TRUE);
    // The old item may have been deleted by a handler in the meantime and is then reported as
    // empty.
    NotifyTree(hwnd, TVN_SELCHANGEDW, action, Find(hwnd, old) ? old : nullptr, h);
    return true;
}

bool Expand(HWND hwnd, HTREEITEM h, UINT code)
{
    Item* item = Find(hwnd, h);
    if (!item || !HasChildren(*item))
        return false;
    bool open = (item->state & TVIS_EXPANDED) != 0;
    bool want = code == TVE_TOGGLE ? !open : code == TVE_EXPAND;
    if ((code & 3) != TVE_TOGGLE && (code & 3) != TVE_EXPAND && (code & 3) != TVE_COLLAPSE)
        return false;
    // Already in the wanted state counts as success, and the parent hears nothing.
    if (want == open)
        return true;
    UINT action = want ? TVE_EXPAND : TVE_COLLAPSE;
    if (NotifyTree(hwnd, TVN_ITEMEXPANDINGW, action, nullptr, h))
        return false;
    // Parents often insert children while handling this notification and may also delete the item,
    // so the pointer is fetched again.
    item = Find(hwnd, h);
    if (!item)
        return false;
    if (want)
        item->state |= TVIS_EXPANDED;
    else
        item->state &= ~static_cast<UINT>(TVIS_EXPANDED);
    NotifyTree(hwnd, TVN_ITEMEXPANDEDW, action, nullptr, h);
    // A caret hidden in what collapsed moves up to the collapsed item.
    for (Item* up = Find(hwnd, Tree(hwnd).caret); !want && up && up->parent; up = Find(hwnd, up->parent))
        if (up->parent == h) {
            // This asks the parent like any other selection, so a refusal leaves the caret on the
            // hidden item. Leave the loop right after, since the handlers may have erased the item
            // that up points to.
            Select(hwnd, h, TVC_UNKNOWN);
            break;
        }
    UpdateScroll(hwnd);
    return true;
}

void EnsureVisible(HWND hwnd, HTREEITEM h)
{
    // Opens the collapsed ancestors from the nearest one outwards. The parent can refuse any of
    // them; the row then stays hidden, RowIndex gives -1 and nothing is scrolled.
    for (Item* item = Find(hwnd, h); item && item->parent; item = Find(hwnd, item->parent))
        if (!Expanded(hwnd, item->parent))
            Expand(hwnd, item->parent, TVE_EXPAND);
    int row = RowIndex(hwnd, h);
    if (row < 0)
        return;
    auto& t = Tree(hwnd);
    int page = std::max(1, VisibleCount(hwnd));
    // Scrolls by the least amount. With top 10 and a page of 5, rows 10 to 14 show: row 8 sets top
    // to 8, and row 17 sets it to 17 - 5 + 1 = 13.
    if (row < t.top)
        t.top = row;
    else if (row >= t.top + page)
        t.top = row - page + 1;
    UpdateScroll(hwnd);
}

// Removes the item and its whole subtree, children first. It doesn't touch the scroll bar, so that
// a caller removing many items can call UpdateScroll once at the end.
void Delete(HWND hwnd, HTREEITEM h)
{
    Item* item = Find(hwnd, h);
    if (!item)
        return;
    // A copy, because each nested Delete erases its handle from the item's own list.
    auto children = item->children;
    for (HTREEITEM child : children)
        Delete(hwnd, child);
    // Sent while the item still exists, so the parent receives its lParam and can free what
    // belongs to it. The item is looked up again afterwards because the handler may have removed
    // it.
    NotifyTree(hwnd, TVN_DELETEITEMW, 0, h, nullptr);
    item = Find(hwnd, h);
    if (!item)
        return;
    auto& siblings = SiblingsOf(hwnd, item->parent);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
    auto& t = Tree(hwnd);
    // The caret is dropped silently: no TVN_SELCHANGINGW or TVN_SELCHANGEDW is sent for a deleted
    // selection.
    if (t.caret == h)
        t.caret = nullptr;
    if (t.dropHighlight == h)
        t.dropHighlight = nullptr;
    t.items.erase(h);
}

// Changes only the fields named in the mask; the rest keep their values. Insert uses it on a fresh
// item and TVM_SETITEMW on an existing one.
void Apply(HWND hwnd, Item& item, const TVITEMW& tv)
{
    // LPSTR_TEXTCALLBACKW is a marker and not a readable address, so it must be tested before the
    // copy. It is stored as empty text, as is a null pointer.
    if (tv.mask & TVIF_TEXT)
        item.text = tv.pszText && tv.pszText != LPSTR_TEXTCALLBACKW ? tv.pszText : L"";
    if (tv.mask & TVIF_IMAGE)
        item.image = tv.iImage;
    if (tv.mask & TVIF_SELECTEDIMAGE)
        item.selectedImage = tv.iSelectedImage;
    if (tv.mask & TVIF_PARAM)
        item.lParam = tv.lParam;
    if (tv.mask & TVIF_CHILDREN)
        item.cChildren = tv.cChildren;
    // Only bits in stateMask change: an expanded item given TVIS_BOLD with mask TVIS_BOLD ends up
    // with both. TVIS_SELECTED is filtered out because the caret alone decides the selection.
    if (tv.mask & TVIF_STATE)
        item.state = (item.state & ~tv.stateMask) | (tv.state & tv.stateMask & ~static_cast<UINT>(TVIS_SELECTED));
    (void)hwnd;
}

HTREEITEM Insert(HWND hwnd, const TVINSERTSTRUCTW* is)
{
    if (!is)
        return nullptr;
    // Null and TVI_ROOT both mean the root level, which is stored as a null parent.
    HTREEITEM parent = is->hParent == TVI_ROOT ? nullptr : is->hParent;
    if (parent && !Find(hwnd, parent))
        return nullptr;
    HTREEITEM h = NewHandle();
    Item item;
    item.parent = parent;
    Apply(hwnd, item, is->item);
    auto& t = Tree(hwnd);
    // The map takes a copy; the local item stays usable for the text comparison below.
    t.items.emplace(h, item);
    auto& siblings = SiblingsOf(hwnd, parent);
    auto at = siblings.end();
    if (is->hInsertAfter == TVI_FIRST)
        at = siblings.begin();
    else if (is->hInsertAfter == TVI_SORT) {
        // Goes before the first sibling with greater text, so equal texts keep insertion order: a
        // second "b" among a, b, c lands between b and c. The comparison is by character code,
        // hence case-sensitive, and the place is right only if the siblings are already sorted.
        at = std::find_if(siblings.begin(), siblings.end(), [&](HTREEITEM s) { return Find(hwnd, s)->text > item.text; });
    } else if (is->hInsertAfter != TVI_LAST) {
        // If the given handle is not among these siblings, at still points to the end and the item
        // is appended.
        auto after = std::find(siblings.begin(), siblings.end(), is->hInsertAfter);
        if (after != siblings.end())
            at = after + 1;
    }
    siblings.insert(at, h);
    UpdateScroll(hwnd);
    return h;
}

// Answers TVM_GETNEXTITEM and also serves OnKey and Paint. Null means there is no such item; the
// root, caret and drop-highlight queries ignore h.
HTREEITEM Next(HWND hwnd, UINT flag, HTREEITEM h)
{
    auto& t = Tree(hwnd);
    Item* item = Find(hwnd, h);
    switch (flag) {
    case TVGN_ROOT:
        return t.roots.empty() ? nullptr : t.roots.front();
    case TVGN_CARET:
        return t.caret;
    case TVGN_DROPHILITE:
        return t.dropHighlight;
    case TVGN_CHILD:
        if (!h || h == TVI_ROOT)
            return t.roots.empty() ? nullptr : t.roots.front();
        return item && !item->children.empty() ? item->children.front() : nullptr;
    case TVGN_PARENT:
        return item ? item->parent : nullptr;
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        if (!item)
            return nullptr;
        auto& siblings = SiblingsOf(hwnd, item->parent);
        // Relies on every item being in its parent's list, which Insert and Delete maintain
        // together with the map.
        auto it = std::find(siblings.begin(), siblings.end(), h);
        if (flag == TVGN_NEXT)
            return it + 1 < siblings.end() ? *(it + 1) : nullptr;
        return it != siblings.begin() ? *(it - 1) : nullptr;
    }
    case TVGN_FIRSTVISIBLE:
    case TVGN_LASTVISIBLE:
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        auto rows = Rows(hwnd);
        if (rows.empty())
            return nullptr;
        // During a deletion the rows shrink before UpdateScroll corrects top, so a query from a
        // handler could otherwise index past the end.
        if (flag == TVGN_FIRSTVISIBLE)
            return rows[static_cast<std::size_t>(std::min(t.top, static_cast<int>(rows.size()) - 1))];
        // This is the last row of the expanded tree, even if it lies below the window's lower
        // edge.
        if (flag == TVGN_LASTVISIBLE)
            return rows.back();
        // An item hidden by a collapsed ancestor has no row, hence no visible neighbours.
        auto it = std::find(rows.begin(), rows.end(), h);
        if (it == rows.end())
            return nullptr;
        if (flag == TVGN_NEXTVISIBLE)
            return it + 1 < rows.end() ? *(it + 1) : nullptr;
        return it != rows.begin() ? *(it - 1) : nullptr;
    }
    default:
        return nullptr;
    }
}

HTREEITEM HitTest(HWND hwnd, TVHITTESTINFO& hit)
{
    hit.hItem = nullptr;
    RECT client{};
    GetClientRect(hwnd, &client);
    hit.flags = 0;
    if (hit.pt.y < 0)
        hit.flags |= TVHT_ABOVE;
    if (hit.pt.y >= client.bottom)
        hit.flags |= TVHT_BELOW;
    if (hit.pt.x < 0)
        hit.flags |= TVHT_TOLEFT;
    if (hit.pt.x >= client.right)
        hit.flags |= TVHT_TORIGHT;
    // Outside the client area the flags can combine, such as TVHT_ABOVE with TVHT_TOLEFT for (-1,
    // -1), and no item is reported.
    if (hit.flags)
        return nullptr;
    auto rows = Rows(hwnd);
    // With top 5 and a row height of 18, y = 40 hits row 5 + 2 = 7.
    int row = Tree(hwnd).top + hit.pt.y / ItemHeight(hwnd);
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        hit.flags = TVHT_NOWHERE;
        return nullptr;
    }
    HTREEITEM h = rows[static_cast<std::size_t>(row)];
    RowGeometry g = Geometry(hwnd, h, row);
    hit.hItem = h;
    // Tested from right to left, each branch relying on the ones before it having failed, so the
    // order matters. Without images the label starts at g.image and the icon zone is empty. The
    // button column counts as a button only with TVS_HASBUTTONS and an item that has children;
    // otherwise it is indent.
    if (hit.pt.x >= g.label.right)
        hit.flags = TVHT_ONITEMRIGHT;
    else if (hit.pt.x >= g.label.left)
        hit.flags = TVHT_ONITEMLABEL;
    else if (hit.pt.x >= g.image)
        hit.flags = TVHT_ONITEMICON;
    else if (hit.pt.x >= g.cell && (StyleOf(hwnd) & TVS_HASBUTTONS) && HasChildren(*Find(hwnd, h)))
        hit.flags = TVHT_ONITEMBUTTON;
    else
        hit.flags = TVHT_ONITEMINDENT;
    return h;
}

void Paint(HWND hwnd)
{
    ControlPaint p(hwnd, WM_CTLCOLOREDIT);
    // The whole background is painted here because WM_ERASEBKGND does nothing.
    FillRect(p.hdc, &p.client, GetSysColorBrush(COLOR_WINDOW));
    auto& t = Tree(hwnd);
    DWORD style = StyleOf(hwnd);
    auto rows = Rows(hwnd);
    int height = ItemHeight(hwnd);
    bool focused = GetFocus() == hwnd;
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    HBRUSH lines = GetSysColorBrush(COLOR_GRAYTEXT);
    // Also draws a row cut off by the lower edge, which VisibleCount does not count.
    for (int i = t.top; i < static_cast<int>(rows.size()) && (i - t.top) * height < p.client.bottom; ++i) {
        HTREEITEM h = rows[static_cast<std::size_t>(i)];
        Item& item = *Find(hwnd, h);
        RowGeometry g = Geometry(hwnd, h, i);
        int mid = (g.row.top + g.row.bottom) / 2;
        bool hasCell = g.cell >= 0;
        if ((style & TVS_HASLINES) && hasCell) {
            int x = g.cell + t.indent / 2;
            bool more = Next(hwnd, TVGN_NEXT, h) != nullptr;
            bool first = !item.parent && t.roots.front() == h;
            // The vertical line starts at mid only for the very first root, which has nothing
            // above it, and stops at mid for a last sibling, forming a corner.
            RECT v{x, first ? mid : g.row.top, x + 1, more ? g.row.bottom : mid + 1};
            FillRect(p.hdc, &v, lines);
            RECT hz{x, mid, g.image - 1, mid + 1};
            FillRect(p.hdc, &hz, lines);
            // The lines of the ancestors that have more below.
            int level = static_cast<int>(g.cell / t.indent);
            // Steps one column left for each ancestor. With an indent of 19 and cell 38 the item
            // is in column 2, its parent's line is at x = 19 + 9 = 28 and its grandparent's at 9.
            // Without TVS_LINESATROOT the roots come out at level -1 and are skipped.
            for (Item* up = &item; up->parent; up = Find(hwnd, up->parent)) {
                --level;
                HTREEITEM parent = up->parent;
                if (level >= 0 && Next(hwnd, TVGN_NEXT, parent)) {
                    RECT a{level * t.indent + t.indent / 2, g.row.top, level * t.indent + t.indent / 2 + 1, g.row.bottom};
                    FillRect(p.hdc, &a, lines);
                }
            }
        }
        if ((style & TVS_HASBUTTONS) && hasCell && HasChildren(item)) {
            int x = g.cell + t.indent / 2;
            // A 9 by 9 box centred on the crossing of the lines. It is filled after they are
            // drawn, to cover them.
            RECT box{x - 4, mid - 4, x + 5, mid + 5};
            FillRect(p.hdc, &box, GetSysColorBrush(COLOR_WINDOW));
            FrameRect(p.hdc, &box, lines);
            RECT minus{x - 2, mid, x + 3, mid + 1};
            FillRect(p.hdc, &minus, GetSysColorBrush(COLOR_WINDOWTEXT));
            // A collapsed item gets the vertical stroke too, turning the minus into a plus.
            if (!(item.state & TVIS_EXPANDED)) {
                RECT plus{x, mid - 2, x + 1, mid + 3};
                FillRect(p.hdc, &plus, GetSysColorBrush(COLOR_WINDOWTEXT));
            }
        }
        bool selected = h == t.caret || h == t.dropHighlight;
        if (t.images) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(t.images, &cx, &cy);
            ImageList_Draw(t.images, selected ? item.selectedImage : item.image, p.hdc, g.image, g.row.top + (height - cy) / 2, ILD_TRANSPARENT);
        }
        COLORREF text = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
        // Without focus the caret is highlighted only with TVS_SHOWSELALWAYS, and then in the
        // weaker button colour. A drop target always gets the full highlight.
        if (selected && (focused || (style & TVS_SHOWSELALWAYS) || h == t.dropHighlight)) {
            bool strong = focused || h == t.dropHighlight;
            FillRect(p.hdc, &g.label, GetSysColorBrush(strong ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
            if (strong)
                text = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        SetTextColor(p.hdc, text);
        RECT label = g.label;
        label.left += 3;
        DrawTextW(p.hdc, item.text.c_str(), -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (selected && focused && h == t.caret)
            DrawFocusRect(p.hdc, &g.label);
    }
}

LRESULT OnKey(HWND hwnd, WPARAM key)
{
    NMTVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(key);
    // Sent before any state is read, because the handler may change the tree or the selection.
    Notify(hwnd, kd.hdr, TVN_KEYDOWN);
    auto& t = Tree(hwnd);
    HTREEITEM caret = t.caret;
    auto rows = Rows(hwnd);
    if (rows.empty())
        return 0;
    HTREEITEM target = nullptr;
    // One row less than fits, so a row of the old page remains in view as a landmark.
    int page = std::max(1, VisibleCount(hwnd) - 1);
    // Stays -1 without a caret. Page down with page 9 then goes to row 8 if there are that many,
    // and page up to row 0.
    int row = caret ? RowIndex(hwnd, caret) : -1;
    switch (key) {
    case VK_DOWN: target = caret ? Next(hwnd, TVGN_NEXTVISIBLE, caret) : rows.front(); break;
    case VK_UP: target = caret ? Next(hwnd, TVGN_PREVIOUSVISIBLE, caret) : rows.front(); break;
    case VK_HOME: target = rows.front(); break;
    case VK_END: target = rows.back(); break;
    case VK_NEXT: target = rows[static_cast<std::size_t>(std::min(static_cast<int>(rows.size()) - 1, row + page))]; break;
    case VK_PRIOR: target = rows[static_cast<std::size_t>(std::max(0, row - page))]; break;
    case VK_LEFT:
        // The first press closes an open item; the next one moves to its parent. VK_RIGHT mirrors
        // this by opening the item first and then going to its first child.
        if (caret && Expanded(hwnd, caret))
            Expand(hwnd, caret, TVE_COLLAPSE);
        else if (caret)
            target = Next(hwnd, TVGN_PARENT, caret);
        break;
    case VK_RIGHT:
        if (caret && !Expanded(hwnd, caret))
            Expand(hwnd, caret, TVE_EXPAND);
        else if (caret)
            target = Next(hwnd, TVGN_CHILD, caret);
        break;
    case VK_RETURN:
        Notify(hwnd, NM_RETURN);
        return 0;
    default:
        return 0;
    }
    // Null at the first or last row, on a root or after an expand or collapse; the caret then
    // stays put.
    if (target)
        Select(hwnd, target, TVC_BYKEYBOARD);
    return 0;
}

// Accepts any number, negative or past the end, because UpdateScroll clamps it. Callers needn't
// check their arithmetic.
void Scroll(HWND hwnd, int to)
{
    Tree(hwnd).top = to;
    UpdateScroll(hwnd);
}

LRESULT CALLBACK TreeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case TVM_INSERTITEMW:
        return reinterpret_cast<LRESULT>(Insert(hwnd, reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM: {
        auto h = reinterpret_cast<HTREEITEM>(lParam);
        if (!h || h == TVI_ROOT) {
            // A copy, since Delete removes each root from the live list.
            auto roots = Tree(hwnd).roots;
            for (HTREEITEM r : roots)
                Delete(hwnd, r);
            Tree(hwnd).top = 0;
        } else if (!Find(hwnd, h))
            return FALSE;
        else
            Delete(hwnd, h);
        UpdateScroll(hwnd);
        return TRUE;
    }
    case TVM_EXPAND:
        return Expand(hwnd, reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam)) ? TRUE : FALSE;
    case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return FALSE;
        // The caller passes the item handle in the first bytes of the rectangle that also receives
        // the answer, so it must be read before the result is written.
        HTREEITEM h = *reinterpret_cast<HTREEITEM*>(r);
        int row = RowIndex(hwnd, h);
        if (row < 0)
            return FALSE;
        RowGeometry g = Geometry(hwnd, h, row);
        *r = wParam ? g.label : g.row;
        return TRUE;
    }
    case TVM_GETCOUNT:
        return static_cast<LRESULT>(Tree(hwnd).items.size());
    case TVM_GETINDENT:
        return Tree(hwnd).indent;
    case TVM_SETINDENT:
        Tree(hwnd).indent = std::max(static_cast<int>(wParam), 16);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? Tree(hwnd).stateImages : Tree(hwnd).images);
    case TVM_SETIMAGELIST: {
        auto& slot = wParam == TVSIL_STATE ? Tree(hwnd).stateImages : Tree(hwnd).images;
        // The previous list goes back to the sender and is not destroyed here, so its lifetime
        // stays the sender's business.
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        UpdateScroll(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM:
        return reinterpret_cast<LRESULT>(Next(hwnd, static_cast<UINT>(wParam), reinterpret_cast<HTREEITEM>(lParam)));
    case TVM_SELECTITEM: {
        auto h = reinterpret_cast<HTREEITEM>(lParam);
        // Only the low byte picks the action; flags in the higher bits are ignored.
        switch (wParam & 0xFF) {
        case TVGN_CARET:
            return Select(hwnd, h, TVC_UNKNOWN) ? TRUE : FALSE;
        case TVGN_DROPHILITE:
            // An unknown or null handle removes the highlight and still reports success.
            Tree(hwnd).dropHighlight = Find(hwnd, h) ? h : nullptr;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TVGN_FIRSTVISIBLE: {
            int row = RowIndex(hwnd, h);
            if (row < 0)
                return FALSE;
            Scroll(hwnd, row);
            return TRUE;
        }
        default:
            return FALSE;
        }
    }
    case TVM_GETITEMW:
    case TVM_SETITEMW: {
        auto* tv = reinterpret_cast<TVITEMW*>(lParam);
        Item* item = tv ? Find(hwnd, tv->hItem) : nullptr;
        if (!item)
            return FALSE;
        if (msg == TVM_SETITEMW) {
            Apply(hwnd, *item, *tv);
            UpdateScroll(hwnd);
            return TRUE;
        }
        if ((tv->mask & TVIF_TEXT) && tv->cchTextMax > 0)
            CopyText(item->text, tv->pszText, static_cast<std::size_t>(tv->cchTextMax));
        if (tv->mask & TVIF_IMAGE)
            tv->iImage = item->image;
        if (tv->mask & TVIF_SELECTEDIMAGE)
            tv->iSelectedImage = item->selectedImage;
        if (tv->mask & TVIF_PARAM)
            tv->lParam = item->lParam;
        // Answers only whether there are children, as 1 or 0, not how many.
        if (tv->mask & TVIF_CHILDREN)
            tv->cChildren = HasChildren(*item) ? 1 : 0;
        if (tv->mask & TVIF_STATE)
            tv->state = (item->state | (tv->hItem == Tree(hwnd).caret ? TVIS_SELECTED : 0)) & tv->stateMask;
        return TRUE;
    }
    case TVM_GETITEMSTATE: {
        auto h = reinterpret_cast<HTREEITEM>(wParam);
        Item* item = Find(hwnd, h);
        return item ? ((item->state | (h == Tree(hwnd).caret ? TVIS_SELECTED : 0)) & static_cast<UINT>(lParam)) : 0;
    }
    case TVM_HITTEST: {
        auto* hit = reinterpret_cast<TVHITTESTINFO*>(lParam);
        return hit ? reinterpret_cast<LRESULT>(HitTest(hwnd, *hit)) : 0;
    }
    case TVM_ENSUREVISIBLE: {
        auto h = reinterpret_cast<HTREEITEM>(lParam);
        if (!Find(hwnd, h))
            return FALSE;
        EnsureVisible(hwnd, h);
        return TRUE;
    }
    case TVM_GETVISIBLECOUNT:
        return VisibleCount(hwnd);
    case TVM_SETITEMHEIGHT: {
        int old = ItemHeight(hwnd);
        // Read as a signed 16-bit value, so -1 (or 0) returns to the automatic height.
        Tree(hwnd).itemHeight = static_cast<int>(static_cast<short>(wParam)) > 0 ? static_cast<int>(wParam) : 0;
        UpdateScroll(hwnd);
        return old;
    }
    case TVM_GETITEMHEIGHT:
        return ItemHeight(hwnd);
    case WM_GETDLGCODE:
        // Keeps a dialog from using the arrow keys to move the focus, so that they reach OnKey.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        UpdateScroll(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(hwnd);
        TVHITTESTINFO hit{{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0, nullptr};
        HTREEITEM h = HitTest(hwnd, hit);
        // A button hit only toggles the item and leaves the selection alone, unless collapsing
        // hides the caret.
        if (h && (hit.flags & TVHT_ONITEMBUTTON))
            Expand(hwnd, h, TVE_TOGGLE);
        else if (h && (hit.flags & (TVHT_ONITEM | ((StyleOf(hwnd) & TVS_FULLROWSELECT) ? TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT : 0)))) {
            Select(hwnd, h, TVC_BYMOUSE);
            // A nonzero reply to NM_DBLCLK means that the parent handled the double click, and the
            // item is not toggled.
            if (msg == WM_LBUTTONDBLCLK && !Notify(hwnd, NM_DBLCLK))
                Expand(hwnd, h, TVE_TOGGLE);
        }
        return 0;
    }
    case WM_LBUTTONUP:
        Notify(hwnd, NM_CLICK);
        return 0;
    case WM_RBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case WM_RBUTTONUP:
        // A nonzero reply suppresses the context menu. Otherwise the point is converted, because
        // WM_CONTEXTMENU carries screen coordinates.
        if (!Notify(hwnd, NM_RCLICK)) {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(hwnd, &p);
            SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
        }
        return 0;
    case WM_KEYDOWN:
        return OnKey(hwnd, wParam);
    case WM_MOUSEWHEEL: {
        // Three rows per notch, with the sign turned: a delta of 120 (wheel forward) gives -3 and
        // moves towards the top.
        int steps = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
        Scroll(hwnd, Tree(hwnd).top + steps);
        return 0;
    }
    case WM_VSCROLL: {
        int top = Tree(hwnd).top, page = std::max(1, VisibleCount(hwnd) - 1);
        switch (LOWORD(wParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: top = static_cast<short>(HIWORD(wParam)); break;
        case SB_TOP: top = 0; break;
        // One past the last row on purpose; the clamp in UpdateScroll turns it into the start of
        // the last full page.
        case SB_BOTTOM: top = static_cast<int>(Rows(hwnd).size()); break;
        default: break;
        }
        Scroll(hwnd, top);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    case WM_DESTROY: {
        // Deleting item by item sends TVN_DELETEITEMW for each one, giving the parent its chance
        // to free the data behind lParam. The list is copied because Delete shrinks it.
        auto roots = Tree(hwnd).roots;
        for (HTREEITEM r : roots)
            Delete(hwnd, r);
        return 0;
    }
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

void RegisterTreeView() { RegisterControlClass(WC_TREEVIEWW, &TreeProc); }

} // namespace platform::ui::controls
