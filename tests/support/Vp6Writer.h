#pragma once
// A small VP6 stream writer for the decoder tests: a boolean encoder that
// mirrors the decoder (the equiprobable read included), picture headers with
// their fields set, payloads of chosen density, and an FLV wrapper so that an
// independent decoder can read the same stream.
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
    }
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

} // namespace vp6writer
