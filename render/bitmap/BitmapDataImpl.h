#pragma once
// The native object behind a script BitmapData: a writable 32-bit surface
// (format 1 opaque, 2 transparent with premultiplied colour) shown to the
// rasteriser through its SBitmapCore base, or, until first written, a share
// of a library image. Users (display nodes, fills) hear of changed
// rectangles unless the object is locked. Colours at this level are the
// stored words; the script binding converts straight colours on the way in.
#include "render/bitmap/BitmapCache.h"
#include "render/bitmap/BitmapFilter.h"
#include "render/bitmap/BitmapSizeLimit.h"
#include "render/bitmap/SBitmapCore.h"
#include "render/raster/ColorTransform.h"
#include "render/raster/Geometry.h"
#include "render/raster/RColor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

struct DisplacementMapPixels;

// The bytes of the pixels of all BitmapData surfaces alive, and their bound:
// a surface that would pass it is not made (the object is invalid, 2015 to
// script) once a collection has not brought the total back under it.
uint64_t bitmapSurfaceBytes();
uint64_t bitmapSurfaceLimit();
void setBitmapSurfaceLimit(uint64_t bytes);

enum BitmapDataFormat : int32_t { kBitmapDataNone = 0, kBitmapDataOpaque = 1, kBitmapDataTransparent = 2 };

// Something that shows a BitmapData and must redraw when its pixels change.
class BitmapDataUser {
public:
    virtual ~BitmapDataUser() = default;
    virtual void bitmapDataChanged(const SRECT& rect) = 0;
};

class BitmapDataImpl : public SBitmapCore {
public:
    // Empty: no surface, size 0 x 0 (what a Bitmap without data shows).
    BitmapDataImpl();
    // A surface of the size filled with `fill` (a stored word). A size
    // that is not positive or whose memory cannot be had gives an object
    // without surface; the caller applies the content's size rule first.
    BitmapDataImpl(int32_t width, int32_t height, bool transparent, uint32_t storedFill);
    // Shares a library image until first written.
    explicit BitmapDataImpl(SBitmapCore* image);
    // Shares an image it keeps alive (a loaded image) until first written.
    explicit BitmapDataImpl(std::shared_ptr<SBitmapCore> image);
    ~BitmapDataImpl() override;

    // A copy (shares the image when this one still does); null when this
    // one is invalid or the memory cannot be had.
    BitmapDataImpl* clone();

    void addRef(BitmapDataUser* user = nullptr);
    // At 0 the object is deleted; returns the new count.
    int32_t release(BitmapDataUser* user = nullptr);

    bool isValid();
    int32_t surfaceWidth() const;
    int32_t surfaceHeight() const;
    // 1 opaque, 2 transparent, 0 without surface.
    int32_t surfaceFormat() const { return surfaceFormat_; }
    bool sharesImage() const { return image_ != nullptr; }
    // The shared image, none once the object has its own surface.
    SBitmapCore* sharedImage() const { return imageHandle_ ? imageHandle_->bitmap() : nullptr; }
    bool imageHasAlpha() const;
    SurfacePixels surface() const { return surface_; }
    uint32_t* row(int32_t y) const { return surface_.row(y); }
    SRECT bounds() const { return SRECT{0, surfaceWidth(), 0, surfaceHeight()}; }
    uint64_t byteSize() const { return uint64_t(surface_.rowBytes) * uint64_t(surface_.height < 0 ? 0 : surface_.height); }

    // The bitmap cache that counts the surface: the cache of the player
    // whose script made the object (null: the cache of no player). A
    // surface already made moves over with its category.
    void setCache(BitmapCache* cache);
    BitmapCache& cache() const;

    // Gives the object its own surface when it still shares an image.
    void convertToSurface();
    void dispose();

    // Where the pixels came from, for the read-rights check of drawing them:
    // the URL of the loaded image they were decoded from (empty: made by
    // the code that holds them). Copies keep it.
    const std::string& originUrl() const { return originUrl_; }
    // The loader's data permission for that URL: 1 granted, 3 undecided
    // (no policy file was asked for), 4 refused by the policy files.
    int32_t originPermission() const { return originPermission_; }
    void setOrigin(const std::string& url, int32_t permission) {
        originUrl_ = url;
        originPermission_ = permission;
    }

    bool locked() const { return locked_; }
    void setLocked(bool v) { locked_ = v; }
    bool hasUsers() const { return !users_.empty(); }
    // Tells the users of the rectangle unless locked.
    void markChanged(const SRECT& rect, bool refreshGpu);
    // Sets the alpha of every stored word of the rectangle (clipped to the
    // surface) to 0xFF: what an opaque surface must hold.
    void forceOpaque(const SRECT& rect);
    // Kept copies only of a surface's pixels. While locked the version
    // stays (changes are marked at the unlock): what references the data
    // keeps showing it as it was.
    RPixelsIdentity pixelsIdentity() const {
        if (image_ || !surface_.pixels)
            return {};
        return {key_.value(), changes_ + 1};
    }

    // Tells the half-size levels kept for these pixels which rectangle the
    // changes since the last call wrote (see HalfSizeLevels.h), so a
    // reduced draw makes only that part again. Called before the pixels are
    // filed for drawing; untold changes make the levels whole again.
    void tellHalfSizeChanges();

    // Stored words; out-of-range reads give 0 and writes do nothing.
    uint32_t getPixel32(int32_t x, int32_t y) const; // unpremultiplied on format 2
    void setPixel32(int32_t x, int32_t y, uint32_t argb);
    void setPixel(int32_t x, int32_t y, uint32_t rgb);
    void fillRect(const SRECT& rect, uint32_t stored);
    void scroll(int32_t dx, int32_t dy);

    // ---- Pixel operations (destination is `this` unless named) ----------
    // Clips both rectangles to their surfaces keeping them the same size;
    // false when nothing is left.
    static bool clipCopyRects(int32_t sourceWidth, int32_t sourceHeight, int32_t destWidth, int32_t destHeight,
                              SRECT& sourceRect, SRECT& destRect);
    // The destination rectangle of a two-bitmap operation.
    static SRECT destRectFor(const SRECT& sourceRect, int32_t px, int32_t py);

    // Copies source's rect to (px, py); alpha, when given and transparent,
    // scales the source's alpha by its own at alphaPoint; mergeAlpha blends
    // over the destination instead of replacing it. The changed rectangle.
    SRECT copyPixels(BitmapDataImpl& source, SRECT sourceRect, int32_t px, int32_t py, BitmapDataImpl* alpha,
                     int32_t ax, int32_t ay, bool mergeAlpha);
    SRECT copyChannel(BitmapDataImpl& source, SRECT sourceRect, int32_t px, int32_t py, uint32_t sourceChannel,
                      uint32_t destChannel);
    SRECT merge(BitmapDataImpl& source, SRECT sourceRect, int32_t px, int32_t py, uint32_t redMul, uint32_t greenMul,
                uint32_t blueMul, uint32_t alphaMul);
    // Each table is none or 256 words.
    SRECT paletteMap(BitmapDataImpl& source, SRECT sourceRect, int32_t px, int32_t py, const uint32_t* red,
                     const uint32_t* green, const uint32_t* blue, const uint32_t* alpha);
    // Operation codes 0 "<", 1 ">", 2 "==", 3 "!=", 4 "<=", 5 ">="; color
    // arrives stored (premultiplied). The number of pixels set to color.
    uint32_t threshold(BitmapDataImpl& source, SRECT sourceRect, int32_t px, int32_t py, uint32_t threshold,
                       uint32_t color, uint32_t mask, int32_t operation, bool copySource);
    // Null when the sizes differ or no pixel does; else a new transparent
    // object (count 1) of the differences.
    static BitmapDataImpl* compare(BitmapDataImpl& a, BitmapDataImpl& b);
    // The bounds of the pixels whose (word & mask) == color is findColor;
    // {0, 0, 0, 0} when none.
    SRECT getColorBoundsRect(uint32_t mask, uint32_t color, bool findColor) const;
    void colorTransform(SRECT rect, const ColorTransform& ct);
    // Counts of red, green, blue, alpha values (unpremultiplied) in rect.
    void histogram(SRECT rect, std::vector<double> counts[4]) const;

    // Paints source (premultiplied pixels) over this bitmap within clip:
    // m maps source pixels to target pixels (a, b, c, d, tx, ty); each
    // target pixel centre is mapped back and sampled nearest or bilinear,
    // the colour transform applied to the straight colour. The identity with
    // no transform over a clip of the source's size copies the pixels.
    void drawBitmap(const SurfacePixels& source, const double m[6], const ColorTransform& ct, const SRECT& clip,
                    bool smooth);
    // The "alpha" and "erase" blends of a draw: the coverage (alpha) the
    // draw left in layer, a transparent bitmap of this size, keeps (alpha)
    // or clears (erase) this bitmap's premultiplied pixels within clip.
    void keepByCoverage(const BitmapDataImpl& layer, const SRECT& clip, bool erase);

    void noise(int32_t seed, uint32_t low, uint32_t high, uint32_t channels, bool grayScale);
    bool perlinNoise(double baseX, double baseY, int32_t octaves, int32_t seed, bool stitch, bool fractal,
                     uint32_t channels, bool grayScale, const double* offsetsX, const double* offsetsY);
    // Returns the seed that continues the visiting order.
    int32_t pixelDissolve(BitmapDataImpl& source, SRECT sourceRect, int32_t px, int32_t py, int32_t seed,
                          int32_t numPixels, uint32_t color);

    // ---- Filters ------------------------------------------------------------
    enum class FilterResult { kOk, kSizeRefused, kFailed };
    // The rectangle a filter writes when it runs over sourceRect of a bitmap
    // with these bounds, in the source's coordinates.
    static SRECT filterOutputRect(const BitmapFilter& filter, const SRECT& sourceBounds, const SRECT& sourceRect);
    // Runs the filter over source's rect and writes its output here, the
    // source rect's corner landing at (px, py) and the filter's margins
    // around it. kSizeRefused when the output is larger than a bitmap of the
    // content's version may be; kFailed when the filter cannot run. changed
    // receives the written rectangle, clipped to this bitmap.
    FilterResult applyFilter(BitmapDataImpl& source, SRECT sourceRect, int32_t px, int32_t py, BitmapFilter& filter,
                             const FilterEnv& env, SRECT& changed);
    // A transparent copy of the pixels, as a displacement filter reads its map.
    std::shared_ptr<const DisplacementMapPixels> mapPixels() const;

    // True when something was written; changed grows to every written pixel.
    bool floodFill(int32_t x, int32_t y, uint32_t color, SRECT& changed);
    bool hitTestPoint(uint32_t threshold, int32_t x0, int32_t y0, int32_t px, int32_t py) const;
    bool hitTestRect(uint32_t threshold, int32_t x0, int32_t y0, const SRECT& rect) const;
    bool hitTestBitmap(uint32_t threshold, int32_t x0, int32_t y0, BitmapDataImpl& other, uint32_t otherThreshold,
                       int32_t x1, int32_t y1);

private:
    // category: how the surface came to be, for the bitmap cache's totals.
    bool makeSurface(int32_t width, int32_t height, bool transparent,
                     int32_t category = BitmapCacheItem::kBitmapDataSurface);
    void freeSurface();
    void letGoOfImage();
    uint32_t stored(int32_t x, int32_t y) const { return row(y)[x]; }

    SurfacePixels surface_;
    int32_t surfaceFormat_ = kBitmapDataNone;
    // The surface's bytes in the bitmap cache's totals.
    std::unique_ptr<CountedCacheItem> counted_;
    // Holds the player's cache while it lives: an item of no bytes, never
    // listed, which the cache lets go of when it goes first (the cache of
    // no player then counts later surfaces).
    std::unique_ptr<CountedCacheItem> home_;
    SBitmapCore* image_ = nullptr;
    SBitmapCoreHandle* imageHandle_ = nullptr;
    std::shared_ptr<SBitmapCore> imageOwner_;
    bool locked_ = false;
    uint64_t changes_ = 0; // marked changes
    // What the changes since the last tellHalfSizeChanges wrote (clipped to
    // the surface; empty while x0 >= x1), and the count it told.
    int32_t writtenX0_ = 0, writtenY0_ = 0, writtenX1_ = 0, writtenY1_ = 0;
    uint64_t toldChanges_ = 0;
    RPixelsKey key_;
    std::string originUrl_;
    int32_t originPermission_ = 1;
    int32_t refCount_ = 1;
    std::vector<BitmapDataUser*> users_;
};

// A stored word of a surface format from a straight colour: opaque forces
// alpha 0xFF, transparent premultiplies by the colour's own alpha.
inline uint32_t storedColour(int32_t format, uint32_t argb) {
    return format == kBitmapDataTransparent ? premultiplyARGB(argb | 0xff000000u, argb >> 24) : argb | 0xff000000u;
}

} // namespace coreplayer
