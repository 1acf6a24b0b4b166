// The stage's orientation as content hears it: a movie that traces the
// orientation events it gets and what the stage answers, run by qel with
// rotate and resize lines and with rotations the movie asks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "../platform/host/HostTestDir.h"
#include "HostProcess.h"

namespace qelhost::test {
namespace {

namespace fs = std::filesystem;

// The width and height of a PNG file (0 x 0 when it is none).
std::pair<uint32_t, uint32_t> pngSize(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto word = [&](size_t at) {
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    };
    return {word(16), word(20)};
}

class HostOrientation : public ::testing::Test {
protected:
    void SetUp() override { fs::copy_file(std::string(HOST_MOVIES) + "/HostOrientation.swf", dir.file("o.swf")); }
    ProcessResult qel(const std::string& input, const std::vector<std::string>& contentArgs,
                      const std::vector<std::string>& options = {}, const std::vector<std::string>& env = {}) {
        std::vector<std::string> args = {"--trace", "--frames", "12", "--log-dir", "logs", "--input",
                                         dir.write("in.txt", input)};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("o.swf");
        args.push_back("--");
        args.insert(args.end(), contentArgs.begin(), contentArgs.end());
        return runProgram(QEL_PATH, args, dir.path(), env);
    }
    TempDir dir;
};

TEST_F(HostOrientation, DeviceTurnsAskContentFirstAndTheStageFollows) {
    // Frames come at 34, 67, 100 ... ms: the stage shows on the first. A
    // device turned left shows the interface rotated right; content keeps
    // its orientation against the turn upside down; its own request on
    // frame 9 ends on the next turn, without asking it.
    ProcessResult r = qel("50 rotate rotatedLeft\n100 rotate rotatedRight\n150 rotate upsideDown\n",
                          {"auto", "keep=upsideDown", "set=default@9"}, {"--png", "last.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> expected = {
        "start: orientation default device default autoOrients false",
        "auto: orientation default device default autoOrients true",
        "orientationChanging default rotatedRight cancelable true",
        "orientationChange default rotatedRight cancelable false",
        "after: orientation rotatedRight device rotatedLeft autoOrients true",
        "orientationChanging rotatedRight rotatedLeft cancelable true",
        "orientationChange rotatedRight rotatedLeft cancelable false",
        "after: orientation rotatedLeft device rotatedRight autoOrients true",
        "orientationChanging rotatedLeft upsideDown cancelable true",
        "kept rotatedLeft",
        "frame 9 set=default: orientation default device upsideDown autoOrients true",
        "orientationChange rotatedLeft default cancelable false",
        "after: orientation default device upsideDown autoOrients true",
    };
    EXPECT_EQ(lines(r.out), expected) << r.err;
    std::string events = slurp(dir.file("logs/hostevents.txt"));
    EXPECT_EQ(linesWith(events, {"stage view"}),
              (std::vector<std::string>{"stage view 400x550", "stage view 550x400"}))
        << events;
    EXPECT_NE(events.find("orientation upsideDown refused\n"), std::string::npos) << events;
    // Back upright, the picture has the movie's own size again.
    EXPECT_EQ(pngSize(slurp(dir.file("last.png"))), std::make_pair(550u, 400u));
}

TEST_F(HostOrientation, WithoutAutoOrientsOnlyContentTurnsTheStage) {
    // Device turns change only the device's orientation; the aspect ratio
    // "portrait" of SWF 13 content turns a landscape interface upright.
    ProcessResult r = qel("50 rotate rotatedLeft\n", {"set=rotatedLeft@3", "aspect=portrait@6"},
                          {"--png", "last.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> expected = {
        "start: orientation default device default autoOrients false",
        "frame 3 set=rotatedLeft: orientation rotatedLeft device rotatedLeft autoOrients false",
        "orientationChange default rotatedLeft cancelable false",
        "after: orientation rotatedLeft device rotatedLeft autoOrients false",
        "frame 6 aspect=portrait: orientation default device rotatedLeft autoOrients false",
        "orientationChange rotatedLeft default cancelable false",
        "after: orientation default device rotatedLeft autoOrients false",
    };
    EXPECT_EQ(lines(r.out), expected) << r.err;
    EXPECT_EQ(pngSize(slurp(dir.file("last.png"))), std::make_pair(550u, 400u));
}

TEST_F(HostOrientation, TheWindowsAspectTurnsTheDevice) {
    // A portrait window turns the device upright, a landscape one turns it
    // left; the stage view takes the window's size either way, and a
    // resize that keeps the aspect turns nothing.
    ProcessResult r = qel("50 rotate rotatedLeft\n100 resize 400 600\n150 resize 420 640\n200 resize 640 420\n",
                          {"auto"}, {"--png", "last.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> changes = linesWith(r.out, {"orientationChange "});
    std::vector<std::string> expected = {
        "orientationChange default rotatedRight cancelable false",
        "orientationChange rotatedRight default cancelable false",
        "orientationChange default rotatedRight cancelable false",
    };
    EXPECT_EQ(changes, expected) << r.out << r.err;
    std::string events = slurp(dir.file("logs/hostevents.txt"));
    EXPECT_EQ(linesWith(events, {"stage view"}),
              (std::vector<std::string>{"stage view 400x550", "stage view 400x600", "stage view 420x640",
                                        "stage view 640x420"}))
        << events;
    EXPECT_EQ(pngSize(slurp(dir.file("last.png"))), std::make_pair(640u, 420u));
}

TEST_F(HostOrientation, AWindowThatFollowsATurnTurnsNothing) {
    // The window taking the turned stage view's size is no device turn;
    // a later resize of the same aspect changes only the size.
    ProcessResult r = qel("50 rotate rotatedLeft\n75 resize 400 550\n100 resize 420 600\n", {"auto"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(linesWith(r.out, {"orientationChange "}),
              (std::vector<std::string>{"orientationChange default rotatedRight cancelable false"}))
        << r.out;
    EXPECT_EQ(linesWith(slurp(dir.file("logs/hostevents.txt")), {"stage view"}),
              (std::vector<std::string>{"stage view 400x550", "stage view 420x600"}));
}

TEST_F(HostOrientation, TheWindowTakesTheTurnedSize) {
    // Under the offscreen driver: the window follows each turn, and its own
    // size events turn nothing back. SDL's video libraries keep allocations
    // past exit that are not ours: no leak check for this run.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asanOptions = std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
    ProcessResult r = qel("50 rotate rotatedLeft\n120 rotate default\n", {"auto"}, {"--window"},
                          {"SDL_VIDEODRIVER=offscreen", asanOptions});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string events = slurp(dir.file("logs/hostevents.txt"));
    EXPECT_EQ(linesWith(events, {"stage view", "window"}),
              (std::vector<std::string>{"window 550x400 offscreen", "stage view 400x550", "stage view 550x400"}))
        << events;
    EXPECT_EQ(linesWith(r.out, {"orientationChange "}).size(), 2u) << r.out;
}

TEST_F(HostOrientation, BadResizeLinesNameTheirLine) {
    for (const char* line : {"0 resize 10\n", "0 resize 0 10\n", "0 resize 10 9000\n", "0 resize a b\n"}) {
        ProcessResult r = qel(std::string("0 rotate default\n") + line, {});
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_NE(r.err.find("line 2: resize takes a width and a height"), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace qelhost::test
