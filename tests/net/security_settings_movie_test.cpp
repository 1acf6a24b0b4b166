// Security.exactSettings and Security.disableAVM1Loading by sandbox and
// administrator setting: a qelc movie reports each in a player set up as a
// case says.
#include "player/SettingsManager.h"
#include "scripted_player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace coreplayer;
using namespace qelnettest;

namespace {

TEST(SecuritySettingsMovieTest, ExactSettingsLockAndLegacyLoadsBySandboxAndAdministrator) {
    const std::string remote = "http://movie.example.com/m.swf";
    struct Case {
        const char* what;
        std::string url;
        int administrator; // "DisableAVM1Loading": 0 not configured, 1 true, 2 false
        std::string trace;
    } cases[] = {
        // The flag alone decides.
        {"remote, not configured", remote, 0,
         "sandbox remote\nset before use: ok\nset after getLocal: 2054\nexactSettings true\ndisableAVM1Loading false\n"
         "img: text x%20y, html true\nmethod PUT: 2008\nfollowRedirects: 3205\ndefaults userAgent: 3205\nflag off, legacy: loaded\nflag on, legacy: securityError 2111\nflag on, script-VM: loaded\n"
         "flag off, script-VM: loaded\n"},
        // Content outside the application follows the administrator.
        {"remote, configured true", remote, 1,
         "sandbox remote\nset before use: ok\nset after getLocal: 2054\nexactSettings true\ndisableAVM1Loading true\n"
         "img: text x%20y, html true\nmethod PUT: 2008\nfollowRedirects: 3205\ndefaults userAgent: 3205\nflag off, legacy: securityError 2111\nflag on, legacy: securityError 2111\nflag on, script-VM: loaded\n"
         "flag off, script-VM: loaded\n"},
        {"remote, configured false", remote, 2,
         "sandbox remote\nset before use: ok\nset after getLocal: 2054\nexactSettings true\ndisableAVM1Loading false\n"
         "img: text x%20y, html true\nmethod PUT: 2008\nfollowRedirects: 3205\ndefaults userAgent: 3205\nflag off, legacy: loaded\nflag on, legacy: loaded\nflag on, script-VM: loaded\nflag off, script-VM: loaded\n"},
        // Application content follows its flag whatever is configured, and
        // its storage domain locks nothing.
        {"application, configured false", "app:/m.swf", 2,
         "sandbox application\nset before use: ok\nset after getLocal: ok\nexactSettings true\n"
         "disableAVM1Loading false\nimg: text xy, html false\nmethod PUT: PUT\nfollowRedirects: true\n"
         "defaults userAgent: true\nflag off, legacy: loaded\nflag on, legacy: securityError 2111\n"
         "flag on, script-VM: loaded\nflag off, script-VM: loaded\n"},
        {"application, configured true", "app:/m.swf", 1,
         "sandbox application\nset before use: ok\nset after getLocal: ok\nexactSettings true\n"
         "disableAVM1Loading true\nimg: text xy, html false\nmethod PUT: PUT\nfollowRedirects: true\n"
         "defaults userAgent: true\nflag off, legacy: loaded\nflag on, legacy: securityError 2111\n"
         "flag on, script-VM: loaded\nflag off, script-VM: loaded\n"},
    };
    PlayerHeap heap;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoviePlayer m;
        ASSERT_TRUE(m.start("SecuritySettings", c.url,
                            [&](ScriptedPlayer& p) { p.settings()->setInt("DisableAVM1Loading", c.administrator); }));
        for (int i = 0; i < 40 && !m.done(); i++)
            m.tick();
        EXPECT_EQ(m.text(), c.trace + "done\n");
        m.stop();
    }
}

// With exactSettings false, the hosts under one superdomain share their
// local objects; with it true, each host keeps its own. Each run reads who
// wrote the object last, then writes its own name.
TEST(SecuritySettingsMovieTest, InexactSettingsFileObjectsUnderTheSuperdomain) {
    namespace fs = std::filesystem;
    const fs::path data = fs::temp_directory_path() / ("qel-storage-domain-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    struct Run {
        const char* url;
        const char* read;
    } runs[] = {
        {"http://a.games.example.com/site.swf", "undefined"},
        // The superdomain games.example.com is shared.
        {"http://b.games.example.com/site.swf", "a.games.example.com/site.swf"},
        // Exact hosts are not, nor do they see the superdomain's object.
        {"http://b.games.example.com/exact.swf", "undefined"},
        {"http://a.games.example.com/exact.swf", "undefined"},
        {"http://a.games.example.com/exact.swf", "a.games.example.com/exact.swf"},
        {"http://c.games.example.com/site.swf", "b.games.example.com/site.swf"},
        // A host of two labels is its own superdomain.
        {"http://example.com/site.swf", "undefined"},
        {"http://example.com/exact.swf", "example.com/site.swf"},
    };
    PlayerHeap heap;
    for (const Run& r : runs) {
        SCOPED_TRACE(r.url);
        MoviePlayer m;
        m.dataDirectory = (data / "Documents").string();
        ASSERT_TRUE(m.start("StorageDomain", r.url));
        for (int i = 0; i < 10 && !m.done(); i++)
            m.tick();
        EXPECT_EQ(m.text(), std::string("read ") + r.read + "\ndone\n");
        m.stop();
    }
    fs::remove_all(data);
}

} // namespace
