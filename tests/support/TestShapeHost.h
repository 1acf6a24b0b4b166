#pragma once
// A stand-in for the movie and player that a shape parser asks about: SWF
// versions, float matrices, and a small dictionary of bitmap characters.
#include <cstdint>
#include <map>
#include <vector>

#include "player/movie/ShapeParser.h"
#include "render/raster/RRasterizer.h"

namespace qeltest {

class TestBitmap : public coreplayer::RFillBitmap {
public:
    explicit TestBitmap(bool alpha = false, bool pixels = true) : alpha_(alpha), pixels_(pixels) {}
    bool hasAlpha() const override { return alpha_; }
    bool canSupplyPixels() const override { return pixels_; }
    void prepareForDrawing() override { ++prepared; }
    int prepared = 0;

private:
    bool alpha_, pixels_;
};

class TestShapeHost : public coreplayer::ShapeParserHost {
public:
    explicit TestShapeHost(int version = 10) : version(version), contentVersion(version) {}
    int swfVersion() const override { return version; }
    int contentSwfVersion() const override { return contentVersion; }
    bool useFloatMatrices() const override { return floatMatrices; }
    coreplayer::RFillBitmap* findBitmap(uint16_t id) override {
        auto it = bitmaps.find(id);
        return it == bitmaps.end() ? nullptr : it->second;
    }
    bool aborted() const override { return isAborted; }
    void markContentInvalid() override { ++contentInvalid; }

    int version;
    int contentVersion;
    bool floatMatrices = false;
    bool isAborted = false;
    int contentInvalid = 0;
    std::map<uint16_t, coreplayer::RFillBitmap*> bitmaps;
};

inline coreplayer::MATRIX fixedMatrix(int32_t a, int32_t d, int32_t tx = 0, int32_t ty = 0) {
    coreplayer::MATRIX m;
    coreplayer::MATRIX::setIdentity(m, false);
    m.a = a;
    m.d = d;
    m.tx = tx;
    m.ty = ty;
    return m;
}

// A parser over shape data of one DefineShape version (1-4), configured as
// the drawing code configures it, with its host and a factor-4 rasteriser.
struct ParsedShape {
    ParsedShape(const std::vector<uint8_t>& bytes, int shapeVersion,
                const coreplayer::MATRIX& m = fixedMatrix(0x10000, 0x10000), int swfVersion = 10)
        : data(bytes), host(swfVersion), rasterizer(4),
          parser(&host, data.data(), 0, static_cast<int32_t>(data.size()), m) {
        parser.rasterizer = &rasterizer;
        parser.rgba = shapeVersion >= 3;
        parser.lineStyleMode = shapeVersion >= 4 ? 2 : 0;
    }
    std::vector<uint8_t> data;
    TestShapeHost host;
    coreplayer::RRasterizer rasterizer;
    coreplayer::ShapeParser parser;
};

} // namespace qeltest
