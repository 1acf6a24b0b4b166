// Arbitrary bytes as shape, glyph and morph-shape records, their edges built
// as the stage pass builds them and tessellated for the GPU: no crash, hang
// or unbounded memory; every triangle lies inside the edges' bounds, and
// every batch draws with 16-bit indices inside it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "player/movie/ShapeEdges.h"
#include "render/gpu/EdgeTessellator.h"
#include "render/raster/REdgeAllocator.h"
#include "tests/support/SwfWriter.h"
#include "tests/support/TestShapeHost.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Well-formed shape records from the bytes, so that most inputs reach the
// tessellator: up to four fills, then moves, lines and curves by deltas,
// fill changes on either side.
std::vector<uint8_t> shapeRecords(const uint8_t* p, size_t n) {
    qeltest::ShapeWriter w(3);
    const int fills = 1 + (n ? p[0] % 4 : 0);
    for (int i = 0; i < fills; ++i) w.addFill(qeltest::FillStyle::solid(0x80000000u | uint32_t(i * 0x3f2f1f)));
    w.startRecords();
    auto word = [&](size_t at) { return int32_t(int16_t(uint16_t(p[at] | p[at + 1] << 8))); };
    for (size_t i = 1; i + 9 <= n; i += 9) {
        const uint8_t op = p[i];
        const int32_t shift = (op >> 4) & 3; // up to 8 times the delta
        switch (op & 3) {
        case 0:
            w.styleChange().moveTo(word(i + 1) << shift, word(i + 3) << shift).fill0(op >> 6 & 3 % (fills + 1)).fill1(1 + (op >> 2 & 3) % fills).end();
            break;
        case 1:
        case 2: w.lineTo(word(i + 1) << shift, word(i + 3) << shift); break;
        default: w.curveTo(word(i + 1) << shift, word(i + 3) << shift, word(i + 5) << shift, word(i + 7) << shift); break;
        }
    }
    w.endShape();
    return w.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 8192) return 0;
    const uint8_t mode = data[0];
    const uint8_t options = data[1];
    // Morph ratios from about -1.5 to 1.5 (0x10000 is the end shape): past
    // either end the shape is extrapolated.
    const int32_t ratio = int32_t(int16_t(uint16_t(data[2] << 8 | data[3]))) * 3;
    static const int32_t scales[4] = {0x10000, 0x3333, 0x7FFFFF, -0x20000};
    MATRIX m = qeltest::fixedMatrix(scales[options & 3], scales[(options >> 2) & 3], (options & 0x10) ? -5000 : 7, 3);
    if (options & 0x20) {
        m.b = 0x4000;
        m.c = -0x8000;
    }
    const int contentVersion = (mode & 0x20) ? 13 : ((mode & 0x40) ? 8 : 7);
    qeltest::TestShapeHost host(contentVersion);
    const int32_t aa = (mode & 0x80) ? 16 : 4;
    RRasterizer rasterizer(aa);
    // Half the inputs are raw record bytes, half well-formed records.
    const bool raw = (mode & 2) != 0;
    // Short inputs are stretched by a generator seeded with them, so that
    // most runs tessellate shapes of some size.
    std::vector<uint8_t> commands(data + 4, data + size);
    if (!raw && commands.size() < 512) {
        uint32_t h = 2166136261u;
        for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
        std::mt19937 rng(h);
        const size_t n = 9 * (8 + h % 120);
        while (commands.size() < n) commands.push_back(uint8_t(rng()));
    }
    const std::vector<uint8_t> made = raw ? std::vector<uint8_t>() : shapeRecords(commands.data(), commands.size());
    const uint8_t* records = raw ? data + 4 : made.data();
    const int32_t length = raw ? static_cast<int32_t>(size - 4) : static_cast<int32_t>(made.size());
    ShapeParser parser(&host, records, 0, length, m);
    parser.rasterizer = &rasterizer;
    parser.rgba = !raw || (mode & 1) || (mode & 4);
    parser.lineStyleMode = raw && (mode & 1) ? 2 : 0;
    parser.windingRule = mode & 8;
    parser.tolerant = mode & 0x10;
    parser.morphRatio = ratio;

    REdgeAllocator allocator(1u << 16);
    ShapeDrawing drawing;
    ShapeEdgeOptions o;
    o.allocator = &allocator;
    o.contentVersion = contentVersion;
    if (raw && ((mode >> 2) & 1))
        buildMorphEdges(parser, drawing, o);
    else
        buildShapeEdges(parser, drawing, o, true, true);

    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const REdge* e = drawing.edges; e; e = e->next) {
        x0 = std::min({x0, double(e->x1), double(e->x2), double(e->cx)});
        x1 = std::max({x1, double(e->x1), double(e->x2), double(e->cx)});
        y0 = std::min({y0, double(e->y1), double(e->y2), double(e->cy)});
        y1 = std::max({y1, double(e->y1), double(e->y2), double(e->cy)});
    }
    TessellationLimits limits;
    limits.maxSegments = 1u << 16;
    limits.maxBands = 1u << 18;
    EdgeTessellator t(limits);
    std::vector<GPUFillMesh> meshes;
    if (t.tessellate(drawing.edges, aa, meshes)) {
        // Vertices are floats in pixels: they may round by one part in 2^23.
        auto slack = [](double v) { return std::fabs(v) * 2e-7 + 1e-3; };
        for (const GPUFillMesh& mesh : meshes) {
            check(mesh.colour != nullptr);
            check(mesh.indices.size() % 3 == 0);
            for (size_t i = 0; i < mesh.vertices.size(); i += 2) {
                const double x = double(mesh.vertices[i]) * aa, y = double(mesh.vertices[i + 1]) * aa;
                check(std::isfinite(x) && std::isfinite(y));
                check(x >= x0 - slack(x0) && x <= x1 + slack(x1));
                check(y >= y0 - slack(y0) && y <= y1 + slack(y1));
            }
            for (const GPUTriangleBatch& b : mesh.batches) {
                check(b.vertexCount <= TessellationLimits::kMaxBatchVertices);
                check(size_t(b.firstVertex + b.vertexCount) * 2 <= mesh.vertices.size());
                for (uint32_t i = 0; i < b.indexCount; ++i) check(mesh.indices[b.firstIndex + i] < b.vertexCount);
            }
        }
    } else {
        check(meshes.empty());
    }
    drawing.release(allocator);
    return 0;
}
