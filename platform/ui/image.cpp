// Bitmaps and icons from BMP and ICO bytes (files or module resources),
// icons as 32-bit images with alpha, and image lists.
#include "platform/ui/gdistate.h"
#include "platform/ui/resources.h"

#include "platform/base/errors.h"
#include "platform/base/paths.h"
#include "platform/base/regularfile.h"

#include <algorithm>
#include <cstring>

namespace platform::ui {

namespace {

// Assembles a little-endian value of up to four bytes, so the bytes 34 12 read as 0x1234 on a host
// of either byte order. It does no bounds check; the caller must have made sure that at + size
// lies within b.
std::uint32_t U(const std::vector<BYTE>& b, std::size_t at, int size)
{
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= static_cast<std::uint32_t>(b[at + static_cast<std::size_t>(i)]) << (8 * i);
    return v;
}

// Takes straight ARGB and stores it premultiplied, the form cairo's ARGB32 surfaces hold.
// 0x80FF0000 has alpha 128, so red becomes 255 * 128 / 255 = 128 and 0x80800000 is written. The
// caller flushes the surface before the first write and marks it dirty after the last.
void PutPixel(cairo_surface_t* s, int x, int y, std::uint32_t argb)
{
    std::uint32_t a = argb >> 24;
    std::uint32_t v = (a << 24) | ((((argb >> 16) & 0xFF) * a / 255) << 16) | ((((argb >> 8) & 0xFF) * a / 255) << 8) | ((argb & 0xFF) * a / 255);
    std::memcpy(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4, &v, 4);
}

// A device-independent bitmap at `at` (its info header). `icon`: the
// height counts the colour image and the AND mask. Null when malformed.
cairo_surface_t* DecodeDib(const std::vector<BYTE>& b, std::size_t at, std::size_t pixelsAt, bool icon)
{
    // The fixed header fields read below end at byte 40, so this one check covers them all.
    if (at + 40 > b.size())
        return nullptr;
    std::uint32_t headerSize = U(b, at, 4);
    auto width = static_cast<std::int32_t>(U(b, at + 4, 4));
    auto height = static_cast<std::int32_t>(U(b, at + 8, 4));
    int bits = static_cast<int>(U(b, at + 14, 2));
    std::uint32_t compression = U(b, at + 16, 4);
    std::uint32_t used = U(b, at + 32, 4);
    // A negative height marks rows stored top to bottom. The sign has to be noted before abs()
    // discards it.
    bool topDown = height < 0;
    height = std::abs(height);
    // An icon header of height 64 describes 32 colour rows plus 32 mask rows.
    if (icon)
        height /= 2;
    // The 4096 limit keeps the size arithmetic and the surface allocation small whatever the
    // header claims. Only compression values 0 and 3 are decoded.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || (compression != 0 && compression != 3) ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return nullptr;
    // With compression 3, three 4-byte channel masks are skipped after the header. Their values
    // are not read: the pixel loop takes blue, green, red, alpha byte order.
    std::size_t paletteAt = at + headerSize + (compression == 3 ? 12 : 0);
    // A colour count of zero means a full palette, for example 16 entries at 4 bits. Depths above
    // 8 bits have no palette to look up here.
    std::size_t colors = bits <= 8 ? (used ? used : (1u << bits)) : 0;
    if (colors > 256 || paletteAt + colors * 4 > b.size())
        return nullptr;
    // Zero means the caller has no pixel offset to give, as for icons and bitmaps without a file
    // header; the pixels then follow the palette directly.
    if (pixelsAt == 0)
        pixelsAt = paletteAt + colors * 4;
    // Rows are padded to a multiple of four bytes. Ten pixels at 24 bits are 240 bits, so (240 +
    // 31) / 32 * 4 gives 32 bytes; the mask row for the same width takes 4.
    std::size_t stride = ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32) * 4;
    std::size_t maskStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    std::size_t need = pixelsAt + stride * static_cast<std::size_t>(height) + (icon && bits != 32 ? maskStride * static_cast<std::size_t>(height) : 0);
    if (need > b.size())
        return nullptr;
    cairo_surface_t* s = NewSurface(width, height);
    cairo_surface_flush(s);
    bool anyAlpha = false;
    // A 32-bit image whose alpha bytes are all zero does not use that channel. Without this scan
    // such an icon would come out fully transparent; instead its pixels are taken as opaque and
    // the AND mask decides.
    for (int y = 0; y < height && bits == 32; ++y)
        for (int x = 0; x < width; ++x)
            anyAlpha = anyAlpha || b[pixelsAt + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4 + 3] != 0;
    for (int row = 0; row < height; ++row) {
        // Rows normally run bottom to top: at height 32, stored row 0 lands on y = 31.
        int y = topDown ? row : height - 1 - row;
        std::size_t line = pixelsAt + static_cast<std::size_t>(row) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb;
            if (bits == 32) {
                std::size_t p = line + static_cast<std::size_t>(x) * 4;
                // A plain uncompressed 32-bit bitmap is made opaque even if its fourth bytes are
                // set; alpha counts only for icons and compression 3.
                std::uint32_t alpha = (icon || compression == 3) && anyAlpha ? b[p + 3] : 0xFF;
                argb = (alpha << 24) | (b[p + 2] << 16) | (b[p + 1] << 8) | b[p];
            } else if (bits == 24) {
                std::size_t p = line + static_cast<std::size_t>(x) * 3;
                argb = 0xFF000000u | (b[p + 2] << 16) | (b[p + 1] << 8) | b[p];
            } else {
                // Pixels are packed from the high bit down. At 4 bits, x = 0 shifts by 4 and takes
                // the high nibble, x = 1 shifts by 0 and takes the low one.
                std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
                unsigned index = (b[line + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // The palette may be shorter than the bit depth can address, so an index past its
                // end falls back to entry 0 rather than reading beyond the palette.
                if (index >= colors)
                    index = 0;
                std::size_t p = paletteAt + index * 4;
                argb = 0xFF000000u | (b[p + 2] << 16) | (b[p + 1] << 8) | b[p];
            }
            // The mask is consulted only when there is no real alpha. A set mask bit makes the
            // pixel fully transparent; mask rows share the stored order of the colour rows, hence
            // row and not y.
            if (icon && !(bits == 32 && anyAlpha)) {
                std::size_t maskAt = pixelsAt + stride * static_cast<std::size_t>(height) + static_cast<std::size_t>(row) * maskStride;
                if ((b[maskAt + static_cast<std::size_t>(x) / 8] >> (7 - x % 8)) & 1)
                    argb = 0;
            }
            PutPixel(s, x, y, argb);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// Read cursor over the PNG bytes of one icon entry. It borrows the data, so the buffer must
// outlive the decode.
struct PngSource {
    const BYTE* data;
    std::size_t size;
    std::size_t at = 0;
};

// Cairo calls this repeatedly, and each call must deliver exactly length bytes; a request past the
// end fails the whole decode instead of returning a short read.
cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* src = static_cast<PngSource*>(closure);
    if (src->at + length > src->size)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, src->data + src->at, length);
    src->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// Consumes s: the result is either s itself or a new surface, with s destroyed. A size of zero or
// less keeps that dimension, so a 48 x 48 image asked for as 16 by 0 becomes 16 x 48.
cairo_surface_t* Scaled(cairo_surface_t* s, int cx, int cy)
{
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    if ((cx <= 0 || cx == w) && (cy <= 0 || cy == h))
        return s;
    cx = cx > 0 ? cx : w;
    cy = cy > 0 ? cy : h;
    cairo_surface_t* out = NewSurface(cx, cy);
    cairo_t* cr = cairo_create(out);
    cairo_scale(cr, static_cast<double>(cx) / w, static_cast<double>(cy) / h);
    cairo_set_source_surface(cr, s, 0, 0);
    // Filter and extend belong to the source pattern, so they are set after the source. Padding
    // repeats the edge pixels; otherwise the bilinear filter would blend the borders with
    // transparency.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

} // namespace

cairo_surface_t* DecodeBmp(const std::vector<BYTE>& b)
{
    // A file starts with a 14-byte header that holds the pixel offset at byte 10. Other input is
    // taken to start at the info header itself.
    if (b.size() >= 14 && b[0] == 'B' && b[1] == 'M')
        return DecodeDib(b, 14, U(b, 10, 4), false);
    return DecodeDib(b, 0, 0, false);
}

cairo_surface_t* DecodeIco(const std::vector<BYTE>& b, int cx, int cy)
{
    if (b.size() < 6 || U(b, 0, 2) != 0 || (U(b, 2, 2) != 1 && U(b, 2, 2) != 2))
        return nullptr;
    std::size_t count = U(b, 4, 2);
    if (count == 0 || 6 + count * 16 > b.size())
        return nullptr;
    // The entry closest in size to the one asked for (the first when none is asked).
    std::size_t best = 0;
    int bestScore = 1 << 30;
    // One pixel of width difference weighs as much as four bits of depth. Asked for 32, a 32-wide
    // 8-bit entry scores -8 and a 36-wide 32-bit one 16 - 32 = -16, so the latter is chosen. Equal
    // scores keep the earlier entry.
    for (std::size_t i = 0; i < count && cx > 0; ++i) {
        // The width is a single byte, in which 0 stands for 256.
        int w = b[6 + i * 16] ? b[6 + i * 16] : 256;
        int score = std::abs(w - cx) * 4 - static_cast<int>(U(b, 6 + i * 16 + 6, 2)); // deeper colour wins a tie
        if (score < bestScore)
            best = i, bestScore = score;
    }
    std::size_t e = 6 + best * 16;
    std::uint32_t size = U(b, e + 8, 4), offset = U(b, e + 12, 4);
    // Comparing against the remaining length, after offset is checked, avoids a sum that could
    // wrap in 32 bits.
    if (offset > b.size() || size > b.size() - offset)
        return nullptr;
    cairo_surface_t* s = nullptr;
    if (size >= 8 && b[offset] == 0x89 && b[offset + 1] == 'P') {
        PngSource src{b.data() + offset, size};
        s = cairo_image_surface_create_from_png_stream(&ReadPng, &src);
        // On failure cairo returns an error surface rather than null, and that surface is still
        // released here.
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return nullptr;
        }
    } else {
        std::vector<BYTE> entry(b.begin() + offset, b.begin() + offset + size);
        s = DecodeDib(entry, 0, 0, true);
    }
    return s ? Scaled(s, cx, cy) : nullptr;
}

cairo_surface_t* ScaleSurface(cairo_surface_t* s, int cx, int cy) { return Scaled(s, cx, cy); }

} // namespace platform::ui

using namespace platform::ui;

// Gets the bytes from a file or the module's resources, then decodes, scales and wraps them in a
// handle that owns the surface. Each failure here returns null with the last error set.
HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT flags)
{
    std::vector<BYTE> bytes;
    if (flags & LR_LOADFROMFILE) {
        std::string path = platform::MapPath(name ? name : L"");
        std::string file;
        DWORD error = ERROR_SUCCESS;
        if (!platform::ReadRegularFile(path, platform::ReadBoundOf(platform::FileKind::Picture), file, error)) {
            // A missing directory is reported the same way as a missing file.
            SetLastError(error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error);
            return nullptr;
        }
        bytes.assign(file.begin(), file.end());
    } else {
        auto* table = platform::ModuleResources(hInst);
        // Any type other than a bitmap is looked up as an icon group, so an unsupported type
        // reaches the invalid-parameter error only if such a resource exists.
        const auto* data = table ? table->Data(type == IMAGE_BITMAP ? RT_BITMAP : RT_GROUP_ICON, platform::ResourceKey::From(name)) : nullptr;
        if (!data) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        bytes = *data;
    }
    if (type == IMAGE_BITMAP) {
        cairo_surface_t* s = DecodeBmp(bytes);
        if (!s) {
            SetLastError(ERROR_BAD_FORMAT);
            return nullptr;
        }
        return WrapSurface(ScaleSurface(s, cx, cy), false);
    }
    if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
        // Only dimensions left at zero get the default of 32. Without the flag, zero keeps the
        // decoded size.
        if (flags & LR_DEFAULTSIZE)
            cx = cx ? cx : 32, cy = cy ? cy : 32;
        cairo_surface_t* s = DecodeIco(bytes, cx, cy);
        if (!s) {
            SetLastError(ERROR_BAD_FORMAT);
            return nullptr;
        }
        return WrapSurface(s, true);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR name) { return static_cast<HICON>(LoadImageW(hInstance, name, IMAGE_ICON, 32, 32, 0)); }
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR name) { return static_cast<HBITMAP>(LoadImageW(hInstance, name, IMAGE_BITMAP, 0, 0, 0)); }

// Draws the whole icon stretched to cx by cy; a size of zero or less means the image's own size.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT, HBRUSH background, UINT)
{
    auto dc = Gdi<DcObject>(hdc);
    auto icon = Gdi<ImageObject>(hIcon);
    if (!dc || !icon)
        return FALSE;
    int w = cx > 0 ? cx : icon->Width(), h = cy > 0 ? cy : icon->Height();
    cairo_t* cr = BeginDraw(*dc);
    if (background) {
        RECT r{x, y, x + w, y + h};
        // FillRect draws through the handle, so the first context is closed before it and a fresh
        // one opened for the icon.
        cairo_destroy(cr);
        FillRect(hdc, &r, background);
        cr = BeginDraw(*dc);
    }
    // Translating before scaling keeps x and y in logical units; only the image is stretched. A
    // 32-pixel icon drawn 16 wide is scaled by 0.5.
    cairo_translate(cr, x, y);
    cairo_scale(cr, static_cast<double>(w) / icon->Width(), static_cast<double>(h) / icon->Height());
    cairo_set_source_surface(cr, icon->surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_rectangle(cr, 0, 0, icon->Width(), icon->Height());
    cairo_fill(cr);
    cairo_destroy(cr);
    return TRUE;
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) { return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL); }

// Icons and bitmaps share one object type, so the icon flag is what keeps a bitmap handle from
// being deleted here.
BOOL DestroyIcon(HICON hIcon)
{
    auto icon = Gdi<ImageObject>(hIcon);
    return icon && icon->icon ? DeleteObject(hIcon) : FALSE;
}

namespace {
// Returns a new surface that the caller owns. The SOURCE operator replaces the target pixels,
// alpha included, instead of blending over them.
cairo_surface_t* Copy(cairo_surface_t* s)
{
    cairo_surface_t* out = NewSurface(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return out;
}
} // namespace

// The colour bitmap is a fresh copy under its own handle, which the caller has to delete. No mask
// is made, since transparency is in the alpha channel, and the hotspot reported is the centre.
BOOL GetIconInfo(HICON hIcon, ICONINFO* info)
{
    auto icon = Gdi<ImageObject>(hIcon);
    if (!icon || !info)
        return FALSE;
    info->fIcon = TRUE;
    info->xHotspot = static_cast<DWORD>(icon->Width() / 2);
    info->yHotspot = static_cast<DWORD>(icon->Height() / 2);
    info->hbmColor = static_cast<HBITMAP>(WrapSurface(Copy(icon->surface), false));
    info->hbmMask = nullptr;
    return TRUE;
}

// Only the colour bitmap is used, and its alpha becomes the icon's transparency. The pixels are
// copied, so the icon does not depend on the caller's bitmap.
HICON CreateIconIndirect(ICONINFO* info)
{
    auto color = info ? Gdi<ImageObject>(info->hbmColor) : nullptr;
    if (!color)
        return nullptr;
    return static_cast<HICON>(WrapSurface(Copy(color->surface), true));
}

HICON CopyIcon(HICON hIcon)
{
    auto icon = Gdi<ImageObject>(hIcon);
    return icon ? static_cast<HICON>(WrapSurface(Copy(icon->surface), true)) : nullptr;
}

namespace platform::ui {
namespace {
// Owns its surfaces, each exactly cx by cy, and releases them on destruction. Code that removes or
// replaces an entry must destroy the old surface itself.
struct ImageListObject : GdiObject {
    int cx = 16, cy = 16;
    std::vector<cairo_surface_t*> images;
    COLORREF bk = CLR_NONE;
    ~ImageListObject() override
    {
        for (auto* s : images)
            cairo_surface_destroy(s);
    }
};
std::shared_ptr<ImageListObject> List(HIMAGELIST h) { return Gdi<ImageListObject>(h); }

// Adds the image cut into cx-wide pieces; returns the first new index.
int AddPieces(ImageListObject& list, cairo_surface_t* s)
{
    int first = static_cast<int>(list.images.size());
    int w = cairo_image_surface_get_width(s);
    // A 50-wide strip with cx 16 gives pieces at 0, 16 and 32, and the last 2 columns are dropped.
    // An image narrower than cx still yields one piece, transparent on the right. The source
    // surface stays the caller's.
    for (int x = 0; x + list.cx <= std::max(w, list.cx); x += list.cx) {
        cairo_surface_t* piece = NewSurface(list.cx, list.cy);
        cairo_t* cr = cairo_create(piece);
        cairo_set_source_surface(cr, s, -x, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        list.images.push_back(piece);
    }
    return first;
}
} // namespace
} // namespace platform::ui

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int)
{
    // A positive width is essential: AddPieces steps by cx and would never finish with zero.
    if (cx <= 0 || cy <= 0)
        return nullptr;
    auto list = std::make_shared<ImageListObject>();
    list->cx = cx;
    list->cy = cy;
    return static_cast<HIMAGELIST>(AddGdiObject(list));
}

// The kind is checked first, so a handle to some other GDI object is left alone.
BOOL ImageList_Destroy(HIMAGELIST himl) { return List(himl) ? DeleteObject(himl) : FALSE; }

int ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP)
{
    auto list = List(himl);
    auto bitmap = Gdi<ImageObject>(image);
    return list && bitmap ? AddPieces(*list, bitmap->surface) : -1;
}

// Turns pixels of the mask colour transparent in a private copy, then cuts that copy up; the
// caller's bitmap keeps its pixels.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF mask)
{
    auto list = List(himl);
    auto bitmap = Gdi<ImageObject>(image);
    if (!list || !bitmap)
        return -1;
    cairo_surface_t* s = Copy(bitmap->surface);
    cairo_surface_flush(s);
    auto* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
            std::uint32_t v;
            std::memcpy(&v, data + y * cairo_image_surface_get_stride(s) + x * 4, 4);
            // Cairo keeps red in the high colour byte and COLORREF in the low one, so the pixel is
            // rebuilt with RGB before comparing. The match is exact, with no tolerance.
            if (RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF) == mask) {
                v = 0;
                std::memcpy(data + y * cairo_image_surface_get_stride(s) + x * 4, &v, 4);
            }
        }
    cairo_surface_mark_dirty(s);
    int first = AddPieces(*list, s);
    cairo_surface_destroy(s);
    return first;
}

// A negative index appends; an existing one is replaced in place. Returns the index used, or -1.
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon)
{
    auto list = List(himl);
    auto icon = Gdi<ImageObject>(hicon);
    if (!list || !icon || i >= static_cast<int>(list->images.size()))
        return -1;
    // ScaleSurface consumes its argument, so it gets a copy; passing the icon's own surface could
    // destroy it under the live handle.
    cairo_surface_t* s = ScaleSurface(Copy(icon->surface), list->cx, list->cy);
    if (i < 0) {
        list->images.push_back(s);
        return static_cast<int>(list->images.size()) - 1;
    }
    cairo_surface_destroy(list->images[static_cast<std::size_t>(i)]);
    list->images[static_cast<std::size_t>(i)] = s;
    return i;
}

BOOL ImageList_Remove(HIMAGELIST himl, int i)
{
    auto list = List(himl);
    if (!list || i >= static_cast<int>(list->images.size()))
        return FALSE;
    // Any negative index empties the list.
    if (i < 0) {
        for (auto* s : list->images)
            cairo_surface_destroy(s);
        list->images.clear();
        return TRUE;
    }
    cairo_surface_destroy(list->images[static_cast<std::size_t>(i)]);
    // Later images move down by one, so indexes held by callers past i change.
    list->images.erase(list->images.begin() + i);
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST himl)
{
    auto list = List(himl);
    return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy)
{
    auto list = List(himl);
    if (!list || !cx || !cy)
        return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

// The icon returned is an independent copy: it survives the list, and the caller must destroy it.
HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT)
{
    auto list = List(himl);
    if (!list || i < 0 || i >= static_cast<int>(list->images.size()))
        return nullptr;
    return static_cast<HICON>(WrapSurface(Copy(list->images[static_cast<std::size_t>(i)]), true));
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdc, int x, int y, UINT)
{
    auto list = List(himl);
    auto dc = Gdi<DcObject>(hdc);
    if (!list || !dc || i < 0 || i >= static_cast<int>(list->images.size()))
        return FALSE;
    cairo_t* cr = BeginDraw(*dc);
    // With a background colour set, the cell is filled first and shows through the image's
    // transparent pixels; CLR_NONE leaves what is already on the context.
    if (list->bk != CLR_NONE) {
        SetSourceColor(cr, list->bk);
        cairo_rectangle(cr, x, y, list->cx, list->cy);
        cairo_fill(cr);
    }
    cairo_set_source_surface(cr, list->images[static_cast<std::size_t>(i)], x, y);
    cairo_rectangle(cr, x, y, list->cx, list->cy);
    cairo_fill(cr);
    cairo_destroy(cr);
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF bk)
{
    auto list = List(himl);
    if (!list)
        return CLR_NONE;
    // The swap stores the new colour and leaves the previous one in bk to return. CLR_NONE can
    // therefore mean a bad handle or that no colour was set.
    std::swap(list->bk, bk);
    return bk;
}
