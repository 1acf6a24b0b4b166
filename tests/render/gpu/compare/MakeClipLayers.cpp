// Builds "GpuClipLayers.swf" for the GPU frame tests: clip layers of a
// timeline over gradient and solid fills. A clip layer that moves and turns
// every frame clips the depths above it, a second one nested inside it (a
// turned rectangle) clips some of those, an object past the first layer's
// clip depth is drawn unclipped, and a third layer after the first has
// ended clips its own depths. With --cached the timeline is a sprite's,
// placed twice with cacheAsBitmap (upright, and turned in multiply): its
// clip layers are drawn inside the cached surfaces. With --bitmaps it
// builds "GpuBitmapShapes.swf" instead: shapes filled with the movie's
// bitmaps (repeating and smoothed, clipped and not, turned), placed more
// than once, moved by parts of a pixel, turned and scaled over the frames
// beside a solid shape that moves. With --large-bitmaps it builds
// "GpuLargeBitmaps.swf": shapes filled with bitmaps of 20000 x 64 and
// 64 x 20000 pixels (more than the largest texture of the GL devices the
// tests run on), unsmoothed and smoothed, upright and turned, showing their
// far ends and their middles, beside a solid shape that moves.
// With --lossless-formats it builds "GpuLosslessFormats.swf": 15-bit and
// palette lossless bitmaps (every 5-bit level of each channel), small and
// longer than the largest texture, upright, scaled up and down, smoothed
// and not: the GPU must give each level the software renderer's colour.
// Usage: make_gpu_clip_layers [--cached | --bitmaps | --large-bitmaps | --lossless-formats] out.swf
#include "tests/support/ToolUsage.h"
#include "tests/support/BitmapTags.h"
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

int writeMovie(SwfMovie& movie, const char* path)
{
    const std::vector<uint8_t> swf = movie.build();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(swf.data()), static_cast<std::streamsize>(swf.size()));
    if (!out) {
        std::fprintf(stderr, "make_gpu_clip_layers: cannot write %s\n", path);
        return 1;
    }
    return 0;
}

void bitmapShapes(SwfMovie& movie)
{
    // Bitmap 9: 16 x 16, its colour in small steps, one quarter
    // translucent (premultiplied); bitmap 10: 24 x 16 opaque, in small steps too (the
    // renderers' bitmap sampling differs at steps between texels).
    std::vector<uint32_t> quarters(16 * 16), stripes(24 * 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            quarters[size_t(y * 16 + x)] = x < 8 || y < 8 ? 0xff000060u | uint32_t(x * 12) << 16 | uint32_t(y * 12) << 8
                                                          : 0xa0000030u | uint32_t(x * 6) << 16 | uint32_t(y * 6) << 8;
        for (int x = 0; x < 24; ++x)
            stripes[size_t(y * 24 + x)] = 0xff000080u | uint32_t(x * 10) << 16 | uint32_t(y * 12) << 8;
    }
    movie.raw(tag(36, lossless32WithId(9, 16, 16, quarters), true));
    movie.raw(tag(36, lossless32WithId(10, 24, 16, stripes), true));
    for (int k = 0; k < 2; ++k) {
        ShapeWriter w(3);
        const int fill = k == 0 ? w.addFill(FillStyle::bitmap(9, Matrix::scale(40 << 16, 40 << 16), 0x42))
                                : w.addFill(FillStyle::bitmap(10, turned(10, 120, -400, -700), 0x41));
        w.startRecords();
        w.styleChange().moveTo(0, 0).fill1(fill).end();
        if (k == 0)
            w.lineTo(1600, 0).lineTo(0, 1200).lineTo(-1600, 0).lineTo(0, -1200);
        else
            w.curveTo(800, -600, 800, 600).lineTo(-400, 900).curveTo(-600, 300, -600, -1200);
        w.endShape();
        int32_t bounds[4] = {-200, 1600, -600, 1200};
        movie.raw(tag(tags::kDefineShape3, defineShapeBody(uint16_t(21 + k), bounds, w)));
    }
    movie.raw(shape(23, 3));
    Timeline timeline;
    timeline.movie = &movie;
    for (int f = 0; f < 8; ++f) {
        const bool move = f > 0;
        place(timeline, move, 1, 21, Matrix::translate(300 + f * 7, 300 + f * 3));
        if (!move) {
            place(timeline, false, 2, 21, turned(20, 1, 3000, 400));
            place(timeline, false, 4, 22, turned(0, 1.3, 3900, 2300));
        }
        place(timeline, move, 3, 22, turned(f * 4, 1, 1200 + f * 13, 2200));
        place(timeline, move, 5, 23, turned(f * 9, 1 + f * 0.3, 2600 + f * 40, 1800));
        timeline.showFrame();
    }
}


// A pixel of the large bitmaps at (along, across): across the first 32
// rows, light with dark bars 24 pixels wide every 200 (each bar's colour of
// its own, so that a bar drawn from another place shows); across the rest a
// slow ramp along (one step per 24 pixels), which sampling a scaled-down
// texture keeps within a step.
uint32_t largePixel(int along, int across)
{
    if (across < 32)
        return along % 200 < 24 ? 0xff203060u + uint32_t((along / 200) % 5) * 0x200000u + uint32_t(across) * 0x0200u
                                : 0xfff0e8d0u - uint32_t(across % 4) * 0x080808u;
    const int v = (along / 24) % 320, tri = v < 160 ? v : 320 - v;
    return 0xff000000u | uint32_t(40 + tri) << 16 | uint32_t(80 + across * 2) << 8 | uint32_t(200 - tri / 2);
}

// A rectangle of w x h pixels filled with bitmap id at 1:1, bitmap pixel
// (bx, by) at its corner.
std::vector<uint8_t> bitmapRect(uint16_t id, uint16_t bitmap, int fillType, int w, int h, int bx, int by)
{
    ShapeWriter sw(3);
    const int fill = sw.addFill(FillStyle::bitmap(bitmap, Matrix::scale(20 << 16, 20 << 16, -bx * 20, -by * 20),
                                                  uint8_t(fillType)));
    sw.startRecords();
    sw.styleChange().moveTo(0, 0).fill1(fill).end();
    sw.lineTo(w * 20, 0).lineTo(0, h * 20).lineTo(-w * 20, 0).lineTo(0, -h * 20);
    sw.endShape();
    int32_t bounds[4] = {0, w * 20, 0, h * 20};
    return tag(tags::kDefineShape3, defineShapeBody(id, bounds, sw));
}

void largeBitmaps(SwfMovie& movie)
{
    constexpr int kLong = 20000, kShort = 64;
    std::vector<uint32_t> wide(size_t(kLong) * kShort), tall(size_t(kLong) * kShort);
    for (int y = 0; y < kShort; ++y)
        for (int x = 0; x < kLong; ++x)
            wide[size_t(y) * kLong + size_t(x)] = largePixel(x, y);
    for (int y = 0; y < kLong; ++y)
        for (int x = 0; x < kShort; ++x)
            tall[size_t(y) * kShort + size_t(x)] = largePixel(y, x);
    movie.raw(tag(36, lossless32WithId(11, kLong, kShort, wide), true));
    movie.raw(tag(36, lossless32WithId(12, kShort, kLong, tall), true));
    // Unsmoothed (clipped, 0x43) at the far end, and in the middle (turned
    // when placed); smoothed (0x41) over the ramp rows only.
    movie.raw(bitmapRect(31, 11, 0x43, 380, 64, 19620, 0));
    movie.raw(bitmapRect(32, 11, 0x43, 260, 64, 9000, 0));
    movie.raw(bitmapRect(33, 11, 0x41, 270, 24, 19730, 36));
    movie.raw(bitmapRect(34, 12, 0x43, 64, 200, 0, 19800));
    movie.raw(bitmapRect(35, 12, 0x41, 24, 200, 36, 19800));
    movie.raw(shape(36, 3));
    Timeline timeline;
    timeline.movie = &movie;
    for (int f = 0; f < 3; ++f) {
        const bool move = f > 0;
        if (!move) {
            place(timeline, false, 1, 31, Matrix::translate(200, 200));
            place(timeline, false, 2, 32, turned(10, 1, 2400, 2600));
            place(timeline, false, 3, 33, Matrix::translate(1800, 1800));
            place(timeline, false, 4, 34, Matrix::translate(200, 1800));
            place(timeline, false, 5, 35, Matrix::translate(7400, 1800));
        }
        place(timeline, move, 6, 36, Matrix::translate(3200 + f * 300, 5400));
        timeline.showFrame();
    }
}


// A DefineBitsLossless body with the character id: format 3 (palette of
// RGB entries, 8-bit indices, rows padded to 4 bytes).
std::vector<uint8_t> lossless8(uint16_t id, int w, int h, const std::vector<uint32_t>& palette,
                               const std::vector<uint8_t>& indices)
{
    std::vector<uint8_t> raw;
    for (uint32_t c : palette)
        raw.insert(raw.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    const size_t row = (size_t(w) + 3) & ~size_t(3);
    for (int y = 0; y < h; ++y) {
        raw.insert(raw.end(), indices.begin() + long(size_t(y) * size_t(w)), indices.begin() + long(size_t(y + 1) * size_t(w)));
        raw.insert(raw.end(), row - size_t(w), 0);
    }
    uLongf n = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(n);
    compress(z.data(), &n, raw.data(), uLong(raw.size()));
    std::vector<uint8_t> body{uint8_t(id), uint8_t(id >> 8), 3, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                              uint8_t(palette.size() - 1)};
    body.insert(body.end(), z.begin(), z.begin() + long(n));
    return body;
}

// 15-bit and palette bitmaps: every 5-bit level of each channel in
// columns of 4 pixels, small and larger than the largest texture, drawn
// unsmoothed and smoothed.
void losslessFormats(SwfMovie& movie)
{
    std::vector<uint16_t> levels(128 * 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 128; ++x) {
            const uint16_t v = uint16_t(x / 4);
            levels[size_t(y) * 128 + size_t(x)] = y < 8 ? uint16_t(v << 10) : y < 16 ? uint16_t(v << 5) : v;
        }
    constexpr int kLong = 20000;
    std::vector<uint16_t> wide(size_t(kLong) * 24);
    std::vector<uint8_t> indices(size_t(kLong) * 24);
    std::vector<uint32_t> palette;
    for (int i = 0; i < 32; ++i)
        palette.push_back(uint32_t(i * 8 + 3) << 16 | uint32_t(255 - i * 8) << 8 | uint32_t(i * 4 + 60));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < kLong; ++x) {
            wide[size_t(y) * kLong + size_t(x)] = levels[size_t(y) * 128 + size_t((x / 40) % 128)];
            indices[size_t(y) * kLong + size_t(x)] = uint8_t((x / 160) % 32);
        }
    movie.raw(tag(20, lossless15(13, 128, 24, levels), true));
    movie.raw(tag(20, lossless15(14, kLong, 24, wide), true));
    movie.raw(tag(20, lossless8(15, kLong, 24, palette, indices), true));
    // The small one upright at 1:1 and scaled 3 times (unsmoothed), smoothed
    // at 1:1 and at 3/8; the long ones unsmoothed at their far ends, the
    // palette one also repeated across its wrap.
    movie.raw(bitmapRect(41, 13, 0x43, 128, 24, 0, 0));
    movie.raw(bitmapRect(42, 13, 0x41, 128, 24, 0, 0));
    movie.raw(bitmapRect(43, 14, 0x43, 360, 24, 19600, 0));
    movie.raw(bitmapRect(44, 15, 0x43, 360, 24, 19600, 0));
    movie.raw(bitmapRect(45, 15, 0x42, 360, 24, 19800, 0));
    Timeline timeline;
    timeline.movie = &movie;
    place(timeline, false, 1, 41, Matrix::translate(200, 200));
    place(timeline, false, 2, 41, Matrix::scale(3 << 16, 3 << 16, 200, 1000));
    place(timeline, false, 3, 42, Matrix::translate(3200, 200));
    place(timeline, false, 4, 43, Matrix::translate(200, 2800));
    place(timeline, false, 5, 44, Matrix::translate(200, 3600));
    place(timeline, false, 6, 45, Matrix::translate(200, 4400));
    place(timeline, false, 7, 42, Matrix::scale(0x6000, 0x6000, 5600, 200));
    timeline.showFrame();
    timeline.showFrame();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    const bool cached = mode == "--cached";
    if (int status = qeltest::checkToolArguments(
            argc, argv,
            argc == 2 || cached || mode == "--bitmaps" || mode == "--large-bitmaps" || mode == "--lossless-formats",
            "make_gpu_clip_layers [--cached | --bitmaps | --large-bitmaps | --lossless-formats] out.swf");
        status >= 0)
        return status;
    const char* path = argv[argc - 1];
    // The bitmap shapes' stage has room about them: what their edges may
    // differ by is a share of the stage.
    const bool wide = mode == "--bitmaps" || mode == "--large-bitmaps" || mode == "--lossless-formats";
    SwfMovie movie(10, wide ? (mode == "--bitmaps" ? 9000 : 8000) : 6000, wide ? 6000 : 4000, 30 << 8);
    movie.tag(tags::kSetBackgroundColor, ByteWriter().rgb(0xFFFFFFFF).take());
    if (mode == "--bitmaps") {
        bitmapShapes(movie);
        return writeMovie(movie, path);
    }
    if (mode == "--large-bitmaps") {
        largeBitmaps(movie);
        return writeMovie(movie, path);
    }
    if (mode == "--lossless-formats") {
        losslessFormats(movie);
        return writeMovie(movie, path);
    }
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
    return writeMovie(movie, path);
}
