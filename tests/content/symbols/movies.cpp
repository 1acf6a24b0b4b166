// The libraries of the symbols family's movies: one character of each kind,
// bound to a class by SymbolClass.
#include "tests/content/ContentMovie.h"

#include "tests/support/AbcBuilder.h"
#include "tests/support/BitmapTags.h"
#include "tests/support/FontTags.h"

using contentMovie::Bytes;
using contentMovie::Movie;
using namespace qeltest;

namespace {

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes place(uint16_t depth, int id, const std::string& name = "") {
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.name = name;
    return tag(tags::kPlaceObject2, placeObject2Body(p));
}

// Bitmap 40 of the fill-mapping movies: 8 x 8 texels, texel (x, y) of red
// x * 32, green y * 32 and blue 0x40.
Bytes texelBitmap() {
    std::vector<uint32_t> texels;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            texels.push_back(0xFF000040u | uint32_t(x * 32) << 16 | uint32_t(y * 32) << 8);
    return lossless32WithId(40, 8, 8, texels);
}

// Four flat bands of 64 ratios each: red 32, 64, 96 and 128, blue 0x40.
std::vector<GradientRecord> flatBands() {
    std::vector<GradientRecord> bands;
    for (int k = 0; k < 4; k++) {
        const uint32_t colour = 0xFF000040u | uint32_t(32 * (k + 1)) << 16;
        bands.push_back({uint8_t(64 * k), colour});
        bands.push_back({uint8_t(64 * k + 63), colour});
    }
    return bands;
}

// The body of a 40-pixel square shape filled with style.
Bytes filledSquare(uint16_t id, const FillStyle& style) {
    ShapeWriter shape(3);
    const int fill = shape.addFill(style);
    shape.startRecords();
    shape.styleChange().moveTo(0, 0).fill1(fill).end();
    shape.lineTo(800, 0).lineTo(0, 800).lineTo(-800, 0).lineTo(0, -800).endShape();
    return defineShapeBody(id, {0, 800, 0, 800}, shape);
}

// A block of one script whose entry traces `text`.
Bytes traceBlock(const std::string& text) {
    AbcBuilder b;
    const uint32_t traceName = b.addPublicQName("trace");
    const uint32_t line = b.addString(text);
    const uint32_t init = b.addMethodWithBody({abc::OP_getlocal0, abc::OP_pushscope, abc::OP_findpropstrict, uint8_t(traceName),
                                               abc::OP_pushstring, uint8_t(line), 0x4F /* callpropvoid */, uint8_t(traceName), 1,
                                               abc::OP_returnvoid});
    b.bodies.back().maxStack = 2;
    b.scripts.push_back({init, {}});
    return b.build();
}


// DefineButton2 showing one character in all four states.
Bytes button(uint16_t id, uint16_t shown) {
    ByteWriter w;
    w.u16(id).u8(0).u16(0);
    w.u8(0x0F).u16(shown).u16(1).matrix(Matrix::identity()).cxform(CxForm{}, true);
    w.u8(0);
    return w.take();
}

// DefineEditText with an initial text, no font.
Bytes editText(uint16_t id, const std::string& text) {
    ByteWriter w;
    w.u16(id).rect(0, 2000, 0, 400);
    w.u8(0x80).u8(0x00); // has text
    w.string("").string(text);
    return w.take();
}

Bytes binaryData(uint16_t id, const std::string& bytes) {
    ByteWriter w;
    w.u16(id).u32(0);
    w.bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return w.take();
}

// A named placement x pixels right of the origin.
Bytes placeAt(uint16_t depth, int id, const std::string& name, int32_t x) {
    Matrix at = Matrix::translate(x * 20, 0);
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.name = name;
    p.matrix = &at;
    return tag(tags::kPlaceObject2, placeObject2Body(p));
}

// PlaceObject3 placing a bitmap as an image, x pixels right of the origin.
Bytes placeImage(uint16_t depth, uint16_t id, const std::string& name, int32_t x) {
    ByteWriter w;
    w.u8(0x26).u8(0x10).u16(depth).u16(id);
    w.matrix(Matrix::translate(x * 20, 0));
    w.string(name);
    return tag(movietags::kPlaceObject3, w.take());
}

// PlaceObject3 with a name and, given a class, that class's character in
// place of an id; an opaque background when opaque is an ARGB word.
Bytes place3(uint16_t depth, int id, const std::string& className, const std::string& name, int64_t opaque) {
    ByteWriter w;
    uint8_t f1 = 0x20, f2 = 0;
    if (!className.empty())
        f2 |= 0x08;
    else
        f1 |= 0x02;
    if (opaque >= 0)
        f2 |= 0x40;
    w.u8(f1).u8(f2).u16(depth);
    if (!className.empty())
        w.string(className);
    else
        w.u16(static_cast<uint32_t>(id));
    w.string(name);
    if (opaque >= 0)
        w.rgba(static_cast<uint32_t>(opaque));
    return tag(movietags::kPlaceObject3, w.take());
}

// Shape 10 bound to a Sprite class and sprite 11 (holding the shape) to a
// Shape class; frame 2 places both.
Bytes kindChecks(Movie& m) {
    m.tag(tags::kDefineShape3, contentMovie::redSquare(10));
    m.tag(movietags::kDefineSprite, defineSpriteBody(11, 1, join({place(1, 10), tag(tags::kShowFrame, {})})));
    m.script({{10, "ShapeAsSprite"}, {11, "SpriteAsShape"}});
    m.showFrame();
    m.swf.raw(place(1, 10, "shape"));
    m.swf.raw(place(2, 11, "sprite"));
    m.showFrame().showFrame();
    return m.swf.build();
}

// Shape 10: a blue frame 100 pixels square with a 10-pixel border (one
// fill, two outlines); sprite 11 shows it as "frame" and has a scaling grid
// 10 pixels in from each side; the root places the sprite as "framed".
Bytes framedSprite(Movie& m) {
    ShapeWriter frame(3);
    const int blue = frame.addFill(FillStyle::solid(0xFF0000FF));
    frame.startRecords();
    frame.styleChange().moveTo(0, 0).fill1(blue).end();
    frame.lineTo(2000, 0).lineTo(0, 2000).lineTo(-2000, 0).lineTo(0, -2000);
    frame.styleChange().moveTo(200, 200).end();
    frame.lineTo(1600, 0).lineTo(0, 1600).lineTo(-1600, 0).lineTo(0, -1600).endShape();
    m.tag(tags::kDefineShape3, defineShapeBody(10, {0, 2000, 0, 2000}, frame));
    Bytes inner = join({place(1, 10, "frame"), tag(tags::kShowFrame, {})});
    m.tag(movietags::kDefineSprite, defineSpriteBody(11, 1, inner));
    ByteWriter grid;
    grid.u16(11).rect(200, 1800, 200, 1800);
    m.tag(78, grid.take());
    // Shape 12: 40 by 100 pixels filled with a red-to-blue ramp across its
    // width; sprite 13 shows the frame and the ramp 20 pixels in, with the
    // same grid; the root places it 120 pixels down as "ramped".
    ShapeWriter ramp(3);
    const Matrix box = Matrix::scale(int32_t(800.0 / 32768 * 65536), int32_t(2000.0 / 32768 * 65536), 400, 1000);
    const int ramped = ramp.addFill(FillStyle::linear(box, {{0, 0xFFFF0000}, {255, 0xFF0000FF}}));
    ramp.startRecords();
    ramp.styleChange().moveTo(0, 0).fill1(ramped).end();
    ramp.lineTo(800, 0).lineTo(0, 2000).lineTo(-800, 0).lineTo(0, -2000).endShape();
    m.tag(tags::kDefineShape3, defineShapeBody(12, {0, 800, 0, 2000}, ramp));
    Bytes rampInner = join({place(1, 10, "frame"), placeAt(2, 12, "ramp", 20), tag(tags::kShowFrame, {})});
    m.tag(movietags::kDefineSprite, defineSpriteBody(13, 1, rampInner));
    ByteWriter rampGrid;
    rampGrid.u16(13).rect(200, 1800, 200, 1800);
    m.tag(78, rampGrid.take());
    m.swf.raw(place(1, 11, "framed"));
    Matrix down = Matrix::translate(0, 2400);
    PlaceObject2 low;
    low.depth = 2;
    low.characterId = 13;
    low.name = "ramped";
    low.matrix = &down;
    m.swf.raw(tag(tags::kPlaceObject2, placeObject2Body(low)));
    m.script({});
    m.showFrame().showFrame();
    return m.swf.build();
}

} // namespace

int main(int argc, char** argv) {
    return contentMovie::run(argc, argv, {
        {"LibraryKinds", [](Movie& m) {
             m.tag(tags::kDefineShape3, contentMovie::redSquare(10));
             m.tag(movietags::kDefineSprite, defineSpriteBody(11, 2, join({place(1, 10, "square"), tag(tags::kShowFrame, {}),
                                                                           tag(tags::kShowFrame, {})})));
             m.tag(34, button(12, 10));
             m.tag(37, editText(13, "hello"));
             m.tag(36, lossless32WithId(14, 4, 3, std::vector<uint32_t>(12, 0xFF00FF00)));
             // 0.1 s of silence: 16-bit mono at 44 kHz, uncompressed.
             m.tag(movietags::kDefineSound, defineSoundBody(15, 0x3E, 4410, Bytes(8820, 0)));
             m.tag(movietags::kDefineBinaryData, binaryData(16, "hello binary"));
             m.tag(75, squareGlyphFont(17, "LibFont", u"AB"));
             m.script({{10, "LibShape"}, {11, "LibSprite"}, {12, "LibButton"}, {13, "LibText"}, {14, "LibBitmapData"},
                       {15, "LibSound"}, {16, "LibBytes"}, {17, "LibFont"}});
             m.showFrame();
             return m.swf.build();
         }},
        {"PlacedByClass", [](Movie& m) {
             // Frame 2 places the sprite bound to "Marked" by its class name
             // and the square by id, both with an opaque background, and
             // names a class nothing defines (nothing is placed).
             m.tag(tags::kDefineShape3, contentMovie::redSquare(10));
             m.tag(movietags::kDefineSprite, defineSpriteBody(11, 1, join({place(1, 10), tag(tags::kShowFrame, {})})));
             m.script({{11, "Marked"}});
             m.showFrame();
             m.swf.raw(place3(1, 0, "Marked", "byClass", 0xFF336699));
             m.swf.raw(place3(2, 10, "", "byId", 0xFF00FF00));
             m.swf.raw(place3(3, 0, "NoSuchClass", "missing", -1));
             m.showFrame().showFrame();
             return m.swf.build();
         }},
        {"UndefinedSymbolClass", [](Movie& m) {
             // Frame 1 binds a sprite to a class nothing defines, beside a
             // second block that only traces; frames 2 and 3 bind nothing.
             m.tag(movietags::kDefineSprite, defineSpriteBody(11, 1, tag(tags::kShowFrame, {})));
             m.script({{11, "NoSuchClass"}});
             m.tag(movietags::kDoABC2, doAbc2Body(0, "second", traceBlock("the second block's entry script runs")));
             m.showFrame().showFrame().showFrame();
             return m.swf.build();
         }},
        {"MissingDocumentClass", [](Movie& m) {
             // Frame 1: the compiled block (no class of the root's name),
             // the root bound to a class nothing defines, a second block
             // that traces; frame 2: a third block that traces.
             m.tag(movietags::kDoABC2, doAbc2Body(0, "content", m.abc));
             m.tag(movietags::kSymbolClass, symbolClassBody({{0, "NoSuchDocument"}}));
             m.tag(movietags::kDoABC2, doAbc2Body(0, "second", traceBlock("the second block's entry script runs")));
             m.showFrame();
             m.tag(movietags::kDoABC2, doAbc2Body(0, "third", traceBlock("frame 2's block runs")));
             m.showFrame().showFrame();
             return m.swf.build();
         }},
        {"DuplicateIds", [](Movie& m) {
             // Shape 10 is defined twice, the second time 30 pixels wide in
             // blue; binary data 20 twice, "first" then "second". Both are
             // placed or bound after the second definition.
             m.tag(tags::kDefineShape3, contentMovie::redSquare(10));
             ShapeWriter wide(3);
             const int blue = wide.addFill(FillStyle::solid(0xFF0000FF));
             wide.startRecords();
             wide.styleChange().moveTo(0, 0).fill1(blue).end();
             wide.lineTo(600, 0).lineTo(0, 200).lineTo(-600, 0).lineTo(0, -200).endShape();
             m.tag(tags::kDefineShape3, defineShapeBody(10, {0, 600, 0, 200}, wide));
             m.tag(87, binaryData(20, "first"));
             m.tag(87, binaryData(20, "second"));
             m.swf.raw(place(1, 10, "shape"));
             m.script({{20, "DuplicateData"}});
             m.showFrame().showFrame();
             return m.swf.build();
         }},
        {"ButtonCxforms", [](Movie& m) {
             // A DefineButton (no colour transforms in its records) showing
             // the red square in every state, then two DefineButtonCxforms
             // for it (red to blue, then red to green) and a DefineButtonSound
             // naming the shape; the same records as a DefineButton2 without
             // any. Both placed, 20 pixels apart.
             m.tag(tags::kDefineShape3, contentMovie::redSquare(10));
             ByteWriter first;
             first.u16(12);
             first.u8(0x0F).u16(10).u16(1).matrix(Matrix::identity());
             first.u8(0);
             first.u8(0); // no actions
             m.tag(7, first.take());
             CxForm blue;
             blue.hasMult = blue.hasAdd = true;
             blue.rMul = blue.gMul = blue.bMul = 0;
             blue.bAdd = 255;
             ByteWriter c1;
             c1.u16(12).cxform(blue, false);
             m.tag(23, c1.take());
             CxForm green = blue;
             green.bAdd = 0;
             green.gAdd = 255;
             ByteWriter c2;
             c2.u16(12).cxform(green, false);
             m.tag(23, c2.take());
             ByteWriter sound;
             sound.u16(10).u16(0).u16(0).u16(0).u16(0);
             m.tag(17, sound.take());
             m.tag(34, button(13, 10));
             m.swf.raw(place(1, 12, "plain"));
             m.swf.raw(placeAt(2, 13, "second", 20));
             m.script();
             m.showFrame().showFrame();
             return m.swf.build();
         }},
        {"BindingsWaitTwice", [](Movie& m) {
             // Frame 1 binds a class nothing defines, beside a block that
             // traces; frame 2 binds another such class beside a second
             // block; frame 3 binds nothing.
             m.tag(movietags::kDefineSprite, defineSpriteBody(11, 1, tag(tags::kShowFrame, {})));
             m.tag(movietags::kDefineSprite, defineSpriteBody(12, 1, tag(tags::kShowFrame, {})));
             m.script({{11, "NoSuchClass"}});
             m.tag(movietags::kDoABC2, doAbc2Body(0, "first", traceBlock("frame 1's block runs")));
             m.showFrame();
             m.tag(movietags::kDoABC2, doAbc2Body(0, "second", traceBlock("frame 2's block runs")));
             m.tag(movietags::kSymbolClass, symbolClassBody({{12, "AlsoMissing"}}));
             m.showFrame().showFrame().showFrame();
             return m.swf.build();
         }},
        {"KindChecks", kindChecks},
        {"KindChecksSwf11", kindChecks},
        {"TimelineScale9", framedSprite},
        {"TimelineShapeGraphics", framedSprite},
        {"NotDisplaySymbol", [](Movie& m) {
             // A sprite placed by the root whose class is no display object.
             m.tag(tags::kDefineShape3, contentMovie::redSquare(10));
             m.tag(movietags::kDefineSprite, defineSpriteBody(11, 1, join({place(1, 10), tag(tags::kShowFrame, {})})));
             m.swf.raw(place(1, 11, "odd"));
             m.script({{11, "NotDisplay"}});
             m.showFrame().showFrame();
             return m.swf.build();
         }},
        {"LibraryChildren", [](Movie& m) {
             // Sprite 20 (no class) holds the square as "inner"; sprite 21,
             // bound to Panel, holds sprite 20 as "bar".
             m.tag(tags::kDefineShape3, contentMovie::redSquare(10));
             m.tag(movietags::kDefineSprite, defineSpriteBody(20, 1, join({place(1, 10, "inner"), tag(tags::kShowFrame, {})})));
             m.tag(movietags::kDefineSprite, defineSpriteBody(21, 1, join({place(1, 20, "bar"), tag(tags::kShowFrame, {})})));
             m.script({{21, "Panel"}});
             m.showFrame();
             return m.swf.build();
         }},
        {"ShapeBitmapFillMapping", [](Movie& m) {
             // Bitmap 40: 8 x 8 texels, texel (x, y) of red x * 32, green
             // y * 32 and blue 0x40. Shapes 41 to 46 (bound to FillCase0 to
             // FillCase5): a 40-pixel square filled with it repeated and
             // unsmoothed, by bitmap matrices whose translations are all
             // below 0x8000 twips.
             m.tag(36, texelBitmap());
             const Matrix fills[] = {
                 Matrix::scale(1310720, 1310720, 7, 3),
                 Matrix::scale(1350042, 1350042, -13, -29),
                 Matrix::scale(3932160, 3932160, -257, 131),
                 Matrix::general(1702675, 983040, -983040, 1702675, 100, -50),
                 Matrix::general(1271398, 65536, -144179, 1336934, 51, -7),
                 Matrix::scale(-1966080, 1638400, 797, -43),
             };
             contentMovie::Symbols classes;
             for (int i = 0; i < 6; i++) {
                 m.tag(tags::kDefineShape3, filledSquare(uint16_t(41 + i), FillStyle::bitmap(40, fills[i], 0x42)));
                 classes.push_back({uint16_t(41 + i), "FillCase" + std::to_string(i)});
             }
             // Shapes 47 to 49 (GradCase0 to GradCase2): the square filled
             // with a padded linear gradient of four flat bands, red 32,
             // 64, 96 and 128 (blue 0x40), by gradient matrices with small
             // translations.
             const std::vector<GradientRecord> bands = flatBands();
             const Matrix gradients[] = {
                 Matrix::scale(1600, 1600, 407, 397),
                 Matrix::general(1524, 880, -880, 1524, 469, 410),
                 Matrix::scale(-1440, 1600, 380, -13),
             };
             for (int i = 0; i < 3; i++) {
                 m.tag(tags::kDefineShape3, filledSquare(uint16_t(47 + i), FillStyle::linear(gradients[i], bands)));
                 classes.push_back({uint16_t(47 + i), "GradCase" + std::to_string(i)});
             }
             // Shape 50 (GradRepeating): the bands repeated.
             m.tag(tags::kDefineShape3, filledSquare(50, FillStyle::linear(Matrix::scale(1600, 1600, 359, 397), bands, 2)));
             classes.push_back({50, "GradRepeating"});
             m.script(classes);
             m.showFrame();
             return m.swf.build();
         }},
        {"ShapeFillWideTranslation", [](Movie& m) {
             // Bitmap 40: 8 x 8 texels, texel (x, y) of red x * 32, green
             // y * 32 and blue 0x40. Shapes 41 to 44 (WideFill0 to
             // WideFill3): a 40-pixel square filled with it repeated and
             // unsmoothed, by bitmap matrices with translations of 0x8000
             // twips or more (or below -0x8000). Shapes 45 to 47 (WideGrad0
             // to WideGrad2): the square filled with four flat bands (red
             // 32, 64, 96 and 128, blue 0x40) spread by gradient matrices
             // translated as far (40-pixel linear squares, a 160-pixel
             // radial one).
             m.tag(36, texelBitmap());
             const Matrix fills[] = {
                 Matrix::scale(1310720, 1310720, 40020, 60),
                 Matrix::scale(1310720, 1310720, -40060, 65540),
                 Matrix::scale(2621440, 2621440, 32780, 40000),
                 Matrix::general(0, 1310720, -1310720, 0, 50000, -36000),
             };
             contentMovie::Symbols classes;
             auto square = [&](uint16_t id, const FillStyle& style) { m.tag(tags::kDefineShape3, filledSquare(id, style)); };
             for (int i = 0; i < 4; i++) {
                 square(uint16_t(41 + i), FillStyle::bitmap(40, fills[i], 0x42));
                 classes.push_back({uint16_t(41 + i), "WideFill" + std::to_string(i)});
             }
             const std::vector<GradientRecord> bands = flatBands();
             square(45, FillStyle::linear(Matrix::scale(1600, 1600, 40000, 400), bands, 1));
             square(46, FillStyle::linear(Matrix::scale(1600, 1600, -60400, 400), bands, 2));
             square(47, FillStyle::radial(Matrix::scale(6400, 6400, 40154, -19846), bands, 1));
             for (int i = 0; i < 3; i++)
                 classes.push_back({uint16_t(45 + i), "WideGrad" + std::to_string(i)});
             m.script(classes);
             m.showFrame();
             return m.swf.build();
         }},
        {"BitmapSymbols", [](Movie& m) {
             // Bitmap 14 (4 x 3 green) bound to a Bitmap class, bitmap 15
             // (2 x 2 blue) to a BitmapData class, bitmap 16 (3 x 1 red) to
             // nothing, sprites 11 and 12 to Bitmap classes and sprite 13 to
             // a BitmapData class; frame 2 places the three bitmaps 10 pixels
             // apart, frame 3 sprite 12.
             m.tag(tags::kDefineShape3, contentMovie::redSquare(10));
             m.tag(36, lossless32WithId(14, 4, 3, std::vector<uint32_t>(12, 0xFF00FF00)));
             m.tag(36, lossless32WithId(15, 2, 2, std::vector<uint32_t>(4, 0xFF0000FF)));
             m.tag(36, lossless32WithId(16, 3, 1, std::vector<uint32_t>(3, 0xFFFF0000)));
             m.tag(movietags::kDefineSprite, defineSpriteBody(11, 1, join({place(1, 10), tag(tags::kShowFrame, {})})));
             m.tag(movietags::kDefineSprite, defineSpriteBody(12, 1, join({place(1, 10), tag(tags::kShowFrame, {})})));
             m.tag(movietags::kDefineSprite, defineSpriteBody(13, 1, join({place(1, 10), tag(tags::kShowFrame, {})})));
             m.script({{14, "LibBitmap"}, {15, "LibData"}, {11, "SpriteBitmap"}, {12, "PlacedSpriteBitmap"},
                       {13, "SpriteData"}});
             m.showFrame();
             m.swf.raw(placeAt(1, 16, "placedPlain", 0));
             m.swf.raw(placeAt(2, 14, "placedLib", 10));
             m.swf.raw(placeAt(3, 15, "placedData", 20));
             m.swf.raw(placeImage(5, 16, "imagePlain", 40));
             m.swf.raw(placeImage(6, 15, "imageData", 50));
             m.showFrame();
             m.swf.raw(placeAt(4, 12, "placedSprite", 30));
             m.showFrame().showFrame();
             return m.swf.build();
         }},
        {"SharedLibraryData", [](Movie& m) {
             // Bitmap 20 (2 x 2 premultiplied words, with alpha) bound to
             // a BitmapData class, bitmap 21 (the same words, tag 20: no
             // alpha) to another.
             const std::vector<uint32_t> words = {0xFF102030, 0x80402010, 0x00000000, 0x40404040};
             m.tag(36, lossless32WithId(20, 2, 2, words));
             m.tag(20, lossless32WithId(21, 2, 2, words));
             m.script({{20, "SharedData"}, {21, "SharedOpaqueData"}});
             m.showFrame();
             return m.swf.build();
         }},
    });
}
