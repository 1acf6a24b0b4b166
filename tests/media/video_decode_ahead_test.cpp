// The next software-decoded picture decoded ahead on the stream's thread
// against the decoder used directly: on the writer's VP6 pictures, decoded
// ahead one at a time and taken when due (some decoded when due instead),
// every picture equals the direct decode's; only the message decoded ahead
// is taken for it.
#include "media/VideoDecodeAhead.h"
#include "media/codecs/VideoDecoder.h"
#include "tests/support/Vp6Writer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using coreplayer::VideoDecodeResult;

uint64_t checksum(const coreplayer::VideoPicture& p) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : p.argb())
        h = (h ^ v) * 1099511628211ull;
    return h;
}

TEST(VideoDecodeAhead, SamePicturesAsTheDecoderItself) {
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> messages;
    for (int i = 0; i < 60; ++i) {
        vp6writer::Picture p = vp6writer::benchPicture(i);
        p.rows = 6;
        p.cols = 8;
        messages.push_back(vp6writer::message(p.key, vp6writer::picture(p, rng)));
    }
    auto direct = coreplayer::createVideoFrameDecoder(coreplayer::kVideoCodecVp6);
    auto threaded = coreplayer::createVideoFrameDecoder(coreplayer::kVideoCodecVp6);
    ASSERT_TRUE(direct && threaded);
    qelmedia::VideoDecodeAhead ahead;
    int compared = 0;
    for (size_t i = 0; i < messages.size(); ++i) {
        const std::vector<uint8_t>& m = messages[i];
        const VideoDecodeResult want = coreplayer::decodeFlvVideoMessage(*direct, m.data(), m.size());
        VideoDecodeResult got;
        if (ahead.holds(m.data(), m.size(), uint32_t(i * 40), i)) {
            got = ahead.finish();
        } else {
            ahead.cancel();
            got = coreplayer::decodeFlvVideoMessage(*threaded, m.data(), m.size());
        }
        ASSERT_EQ(got, want) << i;
        if (want == VideoDecodeResult::kDecoded) {
            EXPECT_EQ(checksum(threaded->picture()), checksum(direct->picture())) << i;
            compared++;
        }
        // The next one ahead, but for every seventh (the stream decodes
        // it itself).
        if (i + 1 < messages.size() && (i + 1) % 7 != 0)
            ahead.start(threaded.get(), messages[i + 1].data(), messages[i + 1].size(), uint32_t((i + 1) * 40), i + 1);
    }
    EXPECT_EQ(compared, 60);
    // A different message is not taken for the one decoded ahead.
    ahead.start(threaded.get(), messages[0].data(), messages[0].size(), 0, 0);
    EXPECT_FALSE(ahead.holds(messages[1].data(), messages[1].size(), 0, 0));
    EXPECT_TRUE(ahead.holds(messages[0].data(), messages[0].size(), 0, 0));
    EXPECT_EQ(ahead.finish(), VideoDecodeResult::kDecoded);
}

} // namespace
