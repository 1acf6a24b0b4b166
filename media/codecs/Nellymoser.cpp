// The Nellymoser codec. A block's bits run least significant first within
// each byte: 23 band energies (6 bits, then 5-bit steps), then per half block
// each coefficient's allocated bits and the padding up to 198 bits. Each
// half block's 124 coefficients (the last 4 of 128 are not coded) go through
// an inverse transform whose overlapped half carries into the next.
#include "media/codecs/Nellymoser.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "media/codecs/NellymoserTables.h"

namespace qelmedia {

namespace {

constexpr uint32_t kMagic = 0xFACE;
constexpr uint8_t kEncoderKind = 10;
constexpr uint8_t kDecoderKind = 11;
constexpr int kBands = 23;
constexpr int kCoded = 124;
constexpr int kHalf = 128;
// One block spends 6 + 22 * 5 = 116 bits on the band energies and 198 on each half block, so 116 +
// 2 * 198 = 512 bits, or 64 bytes.
constexpr int kDetailBits = 198;
constexpr int kMaxBits = 6;
// Band b covers the coefficients from kBandStart[b] up to, but not including, kBandStart[b + 1].
// The last entry must stay equal to kCoded, because the per-coefficient arrays are filled band by
// band.
constexpr uint8_t kBandStart[kBands + 1] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 21, 24,
                                            28, 32, 37, 43, 49, 56, 64, 73, 83, 95, 109, 124};

// The transform's tables: the middle half of the inverse transform of 128
// coefficients (256 outputs), and the rising sine window of 128 points.
struct Transform {
    // Row n is output n + 64 of the 256. The outer quarters need no storage: the first is the
    // second mirrored and negated, the last is the third mirrored, and the overlap step in
    // nellyDecode relies on exactly that.
    float cosines[kHalf][kHalf];
    float window[kHalf];
    Transform() {
        for (int n = 0; n < kHalf; ++n)
            for (int k = 0; k < kHalf; ++k)
                cosines[n][k] = float(std::cos(M_PI / 128 * (n + 64 + 0.5 + 64) * (k + 0.5)));
        for (int i = 0; i < kHalf; ++i) window[i] = float(std::sin((i + 0.5) * M_PI / 256));
    }
};

const Transform& transform() {
    // Built on the first call and shared by all decoders afterwards; the language runs a local
    // static's initialiser once, even with several threads calling.
    static const Transform t;
    return t;
}

// The forward transform: 128 coefficients of 256 windowed samples (the
// half block kept from before, then the new one), scaled so that the
// inverse above gives the samples back.
struct ForwardTransform {
    float cosines[kHalf][2 * kHalf]; // already windowed and scaled
    ForwardTransform() {
        for (int k = 0; k < kHalf; ++k)
            for (int n = 0; n < 2 * kHalf; ++n) {
                const double w = std::sin((n + 0.5) * M_PI / 256);
                // The division by 8 here and the one in nellyDecode's overlap together give the
                // 1/64 that this transform pair needs, so neither can change alone.
                cosines[k][n] = float(w * std::cos(M_PI / 128 * (n + 64.5) * (k + 0.5)) / 8);
            }
    }
};

const ForwardTransform& forwardTransform() {
    static const ForwardTransform t;
    return t;
}

uint32_t clockNoise() {
    // A hash of the tick clock that moves on with every coefficient.
    static uint32_t state = 0;
    // The | 1 keeps the increment odd and so never zero: the state moves on even when two calls
    // see the same tick.
    state += uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()) | 1;
    uint32_t x = state * 0x9E3779B1u;
    x ^= x >> 15;
    x *= 0x85EBCA77u;
    x ^= x >> 13;
    // The result stays in 0..32767, the range that nellyDecode splits near its middle to pick a
    // sign.
    return x & 0x7FFF;
}

// One source serves all decoders; setNellyNoise replaces it.
NellyNoise noiseSource = clockNoise;

// How many left shifts bring x to full scale without losing its sign: 1 gives 30, 5000 gives 18.
// Zero has no leading bit and gives 31.
int headroom(int32_t x) {
    if (x == 0) return 31;
    int n = 0;
    if (x > 0) {
        while (x < (1 << 30)) {
            x <<= 1;
            ++n;
        }
    } else {
        while (x >= -(1 << 30) + 1) {
            x = int32_t(uint32_t(x) << 1);
            ++n;
        }
    }
    return n;
}

// Shifts left for a positive k and right, rounding down, for a negative one: shifted(198, -3) is
// 24. The left shift goes through unsigned so that bits may fall off the top without signed
// overflow, and the count is capped at 31 because a shift by 32 is undefined.
int32_t shifted(int32_t x, int k) {
    if (k >= 0) return int32_t(uint32_t(x) << std::min(k, 31));
    return x >> std::min(-k, 31);
}

// The height of v above the offset in units of 2^s, rounded and held to 0..6. With s = 11, v =
// 5000 and offset = 1000 this is (5000 + 1024 - 1000) >> 11 = 2 bits.
int bitsFor(int32_t v, int32_t offset, int s) {
    if (v < offset) return 0;
    const int32_t b = (v + shifted(1, s - 1) - offset) >> std::min(s, 31);
    return std::clamp<int32_t>(b, 0, kMaxBits);
}

// The bits a half block would take at this offset. A higher offset never gives more bits, which is
// what lets nellyAllocateBits search for the offset.
int sumBits(const int16_t* v, int32_t offset, int s) {
    int sum = 0;
    for (int i = 0; i < kCoded; ++i) sum += bitsFor(v[i], offset, s);
    return sum;
}

// Least significant bit first; the byte position wraps at the data size.
struct BitReader {
    const uint8_t* data;
    uint16_t size;
    uint16_t byte;
    uint8_t bit;
    uint32_t read(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v |= uint32_t((data[byte] >> bit) & 1) << i;
            if (++bit == 8) {
                bit = 0;
                // With a 64-byte buffer a whole block therefore ends at the byte and bit where it
                // began.
                if (++byte >= size) byte = 0;
            }
        }
        return v;
    }
};

// Least significant bit first, like the reader.
struct BitWriter {
    uint8_t* data;
    uint16_t size;
    uint16_t byte;
    uint8_t bit;
    void write(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            const uint8_t mask = uint8_t(1u << bit);
            // Only the addressed bit changes, so a block may start in the middle of a byte that
            // already holds other bits.
            data[byte] = uint8_t((v >> i) & 1 ? data[byte] | mask : data[byte] & ~mask);
            if (++bit == 8) {
                bit = 0;
                if (++byte >= size) byte = 0;
            }
        }
    }
};

// The index of the table entry nearest to v; the first of equals.
template <typename T, size_t N>
int nearest(const T (&table)[N], int32_t v) {
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < N; ++i) {
        // Worked out in 64 bits, since the square of a difference between two energies can exceed
        // 32.
        const int64_t d = int64_t(table[i]) - v, d2 = d * d;
        if (d2 < bestDistance) {
            bestDistance = d2;
            best = int(i);
        }
    }
    return best;
}

// The level index for n bits nearest to v: on a tie the lower level,
// beyond the ends the end.
uint32_t quantise(float v, int n) {
    // The tables for 1, 2, 3... bits lie one after another, so the one for n bits starts at 2^n -
    // 1: for n = 2 it is entries 3 to 6. Each must ascend for the bisection below to work.
    const float* levels = nelly::kLevels + (1 << n) - 1;
    const int count = 1 << n;
    int lo = 0, hi = count - 1;
    if (v <= levels[0]) return 0;
    if (v >= levels[hi]) return uint32_t(hi);
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (levels[mid] <= v ? lo : hi) = mid;
    }
    return uint32_t(levels[hi] - v < v - levels[lo] ? hi : lo);
}

} // namespace

struct NellyHandle {
    uint32_t magic = kMagic;
    uint8_t kind = kDecoderKind;
    // The decoder's overlapped half of the last transform (64 values), or
    // the encoder's last half block of samples (128).
    float* state = nullptr;
};

namespace {

// On failure *out is left null and nothing stays allocated. The state starts as zeros, so the
// first block overlaps with silence.
int32_t createHandle(NellyHandle** out, uint8_t kind, int stateSize) {
    if (!out) return kNellyNoRequest;
    *out = nullptr;
    NellyHandle* h = new (std::nothrow) NellyHandle;
    if (!h) return kNellyNoMemory;
    h->kind = kind;
    h->state = new (std::nothrow) float[size_t(stateSize)]();
    if (!h->state) {
        delete h;
        return kNellyNoMemory;
    }
    *out = h;
    return kNellyOk;
}

// The handle owns its state, and both go here. A null handle, a wrong magic or a handle of the
// other kind is turned away before anything is freed.
int32_t destroyHandle(NellyHandle* h, uint8_t kind) {
    if (!h) return kNellyNoRequest;
    if (h->magic != kMagic) return kNellyBadHandle;
    if (h->kind != kind) return kNellyNotEncoder;
    h->magic = 0;
    h->kind = 0;
    delete[] h->state;
    delete h;
    return kNellyOk;
}

// The checks of a coding call, in the order the codec's users rely on.
int32_t checkRequest(const NellyHandle* h, const NellyRequest* r, uint8_t kind) {
    if (!h || h->magic != kMagic) return kNellyBadHandle;
    if (h->kind != kind) return kind == kEncoderKind ? kNellyNotEncoder : kNellyNotDecoder;
    if (!r) return kNellyNoRequest;
    if (!r->data) return kNellyNoData;
    if (!r->samples) return kNellyNoSamples;
    // Both positions are checked whichever way the call codes. A dataSize of 0 fails here too, so
    // the bit reader and writer start inside the data. The length of the sample buffer is not
    // known here: the caller must provide a full block of 256.
    if (r->readByte >= r->dataSize) return kNellyReadByte;
    if (r->writeByte >= r->dataSize) return kNellyWriteByte;
    if (r->readBit > 7) return kNellyReadBit;
    if (r->writeBit > 7) return kNellyWriteBit;
    return kNellyOk;
}

} // namespace

// Null brings the clock noise back. A fixed source makes the decoder's output repeatable.
void setNellyNoise(NellyNoise noise) { noiseSource = noise ? noise : clockNoise; }

// Shares 198 bits among the 124 coefficients by energy and returns how many are left over as
// padding. Encoder and decoder both run it on the same quantised energies, and the bit counts are
// not in the stream, so any change in its integer arithmetic or rounding makes existing data
// unreadable.
int nellyAllocateBits(const float* energies, int* bits) {
    int32_t most = 0;
    for (int i = 0; i < kCoded; ++i) most = std::max(most, int32_t(energies[i]));
    // Scales the largest energy to just fill 16 signed bits: 5000 has a headroom of 18, so s = 2
    // and it becomes 20000, then 15000 after the three-quarter weighting below.
    int s = headroom(most) - 16;
    int16_t v[kCoded];
    int32_t total = 0;
    for (int i = 0; i < kCoded; ++i) {
        v[i] = int16_t(shifted(int32_t(energies[i]), s));
        v[i] = int16_t((3 * v[i]) >> 2);
        total += v[i];
    }
    // One bit is worth 2048 in the weighted energies before scaling, hence 2^(s + 11) after it.
    const int s1 = s + 11;
    total -= shifted(kDetailBits, s1);
    const int h = headroom(total);
    const int32_t normal = shifted(total, h);
    // The first guess is total / 124, the offset at which the bits would add up to 198 without
    // rounding or limits. 4228 / 2^15 stands for 16 / 124, and the shifts by h, 16 and 12 - h
    // cancel the rest.
    int32_t offset = shifted((4228 * (normal >> 16)) >> 15, 12 - h);
    int sum = sumBits(v, offset, s1);
    if (sum != kDetailBits) {
        int32_t excess = sum - kDetailBits;
        int doublings = 0;
        // Scales the excess up before the division so that the small integer keeps its precision;
        // the doublings are taken out again in the step.
        while (excess != 0 && std::abs(excess) <= 16383) {
            excess *= 2;
            ++doublings;
        }
        // The step is excess * 2^s1 / 124. An excess of 10 with s1 = 11 doubles 11 times to 20480,
        // becomes 2642 and, shifted right by 4, gives 165. Its sign moves the offset up when too
        // many bits are in use and down when too few.
        const int32_t step = shifted((excess * 4228) >> 15, s1 - doublings - 4);
        int32_t lastOffset = offset;
        int lastSum = sum;
        int j = 1;
        // Walks in equal steps until the sum reaches or crosses 198, which brackets the target
        // between the last two offsets.
        for (; j < 20; ++j) {
            lastOffset = offset;
            offset += step;
            lastSum = sum;
            sum = sumBits(v, offset, s1);
            if ((sum - kDetailBits) * (lastSum - kDetailBits) <= 0) break;
        }
        int32_t bigOffset, smallOffset;
        int bigSum, smallSum;
        if (sum > kDetailBits) {
            bigOffset = offset;
            bigSum = sum;
            smallOffset = lastOffset;
            smallSum = lastSum;
        } else {
            bigOffset = lastOffset;
            bigSum = lastSum;
            smallOffset = offset;
            smallSum = sum;
        }
        // Bisects the bracket. j carries on from the walk, so the two searches share one budget,
        // and a walk that never crossed leaves nothing to bisect.
        while (sum != kDetailBits && j <= 19) {
            const int32_t mid = (bigOffset + smallOffset) >> 1;
            sum = sumBits(v, mid, s1);
            if (sum > kDetailBits) {
                bigOffset = mid;
                bigSum = sum;
            } else {
                smallOffset = mid;
                smallSum = sum;
            }
            ++j;
        }
        // No offset may give exactly 198, so the nearer side wins, and on a tie the one that uses
        // fewer bits. An exact hit was stored on the small side and wins with a distance of 0.
        if (std::abs(bigSum - kDetailBits) >= std::abs(smallSum - kDetailBits)) {
            offset = smallOffset;
            sum = smallSum;
        } else {
            offset = bigOffset;
            sum = bigSum;
        }
    }
    int total2 = 0;
    for (int i = 0; i < kCoded; ++i) {
        bits[i] = bitsFor(v[i], offset, s1);
        total2 += bits[i];
    }
    // Too many bits are cut from the top of the spectrum: the coefficient that passes 198 keeps
    // only what fits and the later ones get none. If the sum goes from 195 to 201 on a 6-bit
    // coefficient, that one keeps 3.
    if (total2 > kDetailBits) {
        int running = 0, i = 0;
        while (running < kDetailBits) running += bits[i++];
        bits[i - 1] -= running - kDetailBits;
        for (; i < kCoded; ++i) bits[i] = 0;
        total2 = kDetailBits;
    }
    return kDetailBits - total2;
}

int32_t nellyCreateEncoder(NellyHandle** out) { return createHandle(out, kEncoderKind, kHalf); }
int32_t nellyDestroyEncoder(NellyHandle* h) { return destroyHandle(h, kEncoderKind); }
int32_t nellyCreateDecoder(NellyHandle** out) { return createHandle(out, kDecoderKind, kHalf / 2); }
int32_t nellyDestroyDecoder(NellyHandle* h) { return destroyHandle(h, kDecoderKind); }

// Codes 256 samples into one block at the write position and moves that position on. A failed
// check returns before the request or the state is touched.
int32_t nellyEncode(NellyHandle* h, NellyRequest* r) {
    if (const int32_t check = checkRequest(h, r, kEncoderKind)) return check;
    const ForwardTransform& t = forwardTransform();
    // Both half blocks' coefficients: each transform takes the half block
    // kept from before and the new one.
    float coef[2][kHalf];
    float window[2 * kHalf];
    for (int half = 0; half < 2; ++half) {
        std::memcpy(window, h->state, sizeof(float) * kHalf);
        for (int i = 0; i < kHalf; ++i) window[kHalf + i] = float(r->samples[half * kHalf + i]);
        // The new samples become the old half of the next transform, across calls as well, so one
        // handle must serve one continuous sound.
        std::memcpy(h->state, window + kHalf, sizeof(float) * kHalf);
        for (int k = 0; k < kHalf; ++k) {
            const float* c = t.cosines[k];
            float part[8] = {};
            for (int n = 0; n < 2 * kHalf; n += 8)
                for (int j = 0; j < 8; ++j) part[j] += window[n + j] * c[n + j];
            coef[half][k] = ((part[0] + part[4]) + (part[1] + part[5])) + ((part[2] + part[6]) + (part[3] + part[7]));
        }
    }
    BitWriter out{r->data, r->dataSize, r->writeByte, r->writeBit};
    float energies[kCoded];
    float inverse[kCoded];
    int32_t previous = 0;
    for (int b = 0; b < kBands; ++b) {
        double power = 0;
        for (int i = kBandStart[b]; i < kBandStart[b + 1]; ++i)
            power += double(coef[0][i]) * coef[0][i] + double(coef[1][i]) * coef[1][i];
        // The mean square over both half blocks, which share one set of energies. Energy is 1024 *
        // log2 of it, at least 0: coefficients of size 1024 give 2^20 and so 20480.
        power /= 2.0 * (kBandStart[b + 1] - kBandStart[b]);
        const int32_t energy = int32_t(std::floor(std::log2(std::max(power, 1.0)) * 1024 + 0.5));
        int32_t quantised;
        if (b == 0) {
            const int index = nearest(nelly::kInitEnergy, energy);
            out.write(uint32_t(index), 6);
            quantised = nelly::kInitEnergy[index];
        } else {
            // The difference is taken from the quantised energy that the decoder will also have,
            // not from the exact one, so rounding errors do not build up from band to band.
            const int index = nearest(nelly::kDeltaEnergy, energy - previous);
            out.write(uint32_t(index), 5);
            quantised = previous + nelly::kDeltaEnergy[index];
        }
        previous = quantised;
        // Energy counts 2048 per doubling of amplitude, so 20480 stands for 2^10 = 1024, and
        // dividing by that brings the coefficients to the scale of the level table.
        const float a = float(1.0 / std::exp2(quantised / 2048.0));
        for (int i = kBandStart[b]; i < kBandStart[b + 1]; ++i) {
            energies[i] = float(quantised);
            inverse[i] = a;
        }
    }
    int bits[kCoded];
    const int padding = nellyAllocateBits(energies, bits);
    for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < kCoded; ++i)
            if (bits[i] > 0) out.write(quantise(coef[half][i] * inverse[i], bits[i]), bits[i]);
        // The padding goes out in pieces of up to 8 bits, 11 as 8 and 3, so that each half block
        // fills exactly 198.
        for (int p = padding; p > 0; p -= 8) out.write(0, std::min(p, 8));
    }
    r->writeByte = out.byte;
    r->writeBit = out.bit;
    return kNellyOk;
}

// Turns one block at the read position into 256 samples. Each half block completes the overlap
// left by the one before, so the sound comes out 128 samples behind what the encoder was given.
int32_t nellyDecode(NellyHandle* h, NellyRequest* r) {
    if (const int32_t check = checkRequest(h, r, kDecoderKind)) return check;
    BitReader in{r->data, r->dataSize, r->readByte, r->readBit};
    float energies[kCoded];
    float amplitude[kCoded];
    int32_t energy = nelly::kInitEnergy[in.read(6)];
    for (int b = 0; b < kBands; ++b) {
        if (b > 0) energy += nelly::kDeltaEnergy[in.read(5)];
        const float a = float(std::exp2(energy / 2048.0));
        for (int i = kBandStart[b]; i < kBandStart[b + 1]; ++i) {
            energies[i] = float(energy);
            amplitude[i] = a;
        }
    }
    int bits[kCoded];
    const int padding = nellyAllocateBits(energies, bits);
    const Transform& t = transform();
    for (int half = 0; half < 2; ++half) {
        float coef[kHalf] = {};
        for (int i = 0; i < kCoded; ++i) {
            if (bits[i] > 0) {
                const uint32_t index = in.read(bits[i]);
                coef[i] = nelly::kLevels[(1 << bits[i]) - 1 + index] * amplitude[i];
            } else {
                // A coefficient without bits gets noise of random sign at about 0.707 of its
                // band's amplitude, so the band keeps some energy instead of falling silent. The
                // noise source is asked only for these.
                coef[i] = amplitude[i] * 0.70710678f * (noiseSource() <= 16384 ? -1.0f : 1.0f);
            }
        }
        // The padding has to be read past, or the next half block would start at the wrong bit.
        for (int p = padding; p > 0; p -= 8) in.read(std::min(p, 8));
        // Eight partial sums a row (the uncoded coefficients are 0), so
        // that the products run side by side.
        float mid[kHalf];
        for (int n = 0; n < kHalf; ++n) {
            float part[8] = {};
            const float* c = t.cosines[n];
            for (int k = 0; k < kHalf; k += 8)
                for (int j = 0; j < 8; ++j) part[j] += coef[k + j] * c[k + j];
            mid[n] = ((part[0] + part[4]) + (part[1] + part[5])) + ((part[2] + part[6]) + (part[3] + part[7]));
        }
        // Overlap: the previous transform's second half with this one's first.
        int16_t* out = r->samples + half * kHalf;
        for (int i = 0; i < kHalf / 2; ++i) {
            const float s0 = h->state[i], s1 = mid[kHalf / 2 - 1 - i];
            const float wi = t.window[i], wj = t.window[kHalf - 1 - i];
            // s0 comes from the previous transform under the falling window and s1 from this one
            // under the rising window. The minus sign is the negated mirror of the first quarter;
            // with both signs right, the aliasing of the two transforms cancels.
            const float a = (s0 * wj - s1 * wi) / 8, b = (s0 * wi + s1 * wj) / 8;
            out[i] = int16_t(std::clamp(a, -32768.0f, 32767.0f));
            out[kHalf - 1 - i] = int16_t(std::clamp(b, -32768.0f, 32767.0f));
        }
        // Kept only after the loop above has used the old half; the next half block or the next
        // call overlaps with it.
        std::memcpy(h->state, mid + kHalf / 2, sizeof(float) * kHalf / 2);
    }
    r->produced = kNellyBlockSamples;
    r->readByte = in.byte;
    r->readBit = in.bit;
    return kNellyOk;
}

} // namespace qelmedia
