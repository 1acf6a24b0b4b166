// Sound: volume and mixing of a clip's sounds and of the global sound, and
// exported sounds attached, started and stopped on a recording mixer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LegacyClipsFixture.h"
#include "avm1/SoundNatives.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/MovieSoundMixer.h"

using namespace avm1;

namespace {

struct RecordingMixer final : coreplayer::MovieSoundMixer {
    std::vector<std::string> calls;
    bool startEventSound(coreplayer::ScriptThread* t, coreplayer::CharacterDef* sound, const coreplayer::SoundInfo& info,
                         int swfVersion) override {
        calls.push_back("start " + std::to_string(sound->id) + " in " + std::to_string(info.inPoint) + " loops " +
                        std::to_string(info.loopCount) + " v" + std::to_string(swfVersion) + (t ? "" : " no timeline"));
        return true;
    }
    void stopStreamSound(coreplayer::ScriptThread*) override { calls.push_back("stop stream"); }
    void stopChannelsOfSound(coreplayer::CharacterDef* sound) override {
        calls.push_back("stop sound " + std::to_string(sound->id));
    }
    void removeTimeline(coreplayer::ScriptThread*) override { calls.push_back("stop timeline"); }
};

class LegacySounds : public avm1test::LegacyClipsFixture {
protected:
    ScriptAtom sound(std::vector<ScriptAtom> args) { return rt().construct(rt().getMember(rt().global, "Sound"), args); }
};

} // namespace

TEST_F(LegacySounds, VolumeAndMixing) {
    ScriptAtom global = sound({});
    ScriptAtom clip = sound({path("c")});
    ASSERT_EQ(global.object()->kind(), ObjectKindSound::Sound);
    const struct { const char* method; double value; const char* pan; const char* transform; } pans[] = {
        {"setPan", 50, "50", "50 0 100 0"},   {"setPan", -30, "-30", "100 0 70 0"},
        {"setPan", 0, "0", "100 0 100 0"},   {"setPan", 150, "50", "-50 0 100 0"},
    };
    auto transformText = [&](ScriptAtom s) {
        ScriptAtom t = call(s, "getTransform");
        return text(get(t, "ll")) + " " + text(get(t, "lr")) + " " + text(get(t, "rr")) + " " + text(get(t, "rl"));
    };
    for (const auto& p : pans) {
        call(clip, p.method, {num(p.value)});
        EXPECT_EQ(text(call(clip, "getPan")), p.pan) << p.value;
        EXPECT_EQ(transformText(clip), p.transform) << p.value;
    }
    // The global sound keeps its own state; volumes are not clamped.
    EXPECT_EQ(text(call(global, "getPan")), "0");
    call(global, "setVolume", {num(250)});
    call(clip, "setVolume", {num(-5.9)});
    EXPECT_EQ(text(call(global, "getVolume")), "250");
    EXPECT_EQ(text(call(clip, "getVolume")), "-5");
    // Two objects for one clip share its state.
    EXPECT_EQ(text(call(sound({path("c")}), "getVolume")), "-5");
    // setTransform keeps what the object does not name.
    ScriptObject* mix = rt().newObject();
    rt().setMember(mix, "lr", num(30));
    rt().setMember(mix, "rl", num(40));
    call(clip, "setTransform", {rt().objectValue(mix)});
    EXPECT_EQ(transformText(clip), "-50 30 100 40");
    // A target that names no clip makes every method do nothing.
    ScriptAtom lost = sound({str("nosuchclip")});
    call(lost, "setVolume", {num(10)});
    EXPECT_TRUE(call(lost, "getVolume").isUndefined());
}

TEST_F(LegacySounds, AttachedSoundsPlayOnTheMixer) {
    RecordingMixer mixer;
    ScriptAtom s = sound({path("a")});
    // Nothing attached: no duration, no start.
    call(s, "start");
    EXPECT_TRUE(call(s, "getDuration").isUndefined());
    call(s, "attachSound", {str("nosuch")});
    EXPECT_TRUE(call(s, "getDuration").isUndefined());
    call(s, "attachSound", {str("BEEP")});
    EXPECT_EQ(text(call(s, "getDuration")), "1000");
    EXPECT_EQ(text(get(s, "duration")), "1000");
    rt().setMember(s.object(), "duration", num(5));
    EXPECT_EQ(text(get(s, "duration")), "1000");
    // Without a mixer starting does nothing; with one it is asked.
    call(s, "start");
    side->setSoundMixer(&mixer);
    call(s, "start", {num(0.5), num(3)});
    call(s, "start", {num(-1)});
    call(s, "stop", {str("beep")});
    call(s, "stop");
    const std::vector<std::string> expected = {"start 5 in 22050 loops 3 v6", "start 5 in 0 loops 0 v6", "stop sound 5",
                                               "stop stream", "stop timeline"};
    EXPECT_EQ(mixer.calls, expected);
    EXPECT_EQ(text(get(s, "position")), "0");
    side->setSoundMixer(nullptr);
    // The objects of other classes are refused.
    EXPECT_TRUE(rt().call(rt().getMember(s.object(), "getVolume"), rt().objectValue(rt().newObject()), {}).isUndefined());
}
