// The pointer's mouse target over 10,000 objects: one hit test per pointer
// move (the one-entry cache never holds, each move is a new point). Goal:
// under 0.5 ms per move.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayHost.h"
#include "player/movie/DisplayList.h"
#include "player/movie/HitTest.h"
#include "player/movie/SObject.h"
#include "tests/support/SwfWriter.h"

namespace {

using namespace coreplayer;

// Device units per pixel on each axis. The surface is 1024 * kAA wide and the view scales by kAA /
// 20, so 20 content units become 4 device units, which is one pixel.
constexpr int32_t kAA = 4;

// The tree is a root, count sprites under it and one shape in each sprite, with one definition
// shared by all the shapes. host stands before list because list takes its address. def points
// into the bytes of shapeData, so that vector must not change once def is set up.
struct Field {
    DisplayHost host;
    DisplayList list{&host, kAA};
    std::vector<uint8_t> shapeData;
    std::unique_ptr<CharacterDef> def;

    explicit Field(int count)
    {
        list.stageSurface().setTarget(1024 * kAA, 768 * kAA);
        MATRIX view;
        view.mode = 0;
        MATRIX::setValues(view, kAA / 20.0, 0, 0, kAA / 20.0, 0, 0);
        list.setViewMatrix(view);
        // A 12 x 12 pixel triangle.
        qeltest::ShapeWriter w(3);
        const int f = w.addFill(qeltest::FillStyle::solid(0xFF808080));
        w.startRecords();
        w.styleChange().moveTo(0, 0).fill1(f).end();
        // The line steps are relative and sum to zero (240 - 120 - 120 across, 240 - 240 down),
        // which closes the outline.
        w.lineTo(240, 0).lineTo(-120, 240).lineTo(-120, -240).endShape();
        shapeData = w.data();
        def = std::make_unique<CharacterDef>(nullptr, 1, kCharShape, 32);
        def->data = shapeData.data();
        def->dataLength = static_cast<int32_t>(shapeData.size());
        def->bounds = def->edgeBounds = SRECT{0, 240, 0, 240};
        SObject* root = list.getRoot();
        // tail is the link to fill next, so a sprite is appended without walking the list and the
        // siblings stay in rising depth order.
        SObject** tail = &root->firstChild;
        for (int i = 0; i < count; ++i) {
            auto* sprite = new SObject;
            sprite->characterKind = SObject::kSprite;
            sprite->flags = SObject::kVisible;
            sprite->depth = i + 1;
            MATRIX m;
            m.mode = 0;
            const double r = (i % 36) * 10.0 * M_PI / 180.0;
            // 37 shares no factor with 1000, nor 53 with 740, so the sprites spread over the whole
            // area before a column or row repeats. For i = 30 both products wrap to 110 pixels,
            // stored as 2200 units, and the turn is 300 degrees.
            MATRIX::setValues(m, std::cos(r), std::sin(r), -std::sin(r), std::cos(r), (i * 37 % 1000) * 20,
                              (i * 53 % 740) * 20);
            sprite->setMatrix(m);
            sprite->parent = root;
            *tail = sprite;
            tail = &sprite->nextSibling;
            auto* shape = new SObject;
            shape->characterKind = SObject::kShape;
            shape->character = def.get();
            shape->shapeBounds = shape->edgeBounds = def->bounds;
            shape->flags = SObject::kVisible;
            shape->depth = 1;
            MATRIX::setIdentity(shape->matrix, false);
            shape->parent = sprite;
            sprite->firstChild = shape;
        }
        root->attachTreeTo(&list);
    }
};

void BM_MouseTargetPerMove(benchmark::State& state)
{
    Field field(static_cast<int>(state.range(0)));
    ShapeCharacterHitSource source;
    HitTester tester(source);
    int step = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        field.list.noteChanged();
        // The two steps wrap at different lengths, so a point comes back only after 3072 moves.
        // Move 100 gives (276, 700).
        const SPOINT p{(step * 13) % 1024, (step * 7) % 768};
        ++step;
        hits += tester.findMouseTarget(field.list, p) != nullptr;
    }
    // The divisor falls back to 1 when no iteration has run, which avoids dividing zero by zero.
    state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(step ? step : 1);
}
BENCHMARK(BM_MouseTargetPerMove)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
