// Movies for the render-pass tests: rectangle and polygon shapes, sprites and
// PlaceObject3 placements (blend mode, clip depth, cacheAsBitmap, opaque
// background), loaded into a player and drawn through the stage pass; and a
// float reference that composites the same scene by exact geometry, so the
// pictures are compared with something that shares no code with the pass.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/CorePlayer.h"
#include "player/movie/DisplayList.h"
#include "player/movie/RenderPass.h"
#include "tests/player/player_fixture.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/SwfWriter.h"

namespace rendertest {

using qeltest::ByteWriter;

struct Pt {
    double x, y;
};
using Poly = std::vector<Pt>;

// A DefineShape3 of one solid-filled polygon (points in twips).
// With lineWidth (twips) above 0 the outline is stroked in lineArgb.
inline std::vector<uint8_t> polygonShape(uint16_t id, const Poly& p, uint32_t argb, uint16_t lineWidth = 0,
                                         uint32_t lineArgb = 0xff000000)
{
    qeltest::ShapeWriter w(3);
    int fill = w.addFill(qeltest::FillStyle::solid(argb));
    int line = lineWidth ? w.addLine(qeltest::LineStyle::plain(lineWidth, lineArgb)) : 0;
    w.startRecords();
    int32_t x = static_cast<int32_t>(std::lround(p[0].x)), y = static_cast<int32_t>(std::lround(p[0].y));
    if (line)
        w.styleChange().moveTo(x, y).fill0(fill).line(line).end();
    else
        w.styleChange().moveTo(x, y).fill0(fill).end();
    double xmin = p[0].x, xmax = p[0].x, ymin = p[0].y, ymax = p[0].y;
    for (size_t i = 1; i <= p.size(); ++i) {
        const Pt& q = p[i % p.size()];
        int32_t nx = static_cast<int32_t>(std::lround(q.x)), ny = static_cast<int32_t>(std::lround(q.y));
        w.lineTo(nx - x, ny - y);
        x = nx;
        y = ny;
        xmin = std::min(xmin, q.x), xmax = std::max(xmax, q.x), ymin = std::min(ymin, q.y), ymax = std::max(ymax, q.y);
    }
    w.endShape();
    int32_t half = lineWidth / 2 + 1;
    int32_t bounds[4] = {int32_t(std::floor(xmin)) - half, int32_t(std::ceil(xmax)) + half, int32_t(std::floor(ymin)) - half,
                         int32_t(std::ceil(ymax)) + half};
    return qeltest::tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(id, bounds, w));
}

inline Poly rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// PlaceObject3 with the fields a test sets.
struct Place {
    uint16_t depth = 1;
    int character = -1;
    bool move = false;
    const qeltest::Matrix* matrix = nullptr;
    const qeltest::CxForm* cxform = nullptr;
    int clipDepth = -1;
    int blendMode = -1;
    int cacheAsBitmap = -1;
    int visible = -1;
    int64_t opaqueBackground = -1; // ARGB
    std::string name;
    int ratio = -1;
    std::vector<uint8_t> filters; // a filter list's bytes, count first; empty: none
};

inline std::vector<uint8_t> place3(const Place& p)
{
    ByteWriter w;
    uint8_t f1 = 0, f2 = 0;
    if (p.move) f1 |= 0x01;
    if (p.character >= 0) f1 |= 0x02;
    if (p.matrix) f1 |= 0x04;
    if (p.cxform) f1 |= 0x08;
    if (p.ratio >= 0) f1 |= 0x10;
    if (!p.name.empty()) f1 |= 0x20;
    if (p.clipDepth >= 0) f1 |= 0x40;
    if (!p.filters.empty()) f2 |= 0x01;
    if (p.blendMode >= 0) f2 |= 0x02;
    if (p.cacheAsBitmap >= 0) f2 |= 0x04;
    if (p.visible >= 0) f2 |= 0x20;
    if (p.opaqueBackground >= 0) f2 |= 0x40;
    w.u8(f1).u8(f2).u16(p.depth);
    if (p.character >= 0) w.u16(static_cast<uint32_t>(p.character));
    if (p.matrix) w.matrix(*p.matrix);
    if (p.cxform) w.cxform(*p.cxform, true);
    if (p.ratio >= 0) w.u16(static_cast<uint32_t>(p.ratio));
    if (!p.name.empty()) w.string(p.name);
    if (p.clipDepth >= 0) w.u16(static_cast<uint32_t>(p.clipDepth));
    for (uint8_t b : p.filters) w.u8(b);
    if (p.blendMode >= 0) w.u8(static_cast<uint32_t>(p.blendMode));
    if (p.cacheAsBitmap >= 0) w.u8(static_cast<uint32_t>(p.cacheAsBitmap));
    if (p.visible >= 0) w.u8(static_cast<uint32_t>(p.visible));
    if (p.opaqueBackground >= 0) w.rgba(static_cast<uint32_t>(p.opaqueBackground));
    return qeltest::tag(qeltest::movietags::kPlaceObject3, w.take());
}

inline std::vector<uint8_t> background(uint32_t rgb)
{
    ByteWriter w;
    w.rgb(rgb);
    return qeltest::tag(qeltest::tags::kSetBackgroundColor, w.take());
}

inline std::vector<uint8_t> sprite(uint16_t id, const std::vector<std::vector<uint8_t>>& tags)
{
    std::vector<uint8_t> body;
    for (const auto& t : tags) body.insert(body.end(), t.begin(), t.end());
    auto show = qeltest::tag(qeltest::tags::kShowFrame, {});
    body.insert(body.end(), show.begin(), show.end());
    return qeltest::tag(qeltest::movietags::kDefineSprite, qeltest::defineSpriteBody(id, 1, body));
}

// A one-frame movie of the given tags (SWF 10, width x height pixels).
inline std::vector<uint8_t> movie(int width, int height, const std::vector<std::vector<uint8_t>>& tags)
{
    qeltest::SwfMovie m(10, width * 20, height * 20, 24 << 8);
    for (const auto& t : tags) m.raw(t);
    m.showFrame();
    return m.build();
}

// A movie loaded into a player and laid out at width x height pixels, with
// its timeline root (depth 0 under the stage's root).
struct LoadedStage {
    std::unique_ptr<coreplayer::CorePlayer> player;
    coreplayer::DisplayList* list = nullptr;
    coreplayer::SObject* top = nullptr;
};

inline LoadedStage loadStage(const coreplayer::PlayerSettings& settings, const std::string& file, int width, int height)
{
    LoadedStage st;
    st.player = std::make_unique<coreplayer::CorePlayer>(settings);
    coreplayer::LoadResult r = st.player->loadRootMovie(file);
    EXPECT_TRUE(r.ok) << r.error;
    if (!r.ok)
        return st;
    st.player->layoutStageView(width, height);
    st.list = st.player->mainDisplayList();
    st.top = st.list->getRoot()->childAtDepth(0);
    return st;
}

// Premultiplied pixels of a drawn stage.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    coreplayer::SurfacePixels surface()
    {
        coreplayer::SurfacePixels s;
        s.pixels = pixels.data();
        s.width = width;
        s.height = height;
        s.rowBytes = width * 4;
        return s;
    }
};

inline Picture drawStage(coreplayer::DisplayList& list, int w, int h)
{
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.assign(size_t(w) * h, 0);
    coreplayer::renderStage(list, p.surface());
    return p;
}

inline int channel(uint32_t w, int shift) { return int((w >> shift) & 255); }

// ---- the float reference -----------------------------------------------------

// Straight-alpha colour in 0..1.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

inline Rgba fromArgb(uint32_t argb)
{
    return Rgba{((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0, (argb & 255) / 255.0, (argb >> 24) / 255.0};
}

// Even-odd point-in-polygon.
inline bool inside(const Poly& p, double x, double y)
{
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i].y > y) != (p[j].y > y)) {
            double xc = p[j].x + (y - p[j].y) * (p[i].x - p[j].x) / (p[i].y - p[j].y);
            if (x < xc) in = !in;
        }
    }
    return in;
}

// Coverage of pixel (px, py) by a polygon in pixel coordinates, 16 x 16 samples.
inline double coverage(const Poly& p, int px, int py)
{
    int n = 0;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            n += inside(p, px + (i + 0.5) / 16, py + (j + 0.5) / 16);
    return n / 256.0;
}

// One premultiplied pixel in doubles.
struct Px {
    double r = 0, g = 0, b = 0, a = 0;
};

inline uint32_t toWord(const Px& p)
{
    auto q = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return q(p.a) << 24 | q(p.r) << 16 | q(p.g) << 8 | q(p.b);
}

// Largest channel difference between two pictures and how many pixels
// differ by more than tolerance.
struct Difference {
    int largest = 0;
    int over = 0;
    int firstX = -1, firstY = -1;
};

inline Difference compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width, int tolerance)
{
    Difference d;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        int m = 0;
        for (int s = 0; s < 32; s += 8) m = std::max(m, std::abs(channel(a[i], s) - channel(b[i], s)));
        d.largest = std::max(d.largest, m);
        if (m > tolerance) {
            if (d.over++ == 0) {
                d.firstX = int(i % width);
                d.firstY = int(i / width);
            }
        }
    }
    return d;
}

} // namespace rendertest
