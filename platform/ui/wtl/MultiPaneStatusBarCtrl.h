// The window library's status bar with panes named by ids: a window of its
// own class over "msctls_statusbar32" whose parts are found by pane id.
// A pane with ID_DEFAULT_PANE takes what the other panes leave.
//
//     CMultiPaneStatusBarCtrl bar;
//     bar.Create(parent);
//     int panes[] = {500, 501, 502};
//     bar.SetPanes(panes, 3);
//     bar.SetPaneText(501, L"Connected");
#pragma once

#include "platform/ui/atlui.h"
#include "platform/ui/commctrl.h"

#include <string>
#include <vector>

// Superclasses the common-controls status bar so that its parts are addressed by caller-chosen ids
// instead of indexes. m_panes holds only the ids, in part order; edges, texts, tips and icons stay
// in the control and are read back by message. The methods that take an id first turn it into an
// index, so SetPanes has to run after Create and before them. SetPanes, SetPaneWidth and WM_SIZE
// all end in UpdatePanesLayout, which stretches the pane with id 0 and keeps the panes after it at
// the right end.
#define ID_DEFAULT_PANE 0
#define ATL_IDW_STATUS_BAR 0xE801

template <class T, class TBase = CWindow>
class CMultiPaneStatusBarCtrlImpl : public CWindowImpl<T, TBase, CControlWinTraits> {
public:
    // With a null name ATL makes one up; the finished class at the end declares a fixed name
    // instead.
    DECLARE_WND_SUPERCLASS(nullptr, STATUSCLASSNAMEW)

    std::vector<int> m_panes;
    // Counted on both sides of a pane when SetPanes computes the first edges; a later change has
    // no effect until SetPanes runs again.
    int m_cxPaneMargin = 3;

    HWND Create(HWND parent, LPCWSTR text = nullptr,
                DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, UINT id = ATL_IDW_STATUS_BAR)
    {
        // An empty rectangle is enough, because a status bar picks its own height and its place
        // along the parent's edge.
        RECT none{};
        return CWindowImpl<T, TBase, CControlWinTraits>::Create(parent, none, text, style, 0, id);
    }

    // The panes by id, left to right; each is as wide as its text was
    // (the margins only when it has none), the default pane takes the rest.
    BOOL SetPanes(const int* panes, int count, bool setText = true)
    {
        // The text messages carry the part index in one byte, hence the ceiling of 256.
        if (!panes || count <= 0 || count > 256)
            return FALSE;
        m_panes.assign(panes, panes + count);
        std::vector<int> edges(static_cast<std::size_t>(count));
        // With a margin of 3 and a spacing of 2, three panes get the right edges 6, 14 and 22. No
        // text is measured here; SetPaneWidth gives a pane its real width.
        int x = 0, spacing = Borders()[2];
        for (int i = 0; i < count; ++i) {
            x += 2 * m_cxPaneMargin;
            edges[static_cast<std::size_t>(i)] = x;
            x += spacing;
        }
        if (!::SendMessageW(this->m_hWnd, SB_SETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(edges.data())))
            return FALSE;
        // Pass false to keep the texts the parts already hold.
        if (setText)
            for (int i = 0; i < count; ++i)
                ::SendMessageW(this->m_hWnd, SB_SETTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(L""));
        UpdatePanesLayout();
        return TRUE;
    }
    int GetPaneCount() const { return static_cast<int>(m_panes.size()); }
    // The first match wins, so of two panes with the same id only the left one can be reached. The
    // -1 for an unknown id must be tested before it goes into a message.
    int GetPaneIndexFromID(int id) const
    {
        for (std::size_t i = 0; i < m_panes.size(); ++i)
            if (m_panes[i] == id)
                return static_cast<int>(i);
        return -1;
    }

    // The right edges of the parts, as the status bar keeps them.
    std::vector<int> GetParts() const
    {
        std::vector<int> edges(m_panes.size());
        ::SendMessageW(this->m_hWnd, SB_GETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
        return edges;
    }
    // Leaves m_panes alone, so the vector needs one entry for each pane. An edge of -1 runs that
    // part to the window's right end.
    BOOL SetParts(const std::vector<int>& edges)
    {
        return static_cast<BOOL>(::SendMessageW(this->m_hWnd, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data())));
    }
    // Horizontal border, vertical border, spacing between parts.
    std::vector<int> Borders() const
    {
        // SB_GETBORDERS writes three ints, so the vector must not be shorter.
        std::vector<int> b(3);
        ::SendMessageW(this->m_hWnd, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(b.data()));
        return b;
    }

    // Changes one pane's width; the panes to its right move with it.
    BOOL SetPaneWidth(int id, int width)
    {
        int index = GetPaneIndexFromID(id);
        // The default pane is refused because its width is whatever the others leave.
        if (index < 0 || id == ID_DEFAULT_PANE)
            return FALSE;
        auto edges = GetParts();
        int left = index == 0 ? 0 : edges[static_cast<std::size_t>(index - 1)] + Borders()[2];
        // With edges 100, 348, 400, a spacing of 2 and the default pane in the middle, widening
        // the last pane to 80 gives left 350 and delta 30, so its edge becomes 430.
        // UpdatePanesLayout then brings it back to 400 and takes the 30 from the default pane.
        int delta = left + width - edges[static_cast<std::size_t>(index)];
        for (std::size_t i = static_cast<std::size_t>(index); i < edges.size(); ++i)
            if (edges[i] >= 0)
                edges[i] += delta;
        SetParts(edges);
        UpdatePanesLayout();
        return TRUE;
    }

    // The type holds SBT_ drawing flags, which lie above the index byte and can therefore be or-ed
    // with it.
    BOOL SetPaneText(int id, LPCWSTR text, int type = 0)
    {
        int index = GetPaneIndexFromID(id);
        return index >= 0 && ::SendMessageW(this->m_hWnd, SB_SETTEXTW, static_cast<WPARAM>(index | type), reinterpret_cast<LPARAM>(text ? text : L""));
    }
    std::wstring GetPaneText(int id) const
    {
        int index = GetPaneIndexFromID(id);
        if (index < 0)
            return {};
        // The low word of the answer is the length, the high word the drawing type. The extra
        // character is room for the terminator that SB_GETTEXTW writes.
        std::wstring text(LOWORD(static_cast<DWORD_PTR>(::SendMessageW(this->m_hWnd, SB_GETTEXTLENGTHW, static_cast<WPARAM>(index), 0))) + 1u,
                          L'\0');
        ::SendMessageW(this->m_hWnd, SB_GETTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
        // Drops the terminator, so that size() is the length of the text.
        text.resize(text.size() - 1);
        return text;
    }
    BOOL SetPaneTipText(int id, LPCWSTR text)
    {
        int index = GetPaneIndexFromID(id);
        if (index < 0)
            return FALSE;
        ::SendMessageW(this->m_hWnd, SB_SETTIPTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text ? text : L""));
        return TRUE;
    }
    std::wstring GetPaneTipText(int id) const
    {
        int index = GetPaneIndexFromID(id);
        wchar_t buffer[512] = {};
        // The high word tells the control how many characters the buffer takes. For an unknown id
        // the zeroed buffer comes back as an empty string.
        if (index >= 0)
            ::SendMessageW(this->m_hWnd, SB_GETTIPTEXTW, MAKEWPARAM(index, 512), reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
    BOOL SetPaneIcon(int id, HICON icon)
    {
        int index = GetPaneIndexFromID(id);
        return index >= 0 && ::SendMessageW(this->m_hWnd, SB_SETICON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(icon));
    }
    HICON GetPaneIcon(int id) const
    {
        int index = GetPaneIndexFromID(id);
        return index < 0 ? nullptr : reinterpret_cast<HICON>(::SendMessageW(this->m_hWnd, SB_GETICON, static_cast<WPARAM>(index), 0));
    }
    // For an unknown id the rectangle is left untouched and FALSE returned.
    BOOL GetPaneRect(int id, RECT* rect) const
    {
        int index = GetPaneIndexFromID(id);
        return index >= 0 && ::SendMessageW(this->m_hWnd, SB_GETRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect));
    }

    // The default pane stretches to fill; the panes after it keep their
    // widths at the right end.
    void UpdatePanesLayout()
    {
        // Without a default pane the edges stay as they were set and the rest of the bar is
        // unused.
        int index = GetPaneIndexFromID(ID_DEFAULT_PANE);
        if (index < 0)
            return;
        auto edges = GetParts();
        RECT client{};
        ::GetClientRect(this->m_hWnd, &client);
        int spacing = Borders()[2];
        int right = client.right;
        // Goes from right to left because a pane's width needs its left neighbour's old edge. With
        // edges 100, 108, 160, a spacing of 2, a client width of 400 and the default pane in the
        // middle, the last pane is 50 wide, gets the edge 400 and leaves right at 348 for the
        // default pane.
        for (int i = static_cast<int>(edges.size()) - 1; i > index; --i) {
            int left = edges[static_cast<std::size_t>(i - 1)] + spacing;
            int width = (edges[static_cast<std::size_t>(i)] < 0 ? right : edges[static_cast<std::size_t>(i)]) - left;
            edges[static_cast<std::size_t>(i)] = right;
            right -= width + spacing;
        }
        // In a window too narrow for all panes the default pane shrinks to nothing rather than
        // ending left of where it starts.
        edges[static_cast<std::size_t>(index)] = std::max(right, index == 0 ? 0 : edges[static_cast<std::size_t>(index - 1)] + spacing);
        SetParts(edges);
    }

    BEGIN_MSG_MAP(CMultiPaneStatusBarCtrlImpl)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
    END_MSG_MAP()

    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        // The control has to handle the message first, since it resizes itself there and the
        // layout reads its client width afterwards.
        LRESULT result = this->DefWindowProc();
        UpdatePanesLayout();
        handled = TRUE;
        return result;
    }
};

class CMultiPaneStatusBarCtrl : public CMultiPaneStatusBarCtrlImpl<CMultiPaneStatusBarCtrl> {
public:
    DECLARE_WND_SUPERCLASS(L"ZelMultiPaneStatusBar", STATUSCLASSNAMEW)
};
