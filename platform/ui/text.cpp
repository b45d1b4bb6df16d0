// Text measured and drawn from one font file through FreeType: fixed pixel
// sizes, no hinting, no kerning, advances summed exactly as they are drawn.
#include "platform/ui/gdistate.h"

#include "platform/base/showntext.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace platform::ui {

namespace {

// Measures text by adding up unhinted FreeType advances and draws it through cairo at those same
// positions. TheFaces opens the regular and bold fonts once; FontMetrics and ShapeText read
// advances under its mutex, through a cache keyed by pixel size and character. ShapeText turns a
// string into glyph indexes and pen positions, and DrawGlyphs hands such a run to cairo. Size and
// weight must be the same in both calls, since glyph indexes belong to one font file.
std::string FontFile(bool bold)
{
    const char* dir = std::getenv("ZEL_FONT_DIR");
    std::string folder = dir && *dir ? dir : "/usr/share/fonts/truetype/dejavu";
    return folder + (bold ? "/DejaVuSansCondensed-Bold.ttf" : "/DejaVuSansCondensed.ttf");
}

// In each array index 0 is the regular face and 1 the bold one. Each weight is opened twice
// because AdvanceLocked resizes its face for the size it measures, while cairo sets the size of
// the face it was given.
struct Faces {
    std::mutex mutex;
    FT_Library library = nullptr;
    FT_Face measure[2] = {nullptr, nullptr};     // our own use, under mutex
    FT_Face draw[2] = {nullptr, nullptr};        // handed to cairo
    cairo_font_face_t* cairoFace[2] = {nullptr, nullptr};
    std::map<std::pair<int, unsigned>, double> advances[2]; // (pixel size, char) -> pixels
};

Faces& TheFaces()
{
    // Built on first use and kept until the process ends. A font that fails to open leaves null
    // faces: metrics are then estimated, advances are 0 and nothing is drawn.
    static Faces* faces = [] {
        auto* f = new Faces;
        if (FT_Init_FreeType(&f->library) != 0)
            return f;
        for (int b = 0; b < 2; ++b) {
            std::string file = FontFile(b == 1);
            if (FT_New_Face(f->library, file.c_str(), 0, &f->measure[b]) != 0)
                f->measure[b] = nullptr;
            if (FT_New_Face(f->library, file.c_str(), 0, &f->draw[b]) != 0)
                f->draw[b] = nullptr;
            if (f->draw[b])
                f->cairoFace[b] = cairo_ft_font_face_create_for_ft_face(f->draw[b], FT_LOAD_NO_HINTING);
        }
        return f;
    }();
    return *faces;
}

// Under the mutex: the unhinted advance of one character.
double AdvanceLocked(Faces& f, int b, int size, unsigned ch, unsigned& glyph)
{
    FT_Face face = f.measure[b];
    // Looked up on every call, as the cache holds only advances. Glyph 0, the font's missing-glyph
    // mark, also stands for no face.
    glyph = face ? FT_Get_Char_Index(face, ch) : 0;
    auto key = std::make_pair(size, ch);
    auto it = f.advances[b].find(key);
    if (it != f.advances[b].end())
        return it->second;
    double advance = 0;
    if (face) {
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
        // linearHoriAdvance is 16.16 fixed point: 425984 / 65536 = 6.5 pixels. A glyph that fails
        // to load is cached with advance 0.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
            advance = static_cast<double>(face->glyph->linearHoriAdvance) / 65536.0;
    }
    f.advances[b].emplace(key, advance);
    return advance;
}

} // namespace

int FontPixelSize(const FontObject* font) { return font ? font->pixelSize : 11; }
bool FontIsBold(const FontObject* font) { return font && font->bold; }

void FontMetrics(int pixelSize, bool bold, int& ascent, int& descent, int& average)
{
    auto& f = TheFaces();
    std::lock_guard<std::mutex> lock(f.mutex);
    FT_Face face = f.measure[bold ? 1 : 0];
    if (!face) {
        ascent = pixelSize, descent = pixelSize / 4, average = pixelSize / 2;
        return;
    }
    double scale = static_cast<double>(pixelSize) / face->units_per_EM;
    // Rounded, so DejaVu Sans Condensed at 11 px is 10 + 3 = 13 pixels
    // high: the dialog base unit.
    ascent = static_cast<int>(std::lround(face->ascender * scale));
    // The descender lies below the baseline and is negative in the font, so it is negated to give
    // a height.
    descent = static_cast<int>(std::lround(-face->descender * scale));
    // The average width as the dialog manager measures it: the 52 letters.
    double sum = 0;
    unsigned glyph = 0;
    for (unsigned c = 'a'; c <= 'z'; ++c)
        sum += AdvanceLocked(f, bold ? 1 : 0, pixelSize, c, glyph) + AdvanceLocked(f, bold ? 1 : 0, pixelSize, c - 'a' + 'A', glyph);
    // sum / 26 is twice the average, and adding 1 before halving rounds it: a sum of 286 gives 11,
    // then 12 / 2 = 6 for an average of 5.5.
    average = static_cast<int>((sum / 26 + 1) / 2);
}

// glyphs and x get one entry per wchar_t and so stay equally long, as DrawGlyphs needs. Empty text
// has width 0.
TextRun ShapeText(const std::wstring& text, int pixelSize, bool bold)
{
    auto& f = TheFaces();
    std::lock_guard<std::mutex> lock(f.mutex);
    TextRun run;
    double pen = 0;
    for (wchar_t c : text) {
        unsigned glyph = 0;
        // A character that is no text is drawn as the window's dump shows
        // it: U+FFFD.
        const unsigned shown = ShownReplaced(c) ? 0xFFFDu : static_cast<unsigned>(c);
        double advance = AdvanceLocked(f, bold ? 1 : 0, pixelSize, shown, glyph);
        run.glyphs.push_back(glyph);
        run.x.push_back(pen);
        pen += advance;
    }
    run.width = pen;
    return run;
}

int TextWidth(const std::wstring& text, int pixelSize, bool bold)
{
    return static_cast<int>(std::lround(ShapeText(text, pixelSize, bold).width));
}

void DrawGlyphs(cairo_t* cr, const TextRun& run, double x, double baseline, int pixelSize, bool bold)
{
    auto& f = TheFaces();
    cairo_font_face_t* face = f.cairoFace[bold ? 1 : 0];
    if (!face || run.glyphs.empty())
        return;
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, pixelSize);
    // Hinting and metric rounding are off so that the drawn shapes fit the advances, which were
    // measured without hinting.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    std::vector<cairo_glyph_t> glyphs;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i)
        glyphs.push_back({run.glyphs[i], x + run.x[i], baseline});
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
}

} // namespace platform::ui
