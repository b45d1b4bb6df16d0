/*
 * Checks what ends up as pixels or text: font metrics, window pictures and dumps, bitmap loading
 * and blitting, and the clipboard. The drawing tests select objects into a memory context, mostly
 * through Canvas, and read single pixels back, while the window tests compare whole PNG byte
 * vectors or search the text dump of the window tree. Image files are built in memory by Bmp24,
 * written out by TempFile and removed by the test that asked for them. Expected text sizes are
 * fixed numbers, so a different font or rounding shows up as a failure.
 */
#include "uitest.h"
#include "platform/base/errors.h"
#include "platform/base/text.h"

#include "platform/ui/clipboard.h"
#include "platform/ui/render.h"
#include "platform/ui/wingdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace uitest;

namespace {

// A memory context on a white bitmap.
struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    // A new bitmap has no promised contents, so it is filled with white, the colour InkColumns
    // takes as blank. The bitmap must be selected before the fill, or the fill would miss it.
    Canvas(int cx, int cy)
    {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(nullptr, cx, cy);
        SelectObject(dc, bitmap);
        RECT r{0, 0, cx, cy};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    // The context goes first because a bitmap still selected into a context cannot be deleted.
    ~Canvas()
    {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // The columns with any non-white pixel: first and one past the last.
    std::pair<int, int> InkColumns(int cx, int cy)
    {
        // Both stay -1 when the canvas is blank. One coloured pixel settles a column, so the inner
        // loop stops there; ink in columns 10 to 12 gives {10, 13}.
        int first = -1, last = -1;
        for (int x = 0; x < cx; ++x)
            for (int y = 0; y < cy; ++y)
                if (GetPixel(dc, x, y) != RGB(255, 255, 255)) {
                    if (first < 0)
                        first = x;
                    last = x + 1;
                    break;
                }
        return {first, last};
    }
};

TEST(Text, ExtentsMatchTheRecordedTableForTheGuiFont)
{
    struct Case {
        const wchar_t* text;
        int gui, bold;
    };
    // Recorded once from DejaVu Sans Condensed at 11 px: the numbers every
    // layout of the user interface rests on.
    const Case cases[] = {
        {L"", 0, 0}, {L"W", 10, 11}, {L"Measurement value", 98, 110}, {L"0123456789", 63, 69}, {L"iiii", 11, 14},
    };
    HDC dc = GetDC(nullptr);
    // One context serves all cases, so the font is selected anew before each measurement. The
    // empty string has no width but still the full line height of 13.
    for (const auto& c : cases) {
        SIZE size{};
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        ASSERT_TRUE(GetTextExtentPoint32W(dc, c.text, static_cast<int>(wcslen(c.text)), &size));
        EXPECT_EQ(size.cx, c.gui) << "gui " << static_cast<const void*>(c.text);
        EXPECT_EQ(size.cy, 13);
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        GetTextExtentPoint32W(dc, c.text, static_cast<int>(wcslen(c.text)), &size);
        EXPECT_EQ(size.cx, c.bold) << "bold";
    }
    // A "Tahoma" 8 point font is the GUI font's size.
    HFONT tahoma = CreateFontW(-MulDiv(8, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    SelectObject(dc, tahoma);
    SIZE size{};
    GetTextExtentPoint32W(dc, L"Measurement value", 17, &size);
    EXPECT_EQ(size.cx, 98);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // Height 13 and average width 6 are also the base units by which dialog templates are scaled,
    // so a change here would move and resize dialog controls.
    EXPECT_EQ(tm.tmHeight, 13);
    EXPECT_EQ(tm.tmAveCharWidth, 6);
    // The context is given back before the font is deleted, as the font is still selected into it.
    // The stock fonts used above need no deletion.
    ReleaseDC(nullptr, dc);
    DeleteObject(tahoma);
}

TEST(Text, WhatIsMeasuredIsWhatIsDrawn)
{
    const std::wstring texts[] = {L"Measurement value", L"Wxyz 0.125 mg/l"};
    for (const auto& text : texts) {
        Canvas canvas(200, 20);
        SelectObject(canvas.dc, GetStockObject(DEFAULT_GUI_FONT));
        SIZE size{};
        GetTextExtentPoint32W(canvas.dc, text.c_str(), static_cast<int>(text.size()), &size);
        // Transparent mode leaves the white background alone, so that only the letters count as
        // ink.
        SetBkMode(canvas.dc, TRANSPARENT);
        TextOutW(canvas.dc, 10, 2, text.c_str(), static_cast<int>(text.size()));
        auto [first, last] = canvas.InkColumns(200, 20);
        // The slack allows for the space a glyph leaves beside its strokes. For the first text,
        // measured at 98, the ink has to end between 106 and 109.
        EXPECT_GE(first, 10);
        EXPECT_LE(first, 11);
        EXPECT_LE(last, 10 + size.cx + 1);
        EXPECT_GE(last, 10 + size.cx - 2);
        // The tail drawn alone at the measured advance of the head lands
        // where it lands in the whole.
        Canvas split(200, 20);
        SelectObject(split.dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(split.dc, TRANSPARENT);
        std::wstring head = text.substr(0, text.size() - 1), tail = text.substr(text.size() - 1);
        SIZE headSize{};
        GetTextExtentPoint32W(split.dc, head.c_str(), static_cast<int>(head.size()), &headSize);
        TextOutW(split.dc, 10 + headSize.cx, 2, tail.c_str(), 1);
        EXPECT_NEAR(split.InkColumns(200, 20).second, last, 1);
    }
}

// Covers repeatability, the reaction to a changed label, and the exact dump of the tree. Equal
// bytes matter because pictures can only be compared with stored or earlier ones if nothing
// variable goes into them.
TEST(Render, DialogOfThreeStaticsRendersToTheSameBytesTwice)
{
    DLGTEMPLATEW t;
    t.style = WS_POPUP | DS_SETFONT;
    t.cx = 120, t.cy = 50;
    t.fontFace = L"Tahoma";
    for (WORD i = 0; i < 3; ++i) {
        DLGITEMTEMPLATEW item;
        item.className = L"Static";
        item.text = i == 1 ? L"Centre" : L"Label " + std::to_wstring(i);
        item.id = static_cast<WORD>(100 + i);
        item.style = WS_VISIBLE | (i == 1 ? SS_CENTER : SS_LEFT);
        item.x = 4, item.y = static_cast<short>(4 + 14 * i), item.cx = 100, item.cy = 12;
        t.items.push_back(item);
    }
    HWND dlg = CreateDialogIndirectParamW(nullptr, &t, nullptr, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    // The template has no WS_VISIBLE, so the dialog is shown here; SW_SHOWNA does so without
    // activating it.
    ShowWindow(dlg, SW_SHOWNA);
    auto first = platform::ui::RenderWindowPng(dlg);
    auto second = platform::ui::RenderWindowPng(dlg);
    ASSERT_GT(first.size(), 100u);
    EXPECT_EQ(first, second);
    // A PNG file starts with the byte 0x89 followed by the letters PNG, so the second byte is a P.
    EXPECT_EQ(first[1], 'P');

    // Text is drawn: the picture differs once a label changes.
    SetDlgItemTextW(dlg, 101, L"Changed");
    EXPECT_NE(platform::ui::RenderWindowPng(dlg), first);

    // Sizes are the difference of two rounded edges, which is why equal items differ by a pixel.
    // Label 0 runs from 4 to 16 units, so from 6.5 to 26 pixels: top 7, height 19. The next runs
    // from 18 to 30, so from 29.25 to 48.75: top 29, height 20.
    EXPECT_EQ(platform::ui::DumpWindowTree(dlg),
              L"#32770 #0 (0,0 180x81) \"\"\n"
              L"  Static #100 (6,7 150x19) \"Label 0\"\n"
              L"  Static #101 (6,29 150x20) \"Changed\"\n"
              L"  Static #102 (6,52 150x20) \"Label 2\"\n");
    DestroyWindow(dlg);
    // A window that is gone has no picture, and the failure says why.
    EXPECT_FALSE(platform::ui::RenderWindowToFile(dlg, "gone.png"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// A character that is no text in a field's text (a device's, a person's)
// is drawn and dumped as U+FFFD: a tab, a line feed, a carriage return,
// DEL, a control character. The field shows one line, the dump one line a
// window and one a text cut short.
TEST(Render, WhatIsNoTextIsDrawnAndDumpedAsReplaced)
{
    // Builds a fresh window for each text, so two pictures can differ only through the text shown.
    // The dump is taken before the window is destroyed, and passing null skips it.
    auto picture = [](const wchar_t* text, std::wstring* dump) {
        HWND top = Make(nullptr, 0, 0, 200, 40);
        CreateWindowExW(0, L"Edit", text, WS_CHILD | WS_VISIBLE | ES_READONLY, 2, 2, 190, 20, top, reinterpret_cast<HMENU>(5), nullptr, nullptr);
        const std::vector<unsigned char> png = platform::ui::RenderWindowPng(top);
        if (dump)
            *dump = platform::ui::DumpWindowTree(top);
        DestroyWindow(top);
        return png;
    };
    const wchar_t* shown = L"Tank\uFFFD1\uFFFD2\uFFFD3\uFFFD4\uFFFD5";
    std::wstring dump;
    EXPECT_TRUE(picture(L"Tank\t1\n2\r3\x7F" L"4\x01" L"5", &dump) == picture(shown, nullptr)) << "drawn otherwise than U+FFFD";
    EXPECT_NE(dump.find(L"  Edit #5 (2,2 190x20) readonly \"" + std::wstring(shown) + L"\"\n"), std::wstring::npos) << platform::ToUtf8(dump);
    // One line for the top window and one for the field. A raw line feed let through from the text
    // would make it three.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), L'\n'), 2);
    // A text shown cut short, which the dump names as well.
    HWND narrow = Make(nullptr, 0, 0, 60, 40);
    CreateWindowExW(0, L"Static", L"Tank\n1 of the plant", WS_CHILD | WS_VISIBLE | SS_ENDELLIPSIS, 2, 2, 40, 20, narrow, nullptr, nullptr, nullptr);
    dump = platform::ui::DumpWindowTree(narrow);
    DestroyWindow(narrow);
    EXPECT_NE(dump.find(L"cut \"Tank\uFFFD" L"1 of the plant\"\n"), std::wstring::npos) << platform::ToUtf8(dump);
    // The window, its static and the line naming the cut text make three. The line feed inside the
    // text must not add a fourth.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), L'\n'), 3) << platform::ToUtf8(dump);
    // A text drawn as one line (a title) draws its line breaks so as well.
    auto line = [](const wchar_t* text) {
        Canvas canvas(80, 16);
        RECT r{0, 0, 80, 16};
        // DT_SINGLELINE keeps line breaks from starting a new line, so they have to show as
        // characters. The length of -1 means that the text ends at its terminator.
        DrawTextW(canvas.dc, text, -1, &r, DT_SINGLELINE | DT_NOPREFIX);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 80; ++x)
                pixels.push_back(GetPixel(canvas.dc, x, y));
        return pixels;
    };
    EXPECT_TRUE(line(L"a\nb\rc") == line(L"a\uFFFDb\uFFFDc")) << "a line break drawn otherwise than U+FFFD";
}

TEST(Render, DumpHidesPasswordsAndShowsState)
{
    HWND top = Make(nullptr, 0, 0, 100, 100);
    CreateWindowExW(0, L"Edit", L"secret", WS_CHILD | WS_VISIBLE | ES_PASSWORD, 1, 2, 30, 12, top, reinterpret_cast<HMENU>(5), nullptr, nullptr);
    HWND button = CreateWindowExW(0, L"Button", L"OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_DISABLED, 1, 20, 30, 12, top,
                                  reinterpret_cast<HMENU>(1), nullptr, nullptr);
    (void)button;
    std::wstring dump = platform::ui::DumpWindowTree(top);
    // The password appears as one asterisk per character, six for "secret", so its length can
    // still be read from the dump.
    EXPECT_NE(dump.find(L"  Edit #5 (1,2 30x12) \"******\""), std::wstring::npos) << std::string(dump.begin(), dump.end());
    EXPECT_NE(dump.find(L"  Button #1 (1,20 30x12) disabled,default \"OK\""), std::wstring::npos);
    DestroyWindow(top);
}

// A 24-bit bottom-up BMP file: width x height, each pixel (x, y) coloured by f.
std::vector<BYTE> Bmp24(int width, int height, COLORREF (*f)(int, int))
{
    // BMP rows are padded to a multiple of four bytes: a width of 4 needs 12 bytes and no padding,
    // a width of 5 needs 15 and gets 16.
    int stride = (width * 3 + 3) & ~3;
    // 54 bytes are the 14-byte file header and the 40-byte info header. Starting from zero also
    // sets the row padding and the fields not written below, among them the compression, where 0
    // means uncompressed.
    std::vector<BYTE> b(54 + static_cast<std::size_t>(stride * height), 0);
    // Writes the lowest n bytes of v, least significant first, which is the byte order of the BMP
    // format whatever the machine's own.
    auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, static_cast<std::uint32_t>(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    // A positive height marks the rows as stored bottom-up, which the pixel loop below has to
    // match.
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            COLORREF c = f(x, y);
            // The top row is stored last: in a 4 by 2 picture, y = 0 starts at byte 54 + 12 = 66
            // and y = 1 at 54. Each pixel is blue, green, red.
            std::size_t at = 54 + static_cast<std::size_t>((height - 1 - y) * stride + x * 3);
            b[at] = GetBValue(c), b[at + 1] = GetGValue(c), b[at + 2] = GetRValue(c);
        }
    return b;
}

std::string TempFile(const char* name, const std::vector<BYTE>& bytes)
{
    // The process id keeps test programs running at the same time from overwriting each other's
    // files. The caller removes the file.
    std::string path = "/tmp/zelui_" + std::to_string(getpid()) + "_" + name;
    // The stream is a temporary that is closed at the end of this statement, so the bytes are
    // written out before the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(Images, TwentyFourBitBmpLoadsAndScales)
{
    // Left half red, right half blue, top row green.
    auto bytes = Bmp24(4, 2, [](int x, int y) -> COLORREF { return y == 0 ? RGB(0, 255, 0) : x < 2 ? RGB(255, 0, 0) : RGB(0, 0, 255); });
    std::string path = TempFile("a.bmp", bytes);
    // Widens byte by byte, which is enough because these paths are plain ASCII.
    std::wstring wpath(path.begin(), path.end());
    auto bmp = static_cast<HBITMAP>(LoadImageW(nullptr, wpath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(bmp, nullptr);
    BITMAP info{};
    GetObjectW(bmp, sizeof(info), &info);
    EXPECT_EQ(info.bmWidth, 4);
    EXPECT_EQ(info.bmHeight, 2);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bmp);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 3, 1), RGB(0, 0, 255));
    DeleteDC(dc);

    // Asking for 40 by 20 enlarges each source pixel to a block of 10 by 10. The points read below
    // lie well inside their blocks: (2, 18) comes from source pixel (0, 1) and (38, 18) from (3,
    // 1).
    auto big = static_cast<HBITMAP>(LoadImageW(nullptr, wpath.c_str(), IMAGE_BITMAP, 40, 20, LR_LOADFROMFILE));
    ASSERT_NE(big, nullptr);
    GetObjectW(big, sizeof(info), &info);
    EXPECT_EQ(info.bmWidth, 40);
    EXPECT_EQ(info.bmHeight, 20);
    dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, big);
    EXPECT_EQ(GetPixel(dc, 2, 18), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 38, 18), RGB(0, 0, 255));
    DeleteDC(dc);
    // Both bitmaps were selected into contexts that are deleted by now, so they can be released.
    DeleteObject(bmp);
    DeleteObject(big);

    // A cut-off file is refused, not read past its end.
    bytes.resize(60);
    std::string cut = TempFile("cut.bmp", bytes);
    std::wstring wcut(cut.begin(), cut.end());
    EXPECT_EQ(LoadImageW(nullptr, wcut.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    std::remove(path.c_str());
    std::remove(cut.c_str());

    // A sound picture larger than any the pages show is refused by its
    // size, not read.
    std::string large = TempFile("large.bmp", Bmp24(160, 160, [](int, int) -> COLORREF { return RGB(1, 2, 3); }));
    std::wstring wlarge(large.begin(), large.end());
    EXPECT_EQ(LoadImageW(nullptr, wlarge.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
    std::remove(large.c_str());

    // A FIFO in a picture's place is refused at once, not waited on.
    const std::string fifo = "/tmp/zelui_" + std::to_string(getpid()) + "_fifo.bmp";
    // Nothing ever opens the FIFO for writing, so an ordinary blocking open for reading would hang
    // the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::wstring wfifo(fifo.begin(), fifo.end());
    EXPECT_EQ(LoadImageW(nullptr, wfifo.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PIPE));
    std::remove(fifo.c_str());
}

TEST(Images, TransparentBltLeavesTheKeyColour)
{
    auto bmp = CreateCompatibleBitmap(nullptr, 2, 1);
    HDC src = CreateCompatibleDC(nullptr);
    SelectObject(src, bmp);
    SetPixel(src, 0, 0, RGB(255, 0, 255));
    SetPixel(src, 1, 0, RGB(10, 20, 30));
    Canvas canvas(4, 2);
    // The 2 by 1 source is stretched to 4 by 2, so each source pixel covers a 2 by 2 block. The
    // left one has the key colour and leaves the canvas white; the right one is copied.
    ASSERT_TRUE(TransparentBlt(canvas.dc, 0, 0, 4, 2, src, 0, 0, 2, 1, RGB(255, 0, 255)));
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(canvas.dc, 3, 1), RGB(10, 20, 30));
    DeleteDC(src);
    DeleteObject(bmp);
}

TEST(Clipboard, UnicodeTextGoesThroughAndEditsUseIt)
{
    platform::SetClipboardText(L"x\u00e9y");
    EXPECT_EQ(platform::GetClipboardText(), L"x\u00e9y");
    HWND top = Make(nullptr, 0, 0, 100, 100);
    HWND edit = CreateWindowExW(0, L"Edit", L"ab", WS_CHILD | WS_VISIBLE, 0, 0, 50, 12, top, nullptr, nullptr, nullptr);
    // Equal start and end place the caret between the two letters without selecting anything, so
    // the paste inserts and replaces nothing.
    SendMessageW(edit, EM_SETSEL, 1, 1);
    SendMessageW(edit, WM_PASTE, 0, 0);
    wchar_t text[8];
    GetWindowTextW(edit, text, 8);
    EXPECT_STREQ(text, L"ax\u00e9yb");
    HWND password = CreateWindowExW(0, L"Edit", L"pw", WS_CHILD | ES_PASSWORD, 0, 0, 50, 12, top, nullptr, nullptr, nullptr);
    // 0 to -1 selects the whole text, so the copy has something to take. The clipboard must still
    // hold the earlier text afterwards, which shows that a password field does not give out its
    // content.
    SendMessageW(password, EM_SETSEL, 0, -1);
    SendMessageW(password, WM_COPY, 0, 0);
    EXPECT_EQ(platform::GetClipboardText(), L"x\u00e9y");
    DestroyWindow(top);
}

} // namespace
