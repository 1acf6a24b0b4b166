#pragma once
// The bitmap characters of a movie (the lossless and JPEG bitmap tags)
// decoded for drawing, and their pixels as 32-bit premultiplied words.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "render/bitmap/BitmapCache.h"
#include "render/raster/RColor.h"

namespace coreplayer {

// body: the tag body after the character id; tables: the movie's
// JPEGTables body (DefineBits only). Null with a message when the tag is no
// bitmap tag, the data is damaged or the image is larger than maxPixelBytes.
// swfVersion: the content's version (the gamma of PNG data follows it).
// badData, when given, is set when the failure makes the content invalid
// (see JpegBitmap::decode); other failures leave it.
std::unique_ptr<RFillBitmap> decodeBitmapCharacter(int tagCode, const uint8_t* body, size_t length,
                                                   const uint8_t* tables, size_t tablesLength, std::string& error,
                                                   size_t maxPixelBytes = size_t(256) << 20, int swfVersion = 13,
                                                   bool* badData = nullptr);

// The bitmap's pixels as premultiplied 0xAARRGGBB words, rows top down
// (palette and 16-bit formats expanded). False when it has none.
bool bitmapWords(RFillBitmap& bitmap, std::vector<uint32_t>& out, int32_t& width, int32_t& height);

// A bitmap character whose decoded pixels are a purgeable cache item: decoded
// at the first lock, given back when the cache purges them (never while
// locked), decoded again from the tag at the next lock. The tag's bytes
// belong to the movie: whoever finds the character again names them anew
// (setSource) before locking, so a purged image is only ever rebuilt from
// live data.
class CachedBitmapCharacter : public RFillBitmap, public BitmapCacheItem {
public:
    struct Source {
        int tagCode = 0;
        const uint8_t* body = nullptr; // after the character id
        size_t length = 0;
        const uint8_t* tables = nullptr; // the movie's JPEGTables body (DefineBits)
        size_t tablesLength = 0;
        int swfVersion = 13; // the content's version
    };

    CachedBitmapCharacter(BitmapCache& cache, const Source& source);
    ~CachedBitmapCharacter() override;

    void setSource(const Source& source);
    // Known at once for a new character: JPEG data that can be decoded
    // scaled has its header read (size and alpha), so that a fill first
    // drawing it small decodes only its level (data damaged past the header
    // fails at the first decode); anything else is decoded now, and a tag
    // that cannot be decoded has failed at once.
    void prepare();
    // False once the tag's data proved undecodable. Data that makes the
    // content invalid is also reported to the cache (BitmapCache::reportBadData),
    // once.
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    // Decodes so far (the first and every rebuild after a purge).
    int32_t decodeCount() const { return decodes_; }
    bool holdsPixels() const;
    // The pixel size of the last decode (0 x 0 before any), known without
    // decoding again after a purge.
    int32_t pixelWidth() const { return width_; }
    int32_t pixelHeight() const { return height_; }

    bool hasAlpha() const override { return alpha_; }
    bool canSupplyPixels() const override { return !failed_; }
    // Null when the data cannot be decoded or the pixels do not fit in the
    // cache's limit even after purging everything older.
    const SamplerBitmap* lockPixels() override;
    void unlockPixels() override;
    // A purged image decodes again from the same tag: the same pixels.
    RPixelsIdentity pixelsIdentity() const override { return {key_.value(), 1}; }
    bool offersHalfSize() const override { return true; }
    // JPEG data of tags 21, 35 and 90 not decoded yet.
    bool scaledDecodeSize(int32_t& width, int32_t& height) override;
    bool decodeScaled(int factor, std::vector<uint32_t>& words, int32_t& width, int32_t& height) override;

    int32_t category() const override { return kDecodedImage; }
    uint64_t byteSize() const override;
    bool purgeable() override;
    void purge() override;
    void rebuild() override;

private:
    bool decodeLocked();

    mutable std::mutex mutex_;
    RPixelsKey key_;
    Source source_;
    std::unique_ptr<RFillBitmap> decoded_;
    uint64_t bytes_ = 0;
    int32_t locks_ = 0;
    int32_t decodes_ = 0;
    int32_t width_ = 0, height_ = 0;
    // The header's size for a scaled decode: 0 not read yet, 1 read, 2 none.
    int32_t scaledState_ = 0;
    int32_t scaledWidth_ = 0, scaledHeight_ = 0;
    std::atomic<bool> failed_{false};
    std::atomic<bool> alpha_{false};
    std::string error_;
};

} // namespace coreplayer
