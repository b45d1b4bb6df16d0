// Drawing: device contexts, fonts, brushes, pens, 32-bit bitmaps, icons and
// image lists over cairo image surfaces.
//
// Text is measured and drawn from one font file through FreeType at fixed
// pixel sizes, unhinted and without kerning, so extents are the same on
// every machine and what is measured is what is drawn: DejaVu Sans
// Condensed at the font's pixel height (11 px for "Tahoma" 8 and the GUI
// font), its bold face for weights of 600 and more and for the system font.
// Shapes are drawn without anti-aliasing on whole pixels, as GDI does.
#pragma once

#include "platform/base/export.h"

#include "platform/ui/winuser.h"

using HPEN = struct HPEN__*;
using HBITMAP = struct HBITMAP__*;
using HIMAGELIST = struct HIMAGELIST__*;

// Red goes in the lowest byte and blue in bits 16 to 23, so RGB(1, 2, 3) is 0x00030201. Bitmap
// pixels are BGRA in memory, so red and blue must be swapped when moving between the two. Each
// argument is cut to a byte: 256 becomes 0 and -1 becomes 255.
#define RGB(r, g, b) (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
inline BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
inline BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
inline BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
// RGB leaves the top byte 0, so none of these three values can collide with a colour it built.
// Test for them before splitting a colour: the getters ignore the top byte and would read CLR_NONE
// as white and CLR_DEFAULT as black.
#define CLR_INVALID 0xFFFFFFFFu
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

// Counts characters, not bytes, and includes the terminating null, so a face name has at most 31
// characters.
#define LF_FACESIZE 32
struct LOGFONTW {
    // In the Win32 convention a negative height is the character height and a positive one the
    // cell height, which includes internal leading. An 8 point font at 96 dpi is -MulDiv(8, 96,
    // 72): 768 + 36 = 804, divided by 72 gives 11, hence -11.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
using LPLOGFONTW = LOGFONTW*;

// By the Win32 definitions tmHeight is tmAscent + tmDescent and already contains
// tmInternalLeading. tmExternalLeading lies outside it, so lines are spaced by tmHeight +
// tmExternalLeading.
struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

struct NONCLIENTMETRICSW {
    // The Win32 contract has the caller store sizeof(NONCLIENTMETRICSW) here before asking for
    // SPI_GETNONCLIENTMETRICS. Adding a field changes that size for every caller.
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONTW lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONTW lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONTW lfMenuFont;
    LOGFONTW lfStatusFont;
    LOGFONTW lfMessageFont;
    int iPaddedBorderWidth;
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Bytes from one row to the next. At 32 bits a row 10 pixels wide takes 40 bytes, so in a
    // top-down bitmap row 3 starts 120 bytes after bmBits.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};

#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define SPI_GETNONCLIENTMETRICS 0x0029
#define SPI_GETICONTITLELOGFONT 0x001F

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
// The same index under a second name, so a switch cannot have a case for both.
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5

// Neither mode is 0, which leaves 0 free as the failure result of SetBkMode, whose normal result
// is the previous mode.
#define TRANSPARENT 1
#define OPAQUE 2

#define SRCCOPY 0x00CC0020u
#define HALFTONE 4
#define COLORONCOLOR 3

// System colours.
#define COLOR_SCROLLBAR 0
// These are indices for GetSysColor and GetSysColorBrush, not colours. A COLORREF parameter would
// accept one without complaint and treat it as a very dark red.
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26

// DrawText.
#define DT_TOP 0x00000000
// DT_LEFT and DT_TOP are 0, so they cannot be tested with &. Left means that neither DT_CENTER nor
// DT_RIGHT is set, and top that neither DT_VCENTER nor DT_BOTTOM is.
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
// Asks DrawTextW to measure instead of draw: the size is written back into the caller's rectangle,
// which is why that parameter is not const.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_HIDEPREFIX 0x00100000

// TextOut alignment.
#define TA_LEFT 0
#define TA_RIGHT 2
// Contains the bit of TA_RIGHT (6 & 2 is 2), so testing that bit alone takes centred text for
// right-aligned. Mask with TA_CENTER first, then compare the result with TA_RIGHT or TA_CENTER.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
// Contains the bit of TA_BOTTOM (24 is 16 + 8), so the vertical part also has to be masked with
// TA_BASELINE and compared as a whole.
#define TA_BASELINE 24

// DrawEdge.
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
// An edge is two nested lines, and each EDGE_ value joins one outer bit with one inner bit: raised
// is 0x0005, sunken 0x000A. Etched mixes the two kinds, 0x0006, which reads as a groove.
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)

// Images.
#define LR_DEFAULTCOLOR 0x0000
#define LR_LOADFROMFILE 0x0010
#define LR_LOADTRANSPARENT 0x0020
#define LR_DEFAULTSIZE 0x0040
#define LR_CREATEDIBSECTION 0x2000
#define LR_SHARED 0x8000
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003

#define ILC_MASK 0x0001
#define ILC_COLOR 0x0000
// The colour depth is stored as a plain number, 0x18 being 24 and 0x20 being 32, beside the
// ILC_MASK bit. ILC_COLOR32 | ILC_MASK is 0x21, so remove the mask bit before comparing depths.
#define ILC_COLOR24 0x0018
#define ILC_COLOR32 0x0020
#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001

// Carries a number in a pointer parameter, so the result must not be dereferenced. Only the low 16
// bits survive: 101 and 65637 (0x10065) give the same value.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
// True for values up to 65535, since 65535 >> 16 is 0 and 65536 >> 16 is 1. A null pointer passes
// too, so check for null first where it has its own meaning.
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

// Device contexts. GetDC gives a context for measuring (what is drawn on it
// outside painting is not kept); BeginPaint gives the renderer's surface
// while a picture is drawn.
ZEL_PLATFORM_API HDC GetDC(HWND hWnd);
// Pairs with GetDC, as DeleteDC does with CreateCompatibleDC and EndPaint with BeginPaint.
ZEL_PLATFORM_API int ReleaseDC(HWND hWnd, HDC hDC);
ZEL_PLATFORM_API HDC CreateCompatibleDC(HDC hdc);
ZEL_PLATFORM_API BOOL DeleteDC(HDC hdc);
// Returns the object that was selected before. By Win32 practice the caller keeps it and selects
// it back before deleting its own object or the context.
ZEL_PLATFORM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
ZEL_PLATFORM_API BOOL DeleteObject(HGDIOBJ ho);
ZEL_PLATFORM_API HGDIOBJ GetStockObject(int i);
ZEL_PLATFORM_API int GetObjectW(HANDLE h, int c, LPVOID pv);
int SaveDC(HDC hdc);
// Takes the number SaveDC returned. In Win32 a negative number counts back from the latest save,
// so -1 undoes the last one.
BOOL RestoreDC(HDC hdc, int nSavedDC);
ZEL_PLATFORM_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT lppt);
// The window origin is subtracted and the viewport origin added. With a window origin of 10 and a
// viewport origin of 100, x = 15 lands on 105.
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
// Can only shrink the clip area, so bracket it with SaveDC and RestoreDC to get the larger area
// back.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int GetClipBox(HDC hdc, LPRECT lprect);

ZEL_PLATFORM_API COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
ZEL_PLATFORM_API int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
COLORREF SetDCPenColor(HDC hdc, COLORREF color);
ZEL_PLATFORM_API COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);

ZEL_PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* lplf);
HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut,
                  DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName);
ZEL_PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
ZEL_PLATFORM_API HBRUSH GetSysColorBrush(int nIndex);
ZEL_PLATFORM_API HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
ZEL_PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// A 32-bit top-down bitmap from pixels (BGRA as Windows lays them out).
ZEL_PLATFORM_API HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);

ZEL_PLATFORM_API DWORD GetSysColor(int nIndex);
ZEL_PLATFORM_API BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);

ZEL_PLATFORM_API BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl);
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* lptm);
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
ZEL_PLATFORM_API int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);

// The right and bottom edges are excluded, as in GDI: {0, 0, 10, 5} fills x 0 to 9 and y 0 to 4.
ZEL_PLATFORM_API int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
ZEL_PLATFORM_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
// Draws from the current position, which MoveToEx sets, and makes the end point the new position.
// GDI leaves the end point itself undrawn, so a line from 0 to 10 covers 0 to 9.
ZEL_PLATFORM_API BOOL LineTo(HDC hdc, int x, int y);
BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags);
BOOL DrawFocusRect(HDC hDC, const RECT* lprc);

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
ZEL_PLATFORM_API BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop);
ZEL_PLATFORM_API int SetStretchBltMode(HDC hdc, int mode);
// Pixels of the source in crTransparent are not copied.
ZEL_PLATFORM_API BOOL TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc,
                    UINT crTransparent);

// Icons: 32-bit images with alpha.
BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw, UINT diFlags);
BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
ZEL_PLATFORM_API BOOL DestroyIcon(HICON hIcon);
BOOL GetIconInfo(HICON hIcon, ICONINFO* piconinfo);
HICON CreateIconIndirect(ICONINFO* piconinfo);
HICON CopyIcon(HICON hIcon);

// BMP and ICO files (LR_LOADFROMFILE) and module resources (resources.h),
// scaled to cx, cy when they are not 0. Icons: the entry closest to the
// size asked (LR_DEFAULTSIZE or 0: the first entry's, or 32 x 32).
ZEL_PLATFORM_API HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);

ZEL_PLATFORM_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
ZEL_PLATFORM_API BOOL ImageList_Destroy(HIMAGELIST himl);
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
ZEL_PLATFORM_API int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
ZEL_PLATFORM_API int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);
// Index -1 means append rather than replace, and the result is the new image's index, or -1 on
// failure.
inline int ImageList_AddIcon(HIMAGELIST himl, HICON hicon) { return ImageList_ReplaceIcon(himl, -1, hicon); }
// Images after the removed one move down, so a stored index 3 becomes 2 once image 1 is gone.
// Remove several from the highest index down.
ZEL_PLATFORM_API BOOL ImageList_Remove(HIMAGELIST himl, int i);
ZEL_PLATFORM_API int ImageList_GetImageCount(HIMAGELIST himl);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags);
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
