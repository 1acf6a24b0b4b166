// Loads of old content into levels and clips over the player's URL streams
// (real files and a real HTTP peer on loopback), the events their
// MovieClipLoader hears, and Stage's "onResize".

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LegacyClipsFixture.h"
#include "net/PlayerURLStream.h"
#include "player/StageLayout.h"
#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"
#include "tests/net/net_peers.h"

using namespace avm1;

namespace {

// What the recording listener methods heard, one line per call: the event,
// then its arguments (a clip as its target path).
std::vector<std::string>* gHeard = nullptr;
constexpr int kRecorderNatives = 9931;
const char* const kEvents[] = {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit",
                               "onLoadError", "onResize", "onLoad", "onID3"};

void record(NativeCall& c) {
    if (!gHeard) return;
    std::string line = kEvents[c.selector];
    for (size_t i = 0; i < c.argc(); ++i) {
        const ScriptAtom a = c.arg(i);
        line += ' ';
        if (displayObjectNode(a))
            line += c.rt.toUtf8(c.rt.getMember(a.object(), "_target"));
        else
            line += a.isUndefined() ? "undefined" : c.rt.toUtf8(a);
    }
    gHeard->push_back(line);
}

// A movie of one named clip "inside" that shows a green 40-pixel square.
std::vector<uint8_t> childMovie(int fps = 10) {
    namespace tags = qeltest::tags;
    qeltest::SwfMovie m(6, 200 * 20, 100 * 20, uint16_t(fps << 8));
    qeltest::ShapeWriter shape(3);
    const int fill = shape.addFill(qeltest::FillStyle::solid(0xFF00FF00u));
    shape.startRecords();
    shape.styleChange().moveTo(0, 0).fill1(fill).end();
    shape.lineTo(800, 0).lineTo(0, 800).lineTo(-800, 0).lineTo(0, -800).endShape();
    m.tag(tags::kDefineShape3, qeltest::defineShapeBody(1, {0, 800, 0, 800}, shape));
    qeltest::PlaceObject2 square;
    square.depth = 1;
    square.characterId = 1;
    std::vector<uint8_t> inner = qeltest::tag(tags::kPlaceObject2, qeltest::placeObject2Body(square));
    const std::vector<uint8_t> show = qeltest::tag(tags::kShowFrame, {});
    inner.insert(inner.end(), show.begin(), show.end());
    m.tag(qeltest::movietags::kDefineSprite, qeltest::defineSpriteBody(2, 1, inner));
    qeltest::PlaceObject2 clip;
    clip.depth = 1;
    clip.characterId = 2;
    clip.name = "inside";
    m.tag(tags::kPlaceObject2, qeltest::placeObject2Body(clip));
    m.showFrame();
    return m.build();
}

// An MP3 file of `frames` silent MPEG-1 layer III frames (128 kbit/s,
// 44.1 kHz: 417 bytes and 1152 samples each), after an ID3 version 2.3 tag
// (title "Song", artist "Band") and before a version 1 block (album "Old").
std::vector<uint8_t> mp3File(int frames) {
    std::vector<uint8_t> body;
    auto frame = [&](const char* id, const std::string& text) {
        const uint32_t n = uint32_t(text.size() + 1);
        body.insert(body.end(), id, id + 4);
        for (int shift = 24; shift >= 0; shift -= 8) body.push_back(uint8_t(n >> shift));
        body.insert(body.end(), {0, 0, 0});
        body.insert(body.end(), text.begin(), text.end());
    };
    frame("TIT2", "Song");
    frame("TPE1", "Band");
    std::vector<uint8_t> b = {'I', 'D', '3', 3, 0, 0};
    const uint32_t n = uint32_t(body.size());
    for (int shift = 21; shift >= 0; shift -= 7) b.push_back(uint8_t((n >> shift) & 0x7F));
    b.insert(b.end(), body.begin(), body.end());
    for (int i = 0; i < frames; ++i) {
        const uint8_t header[] = {0xFF, 0xFB, 0x90, 0x00};
        b.insert(b.end(), header, header + 4);
        b.resize(b.size() + 413, 0);
    }
    std::vector<uint8_t> v1(128, 0);
    std::copy_n("TAG", 3, v1.begin());
    std::copy_n("Old", 3, v1.begin() + 63);
    b.insert(b.end(), v1.begin(), v1.end());
    return b;
}

class LegacyLoads : public avm1test::LegacyClipsFixture {
protected:
    void SetUp() override {
        LegacyClipsFixture::SetUp();
        if (HasFatalFailure()) return;
        player->setStreamService(&service);
        rt().registerNativeClass(kRecorderNatives, record);
        gHeard = &heard;
        loader = std::make_unique<ScriptRoot>(rt(), rt().construct(rt().getMember(rt().global, "MovieClipLoader"), {}));
        // The loader is its own listener: its methods record.
        for (int i = 0; i < 5; ++i)
            rt().setMember(loader->get().object(), kEvents[i], rt().objectValue(rt().newNativeFunction(kRecorderNatives, i)));
        movie = childMovie();
    }
    void TearDown() override {
        gHeard = nullptr;
        loader.reset();
        LegacyClipsFixture::TearDown();
    }
    // Frames until the loads are done, then a few more (arrival, init).
    void pumpLoads() {
        // The request starts at the end of the next frame.
        runUntil(*player, clock.nowMs() + 110, 10);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (player->activeStreams() > 0 && std::chrono::steady_clock::now() < until) {
            runUntil(*player, clock.nowMs() + 10, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(player->activeStreams(), 0u) << "a load did not end";
        runUntil(*player, clock.nowMs() + 300, 10);
    }
    ScriptAtom loaderValue() { return loader->get(); }
    std::string loadClip(const std::string& url, ScriptAtom target) {
        return text(call(loaderValue(), "loadClip", {str(url.c_str()), target}));
    }
    bool hits(ScriptAtom clip, double x, double y) {
        return text(call(clip, "hitTest", {num(x), num(y), ScriptAtom::boolean(true)})) == "true";
    }
    // The events without the progress reports between the first and the last.
    std::vector<std::string> outline() const {
        std::vector<std::string> out;
        for (const std::string& h : heard)
            if (h.rfind("onLoadProgress", 0) != 0) out.push_back(h);
        return out;
    }

    // Loads the movie into clip "c" and checks what the loader heard and
    // what the stage shows.
    void loadsIntoClipC(const std::string& url, const std::string& status) {
        SCOPED_TRACE(url);
        heard.clear();
        const std::string size = std::to_string(movie.size());
        // The timeline's clip "c" at (120, 40) shows a 25-pixel square.
        ASSERT_NE(node("c"), nullptr);
        EXPECT_FALSE(hits(path("c"), 150, 70));
        EXPECT_EQ(loadClip(url, path("c")), "true");
        pumpLoads();
        ASSERT_GE(heard.size(), 4u) << ::testing::PrintToString(heard);
        EXPECT_EQ(heard.front(), "onLoadStart /c");
        EXPECT_EQ(heard[heard.size() - 3], "onLoadProgress /c " + size + " " + size);
        EXPECT_EQ(heard[heard.size() - 2], "onLoadComplete /c " + status);
        EXPECT_EQ(heard.back(), "onLoadInit /c");
        // The loaded movie took the clip's place, name and position, and
        // keeps it while the parent's timeline loops.
        ASSERT_NE(node("c.inside"), nullptr);
        EXPECT_EQ(text(get(path("c"), "_x")), "120");
        EXPECT_TRUE(hits(path("c"), 158, 78));  // inside the green square
        EXPECT_FALSE(hits(path("c"), 162, 50)); // beside it
        EXPECT_EQ(text(get(path("c"), "_url")), url);
        ScriptAtom progress = call(loaderValue(), "getProgress", {path("c")});
        EXPECT_EQ(text(get(progress, "bytesLoaded")), size);
        EXPECT_EQ(text(get(progress, "bytesTotal")), size);
        // The rest of the stage is as it was.
        EXPECT_TRUE(hits(path("a"), 40, 40));
    }
    // A Sound whose onLoad and onID3 record.
    ScriptAtom newSound() {
        ScriptAtom sound = rt().construct(rt().getMember(rt().global, "Sound"), {});
        for (int i = 6; i < 8; ++i)
            rt().setMember(sound.object(), kEvents[i], rt().objectValue(rt().newNativeFunction(kRecorderNatives, i)));
        return sound;
    }
    // Loads into "c" and compares the events without the progress reports.
    void failsIntoClipC(const std::string& url, const std::vector<std::string>& expected) {
        SCOPED_TRACE(url);
        heard.clear();
        EXPECT_EQ(loadClip(url, path("c")), "true");
        pumpLoads();
        EXPECT_EQ(outline(), expected);
        // The clip still shows its own square.
        ASSERT_NE(node("c"), nullptr);
        EXPECT_TRUE(hits(path("c"), 130, 50));
        EXPECT_FALSE(hits(path("c"), 150, 70));
    }

    coreplayer::PlayerURLStreamService service;
    std::vector<std::string> heard;
    std::unique_ptr<ScriptRoot> loader;
    std::vector<uint8_t> movie;
};

// The same root movie known by a URL of the HTTP peer: a remote movie that
// loads from its own host.
class LegacyHttpLoads : public LegacyLoads {
protected:
    std::string rootContentUrl() const override { return qelnettest::peerUrl("/clips.swf"); }
};

} // namespace

TEST_F(LegacyLoads, AMovieFromAFileReplacesAClip) {
    loadsIntoClipC("file://" + writeFile("child.swf", movie), "0");
    runUntil(*player, clock.nowMs() + 1000, 10);
    EXPECT_TRUE(hits(path("c"), 158, 78)); // after the root timeline looped

    // Unloading leaves the clip, empty.
    EXPECT_EQ(text(call(loaderValue(), "unloadClip", {path("c")})), "true");
    runUntil(*player, clock.nowMs() + 100, 10);
    ASSERT_NE(node("c"), nullptr);
    EXPECT_EQ(node("c")->firstChild, nullptr);
    EXPECT_FALSE(hits(path("c"), 150, 70));
}

TEST_F(LegacyLoads, AMovieLoadsIntoALevelAndUnloads) {
    const std::string file = "file://" + writeFile("child.swf", movie);
    EXPECT_EQ(loadClip(file, num(2)), "true");
    pumpLoads();
    // Before it arrives the level has no clip.
    ASSERT_EQ(outline(), (std::vector<std::string>{"onLoadStart undefined", "onLoadComplete _level2 0",
                                                   "onLoadInit _level2"}));
    coreplayer::ScriptPlayer* level = player->findLevel(2);
    ASSERT_NE(level, nullptr);
    ScriptObject* object = side->objectFor(level->rootObject());
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(hits(rt().objectValue(object), 30, 30));
    EXPECT_NE(side->resolveTarget(nullptr, u"_level2/inside"), nullptr);
    // A second load into the level replaces its movie.
    heard.clear();
    EXPECT_EQ(loadClip(file, str("_level2")), "true");
    pumpLoads();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "onLoadInit _level2");
    EXPECT_NE(player->findLevel(2), nullptr);
    EXPECT_EQ(text(call(loaderValue(), "unloadClip", {num(2)})), "true");
    runUntil(*player, clock.nowMs() + 100, 10);
    EXPECT_EQ(player->findLevel(2), nullptr);
    EXPECT_EQ(side->resolveTarget(nullptr, u"_level2/inside"), nullptr);
    EXPECT_TRUE(hits(path("a"), 40, 40)); // level 0 stays
}

TEST_F(LegacyLoads, FailedLoadsFromAFileMovie) {
    std::vector<uint8_t> cut(movie.begin(), movie.begin() + long(movie.size() / 2));
    const std::vector<uint8_t> garbage(300, 0x5A);
    failsIntoClipC("file://" + dir + "/missing.swf", {"onLoadError /c URLNotFound 0"});
    // A cut or damaged movie arrived, but never loads.
    failsIntoClipC("file://" + writeFile("cut.swf", cut), {"onLoadStart /c", "onLoadError /c LoadNeverCompleted 0"});
    failsIntoClipC("file://" + writeFile("garbage.swf", garbage),
                   {"onLoadStart /c", "onLoadError /c LoadNeverCompleted 0"});
    // Local content reaches no network: the request is refused at its start.
    failsIntoClipC(qelnettest::peerUrl("/child.swf"), {"onLoadError undefined IllegalRequest 0"});
}

TEST_F(LegacyHttpLoads, AMovieOverHttpReplacesAClip) {
    ASSERT_TRUE(qelnettest::configurePeer("/child.swf", movie));
    loadsIntoClipC(qelnettest::peerUrl("/child.swf"), "200");
}

TEST_F(LegacyHttpLoads, FailedLoadsOverHttp) {
    std::vector<uint8_t> cut(movie.begin(), movie.begin() + long(movie.size() / 2));
    ASSERT_TRUE(qelnettest::configurePeer("/cut.swf", cut));
    failsIntoClipC(qelnettest::peerUrl("/status/404"), {"onLoadError /c URLNotFound 404"});
    failsIntoClipC(qelnettest::peerUrl("/close-early"), {"onLoadStart /c", "onLoadError /c LoadNeverCompleted 200"});
    // Remote content reaches no other host: the request is refused at its start.
    failsIntoClipC("http://127.0.0.1:1/closed.swf", {"onLoadError undefined IllegalRequest 0"});
    failsIntoClipC(qelnettest::peerUrl("/cut.swf"), {"onLoadStart /c", "onLoadError /c LoadNeverCompleted 200"});
    failsIntoClipC("http://[bad/x.swf", {"onLoadError /c URLNotFound 0"});
}

TEST_F(LegacyHttpLoads, ProgressCountsALoadUnderWay) {
    // A body sent a byte at a time: the load is under way for a while, and
    // getProgress answers its counts meanwhile.
    EXPECT_EQ(loadClip(qelnettest::peerUrl("/slow?gap=0.1"), path("c")), "true");
    bool seen = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (player->activeStreams() == 0 && std::chrono::steady_clock::now() < until) runUntil(*player, clock.nowMs() + 10, 10);
    while (player->activeStreams() > 0 && std::chrono::steady_clock::now() < until) {
        runUntil(*player, clock.nowMs() + 10, 10);
        ScriptAtom p = call(loaderValue(), "getProgress", {path("c")});
        if (!get(p, "bytesLoaded").isUndefined() && rt().toNumber(get(p, "bytesLoaded")) > 0) seen = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(seen);
}

TEST_F(LegacyLoads, StageListenersHearResizesOfTheView) {
    ScriptObject* listener = rt().newObject();
    rt().setMember(listener, "onResize", rt().objectValue(rt().newNativeFunction(kRecorderNatives, 5)));
    rt().getMember(rt().getMember(rt().global, "Stage").object(), "_listeners").object()->pushElement(rt().objectValue(listener));
    player->setStageLayoutFlags(coreplayer::StageLayoutFlags::kNoScale);
    heard.clear();
    player->layoutStageView(300, 200);
    player->layoutStageView(300, 200); // the same size: no event
    player->layoutStageView(320, 240);
    EXPECT_EQ(heard, (std::vector<std::string>{"onResize", "onResize"}));
}

TEST_F(LegacyLoads, SoundsLoadFromFiles) {
    const std::vector<uint8_t> mp3 = mp3File(20);
    const std::string url = "file://" + writeFile("tune.mp3", mp3);
    ScriptRoot sound(rt(), newSound());
    EXPECT_TRUE(call(sound.get(), "getBytesLoaded").isUndefined()); // nothing loaded
    call(sound.get(), "loadSound", {str(url.c_str()), ScriptAtom::boolean(false)});
    EXPECT_EQ(text(get(sound.get(), "duration")), "0"); // not here yet
    pumpLoads();
    EXPECT_EQ(heard, (std::vector<std::string>{"onID3", "onLoad true"}));
    // 20 frames of 1152 samples at 44.1 kHz.
    EXPECT_EQ(text(get(sound.get(), "duration")), "522");
    EXPECT_EQ(text(get(sound.get(), "position")), "0");
    const std::string size = std::to_string(mp3.size());
    EXPECT_EQ(text(call(sound.get(), "getBytesLoaded")), size);
    EXPECT_EQ(text(call(sound.get(), "getBytesTotal")), size);
    ScriptAtom id3 = get(sound.get(), "id3");
    EXPECT_EQ(text(get(id3, "songname")), "Song");
    EXPECT_EQ(text(get(id3, "artist")), "Band");
    EXPECT_EQ(text(get(id3, "album")), "Old");
    // What is no MP3, and what is not there, loads as false.
    const std::vector<uint8_t> garbage(2000, 0x11);
    for (const std::string& bad : {"file://" + writeFile("noise.mp3", garbage), "file://" + dir + "/missing.mp3",
                                   std::string("asfunction:f")}) {
        SCOPED_TRACE(bad);
        heard.clear();
        call(sound.get(), "loadSound", {str(bad.c_str()), ScriptAtom::boolean(false)});
        pumpLoads();
        EXPECT_EQ(heard, (std::vector<std::string>{"onLoad false"}));
    }
}

TEST_F(LegacyHttpLoads, StreamingSoundsLoadOverHttp) {
    const std::vector<uint8_t> mp3 = mp3File(40);
    ASSERT_TRUE(qelnettest::configurePeer("/tune.mp3", mp3));
    ScriptRoot sound(rt(), newSound());
    call(sound.get(), "loadSound", {str(qelnettest::peerUrl("/tune.mp3").c_str()), ScriptAtom::boolean(true)});
    pumpLoads();
    EXPECT_EQ(heard, (std::vector<std::string>{"onID3", "onLoad true"}));
    // 40 frames of 1152 samples: about 1045 ms, in whole movie frames.
    const double duration = rt().toNumber(get(sound.get(), "duration"));
    EXPECT_GT(duration, 900);
    EXPECT_LT(duration, 1200);
    EXPECT_EQ(text(call(sound.get(), "getBytesTotal")), std::to_string(mp3.size()));
    EXPECT_EQ(text(get(get(sound.get(), "id3"), "songname")), "Song");
    // A missing document loads as false.
    heard.clear();
    call(sound.get(), "loadSound", {str(qelnettest::peerUrl("/status/404").c_str()), ScriptAtom::boolean(true)});
    pumpLoads();
    EXPECT_EQ(heard, (std::vector<std::string>{"onLoad false"}));
}

TEST_F(LegacyLoads, AMovieGoesWithTheClipThatHoldsIt) {
    // A clip made by script holds the loaded movie; removing the clip takes
    // the movie's objects with it, and the movie itself goes after the next
    // action phase (nothing of it is reached afterwards).
    ScriptAtom holder = call(rt().objectValue(root), "createEmptyMovieClip", {str("holder"), num(50)});
    ASSERT_NE(displayObjectNode(holder), nullptr);
    call(holder, "createEmptyMovieClip", {str("slot"), num(1)});
    ASSERT_NE(node("holder.slot"), nullptr);
    // Empty clips have no tags to read: the content stays sound.
    EXPECT_FALSE(player->contentInvalid());
    EXPECT_EQ(loadClip("file://" + writeFile("child.swf", movie), path("holder.slot")), "true");
    pumpLoads();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "onLoadInit /holder/slot") << ::testing::PrintToString(heard);
    ASSERT_NE(node("holder.slot.inside"), nullptr);
    call(holder, "removeMovieClip");
    runUntil(*player, clock.nowMs() + 300, 10);
    EXPECT_EQ(node("holder"), nullptr);
    EXPECT_TRUE(hits(path("a"), 40, 40));
}

TEST_F(LegacyLoads, AMovieLoadedIntoLevel0ReplacesTheRoot) {
    // A level above holds a movie of the old content; it goes with it.
    const std::string level2 = "file://" + writeFile("child.swf", movie);
    EXPECT_EQ(loadClip(level2, num(2)), "true");
    pumpLoads();
    ASSERT_NE(player->findLevel(2), nullptr);
    EXPECT_EQ(player->frameInterval(), 100);
    heard.clear();
    const std::string url = "file://" + writeFile("root.swf", childMovie(25));
    EXPECT_EQ(loadClip(url, num(0)), "true");
    pumpLoads();
    // The loader belongs to the content the new root ends: no onLoadInit.
    EXPECT_EQ(outline(), (std::vector<std::string>{"onLoadStart /", "onLoadComplete / 0"}));
    EXPECT_EQ(player->rootUrl(), url);
    ASSERT_NE(player->findLevel(0), nullptr);
    EXPECT_EQ(player->findLevel(2), nullptr);
    EXPECT_EQ(player->frameInterval(), 40); // the new movie's rate
    // The stage shows the new root's clip and nothing of the old one.
    EXPECT_EQ(side->resolveTarget(nullptr, u"_level0/a"), nullptr);
    EXPECT_EQ(side->resolveTarget(nullptr, u"_level0/c"), nullptr);
    ASSERT_NE(side->resolveTarget(nullptr, u"_level0/inside"), nullptr);
    ScriptObject* newRoot = side->objectFor(player->findLevel(0)->rootObject());
    ASSERT_NE(newRoot, nullptr);
    EXPECT_NE(newRoot, root);
    EXPECT_TRUE(hits(rt().objectValue(newRoot), 30, 30));
    EXPECT_FALSE(hits(rt().objectValue(newRoot), 130, 50));
    rt().collect();
    runUntil(*player, clock.nowMs() + 300, 10);
    EXPECT_FALSE(player->contentInvalid());
    EXPECT_TRUE(hits(rt().objectValue(newRoot), 30, 30));

    // "_root" names level 0 too; an unload of it empties the stage.
    EXPECT_EQ(text(call(loaderValue(), "unloadClip", {str("_root")})), "true");
    runUntil(*player, clock.nowMs() + 100, 10);
    EXPECT_EQ(player->rootMovie(), nullptr);
    EXPECT_EQ(player->findLevel(0), nullptr);
    EXPECT_EQ(player->mainDisplayList()->getRoot()->firstChild, nullptr);
    runUntil(*player, clock.nowMs() + 300, 10);
}

TEST_F(LegacyLoads, DamagedMoviesLeaveTheRootInLevel0) {
    std::vector<uint8_t> cut(movie.begin(), movie.begin() + long(movie.size() / 2));
    std::vector<uint8_t> badHeader = movie;
    badHeader[0] = 'X';
    const std::string rootUrl = player->rootUrl();
    for (const std::string& url : {"file://" + writeFile("cut.swf", cut), "file://" + writeFile("bad.swf", badHeader),
                                   "file://" + dir + "/missing.swf"}) {
        SCOPED_TRACE(url);
        heard.clear();
        EXPECT_EQ(loadClip(url, str("_level0")), "true");
        pumpLoads();
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back().rfind("onLoadError / ", 0), 0u) << heard.back();
        EXPECT_EQ(player->rootUrl(), rootUrl);
        EXPECT_EQ(side->objectFor(player->findLevel(0)->rootObject()), root);
        EXPECT_TRUE(hits(path("a"), 40, 40));
    }
}

TEST_F(LegacyHttpLoads, AMovieOverHttpReplacesTheRoot) {
    ASSERT_TRUE(qelnettest::configurePeer("/next.swf", movie));
    const std::string url = qelnettest::peerUrl("/next.swf");
    EXPECT_EQ(loadClip(url, num(0)), "true");
    pumpLoads();
    EXPECT_EQ(outline(), (std::vector<std::string>{"onLoadStart /", "onLoadComplete / 200"}));
    EXPECT_EQ(player->rootUrl(), url);
    ASSERT_NE(side->resolveTarget(nullptr, u"_level0/inside"), nullptr);
    EXPECT_EQ(side->resolveTarget(nullptr, u"_level0/a"), nullptr);
}
