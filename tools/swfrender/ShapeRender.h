#pragma once
// The drawing part of swfrender, kept in a header so that tests paint through
// exactly the same calls: finds a shape or morph-shape character in an
// uncompressed movie and paints its fills, then its strokes above them, on an
// opaque background.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/movie/SWFStream.h"
#include "player/movie/ShapeEdges.h"
#include "player/movie/ShapeParser.h"
#include "render/raster/CurveEdgeBuilder.h"
#include "render/raster/LineStroker.h"
#include "render/raster/REdgeAllocator.h"
#include "render/raster/RRasterizer.h"

namespace swfrender {

constexpr int kMaxPixels = 16384; // per side

// Pixels of the surface format 1 the rasteriser paints, row after row.
struct RenderedShape {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

class MovieHost : public coreplayer::ShapeParserHost {
public:
    using BitmapLookup = std::function<coreplayer::RFillBitmap*(uint16_t)>;
    MovieHost(int version, BitmapLookup bitmaps) : version_(version), bitmaps_(std::move(bitmaps)) {}
    int swfVersion() const override { return version_; }
    int contentSwfVersion() const override { return version_; }
    bool useFloatMatrices() const override { return false; }
    coreplayer::RFillBitmap* findBitmap(uint16_t id) override { return bitmaps_ ? bitmaps_(id) : nullptr; }
    bool aborted() const override { return false; }
    void markContentInvalid() override { invalid = true; }
    bool invalid = false;

private:
    int version_;
    BitmapLookup bitmaps_;
};

// swf: a whole movie with an uncompressed body ("FWS"). background: RRGGBB.
// bitmaps: the movie's bitmap characters by id (bitmap fills of characters
// it does not know draw solid red). bands: worker bands for the paint, split
// as for `processors` processors (null: one thread). Returns false with a
// message on error.
inline bool renderShape(const std::vector<uint8_t>& swf, long character, double scale, int aa, uint32_t background,
                        RenderedShape& out, std::string& error, MovieHost::BitmapLookup bitmaps = {},
                        coreplayer::RBandExecutor* bands = nullptr, int processors = 0) {
    using namespace coreplayer;
    if (swf.size() < 8) {
        error = "truncated movie header";
        return false;
    }
    int version = swf[3];
    SWFStream s;
    s.attach(swf.data(), 8, static_cast<int32_t>(swf.size()));
    SRECT frame;
    s.readRect(frame);
    s.skipBytes(4);
    if (s.error()) {
        error = "truncated movie header";
        return false;
    }

    int code = 0;
    int32_t tagEnd = 0;
    for (;;) {
        int32_t length = 0;
        code = s.readTagHeader(static_cast<int32_t>(swf.size()), &length);
        if (code < 0) {
            error = "truncated or bad tag in movie";
            return false;
        }
        if (code == 0) {
            error = "no shape character " + std::to_string(character);
            return false;
        }
        tagEnd = s.position() + length;
        bool shape = code == 2 || code == 22 || code == 32 || code == 83;
        bool morph = code == 46 || code == 84;
        if ((shape || morph) && length >= 2 && s.readU16() == character) break;
        s.setPosition(tagEnd);
    }
    bool morph = code == 46 || code == 84;
    SRECT bounds, skipRect;
    s.readRect(bounds);
    uint8_t shapeFlags = 0;
    if (morph) {
        s.readRect(skipRect);
        if (code == 84) {
            s.readRect(skipRect);
            s.readRect(skipRect);
            shapeFlags = s.readU8();
        }
    } else if (code == 83) {
        s.readRect(skipRect); // edge bounds: the picture covers the shape bounds
        shapeFlags = s.readU8();
    }
    if (s.error() || s.position() > tagEnd) {
        error = "truncated shape character";
        return false;
    }

    double pixelScale = scale / 20.0;
    double wd = std::ceil((double(bounds.xmax) - bounds.xmin) * pixelScale);
    double ht = std::ceil((double(bounds.ymax) - bounds.ymin) * pixelScale);
    if (!(wd >= 1 && ht >= 1)) {
        error = "character bounds are empty";
        return false;
    }
    if (wd > kMaxPixels || ht > kMaxPixels) {
        error = "picture would be larger than 16384 pixels a side";
        return false;
    }
    int width = static_cast<int>(wd), height = static_cast<int>(ht);

    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    RSurface surface;
    surface.pixels = reinterpret_cast<uint8_t*>(out.pixels.data());
    surface.rowBytes = width * 4;
    surface.width = width;
    surface.height = height;
    surface.format = 1;
    RRasterizer raster(aa);
    raster.setContentVersion(version);
    if (bands) {
        raster.setBandExecutor(bands);
        raster.setProcessorCount(processors);
    }
    raster.attach(&surface, nullptr, aa);
    raster.reset();

    double superScale = pixelScale * aa;
    MATRIX m;
    MATRIX::setValues(m, superScale, 0, 0, superScale, static_cast<int32_t>(std::lround(-bounds.xmin * superScale)),
                      static_cast<int32_t>(std::lround(-bounds.ymin * superScale)));
    MovieHost host(version, std::move(bitmaps));
    int shapeVersion = code == 2 ? 1 : code == 22 ? 2 : code == 32 ? 3 : 4;
    ShapeParser parser(&host, swf.data(), s.position(), tagEnd, m);
    parser.rasterizer = &raster;
    parser.objectAAFactor = aa;
    parser.rgba = morph || shapeVersion >= 3;
    parser.lineStyleMode = morph ? (code == 84 ? 2 : 0) : (shapeVersion >= 4 ? 2 : 0);
    parser.windingRule = (code == 83 && (shapeFlags & 4)) != 0;
    REdgeAllocator allocator;
    ShapeDrawing drawing;
    // Strokes become non-zero edges of their line colour in the same list;
    // line colours order above the fills, so they paint on top.
    CurveEdgeBuilder strokeEdges(&allocator, version, &drawing.edges);
    LineStroker stroker(&strokeEdges, aa, 0, 0x300);
    ShapeEdgeOptions options;
    options.allocator = &allocator;
    options.contentVersion = version;
    options.strokes = &stroker;
    bool ok = morph ? buildMorphEdges(parser, drawing, options) : buildShapeEdges(parser, drawing, options, true, false);
    if (!ok || parser.reader.error()) {
        drawing.release(allocator);
        error = "bad or truncated shape data";
        return false;
    }
    uint8_t bg[3] = {static_cast<uint8_t>(background & 255), static_cast<uint8_t>((background >> 8) & 255),
                     static_cast<uint8_t>((background >> 16) & 255)};
    raster.addBackground(bg, 2, nullptr, 0);
    for (RColor* c = drawing.colours; c; c = c->shapeNext) c->buildCache();
    raster.addShape(drawing.edges, drawing.colours, nullptr);
    raster.paintToSurface();
    drawing.release(allocator);
    return true;
}

} // namespace swfrender
