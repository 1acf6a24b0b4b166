// The stream's video decoding thread against the decoders used directly,
// on ffmpeg's clips (H.264 with B-pictures and without, Sorenson, screen
// video): taken once a frame as the stream does (what a frame takes is
// decoded beside the next frame's work, what is due at once before), the
// same pictures come out at the same frames, with the same pixels, and the
// same count is decoded.
#include "media/AvcDecodeThread.h"
#include "media/FlvReader.h"
#include "media/codecs/VideoDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

using namespace qelmedia;

std::vector<FlvTag> videoTags(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FlvStreamParser parser;
    parser.reset(true);
    parser.push(bytes.data(), bytes.size());
    std::vector<FlvTag> tags;
    FlvTag t;
    while (parser.next(t) == FlvRead::kOk)
        if (t.isVideo() && t.data.size() > 1)
            tags.push_back(t);
    return tags;
}

uint64_t checksum(const coreplayer::VideoPicture& p) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : p.argb())
        h = (h ^ v) * 1099511628211ull;
    return h;
}

// Frames of 1/60 s; messages go to the decoder 250 ms ahead of their time,
// as the stream hands them over.
struct Shown {
    int frame;
    int64_t pts;
    uint64_t sum;
    bool operator==(const Shown& o) const { return frame == o.frame && pts == o.pts && sum == o.sum; }
};

template <class Feed, class Take>
std::vector<Shown> play(const std::vector<FlvTag>& tags, Feed feed, Take take) {
    std::vector<Shown> shown;
    size_t next = 0;
    for (int frame = 0; frame < 400; frame++) {
        const double t = frame * 1000.0 / 60;
        std::vector<const FlvTag*> due;
        while (next < tags.size() && tags[next].timestamp <= t + 250)
            due.push_back(&tags[next++]);
        feed(due, t, next == tags.size());
        coreplayer::VideoPicture p;
        int64_t pts = -1;
        if (take(t, p, pts))
            shown.push_back({frame, pts, checksum(p)});
    }
    return shown;
}

TEST(AvcDecodeThread, SamePicturesAtTheSameFramesAsTheDecoderItself) {
    for (const char* bframes : {"-bf 3", "-bf 0"}) {
        const std::string file =
            "/tmp/qel-avc-thread-" + std::to_string(getpid()) + (bframes[4] == '3' ? "-b" : "-p") + ".flv";
        const std::string make = std::string("ffmpeg -v error -y -f lavfi -i testsrc2=s=320x240:r=25:d=4 -c:v libx264 ") +
                                 bframes + " -g 25 -pix_fmt yuv420p " + file + " 2>/dev/null";
        if (std::system(make.c_str()) != 0)
            GTEST_SKIP() << "no ffmpeg with an H.264 encoder";
        const std::vector<FlvTag> tags = videoTags(file);
        std::remove(file.c_str());
        ASSERT_GT(tags.size(), 90u) << bframes;

        PlatformAvcDecoder direct;
        bool drained = false;
        const std::vector<Shown> plain = play(
            tags,
            [&](const std::vector<const FlvTag*>& due, double, bool all) {
                for (const FlvTag* tag : due)
                    direct.decode(tag->data.data(), tag->data.size(), tag->presentationTime());
                if (all && !drained) {
                    direct.drain();
                    drained = true;
                }
            },
            [&](double t, coreplayer::VideoPicture& p, int64_t& pts) { return direct.take(t, p, &pts); });

        AvcDecodeThread thread;
        drained = false;
        uint64_t counted = 0;
        coreplayer::VideoPicture last;
        const std::vector<Shown> threaded = play(
            tags,
            [&](const std::vector<const FlvTag*>& due, double t, bool all) {
                for (const FlvTag* tag : due)
                    thread.decode(tag->data.data(), tag->data.size(), tag->presentationTime(), tag->timestamp);
                if (all && !drained) {
                    thread.drain();
                    drained = true;
                }
                if (thread.batchNeededBy(t))
                    thread.start();
                counted += thread.newlyDecoded();
            },
            [&](double t, coreplayer::VideoPicture& p, int64_t& pts) {
                // The picture shown before goes back, as the stream gives
                // it back once its feed has a copy: the next pictures are
                // made in its storage and must come out the same.
                if (!last.empty())
                    thread.recycle(std::move(last));
                const bool got = thread.take(t, p, &pts);
                if (got)
                    last = p;
                thread.start();
                return got;
            });
        counted += thread.newlyDecoded();
        // Past the pictures waiting at once (250 ms at 25 a second, those
        // held for reordering) every picture was made in the storage of one
        // shown or dropped before.
        EXPECT_LE(thread.recycler().made(), 12u) << bframes << " made " << thread.recycler().made() << " reused " << thread.recycler().reused();
        EXPECT_GT(thread.recycler().reused(), 80u) << bframes;

        EXPECT_EQ(threaded.size(), plain.size()) << bframes;
        EXPECT_TRUE(threaded == plain) << bframes;
        EXPECT_EQ(counted, direct.decoded()) << bframes;
        EXPECT_GT(plain.size(), 50u) << bframes;
    }
}

// A seek: what was handed over is decoded (its configuration holds on),
// its pictures are forgotten, and the next key picture starts again.
TEST(AvcDecodeThread, FlushForgetsWhatWaits) {
    const std::string file = "/tmp/qel-avc-thread-flush-" + std::to_string(getpid()) + ".flv";
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=s=160x120:r=25:d=3 -c:v libx264 -bf 2 -g 25 "
                             "-pix_fmt yuv420p " + file + " 2>/dev/null";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "no ffmpeg with an H.264 encoder";
    const std::vector<FlvTag> tags = videoTags(file);
    std::remove(file.c_str());
    ASSERT_GT(tags.size(), 60u);
    AvcDecodeThread thread;
    for (size_t i = 0; i < 40; i++)
        thread.decode(tags[i].data.data(), tags[i].data.size(), tags[i].presentationTime(), tags[i].timestamp);
    thread.start();
    thread.flush();
    coreplayer::VideoPicture p;
    EXPECT_FALSE(thread.take(1e9, p));
    // From the key picture at 2 s (the configuration is kept).
    size_t key = 0;
    for (size_t i = 1; i < tags.size(); i++)
        if (tags[i].isKeyFrame() && tags[i].timestamp >= 2000) {
            key = i;
            break;
        }
    ASSERT_GT(key, 0u);
    for (size_t i = key; i < tags.size(); i++)
        thread.decode(tags[i].data.data(), tags[i].data.size(), tags[i].presentationTime(), tags[i].timestamp);
    thread.drain();
    thread.start();
    int64_t pts = -1;
    ASSERT_TRUE(thread.take(double(tags[key].presentationTime()), p, &pts));
    EXPECT_EQ(pts, int64_t(tags[key].presentationTime()));
    // The flushed pictures' storage made the pictures after it: they are
    // those of a decoder that starts at the key picture.
    PlatformAvcDecoder fresh;
    fresh.decode(tags[0].data.data(), tags[0].data.size(), tags[0].presentationTime());
    for (size_t i = key; i < tags.size(); i++)
        fresh.decode(tags[i].data.data(), tags[i].data.size(), tags[i].presentationTime());
    fresh.drain();
    coreplayer::VideoPicture expected;
    int64_t expectedPts = -1;
    ASSERT_TRUE(fresh.take(double(tags[key].presentationTime()), expected, &expectedPts));
    EXPECT_EQ(expectedPts, pts);
    EXPECT_EQ(checksum(p), checksum(expected));
    EXPECT_GT(thread.recycler().reused(), 0u);
    for (double t = double(pts) + 40; t < 3000; t += 40) {
        thread.recycle(std::move(p));
        const bool a = thread.take(t, p, &pts);
        const bool b = fresh.take(t, expected, &expectedPts);
        ASSERT_EQ(a, b) << t;
        if (a) {
            EXPECT_EQ(pts, expectedPts) << t;
            EXPECT_EQ(checksum(p), checksum(expected)) << t;
        }
    }
}

} // namespace

namespace {

struct SoftwareFactory final : coreplayer::VideoDecoderFactory {
    std::unique_ptr<coreplayer::VideoFrameDecoder> create(int32_t codec) override {
        return coreplayer::createVideoFrameDecoder(codec);
    }
};

} // namespace

// The other codecs on the same thread, against their decoder called at the
// pictures' own times (as the stream did on the main thread): handed over
// 100 ms ahead, the same pictures show at the same frames.
TEST(AvcDecodeThread, SoftwareCodecsShowWhatTheirDecoderShows) {
    SoftwareFactory factory;
    coreplayer::setVideoDecoderFactory(&factory);
    for (const char* codec : {"flv -q:v 4 -g 12", "flashsv"}) {
        const std::string file = "/tmp/qel-soft-thread-" + std::to_string(getpid()) + ".flv";
        const std::string make = std::string("ffmpeg -v error -y -f lavfi -i testsrc2=s=160x120:r=30:d=3 -c:v ") + codec +
                                 " " + file + " 2>/dev/null";
        if (std::system(make.c_str()) != 0)
            GTEST_SKIP() << "no ffmpeg";
        const std::vector<FlvTag> tags = videoTags(file);
        std::remove(file.c_str());
        ASSERT_GT(tags.size(), 80u) << codec;

        std::unique_ptr<coreplayer::VideoFrameDecoder> direct = factory.create(tags[0].videoCodec());
        ASSERT_TRUE(direct) << codec;
        std::vector<Shown> plain;
        uint64_t decodedDirect = 0;
        size_t next = 0;
        for (int frame = 0; frame < 400; frame++) {
            const double t = frame * 1000.0 / 60;
            int64_t pts = -1;
            while (next < tags.size() && tags[next].presentationTime() <= t) {
                const FlvTag& tag = tags[next++];
                if (coreplayer::decodeFlvVideoMessage(*direct, tag.data.data(), tag.data.size()) ==
                    coreplayer::VideoDecodeResult::kDecoded) {
                    decodedDirect++;
                    pts = tag.presentationTime();
                }
            }
            if (pts >= 0)
                plain.push_back({frame, pts, checksum(direct->picture())});
        }

        AvcDecodeThread thread(std::make_unique<SoftwarePictureDecoder>(tags[0].videoCodec()));
        std::vector<Shown> threaded;
        uint64_t counted = 0;
        next = 0;
        for (int frame = 0; frame < 400; frame++) {
            const double t = frame * 1000.0 / 60;
            while (next < tags.size() && tags[next].timestamp <= t + 100) {
                thread.decode(tags[next].data.data(), tags[next].data.size(), tags[next].presentationTime(),
                              tags[next].timestamp);
                next++;
            }
            if (thread.batchNeededBy(t))
                thread.start();
            counted += thread.newlyDecoded();
            coreplayer::VideoPicture p;
            int64_t pts = -1;
            if (thread.take(t, p, &pts)) {
                threaded.push_back({frame, pts, checksum(p)});
                // Shown: its plane copies serve the next pictures.
                thread.recycle(std::move(p));
            }
            thread.start();
        }
        counted += thread.newlyDecoded();
        EXPECT_LE(thread.recycler().made(), 4u) << codec << " made " << thread.recycler().made() << " reused " << thread.recycler().reused();
        EXPECT_GT(thread.recycler().reused(), 70u) << codec;

        EXPECT_TRUE(threaded == plain) << codec << ": " << threaded.size() << " against " << plain.size();
        EXPECT_EQ(counted, decodedDirect) << codec;
        EXPECT_GT(plain.size(), 80u) << codec;
    }
    coreplayer::setVideoDecoderFactory(nullptr);
}
