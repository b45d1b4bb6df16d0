// The common controls (tree view, tab control, toolbar, status bar,
// progress bar, tooltips, IP address) driven through synthetic input and
// the message loop; the parent records their notifications and may refuse
// a change.
#include "uitest.h"

#include "tests/support/virtualclock.h"
#include "platform/ui/commctrl.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace uitest;

namespace {

// Drives the common controls through window messages and synthetic input and checks their state,
// the values they return and the notifications they send. The fixture's top window is the parent
// of the controls, and RecordingParent, its window procedure, appends notifications and toolbar
// commands to one shared list in order of arrival. It answers from two globals: whether to refuse
// a selection change, and which text to give a tooltip. Messages it does not take go on to the
// common log. The tests clear the list before a step and then compare its codes, counts or single
// entries, so a forgotten clear makes later counts wrong.
struct Note {
    UINT code;
    UINT_PTR id;
    // Filled for NM_CLICK from a status bar, where it is the index of the part; a toolbar
    // command's number is kept in id.
    DWORD_PTR item = 0;     // NMMOUSE item, toolbar command
    // Set for the four tree view codes that RecordingParent unpacks, and null in every other note.
    HTREEITEM oldItem = nullptr, newItem = nullptr;
    // How a tree selection came about (TVC_...) or what an expansion does (TVE_...); 0 for other
    // notes.
    UINT action = 0;
    bool checkedDuringCommand = false;
};

// One list lives for the whole process and is returned by reference, so callers append to it and
// clear it in place. SetUp empties it between tests.
std::vector<Note>& Notes()
{
    static std::vector<Note> notes;
    return notes;
}
// Read at the moment the notification arrives, so a test sets it before the input and resets it
// once changes should work again.
bool g_refuse = false;                // answer to TVN_SELCHANGINGW, TCN_SELCHANGING
const wchar_t* g_tip = L"Tip text";   // answer to TTN_GETDISPINFOW
// Set by the toolbar test so that RecordingParent can tell the bar's commands from those of other
// controls; while it is null, commands go to LoggingProc.
HWND g_toolbar = nullptr;

// Takes each WM_NOTIFY itself, so notifications never show up in Log(). Commands from controls
// other than the toolbar, such as the edits and the IP address control, do pass on to LoggingProc
// and are read there through Commands().
LRESULT CALLBACK RecordingParent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        Note note{hdr->code, hdr->idFrom};
        // Just these codes come with an NMTREEVIEWW behind the header; the cast would read
        // unrelated memory for other notifications.
        if (hdr->code == TVN_SELCHANGINGW || hdr->code == TVN_SELCHANGEDW || hdr->code == TVN_ITEMEXPANDINGW ||
            hdr->code == TVN_ITEMEXPANDEDW) {
            auto* tv = reinterpret_cast<NMTREEVIEWW*>(lParam);
            note.oldItem = tv->itemOld.hItem;
            note.newItem = tv->itemNew.hItem;
            note.action = tv->action;
        }
        // NM_CLICK is sent by other controls too, the tab control among them, and need not carry
        // an NMMOUSE. The window class is therefore checked before dwItemSpec is read.
        if (hdr->code == NM_CLICK && hdr->hwndFrom && GetParent(hdr->hwndFrom) == hwnd) {
            wchar_t cls[64] = {};
            GetClassNameW(hdr->hwndFrom, cls, 64);
            if (std::wstring(cls) == STATUSCLASSNAMEW)
                note.item = reinterpret_cast<NMMOUSE*>(lParam)->dwItemSpec;
        }
        // Noted before the answer is chosen, so a refused change still leaves its "changing" note
        // for the tests to count.
        Notes().push_back(note);
        if (hdr->code == TTN_GETDISPINFOW) {
            // The pointer goes to a string literal, which lives as long as the program but must
            // not be written through.
            reinterpret_cast<NMTTDISPINFOW*>(lParam)->lpszText = const_cast<LPWSTR>(g_tip);
            return 0;
        }
        // TRUE forbids the change, for the tree view and the tab control alike.
        if (hdr->code == TVN_SELCHANGINGW || hdr->code == TCN_SELCHANGING)
            return g_refuse ? TRUE : FALSE;
        // For TVN_ITEMEXPANDINGW a 0 lets the item open or close; g_refuse has no say in that.
        return 0;
    }
    // Commands from menus and accelerators have a null lParam, which would equal a g_toolbar that
    // is not set; the last condition keeps them out.
    if (msg == WM_COMMAND && reinterpret_cast<HWND>(lParam) == g_toolbar && g_toolbar) {
        Note note{WM_COMMAND, LOWORD(wParam)};
        // Asked while the command is still being handled, because this alone shows whether the
        // button toggled before or after the command was sent.
        note.checkedDuringCommand = SendMessageW(g_toolbar, TB_ISBUTTONCHECKED, LOWORD(wParam), 0) != 0;
        Notes().push_back(note);
        return 0;
    }
    return LoggingProc(hwnd, msg, wParam, lParam);
}

std::vector<UINT> Codes()
{
    std::vector<UINT> codes;
    for (auto& n : Notes())
        codes.push_back(n.code);
    return codes;
}

// Counts by code alone, whatever the sender or the order; compare Codes() where the order matters.
int CountCode(UINT code)
{
    auto codes = Codes();
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

class CommonControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ui::ResetInputState();
        m_top = Make(nullptr, 60, 30, 480, 320);
        // Controls send their notifications to their parent, so they must be created below m_top,
        // as Child does, to be recorded.
        SetWindowLongPtrW(m_top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingParent));
        SetFocus(m_top);
        // Messages left over from creation and focus are spent before the lists are cleared;
        // otherwise they would count as the test's own.
        platform::ui::PumpMessages();
        Notes().clear();
        Log().clear();
        g_refuse = false;
        // The toolbar test leaves its handle here, and that window is gone after TearDown.
        g_toolbar = nullptr;
    }
    void TearDown() override
    {
        // Destroys the child windows as well, so tests need not clean up their controls one by
        // one. The pump after it keeps leftovers out of the next test.
        DestroyWindow(m_top);
        platform::ui::PumpMessages();
    }
    HWND Child(const wchar_t* cls, DWORD style, int x, int y, int cx, int cy, int id, DWORD exStyle = 0)
    {
        // For a child window the menu argument is the control id. It comes back as idFrom in
        // notifications and as the low word of WM_COMMAND's wParam.
        HWND h = CreateWindowExW(exStyle, cls, L"", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, m_top,
                                 reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        return h;
    }
    // A 16 x 16 image list with `n` plain coloured pictures.
    static HIMAGELIST Images(int n, int cy = 16)
    {
        // The caller owns the returned list; a control that is given it does not free it.
        HIMAGELIST list = ImageList_Create(16, cy, ILC_COLOR32 | ILC_MASK, n, 2);
        for (int i = 0; i < n; ++i) {
            std::vector<BYTE> pixels(static_cast<std::size_t>(16 * cy * 4));
            for (std::size_t p = 0; p < pixels.size(); p += 4) {
                // The bytes run blue, green, red, alpha. Picture 0 has blue 0 and green 200,
                // picture 2 has blue 80 and green 120. From the seventh picture on, green would
                // fall below 0 and wrap around.
                pixels[p] = static_cast<BYTE>(40 * i), pixels[p + 1] = static_cast<BYTE>(200 - 40 * i), pixels[p + 2] = 120;
                pixels[p + 3] = 255;
            }
            HBITMAP bitmap = CreateBitmap(16, cy, 1, 32, pixels.data());
            ImageList_Add(list, bitmap, nullptr);
            // ImageList_Add copies the pixels, so the bitmap is no longer needed.
            DeleteObject(bitmap);
        }
        return list;
    }
    HWND m_top = nullptr;
};

HTREEITEM InsertItem(HWND tree, const wchar_t* text, HTREEITEM parent, int image = 0)
{
    TVINSERTSTRUCTW is{};
    is.hParent = parent;
    // Appends behind the existing siblings, so the order of the calls is the order in the tree.
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    is.item.pszText = const_cast<LPWSTR>(text);
    // Both images are the same, so selecting an item does not change its picture.
    is.item.iImage = is.item.iSelectedImage = image;
    is.item.lParam = 7;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
}

// Null when nothing is selected.
HTREEITEM Caret(HWND tree) { return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)); }

RECT ItemRect(HWND tree, HTREEITEM item, bool textOnly = true)
{
    RECT r{};
    // The item goes in where the rectangle starts, as the message wants it.
    std::memcpy(&r, &item, sizeof item);
    // The result is dropped. When an item has no rectangle, left and top may still hold the bytes
    // of the handle, so callers test right, which started at 0.
    SendMessageW(tree, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r));
    return r;
}

TEST_F(CommonControls, TreeViewSelectionCanBeRefusedForClickKeyAndMessage)
{
    HWND tree = Child(WC_TREEVIEWW, WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 10, 10, 200, 200, 30,
                      WS_EX_CLIENTEDGE);
    HIMAGELIST images = Images(3);
    SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    HTREEITEM a = InsertItem(tree, L"Measurement", TVI_ROOT, 0);
    HTREEITEM a1 = InsertItem(tree, L"Values", a, 1);
    HTREEITEM a2 = InsertItem(tree, L"Trace", a, 2);
    HTREEITEM b = InsertItem(tree, L"Calibration", TVI_ROOT, 1);
    // Counts the two children as well, though their parent is still collapsed.
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), a);
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(a))), b);
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(a))), a1);
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(a2))), a);
    EXPECT_LT(a, b); // handles grow in insertion order

    // Collapsed children have no rectangle; expanding tells the parent.
    EXPECT_EQ(ItemRect(tree, a1).right, 0);
    EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a)));
    // The whole list is compared, so this also shows that inserting the items sent no
    // notification.
    EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}));
    // Taken once and reused for the clicks below; it holds because the parent item is open again
    // whenever it is used.
    RECT r1 = ItemRect(tree, a1);
    EXPECT_GT(r1.right, r1.left);

    // By message, by click, by key: each asks first and then tells.
    Notes().clear();
    EXPECT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a)));
    EXPECT_EQ(Caret(tree), a);
    Click(tree, r1.left + 5, r1.top + 3);
    EXPECT_EQ(Caret(tree), a1);
    // Press names no window: the key goes to the focus, which SetUp gave to m_top and the click
    // has just moved to the tree.
    Press(VK_DOWN);
    EXPECT_EQ(Caret(tree), a2);
    std::vector<UINT> actions;
    for (auto& n : Notes())
        if (n.code == TVN_SELCHANGEDW)
            actions.push_back(n.action);
    // Only the "changed" notes are collected, one for each way of selecting, in the order the
    // steps were made.
    EXPECT_EQ(actions, (std::vector<UINT>{TVC_UNKNOWN, TVC_BYMOUSE, TVC_BYKEYBOARD}));

    // Refused, the selection stays for all three.
    g_refuse = true;
    Notes().clear();
    // Each attempt aims away from the selected a2: the message at b, the click and the Up key at
    // a1. An attempt at a2 itself would be no change to refuse.
    EXPECT_FALSE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(b)));
    Click(tree, r1.left + 5, r1.top + 3);
    Press(VK_UP);
    EXPECT_EQ(Caret(tree), a2);
    // Three attempts, three questions, and no report of a change.
    EXPECT_EQ(CountCode(TVN_SELCHANGINGW), 3);
    EXPECT_EQ(CountCode(TVN_SELCHANGEDW), 0);
    g_refuse = false;

    // Left goes up to the parent, then collapses it; Right opens it again.
    SetFocus(tree);
    Press(VK_LEFT);
    EXPECT_EQ(Caret(tree), a);
    Press(VK_LEFT);
    EXPECT_FALSE(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED));
    Press(VK_RIGHT);
    EXPECT_TRUE(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED));
    // Puts the selection back inside the branch that is deleted at the end, so that the deletion
    // takes the selected item with it.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a2));

    // Hit test, right click with the message's cursor position, delete.
    TVHITTESTINFO hit{{r1.left + 5, r1.top + 3}, 0, nullptr};
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))), a1);
    EXPECT_TRUE(hit.flags & TVHT_ONITEMLABEL);
    Notes().clear();
    Click(tree, r1.left + 5, r1.top + 3, true);
    EXPECT_GT(CountCode(NM_RCLICK), 0);
    POINT expected{r1.left + 5, r1.top + 3};
    ClientToScreen(tree, &expected);
    // The position of the last message fetched, in screen coordinates, so it has to be read before
    // more messages are pumped. The halves are signed, hence GET_X_LPARAM and not LOWORD.
    DWORD pos = GetMessagePos();
    EXPECT_EQ(GET_X_LPARAM(pos), expected.x);
    EXPECT_EQ(GET_Y_LPARAM(pos), expected.y);
    EXPECT_TRUE(Snapshot(m_top, "treeview"));

    EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)));
    // The two children go with their parent: 4 - 3 leaves only "Calibration", which is not
    // selected in their place.
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(Caret(tree), nullptr);
    DestroyWindow(tree);
    // The tree view does not own its image list, so the test frees it, after the window that draws
    // from it.
    ImageList_Destroy(images);
}

TEST_F(CommonControls, TabControlSelectsSilentlyAndTellsUserChanges)
{
    HWND tab = Child(WC_TABCONTROLW, WS_TABSTOP | WS_CLIPSIBLINGS, 10, 10, 300, 150, 0);
    const wchar_t* captions[] = {L"General", L"Inputs", L"Outputs"};
    for (int i = 0; i < 3; ++i) {
        TCITEMW item{TCIF_TEXT};
        item.pszText = const_cast<LPWSTR>(captions[i]);
        EXPECT_EQ(SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)), i);
    }
    // The first tab inserted becomes the selected one by itself.
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
    // Answers the previous selection, 0, and not the new one.
    EXPECT_EQ(SendMessageW(tab, TCM_SETCURSEL, 1, 0), 0);
    EXPECT_TRUE(Notes().empty());

    RECT third{};
    SendMessageW(tab, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third));
    Click(tab, third.left + 4, third.top + 4);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 2);
    // The question comes first, then the report, and the plain click last.
    EXPECT_EQ(Codes(), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK}));

    g_refuse = true;
    Notes().clear();
    RECT first{};
    SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    Click(tab, first.left + 4, first.top + 4);
    // Still the third tab, since the parent refused the move to the first.
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 2);
    g_refuse = false;

    // The page area lies below the row of tabs.
    RECT page{};
    GetClientRect(tab, &page);
    // FALSE turns the control's outer rectangle into the page area; TRUE would go the other way.
    SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    EXPECT_GE(page.top, first.bottom);
    EXPECT_TRUE(Snapshot(m_top, "tabcontrol"));
}

TEST_F(CommonControls, ToolbarTogglesCheckButtonsBeforeTheCommand)
{
    // The size is left at zero because the bar lays itself out across its parent, as checked
    // below.
    HWND bar = Child(TOOLBARCLASSNAMEW, TBSTYLE_TOOLTIPS | TBSTYLE_FLAT, 0, 0, 0, 0, 40);
    g_toolbar = bar;
    HIMAGELIST images = Images(3, 15);
    // Has to come before buttons are added, since it tells the bar how large each TBBUTTON is.
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    // The list ends with two zeros: the one written and the one the compiler adds to a literal.
    // The answer is the index of the first new string, so "Stop" becomes number 1.
    EXPECT_EQ(SendMessageW(bar, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(L"Record\0Stop\0")), 0);
    // Button 101 starts checked, and 103 has no state bits and so starts disabled. The -1 at the
    // end means that no button shows one of the strings added above.
    TBBUTTON buttons[] = {
        {0, 101, TBSTATE_ENABLED | TBSTATE_CHECKED, BTNS_CHECK, {}, 0, -1},
        {1, 102, TBSTATE_ENABLED, BTNS_BUTTON, {}, 1, -1},
        {0, 0, 0, BTNS_SEP, {}, 0, -1},
        {2, 103, 0, BTNS_BUTTON, {}, 0, -1},
    };
    SendMessageW(bar, TB_ADDBUTTONSW, 4, reinterpret_cast<LPARAM>(buttons));
    RECT bounds{}, parent{};
    GetWindowRect(bar, &bounds);
    GetClientRect(m_top, &parent);
    EXPECT_EQ(bounds.right - bounds.left, parent.right); // along the top of its parent

    auto clickButton = [&](int command) {
        RECT r{};
        // TB_GETRECT looks a button up by its command id, not by its position.
        SendMessageW(bar, TB_GETRECT, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&r));
        Click(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    // Starting from checked, the first click releases 101 and the second checks it again, so the
    // notes read false, then true.
    clickButton(101);
    clickButton(101);
    clickButton(102);
    clickButton(103); // disabled: nothing
    // Four clicks but three notes. The test stops here on a mismatch because the entries are read
    // by index next.
    ASSERT_EQ(Notes().size(), 3u);
    EXPECT_FALSE(Notes()[0].checkedDuringCommand); // released before the command
    EXPECT_TRUE(Notes()[1].checkedDuringCommand);
    EXPECT_EQ(Notes()[2].id, 102u);
    EXPECT_TRUE(SendMessageW(bar, TB_ENABLEBUTTON, 103, TRUE));
    EXPECT_EQ(SendMessageW(bar, TB_GETSTATE, 103, 0), TBSTATE_ENABLED);
    wchar_t text[16] = {};
    // The low word is the room in characters, the high word the string's index; the answer of 4
    // leaves out the closing zero.
    EXPECT_EQ(SendMessageW(bar, TB_GETSTRINGW, MAKEWPARAM(16, 1), reinterpret_cast<LPARAM>(text)), 4);
    EXPECT_STREQ(text, L"Stop");

    // Hovering a button asks the parent for the tip with the command id.
    testsupport::ScopedVirtualClock clock;
    RECT r{};
    SendMessageW(bar, TB_GETRECT, 102, reinterpret_cast<LPARAM>(&r));
    POINT p{r.left + 3, r.top + 3};
    ClientToScreen(bar, &p);
    Notes().clear();
    platform::ui::MouseInput(WM_MOUSEMOVE, p);
    platform::ui::PumpMessages();
    // The pump before this lets the bar see the mouse arrive, and the one after it handles the
    // delay that has run out. Both are needed for the request to be sent.
    clock->Advance(600);
    platform::ui::PumpMessages();
    ASSERT_FALSE(Notes().empty());
    EXPECT_EQ(Notes()[0].code, TTN_GETDISPINFOW);
    EXPECT_EQ(Notes()[0].id, 102u);
    EXPECT_TRUE(Snapshot(m_top, "toolbar"));
    ImageList_Destroy(images);
}

TEST_F(CommonControls, StatusBarPartsAndClicksNameThePane)
{
    HWND bar = Child(STATUSCLASSNAMEW, WS_CLIPSIBLINGS | SBARS_TOOLTIPS, 0, 0, 0, 0, 0xE801);
    RECT window{}, parent{};
    GetWindowRect(bar, &window);
    GetClientRect(m_top, &parent);
    POINT origin{window.left, window.top};
    ScreenToClient(m_top, &origin);
    EXPECT_EQ(origin.y + (window.bottom - window.top), parent.bottom); // along the bottom
    int borders[3] = {};
    SendMessageW(bar, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    // Right edges of the parts, with -1 reaching to the end of the bar. borders[2] is the gap
    // between parts: with a gap of 2 the edges would be 120, 146, 172 and -1, and the second part
    // would start at 122.
    int edges[] = {120, 120 + borders[2] + 24, 120 + 2 * (borders[2] + 24), -1};
    EXPECT_TRUE(SendMessageW(bar, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(edges)));
    SendMessageW(bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"Connected"));
    SendMessageW(bar, SB_SETTEXTW, 3, reinterpret_cast<LPARAM>(L"Reading the page"));
    SendMessageW(bar, SB_SETTIPTEXTW, 2, reinterpret_cast<LPARAM>(L"Diagnosis"));
    HICON icon = ImageList_GetIcon(Images(1), 0, ILD_NORMAL);
    SendMessageW(bar, SB_SETICON, 2, reinterpret_cast<LPARAM>(icon));
    wchar_t text[32] = {};
    // The low word of the answer is the length of the text, 16 characters here.
    EXPECT_EQ(LOWORD(SendMessageW(bar, SB_GETTEXTW, 3, reinterpret_cast<LPARAM>(text))), 16);
    EXPECT_STREQ(text, L"Reading the page");

    for (int part = 0; part < 4; ++part) {
        RECT r{};
        ASSERT_TRUE(SendMessageW(bar, SB_GETRECT, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(&r)));
        // Cleared for each part, so exactly one note must come from each click.
        Notes().clear();
        Click(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        ASSERT_EQ(Notes().size(), 1u) << part;
        EXPECT_EQ(Notes()[0].code, NM_CLICK);
        EXPECT_EQ(Notes()[0].item, static_cast<DWORD_PTR>(part));
    }
    RECT second{};
    SendMessageW(bar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&second));
    EXPECT_EQ(second.left, 120 + borders[2]);
    EXPECT_TRUE(Snapshot(m_top, "statusbar"));
    DestroyIcon(icon);
}

TEST_F(CommonControls, ProgressSettersAnswerThePreviousValue)
{
    HWND bar = Child(PROGRESS_CLASSW, PBS_SMOOTH, 10, 10, 200, 18, 0);
    EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100)), MAKELONG(0, 100));
    // Each setter answers the value before it: 0, then 40 while the position moves to 55. The step
    // of 20 takes it from 55 to 75, and 500 then answers 75 and stops at the top of the range,
    // 100.
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 40, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_DELTAPOS, 15, 0), 40);
    // 10 is the step a progress bar starts with.
    EXPECT_EQ(SendMessageW(bar, PBM_SETSTEP, 20, 0), 10);
    EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 55);
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 500, 0), 75);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 100); // kept in range
    SendMessageW(bar, PBM_SETPOS, 60, 0);
    EXPECT_TRUE(Snapshot(m_top, "progress"));
}

TEST_F(CommonControls, TooltipShowsAfterTheHoverDelayAndWraps)
{
    testsupport::ScopedVirtualClock clock;
    HWND label = Child(L"Static", SS_NOTIFY, 20, 20, 120, 20, 50);
    SetWindowTextW(label, L"Hover me");
    HWND other = Child(L"Static", SS_NOTIFY, 20, 80, 120, 20, 51);
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, m_top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(tip);
    EXPECT_EQ(GetParent(tip), nullptr);              // a popup of the window, not its child
    EXPECT_EQ(GetWindow(tip, GW_OWNER), m_top);
    // With TTF_IDISHWND the id is a window handle and the tool covers that whole window; m_top is
    // the window asked for callback texts.
    TTTOOLINFOW ti{40, TTF_IDISHWND, m_top, reinterpret_cast<UINT_PTR>(label)};
    std::wstring longText = L"A long explanation of this value that wraps onto more than one line of the tip";
    ti.lpszText = longText.data();
    EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    // This tool states a different structure size from the first one, and both must be accepted:
    // the count below is 2.
    TTTOOLINFOW callback{48, TTF_IDISHWND, m_top, reinterpret_cast<UINT_PTR>(other)};
    // Makes the control ask m_top with TTN_GETDISPINFOW, which RecordingParent answers with g_tip.
    callback.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&callback));
    // A maximum width is also what lets a tip break into lines; without one it stays on a single
    // line.
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 150);
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 2);

    auto hover = [&](HWND target) {
        POINT p{5, 5};
        ClientToScreen(target, &p);
        platform::ui::MouseInput(WM_MOUSEMOVE, p);
        MSG msg{target, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {}};
        // The tools are added without TTF_SUBCLASS, so the tip does not see their mouse messages
        // unless they are relayed to it.
        SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
        platform::ui::PumpMessages();
    };
    hover(label);
    clock->Advance(300);
    platform::ui::PumpMessages();
    EXPECT_FALSE(IsWindowVisible(tip)); // not yet
    // Together 600 ms: the delay must be longer than 300 and no longer than 600.
    clock->Advance(300);
    platform::ui::PumpMessages();
    ASSERT_TRUE(IsWindowVisible(tip));
    RECT r{};
    GetWindowRect(tip, &r);
    EXPECT_LE(r.right - r.left, 150 + 2 * 3);
    EXPECT_GT(r.bottom - r.top, 3 * 13); // wrapped onto several lines
    EXPECT_TRUE(Snapshot(m_top, "tooltip"));

    // Onto the callback tool: the old tip goes, the new text is asked for.
    Notes().clear();
    hover(other);
    // The old tip goes at once, before the clock moves on.
    EXPECT_FALSE(IsWindowVisible(tip));
    clock->Advance(600);
    platform::ui::PumpMessages();
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_GT(CountCode(TTN_GETDISPINFOW), 0);
    wchar_t text[80] = {};
    // The tool is found by its window and id together. The call must give the text that was
    // supplied, not the callback marker.
    TTTOOLINFOW get{sizeof(get), 0, m_top, reinterpret_cast<UINT_PTR>(other)};
    get.lpszText = text;
    SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&get));
    EXPECT_STREQ(text, g_tip);
    // A press hides it; the tip never takes the mouse.
    MSG press{other, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5), 0, {}};
    SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&press));
    EXPECT_FALSE(IsWindowVisible(tip));
    DestroyWindow(tip);
}

TEST_F(CommonControls, IPAddressFieldsTakeDigitsAndMoveOn)
{
    HWND address = Child(WC_IPADDRESSW, WS_TABSTOP, 10, 10, 150, 24, 60, WS_EX_CLIENTEDGE);
    HWND after = Child(L"Edit", WS_TABSTOP, 10, 60, 150, 24, 61);
    SetFocus(address);
    // Cleared after the control has the focus, so the EN_SETFOCUS looked for below comes from
    // moving between its fields.
    Log().clear();
    // The x is dropped, and each dot must move on by just one field, also after a field that three
    // digits have filled.
    Type(L"192.168.1x.300");
    DWORD value = 0;
    // Answers how many fields are filled, not whether their values are in range.
    EXPECT_EQ(SendMessageW(address, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&value)), 4);
    SetFocus(after); // leaving the last field bounds it
    EXPECT_EQ(SendMessageW(address, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&value)), 4);
    EXPECT_EQ(value, static_cast<DWORD>(MAKEIPADDRESS(192, 168, 1, 255)));
    EXPECT_EQ(Text(address), L"192.168.1.255");
    // The fields' focus notifications come from the control itself.
    auto commands = Commands();
    // These commands reach the log because g_toolbar is null in this test, so RecordingParent
    // passes them on.
    EXPECT_NE(std::find(commands.begin(), commands.end(), std::pair<int, int>{60, EN_KILLFOCUS}), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), std::pair<int, int>{60, EN_SETFOCUS}), commands.end());

    SendMessageW(address, IPM_CLEARADDRESS, 0, 0);
    EXPECT_TRUE(SendMessageW(address, IPM_ISBLANK, 0, 0));
    SendMessageW(address, IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 0, 0, 7));
    EXPECT_EQ(Text(address), L"10.0.0.7");
    EXPECT_TRUE(Snapshot(m_top, "ipaddress"));
}

} // namespace
