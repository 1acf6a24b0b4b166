// The audio session shared by the sound output and the microphone: its
// category by the playback mode and while inputs record, the route override
// as headphones come and go, and the interruption listeners.
#include "media/codecs/AudioSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qelmedia::AudioSession;

TEST(AudioSession, HeadsetRoutesAreExactlyTheNamedOnes) {
    const struct {
        const char* route;
        bool headset;
    } cases[] = {
        {"Headset", true},       {"HeadsetBT", true},  {"Headphone", true},
        {"HeadphonesBT", true},  {"HeadphonesAndMicrophone", true}, {"HeadsetInOut", true},
        {"", false},             {"Speaker", false},   {"headset", false},
        {"Headphones", false},   {"ReceiverAndMicrophone", false}, {"Headset ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AudioSession::isHeadsetRoute(c.route), c.headset) << '"' << c.route << '"';
}

// Starting sets play-and-record then media; an input needs an initialised
// session; while one records the category holds whatever the playback mode
// asks, and the last to stop gives it back by the mode.
TEST(AudioSession, InputsHoldPlayAndRecordAndTheLastGivesTheModesCategoryBack) {
    {
        AudioSession s;
        EXPECT_EQ(s.inputStarted(), AudioSession::kNotInitialised);
        EXPECT_EQ(s.runningInputs(), 0);
        s.init();
        EXPECT_EQ(s.category(), AudioSession::kMedia);
        EXPECT_EQ(s.categoryWrites(), 2); // play-and-record, then media
        EXPECT_TRUE(s.mixWithOthers());
        EXPECT_TRUE(s.bluetoothInput());
        s.init();
        EXPECT_EQ(s.categoryWrites(), 2); // once a process
    }
    const struct {
        int32_t mode;
        uint32_t whileRecording, after;
    } cases[] = {
        {0, AudioSession::kPlayRecord, AudioSession::kMedia},
        {2, AudioSession::kPlayRecord, AudioSession::kAmbient},
        {1, AudioSession::kPlayRecord, AudioSession::kPlayRecord},
    };
    for (const auto& c : cases) {
        AudioSession s;
        s.init();
        ASSERT_EQ(s.inputStarted(), 0);
        ASSERT_EQ(s.inputStarted(), 0);
        EXPECT_TRUE(s.active());
        EXPECT_EQ(s.category(), AudioSession::kPlayRecord);
        // A new playback mode while recording leaves the category.
        s.applyPlaybackMode(c.mode, false);
        EXPECT_EQ(s.category(), c.whileRecording) << c.mode;
        s.inputStopped();
        EXPECT_EQ(s.category(), AudioSession::kPlayRecord) << "one input still records";
        s.inputStopped();
        EXPECT_EQ(s.runningInputs(), 0);
        EXPECT_FALSE(s.active());
        EXPECT_EQ(s.category(), c.after) << c.mode;
        s.inputStopped(); // no input: nothing
        EXPECT_EQ(s.runningInputs(), 0);
    }
    // An unknown mode changes nothing.
    AudioSession s;
    s.init();
    s.applyPlaybackMode(2, false);
    const int32_t writes = s.categoryWrites();
    s.applyPlaybackMode(9, false);
    EXPECT_EQ(s.category(), AudioSession::kAmbient);
    EXPECT_EQ(s.categoryWrites(), writes);
}

// The override: voice mode follows the speakerphone choice; media and
// ambient leave it alone until an input records, then the speaker unless
// headphones are in, following them as they come and go.
TEST(AudioSession, RouteOverrideFollowsModeInputsAndHeadphones) {
    AudioSession s;
    s.init();
    EXPECT_EQ(s.routeOverride(), 0u);
    EXPECT_FALSE(s.headset());
    s.applyPlaybackMode(0, false);
    s.setRoute("Headphone", 1);
    EXPECT_TRUE(s.headset());
    EXPECT_EQ(s.routeOverride(), 0u) << "no input: left alone";
    ASSERT_EQ(s.inputStarted(), 0);
    EXPECT_EQ(s.routeOverride(), 0u) << "recording with headphones: none";
    // Headphones unplugged while voice mode is off and a microphone runs.
    s.setRoute("Speaker", 2);
    EXPECT_FALSE(s.headset());
    EXPECT_EQ(s.routeOverride(), AudioSession::kSpeaker);
    s.setRoute("HeadsetBT", 1);
    EXPECT_EQ(s.routeOverride(), 0u);
    const int32_t writes = s.overrideWrites();
    s.setRoute("Headset", 3); // another reason: ignored
    EXPECT_TRUE(s.headset());
    EXPECT_EQ(s.overrideWrites(), writes);
    s.inputStopped();
    // Voice: the speakerphone choice alone decides.
    s.applyPlaybackMode(1, true);
    EXPECT_EQ(s.routeOverride(), AudioSession::kSpeaker);
    s.setUseSpeakerphone(false);
    EXPECT_EQ(s.routeOverride(), 0u);
    const int32_t before = s.overrideWrites();
    s.setUseSpeakerphone(false); // the same value: not written again
    EXPECT_EQ(s.overrideWrites(), before);
}

namespace {
struct Heard {
    std::vector<std::pair<int, int32_t>> calls;
};
void listenA(void* client, int32_t state) { static_cast<Heard*>(client)->calls.emplace_back(1, state); }
void listenB(void* client, int32_t state) { static_cast<Heard*>(client)->calls.emplace_back(2, state); }
} // namespace

TEST(AudioSession, InterruptionsReachEveryListenerUntilRemoved) {
    AudioSession s;
    Heard heard, other;
    s.addInterruptionListener(listenA, &heard);
    s.addInterruptionListener(listenB, &heard);
    s.addInterruptionListener(listenA, &other);
    s.interrupt(1);
    s.removeInterruptionListener(listenA, &heard);
    s.removeInterruptionListener(listenB, &other); // not registered: nothing
    s.interrupt(0);
    EXPECT_EQ(heard.calls, (std::vector<std::pair<int, int32_t>>{{1, 1}, {2, 1}, {2, 0}}));
    EXPECT_EQ(other.calls, (std::vector<std::pair<int, int32_t>>{{1, 1}, {1, 0}}));
}
