// The player's own thread: a movie whose action phase runs on the worker
// traces exactly what it traces inline, the phase really runs there, and a
// call marshalled to the worker brings its result back.
#include "api/media/ScriptBridge.h"
#include "player/CorePlayer.h"
#include "player/DoActionsManager.h"
#include "player/PlayerClock.h"
#include "tests/api/display/bridged_player.h"
#include "tests/api/display/bridge_harness.h"

#include <thread>

namespace bridgeTest {
namespace {

struct ThreadNotingPlayer : BridgedPlayer {
    using BridgedPlayer::BridgedPlayer;
    std::vector<std::thread::id> hookThreads;
    void frameHook() override {
        hookThreads.push_back(std::this_thread::get_id());
        BridgedPlayer::frameHook();
    }
};

struct MovieRun {
    std::string trace;
    int jobs = 0;
    bool hooksOffMain = true;
    int frames = 0;
};

MovieRun runMovie(const std::string& name, bool worker) {
    MovieRun out;
    BasicBridgedStage<ThreadNotingPlayer> stage(5000, {}, [&](coreplayer::PlayerSettings& ps) { ps.workerThread = worker; });
    ThreadNotingPlayer* player = stage.player.get();
    EXPECT_TRUE(stage.started());
    EXPECT_TRUE(player->loadRootMovieBytes(readMovie(name), "file:///" + name + ".swf"));
    stage.frames(24);
    player->bridge = nullptr;
    out.jobs = player->actionsManager().jobsRun();
    out.frames = player->framesPlayed();
    for (std::thread::id id : player->hookThreads)
        out.hooksOffMain = out.hooksOffMain && id != std::this_thread::get_id();
    if (player->hookThreads.empty())
        out.hooksOffMain = false;
    out.trace = stage.take();
    return out;
}

TEST(PlayerWorkerTest, AMovieTracesTheSameOnThePlayerThreadAsInline) {
    for (const char* name : {"FrameOrder", "Timers", "EventFlow", "Throws"}) {
        SCOPED_TRACE(name);
        MovieRun inline_ = runMovie(name, false);
        MovieRun worker = runMovie(name, true);
        ASSERT_FALSE(inline_.trace.empty());
        EXPECT_EQ(worker.trace, inline_.trace);
        EXPECT_EQ(worker.frames, inline_.frames);
        EXPECT_EQ(inline_.jobs, 0);
        EXPECT_FALSE(inline_.hooksOffMain);
        EXPECT_EQ(worker.jobs, worker.frames);
        EXPECT_TRUE(worker.hooksOffMain);
    }
}

TEST(PlayerWorkerTest, CallsAreMarshalledAndTheirResultsAndErrorsComeBack) {
    QzGC::GCHeap::init();
    {
        coreplayer::PlayerSettings ps;
        ps.workerThread = true;
        coreplayer::CorePlayer player(ps);
        QzGC::GCScopedEnter enter(player.gc());
        std::thread::id main = std::this_thread::get_id();
        std::thread::id ran = player.onPlayerThread([] { return std::this_thread::get_id(); });
        EXPECT_NE(ran, main);
        EXPECT_EQ(player.onPlayerThread([] { return 6 * 7; }), 42);
        // A call made on the player thread itself runs there at once.
        EXPECT_TRUE(player.onPlayerThread([&] {
            return player.onPlayerThread([] { return std::this_thread::get_id(); }) == std::this_thread::get_id();
        }));
        EXPECT_THROW(player.onPlayerThread([]() -> int { throw std::runtime_error("from the worker"); }),
                     std::runtime_error);
        // The worker still serves after an error.
        EXPECT_EQ(player.onPlayerThread([] { return 1; }), 1);
        // The collector is the worker's while it runs the call.
        EXPECT_TRUE(player.onPlayerThread([&] { return player.gc()->heldByCurrentThread(); }));
        EXPECT_TRUE(player.gc()->heldByCurrentThread());
    }
    {
        coreplayer::CorePlayer inlinePlayer;
        EXPECT_EQ(inlinePlayer.onPlayerThread([] { return std::this_thread::get_id(); }), std::this_thread::get_id());
    }
    QzGC::GCHeap::destroy();
}

TEST(PlayerWorkerTest, RepliesOfAnotherReasonDoNotEndAWait) {
    QzGC::GCHeap::init();
    {
        coreplayer::PlayerSettings ps;
        ps.workerThread = true;
        coreplayer::CorePlayer player(ps);
        coreplayer::DoActionsManager& m = player.actionsManager();
        std::atomic<int> answer{-1};
        std::atomic<bool> waitDone{false};
        // The worker waits for a security-prompt reply; messages are taken
        // in order, so both replies below reach that wait.
        m.post(coreplayer::DoActionsManager::kCall, 0, 0, [&] {
            answer = m.waitForReply(coreplayer::DoActionsManager::kReasonSecurityPrompt) ? 1 : 0;
            waitDone = true;
        });
        m.reply(1, coreplayer::DoActionsManager::kReasonViewHold);
        EXPECT_FALSE(waitDone.load());
        m.reply(1, coreplayer::DoActionsManager::kReasonSecurityPrompt);
        for (int i = 0; i < 5000 && !waitDone.load(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(waitDone.load());
        EXPECT_EQ(answer.load(), 1);
        // A quit during a wait ends it with false and still ends the worker.
        waitDone = false;
        m.post(coreplayer::DoActionsManager::kCall, 0, 0, [&] {
            answer = m.waitForReply(coreplayer::DoActionsManager::kReasonSecurityPrompt) ? 1 : 0;
            waitDone = true;
        });
        m.stop();
        EXPECT_TRUE(waitDone.load());
        EXPECT_EQ(answer.load(), 0);
        EXPECT_FALSE(m.running());
    }
    QzGC::GCHeap::destroy();
}

} // namespace
} // namespace bridgeTest
