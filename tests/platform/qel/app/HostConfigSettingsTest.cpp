// The configuration's collector and worker-pool settings reach what they
// tune: the players' collectors and the process's CPU worker pool.
#include <gtest/gtest.h>

#include "platform/host/ConfigFile.h"
#include "platform/qel/app/CTGlobals.h"
#include "platform/qel/app/HostSetup.h"
#include "player/CorePlayer.h"
#include "player/kit/CpuWorkerPool.h"
#include "tests/player/player_fixture.h"

#include <cstring>
#include <string>

namespace {

class HostConfigSettingsTest : public qelplayertest::PlayerFixture {};

// Each call starts from a fresh ConfigSettings, so a key absent from the text keeps its default
// and no case sees the settings of the one before. Empty text therefore yields the plain defaults.
qelhost::ConfigSettings systemFile(const std::string& text) {
    qelhost::ConfigSettings s;
    qelhost::parseConfigBuffer(text.data(), text.size(), qelhost::applySystemConfigKey, s);
    return s;
}

TEST_F(HostConfigSettingsTest, CollectorSettingsMakeThePlayersCollector) {
    // The booleans say what must be on, while two of the keys turn things off:
    // "DisableIncrementalGC=1" expects incremental false. The rows also cover the spellings 1,
    // true and yes, and a Disable key set to 0, which must leave the feature on.
    struct Case {
        const char* file;
        bool incremental, drc, validation;
    } cases[] = {
        {"", true, true, false},
        {"DisableIncrementalGC=1\n", false, true, false},
        {"DisableDRC=true\n", true, false, false},
        {"EnableIncrementalValidation=yes\n", true, true, true},
        {"DisableIncrementalGC=1\nDisableDRC=1\nEnableIncrementalValidation=1\n", false, false, true},
        {"DisableIncrementalGC=0\nDisableDRC=0\n", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        qelhost::ConfigSettings config = systemFile(c.file);
        QzGC::GCConfig gc = qelapp::collectorConfig(config.gc);
        // The initial size is the same for every row; none of these keys may alter it.
        EXPECT_EQ(gc.initialSize, 256u);
        EXPECT_EQ(gc.mode, c.incremental ? QzGC::GCConfig::kIncremental : QzGC::GCConfig::kNonIncremental);
        EXPECT_EQ(gc.drc, c.drc);
        EXPECT_EQ(gc.incrementalValidation, c.validation);
        // The player's own collector is made with them.
        coreplayer::PlayerSettings s = settings();
        // The configuration has to be in the settings before the player is constructed, because
        // its collector is inspected straight afterwards.
        s.gcConfig = gc;
        coreplayer::CorePlayer player(s);
        ASSERT_NE(player.gc(), nullptr);
        EXPECT_EQ(player.gc()->incremental(), c.incremental);
        EXPECT_EQ(player.gc()->drcEnabled(), c.drc);
        EXPECT_EQ(player.gc()->incrementalValidation(), c.validation);
    }
}

TEST_F(HostConfigSettingsTest, DisableMulticoreRendererLeavesThePoolWithoutWorkers) {
    {
        qelapp::CTGlobals globals;
        // The flag is set before the pool is first asked for.
        globals.setMulticoreDisabled(true);
        coreplayer::BackgroundThreadManager& pool = globals.workerPool();
        EXPECT_TRUE(pool.disabled());
        EXPECT_EQ(pool.workerCount(), 0);
        // A disabled pool answers a request for four workers with a grant of zero, so a caller has
        // to cope with getting none.
        EXPECT_EQ(pool.acquire(4, nullptr, true), 0);
    }
    {
        // A new CTGlobals in its own scope keeps the flag set above out of this half.
        qelapp::CTGlobals globals;
        coreplayer::BackgroundThreadManager& pool = globals.workerPool();
        // On a machine of one processor the pool is disabled either way.
        if (pool.workerCount() > 0) EXPECT_FALSE(pool.disabled());
    }
}

} // namespace
