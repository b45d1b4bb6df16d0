// GDI handles, device contexts, shapes, blits and text over cairo.
#include "platform/ui/gdistate.h"
#include "platform/ui/paintstate.h"
#include "platform/ui/uistate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace platform::ui {

namespace {

// Implements GDI drawing calls on cairo image surfaces. One process-wide table maps handles to
// shared fonts, brushes, pens, images and device contexts, and its mutex guards the table, not the
// objects found through it. A context joins a surface to an origin and a set of attributes such as
// clip, colours and selected handles. Shapes, text and blits reach the target through BeginDraw,
// which makes a short-lived cairo context with clip and origin applied; the caller destroys it.
// Text is measured and drawn line by line with the selected font, and blits pass through a
// temporary surface.
struct GdiTable {
    std::mutex mutex;
    // Shared ownership lets a call keep using an object it has looked up even if the handle is
    // deleted meanwhile.
    std::map<HGDIOBJ, std::shared_ptr<GdiObject>> objects;
    // Starts far above 31, so FillWithBrush can tell a real handle from a system colour index + 1.
    std::uintptr_t next = 0x300010;
    // Both caches hold handles by index, so asking again for the same index returns the same
    // handle.
    std::map<int, HGDIOBJ> stock;
    std::map<int, HGDIOBJ> sysBrushes;
};

GdiTable& Table()
{
    // Allocated once with no matching delete, so the table remains usable while other static
    // objects are destroyed at exit.
    static auto* t = new GdiTable;
    return *t;
}

cairo_surface_t* ScratchSurface()
{
    // Stands in as the target of contexts without a surface, so drawing on them has somewhere to
    // go. It is shared by all such contexts.
    static cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    return s;
}

FontObject MakeFont(const LOGFONTW& lf)
{
    FontObject f;
    f.logFont = lf;
    // The sign of the height is dropped, so -11 and 11 both give 11 pixels; 0 asks for the
    // default, also 11.
    f.pixelSize = lf.lfHeight == 0 ? 11 : std::abs(static_cast<int>(lf.lfHeight));
    // Fonts are either bold or not: FW_NORMAL (400) stays below the limit, FW_BOLD (700) is above
    // it.
    f.bold = lf.lfWeight >= 600;
    return f;
}

LOGFONTW GuiLogFont(bool bold)
{
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    // The structure is zeroed and the copy stops one short, so the name stays terminated.
    std::wcsncpy(lf.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
    return lf;
}

HGDIOBJ Stock(int index)
{
    auto& t = Table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.stock.find(index);
        if (it != t.stock.end())
            return it->second;
    }
    std::shared_ptr<GdiObject> object;
    auto brush = [](COLORREF c, bool hollow = false) {
        auto b = std::make_shared<BrushObject>();
        b->color = c;
        b->hollow = hollow;
        return b;
    };
    auto pen = [](COLORREF c, int style = PS_SOLID) {
        auto p = std::make_shared<PenObject>();
        p->color = c;
        p->style = style;
        return p;
    };
    switch (index) {
    case WHITE_BRUSH: object = brush(RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: object = brush(RGB(192, 192, 192)); break;
    case GRAY_BRUSH: object = brush(RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: object = brush(RGB(64, 64, 64)); break;
    case BLACK_BRUSH: object = brush(0); break;
    case NULL_BRUSH: object = brush(0, true); break;
    case WHITE_PEN: object = pen(RGB(255, 255, 255)); break;
    case BLACK_PEN: object = pen(0); break;
    case NULL_PEN: object = pen(0, PS_NULL); break;
    case DC_BRUSH: {
        auto b = brush(0);
        // Marks the brush as taking its colour from the context at drawing time, which is what
        // SetDCBrushColor changes.
        b->dcBrush = true;
        object = b;
        break;
    }
    case DC_PEN: {
        auto p = pen(0);
        p->dcPen = true;
        object = p;
        break;
    }
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
        object = std::make_shared<FontObject>(MakeFont(GuiLogFont(index == SYSTEM_FONT)));
        break;
    default:
        return nullptr;
    }
    // The flag makes DeleteObject report success but keep the object, since the handle is shared
    // by everyone who asks for it.
    object->stock = true;
    // Called without the lock, because AddGdiObject takes the same non-recursive mutex and would
    // deadlock.
    HGDIOBJ h = AddGdiObject(object);
    std::lock_guard<std::mutex> lock(t.mutex);
    // If another thread stored this index in the meantime, emplace keeps that entry and both
    // callers get the same handle.
    return t.stock.emplace(index, h).first->second;
}

std::shared_ptr<DcObject> Dc(HDC hdc) { return Gdi<DcObject>(hdc); }

// Logical to surface coordinates, by shifts alone and without scaling. With x = 10, window origin
// 4, viewport origin 20 and device origin 100 the result is 10 - 4 + 20 + 100 = 126.
POINT ToDevice(const DcObject& dc, int x, int y)
{
    return {x - dc.a.windowOrg.x + dc.a.viewportOrg.x + dc.deviceOrigin.x, y - dc.a.windowOrg.y + dc.a.viewportOrg.y + dc.deviceOrigin.y};
}

std::shared_ptr<FontObject> SelectedFont(const DcObject& dc)
{
    auto f = Gdi<FontObject>(dc.a.font);
    // Falls back to the system font when the selected handle no longer names a font, for example
    // after it was deleted.
    return f ? f : Gdi<FontObject>(Stock(SYSTEM_FONT));
}

void FillWithBrush(DcObject& dc, const RECT& r, HBRUSH hbr)
{
    // A brush handle may be a system colour index + 1, as class backgrounds are.
    auto value = reinterpret_cast<std::uintptr_t>(hbr);
    // Values 1 to 31 are read as index + 1, so COLOR_3DFACE + 1 finds the brush of COLOR_3DFACE.
    std::shared_ptr<BrushObject> brush = value > 0 && value <= 31 ? Gdi<BrushObject>(GetSysColorBrush(static_cast<int>(value - 1)))
                                                                  : Gdi<BrushObject>(hbr);
    // A hollow brush or an unknown handle paints nothing; neither is reported as an error.
    if (!brush || brush->hollow)
        return;
    cairo_t* cr = BeginDraw(dc);
    SetSourceColor(cr, brush->dcBrush ? dc.a.dcBrush : brush->color);
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr);
    cairo_destroy(cr);
}

cairo_surface_t* SurfaceOf(const DcObject& dc) { return dc.surface ? dc.surface : ScratchSurface(); }

} // namespace

std::shared_ptr<GdiObject> FindGdiObject(HGDIOBJ h)
{
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(h);
    return it == t.objects.end() ? nullptr : it->second;
}

// Handles count upwards and are not given out again, so a stale handle fails its lookup instead of
// naming a newer object.
HGDIOBJ AddGdiObject(std::shared_ptr<GdiObject> object)
{
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    HGDIOBJ h = reinterpret_cast<HGDIOBJ>(t.next);
    t.next += 4;
    t.objects.emplace(h, std::move(object));
    return h;
}

cairo_surface_t* NewSurface(int width, int height)
{
    // Each side is raised to at least 1, so an empty size still gives a usable image.
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height));
}

HGDIOBJ WrapSurface(cairo_surface_t* surface, bool icon)
{
    auto image = std::make_shared<ImageObject>();
    image->surface = surface;
    image->icon = icon;
    return AddGdiObject(image);
}

// The clip is in surface pixels, while origin says where the window's (0, 0) lies on the surface.
// `own` stays unset here, and that is how SelectObject knows to refuse bitmaps.
HDC CreateSurfaceDC(cairo_surface_t* surface, POINT origin, RECT clip, HWND hwnd)
{
    auto dc = std::make_shared<DcObject>();
    dc->surface = surface;
    dc->deviceOrigin = origin;
    dc->a.clip = clip;
    dc->hwnd = hwnd;
    dc->a.font = Stock(SYSTEM_FONT);
    dc->a.brush = Stock(WHITE_BRUSH);
    dc->a.pen = Stock(BLACK_PEN);
    return static_cast<HDC>(AddGdiObject(dc));
}

cairo_t* BeginDraw(DcObject& dc)
{
    cairo_t* cr = cairo_create(SurfaceOf(dc));
    const RECT& c = dc.a.clip;
    // The clip goes in before the translation because it is kept in surface coordinates. An
    // inverted rectangle is cut to zero size and lets nothing through.
    cairo_rectangle(cr, c.left, c.top, std::max(0, static_cast<int>(c.right - c.left)), std::max(0, static_cast<int>(c.bottom - c.top)));
    cairo_clip(cr);
    // From here on callers draw in logical coordinates; doing their own ToDevice as well would
    // shift twice.
    POINT o = ToDevice(dc, 0, 0);
    cairo_translate(cr, o.x, o.y);
    // Without smoothing, edges fall on whole pixels and colours stay exact, as GDI callers expect.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    return cr;
}

void SetSourceColor(cairo_t* cr, COLORREF c) { cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0); }

} // namespace platform::ui

using namespace platform::ui;

HDC GetDC(HWND hWnd)
{
    RECT client{};
    if (hWnd && !GetClientRect(hWnd, &client))
        return nullptr;
    // There is no surface behind this context, so it serves for measuring text and holding
    // attributes; drawing on it lands on the scratch surface.
    HDC hdc = CreateSurfaceDC(nullptr, {0, 0}, {0, 0, 1, 1}, hWnd);
    if (hWnd) {
        // Selecting the window's font makes measurements agree with the text the window shows.
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(hWnd, WM_GETFONT, 0, 0));
        if (font)
            SelectObject(hdc, font);
    }
    return hdc;
}

// GetDC makes a new context on each call, so releasing one means deleting it.
int ReleaseDC(HWND, HDC hDC) { return DeleteDC(hDC); }

HDC CreateCompatibleDC(HDC)
{
    HDC hdc = CreateSurfaceDC(nullptr, {0, 0}, {0, 0, 1, 1}, nullptr);
    auto dc = Dc(hdc);
    // An own surface marks a memory context, the kind that accepts bitmaps. It is the 1 x 1
    // default until one is selected.
    dc->own = NewSurface(1, 1);
    dc->surface = dc->own;
    return hdc;
}

BOOL DeleteDC(HDC hdc)
{
    auto& t = Table();
    // Declared before the lock and so destroyed after it: the object's destructor runs with the
    // mutex already released.
    std::shared_ptr<GdiObject> gone;
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(hdc);
    if (it == t.objects.end() || !dynamic_cast<DcObject*>(it->second.get()))
        return FALSE;
    gone = it->second;
    t.objects.erase(it);
    return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    auto dc = Dc(hdc);
    auto object = FindGdiObject(h);
    if (!dc || !object)
        return nullptr;
    HGDIOBJ old = nullptr;
    // The slot is chosen by the object's actual type, since a handle does not tell its kind.
    if (dynamic_cast<FontObject*>(object.get()))
        old = dc->a.font, dc->a.font = h;
    else if (dynamic_cast<BrushObject*>(object.get()))
        old = dc->a.brush, dc->a.brush = h;
    else if (dynamic_cast<PenObject*>(object.get()))
        old = dc->a.pen, dc->a.pen = h;
    else if (auto* image = dynamic_cast<ImageObject*>(object.get())) {
        if (!dc->own)
            return nullptr; // bitmaps go into memory contexts only
        old = dc->bitmap;
        dc->bitmap = h;
        // Drawing now goes straight into the bitmap's pixels.
        dc->surface = image->surface;
        // The clip is reset to the whole bitmap; the one before it, 1 x 1 on a new context, would
        // cut off nearly everything.
        dc->a.clip = {0, 0, image->Width(), image->Height()};
        if (!old)
            old = h; // the default 1 x 1 bitmap has no handle; callers only select it back
    } else
        return nullptr;
    return old;
}

BOOL DeleteObject(HGDIOBJ ho)
{
    auto& t = Table();
    std::shared_ptr<GdiObject> gone;
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(ho);
    // Contexts are refused here and have to go through DeleteDC, which in turn refuses everything
    // else.
    if (it == t.objects.end() || dynamic_cast<DcObject*>(it->second.get()))
        return FALSE;
    if (it->second->stock)
        return TRUE;
    gone = it->second;
    t.objects.erase(it);
    return TRUE;
}

HGDIOBJ GetStockObject(int i) { return Stock(i); }

int GetObjectW(HANDLE h, int c, LPVOID pv)
{
    auto object = FindGdiObject(h);
    if (auto font = std::dynamic_pointer_cast<FontObject>(object)) {
        // A null buffer asks for the size needed; a buffer too small gets nothing and the answer
        // is 0.
        if (!pv)
            return sizeof(LOGFONTW);
        if (c < static_cast<int>(sizeof(LOGFONTW)))
            return 0;
        std::memcpy(pv, &font->logFont, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    if (auto image = std::dynamic_pointer_cast<ImageObject>(object)) {
        if (!pv)
            return sizeof(BITMAP);
        if (c < static_cast<int>(sizeof(BITMAP)))
            return 0;
        // Describes the surface as 32-bit rows of width * 4 bytes. The pointer leads to the live
        // pixels, not a copy, so it must not outlive the bitmap.
        BITMAP bm{0, image->Width(), image->Height(), image->Width() * 4, 1, 32, cairo_image_surface_get_data(image->surface)};
        std::memcpy(pv, &bm, sizeof(BITMAP));
        return sizeof(BITMAP);
    }
    return 0;
}

int SaveDC(HDC hdc)
{
    auto dc = Dc(hdc);
    if (!dc)
        return 0;
    // Saves the attributes, among them clip, origins, colours and selected font, brush and pen.
    // The selected bitmap and its surface lie outside them and are not restored.
    dc->saved.push_back(dc->a);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int n)
{
    auto dc = Dc(hdc);
    if (!dc || dc->saved.empty())
        return FALSE;
    // A negative n counts back from the newest level, a positive one is a value SaveDC returned.
    // With three levels saved, -1 gives index 2 and 2 gives index 1. Zero or too large a count
    // wraps to a huge index, which the next check rejects.
    std::size_t index = n < 0 ? dc->saved.size() - static_cast<std::size_t>(-n) : static_cast<std::size_t>(n) - 1;
    if (index >= dc->saved.size())
        return FALSE;
    dc->a = dc->saved[index];
    // Drops the restored level and every one saved after it.
    dc->saved.resize(index);
    return TRUE;
}

namespace {
// Moves an origin of a context (to, or by, x and y); the old one in *old.
BOOL MoveOrigin(HDC hdc, POINT DcObject::Attributes::*origin, int x, int y, bool relative, LPPOINT old)
{
    auto dc = Dc(hdc);
    if (!dc)
        return FALSE;
    // The member pointer picks the viewport or window origin, so one body serves all three
    // setters.
    POINT& p = dc->a.*origin;
    if (old)
        *old = p;
    p = relative ? POINT{p.x + x, p.y + y} : POINT{x, y};
    return TRUE;
}
} // namespace

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) { return MoveOrigin(hdc, &DcObject::Attributes::viewportOrg, x, y, false, old); }
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) { return MoveOrigin(hdc, &DcObject::Attributes::viewportOrg, x, y, true, old); }
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) { return MoveOrigin(hdc, &DcObject::Attributes::windowOrg, x, y, false, old); }

BOOL GetViewportOrgEx(HDC hdc, LPPOINT p)
{
    auto dc = Dc(hdc);
    if (!dc || !p)
        return FALSE;
    *p = dc->a.viewportOrg;
    return TRUE;
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    auto dc = Dc(hdc);
    if (!dc)
        return 0;
    // The clip is stored in surface pixels, so the corners are converted first. Moving an origin
    // later therefore leaves the clip where it is.
    POINT a = ToDevice(*dc, left, top), b = ToDevice(*dc, right, bottom);
    RECT r{a.x, a.y, b.x, b.y};
    RECT clip = dc->a.clip;
    // Intersecting can shrink the clip but not widen it; callers who need the old one back use
    // SaveDC and RestoreDC.
    IntersectRect(&dc->a.clip, &clip, &r);
    return IsRectEmpty(&dc->a.clip) ? 1 : 2; // NULLREGION, SIMPLEREGION
}

int GetClipBox(HDC hdc, LPRECT r)
{
    auto dc = Dc(hdc);
    if (!dc || !r)
        return 0;
    POINT o = ToDevice(*dc, 0, 0);
    *r = dc->a.clip;
    // Undoes the origin to answer in logical coordinates: a clip starting at pixel 30 with the
    // logical origin at pixel 20 is reported as 10.
    OffsetRect(r, -o.x, -o.y);
    return IsRectEmpty(r) ? 1 : 2;
}

namespace {
// Sets one attribute of a context and answers the old value (`failed` for
// a bad handle); Get answers the current one.
template <class T>
T Exchange(HDC hdc, T DcObject::Attributes::*field, T value, T failed)
{
    auto dc = Dc(hdc);
    if (!dc)
        return failed;
    // After the swap the parameter holds the old value, which is what the setters must return.
    std::swap(dc->a.*field, value);
    return value;
}
template <class T>
T Current(HDC hdc, T DcObject::Attributes::*field, T failed)
{
    auto dc = Dc(hdc);
    return dc ? dc->a.*field : failed;
}
} // namespace

COLORREF SetTextColor(HDC hdc, COLORREF c) { return Exchange(hdc, &DcObject::Attributes::text, c, CLR_INVALID); }
COLORREF GetTextColor(HDC hdc) { return Current(hdc, &DcObject::Attributes::text, CLR_INVALID); }
COLORREF SetBkColor(HDC hdc, COLORREF c) { return Exchange(hdc, &DcObject::Attributes::bk, c, CLR_INVALID); }
COLORREF GetBkColor(HDC hdc) { return Current(hdc, &DcObject::Attributes::bk, CLR_INVALID); }
int SetBkMode(HDC hdc, int mode) { return Exchange(hdc, &DcObject::Attributes::bkMode, mode, 0); }
int GetBkMode(HDC hdc) { return Current(hdc, &DcObject::Attributes::bkMode, 0); }
UINT SetTextAlign(HDC hdc, UINT align) { return Exchange(hdc, &DcObject::Attributes::textAlign, align, 0xFFFFFFFFu); }
COLORREF SetDCBrushColor(HDC hdc, COLORREF c) { return Exchange(hdc, &DcObject::Attributes::dcBrush, c, CLR_INVALID); }
COLORREF SetDCPenColor(HDC hdc, COLORREF c) { return Exchange(hdc, &DcObject::Attributes::dcPen, c, CLR_INVALID); }

COLORREF GetPixel(HDC hdc, int x, int y)
{
    auto dc = Dc(hdc);
    if (!dc)
        return CLR_INVALID;
    cairo_surface_t* s = SurfaceOf(*dc);
    POINT p = ToDevice(*dc, x, y);
    // Checked against the surface rather than the clip, because the pixel is read from memory
    // directly.
    if (p.x < 0 || p.y < 0 || p.x >= cairo_image_surface_get_width(s) || p.y >= cairo_image_surface_get_height(s))
        return CLR_INVALID;
    // Finishes pending cairo drawing, without which the memory read below could be out of date.
    cairo_surface_flush(s);
    const auto* row = cairo_image_surface_get_data(s) + p.y * cairo_image_surface_get_stride(s);
    std::uint32_t v;
    std::memcpy(&v, row + p.x * 4, 4);
    // The surface keeps red in bits 16 to 23, a COLORREF keeps it in the lowest byte. 0xFF0078D7
    // thus becomes RGB(0, 120, 215).
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    auto dc = Dc(hdc);
    if (!dc)
        return CLR_INVALID;
    cairo_t* cr = BeginDraw(*dc);
    SetSourceColor(cr, color);
    cairo_rectangle(cr, x, y, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    // The requested colour is returned even when the clip kept the pixel from changing.
    return color;
}

HFONT CreateFontIndirectW(const LOGFONTW* lf)
{
    if (!lf)
        return nullptr;
    return static_cast<HFONT>(AddGdiObject(std::make_shared<FontObject>(MakeFont(*lf))));
}

HFONT CreateFontW(int cHeight, int cWidth, int esc, int orient, int weight, DWORD italic, DWORD underline, DWORD strike, DWORD charset,
                  DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitch, LPCWSTR face)
{
    // Filled by position, so the values must stay in LOGFONTW's field order.
    LOGFONTW lf{cHeight, cWidth, esc, orient, weight, static_cast<BYTE>(italic), static_cast<BYTE>(underline), static_cast<BYTE>(strike),
                static_cast<BYTE>(charset), static_cast<BYTE>(outPrecision), static_cast<BYTE>(clipPrecision), static_cast<BYTE>(quality),
                static_cast<BYTE>(pitch), {}};
    if (face)
        std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto b = std::make_shared<BrushObject>();
    b->color = color;
    return static_cast<HBRUSH>(AddGdiObject(b));
}

// Works as Stock does: look up, create without the lock, then keep whichever entry was stored
// first. The stock flag protects the shared brush from DeleteObject.
HBRUSH GetSysColorBrush(int index)
{
    auto& t = Table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.sysBrushes.find(index);
        if (it != t.sysBrushes.end())
            return static_cast<HBRUSH>(it->second);
    }
    auto b = std::make_shared<BrushObject>();
    b->color = GetSysColor(index);
    b->stock = true;
    HGDIOBJ h = AddGdiObject(b);
    std::lock_guard<std::mutex> lock(t.mutex);
    return static_cast<HBRUSH>(t.sysBrushes.emplace(index, h).first->second);
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    auto p = std::make_shared<PenObject>();
    p->style = style;
    // Width 0 means a one-pixel pen, and negative widths end up the same.
    p->width = std::max(1, width);
    p->color = color;
    return static_cast<HPEN>(AddGdiObject(p));
}

HBITMAP CreateCompatibleBitmap(HDC, int cx, int cy)
{
    if (cx <= 0 || cy <= 0)
        return nullptr;
    cairo_surface_t* s = NewSurface(cx, cy);
    cairo_t* cr = cairo_create(s);
    // A new surface is fully transparent; painting it makes the bitmap opaque black.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return static_cast<HBITMAP>(WrapSurface(s, false));
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bits, const void* pixels)
{
    // Pixel formats other than 32 bits are refused rather than converted.
    if (width <= 0 || height <= 0 || bits != 32)
        return nullptr;
    cairo_surface_t* s = NewSurface(width, height);
    if (pixels) {
        cairo_surface_flush(s);
        auto* data = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        const auto* src = static_cast<const BYTE*>(pixels);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Source rows follow each other without padding, while the surface is addressed by
                // its own stride.
                const BYTE* p = src + (static_cast<std::size_t>(y) * width + x) * 4;
                // Premultiplied as cairo keeps it.
                std::uint32_t a = p[3];
                // Source bytes come as blue, green, red, alpha. Each colour is scaled by alpha:
                // red 200 at alpha 128 is stored as 200 * 128 / 255 = 100.
                std::uint32_t v = (a << 24) | ((p[2] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[0] * a / 255);
                std::memcpy(data + y * stride + x * 4, &v, 4);
            }
        // Tells cairo that the pixels were changed behind its back.
        cairo_surface_mark_dirty(s);
    }
    return static_cast<HBITMAP>(WrapSurface(s, false));
}

DWORD GetSysColor(int index)
{
    switch (index) {
    case COLOR_WINDOW:
    case COLOR_BTNHIGHLIGHT:
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_CAPTIONTEXT:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
    case COLOR_WINDOWFRAME:
    case COLOR_INFOTEXT:
        return RGB(0, 0, 0);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_INFOBK:
        return RGB(255, 255, 225);
    case COLOR_HOTLIGHT:
        return RGB(0, 102, 204);
    case COLOR_ACTIVECAPTION:
        return RGB(153, 180, 209);
    case COLOR_SCROLLBAR:
        return RGB(200, 200, 200);
    // An index without a case of its own gets white, so there is no failure value to check for.
    default:
        return RGB(255, 255, 255);
    }
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID pv, UINT)
{
    if (!pv)
        return FALSE;
    if (action == SPI_GETNONCLIENTMETRICS) {
        auto* m = static_cast<NONCLIENTMETRICSW*>(pv);
        // A structure one int shorter than the full one is accepted, as callers built without the
        // last member pass it.
        if (m->cbSize < sizeof(NONCLIENTMETRICSW) - sizeof(int))
            return FALSE;
        UINT size = m->cbSize;
        // Clears just the size the caller stated, so a shorter structure is not overrun. cbSize is
        // kept aside because the clearing wipes it.
        std::memset(m, 0, size);
        m->cbSize = size;
        m->iBorderWidth = 1;
        m->iScrollWidth = m->iScrollHeight = 17;
        m->iCaptionWidth = m->iCaptionHeight = 19;
        m->lfCaptionFont = GuiLogFont(true);
        m->lfSmCaptionFont = m->lfMenuFont = m->lfStatusFont = m->lfMessageFont = GuiLogFont(false);
        return TRUE;
    }
    if (action == SPI_GETICONTITLELOGFONT) {
        *static_cast<LOGFONTW*>(pv) = GuiLogFont(false);
        return TRUE;
    }
    return FALSE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int c, SIZE* size)
{
    auto dc = Dc(hdc);
    // Null text is fine as long as the count is 0; the extent then has no width but still the line
    // height.
    if (!dc || !size || (!text && c > 0) || c < 0)
        return FALSE;
    auto font = SelectedFont(*dc);
    int ascent, descent, average;
    FontMetrics(FontPixelSize(font.get()), FontIsBold(font.get()), ascent, descent, average);
    size->cx = TextWidth(std::wstring(text ? text : L"", static_cast<std::size_t>(c)), FontPixelSize(font.get()), FontIsBold(font.get()));
    // The height comes from the font, not from the characters, so lines of one font are equally
    // tall.
    size->cy = ascent + descent;
    return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm)
{
    auto dc = Dc(hdc);
    if (!dc || !tm)
        return FALSE;
    auto font = SelectedFont(*dc);
    int ascent, descent, average;
    FontMetrics(FontPixelSize(font.get()), FontIsBold(font.get()), ascent, descent, average);
    // Fields that are not set below read as zero.
    std::memset(tm, 0, sizeof(*tm));
    tm->tmHeight = ascent + descent;
    tm->tmAscent = ascent;
    tm->tmDescent = descent;
    tm->tmAveCharWidth = average;
    tm->tmMaxCharWidth = FontPixelSize(font.get());
    tm->tmWeight = FontIsBold(font.get()) ? FW_BOLD : FW_NORMAL;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmCharSet = DEFAULT_CHARSET;
    return TRUE;
}

namespace {

// Draws one line with its top-left at (x, y) in logical coordinates; the
// background is filled first when the context is opaque.
void DrawLine(DcObject& dc, int x, int y, const std::wstring& text)
{
    auto font = SelectedFont(dc);
    int size = FontPixelSize(font.get());
    bool bold = FontIsBold(font.get());
    int ascent, descent, average;
    FontMetrics(size, bold, ascent, descent, average);
    TextRun run = ShapeText(text, size, bold);
    cairo_t* cr = BeginDraw(dc);
    // The background covers the text's rounded width and full line height, and must be painted
    // before the glyphs.
    if (dc.a.bkMode == OPAQUE) {
        SetSourceColor(cr, dc.a.bk);
        cairo_rectangle(cr, x, y, std::lround(run.width), ascent + descent);
        cairo_fill(cr);
    }
    SetSourceColor(cr, dc.a.text);
    // Glyphs are placed by their baseline, which lies `ascent` below the top of the line.
    DrawGlyphs(cr, run, x, y + ascent, size, bold);
    cairo_destroy(cr);
}

} // namespace

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int c)
{
    auto dc = Dc(hdc);
    if (!dc || (!text && c > 0) || c < 0)
        return FALSE;
    // Copied because the caller's text need not end with a null after c characters.
    std::wstring s(text ? text : L"", static_cast<std::size_t>(c));
    SIZE extent{};
    GetTextExtentPoint32W(hdc, s.c_str(), c, &extent);
    UINT align = dc->a.textAlign;
    // TA_CENTER contains the TA_RIGHT bit, so it has to be compared whole and tested first. For
    // text 40 wide at x = 100, centring starts at 80 and right alignment at 60.
    if ((align & TA_CENTER) == TA_CENTER)
        x -= extent.cx / 2;
    else if (align & TA_RIGHT)
        x -= extent.cx;
    // The same holds here: TA_BASELINE contains the TA_BOTTOM bit.
    if ((align & TA_BASELINE) == TA_BASELINE) {
        TEXTMETRICW tm{};
        GetTextMetricsW(hdc, &tm);
        y -= tm.tmAscent;
    } else if (align & TA_BOTTOM)
        y -= extent.cy;
    DrawLine(*dc, x, y, s);
    return TRUE;
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format)
{
    auto dc = Dc(hdc);
    if (!dc || !rc)
        return 0;
    // A negative count means the text runs up to its null; null text is treated as empty.
    std::wstring s = text ? (count < 0 ? std::wstring(text) : std::wstring(text, static_cast<std::size_t>(count))) : std::wstring();
    // Prefix characters: "&x" shows x, "&&" shows "&".
    if (!(format & DT_NOPREFIX)) {
        std::wstring plain;
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Skips the ampersand and takes the next character as it is, so "A && &B" becomes "A &
            // B". One at the very end has nothing to mark and is dropped.
            if (s[i] == L'&' && i + 1 < s.size())
                ++i;
            else if (s[i] == L'&')
                continue;
            plain += s[i];
        }
        s = plain;
    }
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    int lineHeight = tm.tmHeight;
    int width = rc->right - rc->left;
    auto measure = [&](const std::wstring& t) {
        SIZE e{};
        GetTextExtentPoint32W(hdc, t.c_str(), static_cast<int>(t.size()), &e);
        return static_cast<int>(e.cx);
    };
    std::vector<std::wstring> lines;
    if (format & DT_SINGLELINE) {
        // Line breaks do not break the line; they are drawn as what they
        // are not: text (ShapeText).
        lines.push_back(s);
    } else {
        // Splits at each line feed and drops a carriage return before it. "a\r\nb" gives two
        // lines, and a trailing line feed gives an empty last one.
        std::size_t start = 0;
        for (;;) {
            std::size_t end = s.find(L'\n', start);
            std::wstring line = s.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
            if (!line.empty() && line.back() == L'\r')
                line.pop_back();
            if (format & DT_WORDBREAK) {
                // Break at spaces; a word longer than the line stays whole.
                while (measure(line) > width) {
                    std::size_t cut = std::wstring::npos;
                    // Searches from the right for the last space whose left part fits, which makes
                    // each line as long as possible. If "one two" fits but "one two three" does
                    // not, the line is cut there, the space is dropped and "three" goes round
                    // again.
                    for (std::size_t i = line.size(); i-- > 0;)
                        if (line[i] == L' ' && measure(line.substr(0, i)) <= width) {
                            cut = i;
                            break;
                        }
                    if (cut == std::wstring::npos)
                        break;
                    lines.push_back(line.substr(0, cut));
                    line = line.substr(cut + 1);
                }
            }
            lines.push_back(line);
            if (end == std::wstring::npos)
                break;
            start = end + 1;
        }
    }
    // Applies to a single line that is too wide, whether asked for as one or merely turning out
    // so.
    if ((format & DT_END_ELLIPSIS) && lines.size() == 1 && measure(lines[0]) > width) {
        std::wstring& line = lines[0];
        // Reported before the shortening, so the note carries the full text; a measuring call
        // shows nothing and reports nothing.
        if (!(format & DT_CALCRECT) && dc->hwnd) {
            // Where the window shows it, in its client coordinates.
            POINT a = ToDevice(*dc, rc->left, rc->top), b = ToDevice(*dc, rc->right, rc->bottom);
            NoteCutText(dc->hwnd, {a.x - dc->deviceOrigin.x, a.y - dc->deviceOrigin.y, b.x - dc->deviceOrigin.x, b.y - dc->deviceOrigin.y},
                        line);
        }
        // Takes characters off the end until the rest fits together with the dots. In a very
        // narrow rectangle only the dots remain.
        while (!line.empty() && measure(line + L"...") > width)
            line.pop_back();
        line += L"...";
    }
    int widest = 0;
    for (auto& line : lines)
        widest = std::max(widest, measure(line));
    int total = lineHeight * static_cast<int>(lines.size());
    // Measuring changes just the right and bottom edges and draws nothing. It comes after wrapping
    // and shortening, so the size matches what would be drawn.
    if (format & DT_CALCRECT) {
        rc->right = rc->left + widest;
        rc->bottom = rc->top + total;
        return total;
    }
    int y = rc->top;
    if (format & DT_SINGLELINE) {
        // Vertical placement is limited to single-line text. With top 10, bottom 40 and a line
        // height of 13, y is 10 + (30 - 13) / 2 = 18.
        if (format & DT_VCENTER)
            y = rc->top + (rc->bottom - rc->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rc->bottom - lineHeight;
    }
    // The clip is narrowed for this text alone; the copy puts it back at the end.
    DcObject::Attributes saved = dc->a;
    if (!(format & DT_NOCLIP)) {
        POINT a = ToDevice(*dc, rc->left, rc->top), b = ToDevice(*dc, rc->right, rc->bottom);
        RECT r{a.x, a.y, b.x, b.y};
        RECT clip = dc->a.clip;
        IntersectRect(&dc->a.clip, &clip, &r);
    }
    for (auto& line : lines) {
        int w = measure(line);
        int x = rc->left;
        if (format & DT_CENTER)
            x = rc->left + (width - w) / 2;
        else if (format & DT_RIGHT)
            x = rc->right - w;
        // A context in OPAQUE mode also gets the background behind each line filled.
        DrawLine(*dc, x, y, line);
        y += lineHeight;
    }
    dc->a = saved;
    return total;
}

int FillRect(HDC hDC, const RECT* r, HBRUSH hbr)
{
    auto dc = Dc(hDC);
    if (!dc || !r)
        return 0;
    FillWithBrush(*dc, *r, hbr);
    return 1;
}

int FrameRect(HDC hDC, const RECT* r, HBRUSH hbr)
{
    if (!r)
        return 0;
    // Four strips one pixel thick, all inside the rectangle, as right and bottom are exclusive.
    RECT sides[4] = {{r->left, r->top, r->right, r->top + 1},
                     {r->left, r->bottom - 1, r->right, r->bottom},
                     {r->left, r->top, r->left + 1, r->bottom},
                     {r->right - 1, r->top, r->right, r->bottom}};
    for (auto& side : sides)
        FillRect(hDC, &side, hbr);
    return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    auto dc = Dc(hdc);
    if (!dc)
        return FALSE;
    // The interior stops one pixel short on each side, where the frame goes. With a PS_NULL pen
    // that border is left untouched.
    RECT inner{left + 1, top + 1, right - 1, bottom - 1};
    FillWithBrush(*dc, inner, static_cast<HBRUSH>(dc->a.brush));
    auto pen = Gdi<PenObject>(dc->a.pen);
    if (pen && pen->style != PS_NULL) {
        COLORREF color = pen->dcPen ? dc->a.dcPen : pen->color;
        // FrameRect needs a brush, so the pen's colour is wrapped in a temporary one and deleted
        // afterwards.
        HBRUSH b = CreateSolidBrush(color);
        RECT outer{left, top, right, bottom};
        FrameRect(hdc, &outer, b);
        DeleteObject(b);
    }
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old)
{
    auto dc = Dc(hdc);
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->a.current;
    dc->a.current = {x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    auto dc = Dc(hdc);
    if (!dc)
        return FALSE;
    auto pen = Gdi<PenObject>(dc->a.pen);
    POINT from = dc->a.current;
    // The position moves even when the pen draws nothing, so a following LineTo starts at the
    // right place.
    dc->a.current = {x, y};
    if (!pen || pen->style == PS_NULL)
        return TRUE;
    // Whole pixels, the end point left out as GDI does.
    cairo_t* cr = BeginDraw(*dc);
    SetSourceColor(cr, pen->dcPen ? dc->a.dcPen : pen->color);
    int w = pen->width;
    if (from.y == y || from.x == x) {
        bool horizontal = from.y == y;
        int a = horizontal ? from.x : from.y, b = horizontal ? x : y;
        // Keeps the start pixel and leaves out the end in both directions: 2 to 6 covers 2..5, and
        // 6 to 2 covers 3..6. A line of no length gives an empty range.
        int lo = a < b ? a : b + 1, hi = a < b ? b : a + 1; // [lo, hi)
        int step = pen->style == PS_DOT ? 2 : pen->style == PS_DASH ? 6 : 0;
        for (int p = lo; p < hi; ++p) {
            // Dots are one pixel on and one off, dashes four on and two off, counted from the
            // lower end whichever way the line runs.
            if (step && ((p - lo) % step) >= (pen->style == PS_DOT ? 1 : 4))
                continue;
            if (horizontal)
                cairo_rectangle(cr, p, y - (w - 1) / 2, 1, w);
            else
                cairo_rectangle(cr, x - (w - 1) / 2, p, w, 1);
        }
        cairo_fill(cr);
    } else {
        cairo_set_line_width(cr, w);
        // The half pixel aims a slanted line at pixel centres instead of the corners between them.
        // Dot and dash styles are drawn solid here.
        cairo_move_to(cr, from.x + 0.5, from.y + 0.5);
        cairo_line_to(cr, x + 0.5, y + 0.5);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT flags)
{
    if (!qrc)
        return FALSE;
    // Paints one ring and then shrinks r on the sides it painted, so that the next call lands just
    // inside the first. Sides without a flag keep their position.
    auto line = [&](COLORREF topLeft, COLORREF bottomRight, RECT& r) {
        HBRUSH a = CreateSolidBrush(topLeft), b = CreateSolidBrush(bottomRight);
        RECT side;
        if (flags & BF_TOP)
            side = {r.left, r.top, r.right, r.top + 1}, FillRect(hdc, &side, a);
        if (flags & BF_LEFT)
            side = {r.left, r.top, r.left + 1, r.bottom}, FillRect(hdc, &side, a);
        if (flags & BF_BOTTOM)
            side = {r.left, r.bottom - 1, r.right, r.bottom}, FillRect(hdc, &side, b);
        if (flags & BF_RIGHT)
            side = {r.right - 1, r.top, r.right, r.bottom}, FillRect(hdc, &side, b);
        DeleteObject(a);
        DeleteObject(b);
        if (flags & BF_TOP)
            ++r.top;
        if (flags & BF_LEFT)
            ++r.left;
        if (flags & BF_BOTTOM)
            --r.bottom;
        if (flags & BF_RIGHT)
            --r.right;
    };
    // A copy, so the caller's rectangle stays as it was.
    RECT r = *qrc;
    // The outer ring must come before the inner one, because each ring moves r inwards. Raised
    // edges are light at the top left and dark at the bottom right; sunken ones are the reverse.
    if (edge & BDR_RAISEDOUTER)
        line(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW), r);
    else if (edge & BDR_SUNKENOUTER)
        line(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT), r);
    if (edge & BDR_RAISEDINNER)
        line(GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW), r);
    else if (edge & BDR_SUNKENINNER)
        line(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT), r);
    return TRUE;
}

BOOL DrawFocusRect(HDC hDC, const RECT* r)
{
    auto dc = Dc(hDC);
    if (!dc || !r)
        return FALSE;
    cairo_t* cr = BeginDraw(*dc);
    SetSourceColor(cr, 0);
    // One pixel on, one off, gives the dotted look.
    double dash[] = {1.0};
    cairo_set_dash(cr, dash, 1, 0);
    cairo_set_line_width(cr, 1);
    // Keeps the one-pixel stroke inside the rectangle: with left 10 and right 20 it runs from 10.5
    // to 19.5 and covers pixels 10 to 19.
    cairo_rectangle(cr, r->left + 0.5, r->top + 0.5, r->right - r->left - 1, r->bottom - r->top - 1);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return TRUE;
}

namespace {
// Copies (and scales) the source rectangle of one context onto another;
// `prepare` may replace the source surface (colour keys).
BOOL Blit(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc, UINT key, bool keyed)
{
    auto dst = Dc(hdcDest), src = Dc(hdcSrc);
    // An empty source is refused, since its size is divided by further down.
    if (!dst || !src || wSrc <= 0 || hSrc <= 0)
        return FALSE;
    cairo_surface_t* from = SurfaceOf(*src);
    POINT so = ToDevice(*src, xSrc, ySrc);
    // The source part as a surface of its own (keyed pixels made clear).
    cairo_surface_t* part = NewSurface(wSrc, hSrc);
    cairo_t* pc = cairo_create(part);
    cairo_set_source_surface(pc, from, -so.x, -so.y);
    // SOURCE copies pixels together with their alpha instead of blending them. As the part is a
    // separate copy, source and target may be the same surface.
    cairo_set_operator(pc, CAIRO_OPERATOR_SOURCE);
    cairo_paint(pc);
    cairo_destroy(pc);
    cairo_surface_flush(part);
    auto* data = cairo_image_surface_get_data(part);
    int stride = cairo_image_surface_get_stride(part);
    for (int y = 0; y < hSrc; ++y)
        for (int x = 0; x < wSrc; ++x) {
            std::uint32_t v;
            std::memcpy(&v, data + y * stride + x * 4, 4);
            // Compared by colour alone, without alpha: 0xFFFF00FF matches a key of RGB(255, 0,
            // 255) and turns fully clear. Other pixels of a keyed blit keep their alpha and blend.
            bool clear = keyed && RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF) == key;
            if (clear)
                v = 0;
            else if (!keyed)
                v |= 0xFF000000u; // a plain blit copies colour, not alpha
            std::memcpy(data + y * stride + x * 4, &v, 4);
        }
    cairo_surface_mark_dirty(part);
    cairo_t* cr = BeginDraw(*dst);
    cairo_translate(cr, xDest, yDest);
    // The scale maps the source size onto the target's: 16 pixels drawn 32 wide give a factor of
    // 2.
    cairo_scale(cr, static_cast<double>(wDest) / wSrc, static_cast<double>(hDest) / hSrc);
    cairo_set_source_surface(cr, part, 0, 0);
    // Nearest keeps scaled pixels hard-edged; smoothing would mix neighbouring colours, including
    // those next to cleared pixels.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, wSrc, hSrc);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(part);
    return TRUE;
}
} // namespace

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD)
{
    // Equal source and target sizes give a scale of 1. The raster operation is ignored and pixels
    // are simply copied.
    return Blit(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, 0, false);
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc, DWORD)
{
    return Blit(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, 0, false);
}

// Stretching has one fixed mode, matching the nearest filter in Blit, so the request is ignored
// and that mode is reported.
int SetStretchBltMode(HDC, int) { return COLORONCOLOR; }

BOOL TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc, UINT key)
{
    return Blit(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, key, true);
}
