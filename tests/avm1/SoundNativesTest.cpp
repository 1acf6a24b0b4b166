// Sound: volume and mixing of a clip's sounds and of the global sound, and
// exported sounds attached, started and stopped on a recording mixer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LegacyClipsFixture.h"
#include "NativesFixture.h"
#include "avm1/SoundNatives.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/MovieSoundMixer.h"

using namespace avm1;

namespace {

// Writes each call down as one line of text in the order it arrives, so a test can compare a whole
// sequence at once. Nothing is played.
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
    void stopChannelsOfTimeline(coreplayer::ScriptThread*) override { calls.push_back("stop timeline"); }
    // The host whose calls are expected. It has to be set before the player acts, or its calls are
    // written down as "other".
    const coreplayer::MovieHost* player = nullptr;
    void pausePlayer(const coreplayer::MovieHost* p) override { calls.push_back(p == player ? "pause" : "pause other"); }
    void resumePlayer(const coreplayer::MovieHost* p) override { calls.push_back(p == player ? "resume" : "resume other"); }
    void stopChannelsOfPlayer(const coreplayer::MovieHost* p) override {
        calls.push_back(p == player ? "stop player" : "stop other");
    }
};

class LegacySounds : public avm1test::LegacyClipsFixture {
protected:
    // Goes through the script-visible constructor, as content would. No argument gives the global
    // sound, a clip path that clip's sound, and a name that resolves to nothing a sound without a
    // target.
    ScriptAtom sound(std::vector<ScriptAtom> args) { return rt().construct(rt().getMember(rt().global, "Sound"), args); }
};

} // namespace

TEST_F(LegacySounds, VolumeAndMixing) {
    ScriptAtom global = sound({});
    ScriptAtom clip = sound({path("c")});
    ASSERT_EQ(global.object()->kind(), ObjectKindSound::Sound);
    // The rows run in turn on one clip. Panning right lowers the left share and panning left the
    // right one: 50 gives ll = 100 - 50 = 50, and -30 gives rr = 100 - 30 = 70. Nothing is clamped
    // at 150, so ll = 100 - 150 = -50, and getPan then reads 50, the same as for an ll of 50.
    const struct { const char* method; double value; const char* pan; const char* transform; } pans[] = {
        {"setPan", 50, "50", "50 0 100 0"},   {"setPan", -30, "-30", "100 0 70 0"},
        {"setPan", 0, "0", "100 0 100 0"},   {"setPan", 150, "50", "-50 0 100 0"},
    };
    // The order is ll, lr, rr, rl, so the two straight shares stand first and third and the
    // crossed ones second and fourth.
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
    // The fraction is cut toward zero: -5.9 becomes -5, not -6.
    call(clip, "setVolume", {num(-5.9)});
    EXPECT_EQ(text(call(global, "getVolume")), "250");
    EXPECT_EQ(text(call(clip, "getVolume")), "-5");
    // Two objects for one clip share its state.
    EXPECT_EQ(text(call(sound({path("c")}), "getVolume")), "-5");
    // setTransform keeps what the object does not name.
    ScriptObject* mix = rt().newObject();
    rt().setMember(mix, "lr", num(30));
    rt().setMember(mix, "rl", num(40));
    // Only lr and rl are named. The -50 and 100 in the result are still the ll and rr that the
    // last pan row left behind.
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
    // A name that is not exported attaches nothing, so the duration stays undefined as before the
    // call.
    call(s, "attachSound", {str("nosuch")});
    EXPECT_TRUE(call(s, "getDuration").isUndefined());
    // The sound is attached as "BEEP" and stopped below as "beep", and both reach sound 5, so the
    // case of the name does not count.
    call(s, "attachSound", {str("BEEP")});
    EXPECT_EQ(text(call(s, "getDuration")), "1000");
    EXPECT_EQ(text(get(s, "id3")), "undefined"); // no MP3, no tags
    EXPECT_EQ(text(get(s, "duration")), "1000");
    // The write is ignored without an error; duration keeps coming from the attached sound.
    rt().setMember(s.object(), "duration", num(5));
    EXPECT_EQ(text(get(s, "duration")), "1000");
    // Without a mixer starting does nothing; with one it is asked.
    call(s, "start");
    side->setSoundMixer(&mixer);
    // The offset is in seconds and the in point in samples at 44100 a second: 0.5 * 44100 = 22050.
    // The second argument is passed on as the loop count. The next call's offset of -1 becomes 0,
    // and its missing count becomes 0 too.
    call(s, "start", {num(0.5), num(3)});
    call(s, "start", {num(-1)});
    // With a name only that sound's channels stop. Without one the call makes two requests, first
    // for the stream and then for the timeline.
    call(s, "stop", {str("beep")});
    call(s, "stop");
    // Two starts are listed although script called start four times: the first had no sound
    // attached and the second had no mixer.
    const std::vector<std::string> expected = {"start 5 in 22050 loops 3 v6", "start 5 in 0 loops 0 v6", "stop sound 5",
                                               "stop stream", "stop timeline"};
    EXPECT_EQ(mixer.calls, expected);
    EXPECT_EQ(text(get(s, "position")), "0");
    // The mixer is a local of this test and the fixture outlives it, so the pointer has to be
    // taken back before the body ends.
    side->setSoundMixer(nullptr);
    // The objects of other classes are refused.
    EXPECT_TRUE(rt().call(rt().getMember(s.object(), "getVolume"), rt().objectValue(rt().newObject()), {}).isUndefined());
}

TEST_F(LegacySounds, ThePlayersPauseResumeAndUnloadReachItsSounds) {
    RecordingMixer mixer;
    mixer.player = player.get();
    player->setSoundMixer(&mixer);
    player->pause();
    player->resume();
    player->resume(); // not paused: nothing
    player->unloadRootContent();
    player->setSoundMixer(nullptr);
    // (The unload's timelines then stop their own sounds.)
    const std::vector<std::string> expected = {"pause", "resume", "stop player"};
    // An assertion that ends the test, because the range below reaches three entries in and must
    // not run past a shorter list.
    ASSERT_GE(mixer.calls.size(), expected.size());
    // Only the first three entries are compared, as the unload may add stops of its own after
    // them.
    EXPECT_EQ(std::vector<std::string>(mixer.calls.begin(), mixer.calls.begin() + 3), expected);
}

namespace {

// Builds tag data piece by piece. Every appending method returns the object itself, so a tag can
// be written as one chain in the order of its bytes.
struct Id3Bytes {
    std::vector<uint8_t> b;
    Id3Bytes& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Id3Bytes& bytes(std::vector<uint8_t> v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    // Version 1 fields have fixed widths. A shorter text is filled up with zeros and a longer one
    // is cut, so the fields that follow always start at their proper place.
    Id3Bytes& field(const std::string& s, size_t n) {
        std::string f = s;
        f.resize(n, '\0');
        return text(f);
    }
    // Both forms put the high byte first. The syncsafe one keeps only seven bits in each byte, so
    // the top bit is never set: 200 becomes 0, 0, 1, 72 (128 + 72), while the plain form is 0, 0,
    // 0, 200.
    static std::vector<uint8_t> size4(uint32_t n, bool syncsafe) {
        if (syncsafe) return {uint8_t((n >> 21) & 0x7F), uint8_t((n >> 14) & 0x7F), uint8_t((n >> 7) & 0x7F), uint8_t(n & 0x7F)};
        return {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    }
    // A frame of a version 2 tag.
    Id3Bytes& frame(const char* id, std::vector<uint8_t> body, bool syncsafe) {
        // The header is the id, four size bytes and two flag bytes left at zero. The size counts
        // the body alone, not these ten bytes.
        text(id).bytes(size4(uint32_t(body.size()), syncsafe)).bytes({0, 0});
        return bytes(body);
    }
};

// The leading 0 is the encoding byte of a text frame and marks the rest as Latin-1.
std::vector<uint8_t> latin1Body(const std::string& s) {
    std::vector<uint8_t> v{0};
    v.insert(v.end(), s.begin(), s.end());
    return v;
}

// Either form comes to the 128 bytes a version 1 block must have: 3 + 3 * 30 + 4 = 97, then 28 + 3
// with a track or 30 + 1 without. A change to one field has to keep that sum.
std::vector<uint8_t> version1(bool track) {
    Id3Bytes t;
    // The spaces after "Band" are part of the data; the artist is expected without them.
    t.text("TAG").field("Old Song", 30).field("Band   ", 30).field("Album", 30).field("1999", 4);
    // The zero before the 7 is what marks the 7 as a track number. The long comment has a full
    // stop in that place, so there no track is read.
    if (track) t.field("short comment", 28).bytes({0, 7, 17});
    else t.field("a comment of thirty bytes....", 30).bytes({17});
    return t.b;
}

// A version 2 tag of the frames, then MP3-ish bytes, then a version 1 block.
std::vector<uint8_t> version2(int major, const std::vector<uint8_t>& frames, bool withV1) {
    Id3Bytes t;
    // The size in the tag header is syncsafe for every major version. Only the frame sizes inside
    // change form between 2.3 and 2.4.
    t.text("ID3").bytes({uint8_t(major), 0, 0}).bytes(Id3Bytes::size4(uint32_t(frames.size()), true)).bytes(frames);
    t.bytes({0xFF, 0xFB, 0x90, 0x00});
    // A version 1 block is looked for in the last 128 bytes, so nothing may be appended after it.
    if (withV1) t.bytes(version1(true));
    return t.b;
}

} // namespace

TEST(SoundId3, TagsOfBothVersions) {
    avm1test::Natives n;
    const bool syncsafe = true;
    Id3Bytes v23, v24;
    // The first body byte picks the encoding: 0 Latin-1, 1 UTF-16 with a byte order mark, 3 UTF-8.
    // FF FE marks little-endian, so C4 00 is U+00C4. A COMM body goes on with a three-letter
    // language and a description closed by a zero; the first has the description "d", the second
    // an empty one.
    v23.frame("TIT2", latin1Body("New Song"), !syncsafe)
        .frame("TPE1", {1, 0xFF, 0xFE, 0xC4, 0x00, 'r', 0x00, 0, 0}, !syncsafe) // UTF-16: "Är"
        .frame("COMM", {3, 'e', 'n', 'g', 'd', 0, 'f', 'i', 'r', 's', 't'}, !syncsafe)
        .frame("APIC", {0, 1, 2, 3}, !syncsafe)
        .frame("COMM", {0, 'e', 'n', 'g', 0, 's', 'e', 'c', 'o', 'n', 'd'}, !syncsafe)
        .frame("TRCK", latin1Body("3/9"), !syncsafe)
        .bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); // padding
    // The TXXX body holds the description "d", a zero and the value "x". Only the value is
    // expected in the member.
    v24.frame("TALB", {3, 0xC3, 0xA9, 't', 0xC3, 0xA9}, syncsafe).frame("TXXX", {0, 'd', 0, 'x'}, syncsafe);
    // In the "v2.3 over v1" row the newer tag wins where both have a value, so the track is "3/9"
    // and not 7, while the album, absent from the frames, comes from the old block. Of two COMM
    // frames the last gives "comment", and the COMM member lists both.
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        std::vector<std::pair<const char*, const char*>> members;
    } cases[] = {
        {"v1.1", version1(true),
         {{"songname", "Old Song"}, {"artist", "Band"}, {"album", "Album"}, {"year", "1999"},
          {"comment", "short comment"}, {"track", "7"}, {"genre", "17"}}},
        {"v1", version1(false), {{"comment", "a comment of thirty bytes...."}, {"track", "undefined"}}},
        {"v2.3 over v1", version2(3, v23.b, true),
         {{"songname", "New Song"}, {"TIT2", "New Song"}, {"artist", "\xC3\x84r"}, {"album", "Album"},
          {"comment", "second"}, {"COMM", "[first|second]"}, {"track", "3/9"}, {"APIC", "undefined"}}},
        {"v2.4", version2(4, v24.b, false), {{"album", "\xC3\xA9t\xC3\xA9"}, {"TXXX", "x"}, {"songname", "undefined"}}},
        {"v2.2 is not read", version2(2, v23.b, false), {{"songname", "undefined"}}},
        {"too short", {'I', 'D', '3', 3}, {{"songname", "undefined"}}},
    };
    for (const auto& k : cases) {
        ScriptObject* out = n.rt.newObject();
        // Nothing in the script world refers to the new object yet, so it is rooted while the
        // calls below allocate.
        ScriptRoot keep(n.rt, n.rt.objectValue(out));
        // An object passed in always comes back, even from data that yields no tag.
        EXPECT_EQ(fillId3Object(n.rt, out, k.data.data(), k.data.size()), out);
        for (const auto& [member, value] : k.members) EXPECT_EQ(n.show(n.rt.getMember(out, member)), value) << k.name << " " << member;
        // Without an object, one is made only for a tag that is read.
        const bool read = std::string(k.name) != "too short" && std::string(k.name) != "v2.2 is not read";
        EXPECT_EQ(fillId3Object(n.rt, nullptr, k.data.data(), k.data.size()) != nullptr, read) << k.name;
    }
}

TEST(SoundId3, DamagedTagsStopWhereTheyFail) {
    avm1test::Natives n;
    // A frame claiming more bytes than the tag holds ends the reading; the
    // frames before it stay.
    Id3Bytes frames;
    // The TPE1 header promises 0x7FFFFFFF bytes, but only two follow its flags. That is the
    // largest signed 32-bit value, so adding a header length to it in such a type would overflow.
    frames.frame("TIT2", latin1Body("kept"), false).text("TPE1").bytes(Id3Bytes::size4(0x7FFFFFFF, false)).bytes({0, 0, 0, 'x'});
    std::vector<uint8_t> data = version2(3, frames.b, false);
    ScriptObject* out = n.rt.newObject();
    ScriptRoot keep(n.rt, n.rt.objectValue(out));
    fillId3Object(n.rt, out, data.data(), data.size());
    EXPECT_EQ(n.show(n.rt.getMember(out, "songname")), "kept");
    EXPECT_EQ(n.show(n.rt.getMember(out, "artist")), "undefined");
    // A tag size past the data is cut to the data; random bytes never read
    // outside it (the sanitizers check the reads).
    uint32_t seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        // The length is taken from the seed before the bytes advance it and lies between 0 and
        // 299. The first round has 12345 % 300 = 45 bytes.
        std::vector<uint8_t> junk(size_t(seed % 300));
        for (uint8_t& b : junk) {
            // The product wraps at 32 bits, which is defined for an unsigned type. The byte is
            // then taken from bits 16 to 23, since the low bits of such a generator repeat after
            // short cycles.
            seed = seed * 1103515245u + 12345u;
            b = uint8_t(seed >> 16);
        }
        // Every second round gets the letters of a tag header, as random bytes would hardly ever
        // start with them and the frame reading would stay untested. The length check also keeps
        // the four writes inside the buffer.
        if (junk.size() >= 10 && round % 2) {
            junk[0] = 'I', junk[1] = 'D', junk[2] = '3', junk[3] = uint8_t(3 + round % 2);
        }
        ScriptObject* o = n.rt.newObject();
        fillId3Object(n.rt, o, junk.data(), junk.size());
        // None of the objects of these rounds is rooted or used again, so a collection now and
        // then keeps them from piling up.
        if (round % 500 == 0) n.rt.collect();
    }
}
