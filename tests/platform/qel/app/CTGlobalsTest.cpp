// The process's shared part: players join and leave it with their set-up,
// the activity mode follows the live players, the heap's abort sets the
// memory-abort flag, the shared table is made once, the entity table and
// the local-trust answers.
#include "platform/qel/app/CTGlobals.h"

#include <cstring>
#include <memory>

#include "platform/host/HostRunLoop.h"
#include "platform/host/HostServices.h"
#include "platform/qel/app/CTPlayer.h"
#include "tests/player/player_fixture.h"

namespace {

using qelapp::CTGlobals;

// The run loop and event log are handed to each player at construction. The tests keep players in
// locals, which are destroyed before these fixture members.
class CTGlobalsTest : public qelplayertest::PlayerFixture {
protected:
    std::unique_ptr<qelapp::CTPlayer> makePlayer() {
        return std::make_unique<qelapp::CTPlayer>(settings(), runLoop, events);
    }
    qelhost::HostRunLoop runLoop;
    qelhost::HostEventLog events;
};

TEST_F(CTGlobalsTest, PlayersHoldTheSharedServicesWhileTheyLive) {
    // This holds only if no CTGlobals from an earlier test is still alive; the object publishes
    // itself on construction and withdraws on destruction.
    EXPECT_EQ(CTGlobals::current(), nullptr);
    {
        CTGlobals globals;
        EXPECT_EQ(CTGlobals::current(), &globals);
        auto a = makePlayer();
        auto b = makePlayer();
        EXPECT_EQ(globals.livePlayers(), 2);
        EXPECT_EQ(globals.setUpCount(), 2);
        // Two players, one gone: the services stay for the other.
        b.reset();
        EXPECT_EQ(globals.livePlayers(), 1);
        EXPECT_EQ(globals.setUpCount(), 1);
        // Active in the foreground, in the background task, idle.
        a->setApplicationActive(true);
        EXPECT_EQ(globals.updateActivityMode(), 1);
        a->setApplicationActive(false);
        // The foreground flag is cleared first, so the 2 comes from the background flag alone.
        a->setExecuteInBackground(true);
        EXPECT_EQ(globals.updateActivityMode(), 2);
        a->setExecuteInBackground(false);
        EXPECT_EQ(globals.updateActivityMode(), 0);
        a.reset();
        EXPECT_EQ(globals.setUpCount(), 0);
    }
    EXPECT_EQ(CTGlobals::current(), nullptr);
}

TEST_F(CTGlobalsTest, TheHeapsAbortSetsTheMemoryAbortFlag) {
    CTGlobals globals;
    // Declared after globals, so the player is destroyed while the shared object still exists.
    auto player = makePlayer();
    EXPECT_FALSE(globals.memoryAborted());
    globals.memoryStatusChange(QzGC::kMemNormal, QzGC::kMemSoftLimit);
    EXPECT_FALSE(globals.memoryAborted());
    globals.memoryStatusChange(QzGC::kMemSoftLimit, QzGC::kMemAbort);
    EXPECT_TRUE(globals.memoryAborted());
}

TEST_F(CTGlobalsTest, TheSharedTableIsMadeOnceAndGoesAtTheLastTeardown) {
    CTGlobals globals;
    // No player is made here: this direct call is the only set-up, so the single tearDown() below
    // is the last one.
    globals.setUp();
    CTGlobals::SharedTable* table = nullptr;
    std::recursive_mutex* lock = nullptr;
    // The addresses of both locals are kept, since tearDown() nulls them without being given them
    // again; they must outlive that call.
    globals.registerSharedTable(&table, &lock);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(lock, nullptr);
    CTGlobals::SharedTable* other = nullptr;
    std::recursive_mutex* otherLock = nullptr;
    globals.registerSharedTable(&other, &otherLock);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(otherLock, nullptr);
    globals.tearDown();
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(lock, nullptr);
}

TEST_F(CTGlobalsTest, EntityTableAndLocalTrust) {
    const char* t = CTGlobals::entityTable();
    // Each entry is the character followed directly by its entity name. The hex escape ends at
    // 'n', which is no hex digit.
    const char* expected[] = {"&amp", "\"quot", "'apos", "<lt", ">gt", "\xA0nbsp"};
    for (const char* e : expected) {
        EXPECT_STREQ(t, e);
        // Entries lie back to back, each with its own terminator: "&amp" takes 5 bytes, so the
        // next starts at offset 5.
        t += std::strlen(t) + 1;
    }
    CTGlobals globals;
    globals.setTrustedPaths({"/data/app/"}, {"/home/u/trusted"}, true);
    // Setting the paths loads nothing; the first localTrustSandbox() query does.
    EXPECT_FALSE(globals.trustFilesLoaded());
    EXPECT_EQ(globals.localTrustSandbox("/data/app"), 3);
    EXPECT_TRUE(globals.trustFilesLoaded());
    // The ".." is resolved before matching, giving /data/app/movie.swf. The next path shares the
    // prefix but not the whole directory name, so it gets 0.
    EXPECT_EQ(globals.localTrustSandbox("/data/app/x/../movie.swf"), 3);
    EXPECT_EQ(globals.localTrustSandbox("/data/apps"), 0);
    EXPECT_EQ(globals.localTrustSandbox("/home/u/trusted/a.swf"), 3);
    // New settings apply even after loading: with the last argument false, the second list no
    // longer grants 3.
    globals.setTrustedPaths({"/data/app"}, {"/home/u/trusted"}, false);
    EXPECT_EQ(globals.localTrustSandbox("/home/u/trusted/a.swf"), 0);
}

} // namespace
