#include "media/codecs/H263Decoder.h"

#include "media/codecs/H263Tables.h"
#include "media/codecs/H263VectorPredictor.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace coreplayer {

const uint8_t kH263ZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

uint32_t H263BitReader::read(int n) {
    if (n <= 0) return 0;
    if (left() < size_t(n)) {
        fail(4);
        position_ = bitLength_;
        return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        const size_t p = position_ + i;
        v = v << 1 | ((data_[p >> 3] >> (7 - (p & 7))) & 1u);
    }
    position_ += n;
    return v;
}

uint32_t H263BitReader::peek(int n) const {
    uint32_t v = 0;
    size_t p = position_;
    int i = 0;
    // Whole bytes where possible: the tables peek up to 13 bits per symbol.
    while (i < n) {
        if (p >= bitLength_) {
            v <<= (n - i);
            break;
        }
        const int inByte = 8 - int(p & 7);
        const int take = std::min(inByte, n - i);
        const uint32_t bits = (data_[p >> 3] >> (inByte - take)) & ((1u << take) - 1);
        v = v << take | bits;
        p += take;
        i += take;
    }
    return v;
}

namespace {

using namespace h263;

// A flat lookup of every code of a table by its next `bits` bits.
class Vlc {
public:
    Vlc(const Code* codes, int count, int firstSymbol, int bits) : bits_(bits), entries_(size_t(1) << bits) {
        for (int s = 0; s < count; ++s) {
            const int len = codes[s].length;
            const uint32_t base = uint32_t(codes[s].code) << (bits - len);
            for (uint32_t i = 0; i < (1u << (bits - len)); ++i) entries_[base + i] = {int16_t(firstSymbol + s), uint8_t(len)};
        }
    }
    // The symbol; on an invalid code error 12 and the position is kept.
    int decode(H263BitReader& b) const {
        const Entry& e = entries_[b.peek(bits_)];
        if (e.length == 0) {
            b.fail(12);
            return kInvalid;
        }
        if (b.left() < e.length) {
            b.fail(4);
            b.skip(int(b.left()));
            return kInvalid;
        }
        b.skip(e.length);
        return e.symbol;
    }
    static constexpr int kInvalid = -1000;

private:
    struct Entry {
        int16_t symbol = 0;
        uint8_t length = 0;
    };
    int bits_;
    std::vector<Entry> entries_;
};

struct RunLevel {
    uint8_t run, level;
};

struct Tables {
    Vlc intraMcbpc{kIntraMcbpc, 9, 0, 9};
    Vlc interMcbpc{kInterMcbpc, 21, 0, 9};
    Vlc cbpy{kCbpy, 16, 0, 6};
    Vlc mvd = makeMvd();
    Vlc tcoef{kTcoef, 103, 0, 12};
    RunLevel runLevel[102];

    Tables() {
        // Rows of the coefficient table in order: for each run the levels
        // 1..max; first without LAST, then with it.
        int n = 0;
        for (int run = 0; run < 27; ++run)
            for (int l = 1; l <= kMaxLevelNotLast[run]; ++l) runLevel[n++] = {uint8_t(run), uint8_t(l)};
        for (int run = 0; run <= 40; ++run)
            for (int l = 1; l <= maxLevelLast(run); ++l) runLevel[n++] = {uint8_t(run), uint8_t(l)};
    }
    static Vlc makeMvd() {
        Code codes[64];
        for (int v = -32; v < 32; ++v) {
            const Code m = kMvdMagnitude[v < 0 ? -v : v];
            codes[v + 32] = v == 0 ? m : Code{uint16_t(m.code << 1 | (v < 0 ? 1 : 0)), uint8_t(m.length + 1)};
        }
        return Vlc(codes, 64, -32, 13);
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

constexpr int kBorder = 16;

uint8_t clampByte(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

void transformPass(const int32_t* in, int inStep, int elemStep, int32_t* out, int outStep, int outElem, int shift,
                   bool firstPass) {
    for (int i = 0; i < 8; ++i) {
        const int32_t* s = in + i * inStep;
        int32_t* d = out + i * outStep;
        const int32_t in0 = s[0], in1 = s[elemStep], in2 = s[2 * elemStep], in3 = s[3 * elemStep];
        const int32_t in4 = s[4 * elemStep], in5 = s[5 * elemStep], in6 = s[6 * elemStep], in7 = s[7 * elemStep];
        if (!(in1 | in2 | in3 | in4 | in5 | in6 | in7)) {
            const int32_t dc = firstPass ? in0 * 4 : (in0 + 16) >> 5;
            for (int k = 0; k < 8; ++k) d[k * outElem] = dc;
            continue;
        }
        const int32_t z = (in2 + in6) * 4433;
        const int32_t t2 = z - in6 * 15137, t3 = z + in2 * 6270;
        const int32_t t0 = (in0 + in4) * 8192, t1 = (in0 - in4) * 8192;
        const int32_t a0 = t0 + t3, a3 = t0 - t3, a1 = t1 + t2, a2 = t1 - t2;
        const int32_t sum = (in7 + in3 + in5 + in1) * 9633;
        const int32_t u1 = -(in7 + in1) * 7373, u2 = -(in5 + in3) * 20995;
        const int32_t u3 = sum - (in7 + in3) * 16069, u4 = sum - (in5 + in1) * 3196;
        const int32_t b0 = in7 * 2446 + u1 + u3, b1 = in5 * 16819 + u2 + u4;
        const int32_t b2 = in3 * 25172 + u2 + u3, b3 = in1 * 12299 + u1 + u4;
        const int32_t round = 1 << (shift - 1);
        d[0] = (a0 + b3 + round) >> shift;
        d[7 * outElem] = (a0 - b3 + round) >> shift;
        d[1 * outElem] = (a1 + b2 + round) >> shift;
        d[6 * outElem] = (a1 - b2 + round) >> shift;
        d[2 * outElem] = (a2 + b1 + round) >> shift;
        d[5 * outElem] = (a2 - b1 + round) >> shift;
        d[3 * outElem] = (a3 + b0 + round) >> shift;
        d[4 * outElem] = (a3 - b0 + round) >> shift;
    }
}

} // namespace

void h263PredictBlock(const uint8_t* src, int srcStride, int hx, int hy, uint8_t* dst, int dstStride, int w) {
    for (int y = 0; y < w; ++y) {
        const uint8_t* a = src + y * srcStride;
        const uint8_t* c = a + srcStride;
        uint8_t* d = dst + y * dstStride;
        if (!hx && !hy)
            std::memcpy(d, a, size_t(w));
        else if (hx && !hy)
            for (int x = 0; x < w; ++x) d[x] = uint8_t((a[x] + a[x + 1] + 1) >> 1);
        else if (!hx)
            for (int x = 0; x < w; ++x) d[x] = uint8_t((a[x] + c[x] + 1) >> 1);
        else
            for (int x = 0; x < w; ++x) d[x] = uint8_t((a[x] + a[x + 1] + c[x] + c[x + 1] + 2) >> 2);
    }
}


void h263InverseTransform(const int32_t* in, int32_t* out) {
    int32_t work[64];
    // Columns first: element k of column i is in[k * 8 + i].
    transformPass(in, 1, 8, work, 1, 8, 11, true);
    transformPass(work, 8, 1, out, 8, 1, 18, false);
}

int32_t h263Dequantise(int32_t quant, int32_t level) {
    if (level == 0) return 0;
    const int32_t mag = level < 0 ? -level : level;
    int32_t rec = quant * (2 * mag + 1) - ((quant & 1) ? 0 : 1);
    rec = level < 0 ? -rec : rec;
    return std::clamp(rec, -2048, 2047);
}

bool H263Decoder::create(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    width_ = width;
    height_ = height;
    paddedWidth_ = (width + 15) & ~15;
    paddedHeight_ = (height + 15) & ~15;
    mbWidth_ = paddedWidth_ / 16;
    mbHeight_ = paddedHeight_ / 16;
    lumaStride_ = paddedWidth_ + 2 * kBorder;
    chromaStride_ = paddedWidth_ / 2 + 2 * kBorder;
    const size_t lumaBytes = size_t(lumaStride_) * size_t(paddedHeight_ + 2 * kBorder);
    const size_t chromaBytes = size_t(chromaStride_) * size_t(paddedHeight_ / 2 + 2 * kBorder);
    try {
        for (Frame& f : frames_) {
            f.memory.assign(lumaBytes + 2 * chromaBytes, 0x7F);
            f.y = f.memory.data() + kBorder * lumaStride_ + kBorder;
            f.cb = f.memory.data() + lumaBytes + kBorder * chromaStride_ + kBorder;
            f.cr = f.cb + chromaBytes;
        }
        const size_t mbs = size_t(mbWidth_) * size_t(mbHeight_);
        mbTypes_.assign(mbs, 0);
        mbQuant_.assign(mbs, 0);
        mbVectors_.assign(mbs * 4, Vector{});
    } catch (const std::bad_alloc&) {
        width_ = height_ = 0;
        return false;
    }
    current_ = 0;
    pictures_ = 0;
    output_ = YuvPlanes{};
    (void)tables();
    return true;
}

int H263Decoder::parseHeader(H263BitReader& b, H263PictureHeader& h) {
    if (b.left() < 17 || b.read(17) != 1) return kBadStream;
    h.version = int32_t(b.read(5));
    if (h.version > 1) return kBadStream;
    b.read(8); // temporal reference
    const uint32_t size = b.read(3);
    static constexpr int32_t kSizes[8][2] = {{0, 0}, {0, 0}, {352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}, {0, 0}};
    if (size == 0) {
        h.width = int32_t(b.read(8));
        h.height = int32_t(b.read(8));
    } else if (size == 1) {
        h.width = int32_t(b.read(16));
        h.height = int32_t(b.read(16));
    } else {
        h.width = kSizes[size][0];
        h.height = kSizes[size][1];
    }
    if (h.width == 0 || h.height == 0) return kBadStream;
    h.type = int32_t(b.read(2));
    h.deblocking = b.read(1) != 0;
    h.quant = int32_t(b.read(5));
    while (b.read(1)) b.read(8);
    if (b.error()) return b.error();
    // A picture quantiser of 0 has no reconstruction rule: the picture is refused.
    if (h.quant == 0) return kBadStream;
    return kOk;
}

int H263Decoder::peekHeader(const uint8_t* data, size_t length, H263PictureHeader& out) {
    H263BitReader b;
    b.reset(data, data ? length : 0);
    return parseHeader(b, out);
}

void H263Decoder::extendBorders(Frame& f) {
    auto extend = [](uint8_t* plane, int stride, int w, int h, int border) {
        for (int y = 0; y < h; ++y) {
            uint8_t* row = plane + y * stride;
            std::memset(row - border, row[0], size_t(border));
            std::memset(row + w, row[w - 1], size_t(border));
        }
        for (int y = 1; y <= border; ++y) {
            std::memcpy(plane - y * stride - border, plane - border, size_t(w + 2 * border));
            std::memcpy(plane + (h - 1 + y) * stride - border, plane + (h - 1) * stride - border, size_t(w + 2 * border));
        }
    };
    extend(f.y, lumaStride_, paddedWidth_, paddedHeight_, kBorder);
    extend(f.cb, chromaStride_, paddedWidth_ / 2, paddedHeight_ / 2, kBorder);
    extend(f.cr, chromaStride_, paddedWidth_ / 2, paddedHeight_ / 2, kBorder);
}

bool H263Decoder::decodeCoefficients(int start, int quant, int version, int32_t* coeff) {
    const Tables& t = tables();
    std::fill_n(coeff, 64, 0);
    int pos = start;
    for (;;) {
        const int sym = t.tcoef.decode(bits_);
        if (sym == Vlc::kInvalid) return true;
        int last, run, level;
        if (sym == kTcoefEscape) {
            if (version == 0) {
                last = int(bits_.read(1));
                run = int(bits_.read(6));
                level = int8_t(bits_.read(8));
            } else if (bits_.read(1) == 0) {
                last = int(bits_.read(1));
                run = int(bits_.read(6));
                level = int32_t(bits_.read(7) << 25) >> 25;
            } else {
                last = int(bits_.read(1));
                run = int(bits_.read(6));
                level = int32_t(bits_.read(11) << 21) >> 21;
            }
        } else {
            last = sym >= kTcoefFirstLast;
            run = t.runLevel[sym].run;
            level = t.runLevel[sym].level;
            if (bits_.read(1)) level = -level;
        }
        pos += run;
        if (pos > 63) return false;
        coeff[kH263ZigZag[pos]] = h263Dequantise(quant, level);
        ++pos;
        if (last || bits_.error()) return true;
    }
}

void H263Decoder::decodeIntraMacroblock(int mb, int cbp, int quant, int version, Frame& dst) {
    const int mbx = mb % mbWidth_, mby = mb / mbWidth_;
    int32_t coeff[64], pixels[64];
    for (int blk = 0; blk < 6; ++blk) {
        uint8_t* d;
        int stride;
        if (blk < 4) {
            stride = lumaStride_;
            d = dst.y + (mby * 16 + (blk >> 1) * 8) * stride + mbx * 16 + (blk & 1) * 8;
        } else {
            stride = chromaStride_;
            d = (blk == 4 ? dst.cb : dst.cr) + mby * 8 * stride + mbx * 8;
        }
        uint32_t dc = bits_.read(8);
        if (dc == 255) dc = 128;
        const bool coded = cbp & (32 >> blk);
        if (!coded) {
            for (int y = 0; y < 8; ++y) std::memset(d + y * stride, int(dc), 8);
            continue;
        }
        if (!decodeCoefficients(1, quant, version, coeff)) continue;
        coeff[0] = int32_t(dc) * 8;
        h263InverseTransform(coeff, pixels);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) d[y * stride + x] = clampByte(pixels[y * 8 + x]);
    }
}

H263Decoder::Vector H263Decoder::blockVector(int mb, int block) const {
    return mbVectors_[size_t(mb) * 4 + (mbTypes_[size_t(mb)] == 2 ? block : 0)];
}

H263Decoder::Vector H263Decoder::predict(int mb, int kind) const {
    return h263::predictMotionVector(mb % mbWidth_, mbWidth_, firstRow_, kind, [&](int dx, int dy, int block) {
        // This macroblock's own blocks as set so far; a neighbour's through its type.
        return dx == 0 && dy == 0 ? mbVectors_[size_t(mb) * 4 + size_t(block)]
                                  : blockVector(mb + dy * mbWidth_ + dx, block);
    });
}

void H263Decoder::decodeVectors(int mb, int type) {
    const Tables& t = tables();
    auto wrap = [](int32_t v) { return v >= 32 ? v - 64 : v < -32 ? v + 64 : v; };
    auto readDelta = [&](Vector& v) {
        const int dx = t.mvd.decode(bits_);
        const int dy = t.mvd.decode(bits_);
        v.x = dx == Vlc::kInvalid ? 0 : dx;
        v.y = dy == Vlc::kInvalid ? 0 : dy;
    };
    Vector* vec = &mbVectors_[size_t(mb) * 4];
    readDelta(vec[0]);
    if (type != 2) {
        const Vector p = predict(mb, 0);
        vec[0] = {wrap(vec[0].x + p.x), wrap(vec[0].y + p.y)};
        return;
    }
    for (int k = 0; k < 3; ++k) {
        const Vector p = predict(mb, k + 1);
        vec[k] = {wrap(vec[k].x + p.x), wrap(vec[k].y + p.y)};
        readDelta(vec[k + 1]);
    }
    const Vector p = predict(mb, 4);
    vec[3] = {wrap(vec[3].x + p.x), wrap(vec[3].y + p.y)};
}

int H263Decoder::decodeInterMacroblock(int mb, int type, int cbp, int quant, int version, const Frame& ref, Frame& dst) {
    if (type > 2) return kBadMacroblock;
    const int mbx = mb % mbWidth_, mby = mb / mbWidth_;
    decodeVectors(mb, type);
    int32_t residual[6][64];
    bool coded[6];
    int32_t coeff[64];
    for (int blk = 0; blk < 6; ++blk) {
        coded[blk] = (cbp & (32 >> blk)) != 0;
        if (coded[blk]) {
            if (decodeCoefficients(0, quant, version, coeff))
                h263InverseTransform(coeff, residual[blk]);
            else
                coded[blk] = false;
        }
    }
    const Vector* vec = &mbVectors_[size_t(mb) * 4];
    uint8_t pred[8 * 8];
    auto place = [&](const uint8_t* refPlane, uint8_t* dstPlane, int stride, int bx, int by, Vector v, int blk) {
        const uint8_t* src = refPlane + (by + (v.y >> 1)) * stride + bx + (v.x >> 1);
        h263PredictBlock(src, stride, v.x & 1, v.y & 1, pred, 8, 8);
        uint8_t* d = dstPlane + by * stride + bx;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                d[y * stride + x] = coded[blk] ? clampByte(pred[y * 8 + x] + residual[blk][y * 8 + x]) : pred[y * 8 + x];
    };
    for (int blk = 0; blk < 4; ++blk)
        place(ref.y, dst.y, lumaStride_, mbx * 16 + (blk & 1) * 8, mby * 16 + (blk >> 1) * 8, vec[type == 2 ? blk : 0], blk);
    Vector cv;
    if (type == 2) {
        auto chroma4 = [](int32_t s) {
            const int32_t a = s < 0 ? -s : s;
            const int32_t v = 2 * (a / 16) + kChromaRound[a % 16];
            return s < 0 ? -v : v;
        };
        cv = {chroma4(vec[0].x + vec[1].x + vec[2].x + vec[3].x), chroma4(vec[0].y + vec[1].y + vec[2].y + vec[3].y)};
    } else {
        cv = {h263ChromaVector(vec[0].x), h263ChromaVector(vec[0].y)};
    }
    place(ref.cb, dst.cb, chromaStride_, mbx * 8, mby * 8, cv, 4);
    place(ref.cr, dst.cr, chromaStride_, mbx * 8, mby * 8, cv, 5);
    return kOk;
}

void H263Decoder::copySkipped(int mbx, int mby, const Frame& ref, Frame& dst) {
    for (int y = 0; y < 16; ++y)
        std::memcpy(dst.y + (mby * 16 + y) * lumaStride_ + mbx * 16, ref.y + (mby * 16 + y) * lumaStride_ + mbx * 16, 16);
    for (int y = 0; y < 8; ++y) {
        const int o = (mby * 8 + y) * chromaStride_ + mbx * 8;
        std::memcpy(dst.cb + o, ref.cb + o, 8);
        std::memcpy(dst.cr + o, ref.cr + o, 8);
    }
}

int H263Decoder::decode(const uint8_t* data, size_t length) {
    if (width_ <= 0) return kNoMemory;
    bits_.reset(data, data ? length : 0);
    H263PictureHeader h;
    if (int status = parseHeader(bits_, h)) return status;
    if (h.width != width_ || h.height != height_) return kSizeChanged;
    const Tables& t = tables();
    Frame& dst = frames_[current_];
    const Frame& ref = frames_[1 - current_];
    int quant = h.quant;
    const int mbs = mbWidth_ * mbHeight_;
    if (h.type == 1 || h.type == 2) {
        extendBorders(frames_[1 - current_]);
        std::fill(mbVectors_.begin(), mbVectors_.end(), Vector{});
        for (int mb = 0; mb < mbs && !bits_.error(); ++mb) {
            firstRow_ = mb < mbWidth_;
            int sym;
            bool skipped = false;
            do {
                if (bits_.read(1)) {
                    skipped = true;
                    break;
                }
                sym = t.interMcbpc.decode(bits_);
            } while (sym == 20 && !bits_.error());
            if (bits_.error()) break;
            if (skipped) {
                mbTypes_[size_t(mb)] = 0;
                copySkipped(mb % mbWidth_, mb / mbWidth_, ref, dst);
                mbQuant_[size_t(mb)] = quant;
                continue;
            }
            const int type = sym >> 2, cbpc = sym & 3;
            const int cbpy = t.cbpy.decode(bits_);
            if (bits_.error()) break;
            if (type > 4) return kBadMacroblock;
            if (type == 1 || type == 4) quant = std::clamp(quant + kDquant[bits_.read(2)], 1, 31);
            mbTypes_[size_t(mb)] = int16_t(type);
            if (type >= 3) {
                decodeIntraMacroblock(mb, cbpy << 2 | cbpc, quant, h.version, dst);
            } else if (int status = decodeInterMacroblock(mb, type, (cbpy ^ 15) << 2 | cbpc, quant, h.version, ref, dst)) {
                return status;
            }
            mbQuant_[size_t(mb)] = quant;
        }
    } else if (h.type == 0) {
        for (int mb = 0; mb < mbs && !bits_.error(); ++mb) {
            int sym;
            do sym = t.intraMcbpc.decode(bits_);
            while (sym == 8 && !bits_.error());
            if (bits_.error()) break;
            const int type = sym < 4 ? 3 : 4;
            const int cbpy = t.cbpy.decode(bits_);
            if (type == 4) quant = std::clamp(quant + kDquant[bits_.read(2)], 1, 31);
            mbTypes_[size_t(mb)] = int16_t(type);
            decodeIntraMacroblock(mb, cbpy << 2 | (sym & 3), quant, h.version, dst);
            mbQuant_[size_t(mb)] = quant;
        }
    }
    if (int status = bits_.error()) return status;
    ++pictures_;
    output_.y = dst.y;
    output_.cb = dst.cb;
    output_.cr = dst.cr;
    output_.a = nullptr;
    output_.yStride = lumaStride_;
    output_.cStride = chromaStride_;
    if (h.type != 2) current_ = 1 - current_;
    return kOk;
}

} // namespace coreplayer
