// The GPU stage pass with its shape cache, on the host's EGL device: a
// stage of solid, gradient and stroked shapes (several instances each,
// some turned) drawn twice tessellates nothing the second time; moved
// shapes, and turned and scaled fills, are drawn from the cache too, while
// a stroked shape whose scale changed is tessellated again. Every cached
// frame is checked against the same stage drawn by a fresh pass that keeps
// nothing (the plain path). Morph shapes are kept per ratio; the glyphs of
// static text and embedded-font fields are drawn from the glyph atlas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "api/display/BitmapNatives.h"
#include "platform/qel/app/EGLDevice.h"
#include "player/CorePlayer.h"
#include "player/View.h"
#include "player/movie/Display3D.h"
#include "player/movie/DisplayList.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/RenderPass.h"
#include "player/movie/RenderUpdate.h"
#include "player/movie/SObject.h"
#include "player/movie/SObjectGraphics.h"
#include "render/bitmap/BlurFilter.h"
#include "render/bitmap/DropShadowFilter.h"
#include "render/bitmap/FilterSurfaceList.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLDisplay.h"
#include "render/raster/GraphicsCommands.h"
#include "render/gpu/GPUStagePass.h"
#include "tests/render/gpu/CountingGL.h"
#include "tests/render/gpu/PatternBitmap.h"
#include "tests/support/BitmapTags.h"
#include "tests/support/FontTags.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/ProcessHeap.h"
#include "tests/support/SwfWriter.h"

using namespace coreplayer;

namespace {

// Draw calls counted while armed (the display's own GL table is patched).
int64_t g_draws = 0;
PFNGLDRAWELEMENTSPROC g_realDrawElements = nullptr;
PFNGLDRAWARRAYSPROC g_realDrawArrays = nullptr;
void GL_APIENTRY countedDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    ++g_draws;
    g_realDrawElements(mode, count, type, indices);
}
void GL_APIENTRY countedDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    ++g_draws;
    g_realDrawArrays(mode, first, count);
}

constexpr int kWidth = 200, kHeight = 150, kEach = 6;

std::vector<uint8_t> defineShape(uint16_t id, int kind)
{
    qeltest::ShapeWriter w(3);
    int fill = 0, line = 0;
    if (kind == 0)
        fill = w.addFill(qeltest::FillStyle::solid(0xff3060c0));
    else if (kind == 1)
        fill = w.addFill(qeltest::FillStyle::radial(qeltest::Matrix::scale(0x1000, 0x1000),
                                                    {{0, 0xffff0000}, {128, 0xb000ff00}, {255, 0xff0000ff}}));
    else
        line = w.addLine(qeltest::LineStyle::plain(80, 0xff106020));
    w.startRecords();
    // The record lives until end(): keep it, not a reference into a temporary.
    auto s = w.styleChange();
    s.moveTo(-200, -150);
    if (fill)
        s.fill0(fill);
    if (line)
        s.line(line);
    s.end();
    w.lineTo(400, 0).curveTo(80, 150, -80, 150).lineTo(-250, 20);
    if (kind != 2)
        w.lineTo(-150, -320);
    w.endShape();
    int32_t bounds[4] = {-260, 260, -200, 200};
    return qeltest::tag(qeltest::tags::kDefineShape3,
                        qeltest::defineShapeBody(id, bounds, w));
}

std::string writeMovie()
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 30 << 8);
    for (int k = 0; k < 3; ++k)
        m.raw(defineShape(uint16_t(1 + k), k));
    for (int i = 0; i < 3 * kEach; ++i) {
        const int32_t x = 500 + (i % kEach) * 600, y = 500 + (i / kEach) * 900;
        // Every other instance turned by about 30 degrees.
        qeltest::Matrix mat = i % 2 ? qeltest::Matrix::general(56756, 32768, -32768, 56756, x, y)
                                    : qeltest::Matrix::translate(x, y);
        qeltest::PlaceObject2 p;
        p.depth = uint16_t(1 + i);
        p.characterId = uint16_t(1 + i / kEach);
        p.matrix = &mat;
        m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    }
    m.showFrame();
    return qeltest::writeTempMovie(m.build(), "qel-gpu-stage-cache");
}

// A filled box outlined by a line two pixels wide, whose sides the
// rasteriser snaps to the pixels they lie in, placed twice.
std::string writeSnappedLineMovie()
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 30 << 8);
    qeltest::ShapeWriter w(3);
    const int fill = w.addFill(qeltest::FillStyle::solid(0xff60a0e0));
    const int line = w.addLine(qeltest::LineStyle::plain(40, 0xff802020));
    w.startRecords();
    w.styleChange().moveTo(0, 0).fill0(fill).line(line).end();
    w.lineTo(1800, 0).lineTo(0, 1000).lineTo(-1800, 0).lineTo(0, -1000);
    w.endShape();
    int32_t bounds[4] = {-40, 1840, -40, 1040};
    m.raw(qeltest::tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(1, bounds, w)));
    for (int i = 0; i < 2; ++i) {
        qeltest::Matrix mat = qeltest::Matrix::translate(300 + i * 1900, 400 + i * 1100);
        qeltest::PlaceObject2 p;
        p.depth = uint16_t(1 + i);
        p.characterId = 1;
        p.matrix = &mat;
        m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    }
    m.showFrame();
    return qeltest::writeTempMovie(m.build(), "qel-gpu-stage-snapped");
}

// A morph shape (a square becoming a wider, turned one) placed twice at
// ratio 0.
std::string writeMorphMovie()
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 30 << 8);
    qeltest::MorphShapeWriter morph(1);
    const int fill = morph.addFill({qeltest::FillStyle::solid(0xff2060c0), qeltest::FillStyle::solid(0xffc04020)});
    qeltest::ShapeWriter start(0), end(0);
    start.startRecordsWithoutStyles(morph.fillBits(), morph.lineBits());
    start.styleChange().moveTo(0, 0).fill0(fill).end();
    start.lineTo(1000, 0).lineTo(0, 1000).lineTo(-1000, 0).lineTo(0, -1000);
    start.endShape();
    end.startRecordsWithoutStyles(0, 0);
    end.styleChange().moveTo(200, -300).end();
    end.lineTo(1600, 300).lineTo(-300, 1200).lineTo(-1600, -300).lineTo(300, -1200);
    end.endShape();
    const int32_t sb[4] = {0, 1000, 0, 1000}, eb[4] = {-100, 1800, -300, 1200};
    m.tag(qeltest::tags::kDefineMorphShape, morph.body(1, sb, eb, start, end));
    for (int i = 0; i < 2; ++i) {
        qeltest::Matrix mat = qeltest::Matrix::translate(400 + i * 2000, 600);
        qeltest::PlaceObject2 p;
        p.depth = uint16_t(1 + i);
        p.characterId = 1;
        p.matrix = &mat;
        p.ratio = 0;
        m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    }
    m.showFrame();
    return qeltest::writeTempMovie(m.build(), "qel-gpu-stage-morph");
}

// Text in a movie font of square glyphs: a static text "ABBA" upright, the
// same turned, the same under a colour transform that scales alpha, the
// same under one that adds to alpha (not drawn as glyph images), and a text
// field in the font (embedFonts) reading "ABA". advanced: the static text
// asks for advanced anti-aliasing (its glyphs go through the distance
// field).
std::string writeTextMovie(bool advanced = false)
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 30 << 8);
    m.tag(75, qeltest::squareGlyphFont(1, "Sq", u"AB"));
    qeltest::ByteWriter text;
    text.u16(2).rect(0, 2000, 0, 600);
    text.matrix(qeltest::Matrix{});
    text.u8(1).u8(10);
    text.u8(0x80 | 0x08 | 0x04 | 0x02 | 0x01).u16(1).rgba(0xff336699u).s16(40).s16(400).u16(320);
    text.u8(4);
    for (int g : {0, 1, 1, 0})
        text.ubits(uint32_t(g), 1).sbits(200, 10);
    text.flushBits();
    text.u8(0);
    m.tag(33, text.take());
    if (advanced) {
        qeltest::ByteWriter csm;
        csm.u16(2).u8(0x48).u32(0).u32(0).u8(0); // advanced, pixel grid fit
        m.tag(74, csm.take());
    }
    qeltest::ByteWriter field;
    field.u16(3).rect(0, 2400, 0, 600);
    field.u16(0x1 | 0x4 | 0x8 | 0x80 | 0x100 | 0x1000); // font, colour, read-only, text, embedded, no select
    field.u16(1).u16(320);
    field.rgba(0xff802000u);
    field.string("");
    field.string("ABA");
    m.tag(37, field.take());
    qeltest::CxForm scaled, added;
    scaled.hasMult = true;
    scaled.rMul = 128, scaled.aMul = 160;
    added.hasAdd = true;
    added.aAdd = -30;
    const qeltest::Matrix mats[5] = {qeltest::Matrix::translate(100, 100),
                                     qeltest::Matrix::general(56756, 32768, -32768, 56756, 2200, 300),
                                     qeltest::Matrix::translate(107, 1100), qeltest::Matrix::translate(100, 1800),
                                     qeltest::Matrix::translate(100, 2400)};
    const qeltest::CxForm* forms[5] = {nullptr, nullptr, &scaled, &added, nullptr};
    for (int i = 0; i < 5; ++i) {
        qeltest::PlaceObject2 p;
        p.depth = uint16_t(1 + i);
        p.characterId = i == 4 ? 3 : 2;
        p.matrix = &mats[i];
        p.cxform = forms[i];
        m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    }
    m.showFrame();
    return qeltest::writeTempMovie(m.build(), "qel-gpu-stage-text");
}

// Device-font fields reading "ABA": one upright, one seen stretched to 1.6
// times its width, one under a colour transform that adds to alpha.
std::string writeDeviceTextMovie()
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 30 << 8);
    qeltest::ByteWriter field;
    field.u16(1).rect(0, 1600, 0, 500);
    field.u16(0x4 | 0x8 | 0x80 | 0x1000); // colour, read-only, text, no select
    field.rgba(0xff802000u);
    field.string("");
    field.string("ABA");
    m.tag(37, field.take());
    qeltest::CxForm raised;
    raised.hasMult = raised.hasAdd = true;
    raised.aMul = 100, raised.aAdd = 80;
    const qeltest::Matrix mats[3] = {qeltest::Matrix::translate(100, 100),
                                     qeltest::Matrix::general(0x19999, 0, 0, 0x10000, 100, 900),
                                     qeltest::Matrix::translate(100, 1800)};
    for (int i = 0; i < 3; ++i) {
        qeltest::PlaceObject2 p;
        p.depth = uint16_t(1 + i);
        p.characterId = 1;
        p.matrix = &mats[i];
        p.cxform = i == 2 ? &raised : nullptr;
        m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    }
    m.showFrame();
    return qeltest::writeTempMovie(m.build(), "qel-gpu-stage-device-text");
}

// Fields reading "ABA" turned by 30 and by -20 degrees, one in a device
// font and one in a movie font (embedFonts): their glyphs are pictures
// clipped to the text area as the device sees it (a turned polygon).
std::string writeTurnedTextMovie()
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 30 << 8);
    m.tag(75, qeltest::squareGlyphFont(1, "Sq", u"AB"));
    for (int embedded = 0; embedded < 2; ++embedded) {
        qeltest::ByteWriter field;
        field.u16(uint16_t(2 + embedded)).rect(0, 1600, 0, 500);
        if (embedded) {
            field.u16(0x1 | 0x4 | 0x8 | 0x80 | 0x100 | 0x1000); // font, colour, read-only, text, embedded, no select
            field.u16(1).u16(320);
        } else {
            field.u16(0x4 | 0x8 | 0x80 | 0x1000); // colour, read-only, text, no select
        }
        field.rgba(0xff802000u);
        field.string("");
        field.string("ABA");
        m.tag(37, field.take());
    }
    const qeltest::Matrix mats[2] = {qeltest::Matrix::general(56756, 32768, -32768, 56756, 600, 200),
                                     qeltest::Matrix::general(61584, -22415, 22415, 61584, 1000, 1900)};
    for (int i = 0; i < 2; ++i) {
        qeltest::PlaceObject2 p;
        p.depth = uint16_t(1 + i);
        p.characterId = uint16_t(2 + i);
        p.matrix = &mats[i];
        m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    }
    m.showFrame();
    return qeltest::writeTempMovie(m.build(), "qel-gpu-stage-turned-text");
}

// Strokes the pass draws from their centre lines: an open zig-zag with
// round caps and joins, the same with square caps and miter joins (limit
// 3, some cut), one with no caps and bevel joins, a closed star around a
// fill with miter joins (limit 10), a wave of curves and a path that turns back on itself; each placed upright
// and turned; and a long stroke drawn in pieces (past 16-bit indices).
// strokeFill: 0 the solid opaque colours, 1 the same colours translucent, 2
// a linear gradient (the long stroke stays opaque), 3 the solid colours with
// the wave's last curve sharp (the stroker halves it) and the third case's
// corners and ends left unjoined and uncapped (join and cap code 3).
std::string writeStrokeMovie(int strokeFill = 0)
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 30 << 8);
    struct Case {
        uint16_t width, flags, miter;
        uint32_t argb;
        int path; // 0 zig-zag, 1 star, 2 wave, 3 turning back
    };
    const Case cases[] = {{120, 0x000, 0, 0xff2040a0, 0},      {140, 0x2a0 | 0x20, 0x300, 0xffa03020, 0},
                          {100, 0x150, 0, 0xff208040, 0},      {80, 0x020, 0xa00, 0xff603090, 1},
                          {160, 0x000, 0, 0xff106070, 2},      {100, 0x200, 0, 0xffc06000, 3}};
    uint16_t id = 1;
    for (const Case& c : cases) {
        qeltest::ShapeWriter w(4);
        const int fill = c.path == 1 ? w.addFill(qeltest::FillStyle::solid(0xfff0d070)) : 0;
        qeltest::LineStyle style = qeltest::LineStyle::plain(c.width, strokeFill == 1 ? (c.argb & 0xffffff) | 0x90000000 : c.argb);
        style.flags = strokeFill == 3 && c.flags == 0x150 ? 0x3f0 : c.flags;
        style.miter = c.miter;
        if (strokeFill == 2) {
            style.flags |= 0x08;
            style.fill = qeltest::FillStyle::linear(qeltest::Matrix::scale(0x800, 0x800, 300, 0),
                                                    {{0, c.argb}, {255, 0xfff0c040}});
        }
        const int line = w.addLine(style);
        w.startRecords();
        auto change = w.styleChange();
        change.moveTo(0, 0).line(line);
        if (fill)
            change.fill0(fill);
        change.end();
        if (c.path == 0)
            w.lineTo(300, 500).lineTo(300, -450).lineTo(150, 500).lineTo(450, -100).lineTo(-250, -400);
        else if (c.path == 1)
            w.lineTo(100, 280).lineTo(300, 20).lineTo(-240, 180).lineTo(100, 300).lineTo(-260, -180).lineTo(-260, 180)
                .lineTo(100, -300).lineTo(-240, -180).lineTo(300, -20).lineTo(100, -280);
        else if (c.path == 2 && strokeFill == 3)
            w.curveTo(250, -200, 250, 200).curveTo(250, 200, 250, -200).curveTo(150, -550, 150, 550);
        else if (c.path == 2)
            w.curveTo(250, -200, 250, 200).curveTo(250, 200, 250, -200).curveTo(150, -150, 150, 50);
        else
            w.lineTo(600, 0).lineTo(-400, 0).lineTo(0, 400);
        w.endShape();
        const int32_t bounds[4] = {-400, 1400, -700, 1000};
        m.raw(qeltest::tag(qeltest::tags::kDefineShape4, qeltest::defineShape4Body(id++, bounds, bounds, 0, w)));
    }
    // 6,000 lines back and forth, each turning back on the one before:
    // more vertices than one draw takes, so it is drawn in two pieces.
    qeltest::ShapeWriter w(4);
    const int line = w.addLine(qeltest::LineStyle::plain(100, 0xff405060));
    w.startRecords();
    w.styleChange().moveTo(0, 0).line(line).end();
    for (int i = 0; i < 6000; ++i)
        w.lineTo(i % 2 ? -200 : 200, i % 2);
    w.endShape();
    const int32_t longBounds[4] = {-60, 260, -60, 3060};
    m.raw(qeltest::tag(qeltest::tags::kDefineShape4, qeltest::defineShape4Body(id, longBounds, longBounds, 0, w)));
    qeltest::Matrix longAt = qeltest::Matrix::translate(3600, 0);
    qeltest::PlaceObject2 longPlace;
    longPlace.depth = 13;
    longPlace.characterId = id;
    longPlace.matrix = &longAt;
    m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(longPlace));
    for (int i = 0; i < 12; ++i) {
        const int32_t x = 300 + (i % 6) * 620, y = 500 + (i / 6) * 1400;
        qeltest::Matrix mat = i >= 6 ? qeltest::Matrix::general(56756, 32768, -32768, 56756, x + 200, y)
                                     : qeltest::Matrix::translate(x, y);
        qeltest::PlaceObject2 p;
        p.depth = uint16_t(1 + i);
        p.characterId = uint16_t(1 + i % 6);
        p.matrix = &mat;
        m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    }
    m.showFrame();
    return qeltest::writeTempMovie(m.build(), "qel-gpu-stage-strokes");
}

// The movie with the shape as its character 1, placed over the whole stage.
std::string stageOfOneShape(qeltest::SwfMovie& m, qeltest::ShapeWriter& w, const char* name)
{
    const int32_t bounds[4] = {0, kWidth * 20, 0, kHeight * 20};
    m.raw(qeltest::tag(qeltest::tags::kDefineShape4, qeltest::defineShape4Body(1, bounds, bounds, 0, w)));
    qeltest::Matrix at{};
    qeltest::PlaceObject2 p;
    p.depth = 1;
    p.characterId = 1;
    p.matrix = &at;
    m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    m.showFrame();
    return qeltest::writeTempMovie(m.build(), name);
}

// One translucent line style drawn as 20,000 separate short paths (a move
// before each): one stroke of one colour.
std::string writeManyStrokesMovie()
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 30 << 8);
    qeltest::ShapeWriter w(4);
    qeltest::LineStyle style = qeltest::LineStyle::plain(60, 0x80204080);
    style.flags = 0x40 | 0x100; // no caps
    const int line = w.addLine(style);
    w.startRecords();
    for (int i = 0; i < 20000; ++i) {
        auto change = w.styleChange();
        change.moveTo(100 + (i % 100) * 36, 100 + (i / 100) * 14);
        if (i == 0)
            change.line(line);
        change.end();
        w.lineTo(60, 40);
    }
    w.endShape();
    return stageOfOneShape(m, w, "qel-gpu-stage-many-strokes");
}

// Lines of one pixel in one line style, apart from each other: twelve at
// angles from 0 to 165 degrees and a wave of curves.
std::string writeThinLinesMovie()
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 30 << 8);
    qeltest::ShapeWriter w(4);
    const int line = w.addLine(qeltest::LineStyle::plain(20, 0xff204080));
    w.startRecords();
    for (int i = 0; i < 12; ++i) {
        const double a = i * 3.14159265358979 / 12, c = std::cos(a), s = std::sin(a);
        auto change = w.styleChange();
        change.moveTo(1600 + int32_t(std::lround(300 * c)), 1600 + int32_t(std::lround(300 * s)));
        if (i == 0)
            change.line(line);
        change.end();
        w.lineTo(int32_t(std::lround(1100 * c)), int32_t(std::lround(1100 * s)));
    }
    w.styleChange().moveTo(3400, 1400).end();
    w.curveTo(500, -1000, 500, 1000).curveTo(500, 1000, 500, -1000).curveTo(300, -600, 300, 300);
    w.endShape();
    return stageOfOneShape(m, w, "qel-gpu-stage-thin-lines");
}

// A bitmap of the movie (16 x 16, its quarters in four colours) filling a
// rectangle placed kBitmapShapes times, and two solid shapes, the last of
// which a test moves.
constexpr int kBitmapShapes = 8;
std::string writeBitmapMovie()
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 30 << 8);
    std::vector<uint32_t> argb(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            argb[size_t(y * 16 + x)] = y < 8 ? (x < 8 ? 0xffc02020 : 0xff20c020) : (x < 8 ? 0xff2020c0 : 0x80806000);
    m.raw(qeltest::tag(36, qeltest::lossless32WithId(9, 16, 16, argb), true));
    {
        qeltest::ShapeWriter w(3);
        const int fill = w.addFill(qeltest::FillStyle::bitmap(9, qeltest::Matrix::scale(20 << 16, 20 << 16), 0x41));
        w.startRecords();
        w.styleChange().moveTo(0, 0).fill0(fill).end();
        w.lineTo(640, 0).lineTo(0, 640).lineTo(-640, 0).lineTo(0, -640);
        w.endShape();
        int32_t bounds[4] = {0, 640, 0, 640};
        m.raw(qeltest::tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(1, bounds, w)));
    }
    m.raw(defineShape(2, 0));
    for (int i = 0; i < kBitmapShapes + 2; ++i) {
        qeltest::Matrix mat = qeltest::Matrix::translate(200 + (i % 4) * 900, 300 + (i / 4) * 900);
        qeltest::PlaceObject2 p;
        p.depth = uint16_t(1 + i);
        p.characterId = uint16_t(i < kBitmapShapes ? 1 : 2);
        p.matrix = &mat;
        m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    }
    m.showFrame();
    return qeltest::writeTempMovie(m.build(), "qel-gpu-stage-bitmaps");
}

// A bitmap of 300 x 16 pixels (dark bars 12 wide every 50, each of its own
// colour, on light) filling a rectangle at one texel a pixel that shows
// its columns 110 to 300, unsmoothed.
constexpr int kWideBitmap = 300;
std::string writeWideBitmapMovie()
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 30 << 8);
    std::vector<uint32_t> argb(size_t(kWideBitmap) * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < kWideBitmap; ++x)
            argb[size_t(y * kWideBitmap + x)] =
                x % 50 < 12 ? 0xff203060u + uint32_t(x / 50) * 0x280000u : 0xfff0e8d0u - uint32_t(y % 4) * 0x080808u;
    m.raw(qeltest::tag(36, qeltest::lossless32WithId(9, kWideBitmap, 16, argb), true));
    qeltest::ShapeWriter w(3);
    const int fill = w.addFill(qeltest::FillStyle::bitmap(9, qeltest::Matrix::scale(20 << 16, 20 << 16, -110 * 20, 0), 0x43));
    w.startRecords();
    w.styleChange().moveTo(0, 0).fill0(fill).end();
    w.lineTo(190 * 20, 0).lineTo(0, 16 * 20).lineTo(-190 * 20, 0).lineTo(0, -16 * 20);
    w.endShape();
    int32_t bounds[4] = {0, 190 * 20, 0, 16 * 20};
    m.raw(qeltest::tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(1, bounds, w)));
    qeltest::Matrix at = qeltest::Matrix::translate(100, 400);
    qeltest::PlaceObject2 p;
    p.depth = 1;
    p.characterId = 1;
    p.matrix = &at;
    m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    m.showFrame();
    return qeltest::writeTempMovie(m.build(), "qel-gpu-stage-wide-bitmap");
}

class GPUStageCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        heap_ = std::make_unique<qeltest::ProcessHeap>();
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
        std::string error;
        auto device = qelapp::EGLDevice::create(error);
        if (!device)
            GTEST_SKIP() << "no EGL device: " << error;
        // The movies' bitmap fills are drawn from their libraries only where
        // the bitmap glue is installed: this program has no script bridge
        // whose natives would link it, so it installs it itself.
        installBitmapDrawing();
        const std::string path = movie();
        PlayerSettings s;
        s.clock = &clock_;
        player_ = std::make_unique<CorePlayer>(s);
        const bool loaded = player_->loadRootMovie(path).ok;
        std::remove(path.c_str());
        ASSERT_TRUE(loaded);
        // The kept-shape and stroke checks here compare the GPU pass with
        // the CPU picture at two samples a side (stage quality medium).
        player_->setQualityByName("medium");
        player_->layoutStageView(kWidth, kHeight);
        list_ = player_->mainDisplayList();
        view_ = std::make_unique<View>(*player_, *list_);
        display_ = std::make_unique<GLGPUDisplay>(*view_, kWidth, kHeight, std::move(device));
        ASSERT_TRUE(display_->initialise());
    }
    virtual std::string movie() { return writeMovie(); }
    void TearDown() override
    {
        display_.reset();
        view_.reset();
        player_.reset();
        heap_.reset();
    }

    std::vector<uint8_t> draw(GPUStagePass& pass)
    {
        EXPECT_TRUE(pass.drawStageInto(*list_, *display_));
        const GLApi& gl = display_->gl();
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        gl.BindFramebuffer(GL_FRAMEBUFFER, display_->device()->windowFramebuffer());
        gl.ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        display_->markAllDirty();
        return rgba;
    }

    // The frame of what changed since the last (as the view keeps the
    // stage's dirty set), read back from the window.
    std::vector<uint8_t> drawChanges(StageRenderer& changes, GPUStagePass& pass)
    {
        changes.calculate(*list_, kWidth, kHeight);
        std::vector<uint8_t> p = draw(pass);
        list_->stageSurface().clearDirty();
        return p;
    }

    // One shape moved at a time: the frames that put only their dirty
    // rectangle into the window, and each window against the same frame
    // drawn whole (OnlyWhatChangedGoesIntoTheWindow).
    void expectOnlyChangesGoIntoTheWindow()
    {
        StageRenderer changes;
        GPUStagePass pass;
        auto frame = [&]() { return drawChanges(changes, pass); };
        // The second frame draws the shapes the first one kept, as every frame
        // after it does.
        frame();
        frame();
        ASSERT_NE(pass.device(), nullptr);
        const GLApi& gl = display_->gl();
        struct Case {
            const char* what;
            bool otherDrew; // someone else cleared the window red in between
            int32_t partialWindows;
        } cases[] = {
            {"nobody else drew", false, 1},
            {"the same again", false, 2},
            {"another user cleared the window", true, 2},
            {"after the whole frame", false, 3},
        };
        int32_t step = 0;
        for (const Case& c : cases) {
            if (c.otherDrew) {
                int other = 0;
                gpuLockAndRecordUnconditionally(display_->gpuLock(), kGPUOwnerScratch, &other);
                gl.BindFramebuffer(GL_FRAMEBUFFER, display_->device()->windowFramebuffer());
                gl.ClearColor(1, 0, 0, 1);
                gl.Clear(GL_COLOR_BUFFER_BIT);
                gpuUnlock(display_->gpuLock());
            }
            ++step;
            transform(0, 1.0, 10 * step, 5 * step);
            const std::vector<uint8_t> window = frame();
            EXPECT_EQ(pass.device()->partialWindowFrames(), c.partialWindows) << c.what;
            // Nothing changed since: the frame is drawn and put in whole.
            const std::vector<uint8_t> whole = frame();
            EXPECT_EQ(pass.device()->partialWindowFrames(), c.partialWindows) << c.what;
            size_t off = 0;
            for (size_t i = 0; i < window.size(); ++i)
                off += window[i] != whole[i];
            EXPECT_EQ(off, 0u) << c.what;
        }
    }

    // The timeline cached as a bitmap (with the filters when given).
    SObject* cacheTimeline(std::shared_ptr<SurfaceFilterList> filters = nullptr)
    {
        SObject* timeline = list_->getRoot()->firstChild;
        if (!timeline)
            return nullptr;
        auto* surface = new RasterTarget(list_, list_->getAntialiasFactor());
        timeline->setCacheSurface(surface);
        surface->release();
        surface->mode |= 0x02;
        if (filters) {
            surface->filters = std::move(filters);
            surface->mode |= 0x10;
        }
        timeline->markChanged(SObject::kChangeGeneral);
        return timeline;
    }

    // draw(), counting the GL draw calls it makes.
    std::vector<uint8_t> drawCounted(GPUStagePass& pass, int64_t& draws)
    {
        auto& gl = const_cast<GLApi&>(display_->gl());
        g_realDrawElements = gl.DrawElements;
        g_realDrawArrays = gl.DrawArrays;
        gl.DrawElements = &countedDrawElements;
        gl.DrawArrays = &countedDrawArrays;
        g_draws = 0;
        std::vector<uint8_t> pixels = draw(pass);
        draws = g_draws;
        gl.DrawElements = g_realDrawElements;
        gl.DrawArrays = g_realDrawArrays;
        return pixels;
    }

    // The cached picture against a fresh pass's: alike but along edges (a
    // kept mesh moved or turned lies within a device unit of one built at
    // the new matrix, which rounds its points to device units): at most 2 %
    // of the pixels more than 2 apart, 0.25 % more than 96.
    // Pixels of two pictures more than near and more than 96 apart.
    static std::pair<size_t, size_t> apart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int near = 2)
    {
        size_t off = 0, far = 0;
        for (size_t i = 0; i < a.size(); i += 4) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
            off += d > near;
            far += d > 96;
        }
        return {off, far};
    }
    // A stroked picture against the outline pass's: at most 3 % of the
    // pixels more than 2 apart, 0.4 % more than 96 (edges only).
    static void expectLikeOutlines(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& outlines,
                                   const char* what = "")
    {
        const size_t total = size_t(kWidth) * kHeight;
        const auto [off, far] = apart(picture, outlines);
        EXPECT_LE(off, total * 3 / 100) << what;
        EXPECT_LE(far, total / 250) << what;
    }
    // Draws the still stage again: nothing is tessellated for it, and the
    // picture is the last one when that is given.
    std::vector<uint8_t> drawStill(GPUStagePass& pass, const std::vector<uint8_t>* last = nullptr)
    {
        const uint64_t tessellations = pass.statistics().tessellations;
        std::vector<uint8_t> again = draw(pass);
        EXPECT_EQ(pass.statistics().tessellations, tessellations) << "a still frame tessellated";
        if (last)
            EXPECT_EQ(again, *last) << "a still frame drew another picture";
        return again;
    }
    // The software renderer's frame of the stage, as draw() reads the GPU's
    // (RGBA, bottom row first).
    std::vector<uint8_t> software()
    {
        std::vector<uint32_t> argb(size_t(kWidth) * kHeight);
        renderStage(*list_, SurfacePixels{argb.data(), kWidth, kHeight, kWidth * 4});
        std::vector<uint8_t> rgba(argb.size() * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t c = argb[size_t(y) * kWidth + x];
                uint8_t* o = &rgba[(size_t(kHeight - 1 - y) * kWidth + x) * 4];
                o[0] = uint8_t(c >> 16), o[1] = uint8_t(c >> 8), o[2] = uint8_t(c), o[3] = uint8_t(c >> 24);
            }
        return rgba;
    }
    // A GPU frame against the software frame, as the frame tests compare
    // them: the worst difference where the software frame is flat around a
    // pixel, and the pixels more than 32 apart.
    static std::pair<int, size_t> againstSoftware(const std::vector<uint8_t>& gpu, const std::vector<uint8_t>& sw)
    {
        auto diff = [](const uint8_t* a, const uint8_t* b) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(a[c]) - int(b[c])));
            return d;
        };
        int interior = 0;
        size_t over = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const size_t i = (size_t(y) * kWidth + x) * 4;
                const int d = diff(&gpu[i], &sw[i]);
                over += d > 32;
                bool flat = true;
                for (int dy = -1; dy <= 1 && flat; ++dy)
                    for (int dx = -1; dx <= 1 && flat; ++dx) {
                        const int nx = std::clamp(x + dx, 0, kWidth - 1), ny = std::clamp(y + dy, 0, kHeight - 1);
                        flat = std::memcmp(&sw[i], &sw[(size_t(ny) * kWidth + nx) * 4], 3) == 0;
                    }
                if (flat)
                    interior = std::max(interior, d);
            }
        return {interior, over};
    }
    // Pixels of a picture that are not the white background.
    static size_t coveredPixels(const std::vector<uint8_t>& p)
    {
        size_t n = 0;
        for (size_t i = 0; i < p.size(); i += 4)
            n += p[i] != 0xff || p[i + 1] != 0xff || p[i + 2] != 0xff;
        return n;
    }

    // The stage drawn once with its GL calls counted: how many.
    int64_t glCallsOfDraw(GPUStagePass& pass)
    {
        auto& gl = const_cast<GLApi&>(display_->gl());
        const GLApi real = gl;
        gl = gputest::countingGL(real);
        gputest::glCalls = 0;
        EXPECT_TRUE(pass.drawStageInto(*list_, *display_));
        const int64_t calls = gputest::glCalls;
        gl = real;
        display_->markAllDirty();
        return calls;
    }

    // offShare, farShare: the parts of the stage that may differ by more
    // than 2 and by more than 96.
    void expectLikePlainPass(const std::vector<uint8_t>& cached, const char* what, size_t coveredShare = 10,
                             size_t offShare = 50, size_t farShare = 400)
    {
        GPUStagePass plain;
        const std::vector<uint8_t> fresh = draw(plain);
        ASSERT_EQ(plain.statistics().keptDraws, 0u);
        const size_t total = size_t(kWidth) * kHeight;
        size_t off = 0, far = 0, covered = 0;
        for (size_t i = 0; i < cached.size(); i += 4) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(cached[i + c]) - int(fresh[i + c])));
            off += d > 2;
            far += d > 96;
            covered += fresh[i] != 0xff || fresh[i + 1] != 0xff || fresh[i + 2] != 0xff;
        }
        EXPECT_GT(covered, size_t(kWidth * kHeight) / coveredShare) << what;
        EXPECT_LE(off, total / offShare) << what;
        EXPECT_LE(far, total / farShare) << what;
    }

    // A still frame and one with the movers moved: each tessellates
    // tessellated drawings and draws kept ones from the cache, declines
    // nothing and draws what a fresh pass draws.
    void expectStillAndMovedFromTheCache(GPUStagePass& pass, const std::vector<int>& movers, uint64_t tessellated,
                                         uint64_t kept, const std::string& what)
    {
        std::vector<uint8_t> previous;
        for (const char* when : {"still", "moved"}) {
            if (!previous.empty())
                for (int i : movers)
                    transform(i, 1.0, 37 * i - 90, 41 - 23 * i);
            const GPUStageStatistics before = pass.statistics();
            const std::vector<uint8_t> frame = draw(pass);
            EXPECT_EQ(pass.statistics().framesDeclined, 0u) << what << ", " << when;
            EXPECT_EQ(pass.statistics().tessellations - before.tessellations, tessellated) << what << ", " << when;
            EXPECT_EQ(pass.statistics().keptDraws - before.keptDraws, kept) << what << ", " << when;
            if (!previous.empty())
                EXPECT_NE(frame, previous) << what << ", " << when;
            expectLikePlainPass(frame, (what + ", " + when).c_str());
            previous = frame;
        }
    }
    SObject* child(int i)
    {
        // The shapes are on the root movie's timeline.
        SObject* o = list_->getRoot()->firstChild;
        if (o && o->firstChild)
            o = o->firstChild;
        for (; o && i > 0; --i)
            o = o->nextSibling;
        return o;
    }
    void transform(int i, double scale, int32_t dx, int32_t dy)
    {
        SObject* o = child(i);
        MATRIX m = o->matrix;
        m.a = int32_t(m.a * scale);
        m.b = int32_t(m.b * scale);
        m.c = int32_t(m.c * scale);
        m.d = int32_t(m.d * scale);
        m.tx += dx;
        m.ty += dy;
        o->setMatrix(m);
        o->markChanged(SObject::kChangePosition);
    }

    VirtualClock clock_;
    std::unique_ptr<CorePlayer> player_;
    DisplayList* list_ = nullptr;
    std::unique_ptr<View> view_;
    std::unique_ptr<GLGPUDisplay> display_;
    std::unique_ptr<qeltest::ProcessHeap> heap_;
};

// The timeline holding every shape cached as a bitmap: its subtree is drawn
// by the GPU into the surface's texture (strokes extruded there), which
// then stands for it; a still frame draws nothing of the subtree again
// and tessellates nothing (the picture's quad is kept), and a moved child
// draws it again.
TEST_F(GPUStageCacheTest, CachedSubtreeIsDrawnIntoItsTextureOnceWhileStill)
{
    GPUStagePass direct;
    const std::vector<uint8_t> plain = draw(direct);
    ASSERT_EQ(direct.statistics().surfacesDrawn, 0u);
    SObject* timeline = cacheTimeline();
    ASSERT_NE(timeline, nullptr);

    GPUStagePass pass;
    const std::vector<uint8_t> first = draw(pass);
    const GPUStageStatistics one = pass.statistics();
    ASSERT_EQ(one.framesDrawn, 1u);
    EXPECT_EQ(one.surfacesDrawn, 1u);
    EXPECT_EQ(one.surfacesKept, 0u);
    EXPECT_GT(one.strokes, 0u); // strokes extruded into the texture
    EXPECT_EQ(pass.device()->surfacesDrawn(), 1);
    // Drawn through the texture as when drawn straight in, but along edges.
    const auto [off, far] = apart(first, plain);
    const size_t total = size_t(kWidth) * kHeight;
    EXPECT_GT(coveredPixels(first), total / 10);
    EXPECT_LE(off, total / 50);
    EXPECT_LE(far, total / 400);

    // Still: the texture is drawn as it is, in a few calls.
    int64_t stillDraws = 0;
    const std::vector<uint8_t> second = drawCounted(pass, stillDraws);
    const GPUStageStatistics two = pass.statistics();
    EXPECT_EQ(two.surfacesDrawn, 1u);
    EXPECT_EQ(two.surfacesKept, 1u);
    EXPECT_EQ(two.tessellations, one.tessellations); // the picture's rectangle is kept too
    EXPECT_EQ(two.keptPictures, one.keptPictures + 1);
    EXPECT_EQ(two.keptDraws, one.keptDraws);
    EXPECT_EQ(two.strokes, one.strokes);
    EXPECT_EQ(pass.device()->surfacesDrawn(), 1);
    EXPECT_LE(stillDraws, 3); // the background, the picture and the filter into the window
    EXPECT_EQ(second, first);

    // A child moved: the subtree is drawn into the texture again.
    transform(2, 1.0, 200, 100);
    const std::vector<uint8_t> third = draw(pass);
    EXPECT_EQ(pass.statistics().surfacesDrawn, 2u);
    EXPECT_EQ(pass.device()->surfacesDrawn(), 2);
    EXPECT_NE(third, second);
    timeline->setCacheSurface(nullptr);
    GPUStagePass after;
    const auto [off3, far3] = apart(third, draw(after));
    EXPECT_LE(off3, total / 50);
    EXPECT_LE(far3, total / 400);
}

// The same with masks and blend modes inside the cached subtree: the
// masks take stencil bits and the blended children layers of the surface's
// own size, and the texture then stands for all of it; a still frame draws
// the texture alone.
TEST_F(GPUStageCacheTest, CachedSubtreeWithMasksAndBlendModesIsDrawnIntoItsTexture)
{
    // Masks moved over the shapes below them.
    ASSERT_TRUE(child(6)->setMask(child(0)));
    ASSERT_TRUE(child(13)->setMask(child(7)));
    transform(0, 1.3, 60, 700);
    transform(7, 1.0, 0, 900);
    child(3)->setBlendMode(3);  // multiply
    child(10)->setBlendMode(7); // difference
    child(14)->setBlendMode(4); // screen
    for (int i : {0, 6, 3, 7, 13, 10, 14})
        child(i)->markChanged(SObject::kChangeGeneral);
    SObject* timeline = cacheTimeline();
    ASSERT_NE(timeline, nullptr);
    // The blend modes act inside the surface, over its transparent pixels,
    // as the software renderer's surface has them.
    const std::vector<uint8_t> plain = software();

    GPUStagePass pass;
    const std::vector<uint8_t> first = draw(pass);
    const GPUStageStatistics one = pass.statistics();
    ASSERT_EQ(one.framesDrawn, 1u);
    EXPECT_EQ(one.surfacesDrawn, 1u);
    EXPECT_GE(one.masks, 2u);  // inside the surface
    EXPECT_GE(one.layers, 2u); // multiply and difference read back, inside
    const auto [interior, over] = againstSoftware(first, plain);
    const size_t total = size_t(kWidth) * kHeight;
    EXPECT_GT(coveredPixels(first), total / 10);
    // The stage is mostly edges of strokes, which the two renderers cover
    // differently (the stage drawn without caching: 1.8 % over 32; through
    // the texture: 2.0 %).
    EXPECT_LE(interior, 2);
    EXPECT_LE(over, total * 3 / 100);

    int64_t stillDraws = 0;
    const std::vector<uint8_t> second = drawCounted(pass, stillDraws);
    const GPUStageStatistics two = pass.statistics();
    EXPECT_EQ(two.surfacesDrawn, 1u);
    EXPECT_EQ(two.surfacesKept, 1u);
    EXPECT_EQ(two.masks, one.masks);
    EXPECT_EQ(two.layers, one.layers);
    EXPECT_LE(stillDraws, 3);
    EXPECT_EQ(second, first);
    timeline->setCacheSurface(nullptr);
}

// GL objects made while the stage is drawn once.
int64_t g_objectsMade = 0;
PFNGLGENTEXTURESPROC g_realGenTextures = nullptr;
PFNGLGENFRAMEBUFFERSPROC g_realGenFramebuffers = nullptr;
PFNGLGENRENDERBUFFERSPROC g_realGenRenderbuffers = nullptr;
void GL_APIENTRY countedGenTextures(GLsizei n, GLuint* names)
{
    g_objectsMade += n;
    g_realGenTextures(n, names);
}
void GL_APIENTRY countedGenFramebuffers(GLsizei n, GLuint* names)
{
    g_objectsMade += n;
    g_realGenFramebuffers(n, names);
}
void GL_APIENTRY countedGenRenderbuffers(GLsizei n, GLuint* names)
{
    g_objectsMade += n;
    g_realGenRenderbuffers(n, names);
}

// The cached subtree with masks and blend modes, one of its children moved
// every frame: the surface is drawn again each frame through a target of
// the device's pool, into the texture of its last drawing, with its blend
// layers and the read-back copy lent from the pool too, so that once the
// first frames made them a frame makes no texture, framebuffer or
// renderbuffer; the last frame is the software frame within the frame tests'
// tolerances.
TEST_F(GPUStageCacheTest, CachedSubtreeDrawnEachFrameMakesNoGLObjects)
{
    child(3)->setBlendMode(3);  // multiply (reads back)
    child(10)->setBlendMode(7); // difference (reads back)
    child(14)->setBlendMode(4); // screen
    ASSERT_TRUE(child(6)->setMask(child(0)));
    for (int i : {0, 6, 3, 10, 14})
        child(i)->markChanged(SObject::kChangeGeneral);
    SObject* timeline = cacheTimeline();
    ASSERT_NE(timeline, nullptr);
    GPUStagePass pass;
    auto& gl = const_cast<GLApi&>(display_->gl());
    std::vector<int64_t> made;
    std::vector<uint8_t> last;
    for (int frame = 0; frame < 5; ++frame) {
        transform(2, 1.0, 40, 20);
        g_realGenTextures = gl.GenTextures;
        g_realGenFramebuffers = gl.GenFramebuffers;
        g_realGenRenderbuffers = gl.GenRenderbuffers;
        gl.GenTextures = &countedGenTextures;
        gl.GenFramebuffers = &countedGenFramebuffers;
        gl.GenRenderbuffers = &countedGenRenderbuffers;
        g_objectsMade = 0;
        const std::vector<uint8_t> picture = draw(pass);
        gl.GenTextures = g_realGenTextures;
        gl.GenFramebuffers = g_realGenFramebuffers;
        gl.GenRenderbuffers = g_realGenRenderbuffers;
        made.push_back(g_objectsMade);
        EXPECT_EQ(pass.statistics().surfacesDrawn, uint64_t(frame + 1));
        EXPECT_GE(pass.device()->readBacks(), 2 * (frame + 1));
        last = picture;
    }
    // The last frame against the software frame (the blend modes act
    // inside the surface, over its transparent pixels).
    const auto [interior, over] = againstSoftware(last, software());
    const size_t total = size_t(kWidth) * kHeight;
    EXPECT_GT(coveredPixels(last), total / 10);
    EXPECT_LE(interior, 2);
    EXPECT_LE(over, total * 3 / 100);
    EXPECT_GT(made[0], 0);
    for (size_t f = 2; f < made.size(); ++f)
        EXPECT_EQ(made[f], 0) << "frame " << f;
    EXPECT_GT(pass.device()->targetPool().reused(), 0);
    // The display built them: the pool's and the stage's own.
    EXPECT_GT(display_->renderTargetsBuilt(), pass.device()->targetPool().made());
}

// A cached subtree with filters (a blur, then a drop shadow): drawn into its
// texture, filtered down to one sample a pixel and filtered there by the
// device; the picture is the software frame's within the frame tests'
// tolerance, and a still frame filters nothing again.
// A blur and a drop shadow.
std::shared_ptr<FilterSurfaceList> blurAndShadow()
{
    FilterList list;
    auto blur = std::make_unique<BlurFilter>();
    blur->blurX = blur->blurY = 3;
    blur->quality = 2;
    list.append(std::move(blur));
    auto shadow = std::make_unique<DropShadowFilter>();
    shadow->distance = 4;
    shadow->angle = 0.8;
    shadow->blurX = shadow->blurY = 5;
    shadow->quality = 1;
    shadow->strength = 256;
    shadow->color = 0x80302010;
    list.append(std::move(shadow));
    return std::make_shared<FilterSurfaceList>(std::move(list));
}

TEST_F(GPUStageCacheTest, FilteredCachedSubtreeIsDrawnAndFilteredOnTheGPU)
{
    auto filters = blurAndShadow();
    ASSERT_TRUE(GPURenderDevice::runsFilters(*filters));
    SObject* timeline = cacheTimeline(filters);
    ASSERT_NE(timeline, nullptr);
    const std::vector<uint8_t> plain = software();

    GPUStagePass pass;
    const std::vector<uint8_t> first = draw(pass);
    const GPUStageStatistics one = pass.statistics();
    ASSERT_EQ(one.framesDrawn, 1u);
    EXPECT_EQ(one.surfacesDrawn, 1u);
    const int32_t passes = pass.device()->filterPasses();
    EXPECT_GT(passes, 0);
    const auto [interior, over] = againstSoftware(first, plain);
    const size_t total = size_t(kWidth) * kHeight;
    EXPECT_GT(coveredPixels(first), total / 5);
    EXPECT_LE(interior, 2);
    EXPECT_LE(over, total / 100);

    int64_t stillDraws = 0;
    const std::vector<uint8_t> second = drawCounted(pass, stillDraws);
    EXPECT_EQ(pass.statistics().surfacesKept, 1u);
    EXPECT_EQ(pass.device()->filterPasses(), passes);
    EXPECT_LE(stillDraws, 3);
    EXPECT_EQ(second, first);
    timeline->setCacheSurface(nullptr);
}

// The timeline under a cacheAsBitmapMatrix (twice its size): its subtree is
// drawn into the texture in the matrix's space and the texture drawn by the
// timeline's own transform, smoothed; turning the timeline draws the same
// texture turned, without drawing the subtree again.
TEST_F(GPUStageCacheTest, CacheMatrixSubtreeIsDrawnIntoItsTextureInTheMatrixSpace)
{
    SObject* timeline = cacheTimeline();
    ASSERT_NE(timeline, nullptr);
    MATRIX twice;
    MATRIX::setIdentity(twice, true);
    MATRIX::setValues(twice, 2.0, 0, 0, 2.0, 0, 0);
    timeline->setCacheAsBitmapMatrix(&twice);
    timeline->markChanged(SObject::kChangeGeneral);
    ASSERT_NE(timeline->getCacheAsBitmapMatrix(), nullptr);
    const std::vector<uint8_t> plain = software();

    GPUStagePass pass;
    const std::vector<uint8_t> first = draw(pass);
    ASSERT_EQ(pass.statistics().framesDrawn, 1u);
    EXPECT_EQ(pass.statistics().surfacesDrawn, 1u);
    const auto [interior, over] = againstSoftware(first, plain);
    const size_t total = size_t(kWidth) * kHeight;
    EXPECT_GT(coveredPixels(first), total / 10);
    EXPECT_LE(interior, 2);
    EXPECT_LE(over, total * 3 / 100);

    // Turned by about 10 degrees about the stage's corner.
    MATRIX m = timeline->matrix;
    MATRIX::setValues(m, 0.985, 0.174, -0.174, 0.985, m.tx, m.ty);
    timeline->setMatrix(m);
    timeline->markChanged(SObject::kChangePosition);
    const std::vector<uint8_t> turnedSoftware = software();
    const uint64_t tessellations = pass.statistics().tessellations;
    const std::vector<uint8_t> turned = draw(pass);
    EXPECT_EQ(pass.statistics().surfacesDrawn, 1u);
    EXPECT_EQ(pass.statistics().surfacesKept, 1u);
    EXPECT_EQ(pass.statistics().tessellations, tessellations); // the picture's quad, kept and turned
    const auto [interior2, over2] = againstSoftware(turned, turnedSoftware);
    EXPECT_LE(interior2, 2);
    EXPECT_LE(over2, total * 3 / 100);
    timeline->setCacheAsBitmapMatrix(nullptr);
    timeline->setCacheSurface(nullptr);
}

// A cached subtree larger than a texture at the frame's supersampling (one
// shape grown a hundred times) is drawn into the software surface, and the
// stage shows that surface's pixels as they are, wherever the surface lies
// about the stage: beyond its lower right, or reaching far past its left or
// top edge; moved, it is drawn into the surface again and shown so.
TEST_F(GPUStageCacheTest, CachedSubtreeTooLargeForATextureDrawsThroughItsSoftwareSurface)
{
    SObject* timeline = list_->getRoot()->firstChild;
    ASSERT_NE(timeline, nullptr);
    const MATRIX start = child(0)->matrix;
    // The grown shape's offset in twips: the surface then lies from the
    // stage's corner, or from (-3275, 10), (12, -2475) or (-3275, -2475).
    struct Placement {
        const char* what;
        int32_t dx, dy;
    };
    const Placement placements[] = {
        {"lower right", 60000, 40000},
        {"far left", -40000, 40000},
        {"far above", 60000, -30000},
        {"far left and above", -40000, -30000},
    };
    for (const Placement& at : placements) {
        SCOPED_TRACE(at.what);
        child(0)->setMatrix(start);
        transform(0, 100.0, at.dx, at.dy);
        GPUStagePass direct;
        const std::vector<uint8_t> plain = draw(direct);
        auto* surface = new RasterTarget(list_, list_->getAntialiasFactor());
        timeline->setCacheSurface(surface);
        surface->mode |= 0x02;
        timeline->markChanged(SObject::kChangeGeneral);

        GPUStagePass pass;
        const std::vector<uint8_t> first = draw(pass);
        EXPECT_EQ(pass.statistics().framesDrawn, 1u);
        EXPECT_EQ(pass.statistics().framesDeclined, 0u);
        EXPECT_EQ(pass.statistics().surfacesDrawn, 0u);
        EXPECT_EQ(pass.device()->surfacesDrawn(), 0);
        // The software surface holds the subtree (over 3400 by 2600 pixels
        // where it reaches past the stage's left or top edge), more than the
        // device takes as a texture.
        const int32_t w = surface->cacheRect.xmax - surface->cacheRect.xmin;
        const int32_t h = surface->cacheRect.ymax - surface->cacheRect.ymin;
        EXPECT_GT(w, 3400);
        EXPECT_GT(h, 2600);
        EXPECT_EQ(surface->cachePixels.size(), size_t(w) * size_t(h));
        EXPECT_FALSE(pass.device()->fitsSurface(w, h));
        EXPECT_GT(coveredPixels(first), size_t(kWidth) * kHeight / 10);
        EXPECT_NE(first, plain); // the surface's own anti-aliasing
        // The stage shows the surface's pixels, one a pixel, over the white
        // background.
        auto expectSurfaceShown = [&](const std::vector<uint8_t>& frame, const char* when) {
            int worst = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const int32_t sx = x - surface->cacheRect.xmin, sy = y - surface->cacheRect.ymin;
                    const uint32_t p = sx >= 0 && sy >= 0 && sx < w && sy < h
                                           ? surface->cachePixels[size_t(sy) * size_t(w) + size_t(sx)]
                                           : 0;
                    const uint32_t inv = 255 - (p >> 24);
                    const uint8_t* got = &frame[(size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 4];
                    for (int c = 0; c < 3; ++c) {
                        const int want = int(((p >> (16 - 8 * c)) & 255) + (255 * inv + 127) / 255);
                        worst = std::max(worst, std::abs(int(got[c]) - want));
                    }
                }
            EXPECT_LE(worst, 1) << when << ", surface from (" << surface->cacheRect.xmin << ", "
                                << surface->cacheRect.ymin << ")";
        };
        expectSurfaceShown(first, "first frame");

        // Drawn again unchanged: the picture is not painted again, and the
        // device takes no pixels.
        const uint32_t renders = surface->cacheRenders;
        const int32_t uploads = pass.device()->texturesUploaded();
        EXPECT_GE(uploads, 1);
        EXPECT_EQ(draw(pass), first);
        EXPECT_EQ(surface->cacheRenders, renders);
        EXPECT_EQ(pass.device()->texturesUploaded(), uploads) << "an unchanged picture was uploaded again";

        // Moved: drawn into the software surface again, shown so, and its
        // pixels taken once.
        transform(2, 1.0, 200, 100);
        const std::vector<uint8_t> moved = draw(pass);
        EXPECT_EQ(pass.statistics().surfacesDrawn, 0u);
        EXPECT_EQ(surface->cacheRenders, renders + 1);
        EXPECT_EQ(pass.device()->texturesUploaded(), uploads + 1);
        EXPECT_NE(moved, first);
        expectSurfaceShown(moved, "moved");
        transform(2, 1.0, -200, -100);
        timeline->setCacheSurface(nullptr);
        surface->release();
    }
}

TEST_F(GPUStageCacheTest, StillAndMovedShapesAreDrawnFromTheCache)
{
    int children = 0;
    for (SObject* o = child(0); o; o = o->nextSibling)
        ++children;
    ASSERT_EQ(children, 3 * kEach);
    GPUStagePass pass;
    draw(pass);
    const GPUStageStatistics first = pass.statistics();
    ASSERT_EQ(first.framesDrawn, 1u);
    EXPECT_GE(first.tessellations, 3u); // one per character and bucket at least
    ASSERT_NE(pass.device(), nullptr);
    EXPECT_GE(pass.device()->shapeCache().size(), 3u);

    // A still stage: nothing tessellated, every shape from the cache, no
    // program built and few GL calls per drawn object.
    const int32_t programs = pass.device()->programsBuilt();
    const int64_t calls = glCallsOfDraw(pass);
    EXPECT_EQ(pass.device()->programsBuilt(), programs);
    EXPECT_LE(calls, 12 * 3 * kEach);
    EXPECT_EQ(pass.statistics().tessellations, first.tessellations);
    EXPECT_EQ(pass.statistics().keptDraws - first.keptDraws, uint64_t(3 * kEach));
    std::vector<uint8_t> still = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations, first.tessellations);
    EXPECT_EQ(pass.statistics().keptDraws - first.keptDraws, uint64_t(2 * 3 * kEach));
    expectLikePlainPass(still, "still");

    // Every shape moves by a fraction of a pixel and more: still nothing
    // tessellated.
    for (int i = 0; i < 3 * kEach; ++i)
        transform(i, 1.0, 37 + i, -23 + 3 * i);
    const uint64_t before = pass.statistics().tessellations;
    std::vector<uint8_t> moved = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations, before);
    expectLikePlainPass(moved, "moved");

    // The fills grow by a fifth (the same bucket: from the cache); the
    // strokes' outlines do not scale with their shape: those are built
    // again.
    for (int i = 0; i < 2 * kEach; ++i)
        transform(i, 1.2, 0, 0);
    transform(2 * kEach, 1.2, 0, 0);
    const uint64_t kept = pass.statistics().keptDraws, tess = pass.statistics().tessellations;
    std::vector<uint8_t> scaled = draw(pass);
    EXPECT_EQ(pass.statistics().keptDraws - kept, uint64_t(3 * kEach - 1));
    EXPECT_EQ(pass.statistics().tessellations - tess, 1u);
    expectLikePlainPass(scaled, "scaled");
}

// With the stage's dirty set kept as the view keeps it, a frame after one
// this pass drew clears and draws only the union of what changed (the
// target keeps the rest): one shape moved, then two far apart; after the
// GL objects were released the next frame is drawn whole. Each picture is
// the one a fresh pass draws of the whole stage.
TEST_F(GPUStageCacheTest, OnlyWhatChangedIsDrawnAgain)
{
    StageRenderer changes;
    GPUStagePass pass;
    auto frame = [&]() { return drawChanges(changes, pass); };
    frame();
    ASSERT_EQ(pass.statistics().partialFrames, 0u);
    transform(0, 1.0, 60, 40);
    std::vector<uint8_t> one = frame();
    EXPECT_EQ(pass.statistics().partialFrames, 1u);
    expectLikePlainPass(one, "one moved");
    transform(1, 1.0, -80, 20);
    transform(3 * kEach - 1, 1.0, 30, -50);
    std::vector<uint8_t> two = frame();
    EXPECT_EQ(pass.statistics().partialFrames, 2u);
    // Two shapes far apart: rectangles that leave most of their union,
    // drawn through the dirty rectangles' stencil bit.
    EXPECT_EQ(pass.device()->maskedFrames(), 1);
    expectLikePlainPass(two, "two moved");
    // The GL objects released (a memory warning): the target made again
    // holds nothing, and the next frame is drawn whole.
    pass.releaseResources(*display_);
    transform(2, 1.0, 40, 40);
    std::vector<uint8_t> after = frame();
    EXPECT_EQ(pass.statistics().partialFrames, 2u);
    expectLikePlainPass(after, "after a frame drawn elsewhere");
}

// A frame that drew only its dirty rectangle puts only that into the window
// while the window holds the pass's last frame; once anyone else held the
// GL (and drew into the window), the next frame goes into it whole. Each
// window is the one the same frame drawn whole gives.
TEST_F(GPUStageCacheTest, OnlyWhatChangedGoesIntoTheWindow) { expectOnlyChangesGoIntoTheWindow(); }

// On an OpenGL ES 3 context the stage is drawn into multisampled colour
// buffers (the level of the stage's factor, at one sample a pixel side) and
// resolved: the frame is the software frame within the frame tests'
// tolerances, whole and after one shape moved (only its rectangle drawn
// and resolved again).
class GPUStageMultisampleTest : public GPUStageCacheTest {
protected:
    void SetUp() override
    {
        // The GL reads this as each context is made: the tests after this
        // one (all run in one process) get the version they had before.
        if (const char* v = std::getenv("MESA_GLES_VERSION_OVERRIDE"))
            before_ = v;
        setenv("MESA_GLES_VERSION_OVERRIDE", "3.0", 1);
        GPUStageCacheTest::SetUp();
    }
    void TearDown() override
    {
        GPUStageCacheTest::TearDown();
        if (before_)
            setenv("MESA_GLES_VERSION_OVERRIDE", before_->c_str(), 1);
        else
            unsetenv("MESA_GLES_VERSION_OVERRIDE");
    }
    std::optional<std::string> before_;
};

// A filtered cached subtree on multisampled targets: it is drawn
// supersampled (the filters spread its edges' coverage, which a few samples
// a pixel give coarser than the software), resolved and filtered; the
// shortcut for inputs of one sample a pixel is then not taken, both paths
// draw the same, and the software frame within the frame tests' tolerances.
TEST_F(GPUStageMultisampleTest, FilteredSurfaceIsFilteredAsDrawn)
{
    if (!display_->gl().hasMultisampleTargets())
        GTEST_SKIP() << "the context has no multisampled targets (an earlier test made an ES 2.0 context)";
    SObject* timeline = cacheTimeline(blurAndShadow());
    ASSERT_NE(timeline, nullptr);
    GPUStagePass shortcut, plain;
    draw(shortcut);
    draw(plain);
    ASSERT_GE(shortcut.device()->multisample(), 2);
    ASSERT_EQ(shortcut.device()->supersample(), 1);
    plain.device()->setFilterInputsAsDrawn(false);
    const size_t total = size_t(kWidth) * kHeight;
    for (int frame = 0; frame < 2; ++frame) {
        transform(2, 1.0, 150, 60 * frame);
        const std::vector<uint8_t> a = draw(shortcut), b = draw(plain);
        EXPECT_EQ(shortcut.statistics().surfacesDrawn, uint64_t(frame + 2));
        EXPECT_EQ(plain.statistics().surfacesDrawn, uint64_t(frame + 2));
        EXPECT_EQ(shortcut.device()->filterPasses(), plain.device()->filterPasses());
        EXPECT_EQ(shortcut.device()->supersampledSurfaces(), frame + 2);
        EXPECT_EQ(a, b) << frame;
        const auto [interior, over] = againstSoftware(a, software());
        EXPECT_GT(coveredPixels(a), total / 5);
        EXPECT_LE(interior, 2);
        EXPECT_LE(over, total / 100);
    }
    timeline->setCacheSurface(nullptr);
}

TEST_F(GPUStageMultisampleTest, StageIsMultisampledAndResolved)
{
    if (!display_->gl().hasMultisampleTargets())
        GTEST_SKIP() << "the context has no multisampled targets (an earlier test made an ES 2.0 context)";
    StageRenderer changes;
    GPUStagePass pass;
    changes.calculate(*list_, kWidth, kHeight);
    const std::vector<uint8_t> whole = draw(pass);
    list_->stageSurface().clearDirty();
    ASSERT_NE(pass.device(), nullptr);
    GLint most = 0;
    display_->gl().GetIntegerv(kGLMaxSamples, &most);
    EXPECT_EQ(pass.device()->multisample(), GPURenderDevice::samplesForFactor(list_->getAntialiasFactor(), most));
    EXPECT_GE(pass.device()->multisample(), 2);
    EXPECT_EQ(pass.device()->supersample(), 1);
    // The stage is mostly edges of strokes: at 2 x 2 samples 1.8 % of its
    // pixels are over 32 from the software's, at 4 multisamples (the GL's
    // sample positions, not the software's grid) 2.7 %.
    const size_t limit = size_t(kWidth) * kHeight * 3 / 100;
    auto [interior, over] = againstSoftware(whole, software());
    EXPECT_LE(interior, 2);
    EXPECT_LE(over, limit);
    transform(0, 1.0, 60, 40);
    changes.calculate(*list_, kWidth, kHeight);
    const std::vector<uint8_t> moved = draw(pass);
    list_->stageSurface().clearDirty();
    EXPECT_EQ(pass.statistics().partialFrames, 1u);
    std::tie(interior, over) = againstSoftware(moved, software());
    EXPECT_LE(interior, 2);
    EXPECT_LE(over, limit);
}

// The same with the samples resolved straight into the window.
TEST_F(GPUStageMultisampleTest, OnlyWhatChangedGoesIntoTheWindow)
{
    if (!display_->gl().hasMultisampleTargets())
        GTEST_SKIP() << "the context has no multisampled targets (an earlier test made an ES 2.0 context)";
    expectOnlyChangesGoIntoTheWindow();
}

// Shapes in a mask (the first solid shape a clip layer over the four
// depths above it, solid shapes too): still and moved,
// every masked shape is drawn from the cache in the mask's stencil bit; the
// mask alone is built each frame.
TEST_F(GPUStageCacheTest, ShapesInAMaskAreDrawnFromTheCache)
{
    SObject* mask = child(0);
    mask->setClipDepth(uint16_t(mask->depth + 4));
    mask->markChanged(SObject::kChangeGeneral);
    // The masked shapes partly over the mask.
    for (int i = 1; i <= 4; ++i)
        transform(i, 1.0, -600 * i + 110 * i, 60 * i - 120);
    GPUStagePass pass;
    const std::vector<uint8_t> first = draw(pass);
    ASSERT_EQ(pass.statistics().framesDrawn, 1u);
    EXPECT_GE(pass.statistics().masks, 1u);
    expectLikePlainPass(first, "masked, first");
    // The mask alone is built each frame.
    expectStillAndMovedFromTheCache(pass, {1, 2, 3, 4}, 1, 3 * kEach - 1, "masked");
    mask->setClipDepth(0);
    mask->markChanged(SObject::kChangeGeneral);
}

// Shapes with blend modes of their own: multiply and screen (drawn straight
// in), difference (composited in its layer), on solid shapes (drawn from
// the cache) and gradients (built again in their layers); still and moved,
// the pictures those of a fresh pass.
TEST_F(GPUStageCacheTest, ShapesInBlendLayersAreDrawnFromTheCache)
{
    const std::pair<int, uint8_t> blends[] = {{1, 3}, {2, 4}, {3, 7}, {7, 3}, {8, 7}};
    for (const auto& [i, mode] : blends) {
        child(i)->setBlendMode(mode);
        child(i)->markChanged(SObject::kChangeGeneral);
    }
    // Over their neighbours, so that the modes show.
    for (const auto& [i, mode] : blends)
        transform(i, 1.0, -300, 0);
    GPUStagePass pass;
    const std::vector<uint8_t> first = draw(pass);
    ASSERT_EQ(pass.statistics().framesDrawn, 1u);
    expectLikePlainPass(first, "blended, first");
    const GPUStageStatistics one = pass.statistics();
    // The gradients are built again.
    expectStillAndMovedFromTheCache(pass, {1, 2, 3, 7, 8}, 2, 3 * kEach - 2, "blended");
    EXPECT_EQ(pass.statistics().directBlends - one.directBlends, 6u); // multiply and screen, two frames
    EXPECT_GT(pass.statistics().layers, one.layers);                 // difference
}

// Shapes that change scale every frame make new cache entries each time:
// with a budget of about two frames of them, the cache evicts and stays
// within it frame after frame, and every frame draws what a fresh pass
// draws.
TEST_F(GPUStageCacheTest, ShapeCacheStaysWithinItsBudgetUnderChurn)
{
    GPUStagePass pass;
    draw(pass);
    ASSERT_NE(pass.device(), nullptr);
    GPUShapeCache& cache = pass.device()->shapeCache();
    const size_t frame = cache.total();
    ASSERT_GT(frame, 0u);
    cache.setLimit(2 * frame + frame / 2);
    const double scales[] = {1.93, 0.57, 2.63, 0.81, 1.47, 3.17, 0.43, 2.13};
    double scale = 1;
    for (double next : scales) {
        for (int i = 0; i < 3 * kEach; ++i)
            transform(i, next / scale, 0, 0);
        scale = next;
        const std::vector<uint8_t> churned = draw(pass);
        EXPECT_LE(cache.total(), cache.limit()) << next;
        // Fills drawn scaled from a kept entry of another scale may put a
        // side on the other side of a row of samples: edge pixels.
        expectLikePlainPass(churned, ("scale " + std::to_string(next)).c_str(), 100, 20, 100);
    }
    EXPECT_GT(cache.evictions(), 0u);
}

// A memory warning: everything the pass keeps on the GPU goes (kept
// shapes among it), and the next frame makes what it draws again, to the
// same picture.
TEST_F(GPUStageCacheTest, ReleasedResourcesAreMadeAgainForTheSamePicture)
{
    GPUStagePass pass;
    const std::vector<uint8_t> first = draw(pass);
    const GPUStageStatistics one = pass.statistics();
    ASSERT_EQ(one.framesDrawn, 1u);
    ASSERT_GE(pass.device()->shapeCache().size(), 3u);
    const int32_t programs = pass.device()->programsBuilt();

    pass.releaseResources(*display_);
    EXPECT_EQ(pass.statistics().releases, 1u);
    EXPECT_EQ(pass.device()->shapeCache().size(), 0u);

    list_->invalidateAll();
    const std::vector<uint8_t> again = draw(pass);
    const GPUStageStatistics two = pass.statistics();
    EXPECT_EQ(two.framesDrawn, 2u);
    EXPECT_EQ(two.keptDraws, one.keptDraws); // nothing was left to draw from
    EXPECT_EQ(two.tessellations, 2 * one.tessellations);
    EXPECT_GT(pass.device()->programsBuilt(), programs);
    EXPECT_GE(pass.device()->shapeCache().size(), 3u);
    EXPECT_EQ(again, first);

    // Released on another display than its own, the pass keeps what it has.
    GPUStagePass other;
    other.releaseResources(*display_);
    EXPECT_EQ(other.statistics().releases, 0u);
}

class GPUStageSnapTest : public GPUStageCacheTest {
protected:
    std::string movie() override { return writeSnappedLineMovie(); }
};

// Snapped lines are drawn from the cache when still or moved by whole
// pixels; moved by a part of a pixel they are built again (the kept outline
// moved would no longer lie on the pixels), and what was built replaces
// what was kept.
TEST_F(GPUStageSnapTest, SnappedLinesMovedByPartsOfAPixelAreBuiltAgain)
{
    GPUStagePass pass;
    draw(pass);
    const uint64_t first = pass.statistics().tessellations;
    ASSERT_GE(first, 1u);
    std::vector<uint8_t> still = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations, first);
    expectLikePlainPass(still, "still");

    // A whole pixel (20 twips): from the cache.
    transform(0, 1.0, 20, -40);
    transform(1, 1.0, -20, 20);
    std::vector<uint8_t> whole = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations, first);
    expectLikePlainPass(whole, "whole pixels");

    // Parts of a pixel: built again, as the plain pass builds them.
    transform(0, 1.0, 7, 11);
    transform(1, 1.0, -9, 13);
    const uint64_t before = pass.statistics().tessellations;
    std::vector<uint8_t> part = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations - before, 2u);
    expectLikePlainPass(part, "parts of a pixel");

    // The ones built there replace the kept ones: still again, from the
    // cache.
    const uint64_t rebuilt = pass.statistics().tessellations;
    std::vector<uint8_t> again = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations, rebuilt);
    expectLikePlainPass(again, "still after the move");
}

class GPUStageMorphTest : public GPUStageCacheTest {
protected:
    std::string movie() override { return writeMorphMovie(); }
    void setRatio(int i, uint16_t ratio)
    {
        SObject* o = child(i);
        o->setRatio(ratio);
        o->markChanged(SObject::kChangeGeneral);
    }
};

// A morph is tessellated once per ratio: two instances at one ratio, drawn
// again, tessellate nothing more; a new ratio builds that one, a ratio
// drawn before comes from what was kept. Each picture is the plain pass's.
TEST_F(GPUStageMorphTest, MorphsAreTessellatedOncePerRatio)
{
    GPUStagePass pass;
    draw(pass);
    // What a frame builds is kept once it is drawn: both are built.
    const uint64_t first = pass.statistics().tessellations;
    EXPECT_EQ(first, 2u);
    std::vector<uint8_t> still = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations, first);
    EXPECT_EQ(pass.statistics().keptDraws, 2u);
    expectLikePlainPass(still, "still");

    for (uint16_t ratio : {uint16_t(16384), uint16_t(40000), uint16_t(65535)}) {
        setRatio(0, ratio);
        const uint64_t before = pass.statistics().tessellations;
        std::vector<uint8_t> changed = draw(pass);
        EXPECT_EQ(pass.statistics().tessellations - before, 1u) << ratio;
        expectLikePlainPass(changed, "a new ratio");
        setRatio(1, ratio);
        const uint64_t kept = pass.statistics().tessellations;
        std::vector<uint8_t> both = draw(pass);
        EXPECT_EQ(pass.statistics().tessellations, kept) << ratio;
        expectLikePlainPass(both, "a ratio drawn before");
    }
}

class GPUStageTextTest : public GPUStageCacheTest, public ::testing::WithParamInterface<bool> {
protected:
    std::string movie() override { return writeTextMovie(GetParam()); }
};

// Static text and an embedded-font field draw their glyphs from the atlas
// (4 + 4 + 4 + 4 of the static texts, 3 of the field), the static text's
// through the distance field too (advanced anti-aliasing, upright and
// turned: the field's coverage images); the text whose colour transform
// takes from alpha takes it in its glyphs' colour. Drawn again, the same,
// as the plain pass draws it.
TEST_P(GPUStageTextTest, MovieFontGlyphsDrawFromTheAtlas)
{
    GPUStagePass pass;
    std::vector<uint8_t> first = draw(pass);
    EXPECT_EQ(pass.statistics().glyphs, 19u);
    std::vector<uint8_t> second = draw(pass);
    EXPECT_EQ(pass.statistics().glyphs, 38u);
    EXPECT_EQ(first, second);
    expectLikePlainPass(second, "text", 50);
}

INSTANTIATE_TEST_SUITE_P(Text, GPUStageTextTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "DistanceField" : "Outlines"; });

class GPUStageDeviceTextTest : public GPUStageCacheTest {
protected:
    std::string movie() override { return writeDeviceTextMovie(); }
};

// Device text seen stretched and under a colour transform that adds to
// alpha draws its glyphs from the atlas too, no picture: nothing is
// tessellated. An upright field's run ("ABA", one format) is one texture,
// one quad; the stretched field's glyphs are a quad each. Drawn again, the
// same.
TEST_F(GPUStageDeviceTextTest, StretchedAndLiftedFieldsDrawFromTheAtlas)
{
    GPUStagePass pass;
    std::vector<uint8_t> first = draw(pass);
    EXPECT_EQ(pass.statistics().glyphs, 1u + 3u + 1u);
    EXPECT_EQ(pass.statistics().tessellations, 0u);
    EXPECT_GT(coveredPixels(first), 100u);
    std::vector<uint8_t> second = draw(pass);
    EXPECT_EQ(pass.statistics().glyphs, 10u);
    EXPECT_EQ(first, second);
}

class GPUStageTurnedTextTest : public GPUStageCacheTest {
protected:
    std::string movie() override { return writeTurnedTextMovie(); }
};

// Turned fields' pictures are clipped to their text areas' polygons and
// kept as other pictures are (by the polygon in the picture's pixels): the
// still stage's second frame tessellates nothing, draws them from the
// cache, and is the same picture as the first and a fresh pass's.
TEST_F(GPUStageTurnedTextTest, PolygonClippedPicturesAreKept)
{
    GPUStagePass pass;
    const std::vector<uint8_t> first = draw(pass);
    const GPUStageStatistics one = pass.statistics();
    ASSERT_EQ(one.framesDrawn, 1u);
    EXPECT_GT(one.tessellations, 0u);
    EXPECT_GT(coveredPixels(first), 60u);
    const std::vector<uint8_t> second = drawStill(pass, &first);
    EXPECT_GE(pass.statistics().keptPictures - one.keptPictures, one.tessellations);
    expectLikePlainPass(second, "still", 400);
}

class GPUStagePlaneTest : public GPUStageCacheTest {
protected:
    // Shapes 0, 7 and 14 turned about their y and x axes: each is drawn as
    // a projected picture clipped to the plane's polygon.
    void makePlanes()
    {
        const int planes[3] = {0, 7, 14};
        for (int k = 0; k < 3; ++k) {
            SObject* o = child(planes[k]);
            ASSERT_NE(o, nullptr);
            SObjectTransform3D& t = o->ensure3D();
            t.rotation[1] = 35 + 10 * k;
            t.rotation[0] = 15;
            recompose3D(*o);
        }
    }
    void move3D(int i, double dx, double dy)
    {
        SObject* o = child(i);
        Matrix4x4 m = o->transform3D()->matrix;
        m.m[3][0] += float(dx);
        m.m[3][1] += float(dy);
        o->set3DMatrix(m);
        o->markChanged(SObject::kChangePosition);
    }
};

// 3D planes' pictures are kept by their polygons as turned text is: a still
// stage's second frame tessellates nothing and draws them from the cache;
// planes moved by whole and by parts of a pixel are drawn as a fresh pass
// draws them.
TEST_F(GPUStagePlaneTest, PlanesAreKeptStillAndFollowTheirMoves)
{
    makePlanes();
    GPUStagePass pass;
    draw(pass);
    const GPUStageStatistics one = pass.statistics();
    ASSERT_EQ(one.framesDrawn, 1u);
    EXPECT_GT(one.tessellations, 0u);
    const std::vector<uint8_t> second = drawStill(pass);
    EXPECT_EQ(pass.statistics().keptPictures - one.keptPictures, 3u);
    // Shapes share kept meshes across their instances (edges within a
    // supersample of a fresh pass's); the kept frame is then the same each
    // time.
    EXPECT_EQ(draw(pass), second);
    expectLikePlainPass(second, "still planes");
    // Twips: a whole pixel and a part of one.
    const double moves[3][2] = {{20, 0}, {7, 13}, {-30, 5}};
    for (const auto& d : moves) {
        for (int i : {0, 7, 14})
            move3D(i, d[0], d[1]);
        const std::vector<uint8_t> moved = draw(pass);
        EXPECT_NE(moved, second);
        expectLikePlainPass(moved, "moved planes");
    }
}

} // namespace

class GPUStageStrokeTest : public GPUStageCacheTest {
protected:
    std::string movie() override { return writeStrokeMovie(); }
    // strokeFill: as writeStrokeMovie's (1: the strokes blend, one depth
    // layer each).
    void checkExtrudedAndKept(int strokeFill);
};

// Every stroke of the stage, the long one in two pieces, is drawn from its
// centre line, and the picture is the outline path's (the line stroker's outlines
// tessellated) but along the strokes' edges (a pixel's anti-aliasing): at
// most 3 % of the pixels more than 2 apart and 0.4 % more than 96. Drawn
// again, every shape comes from the shape cache: nothing is tessellated and
// no program is built. Moved by parts of a pixel, still from the cache and
// still the outline path's picture.
TEST_F(GPUStageStrokeTest, StrokesAreExtrudedFromTheirCentreLinesAndKept)
{
    checkExtrudedAndKept(0);
}

// The same with strokes that blend (drawn in depth layers, kept with them)
// and strokes of a gradient.
class GPUStageStrokeFillTest : public GPUStageStrokeTest, public ::testing::WithParamInterface<int> {
protected:
    std::string movie() override { return writeStrokeMovie(GetParam()); }
};

TEST_P(GPUStageStrokeFillTest, AreExtrudedFromTheirCentreLinesAndKept)
{
    checkExtrudedAndKept(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Fills, GPUStageStrokeFillTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == 1 ? "Translucent" : i.param == 2 ? "Gradient" : "SharpAndUnjoined");
                         });

class GPUStageManyStrokesTest : public GPUStageCacheTest {
protected:
    std::string movie() override { return writeManyStrokesMovie(); }
};

// The 20,000 paths of one translucent colour are drawn from their centre
// lines in one depth layer (where they overlap they blend once, as the
// rasteriser fills them as one outline), like the outline path's picture:
// at most 1/16 of the pixels more than 40 apart (the paths' anti-aliased
// ends) and 0.1 % more than 96.
TEST_F(GPUStageManyStrokesTest, PathsOfOneColourShareOneLayer)
{
    GPUStagePass pass;
    const std::vector<uint8_t> picture = draw(pass);
    ASSERT_EQ(pass.statistics().framesDrawn, 1u);
    EXPECT_EQ(pass.statistics().strokes, 20000u);
    EXPECT_EQ(pass.statistics().strokesOutlined, 0u);
    EXPECT_EQ(pass.device()->depthLayers(), 1);
    GPUStagePass outline;
    outline.setShaderStrokes(false);
    const std::vector<uint8_t> plain = draw(outline);
    // The paths overlap everywhere: blended twice, most of the picture
    // would be far off; drawn once, only the anti-aliased ends differ.
    const auto [off, far] = apart(picture, plain, 40);
    const size_t total = plain.size() / 4;
    EXPECT_GT(coveredPixels(plain), total / 4);
    EXPECT_LE(off, total / 16);
    EXPECT_LE(far, total / 1000);
}

void GPUStageStrokeTest::checkExtrudedAndKept(int strokeFill)
{
    const bool layers = strokeFill == 1;
    GPUStagePass outline;
    outline.setShaderStrokes(false);
    const std::vector<uint8_t> plain = draw(outline);
    EXPECT_EQ(outline.statistics().strokes, 0u);

    GPUStagePass pass;
    const std::vector<uint8_t> first = draw(pass);
    ASSERT_EQ(pass.statistics().framesDrawn, 1u);
    // Twelve strokes, the long one's two pieces among them; none outlined.
    EXPECT_EQ(pass.statistics().strokes, 14u);
    EXPECT_EQ(pass.statistics().strokesOutlined, 0u);
    EXPECT_EQ(pass.device()->depthLayers(), layers ? 12 : 0);
    const size_t total = size_t(kWidth) * kHeight;
    EXPECT_GT(coveredPixels(plain), total / 10);
    expectLikeOutlines(first, plain, "first");

    const uint64_t tessellations = pass.statistics().tessellations;
    const int32_t programs = pass.device()->programsBuilt();
    drawStill(pass, &first);
    EXPECT_EQ(pass.device()->programsBuilt(), programs);
    EXPECT_EQ(pass.statistics().keptDraws, 13u);
    EXPECT_EQ(pass.device()->depthLayers(), layers ? 12 : 0);

    // Each kept stroke holds the line style it was built with, owning the
    // descriptor its fill describes: the movie's joins and caps (miter
    // limits with miter joins) and its fills.
    struct Style {
        int32_t join, startCap, endCap;
        float miter; // miter joins only
        bool operator<(const Style& o) const
        {
            return std::tie(join, startCap, endCap, miter) < std::tie(o.join, o.startCap, o.endCap, o.miter);
        }
        bool operator==(const Style& o) const { return !(*this < o) && !(o < *this); }
    };
    const int32_t cut = strokeFill == 3 ? 3 : 1;
    const std::set<Style> expected = {{0, 0, 0, 0}, {2, 2, 2, 3.0f}, {cut, cut, cut, 0}, {2, 0, 0, 10.0f}, {0, 0, 2, 0}};
    std::set<Style> seen;
    size_t strokes = 0, solid = 0, translucent = 0;
    pass.device()->shapeCache().forEach([&](const GPUKeptShape& shape) {
        for (const GPUKeptStroke& k : shape.strokeMeshes) {
            ++strokes;
            ASSERT_NE(k.line.fill, nullptr);
            EXPECT_EQ(k.fill.descriptor(), k.line.fill.get());
            EXPECT_EQ(k.line.fill->kind == GPUFill::kGradient, k.fill.as<GPUGradientFill>() != nullptr);
            solid += k.line.fill->kind == GPUFill::kColor;
            translucent += k.line.fill->translucent;
            EXPECT_EQ(k.line.scaleFlags, 0);
            // The pixels' half width is the whole device units' half.
            EXPECT_EQ(k.halfWidth, float(int32_t(k.line.width) / 2) / float(shape.unitsPerPixel));
            seen.insert({k.line.join, k.line.startCap, k.line.endCap,
                         k.line.join == GPULineStyle::kMiterJoin ? k.line.miterLimit : 0.0f});
        }
    });
    EXPECT_EQ(strokes, 14u); // twelve shapes and the long one's two pieces
    EXPECT_EQ(solid, strokeFill == 2 ? 2u : 14u); // gradients: all but the long one
    EXPECT_EQ(translucent, layers ? 12u : 0u);     // the long one stays opaque
    EXPECT_TRUE(seen == expected) << seen.size() << " styles";

    for (int i = 0; i < 12; ++i)
        transform(i, 1.0, 7 + i, 3);
    const std::vector<uint8_t> moved = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations, tessellations);
    const std::vector<uint8_t> movedPlain = draw(outline);
    expectLikeOutlines(moved, movedPlain, "moved");
}

class GPUStageThinLinesTest : public GPUStageCacheTest {
protected:
    std::string movie() override { return writeThinLinesMovie(); }
};

// At stage quality low the stroker draws lines of one pixel as thin lines:
// the pass draws each from its centre line as GL lines (none outlined),
// taking the rows the software renderer takes (at most 3 % of the pixels
// more than 2 apart, 0.4 % more than 96), and draws them again from the
// shape cache.
TEST_F(GPUStageThinLinesTest, AreDrawnAsGLLinesAndKept)
{
    ASSERT_TRUE(player_->setQualityByName("low"));
    GPUStagePass pass;
    const std::vector<uint8_t> first = draw(pass);
    ASSERT_EQ(list_->getAntialiasFactor(), 1);
    ASSERT_EQ(pass.statistics().framesDrawn, 1u);
    EXPECT_EQ(pass.statistics().strokes, 13u);
    EXPECT_EQ(pass.statistics().strokesOutlined, 0u);
    const std::vector<uint8_t> plain = software();
    const size_t total = size_t(kWidth) * kHeight;
    EXPECT_GT(coveredPixels(plain), total / 200);
    expectLikeOutlines(first, plain);
    drawStill(pass, &first);
    EXPECT_EQ(pass.statistics().keptDraws, 1u);
}

class GPUStageBitmapTest : public GPUStageCacheTest {
protected:
    std::string movie() override { return writeBitmapMovie(); }
};

// A bitmap's texture is uploaded once and drawn from in later frames: a
// frame in which another shape moved uploads nothing, builds no program
// and takes few GL calls per object, and draws what a fresh pass draws.
TEST_F(GPUStageBitmapTest, BitmapTexturesAreKeptAcrossFrames)
{
    GPUStagePass pass;
    draw(pass);
    ASSERT_EQ(pass.statistics().framesDrawn, 1u);
    GPURenderDevice* d = pass.device();
    ASSERT_NE(d, nullptr);
    const int32_t uploads = d->texturesUploaded(), programs = d->programsBuilt();
    EXPECT_EQ(uploads, 1); // one bitmap, drawn kBitmapShapes times
    transform(kBitmapShapes + 1, 1.0, 130, 70);
    const int64_t calls = glCallsOfDraw(pass);
    EXPECT_EQ(d->texturesUploaded(), uploads);
    EXPECT_EQ(d->programsBuilt(), programs);
    EXPECT_LE(calls, 12 * (kBitmapShapes + 2));
    expectLikePlainPass(draw(pass), "moved", 20);
}

namespace {

// A bitmap whose pixels a test changes, moving its version with them.
class ChangingBitmap final : public RFillBitmap {
public:
    explicit ChangingBitmap(uint32_t argb) : words_(16 * 16, argb)
    {
        bm_.width = bm_.height = 16;
        bm_.rowBytes = 64;
        bm_.pixels = reinterpret_cast<const uint8_t*>(words_.data());
    }
    void paint(uint32_t argb)
    {
        std::fill(words_.begin(), words_.end(), argb);
        ++version_;
    }
    bool hasAlpha() const override { return false; }
    bool canSupplyPixels() const override { return true; }
    const SamplerBitmap* lockPixels() override { return &bm_; }
    RPixelsIdentity pixelsIdentity() const override { return {key_.value(), version_}; }

private:
    std::vector<uint32_t> words_;
    SamplerBitmap bm_;
    RPixelsKey key_;
    uint64_t version_ = 1;
};

// The movie's bitmap library, with its bitmap 9 replaced when one is given.
class ReplacingBitmaps final : public RenderFillBitmaps {
public:
    explicit ReplacingBitmaps(RenderFillBitmaps* library) : library_(library) {}
    RFillBitmap* find(const CharacterDef& shape, uint16_t id) override
    {
        if (id == 9 && replacement)
            return replacement;
        return library_ ? library_->find(shape, id) : nullptr;
    }
    RFillBitmap* replacement = nullptr;

private:
    RenderFillBitmaps* library_;
};

// The colour of a stage pixel within 3 of rgb.
::testing::AssertionResult pixelNear(const std::vector<uint8_t>& frame, int x, int y, uint32_t rgb)
{
    const uint8_t* p = &frame[(size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 4];
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(p[c]) - int((rgb >> (16 - 8 * c)) & 255)) > 3)
            return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << int(p[0]) << ","
                                                 << int(p[1]) << "," << int(p[2]);
    return ::testing::AssertionSuccess();
}

} // namespace

// Shapes filled with a bitmap are kept as other shapes are: on the second
// frame only the one shape scaled out of its bucket is tessellated, the
// bitmap shapes moved by parts of a pixel are drawn from the cache, and the
// picture is a fresh pass's.
TEST_F(GPUStageBitmapTest, BitmapFilledShapesAreKept)
{
    GPUStagePass pass;
    draw(pass);
    const GPUStageStatistics first = pass.statistics();
    ASSERT_EQ(first.framesDrawn, 1u);
    EXPECT_EQ(first.keptDraws, 0u);
    transform(kBitmapShapes + 1, 3.0, 130, 70);
    for (int i = 0; i < kBitmapShapes; i += 2)
        transform(i, 1.0, 7 + i, -3 * i);
    const std::vector<uint8_t> moved = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations - first.tessellations, 1u);
    EXPECT_EQ(pass.statistics().keptDraws, uint64_t(kBitmapShapes + 1));
    EXPECT_EQ(pass.device()->texturesUploaded(), 1);
    expectLikePlainPass(moved, "moved", 20);
}

// A kept bitmap shape is drawn with the pixels its bitmap id finds now:
// another bitmap in its place, or the same one changed, is what shows.
TEST_F(GPUStageBitmapTest, KeptBitmapShapesShowTheirBitmapsChanges)
{
    RenderFillBitmaps* library = renderFillBitmaps();
    ASSERT_NE(library, nullptr);
    ReplacingBitmaps replacing(library);
    setRenderFillBitmaps(&replacing);
    struct Restore {
        RenderFillBitmaps* library;
        ~Restore() { setRenderFillBitmaps(library); }
    } restore{library};
    GPUStagePass pass;
    const std::vector<uint8_t> one = draw(pass);
    ASSERT_EQ(pass.statistics().framesDrawn, 1u);
    drawStill(pass); // all kept
    // The first bitmap shape covers (10..42, 15..47) in pixels, the
    // bitmap's texels a pixel each from its corner: red, then green.
    EXPECT_TRUE(pixelNear(one, 13, 18, 0xc02020));
    EXPECT_TRUE(pixelNear(one, 21, 18, 0x20c020));

    ChangingBitmap other(0xff10e0f0);
    replacing.replacement = &other;
    const std::vector<uint8_t> two = draw(pass);
    EXPECT_TRUE(pixelNear(two, 13, 18, 0x10e0f0));
    EXPECT_TRUE(pixelNear(two, 21, 18, 0x10e0f0));
    expectLikePlainPass(two, "another bitmap", 20);

    other.paint(0xff602080);
    const std::vector<uint8_t> three = draw(pass);
    EXPECT_TRUE(pixelNear(three, 13, 18, 0x602080));
    expectLikePlainPass(three, "changed", 20);

    // Unchanged again: drawn from the cache.
    const uint64_t kept = pass.statistics().keptDraws, again = pass.statistics().tessellations;
    const std::vector<uint8_t> four = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations, again);
    EXPECT_GE(pass.statistics().keptDraws - kept, uint64_t(kBitmapShapes));
    EXPECT_EQ(four, three);
}

class GPUStageWideBitmapTest : public GPUStageCacheTest {
protected:
    std::string movie() override { return writeWideBitmapMovie(); }
};

namespace {
PFNGLGETINTEGERVPROC g_realGetIntegerv = nullptr;
// A device whose largest texture is 256 pixels wide and high.
void GL_APIENTRY smallTexturesGetIntegerv(GLenum name, GLint* out)
{
    g_realGetIntegerv(name, out);
    if (name == GL_MAX_TEXTURE_SIZE)
        *out = 256;
}
} // namespace

// On a device whose largest texture (256) is narrower than the bitmap (300)
// the bitmap is scaled down into a texture of the largest size and the frame
// is still the GPU's; every pixel away from the bars' sides is the software
// renderer's (texels at most one column off), to the bitmap's far end.
TEST_F(GPUStageWideBitmapTest, BitmapWiderThanTheLargestTextureIsDrawnScaledDown)
{
    auto& gl = const_cast<GLApi&>(display_->gl());
    g_realGetIntegerv = gl.GetIntegerv;
    gl.GetIntegerv = &smallTexturesGetIntegerv;
    struct Restore {
        GLApi& gl;
        ~Restore() { gl.GetIntegerv = g_realGetIntegerv; }
    } restore{gl};
    GPUStagePass pass;
    const std::vector<uint8_t> frame = draw(pass);
    ASSERT_EQ(pass.statistics().framesDrawn, 1u);
    ASSERT_EQ(pass.device()->maxTextureSize(), 256);
    const auto [interior, over] = againstSoftware(frame, software());
    EXPECT_LE(interior, 2);
    EXPECT_LE(over, size_t(kWidth) * kHeight / 100);
    EXPECT_GT(coveredPixels(frame), size_t(190 * 16 / 2));
}

// Drawing-API lists filled with a bitmap are kept by their content and the
// bitmap's identity: a still frame tessellates nothing; the bitmap changed,
// the lists show its new pixels, and still again nothing is tessellated.
TEST_F(GPUStageBitmapTest, DrawingListBitmapFillsAreKept)
{
    auto bitmap = std::make_shared<ChangingBitmap>(0xff2040c0);
    // Below three of the bitmap shapes: the first covers (10..42, 49..58).
    for (int i : {0, 1, 3}) {
        SObject* o = child(i);
        ASSERT_NE(o, nullptr);
        SObjectGraphicsOwner owner(o);
        GraphicsCommands* g = o->getGraphics();
        g->bitmapFill(&owner, bitmap, MATRIX{20 * MATRIX::kFixedOne, 0, 0, 20 * MATRIX::kFixedOne, 0, 0, 0}, false,
                      false, false);
        g->moveTo(&owner, 0, 680);
        g->lineTo(&owner, 640, 680);
        g->lineTo(&owner, 640, 860);
        g->lineTo(&owner, 0, 860);
        g->lineTo(&owner, 0, 680);
        g->endFill(&owner);
    }
    GPUStagePass pass;
    draw(pass);
    const std::vector<uint8_t> one = drawStill(pass);
    EXPECT_EQ(pass.statistics().keptDraws, uint64_t(kBitmapShapes + 2 + 3));
    EXPECT_TRUE(pixelNear(one, 20, 53, 0x2040c0));

    bitmap->paint(0xffe08010);
    const std::vector<uint8_t> two = draw(pass);
    EXPECT_TRUE(pixelNear(two, 20, 53, 0xe08010));
    EXPECT_TRUE(pixelNear(two, 13, 18, 0xc02020)); // the shape's own bitmap
    expectLikePlainPass(two, "changed", 20);
    const uint64_t again = pass.statistics().tessellations;
    EXPECT_EQ(draw(pass), two);
    EXPECT_EQ(pass.statistics().tessellations, again);
}

namespace {

// Pictures (what Bitmaps, text, cached and filtered objects draw: their
// pixels as a rectangle) in place of the stage's shapes, of pixels the test
// sets: the left half one colour, the right half another, with an identity
// (a bitmap's) or none (text pictures have none).
class TestPictures final : public RenderNodeDrawer {
public:
    void draw(SObject&, RenderNodeContext& ctx) override
    {
        const MATRIX toObject{20 * MATRIX::kFixedOne, 0, 0, 20 * MATRIX::kFixedOne, -200, -160, 0};
        ctx.addPicture(SurfacePixels{words.data(), width, height, width * 4}, toObject, false,
                       identified ? RPixelsIdentity{key.value(), version} : RPixelsIdentity{});
    }
    void bounds(const SObject&, SRECT& out) override { out = SRECT{-200, -200 + width * 20, -160, -160 + height * 20}; }
    void set(int32_t w, int32_t h, uint32_t left, uint32_t right)
    {
        width = w;
        height = h;
        words.resize(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                words[size_t(y * w + x)] = x < w / 2 ? left : right;
        ++version;
    }
    std::vector<uint32_t> words;
    int32_t width = 0, height = 0;
    bool identified = true;
    RPixelsKey key;
    uint64_t version = 0;
};

} // namespace

class GPUStagePictureTest : public GPUStageCacheTest {
protected:
    void SetUp() override
    {
        pictures_.set(16, 12, 0xffc02020, 0xff20c020);
        setRenderDrawer(SObject::kShape, &pictures_);
        GPUStageCacheTest::SetUp();
    }
    void TearDown() override
    {
        GPUStageCacheTest::TearDown();
        setRenderDrawer(SObject::kShape, nullptr);
    }
    TestPictures pictures_;
};

// Pictures are kept as shapes are: a still stage's second frame tessellates
// nothing, and then draws the same frame each time; pictures moved by parts of a pixel,
// some scaled by a fifth, half of them turned, are drawn from their kept
// quads as a fresh pass draws them, and as the software renderer does.
TEST_F(GPUStagePictureTest, StillAndMovedPicturesAreDrawnFromTheirKeptQuads)
{
    GPUStagePass pass;
    const std::vector<uint8_t> first = draw(pass);
    const GPUStageStatistics one = pass.statistics();
    ASSERT_EQ(one.framesDrawn, 1u);
    EXPECT_EQ(one.tessellations, uint64_t(3 * kEach));
    EXPECT_EQ(one.keptPictures, 0u);
    const std::vector<uint8_t> second = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations, one.tessellations);
    EXPECT_EQ(pass.statistics().keptPictures, uint64_t(3 * kEach));
    // Within a supersample of the first along the turned ones' edges (the
    // kept quads are moved by a matrix within rounding of the identity),
    // and then the same frame after frame.
    const auto [off, far] = apart(second, first);
    EXPECT_LE(off, size_t(kWidth) * kHeight / 100);
    EXPECT_EQ(far, 0u);
    EXPECT_EQ(draw(pass), second);
    EXPECT_TRUE(pixelNear(second, 18, 22, 0xc02020));
    EXPECT_TRUE(pixelNear(second, 28, 22, 0x20c020));

    for (int i = 0; i < 3 * kEach; ++i)
        transform(i, i % 3 == 0 ? 1.2 : 1.0, 37 + i, -23 + 3 * i);
    const std::vector<uint8_t> moved = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations, one.tessellations);
    EXPECT_EQ(pass.statistics().keptPictures, uint64_t(9 * kEach));
    expectLikePlainPass(moved, "moved", 20);
    // As near the software frame as a fresh pass's (unsmoothed pixels
    // turned: both differ from it along the edges).
    GPUStagePass plain;
    const std::vector<uint8_t> sw = software();
    const auto [plainInterior, plainOver] = againstSoftware(draw(plain), sw);
    const auto [interior, over] = againstSoftware(moved, sw);
    EXPECT_LE(interior, std::max(plainInterior, 2));
    EXPECT_LE(over, plainOver + size_t(kWidth) * kHeight / 400);
}

// A kept quad is drawn with the frame's own pixels: pixels changed, or
// pixels of another size in their place (a bitmapData swapped), show at
// once, with an identity and without, as a fresh pass draws them;
// unchanged again, they are drawn from the cache.
TEST_F(GPUStagePictureTest, KeptPicturesShowTheirChanges)
{
    for (bool identified : {true, false}) {
        SCOPED_TRACE(identified ? "with an identity" : "without one");
        pictures_.identified = identified;
        pictures_.set(16, 12, 0xffc02020, 0xff20c020);
        GPUStagePass pass;
        draw(pass);
        const std::vector<uint8_t> one = draw(pass);
        ASSERT_EQ(pass.statistics().keptPictures, uint64_t(3 * kEach));
        // The first picture covers (15..31, 17..29).
        EXPECT_TRUE(pixelNear(one, 18, 22, 0xc02020));

        pictures_.set(16, 12, 0xff1060e0, 0xffe0e020);
        const std::vector<uint8_t> two = draw(pass);
        EXPECT_TRUE(pixelNear(two, 18, 22, 0x1060e0));
        EXPECT_TRUE(pixelNear(two, 28, 22, 0xe0e020));
        expectLikePlainPass(two, "changed", 20);

        // Larger: (15..39, 17..33), its right half from x 27.
        pictures_.set(24, 16, 0xff602080, 0xff20a0a0);
        const std::vector<uint8_t> three = draw(pass);
        EXPECT_TRUE(pixelNear(three, 18, 22, 0x602080));
        EXPECT_TRUE(pixelNear(three, 36, 31, 0x20a0a0));
        expectLikePlainPass(three, "another size", 20);

        const uint64_t tessellations = pass.statistics().tessellations;
        const std::vector<uint8_t> four = draw(pass);
        EXPECT_EQ(pass.statistics().tessellations, tessellations);
        EXPECT_EQ(draw(pass), four);
        expectLikePlainPass(four, "still", 20);
    }
}


class GPUStageMeshTest : public GPUStageCacheTest {
protected:
    // A grid of cells x cells quads over size pixels at the object's
    // origin, its corners bent a little, as drawTriangles gets it.
    static void gridMesh(int cells, double size, std::vector<double>& v, std::vector<int32_t>& idx,
                         std::vector<double>& uv, bool withT)
    {
        v.clear();
        idx.clear();
        uv.clear();
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i) {
                const double x = i * size / cells, y = j * size / cells;
                v.push_back(x + 1.5 * std::sin(y * 0.2));
                v.push_back(y + 1.5 * std::cos(x * 0.2));
                uv.push_back(double(i) / cells);
                uv.push_back(double(j) / cells);
                if (withT)
                    uv.push_back(1.0 / (1.0 + 0.5 * j / cells));
            }
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                const int32_t a = j * (cells + 1) + i;
                idx.insert(idx.end(), {a, a + 1, a + cells + 2, a, a + cells + 2, a + cells + 1});
            }
    }
};

// drawTriangles lists in gpu mode are built into meshes once and drawn with
// one GL draw each a frame, however many triangles they have: a
// translucent solid mesh, an unsmoothed bitmap mapped by (u, v) and culled,
// a smoothed one in perspective (u, v, t), and one without texture
// coordinates (the fill's own matrix). Moved, turned and colour
// transformed they are drawn from the meshes kept, as the software
// renderer draws them; a list whose commands change is built again.
TEST_F(GPUStageMeshTest, TriangleListsAreBuiltOnceAndDrawnInOneCallEach)
{
    // The stage's own shapes (strokes among them) differ from the software
    // frame along their edges: that many pixels may differ besides the
    // meshes' 1 %.
    size_t baseline = 0;
    {
        GPUStagePass plain;
        baseline = againstSoftware(draw(plain), software()).second;
    }
    const size_t allowed = baseline + size_t(kWidth) * kHeight / 100;
    auto bitmap = std::make_shared<gputest::PatternBitmap>(32);
    std::vector<double> v, uv;
    std::vector<int32_t> idx;
    // Two pixels a texel.
    const MATRIX fillMatrix{MATRIX::kFixedOne * 40, 0, 0, MATRIX::kFixedOne * 40, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        SObject* o = child(k);
        ASSERT_NE(o, nullptr);
        SObjectGraphicsOwner owner(o);
        GraphicsCommands* g = o->getGraphics();
        g->clear(&owner);
        gridMesh(24, 40, v, idx, uv, k == 2);
        if (k == 0)
            g->beginFill(&owner, 0x3080c0, 60, false);
        else
            g->bitmapFill(&owner, bitmap, fillMatrix, k == 2, k != 1, false);
        g->drawTriangles(&owner, v.data(), int32_t(v.size()), idx.data(), int32_t(idx.size()),
                         k == 3 ? nullptr : uv.data(), k == 3 ? 0 : int32_t(uv.size()), k == 1 ? 1.0f : 0.0f);
        g->endFill(&owner);
        o->markChanged(SObject::kChangeGeneral);
    }
    GPUStagePass pass;
    int64_t first = 0;
    draw(pass);
    const GPUStageStatistics one = pass.statistics();
    EXPECT_EQ(one.meshLists, 4u);
    EXPECT_EQ(one.meshesBuilt, 4u);
    EXPECT_EQ(one.meshDraws, 4u);
    drawCounted(pass, first);
    // Moved by parts of a pixel, one turned, one colour transformed.
    for (int k = 0; k < 4; ++k)
        transform(k, k == 2 ? 1.1 : 1.0, 7 + 3 * k, 5);
    {
        SObject* o = child(2);
        MATRIX m = o->matrix;
        MATRIX turn{56756, 32768, -32768, 56756, 0, 0, 0};
        MATRIX t;
        MATRIX::concat(turn, m, t);
        o->setMatrix(t);
        ColorTransform ct;
        ColorTransform::setIdentity(ct);
        ct.rMul = 128;
        ct.bAdd = 40;
        ct.flags = 1;
        child(3)->setColorTransform(ct);
    }
    int64_t moved = 0;
    const std::vector<uint8_t> picture = drawCounted(pass, moved);
    EXPECT_EQ(pass.statistics().meshesBuilt, 4u) << "moved meshes are not built again";
    EXPECT_EQ(pass.statistics().meshDraws, 12u);
    // One call a mesh: the shapes' own draws and no more.
    EXPECT_LE(moved, first + 2);
    const auto [interior, over] = againstSoftware(picture, software());
    EXPECT_LE(interior, 2);
    EXPECT_LE(over, allowed);
    EXPECT_GT(coveredPixels(picture), size_t(kWidth) * kHeight / 10);

    // New commands: built again.
    {
        SObject* o = child(0);
        SObjectGraphicsOwner owner(o);
        GraphicsCommands* g = o->getGraphics();
        g->clear(&owner);
        gridMesh(8, 30, v, idx, uv, false);
        g->beginFill(&owner, 0xc04020, 100, false);
        g->drawTriangles(&owner, v.data(), int32_t(v.size()), idx.data(), int32_t(idx.size()), nullptr, 0, -1.0f);
        o->markChanged(SObject::kChangeGeneral);
    }
    const std::vector<uint8_t> changed = draw(pass);
    EXPECT_EQ(pass.statistics().meshesBuilt, 5u);
    const auto [interior2, over2] = againstSoftware(changed, software());
    EXPECT_LE(interior2, 2);
    EXPECT_LE(over2, allowed);
}
