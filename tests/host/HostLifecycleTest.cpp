// The application's life-cycle events as content hears them through its
// native application object, and the content's exit code as the status of
// the run: a movie that traces each event it gets, run by qel.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "../platform/host/HostTestDir.h"
#include "HostProcess.h"

namespace qelhost::test {
namespace {

namespace fs = std::filesystem;

class HostLifecycle : public ::testing::Test {
protected:
    void SetUp() override { fs::copy_file(std::string(HOST_MOVIES) + "/HostLifecycle.swf", dir.file("life.swf")); }
    ProcessResult qel(const std::string& input, const std::vector<std::string>& contentArgs,
                      const std::string& frames = "100") {
        std::vector<std::string> args = {"--trace", "--frames", frames, "--log-dir", "logs"};
        if (!input.empty()) {
            args.push_back("--input");
            args.push_back(dir.write("in.txt", input));
        }
        args.push_back("life.swf");
        if (!contentArgs.empty()) {
            args.push_back("--");
            args.insert(args.end(), contentArgs.begin(), contentArgs.end());
        }
        return runProgram(QEL_PATH, args, dir.path());
    }
    TempDir dir;
};

const char* const kConstructed = "constructed autoExit true runtime 3.4.0.2540";

TEST_F(HostLifecycle, ContentHearsInvokeSuspendAndExitingInOrder) {
    // Ticks at 30 fps come at 34, 67, 100 ... ms: the start-up invoke follows
    // the first frame, the background at 50 ms suspends, the foreground at
    // 100 ms invokes again, and the termination at 150 ms says "exiting" once.
    ProcessResult r = qel("50 lifecycle background\n100 lifecycle foreground\n150 lifecycle terminate\n", {"a", "b c"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> expected = {
        kConstructed,          "invoke standard [a,b c]", "suspend cancelable false", "invoke standard []",
        "exiting cancelable false",
    };
    EXPECT_EQ(lines(r.out), expected) << r.err;
}

TEST_F(HostLifecycle, TheContentsExitCodeIsTheStatusOfTheRun) {
    struct Case {
        const char* arg;
        int status;
    } cases[] = {{"exit=7", 7}, {"exit=0", 0}, {"exit=255", 255}};
    for (const Case& c : cases) {
        ProcessResult r = qel("", {c.arg});
        EXPECT_EQ(r.status, c.status) << c.arg << "\n" << r.err;
        std::vector<std::string> expected = {kConstructed, std::string("invoke standard [") + c.arg + "]",
                                             std::string("frame 2 exit ") + (c.arg + 5), "exiting cancelable false"};
        EXPECT_EQ(lines(r.out), expected) << c.arg;
        // The run ended at the content's request, not after its 100 frames
        // (the document hears its first enterFrame on the host's second).
        std::string events = slurp(dir.file("logs/hostevents.txt"));
        EXPECT_NE(events.find("frames 3\n"), std::string::npos) << events;
        EXPECT_NE(events.find(std::string("exit ") + std::to_string(c.status) + "\n"), std::string::npos) << events;
    }
}

TEST_F(HostLifecycle, ExecuteInBackgroundKeepsPlayingUntilContentTurnsItOff) {
    // With the switch on, the background begins a task instead of
    // suspending; frames go on, and turning the switch off on frame 5 ends
    // the task: "suspend", and the player pauses.
    ProcessResult r = qel("50 lifecycle background\n", {"bg", "bgoff=5"}, "8");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> expected = {
        kConstructed, "invoke standard [bg,bgoff=5]", "executeInBackground true", "frame 5 executeInBackground off",
        "suspend cancelable false", "exiting cancelable false",
    };
    EXPECT_EQ(lines(r.out), expected) << r.err;
    std::string events = slurp(dir.file("logs/hostevents.txt"));
    size_t begun = events.find("background task begun"), ended = events.find("background task ended");
    ASSERT_NE(begun, std::string::npos) << events;
    ASSERT_NE(ended, std::string::npos) << events;
    EXPECT_LT(begun, ended);
    EXPECT_LT(ended, events.find("player paused"));
}

} // namespace
} // namespace qelhost::test
