// File operations under the administrator switches of the settings store,
// the allowNetworking mode and the user-interaction rule: a qelc movie tries
// each one in a player set up as a case says.
#include "player/SettingsManager.h"
#include "scripted_player.h"

#include <gtest/gtest.h>

using namespace coreplayer;
using namespace qelnettest;

namespace {

// Each case gets its own player, and the movie's whole text output is compared with the expected
// trace: one line per operation in a fixed order, holding either ok or the error number. Taken
// against the row where the user acts, a row shows what its setting changes. With uploads off,
// browse, load, upload and list turn to 2086 while download and save stay ok; naming the host in
// the domain list brings back all but load.
TEST(FileRulesMovieTest, SwitchesModesAndTheUserInteractionRule) {
    const std::string remote = "http://movie.example.com/m.swf";
    struct Case {
        const char* what;
        std::string url;
        // Store entries for this case alone; an empty list sets none. The domain value may hold
        // several hosts separated by commas, and MOVIE.example.com there still matches the movie's
        // lowercase host.
        std::vector<std::pair<const char*, SettingValue>> settings;
        // Load and upload give 2037 with or without it; the other four need it, except for the
        // app: movie.
        bool userActs;
        int allowNetworking; // 0 all, 2 none
        std::string trace;
    } cases[] = {
        {"no user action", remote, {}, false, 0,
         "browse 2176\ndownload 2176\nsave 2176\nload 2037\nupload 2037\nlist 2176\n"},
        {"the user acts", remote, {}, true, 0, "browse ok\ndownload ok\nsave ok\nload 2037\nupload 2037\nlist ok\n"},
        {"local file reads off", remote, {{"LocalFileReadDisable", true}}, true, 0,
         "browse 2086\ndownload 2086\nsave 2086\nload 2086\nupload 2086\nlist 2086\n"},
        {"uploads off", remote, {{"FileUploadDisable", true}}, true, 0,
         "browse 2086\ndownload ok\nsave ok\nload 2086\nupload 2086\nlist 2086\n"},
        {"uploads off but for this host", remote,
         {{"FileUploadDisable", true}, {"FileUploadEnabledDomain", std::string("other.org, MOVIE.example.com")}}, true, 0,
         "browse ok\ndownload ok\nsave ok\nload 2086\nupload 2037\nlist ok\n"},
        {"downloads off", remote, {{"FileDownloadDisable", true}}, true, 0,
         "browse ok\ndownload 2086\nsave 2086\nload 2037\nupload 2037\nlist ok\n"},
        {"downloads off but for this host", remote,
         {{"FileDownloadDisable", true}, {"FileDownloadEnabledDomain", std::string("movie.example.com")}}, true, 0,
         "browse ok\ndownload ok\nsave 2086\nload 2037\nupload 2037\nlist ok\n"},
        {"no networking", remote, {}, true, 2,
         "browse 2146 Error #2146: Security sandbox violation: " + remote +
             " cannot call FileReference.browse because the HTML/container parameter allowNetworking has the value "
             "none.\ndownload ok\nsave ok\nload 2037\nupload 2037\nlist 2146 Error #2146: Security sandbox violation: " +
             remote + " cannot call FileReferenceList.browse because the HTML/container parameter allowNetworking has "
                      "the value none.\n"},
        {"application content", "app:/m.swf", {{"LocalFileReadDisable", true}, {"FileDownloadDisable", true}}, false,
         0, "browse ok\ndownload ok\nsave ok\nload 2037\nupload 2037\nlist ok\n"},
    };
    PlayerHeap heap;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoviePlayer m;
        m.debugger = true;
        ASSERT_TRUE(m.start("FileRules", c.url, [&](ScriptedPlayer& p) {
            for (const auto& [key, value] : c.settings)
                p.settings()->setValue(key, value);
            p.setAllowNetworking(c.allowNetworking);
            p.setUserEvent(c.userActs);
        }));
        // The bound of 40 ticks keeps a movie that never finishes from hanging the test; the
        // comparison then shows how far it got.
        for (int i = 0; i < 40 && !m.done(); i++)
            m.tick();
        // The closing done line is added here, so the case traces hold only the six operations.
        EXPECT_EQ(m.text(), c.trace + "done\n");
        m.stop();
    }
}

} // namespace
