#pragma once
// A legacy (SWF 6) movie of shapes in named clips, for the clip tests and
// the host program's picture: a 200 x 100 stage on blue, clip "a" at the
// origin showing a red 50-pixel square and holding clip "b" at x 10, and
// clip "c" (a second copy of the inner clip) at (120, 40); a dynamic text
// field "t" bound to "score" holds "hello" at (0, 80); button "btn" shows
// the square at the origin too, over clip "a". The inner clip is
// exported as "inner", the outer one as "outer", a silent sound as "beep",
// a 2 x 2 bitmap as "pic".

#include <cstdint>
#include <vector>

#include "tests/support/BitmapTags.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/SwfWriter.h"

namespace avm1test {

// badJpeg: the movie also exports "badjpeg", a DefineBitsJPEG2 whose
// Huffman table counts more codes than a table holds.
inline std::vector<uint8_t> legacyClipMovie(int version = 6, bool badJpeg = false) {
    namespace tags = qeltest::tags;
    namespace movietags = qeltest::movietags;
    auto place = [](uint16_t depth, int id, int32_t x, int32_t y, const char* name) {
        static thread_local qeltest::Matrix m;
        m = qeltest::Matrix::translate(x, y);
        qeltest::PlaceObject2 p;
        p.depth = depth;
        p.characterId = id;
        p.matrix = &m;
        if (name) p.name = name;
        return qeltest::tag(tags::kPlaceObject2, qeltest::placeObject2Body(p));
    };
    auto append = [](std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); };
    const std::vector<uint8_t> show = qeltest::tag(tags::kShowFrame, {});

    qeltest::SwfMovie m(version, 200 * 20, 100 * 20, 10 << 8);
    qeltest::ByteWriter bg;
    bg.rgb(0xFF3366CCu);
    m.tag(tags::kSetBackgroundColor, bg.data());
    qeltest::ShapeWriter shape(3);
    const int fill = shape.addFill(qeltest::FillStyle::solid(0xFFFF0000u));
    shape.startRecords();
    shape.styleChange().moveTo(0, 0).fill1(fill).end();
    shape.lineTo(1000, 0).lineTo(0, 1000).lineTo(-1000, 0).lineTo(0, -1000).endShape();
    m.tag(tags::kDefineShape3, qeltest::defineShapeBody(1, {0, 1000, 0, 1000}, shape));
    // The inner clip: the square at half size.
    std::vector<uint8_t> inner;
    {
        static thread_local qeltest::Matrix half;
        half = qeltest::Matrix::scale(0x8000, 0x8000);
        qeltest::PlaceObject2 p;
        p.depth = 1;
        p.characterId = 1;
        p.matrix = &half;
        append(inner, qeltest::tag(tags::kPlaceObject2, qeltest::placeObject2Body(p)));
    }
    append(inner, show);
    m.tag(movietags::kDefineSprite, qeltest::defineSpriteBody(3, 1, inner));
    // The outer clip: the square, then "b"; a second frame labelled "second".
    std::vector<uint8_t> outer = place(1, 1, 0, 0, nullptr);
    append(outer, place(2, 3, 200, 0, "b"));
    append(outer, show);
    append(outer, qeltest::tag(movietags::kFrameLabel, qeltest::frameLabelBody("second")));
    append(outer, show);
    m.tag(movietags::kDefineSprite, qeltest::defineSpriteBody(2, 2, outer));
    // A second of 22 kHz 16-bit mono sound, silent.
    qeltest::ByteWriter sound;
    sound.u16(5).u8(0x0A).u32(22050);
    for (int i = 0; i < 64; ++i) sound.u8(0);
    m.tag(14, sound.data());
    // A 2 x 2 bitmap: red, green / blue, half-transparent white.
    m.tag(36, qeltest::lossless32WithId(7, 2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80808080u}));
    if (badJpeg) {
        qeltest::ByteWriter jpeg;
        jpeg.u16(8).u8(0xFF).u8(0xD8).u8(0xFF).u8(0xC4).u8(0).u8(19).u8(0);
        for (int i = 0; i < 16; ++i) jpeg.u8(0xFF);
        jpeg.u8(0xFF).u8(0xD9);
        m.tag(21, jpeg.data());
        m.tag(movietags::kExportAssets, qeltest::exportAssetsBody({{8, "badjpeg"}}));
    }
    m.tag(movietags::kExportAssets,
          qeltest::exportAssetsBody({{3, "inner"}, {2, "outer"}, {5, "beep"}, {7, "pic"}}));
    qeltest::ByteWriter field;
    field.u16(4).rect(0, 2080, 0, 400).u16(0x0080 | 0x0008).string("score").string("hello");
    m.tag(37, field.data());
    // A button showing the square in every state (identity matrix and
    // colour transform, no actions).
    qeltest::ByteWriter button;
    button.u16(6).u8(0).u16(0).u8(0x0F).u16(1).u16(1).u8(0).u8(0).u8(0);
    m.tag(34, button.data());
    m.raw(place(1, 2, 0, 0, "a"));
    m.raw(place(7, 4, 0, 80 * 20, "t"));
    m.raw(place(5, 3, 120 * 20, 40 * 20, "c"));
    m.raw(place(9, 6, 0, 0, "btn"));
    for (int i = 0; i < 3; ++i) m.showFrame();
    return m.build();
}

} // namespace avm1test
