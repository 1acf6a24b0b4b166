// VP6: the boolean decoder against the writer's encoder, pictures of
// generated streams against ffmpeg's decode of the same FLV file (planes
// bit-exact), and the refusals of bad pictures.
#include "VideoReference.h"
#include "media/codecs/VideoDecoder.h"
#include "media/codecs/Vp6Decoder.h"
#include "tests/support/Vp6Writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <cstring>

using namespace coreplayer;

namespace {

struct Symbol {
    int bit, prob; // prob 0: equiprobable
};

TEST(VideoVp6Bool, DecodesWhatTheEncoderWrote) {
    std::mt19937 rng(7);
    std::vector<Symbol> symbols;
    for (int i = 0; i < 20000; ++i) {
        const int kind = int(rng() % 4);
        const int prob = kind == 0 ? 0 : kind == 1 ? 128 : int(1 + rng() % 255);
        const int bit = int(rng() % 256) >= (prob ? prob : 128);
        symbols.push_back({bit, prob});
    }
    // Equiprobable zeros at range 255 and then reads at probability 1 and
    // 255: the range-256 state must match on both sides.
    for (int i = 0; i < 50; ++i) symbols.insert(symbols.end(), {{0, 0}, {0, 1}, {1, 255}, {0, 0}, {0, 0}, {1, 1}});
    vp6writer::BoolEncoder e;
    for (const Symbol& s : symbols) s.prob ? e.put(s.bit, s.prob) : e.putEven(s.bit);
    const std::vector<uint8_t> data = e.finish();
    Vp6BoolDecoder d;
    d.init(data.data(), data.data() + data.size());
    for (size_t i = 0; i < symbols.size(); ++i) {
        const int got = symbols[i].prob ? d.read(symbols[i].prob) : d.readEven();
        ASSERT_EQ(got, symbols[i].bit) << "symbol " << i;
    }
    // An equiprobable 0 at range 255 leaves 256.
    const uint8_t zeros[4] = {};
    d.init(zeros, zeros + 4);
    EXPECT_EQ(d.readEven(), 0);
    EXPECT_EQ(d.range(), 256u);
    d.init(zeros, zeros + 4);
    EXPECT_EQ(d.read(128), 0);
    EXPECT_EQ(d.range(), 128u);
    // Fewer than four bytes read as zeros after them.
    const uint8_t one[1] = {0xB7}, padded[4] = {0xB7, 0, 0, 0};
    Vp6BoolDecoder e4;
    d.init(one, one + 1);
    e4.init(padded, padded + 4);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(d.read(int(1 + (i * 37) % 255)), e4.read(int(1 + (i * 37) % 255)));
}

struct StreamCase {
    const char* name;
    vp6writer::Picture key;
    int inter;        // inter pictures after the key picture
    double density;   // of the inter pictures
    bool alpha;
    bool huffmanInter = false; // the inter pictures' coefficients by Huffman trees too
    int interBytes = 400;      // payload of each inter picture
};

std::vector<uint8_t> planeRows(const uint8_t* p, int stride, int w, int h) {
    std::vector<uint8_t> v;
    for (int r = 0; r < h; ++r) v.insert(v.end(), p + size_t(r) * stride, p + size_t(r) * stride + w);
    return v;
}

// ffmpeg's decode of the FLV file of these messages as raw planes (empty
// when it fails).
std::vector<uint8_t> ffmpegPlanes(const std::string& dir, const std::vector<std::vector<uint8_t>>& messages,
                                  const char* pixelFormat) {
    const std::string flv = dir + "/g.flv", raw = dir + "/g.raw";
    const std::vector<uint8_t> file = vp6writer::flv(messages);
    FILE* f = fopen(flv.c_str(), "wb");
    if (!f) return {};
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    std::remove(raw.c_str());
    // One raw picture per message, whatever frame rate ffmpeg guesses. Its
    // plain code: its SIMD code's inverse transform differs from its own
    // plain one where an inter block's residual is large (quantiser 30 and
    // coarser payloads), and the plain one is what this decoder computes.
    if (!videoref::ffmpeg("-cpuflags 0 -i " + flv + " -vsync passthrough -f rawvideo -pix_fmt " + pixelFormat + " " + raw)) return {};
    return videoref::readFile(raw);
}

TEST(VideoVp6, MatchesFfmpegPlanes) {
    if (!videoref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    using vp6writer::Picture;
    auto key = [](int version, int profile, bool separate, double density, int q, int rows, int cols) {
        Picture p;
        p.version = version;
        p.profile = profile;
        p.separate = separate;
        p.density = density;
        p.quantiser = q;
        p.rows = rows;
        p.cols = cols;
        return p;
    };
    Picture mode2 = key(8, 3, true, 0.2, 40, 3, 4);
    mode2.filterMode2 = true;
    mode2.threshold = 3;
    mode2.maxLength = 2;
    mode2.filterSet = 5;
    Picture old = key(6, 3, true, 0.3, 40, 2, 2);
    old.filterMode2 = true;
    old.threshold = 1;
    Picture huff = key(8, 3, true, 0.3, 30, 3, 4);
    huff.huffman = true;
    Picture fine = key(8, 3, true, 0.3, 63, 3, 4);
    fine.huffman = true;
    const std::vector<StreamCase> cases = {
        {"Huffman key picture", huff, 3, 0.1, false},
        {"sparse key, simple profile", key(8, 0, true, 0.05, 10, 2, 3), 0, 0, false},
        {"dense key, one partition", key(8, 3, false, 0.6, 50, 4, 5), 0, 0, false},
        {"version 6 key", key(6, 0, true, 0.3, 63, 3, 3), 0, 0, false},
        {"inter pictures, 4-tap", key(8, 3, true, 0.2, 25, 3, 4), 6, 0.05, false},
        {"inter pictures, filter mode 2", mode2, 6, 0.1, false},
        {"inter pictures, version 6", old, 5, 0.08, false},
        {"alpha", key(8, 0, true, 0.2, 20, 2, 3), 3, 0.05, true},
        // Huffman-coded inter pictures, at the finest quantiser (at coarser
        // ones random coefficients overflow the transform's 16 bits, where
        // ours keeps to its width rules and ffmpeg's pictures differ) and
        // with payloads long enough that the Huffman data does not run out.
        {"Huffman inter pictures, sparse", fine, 6, 0.02, false, true, 8000},
        {"Huffman inter pictures", fine, 6, 0.05, false, true, 8000},
    };
    const std::string dir = videoref::scratchDir();
    for (const StreamCase& c : cases) {
        std::mt19937 rng(11);
        std::vector<std::vector<uint8_t>> messages, colourPics, alphaPics;
        for (int i = 0; i <= c.inter; ++i) {
            Picture p = c.key;
            if (i) {
                p.key = false;
                p.huffman = c.huffmanInter;
                p.density = c.density;
                p.payloadBytes = c.interBytes;
                p.golden = i % 3 == 0;
                p.loopFilter = i % 2 == 0;
            }
            colourPics.push_back(vp6writer::picture(p, rng));
            if (c.alpha) alphaPics.push_back(vp6writer::picture(p, rng));
            messages.push_back(vp6writer::message(i == 0, colourPics.back(), c.alpha ? &alphaPics.back() : nullptr));
        }
        const std::vector<uint8_t> ref = ffmpegPlanes(dir, messages, c.alpha ? "yuva420p" : "yuv420p");
        const int w = 16 * c.key.cols, h = 16 * c.key.rows;
        const size_t frameBytes = size_t(w) * h * (c.alpha ? 2 : 1) + 2 * size_t(w / 2) * (h / 2);
        ASSERT_EQ(ref.size(), frameBytes * messages.size()) << c.name;
        Vp6Decoder colour, alpha;
        alpha.setLumaOnly(true);
        for (size_t i = 0; i < messages.size(); ++i) {
            ASSERT_EQ(colour.decode(colourPics[i].data(), colourPics[i].size()), Vp6Status::kOk) << c.name;
            std::vector<uint8_t> ours = planeRows(colour.y(), colour.lumaStride(), w, h);
            const auto u = planeRows(colour.u(), colour.chromaStride(), w / 2, h / 2);
            const auto v = planeRows(colour.v(), colour.chromaStride(), w / 2, h / 2);
            ours.insert(ours.end(), u.begin(), u.end());
            ours.insert(ours.end(), v.begin(), v.end());
            if (c.alpha) {
                ASSERT_EQ(alpha.decode(alphaPics[i].data(), alphaPics[i].size()), Vp6Status::kOk) << c.name;
                const auto a = planeRows(alpha.y(), alpha.lumaStride(), w, h);
                ours.insert(ours.end(), a.begin(), a.end());
            }
            const uint8_t* want = ref.data() + i * frameBytes;
            size_t bad = 0;
            while (bad < frameBytes && ours[bad] == want[bad]) ++bad;
            EXPECT_EQ(bad, frameBytes) << c.name << ": picture " << i << " differs first at byte " << bad << " ("
                                       << int(ours[std::min(bad, frameBytes - 1)]) << " against "
                                       << int(want[std::min(bad, frameBytes - 1)]) << ")";
            if (bad != frameBytes) break;
        }
        // The player's wrapper gives the same picture through the FLV message.
        std::unique_ptr<VideoFrameDecoder> dec = createVideoFrameDecoder(c.alpha ? kVideoCodecVp6Alpha : kVideoCodecVp6);
        ASSERT_TRUE(dec);
        for (const auto& m : messages)
            ASSERT_EQ(decodeFlvVideoMessage(*dec, m.data(), m.size()), VideoDecodeResult::kDecoded) << c.name;
        EXPECT_EQ(dec->picture().width, w);
        EXPECT_EQ(dec->picture().hasAlpha, c.alpha);
    }
}

// Pictures of chosen tokens (the writer's token pictures: key pictures of
// intra macroblocks, inter pictures of mode 0 throughout) against ffmpeg:
// the cases where a literal reading of the transform selector would drop a
// coefficient, and DC values near 16 bits.
TEST(VideoVp6, TokenPicturesMatchFfmpeg) {
    if (!videoref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    struct Token {
        int picture, block, scan, value; // block: macroblock x 6 + block
    };
    struct Case {
        const char* name;
        int version, quantiser;
        std::vector<Token> tokens;
    };
    const std::vector<Case> cases = {
        // Version 6 selectors hold the largest position itself: 1 for a
        // block ending at position 1 and 10 for one ending at 10. Both
        // coefficients are used (and cleared) as in any other block.
        {"version 6, last coefficient at position 1", 6, 40, {{0, 0, 0, 50}, {0, 0, 1, 7}, {1, 6, 1, -9}, {2, 1, 1, 4}}},
        {"version 6, last coefficient at position 10", 6, 40, {{0, 0, 0, 50}, {0, 0, 5, 3}, {0, 0, 10, 7}, {1, 2, 10, -6}}},
        // DC tokens of the largest category, their predictions wrapping in
        // 16 bits (and at quantiser 0 the dequantised values too).
        {"largest DC tokens, quantiser 0", 8, 0,
         {{0, 0, 0, 2114}, {0, 1, 0, 2114}, {0, 2, 0, -2114}, {0, 4, 0, 2114}, {1, 0, 0, 2114}, {2, 7, 0, -2000}}},
        {"large DC in inter pictures", 8, 63, {{1, 0, 0, 1747}, {1, 0, 2, -3}, {1, 1, 1, 1}, {2, 3, 0, -1747}}},
    };
    const std::string dir = videoref::scratchDir();
    const int rows = 2, cols = 3, w = 16 * cols, h = 16 * rows;
    const size_t frameBytes = size_t(w) * h * 3 / 2;
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> pictures, messages;
        for (int i = 0; i < 3; ++i) {
            vp6writer::TokenPicture tp;
            tp.key = i == 0;
            tp.version = c.version;
            tp.quantiser = c.quantiser;
            tp.rows = rows;
            tp.cols = cols;
            tp.blocks.assign(size_t(rows * cols * 6), {});
            for (const Token& t : c.tokens)
                if (t.picture == i) tp.blocks[size_t(t.block)][size_t(t.scan)] = int16_t(t.value);
            pictures.push_back(vp6writer::tokenPicture(tp));
            messages.push_back(vp6writer::message(tp.key, pictures.back()));
        }
        const std::vector<uint8_t> ref = ffmpegPlanes(dir, messages, "yuv420p");
        ASSERT_EQ(ref.size(), frameBytes * pictures.size()) << c.name;
        Vp6Decoder d;
        for (size_t i = 0; i < pictures.size(); ++i) {
            ASSERT_EQ(d.decode(pictures[i].data(), pictures[i].size()), Vp6Status::kOk) << c.name;
            std::vector<uint8_t> ours = planeRows(d.y(), d.lumaStride(), w, h);
            for (const uint8_t* plane : {d.u(), d.v()}) {
                const auto q = planeRows(plane, d.chromaStride(), w / 2, h / 2);
                ours.insert(ours.end(), q.begin(), q.end());
            }
            EXPECT_TRUE(std::equal(ours.begin(), ours.end(), ref.begin() + long(i * frameBytes)))
                << c.name << ": picture " << i;
        }
    }
}

// The full transform keeps its 16-bit width rules where intermediate values
// leave 16 bits (ffmpeg's decode of this block differs in four pixels: 216
// where these rules give 0): a DC of 100 and a coefficient of 300 at zig-zag
// position 12 at quantiser 30, whose dequantised value wraps to -24736.
TEST(VideoVp6, TransformKeepsItsWidthRules) {
    vp6writer::TokenPicture tp;
    tp.quantiser = 30;
    tp.blocks.assign(6, {});
    tp.blocks[0][0] = 100;
    tp.blocks[0][12] = 300; // the default scan keeps position 12 at index 12
    const std::vector<uint8_t> picture = vp6writer::tokenPicture(tp);
    Vp6Decoder d;
    ASSERT_EQ(d.decode(picture.data(), picture.size()), Vp6Status::kOk);
    static constexpr uint8_t kWant[8][8] = {
        {0, 0, 255, 255, 255, 255, 0, 0},     {0, 227, 255, 255, 255, 255, 227, 0},
        {255, 255, 227, 0, 0, 227, 255, 255}, {255, 255, 0, 0, 0, 0, 255, 255},
        {255, 255, 0, 0, 0, 0, 255, 255},     {255, 255, 227, 0, 0, 227, 255, 255},
        {0, 227, 255, 255, 255, 255, 227, 0}, {0, 0, 255, 255, 255, 255, 0, 0}};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(d.y()[r * d.lumaStride() + c], kWant[r][c]) << r << ", " << c;
}

// Streams of random payloads over every version and profile the writer
// makes, with and without a separate coefficient partition, densities from
// 0.1 to 0.9, each filter mode (mode 2 with a length field of 0 too), the
// in-loop filter and golden refreshes: every picture equals ffmpeg's. Dense
// payloads give all ten modes, four-vector macroblocks, long vectors and
// vectors reaching past the frame borders. The quantiser is the finest, so
// that no sum of the transform leaves 16 bits (see the Huffman cases above;
// at quantisers 30 and 45 two of these streams differ, each first in a
// block whose transform wraps a sum to 16 bits, which ffmpeg computes
// wider), and payloads are long enough that no partition runs out.
// QEL_VP6_SEEDS=n runs n seeds per row instead of two. (The writer keeps
// random coefficient partitions from starting with 0xFF, which no encoder
// writes: ffmpeg reads such a partition otherwise than this decoder does,
// and one stream in about a hundred differed from its first macroblock on.)
TEST(VideoVp6, RandomStreamsMatchFfmpeg) {
    if (!videoref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    struct Row {
        const char* name;
        int version, profile;
        bool separate;
        double keyDensity, density;
        double coefficientDensity = -1; // 0: predictions alone show
        int filter = 1;                 // 0, 1, or 2 (mode 2, threshold 1, length field 0)
        int rows = 3, cols = 4;
        int firstSeed = 67;
        int payloadBytes = 0; // 0: 100 per macroblock
        double modelUpdates = 0;
    };
    const std::vector<Row> table = {
        {"version 8, partitions, 0.3", 8, 3, true, 0.2, 0.3},
        {"version 8, partitions, 0.6, predictions", 8, 3, true, 0.6, 0.6, 0},
        {"version 8, one partition, 0.9", 8, 3, false, 0.3, 0.9},
        {"version 8, simple profile, 0.5", 8, 0, true, 0.3, 0.5},
        {"version 7, one partition, 0.5", 7, 3, false, 0.3, 0.5},
        {"version 6, simple profile, 0.1", 6, 0, true, 0.2, 0.1},
        {"version 6, one partition, 0.5", 6, 3, false, 0.3, 0.5},
        {"version 8, filter mode 2, 0.5", 8, 3, true, 0.3, 0.5, -1, 2},
        {"version 6, filter mode 2, 0.7", 6, 3, true, 0.3, 0.7, -1, 2},
        {"version 8, bilinear, 0.5", 8, 3, true, 0.3, 0.5, -1, 0},
        {"version 8, 5 x 7 macroblocks, 0.5", 8, 3, true, 0.3, 0.5, -1, 1, 5, 7},
        // The third picture of the first seed predicts a block from 52
        // pixels right of the picture, past the border.
        {"version 8, one partition, 0.9, short payloads", 8, 3, false, 0.2, 0.9, -1, 1, 3, 4, 90, 400},
        {"version 8, preset rows and vector probabilities", 8, 3, true, 0.3, 0.5, -1, 1, 3, 4, 69, 0, 0.3},
        {"version 6, preset rows and vector probabilities", 6, 3, false, 0.3, 0.3, -1, 2, 3, 4, 67, 0, 0.3},
    };
    const char* env = std::getenv("QEL_VP6_SEEDS");
    const int seeds = env && std::atoi(env) > 0 ? std::atoi(env) : 2;
    const std::string dir = videoref::scratchDir();
    for (const Row& row : table)
        for (int seed = row.firstSeed; seed < row.firstSeed + seeds; ++seed) {
            std::mt19937 rng{unsigned(seed)};
            vp6writer::Picture key;
            key.version = row.version;
            key.profile = row.profile;
            key.separate = row.separate;
            key.quantiser = 63;
            key.rows = row.rows;
            key.cols = row.cols;
            key.density = row.keyDensity;
            key.payloadBytes = row.payloadBytes ? row.payloadBytes : 100 * row.rows * row.cols;
            key.filterMode = row.filter == 1;
            key.filterMode2 = row.filter == 2;
            key.threshold = 1;
            std::vector<std::vector<uint8_t>> pictures, messages;
            for (int i = 0; i <= 6; ++i) {
                vp6writer::Picture p = key;
                if (i) {
                    p.key = false;
                    p.density = row.density;
                    p.coefficientDensity = row.coefficientDensity;
                    p.modelUpdates = row.modelUpdates;
                    p.golden = i % 3 == 0;
                    p.loopFilter = i % 2 == 0;
                }
                pictures.push_back(vp6writer::picture(p, rng));
                messages.push_back(vp6writer::message(i == 0, pictures.back()));
            }
            const std::vector<uint8_t> ref = ffmpegPlanes(dir, messages, "yuv420p");
            const int w = 16 * row.cols, h = 16 * row.rows;
            const size_t frameBytes = size_t(w) * h * 3 / 2;
            ASSERT_EQ(ref.size(), frameBytes * pictures.size()) << row.name;
            Vp6Decoder d;
            for (size_t i = 0; i < pictures.size(); ++i) {
                ASSERT_EQ(d.decode(pictures[i].data(), pictures[i].size()), Vp6Status::kOk) << row.name;
                // A vector out of range ends our picture there; ffmpeg
                // decodes on, so the stream is compared no further.
                if (d.stoppedEarly()) break;
                std::vector<uint8_t> ours = planeRows(d.y(), d.lumaStride(), w, h);
                for (const uint8_t* plane : {d.u(), d.v()}) {
                    const auto c = planeRows(plane, d.chromaStride(), w / 2, h / 2);
                    ours.insert(ours.end(), c.begin(), c.end());
                }
                const uint8_t* want = ref.data() + i * frameBytes;
                size_t bad = 0;
                while (bad < frameBytes && ours[bad] == want[bad]) ++bad;
                EXPECT_EQ(bad, frameBytes) << row.name << ", seed " << seed << ": picture " << i
                                           << " differs first at byte " << bad;
                if (bad != frameBytes) break;
            }
        }
}

// The NetStream tests' clip (vp6writer::clip) at quantisers from fine to
// coarse, where the random coefficients give residuals of several hundred:
// every picture equals ffmpeg's. At quantiser 30 (seed 51, picture 15)
// ffmpeg's SIMD code adds such a residual to an inter block otherwise than
// its plain code does (two corner pixels 199 and 161 where the transform
// gives 0), so the reference is decoded without it (see ffmpegPlanes). At
// quantiser 10 and below some seeds reach the row pass's 16-bit wrap of
// A - C, which ffmpeg computes wider; the rows here keep clear of it. A
// difference names the first macroblock and plane that differ.
TEST(VideoVp6, ClipsOverQuantisersMatchFfmpeg) {
    if (!videoref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    struct Row {
        int quantiser, seed;
    };
    const std::vector<Row> table = {{63, 51}, {45, 51}, {45, 53}, {30, 51}, {30, 52}, {30, 53}, {10, 51}};
    const std::string dir = videoref::scratchDir();
    const int rows = 3, cols = 4, w = 16 * cols, h = 16 * rows;
    const size_t frameBytes = size_t(w) * h * 3 / 2;
    for (const Row& row : table) {
        std::vector<std::vector<uint8_t>> pictures, messages;
        for (const vp6writer::ClipPicture& p : vp6writer::clip(row.quantiser, unsigned(row.seed))) {
            pictures.push_back(p.data);
            messages.push_back(vp6writer::message(p.key, p.data));
        }
        const std::vector<uint8_t> ref = ffmpegPlanes(dir, messages, "yuv420p");
        ASSERT_EQ(ref.size(), frameBytes * pictures.size()) << "quantiser " << row.quantiser;
        Vp6Decoder d;
        for (size_t i = 0; i < pictures.size(); ++i) {
            ASSERT_EQ(d.decode(pictures[i].data(), pictures[i].size()), Vp6Status::kOk);
            ASSERT_FALSE(d.stoppedEarly());
            const uint8_t* want = ref.data() + i * frameBytes;
            std::string first;
            int worst = 0;
            auto compare = [&](const uint8_t* plane, int stride, int pw, int ph, const char* name, size_t at, int mb) {
                for (int y = 0; y < ph; ++y)
                    for (int x = 0; x < pw; ++x) {
                        const int e = std::abs(int(plane[ptrdiff_t(y) * stride + x]) - int(want[at + size_t(y * pw + x)]));
                        if (e && first.empty())
                            first = std::string(name) + " of macroblock " + std::to_string(y / mb) + ", " +
                                    std::to_string(x / mb) + " at " + std::to_string(x) + ", " + std::to_string(y);
                        worst = std::max(worst, e);
                    }
            };
            compare(d.y(), d.lumaStride(), w, h, "luma", 0, 16);
            compare(d.u(), d.chromaStride(), w / 2, h / 2, "U", size_t(w) * h, 8);
            compare(d.v(), d.chromaStride(), w / 2, h / 2, "V", size_t(w) * h * 5 / 4, 8);
            EXPECT_EQ(worst, 0) << "quantiser " << row.quantiser << ", seed " << row.seed << ": picture " << i
                                << " differs first in " << first << ", by up to " << worst;
            if (worst) break;
        }
    }
}

// Dense inter pictures: many modes and vectors, prediction near the picture
// edges with the in-loop filter on; every picture decodes and none reads
// outside the frame buffers (the sanitizer build checks the reads). Vectors
// too far out end a picture early; it still counts as decoded.
TEST(VideoVp6, DenseInterPicturesStayInsideTheFrames) {
    std::mt19937 rng(5);
    for (int round = 0; round < 30; ++round) {
        vp6writer::Picture p;
        p.rows = 1 + round % 2;
        p.cols = 8 + round % 5;
        p.density = 0.2;
        Vp6Decoder d;
        const std::vector<uint8_t> key = vp6writer::picture(p, rng);
        ASSERT_EQ(d.decode(key.data(), key.size()), Vp6Status::kOk);
        for (int i = 0; i < 8; ++i) {
            vp6writer::Picture ip = p;
            ip.key = false;
            ip.density = 0.9;
            ip.payloadBytes = 2000;
            ip.loopFilter = true;
            const std::vector<uint8_t> inter = vp6writer::picture(ip, rng);
            ASSERT_EQ(d.decode(inter.data(), inter.size()), Vp6Status::kOk);
        }
    }
}

// An alpha picture larger than the colour picture is cut to it; a smaller
// one cannot cover what is shown and refuses the message.
TEST(VideoVp6, AlphaPicturesCoverThePictureShown) {
    std::mt19937 rng(11);
    auto picture = [&](int rows, int cols) {
        vp6writer::Picture p;
        p.rows = rows;
        p.cols = cols;
        return vp6writer::picture(p, rng);
    };
    auto message = [](const std::vector<uint8_t>& colour, const std::vector<uint8_t>& alpha) {
        std::vector<uint8_t> m = {uint8_t(colour.size() >> 16), uint8_t(colour.size() >> 8), uint8_t(colour.size())};
        m.insert(m.end(), colour.begin(), colour.end());
        m.insert(m.end(), alpha.begin(), alpha.end());
        return m;
    };
    const std::vector<uint8_t> colour = picture(2, 2);
    struct Case {
        int rows, cols;
        VideoDecodeResult want;
    };
    for (const Case& c : {Case{2, 2, VideoDecodeResult::kDecoded}, Case{3, 4, VideoDecodeResult::kDecoded},
                          Case{1, 2, VideoDecodeResult::kBadData}, Case{2, 1, VideoDecodeResult::kBadData}}) {
        std::unique_ptr<VideoFrameDecoder> dec = createVideoFrameDecoder(kVideoCodecVp6Alpha);
        const std::vector<uint8_t> m = message(colour, picture(c.rows, c.cols));
        EXPECT_EQ(dec->decode(m.data(), m.size()), c.want) << c.rows << "x" << c.cols;
        if (c.want == VideoDecodeResult::kDecoded) {
            EXPECT_EQ(dec->picture().width, 32);
            EXPECT_EQ(dec->picture().height, 32);
        }
    }
}

TEST(VideoVp6, RefusesBadPictures) {
    std::mt19937 rng(3);
    vp6writer::Picture p;
    const std::vector<uint8_t> good = vp6writer::picture(p, rng);
    vp6writer::Picture ip = p;
    ip.key = false;
    const std::vector<uint8_t> inter = vp6writer::picture(ip, rng);
    auto with = [&](auto change) {
        std::vector<uint8_t> v = good;
        change(v);
        return v;
    };
    vp6writer::Picture zero = p;
    zero.rows = 0;
    vp6writer::Picture big = p;
    big.version = 9;
    struct Bad {
        const char* name;
        int codec;
        std::vector<uint8_t> data;
        VideoDecodeResult want;
    };
    const std::vector<Bad> cases = {
        {"version above 8", 4, vp6writer::picture(big, rng), VideoDecodeResult::kUnsupported},
        {"reserved bit", 4, with([](auto& v) { v[1] |= 1; }), VideoDecodeResult::kBadData},
        {"zero rows", 4, vp6writer::picture(zero, rng), VideoDecodeResult::kTooLarge},
        {"inter before key", 4, inter, VideoDecodeResult::kNeedKeyFrame},
        {"empty", 4, {}, VideoDecodeResult::kBadData},
        {"alpha offset past the end", 5, [&] {
             std::vector<uint8_t> v = {0x00, 0x40, 0x00};
             v.insert(v.end(), good.begin(), good.end());
             return v;
         }(), VideoDecodeResult::kBadData},
        {"alpha offset zero", 5, with([](auto& v) { v.insert(v.begin(), {0, 0, 0}); }), VideoDecodeResult::kBadData},
        {"coefficient offset past the end", 4, with([](auto& v) { v.resize(size_t(v[2] << 8 | v[3]) - 1); }),
         VideoDecodeResult::kBadData},
        // A Sorenson picture's first bytes read as a version 0 key frame
        // whose coefficients would start 32768 bytes or more in.
        {"Sorenson picture", 4, {0x00, 0x00, 0x80, 0x00, 0x10, 0x08, 0x02, 0xa6, 0xa2, 0xa2, 0xa2, 0xa2, 0xb5},
         VideoDecodeResult::kBadData},
    };
    for (const Bad& b : cases) {
        std::unique_ptr<VideoFrameDecoder> dec = createVideoFrameDecoder(b.codec);
        ASSERT_TRUE(dec);
        EXPECT_EQ(dec->decode(b.data.data(), b.data.size()), b.want) << b.name;
        EXPECT_FALSE(dec->lastError().empty()) << b.name;
        EXPECT_TRUE(dec->picture().empty()) << b.name;
    }
    // A short key picture (one partition: no coefficient offset to point
    // past its end) decodes on zeros; a refused picture after it leaves the
    // picture as it was.
    vp6writer::Picture one = p;
    one.separate = false;
    const std::vector<uint8_t> single = vp6writer::picture(one, rng);
    std::unique_ptr<VideoFrameDecoder> dec = createVideoFrameDecoder(kVideoCodecVp6);
    EXPECT_EQ(dec->decode(single.data(), 12), VideoDecodeResult::kDecoded);
    // The picture keeps the planes its pixels were converted from (what the
    // GPU renderer converts); a refused picture drops them, as the codec
    // may have changed them, and the next decoded one has them again.
    auto planesGivePixels = [](const VideoPicture& pic) {
        const RenderVideoPlanes& v = pic.planes;
        if (!v.valid()) return false;
        auto clamp = [](int32_t c) { return uint32_t(std::clamp(c, 0, 255)); };
        for (int32_t y = 0; y < pic.height; ++y)
            for (int32_t x = 0; x < pic.width; ++x) {
                const int32_t l = v.terms[v.y[y * v.yStride + x]];
                const uint8_t cb = v.cb[(y / 2) * v.cStride + x / 2], cr = v.cr[(y / 2) * v.cStride + x / 2];
                const uint32_t want = 0xFF000000u | clamp(l + v.terms[256 + cr]) << 16 |
                                      clamp(l + v.terms[512 + cr] + v.terms[768 + cb]) << 8 | clamp(l + v.terms[1024 + cb]);
                if (pic.pixels[size_t(y) * size_t(pic.width) + size_t(x)] != want) return false;
            }
        return true;
    };
    EXPECT_TRUE(planesGivePixels(dec->picture()));
    const std::vector<uint32_t> before = dec->picture().pixels;
    const std::vector<uint8_t> reserved = with([](auto& v) { v[1] |= 1; });
    EXPECT_EQ(dec->decode(reserved.data(), reserved.size()), VideoDecodeResult::kBadData);
    EXPECT_EQ(dec->picture().pixels, before);
    EXPECT_FALSE(dec->picture().planes.valid());
    EXPECT_EQ(dec->decode(inter.data(), inter.size()), VideoDecodeResult::kDecoded);
    EXPECT_TRUE(planesGivePixels(dec->picture()));
}

} // namespace
