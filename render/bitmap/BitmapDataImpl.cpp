/*
 * Holds a bitmap backed either by a pinned image that it shares or by a surface of its own, and
 * convertToSurface goes from the first to the second. The pixel methods work on the surface alone
 * and do nothing without one. Transparent surfaces hold premultiplied words, opaque ones alpha
 * 0xff. Surface bytes count against a process-wide limit and as an item in a bitmap cache, and
 * freeSurface gives up both. Single-pixel writes report through markChanged, while fillRect,
 * scroll and copyPixels leave that to their caller.
 */
#include "render/bitmap/BitmapDataImpl.h"

#include "render/raster/HalfSizeLevels.h"
#include "render/bitmap/MemoryLimit.h"

#include "gc/GCHeap.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace coreplayer {

namespace {

// The pixels of every BitmapData surface alive in the process, and the most
// they may take: "QEL_BITMAP_MEMORY_LIMIT" in megabytes, 1024 by default.
std::atomic<uint64_t> gSurfaceBytes{0};

// The environment is read once, at the first call; after that only setBitmapSurfaceLimit changes
// the value.
std::atomic<uint64_t>& surfaceLimit() {
    static std::atomic<uint64_t> limit{memoryLimitFromEnvironment("QEL_BITMAP_MEMORY_LIMIT", 1024)};
    return limit;
}

// Counts the bytes before they are allocated. Whoever gets true owes them back, through
// freeSurface or, when the allocation fails, directly.
bool reserveSurfaceBytes(uint64_t bytes) {
    uint64_t limit = surfaceLimit().load(std::memory_order_relaxed);
    uint64_t now = gSurfaceBytes.load(std::memory_order_relaxed);
    if (now + bytes > limit) {
        // Bitmaps nothing holds any more give theirs back when collected.
        if (QzGC::GCHeap* heap = QzGC::GCHeap::getHeap())
            heap->requestFreeMemory(SIZE_MAX);
        // Read again because collected bitmaps subtract their bytes in freeSurface. With a limit
        // of 100, 90 in use and 20 wanted, the request passes only if the collection brings the
        // use down to 80 or less.
        now = gSurfaceBytes.load(std::memory_order_relaxed);
        if (now + bytes > limit)
            return false;
    }
    gSurfaceBytes.fetch_add(bytes, std::memory_order_relaxed);
    return true;
}

} // namespace

uint64_t bitmapSurfaceBytes() { return gSurfaceBytes.load(std::memory_order_relaxed); }

uint64_t bitmapSurfaceLimit() { return surfaceLimit().load(std::memory_order_relaxed); }

// Lowering the limit frees nothing; it is felt at the next reservation.
void setBitmapSurfaceLimit(uint64_t bytes) { surfaceLimit().store(bytes, std::memory_order_relaxed); }

BitmapDataImpl::BitmapDataImpl() { refCount_ = 0; }

// A bad size or a refused allocation leaves an object without pixels, so callers have to ask
// isValid. The fill is a stored word, already premultiplied for a transparent surface.
BitmapDataImpl::BitmapDataImpl(int32_t width, int32_t height, bool transparent, uint32_t storedFill) {
    if (width <= 0 || height <= 0 || !makeSurface(width, height, transparent))
        return;
    fillRect(bounds(), storedFill);
}

// The image is reached through its handle, whose bitmap() is tested for null at later uses, and it
// stays pinned until letGoOfImage.
BitmapDataImpl::BitmapDataImpl(SBitmapCore* image) {
    if (!image)
        return;
    imageHandle_ = image->acquireHandle();
    image_ = image;
    image->pin();
}

// The owner is kept only when the image was taken on, and it holds the image alive as long as this
// object uses it.
BitmapDataImpl::BitmapDataImpl(std::shared_ptr<SBitmapCore> image) : BitmapDataImpl(image.get()) {
    if (imageHandle_)
        imageOwner_ = std::move(image);
}

BitmapDataImpl::~BitmapDataImpl() {
    letGoOfImage();
    attachSurface(SurfacePixels{}, false);
    freeSurface();
}

// Replaces any earlier surface, which is gone even when this fails. The new words are
// uninitialised, so the caller has to write all of them. The size check allows 2^29 pixels, which
// is 2 GB: 16384 x 32768 just passes.
bool BitmapDataImpl::makeSurface(int32_t width, int32_t height, bool transparent, int32_t category) {
    freeSurface();
    if (width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 31) / 4)
        return false;
    uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    if (!reserveSurfaceBytes(bytes))
        return false;
    uint32_t* pixels = new (std::nothrow) uint32_t[size_t(width) * size_t(height)];
    if (!pixels) {
        gSurfaceBytes.fetch_sub(bytes, std::memory_order_relaxed);
        return false;
    }
    surface_ = SurfacePixels{pixels, width, height, width * 4};
    writtenX0_ = writtenY0_ = 0, writtenX1_ = width, writtenY1_ = height; // all new
    surfaceFormat_ = transparent ? kBitmapDataTransparent : kBitmapDataOpaque;
    // The item carries the category and byte size, so the cache counts these pixels along with its
    // images.
    counted_ = std::make_unique<CountedCacheItem>(&cache(), category, bytes);
    counted_->registerItem();
    attachSurface(surface_, transparent);
    return true;
}

// home_ exists only to remember a cache other than the shared one; without it, or when its cache
// is null, the shared one serves.
BitmapCache& BitmapDataImpl::cache() const {
    BitmapCache* home = home_ ? home_->cache() : nullptr;
    return home ? *home : BitmapCache::shared();
}

// Null means the shared cache. An item is tied to its cache when made, so moving means building a
// new one with the same category and size.
void BitmapDataImpl::setCache(BitmapCache* cache) {
    if (&this->cache() == (cache ? cache : &BitmapCache::shared()))
        return;
    home_ = cache ? std::make_unique<CountedCacheItem>(cache, 0, 0) : nullptr;
    if (!counted_)
        return;
    // Built while the old item still exists, since both figures are read from it.
    auto moved = std::make_unique<CountedCacheItem>(&this->cache(), counted_->category(), counted_->byteSize());
    const bool listed = counted_->inList();
    counted_ = std::move(moved);
    if (listed)
        counted_->registerItem();
}

void BitmapDataImpl::freeSurface() {
    // The size comes from surface_, so the bytes are given back before it is cleared. A second
    // call finds no pixels and subtracts nothing.
    if (surface_.pixels)
        gSurfaceBytes.fetch_sub(uint64_t(surface_.width) * uint64_t(surface_.height) * 4, std::memory_order_relaxed);
    delete[] surface_.pixels;
    counted_.reset();
    surface_ = SurfacePixels{};
    surfaceFormat_ = kBitmapDataNone;
}

// The pin is undone only if the image still exists, then the handle is released. The owner goes
// last, because dropping it may destroy the image.
void BitmapDataImpl::letGoOfImage() {
    if (!imageHandle_)
        return;
    if (SBitmapCore* image = imageHandle_->bitmap())
        image->unpin();
    // A holder's share: the image itself stays with its owner.
    SBitmapCoreHandle::release(imageHandle_, false);
    imageHandle_ = nullptr;
    image_ = nullptr;
    imageOwner_.reset();
}

// An image still in place is shared, not copied; a surface is copied word for word. The result has
// no references yet, so the caller has to take one. Null means there was nothing valid to copy or
// no room for it.
BitmapDataImpl* BitmapDataImpl::clone() {
    if (!isValid())
        return nullptr;
    if (image_ && imageHandle_->bitmap()) {
        auto* shared = imageOwner_ ? new BitmapDataImpl(imageOwner_) : new BitmapDataImpl(imageHandle_->bitmap());
        shared->setCache(home_ ? home_->cache() : nullptr);
        shared->setOrigin(originUrl_, originPermission_);
        return shared;
    }
    auto* copy = new BitmapDataImpl(surface_.width, surface_.height, surfaceFormat_ == kBitmapDataTransparent, 0);
    if (!copy->isValid()) {
        delete copy;
        return nullptr;
    }
    for (int32_t y = 0; y < surface_.height; y++)
        std::memcpy(copy->row(y), row(y), size_t(surface_.width) * 4);
    copy->setCache(home_ ? home_->cache() : nullptr);
    // The constructor registered the copy as an ordinary surface; it is listed anew as a clone
    // with the same byte size.
    copy->counted_ = std::make_unique<CountedCacheItem>(&copy->cache(), BitmapCacheItem::kClonedSurface,
                                                        copy->counted_->byteSize());
    copy->counted_->registerItem();
    copy->setOrigin(originUrl_, originPermission_);
    return copy;
}

// Each call counts, but a user is listed once however often it adds itself, so it hears of a
// change once.
void BitmapDataImpl::addRef(BitmapDataUser* user) {
    ++refCount_;
    if (user && std::find(users_.begin(), users_.end(), user) == users_.end())
        users_.push_back(user);
}

// One call takes the user off the list even if it holds several references.
int32_t BitmapDataImpl::release(BitmapDataUser* user) {
    if (user)
        users_.erase(std::remove(users_.begin(), users_.end(), user), users_.end());
    // Kept in a local because the members are gone after the delete.
    int32_t count = --refCount_;
    if (count <= 0)
        delete this;
    return count;
}

// An image can go away while its handle is still held, so a bitmap that was valid may stop being
// so.
bool BitmapDataImpl::isValid() {
    if (surface_.pixels)
        return surface_.width > 0 && surface_.height > 0;
    if (image_) {
        SBitmapCore* image = imageHandle_->bitmap();
        return image && image->width() > 0 && image->height() > 0;
    }
    return false;
}

int32_t BitmapDataImpl::surfaceWidth() const {
    if (surface_.pixels)
        return surface_.width;
    SBitmapCore* image = imageHandle_ ? imageHandle_->bitmap() : nullptr;
    return image ? image->width() : 0;
}

int32_t BitmapDataImpl::surfaceHeight() const {
    if (surface_.pixels)
        return surface_.height;
    SBitmapCore* image = imageHandle_ ? imageHandle_->bitmap() : nullptr;
    return image ? image->height() : 0;
}

// Speaks for the backing image only: false once the bitmap has become a surface, whatever that
// surface's format.
bool BitmapDataImpl::imageHasAlpha() const {
    SBitmapCore* image = imageHandle_ ? imageHandle_->bitmap() : nullptr;
    return image && image->hasAlpha();
}

// Gives the bitmap pixels of its own that can be written. Without an image it does nothing, so it
// may be called ahead of any write. If the image is gone or the surface cannot be made, the bitmap
// ends up invalid.
void BitmapDataImpl::convertToSurface() {
    if (!imageHandle_)
        return;
    SBitmapCore* image = imageHandle_->bitmap();
    if (image && image->width() > 0 && image->height() > 0) {
        bool alpha = image->hasAlpha();
        int32_t w = image->width(), h = image->height();
        image->lockBits(0);
        if (makeSurface(w, h, alpha, BitmapCacheItem::kConvertedSurface)) {
            // The identity draw of the image: every pixel fetched as it is.
            BitmapChannels c;
            for (int32_t y = 0; y < h; y++) {
                uint32_t* out = row(y);
                for (int32_t x = 0; x < w; x++) {
                    uint32_t v = image->fetch(x, y, c);
                    out[x] = alpha ? v : v | 0xff000000u;
                }
            }
        }
        // Pairs with lockBits whether or not the surface could be made.
        image->unlockBits();
    }
    // Only now, because the fetches above read from the image.
    letGoOfImage();
    markChanged(bounds(), true);
}

// Drops image and pixels while the object and its references live on; isValid is false from here.
// The surface is detached before it is freed, as in the destructor.
void BitmapDataImpl::dispose() {
    letGoOfImage();
    attachSurface(SurfacePixels{}, false);
    freeSurface();
}

// Does two jobs: it grows the rectangle written since the last tellHalfSizeChanges, and it raises
// the change count and tells the users. An empty rectangle adds nothing to the first but still
// counts as a change.
void BitmapDataImpl::markChanged(const SRECT& rect, bool refreshGpu) {
    // Written while locked too: the rectangle an unlock names is only what
    // content says it changed.
    if (!SRECT::isEmpty(rect)) {
        const int32_t x0 = std::max(rect.xmin, 0), y0 = std::max(rect.ymin, 0);
        const int32_t x1 = std::min(rect.xmax, surface_.width), y1 = std::min(rect.ymax, surface_.height);
        if (x0 < x1 && y0 < y1) {
            // No width means nothing is gathered yet, so the rectangle starts afresh; joining
            // would pull in the corner (0, 0).
            if (writtenX0_ >= writtenX1_)
                writtenX0_ = x0, writtenY0_ = y0, writtenX1_ = x1, writtenY1_ = y1;
            else
                writtenX0_ = std::min(writtenX0_, x0), writtenY0_ = std::min(writtenY0_, y0),
                writtenX1_ = std::max(writtenX1_, x1), writtenY1_ = std::max(writtenY1_, y1);
        }
    }
    if (locked_) {
        // Users hear of it at the unlock; but pictures made of the old
        // pixels (GPU textures, half-size levels) are out of date now, so a
        // bitmap drawn again while locked shows its pixels as they are, as
        // the rasteriser's direct reads do.
        if (refreshGpu)
            ++changes_;
        return;
    }
    ++changes_;
    // A user may drop itself while it hears of the change.
    std::vector<BitmapDataUser*> users = users_;
    for (BitmapDataUser* u : users)
        u->bitmapDataChanged(rect);
}

// Reports all changes since the last call as one step with one rectangle. With toldChanges_ 3 and
// changes_ 5, versions 4 to 6 are named.
void BitmapDataImpl::tellHalfSizeChanges() {
    if (toldChanges_ == changes_)
        return;
    // Versions are the change count plus one (pixelsIdentity).
    noteHalfSizeChange(key_.value(), toldChanges_ + 1, changes_ + 1, writtenX0_, writtenY0_, writtenX1_, writtenY1_);
    toldChanges_ = changes_;
    // Emptied, so that the next write starts a new rectangle.
    writtenX0_ = writtenY0_ = writtenX1_ = writtenY1_ = 0;
}

// Outside the surface the answer is 0. Premultiplied words lose colour precision at low alpha, so
// a colour read back may differ slightly from the one set.
uint32_t BitmapDataImpl::getPixel32(int32_t x, int32_t y) const {
    if (!surface_.pixels || x < 0 || y < 0 || x >= surface_.width || y >= surface_.height)
        return 0;
    uint32_t v = stored(x, y);
    return surfaceFormat_ == kBitmapDataTransparent ? unpremultiplyARGB(v) : v;
}

void BitmapDataImpl::setPixel32(int32_t x, int32_t y, uint32_t argb) {
    if (!surface_.pixels || x < 0 || y < 0 || x >= surface_.width || y >= surface_.height)
        return;
    row(y)[x] = storedColour(surfaceFormat_, argb);
    markChanged(SRECT{x, x + 1, y, y + 1}, true);
}

// Sets the colour and keeps the alpha. On a fully transparent pixel the colour is multiplied by 0
// and lost.
void BitmapDataImpl::setPixel(int32_t x, int32_t y, uint32_t rgb) {
    if (!surface_.pixels || x < 0 || y < 0 || x >= surface_.width || y >= surface_.height)
        return;
    uint32_t& p = row(y)[x];
    p = surfaceFormat_ == kBitmapDataTransparent ? premultiplyARGB(rgb | 0xff000000u, p >> 24) : rgb | 0xff000000u;
    markChanged(SRECT{x, x + 1, y, y + 1}, true);
}

// Writes the word as given, with no conversion and no report.
void BitmapDataImpl::fillRect(const SRECT& rect, uint32_t word) {
    if (!surface_.pixels)
        return;
    int32_t x0 = std::max(rect.xmin, 0), x1 = std::min(rect.xmax, surface_.width);
    int32_t y0 = std::max(rect.ymin, 0), y1 = std::min(rect.ymax, surface_.height);
    // The inner max turns a reversed range into an empty one: columns 12 to 8 become 12 to 12.
    for (int32_t y = y0; y < y1; y++)
        std::fill(row(y) + x0, row(y) + std::max(x0, x1), word);
}

void BitmapDataImpl::scroll(int32_t dx, int32_t dy) {
    int32_t w = surface_.width, h = surface_.height;
    // In 64 bits: the most negative offset has no 32-bit negation.
    if (!surface_.pixels || std::abs(int64_t(dx)) >= w || std::abs(int64_t(dy)) >= h || (dx == 0 && dy == 0))
        return;
    // Pixels move; the area they leave keeps what it held.
    int32_t cols = w - std::abs(dx);
    // With dx = -3 and a width of 10, seven columns move from column 3 to column 0.
    int32_t sx = dx < 0 ? -dx : 0, tx = dx > 0 ? dx : 0;
    auto moveRow = [&](int32_t y) {
        // Source and target are the same row when dy is 0, so the ranges may overlap and memcpy
        // would not do.
        std::memmove(row(y + dy) + tx, row(y) + sx, size_t(cols) * 4);
    };
    // Rows are taken from the far end so that none is overwritten before it has moved: with h = 10
    // and dy = 2, row 7 goes to row 9 first.
    if (dy > 0)
        for (int32_t y = h - 1 - dy; y >= 0; y--)
            moveRow(y);
    else
        for (int32_t y = -dy; y < h; y++)
            moveRow(y);
}

// Trims both rectangles by the same amounts so their pixels stay matched. The destination's far
// edges are ignored on input and set from the source length. On false the rectangles may be half
// changed and should not be used.
bool BitmapDataImpl::clipCopyRects(int32_t sw, int32_t sh, int32_t dw, int32_t dh, SRECT& s, SRECT& d) {
    auto clipAxis = [](int32_t& s0, int32_t& s1, int32_t& d0, int32_t& d1, int32_t slimit, int32_t dlimit) {
        // Source -3 to 10 within 8 and destination start 5 within 10: the cut is 3, the starts
        // become 0 and 8, and the length is min(10, 8, 2) = 2.
        int64_t cut = std::max<int64_t>({0, -int64_t(s0), -int64_t(d0)});
        int64_t a0 = s0 + cut, b0 = d0 + cut;
        int64_t len = std::min<int64_t>({int64_t(s1) - s0 - cut, slimit - a0, dlimit - b0});
        if (len <= 0)
            return false;
        s0 = int32_t(a0), s1 = int32_t(a0 + len), d0 = int32_t(b0), d1 = int32_t(b0 + len);
        return true;
    };
    return clipAxis(s.xmin, s.xmax, d.xmin, d.xmax, sw, dw) && clipAxis(s.ymin, s.ymax, d.ymin, d.ymax, sh, dh);
}

// Far edges are clamped to 32 bits. A reversed source gives an ordered result: 5 to 2 placed at 10
// gives 10 and 7, swapped to 7 and 10.
SRECT BitmapDataImpl::destRectFor(const SRECT& s, int32_t px, int32_t py) {
    int64_t w = int64_t(s.xmax) - s.xmin, h = int64_t(s.ymax) - s.ymin;
    auto clampi = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    SRECT d{px, clampi(px + w), py, clampi(py + h)};
    if (w < 1)
        std::swap(d.xmin, d.xmax);
    if (h < 1)
        std::swap(d.ymin, d.ymax);
    return d;
}

// Every channel of a premultiplied word times a mask alpha: 255 keeps the
// word, 0 clears it, others scale by a / 256, truncating.
static uint32_t scaleByMaskAlpha(uint32_t v, uint32_t a) {
    if (a == 255)
        return v;
    if (a == 0)
        return 0;
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8)
        r |= ((((v >> shift) & 0xff) * a) >> 8) << shift;
    return r;
}

// Premultiplied source-over as the surface copy rows do it: the destination's
// channels (alpha included) times 256 - alpha, shifted down, truncating.
static uint32_t blendOverTruncating(uint32_t s, uint32_t d) {
    uint32_t a = s >> 24;
    if (a == 0)
        return d;
    if (a == 255)
        return s;
    // For alpha 128 and a source channel of 128 over 255, k is 128 and the sum is 128 + 127 = 255.
    // The clamp matters only when a channel exceeds its own alpha.
    uint32_t k = 256 - a, r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t c = ((s >> shift) & 0xff) + ((((d >> shift) & 0xff) * k) >> 8);
        r |= std::min<uint32_t>(c, 255) << shift;
    }
    return r;
}

// Returns the rectangle written, clipped to both surfaces, or an empty one when nothing was
// copied. An alpha bitmap without a transparent surface is ignored, as if none had been given.
SRECT BitmapDataImpl::copyPixels(BitmapDataImpl& source, SRECT s, int32_t px, int32_t py, BitmapDataImpl* alpha,
                                 int32_t ax, int32_t ay, bool mergeAlpha) {
    SRECT none{0, 0, 0, 0};
    if (!surface_.pixels || !source.surface_.pixels)
        return none;
    if (alpha && (alpha->surfaceFormat_ != kBitmapDataTransparent || !alpha->surface_.pixels))
        alpha = nullptr;
    // Clipping moves s, but the alpha bitmap is aligned to the corner as asked. If s starts at -2
    // and is clipped to 0, the first column reads the mask at ax + 2.
    int32_t originX = s.xmin, originY = s.ymin;
    SRECT d = destRectFor(s, px, py);
    if (!clipCopyRects(source.surface_.width, source.surface_.height, surface_.width, surface_.height, s, d))
        return none;
    int32_t w = s.xmax - s.xmin, h = s.ymax - s.ymin;
    // The source rectangle is read whole first, so a copy onto itself reads
    // pixels as they were.
    std::vector<uint32_t> from(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; y++)
        std::memcpy(&from[size_t(y) * w], source.row(s.ymin + y) + s.xmin, size_t(w) * 4);
    // Row conversion by formats: an opaque source is copied with alpha 0xff;
    // a premultiplied source (or any source seen through the alpha bitmap) is
    // copied as it is onto a transparent destination unless mergeAlpha asks
    // for source-over, and always composited over an opaque one, which has
    // no alpha to take the source's.
    bool opaque = surfaceFormat_ == kBitmapDataOpaque;
    bool sourceArgb = source.surfaceFormat_ == kBitmapDataTransparent || alpha;
    bool blend = sourceArgb && (opaque || mergeAlpha);
    for (int32_t y = 0; y < h; y++) {
        uint32_t* out = row(d.ymin + y) + d.xmin;
        for (int32_t x = 0; x < w; x++) {
            uint32_t v = from[size_t(y) * w + x];
            if (source.surfaceFormat_ == kBitmapDataOpaque)
                v |= 0xff000000u;
            if (alpha) {
                // The alpha bitmap's point lines up with the source rectangle's corner.
                int64_t qx = int64_t(ax) + s.xmin + x - originX, qy = int64_t(ay) + s.ymin + y - originY;
                // Outside the alpha bitmap the mask is 0, so the source pixel turns fully
                // transparent there.
                uint32_t a = (qx >= 0 && qy >= 0 && qx < alpha->surface_.width && qy < alpha->surface_.height)
                                 ? alpha->stored(int32_t(qx), int32_t(qy)) >> 24
                                 : 0;
                v = scaleByMaskAlpha(v, a);
            }
            if (blend)
                v = blendOverTruncating(v, out[x]);
            out[x] = opaque ? v | 0xff000000u : v;
        }
    }
    return d;
}

// Null means three things: missing pixels or unequal sizes, no difference at all, or no memory for
// the result. Otherwise the caller gets a transparent bitmap with no references, in which equal
// pixels stay 0.
BitmapDataImpl* BitmapDataImpl::compare(BitmapDataImpl& a, BitmapDataImpl& b) {
    if (!a.surface_.pixels || !b.surface_.pixels || a.surface_.width != b.surface_.width ||
        a.surface_.height != b.surface_.height)
        return nullptr;
    BitmapDataImpl* result = nullptr;
    for (int32_t y = 0; y < a.surface_.height; y++)
        for (int32_t x = 0; x < a.surface_.width; x++) {
            uint32_t p = a.stored(x, y), q = b.stored(x, y);
            if (a.surfaceFormat_ == kBitmapDataOpaque)
                p |= 0xff000000u;
            if (b.surfaceFormat_ == kBitmapDataOpaque)
                q |= 0xff000000u;
            if (p == q)
                continue;
            // Made at the first difference, so equal bitmaps cost no allocation.
            if (!result) {
                result = new BitmapDataImpl(a.surface_.width, a.surface_.height, true, 0);
                if (!result->isValid()) {
                    delete result;
                    return nullptr;
                }
            }
            if (a.surfaceFormat_ == kBitmapDataTransparent)
                p = unpremultiplyARGB(p);
            if (b.surfaceFormat_ == kBitmapDataTransparent)
                q = unpremultiplyARGB(q);
            uint32_t out;
            // Colour is compared before alpha. Each channel's difference wraps at 256, so 0x10
            // less 0x20 gives 0xf0, and the result is opaque.
            if ((p & 0xffffff) != (q & 0xffffff)) {
                out = 0xff000000u;
                for (int shift = 0; shift < 24; shift += 8)
                    out |= ((((p >> shift) & 0xff) - ((q >> shift) & 0xff)) & 0xff) << shift;
            } else {
                // Only alpha differs: 0x80 against 0x7f gives 0x01ffffff, which setPixel32 then
                // converts to the stored form.
                out = ((((p >> 24) - (q >> 24)) & 0xff) << 24) | 0xffffff;
            }
            result->setPixel32(x, y, out);
        }
    return result;
}

} // namespace coreplayer
