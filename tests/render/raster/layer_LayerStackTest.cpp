// Blend layers composited through the colours' layer stacks: overlapping
// shapes of one layer are grouped (source over) and only the group is
// blended with what lies below, checked against a float reference of each
// blend formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "RasterTestCanvas.h"
#include "render/raster/LayerStack.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

struct F {
    double r, g, b, a; // premultiplied, 0..1
};

F fromSolid(int r, int g, int b, int a) {
    double k = a / 255.0;
    return {r / 255.0 * k, g / 255.0 * k, b / 255.0 * k, k};
}

F over(F s, F d) { return {s.r + d.r * (1 - s.a), s.g + d.g * (1 - s.a), s.b + d.b * (1 - s.a), s.a + d.a * (1 - s.a)}; }

double chan(int mode, double s, double sa, double d, double da) {
    switch (mode) {
    case 3: return s * (1 - da) + s * d + d * (1 - sa);
    case 4: return s + d - s * d;
    case 5: return std::max(d + s * (1 - da), s + d * (1 - sa));
    case 6: return std::min(d + s * (1 - da), s + d * (1 - sa));
    case 7: return s + d - 2 * std::min(sa * d, da * s);
    case 8: return std::min(1.0, s + d);
    case 9: return std::max(0.0, d - s);
    case 10: return sa + d - 2 * sa * d;
    case 11: return sa * d;
    case 12: return (1 - sa) * d;
    case 13:
    case 14: {
        bool upper = mode == 13 ? 2 * d > da : 2 * s > sa;
        if (!upper) return 2 * s * d + s * (1 - da) + d * (1 - sa);
        return sa * da - 2 * (da - d) * (sa - s) + s * (1 - da) + d * (1 - sa);
    }
    default: return s + d * (1 - sa);
    }
}

F blend(int mode, F s, F d) {
    double a;
    if (mode == 8 || mode == 9) a = std::min(1.0, s.a + d.a);
    else if (mode == 11) a = s.a * d.a;
    else if (mode == 12) a = (1 - s.a) * d.a;
    else a = s.a + d.a * (1 - s.a);
    auto c = [&](double sv, double dv) { return std::clamp(chan(mode, sv, s.a, dv, d.a), 0.0, 1.0); };
    return {c(s.r, d.r), c(s.g, d.g), c(s.b, d.b), a};
}

F mix(F p, F q) { return {(p.r + q.r) / 2, (p.g + q.g) / 2, (p.b + q.b) / 2, (p.a + q.a) / 2}; }

// Largest channel difference in 0..255 units.
int distance(uint32_t px, F want) {
    int worst = 0;
    double w[4] = {want.b, want.g, want.r, want.a};
    for (int k = 0; k < 4; ++k)
        worst = std::max(worst, int(std::lround(std::fabs(Canvas::ch(px, 8 * k) - w[k] * 255))));
    return worst;
}

Polygon rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

const F kBack = fromSolid(40, 120, 200, 255);
const F kA = fromSolid(200, 60, 30, 255);
const F kP = fromSolid(90, 220, 140, 160);
const F kQ = fromSolid(250, 200, 20, 210);

// Background, shape A below, then shapes P and Q inside one layer of the
// given mode. Q's top edge lies on half a pixel row.
void paintLayered(Canvas& cv, int mode) {
    uint8_t bg[3] = {200, 120, 40};
    cv.raster.addBackground(bg, 2, nullptr, 0);
    cv.add({rect(2, 2, 26, 22)}, cv.solid(200, 60, 30, 255));
    LayerStack layers;
    int saved = layers.depth;
    layers.push(mode);
    RColor* p = cv.solid(90, 220, 140, 160);
    cv.raster.addShape(cv.edges({rect(10, 4, 30, 20)}, p, 1), p, nullptr, &layers);
    RColor* q = cv.solid(250, 200, 20, 210);
    cv.raster.addShape(cv.edges({rect(18, 8.5, 38, 16)}, q, 1), q, nullptr, &layers);
    layers.truncate(saved);
    cv.raster.paintToSurface();
}

} // namespace

TEST(LayerStack, OverlappingShapesOfOneLayerBlendAsAGroup) {
    const F group = over(kQ, kP);
    struct Probe {
        const char* where;
        int x, y;
        F want;
    };
    for (int aa : {1, 4}) {
        for (int mode = 3; mode <= 14; ++mode) {
            if (mode == 11 || mode == 12) continue; // need a layer target, below
            SCOPED_TRACE(testing::Message() << "mode " << mode << " aa " << aa);
            Canvas cv(40, 24, aa);
            paintLayered(cv, mode);
            std::vector<Probe> probes = {
                {"P over A", 14, 6, blend(mode, kP, kA)},
                {"P and Q over A", 22, 12, blend(mode, group, kA)},
                {"P and Q over the background", 28, 12, blend(mode, group, kBack)},
                {"Q alone", 34, 12, blend(mode, kQ, kBack)},
                {"outside", 38, 2, kBack},
                {"A alone", 4, 20, kA},
            };
            // Half of row 8 is covered by Q: the mean of both groups (per-pixel path).
            if (aa == 4) probes.push_back({"half row", 22, 8, mix(blend(mode, kP, kA), blend(mode, group, kA))});
            for (const Probe& pr : probes) EXPECT_LE(distance(cv.at(pr.x, pr.y), pr.want), 3) << pr.where;
        }
    }
}

TEST(LayerStack, AlphaAndEraseOnlyOnALayerTarget) {
    for (int mode : {11, 12}) {
        for (bool target : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " layer target " << target);
            Canvas cv(40, 24, 4);
            cv.raster.layerTarget = target;
            uint8_t none[3] = {0, 0, 0};
            cv.raster.addBackground(none, 1, nullptr, 0); // transparent
            cv.add({rect(2, 2, 26, 22)}, cv.solid(200, 60, 30, 255));
            LayerStack layers;
            layers.push(mode);
            RColor* p = cv.solid(90, 220, 140, 160);
            cv.raster.addShape(cv.edges({rect(10, 4, 30, 20)}, p, 1), p, nullptr, &layers);
            cv.raster.paintToSurface();
            F want = target ? blend(mode, kP, kA) : kA;
            EXPECT_LE(distance(cv.at(14, 6), want), 3);
            EXPECT_LE(distance(cv.at(28, 12), target ? blend(mode, kP, F{0, 0, 0, 0}) : F{0, 0, 0, 0}), 3);
        }
    }
}

TEST(LayerStack, NestedLayers) {
    // Outer screen layer holding P and an inner multiply layer holding Q: Q
    // multiplies into P inside the outer group, which then screens onto A.
    // An inner layer whose levels are all normal groups with the outer one.
    for (int inner : {3, 1}) {
        SCOPED_TRACE(inner);
        Canvas cv(40, 24, 4);
        uint8_t bg[3] = {200, 120, 40};
        cv.raster.addBackground(bg, 2, nullptr, 0);
        cv.add({rect(2, 2, 26, 22)}, cv.solid(200, 60, 30, 255));
        LayerStack layers;
        layers.push(4);
        RColor* p = cv.solid(90, 220, 140, 160);
        cv.raster.addShape(cv.edges({rect(10, 4, 30, 20)}, p, 1), p, nullptr, &layers);
        int saved = layers.depth;
        layers.push(inner);
        RColor* q = cv.solid(250, 200, 20, 210);
        cv.raster.addShape(cv.edges({rect(18, 8, 38, 16)}, q, 1), q, nullptr, &layers);
        layers.truncate(saved);
        cv.raster.paintToSurface();
        F group = blend(inner, kQ, kP);
        EXPECT_LE(distance(cv.at(22, 12), blend(4, group, kA)), 3);
        EXPECT_LE(distance(cv.at(14, 6), blend(4, kP, kA)), 3);
        EXPECT_LE(distance(cv.at(34, 12), blend(4, blend(inner, kQ, F{0, 0, 0, 0}), kBack)), 3);
    }
}

TEST(LayerStack, LayerColourTransformAppliesToTheGroup) {
    // A layer that halves red: applied once to the grouped P and Q.
    Canvas cv(40, 24, 4);
    uint8_t bg[3] = {200, 120, 40};
    cv.raster.addBackground(bg, 2, nullptr, 0);
    ColorTransform ct;
    ColorTransform::setIdentity(ct);
    ct.rMul = 128;
    ct.updateFlags();
    LayerStack layers;
    layers.push(3, &ct);
    RColor* p = cv.solid(90, 220, 140, 160);
    cv.raster.addShape(cv.edges({rect(10, 4, 30, 20)}, p, 1), p, nullptr, &layers);
    RColor* q = cv.solid(250, 200, 20, 210);
    cv.raster.addShape(cv.edges({rect(18, 8, 38, 16)}, q, 1), q, nullptr, &layers);
    cv.raster.paintToSurface();
    F g = over(kQ, kP);
    g.r *= 0.5;
    EXPECT_LE(distance(cv.at(28, 12), blend(3, g, kBack)), 3);
    F lone = kP;
    lone.r *= 0.5;
    EXPECT_LE(distance(cv.at(14, 6), blend(3, lone, kBack)), 3);
}
