// The legacy NetStream on a player running a legacy movie, over the stream
// engine the script class plays through, against real peers: a progressive
// FLV (Sorenson video and MP3 sound, made by ffmpeg) from nginx over HTTP,
// shown on the movie's Video and heard through the mixer, its statuses,
// metadata and figures; RTMP video on demand from the Python application
// peer (statuses from the server, data messages, the commands the server
// heard); and the calls that cannot work: wrong arguments, a name the
// server does not have, a stream on a closed connection.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/media/RtmpService.h"
#include "avm1/CameraService.h"
#include "avm1/MicrophoneService.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptRuntime.h"
#include "media/NetStreamEngine.h"
#include "media/codecs/CameraInstance.h"
#include "media/codecs/CameraSources.h"
#include "media/codecs/Microphone.h"
#include "media/codecs/MicrophoneInstance.h"
#include "media/codecs/SoundMix.h"
#include "media/codecs/VideoDecoder.h"
#include "net/PlayerURLStream.h"
#include "net/ScriptNetService.h"
#include "player/movie/ScriptPlayer.h"
#include "net/rtmp/LegacyNetConnection.h"
#include "net/rtmp/LegacyNetStream.h"
#include "net/rtmp/ScriptRtmpService.h"
#include "player/SoundService.h"
#include "player/VideoDisplay.h"
#include "tests/avm1/LegacyTestMovie.h"
#include "tests/avm1/LegacyVideoFixture.h"
#include "tests/net/nginx_peer.h"
#include "tests/net/rtmp/app_peer.h"

namespace {

using namespace avm1;

std::string shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// The media folder nginx serves: clip.flv as the script class's progressive
// test plays it (4 s of 160x120 Sorenson at 15 fps, MP3 at 44.1 kHz), made
// once per run.
struct MediaDir {
    std::string path;
    ~MediaDir() {
        if (!path.empty()) (void)std::system(("rm -rf '" + path + "'").c_str());
    }
};

const std::string& mediaDir() {
    static MediaDir dir{[] {
        char tmpl[] = "/tmp/qel-legacy-ns-XXXXXX";
        std::string d = mkdtemp(tmpl);
        const std::string cmd =
            "ffmpeg -v error -y -f lavfi -i sine=f=440:d=4 -f lavfi -i testsrc=s=160x120:r=15:d=4 "
            "-c:a libmp3lame -b:a 128k -ar 44100 -ac 2 -c:v flv -g 15 '" + d + "/clip.flv'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "ffmpeg did not make the clip";
        // Not a movie at all.
        std::FILE* f = std::fopen((d + "/notflv.flv").c_str(), "wb");
        if (f) {
            std::fputs("<html>not a video</html>\n", f);
            std::fclose(f);
        }
        return d;
    }()};
    return dir.path;
}

// nginx with its RTMP module serving the media folder as video on demand
// (application "vod") on a free loopback port; stopped with the object.
class NginxRtmpPeer : public qelnettest::NginxProcess {
public:
    explicit NginxRtmpPeer(const std::string& media) : NginxProcess("qel-nginx-rtmp-") {
        const int http = qelnettest::freeLoopbackPort();
        std::FILE* f = std::fopen((dir_ + "/nginx.conf").c_str(), "w");
        if (!f) return;
        std::fprintf(f,
                     "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
                     "rtmp { server { listen 127.0.0.1:%d; chunk_size 4096; application vod { play %s; } } }\n"
                     "daemon off;\nmaster_process off;\nworker_processes 1;\npid %s/nginx.pid;\n"
                     "error_log %s/error.log;\nevents { worker_connections 64; }\n"
                     "http { access_log off; client_body_temp_path %s; proxy_temp_path %s; fastcgi_temp_path %s;"
                     " uwsgi_temp_path %s; scgi_temp_path %s; server { listen 127.0.0.1:%d; } }\n",
                     port_, media.c_str(), dir_.c_str(), dir_.c_str(), dir_.c_str(), dir_.c_str(), dir_.c_str(),
                     dir_.c_str(), dir_.c_str(), http);
        std::fclose(f);
        start();
    }
};

class LegacyNetStreamTest : public avm1test::LegacyVideo {
protected:
    void SetUp() override {
        coreplayer::installScriptRtmpService();
        coreplayer::installLegacyNetConnections();
        coreplayer::installLegacyNetStreams();
        qelmedia::installNetStreamEngine();
        coreplayer::setVideoDecoderFactory(&coreplayer::softwareVideoDecoders());
        coreplayer::setSoundService(&mix);
        LegacyVideo::SetUp();
        heard = std::make_shared<std::vector<std::string>>();
    }
    void TearDown() override {
        keep.clear();
        LegacyVideo::TearDown();
        coreplayer::setSoundService(nullptr);
        coreplayer::setVideoDecoderFactory(nullptr);
        if (peer > 0) {
            kill(peer, SIGTERM);
            waitpid(peer, nullptr, 0);
        }
    }
    ScriptAtom str(const std::string& s) { return rt().string(std::string_view(s)); }
    ScriptAtom get(ScriptAtom o, const char* name) { return rt().getMember(o.object(), name); }
    double number(ScriptAtom o, const char* name) { return rt().toNumber(get(o, name)); }
    ScriptAtom hold(ScriptAtom v) {
        keep.push_back(std::make_unique<ScriptRoot>(rt(), v));
        return v;
    }

    // A host function that keeps a line of its arguments ("code level" for
    // an info object); `then` runs after it.
    ScriptAtom recorder(const std::string& label, std::function<void(ScriptAtom)> then = nullptr) {
        auto lines = heard;
        return rt().objectValue(rt().newHostFunction(
            [lines, label, then](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                std::string line = label;
                for (ScriptAtom v : a) {
                    ScriptObject* o = v.object();
                    if (o && !r.getMember(o, "code").isUndefined())
                        line += " " + r.toUtf8(r.getMember(o, "code")) + " " + r.toUtf8(r.getMember(o, "level"));
                    else if (!o)
                        line += " " + (v.isUndefined() ? std::string("undefined") : r.toUtf8(v));
                }
                lines->push_back(line);
                if (then) then(a.empty() ? ScriptAtom::undefined() : a[0]);
                return ScriptAtom::undefined();
            }));
    }

    ScriptAtom connection(const std::string& uri) {
        ScriptAtom nc = hold(rt().construct(rt().getMember(rt().global, "NetConnection"), {}));
        rt().setMember(nc.object(), "onStatus", recorder("connection"));
        call(nc, "connect", {uri.empty() ? ScriptAtom::null() : str(uri)});
        return nc;
    }
    ScriptAtom stream(ScriptAtom nc) {
        const ScriptAtom args[1] = {nc};
        ScriptAtom ns = hold(rt().construct(rt().getMember(rt().global, "NetStream"), args));
        rt().setMember(ns.object(), "onStatus", recorder("status"));
        return ns;
    }
    // The class's operation `id` called on `self`, as its methods call it.
    ScriptAtom operation(ScriptAtom self, int id, std::vector<ScriptAtom> args = {}) {
        return rt().call(rt().objectValue(rt().newNativeFunction(coreplayer::kLegacyNetStreamNatives, id)), self, args);
    }

    // Plays frames of virtual time, the mixer taking the sound as an output
    // would (its pull is the clock of a stream with sound), until `done`
    // holds or `maxMs` of virtual time passed; the network runs in real
    // time beside.
    // With `realTime` virtual time runs no faster than the wall clock (a
    // server that sends at the pace of the stream).
    void play(const std::function<bool()>& done, double maxMs = 20000, bool realTime = false) {
        std::vector<int16_t> out(2 * 441);
        for (double spent = 0; spent < maxMs && !done(); spent += 10) {
            runUntil(*player, clock.nowMs() + 10, 10);
            mix.render(out.data(), 441, clock.nowMs());
            for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
            std::this_thread::sleep_for(std::chrono::milliseconds(realTime ? 10 : 1));
        }
    }
    bool heardLine(const std::string& line) const {
        for (const std::string& l : *heard)
            if (l == line) return true;
        return false;
    }
    std::string all() const {
        std::string out;
        for (const std::string& line : *heard) out += line + "\n";
        return out;
    }

    // The commands the application peer heard on streams ("streamLog"),
    // or another of its logs.
    std::string streamLog(ScriptAtom nc, const char* which = "streamLog") {
        ScriptObject* responder = rt().newObject();
        hold(rt().objectValue(responder));
        ScriptRoot log(rt());
        rt().setMember(responder, "onResult", recorder("log", [&](ScriptAtom v) { log.set(v); }));
        call(nc, "call", {str(which), rt().objectValue(responder)});
        play([&] { return log.get().isText(); }, 5000);
        heard->pop_back();
        return log.get().isText() ? text(log.get()) : std::string("(no log)");
    }
    // A connection to the application peer, connected.
    ScriptAtom peerConnection(const std::string& app = "app") {
        const int port = rtmptest::startAppPeer(dir + "/peer-port.txt", peer);
        if (port == 0) return ScriptAtom::undefined();
        ScriptAtom nc = connection("rtmp://127.0.0.1:" + std::to_string(port) + "/" + app);
        play([&] { return !heard->empty(); }, 10000);
        EXPECT_EQ(all(), "connection NetConnection.Connect.Success status\n");
        heard->clear();
        return nc;
    }
    ScriptAtom options(std::initializer_list<std::pair<const char*, ScriptAtom>> members) {
        ScriptObject* o = rt().newObject();
        for (const auto& [name, value] : members) rt().setMember(o, name, value);
        return hold(rt().objectValue(o));
    }

    qelmedia::SoundMix mix;
    // The left channel of what the mixer gave out.
    std::vector<int16_t> left;
    std::shared_ptr<std::vector<std::string>> heard;
    std::vector<std::unique_ptr<ScriptRoot>> keep;
    pid_t peer = 0;
};

// The root movie is known by a URL of the media server: names resolve
// against it and its sandbox reaches the network.
class LegacyProgressivePlay : public LegacyNetStreamTest {
protected:
    void SetUp() override {
        nginx = std::make_unique<qelnettest::NginxPeer>(mediaDir(), false);
        ASSERT_GT(nginx->port(), 0);
        LegacyNetStreamTest::SetUp();
    }
    std::string rootContentUrl() const override { return base() + "movies/video.swf"; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(nginx->port()) + "/"; }
    std::unique_ptr<qelnettest::NginxPeer> nginx;
};

// The statuses of the clip from its buffer's filling to its end: content
// of SWF 10 or less hears the buffer's flush once the file is in and once
// more before the stop.
constexpr const char* kClipPlayedOut = "status NetStream.Buffer.Full status\n"
                                       "status NetStream.Video.DimensionChange status\n"
                                       "status NetStream.Buffer.Flush status\n"
                                       "status NetStream.Buffer.Flush status\n"
                                       "status NetStream.Play.Stop status\n";

TEST_F(LegacyProgressivePlay, PlaysTheClipOnTheVideoWithItsStatusesMetadataAndFigures) {
    ScriptAtom nc = connection("");
    ASSERT_EQ(all(), "connection NetConnection.Connect.Success status\n");
    heard->clear();
    ScriptAtom ns = stream(nc);
    EXPECT_EQ(number(ns, "bufferTime"), 0);
    call(ns, "setBufferTime", {num(3)});
    EXPECT_EQ(number(ns, "bufferTime"), 3);
    // Assigning to a figure changes nothing.
    rt().setMember(ns.object(), "time", num(99));
    EXPECT_EQ(number(ns, "time"), 0);

    ScriptAtom meta;
    ScriptRoot metaHold(rt());
    rt().setMember(ns.object(), "onMetaData", recorder("onMetaData", [&](ScriptAtom m) { metaHold.set(m); }));
    // What the figures say when the buffer is full and when the play stops.
    std::string atFull, atStop;
    rt().setMember(ns.object(), "onStatus", recorder("status", [&](ScriptAtom info) {
        const std::string code = rt().toUtf8(get(info, "code"));
        char line[256];
        if (code == "NetStream.Buffer.Full") {
            std::snprintf(line, sizeof line, "buffered at least 3 s %d, loaded all %d", number(ns, "bufferLength") >= 3,
                          number(ns, "bytesLoaded") == number(ns, "bytesTotal") && number(ns, "bytesTotal") > 0);
            atFull = line;
        } else if (code == "NetStream.Play.Stop") {
            std::snprintf(line, sizeof line, "time near 4 %d, audio %g, video %g, frames %g, width %s",
                          std::fabs(number(ns, "time") - 4) < 0.25, number(ns, "audiocodec"), number(ns, "videocodec"),
                          number(ns, "decodedFrames"), text(get(video, "width")).c_str());
            atStop = line;
        }
    }));
    call(video, "attachVideo", {ns});
    // A name relative to the movie's URL.
    call(ns, "play", {str("../clip.flv")});
    play([&] { return heardLine("status NetStream.Buffer.Empty status"); });
    EXPECT_EQ(all(),
              "status NetStream.Play.Start status\n"
              "onMetaData\n" +
                  std::string(kClipPlayedOut) + "status NetStream.Buffer.Empty status\n");
    EXPECT_EQ(atFull, "buffered at least 3 s 1, loaded all 1");
    EXPECT_EQ(atStop, "time near 4 1, audio 2, video 2, frames 60, width 160");
    // The metadata as ffprobe sees the file.
    ASSERT_TRUE(metaHold.get().isObject());
    const std::string probed = shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + mediaDir() +
                                     "/clip.flv'");
    EXPECT_NEAR(number(metaHold.get(), "duration"), std::stod(probed), 0.01);
    EXPECT_EQ(number(metaHold.get(), "width"), 160);
    EXPECT_EQ(number(metaHold.get(), "height"), 120);
    EXPECT_EQ(number(metaHold.get(), "framerate"), 15);
    // The clip's tone was heard: 440 Hz by the rising zero crossings of two
    // seconds from the middle of the mix.
    size_t first = 0;
    while (first < left.size() && std::abs(left[first]) < 1000) ++first;
    ASSERT_LT(first + 3 * 44100, left.size()) << "no sound came out";
    int rising = 0;
    for (size_t i = first + 44100 / 2; i < first + 44100 / 2 + 2 * 44100; ++i)
        if (left[i - 1] < 0 && left[i] >= 0) ++rising;
    EXPECT_NEAR(rising / 2.0, 440, 3);
    // The video shows the clip's pictures.
    const coreplayer::VideoPicture* p = coreplayer::currentVideoPicture(*videoNode());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 160);
    EXPECT_EQ(p->height, 120);
    // Closed: the figures start again.
    call(ns, "close");
    EXPECT_EQ(number(ns, "time"), 0);
    EXPECT_EQ(number(ns, "bytesLoaded"), 0);
}

// MovieClip.attachAudio(stream): the stream's sound plays under the clip's
// sound transform (muted here); once the clip lets go, under the main
// timeline's.
TEST_F(LegacyProgressivePlay, AClipsAttachAudioGivesTheStreamItsSoundTransform) {
    ScriptAtom ns = stream(connection(""));
    const ScriptAtom main = rt().objectValue(root);
    ScriptAtom holder = hold(call(main, "createEmptyMovieClip", {str("holder"), num(5)}));
    ASSERT_TRUE(holder.isObject());
    auto soundOf = [&](ScriptAtom clip) {
        const ScriptAtom args[1] = {clip};
        return hold(rt().construct(rt().getMember(rt().global, "Sound"), args));
    };
    call(soundOf(holder), "setVolume", {num(0)});
    // Neither a stream nor a microphone: nothing is attached.
    EXPECT_TRUE(call(holder, "attachAudio", {hold(rt().objectValue(rt().newObject()))}).isUndefined());
    call(holder, "attachAudio", {ns});
    call(holder, "attachAudio", {ns});
    call(ns, "play", {str("../clip.flv")});
    play([&] { return number(ns, "time") >= 0.5; });
    ASSERT_GE(number(ns, "time"), 0.5) << all();
    // The loudest sample of the 300 ms after the next 300 ms (the mixer
    // takes the stream's sound a little ahead).
    auto peakOfNext = [&] {
        const size_t from = left.size();
        play([] { return false; }, 600);
        int peak = 0;
        for (size_t i = from + 300 * 44; i < left.size(); ++i) peak = std::max(peak, std::abs(int(left[i])));
        return peak;
    };
    EXPECT_LT(peakOfNext(), 50) << "muted through the clip";
    call(holder, "attachAudio", {ScriptAtom::null()});
    const int full = peakOfNext();
    EXPECT_GT(full, 2000) << "the main timeline's transform";
    call(soundOf(main), "setVolume", {num(30)});
    const int third = peakOfNext();
    EXPECT_NEAR(third, full * 0.3, full * 0.1);
    // Attached again: the clip's transform under the main timeline's.
    call(holder, "attachAudio", {ns});
    EXPECT_LT(peakOfNext(), 50);
    // The clip goes: the sound plays under the main timeline again.
    call(holder, "removeMovieClip");
    EXPECT_NEAR(peakOfNext(), full * 0.3, full * 0.1);
    call(ns, "close");
}

TEST_F(LegacyProgressivePlay, SeekAndPauseOfAPlayingClip) {
    ScriptAtom ns = stream(connection(""));
    call(ns, "play", {str(base() + "clip.flv")});
    play([&] { return number(ns, "time") >= 1; });
    heard->clear();
    // A seek to 2 s: the notice, and the stream goes on from a key picture
    // at or before it.
    call(ns, "seek", {num(2)});
    play([&] { return heardLine("status NetStream.Seek.Notify status"); }, 3000);
    play([&] { return number(ns, "time") >= 2; }, 3000);
    EXPECT_GE(number(ns, "time"), 2);
    EXPECT_LT(number(ns, "time"), 3);
    // Paused, the time stands.
    call(ns, "pause", {ScriptAtom::boolean(true)});
    const double at = number(ns, "time");
    play([] { return false; }, 500);
    EXPECT_EQ(number(ns, "time"), at);
    // pause() with no argument toggles: it plays on.
    call(ns, "pause");
    play([&] { return number(ns, "time") > at + 0.3; }, 3000);
    EXPECT_GT(number(ns, "time"), at + 0.3);
    // A play of false over a connection made to null names nothing to
    // play: the stream plays on (it was closed).
    const double before = number(ns, "time");
    call(ns, "play", {ScriptAtom::boolean(false)});
    play([&] { return number(ns, "time") > before + 0.3; }, 3000);
    EXPECT_GT(number(ns, "time"), before + 0.3);
    // The seek's notice first (the buffer fills again after it); content
    // of SWF 8 hears no notice of its own pauses.
    ASSERT_FALSE(heard->empty());
    EXPECT_EQ(heard->front(), "status NetStream.Seek.Notify status");
    EXPECT_EQ(all().find("Pause"), std::string::npos) << all();
}

// A close from the object's own onStatus takes effect at once: the play's
// later notices are not raised and its sound stops.
TEST_F(LegacyProgressivePlay, ACloseInsideOnStatusStopsThePlayAtOnce) {
    ScriptAtom ns = stream(connection(""));
    heard->clear();
    bool closed = false;
    rt().setMember(ns.object(), "onStatus", recorder("status", [&](ScriptAtom info) {
        if (!closed && rt().toUtf8(get(info, "code")) == "NetStream.Buffer.Full") {
            closed = true;
            call(ns, "close");
        }
    }));
    call(ns, "play", {str(base() + "clip.flv")});
    play([&] { return heardLine("status NetStream.Buffer.Full status"); }, 5000);
    left.clear();
    play([] { return false; }, 1000);
    EXPECT_EQ(all(), "status NetStream.Play.Start status\nstatus NetStream.Buffer.Full status\n");
    EXPECT_EQ(number(ns, "time"), 0);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](int16_t v) { return v == 0; })) << "sound after the close";
    // The next play plays.
    call(ns, "play", {str(base() + "clip.flv")});
    play([&] { return number(ns, "time") > 0.5; }, 5000);
    EXPECT_GT(number(ns, "time"), 0.5);
}

TEST_F(LegacyProgressivePlay, NamesThatDoNotPlayAndErrorsNobodyHandles) {
    ScriptAtom ns = stream(connection(""));
    // A name the server does not have, and a file that is no FLV.
    for (const char* name : {"missing.flv", "notflv.flv"}) {
        heard->clear();
        call(ns, "play", {str(base() + name)});
        play([&] { return !heard->empty(); }, 5000);
        EXPECT_EQ(all(), "status NetStream.Play.StreamNotFound error\n") << name;
    }
    // Without an onStatus of its own, an error reaches System.onStatus.
    ScriptObject* system = rt().getMember(rt().global, "System").object();
    ASSERT_NE(system, nullptr);
    rt().setMember(system, "onStatus", recorder("system"));
    ns.object()->deleteMember(rt().intern("onStatus"));
    heard->clear();
    call(ns, "play", {str(base() + "missing.flv")});
    play([&] { return !heard->empty(); }, 5000);
    EXPECT_EQ(all(), "system NetStream.Play.StreamNotFound error\n");
    // A script URL is not played.
    heard->clear();
    call(ns, "play", {str("asfunction:_root.f,1")});
    play([] { return false; }, 300);
    EXPECT_EQ(all(), "");
}

// A movie loaded into a level from another domain ("localhost", deeper in
// the folder) plays names relative to its own URL, not the root's.
class LegacyProgressivePlayOfALevel : public LegacyProgressivePlay {
protected:
    void SetUp() override {
        coreplayer::installScriptNetService();
        LegacyProgressivePlay::SetUp();
        if (HasFatalFailure()) return;
        player->setStreamService(&streams);
        const std::string folder = mediaDir() + "/a/b";
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
        const std::vector<uint8_t> child = avm1test::legacyClipMovie(8);
        std::FILE* f = std::fopen((folder + "/child.swf").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(child.data(), 1, child.size(), f);
        std::fclose(f);
        const std::string url = "http://localhost:" + std::to_string(nginx->port()) + "/a/b/child.swf";
        ScriptAtom loader = hold(rt().construct(rt().getMember(rt().global, "MovieClipLoader"), {}));
        ASSERT_TRUE(call(loader, "loadClip", {str(url), num(3)}).sameWord(ScriptAtom::boolean(true)));
        play([&] { return player->findLevel(3) != nullptr; }, 20000, true);
        level = player->findLevel(3);
        ASSERT_NE(level, nullptr);
        ASSERT_EQ(level->url(), url);
    }
    coreplayer::PlayerURLStreamService streams;
    coreplayer::ScriptPlayer* level = nullptr;
};

TEST_F(LegacyProgressivePlayOfALevel, ARelativeNameIsTakenAgainstThePlayingMovie) {
    const struct {
        bool byLevel;
        const char* name;
        const char* expected; // the first status
    } cases[] = {
        {true, "../clip.flv", "status NetStream.Play.StreamNotFound error"}, // /a/clip.flv on localhost
        {true, "../../clip.flv", "status NetStream.Play.Start status"},
        {false, "../clip.flv", "status NetStream.Play.Start status"},        // /clip.flv beside the root's folder
        {false, "../../a/b/clip.flv", "status NetStream.Play.StreamNotFound error"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.byLevel ? "level 3 plays " : "the root plays ") + k.name);
        ScriptAtom ns = stream(connection(""));
        heard->clear();
        rt().callingTimeline = k.byLevel ? level->rootObject() : nullptr;
        call(ns, "play", {str(k.name)});
        rt().callingTimeline = nullptr;
        play([&] { return !heard->empty(); }, 5000);
        ASSERT_FALSE(heard->empty());
        EXPECT_EQ(heard->front(), k.expected);
        call(ns, "close");
    }
}

// Calls that cannot work give an undefined result and change nothing.
TEST_F(LegacyNetStreamTest, WrongArgumentsAndAClosedConnection) {
    // No connection: no stream.
    for (std::vector<ScriptAtom> args : {std::vector<ScriptAtom>{}, {num(1)}, {str("rtmp://x")},
                                         {hold(rt().objectValue(rt().newObject()))}}) {
        ScriptAtom ns = hold(rt().construct(rt().getMember(rt().global, "NetStream"), args));
        ASSERT_TRUE(ns.isObject());
        EXPECT_TRUE(call(ns, "play", {str("clip.flv")}).isUndefined());
        EXPECT_TRUE(get(ns, "time").isUndefined());
        EXPECT_TRUE(get(ns, "bufferLength").isUndefined());
    }
    // A connection that is not connected: the stream answers its figures
    // and plays nothing until the connection connects.
    {
        ScriptAtom unconnected = hold(rt().construct(rt().getMember(rt().global, "NetConnection"), {}));
        const ScriptAtom args[1] = {unconnected};
        ScriptAtom ns = hold(rt().construct(rt().getMember(rt().global, "NetStream"), args));
        rt().setMember(ns.object(), "onStatus", recorder("early"));
        call(ns, "play", {str("clip.flv")});
        EXPECT_EQ(number(ns, "time"), 0);
        EXPECT_EQ(number(ns, "bufferTime"), 0);
        play([] { return false; }, 200);
        EXPECT_EQ(all(), "");
        // Connected to null: it plays (a name not found here).
        call(unconnected, "connect", {ScriptAtom::null()});
        heard->clear();
        call(ns, "play", {str("no-such-file.flv")});
        play([&] { return !heard->empty(); }, 3000);
        EXPECT_EQ(all(), "early NetStream.Play.StreamNotFound error\n");
    }
    ScriptAtom nc = connection("");
    ScriptAtom ns = stream(nc);
    heard->clear();
    // Arguments of the wrong kinds.
    call(ns, "play");
    call(ns, "play", {num(42)});
    call(ns, "play", {ScriptAtom::null()});
    call(ns, "seek", {str("far")});
    call(ns, "seek");
    call(ns, "pause", {str("yes")});
    call(ns, "setBufferTime", {str("x")});
    call(ns, "play2", {num(1)});
    call(ns, "play2", {hold(rt().objectValue(rt().newObject()))});
    EXPECT_EQ(number(ns, "bufferTime"), 2) << "a buffer time on a connection to null is at least 2 s";
    // The native methods called on other objects do nothing.
    ScriptAtom other = hold(rt().objectValue(rt().newObject()));
    for (const char* m : {"play", "pause", "seek", "close", "setBufferTime"}) {
        ScriptAtom fn = get(rt().getMember(rt().getMember(rt().global, "NetStream").object(), "prototype"), m);
        EXPECT_TRUE(rt().call(fn, other, {}).isUndefined()) << m;
    }
    play([] { return false; }, 300);
    EXPECT_EQ(all(), "");
    // The connection closes: the stream is left without one.
    call(nc, "close");
    heard->clear();
    call(ns, "play", {str("clip.flv")});
    call(ns, "seek", {num(1)});
    call(ns, "pause");
    call(ns, "close");
    play([] { return false; }, 300);
    EXPECT_EQ(all(), "");
    EXPECT_EQ(number(ns, "time"), 0);
    EXPECT_EQ(number(ns, "bytesTotal"), 0);
}

// A stream whose connection closes is left without one; once the
// connection connects again (to null here) the stream plays again, and the
// Video attached before still shows its pictures.
TEST_F(LegacyProgressivePlay, AStreamPlaysAgainOnceItsConnectionConnectsAgain) {
    ScriptAtom nc = connection("");
    ScriptAtom ns = stream(nc);
    call(video, "attachVideo", {ns});
    call(ns, "play", {str("../clip.flv")});
    play([&] { return heardLine("status NetStream.Buffer.Full status"); });
    ASSERT_TRUE(heardLine("status NetStream.Buffer.Full status")) << all();
    call(nc, "close");
    heard->clear();
    play([] { return false; }, 300);
    call(ns, "play", {str("../clip.flv")});
    play([] { return false; }, 300);
    EXPECT_EQ(all(), "") << "nothing plays without a connection";
    EXPECT_EQ(number(ns, "time"), 0);
    EXPECT_EQ(coreplayer::currentVideoPicture(*videoNode()), nullptr) << "the picture went with the play";
    call(nc, "connect", {ScriptAtom::null()});
    heard->clear();
    call(ns, "play", {str("../clip.flv")});
    play([&] { return heardLine("status NetStream.Play.Stop status"); });
    EXPECT_EQ(all(), "status NetStream.Play.Start status\n" + std::string(kClipPlayedOut));
    EXPECT_NEAR(number(ns, "time"), 4, 0.25);
    EXPECT_EQ(number(ns, "decodedFrames"), 60);
    const coreplayer::VideoPicture* p = coreplayer::currentVideoPicture(*videoNode());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 160);
}

// A microphone of a 440 Hz tone, captured at the pace of the wall clock.
class PacedTone final : public qelmedia::MicrophoneInput {
public:
    explicit PacedTone(qelmedia::CoreMicrophone& d) : MicrophoneInput(d) {}
    bool open(int32_t bytes) override {
        chunk_ = bytes / 2;
        rate_ = device_.captureSampleRate();
        start_ = std::chrono::steady_clock::now();
        return true;
    }
    int read(int16_t* samples, bool& got, TSafeThread& thread) override {
        got = false;
        if (thread.isStopRequested()) return 0;
        std::this_thread::sleep_until(start_ + std::chrono::microseconds(at_ * 1000000 / rate_));
        for (int32_t i = 0; i < chunk_; ++i, ++at_)
            samples[i] = int16_t(std::lrint(8000 * std::sin(2 * M_PI * 440 * double(at_) / rate_)));
        got = true;
        return 1;
    }
    void close() override {}

private:
    int32_t chunk_ = 0, rate_ = 8000;
    int64_t at_ = 0;
    std::chrono::steady_clock::time_point start_;
};

class ToneMicrophones final : public qelmedia::MicrophoneManager {
public:
    ~ToneMicrophones() override { stopAll(); }
    std::string deviceName(int32_t) override { return "tone"; }
    int32_t count() override { return 1; }
    std::unique_ptr<qelmedia::MicrophoneInput> makeInput(qelmedia::CoreMicrophone& d) override {
        return std::make_unique<PacedTone>(d);
    }
};

class LegacyClipMicrophone : public LegacyNetStreamTest {
protected:
    void SetUp() override {
        coreplayer::setMicrophoneService(&instances);
        LegacyNetStreamTest::SetUp();
    }
    void TearDown() override {
        LegacyNetStreamTest::TearDown();
        coreplayer::setMicrophoneService(nullptr);
        instances.releaseAll();
        devices.stopAll();
    }
    // The loudness of the last half second of the mix, and its pitch (by
    // rising zero crossings), after `ms` more of play.
    std::pair<double, double> heardAfter(double ms) {
        play([] { return false; }, ms, true);
        const size_t n = 22050;
        if (left.size() < n) return {0, 0};
        double sum = 0;
        int rising = 0;
        for (size_t i = left.size() - n; i < left.size(); ++i) {
            sum += double(left[i]) * left[i];
            if (left[i - 1] < 0 && left[i] >= 0) ++rising;
        }
        return {std::sqrt(sum / n), rising * 2.0};
    }
    ToneMicrophones devices;
    qelmedia::MicrophoneInstances instances{devices};
};

// MovieClip.attachAudio(microphone): the clip plays the microphone's sound
// under its sound transform; a stream attached in its place, a value that
// is no object, or the clip's removal take it off.
TEST_F(LegacyClipMicrophone, AClipPlaysTheMicrophoneUnderItsSoundTransform) {
    ScriptAtom mic = hold(call(rt().getMember(rt().global, "Microphone"), "get"));
    ASSERT_TRUE(mic.isObject());
    const ScriptAtom main = rt().objectValue(root);
    ScriptAtom clip = hold(call(main, "createEmptyMovieClip", {str("listener"), num(7)}));
    ASSERT_TRUE(clip.isObject());
    EXPECT_LT(heardAfter(300).first, 50) << "nothing plays the microphone yet";
    call(clip, "attachAudio", {mic});
    const auto [level, pitch] = heardAfter(1500);
    EXPECT_GT(level, 1500) << "the tone through the clip";
    EXPECT_NEAR(pitch, 440, 40);
    // The clip's transform applies: muted, then back.
    const ScriptAtom soundArgs[1] = {clip};
    ScriptAtom sound = hold(rt().construct(rt().getMember(rt().global, "Sound"), soundArgs));
    call(sound, "setVolume", {num(0)});
    EXPECT_LT(heardAfter(600).first, 50) << "muted through the clip";
    call(sound, "setVolume", {num(100)});
    EXPECT_GT(heardAfter(600).first, 1500);
    // Attaching it again changes nothing; a plain object neither.
    call(clip, "attachAudio", {mic});
    call(clip, "attachAudio", {hold(rt().objectValue(rt().newObject()))});
    EXPECT_GT(heardAfter(400).first, 1500);
    // A value that is no object takes it off.
    call(clip, "attachAudio", {ScriptAtom::null()});
    EXPECT_LT(heardAfter(600).first, 50) << "taken off";
    // A stream in its place takes it off too.
    call(clip, "attachAudio", {mic});
    EXPECT_GT(heardAfter(1000).first, 1500);
    ScriptAtom ns = stream(connection(""));
    call(clip, "attachAudio", {ns});
    EXPECT_LT(heardAfter(600).first, 50) << "a stream in its place";
    // The clip's removal ends it.
    call(clip, "attachAudio", {mic});
    EXPECT_GT(heardAfter(1000).first, 1500);
    call(clip, "removeMovieClip");
    EXPECT_LT(heardAfter(600).first, 50) << "the clip went";
}

// RTMP video on demand from the application peer: it answers play with
// "NetStream.Play.Start", says the stream is recorded, and sends metadata,
// a cue point at 1 s and twenty seconds of sound.
TEST_F(LegacyNetStreamTest, RtmpPlayOfARecordedStreamAndTheCommandsTheServerHeard) {
    ScriptAtom nc = peerConnection();
    ASSERT_TRUE(nc.isObject());
    ScriptAtom ns = stream(nc);
    rt().setMember(ns.object(), "onMetaData", recorder("onMetaData"));
    rt().setMember(ns.object(), "onCuePoint", recorder("onCuePoint"));
    ScriptRoot cue(rt());
    rt().setMember(ns.object(), "onCuePoint",
                   recorder("onCuePoint", [&](ScriptAtom c) { cue.set(c); }));
    call(ns, "setBufferTime", {num(1)});
    // Made before the server gave the stream its id: the play waits for it.
    call(ns, "play", {str("recorded-data"), num(0)});
    play([&] { return cue.get().isObject(); });
    ASSERT_TRUE(cue.get().isObject()) << all();
    EXPECT_EQ(text(get(cue.get(), "name")), "onMetaData");
    EXPECT_EQ(number(cue.get(), "time"), 1);
    EXPECT_EQ(all(),
              "status NetStream.Play.Start status\n"
              "onMetaData\n"
              "status NetStream.Buffer.Full status\n"
              "onCuePoint\n");
    EXPECT_GE(number(ns, "time"), 1);
    EXPECT_EQ(number(ns, "audiocodec"), 3);
    heard->clear();
    call(ns, "pause", {ScriptAtom::boolean(true)});
    call(ns, "seek", {num(5)});
    call(ns, "receiveVideo", {ScriptAtom::boolean(false)});
    play([&] { return heardLine("status NetStream.Pause.Notify status"); }, 5000);
    EXPECT_TRUE(heardLine("status NetStream.Pause.Notify status")) << all();
    call(ns, "close");
    // A stream that nothing refers to any more: once collected, the server
    // deletes it.
    {
        const ScriptAtom args[1] = {nc};
        rt().construct(rt().getMember(rt().global, "NetStream"), args);
    }
    play([] { return false; }, 300);
    rt().collect();
    play([] { return false; }, 100);
    // What the server heard on the streams, in order.
    // The pause of a recorded play buffers on ("pauseRaw"); the seek ends
    // that, and the server hears the pause first.
    const std::string lines = streamLog(nc);
    const std::string pauseAt = lines.substr(lines.find("1 20 pause True ") + 16);
    EXPECT_EQ(lines, "1 20 play 'recorded-data' 0.0\n"
                     "1 20 pauseRaw True 1000.0\n"
                     "1 20 pause True " + pauseAt.substr(0, pauseAt.find('\n')) + "\n"
                     "1 20 seek 5000.0\n"
                     "1 20 receiveVideo False\n"
                     "1 20 closeStream \n"
                     "0 20 deleteStream 2.0");
}

// The byte counts hold every message of the stream: the sound (ten
// messages of 552 bytes) and, as data, the "play" it sent (26 bytes) and
// the server's onStatus answer (70); before, the commands were not counted.
// A publish then closes the play, and the counts start again.
// Data messages named as the stream's own methods (in any case) call
// nothing; a data message is read to 64 values, the name and 63 arguments.
TEST_F(LegacyNetStreamTest, RtmpDataMessagesOfReservedNamesAndTooManyValues) {
    ScriptAtom nc = peerConnection();
    ASSERT_TRUE(nc.isObject());
    ScriptAtom ns = stream(nc);
    for (const char* name : {"appendBytes", "appendBytesAction", "APPENDBYTESACTION"})
        rt().setMember(ns.object(), name, recorder(name));
    rt().setMember(ns.object(), "onCuePoint", recorder("onCuePoint"));
    auto lines = heard;
    rt().setMember(ns.object(), "many",
                   rt().objectValue(rt().newHostFunction(
                       [lines](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                           lines->push_back("many " + std::to_string(a.size()) + " last " +
                                            (a.empty() ? std::string() : r.toUtf8(a.back())));
                           return ScriptAtom::undefined();
                       })));
    call(ns, "play", {str("recorded-data-reserved"), num(0)});
    play([&] { return heardLine("onCuePoint"); });
    EXPECT_EQ(all(),
              "status NetStream.Play.Start status\n"
              "many 63 last 62\n"
              "status NetStream.Buffer.Full status\n"
              "onCuePoint\n");
    call(ns, "close");
}

TEST_F(LegacyNetStreamTest, RtmpByteCountsHoldTheStreamsCommandsBothWays) {
    ScriptAtom nc = peerConnection();
    ASSERT_TRUE(nc.isObject());
    ScriptAtom ns = stream(nc);
    auto byId = [&](int id, std::vector<ScriptAtom> args = {}) { return operation(ns, id, std::move(args)); };
    call(ns, "play", {str("marked")});
    ScriptAtom info = hold(rt().objectValue(rt().newObject()));
    play([&] {
        byId(343, {info});
        return number(info, "audioByteCount") >= 5520;
    }, 10000, true);
    play([] { return false; }, 300, true);
    byId(343, {info});
    EXPECT_EQ(number(info, "audioByteCount"), 5520);
    EXPECT_EQ(number(info, "videoByteCount"), 0);
    EXPECT_EQ(number(info, "dataByteCount"), 96);
    EXPECT_EQ(number(info, "byteCount"), 5616);
    // A publish while playing closes the stream first: the counts start
    // again, with the "publish" it sends and the answer.
    call(ns, "publish", {str("pub")});
    play([] { return false; }, 300, true);
    byId(343, {info});
    EXPECT_EQ(number(info, "audioByteCount"), 0);
    EXPECT_GT(number(info, "dataByteCount"), 0);
    EXPECT_LT(number(info, "dataByteCount"), 200);
    // A stream stopped by play(false) is still the one that played: a
    // publish closes it first as well (its counts went on before).
    ScriptAtom stopped = stream(nc);
    call(stopped, "play", {str("marked")});
    play([&] {
        operation(stopped, 343, {info});
        return number(info, "audioByteCount") >= 5520;
    }, 10000, true);
    call(stopped, "play", {ScriptAtom::boolean(false)});
    call(stopped, "publish", {str("pub2")});
    play([] { return false; }, 300, true);
    operation(stopped, 343, {info});
    EXPECT_EQ(number(info, "audioByteCount"), 0);
    EXPECT_LT(number(info, "dataByteCount"), 200);
}

// A stream follows its connection as that connects again: made on a
// connection to null, it becomes a server stream of the server the
// connection reaches next (asked for anew, its play waiting for the id),
// another one when the connection connects anew while connected, and a
// stream of a connection to null again after that.
TEST_F(LegacyNetStreamTest, AStreamFollowsItsConnectionFromNullToAServerAndBack) {
    const int port = rtmptest::startAppPeer(dir + "/peer-port.txt", peer);
    ASSERT_GT(port, 0);
    const std::string uri = "rtmp://127.0.0.1:" + std::to_string(port) + "/app";
    ScriptAtom nc = connection("");
    ScriptAtom ns = stream(nc);
    call(ns, "setBufferTime", {num(1)});
    // Connects to the server (closing what was there first or not), and
    // plays the recorded stream there: the server of that connection heard
    // the play on a stream of its own.
    auto playOnTheServer = [&](bool closeFirst) {
        if (closeFirst) call(nc, "close");
        call(nc, "connect", {str(uri)});
        heard->clear();
        EXPECT_EQ(number(ns, "time"), 0) << "the play went with the connection";
        call(ns, "play", {str("recorded-data"), num(0)});
        play([&] { return heardLine("status NetStream.Buffer.Full status"); });
        EXPECT_EQ(all(),
                  "connection NetConnection.Connect.Success status\n"
                  "status NetStream.Play.Start status\n"
                  "status NetStream.Buffer.Full status\n");
        play([&] { return number(ns, "time") > 0.2; }, 5000);
        EXPECT_GT(number(ns, "time"), 0.2) << "the clock runs";
        EXPECT_EQ(number(ns, "audiocodec"), 3);
        EXPECT_EQ(streamLog(nc), "1 20 play 'recorded-data' 0.0");
    };
    playOnTheServer(true);
    // Connected anew while connected: a new server stream again.
    playOnTheServer(false);
    call(nc, "close");
    call(nc, "connect", {ScriptAtom::null()});
    heard->clear();
    call(ns, "play", {str("no-such-file.flv")});
    play([&] { return !heard->empty(); }, 3000);
    EXPECT_EQ(all(), "status NetStream.Play.StreamNotFound error\n");
}

// A server stream moved to another connected server connection (id 345):
// the first server deletes it, the second gives it a stream of its own,
// where it plays. A value that is no connection moves nothing.
TEST_F(LegacyNetStreamTest, RtmpStreamAttachedToAnotherConnection) {
    ScriptAtom first = peerConnection();
    ASSERT_TRUE(first.isObject());
    ScriptAtom second = connection(text(get(first, "uri")));
    play([&] { return !heard->empty(); }, 10000);
    ASSERT_EQ(all(), "connection NetConnection.Connect.Success status\n");
    heard->clear();
    ScriptAtom ns = stream(first);
    call(ns, "receiveAudio", {ScriptAtom::boolean(true)});
    play([] { return false; }, 300);
    operation(ns, 345, {ns, num(5)});
    operation(ns, 345, {ns, second});
    call(ns, "setBufferTime", {num(1)});
    call(ns, "play", {str("recorded-data"), num(0)});
    play([&] { return heardLine("status NetStream.Buffer.Full status"); });
    EXPECT_EQ(all(), "status NetStream.Play.Start status\nstatus NetStream.Buffer.Full status\n");
    EXPECT_EQ(streamLog(first), "1 20 receiveAudio True\n0 20 deleteStream 1.0");
    EXPECT_EQ(streamLog(second), "1 20 play 'recorded-data' 0.0");
}

// Pausing a buffered recorded play: the server hears "pauseRaw" and goes
// on sending, the stream tells of its pause itself, and the server's own
// notices of it are not raised twice. A resume while buffering plays on
// from the buffer; a seek, or a buffer that reached the pause limit, tells
// the server to pause. The stream's settings by operation id.
TEST_F(LegacyNetStreamTest, RtmpPauseOfABufferedRecordedPlay) {
    ScriptAtom nc = peerConnection();
    ASSERT_TRUE(nc.isObject());
    ScriptAtom ns = stream(nc);
    auto byId = [&](int id, std::vector<ScriptAtom> args = {}) { return operation(ns, id, std::move(args)); };
    call(ns, "setBufferTime", {num(1)});
    call(ns, "play", {str("recorded-data"), num(0)});
    play([&] { return number(ns, "time") >= 1.2; });
    ASSERT_GE(number(ns, "time"), 1.2) << all();
    ASSERT_GE(number(ns, "bufferLength"), 10) << "the peer sends its twenty seconds at once";
    auto count = [&](const std::string& line) { return std::count(heard->begin(), heard->end(), line); };
    auto pauseAndWait = [&](bool on) {
        heard->clear();
        call(ns, "pause", {ScriptAtom::boolean(on)});
        play([] { return false; }, 400);
    };

    // Buffering on pause: the time stands, one notice of the pause from the
    // stream itself (the peer answers "pauseRaw" with one more).
    pauseAndWait(true);
    const double at = number(ns, "time");
    EXPECT_GE(count("status NetStream.Pause.Notify status"), 1) << all();
    play([] { return false; }, 300);
    EXPECT_EQ(number(ns, "time"), at);
    // Resumed from the buffer: the stream's notices, the server's not.
    pauseAndWait(false);
    EXPECT_EQ(all(), "status NetStream.Unpause.Notify status\n"
                     "status NetStream.Play.Start status\n");
    EXPECT_GT(number(ns, "time"), at);

    // A seek while buffering on pause: "pause" goes first.
    pauseAndWait(true);
    call(ns, "seek", {num(3)});
    play([] { return false; }, 300);
    // Resumed at the server: "pause" false, the notice once.
    pauseAndWait(false);
    EXPECT_EQ(count("status NetStream.Unpause.Notify status"), 1) << all();

    // The pause limit (id 401, seconds): what is buffered passes 5 s, so
    // the next frame tells the server to pause; its answer to that is not
    // raised.
    byId(401, {num(5)});
    EXPECT_EQ(rt().toNumber(byId(400)), 5);
    pauseAndWait(true);
    EXPECT_LE(count("status NetStream.Pause.Notify status"), 2) << all();

    const std::string lines = streamLog(nc);
    std::vector<std::string> got;
    for (size_t from = 0; from < lines.size();) {
        const size_t end = std::min(lines.find('\n', from), lines.size());
        got.push_back(lines.substr(from, end - from));
        from = end + 1;
    }
    const std::vector<std::string> prefixes = {"1 20 play 'recorded-data' 0.0", "1 20 pauseRaw True 1000.0",
                                               "1 20 pauseRaw False 1000.0",    "1 20 pauseRaw True ",
                                               "1 20 pause True ",              "1 20 seek 3000.0",
                                               "1 20 pause False ",             "1 20 pauseRaw True ",
                                               "1 20 pause True "};
    ASSERT_EQ(got.size(), prefixes.size()) << lines;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].substr(0, prefixes[i].size()), prefixes[i]) << lines;
    // "pauseRaw" carries the time in whole seconds.
    EXPECT_EQ(std::fmod(std::stod(got[3].substr(prefixes[3].size())), 1000), 0) << lines;

    // Settings and figures by id.
    EXPECT_EQ(rt().toNumber(byId(450)), 3) << "the back buffer keeps 3 s unless set";
    byId(451, {num(-4)});
    EXPECT_EQ(rt().toNumber(byId(450)), 0);
    byId(451, {num(5)});
    EXPECT_EQ(rt().toNumber(byId(450)), 5);
    byId(411, {num(4)});
    EXPECT_EQ(rt().toNumber(byId(410)), 0) << "a recorded play takes no catch-up limit";
    byId(455, {ScriptAtom::boolean(true)});
    EXPECT_FALSE(rt().toBoolean(byId(454))) << "the server did not say it seeks in the buffer";
    EXPECT_EQ(rt().toNumber(byId(452)), 0);
    ScriptAtom info = hold(rt().objectValue(rt().newObject()));
    byId(343, {info});
    EXPECT_GT(number(info, "audioByteCount"), 10000);
    EXPECT_EQ(number(info, "byteCount"),
              number(info, "audioByteCount") + number(info, "videoByteCount") + number(info, "dataByteCount"));
    EXPECT_GT(number(info, "audioBufferLength"), 0);
    EXPECT_EQ(number(info, "SRTT"), 0);
    EXPECT_EQ(number(info, "videoLossRate"), 0);
    // Peer-to-peer texts: empty without an RTMFP session.
    EXPECT_EQ(text(byId(340)), "");
    EXPECT_EQ(text(get(ns, "farNonce")), "");
    // A close restores the pause limit.
    call(ns, "close");
    EXPECT_EQ(rt().toNumber(byId(400)), 600);
    // Info without a stream: all 0.
    ScriptAtom none = hold(rt().objectValue(rt().newObject()));
    operation(hold(rt().objectValue(rt().newObject())), 343, {none});
    EXPECT_EQ(number(none, "maxBytesPerSecond"), 0);
    EXPECT_FALSE(get(none, "videoLossRate").isUndefined());
}

// A seek inside what a recorded play buffered, on a server that says it
// serves such seeks: the stream plays on from its buffer and the server
// hears "seekRaw"; a target outside the buffer is a plain "seek".
TEST_F(LegacyNetStreamTest, RtmpSeekInsideTheBuffer) {
    ScriptAtom nc = peerConnection("seekable");
    ASSERT_TRUE(nc.isObject());
    ScriptAtom ns = stream(nc);
    auto byId = [&](int id, std::vector<ScriptAtom> args = {}) { return operation(ns, id, std::move(args)); };
    call(ns, "setBufferTime", {num(1)});
    call(ns, "play", {str("recorded-data"), num(0)});
    play([&] { return number(ns, "time") >= 1.2; });
    ASSERT_GE(number(ns, "time"), 1.2) << all();
    EXPECT_FALSE(rt().toBoolean(byId(454))) << "content did not allow it yet";
    byId(455, {ScriptAtom::boolean(true)});
    EXPECT_TRUE(rt().toBoolean(byId(454)));
    heard->clear();
    call(ns, "seek", {num(5)});
    play([&] { return heardLine("status NetStream.Seek.Notify status") && number(ns, "time") >= 5; }, 5000);
    EXPECT_TRUE(heardLine("status NetStream.Seek.Notify status")) << all();
    EXPECT_GE(number(ns, "time"), 5);
    EXPECT_LT(number(ns, "time"), 6);
    call(ns, "seek", {num(60)});
    play([] { return false; }, 200);
    EXPECT_EQ(streamLog(nc), "1 20 play 'recorded-data' 0.0\n"
                             "1 20 seekRaw 5000.0\n"
                             "1 20 seek 60000.0");
}

// play2 on a server stream: a switch to an offset already played fails
// here, other transitions go to the server with their options, "append"
// and "reset" become plays and "stop" stops.
TEST_F(LegacyNetStreamTest, RtmpPlay2Transitions) {
    ScriptAtom nc = peerConnection();
    ASSERT_TRUE(nc.isObject());
    ScriptAtom ns = stream(nc);
    call(ns, "setBufferTime", {num(1)});
    call(ns, "play2", {options({{"streamName", str("recorded-one")}, {"start", num(2)}})});
    play([&] { return number(ns, "time") >= 1; });
    ASSERT_GE(number(ns, "time"), 1) << all();
    call(ns, "play2", {options({{"streamName", str("two")}, {"transition", str("switch")}, {"offset", num(0.5)}})});
    call(ns, "play2", {options({{"streamName", str("three")}, {"transition", str("swap")}})});
    play([&] { return heardLine("status NetStream.Play.Transition status"); }, 5000);
    call(ns, "play2", {options({{"streamName", str("four")}, {"transition", str("append")}, {"len", num(3)}})});
    call(ns, "play2", {options({{"streamName", str("five")}, {"transition", str("stop")}})});
    // The class's operations by id: a stream command (202) of any name goes
    // to the server as it is.
    operation(ScriptAtom::undefined(), 202, {ns, str("receiveAudio"), ScriptAtom::null(), ScriptAtom::boolean(false)});
    EXPECT_EQ(all(),
              "status NetStream.Play.Start status\n"
              "status NetStream.Buffer.Full status\n"
              "status NetStream.Play.Failed error\n"
              "status NetStream.Play.Transition status\n");
    EXPECT_EQ(streamLog(nc), "1 20 play 'recorded-one' 2000.0\n"
                             "1 20 play2 {'streamName': 'three', 'transition': 'swap'}\n"
                             "1 20 play 'four' -2.0 3000.0 False\n"
                             "1 20 play False\n"
                             "1 20 receiveAudio False");
}

// Video on demand from nginx's RTMP module: the clip plays with its
// metadata, pauses (the time stands) and resumes, and a seek to 2 s goes on
// from the key picture the server picks there (the clip has one a second).
TEST_F(LegacyNetStreamTest, NginxRtmpVideoOnDemand) {
    NginxRtmpPeer nginx(mediaDir());
    ASSERT_GT(nginx.port(), 0);
    // As old content does: the stream is made and plays at once, before
    // the server answered the connect.
    ScriptAtom nc = connection("rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/vod");
    ScriptAtom ns = stream(nc);
    ScriptRoot meta(rt());
    rt().setMember(ns.object(), "onMetaData", recorder("onMetaData", [&](ScriptAtom m) { meta.set(m); }));
    call(ns, "setBufferTime", {num(1)});
    call(video, "attachVideo", {ns});
    call(ns, "play", {str("clip.flv")});
    play([&] { return number(ns, "time") >= 1; }, 10000, true);
    ASSERT_GE(number(ns, "time"), 1) << all();
    ASSERT_FALSE(heard->empty());
    EXPECT_EQ(heard->front(), "connection NetConnection.Connect.Success status");
    EXPECT_TRUE(heardLine("status NetStream.Play.Start status")) << all();
    EXPECT_TRUE(heardLine("status NetStream.Buffer.Full status")) << all();
    ASSERT_TRUE(meta.get().isObject()) << all();
    const std::string probed = shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + mediaDir() +
                                     "/clip.flv'");
    EXPECT_NEAR(number(meta.get(), "duration"), std::stod(probed), 0.05);
    EXPECT_EQ(number(ns, "videocodec"), 2);
    EXPECT_EQ(number(ns, "audiocodec"), 2);
    const coreplayer::VideoPicture* p = coreplayer::currentVideoPicture(*videoNode());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 160);

    heard->clear();
    call(ns, "pause", {ScriptAtom::boolean(true)});
    play([&] { return heardLine("status NetStream.Pause.Notify status"); }, 5000, true);
    EXPECT_TRUE(heardLine("status NetStream.Pause.Notify status")) << all();
    const double at = number(ns, "time");
    play([] { return false; }, 500, true);
    EXPECT_EQ(number(ns, "time"), at);
    call(ns, "pause", {ScriptAtom::boolean(false)});
    play([&] { return number(ns, "time") > at + 0.2; }, 5000, true);
    EXPECT_GT(number(ns, "time"), at + 0.2) << all();
    EXPECT_TRUE(heardLine("status NetStream.Unpause.Notify status")) << all();

    heard->clear();
    call(ns, "seek", {num(2)});
    play([&] { return heardLine("status NetStream.Seek.Notify status"); }, 5000, true);
    ASSERT_TRUE(heardLine("status NetStream.Seek.Notify status")) << all();
    play([&] { return number(ns, "time") >= 2; }, 5000, true);
    EXPECT_GE(number(ns, "time"), 2);
    EXPECT_LT(number(ns, "time"), 3.2);
    call(ns, "close");
}

// Publishing to the application peer: the pattern camera's pictures go out
// on the server stream, a data message in order with them, and the
// commands the server heard.
class LegacyPublish : public LegacyNetStreamTest {
protected:
    void SetUp() override {
        LegacyNetStreamTest::SetUp();
        coreplayer::setCameraTickClock([this] { return uint32_t(std::llround(clock.nowMs())); });
        std::string error, warning;
        ASSERT_TRUE(coreplayer::installHostCameras("pattern", [this] { return clock.nowMs(); }, false, error, warning))
            << error;
        coreplayer::installCameraService(&coreplayer::CameraInstances::shared());
    }
    void TearDown() override {
        LegacyNetStreamTest::TearDown();
        coreplayer::CameraInstances::shared().releaseAll();
        coreplayer::PlatformCameraManager::shared().reset();
        coreplayer::installCameraService(nullptr);
        coreplayer::setCameraTickClock(nullptr);
    }
};

TEST_F(LegacyPublish, TheCamerasPicturesAndDataGoToTheServerStream) {
    ScriptAtom nc = peerConnection();
    ASSERT_TRUE(nc.isObject());
    ScriptAtom camera = hold(call(rt().getMember(rt().global, "Camera"), "get"));
    ASSERT_TRUE(camera.isObject());
    ScriptAtom ns = stream(nc);
    // Values that are no camera or microphone change nothing.
    call(ns, "attachVideo", {num(42)});
    call(ns, "attachAudio", {str("mic")});
    call(ns, "attachVideo", {camera});
    call(ns, "attachAudio", {ScriptAtom::null()});
    call(ns, "publish", {str("legacyout"), str("live")});
    play([&] { return heardLine("status NetStream.Publish.Start status"); }, 5000);
    ASSERT_EQ(all(), "status NetStream.Publish.Start status\n");
    play([] { return false; }, 1000);
    call(ns, "send", {str("onText"), str("hi"), num(2)});
    call(ns, "send", {num(7)}); // no handler name: nothing goes
    play([] { return false; }, 200);
    call(ns, "close");
    play([] { return false; }, 100);
    EXPECT_EQ(streamLog(nc), "1 20 publish 'legacyout' 'live'\n"
                             "1 18 data 'onText' 'hi' 2.0\n"
                             "1 20 closeStream ");
    // Pictures of the second the stream published (the camera's 15 a
    // second; none of sound, no microphone is attached).
    const std::string media = streamLog(nc, "mediaLog");
    ASSERT_EQ(media.substr(0, 4), "1 9 ") << media;
    EXPECT_GE(std::stoi(media.substr(4)), 10) << media;
    EXPECT_EQ(media.find("1 8 "), std::string::npos) << media;
    // A stream of a connection to null publishes nothing.
    heard->clear();
    ScriptAtom local = stream(connection(""));
    heard->clear();
    call(local, "publish", {str("nowhere")});
    call(local, "send", {str("onText"), str("x")});
    play([] { return false; }, 200);
    EXPECT_EQ(all(), "");
}

// What a stream tells the server: its buffer time once it has its id and at
// each change (user control 3 on the control chunk stream), the same value
// again not; a stream playing nothing sends its pause and seek as called
// (resumed or seeked, it plays what follows); a live play without a buffer
// sends each pause as called, also one that changes nothing; a seek before
// the start goes to the server.
TEST_F(LegacyNetStreamTest, RtmpCommandsOfIdleAndLiveStreamsAndTheBufferTime) {
    ScriptAtom nc = peerConnection();
    ASSERT_TRUE(nc.isObject());
    ScriptAtom a = stream(nc);
    call(a, "setBufferTime", {num(1.5)});
    play([] { return false; }, 300);
    call(a, "setBufferTime", {num(1.5)});
    call(a, "setBufferTime", {num(0)});
    call(a, "setBufferTime", {num(3)});
    play([] { return false; }, 200);
    EXPECT_EQ(streamLog(nc, "controlLog"), "1 1500\n1 0\n1 3000");

    ScriptAtom idle = stream(nc);
    ScriptAtom other = stream(nc);
    play([] { return false; }, 300);
    call(idle, "pause", {ScriptAtom::boolean(true)});
    call(idle, "pause");
    call(idle, "seek", {num(-1)});
    call(other, "seek", {num(2)});
    play([] { return false; }, 300);
    EXPECT_EQ(streamLog(nc), "2 20 pause True\n"
                             "2 20 pause undefined\n"
                             "2 20 seek -1000.0\n"
                             "3 20 seek 2000.0");
    call(idle, "close");
    call(other, "close");

    ScriptAtom live = stream(nc);
    call(live, "play", {str("live")});
    play([&] { return heardLine("status NetStream.Play.Start status"); }, 5000);
    play([] { return false; }, 300);
    const std::string before = streamLog(nc);
    call(live, "pause", {ScriptAtom::boolean(true)});
    call(live, "pause", {ScriptAtom::boolean(true)});
    call(live, "pause");
    play([] { return false; }, 300);
    const std::string after = streamLog(nc);
    EXPECT_EQ(after.substr(before.size()), "\n4 20 pause True\n4 20 pause True\n4 20 pause undefined") << after;
}

// A server play starts only once the server said so: the peer sends a
// second of sound for "unstarted" and its NetStream.Play.Start 1.5 s later;
// until then the time stays 0, then the second that waited plays.
TEST_F(LegacyNetStreamTest, RtmpPlayWaitsForTheServersStart) {
    ScriptAtom nc = peerConnection();
    ASSERT_TRUE(nc.isObject());
    ScriptAtom ns = stream(nc);
    call(ns, "play", {str("unstarted")});
    double before = 0;
    play([&] {
        if (!heardLine("status NetStream.Play.Start status")) before = std::max(before, number(ns, "time"));
        return heardLine("status NetStream.Play.Start status");
    }, 10000, true);
    ASSERT_TRUE(heardLine("status NetStream.Play.Start status")) << all();
    EXPECT_EQ(before, 0);
    play([&] { return number(ns, "time") > 0.8; }, 3000, true);
    EXPECT_GT(number(ns, "time"), 0.8) << all();
}

} // namespace
