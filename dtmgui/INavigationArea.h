// The navigation tree on the left of the control, as the host, the
// controller, the layout parser and the edit models use it. Each entry
// stands for one page and carries its view id; selecting an entry asks the
// controller for that page.
#pragma once

#include "TreeItemInfo.h"

#include "platform/com/bstr.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/winuser.h"

class IUIController;
class CNavigationContextMenu;

class INavigationArea {
public:
    virtual ~INavigationArea() = default;
    // Every root entry and everything below it expanded, the selection in view.
    virtual void ExpandAll() = 0;
    virtual void CollapseAll() = 0;
    // 0 no icons, 1 states set by the DTM's update documents, 2 states
    // computed from the pages.
    virtual void SetIconMode(int mode) = 0;
    // Icon mode 2: recomputes the tree holding the page's first entry (every
    // tree when the page has no entry).
    virtual void RefreshViewState(LONG viewId) = 0;
    virtual void DeleteAll() = 0;
    // False (nothing changes) when the item still has children.
    virtual bool DeleteItem(HTREEITEM item) = 0;
    virtual TreeItemInfo* InsertItem(LONG viewId, const _bstr_t& label, HTREEITEM parent, HTREEITEM insertAfter) = 0;
    // Removes everything below the item; answers 0.
    virtual LONG DeleteChildren(HTREEITEM item) = 0;
    // First entry in item-handle order with the tag; null without one.
    virtual TreeItemInfo* FindEntryByTag(const _bstr_t& tag) = 0;
    // First entry in item-handle order with the view id; null without one.
    virtual HTREEITEM FindEntry(LONG viewId) = 0;
    virtual TreeItemInfo* GetItemInfo(HTREEITEM item) = 0;
    // Selects the page's first entry (which requests the page); false
    // without one.
    virtual bool SelectView(LONG viewId) = 0;
    virtual ULONG GetHighestRootState() = 0;
    // Icon mode 1: the states of the ApplicationView nodes of the document.
    virtual void Update(const _bstr_t& document) = 0;
    virtual void ResetIcons() = 0;
    virtual void AddIcon(ULONG stateKey, int iconId) = 0;
    // Takes ownership; the menu held before is deleted.
    virtual void SetContextMenu(CNavigationContextMenu* menu) = 0;
    virtual void Enable(bool enable) = 0;

    // What the host needs to set the area up.
    virtual void SetController(IUIController* controller) = 0;
    // The tree window, created as a child of the splitter; null when it
    // could not be made.
    virtual HWND Create(HWND parent, DWORD style, DWORD exStyle) = 0;
    virtual HWND GetWindow() const = 0;
    // Selects the first entry at the top level (which requests its page).
    virtual void SelectFirstRootItem() = 0;
};
