/*
 * Converts decoded 4:2:0 pictures to ARGB words, and ARGB pictures back to 4:2:0 planes. setMatrix
 * derives rounded integer terms for a matrix and range, stores them both packed in words and
 * unpacked, then has fitLines look for 16-bit linear formulas that reproduce them.
 * convertYuvPicture runs those formulas over SSE2 or AVX2 rows when every term has one, and
 * otherwise goes through convertYuvPicturePlain, which adds the packed words. Both routes must
 * give the same pixels, so rounding and clamping have to change in both together. The way back,
 * rgbToYuv420, shares nothing with the table class and uses fixed coefficient tables built on
 * first use.
 */
#include "media/codecs/YuvToRgb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace coreplayer {

namespace {

// One guard bit directly above each 10-bit lane. A Cr and a Cb entry carry the set once each, so
// their sum holds 0x80200800, and kBias (0x7FDFF800) brings that to 2^32, which wraps to 0. A
// pixel therefore has to add exactly one entry of each kind plus the bias.
constexpr uint32_t kGuards = (1u << 10) | (1u << 20) | (1u << 30);

// Integer part of a contribution c·t, rounded as the tables round it.
int32_t contribution(double c, int32_t t) {
    // Truncation toward zero comes before the flooring shift, so the order matters for negative
    // values. With c about 1.596, t = 1 gives 536 >> 8 = 2 and t = -1 gives -280 >> 8 = -2.
    const double q = std::trunc(256.0 * c * t + 128.0);
    return static_cast<int32_t>(q) >> 8;
}

uint32_t lanes(int32_t red, int32_t green, int32_t blue) {
    // Values sit two bits up in their lanes: blue in bits 2-9, green in 12-19, red in 22-29. A
    // negative value wraps and borrows from the lanes above it (blue -1 alone is 0xFFFFFFFC);
    // clampLanes later gives the borrow back.
    return static_cast<uint32_t>(red) * (1u << 22) + static_cast<uint32_t>(green) * (1u << 12) +
           static_cast<uint32_t>(blue) * (1u << 2);
}

// Limits the channels to alpha without scaling them: colour 200, 100, 50 at alpha 100 becomes 100,
// 100, 50. The top byte of rgb is dropped and replaced by a. The vector paths do the same with
// byte minimums.
uint32_t premultiply(uint32_t rgb, uint8_t a) {
    if (a == 0) return 0;
    const uint32_t r = std::min<uint32_t>((rgb >> 16) & 0xFF, a);
    const uint32_t g = std::min<uint32_t>((rgb >> 8) & 0xFF, a);
    const uint32_t b = std::min<uint32_t>(rgb & 0xFF, a);
    return uint32_t(a) << 24 | r << 16 | g << 8 | b;
}

} // namespace

void YuvToRgbTable::setMatrix(int32_t matrix, bool fullRange) {
    if (matrix < 0 || matrix > 3) matrix = 0;
    // An unknown matrix has become 0 by now, so asking for 7 after 0 does not rebuild. matrix_
    // starts at -1, which no request can equal here, so the constructor's call does build.
    if (matrix == matrix_ && fullRange == fullRange_) return;
    static constexpr double kKr[4] = {0.299, 0.2126, 0.212, 0.3};
    static constexpr double kKb[4] = {0.114, 0.0722, 0.087, 0.11};
    const double kr = kKr[matrix], kb = kKb[matrix], kg = 1.0 - kr - kb;
    // Red needs 2(1 - kr) of Cr and blue 2(1 - kb) of Cb. Green follows by solving Y = kr·R + kg·G
    // + kb·B, hence the division by kg below; BT.601 gives 0.299 · 1.402 / 0.587, about 0.714 of
    // Cr.
    double cR = 2.0 - 2.0 * kr, cB = 2.0 - 2.0 * kb, krcR = kr * cR, kbcB = kb * cB;
    double gain = 1.0;
    int32_t offset = 0;
    // Studio range stretches luma 16..235 to 0..255 and chroma by 255/224. Full range keeps gain 1
    // and offset 0, but the luma clamp below still applies, so its greys run from 16 to 235.
    if (!fullRange) {
        gain = 255.0 / 219.0;
        offset = 16;
        const double s = 255.0 / 224.0;
        cR *= s;
        cB *= s;
        krcR *= s;
        kbcB *= s;
    }
    const double gR = krcR / kg, gB = kbcB / kg;
    for (int32_t v = 0; v < 256; ++v) {
        const int32_t yc = std::clamp(v, 16, 235);
        const int32_t r = static_cast<int32_t>(std::trunc(gain * 256.0 * (yc - offset) + 128.0)) >> 8;
        luma_[v] = lanes(r, r, r);
        // The clamp also bounds the channel sums. The largest term, BT.709 blue in studio range,
        // is 237, so sums stay within -237..492, inside the -256..511 that clampLanes can tell
        // apart.
        const int32_t t = std::clamp(v - 128, -112, 112);
        const int32_t crR = contribution(cR, t), crG = contribution(-gR, t);
        const int32_t cbG = contribution(-gB, t), cbB = contribution(cB, t);
        cr_[v] = lanes(crR, crG, 0) + kGuards;
        cb_[v] = lanes(0, cbG, cbB) + kGuards;
        // The same terms unpacked, in the order that terms() and line() use; fitLines and the
        // vector rows depend on it.
        terms_[0][v] = int16_t(r);
        terms_[1][v] = int16_t(crR);
        terms_[2][v] = int16_t(crG);
        terms_[3][v] = int16_t(cbG);
        terms_[4][v] = int16_t(cbB);
    }
    matrix_ = matrix;
    fullRange_ = fullRange;
    // Has to follow the loop, since it fits against the freshly filled terms_.
    fitLines();
}

// Searches base, shift and slope for each term and takes the first combination that hits every
// clamped sample exactly. A term without a fit leaves its old entry in lines_, so linesExact() has
// to be tested before line() is used.
void YuvToRgbTable::fitLines() {
    linesExact_ = true;
    for (int term = 0; term < 5; ++term) {
        const bool luma = term == 0;
        const int16_t* want = terms_[term];
        // The samples that give distinct terms, as the line's x.
        auto sampleOf = [&](int32_t x, int32_t base) { return luma ? x + base : x + 128; };
        const int32_t x0 = luma ? 16 : -112, x1 = luma ? 235 : 112;
        bool found = false;
        // Base 16 exists to keep k small. Studio luma at shift 14 has a slope near 19077; with
        // base 0, k would have to be about -297000, far outside 16 bits, while x starting at 0
        // leaves only the rounding part. Chroma is already centred on 0 and needs base 0 only.
        for (int32_t base : {0, 16}) {
            if (!luma && base) break;
            const int32_t lo = x0 - (luma ? base : 0), hi = x1 - (luma ? base : 0);
            const double slope = double(want[sampleOf(hi, base)] - want[sampleOf(lo, base)]) / double(hi - lo);
            // Starts with the finest slope. A slope of 2 or more cannot use shift 14, because 2 ·
            // 16384 is already 32768, one past int16_t, so such terms end up at a smaller shift.
            for (int32_t shift = 14; shift >= 10 && !found; --shift) {
                const int64_t centre = int64_t(slope * double(1 << shift));
                for (int64_t m = centre - 64; m <= centre + 64 && !found; ++m) {
                    if (m < -32768 || m > 32767) continue;
                    // The k that put every x on its term: an interval.
                    int64_t kLo = INT64_MIN, kHi = INT64_MAX;
                    // The flooring shift yields y exactly when y·2^shift <= x·m + k < (y +
                    // 1)·2^shift. Each sample narrows k to such an interval, and the loop
                    // intersects them. At shift 14, x = 0 with term 0 allows k from 0 to 16383.
                    for (int32_t x = lo; x <= hi; ++x) {
                        const int64_t y = want[sampleOf(x, base)];
                        kLo = std::max(kLo, (y << shift) - x * m);
                        kHi = std::min(kHi, ((y + 1) << shift) - x * m - 1);
                    }
                    // Takes the smallest k that an int16_t can hold. An empty interval, or one
                    // lying wholly outside 16 bits, rules out this slope.
                    const int64_t k = std::max<int64_t>(kLo, -32768);
                    if (k > kHi || k > 32767) continue;
                    lines_[term] = Line{int16_t(m), int16_t(k), int16_t(luma ? base : 0), shift};
                    found = true;
                }
            }
            if (found) break;
        }
        // One term without a line is enough to send whole pictures through the packed words.
        if (!found) linesExact_ = false;
    }
}

// Repairs lanes from blue up to red, and the order is essential: a negative lane has borrowed from
// the one above, which reads one too low until the borrow is returned. Guard bit alone means
// 256..511, guard and the bit above it mean -256..-1.
uint32_t YuvToRgbTable::clampLanes(uint32_t s) {
    if (s & (1u << 10)) {
        if (s & (1u << 11)) {
            // Blue -1 with green 0 shows here as a word of -4, which makes green look negative
            // too. Adding 1024 returns the borrow and leaves 1020 in the lane, which the mask then
            // clears to 0.
            s += 1024;
            s &= ~0x3FFu;
        } else {
            // Fills the lane to 255. The guard bit stays set, but finish() does not extract it.
            s |= 0x3FFu;
        }
    }
    if (s & (1u << 20)) {
        if (s & (1u << 21)) {
            s += 0x100000u;
            s &= ~0xFFC00u;
        } else {
            s |= 0xFFC00u;
        }
    }
    if (s & (1u << 30)) {
        if (s & 0x80000000u) {
            s += 0x40000000u;
            s &= ~0x3FF00000u;
        } else {
            // Red is the top lane, so its guard bits can be dropped along with the old value.
            s = (s & 0xFFFFFu) | 0x3FF00000u;
        }
    }
    return s;
}

void convertYuvPicturePlain(const YuvToRgbTable& table, const YuvPlanes& p, int32_t width, int32_t height, uint32_t* out,
                       int32_t rowWords) {
    // Bad input returns with the output untouched.
    if (!p.y || !p.cb || !p.cr || !out || width <= 0 || height <= 0) return;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* yr = p.y + static_cast<intptr_t>(y) * p.yStride;
        // One chroma row serves two luma rows.
        const uint8_t* cbr = p.cb + static_cast<intptr_t>(y >> 1) * p.cStride;
        const uint8_t* crr = p.cr + static_cast<intptr_t>(y >> 1) * p.cStride;
        uint32_t* o = out + static_cast<intptr_t>(y) * rowWords;
        int32_t x = 0;
        for (; x + 1 < width; x += 2) {
            const uint32_t c = table.chroma(cbr[x >> 1], crr[x >> 1]);
            o[x] = table.withLuma(c, yr[x]);
            o[x + 1] = table.withLuma(c, yr[x + 1]);
        }
        // An odd width leaves one pixel with a chroma sample of its own: at width 5, column 4 uses
        // sample 2.
        if (x < width) o[x] = table.withLuma(table.chroma(cbr[x >> 1], crr[x >> 1]), yr[x]);
        if (p.a) {
            const uint8_t* ar = p.a + static_cast<intptr_t>(y) * p.aStride;
            for (x = 0; x < width; ++x) o[x] = premultiply(o[x], ar[x]);
        }
    }
}

namespace {

#if defined(__SSE2__)
// Eight 16-bit samples x through a line: (x·m + k) >> shift, exactly (the
// products and the sum are formed in 32 bits).
inline __m128i lineOf(__m128i x, const YuvToRgbTable::Line& l) {
    // m goes in the low half and k in the high half, so that the multiply-add over pairs (x, 1)
    // forms x·m + k. The uint16_t casts keep a negative m from spreading its sign into k.
    const __m128i mk = _mm_set1_epi32(int32_t(uint32_t(uint16_t(l.k)) << 16 | uint16_t(l.m)));
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, ones), mk), l.shift);
    const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, ones), mk), l.shift);
    // The unpacks split the samples into low and high four, and this pack puts them back in order.
    return _mm_packs_epi32(lo, hi);
}

// Eight pixels from their channel sums (16 bits each): clamped to 0..255,
// capped at their alpha (a = 0xFF each when there is none), packed.
inline void storePixels(__m128i r16, __m128i g16, __m128i b16, __m128i a, bool capped, uint32_t* o) {
    // Packing with unsigned saturation is the clamp: -20 becomes 0 and 300 becomes 255.
    __m128i r = _mm_packus_epi16(r16, r16), g = _mm_packus_epi16(g16, g16), b = _mm_packus_epi16(b16, b16);
    if (capped) {
        r = _mm_min_epu8(r, a);
        g = _mm_min_epu8(g, a);
        b = _mm_min_epu8(b, a);
    }
    // Interleaving gives the bytes B, G, R, A in memory, which is a little-endian 0xAARRGGBB word.
    const __m128i bg = _mm_unpacklo_epi8(b, g), ra = _mm_unpacklo_epi8(r, a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4), _mm_unpackhi_epi16(bg, ra));
}

// One row through the integer terms (a channel is the clamp to 0..255 of
// luma plus its chroma terms, which gives the table's pixel everywhere),
// eight pixels at once, the terms computed from their lines; the last
// pixels of a row that eight do not divide go through the table.
void convertRowLines(const YuvToRgbTable& t, const uint8_t* yr, const uint8_t* cbr, const uint8_t* crr,
                     const uint8_t* ar, int32_t width, uint32_t* o) {
    const YuvToRgbTable::Line &ly = t.line(0), &lrv = t.line(1), &lgv = t.line(2), &lgu = t.line(3), &lbu = t.line(4);
    const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi8(char(0xFF));
    const __m128i lumaLo = _mm_set1_epi16(16), lumaHi = _mm_set1_epi16(235), lumaBase = _mm_set1_epi16(ly.base);
    const __m128i chromaMid = _mm_set1_epi16(128), chromaLo = _mm_set1_epi16(-112), chromaHi = _mm_set1_epi16(112);
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yr + x)), zero);
        // The clamp must come before the base is taken off, because the lines were only checked
        // for luma 16..235.
        y = _mm_sub_epi16(_mm_min_epi16(_mm_max_epi16(y, lumaLo), lumaHi), lumaBase);
        const __m128i l = lineOf(y, ly);
        // Four chroma samples, each shared by two pixels of the row.
        uint32_t u4, v4;
        // Copies exactly the four samples that eight pixels need, at any alignment, without
        // reading beyond them.
        std::memcpy(&u4, cbr + (x >> 1), 4);
        std::memcpy(&v4, crr + (x >> 1), 4);
        auto chroma = [&](uint32_t four) {
            const __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(four)), zero);
            return _mm_min_epi16(_mm_max_epi16(_mm_sub_epi16(c, chromaMid), chromaLo), chromaHi);
        };
        const __m128i u = chroma(u4), v = chroma(v4);
        const __m128i rv = lineOf(v, lrv), gv = lineOf(v, lgv), gu = lineOf(u, lgu), bu = lineOf(u, lbu);
        // Interleaving a term with itself doubles it across its two pixels. Green adds two
        // separately rounded terms, as the packed words do; one combined formula could round
        // differently.
        const __m128i red = _mm_unpacklo_epi16(rv, rv), green = _mm_unpacklo_epi16(_mm_add_epi16(gv, gu), _mm_add_epi16(gv, gu));
        const __m128i blue = _mm_unpacklo_epi16(bu, bu);
        const __m128i a = ar ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ar + x)) : opaque;
        storePixels(_mm_add_epi16(l, red), _mm_add_epi16(l, green), _mm_add_epi16(l, blue), a, ar != nullptr, o + x);
    }
    for (; x < width; ++x) {
        const uint32_t px = t.withLuma(t.chroma(cbr[x >> 1], crr[x >> 1]), yr[x]);
        o[x] = ar ? premultiply(px, ar[x]) : px;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Tells convertYuvPicture that convertRowLines16 exists. The target attribute compiles these
// functions for AVX2 whatever the build's baseline, so they may run only after the processor check
// there.
#define QEL_YUV_AVX2 1
// Sixteen 16-bit samples through a line, as lineOf (within each half; the
// pack puts every sample back in its place).
__attribute__((target("avx2"))) inline __m256i lineOf16(__m256i x, const YuvToRgbTable::Line& l) {
    const __m256i mk = _mm256_set1_epi32(int32_t(uint32_t(uint16_t(l.k)) << 16 | uint16_t(l.m)));
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i lo = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(x, ones), mk), l.shift);
    const __m256i hi = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(x, ones), mk), l.shift);
    return _mm256_packs_epi32(lo, hi);
}

// Sixteen chroma samples less 128, clamped to -112..112.
__attribute__((target("avx2"))) inline __m256i chroma16(const uint8_t* c) {
    const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
    return _mm256_min_epi16(_mm256_max_epi16(_mm256_sub_epi16(v, _mm256_set1_epi16(128)), _mm256_set1_epi16(-112)),
                            _mm256_set1_epi16(112));
}

// Sixteen pixels from their luma terms and their eight chroma terms (each
// doubled: it covers two pixels): clamped, capped at alpha, packed.
__attribute__((target("avx2"))) inline void store16(__m256i l, __m256i red, __m256i green, __m256i blue,
                                                   const uint8_t* ar, uint32_t* o) {
    const __m256i r16 = _mm256_add_epi16(l, red), g16 = _mm256_add_epi16(l, green), b16 = _mm256_add_epi16(l, blue);
    const __m256i a16 = ar ? _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ar)))
                           : _mm256_set1_epi16(255);
    // Each half's eight pixels: channels clamped to bytes, capped at alpha.
    __m256i r = _mm256_packus_epi16(r16, r16), g = _mm256_packus_epi16(g16, g16), b = _mm256_packus_epi16(b16, b16);
    const __m256i a = _mm256_packus_epi16(a16, a16);
    if (ar) {
        r = _mm256_min_epu8(r, a);
        g = _mm256_min_epu8(g, a);
        b = _mm256_min_epu8(b, a);
    }
    const __m256i bg = _mm256_unpacklo_epi8(b, g), ra = _mm256_unpacklo_epi8(r, a);
    const __m256i lo = _mm256_unpacklo_epi16(bg, ra), hi = _mm256_unpackhi_epi16(bg, ra);
    // lo holds pixels 0-3 and 8-11, hi holds 4-7 and 12-15. Selector 0x20 joins the low halves
    // into pixels 0-7, and 0x31 the high halves into 8-15.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
}

// convertRowLines thirty-two pixels at once.
__attribute__((target("avx2"))) void convertRowLines16(const YuvToRgbTable& t, const uint8_t* yr, const uint8_t* cbr,
                                                      const uint8_t* crr, const uint8_t* ar, int32_t width,
                                                      uint32_t* o) {
    const YuvToRgbTable::Line &ly = t.line(0), &lrv = t.line(1), &lgv = t.line(2), &lgu = t.line(3), &lbu = t.line(4);
    const __m256i lumaLo = _mm256_set1_epi16(16), lumaHi = _mm256_set1_epi16(235), lumaBase = _mm256_set1_epi16(ly.base);
    int32_t x = 0;
    // Steps by 32 because chroma16 loads sixteen samples, which cover 32 pixels; a shorter step
    // would read chroma past what its pixels need.
    for (; x + 32 <= width; x += 32) {
        __m256i y0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(yr + x)));
        __m256i y1 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(yr + x + 16)));
        y0 = _mm256_sub_epi16(_mm256_min_epi16(_mm256_max_epi16(y0, lumaLo), lumaHi), lumaBase);
        y1 = _mm256_sub_epi16(_mm256_min_epi16(_mm256_max_epi16(y1, lumaLo), lumaHi), lumaBase);
        const __m256i u = chroma16(cbr + (x >> 1)), v = chroma16(crr + (x >> 1));
        // The terms of the sixteen chroma samples, their quarters reordered
        // so that doubling each half's samples gives pixels 0-15, then 16-31.
        const __m256i red = _mm256_permute4x64_epi64(lineOf16(v, lrv), 0xD8);
        const __m256i green = _mm256_permute4x64_epi64(_mm256_add_epi16(lineOf16(v, lgv), lineOf16(u, lgu)), 0xD8);
        const __m256i blue = _mm256_permute4x64_epi64(lineOf16(u, lbu), 0xD8);
        store16(lineOf16(y0, ly), _mm256_unpacklo_epi16(red, red), _mm256_unpacklo_epi16(green, green),
                _mm256_unpacklo_epi16(blue, blue), ar ? ar + x : nullptr, o + x);
        store16(lineOf16(y1, ly), _mm256_unpackhi_epi16(red, red), _mm256_unpackhi_epi16(green, green),
                _mm256_unpackhi_epi16(blue, blue), ar ? ar + x + 16 : nullptr, o + x + 16);
    }
    // The rest of the row eight at a time, then one by one.
    if (x < width) convertRowLines(t, yr + x, cbr + (x >> 1), crr + (x >> 1), ar ? ar + x : nullptr, width - x, o + x);
}
#endif

#endif

} // namespace

void convertYuvPicture(const YuvToRgbTable& table, const YuvPlanes& p, int32_t width, int32_t height, uint32_t* out,
                       int32_t rowWords) {
#if defined(__SSE2__)
    if (!p.y || !p.cb || !p.cr || !out || width <= 0 || height <= 0) return;
    if (table.linesExact()) {
        // Both row functions share one signature, so the choice is made once per picture and not
        // per row.
        auto row = convertRowLines;
#if defined(QEL_YUV_AVX2)
        // The processor is queried on the first call and the answer kept.
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2) row = convertRowLines16;
#endif
        for (int32_t y = 0; y < height; ++y)
            row(table, p.y + static_cast<intptr_t>(y) * p.yStride, p.cb + static_cast<intptr_t>(y >> 1) * p.cStride,
                p.cr + static_cast<intptr_t>(y >> 1) * p.cStride,
                p.a ? p.a + static_cast<intptr_t>(y) * p.aStride : nullptr, width,
                out + static_cast<intptr_t>(y) * rowWords);
        return;
    }
#endif
    convertYuvPicturePlain(table, p, width, height, out, rowWords);
}

void convertYuvSpan(const YuvToRgbTable& table, const YuvPlanes& p, int32_t width, int32_t height, int32_t x,
                    int32_t y, int32_t count, uint32_t* out) {
    if (count <= 0 || !out) return;
    // A span that leaves the picture at either end becomes black as a whole, including its columns
    // inside.
    if (!p.y || x < 0 || y < 0 || y >= height || x + count > width) {
        std::fill_n(out, count, 0xFF000000u);
        return;
    }
    const uint8_t* yr = p.y + static_cast<intptr_t>(y) * p.yStride;
    const uint8_t* cbr = p.cb + static_cast<intptr_t>(y >> 1) * p.cStride;
    const uint8_t* crr = p.cr + static_cast<intptr_t>(y >> 1) * p.cStride;
    const uint8_t* ar = p.a ? p.a + static_cast<intptr_t>(y) * p.aStride : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        // Chroma is indexed by the picture column, not by the position in the span, so a span
        // starting at odd x matches the full conversion: from x = 3 the samples are 1, 2, 2.
        const int32_t c = x + i;
        const uint32_t px = table.pixel(yr[c], cbr[c >> 1], crr[c >> 1]);
        out[i] = ar ? premultiply(px, ar[c]) : px;
    }
}

namespace {

struct RgbToYuvTables {
    int32_t t[9][256];
    RgbToYuvTables() {
        // Weights scaled by 256, three per output in the order red, green, blue: luma, then Cb,
        // then Cr.
        static constexpr double k[9] = {65.738, 129.057, 25.064, -37.945, -74.494, 112.439, 112.439, -94.154, -18.285};
        for (int n = 0; n < 9; ++n)
            for (int i = 0; i < 256; ++i) {
                const double v = i * k[n];
                // The cast truncates toward zero, so half is added or subtracted by sign to round
                // to nearest.
                t[n][i] = static_cast<int32_t>(v >= 0 ? v + 0.5 : v - 0.5);
            }
    }
    uint8_t luma(uint32_t px) const {
        // White gives 16763 + 32910 + 6391 = 56064, exactly 219 · 256, so luma 235; black gives
        // 16.
        return uint8_t(((t[0][(px >> 16) & 0xFF] + t[1][(px >> 8) & 0xFF] + t[2][px & 0xFF]) >> 8) + 16);
    }
};

const RgbToYuvTables& rgbTables() {
    static const RgbToYuvTables tables;
    return tables;
}

} // namespace

void rgbToYuv420(const uint32_t* argb, int32_t width, int32_t height, int32_t rowWords, int32_t width16,
                 int32_t height16, uint8_t* yp, uint8_t* cbp, uint8_t* crp) {
    // The padded size may not be smaller than the source; otherwise nothing is written.
    if (!argb || width <= 0 || height <= 0 || width16 < width || height16 < height) return;
    const RgbToYuvTables& T = rgbTables();
    const int32_t cw = width16 / 2;
    const int32_t pairsX = (width + 1) / 2, pairsY = (height + 1) / 2;
    auto px = [&](int32_t x, int32_t y) {
        // Coordinates past the source stop at its last column or row, which completes the 2x2
        // blocks of odd sizes.
        return argb[static_cast<intptr_t>(std::min(y, height - 1)) * rowWords + std::min(x, width - 1)];
    };
    for (int32_t by = 0; by < pairsY; ++by) {
        for (int32_t bx = 0; bx < pairsX; ++bx) {
            const uint32_t q[4] = {px(2 * bx, 2 * by), px(2 * bx + 1, 2 * by), px(2 * bx, 2 * by + 1),
                                   px(2 * bx + 1, 2 * by + 1)};
            int32_t r = 0, g = 0, b = 0;
            for (int i = 0; i < 4; ++i) {
                // Bit 1 of i picks the row of the block and bit 0 the column, matching the order
                // in q.
                yp[(2 * by + (i >> 1)) * width16 + 2 * bx + (i & 1)] = T.luma(q[i]);
                r += (q[i] >> 16) & 0xFF;
                g += (q[i] >> 8) & 0xFF;
                b += q[i] & 0xFF;
            }
            // Chroma comes from the truncated mean of the four pixels, while luma is taken from
            // each of them.
            r /= 4;
            g /= 4;
            b /= 4;
            // For greys the weights cancel: at 255 they give -9676 - 18996 + 28672 = 0, hence 128.
            // Pure blue gives 28672 >> 8 = 112, hence 240.
            cbp[by * cw + bx] = uint8_t(((T.t[3][r] + T.t[4][g] + T.t[5][b]) >> 8) + 128);
            crp[by * cw + bx] = uint8_t(((T.t[6][r] + T.t[7][g] + T.t[8][b]) >> 8) + 128);
        }
        // Starts after the last block, whose odd column, if outside the source, was already filled
        // through px.
        for (int32_t x = 2 * pairsX; x < width16; ++x) {
            yp[(2 * by) * width16 + x] = yp[(2 * by) * width16 + width - 1];
            yp[(2 * by + 1) * width16 + x] = yp[(2 * by + 1) * width16 + width - 1];
        }
        for (int32_t x = pairsX; x < cw; ++x) {
            cbp[by * cw + x] = cbp[by * cw + pairsX - 1];
            crp[by * cw + x] = crp[by * cw + pairsX - 1];
        }
    }
    // Runs after the columns are padded, so whole rows can be copied. Even rows take the upper row
    // of the last block and odd rows the lower: with six source rows, row 6 copies row 4 and row 7
    // copies row 5.
    for (int32_t y = 2 * pairsY; y < height16; ++y)
        std::copy_n(yp + (2 * pairsY - 2 + (y & 1)) * width16, width16, yp + y * width16);
    for (int32_t y = pairsY; y < height16 / 2; ++y) {
        std::copy_n(cbp + (pairsY - 1) * cw, cw, cbp + y * cw);
        std::copy_n(crp + (pairsY - 1) * cw, cw, crp + y * cw);
    }
}

} // namespace coreplayer
