// Loads of old content into levels and clips over the player's URL streams
// (real files and a real HTTP peer on loopback), the events their
// MovieClipLoader hears, images and script-VM movies in their place, the
// policy-file check of checkPolicyFile against the peer's policy files, and
// Stage's "onResize".

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LegacyClipsFixture.h"
#include "api/display/BitmapNatives.h"
#include "api/display/NetService.h"
#include "api/media/NetNatives.h"
#include "avm1/GeometryGlue.h"
#include "net/LegacyFileReference.h"
#include "net/LegacyLocalConnection.h"
#include "net/LocalConnection.h"
#include "net/LegacyXMLSocket.h"
#include "net/PlayerURLStream.h"
#include "net/ScriptNetService.h"
#include "player/InputKeys.h"
#include "player/SettingsManager.h"
#include "player/StageLayout.h"
#include "player/View.h"
#include "player/movie/DisplayList.h"
#include "player/movie/MovieSoundMixer.h"
#include "platform/host/HostClipboard.h"
#include "player/movie/EditText.h"
#include "player/movie/SObject.h"
#include "render/bitmap/GIFDecoder.h"
#include "render/bitmap/JPEGDecoder.h"
#include "render/bitmap/PNGDecoder.h"
#include "text/DeviceFonts.h"
#include "tests/net/net_peers.h"
#include "tests/net/nginx_peer.h"
#include "avm1/CameraService.h"
#include "avm1/MicrophoneService.h"
#include "tests/support/FakeCameras.h"
#include "tests/support/FakeMicrophones.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/JpegWriter.h"

using namespace avm1;

namespace {

// Bitmap characters draw through the display glue's library of bitmaps,
// which the glue installs when it is linked in (as in the host program).
[[maybe_unused]] const auto kLinksTheBitmapGlue = &coreplayer::bitmapDataOfCharacter;

// The legacy XMLSocket, as the host program adds it.
const bool kXMLSockets = (coreplayer::installLegacyXMLSockets(), coreplayer::installLegacyLocalConnections(),
                          coreplayer::installLegacyFileReferences(), true);

// What the recording listener methods heard, one line per call: the event,
// then its arguments (a clip as its target path).
std::vector<std::string>* gHeard = nullptr;
constexpr int kRecorderNatives = 9931;
const char* const kEvents[] = {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit",
                               "onLoadError", "onResize", "onLoad", "onID3", "onResolveSuccess", "onResolveFailure", "onData",
                               "onHTTPStatus"};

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

// A movie of one named clip "inside" that shows a green 40-pixel square;
// `forScriptVM` makes it a version 9 movie marked for the script VM, with
// a block of script-VM code first; otherwise it is of `version`.
std::vector<uint8_t> childMovie(int fps = 10, bool forScriptVM = false, int version = 6, uint8_t attributes = 0) {
    namespace tags = qeltest::tags;
    qeltest::SwfMovie m(forScriptVM ? 9 : version, 200 * 20, 100 * 20, uint16_t(fps << 8));
    if (attributes && !forScriptVM) m.tag(69, {attributes, 0, 0, 0});
    if (forScriptVM) {
        m.tag(69, {0x08, 0, 0, 0});
        // DoABC: lazy flag, an empty name, and no usable code.
        m.tag(82, {1, 0, 0, 0, 0, 0x10, 0, 0x2E, 0, 0xDE, 0xAD});
    }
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

// The colour of pixel (x, y) of the test images (opaque; GIFs take the
// palette entry of index (x + y) % 4 instead).
uint32_t imageColour(int x, int y) { return 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 40) << 8 | 0x60u; }
const uint32_t kGifPalette[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};

std::vector<uint8_t> jpegFile(int w, int h) {
    return qeltest::writeJpeg(w, h, 3, false, 95, [](int x, int y, int c) { return int(imageColour(x, y) >> (16 - 8 * c) & 0xFF); });
}

std::vector<uint8_t> pngFile(int w, int h) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    qeltest::putBigEndian32(header, uint32_t(w));
    qeltest::putBigEndian32(header, uint32_t(h));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    qeltest::pngChunk(png, "IHDR", header);
    std::vector<uint8_t> rows;
    for (int y = 0; y < h; ++y) {
        rows.push_back(0);
        for (int x = 0; x < w; ++x)
            for (int shift = 16; shift >= 0; shift -= 8) rows.push_back(uint8_t(imageColour(x, y) >> shift));
    }
    std::vector<uint8_t> packed(compressBound(uLong(rows.size())));
    uLongf n = uLongf(packed.size());
    compress2(packed.data(), &n, rows.data(), uLong(rows.size()), 9);
    packed.resize(n);
    qeltest::pngChunk(png, "IDAT", packed);
    qeltest::pngChunk(png, "IEND", {});
    return png;
}

std::vector<uint8_t> gifFile(int w, int h) {
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                                0x81, 0, 0};
    for (uint32_t c : kGifPalette) gif.insert(gif.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 2});
    std::vector<int> indices;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) indices.push_back((x + y) % 4);
    const std::vector<uint8_t> blocks = qeltest::gifLiteralBlocks(indices);
    gif.insert(gif.end(), blocks.begin(), blocks.end());
    gif.push_back(0x3B);
    return gif;
}

// The pixels the player's decoders make of an image file.
coreplayer::ImagePixels decoded(const std::vector<uint8_t>& file) {
    coreplayer::ImagePixels out;
    if (file[0] == 0xFF) {
        coreplayer::JPEGDecoder d;
        EXPECT_TRUE(d.open(file.data(), file.size()) && d.decode(out));
    } else if (file[0] == 0x89) {
        coreplayer::PNGDecoder d(file.data(), file.size(), 8);
        EXPECT_TRUE(d.readHeader() && d.decode(out));
    } else {
        coreplayer::GIFDecoder d(file.data(), file.size());
        coreplayer::IndexedImage image;
        EXPECT_TRUE(d.readHeader() && d.decode(image));
        out.width = image.width;
        out.height = image.height;
        for (uint8_t i : image.indices) out.argb.push_back(image.palette[i]);
    }
    return out;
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
        keep.clear();
        loader.reset();
        LegacyClipsFixture::TearDown();
    }
    // Frames until the loads are done, then a few more (arrival, init).
    void pumpLoads() {
        // The request starts at the end of the next frame.
        runUntil(*player, clock.nowMs() + 110, 10);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // (A policy-file check that waits holds its load back.)
        while ((player->activeStreams() > 0 || side->clipLoads()->policyChecksWaiting() > 0) &&
               std::chrono::steady_clock::now() < until) {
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

    // Loads `bytes` of bytes from the URL into the target and checks the
    // events the loader heard: start, progress up to the whole, completion
    // with the status, init (`before`: the target before the load arrives).
    void arrives(const std::string& url, ScriptAtom target, const std::string& before, const std::string& after,
                 size_t bytes, const std::string& status) {
        heard.clear();
        const std::string size = std::to_string(bytes);
        EXPECT_EQ(loadClip(url, target), "true");
        pumpLoads();
        ASSERT_GE(heard.size(), 4u) << ::testing::PrintToString(heard);
        EXPECT_EQ(heard.front(), "onLoadStart " + before);
        for (size_t i = 1; i + 2 < heard.size(); ++i) EXPECT_EQ(heard[i].rfind("onLoadProgress " + before + " ", 0), 0u) << heard[i];
        EXPECT_EQ(heard[heard.size() - 3], "onLoadProgress " + before + " " + size + " " + size);
        EXPECT_EQ(heard[heard.size() - 2], "onLoadComplete " + after + " " + status);
        EXPECT_EQ(heard.back(), "onLoadInit " + after);
    }
    // Loads the movie into clip "c" and checks what the loader heard and
    // what the stage shows.
    void loadsIntoClipC(const std::string& url, const std::string& status) {
        SCOPED_TRACE(url);
        // The timeline's clip "c" at (120, 40) shows a 25-pixel square.
        ASSERT_NE(node("c"), nullptr);
        EXPECT_FALSE(hits(path("c"), 150, 70));
        arrives(url, path("c"), "/c", "/c", movie.size(), status);
        // The loaded movie took the clip's place, name and position, and
        // keeps it while the parent's timeline loops.
        ASSERT_NE(node("c.inside"), nullptr);
        EXPECT_EQ(text(get(path("c"), "_x")), "120");
        EXPECT_TRUE(hits(path("c"), 158, 78));  // inside the green square
        EXPECT_FALSE(hits(path("c"), 162, 50)); // beside it
        EXPECT_EQ(text(get(path("c"), "_url")), url);
        ScriptAtom progress = call(loaderValue(), "getProgress", {path("c")});
        EXPECT_EQ(text(get(progress, "bytesLoaded")), std::to_string(movie.size()));
        EXPECT_EQ(text(get(progress, "bytesTotal")), std::to_string(movie.size()));
        // The rest of the stage is as it was.
        EXPECT_TRUE(hits(path("a"), 40, 40));
    }
    // Loads the URL into level 0 and checks that it became the root; the
    // loader belongs to the content it ends, so no onLoadInit.
    void becomesTheRoot(const std::string& url, const std::string& status = "0") {
        EXPECT_EQ(loadClip(url, num(0)), "true");
        pumpLoads();
        EXPECT_EQ(outline(), (std::vector<std::string>{"onLoadStart /", "onLoadComplete / " + status}));
        EXPECT_EQ(player->rootUrl(), url);
        ASSERT_NE(player->findLevel(0), nullptr);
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

    ScriptAtom newBitmap(int w, int h) {
        const ScriptAtom args[4] = {num(w), num(h), ScriptAtom::boolean(false), num(double(0xFF000000u))};
        ScriptAtom bd = rt().construct(rt().objectValue(classByDottedName(rt(), "tevix.display.BitmapData")), args);
        keep.push_back(std::make_unique<ScriptRoot>(rt(), bd));
        return bd;
    }
    // What BitmapData.draw of the source answers, drawn into an opaque
    // black bitmap of w x h.
    std::string draw(ScriptAtom source, ScriptAtom& into, int w = 200, int h = 100) {
        into = newBitmap(w, h);
        return text(call(into, "draw", {source}));
    }
    uint32_t pixel(ScriptAtom bd, int x, int y) { return uint32_t(rt().toInt32(call(bd, "getPixel", {num(x), num(y)}))); }
    // The image's pixels at (x0, y0) of the drawn bitmap against the
    // decoder's, within a step of rounding.
    void showsImage(ScriptAtom bd, int x0, int y0, const coreplayer::ImagePixels& image) {
        ASSERT_FALSE(image.argb.empty());
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const uint32_t want = image.argb[size_t(y * image.width + x)], got = pixel(bd, x0 + x, y0 + y);
                for (int shift = 0; shift < 24; shift += 8)
                    EXPECT_NEAR(double(got >> shift & 0xFF), double(want >> shift & 0xFF), 2)
                        << "pixel " << x << "," << y << ": " << std::hex << got << " for " << want;
            }
    }

    coreplayer::PlayerURLStreamService service;
    std::vector<std::unique_ptr<ScriptRoot>> keep;
    std::vector<std::string> heard;
    std::unique_ptr<ScriptRoot> loader;
    std::vector<uint8_t> movie;
};

// The same root movie known by a URL of the HTTP peer: a remote movie that
// loads from its own host.
class LegacyHttpLoads : public LegacyLoads {
protected:
    std::string rootContentUrl() const override { return qelnettest::peerUrl("/clips.swf"); }
    // The child movie (of version 9: not one the root scripts whatever
    // its domain) from the root's own host in level 2 and from "localhost"
    // (another domain) in level 3; answers the second's URL.
    std::string loadOwnAndOtherLevels() {
        EXPECT_TRUE(qelnettest::configurePeer("/child.swf", childMovie(10, false, 9)));
        std::string other = qelnettest::peerUrl("/child.swf");
        other.replace(other.find("127.0.0.1"), 9, "localhost");
        EXPECT_EQ(loadClip(qelnettest::peerUrl("/child.swf"), num(2)), "true");
        pumpLoads();
        EXPECT_EQ(loadClip(other, num(3)), "true");
        pumpLoads();
        return other;
    }
};

// Content of version 8, which reads PNG and GIF images and BitmapData.
class LegacyLoads8 : public LegacyLoads {
protected:
    int movieVersion() const override { return 8; }
};
class LegacyHttpLoads8 : public LegacyHttpLoads {
protected:
    int movieVersion() const override { return 8; }
};

} // namespace

// System.security answers for the movie whose code calls: a child read
// from a file that asks for the network is in the local-with-network
// sandbox, the root that does not in the local-with-file one.
TEST_F(LegacyLoads, SandboxTypeIsTheCallingMovies) {
    const std::string child = "file://" + writeFile("networked.swf", childMovie(10, false, 8, 0x01));
    EXPECT_EQ(loadClip(child, num(2)), "true");
    pumpLoads();
    coreplayer::ScriptPlayer* level2 = player->findLevel(2);
    ASSERT_NE(level2, nullptr);
    ScriptAtom security = get(rt().getMember(rt().global, "System"), "security");
    auto sandboxFrom = [&](coreplayer::ScriptPlayer* movie) {
        rt().callingTimeline = movie ? movie->rootObject() : nullptr;
        const std::string answer = text(get(security, "sandboxType"));
        rt().callingTimeline = nullptr;
        return answer;
    };
    EXPECT_EQ(sandboxFrom(nullptr), "localWithFile");
    EXPECT_EQ(sandboxFrom(player->findLevel(0)), "localWithFile");
    EXPECT_EQ(sandboxFrom(level2), "localWithNetwork");
}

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

    // The player's reserved levels take no content: nothing loads or is told.
    heard.clear();
    loadClip(file, str("_level2130706429"));
    pumpLoads();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(player->findLevel(2130706429), nullptr);

    // The other spelling of a level names one that need not exist yet.
    heard.clear();
    EXPECT_EQ(loadClip(file, str("_tevix5")), "true");
    pumpLoads();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "onLoadInit _level5");
    EXPECT_NE(player->findLevel(5), nullptr);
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
    EXPECT_EQ(text(get(sound.get(), "id3")), "undefined"); // no tag read yet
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
        // The tags of the sound loaded before went with it.
        EXPECT_EQ(text(get(sound.get(), "id3")), "undefined");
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
    ASSERT_NO_FATAL_FAILURE(becomesTheRoot("file://" + writeFile("root.swf", childMovie(25))));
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
    ASSERT_NO_FATAL_FAILURE(becomesTheRoot(qelnettest::peerUrl("/next.swf"), "200"));
    ASSERT_NE(side->resolveTarget(nullptr, u"_level0/inside"), nullptr);
    EXPECT_EQ(side->resolveTarget(nullptr, u"_level0/a"), nullptr);
}

TEST_F(LegacyLoads8, ImagesShowInPlaceOfClipsAndLevels) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } images[] = {{"pic.jpg", jpegFile(8, 6)}, {"pic.png", pngFile(7, 5)}, {"pic.gif", gifFile(6, 4)}};
    int levelNumber = 3;
    for (const auto& image : images) {
        SCOPED_TRACE(image.name);
        const coreplayer::ImagePixels want = decoded(image.bytes);
        const std::string url = "file://" + writeFile(image.name, image.bytes);
        arrives(url, path("c"), "/c", "/c", image.bytes.size(), "0");
        // The image takes the clip's place (at 120, 40) at its own size.
        EXPECT_EQ(text(get(path("c"), "_x")), "120");
        EXPECT_EQ(text(get(path("c"), "_width")), std::to_string(want.width));
        EXPECT_EQ(text(get(path("c"), "_height")), std::to_string(want.height));
        EXPECT_EQ(text(get(path("c"), "_url")), url);
        ScriptAtom stage;
        ASSERT_EQ(draw(rt().objectValue(root), stage), "0");
        showsImage(stage, 120, 40, want);
        EXPECT_EQ(pixel(stage, 120 + want.width + 1, 40 + want.height + 1), 0u); // beside it, where c's square was
        // A new level shows it at the stage's corner.
        const int n = levelNumber++;
        arrives(url, num(n), "undefined", "_level" + std::to_string(n), image.bytes.size(), "0");
        ASSERT_NE(player->findLevel(n), nullptr);
        ScriptObject* level = side->objectFor(player->findLevel(n)->rootObject());
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(text(get(rt().objectValue(level), "_width")), std::to_string(want.width));
        ScriptAtom shot;
        ASSERT_EQ(draw(rt().objectValue(level), shot, want.width, want.height), "0");
        showsImage(shot, 0, 0, want);
    }
    EXPECT_FALSE(player->contentInvalid());
}

TEST_F(LegacyLoads8, DamagedImagesGiveOnLoadError) {
    const std::vector<uint8_t> jpeg = jpegFile(8, 6), png = pngFile(7, 5), gif = gifFile(6, 4);
    // Each is cut inside the header that gives its size.
    const std::pair<const char*, std::vector<uint8_t>> damaged[] = {
        {"cut.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20)},
        {"cut.png", std::vector<uint8_t>(png.begin(), png.begin() + 14)},
        {"cut.gif", std::vector<uint8_t>(gif.begin(), gif.begin() + 8)},
    };
    for (const auto& [name, bytes] : damaged)
        failsIntoClipC("file://" + writeFile(name, bytes), {"onLoadStart /c", "onLoadError /c LoadNeverCompleted 0"});
    EXPECT_FALSE(player->contentInvalid());
}

TEST_F(LegacyLoads, ImagesOfOlderContent) {
    // Content below version 8 reads JPEG images only.
    failsIntoClipC("file://" + writeFile("pic.png", pngFile(7, 5)), {"onLoadStart /c", "onLoadError /c LoadNeverCompleted 0"});
    failsIntoClipC("file://" + writeFile("pic.gif", gifFile(6, 4)), {"onLoadStart /c", "onLoadError /c LoadNeverCompleted 0"});
    const std::vector<uint8_t> jpeg = jpegFile(8, 6);
    arrives("file://" + writeFile("pic.jpg", jpeg), path("c"), "/c", "/c", jpeg.size(), "0");
    EXPECT_EQ(text(get(path("c"), "_width")), "8");
}

TEST_F(LegacyLoads, AnImageInLevel0BecomesTheRoot) {
    ASSERT_NO_FATAL_FAILURE(becomesTheRoot("file://" + writeFile("pic.jpg", jpegFile(8, 6))));
    EXPECT_EQ(side->resolveTarget(nullptr, u"_level0/a"), nullptr);
    ScriptObject* newRoot = side->objectFor(player->findLevel(0)->rootObject());
    ASSERT_NE(newRoot, nullptr);
    EXPECT_EQ(text(get(rt().objectValue(newRoot), "_width")), "8");
    EXPECT_TRUE(hits(rt().objectValue(newRoot), 4, 3));
    EXPECT_FALSE(hits(rt().objectValue(newRoot), 30, 30));
}

TEST_F(LegacyLoads, ScriptVMMoviesLoadAsOldContent) {
    // A movie made for the script VM, loaded into a clip or a level, shows
    // its frames and runs no script-VM code: it is an old movie there.
    movie = childMovie(10, true);
    loadsIntoClipC("file://" + writeFile("as3.swf", movie), "0");
    arrives("file://" + writeFile("as3.swf", movie), num(2), "undefined", "_level2", movie.size(), "0");
    coreplayer::ScriptPlayer* level = player->findLevel(2);
    ASSERT_NE(level, nullptr);
    EXPECT_FALSE(level->isAS3());
    EXPECT_TRUE(level->attributes() & 0x08);
    EXPECT_NE(side->resolveTarget(nullptr, u"_level2/inside"), nullptr);
    EXPECT_TRUE(hits(rt().objectValue(side->objectFor(level->rootObject())), 30, 30));
    runUntil(*player, clock.nowMs() + 300, 10);
    EXPECT_FALSE(player->contentInvalid());
}

TEST_F(LegacyHttpLoads8, CheckPolicyFileDecidesWhoReadsAnotherDomainsPixels) {
    // The peer as "localhost" is another domain than the root's 127.0.0.1:
    // its master policy file grants nobody but lets other policy files
    // speak; the folder "open" has one that grants everyone.
    coreplayer::installScriptNetService();
    const std::string master = "<cross-domain-policy><site-control permitted-cross-domain-policies='all'/>"
                               "<allow-access-from domain='nobody.invalid'/></cross-domain-policy>";
    const std::string open = "<cross-domain-policy><allow-access-from domain='*'/></cross-domain-policy>";
    const std::vector<uint8_t> jpeg = qeltest::writeJpeg(8, 8, 3, false, 95, [](int, int, int c) { return c == 0 ? 255 : 0; });
    const std::vector<uint8_t> mp3 = mp3File(10);
    ASSERT_TRUE(qelnettest::configurePeer("/crossdomain.xml", std::vector<uint8_t>(master.begin(), master.end()), "text/xml"));
    ASSERT_TRUE(qelnettest::configurePeer("/open/crossdomain.xml", std::vector<uint8_t>(open.begin(), open.end()), "text/xml"));
    for (const char* folder : {"/open", "/closed"}) {
        ASSERT_TRUE(qelnettest::configurePeer(std::string(folder) + "/pic.jpg", jpeg, "image/jpeg"));
        ASSERT_TRUE(qelnettest::configurePeer(std::string(folder) + "/tune.mp3", mp3, "audio/mpeg"));
    }
    std::string other = qelnettest::peerUrl("");
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    const coreplayer::ImagePixels red = decoded(jpeg);
    const struct {
        const char* what;
        std::string base;
        const char* folder;
        bool check;
        bool readable;
    } cases[] = {
        {"closed, no check", other, "/closed", false, false},
        {"closed, checked", other, "/closed", true, false},
        {"open, checked", other, "/open", true, true},
        {"open, no check", other, "/open", false, false},
        {"own host", qelnettest::peerUrl(""), "/closed", false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        if (std::string(k.what) == "open, checked") {
            // The policy file content names through System.security.
            ScriptAtom security = get(rt().getMember(rt().global, "System"), "security");
            EXPECT_EQ(text(get(security, "sandboxType")), "remote");
            EXPECT_EQ(text(call(security, "loadPolicyFile")), "undefined");
            EXPECT_EQ(text(call(security, "loadPolicyFile", {str("")})), "undefined");
            EXPECT_EQ(text(call(security, "loadPolicyFile", {str((other + "/open/crossdomain.xml").c_str())})), "true");
        }
        rt().setMember(loader->get().object(), "checkPolicyFile", ScriptAtom::boolean(k.check));
        // The load itself goes ahead whatever the policy files say.
        const std::string url = k.base + k.folder + "/pic.jpg";
        arrives(url, path("c"), "/c", "/c", jpeg.size(), "200");
        const size_t warned = player->debuggerWarnings().size();
        ScriptAtom shot;
        EXPECT_EQ(draw(path("c"), shot, 8, 8), k.readable ? "0" : "-5");
        if (k.readable) {
            showsImage(shot, 0, 0, red);
        } else {
            EXPECT_EQ(pixel(shot, 1, 1), 0u); // nothing drawn
            ASSERT_EQ(player->debuggerWarnings().size(), warned + 1);
            EXPECT_NE(player->debuggerWarnings().back().find(url), std::string::npos) << player->debuggerWarnings().back();
        }
        // A drawing of the whole stage holds the clip too.
        EXPECT_EQ(draw(rt().objectValue(root), shot), k.readable ? "0" : "-5");

        // A sound's ID3 tags follow the same rule.
        ScriptRoot sound(rt(), newSound());
        rt().setMember(sound.get().object(), "checkPolicyFile", ScriptAtom::boolean(k.check));
        EXPECT_EQ(text(get(sound.get(), "checkPolicyFile")), k.check ? "true" : "false");
        heard.clear();
        call(sound.get(), "loadSound", {str((k.base + k.folder + "/tune.mp3").c_str()), ScriptAtom::boolean(false)});
        pumpLoads();
        EXPECT_EQ(heard, (std::vector<std::string>{"onID3", "onLoad true"}));
        ScriptAtom id3 = get(sound.get(), "id3");
        if (k.readable)
            EXPECT_EQ(text(get(id3, "songname")), "Song");
        else
            EXPECT_TRUE(id3.isUndefined());
    }
}

TEST_F(LegacyLoads, AScriptVMMovieInLevel0BecomesTheRoot) {
    // Only the root may run script-VM code: level 0 takes such a movie whole.
    ASSERT_NO_FATAL_FAILURE(becomesTheRoot("file://" + writeFile("as3.swf", childMovie(10, true))));
    EXPECT_TRUE(player->findLevel(0)->isAS3());
    runUntil(*player, clock.nowMs() + 300, 10);
}

TEST_F(LegacyHttpLoads, SoundsOfAnotherDomainsMovieAreLeftAlone) {
    // The same movie from the root's own host in level 2, from "localhost"
    // (another domain) in level 3: the root's code changes and stops the
    // sounds of the first; those of the second stay as they are, each
    // refusal told to the debugger with both URLs. Level 3's own code
    // changes its own sounds, and leaves level 2's alone.
    const std::string other = loadOwnAndOtherLevels();
    ASSERT_NE(player->findLevel(2), nullptr);
    coreplayer::ScriptPlayer* foreign = player->findLevel(3);
    ASSERT_NE(foreign, nullptr);
    const std::string rootUrl = qelnettest::peerUrl("/clips.swf");
    const struct {
        coreplayer::ScriptPlayer* caller;
        const char* level;
        bool controls;
        std::string refusedUrl, callerUrl;
    } cases[] = {
        {nullptr, "_level2", true, "", ""},
        {nullptr, "_level3", false, other, rootUrl},
        {foreign, "_level3", true, "", ""},
        {foreign, "_level2", false, qelnettest::peerUrl("/child.swf"), other},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.level) + (k.caller ? " from level 3" : " from the root"));
        const ScriptAtom target[1] = {str(k.level)};
        ScriptRoot sound(rt(), rt().construct(rt().getMember(rt().global, "Sound"), target));
        const size_t warned = player->debuggerWarnings().size();
        rt().callingTimeline = k.caller ? k.caller->rootObject() : nullptr;
        call(sound.get(), "setVolume", {num(10)});
        call(sound.get(), "setPan", {num(50)});
        ScriptObject* mix = rt().newObject();
        rt().setMember(mix, "lr", num(30));
        call(sound.get(), "setTransform", {rt().objectValue(mix)});
        call(sound.get(), "stop");
        rt().callingTimeline = nullptr;
        EXPECT_EQ(text(call(sound.get(), "getVolume")), k.controls ? "10" : "100");
        EXPECT_EQ(text(call(sound.get(), "getPan")), k.controls ? "50" : "0");
        EXPECT_EQ(text(get(call(sound.get(), "getTransform"), "lr")), k.controls ? "30" : "0");
        ASSERT_EQ(player->debuggerWarnings().size(), warned + (k.controls ? 0 : 4));
        if (!k.controls) {
            EXPECT_NE(player->debuggerWarnings().back().find(k.refusedUrl), std::string::npos) << player->debuggerWarnings().back();
            EXPECT_NE(player->debuggerWarnings().back().find(k.callerUrl), std::string::npos);
        }
        // Back as it was for the next caller.
        rt().callingTimeline = k.caller ? k.caller->rootObject() : nullptr;
        call(sound.get(), "setVolume", {num(100)});
        call(sound.get(), "setPan", {num(0)});
        rt().setMember(mix, "lr", num(0));
        call(sound.get(), "setTransform", {rt().objectValue(mix)});
        rt().callingTimeline = nullptr;
    }
}

// The last key went to the root's content: a movie of the root's own host
// sees it, one of another domain that the root did not allow answers 0 and
// false, until the root allows that domain.
TEST_F(LegacyHttpLoads, KeysAreSeenOnlyByCodeThatMayAccessTheirReceiver) {
    loadOwnAndOtherLevels();
    coreplayer::ScriptPlayer* own = player->findLevel(2);
    coreplayer::ScriptPlayer* foreign = player->findLevel(3);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(foreign, nullptr);
    side->keyDown(coreplayer::TevixKey('a', false));
    ScriptAtom key = rt().getMember(rt().global, "Key");
    auto askFrom = [&](coreplayer::ScriptPlayer* movie) {
        rt().callingTimeline = movie ? movie->rootObject() : nullptr;
        const std::string answer = text(call(key, "getAscii")) + " " + text(call(key, "getCode")) + " " +
                                   text(call(key, "isAccessible"));
        rt().callingTimeline = nullptr;
        return answer;
    };
    EXPECT_EQ(askFrom(nullptr), "97 65 true");
    EXPECT_EQ(askFrom(own), "97 65 true");
    EXPECT_EQ(askFrom(foreign), "0 0 false");
    ScriptAtom security = get(rt().getMember(rt().global, "System"), "security");
    EXPECT_EQ(text(call(security, "allowDomain", {str("localhost")})), "true");
    EXPECT_EQ(askFrom(foreign), "97 65 true");
}

TEST_F(LegacyHttpLoads, AllowDomainLetsTheRootScriptAnotherDomainsMovie) {
    // Level 3 (version 9, from "localhost") is scripted by the root only once
    // its own code allowed the root's domain; the root's own grants and
    // another host's do not count. A version 6 movie of another domain may
    // be scripted at once.
    const std::string other = loadOwnAndOtherLevels();
    coreplayer::ScriptPlayer* foreign = player->findLevel(3);
    ASSERT_NE(foreign, nullptr);
    ASSERT_TRUE(qelnettest::configurePeer("/child6.swf", childMovie()));
    std::string other6 = qelnettest::peerUrl("/child6.swf");
    other6.replace(other6.find("127.0.0.1"), 9, "localhost");
    EXPECT_EQ(loadClip(other6, num(4)), "true");
    pumpLoads();
    ASSERT_NE(player->findLevel(4), nullptr);

    ScriptAtom security = get(rt().getMember(rt().global, "System"), "security");
    auto volumeAfterSet = [&](const char* level) {
        const ScriptAtom target[1] = {str(level)};
        ScriptRoot sound(rt(), rt().construct(rt().getMember(rt().global, "Sound"), target));
        call(sound.get(), "setVolume", {num(10)});
        const std::string v = text(call(sound.get(), "getVolume"));
        call(sound.get(), "setVolume", {num(100)});
        return v;
    };
    auto allowFrom = [&](coreplayer::ScriptPlayer* movie, const char* method, std::vector<ScriptAtom> args) {
        rt().callingTimeline = movie ? movie->rootObject() : nullptr;
        const std::string answer = text(call(security, method, args));
        rt().callingTimeline = nullptr;
        return answer;
    };
    EXPECT_EQ(volumeAfterSet("_level4"), "10");
    EXPECT_EQ(volumeAfterSet("_level3"), "100");
    EXPECT_EQ(allowFrom(nullptr, "allowDomain", {str("localhost")}), "true");
    EXPECT_EQ(allowFrom(foreign, "allowDomain", {}), "undefined");
    EXPECT_EQ(allowFrom(foreign, "allowDomain", {ScriptAtom::null()}), "undefined");
    EXPECT_EQ(allowFrom(foreign, "allowInsecureDomain", {str("example.com")}), "true");
    EXPECT_EQ(volumeAfterSet("_level3"), "100");
    EXPECT_EQ(allowFrom(foreign, "allowDomain", {ScriptAtom::null(), str(qelnettest::peerUrl("/clips.swf").c_str())}),
              "true");
    EXPECT_EQ(volumeAfterSet("_level3"), "10");
    EXPECT_EQ(volumeAfterSet("_level2"), "10");
    (void)other;
}

// Older remote movies share the superdomain of their hosts: a grant one
// of them makes also lets the granted host script the others of that
// superdomain; from version 7 a grant is its own host's (or movie's) only.
TEST_F(LegacyHttpLoads, OlderGrantsReachTheMoviesOfTheirSuperdomain) {
    using coreplayer::contentSecurityFor;
    struct Case {
        int grantor, target;
        bool allowed;
    } cases[] = {{6, 6, true}, {5, 6, true}, {6, 5, true}, {7, 6, false}, {6, 7, false}, {7, 7, false}, {8, 8, false}};
    int n = 0;
    for (const Case& c : cases) {
        // Each case on hosts of its own, so that no grant of another counts.
        const std::string d = "b" + std::to_string(++n) + ".example", granted = "r" + std::to_string(n) + ".example";
        const auto p = contentSecurityFor("http://p." + d + "/p.swf", c.grantor, false);
        const auto q = contentSecurityFor("http://q." + d + "/q.swf", c.target, false);
        const auto r = contentSecurityFor("http://" + granted + "/r.swf", c.target, false);
        EXPECT_FALSE(coreplayer::canAccess(side->securityOf(r), side->securityOf(q))) << c.grantor << " " << c.target;
        EXPECT_EQ(side->allowDomainsAs(p, {granted}, false), 1);
        EXPECT_EQ(coreplayer::canAccess(side->securityOf(r), side->securityOf(q)), c.allowed)
            << c.grantor << " " << c.target;
    }
    EXPECT_EQ(coreplayer::legacyDomainOf(contentSecurityFor("http://p.b.example/p.swf", 6, false)), "b.example");
    EXPECT_EQ(coreplayer::legacyDomainOf(contentSecurityFor("http://b.example/p.swf", 6, false)), "b.example");
    EXPECT_EQ(coreplayer::legacyDomainOf(contentSecurityFor("http://10.0.0.1/p.swf", 6, false)), "10.0.0.1");
    EXPECT_EQ(coreplayer::legacyDomainOf(contentSecurityFor("http://p.b.example/p.swf", 7, false)), "");
}

// The external interface of old content (native class 14): never
// available here, with no container to evaluate or call out; its text
// helpers; callbacks by name, refused to movies that may not reach the
// container (by the player's script-access mode), replaced only by content
// that may script the name's owner (as its grants stand at the time), the
// earlier one kept aside; a movie's callbacks go with it.
TEST_F(LegacyHttpLoads, ExternalInterfaceCallbacksAndTextHelpers) {
    loadOwnAndOtherLevels();
    coreplayer::ScriptPlayer* own = player->findLevel(2);
    coreplayer::ScriptPlayer* foreign = player->findLevel(3);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(foreign, nullptr);
    auto run = [&](int method, std::vector<ScriptAtom> args, coreplayer::ScriptPlayer* from = nullptr) {
        const ScriptAtom which[2] = {num(14), num(method)};
        ScriptRoot fn(rt(), rt().call(rt().getMember(rt().global, "ASnative"), ScriptAtom::undefined(), which));
        rt().callingTimeline = from ? from->rootObject() : nullptr;
        const std::string answer = text(rt().call(fn.get(), ScriptAtom::undefined(), args));
        rt().callingTimeline = nullptr;
        return answer;
    };
    const struct {
        int method;
        const char* argument;
        const char* answer;
    } helpers[] = {
        {100, nullptr, "false"},
        {1, nullptr, "null"},
        {0, nullptr, "undefined"},
        {3, "1 + 1", "null"},
        {4, "<invoke name=\"f\" returntype=\"xml\"><arguments></arguments></invoke>", "null"},
        {5, "a\"&'<>&amp;b", "a&quot;&amp;&apos;&lt;&gt;&amp;amp;b"},
        {6, "&amp;lt;&quot;&apos;&bogus;&gt&gt;&lt;", "&lt;\"'&bogus;&gt><"},
        {7, "a\nb\r\"c\\d", "a\\nb\\r\\\"c\\d"},
    };
    for (const auto& h : helpers)
        EXPECT_EQ(run(h.method, h.argument ? std::vector<ScriptAtom>{str(h.argument)} : std::vector<ScriptAtom>{}),
                  h.answer)
            << h.method;

    auto answering = [&](std::string who) {
        return rt().objectValue(rt().newHostFunction([who](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
            return r.string(std::string_view(who + ":" + (a.size() == 1 ? r.toUtf8(a[0]) : "?")));
        }));
    };
    ScriptRoot fromRoot(rt(), answering("root")), fromOwn(rt(), answering("own")), fromForeign(rt(), answering("foreign"));
    ExternalCallbacks& callbacks = side->externalCallbacks();
    auto invoke = [&](const char* name) {
        std::u16string answer;
        if (!callbacks.invoke(name, u"<r/>", answer)) return std::string("none");
        return rt().toUtf8(rt().string(std::u16string_view(answer)));
    };
    // Two arguments, a text name and an object, else false.
    EXPECT_EQ(run(2, {str(""), fromRoot.get()}), "false");
    EXPECT_EQ(run(2, {str("f")}), "false");
    EXPECT_EQ(run(2, {str("f"), str("text")}), "false");
    EXPECT_EQ(run(2, {str("f"), fromRoot.get(), num(0)}), "false");
    EXPECT_EQ(invoke("f"), "none");
    EXPECT_EQ(run(2, {str("f"), fromRoot.get()}), "true");
    EXPECT_EQ(invoke("f"), "root:<r/>");
    // A movie of the player's domain takes the name over.
    EXPECT_EQ(run(2, {str("f"), fromOwn.get()}, own), "true");
    EXPECT_EQ(invoke("f"), "own:<r/>");
    EXPECT_EQ(callbacks.retiredCount(), 1u);
    // Another domain's movie reaches the container only with script access
    // "always"; then it registers names of its own but cannot take a name
    // of a movie it may not script, until that movie allows its domain.
    // With access "never" not even the root registers.
    EXPECT_EQ(run(2, {str("g"), fromForeign.get()}, foreign), "false");
    ScriptAtom security = get(rt().getMember(rt().global, "System"), "security");
    EXPECT_EQ(text(call(security, "allowDomain", {str("localhost")})), "true");
    EXPECT_EQ(run(2, {str("g"), fromForeign.get()}, foreign), "false");
    player->setAllowScriptAccess(1);
    ASSERT_STREQ(player->allowScriptAccessName(), "always");
    EXPECT_EQ(run(2, {str("g"), fromForeign.get()}, foreign), "true");
    EXPECT_EQ(run(2, {str("f"), fromForeign.get()}, foreign), "false");
    player->setAllowScriptAccess(2);
    EXPECT_EQ(run(2, {str("h"), fromRoot.get()}), "false");
    player->setAllowScriptAccess(1);
    EXPECT_EQ(invoke("f"), "own:<r/>");
    EXPECT_EQ(invoke("g"), "foreign:<r/>");
    EXPECT_EQ(callbacks.activeCount(), 2u);
    // Level 2 goes: its callback with it; the root's earlier one stays aside.
    EXPECT_EQ(text(call(loaderValue(), "unloadClip", {num(2)})), "true");
    runUntil(*player, clock.nowMs() + 150, 10);
    EXPECT_EQ(player->findLevel(2), nullptr);
    EXPECT_EQ(invoke("f"), "none");
    EXPECT_EQ(invoke("g"), "foreign:<r/>");
    EXPECT_EQ(callbacks.activeCount(), 1u);
    EXPECT_EQ(callbacks.retiredCount(), 1u);
}

namespace {

// A mixer whose sounds are those of the movies named; it records the
// stops it is asked for.
struct SoundingMixer final : coreplayer::MovieSoundMixer {
    std::vector<const coreplayer::ScriptPlayer*> sounding;
    const coreplayer::MovieHost* asked = nullptr;
    std::vector<std::string> calls;
    std::vector<const coreplayer::ScriptPlayer*> soundingMovies(const coreplayer::MovieHost* player) override {
        asked = player;
        return sounding;
    }
    std::vector<std::pair<const coreplayer::ScriptPlayer*, std::string>> names;
    void stopSoundsOfMovie(const coreplayer::ScriptPlayer* movie) override {
        for (const auto& n : names)
            if (n.first == movie) calls.push_back("stop movie " + n.second);
    }
    void stopStreamSound(coreplayer::ScriptThread*) override { calls.push_back("stop stream"); }
    void stopChannelsOfTimeline(coreplayer::ScriptThread*) override { calls.push_back("stop timeline"); }
};

} // namespace

TEST_F(LegacyHttpLoads, TheGlobalSoundStopsAndReportsByAccess) {
    // Level 2 from the root's own host, level 3 from "localhost" (another
    // domain): the global Sound's stop reaches the first's sounds only, and
    // areSoundsInaccessible answers true while the second's play.
    const std::string other = loadOwnAndOtherLevels();
    coreplayer::ScriptPlayer* own = player->findLevel(2);
    coreplayer::ScriptPlayer* foreign = player->findLevel(3);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(foreign, nullptr);
    SoundingMixer mixer;
    mixer.names = {{own, "2"}, {foreign, "3"}, {player->findLevel(0), "0"}};
    side->setSoundMixer(&mixer);
    ScriptRoot global(rt(), rt().construct(rt().getMember(rt().global, "Sound"), {}));
    const struct {
        const char* what;
        std::vector<const coreplayer::ScriptPlayer*> sounding;
        const char* inaccessible;
        std::vector<std::string> stops;
        coreplayer::ScriptPlayer* caller = nullptr; // whose code asks (null: the root's)
    } cases[] = {
        {"nothing plays", {}, "false", {"stop stream"}},
        {"own and root", {own, player->findLevel(0)}, "false", {"stop stream", "stop movie 2", "stop movie 0"}},
        {"both levels", {foreign, own}, "true", {"stop stream", "stop movie 2"}},
        {"another domain only", {foreign}, "true", {"stop stream"}},
        // Level 3's code reaches its own sounds, not those of the root's domain.
        {"level 3's view: both levels", {foreign, own}, "true", {"stop stream", "stop movie 3"}, foreign},
        {"level 3's view: its own only", {foreign}, "false", {"stop stream", "stop movie 3"}, foreign},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        mixer.sounding = k.sounding;
        mixer.calls.clear();
        rt().callingTimeline = k.caller ? k.caller->rootObject() : nullptr;
        EXPECT_EQ(text(call(global.get(), "areSoundsInaccessible")), k.inaccessible);
        EXPECT_EQ(mixer.asked, nullptr); // every player's sounds count
        call(global.get(), "stop");
        rt().callingTimeline = nullptr;
        EXPECT_EQ(mixer.calls, k.stops);
        EXPECT_EQ(mixer.asked, player.get()); // only its own player's stop
    }
    // A target's stop is its timeline's, stream and event sounds alike.
    const ScriptAtom level2[1] = {str("_level2")};
    ScriptRoot target(rt(), rt().construct(rt().getMember(rt().global, "Sound"), level2));
    mixer.calls.clear();
    call(target.get(), "stop");
    EXPECT_EQ(mixer.calls, (std::vector<std::string>{"stop stream", "stop timeline"}));
    side->setSoundMixer(nullptr);
}

// The images of a legacy field's "img" tags: a library symbol and a file
// become children of the field named by their ids, each masked by a
// "clipper-o-Depth" holder clip the size of the field; the file's size,
// once it arrived, is the image's, and the field then tells its listeners
// "onChanged" (with itself), once: a symbol or a file whose size the tag
// gives changes no text; images that leave the text go. (Tags of "img" are
// read from SWF 7 on.)
TEST_F(LegacyLoads8, TextFieldImagesBecomeMaskedChildren) {
    const std::string file = "file://" + writeFile("photo.jpg", jpegFile(12, 9));
    const std::string sized = "file://" + writeFile("sized.jpg", jpegFile(6, 4));
    ScriptAtom field = path("t");
    std::vector<std::string> changes;
    rt().setMember(field.object(), "onChanged",
                   rt().objectValue(rt().newHostFunction(
                       [&changes, field](ScriptRuntime& r, ScriptAtom self, std::span<const ScriptAtom> a) {
                           changes.push_back(std::string(self.isObject() && self.object() == field.object() ? "field" : "other") +
                                             (a.size() == 1 && a[0].isObject() && a[0].object() == field.object() ? " (field)" : " ?") +
                                             " " + r.toUtf8(r.getMember(field.object(), "text")));
                           return ScriptAtom::undefined();
                       })));
    // A placed field has its listener list, itself first; others added
    // to it hear the change too.
    ScriptRoot listener(rt(), rt().objectValue(rt().newObject()));
    rt().setMember(listener.get().object(), "onChanged",
                   rt().objectValue(rt().newHostFunction([&changes](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom>) {
                       changes.push_back("listener");
                       return ScriptAtom::undefined();
                   })));
    ScriptAtom listeners = get(field, "_listeners");
    ASSERT_TRUE(listeners.isObject());
    ASSERT_EQ(listeners.object()->arrayLength(), 1);
    listeners.object()->pushElement(listener.get());
    rt().setMember(field.object(), "html", ScriptAtom::boolean(true));
    const std::string html = "<img src='inner' id='sym' width='30' height='20'>hello<img src='" + file +
                             "' id='photo'><img src='" + sized + "' id='sized' width='6' height='4'>";
    rt().setMember(field.object(), "htmlText", str(html.c_str()));
    coreplayer::RichEdit& edit = coreplayer::editTextField(*node("t"))->edit;
    ASSERT_EQ(edit.images().size(), 3u);
    pumpLoads();
    runUntil(*player, clock.nowMs() + 150, 10);
    EXPECT_TRUE(edit.images()[2].loaded);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].rfind("field (field)", 0), 0u) << changes[0];
    EXPECT_EQ(changes[1], "listener");
    SObject* t = node("t");
    SObject* sym = nullptr;
    SObject* photo = nullptr;
    std::vector<std::string> masks;
    for (SObject* c = t->firstChild; c; c = c->nextSibling) {
        if (c->hasName && c->name == "sym") sym = c;
        if (c->hasName && c->name == "photo") photo = c;
        if (c->hasName && c->name.rfind("clipper-o-Depth", 0) == 0) masks.push_back(c->name + "@" + std::to_string(c->depth));
    }
    ASSERT_NE(sym, nullptr);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(sym->depth, 1);
    EXPECT_EQ(photo->depth, 2);
    EXPECT_EQ(masks, (std::vector<std::string>{"clipper-o-Depth1@10001", "clipper-o-Depth2@10002",
                                                "clipper-o-Depth3@10003"}));
    // Each image is masked by its clipper, the field's width by its height less 60 twips.
    for (SObject* o : {sym, photo}) {
        ASSERT_NE(o->aux().maskPartner, nullptr);
        EXPECT_EQ(o->aux().maskPartner->depth, o->depth + 10000);
    }
    const coreplayer::SRECT fieldBounds = edit.bounds();
    EXPECT_EQ(side->getPropertyNumber(sym->aux().maskPartner, 8), (fieldBounds.xmax - fieldBounds.xmin) / 20.0);
    EXPECT_EQ(side->getPropertyNumber(sym->aux().maskPartner, 9), (fieldBounds.ymax - fieldBounds.ymin - 60) / 20.0);
    // The symbol is shown at the size the tag gives, the file at its own.
    EXPECT_EQ(side->getPropertyNumber(sym, 8), 30);
    EXPECT_EQ(side->getPropertyNumber(sym, 9), 20);
    EXPECT_EQ(edit.images()[1].width, 12);
    EXPECT_EQ(edit.images()[1].height, 9);
    EXPECT_TRUE(edit.images()[1].loaded);
    // Each stands where the text flow puts it.
    for (size_t i = 0; i < 2; ++i) {
        double x = 0, y = 0;
        ASSERT_TRUE(edit.imagePosition(edit.images()[i], x, y));
        SObject* o = i == 0 ? sym : photo;
        EXPECT_EQ(side->getPropertyNumber(o, 0), x) << i;
        EXPECT_EQ(side->getPropertyNumber(o, 1), y) << i;
    }
    // Plain text again: the images' objects and masks go.
    rt().setMember(field.object(), "htmlText", str("plain"));
    runUntil(*player, clock.nowMs() + 150, 10);
    EXPECT_EQ(node("t")->firstChild, nullptr);
}

// Host resolution (ASnative 15, 0): the root's own host is granted, another
// domain without a policy file for it is refused; a number names no host,
// and an object collected before the answer hears nothing.
TEST_F(LegacyHttpLoads, HostResolutionAnswersTheObject) {
    coreplayer::installScriptNetService();
    const ScriptAtom args[2] = {num(15), num(0)};
    ScriptRoot resolve(rt(), rt().call(rt().getMember(rt().global, "ASnative"), ScriptAtom::undefined(), args));
    ASSERT_TRUE(rt().isCallable(resolve.get()));
    auto listener = [&] {
        ScriptObject* o = rt().newObject();
        rt().setMember(o, "onResolveSuccess", rt().objectValue(rt().newNativeFunction(kRecorderNatives, 8)));
        rt().setMember(o, "onResolveFailure", rt().objectValue(rt().newNativeFunction(kRecorderNatives, 9)));
        return rt().objectValue(o);
    };
    std::string own = qelnettest::peerUrl("");
    own = own.substr(own.find("://") + 3);
    // Another loopback address: another domain, whose policy files no
    // other test asks for (the policy files are the process's).
    std::string other = own;
    other.replace(other.find("127.0.0.1"), 9, "127.0.0.2");
    ScriptRoot asker(rt(), listener());
    heard.clear();
    for (const std::string& host : {own, other}) {
        const ScriptAtom h = str(host.c_str());
        rt().call(resolve.get(), asker.get(), std::span(&h, 1));
        pumpLoads();
    }
    const ScriptAtom number = num(7);
    rt().call(resolve.get(), asker.get(), std::span(&number, 1));
    {
        ScriptRoot gone(rt(), listener());
        const ScriptAtom h = str(other.c_str());
        rt().call(resolve.get(), gone.get(), std::span(&h, 1));
    }
    rt().collect();
    pumpLoads();
    EXPECT_EQ(heard, (std::vector<std::string>{"onResolveSuccess " + own, "onResolveFailure " + other}));

    // Asked by a movie from "localhost": its own host is granted, the
    // root's is not.
    loadOwnAndOtherLevels();
    coreplayer::ScriptPlayer* foreign = player->findLevel(3);
    ASSERT_NE(foreign, nullptr);
    std::string itsOwn = own;
    itsOwn.replace(itsOwn.find("127.0.0.1"), 9, "localhost");
    heard.clear();
    for (const std::string& host : {itsOwn, own}) {
        const ScriptAtom h = str(host.c_str());
        rt().callingTimeline = foreign->rootObject();
        rt().call(resolve.get(), asker.get(), std::span(&h, 1));
        rt().callingTimeline = nullptr;
        pumpLoads();
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"onResolveSuccess " + itsOwn, "onResolveFailure " + own}));
}

// System.setClipboard is taken only from a user's action here (the root is
// remote content); otherwise it leaves warning 101. Taken or not, the
// device's pasteboard keeps what it held, as the script side's does.
// showRedrawRegions switches the outlines and their colour, made opaque.
TEST_F(LegacyHttpLoads, ClipboardAndRedrawRegions) {
    auto pasteboard = qelhost::HostClipboard::create(qelhost::HostClipboard::Kind::General);
    pasteboard->setText("before");
    ScriptAtom system = rt().getMember(rt().global, "System");
    const size_t warned = player->debuggerWarnings().size();
    call(system, "setClipboard", {str("refused")});
    EXPECT_EQ(pasteboard->text().value_or(""), "before");
    ASSERT_EQ(player->debuggerWarnings().size(), warned + 1);
    EXPECT_EQ(player->debuggerWarnings().back().rfind("101 ", 0), 0u) << player->debuggerWarnings().back();
    player->setUserEvent(true);
    call(system, "setClipboard", {str("copied"), str("two arguments")});
    EXPECT_EQ(pasteboard->text().value_or(""), "before");
    call(system, "setClipboard", {str("copied")});
    player->setUserEvent(false);
    EXPECT_EQ(player->debuggerWarnings().size(), warned + 1);
    EXPECT_EQ(pasteboard->text().value_or(""), "before");

    ScriptAtom show = rt().getMember(rt().global, "showRedrawRegions");
    rt().call(show, ScriptAtom::undefined(), std::vector<ScriptAtom>{ScriptAtom::boolean(true), num(0x00FF00)});
    EXPECT_TRUE(player->showRedrawRegions());
    EXPECT_EQ(player->redrawRegionColor(), 0xFF00FF00u);
    rt().call(show, ScriptAtom::undefined(), std::vector<ScriptAtom>{ScriptAtom::boolean(true)});
    EXPECT_EQ(player->redrawRegionColor(), 0xFFFF0000u);
    rt().call(show, ScriptAtom::undefined(), std::vector<ScriptAtom>{ScriptAtom::boolean(false)});
    EXPECT_FALSE(player->showRedrawRegions());
}

namespace {

// A socket peer that answers a policy-file request with a policy granting
// every port, and on any other connection sends "é" (in UTF-8), a zero byte
// and "b",
// later "c" and a zero byte, then echoes the first three bytes it gets and
// closes.
struct XMLSocketPeer {
    std::string script = "/tmp/qelxmlsocket" + std::to_string(getpid()) + ".sh";
    std::unique_ptr<qelnettest::EchoPeer> peer;
    XMLSocketPeer() {
        std::ofstream f(script);
        f << "if IFS= read -r -d '' -t 1 first; then\n"
             "  [ \"$first\" = '<policy-file-request/>' ] && "
             "printf \"<cross-domain-policy><allow-access-from domain='*' to-ports='*'/></cross-domain-policy>\\0\"\n"
             "  exit 0\n"
             "fi\n"
             "printf '\\303\\251\\0b'; sleep 0.3; printf 'c\\0'; head -c 3\n";
        f.close();
        peer = std::make_unique<qelnettest::EchoPeer>("SYSTEM:bash " + script);
    }
    ~XMLSocketPeer() { std::remove(script.c_str()); }
};

} // namespace

// XMLSocket over a loopback peer: the policy check, messages split at zero
// bytes across chunks (onData, and through the class's own onData the
// parsed onXML), send's zero byte, onClose; a port nothing listens on is
// reported false only at the time-out (at least 250 ms), as is a negative
// port; a port above 65535 starts nothing.
TEST_F(LegacyHttpLoads, XMLSocketTalksToAPeer) {
    coreplayer::installScriptNetService();
    XMLSocketPeer peer;
    ASSERT_GT(peer.peer->port(), 0);
    std::vector<std::string> got;
    ScriptRoot socket(rt(), rt().construct(rt().getMember(rt().global, "XMLSocket"), {}));
    ASSERT_TRUE(socket.get().isObject());
    auto listen = [&](ScriptAtom target, const char* name) {
        rt().setMember(target.object(), name,
                       rt().objectValue(rt().newHostFunction([&got, name](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                           std::string line = name;
                           for (ScriptAtom x : a) line += " " + r.toUtf8(x);
                           got.push_back(line);
                           return ScriptAtom::undefined();
                       })));
    };
    for (const char* name : {"onConnect", "onData", "onClose"}) listen(socket.get(), name);
    auto waitFor = [&](size_t lines, double atLeastMs = 0) {
        const double start = clock.nowMs();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while ((got.size() < lines || clock.nowMs() - start < atLeastMs) && std::chrono::steady_clock::now() < until) {
            runUntil(*player, clock.nowMs() + 10, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    EXPECT_EQ(text(call(socket.get(), "connect", {str("127.0.0.1")})), "false");
    EXPECT_EQ(text(call(socket.get(), "connect", {str("127.0.0.1"), num(65536)})), "false");
    EXPECT_EQ(text(call(socket.get(), "connect", {str("127.0.0.1"), num(peer.peer->port())})), "true");
    waitFor(3);
    ASSERT_EQ(got, (std::vector<std::string>{"onConnect true", "onData \u00e9", "onData bc"}));
    call(socket.get(), "send", {str("x"), str("y")});
    waitFor(5);
    EXPECT_EQ(got, (std::vector<std::string>{"onConnect true", "onData \u00e9", "onData bc", "onData xy", "onClose"}));

    // The class's own onData parses the message for onXML; with the code
    // page on, each byte is one character both ways.
    rt().useCodepage = true;
    ScriptRoot second(rt(), rt().construct(rt().getMember(rt().global, "XMLSocket"), {}));
    listen(second.get(), "onXML");
    listen(second.get(), "onClose");
    got.clear();
    EXPECT_EQ(text(call(second.get(), "connect", {ScriptAtom::null(), num(peer.peer->port())})), "true");
    waitFor(2);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "onXML \u00c3\u00a9");
    ScriptAtom eAcute = rt().string(std::u16string_view(u"\u00e9"));
    call(second.get(), "send", {eAcute, str("z")});
    waitFor(4);
    EXPECT_EQ(got, (std::vector<std::string>{"onXML \u00c3\u00a9", "onXML bc", "onXML \u00e9z", "onClose"}));
    rt().useCodepage = false;

    // Nothing listens: false, once the time-out (100 counts as 250) passed.
    ScriptRoot refused(rt(), rt().construct(rt().getMember(rt().global, "XMLSocket"), {}));
    listen(refused.get(), "onConnect");
    rt().setMember(refused.get().object(), "timeout", num(100));
    got.clear();
    const double started = clock.nowMs();
    EXPECT_EQ(text(call(refused.get(), "connect", {str("127.0.0.1"), num(qelnettest::freeLoopbackPort())})), "true");
    waitFor(1);
    EXPECT_EQ(got, (std::vector<std::string>{"onConnect false"}));
    EXPECT_GE(clock.nowMs() - started, 250);
    // A negative port starts the connect, which fails the same way.
    got.clear();
    const double again = clock.nowMs();
    EXPECT_EQ(text(call(refused.get(), "connect", {str("127.0.0.1"), num(-1)})), "true");
    waitFor(1);
    EXPECT_EQ(got, (std::vector<std::string>{"onConnect false"}));
    EXPECT_GE(clock.nowMs() - again, 250);
    (void)kXMLSockets;
}

// With networking "none" the legacy network natives start nothing: an
// XMLSocket connect, a LocalConnection connect or send, and a browse for
// files (from a user's action) all answer false.
TEST_F(LegacyHttpLoads, NoNetworkingRefusesTheLegacyNetworkNatives) {
    coreplayer::installScriptNetService();
    player->setAllowNetworking(2);
    ASSERT_STREQ(player->allowNetworkingName(), "none");
    auto made = [&](const char* cls) {
        return std::make_unique<ScriptRoot>(rt(), rt().construct(rt().getMember(rt().global, cls), {}));
    };
    auto socket = made("XMLSocket"), lc = made("LocalConnection"), file = made("FileReference"),
         files = made("FileReferenceList");
    player->setUserEvent(true);
    const struct {
        ScriptAtom self;
        const char* method;
        std::vector<ScriptAtom> args;
    } refused[] = {
        {socket->get(), "connect", {str("127.0.0.1"), num(qelnettest::freeLoopbackPort())}},
        {lc->get(), "connect", {str("_qelNoNetworking")}},
        {lc->get(), "send", {str("_qelNoNetworking"), str("hello")}},
        {file->get(), "browse", {}},
        {files->get(), "browse", {}},
    };
    for (const auto& r : refused) EXPECT_EQ(text(call(r.self, r.method, r.args)), "false") << r.method;
    player->setUserEvent(false);
}

// System.security.loadPolicyFile with a socket address: the policy server
// it names grants the port, which no other policy file grants.
TEST_F(LegacyHttpLoads, AnExplicitSocketPolicyFileOpensAPort) {
    coreplayer::installScriptNetService();
    const std::string dataScript = "/tmp/qelxmlsocketdata" + std::to_string(getpid()) + ".sh";
    {
        // Answers no policy request; otherwise sends one message.
        std::ofstream f(dataScript);
        f << "if IFS= read -r -d '' -t 1 first; then exit 0; fi\n"
             "printf 'hi\\0'; sleep 1\n";
    }
    qelnettest::EchoPeer data("SYSTEM:bash " + dataScript);
    ASSERT_GT(data.port(), 0);
    const std::string policyScript = "/tmp/qelxmlsocketpolicy" + std::to_string(getpid()) + ".sh";
    {
        std::ofstream f(policyScript);
        f << "IFS= read -r -d '' -t 2 first\n"
             "printf \"<cross-domain-policy><allow-access-from domain='*' to-ports='"
          << data.port() << "'/></cross-domain-policy>\\0\"\n";
    }
    qelnettest::EchoPeer policy("SYSTEM:bash " + policyScript);
    ASSERT_GT(policy.port(), 0);
    std::vector<std::string> got;
    auto socketWithHandlers = [&] {
        auto socket = std::make_unique<ScriptRoot>(rt(), rt().construct(rt().getMember(rt().global, "XMLSocket"), {}));
        for (const char* name : {"onConnect", "onData"})
            rt().setMember(socket->get().object(), name,
                           rt().objectValue(rt().newHostFunction(
                               [&got, name](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                                   std::string line = name;
                                   for (ScriptAtom x : a) line += " " + r.toUtf8(x);
                                   got.push_back(line);
                                   return ScriptAtom::undefined();
                               })));
        return socket;
    };
    auto waitFor = [&](size_t lines) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (got.size() < lines && std::chrono::steady_clock::now() < until) {
            runUntil(*player, clock.nowMs() + 10, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    auto refused = socketWithHandlers();
    EXPECT_EQ(text(call(refused->get(), "connect", {str("127.0.0.1"), num(data.port())})), "true");
    waitFor(1);
    EXPECT_EQ(got, (std::vector<std::string>{"onConnect false"}));
    got.clear();
    ScriptAtom security = get(rt().getMember(rt().global, "System"), "security");
    const std::string named = "xmlsocket://127.0.0.1:" + std::to_string(policy.port());
    EXPECT_EQ(text(call(security, "loadPolicyFile", {str(named.c_str())})), "true");
    auto granted = socketWithHandlers();
    EXPECT_EQ(text(call(granted->get(), "connect", {str("127.0.0.1"), num(data.port())})), "true");
    waitFor(2);
    EXPECT_EQ(got, (std::vector<std::string>{"onConnect true", "onData hi"}));
    std::remove(dataScript.c_str());
    std::remove(policyScript.c_str());
}

// LocalConnection: names with a colon or not text are refused, the
// reserved method names in any case too; a message reaches the listener's
// method with its arguments and the sender hears "status", or "error" once
// nobody listens; isPerUser cannot change once the object was used.
TEST_F(LegacyHttpLoads, LocalConnectionCarriesMessagesBetweenObjects) {
    std::vector<std::string> got;
    auto make = [&]() { return std::make_unique<ScriptRoot>(rt(), rt().construct(rt().getMember(rt().global, "LocalConnection"), {})); };
    auto listen = [&](ScriptAtom target, const char* name) {
        rt().setMember(target.object(), name,
                       rt().objectValue(rt().newHostFunction([&got, name](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                           std::string line = name;
                           for (ScriptAtom x : a)
                               line += " " + (x.isObject() ? "level=" + r.toUtf8(r.getMember(x.object(), "level")) : r.toUtf8(x));
                           got.push_back(line);
                           return ScriptAtom::undefined();
                       })));
    };
    auto waitFor = [&](size_t lines) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (got.size() < lines && std::chrono::steady_clock::now() < until) {
            runUntil(*player, clock.nowMs() + 20, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    auto receiver = make(), sender = make();
    ASSERT_TRUE(receiver->get().isObject());
    listen(receiver->get(), "hello");
    listen(sender->get(), "onStatus");
    const std::string name = "_qelLegacy" + std::to_string(getpid());
    EXPECT_EQ(text(call(receiver->get(), "connect", {str("a:b")})), "false");
    EXPECT_EQ(text(call(receiver->get(), "connect", {str("")})), "false");
    EXPECT_EQ(text(call(receiver->get(), "connect", {num(5)})), "false");
    EXPECT_EQ(text(call(receiver->get(), "connect", {str(name.c_str())})), "true");
    EXPECT_EQ(text(call(receiver->get(), "connect", {str(name.c_str())})), "false"); // listening already
    EXPECT_EQ(text(call(sender->get(), "send", {str(name.c_str()), str("ONSTATUS")})), "false");
    EXPECT_EQ(text(call(sender->get(), "send", {str(name.c_str()), str("allowDomain")})), "false");
    EXPECT_EQ(text(call(sender->get(), "send", {str(name.c_str())})), "undefined");
    EXPECT_EQ(text(call(sender->get(), "send", {str(name.c_str()), str("hello"), num(1), str("two"), ScriptAtom::boolean(true)})),
              "true");
    waitFor(2);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"hello 1 two true", "onStatus level=status"}));

    got.clear();
    EXPECT_EQ(text(call(receiver->get(), "close")), "true");
    EXPECT_EQ(text(call(receiver->get(), "close")), "false");
    EXPECT_EQ(text(call(sender->get(), "send", {str(name.c_str()), str("hello")})), "true");
    waitFor(1);
    EXPECT_EQ(got, (std::vector<std::string>{"onStatus level=error"}));

    // A sender of another domain (another player's sender on the channels):
    // the listener's allowDomain decides, asked with the sender's domain.
    std::vector<std::string> asked;
    bool allow = false;
    rt().setMember(receiver->get().object(), "allowDomain",
                   rt().objectValue(rt().newHostFunction([&](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                       asked.push_back(a.empty() ? "?" : r.toUtf8(a[0]));
                       return ScriptAtom::boolean(allow);
                   })));
    EXPECT_EQ(text(call(receiver->get(), "connect", {str(name.c_str())})), "true");
    struct Foreign : coreplayer::LocalConnectionClient {
        std::optional<bool> allowDomain(const std::string&, const std::string&) override { return std::nullopt; }
        void call(const std::string&, const std::vector<coreplayer::LcValue>&) override {}
        void onStatus(const std::string&) override {}
    } foreign;
    coreplayer::LocalConnectionChannel foreignChannel;
    const coreplayer::ContentSecurity other{"http://other.example.com/m.swf", coreplayer::kSandboxRemote, 9};
    auto sendFromOther = [&](size_t heardBefore) {
        got.clear();
        EXPECT_TRUE(foreignChannel.send(&foreign, other, name, "hello", {coreplayer::LcValue::num(7)}));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (asked.size() <= heardBefore && std::chrono::steady_clock::now() < until) {
            foreignChannel.pump(coreplayer::LocalConnectionChannel::systemClock());
            runUntil(*player, clock.nowMs() + 20, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    sendFromOther(0);
    EXPECT_EQ(asked, (std::vector<std::string>{"other.example.com"}));
    EXPECT_EQ(got, (std::vector<std::string>{}));
    allow = true;
    sendFromOther(1);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(got, (std::vector<std::string>{"hello 7"}));
    foreignChannel.forget(&foreign);
    EXPECT_EQ(text(call(receiver->get(), "close")), "true");

    // An object made by another domain's movie (level 3, from "localhost")
    // acts under that movie's domain.
    loadOwnAndOtherLevels();
    ASSERT_NE(player->findLevel(3), nullptr);
    rt().callingTimeline = player->findLevel(3)->rootObject();
    auto childs = make();
    rt().callingTimeline = nullptr;
    EXPECT_EQ(text(call(childs->get(), "domain")), "localhost");
    EXPECT_NE(text(call(receiver->get(), "domain")), "localhost");

    // isPerUser switches only an object not used yet.
    const size_t warned = player->debuggerWarnings().size();
    rt().setMember(sender->get().object(), "isPerUser", ScriptAtom::boolean(true));
    EXPECT_EQ(text(get(sender->get(), "isPerUser")), "false");
    ASSERT_EQ(player->debuggerWarnings().size(), warned + 1);
    EXPECT_EQ(player->debuggerWarnings().back().rfind("102 ", 0), 0u) << player->debuggerWarnings().back();
    auto fresh = make();
    rt().setMember(fresh->get().object(), "isPerUser", ScriptAtom::boolean(true));
    EXPECT_EQ(text(get(fresh->get(), "isPerUser")), "true");
    (void)kXMLSockets;
}

namespace {

// A file dialog that answers with the paths it is given (none: cancelled).
struct AnsweringDialogs final : coreplayer::FileDialogHost {
    std::vector<std::string> paths;
    std::vector<bool> asked; // multiple, per dialog
    bool openFiles(bool multiple, std::vector<std::string>& out) override {
        asked.push_back(multiple);
        out = paths;
        return !paths.empty();
    }
};

} // namespace

// download answers false: from a user's action with a URL the player
// takes, the device's alert says it has no downloads; a script URL is a
// security error; outside a user's action, with no URL or a bad file name
// nothing is said.
TEST_F(LegacyHttpLoads, FileReferenceDownloadShowsTheDevicesAlert) {
    std::vector<std::string> alerts, got;
    coreplayer::setLegacyErrorAlert(
        [&alerts](const std::string& title, const std::string& message) { alerts.push_back(title + ": " + message); });
    ScriptRoot file(rt(), rt().construct(rt().getMember(rt().global, "FileReference"), {}));
    ASSERT_TRUE(file.get().isObject());
    ScriptObject* listener = rt().newObject();
    rt().setMember(listener, "onSecurityError",
                   rt().objectValue(rt().newHostFunction([&got](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                       got.push_back("onSecurityError" + (a.size() == 2 ? " " + r.toUtf8(a[1]) : std::string()));
                       return ScriptAtom::undefined();
                   })));
    get(file.get(), "_listeners").object()->pushElement(rt().objectValue(listener));
    const std::string url = qelnettest::peerUrl("/file.bin");
    EXPECT_EQ(text(call(file.get(), "download", {str(url.c_str())})), "false"); // not from a user's action
    player->setUserEvent(true);
    EXPECT_EQ(text(call(file.get(), "download")), "false");
    EXPECT_EQ(text(call(file.get(), "download", {str("")})), "false");
    EXPECT_EQ(text(call(file.get(), "download", {str(url.c_str()), str("../up.bin")})), "false");
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(text(call(file.get(), "download", {str(url.c_str()), str("file.bin")})), "false");
    EXPECT_EQ(alerts, (std::vector<std::string>{"Download Error: File downloads not supported."}));
    EXPECT_EQ(text(call(file.get(), "download", {str("javascript:alert(1)")})), "false");
    player->setUserEvent(false);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(got, (std::vector<std::string>{"onSecurityError securitySandboxError"}));
    coreplayer::setLegacyErrorAlert(nullptr);
}

// FileReference and FileReferenceList: browse only from a user's action
// (the root is remote content) and with a valid filter list; the dialog's
// answer reaches the listeners at the next frame, and the chosen file's
// facts read back; postData keeps its value against "null".
TEST_F(LegacyHttpLoads, FileReferenceBrowsesThroughTheDialogs) {
    AnsweringDialogs dialogs;
    coreplayer::installFileDialogHost(&dialogs);
    const std::string notes = writeFile("notes.txt", std::vector<uint8_t>(12, 'n'));
    const std::string more = writeFile("more.bin", std::vector<uint8_t>(3, 'm'));
    std::vector<std::string> got;
    ScriptObject* listener = rt().newObject();
    for (const char* name : {"onSelect", "onCancel"})
        rt().setMember(listener, name,
                       rt().objectValue(rt().newHostFunction([&got, name](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom> a) {
                           got.push_back(std::string(name) + (a.size() == 1 && a[0].isObject() ? " object" : " ?"));
                           return ScriptAtom::undefined();
                       })));
    ScriptRoot file(rt(), rt().construct(rt().getMember(rt().global, "FileReference"), {}));
    ASSERT_TRUE(file.get().isObject());
    get(file.get(), "_listeners").object()->pushElement(rt().objectValue(listener));
    auto filters = [&](int n, bool emptyMac) {
        ScriptObject* list = rt().newArray();
        for (int i = 0; i < n; ++i) {
            ScriptObject* f = rt().newObject();
            rt().setMember(f, "description", str("Text"));
            rt().setMember(f, "extension", str("*.txt"));
            if (emptyMac) rt().setMember(f, "macType", str(""));
            list->pushElement(rt().objectValue(f));
        }
        return rt().objectValue(list);
    };
    EXPECT_EQ(text(call(file.get(), "browse")), "false"); // not from a user's action
    player->setUserEvent(true);
    EXPECT_EQ(text(call(file.get(), "browse", {filters(1024, false)})), "false");
    EXPECT_EQ(text(call(file.get(), "browse", {filters(1, true)})), "false");
    EXPECT_EQ(text(call(file.get(), "browse", {num(3)})), "false");
    EXPECT_EQ(text(call(file.get(), "upload", {str("http://127.0.0.1/up")})), "false");
    // Cancelled first, then a file chosen.
    EXPECT_EQ(text(call(file.get(), "browse", {filters(2, false)})), "true");
    EXPECT_EQ(text(call(file.get(), "browse")), "false"); // one dialog at a time
    {
        // in the player: another object's browse waits for it too
        ScriptRoot other(rt(), rt().construct(rt().getMember(rt().global, "FileReference"), {}));
        ScriptRoot otherList(rt(), rt().construct(rt().getMember(rt().global, "FileReferenceList"), {}));
        EXPECT_EQ(text(call(other.get(), "browse")), "false");
        EXPECT_EQ(text(call(otherList.get(), "browse")), "false");
        EXPECT_TRUE(get(otherList.get(), "fileList").isUndefined());
    }
    EXPECT_EQ(text(get(file.get(), "name")), "undefined");
    runUntil(*player, clock.nowMs() + 100, 10);
    EXPECT_EQ(got, (std::vector<std::string>{"onCancel object"}));
    dialogs.paths = {notes};
    EXPECT_EQ(text(call(file.get(), "browse")), "true");
    player->setUserEvent(false);
    runUntil(*player, clock.nowMs() + 100, 10);
    EXPECT_EQ(got, (std::vector<std::string>{"onCancel object", "onSelect object"}));
    EXPECT_EQ(text(get(file.get(), "name")), "notes.txt");
    EXPECT_EQ(text(get(file.get(), "type")), ".txt");
    EXPECT_EQ(text(get(file.get(), "size")), "12");
    EXPECT_TRUE(get(file.get(), "creator").isUndefined());
    struct stat st;
    ASSERT_EQ(stat(notes.c_str(), &st), 0);
    const double mtime = double(st.st_mtim.tv_sec) * 1000 + double(st.st_mtim.tv_nsec / 1000000);
    EXPECT_EQ(text(call(get(file.get(), "modificationDate"), "getTime")), text(num(mtime)));
    EXPECT_TRUE(get(file.get(), "postData").isUndefined());
    rt().setMember(file.get().object(), "postData", str("a=1"));
    rt().setMember(file.get().object(), "postData", str("null"));
    EXPECT_EQ(text(get(file.get(), "postData")), "a=1");
    rt().setMember(file.get().object(), "name", str("other"));
    EXPECT_EQ(text(get(file.get(), "name")), "notes.txt"); // read-only

    // A list's browse fills fileList with one FileReference per file.
    ScriptRoot list(rt(), rt().construct(rt().getMember(rt().global, "FileReferenceList"), {}));
    get(list.get(), "_listeners").object()->pushElement(rt().objectValue(listener));
    dialogs.paths = {notes, more};
    player->setUserEvent(true);
    EXPECT_EQ(text(call(list.get(), "browse")), "true");
    player->setUserEvent(false);
    got.clear();
    runUntil(*player, clock.nowMs() + 100, 10);
    EXPECT_EQ(got, (std::vector<std::string>{"onSelect object"}));
    ScriptAtom files = get(list.get(), "fileList");
    ASSERT_TRUE(files.isObject());
    ASSERT_EQ(files.object()->arrayLength(), 2);
    ScriptAtom second;
    ASSERT_TRUE(files.object()->getElement(1, second));
    EXPECT_EQ(text(get(second, "name")), "more.bin");
    EXPECT_EQ(text(get(second, "size")), "3");
    EXPECT_EQ(dialogs.asked, (std::vector<bool>{false, false, true}));
    coreplayer::installFileDialogHost(nullptr);

    // Upload: the file as a multipart POST with postData's pairs (empty
    // ones left out, '+' and %XX decoded); the peer's answer is the
    // request it saw.
    coreplayer::installScriptNetService();
    for (const char* name : {"onOpen", "onProgress", "onComplete", "onUploadCompleteData", "onHTTPError", "onIOError",
                             "onSecurityError"})
        rt().setMember(listener, name,
                       rt().objectValue(rt().newHostFunction([&got, name](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                           std::string line = name;
                           for (size_t i = 1; i < a.size(); ++i) line += " " + r.toUtf8(a[i]);
                           got.push_back(line);
                           return ScriptAtom::undefined();
                       })));
    auto uploadEnds = [&](std::vector<ScriptAtom> args) {
        got.clear();
        const std::string started = text(call(file.get(), "upload", args));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (started == "true" && (got.empty() || (got.back().rfind("onUploadCompleteData", 0) != 0 &&
                                                     got.back().rfind("onHTTPError", 0) != 0 &&
                                                     got.back().rfind("onIOError", 0) != 0)) &&
               std::chrono::steady_clock::now() < until) {
            runUntil(*player, clock.nowMs() + 20, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return started;
    };
    EXPECT_EQ(text(call(file.get(), "upload", {str(qelnettest::peerUrl("/echo").c_str()), str("null")})), "false");
    EXPECT_EQ(text(call(file.get(), "upload", {str(qelnettest::peerUrl("/echo").c_str()), str("")})), "false");
    EXPECT_EQ(uploadEnds({str("ftp://127.0.0.1/up")}), "false");
    EXPECT_EQ(got, (std::vector<std::string>{"onIOError"}));
    rt().setMember(file.get().object(), "postData", str("a=1&b=&c=x+y%21"));
    EXPECT_EQ(uploadEnds({str(qelnettest::peerUrl("/echo").c_str()), str("up")}), "true");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "onOpen");
    EXPECT_EQ(got[1], "onProgress 12 12");
    EXPECT_EQ(got[2], "onComplete");
    const std::string& echo = got[3];
    for (const char* part : {"\"method\": \"POST\"", "multipart/form-data; boundary=----------",
                             "name=\\\"Filename\\\"\\r\\n\\r\\nnotes.txt\\r\\n--",
                             "name=\\\"a\\\"\\r\\n\\r\\n1\\r\\n--", "name=\\\"c\\\"\\r\\n\\r\\nx y!\\r\\n--",
                             "name=\\\"up\\\"; filename=\\\"notes.txt\\\"\\r\\nContent-Type: application/octet-stream\\r\\n\\r\\nnnnnnnnnnnnn\\r\\n--",
                             "name=\\\"Upload\\\"\\r\\n\\r\\nSubmit Query\\r\\n--"})
        EXPECT_NE(echo.find(part), std::string::npos) << part << "\n" << echo;
    EXPECT_EQ(echo.find("name=\\\"b\\\""), std::string::npos) << echo;
    EXPECT_EQ(uploadEnds({str(qelnettest::peerUrl("/status/500").c_str())}), "true");
    EXPECT_EQ(got, (std::vector<std::string>{"onOpen", "onHTTPError 500"}));
    // Another domain that no policy file opens: a security error, nothing sent.
    std::string other = qelnettest::peerUrl("/echo");
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    EXPECT_EQ(uploadEnds({str(other.c_str())}), "true");
    EXPECT_EQ(got, (std::vector<std::string>{"onSecurityError securitySandboxError"}));
}

namespace {

// A window client with an input method that takes what it is handed and
// says what it was asked.
struct InputMethodClient final : coreplayer::ViewClient {
    std::vector<std::string>* asked = nullptr;
    bool on = false;
    std::string mode = "JAPANESE_HIRAGANA";
    void drawBounds(int32_t& w, int32_t& h) override { w = h = 40; }
    void present(const coreplayer::SurfacePixels&, const coreplayer::SRECT*, int) override {}
    bool isTextEntryActive() override { return on; }
    bool setTextEntryActive(bool v) override {
        asked->push_back(v ? "enable" : "disable");
        on = v;
        return true;
    }
    std::string inputConversionMode() override { return mode; }
    bool setInputConversionMode(const std::string& m) override {
        asked->push_back("mode " + m);
        mode = m;
        return true;
    }
    bool setCompositionText(const std::u16string& t) override {
        asked->push_back("compose " + std::string(t.begin(), t.end()));
        return true;
    }
    bool convertComposition() override {
        asked->push_back("convert");
        return true;
    }
};

} // namespace

// Content of a local file that may not reach the network opens no socket.
TEST_F(LegacyLoads, LocalFileContentOpensNoSocket) {
    ASSERT_EQ(coreplayer::rootContentSecurity(*player).sandbox, coreplayer::kSandboxLocalWithFile);
    ScriptRoot socket(rt(), rt().construct(rt().getMember(rt().global, "XMLSocket"), {}));
    EXPECT_EQ(text(call(socket.get(), "connect", {str("127.0.0.1"), num(80)})), "false");
    EXPECT_EQ(text(call(socket.get(), "connect", {ScriptAtom::null(), num(80)})), "false");
}

// System.IME goes to the window view's client: without a view every answer
// is false or "UNKNOWN"; the setters take only a boolean or a text.
TEST_F(LegacyLoads, InputMethodGoesToTheWindowsViewClient) {
    ScriptAtom ime = get(rt().getMember(rt().global, "System"), "IME");
    auto all = [&]() {
        std::vector<std::string> answers;
        answers.push_back(text(call(ime, "getEnabled")));
        answers.push_back(text(call(ime, "setEnabled", {ScriptAtom::boolean(true)})));
        answers.push_back(text(call(ime, "getConversionMode")));
        answers.push_back(text(call(ime, "setConversionMode", {str("KOREAN")})));
        answers.push_back(text(call(ime, "setCompositionString", {str("ka")})));
        answers.push_back(text(call(ime, "doConversion")));
        std::string line;
        for (const std::string& a : answers) line += (line.empty() ? "" : " ") + a;
        return line;
    };
    ASSERT_EQ(player->windowHost(), nullptr);
    EXPECT_EQ(all(), "false false UNKNOWN false false false");

    std::vector<std::string> asked;
    ASSERT_NE(player->makeNativeWindow(*player->mainDisplayList()), nullptr);
    auto client = std::make_unique<InputMethodClient>();
    client->asked = &asked;
    player->windowHost()->setClient(std::move(client));
    EXPECT_EQ(all(), "false true JAPANESE_HIRAGANA true true true");
    EXPECT_EQ(text(call(ime, "getEnabled")), "true");
    EXPECT_EQ(text(call(ime, "getConversionMode")), "KOREAN");
    // Other kinds of argument are refused before the client hears them.
    EXPECT_EQ(text(call(ime, "setEnabled", {str("false")})), "false");
    EXPECT_EQ(text(call(ime, "setEnabled")), "false");
    EXPECT_EQ(text(call(ime, "setConversionMode", {num(3)})), "false");
    EXPECT_EQ(text(call(ime, "setCompositionString", {ScriptAtom::null()})), "false");
    EXPECT_EQ(asked, (std::vector<std::string>{"enable", "mode KOREAN", "compose ka", "convert"}));
}

// Stage's full screen in a real player: the source rectangle is the
// player's (kept while not in full screen, inverted ones clear it), the
// display state and the full-screen size go through the window's view, and
// the player's permission decides whether full screen may be entered.
TEST_F(LegacyLoads, StageFullScreenIsThePlayersAndItsView) {
    ScriptAtom stage = rt().getMember(rt().global, "Stage");
    auto rect = [&](double x, double y, double w, double h) {
        ScriptObject* o = rt().newObject();
        rt().setMember(o, "x", num(x));
        rt().setMember(o, "y", num(y));
        rt().setMember(o, "width", num(w));
        rt().setMember(o, "height", num(h));
        return rt().objectValue(o);
    };
    auto sourceRect = [&]() {
        ScriptAtom r = get(stage, "fullScreenSourceRect");
        if (!r.isObject()) return text(r);
        return text(get(r, "xMin")) + " " + text(get(r, "xMax")) + " " + text(get(r, "yMin")) + " " + text(get(r, "yMax"));
    };
    EXPECT_EQ(sourceRect(), "null");
    rt().setMember(stage.object(), "fullScreenSourceRect", rect(10, 20, 300, 200));
    EXPECT_EQ(sourceRect(), "10 310 20 220");
    const coreplayer::SRECT& kept = player->fullScreenSourceRect();
    EXPECT_EQ(kept.xmin, 10);
    EXPECT_EQ(kept.ymax, 220);
    rt().setMember(stage.object(), "fullScreenSourceRect", rect(10, 20, -5, 200));
    EXPECT_EQ(sourceRect(), "null");
    rt().setMember(stage.object(), "fullScreenSourceRect", rect(0, 0, 64, 48));
    // Without a view there is no display state and no full-screen size.
    EXPECT_EQ(text(get(stage, "displayState")), "undefined");
    EXPECT_EQ(text(get(stage, "fullScreenWidth")), "undefined");

    std::vector<std::string> asked;
    ASSERT_NE(player->makeNativeWindow(*player->mainDisplayList()), nullptr);
    auto client = std::make_unique<InputMethodClient>();
    client->asked = &asked;
    player->windowHost()->setClient(std::move(client));
    EXPECT_EQ(text(get(stage, "displayState")), "normal");
    EXPECT_EQ(text(get(stage, "fullScreenWidth")), "40"); // the view's 40 x 40 device pixels
    EXPECT_EQ(text(get(stage, "fullScreenHeight")), "40");
    rt().setMember(stage.object(), "displayState", str("FULLSCREEN"));
    EXPECT_TRUE(player->windowHost()->isFullScreen());
    EXPECT_EQ(text(get(stage, "displayState")), "fullScreen");
    // In full screen the source rectangle stays as it was.
    rt().setMember(stage.object(), "fullScreenSourceRect", rect(1, 2, 3, 4));
    EXPECT_EQ(sourceRect(), "0 64 0 48");
    rt().setMember(stage.object(), "displayState", str("normal"));
    EXPECT_FALSE(player->windowHost()->isFullScreen());
    EXPECT_EQ(text(get(stage, "displayState")), "normal");
    // A player that does not permit full screen stays as it is.
    player->setFullScreenPermissions(false, false);
    rt().setMember(stage.object(), "displayState", str("fullScreen"));
    EXPECT_EQ(text(get(stage, "displayState")), "normal");
}

// LoadVars: load takes a text's pairs in and tells onLoad; sendAndLoad
// posts the object's pairs with its content type and headers and hands the
// answer to the target's onData; GET puts them after the URL; decode sets
// members; a failed load tells onLoad false; the XML tokenizer answers 0.
TEST_F(LegacyHttpLoads, LoadVarsLoadSendAndDecode) {
    coreplayer::installScriptNetService(); // the permission for custom headers
    const std::string vars = "a=1&b=two%20words";
    ASSERT_TRUE(qelnettest::configurePeer("/vars.txt", std::vector<uint8_t>(vars.begin(), vars.end()), "text/plain"));
    ScriptAtom cls = rt().getMember(rt().global, "LoadVars");
    ScriptRoot lv(rt(), rt().construct(cls, std::vector<ScriptAtom>{}));
    rt().setMember(lv.get().object(), "onLoad", rt().objectValue(rt().newNativeFunction(kRecorderNatives, 6)));
    heard.clear();
    EXPECT_EQ(text(call(lv.get(), "load", {str(qelnettest::peerUrl("/vars.txt").c_str())})), "true");
    EXPECT_EQ(text(get(lv.get(), "loaded")), "false");
    pumpLoads();
    EXPECT_EQ(heard, (std::vector<std::string>{"onLoad true"}));
    EXPECT_EQ(text(get(lv.get(), "a")), "1");
    EXPECT_EQ(text(get(lv.get(), "b")), "two words");
    EXPECT_EQ(text(get(lv.get(), "loaded")), "true");
    EXPECT_EQ(text(get(lv.get(), "_bytesLoaded")), std::to_string(vars.size()));
    // Posting: the object's own pairs, escaped.
    ScriptRoot out(rt(), rt().construct(cls, std::vector<ScriptAtom>{}));
    rt().setMember(out.get().object(), "x", str("a b&c"));
    ScriptObject* headers = rt().newArray();
    headers->pushElement(str("X-Custom"));
    headers->pushElement(str("1"));
    // Hidden, as addRequestHeader keeps it.
    rt().setMember(out.get().object(), "_customHeaders", rt().objectValue(headers), VarFlags::DontEnum);
    ScriptRoot answer(rt(), rt().construct(cls, std::vector<ScriptAtom>{}));
    rt().setMember(answer.get().object(), "onData", rt().objectValue(rt().newNativeFunction(kRecorderNatives, 10)));
    heard.clear();
    EXPECT_EQ(text(call(out.get(), "sendAndLoad", {str(qelnettest::peerUrl("/echo").c_str()), answer.get()})), "true");
    pumpLoads();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].find("\"method\": \"POST\""), std::string::npos) << heard[0];
    EXPECT_NE(heard[0].find("\"body\": \"x=a%20b%26c\""), std::string::npos) << heard[0];
    EXPECT_NE(heard[0].find("\"x-custom\": \"1\""), std::string::npos) << heard[0];
    EXPECT_NE(heard[0].find("application/x-www-form-urlencoded"), std::string::npos) << heard[0];
    heard.clear();
    EXPECT_EQ(text(call(out.get(), "sendAndLoad", {str(qelnettest::peerUrl("/echo").c_str()), answer.get(), str("get")})), "true");
    pumpLoads();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].find("\"method\": \"GET\""), std::string::npos) << heard[0];
    EXPECT_NE(heard[0].find("/echo?x=a%20b%26c"), std::string::npos) << heard[0];
    // Custom headers to another domain that grants nothing: onData hears undefined.
    std::string other = qelnettest::peerUrl("/echo");
    other.replace(other.find("127.0.0.1"), 9, "127.0.0.2");
    heard.clear();
    call(out.get(), "sendAndLoad", {str(other.c_str()), answer.get()});
    pumpLoads();
    EXPECT_EQ(heard, (std::vector<std::string>{"onData undefined"}));
    // Refused and failed requests.
    EXPECT_EQ(text(call(lv.get(), "load", {str("asfunction:f")})), "false");
    EXPECT_EQ(text(call(out.get(), "sendAndLoad", {str("/echo"), num(3)})), "false");
    heard.clear();
    call(lv.get(), "load", {str(qelnettest::peerUrl("/status/404").c_str())});
    pumpLoads();
    EXPECT_EQ(heard, (std::vector<std::string>{"onLoad false"}));
    call(lv.get(), "decode", {str("k=v%21&=skipped&n")});
    EXPECT_EQ(text(get(lv.get(), "k")), "v!");
    // The tokenizer of class 300.
    const ScriptAtom na[2] = {num(300), num(0)};
    ScriptAtom tokenize = rt().call(rt().getMember(rt().global, "ASnative"), ScriptAtom::undefined(), na);
    ScriptObject* tokens = rt().newArray();
    ScriptRoot keep(rt(), rt().objectValue(tokens));
    const ScriptAtom targs[3] = {str("<a k='v'>t</a>"), rt().objectValue(tokens), ScriptAtom::boolean(false)};
    EXPECT_EQ(text(rt().call(tokenize, ScriptAtom::undefined(), targs)), "0");
    EXPECT_EQ(text(get(get(rt().objectValue(tokens), "0"), "value")), "a");
    EXPECT_EQ(text(get(get(get(rt().objectValue(tokens), "0"), "attrs"), "k")), "v");
    EXPECT_EQ(text(get(get(rt().objectValue(tokens), "1"), "value")), "t");
    const ScriptAtom bad[3] = {str("<a"), rt().objectValue(tokens), ScriptAtom::boolean(false)};
    EXPECT_NE(text(rt().call(tokenize, ScriptAtom::undefined(), bad)), "0");
}

// From version 8 a LoadVars or XML object loading over HTTP hears the
// status before its own events; a version 6 object hears none (below).
TEST_F(LegacyHttpLoads8, DataLoadsOfferTheHttpStatus) {
    coreplayer::installScriptNetService(); // the permission of data loads
    const std::string vars = "a=1";
    ASSERT_TRUE(qelnettest::configurePeer("/vars.txt", std::vector<uint8_t>(vars.begin(), vars.end()), "text/plain"));
    for (const char* cls : {"LoadVars", "XML"}) {
        ScriptRoot o(rt(), rt().construct(rt().getMember(rt().global, cls), std::vector<ScriptAtom>{}));
        rt().setMember(o.get().object(), "onLoad", rt().objectValue(rt().newNativeFunction(kRecorderNatives, 6)));
        rt().setMember(o.get().object(), "onHTTPStatus", rt().objectValue(rt().newNativeFunction(kRecorderNatives, 11)));
        heard.clear();
        call(o.get(), "load", {str(qelnettest::peerUrl("/vars.txt").c_str())});
        pumpLoads();
        call(o.get(), "load", {str(qelnettest::peerUrl("/status/404").c_str())});
        pumpLoads();
        EXPECT_EQ(heard, (std::vector<std::string>{"onHTTPStatus 200", "onLoad true", "onHTTPStatus 404", "onLoad false"}))
            << cls;
    }
}

TEST_F(LegacyHttpLoads, DataLoadsBelowVersion8HearNoHttpStatus) {
    coreplayer::installScriptNetService(); // the permission of data loads
    ScriptRoot o(rt(), rt().construct(rt().getMember(rt().global, "LoadVars"), std::vector<ScriptAtom>{}));
    rt().setMember(o.get().object(), "onLoad", rt().objectValue(rt().newNativeFunction(kRecorderNatives, 6)));
    rt().setMember(o.get().object(), "onHTTPStatus", rt().objectValue(rt().newNativeFunction(kRecorderNatives, 11)));
    heard.clear();
    call(o.get(), "load", {str(qelnettest::peerUrl("/status/404").c_str())});
    pumpLoads();
    EXPECT_EQ(heard, (std::vector<std::string>{"onLoad false"}));
}

// Data of another domain needs that domain's policy file: a version 8
// movie of 127.0.0.1 loading LoadVars and XML text from "localhost", which
// grants nobody, hears onData undefined; its own host's text comes in.
TEST_F(LegacyHttpLoads8, DataOfAnotherDomainNeedsItsPolicyFile) {
    coreplayer::installScriptNetService();
    const std::string vars = "a=1";
    ASSERT_TRUE(qelnettest::configurePeer("/vars.txt", std::vector<uint8_t>(vars.begin(), vars.end()), "text/plain"));
    std::string other = qelnettest::peerUrl("/vars.txt");
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    for (const char* cls : {"LoadVars", "XML"}) {
        ScriptRoot o(rt(), rt().construct(rt().getMember(rt().global, cls), std::vector<ScriptAtom>{}));
        rt().setMember(o.get().object(), "onData", rt().objectValue(rt().newNativeFunction(kRecorderNatives, 10)));
        heard.clear();
        call(o.get(), "load", {str(other.c_str())});
        pumpLoads();
        call(o.get(), "load", {str(qelnettest::peerUrl("/vars.txt").c_str())});
        pumpLoads();
        EXPECT_EQ(heard, (std::vector<std::string>{"onData undefined", "onData a=1"})) << cls;
    }
}

// A movie loaded from another domain loads data as itself, not as the root:
// its own domain's data needs no policy file, the root's does.
TEST_F(LegacyHttpLoads8, DataLoadsAreTheCallingMoviesOwn) {
    coreplayer::installScriptNetService();
    const std::string vars = "a=1";
    ASSERT_TRUE(qelnettest::configurePeer("/vars.txt", std::vector<uint8_t>(vars.begin(), vars.end()), "text/plain"));
    loadOwnAndOtherLevels();
    coreplayer::ScriptPlayer* foreign = player->findLevel(3); // from "localhost"
    ASSERT_NE(foreign, nullptr);
    std::string foreignVars = qelnettest::peerUrl("/vars.txt");
    foreignVars.replace(foreignVars.find("127.0.0.1"), 9, "localhost");
    const std::string rootVars = qelnettest::peerUrl("/vars.txt");
    struct Case { coreplayer::ScriptPlayer* caller; const std::string& url; const char* heard; };
    const Case cases[] = {
        {foreign, foreignVars, "onData a=1"},     // its own domain
        {foreign, rootVars, "onData undefined"},  // the root's domain: no policy file opens it
        {nullptr, rootVars, "onData a=1"},        // the root's own code
        {nullptr, foreignVars, "onData undefined"},
    };
    for (const char* cls : {"LoadVars", "XML"})
        for (const Case& c : cases) {
            ScriptRoot o(rt(), rt().construct(rt().getMember(rt().global, cls), std::vector<ScriptAtom>{}));
            rt().setMember(o.get().object(), "onData", rt().objectValue(rt().newNativeFunction(kRecorderNatives, 10)));
            heard.clear();
            rt().callingTimeline = c.caller ? c.caller->rootObject() : nullptr;
            call(o.get(), "load", {str(c.url.c_str())});
            rt().callingTimeline = nullptr;
            pumpLoads();
            EXPECT_EQ(heard, (std::vector<std::string>{c.heard})) << cls << " " << c.url << (c.caller ? " from level 3" : " from the root");
        }
}

// Clips, sounds and text-field images load as the movie whose code asks
// (a field's images as the field's movie), and their pixels and tags are
// read as the movie whose code reads: a movie from "localhost" in level 3
// reads what comes from its own domain with no policy file, and is refused
// the root's domain's unless a policy file there grants "localhost" to its
// own check (the root's grant is the root's).
TEST_F(LegacyHttpLoads8, ClipSoundAndImageLoadsAreTheCallingMoviesOwn) {
    coreplayer::installScriptNetService();
    loadOwnAndOtherLevels();
    coreplayer::ScriptPlayer* foreign = player->findLevel(3);
    ASSERT_NE(foreign, nullptr);
    ScriptAtom level3 = rt().objectValue(side->objectFor(foreign->rootObject()));
    const std::string master = "<cross-domain-policy><site-control permitted-cross-domain-policies='all'/>"
                               "<allow-access-from domain='nobody.invalid'/></cross-domain-policy>";
    const std::string grant = "<cross-domain-policy><allow-access-from domain='localhost'/></cross-domain-policy>";
    ASSERT_TRUE(qelnettest::configurePeer("/crossdomain.xml", std::vector<uint8_t>(master.begin(), master.end()), "text/xml"));
    ASSERT_TRUE(qelnettest::configurePeer("/own/grant/crossdomain.xml", std::vector<uint8_t>(grant.begin(), grant.end()), "text/xml"));
    const std::vector<uint8_t> jpeg = qeltest::writeJpeg(8, 8, 3, false, 95, [](int, int, int c) { return c == 0 ? 255 : 0; });
    const std::vector<uint8_t> mp3 = mp3File(10);
    for (const char* folder : {"/own/plain", "/own/grant"}) {
        ASSERT_TRUE(qelnettest::configurePeer(std::string(folder) + "/pic.jpg", jpeg, "image/jpeg"));
        ASSERT_TRUE(qelnettest::configurePeer(std::string(folder) + "/tune.mp3", mp3, "audio/mpeg"));
    }
    const std::string rootBase = qelnettest::peerUrl("/own");
    std::string foreignBase = rootBase;
    foreignBase.replace(foreignBase.find("127.0.0.1"), 9, "localhost");
    ScriptAtom security = get(rt().getMember(rt().global, "System"), "security");
    auto as = [&](coreplayer::ScriptPlayer* movie) { rt().callingTimeline = movie ? movie->rootObject() : nullptr; };
    // The grant is loaded by level 3's code, for level 3's checks.
    as(foreign);
    EXPECT_EQ(text(call(security, "loadPolicyFile", {str((rootBase + "/grant/crossdomain.xml").c_str())})), "true");
    as(nullptr);

    struct Case {
        const char* what;
        coreplayer::ScriptPlayer* loader; // whose code loads (null: the root's)
        std::string url;                  // without the file name
        bool check;                       // checkPolicyFile
        bool foreignReads, rootReads;
    };
    const Case cases[] = {
        {"level 3, its own domain", foreign, foreignBase + "/plain", false, true, false},
        {"level 3, its own domain, checked", foreign, foreignBase + "/plain", true, true, false},
        {"level 3, the root's domain", foreign, rootBase + "/plain", false, false, true},
        // The check is level 3's: no policy file grants "localhost" here.
        {"level 3, the root's domain, checked", foreign, rootBase + "/plain", true, false, true},
        {"level 3, the root's domain, granted", foreign, rootBase + "/grant", true, true, true},
        {"level 3, the root's domain, not checked", foreign, rootBase + "/grant", false, false, true},
        {"the root, its own domain", nullptr, rootBase + "/plain", true, false, true},
        {"the root, level 3's domain", nullptr, foreignBase + "/plain", false, true, false},
        {"the root, level 3's domain, checked", nullptr, foreignBase + "/plain", true, true, false},
    };
    const coreplayer::ImagePixels red = decoded(jpeg);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Into a clip of the movie whose code loads.
        const bool byForeign = k.loader == foreign;
        auto target = [&] { return byForeign ? get(level3, "inside") : path("c"); };
        const std::string pic = k.url + "/pic.jpg";
        rt().setMember(loader->get().object(), "checkPolicyFile", ScriptAtom::boolean(k.check));
        heard.clear();
        as(k.loader);
        EXPECT_EQ(loadClip(pic, target()), "true");
        as(nullptr);
        pumpLoads();
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), byForeign ? "onLoadInit _level3/inside" : "onLoadInit /c");
        for (coreplayer::ScriptPlayer* reader : {foreign, static_cast<coreplayer::ScriptPlayer*>(nullptr)}) {
            const bool readable = reader ? k.foreignReads : k.rootReads;
            SCOPED_TRACE(reader ? "read by level 3" : "read by the root");
            ScriptAtom shot;
            as(reader);
            const std::string answer = draw(target(), shot, 8, 8);
            as(nullptr);
            EXPECT_EQ(answer, readable ? "0" : "-5");
            if (readable && answer == "0") showsImage(shot, 0, 0, red);
        }

        ScriptRoot sound(rt(), newSound());
        rt().setMember(sound.get().object(), "checkPolicyFile", ScriptAtom::boolean(k.check));
        heard.clear();
        as(k.loader);
        call(sound.get(), "loadSound", {str((k.url + "/tune.mp3").c_str()), ScriptAtom::boolean(false)});
        as(nullptr);
        pumpLoads();
        EXPECT_EQ(heard, (std::vector<std::string>{"onID3", "onLoad true"}));
        for (coreplayer::ScriptPlayer* reader : {foreign, static_cast<coreplayer::ScriptPlayer*>(nullptr)}) {
            const bool readable = reader ? k.foreignReads : k.rootReads;
            SCOPED_TRACE(reader ? "tags read by level 3" : "tags read by the root");
            as(reader);
            ScriptAtom id3 = get(sound.get(), "id3");
            as(nullptr);
            if (readable)
                EXPECT_EQ(text(get(id3, "songname")), "Song");
            else
                EXPECT_TRUE(id3.isUndefined());
        }

        // A text field of the loading movie with the picture as an image
        // (its file's relative name resolved against that movie's URL).
        ScriptAtom owner = byForeign ? level3 : rt().objectValue(root);
        as(k.loader);
        call(owner, "createTextField", {str("shown"), num(50), num(0), num(0), num(100), num(40)});
        ScriptAtom field = get(owner, "shown");
        ASSERT_TRUE(field.isObject());
        rt().setMember(field.object(), "html", ScriptAtom::boolean(true));
        rt().setMember(field.object(), "multiline", ScriptAtom::boolean(true));
        const bool ownDomain = k.url.rfind(byForeign ? foreignBase : rootBase, 0) == 0;
        const std::string src = ownDomain ? "own" + k.url.substr(k.url.rfind('/')) + "/pic.jpg" : pic;
        const std::string img = "<img src='" + src + "' id='photo'" + (k.check ? " checkPolicyFile='true'" : "") + ">";
        rt().setMember(field.object(), "htmlText", str(img.c_str()));
        as(nullptr);
        pumpLoads();
        runUntil(*player, clock.nowMs() + 150, 10);
        SObject* photo = nullptr;
        for (SObject* c = displayObjectNode(field)->firstChild; c; c = c->nextSibling)
            if (c->hasName && c->name == "photo") photo = c;
        for (SObject* c = displayObjectNode(field)->firstChild; c; c = c->nextSibling) fprintf(stderr, "child %s %d\n", c->name.c_str(), c->depth);
        ASSERT_NE(photo, nullptr);
        ASSERT_NE(photo->firstChild, nullptr) << "the image did not arrive";
        for (coreplayer::ScriptPlayer* reader : {foreign, static_cast<coreplayer::ScriptPlayer*>(nullptr)}) {
            const bool readable = reader ? k.foreignReads : k.rootReads;
            SCOPED_TRACE(reader ? "image read by level 3" : "image read by the root");
            ScriptAtom shot;
            as(reader);
            const std::string answer = draw(rt().objectValue(side->objectFor(photo)), shot, 8, 8);
            as(nullptr);
            EXPECT_EQ(answer, readable ? "0" : "-5");
            if (readable && answer == "0") showsImage(shot, 0, 0, red);
        }
        as(k.loader);
        call(field, "removeTextField");
        as(nullptr);
        runUntil(*player, clock.nowMs() + 50, 10);
    }
}

// Microphone.get gives a movie the object of the instance it may access:
// the root and level 2 (the root's domain) share one, level 3 (from
// "localhost") gets its own of the same instance; each hears the
// instance's activity. Camera.get asks for the instance of the calling
// movie's domain.
TEST_F(LegacyHttpLoads, DeviceLookupsGiveEachMovieAnObjectItMayAccess) {
    qeltest::FakeMicrophones microphones;
    qeltest::FakeCameras cameras;
    coreplayer::setMicrophoneService(&microphones);
    coreplayer::installCameraService(&cameras);
    struct Unset {
        ~Unset() {
            coreplayer::setMicrophoneService(nullptr);
            coreplayer::installCameraService(nullptr);
        }
    } unset;
    loadOwnAndOtherLevels();
    coreplayer::ScriptPlayer* own = player->findLevel(2);
    coreplayer::ScriptPlayer* foreign = player->findLevel(3);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(foreign, nullptr);
    ScriptAtom microphone = rt().getMember(rt().global, "Microphone");
    auto getAs = [&](coreplayer::ScriptPlayer* movie, ScriptAtom cls, std::vector<ScriptAtom> args = {}) {
        rt().callingTimeline = movie ? movie->rootObject() : nullptr;
        ScriptAtom got = call(cls, "get", args);
        rt().callingTimeline = nullptr;
        return got;
    };
    ScriptRoot theirs(rt(), getAs(foreign, microphone));
    ScriptRoot ours(rt(), getAs(nullptr, microphone));
    ASSERT_TRUE(theirs.get().isObject());
    ASSERT_TRUE(ours.get().isObject());
    EXPECT_NE(theirs.get().object(), ours.get().object());
    EXPECT_EQ(getAs(own, microphone).object(), ours.get().object());
    EXPECT_EQ(getAs(nullptr, microphone, {num(0)}).object(), ours.get().object());
    EXPECT_EQ(getAs(foreign, microphone).object(), theirs.get().object());
    EXPECT_EQ(getAs(foreign, microphone, {num(0)}).object(), theirs.get().object());
    // The kept objects are the runtime's: no member of the classes leads
    // another domain's code to the root's object.
    for (const char* cls : {"Microphone", "Camera"}) {
        ScriptAtom c = rt().getMember(rt().global, cls);
        ASSERT_TRUE(c.isObject());
        EXPECT_TRUE(get(c, "$devices").isUndefined()) << cls;
    }
    // Both stand for the one instance.
    microphones.m.name = "iOSMicrophone";
    EXPECT_EQ(text(get(theirs.get(), "name")), "iOSMicrophone");
    EXPECT_EQ(text(get(ours.get(), "index")), text(get(theirs.get(), "index")));
    // Each hears each change once.
    std::vector<std::string> activity;
    for (auto [who, object] : {std::pair{"level 3", theirs.get()}, std::pair{"root", ours.get()}})
        rt().setMember(object.object(), "onActivity",
                       rt().objectValue(rt().newHostFunction(
                           [&activity, who](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                               activity.push_back(std::string(who) + " " + (a.empty() ? "?" : r.toUtf8(a[0])));
                               return ScriptAtom::undefined();
                           })));
    microphones.activity = 1;
    runUntil(*player, clock.nowMs() + 150, 10);
    std::sort(activity.begin(), activity.end());
    EXPECT_EQ(activity, (std::vector<std::string>{"level 3 true", "root true"}));

    // The camera's instance is that of the caller's domain.
    ScriptAtom camera = rt().getMember(rt().global, "Camera");
    std::string foreignDomain = qelnettest::peerUrl("");
    const std::string rootDomain = foreignDomain;
    foreignDomain.replace(foreignDomain.find("127.0.0.1"), 9, "localhost");
    EXPECT_TRUE(getAs(foreign, camera).isObject());
    EXPECT_TRUE(getAs(own, camera).isObject());
    EXPECT_TRUE(getAs(nullptr, camera).isObject());
    EXPECT_TRUE(get(camera, "$devices").isUndefined());
    EXPECT_EQ(cameras.domains, (std::vector<std::string>{foreignDomain, rootDomain, rootDomain}));
}

// A movie of another domain draws the root's clips only once the root
// allowed its domain; the root and a movie of its own domain draw them at
// once, and a movie draws its own.
TEST_F(LegacyHttpLoads8, AnotherDomainsMovieDrawsTheRootsContentOnlyWhenAllowed) {
    loadOwnAndOtherLevels();
    coreplayer::ScriptPlayer* own = player->findLevel(2);
    coreplayer::ScriptPlayer* foreign = player->findLevel(3);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(foreign, nullptr);
    ScriptAtom level3 = rt().objectValue(side->objectFor(foreign->rootObject()));
    auto drawAs = [&](coreplayer::ScriptPlayer* reader, ScriptAtom source) {
        ScriptAtom shot;
        rt().callingTimeline = reader ? reader->rootObject() : nullptr;
        const std::string answer = draw(source, shot, 8, 8);
        rt().callingTimeline = nullptr;
        return answer;
    };
    const size_t warned = player->debuggerWarnings().size();
    EXPECT_EQ(drawAs(nullptr, path("c")), "0");
    EXPECT_EQ(drawAs(own, path("c")), "0");
    EXPECT_EQ(drawAs(foreign, path("c")), "-5");
    ASSERT_EQ(player->debuggerWarnings().size(), warned + 1);
    EXPECT_NE(player->debuggerWarnings().back().find(qelnettest::peerUrl("/clips.swf")), std::string::npos);
    EXPECT_EQ(drawAs(foreign, get(level3, "inside")), "0");
    // The root (version 8) lets "localhost" in.
    ScriptAtom security = get(rt().getMember(rt().global, "System"), "security");
    EXPECT_EQ(text(call(security, "allowDomain", {str("localhost")})), "true");
    EXPECT_EQ(drawAs(foreign, path("c")), "0");
}

namespace {

// The root movie of the application ("app:"), with HTTP movies in its levels.
class LegacyAppLoads : public LegacyLoads {
protected:
    std::string rootContentUrl() const override { return "app:/clips.swf"; }
};

} // namespace

// What the application's own code may do, a remote movie in one of its
// levels may not: its System.setClipboard outside a user's action leaves
// warning 101, and the administrator's setting keeps the device font list
// from it.
TEST_F(LegacyAppLoads, ALoadedRemoteMovieHasNoneOfTheApplicationsTrust) {
    ASSERT_TRUE(qelnettest::configurePeer("/child.swf", childMovie(10, false, 9)));
    EXPECT_EQ(loadClip(qelnettest::peerUrl("/child.swf"), num(3)), "true");
    pumpLoads();
    coreplayer::ScriptPlayer* remote = player->findLevel(3);
    ASSERT_NE(remote, nullptr);
    ScriptAtom system = rt().getMember(rt().global, "System");
    ScriptAtom security = get(system, "security");
    player->settings()->setBool("DisableDeviceFontEnumeration", true);
    const size_t fonts = coreplayer::DeviceFontLibrary::shared().families().size();
    for (coreplayer::ScriptPlayer* caller : {static_cast<coreplayer::ScriptPlayer*>(nullptr), remote}) {
        SCOPED_TRACE(caller ? "level 3" : "the root");
        const size_t warned = player->debuggerWarnings().size();
        rt().callingTimeline = caller ? caller->rootObject() : nullptr;
        EXPECT_EQ(text(get(security, "sandboxType")), caller ? "remote" : "application");
        call(system, "setClipboard", {str("text")});
        ScriptAtom list = call(rt().getMember(rt().global, "TextField"), "getFontList");
        rt().callingTimeline = nullptr;
        EXPECT_EQ(player->debuggerWarnings().size(), warned + (caller ? 1 : 0));
        ASSERT_TRUE(list.isObject());
        if (caller)
            EXPECT_EQ(list.object()->arrayLength(), 0);
        else if (fonts > 0)
            EXPECT_GT(list.object()->arrayLength(), 0);
    }
}

// A FileReference is its maker's: outside a user's action the application's
// own object opens the dialog and its download shows the device's alert; one
// made by a remote movie in a level does neither.
TEST_F(LegacyAppLoads, ARemoteMoviesFileReferenceHasNoneOfTheApplicationsTrust) {
    ASSERT_TRUE(qelnettest::configurePeer("/child.swf", childMovie(10, false, 9)));
    EXPECT_EQ(loadClip(qelnettest::peerUrl("/child.swf"), num(3)), "true");
    pumpLoads();
    coreplayer::ScriptPlayer* remote = player->findLevel(3);
    ASSERT_NE(remote, nullptr);
    AnsweringDialogs dialogs;
    coreplayer::installFileDialogHost(&dialogs);
    std::vector<std::string> alerts;
    coreplayer::setLegacyErrorAlert(
        [&alerts](const std::string& title, const std::string&) { alerts.push_back(title); });
    const std::string url = qelnettest::peerUrl("/file.bin");
    for (coreplayer::ScriptPlayer* maker : {remote, static_cast<coreplayer::ScriptPlayer*>(nullptr)}) {
        SCOPED_TRACE(maker ? "made by level 3" : "made by the root");
        alerts.clear();
        dialogs.asked.clear();
        rt().callingTimeline = maker ? maker->rootObject() : nullptr;
        ScriptRoot file(rt(), rt().construct(rt().getMember(rt().global, "FileReference"), {}));
        rt().callingTimeline = nullptr;
        ASSERT_TRUE(file.get().isObject());
        EXPECT_EQ(text(call(file.get(), "download", {str(url.c_str()), str("file.bin")})), "false");
        EXPECT_EQ(alerts, maker ? std::vector<std::string>{} : std::vector<std::string>{"Download Error"});
        EXPECT_EQ(text(call(file.get(), "browse")), maker ? "false" : "true");
        runUntil(*player, clock.nowMs() + 100, 10);
        EXPECT_EQ(dialogs.asked.size(), maker ? 0u : 1u);
    }
    coreplayer::setLegacyErrorAlert(nullptr);
    coreplayer::installFileDialogHost(nullptr);
}

// Pixels and sound data are read under the exact domain of the reader,
// whatever its version: an older movie's superdomain does not reach
// another host's image or sound below it.
TEST_F(LegacyLoads, OlderContentReadsMediaOfItsExactHostOnly) {
    struct Row { const char* reader; int version; const char* url; bool allowed; };
    const Row rows[] = {
        {"http://p.b.example/a.swf", 6, "http://q.b.example/i.png", false},
        {"http://p.b.example/a.swf", 6, "http://p.b.example/i.png", true},
        {"http://p.b.example/a.swf", 8, "http://q.b.example/i.png", false},
        {"http://p.b.example/a.swf", 8, "http://p.b.example/s.mp3", true},
    };
    for (const Row& r : rows) {
        const coreplayer::ContentSecurity reader = coreplayer::contentSecurityFor(r.reader, r.version, false);
        EXPECT_EQ(avm1::ClipLoads::mayRead(*player, reader, r.url, 0, ""), r.allowed) << r.reader << " v" << r.version << " " << r.url;
    }
}
