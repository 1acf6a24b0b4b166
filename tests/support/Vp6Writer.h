#pragma once
// A small VP6 stream writer for the decoder tests: a boolean encoder that
// mirrors the decoder (the equiprobable read included), picture headers with
// their fields set, payloads of chosen density, and an FLV wrapper so that an
// independent decoder can read the same stream.
#include "media/codecs/Vp6Tables.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vp6writer {

class BoolEncoder {
public:
    void put(int bit, int prob) { step(bit, 1 + (((range_ - 1) * uint32_t(prob)) >> 8), false); }
    void putEven(int bit) { step(bit, (range_ + 1) >> 1, true); }
    void putLiteral(uint32_t v, int bits) {
        while (bits-- > 0) putEven(int((v >> bits) & 1));
    }
    // Ends the data so that every symbol put decodes whatever follows.
    std::vector<uint8_t> finish() {
        for (int i = 0; i < 32; ++i) put(0, 128);
        return out_;
    }

private:
    void step(int bit, uint32_t split, bool even) {
        if (bit) {
            low_ += split;
            range_ -= split;
        } else {
            range_ = split;
        }
        int shift = 0;
        if (even) shift = 1;
        else
            while ((range_ << shift) < 128) ++shift;
        range_ <<= shift;
        count_ += shift;
        if (count_ >= 0) {
            const int offset = shift - count_;
            if ((low_ << (offset - 1)) & 0x80000000u) {
                int x = int(out_.size()) - 1;
                while (x >= 0 && out_[size_t(x)] == 0xFF) out_[size_t(x--)] = 0;
                if (x >= 0) ++out_[size_t(x)];
            }
            out_.push_back(uint8_t(low_ >> (24 - offset)));
            low_ <<= offset;
            shift = count_;
            low_ &= 0xFFFFFF;
            count_ -= 8;
        }
        low_ <<= shift;
    }

    std::vector<uint8_t> out_;
    uint32_t low_ = 0, range_ = 255;
    int count_ = -24;
};

struct Picture {
    bool key = true;
    int quantiser = 20;
    int version = 8, profile = 3;
    bool separate = true;
    int rows = 2, cols = 3;
    // Key frames with profile 3: filter mode 2 settings or mode 0/1.
    bool filterMode2 = false;
    int filterMode = 1, threshold = 0, maxLength = 0, filterSet = 0;
    bool golden = false, loopFilter = false;
    // Of the payload bytes after the header, the share that are not zero:
    // denser payloads give more model updates and coefficients.
    double density = 0.2;
    // The same for the separate coefficient partition (below 0: as density).
    double coefficientDensity = -1;
    // Coefficients coded with Huffman trees (from the coefficient offset).
    bool huffman = false;
    int payloadBytes = 400;
    // Inter pictures: the share of the mode and vector model updates that
    // are written (preset rows and new vector probabilities), the rest left
    // out; and the share of mode-count deltas written.
    double modelUpdates = 0;
    double countDeltas = 0;
};

// The mode and vector model updates of an inter picture, each chosen with
// the given likelihood, in the order the decoder reads them.
inline void modelUpdates(BoolEncoder& e, double share, double deltaShare, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0, 1);
    auto chosen = [&] { return u(rng) < share; };
    for (int c = 0; c < 3; ++c) {
        const bool preset = chosen();
        e.put(preset, 174);
        if (preset) e.putLiteral(rng() % 16, 4);
        const bool deltas = u(rng) < deltaShare;
        e.put(deltas, 254);
        if (!deltas) continue;
        for (int i = 0; i < 20; ++i) {
            const bool nonzero = u(rng) < deltaShare;
            e.put(nonzero, 205);
            if (!nonzero) continue;
            e.putEven(int(rng() % 2));
            const int form = int(rng() % 7); // 4, 8, literal, 12, 16, 20, 24
            e.put(form >= 2, 171);
            if (form < 2) {
                e.put(form == 0, 83);
                continue;
            }
            e.put(form == 2, 199);
            if (form == 2) {
                e.putLiteral(rng() % 128, 7);
                continue;
            }
            static constexpr int kSteps[3] = {140, 125, 104};
            for (int k = 0; k < 3 && form >= 3 + k; ++k) e.put(form == 3 + k, kSteps[k]);
        }
    }
    static constexpr uint8_t kVector[2][2] = {{237, 246}, {231, 243}};
    static constexpr uint8_t kShort[2][7] = {{253, 253, 254, 254, 254, 254, 254}, {245, 253, 254, 254, 254, 254, 254}};
    static constexpr uint8_t kBits[2][8] = {{254, 254, 254, 254, 254, 250, 250, 252},
                                            {254, 254, 254, 254, 254, 251, 251, 254}};
    auto update = [&](int prob) {
        const bool on = chosen();
        e.put(on, prob);
        if (on) e.putLiteral(rng() % 128, 7);
    };
    for (int i = 0; i < 2; ++i)
        for (int prob : kVector[i]) update(prob);
    for (int i = 0; i < 2; ++i)
        for (int prob : kShort[i]) update(prob);
    for (int i = 0; i < 2; ++i)
        for (int prob : kBits[i]) update(prob);
}

inline void randomBytes(std::vector<uint8_t>& v, size_t n, double density, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0, 1);
    for (size_t i = 0; i < n; ++i) v.push_back(u(rng) < density ? uint8_t(rng()) : 0);
}

// One picture: its header written, then a payload of random bytes.
inline std::vector<uint8_t> picture(const Picture& p, std::mt19937& rng) {
    std::vector<uint8_t> out;
    out.push_back(uint8_t((p.key ? 0 : 0x80) | (p.quantiser << 1) | (p.separate ? 1 : 0)));
    if (p.key) out.push_back(uint8_t((p.version << 3) | (p.profile << 1)));
    const bool offset = p.separate || p.profile == 0;
    const size_t offsetAt = out.size();
    if (offset) out.resize(out.size() + 2, 0);
    BoolEncoder e;
    auto filter = [&]() {
        e.put(p.filterMode2, 128);
        if (p.filterMode2) {
            e.putLiteral(uint32_t(p.threshold), 5);
            e.putLiteral(uint32_t(p.maxLength), 3);
        } else {
            e.put(p.filterMode, 128);
        }
        if (p.version >= 8) e.putLiteral(uint32_t(p.filterSet), 4);
    };
    if (p.key) {
        e.putLiteral(uint32_t(p.rows), 8);
        e.putLiteral(uint32_t(p.cols), 8);
        e.putLiteral(uint32_t(p.rows), 8);
        e.putLiteral(uint32_t(p.cols), 8);
        e.putLiteral(0, 2);
        if (p.profile) filter();
    } else {
        e.put(p.golden, 128);
        if (p.profile) {
            e.put(p.loopFilter, 128);
            if (p.loopFilter) e.put(0, 128);
            if (p.version >= 8) {
                e.put(1, 128);
                filter();
            }
        }
    }
    e.put(p.huffman, 128);
    if (!p.key && (p.modelUpdates > 0 || p.countDeltas > 0)) modelUpdates(e, p.modelUpdates, p.countDeltas, rng);
    const std::vector<uint8_t> head = e.finish();
    out.insert(out.end(), head.begin(), head.end());
    randomBytes(out, size_t(p.payloadBytes), p.density, rng);
    if (offset) {
        const size_t at = out.size();
        out[offsetAt] = uint8_t(at >> 8);
        out[offsetAt + 1] = uint8_t(at);
        randomBytes(out, size_t(p.payloadBytes), p.coefficientDensity < 0 ? p.density : p.coefficientDensity, rng);
        // No encoder starts a partition with 0xFF: its first byte is below
        // the initial range of 255. Decoders are free to read such data
        // differently (it breaks the decoder's value < range invariant).
        if (out[at] == 0xFF) out[at] = 0xFE;
    }
    return out;
}

// Pictures whose coefficients are chosen token by token: a key picture (every
// macroblock intra) or an inter picture whose every macroblock repeats mode 0
// (the last picture, no vector), with the default models and no model update,
// in one partition. Each block gives its token values by scan index (index 0:
// the DC token, which the decoder adds to its DC prediction).
struct TokenPicture {
    bool key = true;
    int quantiser = 63;
    int version = 8;
    int rows = 1, cols = 1;
    // rows x cols macroblocks x 6 blocks of 64 token values.
    std::vector<std::array<int16_t, 64>> blocks;
};

// The scan order of the default band map: zig-zag positions by scan index.
inline void defaultScan(uint8_t scan[64]) {
    static constexpr uint8_t kBands[64] = {0,  0,  1,  1,  1,  2,  2,  2,  2,  2,  2,  3,  3,  4,  4,  4,
                                           5,  5,  5,  5,  6,  6,  7,  7,  7,  7,  7,  8,  8,  9,  9,  9,
                                           9,  9,  9,  10, 10, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12,
                                           12, 13, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15};
    int n = 0;
    scan[n++] = 0;
    for (int band = 0; band < 16; ++band)
        for (int p = 1; p < 64; ++p)
            if (kBands[p] == band) scan[n++] = uint8_t(p);
}

namespace detail {

// The "no update" flags of every coefficient model, in the decoder's order.
inline void noCoefficientUpdates(BoolEncoder& e) {
    static constexpr uint8_t kDc[2][11] = {{146, 255, 181, 207, 232, 243, 238, 251, 244, 250, 249},
                                           {179, 255, 214, 240, 250, 255, 244, 255, 255, 255, 255}};
    static constexpr uint8_t kRun[2][14] = {{219, 246, 238, 249, 232, 239, 249, 255, 248, 253, 239, 244, 241, 248},
                                            {198, 232, 251, 253, 219, 241, 253, 255, 248, 249, 244, 238, 251, 255}};
    for (const auto& row : kDc)
        for (uint8_t p : row) e.put(0, p);
    e.put(0, 128); // no scan order update
    for (const auto& row : kRun)
        for (uint8_t p : row) e.put(0, p);
    uint8_t ac[3][2][6][11];
    std::fill(&ac[0][0][0][0], &ac[0][0][0][0] + sizeof ac, uint8_t(255));
    for (const auto& u : coreplayer::vp6::kAcUpdates) std::copy(u.prob, u.prob + 11, ac[u.cls][u.plane][u.band]);
    for (const auto& c : ac)
        for (const auto& pt : c)
            for (const auto& band : pt)
                for (uint8_t p : band) e.put(0, p);
}

} // namespace detail

inline std::vector<uint8_t> tokenPicture(const TokenPicture& tp) {
    std::vector<uint8_t> out;
    out.push_back(uint8_t((tp.key ? 0 : 0x80) | (tp.quantiser << 1)));
    // Profile 3 without a separate partition: no coefficient offset.
    if (tp.key) out.push_back(uint8_t((tp.version << 3) | (3 << 1)));
    BoolEncoder e;
    if (tp.key) {
        e.putLiteral(uint32_t(tp.rows), 8);
        e.putLiteral(uint32_t(tp.cols), 8);
        e.putLiteral(uint32_t(tp.rows), 8);
        e.putLiteral(uint32_t(tp.cols), 8);
        e.putLiteral(0, 2);
        e.put(0, 128); // filter mode 0 or 1 ...
        e.put(0, 128); // ... 0: bilinear
        if (tp.version >= 8) e.putLiteral(0, 4);
    } else {
        e.put(0, 128); // no golden refresh
        e.put(0, 128); // no loop filter
        if (tp.version >= 8) e.put(0, 128); // filter settings unchanged
    }
    e.put(0, 128); // boolean-coded coefficients
    if (!tp.key) {
        for (int c = 0; c < 3; ++c) {
            e.put(0, 174);
            e.put(0, 254);
        }
        static constexpr uint8_t kVector[] = {237, 246, 231, 243, 253, 253, 254, 254, 254, 254, 254,
                                              245, 253, 254, 254, 254, 254, 254, 254, 254, 254, 254,
                                              254, 250, 250, 252, 254, 254, 254, 254, 254, 251, 251, 254};
        for (uint8_t p : kVector) e.put(0, p);
    }
    detail::noCoefficientUpdates(e);
    // The models a key picture leaves: every token probability 128 and the
    // DC context probabilities derived from it.
    static constexpr int kM[3][5] = {{122, 0, 78, 139, 168}, {133, 0, 169, 214, 210}, {142, 0, 221, 246, 203}};
    static constexpr int kN[3][5] = {{133, 1, 171, 117, 79}, {51, 1, 71, 44, 38}, {-16, 1, -30, -3, 17}};
    static constexpr uint8_t kRuns[2][14] = {{198, 197, 196, 146, 198, 204, 169, 142, 130, 136, 149, 149, 191, 249},
                                             {135, 201, 181, 154, 98, 117, 132, 126, 146, 169, 184, 240, 246, 254}};
    static constexpr uint8_t kCategoryProbs[6][11] = {{159},
                                                      {165, 145},
                                                      {173, 148, 140},
                                                      {176, 155, 140, 135},
                                                      {180, 157, 141, 134, 130},
                                                      {254, 254, 243, 230, 196, 177, 153, 140, 133, 130, 129}};
    static constexpr int kCategoryBits[6] = {1, 2, 3, 4, 5, 11};
    static constexpr int kCategoryBase[6] = {5, 7, 11, 19, 35, 67};
    uint8_t ctx[3][5];
    for (int c = 0; c < 3; ++c)
        for (int n = 0; n < 5; ++n) ctx[c][n] = uint8_t(std::clamp(((128 * kM[c][n] + 128) >> 8) + kN[c][n], 1, 255));
    // A nonzero token from node 2 of the tree on, its extra bits and sign.
    auto value = [&](int v, const uint8_t* p) {
        const int mag = std::abs(v);
        e.put(mag > 1, p[2]);
        if (mag > 1 && mag <= 4) {
            e.put(0, p[3]);
            e.put(mag > 2, p[4]);
            if (mag > 2) e.put(mag == 4, p[5]);
        } else if (mag > 4) {
            e.put(1, p[3]);
            int cat = 0;
            while (cat < 5 && mag >= kCategoryBase[cat + 1]) ++cat;
            e.put(cat >= 2, p[6]);
            if (cat < 2) {
                e.put(cat, p[7]);
            } else {
                e.put(cat >= 4, p[8]);
                e.put(cat & 1, cat >= 4 ? p[10] : p[9]);
            }
            const int extra = mag - kCategoryBase[cat];
            for (int i = 0; i < kCategoryBits[cat]; ++i)
                e.put((extra >> (kCategoryBits[cat] - 1 - i)) & 1, kCategoryProbs[cat][i]);
        }
        e.putEven(v < 0);
    };
    // Mode 0 repeated: the repeat probability of context 1 (no candidates)
    // after mode 0, from the default counts A 8 and B 229.
    const int repeat = 255 - (255 * 229) / (229 + 8 + 1);
    std::vector<uint8_t> aboveY(size_t(2 * tp.cols)), aboveC[2] = {std::vector<uint8_t>(size_t(tp.cols)),
                                                                   std::vector<uint8_t>(size_t(tp.cols))};
    const uint8_t ac128[11] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
    for (int r = 0; r < tp.rows; ++r) {
        uint8_t left[4] = {};
        for (int c = 0; c < tp.cols; ++c) {
            if (!tp.key) e.put(1, repeat);
            for (int b = 0; b < 6; ++b) {
                const auto& blk = tp.blocks[size_t((r * tp.cols + c) * 6 + b)];
                uint8_t& L = left[b < 2 ? 0 : b < 4 ? 1 : b - 2];
                uint8_t& A = b < 4 ? aboveY[size_t(2 * c + (b & 1))] : aboveC[b - 4][size_t(c)];
                const uint8_t* P = ctx[L + A];
                const uint8_t dcProbs[11] = {P[0], P[1], P[2], P[3], P[4], 128, 128, 128, 128, 128, 128};
                e.put(blk[0] != 0, P[0]);
                L = A = blk[0] != 0;
                if (blk[0]) value(blk[0], dcProbs);
                int last = 0;
                for (int s = 1; s < 64; ++s)
                    if (blk[size_t(s)]) last = s;
                int s = 1;
                bool afterZeros = false;
                while (s <= last) {
                    if (!blk[size_t(s)]) {
                        int run = 0;
                        while (!blk[size_t(s + run)]) ++run;
                        const uint8_t* R = kRuns[s < 6 ? 0 : 1];
                        if (!afterZeros || s == 1) {
                            e.put(0, ac128[0]);
                            e.put(1, ac128[1]);
                        }
                        if (run <= 4) {
                            e.put(0, R[0]);
                            e.put(run >= 3, R[1]);
                            e.put(run == 2 || run == 4, run >= 3 ? R[3] : R[2]);
                        } else if (run <= 8) {
                            e.put(1, R[0]);
                            e.put(0, R[4]);
                            e.put(run >= 7, R[5]);
                            e.put(run == 6 || run == 8, run >= 7 ? R[7] : R[6]);
                        } else {
                            e.put(1, R[0]);
                            e.put(1, R[4]);
                            for (int i = 0; i < 6; ++i) e.put(((run - 9) >> i) & 1, R[8 + i]);
                        }
                        s += run;
                        afterZeros = true;
                        continue;
                    }
                    if (!(s > 1 && afterZeros)) e.put(1, ac128[0]);
                    value(blk[size_t(s)], ac128);
                    afterZeros = false;
                    ++s;
                }
                if (s < 64) {
                    e.put(0, ac128[0]);
                    e.put(0, ac128[1]);
                }
            }
        }
    }
    const std::vector<uint8_t> data = e.finish();
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline void put24(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x >> 16));
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}

// An FLV file of video tags, each message from its first byte (frame type
// and codec) on.
inline std::vector<uint8_t> flv(const std::vector<std::vector<uint8_t>>& messages) {
    std::vector<uint8_t> f = {'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0};
    uint32_t time = 0;
    for (const auto& m : messages) {
        const size_t start = f.size();
        f.push_back(9);
        put24(f, uint32_t(m.size()));
        put24(f, time);
        f.push_back(0);
        put24(f, 0);
        f.insert(f.end(), m.begin(), m.end());
        const uint32_t tag = uint32_t(f.size() - start);
        f.push_back(uint8_t(tag >> 24));
        put24(f, tag);
        time += 40;
    }
    return f;
}

// The FLV message of a picture (codec 4), or of a picture and its alpha
// picture (codec 5).
inline std::vector<uint8_t> message(bool key, const std::vector<uint8_t>& colour,
                                    const std::vector<uint8_t>* alpha = nullptr) {
    std::vector<uint8_t> m = {uint8_t((key ? 0x10 : 0x20) | (alpha ? 5 : 4)), 0};
    if (alpha) put24(m, uint32_t(colour.size()));
    m.insert(m.end(), colour.begin(), colour.end());
    if (alpha) m.insert(m.end(), alpha->begin(), alpha->end());
    return m;
}

// The NetStream tests' VP6 clip: 100 pictures of 4 x 3 macroblocks, a key
// picture every 25, sparse inter pictures with the in-loop filter on every
// other one, from the given seed.
struct ClipPicture {
    bool key;
    std::vector<uint8_t> data;
};
inline std::vector<ClipPicture> clip(int quantiser, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<ClipPicture> out;
    for (int i = 0; i < 100; ++i) {
        Picture p;
        p.rows = 3;
        p.cols = 4;
        p.key = i % 25 == 0;
        p.quantiser = quantiser;
        p.density = p.key ? 0.3 : 0.05;
        p.payloadBytes = p.key ? 600 : 120;
        p.loopFilter = !p.key && i % 2 == 0;
        out.push_back({p.key, picture(p, rng)});
    }
    return out;
}

// The benchmarks' 640x480 stream (40 x 30 macroblocks): picture i of it, a
// key picture every 25, sparse inter pictures with the in-loop filter on
// every other one.
inline Picture benchPicture(int i) {
    Picture p;
    p.rows = 30;
    p.cols = 40;
    p.key = i % 25 == 0;
    p.quantiser = 30;
    p.density = p.key ? 0.3 : 0.02;
    p.payloadBytes = p.key ? 60000 : 8000;
    p.loopFilter = !p.key && i % 2 == 0;
    return p;
}

} // namespace vp6writer
