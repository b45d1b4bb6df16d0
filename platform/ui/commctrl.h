// The common controls: tree view, tab control, toolbar, status bar,
// progress bar, tooltips and the IP-address field, with their messages,
// notifications and records. Their classes are registered process-wide
// when the layer loads; InitCommonControlsEx only answers TRUE.
#pragma once

#include "platform/ui/wingdi.h"

#define WC_TREEVIEWW L"SysTreeView32"
#define WC_TABCONTROLW L"SysTabControl32"
#define TOOLBARCLASSNAMEW L"ToolbarWindow32"
#define STATUSCLASSNAMEW L"msctls_statusbar32"
#define PROGRESS_CLASSW L"msctls_progress32"
#define TOOLTIPS_CLASSW L"tooltips_class32"
#define WC_IPADDRESSW L"SysIPAddress32"

#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_INTERNET_CLASSES 0x00000800
// Covers the low eight bits, so it includes the bar, tab, tree view and progress bits (together
// 0x2E) but not ICC_INTERNET_CLASSES, which is bit 0x800.
#define ICC_WIN95_CLASSES 0x000000FF
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);

// Styles shared by the bars.
#define CCS_TOP 0x00000001L
#define CCS_NOMOVEY 0x00000002L
// Not a bit of its own: 3 is CCS_TOP | CCS_NOMOVEY. Compare the low two bits as a whole, since a
// plain AND with CCS_BOTTOM is also nonzero for a bar at the top.
#define CCS_BOTTOM 0x00000003L
#define CCS_NORESIZE 0x00000004L
#define CCS_NOPARENTALIGN 0x00000008L
#define CCS_NODIVIDER 0x00000040L

// Notifications every control may send (WM_NOTIFY).
#define NM_FIRST 0u
// Notification codes count down from zero in unsigned arithmetic, so they wrap to the top of the
// range: 0u - 2u is 0xFFFFFFFE. Keep the u suffix, so that comparisons with the unsigned code in
// NMHDR stay between equal types.
#define NM_CLICK (NM_FIRST - 2u)
#define NM_DBLCLK (NM_FIRST - 3u)
#define NM_RETURN (NM_FIRST - 4u)
#define NM_RCLICK (NM_FIRST - 5u)
#define NM_RDBLCLK (NM_FIRST - 6u)
#define NM_SETFOCUS (NM_FIRST - 7u)
#define NM_KILLFOCUS (NM_FIRST - 8u)

// A click on a bar: dwItemSpec names the pane or button.
struct NMMOUSE {
    // The header must stay first in this and the other NM records: WM_NOTIFY passes one pointer,
    // which the receiver reads as NMHDR before it knows the full type.
    NMHDR hdr;
    DWORD_PTR dwItemSpec;
    DWORD_PTR dwItemData;
    POINT pt;
    LPARAM dwHitInfo;
};
using LPNMMOUSE = NMMOUSE*;

// Tree view.
using HTREEITEM = struct TREEITEM__*;
// The four TVI_ values are markers, not items, and must not be dereferenced. The negative number
// is widened to pointer size, so the root ends in 0xFFFF0000 and the next three in 0001, 0002 and
// 0003. Compare against them before treating a handle as an item.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFD)))
#define TVS_HASBUTTONS 0x0001L
#define TVS_HASLINES 0x0002L
#define TVS_LINESATROOT 0x0004L
#define TVS_DISABLEDRAGDROP 0x0010L
#define TVS_SHOWSELALWAYS 0x0020L
#define TVS_FULLROWSELECT 0x1000L
// TVIF_ bits go in TVITEMW::mask and tell which of its fields count. They are not interchangeable
// with the tab control's TCIF_ bits: text and image agree, but the parameter bit is 4 here and 8
// there.
#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040
// TVIS_ bits are used in pairs of state and stateMask: the mask picks the bits concerned and the
// state gives their values. To clear bold, put TVIS_BOLD in the mask and leave it out of the
// state.
#define TVIS_SELECTED 0x0002
#define TVIS_BOLD 0x0010
#define TVIS_EXPANDED 0x0020
// TVE_ values are actions to compare for equality. Toggle is 3, so testing single bits would take
// it for both a collapse and an expand.
#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
#define TVE_TOGGLE 0x0003
// Relations for TVM_GETNEXTITEM; TVM_SELECTITEM takes some of the same codes. They are consecutive
// numbers, not flags, and TVGN_CARET means the selected item.
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_FIRSTVISIBLE 0x0005
#define TVGN_NEXTVISIBLE 0x0006
#define TVGN_PREVIOUSVISIBLE 0x0007
#define TVGN_DROPHILITE 0x0008
#define TVGN_CARET 0x0009
#define TVGN_LASTVISIBLE 0x000A
#define TVSIL_NORMAL 0
#define TVSIL_STATE 2
#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002
#define TVHT_NOWHERE 0x0001
#define TVHT_ONITEMICON 0x0002
#define TVHT_ONITEMLABEL 0x0004
#define TVHT_ONITEMINDENT 0x0008
#define TVHT_ONITEMBUTTON 0x0010
#define TVHT_ONITEMRIGHT 0x0020
// A combination, so test it with AND: a hit on either the icon or the label counts as on the item,
// while the indent, the button and the space to the right do not.
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL)
#define TVHT_ABOVE 0x0100
#define TVHT_BELOW 0x0200
#define TVHT_TORIGHT 0x0400
#define TVHT_TOLEFT 0x0800
// Tree view messages are fixed numbers from 0x1100 and tab messages from 0x1300, so the two sets
// do not overlap. The other controls count from WM_USER and reuse each other's numbers.
#define TVM_DELETEITEM 0x1101
#define TVM_EXPAND 0x1102
#define TVM_GETITEMRECT 0x1104
#define TVM_GETCOUNT 0x1105
#define TVM_GETINDENT 0x1106
#define TVM_SETINDENT 0x1107
#define TVM_GETIMAGELIST 0x1108
#define TVM_SETIMAGELIST 0x1109
#define TVM_GETNEXTITEM 0x110A
#define TVM_SELECTITEM 0x110B
#define TVM_GETVISIBLECOUNT 0x1110
#define TVM_HITTEST 0x1111
#define TVM_ENSUREVISIBLE 0x1114
#define TVM_SETITEMHEIGHT 0x111B
#define TVM_GETITEMHEIGHT 0x111C
#define TVM_GETITEMSTATE 0x1127
#define TVM_INSERTITEMW 0x1132
#define TVM_GETITEMW 0x113E
#define TVM_SETITEMW 0x113F
// Each control's notifications start at their own offset below zero: 400 here, 520 for tooltips,
// 550 for tabs and 860 for the address field. TVN_SELCHANGEDW is thus 0u - 451u. A new code must
// stay clear of the neighbouring ranges.
#define TVN_FIRST (0u - 400u)
#define TVN_SELCHANGINGW (TVN_FIRST - 50u)
#define TVN_SELCHANGEDW (TVN_FIRST - 51u)
#define TVN_ITEMEXPANDINGW (TVN_FIRST - 54u)
#define TVN_ITEMEXPANDEDW (TVN_FIRST - 55u)
#define TVN_DELETEITEMW (TVN_FIRST - 58u)
#define TVN_KEYDOWN (TVN_FIRST - 12u)

struct TVITEMW {
    // Set the mask before use: a field whose bit is missing is to be ignored, even if it holds a
    // value.
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    // When text is asked for, this is the caller's buffer and cchTextMax its size in characters,
    // not bytes.
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
};
using LPTVITEMW = TVITEMW*;
struct TVINSERTSTRUCTW {
    HTREEITEM hParent;
    // Takes either a real sibling or one of TVI_FIRST, TVI_LAST and TVI_SORT.
    HTREEITEM hInsertAfter;
    TVITEMW item;
};
using LPTVINSERTSTRUCTW = TVINSERTSTRUCTW*;
struct NMTREEVIEWW {
    NMHDR hdr;
    // Its meaning depends on the code in hdr: a TVC_ cause for a selection change, a TVE_ action
    // for an expansion.
    UINT action;
    TVITEMW itemOld;
    TVITEMW itemNew;
    POINT ptDrag;
};
using LPNMTREEVIEWW = NMTREEVIEWW*;
struct TVHITTESTINFO {
    // The caller fills in the point, in client coordinates; flags and hItem carry the answer back.
    POINT pt;
    UINT flags;
    HTREEITEM hItem;
};
using LPTVHITTESTINFO = TVHITTESTINFO*;
struct NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};

// Tab control.
#define TCS_BOTTOM 0x0002L
// Same bit as TCS_BOTTOM. TCS_VERTICAL decides the reading: without it the tabs are at the bottom,
// with it on the right.
#define TCS_RIGHT 0x0002L
#define TCS_VERTICAL 0x0080L
#define TCS_MULTILINE 0x0200L
#define TCS_FOCUSNEVER 0x8000L
#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_PARAM 0x0008
#define TCHT_NOWHERE 0x0001
#define TCHT_ONITEMICON 0x0002
#define TCHT_ONITEMLABEL 0x0004
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)
#define TCM_GETIMAGELIST 0x1302
#define TCM_SETIMAGELIST 0x1303
#define TCM_GETITEMCOUNT 0x1304
#define TCM_DELETEITEM 0x1308
#define TCM_DELETEALLITEMS 0x1309
#define TCM_GETITEMRECT 0x130A
#define TCM_GETCURSEL 0x130B
#define TCM_SETCURSEL 0x130C
#define TCM_HITTEST 0x130D
#define TCM_ADJUSTRECT 0x1328
#define TCM_GETROWCOUNT 0x132C
#define TCM_GETCURFOCUS 0x132F
#define TCM_SETCURFOCUS 0x1330
#define TCM_GETITEMW 0x133C
#define TCM_SETITEMW 0x133D
#define TCM_INSERTITEMW 0x133E
#define TCN_FIRST (0u - 550u)
#define TCN_KEYDOWN (TCN_FIRST - 0u)
#define TCN_SELCHANGE (TCN_FIRST - 1u)
#define TCN_SELCHANGING (TCN_FIRST - 2u)
struct TCITEMW {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
using LPTCITEMW = TCITEMW*;
struct TCHITTESTINFO {
    // The point goes in and the flags come out. There is no item field because the tab's index is
    // the result of TCM_HITTEST itself.
    POINT pt;
    UINT flags;
};

// Toolbar.
#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_SEP 0x0001
#define TBSTYLE_CHECK 0x0002
// These three do not fit in the one-byte fsStyle of TBBUTTON, so they are styles of the toolbar
// window, unlike the button styles around them.
#define TBSTYLE_TOOLTIPS 0x0100
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_LIST 0x1000
#define BTNS_BUTTON TBSTYLE_BUTTON
#define BTNS_SEP TBSTYLE_SEP
#define BTNS_CHECK TBSTYLE_CHECK
#define BTNS_AUTOSIZE 0x0010
#define BTNS_SHOWTEXT 0x0040
#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
// Numbers based on WM_USER have a meaning only within one window class: WM_USER + 1 is also
// PBM_SETRANGE and TTM_ACTIVATE. Sent to the wrong control, a message is taken for another
// command.
#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_PRESSBUTTON (WM_USER + 3)
#define TB_HIDEBUTTON (WM_USER + 4)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_ISBUTTONPRESSED (WM_USER + 11)
#define TB_SETSTATE (WM_USER + 17)
#define TB_GETSTATE (WM_USER + 18)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_GETITEMRECT (WM_USER + 29)
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETTOOLTIPS (WM_USER + 35)
#define TB_SETTOOLTIPS (WM_USER + 36)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETIMAGELIST (WM_USER + 49)
#define TB_GETRECT (WM_USER + 51)
#define TB_GETBUTTONSIZE (WM_USER + 58)
#define TB_INSERTBUTTONW (WM_USER + 67)
#define TB_ADDBUTTONSW (WM_USER + 68)
#define TB_HITTEST (WM_USER + 69)
#define TB_ADDSTRINGW (WM_USER + 77)
#define TB_GETSTRINGW (WM_USER + 91)
struct TBBUTTON {
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    // Keeps dwData on an 8-byte boundary: two 4-byte ints, two single bytes and these six make 16.
    BYTE bReserved[6];
    DWORD_PTR dwData;
    INT_PTR iString;
};
using LPTBBUTTON = TBBUTTON*;
using LPCTBBUTTON = const TBBUTTON*;

// Status bar. Its SB_ messages sit beside the scroll-bar SB_ codes.
#define SBARS_SIZEGRIP 0x0100
#define SBARS_TOOLTIPS 0x0800
#define SBT_TOOLTIPS 0x0800
// SBT_ bits lie above the low byte because SB_SETTEXTW takes them in the same wParam as the pane
// index: pane 2 without borders is 0x0102.
#define SBT_NOBORDERS 0x0100
#define SBT_POPOUT 0x0200
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETBORDERS (WM_USER + 7)
#define SB_SETMINHEIGHT (WM_USER + 8)
#define SB_SIMPLE (WM_USER + 9)
#define SB_GETRECT (WM_USER + 10)
#define SB_SETTEXTW (WM_USER + 11)
#define SB_GETTEXTLENGTHW (WM_USER + 12)
#define SB_GETTEXTW (WM_USER + 13)
#define SB_ISSIMPLE (WM_USER + 14)
#define SB_SETICON (WM_USER + 15)
#define SB_SETTIPTEXTW (WM_USER + 17)
#define SB_GETTIPTEXTW (WM_USER + 19)
#define SB_GETICON (WM_USER + 20)
// Stands in the place of a pane index and fills the low byte, so an ordinary pane cannot have the
// number 255.
#define SB_SIMPLEID 0x00FF

// Progress bar.
#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04
// Packs both limits into one lParam as 16-bit halves; PBM_SETRANGE32 passes them as two full
// integers and is needed for wider ranges.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
struct PBRANGE {
    int iLow;
    int iHigh;
};

// Tooltips. cbSize is accepted as any of the record's historic sizes.
#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTS_BALLOON 0x40
// With this flag uId holds a window handle and the tool is that whole window; without it uId is a
// plain number and rect bounds the tool.
#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_SUBCLASS 0x0010
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3
// A marker with all bits set, not a string. Test for it before reading lpszText; it means that the
// text is to be requested through TTN_GETDISPINFOW.
#define LPSTR_TEXTCALLBACKW (reinterpret_cast<LPWSTR>(static_cast<INT_PTR>(-1)))
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_TRACKACTIVATE (WM_USER + 17)
#define TTM_TRACKPOSITION (WM_USER + 18)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_POPUP (WM_USER + 34)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_NEWTOOLRECTW (WM_USER + 52)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_SETTOOLINFOW (WM_USER + 54)
#define TTM_HITTESTW (WM_USER + 55)
#define TTM_GETTEXTW (WM_USER + 56)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTM_ENUMTOOLSW (WM_USER + 58)
#define TTM_GETCURRENTTOOLW (WM_USER + 59)
#define TTN_FIRST (0u - 520u)
#define TTN_SHOW (TTN_FIRST - 1u)
#define TTN_POP (TTN_FIRST - 2u)
#define TTN_GETDISPINFOW (TTN_FIRST - 10u)
#define TTN_NEEDTEXTW TTN_GETDISPINFOW
struct TTTOOLINFOW {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPWSTR lpszText;
    LPARAM lParam;
    void* lpReserved;
};
using LPTTTOOLINFOW = TTTOOLINFOW*;
using TOOLINFOW = TTTOOLINFOW;
struct NMTTDISPINFOW {
    NMHDR hdr;
    LPWSTR lpszText;
    // Room for 79 characters and a terminator. Longer text has to be handed over through lpszText
    // instead.
    WCHAR szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
using LPNMTTDISPINFOW = NMTTDISPINFOW*;
using TOOLTIPTEXTW = NMTTDISPINFOW;
using LPTOOLTIPTEXTW = NMTTDISPINFOW*;

// IP-address field: four edit children.
#define IPM_CLEARADDRESS (WM_USER + 100)
#define IPM_SETADDRESS (WM_USER + 101)
#define IPM_GETADDRESS (WM_USER + 102)
#define IPM_SETRANGE (WM_USER + 103)
#define IPM_SETFOCUS (WM_USER + 104)
#define IPM_ISBLANK (WM_USER + 105)
#define IPN_FIRST (0u - 860u)
#define IPN_FIELDCHANGED (IPN_FIRST - 0u)
struct NMIPADDRESS {
    NMHDR hdr;
    int iField;
    int iValue;
};
// Puts the first part in the highest byte, so parts 1, 2, 3, 4 give 0x01020304. Each part is cut
// to eight bits, so 300 becomes 44. The cast to DWORD comes before the shift because shifting an
// int of 128 or more by 24 would reach the sign bit.
inline LPARAM MAKEIPADDRESS(int b1, int b2, int b3, int b4)
{
    return static_cast<LPARAM>((static_cast<DWORD>(b1 & 0xFF) << 24) | (static_cast<DWORD>(b2 & 0xFF) << 16) |
                               (static_cast<DWORD>(b3 & 0xFF) << 8) | static_cast<DWORD>(b4 & 0xFF));
}
// These four undo MAKEIPADDRESS, one byte each from the top down: for 0x01020304 they give 1, 2, 3
// and 4.
inline int FIRST_IPADDRESS(DWORD x) { return static_cast<int>((x >> 24) & 0xFF); }
inline int SECOND_IPADDRESS(DWORD x) { return static_cast<int>((x >> 16) & 0xFF); }
inline int THIRD_IPADDRESS(DWORD x) { return static_cast<int>((x >> 8) & 0xFF); }
inline int FOURTH_IPADDRESS(DWORD x) { return static_cast<int>(x & 0xFF); }
// The upper limit goes in the high byte: 10 to 20 gives 20 * 256 + 10, or 0x140A. Both must be
// within 0 to 255, because a larger low value would carry into the high byte.
inline LPARAM MAKEIPRANGE(int low, int high) { return static_cast<LPARAM>(static_cast<WORD>((high << 8) + low)); }
