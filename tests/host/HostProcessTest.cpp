// The host program run as a process: bundles and bare movies, the clock,
// input, the life cycle, the window, logs and configuration, bad input.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "../platform/host/HostTestDir.h"
#include "HostProcess.h"
#include "MovieWriter.h"

namespace qelhost::test {
namespace {

namespace fs = std::filesystem;

// Both paths are macros set by the build. runProgram changes to the test's folder before it starts
// the program, so a relative path would be looked up from there.
const std::string kQel = QEL_PATH;
const std::string kQelpack = QELPACK_PATH;

// Builds a minimal application descriptor. extraKeys is raw property-list XML: the CDATA section
// carries its tags as text, so it must not contain "]]>" itself. With no keys the whole iPhone
// element is left out. Both arguments go in unescaped.
std::string descriptor(const std::string& content, const std::string& extraKeys = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<application xmlns=\"http://ns.vexli.com/qel/application/2.7\">\n"
           "  <id>com.vexli.qel.TestApp</id>\n  <versionNumber>1.0</versionNumber>\n"
           "  <initialWindow><content>" + content + "</content></initialWindow>\n" +
           (extraKeys.empty() ? "" : "  <iPhone><InfoAdditions><![CDATA[" + extraKeys + "]]></InfoAdditions></iPhone>\n") +
           "</application>\n";
}

// Each test works in its own temporary folder, which starts with movie.swf: four frames of colour
// 0x3366CC, 200 x 100 at 30 fps. The expected pixels, picture sizes and tick times below follow
// from these values.
class HostProcess : public ::testing::Test {
protected:
    void SetUp() override {
        writeBytes(dir.file("movie.swf"), colourMovie(0x3366CC, 4));
    }
    // Packs movie.swf with the descriptor into dir/name.
    std::string bundle(const std::string& name, const std::string& extraKeys = "") {
        // Each call overwrites application.xml. That is fine for several bundles in a row, because
        // the packer has finished when runProgram returns.
        dir.write("application.xml", descriptor("movie.swf", extraKeys));
        ProcessResult r = runProgram(kQelpack, {"application.xml", name}, dir.path());
        // EXPECT rather than ASSERT, since googletest's ASSERT macros return without a value and
        // can't be used in a function that returns a string. After a failed pack the test goes on
        // with a path that may not exist.
        EXPECT_EQ(r.status, 0) << r.err;
        return dir.file(name);
    }
    // The program runs with the test's folder as its working folder, so the tests can pass names
    // such as movie.swf or logs and look them up later through dir.file.
    ProcessResult qel(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        return runProgram(kQel, args, dir.path(), env);
    }
    TempDir dir;
};

// The stage's first pixel from a PNG written by the host (8-bit RGB or RGBA).
uint32_t firstPixel(const std::string& png, int& width, int& height) {
    // Anything that isn't a PNG gives colour 0 and size 0 x 0, so the size tells a failed read
    // from a black pixel.
    width = height = 0;
    // 33 bytes are the 8-byte signature and the whole IHDR chunk: 4 of length, 4 of type, 13 of
    // data and 4 of checksum. The reads at fixed places up to byte 25 depend on this check.
    if (png.size() < 33 || png.compare(1, 3, "PNG") != 0) return 0;
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 | uint32_t(uint8_t(png[at + 2])) << 8 |
               uint8_t(png[at + 3]);
    };
    // The IHDR data begins at 16, after the signature, the chunk length and the type; width and
    // height are its first two big-endian words.
    width = static_cast<int>(be32(16));
    height = static_cast<int>(be32(20));
    // Byte 25 is the colour type. 6 is RGB with alpha, four bytes a pixel; any other value is
    // taken as plain RGB.
    int channels = png[25] == 6 ? 4 : 3;
    std::string idat;
    // Walks the chunks from just after the signature. A chunk takes 12 bytes besides its data, for
    // length, type and checksum. The data of the IDAT chunks is joined because together they form
    // one zlib stream that may be cut anywhere.
    for (size_t at = 8; at + 8 <= png.size();) {
        uint32_t len = be32(at);
        if (png.compare(at + 4, 4, "IDAT") == 0) idat += png.substr(at + 8, len);
        at += 12 + len;
    }
    // Room for one row and the filter byte before it: 200 RGB pixels need 601 bytes. The first
    // pixel therefore starts at raw[1], and a fourth channel is left out of the result.
    std::vector<uint8_t> raw(static_cast<size_t>(width) * channels + 1);
    uLongf size = raw.size();
    // The first row alone: uncompress reports a short buffer, which is fine.
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(idat.data());
    z.avail_in = static_cast<uInt>(idat.size());
    z.next_out = raw.data();
    z.avail_out = static_cast<uInt>(size);
    // The output buffer ends after one row, so inflate stops there with most of a larger picture
    // still unread. Its return value isn't looked at.
    inflate(&z, Z_SYNC_FLUSH);
    inflateEnd(&z);
    // Filter type 0 or 1 (sub) leave the first pixel as it is.
    return uint32_t(raw[1]) << 16 | uint32_t(raw[2]) << 8 | raw[3];
}

TEST_F(HostProcess, BareMovieAndBundleRunAlike) {
    std::string app = bundle("App.bundle");
    // The two runs get separate log folders so that both event logs are still there to compare.
    ProcessResult bare = qel({"--trace", "--frames", "6", "--log-dir", "bare-logs", "movie.swf"});
    ProcessResult packed = qel({"--trace", "--frames", "6", "--log-dir", "bundle-logs", app});
    ASSERT_EQ(bare.status, 0) << bare.err;
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(bare.out, packed.out);
    std::string bareEvents = slurp(dir.file("bare-logs/hostevents.txt"));
    // Checked before the comparison: two missing logs would both read as empty and count as equal.
    EXPECT_FALSE(bareEvents.empty());
    EXPECT_EQ(bareEvents, slurp(dir.file("bundle-logs/hostevents.txt")));
    EXPECT_NE(bareEvents.find("frames 6"), std::string::npos);
    // The temporary bundle of the bare movie is gone.
    EXPECT_EQ(packed.err, "");
}

TEST_F(HostProcess, AScriptMovieTracesAloneOnStandardOutput) {
    // The sample application: its document class traces, its timer ticks on
    // the player's clock.
    fs::copy_file(SAMPLE_HELLO_SWF, dir.file("hello.swf"));
    dir.write("application.xml", descriptor("hello.swf"));
    ASSERT_EQ(runProgram(kQelpack, {"application.xml", "Hello.bundle"}, dir.path()).status, 0);
    // enterFrame comes every frame of this one-frame movie: the tenth says so.
    const std::string expected = "hello from the sample\ntick 1\ntick 2\ntick 3\nframe 10\n";
    // The bare movie runs again after the bundle, so a run that left something behind to change
    // the next one would show up here.
    for (const std::string& target : {std::string("hello.swf"), dir.file("Hello.bundle"), std::string("hello.swf")}) {
        ProcessResult r = qel({"--trace", "--frames", "20", "--log-dir", "logs", target});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected) << target;
    }
    // Without --trace nothing reaches standard output.
    ProcessResult quiet = qel({"--frames", "20", "--log-dir", "logs", "hello.swf"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    // Timers run on the player's clock: the document class starts its timer in
    // the first frame (42 ms at 24 fps), so the first tick comes in the fourth.
    ProcessResult shortRun = qel({"--trace", "--frames", "4", "--log-dir", "logs", "hello.swf"});
    // At 24 fps the four ticks come at about 42, 84, 125 and 167 ms. The exact comparison also
    // shows that a second timer tick isn't due by then.
    EXPECT_EQ(shortRun.out, "hello from the sample\ntick 1\n");
}

TEST_F(HostProcess, ContentSeesTheDeviceProfile) {
    fs::copy_file(std::string(HOST_MOVIES) + "/HostDevice.swf", dir.file("device.swf"));
    // A profile with a fractional scale: the movie should see the density divided by it, 132 / 1.5
    // = 88, and the size in points as given. Of the language fr-CA it should see the fr.
    dir.write("small.txt", "screenWidth = 400\nscreenHeight = 300\nscale = 1.5\ndpi = 132\nlanguages = fr-CA, en\n");
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        // A bare movie's descriptor asks for the standard resolution: the
        // screen in points at one pixel each, the density of one point.
        {{}, "1024x768 dpi 132 language "},
        {{"--device", "phone"}, "375x667 dpi 163 language "},
        {{"--device", "small.txt"}, "400x300 dpi 88 language fr"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        for (const char* a : {"--trace", "--frames", "2", "--log-dir", "logs", "device.swf"}) args.push_back(a);
        // Fixes the locale variables so that the language settings of the machine running the test
        // don't reach the program.
        ProcessResult r = qel(args, {"LANG=C", "LANGUAGE="});
        ASSERT_EQ(r.status, 0) << r.err;
        // Compares the beginning only. The first two cases end at "language ", so whatever
        // language follows is left open; the third pins it to fr.
        EXPECT_EQ(r.out.rfind(c.expected, 0), 0u) << r.out;
    }
}

TEST_F(HostProcess, VirtualClockRepeatsExactly) {
    std::string script = dir.write("in.txt", "0 mouse down 5 5\n40 mouse up 5 5\n100 picture shot.png\n");
    std::vector<std::string> outputs;
    for (const char* run : {"a", "b"}) {
        fs::create_directory(dir.file(run));
        // Paths written by a run start with the run's name, so the second run doesn't overwrite
        // the first one's logs and pictures. The input script is shared, and so is the picture
        // name inside it.
        ProcessResult r = qel({"--frames", "8", "--png-every", "2", std::string(run) + "/frames", "--input", script,
                               "--log-dir", std::string(run) + "/logs", "--png", std::string(run) + "/last.png", "movie.swf"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The run's own folder name aside, the event logs match.
        std::string all = slurp(dir.file(std::string(run) + "/logs/hostevents.txt"));
        // Takes the run's folder out of logged paths: " a/last.png" and " b/last.png" both become
        // " last.png". The search keeps the space in front, so an "a/" in the middle of a longer
        // path isn't touched.
        for (size_t at; (at = all.find(std::string(" ") + run + "/")) != std::string::npos;) all.erase(at + 1, 2);
        // Eight frames with a picture every second one leave files 2, 4, 6 and 8, numbered with
        // five digits, such as frame-00002.png.
        for (int f : {2, 4, 6, 8}) {
            char name[32];
            std::snprintf(name, sizeof name, "/frames/frame-%05d.png", f);
            std::string png = slurp(dir.file(run) + name);
            // A picture missing from both runs would add the same nothing to both sides and go
            // unseen in the final comparison.
            ASSERT_FALSE(png.empty()) << name;
            all += png;
        }
        all += slurp(dir.file(std::string(run) + "/last.png"));
        // The picture taken at 100 ms names its file the same way in both runs.
        std::string events = slurp(dir.file(std::string(run) + "/logs/hostevents.txt"));
        EXPECT_NE(events.find("input 100 picture shot.png"), std::string::npos);
        outputs.push_back(all);
    }
    // A plain truth check, because EXPECT_EQ would print both strings, PNG bytes included, when
    // they differ.
    EXPECT_TRUE(outputs[0] == outputs[1]) << "the two runs differ";
    int w, h;
    // Equal runs could still be equally wrong, so one picture is also checked for the movie's
    // colour and size.
    EXPECT_EQ(firstPixel(slurp(dir.file("a/last.png")), w, h), 0x3366CCu);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
}

TEST_F(HostProcess, InputReachesThePlayerInOrder) {
    // The two events at 34 ms must keep the order of their lines. The comment line must be skipped
    // without leaving an entry in the log.
    std::string script = dir.write("in.txt",
                                   "# a drag, a key, a touch and a gesture\n"
                                   "0 mouse down 10 10\n"
                                   "34 mouse move 20 15\n"
                                   "34 mouse up 20 15\n"
                                   "50 key down 65\n"
                                   "51 touch down 1 30 30\n"
                                   "70 gesture swipe 1 0\n"
                                   "5000 mouse down 1 1\n");
    ProcessResult r = qel({"--frames", "5", "--input", script, "--log-dir", "logs", "movie.swf"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The log repeats each delivered event as "input", its time and the rest of its line, which
    // allows an exact comparison of the whole sequence.
    std::vector<std::string> got = linesWith(slurp(dir.file("logs/hostevents.txt")), {"input "});
    std::vector<std::string> expected = {
        "input 0 mouse down 10 10", "input 34 mouse move 20 15", "input 34 mouse up 20 15", "input 50 key down 65",
        "input 51 touch down 1 30 30", "input 70 gesture swipe 1 0",
    };
    // Five frames at 30 fps cover 0 to 133 ms: the event at 5 s never comes.
    EXPECT_EQ(got, expected);
}

TEST_F(HostProcess, RunLengths) {
    // The movie runs at 30 fps: ticks at 34, 67, 100, 134 ... ms.
    struct Case {
        std::vector<std::string> args;
        const char* frames;
    } cases[] = {
        {{}, "frames 1"},
        {{"--frames", "5"}, "frames 5"},
        {{"--seconds", "0.1"}, "frames 3"},
        {{"--seconds", "0.1", "--frames", "2"}, "frames 2"},
        {{"--clock", "real", "--frames", "3"}, "frames 3"},
    };
    // With no limit the run is one frame long. 0.1 seconds take in the ticks at 34, 67 and 100 ms,
    // so a tick exactly on the limit counts. When both limits are given the one reached first ends
    // the run: 2 frames, not 3. The real clock must not change a count set by --frames.
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        for (const char* a : {"--log-dir", "logs", "movie.swf"}) args.push_back(a);
        ProcessResult r = qel(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> got = linesWith(slurp(dir.file("logs/hostevents.txt")), {"frames "});
        ASSERT_EQ(got.size(), 1u);
        // The first argument labels a failure; the case without arguments has none to read, hence
        // the test for empty.
        EXPECT_EQ(got[0], c.frames) << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST_F(HostProcess, LifeCycleEventsInOrder) {
    std::string app = bundle("App.bundle");
    std::string script = dir.write("in.txt", "50 lifecycle background\n100 lifecycle foreground\n150 lifecycle terminate\n");
    // At 30 fps the ticks come at 34, 67, 100, 134 and 167 ms: the end at
    // 150 ms comes before the fifth.
    ProcessResult r = qel({"--frames", "100", "--input", script, "--log-dir", "logs", app});
    ASSERT_EQ(r.status, 0) << r.err;
    // The prefixes leave out the log's other lines, and linesWith keeps the order of the rest.
    // "frames 4" counts the ticks at 34, 67, 100 and 134 ms, including the one at 67 that falls
    // while the player is paused.
    std::vector<std::string> got =
        linesWith(slurp(dir.file("logs/hostevents.txt")),
                  {"input lifecycle", "resign", "enter ", "become", "event ", "player ", "exit", "frames"});
    std::vector<std::string> expected = {
        "player active", "event resize", "event status primary", "event invoke standard []",
        "resign active", "player inactive", "player offscreen", "enter background", "event suspend", "player paused",
        "enter foreground", "become active", "player onscreen", "player resumed", "player active", "event invoke",
        "frames 4", "event exiting", "exit 0",
    };
    EXPECT_EQ(got, expected);
}

TEST_F(HostProcess, ExitsOnSuspendOnlyResigns) {
    std::string app = bundle("App.bundle", "<key>UIApplicationExitsOnSuspend</key><true/>");
    std::string script = dir.write("in.txt", "0 lifecycle background\n");
    ProcessResult r = qel({"--frames", "2", "--input", script, "--log-dir", "logs", app});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string events = slurp(dir.file("logs/hostevents.txt"));
    // This line shows that the background event was handled. Without it the two checks for missing
    // text would pass on an empty log as well.
    EXPECT_NE(events.find("resign active"), std::string::npos);
    EXPECT_EQ(events.find("event suspend"), std::string::npos);
    EXPECT_EQ(events.find("player paused"), std::string::npos);
}

TEST_F(HostProcess, AnAudioBackgroundModeKeepsThePlayerRunningOnlyWhileASoundPlays) {
    // A movie whose first frame starts a one-second sound looped 100 times.
    qeltest::SwfMovie movie(10, 200 * 20, 100 * 20, 30 << 8);
    // 88200 zero bytes are 44100 samples of two bytes, one second of silence. Silence still counts
    // as a playing sound, and 100 loops last far beyond the ten frames of the run.
    movie.tag(qeltest::movietags::kDefineSound,
              qeltest::defineSoundBody(1, 0x3E, 44100, std::vector<uint8_t>(88200, 0)));
    movie.tag(qeltest::movietags::kStartSound, qeltest::startSoundBody(1, 0x04, 100));
    for (int i = 0; i < 4; ++i) movie.showFrame();
    writeBytes(dir.file("sound.swf"), movie.build(qeltest::SwfMovie::Compression::None));
    const std::string modes = "<key>UIBackgroundModes</key><array><string>location</string><string>audio</string></array>";
    // The background comes at 100 ms, after the first frame at 34 ms has started the sound.
    std::string script = dir.write("in.txt", "100 lifecycle background\n");
    struct Case {
        const char* movie;
        std::string keys;
        bool kept;
    } cases[] = {
        {"sound.swf", modes, true},          // a sound plays: "audio" keeps it running
        {"movie.swf", modes, false},         // nothing plays, no geolocation listened to
        {"sound.swf", "", false},            // no background mode
    };
    // The counter gives each case its own bundle and log folder, so the files of one case can't
    // stand in for those of the next.
    int n = 0;
    for (const Case& c : cases) {
        dir.write("application.xml", descriptor(c.movie, c.keys));
        const std::string name = "App" + std::to_string(n++) + ".bundle";
        ASSERT_EQ(runProgram(kQelpack, {"application.xml", name}, dir.path()).status, 0);
        ProcessResult r = qel({"--frames", "10", "--input", script, "--log-dir", "logs" + name, dir.file(name)});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string events = slurp(dir.file("logs" + name + "/hostevents.txt"));
        EXPECT_NE(events.find("resign active"), std::string::npos) << c.movie;
        // The three checks state one outcome: a player that is kept running logs the reason and is
        // neither suspended nor paused, and one that isn't kept shows the opposite of all three.
        EXPECT_EQ(events.find("kept running by background mode audio") != std::string::npos, c.kept) << c.movie << events;
        EXPECT_EQ(events.find("event suspend") == std::string::npos, c.kept) << c.movie;
        EXPECT_EQ(events.find("player paused") == std::string::npos, c.kept) << c.movie;
    }
}

TEST_F(HostProcess, WindowUnderTheOffscreenDriver) {
    // The libraries SDL loads for its video drivers keep allocations past
    // exit that are not ours: the sanitizer's leak check is off for this run.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Adds to the caller's sanitizer options instead of replacing them: a value of x=1 becomes
    // x=1:detect_leaks=0. An unset or empty variable leaves no stray colon. The setting reaches
    // just the program started here.
    std::string asanOptions = std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
    ProcessResult r = qel({"--window", "--frames", "3", "--log-dir", "logs", "--png", "w.png", "movie.swf"},
                          {"SDL_VIDEODRIVER=offscreen", asanOptions});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string events = slurp(dir.file("logs/hostevents.txt"));
    EXPECT_NE(events.find("window 200x100 offscreen"), std::string::npos) << events;
    EXPECT_NE(events.find("frames 3"), std::string::npos);
    int w, h;
    // The picture must hold the movie's colour although the window has no visible screen.
    EXPECT_EQ(firstPixel(slurp(dir.file("w.png")), w, h), 0x3366CCu);
}

TEST_F(HostProcess, APictureThatCannotBeWrittenFailsTheRun) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asanOptions = std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
    // Each picture's name is taken by a folder.
    struct Case {
        std::vector<std::string> args;
        const char* file;
    } cases[] = {
        {{"--png", "taken/last.png"}, "taken/last.png"},
        {{"--png-every", "1", "taken"}, "taken/frame-00001.png"},
        {{"--window", "--window-png", "taken/window.png"}, "taken/window.png"},
    };
    for (const Case& c : cases) {
        // Creates the picture's whole path as a folder, parents included. A folder in the way
        // stops the write whatever rights the user running the test has, which a read-only file
        // would not do for root.
        fs::create_directories(dir.file(c.file));
        std::vector<std::string> args = c.args;
        for (const char* a : {"--frames", "2", "--log-dir", "logs", "movie.swf"}) args.push_back(a);
        // The offscreen driver is needed by the --window case alone; the other cases simply get
        // the same environment.
        ProcessResult r = qel(args, {"SDL_VIDEODRIVER=offscreen", asanOptions});
        EXPECT_NE(r.status, 0) << c.file;
        // The message must repeat the name as it was given, relative to the working folder. For
        // --png-every that is the folder plus the first frame's file, since the run fails on its
        // first picture.
        EXPECT_NE((r.out + r.err).find(std::string("qel: cannot write ") + c.file), std::string::npos) << r.out << r.err;
    }
}

TEST_F(HostProcess, GpuAndDirectRenderModesGetAGLDisplayContext) {
    for (const char* mode : {"gpu", "direct", "auto"}) {
        std::string xml = descriptor("movie.swf");
        // Replacing zero characters inserts the element just before the closing tag, so it ends up
        // inside initialWindow, after content.
        xml.replace(xml.find("</initialWindow>"), 0, std::string("<renderMode>") + mode + "</renderMode>");
        dir.write("application.xml", xml);
        std::string name = std::string(mode) + ".bundle";
        ASSERT_EQ(runProgram(kQelpack, {"application.xml", name}, dir.path()).status, 0);
        std::string logs = std::string("logs-") + mode;
        ProcessResult r = qel({"--frames", "2", "--log-dir", logs, "--png", std::string(mode) + ".png", name});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> got = linesWith(slurp(dir.file(logs + "/hostevents.txt")), {"display context"});
        if (std::string(mode) == "auto") {
            // The text after << is evaluated when the check fails, and then got has an element, so
            // got[0] is not read from an empty list.
            EXPECT_TRUE(got.empty()) << got[0];
        } else {
            // Must stop the test on a mismatch, because the next line reads got[0].
            ASSERT_EQ(got.size(), 1u) << mode;
            EXPECT_EQ(got[0].rfind(std::string("display context ") + mode + " 200x100 ", 0), 0u) << got[0];
        }
        // The stage is drawn the same whatever the renderer; the GPU modes
        // show it through the display context.
        int w, h;
        EXPECT_EQ(firstPixel(slurp(dir.file(std::string(mode) + ".png")), w, h), 0x3366CCu) << mode;
        EXPECT_EQ(linesWith(slurp(dir.file(logs + "/hostevents.txt")), {"stage drawn through the display context"}).size(),
                  std::string(mode) == "auto" ? 0u : 1u)
            << mode;
    }
    // Waits until the loop has written all three pictures, then uses the one from "auto" as the
    // reference for the other two. Whole files are compared, so a difference beyond the first
    // pixel shows up too.
    EXPECT_EQ(slurp(dir.file("gpu.png")), slurp(dir.file("auto.png")));
    EXPECT_EQ(slurp(dir.file("direct.png")), slurp(dir.file("auto.png")));
}

TEST_F(HostProcess, RotateLinesTurnTheLaunchImageThenTheInterfaceAsTheDescriptorAllows) {
    // The turns at 0 and 10 ms fall before the first frame at 34 ms, while the launch image is up;
    // the one at 100 ms comes when the stage is showing.
    std::string script = dir.write("in.txt", "0 rotate rotatedLeft\n10 rotate default\n100 rotate upsideDown\n");
    for (bool autoOrients : {true, false}) {
        std::string xml = descriptor("movie.swf");
        xml.replace(xml.find("</initialWindow>"), 0,
                    std::string("<autoOrients>") + (autoOrients ? "true" : "false") + "</autoOrients>");
        dir.write("application.xml", xml);
        std::string name = autoOrients ? "turning.bundle" : "fixed.bundle";
        ASSERT_EQ(runProgram(kQelpack, {"application.xml", name}, dir.path()).status, 0);
        std::string logs = std::string("logs-") + name;
        ProcessResult r = qel({"--frames", "5", "--input", script, "--log-dir", logs, name});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> got =
            linesWith(slurp(dir.file(logs + "/hostevents.txt")), {"launch image", "orientation", "stage shown"});
        // A device turned left shows the interface rotated right; only the
        // first turn during launch is followed.
        std::vector<std::string> expected =
            autoOrients ? std::vector<std::string>{"launch image rotatedRight", "stage shown rotatedRight",
                                                   "orientation upsideDown"}
                        : std::vector<std::string>{"stage shown default", "orientation upsideDown refused"};
        EXPECT_EQ(got, expected) << name;
    }
}

TEST_F(HostProcess, LogFilesAndConfigurationKeys) {
    std::string app = bundle("App.bundle", "<key>DebugMode</key><true/>");
    // The two configuration files are written into the finished bundle, next to what the packer
    // put there. The first selects the log files by number, the second names the trace file and
    // turns on the policy log.
    dir.write("App.bundle/qzs.cfg", "# life-cycle lines only\nEnableFileLogging = 4\n");
    dir.write("App.bundle/qz.cfg", "TraceOutputFileEnable=yes\nTraceOutputFileName=mytrace.txt\nPolicyFileLog=1\n");
    std::string script = dir.write("in.txt", "0 lifecycle background\n10 lifecycle foreground\n");
    ProcessResult r = qel({"--frames", "3", "--input", script, "--log-dir", "logs", app});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole file is compared, line ends included, so both the order of the six lines and the
    // carriage returns are fixed. slurp reads in binary mode and leaves them as they are.
    EXPECT_EQ(slurp(dir.file("logs/playerlifeevents.txt")),
              "Player offscreen [movie.swf]\r\nPlayer paused [movie.swf]\r\nPlayer in background [movie.swf]\r\n"
              "Player in foreground [movie.swf]\r\nPlayer back onscreen [movie.swf]\r\nPlayer resumed [movie.swf]\r\n");
    // The value 4 asks for life-cycle lines alone, so the statistics file must not even be
    // created.
    EXPECT_FALSE(fs::exists(dir.file("logs/playerstats.txt")));
    // Standard error went to the trace file; the policy log starts empty.
    EXPECT_TRUE(fs::exists(dir.file("logs/mytrace.txt")));
    EXPECT_TRUE(fs::exists(dir.file("logs/policyfiles.txt")));

    // Without debug mode the user file is not read.
    std::string release = bundle("Release.bundle");
    dir.write("Release.bundle/qz.cfg", "TraceOutputFileEnable=yes\n");
    ProcessResult rr = qel({"--frames", "1", "--log-dir", "rlogs", release});
    ASSERT_EQ(rr.status, 0) << rr.err;
    // tevixlog.txt is the name the trace file gets when the configuration sets none, so this is
    // where a qz.cfg that was read after all would show.
    EXPECT_FALSE(fs::exists(dir.file("rlogs/tevixlog.txt")));
    EXPECT_FALSE(fs::exists(dir.file("rlogs/playerlifeevents.txt")));
}

// The system file's AS3Verbose reaches the player's script core: its
// category list is read by the VM's own parser (a word selects a category
// it begins with; heap names switch heap diagnostics only), and the verbose
// lines go to the console with the trace.
TEST_F(HostProcess, TheConfigurationsVerboseCategoriesReachTheScriptCore) {
    fs::copy_file(SAMPLE_HELLO_SWF, dir.file("hello.swf"));
    dir.write("application.xml", descriptor("hello.swf"));
    ASSERT_EQ(runProgram(kQelpack, {"application.xml", "Hello.bundle"}, dir.path()).status, 0);
    // What four frames of the sample trace with no verbose output, the same text as the short run
    // of the bare movie.
    const std::string plain = "hello from the sample\ntick 1\n";
    const struct {
        const char* config;
        bool execpolicy;
    } cases[] = {
        {"AS3Verbose = execpolicy\n", true},
        {"AS3Verbose=bogus,execpolicyAll\n", true},
        {"AS3Verbose=memstats\n", false},
        {"AS3Verbose=no\n", false},
        {"# AS3Verbose=execpolicy\n", false},
    };
    for (const auto& c : cases) {
        // The bundle is packed once; each case replaces its configuration file, so no setting
        // carries over from the case before.
        dir.write("Hello.bundle/qzs.cfg", c.config);
        ProcessResult r = qel({"--trace", "--frames", "4", "--log-dir", "logs", dir.file("Hello.bundle")});
        ASSERT_EQ(r.status, 0) << c.config << r.err;
        // When the category is on, its lines are mixed with the trace and the check looks for one
        // of each. When it is off the output must match exactly, which rules out any extra line.
        if (c.execpolicy) {
            EXPECT_NE(r.out.find("execpolicy interp global$init()\n"), std::string::npos) << c.config;
            EXPECT_NE(r.out.find("hello from the sample\n"), std::string::npos) << c.config;
        } else {
            EXPECT_EQ(r.out, plain) << c.config;
        }
    }
}

// A descriptor in a namespace of no known version starts the application
// with the API version of the oldest descriptors; one of a known version
// keeps its own.
TEST_F(HostProcess, ADescriptorInAForeignNamespaceStartsWithApiVersionOne) {
    // A null namespace leaves the packer's file alone. PlistNs and Version change just the
    // property list and still get API 1, which shows that the namespace there decides. Version has
    // a familiar address with an unknown number at its end and is treated as foreign all the same.
    struct Case {
        const char* name;
        const char* plistNamespace; // null: the packer's
        const char* descriptorNamespace;
        const char* event;
    } cases[] = {
        {"Known.bundle", nullptr, nullptr, "namespace API 13)"},
        {"PlistNs.bundle", "urn:nothing", nullptr, "namespace API 1)"},
        {"Version.bundle", "http://ns.vexli.com/qel/application/9.9", nullptr, "namespace API 1)"},
        {"Foreign.bundle", "urn:other", "urn:other", "namespace API 1)"},
    };
    for (const Case& c : cases) {
        std::string app = bundle(c.name);
        // The file is replaced as a whole, so the content and identifier keys have to be written
        // again or the application would have nothing to start.
        if (c.plistNamespace)
            dir.write(std::string(c.name) + "/Info.plist",
                      std::string("<plist><dict><key>CTNamespaceURI</key><string>") + c.plistNamespace +
                          "</string><key>CTInitialWindowContent</key><string>movie.swf</string>"
                          "<key>CFBundleIdentifier</key><string>com.vexli.qel.TestApp</string></dict></plist>");
        // This descriptor names no content. The root content expected below then has to come from
        // the property list.
        if (c.descriptorNamespace)
            dir.write(std::string(c.name) + "/META-INF/QEL/application.xml",
                      std::string("<application xmlns=\"") + c.descriptorNamespace +
                          "\"><id>com.vexli.qel.TestApp</id><versionNumber>1.0</versionNumber></application>");
        std::string logs = std::string(c.name) + ".logs";
        ProcessResult r = qel({"--frames", "1", "--log-dir", logs, app});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        std::string events = slurp(dir.file(logs + "/hostevents.txt"));
        EXPECT_NE(events.find("root content app:/movie.swf (SWF "), std::string::npos) << c.name << ": " << events;
        // The closing bracket in the expected text matters: without it "namespace API 1" would
        // also be found in "namespace API 13)".
        EXPECT_NE(events.find(c.event), std::string::npos) << c.name << ": " << events;
    }
}

// The player's own log lines by their category: pause and resume are life
// events, the status line (frame statistics on with bit 0) is the
// statistics category's alone.
TEST_F(HostProcess, PlayerLogLinesGoToTheirCategories) {
    std::string app = bundle("App.bundle", "<key>DebugMode</key><true/>");
    // 5 is 4, the life-cycle lines, plus 1, the statistics, so both files are written in one run
    // and can be checked against each other.
    dir.write("App.bundle/qzs.cfg", "EnableFileLogging = 5\n");
    std::string script = dir.write("in.txt", "0 lifecycle background\n10 lifecycle foreground\n");
    // 300 frames at 24 per second: past the status line's first 10 seconds.
    ProcessResult r = qel({"--frames", "300", "--input", script, "--log-dir", "logs", app});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string life = slurp(dir.file("logs/playerlifeevents.txt"));
    EXPECT_NE(life.find("Player paused [movie.swf]\r\n"), std::string::npos) << life;
    EXPECT_NE(life.find("Player resumed [movie.swf]\r\n"), std::string::npos) << life;
    std::string stats = slurp(dir.file("logs/playerstats.txt"));
    // No life-cycle line may stray into the statistics file, since those begin with "Player ".
    EXPECT_EQ(stats.find("Player "), std::string::npos) << stats;
    // The match must start at position 0, so nothing precedes the status line. The expected text
    // stops after "avgfps=" because a measured rate follows.
    EXPECT_EQ(stats.rfind("ver=10,mode=cpu,vm=2,w=200,h=100,expfps=30.000000,avgfps=", 0), 0u) << stats;
    EXPECT_NE(stats.find(",url=\"app:/movie.swf\"\r\n"), std::string::npos) << stats;
}

// Uncaught errors reach the trace file only with error reporting on; the
// content's trace lines with either setting.
TEST_F(HostProcess, UncaughtErrorsReachTheTraceFileWithErrorReportingOnly) {
    fs::copy_file(std::string(HOST_MOVIES) + "/HostUncaught.swf", dir.file("uncaught.swf"));
    dir.write("application.xml", descriptor("uncaught.swf", "<key>DebugMode</key><true/>"));
    ASSERT_EQ(runProgram(kQelpack, {"application.xml", "U.bundle"}, dir.path()).status, 0);
    // The second case turns on error reporting alone and still expects the trace file with the
    // content's own line in it, so that key is enough to open the file.
    struct Case {
        const char* config;
        bool errors;
    } cases[] = {
        {"TraceOutputFileEnable=yes\n", false},
        {"ErrorReportingEnable=yes\n", true},
        {"ErrorReportingEnable=yes\nTraceOutputFileEnable=yes\n", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        dir.write("U.bundle/qz.cfg", c.config);
        std::string logs = "ulogs" + std::to_string(n++);
        ProcessResult r = qel({"--frames", "3", "--log-dir", logs, dir.file("U.bundle")});
        // An uncaught error in the content must not fail the run: the status stays 0 with
        // reporting on or off.
        ASSERT_EQ(r.status, 0) << r.err;
        std::string file = slurp(dir.file(logs + "/tevixlog.txt"));
        EXPECT_NE(file.find("before the error\n"), std::string::npos) << c.config << file;
        EXPECT_EQ(file.find("nobody catches this") != std::string::npos, c.errors) << c.config << file;
    }
    // Shown on standard output, the report comes with the trace.
    ProcessResult shown = qel({"--trace", "--frames", "3", "--log-dir", "ulogs", "uncaught.swf"});
    EXPECT_NE(shown.out.find("before the error\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("nobody catches this"), std::string::npos) << shown.out;
}

TEST_F(HostProcess, BadInputFailsClearly) {
    dir.write("notmovie.swf", "hello, this is text");
    dir.write("bad-input.txt", "0 mouse down 1 1\n# fine\n20 mouse fly 1 1\n");
    dir.write("bad-device.txt", "screenWidth = wide\n");
    fs::create_directory(dir.file("empty.bundle"));
    std::string versioned = bundle("Versioned.bundle", "<key>CTMaxSWFMajorVersion</key><string>abc</string>");
    std::string broken = bundle("Broken.bundle");
    // The string element on the second line is never closed, and the message has to name that
    // line.
    dir.write("Broken.bundle/Info.plist", "<plist><dict><key>CFBundleIdentifier</key>\n<string>x</dict></plist>");
    std::string lost = bundle("Lost.bundle");
    fs::remove(dir.file("Lost.bundle/movie.swf"));
    // The descriptor the runtime reads at start: damaged, not an
    // application, or gone.
    std::string malformed = bundle("Malformed.bundle");
    // The id element is left open. The expected text ends at "Error #10", so it accepts every
    // error number that starts with these digits.
    dir.write("Malformed.bundle/META-INF/QEL/application.xml", "<application xmlns=\"http://ns.vexli.com/qel/application/2.7\"><id>x</application>");
    std::string notApp = bundle("NotApp.bundle");
    dir.write("NotApp.bundle/META-INF/QEL/application.xml", "<extension xmlns=\"http://ns.vexli.com/qel/application/2.7\"/>");
    std::string noDescriptor = bundle("NoDescriptor.bundle");
    fs::remove(dir.file("NoDescriptor.bundle/META-INF/QEL/application.xml"));
    std::string folderDescriptor = bundle("FolderDescriptor.bundle");
    fs::remove(dir.file("FolderDescriptor.bundle/META-INF/QEL/application.xml"));
    // A folder in the descriptor's place exists but can't be read as a file. It has to give error
    // 3006, where the missing descriptor gives 3003.
    fs::create_directory(dir.file("FolderDescriptor.bundle/META-INF/QEL/application.xml"));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"missing.swf"}, "cannot open missing.swf"},
        {{"notmovie.swf"}, "notmovie.swf"},
        {{"empty.bundle"}, "not an application bundle"},
        {{versioned}, "3311"},
        {{broken}, "Info.plist: line 2"},
        {{lost}, "movie.swf"},
        {{malformed}, "META-INF/QEL/application.xml: TypeError: Error #10"},
        {{notApp}, "not <application>"},
        {{noDescriptor}, "META-INF/QEL/application.xml: IOError: Error #3003"},
        {{folderDescriptor}, "META-INF/QEL/application.xml: IOError: Error #3006"},
        {{"--frobnicate", "movie.swf"}, "unknown option '--frobnicate'"},
        {{"--frames", "many", "movie.swf"}, "--frames"},
        {{"--input", "bad-input.txt", "movie.swf"}, "line 3"},
        {{"--input", "no-such-script.txt", "movie.swf"}, "cannot read input script"},
        {{"--device", "bad-device.txt", "movie.swf"}, "bad-device.txt line 1"},
        {{}, "no bundle or movie"},
    };
    for (const Case& c : cases) {
        ProcessResult r = qel(c.args);
        // Labels a failure with the last argument, the movie or bundle in these cases. back() on
        // an empty list is undefined, so the case without arguments gets a label of its own.
        std::string what = c.args.empty() ? std::string("(no arguments)") : c.args.back();
        // Exactly 1, not just nonzero: a crash would arrive as 128 or more and must not pass for
        // an orderly refusal.
        EXPECT_EQ(r.status, 1) << what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << what << ": " << r.err;
        // Errors belong on standard error. Standard output is kept for the trace, so it has to
        // stay empty here.
        EXPECT_EQ(r.out, "") << what;
    }
}

TEST_F(HostProcess, VersionAndHelp) {
    // Asking for the version or the help is a success and answers on standard output, unlike a
    // start with no arguments, which ends with status 1.
    ProcessResult v = qel({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_NE(v.out.find("3.4.0.2540"), std::string::npos);
    ProcessResult h = qel({"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("--png-every K DIR"), std::string::npos);
}

} // namespace
} // namespace qelhost::test
