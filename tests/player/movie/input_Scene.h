/*
 * Builds small display trees for input tests and gives them an exact geometric answer to compare
 * hits against. Scene makes sprites and shapes, and both go through one insertion step that sorts
 * siblings by depth and attaches the new object to its parent's display list. A shape is encoded
 * from the same Polygon whose point test a caller can ask directly, so the drawn outline and the
 * expected hit come from one set of points. The scene also holds the encoded bytes and definitions
 * that its objects point to.
 */
#pragma once
// A stage for input tests: sprites and real shape characters (polygons
// through the shape writer) on a display list of factor 4 whose view maps
// twips to pixels one to one.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayList.h"
#include "player/movie/HitTest.h"
#include "player/movie/SObject.h"
#include "tests/player/movie/display_TestHost.h"
#include "tests/support/SwfWriter.h"

namespace inputtest {

using namespace coreplayer;
using qeltest::FillStyle;
using qeltest::ShapeWriter;

inline constexpr int32_t kAA = 4;

// The offset is given in pixels and stored in twips, rounded to the nearest: 1.5 pixels become 30.
inline MATRIX makeMatrix(double a, double b, double c, double d, double txPixels, double tyPixels)
{
    MATRIX m;
    m.mode = 0;
    MATRIX::setValues(m, a, b, c, d, static_cast<int32_t>(std::lround(txPixels * 20)),
                      static_cast<int32_t>(std::lround(tyPixels * 20)));
    return m;
}

// Scales first and then rotates: 90 degrees with sx 2 gives b = 2, c = -sy, and a and d near 0.
inline MATRIX rotScale(double degrees, double sx, double sy, double txPixels, double tyPixels)
{
    const double r = degrees * M_PI / 180.0;
    return makeMatrix(sx * std::cos(r), sx * std::sin(r), -sy * std::sin(r), sy * std::cos(r), txPixels, tyPixels);
}

// A polygon in twips, as shape records with one solid fill.
struct Polygon {
    std::vector<std::pair<int32_t, int32_t>> points;
    // Counts edges crossed to the right of the point; an odd count is inside. In a square from 0
    // to 100, the point (50, 50) crosses the edge at x = 100 but not the one at x = 0, so it is
    // in.
    bool contains(double x, double y) const
    {
        bool in = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const double xi = points[i].first, yi = points[i].second;
            const double xj = points[j].first, yj = points[j].second;
            // Testing both ends with the same comparison counts a shared corner once and skips
            // level edges, so the division never has yj equal to yi.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                in = !in;
        }
        return in;
    }
};

class Scene {
public:
    Scene() : list(&host, kAA)
    {
        list.stageSurface().setTarget(800 * kAA, 600 * kAA);
        // 20 twips times 0.2 is 4 samples, which is one pixel at factor 4.
        list.setViewMatrix(makeMatrix(kAA / 20.0, 0, 0, kAA / 20.0, 0, 0));
    }

    SObject* sprite(SObject* parent, int32_t depth, const MATRIX& m)
    {
        auto* o = new SObject;
        o->characterKind = SObject::kSprite;
        add(parent, o, depth, m);
        return o;
    }
    // Needs at least one point, since the first one starts both the path and the bounds.
    SObject* shape(SObject* parent, int32_t depth, const Polygon& poly, const MATRIX& m)
    {
        ShapeWriter w(3);
        const int f = w.addFill(FillStyle::solid(0xFF336699));
        w.startRecords();
        w.styleChange().moveTo(poly.points[0].first, poly.points[0].second).fill1(f).end();
        SRECT b{poly.points[0].first, poly.points[0].first, poly.points[0].second, poly.points[0].second};
        for (size_t i = 1; i <= poly.points.size(); ++i) {
            const auto& a = poly.points[i - 1];
            // The modulo makes the last step return to point 0, which closes the outline.
            const auto& c = poly.points[i % poly.points.size()];
            w.lineTo(c.first - a.first, c.second - a.second);
            b.xmin = std::min(b.xmin, c.first);
            b.xmax = std::max(b.xmax, c.first);
            b.ymin = std::min(b.ymin, c.second);
            b.ymax = std::max(b.ymax, c.second);
        }
        w.endShape();
        data.push_back(std::make_unique<std::vector<uint8_t>>(w.data()));
        defs.push_back(std::make_unique<CharacterDef>(nullptr, static_cast<uint16_t>(defs.size() + 1), kCharShape, 32));
        CharacterDef* def = defs.back().get();
        // The definition points into the stored bytes and does not copy them here, so the scene
        // keeps both.
        def->data = data.back()->data();
        def->dataLength = static_cast<int32_t>(data.back()->size());
        def->bounds = def->edgeBounds = b;
        auto* o = new SObject;
        o->characterKind = SObject::kShape;
        o->character = def;
        o->shapeBounds = o->edgeBounds = b;
        add(parent, o, depth, m);
        return o;
    }

    // Siblings stay in rising depth order: adding depth 2 between 1 and 3 lands in the middle. At
    // an equal depth the new object goes before the old one.
    static void add(SObject* parent, SObject* o, int32_t depth, const MATRIX& m)
    {
        o->depth = depth;
        o->flags |= SObject::kVisible;
        o->setMatrix(m);
        o->parent = parent;
        SObject** link = &parent->firstChild;
        while (*link && (*link)->depth < depth)
            link = &(*link)->nextSibling;
        o->nextSibling = *link;
        *link = o;
        o->attachTreeTo(parent->displayList);
    }

    // Declared before the list, which is built with its address and is therefore destroyed first.
    qeltest::DisplayTestHost host;
    DisplayList list;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> data;
    std::vector<std::unique_ptr<CharacterDef>> defs;
};


// The lines a recording sink keeps, with the names its objects go by.
struct EventLines {
    static std::string name(SObject* o) { return !o ? "-" : o->hasName ? o->name : "stage"; }
    // Hands over the log and empties it, so the next call returns only what came after this one.
    std::string take()
    {
        std::string s = log;
        log.clear();
        return s;
    }
    std::string log;
};

} // namespace inputtest
