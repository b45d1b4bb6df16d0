// The navigation tree of the control: a tree-view window of its own class
// whose entries stand for the DTM's pages. Selecting an entry asks the
// controller for its page (after the edit model's consent when the
// controller asks for it); entries can show one of six state icons, set by
// the DTM's update documents (icon mode 1) or computed from the pages
// (icon mode 2).
#pragma once

#include "IInternalUpdateUI.h"
#include "INavigationArea.h"
#include "IconMapping.h"
#include "NavigationContextMenu.h"
#include "UIErrorReporter.h"

#include "platform/ui/atlui.h"
#include "platform/ui/commctrl.h"

#include <map>
#include <memory>

class CNavigationArea : public CWindowImpl<CNavigationArea, CWindow, CControlWinTraits>,
                        public IInternalUpdateUI,
                        public INavigationArea {
public:
    DECLARE_WND_SUPERCLASS(L"ZelNavigationTreeView", WC_TREEVIEWW)

    // The icon of each state key, in the order they enter the image list.
    struct StateIcon {
        ULONG key;
        int iconId;
    };
    static constexpr StateIcon kStateIcons[] = {{0, 34}, {5, 29}, {1, 16}, {3, 31}, {4, 30}, {2, 6}};

    CNavigationArea() = default;
    ~CNavigationArea() override;
    CNavigationArea(const CNavigationArea&) = delete;
    CNavigationArea& operator=(const CNavigationArea&) = delete;

    BEGIN_GUARDED_MSG_MAP(CNavigationArea)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_HELP, OnHelp)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
        MESSAGE_HANDLER(WM_COMMAND, OnCommand)
        MESSAGE_HANDLER(WM_USER, OnUserMessage)
        REFLECTED_NOTIFY_CODE_HANDLER(TVN_SELCHANGINGW, OnSelectionChanging)
        REFLECTED_NOTIFY_CODE_HANDLER(NM_RCLICK, OnRightClick)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    // INavigationArea
    void ExpandAll() override;
    void CollapseAll() override;
    void SetIconMode(int mode) override;
    void RefreshViewState(LONG viewId) override;
    void DeleteAll() override;
    bool DeleteItem(HTREEITEM item) override;
    TreeItemInfo* InsertItem(LONG viewId, const _bstr_t& label, HTREEITEM parent, HTREEITEM insertAfter) override;
    LONG DeleteChildren(HTREEITEM item) override;
    TreeItemInfo* FindEntryByTag(const _bstr_t& tag) override;
    HTREEITEM FindEntry(LONG viewId) override;
    TreeItemInfo* GetItemInfo(HTREEITEM item) override;
    bool SelectView(LONG viewId) override;
    ULONG GetHighestRootState() override;
    void Update(const _bstr_t& document) override;
    void ResetIcons() override;
    void AddIcon(ULONG stateKey, int iconId) override;
    void SetContextMenu(CNavigationContextMenu* menu) override;
    void Enable(bool enable) override;
    void SetController(IUIController* controller) override { m_controller = controller; }
    HWND Create(HWND parent, DWORD style, DWORD exStyle) override;
    HWND GetWindow() const override { return m_hWnd; }
    void SelectFirstRootItem() override;

    // The layout parser's way in: the entry last among its siblings when
    // insertAfter is TVI_LAST.
    TreeItemInfo* AddEntry(LONG viewId, const _bstr_t& label, HTREEITEM parent, HTREEITEM insertAfter)
    {
        return InsertItem(viewId, label, parent, insertAfter);
    }
    // Icon mode 1: every entry of the page takes the state and its icon.
    void SetViewState(LONG viewId, ULONG stateKey);

    // IInternalUpdateUI: the area takes no DTM update directly.
    void OnUpdateUI(LONG, const _bstr_t&) override {}

    int GetIconMode() const { return m_iconMode; }
    HIMAGELIST GetImageList() const { return m_images; }
    // The image-list index the state key shows.
    int ImageOf(ULONG stateKey) const { return static_cast<int>(m_iconMapping.Lookup(static_cast<LONG>(stateKey))); }

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled);
    LRESULT OnHelp(UINT, WPARAM, LPARAM lParam, BOOL&);
    // F1 asks for help as the system's default handling would.
    LRESULT OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& bHandled);
    LRESULT OnCommand(UINT, WPARAM wParam, LPARAM, BOOL&);
    LRESULT OnUserMessage(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnSelectionChanging(int, LPNMHDR header, BOOL&);
    LRESULT OnRightClick(int, LPNMHDR, BOOL&);

    HTREEITEM Next(HTREEITEM item, UINT relation) const;
    void ExpandBelow(HTREEITEM item, UINT code);
    void SetImage(HTREEITEM item, ULONG stateKey);
    void SetAllImages(ULONG stateKey);
    // The entry's state from its page, raised by its sub-entries' states.
    ULONG ComputeState(HTREEITEM item, bool apply);
    void RecomputeAll();
    LONG ViewIdOf(HTREEITEM item);

    std::map<HTREEITEM, std::unique_ptr<TreeItemInfo>> m_entries;
    CIconMapping m_iconMapping;
    IUIController* m_controller = nullptr;
    int m_iconMode = 0;
    HIMAGELIST m_images = nullptr;
    std::unique_ptr<CNavigationContextMenu> m_contextMenu;
    bool m_refocus = false; // the tree had the focus when it was disabled
};
