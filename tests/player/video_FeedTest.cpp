// A video source's pictures reach the Video nodes that show them: each
// present marks the viewers changed, a cleared viewer shows nothing until the
// next picture, and a node that goes away leaves the feed without a dangling
// viewer.
#include "player/VideoDisplay.h"
#include "player/VideoService.h"

#include <gtest/gtest.h>

using namespace coreplayer;

TEST(VideoFeed, PicturesReachTheirViewers) {
    auto feed = std::make_shared<VideoFeed>();
    auto* a = new SObject();
    auto* b = new SObject();
    a->characterKind = b->characterKind = SObject::kVideo;
    attachVideoFeed(*a, feed);
    attachVideoFeed(*b, feed);
    EXPECT_EQ(currentVideoPicture(*a), nullptr);

    const uint32_t pixels[6] = {1, 2, 3, 4, 5, 6};
    a->flags &= ~SObject::kChanged;
    b->flags &= ~SObject::kChanged;
    const uint64_t before = feed->serial();
    // Three words a row of which two are the picture's.
    feed->present(2, 2, pixels, 3, false);
    EXPECT_NE(feed->serial(), before);
    EXPECT_EQ(feed->framesPresented(), 1u);
    EXPECT_TRUE(a->flags & SObject::kChanged);
    EXPECT_TRUE(b->flags & SObject::kChanged);
    const VideoPicture* p = currentVideoPicture(*a);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 2);
    EXPECT_EQ(p->pixels, (std::vector<uint32_t>{1, 2, 4, 5}));

    // Cleared: nothing until the source presents again.
    VideoNodeState& s = videoStateOf(*a);
    s.cleared = true;
    s.clearedSerial = feed->serial();
    EXPECT_EQ(currentVideoPicture(*a), nullptr);
    EXPECT_NE(currentVideoPicture(*b), nullptr);
    feed->present(2, 1, pixels, 2, true);
    ASSERT_NE(currentVideoPicture(*a), nullptr);
    EXPECT_TRUE(currentVideoPicture(*a)->hasAlpha);

    // Pictures no display can hold are not shown.
    feed->present(0, 5, pixels, 1, false);
    EXPECT_EQ(currentVideoPicture(*b), nullptr);
    feed->present(kMaxVideoSide + 1, 1, pixels, kMaxVideoSide + 1, false);
    EXPECT_EQ(currentVideoPicture(*b), nullptr);

    // Detached and deleted nodes are no longer told.
    attachVideoFeed(*b, nullptr);
    delete a;
    feed->present(1, 1, pixels, 1, false);
    b->flags &= ~SObject::kChanged;
    feed->present(1, 1, pixels, 1, false);
    EXPECT_FALSE(b->flags & SObject::kChanged);
    EXPECT_EQ(currentVideoPicture(*b), nullptr);
    delete b;
}
