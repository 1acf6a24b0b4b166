// A movie's debugging tables: lines and offsets, breakpoints, stepping, the
// debug file's URL and the scan for the tags that ask for debugging.
#include <gtest/gtest.h>

#include "player/movie/MovieDebugInfo.h"
#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using coreplayer::DebugStackFrame;
using coreplayer::MovieDebugger;
using coreplayer::MovieDebugInfo;

namespace {

// The tests set mode, step and steppingOn to steer MovieDebugInfo and read back what it reported.
// stopState stays at -1 until a stop sets it.
struct FakeDebugger : MovieDebugger {
    int mode = 0, step = 0;
    bool steppingOn = false;
    int stopState = -1;
    std::vector<uint32_t> stops;
    std::vector<std::vector<Frame>> frames;
    std::vector<std::string> stacks;
    std::vector<uint32_t> scriptBreakpoints;
    int debuggingMode() const override { return mode; }
    int stepMode() const override { return step; }
    bool stepping() const override { return steppingOn; }
    void setStepping(bool on) override { steppingOn = on; }
    void setStopState(int s) override { stopState = s; }
    // Stores the key, frames and stack text of a stop at the same index of three vectors, so a
    // test can count stops and look into one. The two unnamed arguments are dropped.
    void reportStop(uint32_t key, int32_t, const std::string& stack, const std::vector<Frame>& f, size_t) override {
        stops.push_back(key);
        frames.push_back(f);
        stacks.push_back(stack);
    }
    // Accepts any key, so a true result seen through setBreakpoint shows only that the key was
    // handed on.
    bool setScriptBreakpoint(uint32_t key) override {
        scriptBreakpoints.push_back(key);
        return true;
    }
};

// File 1: line 10 at offsets 100 and 140, line 11 at 120, line 12 at 200.
void fill(MovieDebugInfo& info) {
    EXPECT_TRUE(info.addSourceFile({1, "Main.as", "trace(1)"}));
    // The id is already taken, so the second file is refused and the first keeps its place:
    // findSourceFile(1) still gives Main.as afterwards.
    EXPECT_FALSE(info.addSourceFile({1, "Other.as", ""}));
    info.addLineOffset(1, 10, 100);
    info.addLineOffset(1, 11, 120);
    info.addLineOffset(1, 10, 140);
    info.addLineOffset(1, 12, 200);
    info.addFunction(100, {"first", 0});
    info.addFunction(180, {"second", 0});
}

} // namespace

TEST(MovieDebugInfo, LinesFunctionsAndBreakpoints) {
    FakeDebugger dbg;
    MovieDebugInfo info(false, &dbg);
    fill(info);
    EXPECT_EQ(info.findSourceFile(1)->name, "Main.as");
    EXPECT_EQ(info.findSourceFile(2), nullptr);
    struct Case {
        int32_t offset;
        uint32_t floorKey, exactKey;
        int32_t floorStart, exactStart;
        const char* function;
    } cases[] = {
        {99, 0, 0, -1, -1, nullptr},
        {100, MovieDebugInfo::lineKey(1, 10), MovieDebugInfo::lineKey(1, 10), 100, 100, "first"},
        {130, MovieDebugInfo::lineKey(1, 11), 0, 120, -1, "first"},
        {190, MovieDebugInfo::lineKey(1, 10), 0, 140, -1, "second"},
        {5000, MovieDebugInfo::lineKey(1, 12), 0, 200, -1, "second"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(info.lineKeyAt(k.offset, false), k.floorKey) << k.offset;
        EXPECT_EQ(info.lineKeyAt(k.offset, true), k.exactKey) << k.offset;
        EXPECT_EQ(info.lineStartAt(k.offset, false), k.floorStart) << k.offset;
        EXPECT_EQ(info.lineStartAt(k.offset, true), k.exactStart) << k.offset;
        const MovieDebugInfo::Function* f = info.findFunction(k.offset);
        // A null name marks an offset before the first function, such as 99. In the other rows the
        // ASSERT ends the test before a null result could be dereferenced.
        if (k.function) {
            ASSERT_NE(f, nullptr) << k.offset;
            EXPECT_EQ(f->name, k.function);
        } else {
            EXPECT_EQ(f, nullptr) << k.offset;
        }
    }
    // A breakpoint on line 10 covers both of its offsets; a line without code takes none.
    EXPECT_FALSE(info.setBreakpoint(MovieDebugInfo::lineKey(1, 99)));
    EXPECT_TRUE(info.setBreakpoint(MovieDebugInfo::lineKey(1, 10)));
    EXPECT_TRUE(info.isActiveOffset(100));
    EXPECT_TRUE(info.isActiveOffset(140));
    EXPECT_FALSE(info.isActiveOffset(120));
    // The list holds lines, not offsets: one key comes back although 100 and 140 are both active.
    EXPECT_EQ(info.listBreakpoints(), (std::vector<uint32_t>{MovieDebugInfo::lineKey(1, 10)}));

    std::vector<DebugStackFrame> frames(2);
    frames[0].hasFunction = true;
    frames[0].className = "Game";
    frames[0].functionName = "tick";
    frames[0].arguments = "1, 2";
    frames[0].ownCode = true;
    frames[0].offset = 140;
    frames[1].offset = 20; // the main timeline, file unknown
    EXPECT_FALSE(info.checkBreak(120, 1, frames));
    EXPECT_TRUE(info.checkBreak(140, 3, frames));
    // A breakpoint stop reports state 1, a stop by stepping 5.
    EXPECT_EQ(dbg.stopState, 1);
    ASSERT_EQ(dbg.stops.size(), 1u);
    EXPECT_EQ(dbg.stops[0], MovieDebugInfo::lineKey(1, 10));
    ASSERT_EQ(dbg.frames[0].size(), 2u);
    EXPECT_EQ(dbg.frames[0][0].text, "Game::tick(1, 2)");
    // Offset 20 lies before the first line entry at 100, so the line table has no floor for it,
    // yet the reported frame must still carry file 1.
    EXPECT_EQ(dbg.frames[0][1].fileId, 1);
    EXPECT_EQ(dbg.frames[0][0].fileId, 1);
    EXPECT_NE(dbg.stacks[0].find("Game::tick(1, 2)\n"), std::string::npos);
    // The step depth is now that of the call that stopped, 3, not the 1 of the call refused before
    // it.
    EXPECT_EQ(info.stepDepth(), 3);

    // Clearing takes the line key, as setting does, and must undo both the active offset and the
    // list entry.
    info.clearBreakpoint(MovieDebugInfo::lineKey(1, 10));
    EXPECT_FALSE(info.isActiveOffset(100));
    EXPECT_TRUE(info.listBreakpoints().empty());
    // A script-VM movie's breakpoints go to the VM's debugger; nothing stops here.
    MovieDebugInfo vm(true, &dbg);
    // This movie has no line entries, and key 7 is accepted all the same, whereas the movie above
    // refused a line without code. The answer comes from setScriptBreakpoint.
    EXPECT_TRUE(vm.setBreakpoint(7));
    EXPECT_EQ(dbg.scriptBreakpoints, (std::vector<uint32_t>{7}));
    dbg.mode = 1;
    EXPECT_FALSE(info.checkBreak(140, 1, frames));
    // Without a debugger nothing stops.
    MovieDebugInfo alone(false, nullptr);
    fill(alone);
    alone.setBreakpoint(MovieDebugInfo::lineKey(1, 10));
    // Offset 100 starts the line given a breakpoint just above, so a stop would be due if there
    // were a debugger to report to.
    EXPECT_FALSE(alone.checkBreak(100, 1, frames));
    info.clear();
    EXPECT_EQ(info.findSourceFile(1), nullptr);
    EXPECT_EQ(info.lineKeyAt(100, false), 0u);
}

TEST(MovieDebugInfo, SteppingStopsAtLineStartsWithinItsDepth) {
    FakeDebugger dbg;
    MovieDebugInfo info(false, &dbg);
    fill(info);
    std::vector<DebugStackFrame> frames(1);
    // Not stepping: nothing stops.
    EXPECT_FALSE(info.checkBreak(100, 1, frames));
    info.stepCommand(2); // step in
    EXPECT_EQ(info.stepDepth(), 1);
    EXPECT_TRUE(dbg.steppingOn);
    EXPECT_FALSE(info.checkBreak(100, 2, frames)); // deeper than the step depth
    EXPECT_FALSE(info.checkBreak(130, 1, frames)); // not the start of a line
    EXPECT_TRUE(info.checkBreak(120, 1, frames));
    EXPECT_EQ(dbg.stopState, 5);
    // Step out never goes below 1.
    info.stepCommand(1);
    EXPECT_EQ(info.stepDepth(), 1);
    // Mode 3 stops at the start of the line an offset lies in.
    dbg.step = 3;
    EXPECT_TRUE(info.checkBreak(130, 1, frames));
    // The reported key is that of the floor entry at 120, although execution stood at 130, an
    // offset refused under the earlier step mode.
    EXPECT_EQ(dbg.stops.back(), MovieDebugInfo::lineKey(1, 11));
    // Resume the saved depth; any other command ends stepping.
    info.stepCommand(4);
    EXPECT_EQ(info.stepDepth(), 1);
    EXPECT_FALSE(dbg.steppingOn);
    info.stepCommand(0);
    // Command 0 also resets the depth, whereas command 4 switched stepping off and left it at 1.
    EXPECT_EQ(info.stepDepth(), 0);
}

TEST(MovieDebugInfo, DebugIdsFileUrlsAndTheTagScan) {
    MovieDebugInfo info(false, nullptr);
    // The unlisted bytes are zero, so the two ids differ in their first three bytes.
    uint8_t a[16] = {1, 2, 3}, b[16] = {9};
    // An absent id on either side counts as a match; only two ids that are both set get compared.
    // The calls below add them one at a time to pass through each state.
    EXPECT_TRUE(info.debugIdMatches());
    info.setFileDebugId(b);
    EXPECT_TRUE(info.debugIdMatches()); // the movie has none
    info.setDebugId(a);
    EXPECT_FALSE(info.debugIdMatches());
    info.setFileDebugId(a);
    EXPECT_TRUE(info.debugIdMatches());

    // The rows agree on one rule: take the part before the question mark, drop a final .swf, add
    // .swd and put the query back. Any other ending stays, so m.bin becomes m.bin.swd, and the
    // .swf inside a query is left alone.
    struct Url {
        const char* movie;
        const char* file; // null: none
    } urls[] = {
        {"http://h/m.swf?x=1", "http://h/m.swd?x=1"},
        {"http://h/m.bin", "http://h/m.bin.swd"},
        {"http://h/m?a", "http://h/m.swd?a"},
        {"file:///d/a.swf", "file:///d/a.swd"},
        {"http://h/a.swf?b.swf", "http://h/a.swd?b.swf"},
        {"res://RESOURCE_ID_12", nullptr},
        {"", nullptr},
    };
    for (const Url& u : urls) {
        auto got = MovieDebugInfo::debugFileUrl(u.movie);
        EXPECT_EQ(got.has_value(), u.file != nullptr) << u.movie;
        // The line above already fails a row where just one side has a URL; this guard keeps such
        // a row from dereferencing an empty result or a null string.
        if (got && u.file) {
            EXPECT_EQ(*got, u.file);
        }
    }
    // The query is there to show that the settings manager's address is refused even when more
    // text follows it.
    EXPECT_FALSE(MovieDebugInfo::debugFileUrl(std::string(coreplayer::kSettingsManagerUrl) + "?x").has_value());

    using Scan = MovieDebugInfo::Scan;
    // Builds a two-frame movie with the debug tag before or after the end of the first frame. A
    // debugTag of 0 adds no tag, whatever beforeFrame says.
    auto movieWith = [](int debugTag, bool beforeFrame) {
        SwfMovie m(8);
        m.tag(tags::kDefineShape3, squareShape(1, 0xFF00FF00));
        if (debugTag && beforeFrame) m.tag(debugTag, std::vector<uint8_t>(16, 7));
        m.showFrame();
        if (debugTag && !beforeFrame) m.tag(debugTag, std::vector<uint8_t>(16, 7));
        m.showFrame();
        return m.build();
    };
    struct Case {
        std::vector<uint8_t> bytes;
        Scan scan;
    } cases[] = {
        {movieWith(63, true), Scan::Debugging},
        {movieWith(64, true), Scan::Debugging},
        {movieWith(63, false), Scan::NoDebugging}, // the first frame ended first
        {movieWith(0, false), Scan::NoDebugging},
        {std::vector<uint8_t>{'G', 'I', 'F', '8'}, Scan::NotAMovie},
    };
    for (const Case& k : cases) EXPECT_EQ(MovieDebugInfo::scanDebugTags(k.bytes.data(), int32_t(k.bytes.size())), k.scan);
    // Every prefix of a debugging movie is pending or the answer, never past the data.
    std::vector<uint8_t> whole = movieWith(63, true);
    // Stops one short of the full length, since the complete movie is the first row of the table
    // above.
    for (size_t n = 0; n < whole.size(); ++n) {
        // Copies exactly n bytes into their own buffer, so a read past the prefix leaves the
        // vector instead of quietly finding the rest of the movie, and a memory checker can catch
        // it.
        std::vector<uint8_t> part(whole.begin(), whole.begin() + long(n));
        // The empty prefix is passed as a null pointer with length 0, which the scan must answer
        // without reading.
        Scan s = MovieDebugInfo::scanDebugTags(part.empty() ? nullptr : part.data(), int32_t(n));
        EXPECT_TRUE(s == Scan::Pending || s == Scan::Debugging) << n;
    }
}
