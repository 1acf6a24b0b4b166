/*
 * Turns VP6 data into planar frames: parseHeader settles the picture's settings and opens its bit
 * sources, the model readers update the probabilities, and decodeMacroblocks runs block by block
 * through header, tokens, DC prediction and reconstruction. Probability models, vector maps and
 * the last and golden frames persist between pictures, so pictures must be decoded in stream
 * order, starting with a key frame. A picture is built in target_, then swapped into last_ and
 * given extended borders so that later vectors may point outside it. Coefficients stay in zig-zag
 * order until idct, and reconstruct leaves them zero for the next macroblock.
 */
#include "media/codecs/Vp6Decoder.h"

#include "media/codecs/Vp6Tables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace coreplayer {

using namespace vp6;

namespace {

// Pixels of margin around the luma plane; chroma planes take half. allocateFrame reserves it,
// extendBorders fills it and predictBlock tests against it, so all three have to agree.
constexpr int kBorder = 48;
// The area a block's prediction may read around its integer position: from
// kEdgeBefore pixels before it, kEdgeArea pixels in each direction.
constexpr int kEdgeBefore = 3, kEdgeArea = 16;

// Maps a coefficient's zig-zag index to its place in the 8 x 8 block, row times 8 plus column.
// Only idct applies it; scan_ and the coefficient arrays work with the zig-zag index itself.
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// Band of each zig-zag index. The values never decrease, so rebuildScan turns this table into the
// plain order 0, 1, 2 and so on until a stream changes a band.
constexpr uint8_t kDefaultBands[64] = {0,  0,  1,  1,  1,  2,  2,  2,  2,  2,  2,  3,  3,  4,  4,  4,
                                       5,  5,  5,  5,  6,  6,  7,  7,  7,  7,  7,  8,  8,  9,  9,  9,
                                       9,  9,  9,  10, 10, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12,
                                       12, 13, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15};
// Weights of the ten modes for each of the three neighbour contexts. Table A weighs a change to
// the mode, table B a repeat of it; deriveModeProbabilities turns both into bit probabilities.
constexpr uint8_t kDefaultModeA[3][10] = {{42, 2, 7, 42, 22, 3, 2, 5, 1, 0}, {8, 1, 8, 0, 0, 2, 1, 0, 1, 0},
                                          {35, 1, 6, 34, 0, 2, 1, 1, 1, 0}};
constexpr uint8_t kDefaultModeB[3][10] = {{69, 1, 1, 44, 6, 1, 0, 1, 0, 0}, {229, 1, 0, 0, 0, 1, 0, 0, 1, 0},
                                          {122, 1, 1, 46, 0, 1, 0, 0, 1, 0}};
constexpr uint8_t kDefaultShort[2][7] = {{225, 146, 172, 147, 214, 39, 156}, {204, 170, 119, 235, 140, 230, 228}};
constexpr uint8_t kDefaultLongBits[2][8] = {{247, 210, 135, 68, 138, 220, 239, 246},
                                            {244, 184, 201, 44, 173, 221, 239, 253}};
constexpr uint8_t kDefaultRuns[2][14] = {{198, 197, 196, 146, 198, 204, 169, 142, 130, 136, 149, 149, 191, 249},
                                         {135, 201, 181, 154, 98, 117, 132, 126, 146, 169, 184, 240, 246, 254}};
constexpr uint8_t kDcUpdate[2][11] = {{146, 255, 181, 207, 232, 243, 238, 251, 244, 250, 249},
                                      {179, 255, 214, 240, 250, 255, 244, 255, 255, 255, 255}};
constexpr uint8_t kRunUpdate[2][14] = {{219, 246, 238, 249, 232, 239, 249, 255, 248, 253, 239, 244, 241, 248},
                                       {198, 232, 251, 253, 219, 241, 253, 255, 248, 249, 244, 238, 251, 255}};
constexpr uint8_t kScanUpdate[64] = {0,   132, 132, 159, 153, 151, 161, 170, 164, 162, 136, 110, 103, 114, 129, 118,
                                     124, 125, 132, 136, 114, 110, 142, 135, 134, 123, 143, 126, 153, 183, 166, 161,
                                     171, 180, 179, 164, 203, 218, 225, 217, 215, 206, 203, 217, 229, 241, 248, 243,
                                     253, 255, 253, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
// Slope (in 1/256) and offset that adapt the first five DC nodes to the number of non-zero
// neighbours. Node 1 has slope 0 and offset 1, a mere filler, as the DC reading in readTokens does
// not consult that node.
constexpr int kDcCtxM[3][5] = {{122, 0, 78, 139, 168}, {133, 0, 169, 214, 210}, {142, 0, 221, 246, 203}};
constexpr int kDcCtxN[3][5] = {{133, 1, 171, 117, 79}, {51, 1, 71, 44, 38}, {-16, 1, -30, -3, 17}};
// Steps fall as the index rises, so quantiser 0 is the coarsest and 63 the finest.
// loopFilterStrength follows the same direction.
constexpr uint8_t kDcQ[64] = {47, 47, 47, 47, 45, 43, 43, 43, 43, 43, 42, 41, 41, 40, 40, 40, 40, 35, 35, 35, 35, 33,
                              33, 33, 33, 32, 32, 32, 27, 27, 26, 26, 25, 25, 24, 24, 23, 23, 19, 19, 19, 19, 18, 18,
                              17, 16, 16, 16, 16, 16, 15, 11, 11, 11, 10, 10, 9,  8,  7,  5,  3,  3,  2,  2};
constexpr uint8_t kAcQ[64] = {94, 92, 90, 88, 86, 82, 78, 74, 70, 66, 62, 58, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                              44, 43, 42, 40, 39, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21,
                              20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1};
// Row and column offsets of the cells searched for vectors, in order of preference. Entries 0 and
// 1 are the cells directly above and to the left, which is what the tests index < 2 rely on. Every
// offset points to a cell that precedes the current one in decoding order.
constexpr int kNeighbours[12][2] = {{-1, 0},  {0, -1},  {-1, -1}, {-1, 1}, {-2, 0}, {0, -2},
                                    {-1, -2}, {-2, -1}, {-2, 1},  {-1, 2}, {-2, -2}, {-2, 2}};
// Extra-bit probabilities of the six categories, most significant first.
constexpr uint8_t kCategoryProbs[6][11] = {{159},
                                           {165, 145},
                                           {173, 148, 140},
                                           {176, 155, 140, 135},
                                           {180, 157, 141, 134, 130},
                                           {254, 254, 243, 230, 196, 177, 153, 140, 133, 130, 129}};
constexpr int kCategoryBits[6] = {1, 2, 3, 4, 5, 11};
// With the bit counts above, the categories join without gaps: 5 to 6, 7 to 10, 11 to 18, 19 to
// 34, 35 to 66 and 67 to 2114.
constexpr int kCategoryBase[6] = {5, 7, 11, 19, 35, 67};

inline uint8_t clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Eight pixels of prediction plus a residual (a row of it, or one value for
// the row), clamped: sums stay within 16 bits as the residuals do.
inline void addRow8(uint8_t* __restrict dst, const uint8_t* __restrict pred, const int16_t* __restrict residual) {
    for (int c = 0; c < 8; ++c) dst[c] = clamp255(int16_t(pred[c] + residual[c]));
}
inline void addRow8(uint8_t* __restrict dst, const uint8_t* __restrict pred, int k) {
    for (int c = 0; c < 8; ++c) dst[c] = clamp255(int16_t(pred[c] + k));
}

// Groups scan positions for the choice of AC probabilities. The argument is the position in the
// scan, not the zig-zag index stored at it.
int bandOf(int s) {
    if (s <= 1) return 0;
    if (s <= 4) return 1;
    if (s <= 10) return 2;
    if (s <= 21) return 3;
    if (s <= 36) return 4;
    return 5;
}
// Coarser than bandOf: positions 11 to 63 share band 3 here, where the boolean path splits them
// again at 22 and 37. The two are not interchangeable.
int huffmanBandOf(int s) {
    if (s <= 1) return 0;
    if (s <= 4) return 1;
    if (s <= 10) return 2;
    return 3;
}

// Reference a mode predicts from: 0 for none (mode 1), 1 for the last frame, 2 for the golden
// frame. Vector candidates and DC predictors are shared only between blocks with the same value.
int refOfMode(int mode) {
    if (mode == 1) return 0;
    if (mode == 5 || mode == 6 || mode == 8 || mode == 9) return 2;
    return 1;
}

inline int16_t sat16(int v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
// Multiplies by c / 65536, dropping the fraction downwards. Narrowing x to 16 bits first is part
// of the arithmetic, and it keeps the product within int: 64277 x 32768 is 2106228736, just below
// 2^31.
inline int mul(int c, int x) { return (c * int(int16_t(x))) >> 16; }

// One row (columnPass false) or column of the inverse transform; the two
// passes differ in which sums saturate and which wrap.
void idct8(int16_t* p, int step, bool columnPass) {
    // The constants are 65536 x cos(k x pi / 16) for k from 1 to 7. All eight inputs are read
    // before anything is stored, which lets the transform work in place.
    const int c1 = 64277, c2 = 60547, c3 = 54491, c4 = 46341, c5 = 36410, c6 = 25080, c7 = 12785;
    const int x0 = p[0], x1 = p[step], x2 = p[2 * step], x3 = p[3 * step];
    const int x4 = p[4 * step], x5 = p[5 * step], x6 = p[6 * step], x7 = p[7 * step];
    const int A = mul(c1, x1) + mul(c7, x7), B = mul(c7, x1) - mul(c1, x7);
    const int C = mul(c3, x3) + mul(c5, x5), D = mul(c3, x5) - mul(c5, x3);
    int Ad, Bd, Cd, Dd, E, F;
    // The wrapping and saturating casts swap places between the passes. They matter only for
    // extreme coefficients, but a difference there would enter the reference frame and spread
    // through later predictions.
    if (!columnPass) {
        Ad = mul(c4, int16_t(A - C));
        Bd = mul(c4, int16_t(B - D));
        Cd = A + C;
        Dd = B + D;
        E = mul(c4, sat16(x0 + x4));
        F = mul(c4, sat16(x0 - x4));
    } else {
        Ad = mul(c4, sat16(A - C));
        Bd = mul(c4, sat16(B - D));
        Cd = sat16(A + C);
        Dd = sat16(B + D);
        E = mul(c4, int16_t(x0 + x4));
        F = mul(c4, int16_t(x0 - x4));
    }
    const int G = mul(c2, x2) + mul(c6, x6), H = mul(c6, x2) - mul(c2, x6);
    const int Ed = E - G, Gd = E + G, Add = F + Ad, Bdd = Bd - H, Fd = F - Ad, Hd = Bd + H;
    const int out[8] = {Gd + Cd, Add + Hd, Add - Hd, Ed + Dd, Ed - Dd, Fd + Bdd, Fd - Bdd, Gd - Cd};
    // The column pass alone rounds and divides by 16, which removes the scale of the transform;
    // the row pass keeps full precision for it.
    for (int i = 0; i < 8; ++i) p[i * step] = columnPass ? int16_t((out[i] + 8) >> 4) : int16_t(out[i]);
}

// Smooths twelve positions of one edge; p is the first pixel behind the edge, `across` steps over
// it and `along` follows it. With a, b, c, d = 100, 100, 108, 108 and strength 8, v is 20 and dd
// is 2, so the middle pixels become 102 and 106.
void loopFilterEdge(uint8_t* p, int along, int across, int strength) {
    for (int i = 0; i < 12; ++i, p += along) {
        const int a = p[-2 * across], b = p[-across], c = p[0], d = p[across];
        const int v = (a - d) + 3 * (c - b) + 4;
        const int dd = v >> 3;
        const int mag = std::abs(dd);
        int f = 0;
        if (mag < strength) f = dd;
        else if (mag < 2 * strength) f = (dd < 0 ? -1 : 1) * (2 * strength - mag);
        p[-across] = clamp255(b + f);
        p[0] = clamp255(c - f);
    }
}

// `rows` rows of eight pixels filtered along `step` with the taps t. The
// bilinear taps (t[0] and t[3] zero, the others summing to 128) cannot leave
// 0..255, so only the four-tap filter clamps.
template <bool kFourTap>
void filterRows(uint8_t* __restrict out, const uint8_t* __restrict src, ptrdiff_t stride, ptrdiff_t step,
                const int16_t* t, int rows) {
    const int t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3];
#if defined(__SSE2__)
    if (kFourTap) {
        // The same sums in 32 bits, four pixels per multiply-add of pairs;
        // the two saturating packs clamp to 0..255 as clamp255 does.
        const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi32(64);
        // Two taps per 32-bit lane, the first in the low half, to match the interleaved pixel
        // pairs. The casts through uint16_t stop a negative tap from sign-extending over its
        // partner in the high half.
        const __m128i tab = _mm_set1_epi32(int32_t(uint16_t(t0)) | int32_t(uint32_t(uint16_t(t1)) << 16));
        const __m128i tcd = _mm_set1_epi32(int32_t(uint16_t(t2)) | int32_t(uint32_t(uint16_t(t3)) << 16));
        auto load = [&](const uint8_t* q) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)), zero);
        };
        for (int r = 0; r < rows; ++r, src += stride, out += 8) {
            // The rows read run from one step before the block to two steps after it; callers must
            // supply that margin.
            const __m128i a = load(src - step), b = load(src), c = load(src + step), d = load(src + 2 * step);
            const __m128i ab0 = _mm_unpacklo_epi16(a, b), ab1 = _mm_unpackhi_epi16(a, b);
            const __m128i cd0 = _mm_unpacklo_epi16(c, d), cd1 = _mm_unpackhi_epi16(c, d);
            const __m128i s0 = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(ab0, tab), _mm_madd_epi16(cd0, tcd)), round);
            const __m128i s1 = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(ab1, tab), _mm_madd_epi16(cd1, tcd)), round);
            const __m128i v = _mm_packs_epi32(_mm_srai_epi32(s0, 7), _mm_srai_epi32(s1, 7));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
        }
        return;
    }
#endif
    for (int r = 0; r < rows; ++r, src += stride, out += 8) {
        const uint8_t *a = src - step, *b = src, *c = src + step, *d = src + 2 * step;
        for (int i = 0; i < 8; ++i) {
            if (kFourTap)
                out[i] = clamp255((t0 * a[i] + t1 * b[i] + t2 * c[i] + t3 * d[i] + 64) >> 7);
            else
                out[i] = uint8_t((t1 * b[i] + t2 * c[i] + 64) >> 7);
        }
    }
}

// Coarser quantisers (low q) produce stronger block edges and so get the larger limits.
int loopFilterStrength(int q) {
    if (q <= 1) return 14;
    if (q <= 3) return 13;
    if (q <= 5) return 12;
    if (q <= 9) return 10;
    if (q <= 35) return 8;
    if (q <= 41) return 7;
    if (q <= 47) return 6;
    if (q <= 51) return 5;
    if (q <= 58) return 4;
    if (q <= 62) return 3;
    return 2;
}

// Builds a Huffman tree of n leaves from their weights (see the decoder's
// token reading): entries hold 2 x leaf + 1 or the position of a node.
void buildTree(const uint32_t* weights, int n, int16_t* tree) {
    // Repeatedly joins the two lightest entries of a list kept in ascending order. Weights 5, 1, 2
    // give tree = {2, 1, 3, 5}: bit 1 is leaf 0, bits 0 0 leaf 1 and bits 0 1 leaf 2.
    struct Item {
        uint32_t w;
        int16_t ref;
    };
    // Sixteen entries bound n; the trees built here have 12 and 9 leaves.
    Item list[16];
    int count = 0;
    auto insert = [&](Item it) {
        // Stopping at an equal weight puts the new item in front of its equals. This tie rule
        // shapes the codes, so a sort with another order of equals would misread the stream.
        int i = 0;
        while (i < count && list[i].w < it.w) ++i;
        for (int j = count; j > i; --j) list[j] = list[j - 1];
        list[i] = it;
        ++count;
    };
    // A zero weight counts as 1, so even a leaf of no weight takes part with a positive weight.
    for (int i = 0; i < n; ++i) insert({weights[i] ? weights[i] : 1u, int16_t(2 * i + 1)});
    // Nodes are placed from the back, two entries each. After n - 1 joins the last one, the root,
    // lands at position 0, where hufSymbol starts.
    int pos = 2 * (n - 1);
    while (count >= 2) {
        const Item a = list[0], b = list[1];
        for (int j = 2; j < count; ++j) list[j - 2] = list[j];
        count -= 2;
        pos -= 2;
        tree[pos] = a.ref;
        tree[pos + 1] = b.ref;
        insert({a.w + b.w, int16_t(pos)});
    }
}

// Multiplies the probabilities along each path of the token tree into a weight per token: 0 is a
// zero, 1 to 4 are values, 5 to 10 categories and 11 the end of the block. With p[0] = p[1] = 128,
// w[11] is 64 and w[0] is 63. The truncation after each product affects the weights, so the
// products must not be regrouped.
void tokenWeights(const uint8_t* p, uint32_t* w) {
    auto m = [](uint32_t a, uint32_t b) { return (a * b) >> 8; };
    w[11] = m(p[0], p[1]);
    w[0] = m(255 - p[1], p[0]);
    w[1] = m(255 - p[0], p[2]);
    const uint32_t b = m(255 - p[0], 255 - p[2]);
    const uint32_t c = m(b, p[3]);
    w[2] = m(c, p[4]);
    const uint32_t c2 = m(c, 255 - p[4]);
    w[3] = m(c2, p[5]);
    w[4] = m(c2, 255 - p[5]);
    const uint32_t b1 = m(b, 255 - p[3]);
    const uint32_t d = m(p[6], b1);
    w[5] = m(d, p[7]);
    w[6] = m(d, 255 - p[7]);
    const uint32_t b2 = m(b1, 255 - p[6]);
    const uint32_t e = m(p[8], b2);
    w[7] = m(e, p[9]);
    w[8] = m(e, 255 - p[9]);
    const uint32_t b3 = m(b2, 255 - p[8]);
    w[9] = m(b3, p[10]);
    w[10] = m(b3, 255 - p[10]);
}

} // namespace

// ---- boolean decoder ----

void Vp6BoolDecoder::init(const uint8_t* start, const uint8_t* end) {
    // Loads 32 bits at once, with zeros for bytes past the end, so that short or empty input needs
    // no special case. count_ is the number of shifts left until the next byte is due.
    range_ = 255;
    count_ = 8;
    value_ = 0;
    for (int i = 0; i < 4; ++i) value_ = (value_ << 8) | (start + i < end ? start[i] : 0);
    next_ = start + 4;
    end_ = end;
}

// Reads a bit at even odds, which takes a single shift instead of a search for the needed amount.
int Vp6BoolDecoder::readEven() {
    const int bit = decide((range_ + 1) >> 1);
    range_ <<= 1;
    value_ <<= 1;
    if (--count_ == 0) {
        count_ = 8;
        if (next_ < end_) value_ |= *next_;
        // The position advances past the end too; from there on zero bits are shifted in and
        // reading never fails.
        ++next_;
    }
    return bit;
}

// Most significant bit first: the bits 1, 0, 1 give 5.
uint32_t Vp6BoolDecoder::readLiteral(int bits) {
    uint32_t v = 0;
    while (bits-- > 0) v = (v << 1) | uint32_t(readEven());
    return v;
}

int Vp6BoolDecoder::readProb7() {
    const int v = int(readLiteral(7));
    // Stored probabilities have seven bits and become 2 to 254 in even steps; 0 becomes 1, so that
    // no probability is zero.
    return v ? 2 * v : 1;
}

// ---- decoder ----

Vp6Decoder::Vp6Decoder() { std::memcpy(bandMap_, kDefaultBands, 64); }

// Reads what the first bytes tell without touching any decoder state. For an inter picture the
// fields beyond the first byte keep their defaults, because version, profile and size come from
// the preceding key frame.
Vp6Status Vp6Decoder::peekHeader(const uint8_t* data, size_t length, Vp6Header& out) {
    if (!data || length < 1) return Vp6Status::kShort;
    out = Vp6Header();
    out.inter = data[0] >> 7;
    out.quantiser = (data[0] >> 1) & 63;
    out.separate = data[0] & 1;
    if (out.inter) return Vp6Status::kOk;
    const uint8_t b1 = length > 1 ? data[1] : 0;
    out.version = b1 >> 3;
    out.profile = (b1 >> 1) & 3;
    if (out.version > 8) return Vp6Status::kBadVersion;
    if (b1 & 1) return Vp6Status::kReserved;
    size_t start = 2;
    // The two offset bytes are present only in these cases; without them the size follows directly
    // behind the version byte.
    if (out.separate || out.profile == 0) {
        out.coefficientOffset = (length > 2 ? data[2] << 8 : 0) | (length > 3 ? data[3] : 0);
        if (size_t(out.coefficientOffset) > length) return Vp6Status::kBadOffset;
        start = 4;
    }
    Vp6BoolDecoder bd;
    bd.init(data + std::min(start, length), data + length);
    out.rows = int(bd.readLiteral(8));
    out.cols = int(bd.readLiteral(8));
    if (!out.rows || !out.cols) return Vp6Status::kZeroSize;
    return Vp6Status::kOk;
}

// Reports the header errors decode() would return, but changes nothing, so a caller can test data
// without harming the references held. An inter picture has no version byte, which puts its offset
// at bytes 1 and 2 instead of 2 and 3.
Vp6Status Vp6Decoder::check(const uint8_t* data, size_t length) const {
    Vp6Header h;
    const Vp6Status st = peekHeader(data, length, h);
    if (st != Vp6Status::kOk) return st;
    // A macroblock has 256 luma pixels, so the limit applies to the coded size; 64 bits keep the
    // comparison free of overflow.
    if (!h.inter) return int64_t(h.rows) * h.cols * 256 > maxPixels_ ? Vp6Status::kTooLarge : Vp6Status::kOk;
    if (!rows_) return Vp6Status::kNeedKeyFrame;
    if (h.separate || profile_ == 0) {
        const size_t offset = size_t(length > 1 ? data[1] << 8 : 0) | (length > 2 ? data[2] : 0);
        if (offset > length) return Vp6Status::kBadOffset;
    }
    return Vp6Status::kOk;
}

// Works on local copies of version, profile and filter settings and stores them after the last
// check that can refuse the data, so a refused header leaves those of the previous picture in
// force.
Vp6Status Vp6Decoder::parseHeader(const uint8_t* data, size_t length, bool& huffman) {
    if (!data || length < 1) return Vp6Status::kShort;
    const uint8_t* end = data + length;
    auto byteAt = [&](size_t i) -> int { return i < length ? data[i] : 0; };
    const bool inter = data[0] >> 7;
    const int q = (data[0] >> 1) & 63;
    const bool separate = data[0] & 1;
    int version = version_, profile = profile_;
    size_t pos = 1;
    if (!inter) {
        version = byteAt(1) >> 3;
        profile = (byteAt(1) >> 1) & 3;
        if (version > 8) return Vp6Status::kBadVersion;
        if (byteAt(1) & 1) return Vp6Status::kReserved;
        pos = 2;
    } else if (!rows_) {
        return Vp6Status::kNeedKeyFrame;
    }
    int offset = 0;
    if (separate || profile == 0) {
        offset = (byteAt(pos) << 8) | byteAt(pos + 1);
        pos += 2;
        // A partition that would start past the end is no picture's: other
        // data read as VP6 (a Sorenson picture's first bytes give a version
        // 0 key frame with an offset above 32767) fails here, before a size
        // read from its bytes costs a decode of up to 4080 x 4080 pixels.
        if (size_t(offset) > length) return Vp6Status::kBadOffset;
    }
    bd_.init(data + std::min(pos, length), end);
    int filterMode = filterMode_, threshold = varianceThreshold_, maxLength = maxVectorLength_, set = filterSet_;
    // Filter mode 0 is bilinear, 1 is four-tap and 2 lets predictBlock decide per block. Streams
    // below version 8 scale the threshold by 32 (a coded 3 means 96) and use filter set 16 without
    // reading any bits for it.
    auto readFilter = [&]() {
        if (bd_.read(128)) {
            filterMode = 2;
            threshold = int(bd_.readLiteral(5)) << (version < 8 ? 5 : 0);
            maxLength = int(bd_.readLiteral(3));
        } else {
            filterMode = bd_.read(128);
        }
        set = version < 8 ? 16 : int(bd_.readLiteral(4));
    };
    bool golden = false, loop = false;
    if (!inter) {
        const int rows = int(bd_.readLiteral(8)), cols = int(bd_.readLiteral(8));
        // These eighteen bits are consumed only to bring the decoder to the flags that follow.
        bd_.readLiteral(8);
        bd_.readLiteral(8);
        bd_.readLiteral(2);
        if (!rows || !cols) return Vp6Status::kZeroSize;
        if (int64_t(rows) * cols * 256 > maxPixels_) return Vp6Status::kTooLarge;
        // Frames are reallocated, and thereby cleared, only when the size or the luma-only choice
        // changes.
        if (rows != rows_ || cols != cols_ || lumaOnly_ != allocatedLumaOnly_) {
            if (!resize(rows, cols)) return Vp6Status::kTooLarge;
        }
        if (profile != 0) readFilter();
    } else {
        golden = bd_.read(128);
        if (profile != 0) {
            loop = bd_.read(128);
            // The second flag is read to stay in step with the stream; its value is not used.
            if (loop) bd_.read(128);
            if (version < 8) set = 16;
            else if (bd_.read(128)) readFilter();
        }
    }
    huffman = bd_.read(128);
    version_ = version;
    profile_ = profile;
    inter_ = inter;
    quantiser_ = q;
    golden_ = golden;
    loopFilter_ = loop;
    filterMode_ = filterMode;
    varianceThreshold_ = threshold;
    maxVectorLength_ = maxLength;
    filterSet_ = set;
    // Needs no version or profile, but must run before any block is reconstructed.
    setQuantiser(q);
    const bool useOffset = separate || profile == 0;
    // Tokens come from one of three sources: the header's own decoder continuing in place, a
    // second boolean decoder at the offset, or plain bits for the Huffman trees.
    tokens_ = &bd_;
    if (useOffset && !huffman) {
        coeffBd_.init(data + std::min(size_t(offset), length), end);
        tokens_ = &coeffBd_;
    }
    if (huffman) {
        hNext_ = data + (useOffset ? std::min(size_t(offset), length) : 0);
        hEnd_ = end;
        hCache_ = 0;
        hBits_ = 0;
    }
    // Vector limits in quarter pixels, in the coordinates of decodeMacroblockHeader. At column 0 x
    // is 384, so a vector may reach 376 units or 94 pixels to the left; at row 0 y is 192, which
    // allows 184 units or 46 pixels upwards. The right and bottom sides mirror this, with the
    // limit itself excluded.
    limits_[0] = 8;
    limits_[1] = 64 * (cols_ + 6) + 376;
    limits_[2] = 8;
    limits_[3] = 64 * (rows_ + 6) - 8;
    return Vp6Status::kOk;
}

// Puts the planes of a frame into one zeroed block. The y, u and v pointers address the first
// visible pixel, so negative offsets reach into the border. A luma-only frame has null chroma
// pointers, which extendBorders and copyVisible test for.
void Vp6Decoder::allocateFrame(Frame& f) {
    const size_t lumaArea = size_t(lumaStride_) * size_t(height_ + 2 * kBorder);
    const size_t chromaArea = lumaOnly_ ? 0 : size_t(chromaStride_) * size_t(height_ / 2 + kBorder);
    f.memory.assign(lumaArea + 2 * chromaArea + size_t(lumaStride_), 0);
    uint8_t* base = f.memory.data();
    f.y = base + size_t(kBorder) * lumaStride_ + kBorder;
    if (lumaOnly_) {
        f.u = f.v = nullptr;
    } else {
        f.u = base + lumaArea + size_t(kBorder / 2) * chromaStride_ + kBorder / 2;
        f.v = f.u + chromaArea;
    }
}

bool Vp6Decoder::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    width_ = 16 * cols;
    height_ = 16 * rows;
    // Room for both borders, rounded up to 16 bytes. A width of 320 gives 416 for luma and 208 for
    // chroma.
    lumaStride_ = (width_ + 2 * kBorder + 15) & ~15;
    chromaStride_ = (width_ / 2 + kBorder + 15) & ~15;
    // The maps carry three extra cells on each side of the picture, so the neighbour search, which
    // reaches two cells away, needs no bounds checks. Cells outside keep mode 1 and are skipped by
    // it.
    gridCols_ = cols + 6;
    // Offsets become single indices for this width: with 20 columns the grid is 26 wide and {-1,
    // 1} turns into -25.
    for (int i = 0; i < 12; ++i) neighbours_[i] = kNeighbours[i][0] * gridCols_ + kNeighbours[i][1];
    modeMap_.assign(size_t(gridCols_) * size_t(rows + 6), 1);
    mvMap_.assign(2 * modeMap_.size(), 0);
    aboveY_.assign(size_t(2 * cols + 8), Context());
    aboveU_.assign(size_t(cols + 8), Context());
    aboveV_.assign(size_t(cols + 8), Context());
    allocatedLumaOnly_ = lumaOnly_;
    allocateFrame(target_);
    allocateFrame(last_);
    allocateFrame(goldenFrame_);
    haveFrame_ = false;
    return true;
}

// Fills the step tables, skipping the work when the quantiser repeats. Quantiser 0 gives 188 for
// DC and 376 for AC; 63 gives 8 and 4.
void Vp6Decoder::setQuantiser(int q) {
    if (q == prevQuantiser_) return;
    prevQuantiser_ = q;
    for (int i = 0; i < 64; ++i) dqLuma_[i] = dqChroma_[i] = int16_t(4 * kAcQ[q]);
    dqLuma_[0] = dqChroma_[0] = int16_t(4 * kDcQ[q]);
}

// Orders the zig-zag indices by band, and by index within a band. Bands are four-bit values, so
// the sixteen rounds place all 64 entries; index 0 stays first.
void Vp6Decoder::rebuildScan() {
    int n = 0;
    scan_[n++] = 0;
    for (int band = 0; band < 16; ++band)
        for (int p = 1; p < 64; ++p)
            if (bandMap_[p] == band) scan_[n++] = uint8_t(p);
    // selector_[j] tells how far into the zig-zag order the first j scan entries reach, which
    // later picks the cheapest transform. Versions above 6 store one more than the highest index,
    // earlier ones the index itself, so version_ must be set before this runs.
    int largest = 0;
    for (int j = 1; j <= 64; ++j) {
        largest = std::max<int>(largest, scan_[j - 1]);
        selector_[j] = uint8_t(largest + (version_ > 6 ? 1 : 0));
    }
    selector_[0] = selector_[1];
}

// Gives a key frame fixed starting models, since it carries no mode or vector updates, and the
// inter pictures after it modify these. Setting the map to mode 1 also hides the vectors left in
// mvMap_.
void Vp6Decoder::resetKeyModels() {
    std::memcpy(modeA_, kDefaultModeA, sizeof modeA_);
    std::memcpy(modeB_, kDefaultModeB, sizeof modeB_);
    vecSign_[0] = vecSign_[1] = 128;
    vecLong_[0] = 162;
    vecLong_[1] = 164;
    std::memcpy(vecShort_, kDefaultShort, sizeof vecShort_);
    std::memcpy(vecBits_, kDefaultLongBits, sizeof vecBits_);
    std::memcpy(bandMap_, kDefaultBands, 64);
    rebuildScan();
    std::fill(modeMap_.begin(), modeMap_.end(), int8_t(1));
}

void Vp6Decoder::readModeModels() {
    // Signed change in steps of 4. Common sizes have short codes; others take seven bits, up to
    // 508, which is why the sums below are clamped.
    auto delta = [&]() -> int {
        if (!bd_.read(205)) return 0;
        const bool negative = bd_.readEven();
        int mag;
        if (bd_.read(171)) {
            if (bd_.read(199)) mag = 4 * int(bd_.readLiteral(7));
            else if (bd_.read(140)) mag = 12;
            else if (bd_.read(125)) mag = 16;
            else if (bd_.read(104)) mag = 20;
            else mag = 24;
        } else {
            mag = bd_.read(83) ? 4 : 8;
        }
        return negative ? -mag : mag;
    };
    for (int c = 0; c < 3; ++c) {
        if (bd_.read(174)) {
            // One preset row holds twenty weights per context, ten for table A and then ten for
            // table B. Further changes below apply on top of it.
            const int row = int(bd_.readLiteral(4));
            std::memcpy(modeA_[c], kModePresets[row][c], 10);
            std::memcpy(modeB_[c], kModePresets[row][c] + 10, 10);
        }
        if (bd_.read(254)) {
            for (int m = 0; m < 10; ++m) {
                // B comes before A for each mode in the stream; swapping the lines would give each
                // table the other's changes.
                modeB_[c][m] = clamp255(modeB_[c][m] + delta());
                modeA_[c][m] = clamp255(modeA_[c][m] + delta());
            }
        }
    }
    // Runs without regard to the flags, because after a key frame the reset weights have no
    // derived probabilities yet.
    deriveModeProbabilities();
}

void Vp6Decoder::deriveModeProbabilities() {
    for (int c = 0; c < 3; ++c) {
        for (int m = 0; m < 10; ++m) {
            const uint32_t a = modeA_[c][m], b = modeB_[c][m];
            // Probability of the bit that says the mode does not repeat. With the default weights
            // 42 and 69 it is 255 - 17595 / 112 = 98, so a larger B makes a repeat cheaper.
            repeatProb_[c][m] = uint8_t(255 - (255 * b) / (b + a + 1));
            uint32_t w[10], s = 0;
            for (int k = 0; k < 10; ++k) {
                // The previous mode weighs nothing in the tree, as the repeat bit has already
                // dealt with it.
                w[k] = k == m ? 0 : 100u * modeA_[c][k];
                s += w[k];
            }
            uint8_t* t = treeProb_[c][m];
            // Like every other node, the first divides by its sum plus one.
            t[0] = uint8_t(1 + 255 * (w[0] + w[2] + w[3] + w[4]) / (s + 1));
            t[1] = uint8_t(1 + 255 * (w[0] + w[2]) / (w[0] + w[2] + w[3] + w[4] + 1));
            t[2] = uint8_t(1 + 255 * (w[1] + w[7]) / (w[1] + w[7] + w[5] + w[6] + w[8] + w[9] + 1));
            t[3] = uint8_t(1 + 255 * w[0] / (w[0] + w[2] + 1));
            t[4] = uint8_t(1 + 255 * w[3] / (w[3] + w[4] + 1));
            t[5] = uint8_t(1 + 255 * w[1] / (w[1] + w[7] + 1));
            t[6] = uint8_t(1 + 255 * (w[5] + w[6]) / (w[5] + w[6] + w[8] + w[9] + 1));
            t[7] = uint8_t(1 + 255 * w[5] / (w[5] + w[6] + 1));
            t[8] = uint8_t(1 + 255 * w[8] / (w[8] + w[9] + 1));
        }
    }
}

// Replaces vector probabilities whose update flag is set; the others carry over from earlier
// pictures. The order is fixed by the stream: the form and sign of both components, then the short
// trees, then the long bits.
void Vp6Decoder::readVectorModels() {
    static constexpr uint8_t kLongUp[2] = {237, 231}, kSignUp[2] = {246, 243};
    static constexpr uint8_t kShortUp[2][7] = {{253, 253, 254, 254, 254, 254, 254}, {245, 253, 254, 254, 254, 254, 254}};
    static constexpr uint8_t kBitsUp[2][8] = {{254, 254, 254, 254, 254, 250, 250, 252},
                                              {254, 254, 254, 254, 254, 251, 251, 254}};
    for (int i = 0; i < 2; ++i) {
        if (bd_.read(kLongUp[i])) vecLong_[i] = uint8_t(bd_.readProb7());
        if (bd_.read(kSignUp[i])) vecSign_[i] = uint8_t(bd_.readProb7());
    }
    for (int i = 0; i < 2; ++i)
        for (int n = 0; n < 7; ++n)
            if (bd_.read(kShortUp[i][n])) vecShort_[i][n] = uint8_t(bd_.readProb7());
    for (int i = 0; i < 2; ++i)
        for (int n = 0; n < 8; ++n)
            if (bd_.read(kBitsUp[i][n])) vecBits_[i][n] = uint8_t(bd_.readProb7());
}

void Vp6Decoder::readCoefficientModels() {
    // Last value sent for each tree node. On a key frame a node without an update takes it, even
    // across planes, classes and bands: if node 3 is sent once as 200, later contexts get 200
    // until a new value arrives. On an inter picture such a node keeps its old probability.
    uint8_t fallback[11];
    std::memset(fallback, 128, sizeof fallback);
    for (int pt = 0; pt < 2; ++pt)
        for (int n = 0; n < 11; ++n) {
            if (bd_.read(kDcUpdate[pt][n])) dcProb_[pt][n] = fallback[n] = uint8_t(bd_.readProb7());
            else if (!inter_) dcProb_[pt][n] = fallback[n];
        }
    if (!inter_) std::memcpy(runProb_, kDefaultRuns, sizeof runProb_);
    if (bd_.read(128)) {
        // Starts at 1 because index 0, the DC coefficient, has a fixed place in the scan.
        for (int p = 1; p < 64; ++p)
            if (bd_.read(kScanUpdate[p])) bandMap_[p] = uint8_t(bd_.readLiteral(4));
        rebuildScan();
    } else if (!inter_) {
        rebuildScan();
    }
    for (int g = 0; g < 2; ++g)
        for (int n = 0; n < 14; ++n)
            if (bd_.read(kRunUpdate[g][n])) runProb_[g][n] = uint8_t(bd_.readProb7());
    static uint8_t update[3][2][6][11];
    static bool built = false;
    if (!built) {
        // Contexts that kAcUpdates does not list keep an update probability of 255.
        std::memset(update, 255, sizeof update);
        for (const AcUpdate& u : kAcUpdates) std::memcpy(update[u.cls][u.plane][u.band], u.prob, 11);
        built = true;
    }
    for (int c = 0; c < 3; ++c)
        for (int pt = 0; pt < 2; ++pt)
            for (int band = 0; band < 6; ++band)
                for (int n = 0; n < 11; ++n) {
                    if (bd_.read(update[c][pt][band][n])) acProb_[c][pt][band][n] = fallback[n] = uint8_t(bd_.readProb7());
                    else if (!inter_) acProb_[c][pt][band][n] = fallback[n];
                }
    // Must follow the DC updates above. A node of 128 becomes 61 + 133 = 194 with no non-zero
    // neighbour and 71 - 16 = 55 with two, so a zero DC is expected less among busy neighbours.
    for (int pt = 0; pt < 2; ++pt)
        for (int c = 0; c < 3; ++c)
            for (int n = 0; n < 5; ++n) {
                const int v = ((dcProb_[pt][n] * kDcCtxM[c][n] + 128) >> 8) + kDcCtxN[c][n];
                dcCtxProb_[pt][c][n] = uint8_t(std::clamp(v, 1, 255));
            }
}

// Each step uses the results of the one before: the header opens bd_, the models are read from it
// in stream order, and the macroblocks need them complete. The result is kOk even if the
// macroblocks ended early; stoppedEarly_ records that.
Vp6Status Vp6Decoder::decode(const uint8_t* data, size_t length) {
    bool huffman = false;
    const Vp6Status st = parseHeader(data, length, huffman);
    if (st != Vp6Status::kOk) return st;
    huffman_ = huffman;
    if (!inter_) resetKeyModels();
    else {
        readModeModels();
        readVectorModels();
        // Mode repetition starts anew with each inter picture, as if the preceding macroblock had
        // mode 0.
        prevMode_ = 0;
    }
    readCoefficientModels();
    stoppedEarly_ = !decodeMacroblocks();
    // The new picture becomes the reference by a swap, and the former reference becomes the buffer
    // for the next one. The golden frame is refreshed afterwards, so this picture still predicted
    // from the old one.
    std::swap(target_, last_);
    extendBorders(last_);
    if (!inter_ || golden_) {
        copyVisible(last_, goldenFrame_);
        extendBorders(goldenFrame_);
    }
    haveFrame_ = true;
    return Vp6Status::kOk;
}

// Repeats the edge pixels into the border. The sides are filled first, since the rows then copied
// up and down include them and so fill the corners too.
void Vp6Decoder::extendBorders(Frame& f) {
    auto plane = [](uint8_t* origin, int w, int h, int stride, int border) {
        for (int r = 0; r < h; ++r) {
            uint8_t* row = origin + size_t(r) * stride;
            std::memset(row - border, row[0], size_t(border));
            std::memset(row + w, row[w - 1], size_t(border));
        }
        for (int r = 1; r <= border; ++r) {
            std::memcpy(origin - size_t(r) * stride - border, origin - border, size_t(w + 2 * border));
            std::memcpy(origin + size_t(h - 1 + r) * stride - border, origin + size_t(h - 1) * stride - border,
                        size_t(w + 2 * border));
        }
    };
    plane(f.y, width_, height_, lumaStride_, kBorder);
    if (f.u) {
        plane(f.u, width_ / 2, height_ / 2, chromaStride_, kBorder / 2);
        plane(f.v, width_ / 2, height_ / 2, chromaStride_, kBorder / 2);
    }
}

// Leaves out the borders, which the caller fills again with extendBorders.
void Vp6Decoder::copyVisible(const Frame& from, Frame& to) {
    for (int r = 0; r < height_; ++r)
        std::memcpy(to.y + size_t(r) * lumaStride_, from.y + size_t(r) * lumaStride_, size_t(width_));
    if (from.u && to.u)
        for (int r = 0; r < height_ / 2; ++r) {
            std::memcpy(to.u + size_t(r) * chromaStride_, from.u + size_t(r) * chromaStride_, size_t(width_ / 2));
            std::memcpy(to.v + size_t(r) * chromaStride_, from.v + size_t(r) * chromaStride_, size_t(width_ / 2));
        }
}

// Returns false as soon as a vector leaves the allowed range; the macroblocks from there on are
// not written.
bool Vp6Decoder::decodeMacroblocks() {
    for (Context& c : aboveY_) c = Context();
    for (Context& c : aboveU_) c = Context();
    for (Context& c : aboveV_) c = Context();
    for (int p = 0; p < 3; ++p) lastDc_[p][0] = lastDc_[p][1] = lastDc_[p][2] = 0;
    // Without a usable neighbour, the first mode 1 block of each chroma plane is predicted from
    // 128, in luma from 0.
    lastDc_[1][0] = lastDc_[2][0] = 128;
    if (huffman_) {
        // Huffman zero runs carry on from one macroblock to the next but not into another picture.
        // The trees depend on the probabilities just read, so they are built here for each such
        // picture.
        dcRun_[0] = dcRun_[1] = eobRun_[0] = eobRun_[1] = 0;
        buildHuffmanTrees();
    }
    for (int row = 0; row < rows_; ++row) {
        // What lies to the left belongs to the current row, while the contexts above last for the
        // whole picture.
        for (Context& c : left_) c = Context();
        for (int col = 0; col < cols_; ++col) {
            aboveYPos_ = size_t(6 + 2 * col);
            aboveCPos_ = size_t(3 + col);
            for (int b = 0; b < 6; ++b) {
                // Byte offset from the plane's first visible pixel. With a stride of 416, block 3
                // at row 1, column 2 starts at 24 x 416 + 40 = 10024.
                blocks_[b].offset = b < 4 ? (16 * row + 8 * (b >> 1)) * lumaStride_ + 16 * col + 8 * (b & 1)
                                          : 8 * row * chromaStride_ + 8 * col;
            }
            mbMode_ = 1;
            if (inter_) {
                if (!decodeMacroblockHeader(row, col)) return false;
            } else {
                for (Block& blk : blocks_) blk.mvx = blk.mvy = 0;
            }
            if (huffman_) readTokensHuffman();
            else readTokens(*tokens_);
            // Prediction needs the mode and the coded DC difference, and reconstruct needs the
            // finished DC, so these calls cannot be reordered.
            predictDc();
            reconstruct(row, col);
        }
    }
    return true;
}

// Finds the first non-zero vector among neighbours with the same reference and the first one that
// differs from it. If above and left both hold (4, 0) and the cell above left holds (0, 8),
// nearest is (4, 0) with index 0, nearMv is (0, 8) and the context 0. The context is 2 if only one
// vector was found and 1 if none was; index 12 also means none.
void Vp6Decoder::findCandidates(int pos, int ref, int16_t nearest[2], int16_t nearMv[2], int& index, int* context) {
    nearest[0] = nearest[1] = nearMv[0] = nearMv[1] = 0;
    index = 12;
    bool haveNear = false;
    for (int i = 0; i < 12; ++i) {
        const int p = pos + neighbours_[i];
        const int mode = modeMap_[size_t(p)];
        if (mode == 1 || refOfMode(mode) != ref) continue;
        const int16_t vx = mvMap_[2 * size_t(p)], vy = mvMap_[2 * size_t(p) + 1];
        if (!vx && !vy) continue;
        if (index == 12) {
            nearest[0] = vx;
            nearest[1] = vy;
            index = i;
        } else if (vx != nearest[0] || vy != nearest[1]) {
            nearMv[0] = vx;
            nearMv[1] = vy;
            haveNear = true;
            break;
        }
    }
    if (context) *context = index == 12 ? 1 : haveNear ? 0 : 2;
}

// Modes 0 and 5 copy from the last and the golden frame, 1 uses no reference, 2 and 6 read a new
// vector, 3 and 8 take the nearest, 4 and 9 the second candidate, and 7 gives each luma block its
// own vector.
int Vp6Decoder::decodeMode(int prev, int c) {
    if (bd_.read(repeatProb_[c][prev])) return prev;
    const uint8_t* t = treeProb_[c][prev];
    if (bd_.read(t[0])) {
        if (!bd_.read(t[2])) return bd_.read(t[5]) ? 7 : 1;
        if (bd_.read(t[6])) return 8 + bd_.read(t[8]);
        return 5 + bd_.read(t[7]);
    }
    if (bd_.read(t[1])) return 3 + bd_.read(t[4]);
    return bd_.read(t[3]) ? 2 : 0;
}

// Adds a coded difference to the prediction, first horizontally, then vertically.
void Vp6Decoder::readVector(int16_t pred[2], int16_t out[2]) {
    for (int i = 0; i < 2; ++i) {
        int mag;
        if (bd_.read(vecLong_[i])) {
            mag = 0;
            static constexpr int kOrder[7] = {0, 1, 2, 7, 6, 5, 4};
            for (int bit : kOrder) mag += bd_.read(vecBits_[i][bit]) << bit;
            // Bit 3 comes last and is sent only if a higher bit is set. Otherwise the value would
            // be below 8 without it, which the short form covers, so the bit is implied: low bits
            // of 5 alone mean 13.
            if (mag & 0xF0) mag += bd_.read(vecBits_[i][3]) << 3;
            else mag += 8;
        } else {
            const uint8_t* p = vecShort_[i];
            if (bd_.read(p[0])) mag = bd_.read(p[4]) ? 6 + bd_.read(p[6]) : 4 + bd_.read(p[5]);
            else mag = bd_.read(p[1]) ? 2 + bd_.read(p[3]) : bd_.read(p[2]);
        }
        if (mag && bd_.read(vecSign_[i])) mag = -mag;
        out[i] = int16_t(pred[i] + mag);
    }
}

bool Vp6Decoder::decodeMacroblockHeader(int row, int col) {
    const int pos = (row + 3) * gridCols_ + col + 3;
    // Position in quarter pixels, a macroblock being 64 wide; the added constants are the same
    // that limits_ accounts for.
    const int x = 64 * (col + 3) + 192, y = 64 * (row + 3);
    int16_t nearest[2], nearMv[2], gNearest[2], gNear[2], mv[2] = {0, 0};
    int index = 12, gIndex = 12, context = 1;
    findCandidates(pos, 1, nearest, nearMv, index, &context);
    const int mode = decodeMode(prevMode_, context);
    prevMode_ = mode;
    mbMode_ = mode;
    // Stored for the neighbour search of later macroblocks, as are the vectors below.
    modeMap_[size_t(pos)] = int8_t(mode);
    int16_t zero[2] = {0, 0};
    switch (mode) {
    // A candidate predicts a new vector only if it came from the cell directly above or to the
    // left; one from further away is replaced by zero.
    case 2: readVector(index < 2 ? nearest : zero, mv); break;
    case 3: mv[0] = nearest[0], mv[1] = nearest[1]; break;
    case 4: mv[0] = nearMv[0], mv[1] = nearMv[1]; break;
    case 6:
        findCandidates(pos, 2, gNearest, gNear, gIndex, nullptr);
        readVector(gIndex < 2 ? gNearest : zero, mv);
        break;
    case 8:
    case 9:
        findCandidates(pos, 2, gNearest, gNear, gIndex, nullptr);
        if (mode == 8) mv[0] = gNearest[0], mv[1] = gNearest[1];
        else mv[0] = gNear[0], mv[1] = gNear[1];
        break;
    default: break;
    }
    if (mode != 7) {
        mvMap_[2 * size_t(pos)] = mv[0];
        mvMap_[2 * size_t(pos) + 1] = mv[1];
        for (Block& blk : blocks_) blk.mvx = mv[0], blk.mvy = mv[1];
        // The whole 16 x 16 area must stay within the limits; a false result ends the picture.
        return x + mv[0] >= limits_[0] && x + mv[0] + 64 < limits_[1] && y + mv[1] >= limits_[2] &&
               y + mv[1] + 64 < limits_[3];
    }
    // The four sub-modes come first, then the vectors of the blocks that
    // code one.
    int kinds[4];
    for (int& kind : kinds) {
        // Two bits per block: 0 is no motion, 1 a new vector, 2 the nearest and 3 the second
        // candidate.
        kind = int(bd_.readEven()) << 1;
        kind |= bd_.readEven();
    }
    int sx = 0, sy = 0;
    for (int b = 0; b < 4; ++b) {
        const int kind = kinds[b];
        int16_t v[2] = {0, 0};
        if (kind == 1) readVector(index < 2 ? nearest : zero, v);
        else if (kind == 2) v[0] = nearest[0], v[1] = nearest[1];
        else if (kind == 3) v[0] = nearMv[0], v[1] = nearMv[1];
        const int bx = x + ((b & 1) ? 32 : 0), by = y + ((b & 2) ? 32 : 0);
        if (!(bx + v[0] >= limits_[0] && bx + v[0] + 32 < limits_[1] && by + v[1] >= limits_[2] &&
              by + v[1] + 32 < limits_[3]))
            return false;
        blocks_[b].mvx = v[0];
        blocks_[b].mvy = v[1];
        sx += v[0];
        sy += v[1];
    }
    // Later macroblocks see the vector of the last, bottom right block as that of the whole
    // macroblock.
    mvMap_[2 * size_t(pos)] = blocks_[3].mvx;
    mvMap_[2 * size_t(pos) + 1] = blocks_[3].mvy;
    // Mean of the four luma vectors for chroma, with halves rounded away from zero: a sum of 6
    // gives 2 and -6 gives -2.
    auto avg = [](int s) { return int16_t(s >= 0 ? (s + 2) >> 2 : (s + 1) >> 2); };
    blocks_[4].mvx = blocks_[5].mvx = avg(sx);
    blocks_[4].mvy = blocks_[5].mvy = avg(sy);
    return true;
}

namespace {

// The value of a token from node 2 on of the token tree.
template <class Bit>
int tokenValue(Bit bit, const uint8_t* p) {
    // Nodes 0 and 1 (zero and end of block) are left to the caller, so the result is at least 1.
    // Values up to 4 are magnitudes; 5 to 10 name a category whose extra bits the caller has to
    // read.
    if (!bit(p[2])) return 1;
    if (!bit(p[3])) return bit(p[4]) ? 3 + bit(p[5]) : 2;
    if (!bit(p[6])) return 5 + bit(p[7]);
    if (!bit(p[8])) return 7 + bit(p[9]);
    return 9 + bit(p[10]);
}

} // namespace

void Vp6Decoder::readTokens(Vp6BoolDecoder& shared) {
    // A local copy keeps the decoder's state in registers across the
    // macroblock's stores.
    Vp6BoolDecoder bd = shared;
    auto bit = [&bd](int p) { return bd.read(p); };
    // Token 7 is category 2 with three extra bits and base 11, so the bits 1, 0, 1 make 16.
    auto magnitude = [&](int token) {
        if (token <= 4) return token;
        const int cat = token - 5;
        int v = 0;
        for (int i = 0; i < kCategoryBits[cat]; ++i) v = (v << 1) | bd.read(kCategoryProbs[cat][i]);
        return kCategoryBase[cat] + v;
    };
    for (int b = 0; b < 6; ++b) {
        Block& blk = blocks_[b];
        const int pt = b < 4 ? 0 : 1;
        // Entries 0 and 1 belong to the two luma block rows, 2 and 3 to the chroma planes.
        Context& L = left_[b < 2 ? 0 : b < 4 ? 1 : b - 2];
        Context& A = b < 4 ? aboveY_[aboveYPos_ + (b & 1)] : (b == 4 ? aboveU_ : aboveV_)[aboveCPos_];
        const uint8_t* P = dcCtxProb_[pt][L.nonzero + A.nonzero];
        uint8_t probs[11];
        // The first five nodes depend on the neighbours; the others come straight from the
        // picture's DC probabilities.
        std::memcpy(probs, P, 5);
        std::memcpy(probs + 5, dcProb_[pt] + 5, 6);
        // Class of the preceding coefficient: 0 for zero, 1 for a magnitude of one, 2 for more. It
        // selects the probabilities of the next one.
        int cls = 0;
        if (!bd.read(probs[0])) {
            L.nonzero = A.nonzero = 0;
        } else {
            L.nonzero = A.nonzero = 1;
            const int mag = magnitude(tokenValue(bit, probs));
            blk.coeff[0] = int16_t(bd.readEven() ? -mag : mag);
            cls = mag == 1 ? 1 : 2;
        }
        int s = 1;
        while (s < 64) {
            const uint8_t* Q = acProb_[cls][pt][bandOf(s)];
            // After a run of zeros the next coefficient cannot be zero, so its first two nodes are
            // not in the stream. At position 1 class 0 only means a zero DC, and the nodes are
            // present.
            if (!(s > 1 && cls == 0)) {
                if (!bd.read(Q[0])) {
                    if (!bd.read(Q[1])) break;
                    const uint8_t* R = runProb_[s < 6 ? 0 : 1];
                    int run;
                    if (!bd.read(R[0])) {
                        run = !bd.read(R[1]) ? 1 + bd.read(R[2]) : 3 + bd.read(R[3]);
                    } else if (!bd.read(R[4])) {
                        run = !bd.read(R[5]) ? 5 + bd.read(R[6]) : 7 + bd.read(R[7]);
                    } else {
                        run = 9;
                        // Long runs add six bits, lowest first, for lengths of 9 to 72. This can
                        // carry s past 63, which ends the loop and is the reason for the limit of
                        // 64 below.
                        for (int i = 0; i < 6; ++i) run += bd.read(R[8 + i]) << i;
                    }
                    s += run;
                    cls = 0;
                    continue;
                }
            }
            const int mag = magnitude(tokenValue(bit, Q));
            blk.coeff[scan_[s]] = int16_t(bd.readEven() ? -mag : mag);
            cls = mag == 1 ? 1 : 2;
            ++s;
        }
        // Here s is one past the last position reached, which is the count of scan entries
        // selector_ expects.
        blk.selector = selector_[std::min(s, 64)];
    }
    // Without this the next macroblock would read the same bits again.
    shared = bd;
}

// Takes n bits, most significant first, refilling the cache by whole bytes. Past the end the bytes
// count as zero, so truncated data still yields symbols.
uint32_t Vp6Decoder::hufBits(int n) {
    while (hBits_ < n) {
        hCache_ = (hCache_ << 8) | (hNext_ < hEnd_ ? *hNext_ : 0);
        ++hNext_;
        hBits_ += 8;
    }
    hBits_ -= n;
    return uint32_t(hCache_ >> hBits_) & ((1u << n) - 1);
}

int Vp6Decoder::hufSymbol(const int16_t* tree) {
    int pos = 0;
    for (;;) {
        // An even entry is the position of the next node and an odd one is 2 x leaf + 1, so the
        // lowest bit tells them apart.
        const int16_t e = tree[pos + int(hufBits(1))];
        if (e & 1) return e >> 1;
        pos = e;
    }
}

void Vp6Decoder::buildHuffmanTrees() {
    uint32_t w[12];
    for (int pt = 0; pt < 2; ++pt) {
        // Uses the plain DC probabilities, not those adapted to the neighbours: the Huffman path
        // has no neighbour contexts.
        tokenWeights(dcProb_[pt], w);
        buildTree(w, 12, dcTree_[pt]);
        for (int c = 0; c < 3; ++c)
            for (int band = 0; band < 6; ++band) {
                tokenWeights(acProb_[c][pt][band], w);
                buildTree(w, 12, acTree_[c][pt][band]);
            }
    }
    auto m = [](uint32_t a, uint32_t b) { return (a * b) >> 8; };
    for (int g = 0; g < 2; ++g) {
        const uint8_t* q = runProb_[g];
        // Leaves 0 to 7 stand for zero runs of 1 to 8 and leaf 8 for the long runs with six extra
        // bits.
        uint32_t r[9];
        const uint32_t a = m(q[1], q[0]);
        r[0] = m(a, q[2]);
        r[1] = m(a, 255 - q[2]);
        const uint32_t b = m(255 - q[1], q[0]);
        r[2] = m(b, q[3]);
        r[3] = m(b, 255 - q[3]);
        const uint32_t c = m(m(q[4], 255 - q[0]), q[5]);
        r[4] = m(c, q[6]);
        r[5] = m(c, 255 - q[6]);
        const uint32_t d = m(255 - q[5], m(255 - q[0], q[4]));
        r[6] = m(d, q[7]);
        r[7] = m(d, 255 - q[7]);
        r[8] = m(255 - q[4], 255 - q[0]);
        buildTree(r, 9, runTree_[g]);
    }
}

void Vp6Decoder::readTokensHuffman() {
    // Number of blocks in a run, this one included: code 0 is 1, code 1 is 2, code 2 gives 3 to 6,
    // and code 3 gives 7 to 10 or 11 to 74 depending on the next bit.
    auto runLength = [&]() -> int {
        const uint32_t v = hufBits(2);
        if (v == 0) return 1;
        if (v == 1) return 2;
        if (v == 2) return 3 + int(hufBits(2));
        return hufBits(1) ? 11 + int(hufBits(6)) : 7 + int(hufBits(2));
    };
    auto value = [&](int token) {
        int mag = token;
        if (token > 4) {
            const int cat = token - 5;
            mag = kCategoryBase[cat] + int(hufBits(kCategoryBits[cat]));
        }
        return hufBits(1) ? -mag : mag;
    };
    for (int b = 0; b < 6; ++b) {
        Block& blk = blocks_[b];
        const int pt = b < 4 ? 0 : 1;
        int cls = 0;
        // Blocks still covered by a run have a zero DC and no DC token. Luma and chroma count
        // separately; a run of 3 covers this block and the next two of its kind.
        if (dcRun_[pt] > 0) {
            --dcRun_[pt];
        } else {
            const int token = hufSymbol(dcTree_[pt]);
            // An end token in place of the DC leaves the whole block empty, and a pending run of
            // AC-free blocks is not counted down.
            if (token == 11) {
                blk.selector = selector_[1];
                continue;
            }
            if (token == 0) {
                dcRun_[pt] = runLength() - 1;
            } else {
                const int v = value(token);
                blk.coeff[0] = int16_t(v);
                cls = (v == 1 || v == -1) ? 1 : 2;
            }
        }
        // Such a block may have a DC but has no AC tokens.
        if (eobRun_[pt] > 0) {
            --eobRun_[pt];
            blk.selector = selector_[2];
            continue;
        }
        int s = 1;
        int sel = 64;
        for (;;) {
            const int token = hufSymbol(acTree_[cls][pt][huffmanBandOf(s)]);
            if (token == 11) {
                // Only an end directly at the first AC position is followed by a run length.
                if (s == 1) eobRun_[pt] = runLength() - 1;
                sel = s + 1;
                break;
            }
            if (token == 0) {
                const int leaf = hufSymbol(runTree_[s < 6 ? 0 : 1]);
                s += leaf < 8 ? leaf + 1 : 9 + int(hufBits(6));
                cls = 0;
                // Has to be tested before the next token, since s is used as an index into scan_.
                if (s >= 64) {
                    sel = 64;
                    break;
                }
                continue;
            }
            const int v = value(token);
            blk.coeff[scan_[s]] = int16_t(v);
            // The last position has no end token after it, so reading on would take the next
            // block's bits.
            if (s == 63) {
                sel = 64;
                break;
            }
            ++s;
            cls = (v == 1 || v == -1) ? 1 : 2;
        }
        blk.selector = selector_[std::min(sel, 64)];
    }
}

// Replaces the coded DC difference by the full value, still before dequantisation. It relies on
// coeff[0] being zero for a block without a coded DC, which holds because reconstruct clears it.
void Vp6Decoder::predictDc() {
    const int R = refOfMode(mbMode_);
    for (int b = 0; b < 6; ++b) {
        Block& blk = blocks_[b];
        const int plane = b < 4 ? 0 : b - 3;
        Context& L = left_[b < 2 ? 0 : b < 4 ? 1 : b - 2];
        Context& A = b < 4 ? aboveY_[aboveYPos_ + (b & 1)] : (b == 4 ? aboveU_ : aboveV_)[aboveCPos_];
        // Without a neighbour of the same reference, the last block of this plane with that
        // reference predicts.
        int p = lastDc_[plane][R];
        if (L.tag == R) p = L.dc;
        if (A.tag == R) {
            if (L.tag == R) {
                const int32_t s = int32_t(A.dc) + int32_t(L.dc);
                // Averages with truncation towards zero, bit 15 serving as the sign: a sum of 3
                // gives 1 and -3 gives -1, where a plain shift would give -2.
                p = (s + ((s >> 15) & 1)) >> 1;
            } else {
                p = A.dc;
            }
        }
        blk.coeff[0] = int16_t(blk.coeff[0] + p);
        lastDc_[plane][R] = blk.coeff[0];
        A.dc = L.dc = blk.coeff[0];
        A.tag = L.tag = uint16_t(R);
    }
}

void Vp6Decoder::idct(Block& blk, const int16_t* dq, int16_t* out) {
    int16_t m[64] = {};
    // The reduced path covers zig-zag positions 0 to 10: a selector of 10
    // in streams of version 6 and below holds a coefficient at position 10
    // (in later versions position 10 is zero there).
    const bool reduced = blk.selector <= 10;
    const int n = reduced ? 11 : 64;
    uint8_t rowsUsed = 0;
    for (int i = 0; i < n; ++i) {
        // Dequantises and moves the coefficient from zig-zag order to its place in the block,
        // keeping the low 16 bits of the product.
        m[kZigzag[i]] = int16_t(blk.coeff[i] * dq[i]);
        if (blk.coeff[i]) rowsUsed |= uint8_t(1 << (kZigzag[i] >> 3));
    }
    // A row of zeros stays zeros through the first pass.
    for (int r = 0; r < 8; ++r)
        if (rowsUsed & (1 << r)) idct8(m + 8 * r, 1, false);
    for (int c = 0; c < 8; ++c) idct8(m + c, 8, true);
    std::memcpy(out, m, sizeof m);
    if (reduced) {
        // Contains the indices 0 to 10, which are the only ones that can be non-zero on the
        // reduced path.
        static constexpr uint8_t kReset[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27, 32};
        for (uint8_t i : kReset) blk.coeff[i] = 0;
    } else {
        std::memset(blk.coeff, 0, sizeof blk.coeff);
    }
}

// Builds the 8 x 8 prediction for a vector. Luma vectors count quarter pixels, and chroma uses the
// same numbers as eighths on its half-size plane.
void Vp6Decoder::predictBlock(int b, const Frame& ref, uint8_t* out) {
    const Block& blk = blocks_[b];
    const bool luma = b < 4;
    const int shift = luma ? 2 : 3, mask = luma ? 3 : 7;
    const int stride = luma ? lumaStride_ : chromaStride_;
    const uint8_t* plane = luma ? ref.y : b == 4 ? ref.u : ref.v;
    const int vx = blk.mvx, vy = blk.mvy;
    // The whole part is rounded towards zero while the fraction counts upwards. A luma vector of
    // -5 gives ix = -1 and fx = 3; base later moves back by one, which makes -2 + 3/4.
    const int ix = (vx + (vx < 0 ? mask : 0)) >> shift, iy = (vy + (vy < 0 ? mask : 0)) >> shift;
    int fx = vx & mask, fy = vy & mask;
    const uint8_t* src = plane + blk.offset + ptrdiff_t(iy) * stride + ix;
    int sstride = stride;
    // The filters and the loop filter read from two pixels before to ten
    // after the block's integer position. The vector range reaches further
    // out than the frame borders on the left and right: such an area is read
    // from the picture with its edges extended without end, as the borders
    // extend them.
    const int border = luma ? kBorder : kBorder / 2;
    const int w = luma ? width_ : width_ / 2, h = luma ? height_ : height_ / 2;
    const int px = blk.offset % stride + ix, py = blk.offset / stride + iy;
    uint8_t outside[kEdgeArea * kEdgeArea];
    if (px - kEdgeBefore < -border || px + kEdgeArea - kEdgeBefore > w + border || py - kEdgeBefore < -border ||
        py + kEdgeArea - kEdgeBefore > h + border) {
        for (int r = 0; r < kEdgeArea; ++r) {
            const int sy = std::clamp(py - kEdgeBefore + r, 0, h - 1);
            for (int c = 0; c < kEdgeArea; ++c)
                outside[kEdgeArea * r + c] = plane[ptrdiff_t(sy) * stride + std::clamp(px - kEdgeBefore + c, 0, w - 1)];
        }
        src = outside + kEdgeBefore * kEdgeArea + kEdgeBefore;
        sstride = kEdgeArea;
    }
    uint8_t work[144];
    if (profile_ != 0 && loopFilter_ && ((ix & 7) || (iy & 7))) {
        // A 12 x 12 copy, from two pixels before the block to nine after, is filtered in place of
        // the reference, which other blocks still need unchanged.
        const uint8_t* from = src - 2 * sstride - 2;
        for (int r = 0; r < 12; ++r) std::memcpy(work + 12 * r, from + ptrdiff_t(r) * sstride, 12);
        const int strength = loopFilterStrength(quantiser_);
        // Finds where the 8-pixel grid of the reference cuts the block: ix = 3 puts the edge
        // before pixel 5, column 7 of the copy. The second call works on the result of the first,
        // so their order matters.
        if ((-ix) & 7) loopFilterEdge(work + ((-ix) & 7) + 2, 12, 1, strength);
        if ((-iy) & 7) loopFilterEdge(work + 12 * (((-iy) & 7) + 2), 1, 12, strength);
        src = work + 2 * 12 + 2;
        sstride = 12;
    }
    if (!fx && !fy) {
        for (int r = 0; r < 8; ++r) std::memcpy(out + 8 * r, src + ptrdiff_t(r) * sstride, 8);
        return;
    }
    bool fourTap = false;
    if (luma) {
        // Brings luma to eighths, so that both kinds of plane index the filter taps alike.
        fx *= 2;
        fy *= 2;
        if (profile_ != 0 && filterMode_ != 0) {
            if (filterMode_ == 1) {
                fourTap = true;
            } else if (std::abs(vx) > (2 << maxVectorLength_) || std::abs(vy) > (2 << maxVectorLength_)) {
                // Longer vectors than 4 x 2^(L - 1) quarter pixels take the
                // bilinear filter; a length field of 0 gives 2, not "no limit".
                fourTap = false;
            } else if (varianceThreshold_ == 0) {
                fourTap = true;
            } else {
                // Variance of sixteen samples, every second pixel in both directions; smooth
                // blocks stay bilinear. Eight samples of 100 and eight of 120 give (3123200 -
                // 3097600) / 256 = 100, which is compared with the threshold.
                uint32_t sum = 0, sq = 0;
                for (int r = 0; r < 8; r += 2)
                    for (int c = 0; c < 8; c += 2) {
                        const uint32_t p = src[ptrdiff_t(r) * sstride + c];
                        sum += p;
                        sq += p * p;
                    }
                fourTap = ((16 * sq - sum * sum) >> 8) >= uint32_t(varianceThreshold_);
            }
        }
    }
    int16_t hx[4], hy[4];
    auto taps = [&](int f, int16_t* t) {
        if (fourTap) {
            std::memcpy(t, kFourTap[filterSet_] + 4 * f, 4 * sizeof(int16_t));
        } else {
            t[0] = 0;
            // The weights sum to 128: f = 6 gives 32 and 96.
            t[1] = int16_t(128 - 16 * f);
            t[2] = int16_t(16 * f);
            t[3] = 0;
        }
    };
    taps(fx, hx);
    taps(fy, hy);
    const uint8_t* base = src - ((vx < 0 && fx) ? 1 : 0) - ((vy < 0 && fy) ? sstride : 0);
    const auto filter = fourTap ? filterRows<true> : filterRows<false>;
    if (fx && !fy) {
        filter(out, base, sstride, 1, hx, 8);
    } else if (!fx) {
        filter(out, base, sstride, sstride, hy, 8);
    } else {
        // Eleven rows, because the vertical filter needs one row above the block and two below it.
        // The second pass therefore starts at row 1, tmp + 8.
        uint8_t tmp[11 * 8];
        filter(tmp, base - sstride, sstride, 1, hx, 11);
        filter(out, tmp + 8, 8, 8, hy, 8);
    }
}

// Adds prediction and residual into target_, a buffer apart from both references, so blocks
// already written cannot influence the prediction of others.
void Vp6Decoder::reconstruct(int, int) {
    const int n = lumaOnly_ ? 4 : 6;
    for (int b = 0; b < n; ++b) {
        Block& blk = blocks_[b];
        const bool luma = b < 4;
        const int stride = luma ? lumaStride_ : chromaStride_;
        uint8_t* dst = (luma ? target_.y : b == 4 ? target_.u : target_.v) + blk.offset;
        const int16_t* dq = luma ? dqLuma_ : dqChroma_;
        const uint8_t* pred;
        int pstride;
        uint8_t flat[64];
        if (mbMode_ == 1) {
            std::memset(flat, 128, 64);
            pred = flat;
            pstride = 8;
        } else if (mbMode_ == 0 || mbMode_ == 5) {
            const Frame& ref = mbMode_ == 0 ? last_ : goldenFrame_;
            // Modes without a vector read straight from the reference at the same place, which
            // saves a copy.
            pred = (luma ? ref.y : b == 4 ? ref.u : ref.v) + blk.offset;
            pstride = stride;
        } else {
            predictBlock(b, (mbMode_ == 6 || mbMode_ == 8 || mbMode_ == 9) ? goldenFrame_ : last_, blk.pred);
            pred = blk.pred;
            pstride = 8;
        }
        // Up to version 6 a selector of 1 can include coefficient 1, hence the second test; above
        // that it means DC only.
        if (blk.selector == 1 && !blk.coeff[1]) {
            if (blk.coeff[0] == 0) {
                // The prediction alone (most blocks of inter pictures).
                for (int r = 0; r < 8; ++r) std::memcpy(dst + ptrdiff_t(r) * stride, pred + ptrdiff_t(r) * pstride, 8);
            } else {
                // Shortcut for a transform whose result is the same everywhere: a dequantised DC
                // of 64 gives 79 >> 5 = 2, as the two passes of idct do by way of 45 and 31.
                const int k = int16_t((int16_t(blk.coeff[0] * dq[0]) + 15) >> 5);
                for (int r = 0; r < 8; ++r) addRow8(dst + ptrdiff_t(r) * stride, pred + ptrdiff_t(r) * pstride, k);
            }
            blk.coeff[0] = 0;
        } else {
            idct(blk, dq, blk.residual);
            for (int r = 0; r < 8; ++r)
                addRow8(dst + ptrdiff_t(r) * stride, pred + ptrdiff_t(r) * pstride, blk.residual + 8 * r);
        }
    }
    // The coefficients of chroma blocks that a luma-only decoder does not
    // reconstruct still have to be cleared for the next macroblock.
    for (int b = n; b < 6; ++b) std::memset(blocks_[b].coeff, 0, sizeof blocks_[b].coeff);
}

} // namespace coreplayer
