// Frame statistics: the status line, its average rate, the quality switch.
#include "player_fixture.h"

#include "player/FrameStatistics.h"

#include <fstream>
#include <sstream>

using namespace coreplayer;
using namespace qelplayertest;

namespace {

class Statistics : public PlayerFixture {};

TEST_F(Statistics, AverageRateRoundsToTwoDecimals) {
    // The rate is frames x 1000 / time, rounded to two decimals: 10 frames in 7000 ms is 1.4286,
    // so 1.43. A time of 0 answers 0 instead of dividing.
    struct Case {
        int frames, timeMs;
        double fps;
    } cases[] = {
        {24, 1000, 24.0}, {1, 3, 333.33}, {2, 3, 666.67}, {10, 7000, 1.43}, {0, 5000, 0}, {5, 0, 0},
        {1, 300, 3.33}, {1, 600, 1.67},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FrameStatistics::averageFps(c.frames, c.timeMs), c.fps) << c.frames << "/" << c.timeMs;
}

TEST_F(Statistics, StatusLineHasTheFieldsInOrder) {
    PlayerSettings s = settings();
    s.statistics = true;
    CorePlayer player(s);
    std::string path = writeMovie("game.swf", 100, 24 << 8);
    ASSERT_TRUE(player.loadRootMovie(path).ok);
    // Two seconds at 24 frames a second give the 48 frames expected below. The movie has 100
    // frames, so it does not reach its end.
    runUntil(player, 2000, 1000.0 / 60);
    std::string line = player.statistics().statusLine(player, player.tickTime());
    // Stops right after "avgfps=", because the measured rate is not fixed by this test.
    std::string expectedStart = "ver=10,mode=cpu,vm=2,w=550,h=400,expfps=24.000000,avgfps=";
    EXPECT_EQ(line.substr(0, expectedStart.size()), expectedStart) << line;
    EXPECT_NE(line.find(",frames=48,skips=0,heap="), std::string::npos) << line;
    EXPECT_NE(line.find(",url=\"file://" + dir + "/game.swf\"\r\n"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    player.logPlayerStatus(1);
    // Opened as binary so that the line endings are read as written.
    std::ifstream in(dir + "/playerstats.txt", std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_EQ(file.str().substr(0, 6), "ver=10");
}

TEST_F(Statistics, TheLineIsWrittenEveryTenSecondsOnlyWhileTheSwitchIsOn) {
    for (bool on : {false, true}) {
        // Removes what an earlier pass or test left, so the count covers this player alone.
        std::remove((dir + "/playerstats.txt").c_str());
        PlayerSettings s = settings();
        s.statistics = on;
        CorePlayer player(s);
        ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 100, 24 << 8)).ok);
        // The end time is relative because both passes share the fixture's clock. 25 s at 24
        // frames a second are the 600 frames checked below.
        runUntil(player, clock.nowMs() + 25000, 1000.0 / 60);
        std::ifstream in(dir + "/playerstats.txt", std::ios::binary);
        int lines = 0;
        std::string l;
        while (std::getline(in, l))
            lines++;
        EXPECT_EQ(lines, on ? 3 : 0) << "switch " << on; // first update, then after 10 s twice
        EXPECT_EQ(player.framesPlayed(), 600);           // counted either way
    }
}

TEST_F(Statistics, QualitySwitchFollowsSlowAndFastFrames) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 10, 24 << 8)).ok);
    FrameStatistics& st = player.statistics();
    st.qualitySwitching = true;
    st.qualityMode = 2;
    // Five frames, two of them late (two frames due): 3 x 2 > 5 switches to 0.
    for (int i = 0; i < 5; i++)
        st.updateQuality(player, int(player.currentTimeMs()), i < 2 ? 2 : 1);
    EXPECT_EQ(st.qualityMode, 0);
    EXPECT_EQ(st.framesSinceQualitySwitch, 1);
    EXPECT_EQ(st.slowFrames, 2);
    // Fast frames switch back only after 11 frames since the switch.
    for (int i = 0; i < 9; i++)
        st.updateQuality(player, int(player.currentTimeMs()), 1);
    EXPECT_EQ(st.qualityMode, 0);
    st.updateQuality(player, int(player.currentTimeMs()), 1);
    st.updateQuality(player, int(player.currentTimeMs()), 1);
    // The way back from 0 leads to mode 1, not to the 2 the test started with.
    EXPECT_EQ(st.qualityMode, 1);
}

} // namespace
