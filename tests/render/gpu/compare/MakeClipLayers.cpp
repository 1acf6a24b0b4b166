// Builds "GpuClipLayers.swf" for the GPU frame tests: clip layers of a
// timeline over gradient and solid fills. A clip layer that moves and turns
// every frame clips the depths above it, a second one nested inside it (a
// turned rectangle) clips some of those, an object past the first layer's
// clip depth is drawn unclipped, and a third layer after the first has
// ended clips its own depths. With --cached the timeline is a sprite's,
// placed twice with cacheAsBitmap (upright, and turned in multiply): its
// clip layers are drawn inside the cached surfaces.
// Usage: make_gpu_clip_layers [--cached] out.swf
#include "tests/support/SwfWriter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

using namespace qeltest;

namespace {

std::vector<uint8_t> shape(uint16_t id, int kind)
{
    ShapeWriter w(3);
    int fill = 0;
    if (kind == 0)
        fill = w.addFill(FillStyle::linear(Matrix::scale(0x4000, 0x3000, 3000, 2000),
                                           {{0, 0xff203050}, {128, 0xffe0c080}, {255, 0xff40a0c0}}));
    else if (kind == 1 || kind == 3)
        fill = w.addFill(FillStyle::solid(0xff000000));
    else
        fill = w.addFill(FillStyle::radial(Matrix::scale(0x1400, 0x1400, 1000, 800),
                                           {{0, 0xffffe040}, {128, 0xa0c02080}, {255, 0xff2040a0}}));
    w.startRecords();
    const int32_t r = 900;
    if (kind == 0) {
        w.styleChange().moveTo(0, 0).fill1(fill).end();
        w.lineTo(6000, 0).lineTo(0, 4000).lineTo(-6000, 0).lineTo(0, -4000);
    } else if (kind == 1) {
        // A round mask about the origin.
        w.styleChange().moveTo(0, -r).fill1(fill).end();
        w.curveTo(r, 0, 0, r).curveTo(0, r, -r, 0).curveTo(-r, 0, 0, -r).curveTo(0, -r, r, 0);
    } else if (kind == 3) {
        w.styleChange().moveTo(-700, -350).fill1(fill).end();
        w.lineTo(1400, 0).lineTo(0, 700).lineTo(-1400, 0).lineTo(0, -700);
    } else {
        w.styleChange().moveTo(0, 0).fill1(fill).end();
        w.lineTo(2000, 0).lineTo(0, 1600).lineTo(-2000, 0).lineTo(0, -1600);
    }
    w.endShape();
    int32_t bounds[4] = {-r, 6000, -r, 4000};
    return tag(tags::kDefineShape3, defineShapeBody(id, bounds, w));
}

// The timeline's tags: the movie's (movie given) or a sprite's.
struct Timeline {
    SwfMovie* movie = nullptr;
    std::vector<uint8_t> tags;
    int frames = 0;
    void add(const std::vector<uint8_t>& t)
    {
        if (movie)
            movie->raw(t);
        else
            tags.insert(tags.end(), t.begin(), t.end());
    }
    void showFrame()
    {
        if (movie)
            movie->showFrame();
        else
            add(tag(tags::kShowFrame, {}));
        ++frames;
    }
};

void place(Timeline& m, bool move, uint16_t depth, int id, const Matrix& mat, int clipDepth = -1)
{
    PlaceObject2 p;
    p.move = move;
    p.depth = depth;
    p.characterId = move ? -1 : id;
    p.matrix = &mat;
    p.clipDepth = move ? -1 : clipDepth;
    m.add(tag(tags::kPlaceObject2, placeObject2Body(p)));
}

// A placement with cacheAsBitmap on, and the blend mode when not 0.
std::vector<uint8_t> placeCached(uint16_t depth, uint16_t id, const Matrix& mat, uint8_t blendMode)
{
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.matrix = &mat;
    std::vector<uint8_t> body = placeObject2Body(p);
    body.insert(body.begin() + 1, uint8_t(0x04 | (blendMode ? 0x02 : 0)));
    if (blendMode)
        body.push_back(blendMode);
    body.push_back(1);
    return tag(70, body);
}

Matrix turned(double degrees, double scale, int32_t x, int32_t y)
{
    const double a = degrees * 3.14159265358979 / 180;
    const int32_t c = int32_t(std::lround(std::cos(a) * scale * 65536)), s = int32_t(std::lround(std::sin(a) * scale * 65536));
    return Matrix::general(c, s, -s, c, x, y);
}

} // namespace

int main(int argc, char** argv)
{
    const bool cached = argc == 3 && std::string(argv[1]) == "--cached";
    if (argc != 2 && !cached) {
        std::fprintf(stderr, "usage: make_gpu_clip_layers [--cached] out.swf\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    SwfMovie movie(10, 6000, 4000, 30 << 8);
    movie.tag(tags::kSetBackgroundColor, ByteWriter().rgb(0xFFFFFFFF).take());
    for (int k = 0; k < 4; ++k)
        movie.raw(shape(uint16_t(1 + k), k));
    Timeline timeline;
    timeline.movie = cached ? nullptr : &movie;
    for (int f = 0; f < 12; ++f) {
        const bool move = f > 0;
        if (!move)
            place(timeline, false, 1, 1, Matrix::identity());
        // The moving layer clips depths 3 to 6.
        place(timeline, move, 2, 2, turned(f * 11, 1.4 + f * 0.02, 1600 + f * 60, 1500 + f * 25), 6);
        if (!move) {
            place(timeline, false, 3, 3, Matrix::translate(400, 400));
            // Nested inside it: a turned rectangle clipping depth 5.
            place(timeline, false, 4, 4, turned(30, 1.2, 1700, 1500), 5);
            place(timeline, false, 5, 3, Matrix::scale(0x12000, 0x12000, 900, 700));
            place(timeline, false, 6, 3, Matrix::translate(1800, 1900));
            place(timeline, false, 7, 3, Matrix::translate(2600, 300));
            // A layer after the first has ended.
            place(timeline, false, 8, 2, Matrix::translate(4600, 2600), 9);
            place(timeline, false, 9, 3, Matrix::translate(3700, 1800));
        } else {
            place(timeline, true, 4, 4, turned(30 + f * 5, 1.2, 1700 + f * 20, 1500));
        }
        timeline.showFrame();
    }
    if (cached) {
        ByteWriter sprite;
        sprite.u16(10).u16(uint32_t(timeline.frames)).bytes(timeline.tags);
        sprite.bytes(tag(tags::kEnd, {}));
        movie.tag(39, sprite.take());
        movie.raw(placeCached(1, 10, Matrix::scale(0xb000, 0xb000, 100, 100), 0));
        movie.raw(placeCached(2, 10, turned(-20, 0.55, 2600, 2000), 3));
        movie.showFrame();
    }
    const std::vector<uint8_t> swf = movie.build();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(swf.data()), static_cast<std::streamsize>(swf.size()));
    if (!out) {
        std::fprintf(stderr, "make_gpu_clip_layers: cannot write %s\n", path);
        return 1;
    }
    return 0;
}
