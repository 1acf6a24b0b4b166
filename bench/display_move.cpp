// 10,000 display objects moved every frame: the placement matrix set, the
// change marked, then the per-frame pass that takes each moved object's
// device bounds through its ancestors and the view matrix and adds its old
// and new areas to the stage's dirty region, which is then made disjoint.
// Goal: under 2 ms per frame on one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "player/movie/DrawTransformState.h"
#include "player/movie/RenderUpdate.h"
#include "tests/player/movie/display_TestHost.h"

using namespace coreplayer;

namespace {

struct MovingStage {
    qeltest::DisplayTestHost host;
    DisplayList list{&host, 4};
    std::vector<SObject*> objects;

    explicit MovingStage(int count, int levels)
    {
        list.stageSurface().setTarget(1024, 768);
        MATRIX view;
        MATRIX::setIdentity(view, false);
        MATRIX::setValues(view, 0.2, 0, 0, 0.2, 0, 0); // twips to device units at factor 4
        list.setViewMatrix(view);
        CharacterDef* sprite = host.define(SObject::kSprite, 10, SRECT{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty});
        CharacterDef* shape = host.define(SObject::kShape, 10, SRECT{-200, 200, -200, 200});
        SObject* parent = list.getRoot();
        for (int l = 0; l + 1 < levels; ++l) {
            PlaceRecord r = qeltest::placeAt(sprite, 1, 100, 100);
            MATRIX::setValues(r.matrix, 1.1, 0.1, -0.1, 0.9, 100, 100);
            parent = Placement::placeObject(list, parent, r);
        }
        for (int i = 0; i < count; ++i) {
            SObject* o = Placement::placeObject(list, parent, qeltest::placeAt(shape, i + 1, (i % 100) * 400, (i / 100) * 300));
            objects.push_back(o);
        }
        host.inits.clear();
    }

    void move(int t)
    {
        for (size_t i = 0; i < objects.size(); ++i) {
            SObject* o = objects[i];
            MATRIX m = o->matrix;
            m.tx = int32_t((i % 100) * 400 + (t * 7 + int(i)) % 200);
            m.ty = int32_t((i / 100) * 300 + (t * 3) % 100);
            o->setMatrix(m);
            o->markChanged(SObject::kChangePosition);
        }
    }

    // One frame: move every object, then recompute bounds and dirty areas.
    void frame(int t)
    {
        move(t);
        RasterTarget& stage = list.stageSurface();
        // Siblings share their parent's way to device space.
        const SObject* cachedParent = nullptr;
        MATRIX parentToRoot;
        for (SObject* o : objects) {
            if (!o->has(SObject::kChanged | SObject::kMoved))
                continue;
            if (o->parent != cachedParent) {
                o->getParentToRootMatrix(parentToRoot);
                cachedParent = o->parent;
            }
            SRECT dev;
            SRECT::setEmpty(dev);
            o->getTreeBounds(parentToRoot, dev, false, false, true);
            if (o->has(SObject::kDrawn))
                stage.addDirtyRect(o->bounds, true);
            stage.addDirtyRect(dev, true);
            o->bounds = dev;
            o->flags = (o->flags & ~(SObject::kChanged | SObject::kMoved)) | SObject::kDrawn;
        }
        list.getRoot()->flags &= ~SObject::kChildChanged;
        for (SObject* p = objects.front()->parent; p; p = p->parent)
            p->flags &= ~SObject::kChildChanged;
        makeDirtyRectsDisjoint(stage.dirty);
        stage.clearDirty();
    }
};

void BM_MoveObjects(benchmark::State& state)
{
    MovingStage stage(int(state.range(0)), int(state.range(1)));
    int t = 0;
    for (auto _ : state) {
        stage.frame(t++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel("objects moved per frame");
}
BENCHMARK(BM_MoveObjects)->Args({10000, 1})->Args({10000, 4})->Unit(benchmark::kMillisecond);

// The same frames through the player's own render calculation, which also
// works out each node's drawing signature and gives back the areas of what
// changed: the figure a playing movie pays before any pixel is drawn.
void BM_MoveObjectsRenderCalculation(benchmark::State& state)
{
    MovingStage stage(int(state.range(0)), int(state.range(1)));
    StageRenderer renderer;
    renderer.calculate(stage.list, 1024, 768);
    stage.list.stageSurface().clearDirty();
    int t = 0;
    for (auto _ : state) {
        stage.move(t++);
        renderer.calculate(stage.list, 1024, 768);
        stage.list.stageSurface().clearDirty();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel("objects moved per frame");
}
BENCHMARK(BM_MoveObjectsRenderCalculation)->Args({10000, 1})->Args({10000, 4})->Unit(benchmark::kMillisecond);

// The concatenated matrix and colour transform of a deep object, as the
// transform property of script asks for them.
void BM_ConcatenatedTransform(benchmark::State& state)
{
    MovingStage stage(1, int(state.range(0)));
    SObject* o = stage.objects.front();
    for (auto _ : state) {
        MATRIX m;
        ColorTransform ct;
        o->getConcatenatedMatrix(m, false);
        o->getConcatenatedColorTransform(ct);
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(ct);
    }
}
BENCHMARK(BM_ConcatenatedTransform)->Arg(2)->Arg(16);

} // namespace
