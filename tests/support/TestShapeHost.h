#pragma once
// A stand-in for the movie and player that a shape parser asks about: SWF
// versions, float matrices, and a small dictionary of bitmap characters.
#include <cstdint>
#include <map>

#include "player/movie/ShapeParser.h"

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

} // namespace qeltest
