// The codec line of a Video's "renderState": given only to content whose
// root movie is remote content from a host inside the maker's domain
// ("vexli.com" by default), and of SWF 13 on; everyone else hears null.
#include "player/CorePlayer.h"
#include "player/SecuritySandbox.h"
#include "player/TelemetrySpan.h"
#include "tests/api/display/bridge_harness.h"
#include "tests/api/display/bridged_player.h"
#include "tests/support/FakeCameras.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bridgeTest {
namespace {

using namespace coreplayer;

// Checks who is told which codec made a video picture, first through the host test alone and then
// through a whole player. The player tests go through renderStateOf, which installs a fake camera
// service, starts a bridged stage, loads one movie under a chosen URL and SWF version, presents a
// picture and returns the movie's trace. The vendor flag and the metrics come back through
// optional pointers, so a test asks for what it compares. The camera service has to be installed
// before the picture is presented and is taken out again when the run ends.
TEST(VendorDomain, AHostIsInsideOnlyPastALabelBoundary) {
    struct Case {
        const char* host;
        const char* suffix;
        bool inside;
    };
    // Case and a leading dot on the suffix make no difference. The domain itself is not inside,
    // nor is a host with nothing before the dot, and an empty suffix admits no host.
    const Case cases[] = {
        {"media.vexli.com", "vexli.com", true},  {"a.b.vexli.com", "vexli.com", true},
        {"MEDIA.Vexli.COM", "vexli.com", true},  {"media.vexli.com", ".vexli.com", true},
        {"vexli.com", "vexli.com", false},       {".vexli.com", "vexli.com", false},
        {"evilvexli.com", "vexli.com", false},   {"vexli.com.example.org", "vexli.com", false},
        {"media.example.org", "vexli.com", false}, {"media.vexli.com", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostInsideDomain(c.host, c.suffix), c.inside) << c.host << " in " << c.suffix;
}

// The metrics written, as "name:value".
struct Metrics final : TelemetryConnection {
    // Filled in call order by both metric writers, so comparing the whole vector also checks the
    // order.
    std::vector<std::string> lines;
    bool isConnected() const override { return true; }
    int64_t nowMicros() const override { return 0; }
    void writeSpan(const char*, int64_t, bool) override {}
    void writeSpanValue(const char*, int64_t, bool, int32_t) override {}
    void writeSpanText(const char*, int64_t, bool, const char*) override {}
    void writeMetric(const char* name, int64_t v) override {
        // rfind from position 0 can match only at the start, which makes it a prefix test. Other
        // metrics of the running player are dropped and cannot upset the comparison.
        if (std::string(name).rfind(".rend.video", 0) == 0) lines.push_back(std::string(name) + ":" + std::to_string(v));
    }
    void writeMetricText(const char* name, const char* v) override {
        if (std::string(name).rfind(".rend.video", 0) == 0) lines.push_back(std::string(name) + ":" + v);
    }
};

// The movie's trace with a picture shown (of a stream when `stream`),
// loaded under `url`, its SWF version set to `version`.
std::string renderStateOf(const std::string& url, int version, bool* vendor = nullptr, Metrics* metrics = nullptr,
                          bool stream = false) {
    qeltest::FakeCameras cameras;
    installCameraService(&cameras);
    // Declared after the cameras and before the player, so on every return the player is destroyed
    // first, then the service is uninstalled, and the fake camera goes last.
    struct Unset {
        ~Unset() { installCameraService(nullptr); }
    } unset;
    BridgedStage bridged(5000, {}, [metrics](PlayerSettings& s) { s.telemetry = metrics; });
    std::vector<uint8_t> movie = readMovie("RenderStateCodec");
    // Failures come back as text because a fatal assertion cannot be used in a function that
    // returns a value. Neither text equals an expected trace, so the caller's check fails. The
    // size test also covers the write to byte 3.
    if (movie.size() < 8 || !bridged.started()) return "no movie";
    // The version byte of an SWF file follows its three-byte signature, so one movie file serves
    // for versions 12, 13 and 14.
    movie[3] = uint8_t(version);
    if (!bridged.player->loadRootMovieBytes(movie, url)) return "not loaded";
    bridged.player->layoutStageView(40, 40);
    bridged.frames(2);
    if (vendor) *vendor = bridged.player->isRootFromVendorSite();
    const uint32_t pixels[4] = {0xff102030, 0xff102030, 0xff102030, 0xff102030};
    // Set before the picture is presented, so the line is already in place when the next frames
    // run.
    cameras.feed->setCodecInfo(stream ? "Software,VP6,On2,," : "Software,RGB,Vexli,,", stream);
    cameras.feed->present(2, 2, pixels, 2, false);
    bridged.frames(2);
    return bridged.take();
}

TEST(VideoRenderState, TheCodecLineGoesToTheMakersDomainOnly) {
    struct Case {
        const char* url;
        int version;
        bool vendor;
        const char* trace;
    };
    const Case cases[] = {
        {"http://media.vexli.com/RenderStateCodec.swf", 13, true, "renderState software Software,RGB,Vexli,,\n"},
        {"https://a.b.vexli.com:8443/m/RenderStateCodec.swf", 14, true, "renderState software Software,RGB,Vexli,,\n"},
        // SWF 12 content of the maker's domain hears none.
        {"http://media.vexli.com/RenderStateCodec.swf", 12, true, "renderState software null\n"},
        {"http://vexli.com/RenderStateCodec.swf", 13, false, "renderState software null\n"},
        {"http://evilvexli.com/RenderStateCodec.swf", 13, false, "renderState software null\n"},
        {"http://media.example.org/RenderStateCodec.swf", 13, false, "renderState software null\n"},
        {"file:///media.vexli.com/RenderStateCodec.swf", 13, false, "renderState software null\n"},
        {"app:/RenderStateCodec.swf", 13, false, "renderState software null\n"},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a run that returns before writing it
        // cannot pass.
        bool vendor = !c.vendor;
        EXPECT_EQ(renderStateOf(c.url, c.version, &vendor), c.trace) << c.url << " at " << c.version;
        EXPECT_EQ(vendor, c.vendor) << c.url;
    }
}

// A stream's codec line and whether a platform decoder made the picture go
// to telemetry too, for the maker's domain only (whatever the version).
TEST(VideoRenderState, AStreamsCodecLineGoesToTelemetry) {
    struct Case {
        const char* url;
        int version;
        bool stream;
        std::vector<std::string> metrics;
    };
    const std::vector<std::string> written{".rend.video.codec:Software,VP6,On2,,", ".rend.video.hwrender:0"};
    // Version 12 still writes both metrics although its movie hears null. A picture that is not a
    // stream's writes none, and neither does a stream under another host.
    const Case cases[] = {
        {"http://media.vexli.com/RenderStateCodec.swf", 13, true, written},
        {"http://media.vexli.com/RenderStateCodec.swf", 12, true, written},
        {"http://media.vexli.com/RenderStateCodec.swf", 13, false, {}},
        {"http://media.example.org/RenderStateCodec.swf", 13, true, {}},
    };
    for (const Case& c : cases) {
        Metrics metrics;
        const std::string trace = renderStateOf(c.url, c.version, nullptr, &metrics, c.stream);
        // Shows that the movie loaded and traced, so an empty metrics list is not just the result
        // of a failed run.
        EXPECT_NE(trace.find("renderState software"), std::string::npos) << trace;
        EXPECT_EQ(metrics.lines, c.metrics) << c.url << " at " << c.version;
    }
}

} // namespace
} // namespace bridgeTest
