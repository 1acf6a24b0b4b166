// The timeline: goto and seek both ways by number, label and scene, loops,
// play at the end, clip events, and seeks that wait for data.
#include <gtest/gtest.h>

#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using coreplayer::ScriptPlayer;
using coreplayer::ScriptThread;

namespace {

// Six frames; frame i places character 1 at depth 10 + i and labels it "f<i>";
// frame 3 also carries a DoAction. Scenes "A" (frames 0-2) and "B" (3-5).
SwfMovie sixFrames(int version = 10) {
    SwfMovie m(version);
    m.tag(movietags::kDefineSceneAndFrameLabelData, sceneAndLabelBody({{0, "A"}, {3, "B"}}, {{1, "one"}}));
    m.tag(tags::kDefineShape3, squareShape(1, 0xFFFF0000));
    for (int i = 0; i < 6; ++i) {
        m.tag(tags::kPlaceObject2, placeAt(static_cast<uint16_t>(10 + i), 1));
        m.tag(movietags::kFrameLabel, frameLabelBody("f" + std::to_string(i)));
        if (i == 3) m.tag(movietags::kDoAction, {0x00});
        m.showFrame();
    }
    return m;
}

std::string depths(RecordingMovieHost& host) {
    std::string out;
    for (auto& [depth, id] : host.children[1]) out += std::to_string(depth) + " ";
    return out;
}

} // namespace

TEST(MovieTimeline, GotoForwardAndBackwardByNumberLabelAndScene) {
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    feed(movie, sixFrames().build(), 0);
    ASSERT_EQ(movie.currentFrame(), 0);
    struct Step {
        const char* how;
        int32_t frame;
        int32_t expectFrame;
        const char* expectDepths;
        int actionsQueued; // DoAction blocks queued by this step
    };
    const Step steps[] = {
        {"forward to 4", 4, 4, "10 11 12 13 14 ", 0},       // frame 3's action skipped while seeking
        {"back to 2", 2, 2, "10 11 12 ", 0},                // frames 3 and 4 are gone after the rewind
        {"label f3", movie.findLabeledFrame("f3", 0, true), 3, "10 11 12 13 ", 1},
        {"label F5 any case", movie.findLabeledFrame("F5", 0, false), 5, "10 11 12 13 14 15 ", 0},
        {"scene B frame 1", movie.frameOfScene("B", 1), 4, "10 11 12 13 14 ", 0},
        {"scene A frame 0", movie.frameOfScene("A", 0), 0, "10 ", 0},
        {"below zero", -3, 0, "10 ", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.how);
        size_t before = host.linesWith("actions").size();
        movie.gotoFrame(s.frame);
        EXPECT_EQ(movie.currentFrame(), s.expectFrame);
        EXPECT_EQ(depths(host), s.expectDepths);
        EXPECT_EQ(static_cast<int>(host.linesWith("actions").size() - before), s.actionsQueued);
        EXPECT_FALSE(movie.flags() & ScriptThread::kPlaying);
    }
    EXPECT_EQ(movie.findLabeledFrame("f3", 0, true), 3);
    EXPECT_EQ(movie.findLabeledFrame("F3", 0, true), -1);
    EXPECT_EQ(movie.findLabeledFrame("f2", 3, true), -1); // labels before the start frame are not seen
    EXPECT_EQ(movie.findLabeledFrame("nowhere", 0, true), -1);
    EXPECT_STREQ(movie.getFrameLabel(4), "f4");
    ASSERT_NE(movie.sceneData(), nullptr);
    EXPECT_EQ(movie.sceneData()->scenes[0].frameCount, 3);
    EXPECT_EQ(movie.sceneData()->scenes[1].frameCount, 3);
    EXPECT_EQ(movie.frameOfScene("C", 0), -1);
}

TEST(MovieTimeline, LoopsAtTheEndAndPlayRewindsAStoppedClip) {
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    feed(movie, sixFrames().build(), 0);
    std::vector<int32_t> frames;
    for (int i = 0; i < 7; ++i) {
        movie.advanceFrame();
        frames.push_back(movie.currentFrame());
    }
    EXPECT_EQ(frames, (std::vector<int32_t>{1, 2, 3, 4, 5, 0, 1}));
    movie.clearFlags(ScriptThread::kLoop);
    movie.gotoFrame(5);
    movie.play(true);
    EXPECT_EQ(movie.currentFrame(), 0);
    EXPECT_TRUE(movie.flags() & ScriptThread::kPlaying);
    // Without the loop flag the end stops the timeline.
    for (int i = 0; i < 8; ++i) movie.advanceFrame();
    EXPECT_EQ(movie.currentFrame(), 5);
    EXPECT_FALSE(movie.flags() & ScriptThread::kPlaying);
}

TEST(MovieTimeline, ClipEventsOncePerFrameAndRepeatable) {
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    feed(movie, sixFrames(6).build(), 0);
    host.log.clear();
    struct Event {
        uint32_t bit;
        int expect;
    };
    const Event events[] = {
        {ScriptThread::kEventLoad, 0},       // dispatched at the start already
        {0x8, 1}, {0x8, 1},                  // repeatable: mouse events go on every time
        {ScriptThread::kEventEnterFrame, 1}, // clears the frame's done events
        {ScriptThread::kEventEnterFrame, 1},
        {0x4, 1}, {0x4, 0},                  // unload: once per frame
        {0x400000, 0},                       // not an event
    };
    for (const Event& e : events) EXPECT_EQ(movie.dispatchClipEvent(e.bit), e.expect) << std::hex << e.bit;
    EXPECT_EQ(joined(host.log), "clip 0x8\nclip 0x8\nclip 0x2\nclip 0x2\nclip 0x4\n");
    // A press sends a SWF 6 clip to its "_down" frame, when it has one.
    SwfMovie button(6);
    button.tag(tags::kDefineShape3, squareShape(1, 0xFF000000));
    button.showFrame();
    button.tag(movietags::kFrameLabel, frameLabelBody("_down"));
    button.showFrame();
    RecordingMovieHost host2;
    ScriptPlayer clip(&host2);
    feed(clip, button.build(), 0);
    EXPECT_EQ(clip.dispatchClipEvent(1u << 10), 1);
    EXPECT_EQ(clip.currentFrame(), 1);
    // Script-VM movies take only load and data clip events.
    SwfMovie as3(10);
    as3.tag(tags::kFileAttributes, fileAttributesBody(0x08));
    as3.showFrame();
    RecordingMovieHost host3;
    ScriptPlayer scripted(&host3);
    feed(scripted, as3.build(), 0);
    EXPECT_EQ(scripted.dispatchClipEvent(0x8), 0);
    EXPECT_EQ(scripted.dispatchClipEvent(ScriptThread::kEventData), 0); // done at completion
}

TEST(MovieTimeline, SeeksWaitForDataAndResumeWhenItArrives) {
    const std::vector<uint8_t> bytes = sixFrames().build();
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    // Deliver up to the middle of frame 3.
    const size_t cut = bytes.size() * 3 / 5;
    std::vector<uint8_t> first(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    feed(movie, first, 0, false);
    ASSERT_GE(movie.framesLoaded(), 0);
    ASSERT_LT(movie.framesLoaded(), 5);
    const int32_t loaded = movie.framesLoaded();
    // Playing never runs past the loaded frames.
    for (int i = 0; i < 8; ++i) movie.advanceFrame();
    EXPECT_EQ(movie.currentFrame(), loaded);
    // A goto past the data stops where the data ends and remembers its target.
    movie.gotoFrame(5);
    EXPECT_TRUE(movie.flags() & ScriptThread::kDataMissing);
    EXPECT_EQ(movie.pendingFrame(), 5);
    std::vector<uint8_t> rest(bytes.begin() + static_cast<long>(cut), bytes.end());
    movie.dataReceived(rest.data(), static_cast<int32_t>(rest.size()));
    EXPECT_EQ(movie.currentFrame(), 5);
    EXPECT_EQ(movie.framesLoaded(), ScriptPlayer::kAllFramesLoaded);
}

TEST(MovieTimeline, ScriptMovieRootsAreNamedPerPlayer) {
    SwfMovie as3(10);
    as3.tag(tags::kFileAttributes, fileAttributesBody(0x08));
    as3.showFrame();
    const auto bytes = as3.build();
    RecordingMovieHost host;
    ScriptPlayer a(&host), b(&host);
    feed(a, bytes, 0);
    feed(b, bytes, 0);
    EXPECT_EQ(host.linesWith("place"), (std::vector<std::string>{"place p0 d0 c65534 n=root1", "place p0 d0 c65534 n=root2"}));
}

TEST(MovieTimeline, SpriteTimelinesRunTheirOwnTags) {
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    feed(movie, sampleMovie(10).build(), 0);
    movie.advanceFrame(); // frame 1 defines and places sprite 3
    coreplayer::CharacterDef* sprite = movie.findCharacter(3);
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(sprite->kind, coreplayer::kCharSprite);
    ScriptThread timeline(&host, &movie);
    timeline.bindSprite(sprite, host.token(99));
    EXPECT_EQ(timeline.frameCount(), 1);
    host.log.clear();
    EXPECT_EQ(timeline.seekFrame(0, true), 0);
    EXPECT_EQ(joined(host.log), "place p99 d1 c2\n");
    EXPECT_EQ(timeline.doTag(), 0); // End
    EXPECT_EQ(timeline.doTag(), ScriptThread::kTagEnd);
}
