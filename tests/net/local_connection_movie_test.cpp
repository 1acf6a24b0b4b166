// LocalConnection between two players of one process (the transport keeps
// its shared blocks per process on this host, so two players stand for two
// movies that meet): each runs a qelc movie through its frame cycle, one
// pings the other, which answers; sends that are refused, unheard or too
// big, names taken twice and a method the client lacks end as the script
// class says.
#include "api/display/ScriptBridge.h"
#include "net/ScriptNetService.h"
#include "player/CorePlayer.h"
#include "player/PlayerClock.h"
#include "player/PlayerMovie.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

using namespace coreplayer;

namespace {

std::vector<uint8_t> readMovie(const std::string& name) {
    std::ifstream in(std::string(NET_MOVIES) + "/" + name + ".swf", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A player whose frame hook runs the frame and timer phases of its script,
// as the host program's does.
class ScriptedPlayer : public CorePlayer {
public:
    using CorePlayer::CorePlayer;
    ScriptBridge* bridge = nullptr;
    void frameHook() override {
        if (bridge && rootMovie()) {
            bridge->frame(rootMovie()->currentFrame() + 1);
            bridge->runTimers();
        }
    }
};

struct Side {
    VirtualClock clock{1000};
    std::unique_ptr<ScriptedPlayer> player;
    std::unique_ptr<ScriptBridge> bridge;
    std::vector<std::string> lines;

    bool start(const std::string& movie) {
        PlayerSettings ps;
        ps.clock = &clock;
        player = std::make_unique<ScriptedPlayer>(ps);
        QzGC::GCScopedEnter enter(player->gc());
        PlayerAvmSettings s;
        s.consoleLine = [this](const std::string& l) { lines.push_back(l); };
        bridge = std::make_unique<ScriptBridge>(*player, s);
        if (!bridge->started())
            return false;
        player->bridge = bridge.get();
        return bool(player->loadRootMovieBytes(readMovie(movie), "file:///movies/" + movie + ".swf"));
    }
    void tick() {
        QzGC::GCScopedEnter enter(player->gc());
        clock.advance(1000.0 / 30);
        player->doPlay();
    }
    void stop() {
        {
            QzGC::GCScopedEnter enter(player->gc());
            player->bridge = nullptr;
            bridge.reset();
        }
        player.reset();
    }
    bool done() const { return !lines.empty() && lines.back() == "done"; }
};

TEST(LocalConnectionMovieTest, TwoPlayersPingAndPong) {
    installScriptNetService();
    QzGC::GCHeapConfig hc;
    hc.returnMemory = false;
    QzGC::GCHeap::init(hc);
    {
        Side pong, ping;
        ASSERT_TRUE(pong.start("LcPong"));
        pong.tick(); // listening before the other side sends
        ASSERT_TRUE(ping.start("LcPing"));
        for (int i = 0; i < 200 && !pong.done(); i++) {
            ping.tick();
            pong.tick();
        }
        for (int i = 0; i < 5; i++)
            ping.tick(); // the last statuses
        auto joined = [](const std::vector<std::string>& v) {
            std::string all;
            for (const std::string& l : v)
                all += l + "\n";
            return all;
        };
        EXPECT_EQ(joined(pong.lines), "pong: listening true localhost\n"
                                      "pong: name taken 2082\n"
                                      "pong: colon 2082\n"
                                      "pong: empty 2085\n"
                                      "pong: ping 41 one true null\n"
                                      "pong: status status\n"
                                      "pong: asyncError 2095\n"
                                      "pong: bye\n"
                                      "pong: closed\n"
                                      "pong: close again 2083\n"
                                      "done\n");
        EXPECT_EQ(joined(ping.lines), "ping: reserved onStatus 2004\n"
                                      "ping: reserved SEND 2004\n"
                                      "ping: reserved allowDomain 2004\n"
                                      "ping: too big 2084\n"
                                      "ping: status error\n"
                                      "ping: status status\n"
                                      "ping: pong 42 one!\n"
                                      "ping: status status\n"
                                      "ping: status status\n");
        ping.stop();
        pong.stop();
    }
    QzGC::GCHeap::destroy();
}

} // namespace
