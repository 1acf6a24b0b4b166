// Movie clip members over the root timeline: gotos made in frame scripts
// wait for the script to return, "frameLabel" reaches the labels of the
// frame the clip is on, framesLoaded follows a movie that arrives in pieces;
// and the sound transforms and cacheAsBitmapMatrix of display objects.
#include "tests/api/display/timeline_fixture.h"

#include <algorithm>
#include <memory>

namespace bridgeTest {
namespace {

using ClipTimelineTest = TimelineFixture;

// Five frames; the labels go on the frames given (zero-based).
std::vector<uint8_t> labelledFrames(const std::vector<std::pair<int, const char*>>& labels, int frames = 5) {
    qeltest::SwfMovie m(13);
    for (int i = 0; i < frames; ++i) {
        for (const auto& [at, name] : labels)
            if (at == i)
                m.tag(qeltest::movietags::kFrameLabel, qeltest::frameLabelBody(name));
        m.showFrame();
    }
    return m.build();
}

TEST_F(ClipTimelineTest, GotosInAFrameScriptWaitForItAndOnlyTheLastCounts) {
    qeltest::RecordingMovieHost movieHost;
    coreplayer::ScriptPlayer movie(&movieHost);
    playDocument(movie, labelledFrames({{2, "three"}}), "ClipGotos");
    core->frame(1);
    EXPECT_EQ(joined(),
              "frame 1 at 1 playing false\n"
              // Held back: the clip stays on frame 1 until the script returns.
              "after gotoAndStop 5 at 1 playing false\n"
              "after gotoAndPlay 2 at 1 playing false\n"
              // Then only the last goto is done, and the new frame's script runs.
              "frame 2 at 2 playing true\n"
              "after nextFrame twice at 2 playing true\n"
              // Two nextFrame calls in one script move one frame.
              "frame 3 at 3 playing false\n"
              // Frame 3's script plays, goes and throws: the clip stops, the
              // error is reported, and then the goto it held back is done.
              "Error: thrown\n"
              "frame 1 again at 1 playing false\n");
    EXPECT_EQ(movie.currentFrame(), 0);
    EXPECT_FALSE(movie.flags() & coreplayer::ScriptThread::kPlaying);
    lines.clear();
    movie.gotoFrame(3);
    core->frame(4);
    // Outside frame scripts (an exitFrame listener) gotos are done at once.
    EXPECT_EQ(joined(),
              "frame 4 at 4 playing false\n"
              "frame 3 at 3 playing false\n"
              "exitFrame gotoAndStop three at 3 playing false\n"
              "frame 2 at 2 playing false\n"
              "exitFrame prevFrame at 2 playing false\n");
    EXPECT_EQ(movie.currentFrame(), 1);
}

TEST_F(ClipTimelineTest, FrameLabelsHearWhenTheirClipIsOnTheirFrame) {
    qeltest::RecordingMovieHost movieHost;
    coreplayer::ScriptPlayer movie(&movieHost);
    playDocument(movie, labelledFrames({{1, "a"}, {3, "b"}}), "FrameLabels");
    std::string out = stepFrames(movie, 0, 4);
    // Every frame the clip spends on a label's frame tells the label.
    out += stepFrames(movie, 1, 1) + stepFrames(movie, 1, 1);
    EXPECT_EQ(out,
              "1: label a frame 2\n"
              "label b frame 4\n"
              // The registration stays (the message text comes with a debugger).
              "on a Sprite 3722 Error #3722 registered true\n"
              "2: frameLabel a at 2 target is label true\n"
              "3: 4: frameLabel b at 4 target is label true\n"
              "frame 4 script\n"
              // Script moving the clip onto a label's frame tells that label at once.
              "frameLabel a at 2 target is label true\n"
              "moved to 2\n"
              "5: 2: frameLabel a at 2 target is label true\n"
              "2: frameLabel a at 2 target is label true\n");
}

// With scene data a label's frame counts from its scene's first frame.
TEST_F(ClipTimelineTest, SceneLabelsHearOnTheirFrameOfTheirScene) {
    qeltest::SwfMovie m(13);
    m.tag(qeltest::movietags::kDefineSceneAndFrameLabelData,
          qeltest::sceneAndLabelBody({{0, "one"}, {3, "two"}}, {{1, "a"}, {4, "b"}, {5, "c"}}));
    for (int i = 0; i < 6; ++i)
        m.showFrame();
    qeltest::RecordingMovieHost movieHost;
    coreplayer::ScriptPlayer movie(&movieHost);
    playDocument(movie, m.build(), "SceneLabels");
    EXPECT_EQ(stepFrames(movie, 0, 5), "1: 2: frameLabel a@2 in one at 2\n"
                   "3: 4: 5: frameLabel b@2 in two at 2\n"
                   "6: frameLabel c@3 in two at 3\n");
}

// The movie's tags arrive a piece at a time; a frame counts once the tags
// up to its ShowFrame are all there. (The labels are long enough for the
// first piece to hold the movie's header and first tag.)
TEST_F(ClipTimelineTest, FramesLoadedRisesAsTheMovieArrives) {
    qeltest::SwfMovie m(13);
    for (int i = 0; i < 4; ++i) {
        m.tag(qeltest::movietags::kFrameLabel, qeltest::frameLabelBody(("label of frame " + std::to_string(i)).c_str()));
        m.showFrame();
    }
    std::vector<uint8_t> bytes = m.build();
    // Where frame i's tags end: after its label's text and the ShowFrame.
    auto frameEnd = [&](int i) {
        std::string text = "label of frame " + std::to_string(i);
        auto it = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
        return size_t(it - bytes.begin()) + text.size() + 1 + 2;
    };
    qeltest::RecordingMovieHost movieHost;
    coreplayer::ScriptPlayer movie(&movieHost);
    movie.setBytesTotal(int32_t(bytes.size()));
    size_t at = 0;
    auto give = [&](size_t upTo) {
        upTo = std::min(upTo, bytes.size());
        std::unique_ptr<uint8_t[]> piece(new uint8_t[upTo - at]);
        std::copy(bytes.begin() + long(at), bytes.begin() + long(upTo), piece.get());
        movie.dataReceived(piece.get(), int32_t(upTo - at));
        at = upTo;
    };
    give(frameEnd(0));
    movie.gotoFrame(0);
    startOver(&movie);
    loadMovie("FramesLoaded");
    core->frame(1);
    give(frameEnd(1) - 6); // into the second frame's label
    core->frame(2);
    give(frameEnd(2));
    core->frame(3);
    give(bytes.size());
    movie.streamEnded();
    movie.loadCompleted(true);
    core->frame(4);
    EXPECT_EQ(joined(),
              "framesLoaded 1 of 4\n"
              "framesLoaded 1 of 4\n"
              "framesLoaded 3 of 4\n"
              "framesLoaded 4 of 4\n");
}

TEST_F(ClipTimelineTest, SoundTransformsAndTheCachedBitmapMatrix) {
    startOver(nullptr);
    loadMovie("ClipMembers");
    core->frame(1);
    EXPECT_EQ(joined(),
              "default volume 1 pan 0 ll 1 lr 0 rr 1 rl 0\n"
              "0.5, 1: volume 0.5 pan 1 ll 0 lr 0 rr 1.414 rl 0\n"
              "1, -0.5: volume 1 pan -0.5 ll 1.225 lr 0 rr 0.707 rl 0\n"
              "cross term: pan 0\n"
              "sprite volume 1 pan 0 ll 1 lr 0 rr 1 rl 0\n"
              // Whole hundredths, truncated: 0.555 is 55, sqrt(0.75) 86.
              "sprite set volume 0.55 pan 0 ll 0.86 lr 0 rr 1.11 rl 0.33\n"
              "sprite after the given one changed 0.55\n"
              "sprite after a read one changed 0.55\n"
              "clip 0, sprite still 0.55\n"
              "sprite null 2007 Error #2007\n"
              "button volume 1 pan 0 ll 1 lr 0 rr 1 rl 0\n"
              // One mix for every button: 0.505 is 50.
              "other button volume 0.5 pan -0.988 ll 1.41 lr 0 rr 0 rl 0\n"
              "button null 2007 Error #2007\n"
              "cacheAsBitmapMatrix null\n"
              // Translation in whole twips: 10.33 is 206 twips.
              "stored (a=2, b=0.5, c=-0.25, d=1.5, tx=10.3, ty=-4.05) a copy true\n"
              "read again (a=2, b=0.5, c=-0.25, d=1.5, tx=10.3, ty=-4.05)\n"
              "singular 2004, now null\n"
              "NaN (a=1, b=0, c=0, d=1, tx=0, ty=3)\n"
              "cleared null\n"
              "done\n");
}

} // namespace
} // namespace bridgeTest
