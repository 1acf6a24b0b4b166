// A stage of 60 device-font text fields (four wrapped lines each) drawn by
// the GPU renderer at 1920 x 1080 on the host's EGL device (llvmpipe without
// a GPU), every field moving by a whole pixel each frame so that the stage
// is drawn again while its text stays the same. Reported: the frame time,
// glyph quads drawn a frame, glyph images uploaded a frame, the atlas's page
// draws a frame, the glyph atlas's texture bytes, and the heap in use after
// the frames (mallinfo; on llvmpipe most of it is the driver's own: each
// draw call keeps its state in the frame's scene, so the heap grows with
// the calls a frame). A second run changes one field's text every frame.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>

#include "gc/GCHeap.h"
#include "platform/qel/app/EGLDevice.h"
#include "player/CorePlayer.h"
#include "player/View.h"
#include "player/movie/DisplayList.h"
#include "player/movie/EditText.h"
#include "player/movie/SObject.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLDisplay.h"
#include "render/gpu/GPUGlyphAtlas.h"
#include "render/gpu/GPURenderDevice.h"
#include "render/gpu/GPUStagePass.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/ProcessHeap.h"
#include "tests/support/SwfWriter.h"

using namespace coreplayer;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kColumns = 6, kRows = 10;

std::string writeMovie()
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 30 << 8);
    qeltest::ByteWriter field;
    field.u16(1).rect(0, 6200, 0, 2000);
    // text, word wrap, multiline, read-only, colour; no select
    field.u16(0x80 | 0x40 | 0x20 | 0x08 | 0x04 | 0x1000);
    field.rgba(0xff203040u);
    field.string("");
    field.string("The quick brown fox jumps over the lazy dog, then runs back across the field and jumps "
                 "again, while the dog sleeps on in the warm afternoon sun by the old stone wall.");
    m.tag(37, field.take());
    for (int i = 0; i < kColumns * kRows; ++i) {
        const qeltest::Matrix mat =
            qeltest::Matrix::translate(200 + (i % kColumns) * 6400, 200 + (i / kColumns) * 2150);
        qeltest::PlaceObject2 p;
        p.depth = uint16_t(1 + i);
        p.characterId = 1;
        p.matrix = &mat;
        m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    }
    m.showFrame();
    return qeltest::writeTempMovie(m.build(), "qel-bench-device-text");
}

void run(benchmark::State& state, bool changing)
{
    qeltest::ProcessHeap heap;
    VirtualClock clock;
    const std::string path = writeMovie();
    PlayerSettings s;
    s.clock = &clock;
    auto player = std::make_unique<CorePlayer>(s);
    const bool loaded = player->loadRootMovie(path).ok;
    std::remove(path.c_str());
    if (!loaded) {
        state.SkipWithError("cannot load the movie");
        return;
    }
    player->layoutStageView(kWidth, kHeight);
    DisplayList& list = *player->mainDisplayList();
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
    std::string error;
    auto device = qelapp::EGLDevice::create(error);
    if (!device) {
        state.SkipWithError(("no GL device: " + error).c_str());
        return;
    }
    View view(*player, list);
    GLGPUDisplay display(view, kWidth, kHeight, std::move(device));
    GPUStagePass pass;
    if (!display.initialise() || !pass.drawStageInto(list, display)) {
        state.SkipWithError("the GPU display cannot draw the stage");
        return;
    }
    SObject* first = list.getRoot()->firstChild;
    if (first && first->firstChild && !editTextField(*first))
        first = first->firstChild;
    int frame = 0;
    const GPUStageStatistics start = pass.statistics();
    const int64_t startDraws = pass.device() && pass.device()->glyphAtlas() ? pass.device()->glyphAtlas()->pageDraws() : 0;
    for (auto _ : state) {
        ++frame;
        int i = 0;
        for (SObject* o = first; o; o = o->nextSibling, ++i) {
            MATRIX m = o->matrix;
            m.tx += frame % 2 ? 20 : -20;
            o->setMatrix(m);
            o->markChanged(SObject::kChangePosition);
            if (changing && i == 0)
                if (EditTextField* f = editTextField(*o)) {
                    f->edit.setText("frame " + std::to_string(frame), false);
                    o->markChanged(SObject::kChangeGeneral);
                }
        }
        if (!pass.drawStageInto(list, display)) {
            state.SkipWithError("a frame was declined");
            break;
        }
        display.gl().Finish();
    }
    const double frames = frame > 0 ? frame : 1;
    state.counters["fields"] = kColumns * kRows;
    state.counters["quads"] = double(pass.statistics().glyphs - start.glyphs) / frames;
    state.counters["heapKB"] = double(mallinfo2().uordblks) / 1024;
    if (GPURenderDevice* d = pass.device())
        if (GPUGlyphAtlas* atlas = d->glyphAtlas()) {
            // The atlas pages' textures (the used part of each, one byte a
            // pixel), and glyph images uploaded a frame.
            double bytes = 0;
            for (const auto& [w, h] : atlas->pageUse())
                bytes += double(w) * h;
            state.counters["atlasKB"] = bytes / 1024;
            state.counters["uploads"] = double(atlas->uploads()) / frames;
            state.counters["pageDraws"] = double(atlas->pageDraws() - startDraws) / frames;
        }
}

void BM_DeviceTextFieldsGPU(benchmark::State& state) { run(state, false); }
void BM_DeviceTextFieldsChangingGPU(benchmark::State& state) { run(state, true); }

} // namespace

BENCHMARK(BM_DeviceTextFieldsGPU)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeviceTextFieldsChangingGPU)->Unit(benchmark::kMillisecond)->UseRealTime();
