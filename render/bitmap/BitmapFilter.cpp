/*
 * Runs chains of pixel filters over 32-bit surfaces and supplies what the single filters share:
 * recycled word buffers, size limits, rectangle arithmetic, clipped copy, blend and fill, and the
 * splitting of rows over worker threads. FilterList::render alternates two buffers, so each stage
 * reads what the previous one wrote. Buffers draw their words from a per-thread pool and offer
 * them back when remade, assigned over or destroyed. Row work is split either into one fixed band
 * per thread or into chunks taken from an atomic counter. Either way the caller settles every
 * posted task before it returns, because the tasks live in its stack frame.
 */
#include "render/bitmap/BitmapFilter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "player/kit/CpuWorkerPool.h"

namespace coreplayer {

// Both limits matter: 8191 x 2048 passes, while 4096 x 4096 is exactly 16777216 and is refused.
// The 64-bit parameters keep the product from overflowing.
bool filterSizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width < 8192 && height < 8192 && width * height < 16777216;
}

namespace {

constexpr size_t kScratchKeepWords = size_t(8) << 20; // 32 MB per buffer
// Together with the size cap this bounds what one thread keeps idle to 128 MB.
constexpr size_t kScratchKeepCount = 4;

std::vector<std::vector<uint32_t>>& scratchPool()
{
    // One pool per thread needs no lock. Words given back on another thread simply join that
    // thread's pool.
    thread_local std::vector<std::vector<uint32_t>> pool;
    return pool;
}

} // namespace

std::vector<uint32_t> takeScratchWords(size_t count, bool zeroed)
{
    auto& pool = scratchPool();
    std::vector<uint32_t> out;
    // The smallest kept buffer that is large enough.
    size_t best = pool.size();
    // best equal to pool.size() means that nothing suitable has been found yet.
    for (size_t i = 0; i < pool.size(); ++i)
        if (pool[i].capacity() >= count && (best == pool.size() || pool[i].capacity() < pool[best].capacity()))
            best = i;
    if (best != pool.size()) {
        out = std::move(pool[best]);
        // The moved-from vector must leave the pool, or it would occupy one of the few slots with
        // no storage.
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(best));
    }
    // Without zeroing, a recycled buffer keeps the words of its last user, so such a caller must
    // write each word before reading it.
    try {
        if (zeroed)
            out.assign(count, 0u);
        else
            out.resize(count);
    } catch (const std::bad_alloc&) {
        // An empty vector is the failure signal, so a count of 0 cannot be told from a failed
        // allocation.
        return {};
    }
    return out;
}

void giveScratchWords(std::vector<uint32_t>&& words)
{
    // Zero capacity is what a moved-from vector normally has, as when a FilterBuffer that was
    // moved away is destroyed. On an early return the words stay with the caller, who frees them.
    if (words.capacity() == 0 || words.capacity() > kScratchKeepWords)
        return;
    auto& pool = scratchPool();
    if (pool.size() >= kScratchKeepCount) {
        // Keep the larger ones: they are the expensive ones to fault in.
        auto smallest = std::min_element(pool.begin(), pool.end(),
                                         [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
        if (smallest->capacity() >= words.capacity())
            return;
        pool.erase(smallest);
    }
    pool.push_back(std::move(words));
}

bool FilterBuffer::make(int32_t width, int32_t height, int32_t format)
{
    // The surface is reset first so that a failed make leaves nothing addressable. The old words
    // go back before new ones are taken, which lets a remake at a similar size reuse the same
    // storage.
    surface = FilterSurface{};
    giveScratchWords(std::move(words));
    words.clear();
    if (!filterSizeAllowed(width, height))
        return false;
    words = takeScratchWords(static_cast<size_t>(width) * height);
    if (words.empty())
        return false;
    surface.pixels = words.data();
    surface.width = width;
    surface.height = height;
    surface.rowBytes = width * 4;
    surface.format = format;
    return true;
}

double filterBlurSize(double b)
{
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(b > 0.0))
        return 0.0;
    return b > 255.0 ? 255.0 : b;
}

double scaledBlurSize(double size, double scale)
{
    // Size 5 at scale 2 gives (5 - 1) * 2 + 1 = 9, and size 1 stays 1 at any finite scale.
    double b = (filterBlurSize(size) - 1.0) * scale + 1.0;
    if (!(b < 4096.0))
        return 4096.0; // also NaN from a NaN scale
    return b;
}

int32_t filterQuality(int32_t q) { return q < 0 ? 0 : (q > 31 ? 31 : q); }

float passMultiplier(int32_t quality)
{
    static const float table[11] = {0.0f, 1.0f, 2.1f, 2.7f, 3.1f, 3.5f, 3.8f, 4.0f, 4.2f, 4.4f, 4.6f};
    if (quality < 0)
        return 0.0f;
    if (quality <= 10)
        return table[quality];
    // Integer division: 11 gives 5 and 31 gives 15.
    return static_cast<float>(quality / 2);
}

SRECT rectOffset(const SRECT& r, int32_t dx, int32_t dy)
{
    // An empty rectangle keeps its values, since shifting them could make it look non-empty.
    if (SRECT::isEmpty(r))
        return r;
    return SRECT{r.xmin + dx, r.xmax + dx, r.ymin + dy, r.ymax + dy};
}

int rectSubtract(const SRECT& cut, const SRECT& r, SRECT out[4])
{
    if (SRECT::isEmpty(r))
        return 0;
    SRECT both;
    rectIntersect(both, cut, r);
    if (SRECT::isEmpty(both) || !rectHasArea(both)) {
        out[0] = r;
        return 1;
    }
    int n = 0;
    if (r.xmin < cut.xmin)
        out[n++] = SRECT{r.xmin, cut.xmin, r.ymin, r.ymax};
    if (cut.xmax < r.xmax)
        out[n++] = SRECT{cut.xmax, r.xmax, r.ymin, r.ymax};
    int32_t x0 = std::max(r.xmin, cut.xmin), x1 = std::min(r.xmax, cut.xmax);
    if (r.ymin < cut.ymin)
        out[n++] = SRECT{x0, x1, r.ymin, cut.ymin};
    if (cut.ymax < r.ymax)
        out[n++] = SRECT{x0, x1, cut.ymax, r.ymax};
    return n;
}

bool clipCopyRects(const FilterSurface& src, SRECT& sr, const FilterSurface& dst, int32_t& dx, int32_t& dy)
{
    if (SRECT::isEmpty(sr) || !src.addressable() || !dst.addressable())
        return false;
    // Clip the source to its buffer, moving the destination point along.
    int32_t x0 = std::max(sr.xmin, 0), y0 = std::max(sr.ymin, 0);
    int32_t x1 = std::min(sr.xmax, src.width), y1 = std::min(sr.ymax, src.height);
    // Traced in x with sr 0..10 moved to dx = -3 in a destination 4 wide: x0 becomes 3, dx becomes
    // 0 and x1 is cut to 3 + 4 = 7, so four columns remain. dx and dy may already have moved when
    // the answer is false, but sr is written only on success.
    dx += x0 - sr.xmin;
    dy += y0 - sr.ymin;
    // Then the destination to its buffer.
    if (dx < 0) {
        x0 -= dx;
        dx = 0;
    }
    if (dy < 0) {
        y0 -= dy;
        dy = 0;
    }
    x1 = std::min(x1, x0 + (dst.width - dx));
    y1 = std::min(y1, y0 + (dst.height - dy));
    if (x1 <= x0 || y1 <= y0)
        return false;
    sr = SRECT{x0, x1, y0, y1};
    return true;
}

void copyPixels(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst, int32_t dx, int32_t dy)
{
    SRECT sr = srcRect;
    if (!clipCopyRects(src, sr, dst, dx, dy))
        return;
    int32_t w = sr.xmax - sr.xmin, h = sr.ymax - sr.ymin;
    bool same = src.sameAs(dst) && src.rowBytes == dst.rowBytes;
    // Overlapping rows of one buffer are walked from the far end.
    bool upward = same && dy > sr.ymin;
    for (int32_t k = 0; k < h; ++k) {
        int32_t j = upward ? h - 1 - k : k;
        // Moving rows down by one within a buffer from the top would overwrite row 1 before it was
        // read, hence the reversed order. Overlap within a single row is left to memmove.
        std::memmove(dst.row(dy + j) + dx, src.row(sr.ymin + j) + sr.xmin, static_cast<size_t>(w) * 4);
    }
}

static inline uint32_t over(uint32_t s, uint32_t d)
{
    uint32_t a = s >> 24;
    if (a == 255)
        return s;
    // Only an all-zero word is skipped. A word with alpha 0 but nonzero colour still adds its
    // colour below.
    if (a == 0 && s == 0)
        return d;
    uint32_t k = 256 - a; // premultiplied source-over, truncating, as the surface row blend
    // Two channels are scaled per multiplication. Each product is at most 255 * 256, which fits
    // its 16-bit lane, so nothing carries into the neighbour. For alpha 128, k is 128 and a
    // destination 255 shrinks to 127; adding a source 128 gives 255.
    uint32_t rb = (((d & 0x00ff00ffu) * k) >> 8) & 0x00ff00ffu;
    uint32_t ag = (((d >> 8) & 0x00ff00ffu) * k) & 0xff00ff00u;
    uint32_t t = rb | ag;
    // Per-channel saturating add: channels of an invalid premultiplied source
    // may exceed their alpha.
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        uint32_t v = ((s >> sh) & 0xff) + ((t >> sh) & 0xff);
        out |= (v > 255 ? 255 : v) << sh;
    }
    return out;
}

void blendPixels(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst, int32_t dx, int32_t dy)
{
    SRECT sr = srcRect;
    if (!clipCopyRects(src, sr, dst, dx, dy))
        return;
    int32_t w = sr.xmax - sr.xmin, h = sr.ymax - sr.ymin;
    // Rows and pixels go strictly forward, so unlike copyPixels this does not cater for
    // overlapping areas of one buffer.
    for (int32_t j = 0; j < h; ++j) {
        const uint32_t* s = src.row(sr.ymin + j) + sr.xmin;
        uint32_t* d = dst.row(dy + j) + dx;
        for (int32_t i = 0; i < w; ++i)
            d[i] = over(s[i], d[i]);
    }
}

void fillPixels(const FilterSurface& dst, const SRECT& rect, uint32_t word)
{
    if (!dst.addressable() || SRECT::isEmpty(rect))
        return;
    int32_t x0 = std::max(rect.xmin, 0), x1 = std::min(rect.xmax, dst.width);
    int32_t y0 = std::max(rect.ymin, 0), y1 = std::min(rect.ymax, dst.height);
    // For a rectangle wholly to the right of the buffer x1 is below x0; the inner max turns that
    // into an empty range instead of a reversed one.
    for (int32_t y = y0; y < y1; ++y)
        std::fill(dst.row(y) + x0, dst.row(y) + std::max(x0, x1), word);
}

namespace {

// Borrows body, which has to outlive the task. The release store of ran pairs with the acquire
// load in runSplit, so a caller that sees true also sees the pixels written by the band.
struct BandTask final : WorkerTask {
    const std::function<void(int32_t, int32_t)>* body = nullptr;
    int32_t first = 0, end = 0;
    std::atomic<bool> ran{false};
    void run() override
    {
        (*body)(first, end);
        ran.store(true, std::memory_order_release);
    }
};

// shared: every participant takes its work from one counter, so once the
// caller's own call returns nothing is left for a task not yet started.
void runSplit(BackgroundThreadManager* pool, int32_t rows, int32_t want, bool includeLast,
              const std::function<void(int32_t, int32_t)>& body, bool shared = false)
{
    WorkerThread* workers[BackgroundThreadManager::kMaxWorkers] = {};
    int32_t n = 0;
    // Asking for at most rows - 1 workers leaves the caller a row and keeps h at 1 or more.
    if (pool && want > 0 && rows > 1)
        n = pool->acquire(std::min<int32_t>(want, rows - 1), workers, includeLast);
    BandTask tasks[BackgroundThreadManager::kMaxWorkers];
    // 10 rows with 3 workers give h = 2: the workers take 0..2, 2..4 and 4..6, and the caller
    // takes 6..10 with the remainder. With no workers the caller gets all the rows.
    int32_t h = rows / (n + 1);
    for (int32_t i = 0; i < n; ++i) {
        tasks[i].body = &body;
        tasks[i].first = i * h;
        tasks[i].end = (i + 1) * h;
        workers[i]->post(WorkerThread::kFilterJob, &tasks[i]);
    }
    body(n * h, rows);
    // A worker still waking up (or kept off its processor) when the shared
    // work ran out is not waited for: its task is taken back unrun. A
    // worker whose thread has ended returns from wait without running its
    // task: its band is then done here.
    for (int32_t i = 0; i < n; ++i) {
        if (shared) {
            workers[i]->withdrawOrWait();
            continue;
        }
        // The wait has to come before ran is read, because until then false may only mean that the
        // worker has not finished.
        workers[i]->wait();
        if (!tasks[i].ran.load(std::memory_order_acquire))
            body(tasks[i].first, tasks[i].end);
    }
}

} // namespace

int32_t idleFilterWorkers(const FilterEnv& env)
{
    if (!env.pool || env.pool->disabled())
        return 0;
    // The count is a snapshot. Fewer workers may be free when work is split, and runSplit copes
    // with any number down to none.
    return env.pool->acquire(BackgroundThreadManager::kMaxWorkers, nullptr, true);
}

void runFilterBands(const FilterEnv& env, int32_t rows, int64_t pixels, int64_t minPixels,
                    const std::function<void(int32_t, int32_t)>& body)
{
    if (rows <= 0)
        return;
    // A null pool makes runSplit call body once with the whole range.
    runSplit(pixels >= minPixels ? env.pool : nullptr, rows, 15, false, body);
}

void runFilterLineChunks(const FilterEnv& env, int32_t lines, const std::function<void(const FilterLineChunks&)>& body)
{
    if (lines <= 0)
        return;
    // The lines are independent, so they are handed out in chunks from one
    // counter rather than as one fixed band per thread: a thread that starts
    // late (a worker still waking, a core taken by another process) leaves
    // its share to the others instead of holding up the whole pass. Chunks
    // are a multiple of the eight-line vector groups.
    constexpr int32_t kChunk = 32;
    // Rounds up: 100 lines make 4 chunks, the last being 96..100.
    const int32_t chunks = (lines + kChunk - 1) / kChunk;
    const bool split = lines >= 64 && env.pool && chunks >= 2;
    const int32_t count = split ? chunks : 1, size = split ? kChunk : lines;
    std::atomic<int32_t> taken{0};
    // The band that runSplit passes is ignored; the counter alone decides who does what. A
    // participant that arrives after the last chunk was taken still calls body, whose first next
    // then answers false.
    const std::function<void(int32_t, int32_t)> participant = [&](int32_t, int32_t) {
        const FilterLineChunks next = [&](int32_t& first, int32_t& end) {
            // fetch_add hands each number out once, and that needs no stronger memory order. The
            // counter runs past count as each participant collects its final refusal.
            const int32_t c = taken.fetch_add(1, std::memory_order_relaxed);
            if (c >= count)
                return false;
            first = c * size;
            end = std::min(lines, (c + 1) * size);
            return true;
        };
        body(next);
    };
    if (split)
        runSplit(env.pool, chunks, BackgroundThreadManager::kMaxWorkers - 1, true, participant, true);
    else
        participant(0, lines);
}

void runFilterLines(const FilterEnv& env, int32_t lines, const std::function<void(int32_t, int32_t)>& body)
{
    runFilterLineChunks(env, lines, [&](const FilterLineChunks& next) {
        // first and end are set only when next answers true, so they are not read after the last
        // call.
        for (int32_t first, end; next(first, end);)
            body(first, end);
    });
}

void FilterList::assign(const FilterList& o)
{
    // The clones are built aside and swapped in at the end, so an exception while cloning leaves
    // the list as it was, and assigning a list to itself works.
    std::vector<std::unique_ptr<BitmapFilter>> copy;
    copy.reserve(o.filters_.size());
    for (const auto& f : o.filters_)
        copy.push_back(f->clone());
    filters_ = std::move(copy);
}

bool FilterList::equals(const FilterList& o) const
{
    if (filters_.size() != o.filters_.size())
        return false;
    // Filters are compared position by position, so the same filters in another order are not
    // equal.
    for (size_t i = 0; i < filters_.size(); ++i)
        if (!filters_[i]->equals(*o.filters_[i]))
            return false;
    return true;
}

SRECT FilterList::growBounds(const SRECT& sourceBounds, const SRECT& in, const FilterScale& scale) const
{
    SRECT b = sourceBounds, r = in;
    for (const auto& f : filters_) {
        // b is the extent of the current stage's input and r the part being followed. r must be
        // grown first, since it needs b from before this filter.
        r = f->growBounds(b, r, 1, scale);
        b = f->growBounds(b, b, 1, scale);
    }
    return r;
}

bool FilterList::render(const FilterSurface& src, FilterBuffer& out, int32_t& originX, int32_t& originY,
                        const FilterScale& scale, const FilterEnv& env) const
{
    originX = originY = 0;
    // This gives up the previous storage of out, so src must not be a view of it.
    out = FilterBuffer{};
    if (!src.addressable() || !src.is32Bit())
        return false;
    FilterBuffer stages[2];
    FilterSurface cur = src;
    SRECT q{0, src.width, 0, src.height};
    int which = 0;
    if (filters_.empty()) {
        if (!out.make(src.width, src.height, FilterSurface::kFormatPremultiplied))
            return false;
        copyPixels(src, q, out.surface, 0, 0);
        return true;
    }
    for (size_t i = 0; i < filters_.size(); ++i) {
        // Each stage starts from (0, 0), so growth to the left or top shows up as a negative
        // o.xmin or o.ymin. Two filters that reach 4 and then 3 pixels to the left leave originX
        // at 7.
        SRECT o = filters_[i]->growBounds(q, q, 1, scale);
        FilterBuffer& next = stages[which];
        if (!rectHasArea(o) || !next.make(rectWidth(o), rectHeight(o), FilterSurface::kFormatPremultiplied)) {
            out = FilterBuffer{};
            return false;
        }
        if (!filters_[i]->apply(cur, q, next.surface, o, q, scale, env)) {
            out = FilterBuffer{};
            return false;
        }
        originX -= o.xmin;
        originY -= o.ymin;
        // cur only points into the stage's words. The following make recycles the other stage,
        // whose contents have been consumed by then.
        cur = next.surface;
        q = SRECT{0, cur.width, 0, cur.height};
        which ^= 1;
    }
    // which was flipped after the last filter, so the final output is in the other stage.
    out = std::move(stages[which ^ 1]);
    out.surface.pixels = out.words.data();
    return true;
}

} // namespace coreplayer
