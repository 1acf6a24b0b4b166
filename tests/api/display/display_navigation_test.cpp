// The document clip over the root timeline: frame count, labels, goto by
// number and label, next and previous, play and stop.
#include "tests/api/display/timeline_fixture.h"

namespace bridgeTest {
namespace {

using NavigationTest = TimelineFixture;

// Frames 2, 4 and 5 have no label of their own and report the nearest one before them: frame 2
// reads start, frames 4 and 5 read three.
std::vector<uint8_t> fiveFrames() {
    qeltest::SwfMovie m(13);
    for (int i = 0; i < 5; ++i) {
        // The loop counts from 0 and script from 1, so i == 2 labels frame 3. The tag must come
        // before the showFrame that closes its frame.
        if (i == 0) m.tag(qeltest::movietags::kFrameLabel, qeltest::frameLabelBody("start"));
        if (i == 2) m.tag(qeltest::movietags::kFrameLabel, qeltest::frameLabelBody("three"));
        m.showFrame();
    }
    return m.build();
}

TEST_F(NavigationTest, DocumentClipMovesItsTimeline) {
    qeltest::RecordingMovieHost movieHost;
    coreplayer::ScriptPlayer movie(&movieHost);
    playDocument(movie, fiveFrames(), "Navigation");
    core->frame(1);
    // A goto runs the target frame's script before it returns, so the frame 3 line precedes the
    // call's own report. Numbers out of range are clamped, 99 to 5 and -4 to 1, while an unknown
    // label gives 2109 and leaves the clip at frame 2.
    EXPECT_EQ(joined(),
              "constructed at 1 of 5 label start\n"
              "frame 1 script at 1 of 5 label start\n"
              "frame 3 script at 3 label three\n"
              "gotoAndStop three -> 3 three\n"
              "gotoAndStop 2 -> 2 start\n"
              "missing label 2109 still at 2\n"
              "gotoAndStop 99 -> 5 three\n"
              "nextFrame at the end -> 5 three\n"
              "prevFrame -> 4 three\n"
              "frame 1 script again at 1\n"
              "gotoAndStop -4 -> 1 start\n"
              "prevFrame at the start -> 1 start\n"
              "frame 3 script at 3 label three\n"
              "nextFrame twice -> 3 three\n"
              "frame 3 script at 3 label three\n"
              "gotoAndPlay three from 5 -> 3 three\n");
    // The script ends with gotoAndPlay, so the movie must be left playing. Its own frame number
    // counts from 0: 2 here is script's frame 3.
    EXPECT_TRUE(movie.flags() & coreplayer::ScriptThread::kPlaying);
    EXPECT_EQ(movie.currentFrame(), 2);
}

// Without a timeline (no root movie at level 0) the clip has no labels:
// going to one is refused as for any clip without it.
TEST_F(NavigationTest, ClipWithoutTimelineHasNoLabels) {
    startOver(nullptr);
    loadMovie("Navigation");
    core->frame(1);
    // The error is the last line: the first goto to a label ends the script, and none of the later
    // steps report.
    EXPECT_EQ(joined(),
              "constructed at 1 of 1 label null\n"
              "frame 1 script at 1 of 1 label null\n"
              "ArgumentError: Error #2109\n");
}

TEST_F(NavigationTest, StageReportsTheRootMovieAndKeepsScaleModeAndAlignment) {
    struct Case {
        bool withMovie;
        const char* size;
    } cases[] = {
        {true, "size 550x400 rate 24\n"},
        {false, "size 0x0 rate 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withMovie);
        restart();
        qeltest::RecordingMovieHost movieHost;
        coreplayer::ScriptPlayer movie(&movieHost);
        qeltest::feed(movie, fiveFrames(), 0);
        startOver(c.withMovie ? &movie : nullptr);
        loadMovie("StageFacts");
        core->frame(1);
        // Only the size line depends on the movie. Alignment picks out the letters it knows in
        // either case and writes them in the order T, B, L, R, so rbx gives BR; scale modes must
        // match exactly, so NOSCALE is refused.
        EXPECT_EQ(joined(), std::string(c.size) +
                                "defaults showAll []\n"
                                "scaleMode noScale\n"
                                "scaleMode exactFit\n"
                                "scaleMode noBorder\n"
                                "scaleMode showAll\n"
                                "scaleMode null: 2007 TypeError\n"
                                "scaleMode NOSCALE: 2008 ArgumentError\n"
                                "kept noScale\n"
                                "align tl -> [TL] noScale\n"
                                "align BR -> [BR] noScale\n"
                                "align rbx -> [BR] noScale\n"
                                "align LT? -> [TL] noScale\n"
                                "align  -> [] noScale\n"
                                "align TBLR -> [TBLR] noScale\n"
                                "align null: 2007 TypeError\n");
        // The movie dies at the end of this pass but the fixture's host lives on, so its root
        // pointer is cleared first.
        timelineHost.root = nullptr;
    }
}

// Scene data: frames count from each scene's start, labels and numbers are
// looked up in the named or the current scene, and the scene steps stop at
// either end.
TEST_F(NavigationTest, ScenesNumberFramesAndScopeLabels) {
    qeltest::SwfMovie m(13);
    // Offsets count from 0 over the whole movie. Scene two starts at 3, so label b at 4 is its
    // frame 4 - 3 + 1 = 2, listed as b@2.
    m.tag(qeltest::movietags::kDefineSceneAndFrameLabelData,
          qeltest::sceneAndLabelBody({{0, "one"}, {3, "two"}}, {{1, "a"}, {4, "b"}, {5, "c"}}));
    for (int i = 0; i < 6; ++i) {
        if (i == 1) m.tag(qeltest::movietags::kFrameLabel, qeltest::frameLabelBody("a"));
        if (i == 4) m.tag(qeltest::movietags::kFrameLabel, qeltest::frameLabelBody("b"));
        if (i == 5) m.tag(qeltest::movietags::kFrameLabel, qeltest::frameLabelBody("c"));
        m.showFrame();
    }
    qeltest::RecordingMovieHost movieHost;
    coreplayer::ScriptPlayer movie(&movieHost);
    playDocument(movie, m.build(), "Scenes");
    core->frame(1);
    // A string of digits is a frame number in the current scene, with a sign allowed; 2x and 2.5
    // are taken as labels and fail. A label is not sought in other scenes, yet the current label
    // carries over: scene two starts with label a while its frame label is null.
    EXPECT_EQ(joined(),
              "scene one 3 [a@2]\n"
              "scene two 3 [b@2,c@3]\n"
              "start: one 1 label null on frame null\n"
              "2 in two: two 2 label b on frame b\n"
              "c: two 3 label c on frame c\n"
              "a in two 2109\n"
              "a in one: one 2 label a on frame a\n"
              "string 3: one 3 label a on frame null\n"
              "string +2: one 2 label a on frame a\n"
              "2x 2109\n"
              "2.5 2109\n"
              "nextScene: two 1 label a on frame null\n"
              "playing true\n"
              "stopped false\n"
              "nextScene in the last: two 1 label a on frame null\n"
              "prevScene: one 1 label null on frame null\n"
              "prevScene in the first: one 1 label null on frame null\n"
              "nowhere 2108\n");
}

} // namespace
} // namespace bridgeTest
