// The classes of features the device lacks, and the sampler, as content of
// two sandboxes sees them: host commands, the camera interface and the
// sampler's access rule.
#include "api/media/ScriptBridge.h"
#include "player/CorePlayer.h"
#include "player/PlayerClock.h"
#include "vm/Sampler.h"
#include "tests/api/display/bridged_player.h"
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using namespace coreplayer;

// The movie's bytes are the same on each call; only the URL they are loaded under differs, and
// that alone moves the content between sandboxes. Returns what the stage has collected after two
// frames, so a test compares one whole trace.
std::string runFrom(const std::string& url, bool sampling = false) {
    BridgedStage stage(0, [&](PlayerAvmSettings& s) {
        s.debugger = true;
        s.sampling = sampling; // the configuration's AS3Sampling
    });
    // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros return without a value and so
    // can't be used in a function returning a string. After a failure here the run goes on, and
    // the caller's comparison may fail as well.
    EXPECT_TRUE(stage.started());
    EXPECT_TRUE(stage.player->loadRootMovieBytes(readMovie("SandboxedPlatform"), url));
    stage.frames(2);
    return stage.take();
}

// What content outside the application sandbox hears from the camera
// interface and the sampler: refusals and neutral answers.
const std::string kNeutralAnswers = "new CameraUI 3205\n"
                                    "getSize 3.5 8\n"
                                    "getSize 7 4\n"
                                    "getSize null 4\n"
                                    "getSize object true\n"
                                    "getSampleCount true\n"
                                    "isGetterSetter prop true\n"
                                    "isGetterSetter field false\n"
                                    "isGetterSetter null object 1508\n"
                                    "isGetterSetter null name 1508\n"
                                    "getInvocationCount work -1\n"
                                    "getInvocationCount none -1\n"
                                    "getSavedThis false\n"
                                    "getMasterString none\n"
                                    "getMemberNames \n"
                                    "samples none\n"
                                    "after clear none\n";

TEST(PlatformSandbox, RemoteContentIsRefusedOrGetsNeutralAnswers)
{
    // All three commands pass for this sandbox; the refusals start with the camera interface, with
    // error 3205.
    EXPECT_EQ(runFrom("http://site.example/m.swf"),
              "sandbox remote\n"
              "svcommand quit ok\n"
              "svcommand Quit ok\n"
              "svcommand showmenu ok\n"
              + kNeutralAnswers);
}

// Differs from the remote run only in the commands: lower-case "quit" passes, while "Quit" and
// "showmenu" raise 2149, so the spelling of the command matters here.
TEST(PlatformSandbox, LocalContentWithoutScriptAccess)
{
    EXPECT_EQ(runFrom("file:///tmp/m.swf"),
              "sandbox localWithFile\n"
              "svcommand quit ok\n"
              "svcommand Quit 2149\n"
              "svcommand showmenu 2149\n"
              + kNeutralAnswers);
}

TEST(PlatformSandbox, ApplicationContentReachesTheSampler)
{
    // Spelled out in full because access changes lines in the middle of the neutral answers: the
    // invocation count of "work" is 2 instead of -1, and the member names are listed. The getSize,
    // isGetterSetter and 1508 lines match the other sandboxes. Sampling is off in this run, so
    // there are still no samples.
    EXPECT_EQ(runFrom("app:/m.swf"),
              "sandbox application\n"
              "svcommand quit ok\n"
              "svcommand Quit ok\n"
              "svcommand showmenu ok\n"
              "new CameraUI true\n"
              "getSize 3.5 8\n"
              "getSize 7 4\n"
              "getSize null 4\n"
              "getSize object true\n"
              "getSampleCount true\n"
              "isGetterSetter prop true\n"
              "isGetterSetter field false\n"
              "isGetterSetter null object 1508\n"
              "isGetterSetter null name 1508\n"
              "getInvocationCount work 2\n"
              "getInvocationCount none -1\n"
              "getSavedThis true\n"
              "getMasterString true\n"
              "getMemberNames prop,work\n"
              "samples none\n"
              "after clear none\n");
}

TEST(PlatformSandbox, ApplicationContentWalksTheSamples)
{
    const std::string all = runFrom("app:/m.swf", true);
    // Only these two adjacent lines are checked, not the rest of the trace. With sampling on,
    // clearing leaves a count of 0, where the runs without it report "none".
    EXPECT_NE(all.find("samples true sized true\nafter clear 0\n"), std::string::npos) << all;
}

} // namespace
} // namespace bridgeTest
