// The block kernels against plain forms: the matrix concatenation against
// the rasteriser's own (its vector arithmetic), the row copy and blend
// against one pixel at a time, the blur pass against one output at a time
// and against a box average; fed with generated cases and with the bytes
// of third-party movies.
#include "platform/base/VectorKernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "render/raster/Matrix.h"

namespace {

namespace fs = std::filesystem;
using coreplayer::MATRIX;

// The bytes of the third-party movies, as one stream of words.
const std::vector<uint32_t>& thirdPartyWords() {
    // Read once and kept for all the tests. The error code turns a missing folder into an empty
    // list instead of an exception.
    static const std::vector<uint32_t> words = [] {
        std::vector<uint32_t> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(QEL_THIRDPARTY_CORPUS, ec)) {
            if (e.path().extension() != ".swf") continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Only whole words are taken, so one to three bytes at the end of a movie are dropped.
            // The copy through memcpy avoids reading the byte buffer as words of another type.
            for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
                uint32_t w;
                std::memcpy(&w, bytes.data() + i, 4);
                out.push_back(w);
            }
        }
        return out;
    }();
    return words;
}

// Words from the generator mixed with third-party ones.
struct Words {
    // The seed is fixed and each test makes its own object, so a failing round comes back with the
    // same numbers.
    std::mt19937 rng{12345};
    size_t at = 0;
    uint32_t next(bool thirdParty) {
        const auto& tp = thirdPartyWords();
        // The position wraps around the list. An empty list falls through to the generator, which
        // also avoids a remainder by zero.
        if (thirdParty && !tp.empty()) return tp[at++ % tp.size()];
        return static_cast<uint32_t>(rng());
    }
};

KernelMatrix toKernel(const MATRIX& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty, m.mode}; }

// The elements are compared as integers even when they hold floats, so a float result must agree
// in every bit, with no tolerance.
void expectSame(const KernelMatrix& k, const MATRIX& m, const char* what) {
    EXPECT_EQ(k.mode, m.mode) << what;
    EXPECT_EQ(k.a, m.a) << what;
    EXPECT_EQ(k.b, m.b) << what;
    EXPECT_EQ(k.c, m.c) << what;
    EXPECT_EQ(k.d, m.d) << what;
    EXPECT_EQ(k.tx, m.tx) << what;
    EXPECT_EQ(k.ty, m.ty) << what;
}

MATRIX matrixFrom(Words& w, bool thirdParty, int form) {
    MATRIX m{};
    // One value in four, those with both low bits clear, keeps its full range. The others are
    // shifted down by 9 to 15 with their sign kept: 0x12345 has 5 in its low three bits, is
    // shifted by 13 and gives 9.
    auto element = [&] {
        uint32_t v = w.next(thirdParty);
        // Mostly moderate values, sometimes the full range.
        return (v & 3) == 0 ? static_cast<int32_t>(v) : static_cast<int32_t>(v) >> (8 + (v & 7));
    };
    m.a = element(), m.b = element(), m.c = element(), m.d = element();
    m.tx = element(), m.ty = element();
    m.mode = 0;
    if (form == 1) {
        // Dividing by 4096 makes 0x1000 into 1.0. The translations stay integers in float mode
        // too.
        auto f = [&](int32_t v) { return static_cast<float>(v) / 4096.0f; };
        m.setFloatElements(f(m.a), f(m.b), f(m.c), f(m.d));
    }
    return m;
}

TEST(VectorKernels, MatrixConcatMatchesTheRasterisersVectorArithmetic) {
    // A checkout without the corpus beside it still runs the generated half.
    if (thirdPartyWords().empty())
        std::printf("note: no third-party movies in %s; generated words only\n", QEL_THIRDPARTY_CORPUS);
    // This setting belongs to the class, not to one matrix, so it is put back at the end. The loop
    // leaves by break for that reason: a return would skip the reset.
    MATRIX::setVectorConcat(true);
    Words w;
    for (int i = 0; i < 20000; ++i) {
        const bool tp = i % 2 == 1;
        // The three divisors differ so that any twelve cases in a row cover both word sources with
        // each mix of fixed and float inputs.
        MATRIX m1 = matrixFrom(w, tp, (i / 2) % 3 == 1), m2 = matrixFrom(w, tp, (i / 6) % 2);
        // The copies must be made before either product, because both concatenations may convert
        // their inputs in place.
        KernelMatrix k1 = toKernel(m1), k2 = toKernel(m2), out{};
        uint32_t mode = concatMatrixVector(k1, k2, out);
        MATRIX r{};
        MATRIX::concat(m1, m2, r);
        expectSame(out, r, "product");
        EXPECT_EQ(mode, r.mode);
        // Both inputs end in the same form as the rasteriser leaves them.
        expectSame(k1, m1, "first input");
        expectSame(k2, m2, "second input");
        if (HasFailure()) {
            ADD_FAILURE() << "case " << i;
            break;
        }
    }
    MATRIX::setVectorConcat(false);
}

TEST(VectorKernels, MatrixConcatEdgeCases) {
    // A fixed input beside a float one is left in float mode.
    KernelMatrix fixed{0x20000, 0, 0, 0x8000, 100, -40, 0};
    KernelMatrix flt{std::bit_cast<int32_t>(1.5f), 0, 0, std::bit_cast<int32_t>(2.0f), 7, 9, 1};
    KernelMatrix out{};
    EXPECT_EQ(concatMatrixVector(fixed, flt, out), 1u);
    EXPECT_EQ(fixed.mode, 1u);
    EXPECT_EQ(std::bit_cast<float>(fixed.a), 2.0f);
    EXPECT_EQ(std::bit_cast<float>(fixed.d), 0.5f);
    EXPECT_EQ(std::bit_cast<float>(out.a), 3.0f);
    EXPECT_EQ(out.tx, 7 + 150);
    EXPECT_EQ(out.ty, 9 - 80);
    // Fixed translations that overflow clamp.
    KernelMatrix one{0x10000, 0, 0, 0x10000, INT32_MAX, INT32_MIN, 0};
    KernelMatrix shift{0x10000, 0, 0, 0x10000, 10, -10, 0};
    EXPECT_EQ(concatMatrixVector(one, shift, out), 0u);
    EXPECT_EQ(out.tx, INT32_MAX);
    EXPECT_EQ(out.ty, INT32_MIN);
    // The product may land in an input.
    KernelMatrix twice{0x20000, 0, 0, 0x20000, 3, 4, 0};
    KernelMatrix self = twice;
    // The output is also the first input, so the inputs must be read before the result is stored.
    // The scale becomes 2 * 2 = 4 and the translation 3 * 2 + 3 = 9.
    concatMatrixVector(self, twice, self);
    EXPECT_EQ(self.a, 0x40000);
    EXPECT_EQ(self.tx, 9);
}

// Holds each colour to at most the alpha, as premultiplied pixels require: 0x80FF4010 becomes
// 0x80804010. Blending such a source cannot carry a channel past 255.
uint32_t premultiplied(uint32_t v) {
    const uint32_t a = v >> 24;
    uint32_t out = a << 24;
    for (int s = 0; s < 24; s += 8) out |= std::min((v >> s) & 0xFF, a) << s;
    return out;
}

// Source over destination one pixel at a time.
uint32_t plainBlend(uint32_t s, uint32_t d) {
    const uint32_t a = s >> 24;
    if (a == 255) return s;
    if (a == 0) return d;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        // With alpha 128, a source channel of 64 over 200 gives 64 + (200 * 128 >> 8) = 164. Alpha
        // goes through the same sum as the colours.
        out |= ((sc + std::min<uint32_t>((dc * (256 - a)) >> 8, 255)) & 0xFF) << shift;
    }
    return out;
}

TEST(VectorKernels, RowCopyAndBlendMatchOnePixelAtATime) {
    Words w;
    for (int round = 0; round < 3000; ++round) {
        const bool tp = round % 2 == 1;
        // The offsets start the row at four different word positions, and the lengths run through
        // the multiples of 7 from 0 to 63, so empty rows and uneven ends are covered.
        const size_t offset = round % 4, count = (round * 7) % 70;
        std::vector<uint32_t> src(count + 8), dst(count + 8);
        for (size_t i = 0; i < src.size(); ++i) {
            uint32_t v = w.next(tp);
            // Runs of opaque and clear pixels as well as mixed ones.
            const uint32_t kind = (w.next(false) >> 5) % 4;
            if (kind == 0) v |= 0xFF000000u;
            if (kind == 1) v = 0;
            src[i] = premultiplied(v);
            dst[i] = w.next(tp);
        }
        RowJob job{dst.data() + offset, src.data() + offset, count};
        std::vector<uint32_t> copy = dst;
        copyRowOpaqueVector({copy.data() + offset, src.data() + offset, count});
        std::vector<uint32_t> blended = dst;
        // Both kernels write into copies, because dst must keep the old pixels from which the
        // expected values are worked out.
        job.destination = blended.data() + offset;
        blendRowVector(job);
        for (size_t i = 0; i < dst.size(); ++i) {
            // The words before and after the row are checked as well, so a kernel that writes past
            // either end fails.
            const bool inside = i >= offset && i < offset + count;
            EXPECT_EQ(copy[i], inside ? src[i] | 0xFF000000u : dst[i]) << "copy " << round << " " << i;
            EXPECT_EQ(blended[i], inside ? plainBlend(src[i], dst[i]) : dst[i]) << "blend " << round << " " << i;
        }
        if (HasFailure()) break;
    }
}

TEST(VectorKernels, ARowOfClearSourcesLeavesTheDestination) {
    // 37 is one more than a multiple of four, which leaves a pixel over after blocks of four.
    std::vector<uint32_t> src(37, 0), dst(37);
    for (size_t i = 0; i < dst.size(); ++i) dst[i] = 0x80402010u + uint32_t(i);
    std::vector<uint32_t> before = dst;
    blendRowVector({dst.data(), src.data(), dst.size()});
    EXPECT_EQ(dst, before);
}

// One output at a time, in plain integers reduced to 16 bits.
void plainBlurPass(BlurPassJob& job) {
    // Pixel k leaves the window while pixel k + far enters it. The loop adds far to k instead of
    // subtracting it from the count, so a row no longer than the window gives no output and
    // nothing wraps below zero.
    const size_t far = 2 * job.halfWindow;
    const int full = 1 << (job.shift & 15);
    unsigned char* row = reinterpret_cast<unsigned char*>(job.destination);
    for (size_t k = 0; k + far < job.count; ++k) {
        uint32_t pixel = 0;
        for (int c = 0; c < 4; ++c) {
            const int n = (job.source[k] >> (8 * c)) & 0xFF, f = (job.source[k + far] >> (8 * c)) & 0xFF;
            // The output sees only the w0 part of the entering pixel and the w1 part of the
            // leaving one; the rest follows after it. With full 4, w0 1, w1 3, f 10, n 20 and a
            // sum of 400, the output uses 400 + 10 - 60 = 350 and the next step starts from 350 +
            // 30 - 20 = 360.
            int s = (job.sums[c] + f * job.w0 - n * job.w1) & 0xFFFF;
            pixel |= ((uint32_t(uint64_t(s) * job.scale) >> 24) & 0xFF) << (8 * c);
            s = (s + f * (full - job.w0) - n * (full - job.w1)) & 0xFFFF;
            // Only the 16 bits matter: 40000 is stored as -25536, and the mask above reads it back
            // as 40000.
            job.sums[c] = static_cast<int16_t>(static_cast<uint16_t>(s));
        }
        std::memcpy(row, &pixel, 4);
        // The stride is counted in bytes, hence the byte pointer.
        row += job.destinationStride;
    }
}

TEST(VectorKernels, BlurPassMatchesOneOutputAtATime) {
    Words w;
    for (int round = 0; round < 3000; ++round) {
        const bool tp = round % 2 == 1;
        const size_t d = round % 5, n = (round * 3) % 40;
        std::vector<uint32_t> src(n);
        for (uint32_t& p : src) p = w.next(tp);
        const int16_t shift = static_cast<int16_t>(w.next(false) % 9);
        const int full = 1 << shift;
        BlurPassJob job{};
        job.source = src.data();
        // A weight runs from 0 to full inclusive, so both none and all of a pixel are tried.
        job.w0 = static_cast<int16_t>(w.next(false) % (full + 1));
        job.w1 = static_cast<int16_t>(w.next(false) % (full + 1));
        job.count = n;
        job.halfWindow = d;
        job.scale = w.next(tp);
        job.shift = shift;
        // Strides of 4, 8 and 12 bytes leave gaps between the outputs. The whole buffers are
        // compared, so the filler in the gaps must survive.
        const size_t stride = 4 * (1 + round % 3);
        job.destinationStride = stride;
        for (int16_t& s : job.sums) s = static_cast<int16_t>(w.next(tp));
        const size_t outputs = n > 2 * d ? n - 2 * d : 0;
        // The extra word keeps the buffer from being empty and shows a write just past the last
        // output.
        std::vector<uint32_t> a(outputs * stride / 4 + 1, 0xDEADBEEF), b = a;
        // Copied before the run, because each pass updates the sums in its own job and both must
        // start from the same ones.
        BlurPassJob plain = job;
        job.destination = a.data();
        plain.destination = b.data();
        boxBlurPassVector(job);
        plainBlurPass(plain);
        EXPECT_EQ(a, b) << "round " << round;
        for (int c = 0; c < 4; ++c) EXPECT_EQ(job.sums[c], plain.sums[c]) << "round " << round;
        if (HasFailure()) break;
    }
}

TEST(VectorKernels, BlurPassWithWholeWeightsIsABoxAverage) {
    // Full weights in and out: each output is the mean of the four pixels
    // after the one leaving, the sums primed with the first four.
    std::vector<uint32_t> src;
    for (uint32_t i = 0; i < 24; ++i) src.push_back(((i * 37u) & 0xFF) | ((i * 11u) & 0xFF) << 8 | 0xFF000000u);
    BlurPassJob job{};
    job.source = src.data();
    // With a shift of 0 the full weight is 1, so nothing is carried over to the second half of a
    // step. The first output adds pixel 4 and drops pixel 0 from the primed sum of pixels 0 to 3,
    // which leaves 1 to 4.
    job.w0 = job.w1 = 1;
    job.shift = 0;
    job.halfWindow = 2;
    job.count = src.size();
    // The product is shifted down by 24 bits, and 2^22 / 2^24 is one quarter.
    job.scale = 1u << 22; // a quarter
    job.destinationStride = 4;
    for (int c = 0; c < 4; ++c) {
        int s = 0;
        for (int i = 0; i < 4; ++i) s += (src[i] >> (8 * c)) & 0xFF;
        job.sums[c] = static_cast<int16_t>(s);
    }
    std::vector<uint32_t> out(src.size() - 4);
    job.destination = out.data();
    boxBlurPassVector(job);
    for (size_t k = 0; k < out.size(); ++k)
        for (int c = 0; c < 4; ++c) {
            uint32_t sum = 0;
            for (size_t i = k + 1; i <= k + 4; ++i) sum += (src[i] >> (8 * c)) & 0xFF;
            // The division drops the remainder, just as the shift in the pass does, so the two
            // agree exactly.
            EXPECT_EQ((out[k] >> (8 * c)) & 0xFF, sum / 4) << k << " " << c;
        }
}

} // namespace
