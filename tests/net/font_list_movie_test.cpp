// Font.enumerateFonts(true) under the administrator's
// "DisableDeviceFontEnumeration": content outside the application and runtime
// sandboxes sees no device fonts while it is on.
#include "player/SettingsManager.h"
#include "scripted_player.h"

#include <gtest/gtest.h>

using namespace coreplayer;
using namespace qelnettest;

namespace {

// Plays the FontList movie once per case, each in a new MoviePlayer, and compares everything it
// traced with the expected text. The callback given to start puts the switch into that player's
// own settings.
TEST(FontListMovieTest, TheSwitchHidesDeviceFontsFromContent) {
    struct Case {
        const char* what;
        std::string url;
        bool disabled;
        std::string trace;
    } cases[] = {
        {"local content", "", false, "some false 0\ndone\n"},
        {"local content, switched off", "", true, "none false 0\ndone\n"},
        {"remote content, switched off", "http://movie.example.com/m.swf", true, "none false 0\ndone\n"},
        {"application content, switched off", "app:/m.swf", true, "some false 0\ndone\n"},
    };
    PlayerHeap heap;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoviePlayer m;
        ASSERT_TRUE(m.start("FontList", c.url, [&](ScriptedPlayer& p) {
            p.settings()->setBool("DisableDeviceFontEnumeration", c.disabled);
        }));
        // Ten ticks at most, so a movie that never finishes ends in a failed comparison of the
        // trace and not in a hang.
        for (int i = 0; i < 10 && !m.done(); i++)
            m.tick();
        EXPECT_EQ(m.text(), c.trace);
        m.stop();
    }
}

} // namespace
