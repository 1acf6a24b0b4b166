// Shared objects under the allowNetworking mode and the secure flag: a qelc
// movie calls the factories in a player set up as a case says. Without
// networking none is made; a secure one only for content loaded over HTTPS.
#include "scripted_player.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace coreplayer;
using namespace qelnettest;

namespace {

TEST(SharedObjectRulesMovieTest, AllowNetworkingAndTheSecureFlag) {
    struct Case {
        const char* what;
        std::string url;
        int allowNetworking; // 0 all, 1 internal, 2 none
        std::string trace;
    } cases[] = {
        {"over HTTP", "http://movie.example.com/m.swf", 0,
         "getLocal ok\ngetLocal secure 2134\ngetRemote ok\ngetRemote secure 2134\ngetRemote kept secure 2134\n"},
        {"over HTTPS", "https://movie.example.com/m.swf", 0,
         "getLocal ok\ngetLocal secure ok\ngetRemote ok\ngetRemote secure ok\ngetRemote kept secure ok\n"},
        {"internal networking", "http://movie.example.com/m.swf", 1,
         "getLocal ok\ngetLocal secure 2134\ngetRemote ok\ngetRemote secure 2134\ngetRemote kept secure 2134\n"},
        {"no networking", "https://movie.example.com/m.swf", 2,
         [] {
             std::string t;
             for (const char* step : {"getLocal", "getLocal secure", "getRemote", "getRemote secure",
                                      "getRemote kept secure"}) {
                 bool local = std::string(step).rfind("getLocal", 0) == 0;
                 t += std::string(step) +
                      " 2146 Error #2146: Security sandbox violation: https://movie.example.com/m.swf cannot call "
                      "SharedObject." +
                      (local ? "getLocal" : "getRemote") +
                      " because the HTML/container parameter allowNetworking has the value none.\n";
             }
             return t;
         }()},
    };
    PlayerHeap heap;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::path data = std::filesystem::temp_directory_path() / ("qel-so-rules-" + std::to_string(getpid()));
        std::filesystem::remove_all(data);
        MoviePlayer m;
        m.debugger = true; // errors with their messages
        m.dataDirectory = data.string();
        ASSERT_TRUE(m.start("SharedObjectRules", c.url, [&](ScriptedPlayer& p) { p.setAllowNetworking(c.allowNetworking); }));
        for (int i = 0; i < 10 && !m.done(); i++)
            m.tick();
        EXPECT_EQ(m.text(), c.trace + "done\n");
        m.stop();
        std::filesystem::remove_all(data);
    }
}

} // namespace
