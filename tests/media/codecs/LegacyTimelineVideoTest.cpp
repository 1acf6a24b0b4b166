// A legacy Video object over a timeline's video character with pictures:
// its size is the decoded picture's, and clear() hides the picture while
// no other frame of the character is due.
#include "media/codecs/VideoDecoder.h"
#include "player/VideoDisplay.h"
#include "tests/avm1/LegacyVideoFixture.h"
#include "tests/support/Vp6Writer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace avm1;
using coreplayer::SObject;

namespace {

// A one-frame movie: a VP6 character of two 32 x 16 key pictures placed as
// "v" at its picture 0.
std::vector<uint8_t> timelineVideoMovie() {
    qeltest::SwfMovie m(8, 200 * 20, 100 * 20, 10 << 8);
    std::mt19937 rng(7);
    qeltest::ByteWriter v;
    v.u16(1).u16(2).u16(32).u16(16).u8(0).u8(4);
    m.tag(60, v.take());
    for (uint16_t n = 0; n < 2; ++n) {
        vp6writer::Picture p;
        p.rows = 1;
        p.cols = 2;
        p.density = 0.01;
        p.quantiser = 60;
        qeltest::ByteWriter f;
        f.u16(1).u16(n);
        for (uint8_t b : vp6writer::picture(p, rng)) f.u8(b);
        m.tag(61, f.take());
    }
    qeltest::PlaceObject2 place;
    place.depth = 1;
    place.characterId = 1;
    place.ratio = 0;
    place.name = "v";
    m.raw(qeltest::tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(place)));
    m.showFrame();
    return m.build();
}

class LegacyTimelineVideo : public avm1test::LegacyVideo {
protected:
    std::vector<uint8_t> movie() override { return timelineVideoMovie(); }
    void SetUp() override {
        coreplayer::setVideoDecoderFactory(&coreplayer::softwareVideoDecoders());
        LegacyVideo::SetUp();
    }
    void TearDown() override {
        LegacyVideo::TearDown();
        coreplayer::setVideoDecoderFactory(nullptr);
    }
};

} // namespace

TEST_F(LegacyTimelineVideo, ClearHidesThePictureUntilTheNextFrame) {
    SObject* node = videoNode();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(coreplayer::currentVideoPicture(*node), nullptr) << "the character's picture is not shown";
    EXPECT_EQ(read("width") + "x" + read("height"), "32x16");
    node->flags &= ~SObject::kChanged;
    call(video, "clear");
    EXPECT_TRUE(node->has(SObject::kChanged));
    EXPECT_EQ(coreplayer::currentVideoPicture(*node), nullptr);
    EXPECT_EQ(read("width"), "undefined");
    // The timeline stays on the same frame of the character: still nothing.
    runUntil(*player, clock.nowMs() + 300, 10);
    EXPECT_EQ(coreplayer::currentVideoPicture(*node), nullptr);
    // The character's other frame is due: it shows.
    node->setRatio(1);
    EXPECT_NE(coreplayer::currentVideoPicture(*node), nullptr);
    EXPECT_EQ(read("width") + "x" + read("height"), "32x16");
}
