#pragma once
// A text field measured with the installed DejaVu Sans, in pixels (the scale
// of a field made at run time), and the font's own advance table for
// expectations computed by hand.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <memory>
#include <string>

#include "text/DeviceFonts.h"
#include "text/RichEdit.h"

namespace texttest {

using namespace coreplayer;

// DejaVu Sans advances in its 2048-unit em (its hmtx table).
inline double dejavuAdvance(char c, double px)
{
    struct { char c; int units; } table[] = {
        {'a', 1255}, {'b', 1300}, {'c', 1126}, {'d', 1300}, {'e', 1260}, {'f', 721}, {'g', 1300},
        {'h', 1298}, {'i', 569}, {'x', 1212}, {' ', 651}, {'-', 739}, {'*', 1024}, {'W', 2025}};
    for (auto& e : table)
        if (e.c == c)
            return e.units * px / 2048.0;
    return -1e9;
}

inline double dejavuWidth(const std::string& s, double px)
{
    double w = 0;
    for (char c : s)
        w += dejavuAdvance(c, px);
    return w;
}

// FreeType's own rendering of DejaVu Sans glyphs at pixel size px, each pen
// placed by hand from the advance table (pixels, y down, the baseline at
// `baseline`), each glyph rendered at its pen's fraction of a pixel; put(x,
// y, coverage) hears every pixel of every glyph. False when the font cannot
// be read.
template <class Put>
bool freetypeDejaVuRun(const std::string& text, double px, double x, double baseline, bool antialias, Put put)
{
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0)
        return false;
    FT_Face face;
    if (FT_New_Face(lib, DeviceFontLibrary::shared().fileFor("DejaVu Sans", false, false).c_str(), 0, &face) != 0) {
        FT_Done_FreeType(lib);
        return false;
    }
    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(px * 64)), 72, 72);
    for (char c : text) {
        const double ix = std::floor(x), iy = std::floor(baseline);
        FT_Vector delta{FT_Pos(std::lround((x - ix) * 64)), FT_Pos(-std::lround((baseline - iy) * 64))};
        FT_Set_Transform(face, nullptr, &delta);
        FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | (antialias ? 0 : FT_LOAD_TARGET_MONO));
        FT_Render_Glyph(face->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
        const FT_Bitmap& bm = face->glyph->bitmap;
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned col = 0; col < bm.width; ++col) {
                const unsigned v = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                       ? ((bm.buffer[r * bm.pitch + (col >> 3)] >> (7 - (col & 7))) & 1) * 255
                                       : bm.buffer[r * bm.pitch + col];
                put(int(ix) + face->glyph->bitmap_left + int(col), int(iy) - face->glyph->bitmap_top + int(r), v);
            }
        x += dejavuAdvance(c, px);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return true;
}

struct Field {
    DeviceFontDevice device;
    std::unique_ptr<RichEdit> edit;

    // widthPx and heightPx are the text area's size (the bounds add 2 px
    // gutters each side).
    explicit Field(int version = 10, double widthPx = 200, double heightPx = 100, int sizePx = 20)
    {
        edit = std::make_unique<RichEdit>(device, version);
        ECharFormat f;
        f.reset("DejaVu Sans", -sizePx * 20, 0, 0xff000000u, version);
        edit->setDefaultFormat(f);
        setArea(widthPx, heightPx);
    }
    void setArea(double widthPx, double heightPx)
    {
        edit->setBounds(SRECT{0, int32_t(widthPx * 20) + 80, 0, int32_t(heightPx * 20) + 80});
    }
    std::string lines() const
    {
        std::string out;
        for (int i = 0; i < edit->lineCount(); ++i) {
            if (i)
                out += "|";
            // The line's own characters: script's line text folds its end.
            for (const coreplayer::EChar& ch : edit->line(i).chars) {
                char16_t c = ch.code;
                out += c == 10 ? '^' : c == 13 ? '~' : char(c);
            }
        }
        return out;
    }
};

}  // namespace texttest
