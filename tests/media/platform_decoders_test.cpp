// The platform's H.264 and AAC decoders with messages they must refuse, and
// with noise after a configuration: refused or decoded, never a crash, and
// what comes out is well formed.
#include "media/PlatformDecoders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace qelmedia;

namespace {

struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
};

} // namespace

TEST(PlatformDecoders, AvcRefusesMalformedMessages) {
    const Case cases[] = {
        {"empty", {}},
        {"shorter than its header", {0x17, 0x01, 0, 0}},
        {"another codec", {0x12, 0x01, 0, 0, 0, 1, 2, 3}},
        {"NAL units before any configuration", {0x17, 0x01, 0, 0, 0, 0, 0, 0, 1, 0x65}},
        {"configuration of version 0", {0x17, 0x00, 0, 0, 0, 0, 0x42, 0, 0x1e, 0xff, 0xe1, 0}},
        {"configuration cut short", {0x17, 0x00, 0, 0, 0, 1, 0x42}},
        {"unknown packet type", {0x17, 0x09, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PlatformAvcDecoder d;
        EXPECT_FALSE(d.decode(c.bytes.data(), c.bytes.size(), 0)) << c.name;
        EXPECT_FALSE(d.lastError().empty()) << c.name;
        coreplayer::VideoPicture p;
        EXPECT_FALSE(d.take(1e9, p)) << c.name;
    }
    // An end of sequence is taken at any time.
    const uint8_t end[] = {0x17, 0x02, 0, 0, 0};
    PlatformAvcDecoder d;
    EXPECT_TRUE(d.decode(end, sizeof end, 0));
}

TEST(PlatformDecoders, AvcNoiseNeverBreaksIt) {
    std::mt19937 rng(51);
    PlatformAvcDecoder d;
    ASSERT_TRUE(d.configure(nullptr, 0)); // Annex B: parameter sets come in line
    for (int i = 0; i < 300; i++) {
        std::vector<uint8_t> unit(1 + rng() % 2000);
        for (auto& b : unit)
            b = uint8_t(rng());
        // Start codes now and then, so that the noise reaches the parser.
        if (unit.size() > 8 && i % 3 == 0) {
            unit[0] = unit[1] = 0;
            unit[2] = 1;
            unit[3] = uint8_t(0x60 | (rng() % 8));
        }
        d.decodeUnit(unit.data(), unit.size(), i * 40);
        coreplayer::VideoPicture p;
        if (d.take(i * 40, p)) {
            EXPECT_GT(p.width, 0);
            EXPECT_EQ(p.pixels.size(), size_t(p.width) * size_t(p.height));
        }
        EXPECT_LE(d.queued(), PlatformAvcDecoder::kMaxQueued);
    }
    d.drain();
}

TEST(PlatformDecoders, AacRefusesMalformedMessages) {
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0xaf}},
        {"another codec", {0x2f, 0x01, 0xff}},
        {"a frame before the AudioSpecificConfig", {0xaf, 0x01, 0x21, 0x10, 0x04}},
        {"unknown packet type", {0xaf, 0x07, 0x12, 0x10}},
    };
    for (const Case& c : cases) {
        PlatformAacDecoder d;
        std::vector<int16_t> out;
        EXPECT_FALSE(d.decode(c.bytes.data(), c.bytes.size(), out)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

TEST(PlatformDecoders, AacNoiseNeverBreaksIt) {
    std::mt19937 rng(16);
    PlatformAacDecoder d;
    const uint8_t config[] = {0xaf, 0x00, 0x12, 0x10}; // AAC LC, 44100 Hz, stereo
    std::vector<int16_t> none;
    ASSERT_TRUE(d.decode(config, sizeof config, none));
    EXPECT_TRUE(none.empty());
    std::vector<int16_t> out;
    for (int i = 0; i < 300; i++) {
        std::vector<uint8_t> frame(3 + rng() % 800);
        frame[0] = 0xaf;
        frame[1] = 0x01;
        for (size_t k = 2; k < frame.size(); k++)
            frame[k] = uint8_t(rng());
        d.decode(frame.data(), frame.size(), out);
        EXPECT_EQ(out.size() % 2, 0u);
    }
    d.flush();
}

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace {

// One grey key frame of the given size coded by libavcodec's H.264 encoder,
// in Annex B form (its parameter sets in line); empty without the encoder.
std::vector<uint8_t> greyKeyFrame(int w, int h) {
    std::vector<uint8_t> out;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    ctx->width = w;
    ctx->height = h;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, 25};
    ctx->gop_size = 1;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    if (avcodec_open2(ctx, codec, nullptr) >= 0) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = w;
        frame->height = h;
        if (av_frame_get_buffer(frame, 0) >= 0) {
            for (int p = 0; p < 3; p++)
                for (int y = 0; y < (p ? h / 2 : h); y++)
                    std::fill_n(frame->data[p] + y * frame->linesize[p], p ? w / 2 : w, uint8_t(128));
            frame->pts = 0;
            avcodec_send_frame(ctx, frame);
            avcodec_send_frame(ctx, nullptr);
            while (avcodec_receive_packet(ctx, pkt) >= 0) {
                out.insert(out.end(), pkt->data, pkt->data + pkt->size);
                av_packet_unref(pkt);
            }
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

} // namespace

// A picture past 8K is refused before the decoder allocates its frames, and
// the decoder goes on with pictures of a size it takes.
TEST(PlatformDecoders, AvcRefusesPicturesPastTheLargestBeforeDecoding) {
    const std::vector<uint8_t> big = greyKeyFrame(8200, 4330);
    if (big.empty())
        GTEST_SKIP() << "no H.264 encoder";
    ASSERT_GT(int64_t(8200) * 4330, PlatformAvcDecoder::kMaxPixels);
    PlatformAvcDecoder d;
    ASSERT_TRUE(d.configure(nullptr, 0));
    EXPECT_FALSE(d.decodeUnit(big.data(), big.size(), 0));
    d.drain();
    coreplayer::VideoPicture p;
    EXPECT_FALSE(d.take(1e9, p));
    const std::vector<uint8_t> small = greyKeyFrame(64, 48);
    ASSERT_FALSE(small.empty());
    EXPECT_TRUE(d.decodeUnit(small.data(), small.size(), 40));
    d.drain();
    ASSERT_TRUE(d.take(1e9, p));
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 48);
}

// What a name played on the stage's video plane opens, by the content that
// names it: web content reaches the web only, local content its files too.
#include "media/PlatformVideoPlayer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

TEST(PlatformVideoPlayer, WebContentOpensNoFileOfThisMachine) {
    const std::string file = "/tmp/qel-platform-resolve-" + std::to_string(getpid()) + ".mp4";
    std::ofstream(file) << "x";
    using Kind = PlatformVideoPlayer::Source::Kind;
    struct Row {
        const char* name;
        std::string base;
        std::string played;
        Kind kind;
    } rows[] = {
        {"web name from web content", "http://example.com/movie.swf", "clip.mp4", Kind::kWeb},
        {"absolute web name from web content", "https://example.com/a/movie.swf", "http://other.example/v.m3u8",
         Kind::kWeb},
        {"file URL from web content", "http://example.com/movie.swf", "file://" + file, Kind::kUnplayable},
        {"app name from web content", "http://example.com/movie.swf", "app:/clip.mp4", Kind::kUnplayable},
        {"file beside local content", "file:///tmp/movie.swf", file.substr(5), Kind::kFile},
        {"file URL from local content", "file:///tmp/movie.swf", "file://" + file, Kind::kFile},
        {"web name from local content", "file:///tmp/movie.swf", "http://example.com/v.mp4", Kind::kWeb},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PlatformVideoPlayer::resolve(r.played, r.base).kind, r.kind) << r.name;
    std::remove(file.c_str());
}

// The player's buffer keys on a movie of pictures only (timed by the clock
// the test gives): likely to keep up, then full once the read ahead is (the
// whole short file here), each once per start and per seek, then the end.
TEST(PlatformVideoPlayer, BufferKeysOncePerStartAndSeek) {
    const std::string file = "/tmp/qel-platform-keys-" + std::to_string(getpid()) + ".mp4";
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=25:d=2 -c:v libx264 -pix_fmt yuv420p " +
                             file + " 2>/dev/null";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "no ffmpeg with an H.264 encoder";
    using E = PlatformVideoPlayer::Event;
    PlatformVideoPlayer player;
    player.play(file, "file:///tmp/movie.swf");
    std::vector<E> seen;
    double now = 0;
    int ends = 0;
    // Generous bounds: the worker may be slow on a loaded machine.
    for (int i = 0; i < 200000 && ends < 2; i++) {
        coreplayer::VideoPicture p;
        player.takePicture(p);
        for (E e : player.events(now)) {
            seen.push_back(e);
            if (e == E::kEnded && ++ends == 1) {
                ASSERT_TRUE(player.seek(1000));
            }
        }
        now += 10;
        usleep(200);
    }
    const std::vector<E> want = {E::kReady,         E::kLikelyToKeepUp, E::kBufferFull, E::kEnded,
                                 E::kLikelyToKeepUp, E::kBufferFull,     E::kEnded};
    EXPECT_EQ(seen, want);
    std::remove(file.c_str());
}
