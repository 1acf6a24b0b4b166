// LocalConnection between two players of one process (sharing one
// attachment to the user's block; two processes meet in the process test):
// each runs a qelc movie through its frame cycle, one pings the other,
// which answers, each allowing the other's domain; a
// connection that allows no other domain hears nothing; sends that are
// refused, unheard or too big, names taken twice and a method the client
// lacks end as the script class says.
#include "net/ScriptNetService.h"
#include "scripted_player.h"

#include <gtest/gtest.h>

using namespace coreplayer;
using namespace qelnettest;

namespace {

TEST(LocalConnectionMovieTest, TwoPlayersPingAndPong) {
    installScriptNetService();
    PlayerHeap heap;
    MoviePlayer pong, ping;
    ASSERT_TRUE(pong.start("LcPong", "http://pong.example.org/LcPong.swf"));
    pong.tick(); // listening before the other side sends
    ASSERT_TRUE(ping.start("LcPing", "http://ping.example.com/LcPing.swf"));
    for (int i = 0; i < 200 && !pong.done(); i++) {
        ping.tick();
        pong.tick();
    }
    for (int i = 0; i < 5; i++)
        ping.tick(); // the last statuses
    EXPECT_EQ(pong.text(), "pong: listening true pong.example.org\n"
                           "pong: name taken 2082\n"
                           "pong: colon 2082\n"
                           "pong: empty 2085\n"
                           "pong: ping 41 one true null\n"
                           "pong: status status\n"
                           "pong: asyncError 2095\n"
                           "pong: bye\n"
                           "pong: closed\n"
                           "pong: close again 2083\n"
                           "pong: connected again\n"
                           "done\n");
    EXPECT_EQ(ping.text(), "ping: reserved onStatus 2004\n"
                           "ping: reserved SEND 2004\n"
                           "ping: reserved allowDomain 2004\n"
                           "ping: too big 2084\n"
                           "ping: status error\n"
                           "ping: status status\n"
                           "ping: pong 42 one!\n"
                           "ping: status status\n"
                           "ping: status status\n"
                           "ping: status status\n");
    ping.stop();
    pong.stop();
}

} // namespace
