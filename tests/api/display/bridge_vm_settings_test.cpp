// The configuration's VM settings as the script core takes them: the method
// trace of a debugging player (none without the debugger), the verbose
// categories, the lookup caches' capacities and the execution mode.
#include "tests/api/display/bridge_harness.h"

#include "vm/Debugger.h"
#include "vm/QCache.h"

namespace bridgeTest {
namespace {

using BridgeVmSettings = BridgeFixture;

int countWith(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos) ++n;
    return n;
}

TEST_F(BridgeVmSettings, TraceLevelVerboseFlagsAndCacheSizes) {
    struct Case {
        bool debugger;
        int32_t traceLevel;
        bool methodLines;
        int32_t executionMode;
    } cases[] = {{true, 1, true, 2}, {true, 0, false, 0}, {false, 1, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.debugger ? "debugger" : "no debugger") + " level " + std::to_string(c.traceLevel));
        restart();
        startCore([&](coreplayer::PlayerAvmSettings& s) {
            s.debugger = c.debugger;
            s.traceLevel = c.traceLevel;
            s.cacheSizes.bindings = 7;
            s.cacheSizes.metadata = 3;
            s.cacheSizes.third = 9;
            s.verboseFlags = skarvel::AvmCore::VB_traits;
            s.executionMode = c.executionMode;
        });
        EXPECT_EQ(core->verboseFlags, skarvel::AvmCore::VB_traits);
        EXPECT_EQ(core->osrMode, c.executionMode);
        EXPECT_EQ(core->tbCache()->maxCount(), 7u);
        EXPECT_EQ(countWith(lines, "setCacheSize: bindings 7 metadata 3"), 1);
        if (c.debugger) EXPECT_EQ(core->debugger->traceLevel(), c.traceLevel);
        lines.clear();
        loadMovie("Timers");
        frames(2);
        EXPECT_EQ(countWith(lines, " AVMINF: MTHD ") > 0, c.methodLines) << joined();
    }
}

} // namespace
} // namespace bridgeTest
