#pragma once
// Bitmap filters: small parameter objects that say how far they enlarge a
// rectangle and write their result from a source pixel buffer into a
// destination one. Buffers are plain 32-bit ARGB words (premultiplied, or
// opaque), so the filters need nothing of the surface or bitmap stores above
// them. A display object's filters run one after another, each output being
// the next one's input.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "render/raster/Geometry.h"

namespace coreplayer {

class BackgroundThreadManager;

// A pixel buffer the filters read or write.
struct FilterSurface {
    enum Format : int32_t { kFormatNone = 0, kFormatOpaque = 1, kFormatPremultiplied = 2 };

    uint32_t* pixels = nullptr; // row 0
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;       // negative for rows stored bottom-up
    int32_t format = kFormatPremultiplied;

    bool addressable() const { return pixels != nullptr && width > 0 && height > 0; }
    bool is32Bit() const { return format == kFormatOpaque || format == kFormatPremultiplied; }
    uint32_t* row(int32_t y) const
    {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + static_cast<intptr_t>(y) * rowBytes);
    }
    uint32_t& at(int32_t x, int32_t y) const { return row(y)[x]; }
    SRECT bounds() const { return SRECT{0, width, 0, height}; }
    bool sameAs(const FilterSurface& o) const { return pixels == o.pixels && pixels != nullptr; }
};

// Word storage reused across calls on one thread: filters run per frame, and
// fresh large allocations would fault in new pages every time. Storage
// above a cap goes back to the system.
std::vector<uint32_t> takeScratchWords(size_t count, bool zeroed = true); // empty on failure
void giveScratchWords(std::vector<uint32_t>&& words);

// A buffer the filters own for a while (copies, masks of a whole surface).
struct FilterBuffer {
    std::vector<uint32_t> words;
    FilterSurface surface;
    FilterBuffer() = default;
    FilterBuffer(FilterBuffer&& o) noexcept : words(std::move(o.words)), surface(o.surface) { o.surface = {}; }
    FilterBuffer& operator=(FilterBuffer&& o) noexcept
    {
        if (this != &o) {
            giveScratchWords(std::move(words));
            words = std::move(o.words);
            surface = o.surface;
            o.surface = {};
        }
        return *this;
    }
    ~FilterBuffer() { giveScratchWords(std::move(words)); }
    // False when the size is refused (see filterSizeAllowed) or memory fails.
    // The pixels start transparent.
    bool make(int32_t width, int32_t height, int32_t format);
};

// What a filter needs of its player: the worker pool its bands run on (null:
// the calling thread does everything) and the content's SWF version, which
// some kinds consult for compatibility.
struct FilterEnv {
    BackgroundThreadManager* pool = nullptr;
    int32_t swfVersion = 10;
};

// The largest buffer a filter makes for itself: below 8192 on each side and
// below 2^24 pixels, the player's rule for bitmaps of current content.
bool filterSizeAllowed(int64_t width, int64_t height);

// Blur sizes and qualities as used: sizes within 0..255 (NaN 0), qualities
// within 0..31, whatever a caller stored, so no reach or buffer is unbounded.
double filterBlurSize(double b);
int32_t filterQuality(int32_t q);

// A blur size at the device scale, (size - 1) * scale + 1, bounded so that
// no reach or rectangle overflows; sizes beyond the bound only add padding,
// as the kernel cuts each pass at 254 pixels.
double scaledBlurSize(double size, double scale);

// The reach of a repeated box blur is the blur size times this, by quality.
float passMultiplier(int32_t quality);

// The parts of r outside cut, left strip, right strip, then the top and
// bottom strips over the shared columns; r itself when they do not meet.
int rectSubtract(const SRECT& cut, const SRECT& r, SRECT out[4]);
SRECT rectOffset(const SRECT& r, int32_t dx, int32_t dy);
inline int32_t rectWidth(const SRECT& r) { return SRECT::isEmpty(r) ? 0 : r.xmax - r.xmin; }
inline int32_t rectHeight(const SRECT& r) { return SRECT::isEmpty(r) ? 0 : r.ymax - r.ymin; }
inline bool rectHasArea(const SRECT& r) { return rectWidth(r) > 0 && rectHeight(r) > 0; }

// Pixel moves shared by the kinds. Each clips the pair to both buffers.
// copyPixels copies (src may be dst: overlapping moves are handled);
// blendPixels draws the source over the destination (premultiplied
// source-over); fillPixels sets a rectangle to one word.
void copyPixels(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst, int32_t dx, int32_t dy);
void blendPixels(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst, int32_t dx, int32_t dy);
void fillPixels(const FilterSurface& dst, const SRECT& rect, uint32_t word);
// Clips a source rectangle and its destination point to both buffers; false
// when nothing is left.
bool clipCopyRects(const FilterSurface& src, SRECT& srcRect, const FilterSurface& dst, int32_t& dx, int32_t& dy);

// Runs body(firstRow, endRow) over rows [0, rows) split in bands: the pool's
// idle workers (at most 15, the last one left free) take the first bands,
// the calling thread the last one. Without a pool, or below minPixels, one
// band on the calling thread.
void runFilterBands(const FilterEnv& env, int32_t rows, int64_t pixels, int64_t minPixels,
                    const std::function<void(int32_t, int32_t)>& body);
// Runs body over lines [0, lines) of independent lines (the data-parallel
// passes of the blur) in chunks that the calling thread and as many idle
// workers as the pool gives (including the last) take in turn; below 64
// lines or without a pool, one call on the calling thread. The result must
// not depend on how the lines are split.
void runFilterLines(const FilterEnv& env, int32_t lines, const std::function<void(int32_t, int32_t)>& body);
// The number of the pool's workers idle now (0 without a pool).
int32_t idleFilterWorkers(const FilterEnv& env);
// The same for a body that sets up once per thread: each thread that takes
// part calls body once, which takes chunks with next(first, end) until it
// answers false.
using FilterLineChunks = std::function<bool(int32_t& first, int32_t& end)>;
void runFilterLineChunks(const FilterEnv& env, int32_t lines, const std::function<void(const FilterLineChunks&)>& body);

struct FilterScale {
    double x = 1.0;
    double y = 1.0;
};

class BitmapFilter {
public:
    enum Kind : int32_t {
        kDropShadow = 0, kBlur = 1, kGlow = 2, kBevel = 3, kGradientGlow = 4, kConvolution = 5,
        kColorMatrix = 6, kGradientBevel = 7, kDisplacementMap = 8, kShader = 10
    };
    static constexpr int64_t kBandThreshold = 4001;

    virtual ~BitmapFilter() = default;

    virtual int32_t kind() const = 0;
    // The rectangle the output covers when the filter is applied to in; each
    // reach multiplied by factor. Some kinds clip to sourceBounds.
    virtual SRECT growBounds(const SRECT& sourceBounds, const SRECT& in, int32_t factor, const FilterScale& scale) const = 0;
    // Writes the filtered source into dstRect of dst. src may be dst.
    virtual bool apply(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst, const SRECT& dstRect,
                       const SRECT& sourceBounds, const FilterScale& scale, const FilterEnv& env) = 0;
    virtual const char* className() const = 0;
    virtual std::unique_ptr<BitmapFilter> clone() const = 0;
    // Same kind and the same parameters.
    virtual bool equals(const BitmapFilter& other) const = 0;
};

// The filters of one display object, applied in order.
class FilterList {
public:
    FilterList() = default;
    FilterList(const FilterList& o) { assign(o); }
    FilterList& operator=(const FilterList& o)
    {
        if (this != &o)
            assign(o);
        return *this;
    }
    FilterList(FilterList&&) = default;
    FilterList& operator=(FilterList&&) = default;

    void append(std::unique_ptr<BitmapFilter> f) { filters_.push_back(std::move(f)); }
    // Replaces this list by clones of another's filters.
    void assign(const FilterList& o);
    void clear() { filters_.clear(); }
    bool empty() const { return filters_.empty(); }
    size_t size() const { return filters_.size(); }
    BitmapFilter* at(size_t i) const { return filters_[i].get(); }
    bool equals(const FilterList& o) const;

    // The rectangle the whole chain covers when applied to in.
    SRECT growBounds(const SRECT& sourceBounds, const SRECT& in, const FilterScale& scale) const;
    // Runs the chain over the whole of src into out, made here at the size
    // of the chain's output; origin receives where src's pixel (0, 0) lies
    // in out. Each filter's output is the next one's input. False when a
    // buffer is refused or a filter fails (out is then left empty).
    bool render(const FilterSurface& src, FilterBuffer& out, int32_t& originX, int32_t& originY,
                const FilterScale& scale, const FilterEnv& env) const;

private:
    std::vector<std::unique_ptr<BitmapFilter>> filters_;
};

} // namespace coreplayer
