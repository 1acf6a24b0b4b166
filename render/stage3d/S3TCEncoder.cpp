/*
 * Compresses 4-byte pixels into 4x4 blocks, 8 bytes each for colour alone or 16 with alpha.
 * encodeS3TC checks its arguments, pads the image to whole blocks where needed and splits the
 * block rows into bands, which BandJob encodes on pool workers or the calling thread. Bands only
 * read the source and write separate stretches of one output buffer, so they take no lock, but the
 * buffers and records must stay alive until the workers have been waited for.
 */
#include "render/stage3d/S3TCEncoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "player/kit/CpuWorkerPool.h"

namespace coreplayer {

namespace {

inline const uint8_t* pixelAt(const uint8_t* pixels, int32_t stride, int x, int y)
{
    return pixels + size_t(y) * size_t(stride) + size_t(x) * 4;
}

// Truncates rather than rounds, and expects channels within 0 to 255: (200, 100, 50) becomes 25,
// 25, 6, packed as 0xCB26.
inline uint16_t quantise565(const int c[3]) // c: red, green, blue
{
    return uint16_t(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
}

inline void put16(uint8_t* out, uint32_t v)
{
    out[0] = uint8_t(v), out[1] = uint8_t(v >> 8);
}

// One band of block rows: the worker's record.
struct BandJob final : WorkerTask {
    bool alpha = false;
    int32_t rows = 0, blocksPerRow = 0;
    uint8_t* out = nullptr;
    const uint8_t* in = nullptr;
    int32_t stride = 0;
    void run() override
    {
        const size_t blockBytes = alpha ? 16 : 8;
        uint8_t* o = out;
        for (int32_t r = 0; r < rows; r++) {
            // A block row spans four pixel rows, and a block takes 16 bytes of each. Output is
            // packed without gaps, so o simply advances.
            const uint8_t* row = in + size_t(r) * 4 * size_t(stride);
            for (int32_t b = 0; b < blocksPerRow; b++, o += blockBytes) {
                if (alpha)
                    encodeAlphaBlock(row + size_t(b) * 16, stride, o);
                else
                    encodeColorBlock(row + size_t(b) * 16, stride, o);
            }
        }
    }
};

} // namespace

// Splits the pixels into two groups along the channel with the widest range, derives an end colour
// from each group, then projects the pixels onto the line between the ends to choose one of four
// steps.
void encodeColorBlock(const uint8_t* pixels, int32_t stride, uint8_t out[8])
{
    int p[16][3]; // red, green, blue
    for (int i = 0; i < 16; i++) {
        const uint8_t* s = pixelAt(pixels, stride, i & 3, i >> 2);
        p[i][0] = s[2], p[i][1] = s[1], p[i][2] = s[0];
    }
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (auto& q : p)
        for (int c = 0; c < 3; c++)
            lo[c] = std::min(lo[c], q[c]), hi[c] = std::max(hi[c], q[c]);
    // Blue first; green, then red, only on a larger range.
    int channel = 2;
    for (int c : {1, 0})
        if (hi[c] - lo[c] > hi[channel] - lo[channel])
            channel = c;
    const int range = hi[channel] - lo[channel];
    int a[3], b[3];
    // Nearly flat blocks skip the split: at range 0 no pixel lies above the midpoint, and the
    // upper group would be empty.
    if (range <= 2) {
        std::copy(hi, hi + 3, a);
        std::copy(lo, lo + 3, b);
    } else {
        const int mid = (hi[channel] + lo[channel]) / 2;
        int lowMin[3] = {255, 255, 255}, highMax[3] = {0, 0, 0};
        int lowSum[3] = {0, 0, 0}, highSum[3] = {0, 0, 0}, lowCount = 0, highCount = 0;
        for (auto& q : p) {
            const bool upper = q[channel] > mid;
            for (int c = 0; c < 3; c++) {
                if (upper)
                    highMax[c] = std::max(highMax[c], q[c]), highSum[c] += q[c];
                else
                    lowMin[c] = std::min(lowMin[c], q[c]), lowSum[c] += q[c];
            }
            (upper ? highCount : lowCount)++;
        }
        // Both groups have members: the range puts the maximum above the
        // midpoint and the minimum at or below it.
        for (int c = 0; c < 3; c++) {
            // A narrow range uses the groups' outer extremes, a wide one their averages, which a
            // single outlier moves less. Channels are handled separately, so an end need not be a
            // colour found in the block.
            if (range < 65) {
                a[c] = lowMin[c], b[c] = highMax[c];
            } else {
                a[c] = lowSum[c] / lowCount, b[c] = highSum[c] / highCount;
            }
        }
    }
    const uint16_t qa = quantise565(a), qb = quantise565(b);
    // With equal ends, all-zero indices make every pixel pick colour0, so colour1 does not matter.
    if (qa == qb) {
        put16(out, qa);
        put16(out + 2, 0);
        std::memset(out + 4, 0, 4);
        return;
    }
    const int64_t d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const int64_t length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    uint32_t indices = 0;
    if (length != 0) {
        // Steps run from a to b, but the format numbers the ends 0 and 1 and the blends between
        // them 2 and 3.
        static const uint32_t kIndexOfStep[4] = {0, 2, 3, 1};
        const int64_t factor = (int64_t(3) << 27) / length;
        for (int i = 0; i < 16; i++) {
            const int64_t dot = (p[i][0] - a[0]) * d[0] + (p[i][1] - a[1]) * d[1] + (p[i][2] - a[2]) * d[2];
            // 27-bit fixed point, with half a unit added to round. For d = (0, 0, 30) a pixel 12
            // above a in blue lies at 1.2 and gets step 1, index 2. The clamp catches pixels
            // beyond averaged ends.
            const int64_t t = std::clamp<int64_t>((dot * factor + (int64_t(1) << 26)) >> 27, 0, 3);
            indices |= kIndexOfStep[t] << (2 * i);
        }
    }
    if (qb < qa) {
        put16(out, qa);
        put16(out + 2, qb);
    } else {
        // colour0 above colour1 keeps the four-colour mode: swap the ends.
        put16(out, qb);
        put16(out + 2, qa);
        // Swaps index 0 with 1 and 2 with 3, so pixels keep their colours when the ends trade
        // places.
        indices ^= 0x55555555u;
    }
    out[4] = uint8_t(indices), out[5] = uint8_t(indices >> 8);
    out[6] = uint8_t(indices >> 16), out[7] = uint8_t(indices >> 24);
}

// The larger alpha goes first, which selects the eight-value mode. When both are equal, zero codes
// give every pixel that value.
void encodeAlphaBlock(const uint8_t* pixels, int32_t stride, uint8_t out[16])
{
    int alpha[16];
    int lo = 255, hi = 0;
    for (int i = 0; i < 16; i++) {
        alpha[i] = pixelAt(pixels, stride, i & 3, i >> 2)[3];
        lo = std::min(lo, alpha[i]), hi = std::max(hi, alpha[i]);
    }
    out[0] = uint8_t(hi);
    out[1] = uint8_t(lo);
    uint64_t bits = 0;
    if (hi != lo) {
        // Indexed by step from lo to hi. With lo 0 and hi 255, alpha 100 lies at 2.7, rounds to
        // step 3 and gets code 5.
        static const uint64_t kCode[8] = {1, 7, 6, 5, 4, 3, 2, 0};
        const int64_t factor = (int64_t(7) << 20) / (hi - lo);
        for (int i = 0; i < 16; i++) {
            const int64_t position = ((alpha[i] - lo) * factor + (int64_t(1) << 19)) >> 20;
            bits |= kCode[std::clamp<int64_t>(position, 0, 7)] << (3 * i);
        }
    }
    for (int i = 0; i < 6; i++)
        out[2 + i] = uint8_t(bits >> (8 * i));
    encodeColorBlock(pixels, stride, out + 8);
}

bool encodeS3TC(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t format,
                std::unique_ptr<uint8_t[]>* blocks, size_t* byteSize, BackgroundThreadManager* pool)
{
    if (!pixels || width <= 0 || height <= 0 || stride < 0 || int64_t(stride) < int64_t(width) * 4 || !blocks ||
        !byteSize)
        return false;
    if (format != 1 && format != 2 && format != 5)
        return false;
    const bool alpha = format == 5;
    const int32_t across = (width + 3) / 4, down = (height + 3) / 4;
    const size_t blockBytes = alpha ? 16 : 8;
    const size_t size = size_t(across) * size_t(down) * blockBytes;
    std::unique_ptr<uint8_t[]> output(new uint8_t[size]());

    // Blocks need whole 4x4 groups: otherwise encode from a copy padded with
    // zero pixels on the right and copies of the last row below.
    std::vector<uint8_t> padded;
    const uint8_t* source = pixels;
    int32_t sourceStride = stride;
    if (stride % 16 != 0 || width % 4 != 0 || height % 4 != 0 || reinterpret_cast<uintptr_t>(pixels) % 16 != 0) {
        const int32_t paddedWidth = across * 4, paddedHeight = down * 4;
        sourceStride = paddedWidth * 4;
        // The 15 spare bytes leave room to move base up to a 16-byte boundary.
        padded.assign(size_t(sourceStride) * size_t(paddedHeight) + 15, 0);
        uint8_t* base = padded.data() + ((16 - reinterpret_cast<uintptr_t>(padded.data()) % 16) % 16);
        // Must run top down: rows below the image copy the row just above, which has to be filled
        // already.
        for (int32_t y = 0; y < paddedHeight; y++) {
            uint8_t* row = base + size_t(y) * size_t(sourceStride);
            if (y < height)
                std::memcpy(row, pixels + size_t(y) * size_t(stride), size_t(width) * 4);
            else
                std::memcpy(row, row - sourceStride, size_t(sourceStride));
        }
        source = base;
    }

    // Bands of block rows: at most 15, and at most twice the idle workers.
    int32_t jobs = 1;
    if (pool && !pool->disabled()) {
        const int32_t idle = pool->acquire(BackgroundThreadManager::kMaxWorkers, nullptr, true);
        jobs = std::max(1, std::min({down, across, 15, 2 * idle}));
    }
    std::vector<BandJob> records(static_cast<size_t>(jobs));
    const int32_t rowsEach = down / jobs;
    for (int32_t j = 0; j < jobs; j++) {
        BandJob& r = records[size_t(j)];
        r.alpha = alpha;
        // The last band takes the remainder: 64 block rows in 6 jobs make five bands of 10 and one
        // of 14.
        r.rows = j == jobs - 1 ? down - rowsEach * (jobs - 1) : rowsEach;
        r.blocksPerRow = across;
        r.out = output.get() + size_t(j) * size_t(rowsEach) * size_t(across) * blockBytes;
        r.in = source + size_t(j) * size_t(rowsEach) * 4 * size_t(sourceStride);
        r.stride = sourceStride;
    }
    if (jobs == 1) {
        records[0].run();
    } else {
        int32_t remaining = jobs;
        WorkerThread* workers[BackgroundThreadManager::kMaxWorkers] = {};
        while (remaining > 0) {
            // Fewer workers than asked for may be claimed, even none; the calling thread then runs
            // a band itself, so each pass makes progress.
            const int32_t claimed = pool->acquire(std::min(remaining, BackgroundThreadManager::kMaxWorkers), workers, false);
            for (int32_t w = 0; w < claimed; w++)
                workers[w]->post(WorkerThread::kBlockCompressionJob, &records[size_t(--remaining)]);
            if (remaining > 0)
                records[size_t(--remaining)].run();
            // Wait before the next pass reuses the workers array, and before the function returns
            // and frees the records and padded copy the workers read.
            for (int32_t w = 0; w < claimed; w++)
                workers[w]->wait();
        }
    }
    *blocks = std::move(output);
    *byteSize = size;
    return true;
}

} // namespace coreplayer
