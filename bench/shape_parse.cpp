// Throughput of the shape record parser and of building a shape's edges, on a
// large generated DefineShape3 shape (lines and curves, with style changes).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "player/movie/ShapeEdges.h"
#include "render/raster/REdgeAllocator.h"
#include "tests/support/SwfWriter.h"
#include "tests/support/TestShapeHost.h"

using namespace coreplayer;

namespace {

// Holds one generated shape as encoded bytes, with the number of records written, for two
// benchmarks to share. The first only steps the parser through the records, the second also builds
// edges from them, so comparing the two shows what edge building adds. Each iteration makes a new
// parser, because a parser is used up by one pass over the data.
struct LargeShape {
    std::vector<uint8_t> data;
    int64_t records = 0;
};

// Built on first use and kept, outside the timed loops. The fixed seed gives the same shape on
// each run of a build.
const LargeShape& largeShape() {
    static const LargeShape shape = [] {
        LargeShape s;
        qeltest::ShapeWriter w(3);
        for (int i = 0; i < 8; ++i) w.addFill(qeltest::FillStyle::solid(0xFF000000u | uint32_t(i * 0x1F1F1F)));
        w.addLine(qeltest::LineStyle::plain(20, 0xFF000000));
        w.startRecords();
        std::mt19937 rng(42);
        std::uniform_int_distribution<int32_t> d(-400, 400);
        for (int contour = 0; contour < 2000; ++contour) {
            // Fills cycle through styles 1 to 8: contour 7 takes 8 and contour 8 takes 1 again.
            w.styleChange().moveTo(d(rng) * 10, d(rng) * 10).fill1(1 + contour % 8).end();
            ++s.records;
            // Each contour has 34 curves and 66 lines; with its style change that makes 101
            // records, 202000 in all. The end record is not counted.
            for (int i = 0; i < 100; ++i, ++s.records) {
                if (i % 3 == 0) w.curveTo(d(rng), d(rng), d(rng), d(rng));
                else w.lineTo(d(rng), d(rng));
            }
        }
        w.endShape();
        s.data = w.data();
        return s;
    }();
    return shape;
}

void BM_ShapeRecords(benchmark::State& state) {
    const LargeShape& shape = largeShape();
    qeltest::TestShapeHost host;
    MATRIX m = qeltest::fixedMatrix(0x3333, 0x3333);
    for (auto _ : state) {
        ShapeParser parser(&host, shape.data.data(), 0, int32_t(shape.data.size()), m);
        // Must be set before the styles are read: DefineShape3 colours carry an alpha byte, and
        // without it the reader would lose its place.
        parser.rgba = true;
        parser.readStyles();
        SCURVE c;
        // The loop stops at the end record or on a reader error, so damaged data cannot keep it
        // running.
        int64_t n = 0;
        while (parser.nextRecord(c) != ShapeParser::kEndOfShape && !parser.reader.error()) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * shape.records);
    state.SetBytesProcessed(state.iterations() * int64_t(shape.data.size()));
}
BENCHMARK(BM_ShapeRecords)->Unit(benchmark::kMillisecond);

void BM_ShapeEdges(benchmark::State& state) {
    const LargeShape& shape = largeShape();
    qeltest::TestShapeHost host;
    RRasterizer rasterizer(4);
    REdgeAllocator allocator;
    MATRIX m = qeltest::fixedMatrix(0x3333, 0x3333, 4000, 4000);
    for (auto _ : state) {
        ShapeParser parser(&host, shape.data.data(), 0, int32_t(shape.data.size()), m);
        parser.rgba = true;
        parser.rasterizer = &rasterizer;
        ShapeDrawing drawing;
        ShapeEdgeOptions options;
        options.allocator = &allocator;
        buildShapeEdges(parser, drawing, options, true, false);
        benchmark::DoNotOptimize(drawing.edges);
        // Hands the edges back to the allocator shared by all iterations, so memory does not pile
        // up from pass to pass.
        drawing.release(allocator);
    }
    state.SetItemsProcessed(state.iterations() * shape.records);
    state.SetBytesProcessed(state.iterations() * int64_t(shape.data.size()));
}
BENCHMARK(BM_ShapeEdges)->Unit(benchmark::kMillisecond);

} // namespace
