// Script LocalConnection objects in two players of one process (the
// channels between them work: the classic movies' object uses them): script
// content has no LocalConnection here, so a listener and a sender that
// allows every domain hear nothing of each other, however long they run.
#include "net/ScriptNetService.h"
#include "scripted_player.h"

#include <gtest/gtest.h>

using namespace coreplayer;
using namespace qelnettest;

namespace {

TEST(LocalConnectionMovieTest, TwoScriptPlayersHearNothingOfEachOther) {
    installScriptNetService();
    PlayerHeap heap;
    MoviePlayer pong, ping;
    ASSERT_TRUE(pong.start("LcPong", "http://pong.example.org/LcPong.swf"));
    pong.tick();
    ASSERT_TRUE(ping.start("LcPing", "http://ping.example.com/LcPing.swf"));
    for (int i = 0; i < 200 && !pong.done(); i++) {
        ping.tick();
        pong.tick();
    }
    for (int i = 0; i < 5; i++)
        ping.tick();
    EXPECT_EQ(pong.text(), "pong: listening false null\n"
                           "done\n");
    EXPECT_EQ(ping.text(), "");
    ping.stop();
    pong.stop();
}

} // namespace
