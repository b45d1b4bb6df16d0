// Inside the user-interface layer: the objects behind GDI handles.
#pragma once

#include "platform/ui/wingdi.h"

#include <cairo.h>

#include <memory>
#include <vector>

namespace platform::ui {

struct GdiObject {
    virtual ~GdiObject() = default;
    bool stock = false;
};

struct FontObject : GdiObject {
    LOGFONTW logFont{};
    int pixelSize = 11;
    bool bold = false;
};

struct BrushObject : GdiObject {
    COLORREF color = 0;
    bool hollow = false;
    bool dcBrush = false;
};

struct PenObject : GdiObject {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    bool dcPen = false;
};

// Bitmaps and icons: one ARGB32 (premultiplied) image surface.
struct ImageObject : GdiObject {
    cairo_surface_t* surface = nullptr;
    bool icon = false;
    ~ImageObject() override
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
    int Width() const { return cairo_image_surface_get_width(surface); }
    int Height() const { return cairo_image_surface_get_height(surface); }
};

struct DcObject : GdiObject {
    struct Attributes {
        POINT viewportOrg{0, 0};
        POINT windowOrg{0, 0};
        RECT clip{};            // device coordinates
        HGDIOBJ font = nullptr;
        HGDIOBJ brush = nullptr;
        HGDIOBJ pen = nullptr;
        COLORREF text = 0;
        COLORREF bk = 0xFFFFFF;
        COLORREF dcBrush = 0xFFFFFF;
        COLORREF dcPen = 0;
        int bkMode = OPAQUE;
        UINT textAlign = TA_LEFT | TA_TOP;
        POINT current{0, 0};
    };
    cairo_surface_t* surface = nullptr; // not owned (window surface or bitmap)
    cairo_surface_t* own = nullptr;     // the 1x1 of a memory context
    HGDIOBJ bitmap = nullptr;           // memory contexts
    POINT deviceOrigin{0, 0};           // where the window's client area starts on the surface
    Attributes a;
    std::vector<Attributes> saved;
    HWND hwnd = nullptr;
    ~DcObject() override
    {
        if (own)
            cairo_surface_destroy(own);
    }
};

// The object behind a handle (null when it is not one of that kind).
std::shared_ptr<GdiObject> FindGdiObject(HGDIOBJ h);
template <class T>
std::shared_ptr<T> Gdi(HGDIOBJ h)
{
    return std::dynamic_pointer_cast<T>(FindGdiObject(h));
}
HGDIOBJ AddGdiObject(std::shared_ptr<GdiObject> object);

// A context drawing on `surface` with the client area of hwnd at `origin`
// and everything outside `clip` (device coordinates) left alone.
HDC CreateSurfaceDC(cairo_surface_t* surface, POINT origin, RECT clip, HWND hwnd);
// A new ARGB32 surface of at least 1 x 1 pixels, cleared.
cairo_surface_t* NewSurface(int width, int height);
// A cairo context on the DC's surface, clipped, with logical coordinates
// mapped to device pixels. The caller destroys it.
cairo_t* BeginDraw(DcObject& dc);
void SetSourceColor(cairo_t* cr, COLORREF color);
// A bitmap or icon handle around a surface (the handle owns it).
HGDIOBJ WrapSurface(cairo_surface_t* surface, bool icon);

// Images (image.cpp): null when the bytes are malformed.
cairo_surface_t* DecodeBmp(const std::vector<BYTE>& bytes);
cairo_surface_t* DecodeIco(const std::vector<BYTE>& bytes, int cx, int cy);
// Takes the surface; gives it back scaled (or itself when the size fits).
cairo_surface_t* ScaleSurface(cairo_surface_t* surface, int cx, int cy);

// Text through FreeType (text.cpp).
struct TextRun {
    std::vector<unsigned> glyphs;
    std::vector<double> x;   // pen positions, pixels from the start
    double width = 0;
};
int FontPixelSize(const FontObject* font);
bool FontIsBold(const FontObject* font);
// Integer metrics of a font: ascent, descent (positive), average width.
void FontMetrics(int pixelSize, bool bold, int& ascent, int& descent, int& average);
TextRun ShapeText(const std::wstring& text, int pixelSize, bool bold);
int TextWidth(const std::wstring& text, int pixelSize, bool bold);
void DrawGlyphs(cairo_t* cr, const TextRun& run, double x, double baseline, int pixelSize, bool bold);

} // namespace platform::ui
