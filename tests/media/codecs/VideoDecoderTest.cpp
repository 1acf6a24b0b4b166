// The video decoders against ffmpeg: Sorenson H.263 and screen video streams
// that ffmpeg encodes decode to ffmpeg's own pictures; bad frames get clean
// refusals.
#include "VideoReference.h"

#include "media/codecs/H263Decoder.h"
#include "media/codecs/ScreenVideoDecoder.h"
#include "media/codecs/VideoDecoder.h"
#include "media/codecs/YuvToRgb.h"
#include "player/kit/CpuWorkerPool.h"
#include "tests/support/ProcessHeap.h"
#include "tests/support/DeflateWriter.h"
#include "tests/support/Vp6Writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include <zlib.h>

using namespace coreplayer;

namespace {

struct Stream {
    std::vector<std::vector<uint8_t>> messages;
    std::vector<uint8_t> reference; // raw frames in ffmpeg's output format
};

// Encodes ffmpeg's moving test source with the codec and decodes it back to
// raw frames of pixelFormat.
Stream encodeTestSource(const std::string& dir, const std::string& codecArgs, int w, int h, int frames,
                        const std::string& pixelFormat, const std::string& source = "testsrc2") {
    Stream s;
    const std::string flv = dir + "/v.flv", raw = dir + "/v.raw";
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    if (!videoref::ffmpeg("-f lavfi -i " + source + "=size=" + size + ":rate=15 -frames:v " + std::to_string(frames) +
                          " " + codecArgs + " " + flv))
        return s;
    if (!videoref::ffmpeg("-i " + flv + " -f rawvideo -pix_fmt " + pixelFormat + " " + raw)) return s;
    s.messages = videoref::flvVideoMessages(videoref::readFile(flv));
    s.reference = videoref::readFile(raw);
    return s;
}

// The planes of a picture, packed as ffmpeg writes yuv420p.
std::vector<uint8_t> packPlanes(const YuvPlanes& p, int w, int h) {
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y) out.insert(out.end(), p.y + y * p.yStride, p.y + y * p.yStride + w);
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    for (const uint8_t* plane : {p.cb, p.cr})
        for (int y = 0; y < ch; ++y) out.insert(out.end(), plane + y * p.cStride, plane + y * p.cStride + cw);
    return out;
}

std::vector<uint8_t> bgraBytes(const VideoPicture& p) {
    std::vector<uint8_t> out(p.pixels.size() * 4);
    std::memcpy(out.data(), p.pixels.data(), out.size());
    return out;
}

} // namespace

TEST(VideoSorenson, MatchesFfmpegPlanes) {
    if (!videoref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    struct Case {
        int w, h;
        const char* args;
    };
    // Key and inter pictures, four-vector and half-sample prediction, odd
    // sizes (custom size codes), quantisers from fine (large levels, long
    // escapes) to coarse.
    const Case cases[] = {
        {320, 240, "-c:v flv1 -g 12 -q:v 4"},
        {176, 144, "-c:v flv1 -g 30 -q:v 2 -mpv_flags +mv0 -flags +mv4"},
        {100, 60, "-c:v flv1 -g 8 -qmin 1 -qmax 1"},
        {352, 288, "-c:v flv1 -g 100 -b:v 200k"},
    };
    for (const Case& c : cases) {
        const std::string dir = videoref::scratchDir();
        const Stream s = encodeTestSource(dir, c.args, c.w, c.h, 24, "yuv420p");
        ASSERT_EQ(s.messages.size(), 24u) << c.args;
        const size_t frameBytes = size_t(c.w) * c.h + 2 * size_t((c.w + 1) / 2) * ((c.h + 1) / 2);
        ASSERT_EQ(s.reference.size(), frameBytes * 24) << c.args;
        H263Decoder dec;
        ASSERT_TRUE(dec.create(c.w, c.h));
        double worst = INFINITY;
        for (size_t i = 0; i < s.messages.size(); ++i) {
            const std::vector<uint8_t>& m = s.messages[i];
            ASSERT_EQ(dec.decode(m.data() + 1, m.size() - 1), 0) << c.args << " frame " << i;
            const std::vector<uint8_t> ours = packPlanes(dec.output(), c.w, c.h);
            worst = std::min(worst, videoref::psnr(ours.data(), s.reference.data() + i * frameBytes, frameBytes));
        }
        EXPECT_GE(worst, 45.0) << c.args;
        std::printf("%dx%d %s: worst PSNR %.2f dB\n", c.w, c.h, c.args, worst);
    }
}

TEST(VideoSorenson, WrapperFollowsSizeChangesAndRefusesBadFrames) {
    if (!videoref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    const std::string dir = videoref::scratchDir();
    const Stream small = encodeTestSource(dir, "-c:v flv1 -g 5", 160, 120, 6, "bgra");
    const Stream large = encodeTestSource(dir, "-c:v flv1 -g 5", 320, 240, 3, "bgra");
    ASSERT_EQ(small.messages.size(), 6u);
    ASSERT_EQ(large.messages.size(), 3u);
    std::unique_ptr<VideoFrameDecoder> dec = createVideoFrameDecoder(kVideoCodecSorenson);
    ASSERT_TRUE(dec);
    EXPECT_EQ(dec->describe(), "Software,Sorenson,Sorenson,,");
    // An inter picture before any key picture is skipped.
    EXPECT_EQ(decodeFlvVideoMessage(*dec, small.messages[1].data(), small.messages[1].size()),
              VideoDecodeResult::kNeedKeyFrame);
    EXPECT_TRUE(dec->picture().empty());
    for (size_t i = 0; i < small.messages.size(); ++i)
        ASSERT_EQ(decodeFlvVideoMessage(*dec, small.messages[i].data(), small.messages[i].size()), VideoDecodeResult::kDecoded);
    EXPECT_EQ(dec->picture().width, 160);
    // The bitmap the player draws matches ffmpeg's conversion closely.
    EXPECT_GE(videoref::psnr(bgraBytes(dec->picture()).data(), small.reference.data() + 5 * 160 * 120 * 4, 160 * 120 * 4), 35.0);
    ASSERT_EQ(decodeFlvVideoMessage(*dec, large.messages[0].data(), large.messages[0].size()), VideoDecodeResult::kDecoded);
    EXPECT_EQ(dec->picture().width, 320);
    EXPECT_EQ(dec->picture().height, 240);

    const VideoPicture before = dec->picture();
    const std::vector<uint8_t>& key = large.messages[0];
    std::vector<uint8_t> truncated(key.begin(), key.begin() + long(key.size() / 2));
    std::vector<uint8_t> frameTypeZero = key;
    frameTypeZero[0] = 0x02;
    struct Bad {
        const char* name;
        std::vector<uint8_t> data;
        VideoDecodeResult want;
    };
    // A picture header built by hand: start code, version, temporal
    // reference, size code (with its sides), type, deblocking, quantiser.
    auto header = [](uint32_t version, uint32_t sizeCode, uint32_t w, uint32_t h, int bitsPerSide) {
        std::vector<uint8_t> out(16, 0);
        size_t pos = 0;
        auto put = [&](uint32_t v, int n) {
            for (int i = n - 1; i >= 0; --i, ++pos)
                if ((v >> i) & 1) out[pos >> 3] |= uint8_t(0x80 >> (pos & 7));
        };
        put(1, 17);
        put(version, 5);
        put(0, 8);
        put(sizeCode, 3);
        if (bitsPerSide) {
            put(w, bitsPerSide);
            put(h, bitsPerSide);
        }
        put(0, 2);
        put(0, 1);
        put(5, 5);
        put(0, 1);
        out.insert(out.begin(), 0x12);
        return out;
    };
    const Bad bad[] = {
        {"truncated", truncated, VideoDecodeResult::kBadData},
        {"frame type 0", frameTypeZero, VideoDecodeResult::kBadData},
        {"version 2", header(2, 5, 0, 0, 0), VideoDecodeResult::kBadData},
        {"size code 7", header(0, 7, 0, 0, 0), VideoDecodeResult::kBadData},
        {"zero width", header(0, 0, 0, 10, 8), VideoDecodeResult::kBadData},
        {"40000 x 40000", header(0, 1, 40000, 40000, 16), VideoDecodeResult::kTooLarge},
        {"32767 wide", header(0, 1, 32767, 16, 16), VideoDecodeResult::kTooLarge},
        {"8000 x 8000", header(0, 1, 8000, 8000, 16), VideoDecodeResult::kTooLarge},
        {"empty", {}, VideoDecodeResult::kBadData},
        {"first byte only", {0x12}, VideoDecodeResult::kBadData},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(decodeFlvVideoMessage(*dec, b.data.data(), b.data.size()), b.want) << b.name;
        if (b.want == VideoDecodeResult::kTooLarge) {
            // A picture too large to show shows nothing, not the one before;
            // the next key picture shows again.
            EXPECT_TRUE(dec->picture().empty()) << b.name;
            ASSERT_EQ(decodeFlvVideoMessage(*dec, key.data(), key.size()), VideoDecodeResult::kDecoded);
        }
        EXPECT_EQ(dec->picture().pixels, before.pixels) << b.name;
    }
}

TEST(VideoScreen, MatchesFfmpeg) {
    if (!videoref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    struct Case {
        int w, h;
        const char* args;
        int codec;
    };
    // Pictures that the blocks do not divide, key and inter frames.
    const Case cases[] = {
        {320, 240, "-c:v flashsv -g 10", kVideoCodecScreen},
        {100, 50, "-c:v flashsv -g 4", kVideoCodecScreen},
        {320, 240, "-c:v flashsv2 -g 10", kVideoCodecScreen2},
        {130, 70, "-c:v flashsv2 -g 5", kVideoCodecScreen2},
    };
    for (const Case& c : cases) {
        const std::string dir = videoref::scratchDir();
        const Stream s = encodeTestSource(dir, c.args, c.w, c.h, 12, "bgra", "testsrc");
        ASSERT_EQ(s.messages.size(), 12u) << c.args;
        const size_t frameBytes = size_t(c.w) * c.h * 4;
        ASSERT_EQ(s.reference.size(), frameBytes * 12) << c.args;
        std::unique_ptr<VideoFrameDecoder> dec = createVideoFrameDecoder(c.codec);
        ASSERT_TRUE(dec);
        for (size_t i = 0; i < s.messages.size(); ++i) {
            ASSERT_EQ(decodeFlvVideoMessage(*dec, s.messages[i].data(), s.messages[i].size()), VideoDecodeResult::kDecoded)
                << c.args << " frame " << i << ": " << dec->lastError();
            const std::vector<uint8_t> ours = bgraBytes(dec->picture());
            ASSERT_EQ(ours.size(), frameBytes);
            const uint8_t* ref = s.reference.data() + i * frameBytes;
            if (c.codec == kVideoCodecScreen) {
                EXPECT_EQ(std::memcmp(ours.data(), ref, frameBytes), 0) << c.args << " frame " << i;
                continue;
            }
            // 15-bit colours widen by a shift of 3 here, where ffmpeg also
            // repeats the top bits in the low ones: the rest is exact.
            size_t off = 0;
            for (size_t k = 0; k < frameBytes; ++k)
                if (ours[k] != ref[k] && ours[k] != (ref[k] & 0xF8)) ++off;
            EXPECT_EQ(off, 0u) << c.args << " frame " << i;
        }
    }
}

namespace {

std::vector<uint8_t> deflate(const std::vector<uint8_t>& in) {
    uLongf n = compressBound(uLong(in.size()));
    std::vector<uint8_t> out(n);
    compress(out.data(), &n, in.data(), uLong(in.size()));
    out.resize(n);
    return out;
}

void putU16(std::vector<uint8_t>& v, size_t n) {
    v.push_back(uint8_t(n >> 8));
    v.push_back(uint8_t(n));
}

// A version 2 key frame of one 16 x 16 block of 15/7-bit colours: every
// pixel palette entry `index`, with an optional palette before it.
std::vector<uint8_t> screen2Frame(uint8_t index, const std::vector<uint8_t>* paletteBytes) {
    std::vector<uint8_t> f = {0x16, 0x00, 0x10, 0x00, 0x10, uint8_t(paletteBytes ? 1 : 0)};
    if (paletteBytes) {
        const std::vector<uint8_t> z = deflate(*paletteBytes);
        putU16(f, z.size());
        f.insert(f.end(), z.begin(), z.end());
    }
    const std::vector<uint8_t> z = deflate(std::vector<uint8_t>(256, index));
    putU16(f, z.size() + 1);
    f.push_back(0x10);
    f.insert(f.end(), z.begin(), z.end());
    return f;
}

} // namespace

TEST(VideoScreen, PalettesAndBadPackets) {
    std::unique_ptr<VideoFrameDecoder> dec = createVideoFrameDecoder(kVideoCodecScreen2);
    ASSERT_TRUE(dec);
    // Entry 10 of the default palette is pure red.
    ASSERT_EQ(dec->decode(screen2Frame(10, nullptr).data(), screen2Frame(10, nullptr).size()), VideoDecodeResult::kDecoded);
    EXPECT_EQ(dec->picture().pixels[0], 0xFFFF0000u);
    std::vector<uint8_t> palette(384);
    for (size_t i = 0; i < 384; i += 3) palette[i + 2] = 0xFF; // every entry blue
    std::vector<uint8_t> shortPalette(palette.begin(), palette.end() - 1);
    // A palette that inflates to 383 bytes leaves the one in use.
    const std::vector<uint8_t> withShort = screen2Frame(10, &shortPalette);
    ASSERT_EQ(dec->decode(withShort.data(), withShort.size()), VideoDecodeResult::kDecoded);
    EXPECT_EQ(dec->picture().pixels[255], 0xFFFF0000u);
    const std::vector<uint8_t> withFull = screen2Frame(10, &palette);
    ASSERT_EQ(dec->decode(withFull.data(), withFull.size()), VideoDecodeResult::kDecoded);
    EXPECT_EQ(dec->picture().pixels[255], 0xFF0000FFu);

    // A 16 x 16 version 1 picture: one block.
    std::vector<uint8_t> good = {0x13, 0x00, 0x10, 0x00, 0x10};
    const std::vector<uint8_t> z = deflate(std::vector<uint8_t>(16 * 16 * 3, 0x40));
    putU16(good, z.size());
    good.insert(good.end(), z.begin(), z.end());
    std::vector<uint8_t> truncated(good.begin(), good.end() - 3);
    std::vector<uint8_t> corrupt = good;
    corrupt[8] ^= 0xFF;
    struct Bad {
        const char* name;
        std::vector<uint8_t> data;
        VideoDecodeResult want;
    };
    const Bad bad[] = {
        {"short", {0x13, 0x00, 0x10, 0x00, 0x10}, VideoDecodeResult::kBadData},
        // Not the FLV byte of a key or inter frame: read as a bare packet
        // (as a SWF VideoFrame holds it), whose height is 0.
        {"frame type 0", {0x03, 0x00, 0x10, 0x00, 0x10, 0x00, 0x00}, VideoDecodeResult::kTooLarge},
        {"zero width", {0x13, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00}, VideoDecodeResult::kTooLarge},
        {"block past the end", truncated, VideoDecodeResult::kBadData},
        {"block that does not inflate", corrupt, VideoDecodeResult::kBadData},
    };
    std::unique_ptr<VideoFrameDecoder> v1 = createVideoFrameDecoder(kVideoCodecScreen);
    for (const Bad& b : bad) EXPECT_EQ(v1->decode(b.data.data(), b.data.size()), b.want) << b.name;
    ASSERT_EQ(v1->decode(good.data(), good.size()), VideoDecodeResult::kDecoded);
    EXPECT_EQ(v1->picture().pixels[0], 0xFF404040u);
    // The same packet as a SWF VideoFrame holds it, without the FLV byte.
    std::unique_ptr<VideoFrameDecoder> bare = createVideoFrameDecoder(kVideoCodecScreen);
    ASSERT_EQ(bare->decode(good.data() + 1, good.size() - 1), VideoDecodeResult::kDecoded);
    EXPECT_EQ(bare->picture().pixels[0], 0xFF404040u);
    EXPECT_TRUE(bare->isKeyFrame(good.data() + 1, good.size() - 1));
    // An inter frame whose every block is unchanged keeps the picture.
    const std::vector<uint8_t> unchanged = {0x23, 0x00, 0x10, 0x00, 0x10, 0x00, 0x00};
    ASSERT_EQ(v1->decode(unchanged.data(), unchanged.size()), VideoDecodeResult::kDecoded);
    EXPECT_EQ(v1->picture().pixels[255], 0xFF404040u);
}

TEST(VideoColour, TableCornersAndAlpha) {
    const YuvToRgbTable t601;
    struct Case {
        uint8_t y, cb, cr;
        uint32_t want;
    };
    const Case cases[] = {
        {16, 128, 128, 0xFF000000u}, {0, 128, 128, 0xFF000000u},  {235, 128, 128, 0xFFFFFFFFu},
        {255, 128, 128, 0xFFFFFFFFu}, {235, 128, 240, 0xFFFFA4FFu}, {81, 90, 240, 0xFFFF0000u},
        {128, 0, 0, 0xFF00FF00u},
    };
    for (const Case& c : cases) EXPECT_EQ(t601.pixel(c.y, c.cb, c.cr), c.want) << int(c.y) << " " << int(c.cb) << " " << int(c.cr);
    // Chroma is clamped to 16..240.
    EXPECT_EQ(t601.pixel(100, 0, 200), t601.pixel(100, 16, 200));

    // A 3 x 3 picture: the odd column and row use their pair's chroma; an
    // alpha of 0 is transparent and 128 caps every channel.
    const uint8_t y[9] = {235, 235, 235, 235, 235, 235, 235, 235, 16};
    const uint8_t cb[4] = {128, 128, 128, 128}, cr[4] = {128, 240, 128, 128};
    const uint8_t a[9] = {255, 0, 128, 255, 255, 255, 255, 255, 255};
    YuvPlanes p{y, cb, cr, a, 3, 2, 3};
    uint32_t out[9];
    convertYuvPicture(t601, p, 3, 3, out, 3);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(out[2], (0x80u << 24) | 0x808080u); // 235 with red chroma, capped at 128
    EXPECT_EQ(out[8], 0xFF000000u);
    uint32_t span[4];
    convertYuvSpan(t601, p, 3, 3, 2, 0, 4, span); // runs past the row: opaque black
    EXPECT_EQ(span[0], 0xFF000000u);
}

// The integer terms the GPU renderer converts with give the table's pixel
// for every Y, Cb, Cr of every matrix and range.
TEST(VideoColour, TermsGiveTheTablePixelEverywhere) {
    for (int32_t matrix = 0; matrix < 4; ++matrix)
        for (bool full : {false, true}) {
            const YuvToRgbTable t(matrix, full);
            const int16_t* k = t.terms();
            auto clamp = [](int32_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            int mismatches = 0;
            for (int32_t cb = 0; cb < 256; ++cb)
                for (int32_t cr = 0; cr < 256; ++cr)
                    for (int32_t y = 0; y < 256; ++y) {
                        const int32_t l = k[y];
                        const uint32_t want = 0xFF000000u | clamp(l + k[256 + cr]) << 16 |
                                              clamp(l + k[512 + cr] + k[768 + cb]) << 8 | clamp(l + k[1024 + cb]);
                        if (t.pixel(uint8_t(y), uint8_t(cb), uint8_t(cr)) != want && ++mismatches < 4)
                            ADD_FAILURE() << "matrix " << matrix << " full " << full << " y " << y << " cb " << cb
                                          << " cr " << cr;
                    }
            EXPECT_EQ(mismatches, 0) << "matrix " << matrix << " full " << full;
        }
}

TEST(VideoDecoders, DescribeThemselves) {
    const std::pair<int32_t, const char*> cases[] = {
        {kVideoCodecSorenson, "Software,Sorenson,Sorenson,,"}, {kVideoCodecVp6, "Software,VP6,On2,,"},
        {kVideoCodecVp6Alpha, "Software,VP6,On2,,"}, {kVideoCodecScreen, ""}, {kVideoCodecScreen2, ""}};
    for (const auto& [codec, text] : cases) {
        std::unique_ptr<VideoFrameDecoder> dec = createVideoFrameDecoder(codec);
        ASSERT_TRUE(dec) << codec;
        EXPECT_EQ(dec->describe(), text) << codec;
    }
    EXPECT_FALSE(createVideoFrameDecoder(kVideoCodecH264));
}

// The picture conversion (eight or thirty-two pixels at once, the terms
// from lines fitted to them) gives the table's pixel for pixel, on random
// planes of every table, odd and even widths and heights, with and without
// alpha, and on ffmpeg's own test pictures in both ranges.
TEST(VideoColour, FastConversionMatchesTheTable) {
    std::mt19937 rng(3);
    auto compare = [](const YuvToRgbTable& t, const YuvPlanes& p, int32_t w, int32_t h) {
        std::vector<uint32_t> fast(size_t(w) * size_t(h)), plain(fast.size());
        convertYuvPicture(t, p, w, h, fast.data(), w);
        convertYuvPicturePlain(t, p, w, h, plain.data(), w);
        size_t off = 0;
        for (size_t i = 0; i < fast.size(); ++i) off += fast[i] != plain[i];
        return off;
    };
    for (int32_t matrix = 0; matrix < 4; ++matrix)
        for (bool full : {false, true}) {
            const YuvToRgbTable t(matrix, full);
            EXPECT_TRUE(t.linesExact()) << matrix << " " << full;
            for (int32_t w : {1, 2, 7, 8, 9, 15, 16, 31, 32, 33, 47, 63, 64, 65, 100, 161})
                for (int32_t h : {1, 2, 3}) {
                    const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
                    std::vector<uint8_t> y(size_t(w) * h), cb(size_t(cw) * ch), cr(cb.size()), a(y.size());
                    for (auto* plane : {&y, &cb, &cr, &a})
                        for (uint8_t& b : *plane) b = uint8_t(rng());
                    for (bool alpha : {false, true}) {
                        const YuvPlanes p{y.data(), cb.data(), cr.data(), alpha ? a.data() : nullptr, w, cw, w};
                        EXPECT_EQ(compare(t, p, w, h), 0u) << matrix << " " << full << " " << w << "x" << h << " " << alpha;
                    }
                }
        }
    if (!videoref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    const std::string dir = videoref::scratchDir();
    for (const char* format : {"yuv420p", "yuvj420p"}) {
        const std::string raw = dir + "/" + format + ".raw";
        ASSERT_TRUE(videoref::ffmpeg(std::string("-f lavfi -i testsrc2=size=642x482:rate=5 -frames:v 3 -pix_fmt ") +
                                     format + " -f rawvideo " + raw));
        const std::vector<uint8_t> frames = videoref::readFile(raw);
        const size_t frameBytes = 642 * 482 + 2 * 321 * 241;
        ASSERT_EQ(frames.size(), 3 * frameBytes);
        const YuvToRgbTable t(0, format[3] == 'j');
        for (size_t i = 0; i < 3; ++i) {
            const uint8_t* f = frames.data() + i * frameBytes;
            const YuvPlanes p{f, f + 642 * 482, f + 642 * 482 + 321 * 241, nullptr, 642, 321, 0};
            EXPECT_EQ(compare(t, p, 642, 482), 0u) << format << " frame " << i;
        }
    }
}

// Pictures of 480 rows or more are split over the caller and the pool's idle
// workers, which take row chunks from one counter; the pixels are those of
// one conversion, over many pictures in a row (workers still looking for
// work, or taken back before they start), odd heights included, and with no
// worker to be had.
TEST(VideoColour, TallPicturesSplitOverWorkers) {
    std::mt19937 rng(9);
    // Workers run inside the collector's heap.
    qeltest::ProcessHeap heap;
    BackgroundThreadManager eight(8), none(1);
    const YuvToRgbTable t;
    struct Case {
        int32_t w, h;
        bool alpha;
        BackgroundThreadManager* pool;
        int32_t workers;
    };
    const Case cases[] = {{640, 480, false, &eight, 15}, {333, 481, true, &eight, 15}, {100, 997, false, &eight, 4},
                          {64, 479, false, &eight, 15}, {640, 480, true, &none, 15}, {640, 480, false, &eight, 0}};
    for (const Case& c : cases) {
        const int32_t cw = (c.w + 1) / 2, ch = (c.h + 1) / 2;
        std::vector<uint8_t> y(size_t(c.w) * c.h), cb(size_t(cw) * ch), cr(cb.size()), a(y.size());
        for (auto* plane : {&y, &cb, &cr, &a})
            for (uint8_t& b : *plane) b = uint8_t(rng());
        const YuvPlanes p{y.data(), cb.data(), cr.data(), c.alpha ? a.data() : nullptr, c.w, cw, c.w};
        std::vector<uint32_t> split(size_t(c.w) * c.h, 0x12345678u), whole(split.size());
        convertYuvPicturePlain(t, p, c.w, c.h, whole.data(), c.w);
        for (int round = 0; round < 20; ++round) {
            std::fill(split.begin(), split.end(), 0x12345678u);
            convertVideoPicture(t, p, c.w, c.h, split.data(), c.w, c.pool, c.workers);
            ASSERT_TRUE(split == whole) << c.w << "x" << c.h << " workers " << c.workers << " round " << round;
        }
    }
}

// Version 2 blocks primed with the block's previous pixels: the inflater's
// window holds what it would after reading them, their last 32 KiB, for
// blocks small and large; a difference block changes its band alone.
TEST(VideoScreen, PrimedAndDifferenceBlocks) {
    for (int32_t side : {16, 64, 128, 256}) {
        const size_t bytes = size_t(side) * side * 3;
        std::vector<uint8_t> first(bytes), second(bytes);
        std::mt19937 rng{uint32_t(side)};
        // Rows of a few colours with noise: the second picture repeats much
        // of the first, far back and near.
        for (size_t i = 0; i < bytes; ++i) first[i] = uint8_t((i / 97) * 31 + (rng() % 16 == 0));
        for (size_t i = 0; i < bytes; ++i) second[i] = first[(i + 5 * 3) % bytes] ^ uint8_t(i % 7 == 0);
        const uint8_t code = uint8_t((side / 16 - 1) << 4);
        auto header = [&](uint8_t frameType) {
            return std::vector<uint8_t>{uint8_t(frameType << 4 | 6), uint8_t(code | (side >> 8)), uint8_t(side),
                                        uint8_t(code | (side >> 8)), uint8_t(side), 0};
        };
        std::vector<uint8_t> key = header(1);
        const std::vector<uint8_t> z1 = deflate(first);
        putU16(key, z1.size() + 1);
        key.push_back(0x00); // 24-bit pixels, not primed
        key.insert(key.end(), z1.begin(), z1.end());
        std::vector<uint8_t> primed = header(2);
        const std::vector<uint8_t> z2 = qeltest::deflateBytes(second, &first);
        ASSERT_LT(z2.size() + 1, 65536u);
        putU16(primed, z2.size() + 1);
        primed.push_back(0x01); // primed with the previous pixels
        primed.insert(primed.end(), z2.begin(), z2.end());
        // Rows 3..5 from the bottom changed, primed with the first picture.
        std::vector<uint8_t> third = first;
        const size_t row = size_t(side) * 3;
        for (size_t i = 3 * row; i < 6 * row; ++i) third[i] = uint8_t(255 - first[i]);
        std::vector<uint8_t> band = header(2);
        const std::vector<uint8_t> z3 =
            qeltest::deflateBytes(std::vector<uint8_t>(third.begin() + long(3 * row), third.begin() + long(6 * row)), &first);
        putU16(band, z3.size() + 3);
        band.insert(band.end(), {0x05, 3, 3}); // a difference block, primed: rows 3 to 5
        band.insert(band.end(), z3.begin(), z3.end());

        std::unique_ptr<VideoFrameDecoder> dec = createVideoFrameDecoder(kVideoCodecScreen2);
        auto shows = [&](const std::vector<uint8_t>& want) {
            // The picture's rows top-down; the block's bottom-up.
            for (int32_t y = 0; y < side; ++y)
                for (int32_t x = 0; x < side; ++x) {
                    const uint8_t* p = want.data() + (size_t(side - 1 - y) * side + x) * 3;
                    const uint32_t px = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                    if (dec->picture().pixels[size_t(y) * side + x] != px) return false;
                }
            return true;
        };
        ASSERT_EQ(dec->decode(key.data(), key.size()), VideoDecodeResult::kDecoded) << side;
        EXPECT_TRUE(shows(first)) << side;
        ASSERT_EQ(dec->decode(primed.data(), primed.size()), VideoDecodeResult::kDecoded) << side << ": " << dec->lastError();
        EXPECT_TRUE(shows(second)) << side;
        ASSERT_EQ(dec->decode(key.data(), key.size()), VideoDecodeResult::kDecoded) << side;
        ASSERT_EQ(dec->decode(band.data(), band.size()), VideoDecodeResult::kDecoded) << side << ": " << dec->lastError();
        EXPECT_TRUE(shows(third)) << side;
    }
}

namespace {

// Sorenson pictures from ffmpeg, and VP6 pictures (with an alpha picture)
// from the test writer, as FLV messages.
std::vector<std::vector<uint8_t>> onDemandMessages(int32_t codec) {
    if (codec == kVideoCodecSorenson) {
        if (!videoref::haveFfmpeg()) return {};
        return encodeTestSource(videoref::scratchDir(), "-c:v flv1 -g 3", 96, 72, 5, "bgra").messages;
    }
    std::mt19937 rng(17);
    vp6writer::Picture key;
    key.rows = 3;
    key.cols = 4;
    key.density = 0.3;
    vp6writer::Picture inter = key;
    inter.key = false;
    std::vector<std::vector<uint8_t>> out;
    for (int f = 0; f < 5; ++f) {
        const std::vector<uint8_t> colour = vp6writer::picture(f == 0 ? key : inter, rng);
        const std::vector<uint8_t> alpha = vp6writer::picture(f == 0 ? key : inter, rng);
        out.push_back(vp6writer::message(f == 0, colour, codec == kVideoCodecVp6Alpha ? &alpha : nullptr));
    }
    return out;
}

} // namespace

// A decoder whose pixels are made on demand keeps the planes only; a feed
// copies them still pending, and the pixels either makes when asked are the
// ones a decoder that converts at once made. A refused frame whose header
// is refused leaves the pending pixels as they were; one refused inside its
// picture loses the decoder's, never the feed's copy.
TEST(VideoDecoders, PixelsOnDemandAreTheConvertedPixels) {
    for (const int32_t codec : {int32_t(kVideoCodecSorenson), int32_t(kVideoCodecVp6), int32_t(kVideoCodecVp6Alpha)}) {
        const std::vector<std::vector<uint8_t>> messages = onDemandMessages(codec);
        if (messages.empty()) continue; // no ffmpeg
        std::unique_ptr<VideoFrameDecoder> now = createVideoFrameDecoder(codec), later = createVideoFrameDecoder(codec);
        later->setPixelsOnDemand(true);
        VideoFeed feed;
        for (size_t i = 0; i < messages.size(); ++i) {
            const std::vector<uint8_t>& m = messages[i];
            ASSERT_EQ(decodeFlvVideoMessage(*now, m.data(), m.size()), VideoDecodeResult::kDecoded) << codec << " " << i;
            ASSERT_EQ(decodeFlvVideoMessage(*later, m.data(), m.size()), VideoDecodeResult::kDecoded) << codec << " " << i;
            EXPECT_FALSE(now->picture().pixelsPending);
            ASSERT_TRUE(later->picture().pixelsPending) << codec << " " << i;
            feed.present(later->picture());
            ASSERT_TRUE(feed.picture().pixelsPending) << codec << " " << i;
            EXPECT_TRUE(feed.picture().planes.valid());
            EXPECT_EQ(feed.picture().hasAlpha, codec == kVideoCodecVp6Alpha);
            // Every other picture is never asked for.
            if (i % 2) continue;
            EXPECT_EQ(feed.picture().argb(), now->picture().pixels) << codec << " " << i;
            EXPECT_EQ(later->picture().argb(), now->picture().pixels) << codec << " " << i;
        }
        const std::vector<uint32_t> last = now->picture().pixels;
        // Refused by its header: the planes are as they were.
        std::vector<uint8_t> bad = messages[0];
        if (codec == kVideoCodecSorenson)
            bad[3] = uint8_t((bad[3] & ~0x7C) | (2 << 2)); // picture version 2
        else
            bad[codec == kVideoCodecVp6Alpha ? 6 : 3] |= 1; // the reserved bit
        EXPECT_NE(decodeFlvVideoMessage(*later, bad.data(), bad.size()), VideoDecodeResult::kDecoded) << codec;
        EXPECT_EQ(later->picture().argb(), last) << codec << ": a header refusal lost the pixels";
        // Refused inside its picture: the feed's copy is still the picture.
        const std::vector<uint8_t>& key = messages[0];
        std::vector<uint8_t> cut(key.begin(), key.begin() + long(key.size() / 2));
        ASSERT_EQ(decodeFlvVideoMessage(*later, messages[1].data(), messages[1].size()), VideoDecodeResult::kDecoded);
        ASSERT_EQ(decodeFlvVideoMessage(*now, messages[1].data(), messages[1].size()), VideoDecodeResult::kDecoded);
        feed.present(later->picture());
        decodeFlvVideoMessage(*later, cut.data(), cut.size());
        EXPECT_FALSE(later->picture().planes.valid()) << codec;
        EXPECT_EQ(feed.picture().argb(), now->picture().pixels) << codec;
    }
}
