// The Sorenson encoder: ffmpeg decodes its pictures close to the source,
// and our decoder reproduces the encoder's own reconstruction exactly.
#include "VideoReference.h"

#include "media/codecs/H263Decoder.h"
#include "media/codecs/H263Encoder.h"
#include "media/codecs/VideoDecoder.h"
#include "media/codecs/YuvToRgb.h"
#include "render/gl/GLQuadBlitter.h"
#include "tests/support/FlvVideoTags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>

using namespace coreplayer;

namespace {

void putBe(std::vector<uint8_t>& v, uint32_t x, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) v.push_back(uint8_t(x >> (8 * i)));
}

// An FLV file of video tags, 15 frames a second.
std::vector<uint8_t> flvOf(const std::vector<std::vector<uint8_t>>& messages) {
    std::vector<uint8_t> f = {'F', 'L', 'V', 1, 1};
    putBe(f, 9, 4);
    putBe(f, 0, 4);
    uint32_t time = 0;
    for (const auto& m : messages) {
        f.push_back(9);
        putBe(f, uint32_t(m.size()), 3);
        putBe(f, time & 0xFFFFFF, 3);
        f.push_back(uint8_t(time >> 24));
        putBe(f, 0, 3);
        f.insert(f.end(), m.begin(), m.end());
        putBe(f, uint32_t(m.size() + 11), 4);
        time += 66;
    }
    return f;
}

bool samePlanes(const YuvPlanes& a, const YuvPlanes& b, int w, int h) {
    for (int y = 0; y < h; ++y)
        if (std::memcmp(a.y + y * a.yStride, b.y + y * b.yStride, size_t(w))) return false;
    for (int y = 0; y < h / 2; ++y)
        if (std::memcmp(a.cb + y * a.cStride, b.cb + y * b.cStride, size_t(w / 2)) ||
            std::memcmp(a.cr + y * a.cStride, b.cr + y * b.cStride, size_t(w / 2)))
            return false;
    return true;
}

uint32_t bitsAt(const std::vector<uint8_t>& d, size_t pos, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos) v = v << 1 | ((d[pos >> 3] >> (7 - (pos & 7))) & 1u);
    return v;
}

} // namespace

TEST(VideoSorensonEncoder, FfmpegDecodesItAndOurDecoderMatchesTheReconstruction) {
    if (!videoref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    const int w = 320, h = 240, frames = 15;
    const std::string dir = videoref::scratchDir();
    ASSERT_TRUE(videoref::ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=15 -frames:v 15 -f rawvideo -pix_fmt bgra " +
                                 dir + "/src.raw"));
    const std::vector<uint8_t> src = videoref::readFile(dir + "/src.raw");
    ASSERT_EQ(src.size(), size_t(w) * h * 4 * frames);
    H263Encoder enc;
    ASSERT_TRUE(enc.create(w, h));
    enc.setDisposableInterval(1);
    H263Decoder dec;
    ASSERT_TRUE(dec.create(w, h));
    std::vector<std::vector<uint8_t>> messages;
    std::vector<uint8_t> sourcePlanes;
    std::vector<int32_t> types;
    for (int i = 0; i < frames; ++i) {
        const uint32_t* argb = reinterpret_cast<const uint32_t*>(src.data() + size_t(i) * w * h * 4);
        std::vector<uint8_t> out;
        const int32_t type = enc.encode(argb, w, i % 10 == 0, 3, out);
        types.push_back(type);
        ASSERT_EQ(dec.decode(out.data(), out.size()), 0) << "frame " << i;
        EXPECT_TRUE(samePlanes(dec.output(), enc.reconstruction(), w, h)) << "frame " << i;
        std::vector<uint8_t> m = {uint8_t(type == 0 ? 0x12 : type == 1 ? 0x22 : 0x32)};
        m.insert(m.end(), out.begin(), out.end());
        messages.push_back(std::move(m));
        std::vector<uint8_t> y(w * h), cb(w * h / 4), cr(w * h / 4);
        rgbToYuv420(argb, w, h, w, w, h, y.data(), cb.data(), cr.data());
        sourcePlanes.insert(sourcePlanes.end(), y.begin(), y.end());
        sourcePlanes.insert(sourcePlanes.end(), cb.begin(), cb.end());
        sourcePlanes.insert(sourcePlanes.end(), cr.begin(), cr.end());
    }
    // Disposable pictures alternate with reference ones after each key picture.
    const std::vector<int32_t> wantTypes = {0, 2, 1, 2, 1, 2, 1, 2, 1, 2, 0, 2, 1, 2, 1};
    EXPECT_EQ(types, wantTypes);
    const std::vector<uint8_t> flv = flvOf(messages);
    std::ofstream(dir + "/enc.flv", std::ios::binary).write(reinterpret_cast<const char*>(flv.data()), long(flv.size()));
    ASSERT_TRUE(videoref::ffmpeg("-i " + dir + "/enc.flv -vsync passthrough -f rawvideo -pix_fmt yuv420p " + dir + "/dec.raw"));
    const std::vector<uint8_t> ref = videoref::readFile(dir + "/dec.raw");
    const size_t frameBytes = size_t(w) * h * 3 / 2;
    // ffmpeg skips a disposable picture while it holds only one decoded
    // picture: the one right after the stream's first key picture.
    ASSERT_EQ(ref.size(), frameBytes * (frames - 1));
    for (int i = 0, shown = 0; i < frames; ++i) {
        if (i == 1) continue;
        EXPECT_GE(videoref::psnr(ref.data() + shown * frameBytes, sourcePlanes.data() + i * frameBytes, frameBytes), 32.0)
            << "frame " << i;
        ++shown;
    }
}

TEST(VideoSorensonEncoder, HeadersSkipsAndLevels) {
    struct Size {
        int w, h;
        uint32_t code;
    };
    // The size codes, and the custom sizes with 16-bit and 8-bit sides.
    const Size sizes[] = {{320, 240, 5}, {176, 144, 3}, {320, 200, 1}, {200, 150, 0}};
    for (const Size& s : sizes) {
        H263Encoder enc;
        ASSERT_TRUE(enc.create(s.w, s.h));
        std::vector<uint32_t> grey(size_t(s.w) * s.h, 0xFF808080u);
        std::vector<uint8_t> out;
        ASSERT_EQ(enc.encode(grey.data(), s.w, true, 8, out), 0);
        EXPECT_EQ(bitsAt(out, 0, 22), 33u);
        EXPECT_EQ(bitsAt(out, 30, 3), s.code) << s.w << "x" << s.h;
        H263PictureHeader hdr;
        ASSERT_EQ(H263Decoder::peekHeader(out.data(), out.size(), hdr), 0);
        EXPECT_EQ(hdr.width, s.w);
        EXPECT_EQ(hdr.height, s.h);
        EXPECT_EQ(hdr.version, 1);
        // The same picture again: every macroblock is skipped (the motion
        // search finds nothing better than the zero vector), but for those
        // whose intra refresh falls due (after the key picture each starts
        // at a random count below 132).
        ASSERT_EQ(enc.encode(grey.data(), s.w, false, 8, out), 1);
        const int mbs = ((s.w + 15) / 16) * ((s.h + 15) / 16);
        const int headerBits = s.code == 1 ? 74 : s.code == 0 ? 58 : 42;
        EXPECT_EQ(enc.movedMacroblocks(), 0);
        EXPECT_LE(enc.intraMacroblocks(), 3) << s.w << "x" << s.h;
        if (enc.intraMacroblocks() == 0) {
            EXPECT_EQ(out.size(), size_t((headerBits + mbs + 7) / 8));
            for (int i = 0; i < mbs; ++i) EXPECT_EQ(bitsAt(out, size_t(headerBits + i), 1), 1u);
        }
        // The next one, past the refreshes, is all skips.
        ASSERT_EQ(enc.encode(grey.data(), s.w, false, 8, out), 1);
        if (enc.intraMacroblocks() == 0) {
            EXPECT_EQ(out.size(), size_t((headerBits + mbs + 7) / 8));
            for (int i = 0; i < mbs; ++i) EXPECT_EQ(bitsAt(out, size_t(headerBits + i), 1), 1u);
        }
    }
    // Quantisation: (|c| - q/2) / 2q toward zero, clamped; levels that need
    // the long escape and those that fit the short one round-trip through
    // the decoder.
    EXPECT_EQ(h263Quantise(1, 3), 1);
    EXPECT_EQ(h263Quantise(4, 10), 1);
    EXPECT_EQ(h263Quantise(4, -10), -1);
    EXPECT_EQ(h263Quantise(1, 2047), 1023);
    EXPECT_EQ(h263Quantise(1, -2048), -1024);
    // A flat block of value v has DC 8v and nothing else.
    int32_t flat[64], coeff[64];
    std::fill_n(flat, 64, 100);
    h263ForwardTransform(flat, coeff);
    EXPECT_EQ(coeff[0], 800);
    EXPECT_TRUE(std::all_of(coeff + 1, coeff + 64, [](int32_t c) { return c == 0; }));
    // Strong edges at quantiser 1 give levels of 64 and more (the long escape)
    // and of -64 (the short one); the decoder must still match exactly.
    H263Encoder enc;
    ASSERT_TRUE(enc.create(64, 32));
    std::vector<uint32_t> edges(64 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) edges[size_t(y) * 64 + x] = ((x / 3 + y / 2) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    std::vector<uint8_t> out;
    ASSERT_EQ(enc.encode(edges.data(), 64, true, 1, out), 0);
    H263Decoder dec;
    ASSERT_TRUE(dec.create(64, 32));
    ASSERT_EQ(dec.decode(out.data(), out.size()), 0);
    EXPECT_TRUE(samePlanes(dec.output(), enc.reconstruction(), 64, 32));
}

TEST(VideoSorensonRate, QualityModeQuantisers) {
    H263RateControl r;
    for (auto [quality, quant] : {std::pair{100, 1}, {50, 16}, {0, 31}, {90, 4}}) {
        r.setTarget(0, quality);
        EXPECT_EQ(r.beginPicture(true, 20), quant) << quality;
        int32_t dquant = 7;
        EXPECT_EQ(r.macroblockQuant(false, dquant), quant);
        EXPECT_EQ(dquant, 0); // never a step in quality mode
    }
    r.setTarget(0, 0);
    r.setQualityLimit(50);
    EXPECT_EQ(r.beginPicture(true, 20), 16);
}

TEST(VideoSorensonRate, BalanceTargetsAndDrops) {
    H263RateControl r;
    r.setTarget(8000, 0);
    EXPECT_EQ(r.beginPicture(false, 20), 5); // the first picture starts at 5
    r.endPicture(12000);
    EXPECT_EQ(r.balance(), -4000);
    EXPECT_FALSE(r.shouldDrop());
    r.beginPicture(true, 20);
    EXPECT_EQ(r.pictureTarget(), 4000u); // the nominal target less what is owed
    r.endPicture(8001);
    EXPECT_EQ(r.balance(), -4001);
    r.beginPicture(true, 20);
    EXPECT_EQ(r.pictureTarget(), 4000u); // half the nominal target
    r.endPicture(8000);
    EXPECT_TRUE(r.shouldDrop());
    EXPECT_EQ(r.balance(), 3999);
}

// An I picture starts from its own tracked quantiser (half the last P
// picture's average) in the default intra mode, from the P quantiser in
// mode 0.
TEST(VideoSorensonRate, IntraQuantiserModes) {
    for (auto [mode, intra] : {std::pair{1, 3}, {0, 5}}) {
        H263RateControl r;
        r.setIntraQuantMode(mode);
        r.setTarget(8000, 0);
        for (bool inter : {false, true}) {
            EXPECT_EQ(r.beginPicture(inter, 20), 5) << mode;
            for (int i = 0; i < 20; ++i) r.endMacroblock();
            r.endPicture(8000);
        }
        EXPECT_EQ(r.beginPicture(false, 20), intra) << mode;
        EXPECT_EQ(r.beginPicture(true, 20), 5) << mode;
    }
}

// The similarity score: 100 for an unchanged picture, less by the largest
// macroblock difference, plus a share for the frame rate (counted as 10 at
// least); an I picture is measured against the picture its buffer held.
TEST(VideoSorensonMotion, SimilarityScore) {
    struct Case {
        int64_t largest;
        int32_t divisor;
        float fps;
        int32_t score;
    };
    for (const Case& c : {Case{0, 56064, 15, 100}, Case{56064, 56064, 15, 28}, Case{65280, 56064, 15, 28},
                          Case{28032, 56064, 15, 64}, Case{28032, 56064, 5, 71}, Case{32640, 65280, 30, 57}})
        EXPECT_EQ(h263SimilarityScore(c.largest, c.divisor, c.fps), c.score) << c.largest << " " << c.fps;

    // Flat grey pictures code exactly at quantiser 1: the same picture again
    // scores 100; one brighter macroblock loses its whole difference.
    const int w = 64, h = 48;
    H263Encoder enc;
    ASSERT_TRUE(enc.create(w, h));
    enc.setFrameRate(15);
    std::vector<uint32_t> grey(size_t(w) * h, 0xFF808080u), spot = grey;
    for (int y = 16; y < 32; ++y)
        for (int x = 16; x < 32; ++x) spot[size_t(y) * w + x] = 0xFFB0B0B0u;
    std::vector<uint8_t> out;
    ASSERT_EQ(enc.encode(grey.data(), w, true, 1, out), 0);
    EXPECT_EQ(enc.score(), 28); // nothing before: all moved
    ASSERT_EQ(enc.encode(grey.data(), w, false, 1, out), 1);
    EXPECT_EQ(enc.score(), 100);
    const int greyLuma = enc.reconstruction().y[0];
    ASSERT_EQ(enc.encode(spot.data(), w, false, 1, out), 1);
    const YuvPlanes& r = enc.reconstruction();
    ASSERT_EQ(r.y[0], greyLuma);
    const int spotLuma = r.y[20 * r.yStride + 20];
    EXPECT_GT(spotLuma, greyLuma + 30);
    EXPECT_EQ(enc.score(), h263SimilarityScore(256 * (spotLuma - greyLuma), 56064, 15));
    EXPECT_LT(enc.score(), 90);
    // A key picture of the grey picture again is measured against the
    // picture before the spot, which its buffer holds: unchanged.
    ASSERT_EQ(enc.encode(grey.data(), w, true, 1, out), 0);
    EXPECT_EQ(enc.score(), 100);
}

// With a bit budget the rows' quantisers move by DQUANT steps; our decoder
// still reproduces every reconstruction and the pictures come near the budget.
TEST(VideoSorensonRate, BudgetStepsDecodeExactly) {
    if (!videoref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    const int w = 320, h = 240, frames = 30;
    const std::string dir = videoref::scratchDir();
    ASSERT_TRUE(videoref::ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=15 -frames:v 30 -f rawvideo -pix_fmt bgra " +
                                 dir + "/rate.raw"));
    const std::vector<uint8_t> src = videoref::readFile(dir + "/rate.raw");
    ASSERT_EQ(src.size(), size_t(w) * h * 4 * frames);
    for (uint32_t bytes : {1500u, 6000u}) {
        H263Encoder enc;
        ASSERT_TRUE(enc.create(w, h));
        H263Decoder dec;
        ASSERT_TRUE(dec.create(w, h));
        H263RateControl rate;
        rate.setTarget(bytes * 8, 0);
        size_t total = 0;
        std::vector<int32_t> quants;
        for (int i = 0; i < frames; ++i) {
            const uint32_t* argb = reinterpret_cast<const uint32_t*>(src.data() + size_t(i) * w * h * 4);
            std::vector<uint8_t> out;
            ASSERT_GE(enc.encode(argb, w, i % 15 == 0, rate, out), 0);
            quants.push_back(rate.quant());
            total += out.size();
            ASSERT_EQ(dec.decode(out.data(), out.size()), 0) << bytes << " frame " << i;
            EXPECT_TRUE(samePlanes(dec.output(), enc.reconstruction(), w, h)) << bytes << " frame " << i;
        }
        // The quantiser moved, and the whole stays within half again of the budget.
        EXPECT_NE(*std::min_element(quants.begin(), quants.end()), *std::max_element(quants.begin(), quants.end()))
            << bytes;
        EXPECT_LE(double(total), 1.5 * bytes * frames) << bytes;
        EXPECT_GE(double(total), 0.5 * bytes * frames) << bytes;
    }
}

// A picture that pans by whole and half samples: the search finds vectors
// for most macroblocks, the P pictures shrink against coding at the zero
// vector, and our decoder reproduces every reconstruction (ffmpeg too, near
// the source).
TEST(VideoSorensonMotion, PanningPicturesGetVectors) {
    if (!videoref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    const int w = 176, h = 144, frames = 8;
    auto picture = [&](double dx, double dy) {
        std::vector<uint32_t> p(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double u = x - dx, v = y - dy;
                const int l = int(128 + 60 * std::sin(u / 5.0) + 50 * std::cos(v / 7.0) + 10 * std::sin((u + v) / 3.0));
                const uint32_t c = uint32_t(std::clamp(l, 0, 255));
                p[size_t(y) * w + x] = 0xFF000000u | c << 16 | uint32_t(std::clamp(255 - l, 0, 255)) << 8 | 0x40u;
            }
        return p;
    };
    size_t searched = 0, plain = 0;
    std::vector<std::vector<uint8_t>> messages;
    std::vector<std::vector<uint32_t>> sources;
    for (bool search : {true, false}) {
        H263Encoder enc;
        ASSERT_TRUE(enc.create(w, h));
        enc.setMotionSearch(search);
        H263Decoder dec;
        ASSERT_TRUE(dec.create(w, h));
        for (int i = 0; i < frames; ++i) {
            const std::vector<uint32_t> src = picture(i * 1.5, i * 0.5);
            std::vector<uint8_t> out;
            const int32_t type = enc.encode(src.data(), w, i == 0, 4, out);
            ASSERT_EQ(type, i == 0 ? 0 : 1);
            ASSERT_EQ(dec.decode(out.data(), out.size()), 0) << search << " frame " << i;
            EXPECT_TRUE(samePlanes(dec.output(), enc.reconstruction(), w, h)) << search << " frame " << i;
            if (i > 0) {
                (search ? searched : plain) += out.size();
                if (search) {
                    EXPECT_GE(enc.movedMacroblocks(), 60) << "frame " << i; // of 99
                }
            }
            if (search) {
                std::vector<uint8_t> m = {uint8_t(type == 0 ? 0x12 : 0x22)};
                m.insert(m.end(), out.begin(), out.end());
                messages.push_back(std::move(m));
                sources.push_back(src);
            }
        }
    }
    EXPECT_LT(searched * 2, plain);
    const std::string dir = videoref::scratchDir();
    const std::vector<uint8_t> flv = flvOf(messages);
    std::ofstream(dir + "/pan.flv", std::ios::binary).write(reinterpret_cast<const char*>(flv.data()), long(flv.size()));
    ASSERT_TRUE(videoref::ffmpeg("-i " + dir + "/pan.flv -vsync passthrough -f rawvideo -pix_fmt yuv420p " + dir + "/pan.raw"));
    const std::vector<uint8_t> ref = videoref::readFile(dir + "/pan.raw");
    const size_t frameBytes = size_t(w) * h * 3 / 2;
    ASSERT_EQ(ref.size(), frameBytes * frames);
    for (int i = 0; i < frames; ++i) {
        std::vector<uint8_t> y(w * h), cb(w * h / 4), cr(w * h / 4);
        rgbToYuv420(sources[i].data(), w, h, w, w, h, y.data(), cb.data(), cr.data());
        EXPECT_GE(videoref::psnr(ref.data() + i * frameBytes, y.data(), size_t(w) * h), 32.0) << "frame " << i;
    }
}

// A zooming picture moves each part of a macroblock its own way: some
// macroblocks take four vectors, and both decoders still follow exactly
// (ours) and closely (ffmpeg).
TEST(VideoSorensonMotion, ZoomTakesFourVectors) {
    if (!videoref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    const int w = 176, h = 144, frames = 6;
    H263Encoder enc;
    ASSERT_TRUE(enc.create(w, h));
    H263Decoder dec;
    ASSERT_TRUE(dec.create(w, h));
    std::vector<std::vector<uint8_t>> messages;
    std::vector<std::vector<uint8_t>> lumas;
    int four = 0;
    for (int i = 0; i < frames; ++i) {
        const double s = 1.0 + 0.06 * i;
        std::vector<uint32_t> p(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double u = 88 + (x - 88) / s, v = 72 + (y - 72) / s;
                const int l = int(128 + 70 * std::sin(u / 4.0) * std::cos(v / 5.0));
                const uint32_t c = uint32_t(std::clamp(l, 0, 255));
                p[size_t(y) * w + x] = 0xFF000000u | c << 16 | c << 8 | c;
            }
        std::vector<uint8_t> out;
        const int32_t type = enc.encode(p.data(), w, i == 0, 3, out);
        ASSERT_GE(type, 0);
        if (i > 0) four += enc.fourVectorMacroblocks();
        ASSERT_EQ(dec.decode(out.data(), out.size()), 0) << "frame " << i;
        EXPECT_TRUE(samePlanes(dec.output(), enc.reconstruction(), w, h)) << "frame " << i;
        std::vector<uint8_t> m = {uint8_t(type == 0 ? 0x12 : 0x22)};
        m.insert(m.end(), out.begin(), out.end());
        messages.push_back(std::move(m));
        std::vector<uint8_t> y(w * h), cb(w * h / 4), cr(w * h / 4);
        rgbToYuv420(p.data(), w, h, w, w, h, y.data(), cb.data(), cr.data());
        lumas.push_back(std::move(y));
    }
    EXPECT_GT(four, 0);
    const std::string dir = videoref::scratchDir();
    const std::vector<uint8_t> flv = flvOf(messages);
    std::ofstream(dir + "/zoom.flv", std::ios::binary).write(reinterpret_cast<const char*>(flv.data()), long(flv.size()));
    ASSERT_TRUE(videoref::ffmpeg("-i " + dir + "/zoom.flv -vsync passthrough -f rawvideo -pix_fmt yuv420p " + dir + "/zoom.raw"));
    const std::vector<uint8_t> ref = videoref::readFile(dir + "/zoom.raw");
    const size_t frameBytes = size_t(w) * h * 3 / 2;
    ASSERT_EQ(ref.size(), frameBytes * frames);
    for (int i = 0; i < frames; ++i)
        EXPECT_GE(videoref::psnr(ref.data() + i * frameBytes, lumas[i].data(), size_t(w) * h), 32.0) << "frame " << i;
}

// The renderer's key-frame rule for Sorenson frames (render/gl) reads the
// picture header by itself; it must answer what the decoder's key-frame test
// answers, on frames of ffmpeg's FLV encoder and of ours (every size code
// kind, intra, inter and disposable pictures), cut at every length through
// the header and with bits of the header flipped.
TEST(VideoSorensonEncoder, TheRenderersKeyFrameRuleAgreesWithTheDecoder) {
    std::vector<std::vector<uint8_t>> frames;
    for (const char* name : {"sorenson-64x48.flv", "sorenson-400x16.flv", "sorenson-176x144.flv"}) {
        const std::vector<qeltest::FlvVideoTag> tags = qeltest::flvVideoTags(std::string(QEL_GL_TEST_DATA) + "/" + name);
        ASSERT_GE(tags.size(), 3u) << name;
        for (const qeltest::FlvVideoTag& t : tags) frames.push_back(t.payload);
    }
    for (const int side : {200, 320, 176}) {
        H263Encoder enc;
        ASSERT_TRUE(enc.create(side, side * 3 / 4));
        enc.setDisposableInterval(1);
        std::vector<uint32_t> rgb(size_t(side) * size_t(side * 3 / 4));
        for (int i = 0; i < 4; ++i) {
            for (size_t p = 0; p < rgb.size(); ++p) rgb[p] = 0xFF000000u | uint32_t(p * 2654435761u >> 8 & 0xFFFFFF) * uint32_t(i + 1);
            std::vector<uint8_t> out;
            ASSERT_GE(enc.encode(rgb.data(), side, i == 0, 8, out), 0); // the picture type
            frames.push_back(out);
        }
    }
    std::unique_ptr<VideoFrameDecoder> decoder = createVideoFrameDecoder(kVideoCodecSorenson);
    ASSERT_NE(decoder, nullptr);
    std::mt19937 random(7);
    int keys = 0, others = 0, checked = 0;
    for (const std::vector<uint8_t>& frame : frames) {
        const bool key = decoder->isKeyFrame(frame.data(), frame.size());
        (key ? keys : others)++;
        std::vector<std::vector<uint8_t>> variants = {frame};
        for (int i = 0; i < 40; ++i) {
            std::vector<uint8_t> bad = frame;
            bad[random() % std::min<size_t>(bad.size(), 10)] ^= uint8_t(1u << (random() % 8));
            variants.push_back(bad);
        }
        for (const std::vector<uint8_t>& v : variants)
            for (size_t n = 0; n <= std::min<size_t>(v.size(), 12); ++n, ++checked)
                ASSERT_EQ(isDecodableVideoFrame(kVideoCodecSorenson, v.data(), n), decoder->isKeyFrame(v.data(), n))
                    << n << " bytes of a frame starting " << std::hex << int(v[0]) << " " << int(v[1]) << " " << int(v[2])
                    << " " << int(v[3]) << " " << int(v[4]);
    }
    EXPECT_GT(keys, 5);
    EXPECT_GT(others, 10);
    EXPECT_GT(checked, 10000);
}
