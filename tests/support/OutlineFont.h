#pragma once
// A real font for test movies: the glyph outlines of a TrueType file read
// through FreeType and written into a DefineFont3 body as the quadratic
// curves they are, in the tag's 20480-unit em (y down from the baseline),
// with the font's advances and ascent and descent as its layout. The same
// contours build FreeType outlines, so a test can have FreeType draw exactly
// the curves the movie holds.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/SwfWriter.h"

namespace qeltest {

struct OutlineSegment {
    bool curve = false;
    int32_t cx = 0, cy = 0;  // control point (curves)
    int32_t x = 0, y = 0;    // end point
};

struct OutlineContour {
    int32_t x0 = 0, y0 = 0;
    std::vector<OutlineSegment> segments;
};

struct OutlineGlyph {
    char16_t code = 0;
    int32_t advance = 0;  // em units
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    std::vector<OutlineContour> contours;
};

struct OutlineFont {
    static constexpr int32_t kEm = 20480;
    int32_t ascent = 0, descent = 0;
    std::vector<OutlineGlyph> glyphs;
    const OutlineGlyph* find(char16_t code) const
    {
        for (const OutlineGlyph& g : glyphs)
            if (g.code == code)
                return &g;
        return nullptr;
    }
};

// The glyphs of `codes` from the font file; empty when it cannot be read or
// its em does not divide 20480.
inline OutlineFont readOutlineFont(const std::string& file, const std::u16string& codes)
{
    OutlineFont font;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        return font;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, file.c_str(), 0, &face) != 0 || OutlineFont::kEm % face->units_per_EM != 0) {
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return font;
    }
    // Whole em units scaled by an integer, so the points between two conic
    // controls (halfway) stay whole.
    const int32_t k = OutlineFont::kEm / face->units_per_EM;
    font.ascent = face->ascender * k;
    font.descent = -face->descender * k;
    for (char16_t code : codes) {
        if (FT_Load_Char(face, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            continue;
        OutlineGlyph g;
        g.code = code;
        g.advance = int32_t(face->glyph->advance.x) * k;
        FT_Outline& o = face->glyph->outline;
        for (int i = 0; i < o.n_points; ++i)
            o.points[i].x *= k, o.points[i].y *= k;
        struct Sink {
            OutlineGlyph& g;
            static int move(const FT_Vector* to, void* u)
            {
                auto& s = *static_cast<Sink*>(u);
                s.g.contours.push_back(OutlineContour{int32_t(to->x), int32_t(-to->y), {}});
                return 0;
            }
            static int line(const FT_Vector* to, void* u)
            {
                static_cast<Sink*>(u)->g.contours.back().segments.push_back({false, 0, 0, int32_t(to->x), int32_t(-to->y)});
                return 0;
            }
            static int conic(const FT_Vector* c, const FT_Vector* to, void* u)
            {
                static_cast<Sink*>(u)->g.contours.back().segments.push_back(
                    {true, int32_t(c->x), int32_t(-c->y), int32_t(to->x), int32_t(-to->y)});
                return 0;
            }
            static int cubic(const FT_Vector*, const FT_Vector*, const FT_Vector*, void*) { return 1; }
        } sink{g};
        FT_Outline_Funcs funcs{&Sink::move, &Sink::line, &Sink::conic, &Sink::cubic, 0, 0};
        if (FT_Outline_Decompose(&o, &funcs, &sink) != 0)
            continue;
        bool first = true;
        for (const OutlineContour& c : g.contours) {
            auto grow = [&](int32_t x, int32_t y) {
                if (first)
                    g.xmin = g.xmax = x, g.ymin = g.ymax = y, first = false;
                g.xmin = std::min(g.xmin, x), g.xmax = std::max(g.xmax, x);
                g.ymin = std::min(g.ymin, y), g.ymax = std::max(g.ymax, y);
            };
            grow(c.x0, c.y0);
            for (const OutlineSegment& s : c.segments) {
                if (s.curve)
                    grow(s.cx, s.cy);
                grow(s.x, s.y);
            }
        }
        font.glyphs.push_back(std::move(g));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return font;
}

// The body of a DefineFont3 tag (wide offsets and codes, with layout and no
// kerning) holding the font's glyphs in their order.
inline std::vector<uint8_t> outlineFont3Body(uint16_t id, const std::string& name, const OutlineFont& font)
{
    std::vector<std::vector<uint8_t>> shapes;
    for (const OutlineGlyph& g : font.glyphs) {
        ShapeWriter w(3);
        w.startRecordsWithoutStyles(1, 0);
        bool first = true;
        for (const OutlineContour& c : g.contours) {
            if (first)
                w.styleChange().moveTo(c.x0, c.y0).fill0(1).end();
            else
                w.styleChange().moveTo(c.x0, c.y0).end();
            first = false;
            int32_t x = c.x0, y = c.y0;
            for (const OutlineSegment& s : c.segments) {
                if (s.curve)
                    w.curveTo(s.cx - x, s.cy - y, s.x - s.cx, s.y - s.cy);
                else
                    w.lineTo(s.x - x, s.y - y);
                x = s.x, y = s.y;
            }
        }
        w.endShape();
        shapes.push_back(w.data());
    }
    ByteWriter b;
    b.u16(id).u8(0x80 | 0x08 | 0x04).u8(1).u8(uint8_t(name.size()));
    b.bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    const uint32_t n = uint32_t(font.glyphs.size());
    b.u16(n);
    uint32_t offset = 4 * (n + 1);
    for (const auto& s : shapes) {
        b.u32(offset);
        offset += uint32_t(s.size());
    }
    b.u32(offset);  // the code table
    for (const auto& s : shapes)
        b.bytes(s);
    for (const OutlineGlyph& g : font.glyphs)
        b.u16(g.code);
    b.u16(uint32_t(font.ascent)).u16(uint32_t(font.descent)).s16(0);
    for (const OutlineGlyph& g : font.glyphs)
        b.s16(g.advance);
    for (const OutlineGlyph& g : font.glyphs)
        b.rect(g.xmin, g.xmax, g.ymin, g.ymax);
    b.u16(0);
    return b.take();
}

// Appends a glyph's contours to FreeType outline arrays, each point mapped
// by map(x, y, FT_Vector&) from em units (y down).
template <class Map>
void appendOutline(const OutlineGlyph& g, Map map, std::vector<FT_Vector>& points, std::vector<char>& tags,
                   std::vector<short>& ends)
{
    for (const OutlineContour& c : g.contours) {
        FT_Vector v;
        map(c.x0, c.y0, v);
        points.push_back(v);
        tags.push_back(FT_CURVE_TAG_ON);
        for (const OutlineSegment& s : c.segments) {
            if (s.curve) {
                map(s.cx, s.cy, v);
                points.push_back(v);
                tags.push_back(FT_CURVE_TAG_CONIC);
            }
            map(s.x, s.y, v);
            points.push_back(v);
            tags.push_back(FT_CURVE_TAG_ON);
        }
        ends.push_back(short(points.size() - 1));
    }
}

}  // namespace qeltest
