// URL resolution, the URL access check, the request queue's rules and the
// routing of navigations (recorded, never opened).
#include "player_fixture.h"

#include "player/PlayerStream.h"
#include "player/SettingsManager.h"
#include "player/StageLayout.h"
#include "player/URLRequestQueue.h"
#include "player/UrlAccess.h"
#include "player/UrlResolution.h"

#include <map>

using namespace coreplayer;
using namespace qelplayertest;

namespace {

// Resolves without a base, so the text must be an absolute URL. The result is not checked here: a
// relative text would leave the requester without a valid URL. The sandbox is set on its own and
// is not derived from the URL.
UrlRequester requester(const std::string& url, int sandbox) {
    UrlRequester r;
    r.url.resolve(url);
    r.sandbox = sandbox;
    return r;
}

// Each row is resolved against one base with two directories in its path. For
// "../../../../root.txt" two of the four climbs use up "dir" and "sub", and the others stop at the
// root, giving "/root.txt". An empty text is invalid even though a base is there.
TEST(UrlResolutionTest, RelativeAndAbsoluteUrlsResolveAgainstTheBase) {
    UrlResolution base;
    ASSERT_TRUE(base.resolve("http://Example.COM:8080/dir/sub/movie.swf?x=1#top"));
    // The text is kept as written (host case, "." segments, a missing path);
    // the parts are what decisions compare: host in lower case, dot
    // segments of the path resolved.
    struct Case {
        const char* text;
        const char* expected; // null: invalid
        int kind;
        // The port written in the text or taken over from the base, else the scheme's default: 80
        // for http, 443 for https, 21 for ftp, 1935 for rtmp. It is -1 for file, app and mailto,
        // which have none.
        int port;
        const char* host;
        const char* path;
    } cases[] = {
        {"data.xml", "http://Example.COM:8080/dir/sub/data.xml", UrlResolution::kHttp, 8080, "example.com",
         "/dir/sub/data.xml"},
        {"../up.txt", "http://Example.COM:8080/dir/up.txt", UrlResolution::kHttp, 8080, "example.com", "/dir/up.txt"},
        {"../../../../root.txt", "http://Example.COM:8080/root.txt", UrlResolution::kHttp, 8080, "example.com",
         "/root.txt"},
        {"./a/./b/../c", "http://Example.COM:8080/dir/sub/./a/./b/../c", UrlResolution::kHttp, 8080, "example.com",
         "/dir/sub/a/c"},
        {"/abs/path", "http://Example.COM:8080/abs/path", UrlResolution::kHttp, 8080, "example.com", "/abs/path"},
        {"?q=2", "http://Example.COM:8080/dir/sub/movie.swf?q=2", UrlResolution::kHttp, 8080, "example.com",
         "/dir/sub/movie.swf"},
        {"#end", "http://Example.COM:8080/dir/sub/movie.swf?x=1#end", UrlResolution::kHttp, 8080, "example.com",
         "/dir/sub/movie.swf"},
        {"//other.org/x", "http://other.org/x", UrlResolution::kHttp, 80, "other.org", "/x"},
        {"https://Secure.net", "https://Secure.net", UrlResolution::kHttp, 443, "secure.net", "/"},
        {"https://secure.net:8443/a", "https://secure.net:8443/a", UrlResolution::kHttp, 8443, "secure.net", "/a"},
        {"http://me:pw@h.net/a", "http://me:pw@h.net/a", UrlResolution::kHttp, 80, "h.net", "/a"},
        {"ftp://files.net/a", "ftp://files.net/a", UrlResolution::kFtp, 21, "files.net", "/a"},
        {"FILE:///tmp/a.swf", "FILE:///tmp/a.swf", UrlResolution::kFile, -1, "", "/tmp/a.swf"},
        {"rtmp://media.net/app", "rtmp://media.net/app", UrlResolution::kRtmp, 1935, "media.net", "/app"},
        {"app:/assets/a.png", "app:/assets/a.png", UrlResolution::kApp, -1, "", "/assets/a.png"},
        {"jar:JAR:http://h.net/a.jar!/b.swf", "http://h.net/a.jar!/b.swf", UrlResolution::kHttp, 80, "h.net",
         "/a.jar!/b.swf"},
        {"mailto:someone@example.com", "mailto:someone@example.com", UrlResolution::kOther, -1, "",
         "someone@example.com"},
        {"sub\\back.txt", "http://Example.COM:8080/dir/sub/sub/back.txt", UrlResolution::kHttp, 8080, "example.com",
         "/dir/sub/sub/back.txt"},
        // From content on the web two backslashes name a host as "//" does.
        {"\\\\files.example.com\\s\\x.swf", "http://files.example.com/s/x.swf", UrlResolution::kHttp, 80,
         "files.example.com", "/s/x.swf"},
        {"  spaced.txt  ", "http://Example.COM:8080/dir/sub/spaced.txt", UrlResolution::kHttp, 8080, "example.com",
         "/dir/sub/spaced.txt"},
        {"http://host:99999/", nullptr, 0, 0, nullptr, nullptr},
        {"http://host:12ab/", nullptr, 0, 0, nullptr, nullptr},
        {"http:///nohost", nullptr, 0, 0, nullptr, nullptr},
        {"bad\ncontrol", nullptr, 0, 0, nullptr, nullptr},
        {"", nullptr, 0, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UrlResolution r;
        bool ok = r.resolve(c.text, &base);
        EXPECT_EQ(ok, c.expected != nullptr);
        EXPECT_EQ(r.valid(), ok);
        // Invalid rows hold null for host and path, which must not reach the string comparisons
        // below.
        if (!c.expected)
            continue;
        EXPECT_EQ(r.url(), c.expected);
        EXPECT_EQ(r.kind(), c.kind);
        EXPECT_EQ(r.port(), c.port);
        EXPECT_EQ(r.host(), c.host);
        EXPECT_EQ(r.path(), c.path);
    }
    UrlResolution noBase;
    // With nothing to resolve against, a relative text fails instead of being kept as it is.
    EXPECT_FALSE(noBase.resolve("relative.txt"));
    // The origin is built from the parts, not the text: "Example.COM" comes out in lower case, the
    // port stays, and path, query and fragment are gone. The storage domain is the host alone,
    // without the port.
    EXPECT_EQ(base.origin(), "http://example.com:8080/");
    EXPECT_EQ(base.storageDomain(), "example.com");
    UrlResolution secure;
    ASSERT_TRUE(secure.resolve("https://h.net:1/p?q"));
    EXPECT_EQ(secure.origin(), "https://h.net:1/");
}

// What two leading backslashes mean depends on the base. "files.example.com" written that way
// became an http URL under the web base of the test above; under a file base it is a network
// share, or a plain file URL when the host counts as local.
TEST(UrlResolutionTest, FileBasesAndNetworkShares) {
    UrlResolution file;
    ASSERT_TRUE(file.resolve("file:///home/u/movies/movie.swf"));
    struct Case {
        const char* text;
        const char* expected;
        int kind;
        const char* host;
        const char* path;
    } cases[] = {
        {"a/./b.xml", "file:///home/u/movies/a/./b.xml", UrlResolution::kFile, "", "/home/u/movies/a/b.xml"},
        {"../../../../../x.xml", "file:///x.xml", UrlResolution::kFile, "", "/x.xml"},
        {"/etc/x.xml", "file:///etc/x.xml", UrlResolution::kFile, "", "/etc/x.xml"},
        // A share named by a dotted name or an address out on the network.
        {"\\\\files.example.com\\share\\kid.swf", "\\\\files.example.com\\share\\kid.swf", UrlResolution::kUnc,
         "files.example.com", "/share/kid.swf"},
        {"\\\\192.0.2.7\\share", "\\\\192.0.2.7\\share", UrlResolution::kUnc, "192.0.2.7", "/share"},
        {"\\\\12345\\share", "\\\\12345\\share", UrlResolution::kUnc, "12345", "/share"},
        // A name of this site's network, or a private address, is no share.
        {"\\\\server\\share", "file://server/share", UrlResolution::kFile, "server", "/share"},
        {"\\\\192.168.1.4\\share", "file://192.168.1.4/share", UrlResolution::kFile, "192.168.1.4", "/share"},
        {"\\\\10.0.0.1\\share", "file://10.0.0.1/share", UrlResolution::kFile, "10.0.0.1", "/share"},
        {"\\\\169.254.3.3\\share", "file://169.254.3.3/share", UrlResolution::kFile, "169.254.3.3", "/share"},
        {"\\\\172.20.0.1\\share", "file://172.20.0.1/share", UrlResolution::kFile, "172.20.0.1", "/share"},
        {"\\\\172.32.0.1\\share", "\\\\172.32.0.1\\share", UrlResolution::kUnc, "172.32.0.1", "/share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UrlResolution r;
        ASSERT_TRUE(r.resolve(c.text, &file));
        EXPECT_EQ(r.url(), c.expected);
        EXPECT_EQ(r.kind(), c.kind);
        EXPECT_EQ(r.host(), c.host);
        EXPECT_EQ(r.path(), c.path);
    }
    // Without a base, a share may be written with slashes; relative texts
    // resolve beside a share's file.
    UrlResolution share, kid;
    // The same "//" form took the base's scheme when there was a web base; with no base at all it
    // names a share.
    ASSERT_TRUE(share.resolve("//files.example.com/share/movie.swf"));
    EXPECT_EQ(share.kind(), UrlResolution::kUnc);
    // The share's name is climbed over like any directory: "movie.swf" is dropped, ".." leaves
    // "share", and "other/kid.swf" follows the host directly.
    ASSERT_TRUE(kid.resolve("../other/kid.swf", &share));
    EXPECT_EQ(kid.kind(), UrlResolution::kUnc);
    EXPECT_EQ(kid.url(), "//files.example.com/other/kid.swf");
    EXPECT_EQ(kid.host(), "files.example.com");
}

TEST(UrlResolutionTest, RelativeTextFollowsTheBaseText) {
    struct Case {
        const char* base;
        const char* relative;
        const char* expected;
    } cases[] = {
        {"http://h/a/b/c.html", "../../x.png", "http://h/x.png"},
        {"http://h/a/b/c.html", "../../../../x.png", "http://h/x.png"},
        {"http://h/a/b", "/x", "http://h/x"},
        {"http://h", "x", "http://h/x"},
        {"http://h/d/p?o", "?q", "http://h/d/p?q"},
        {"http://h/d/p?o#f", "#g", "http://h/d/p?o#g"},
        {"http://h/d/p?o/x", "y", "http://h/d/y"},
        {"http://h/d/", "./a/../b", "http://h/d/./a/../b"},
        {"app:/base/movie.swf", "a.xml", "app:/base/a.xml"},
        {"file:///tmp/m.swf", "/etc/a", "file:///etc/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlResolution::resolveRelativeText(c.base, c.relative), c.expected) << c.base << " " << c.relative;
}

// Adds nothing to the fixture and only gives these tests a suite name of their own.
class UrlChecks : public PlayerFixture {};

TEST_F(UrlChecks, AccessCheckAnswersBySchemePortAndSandbox) {
    CorePlayer player(settings());
    // The rows below keep pointers into these two strings, so both must be named objects that
    // outlive the table; a temporary would leave the pointers dangling.
    const std::string remote = "http://site.com/movie.swf";
    const std::string local = "file:///home/u/movie.swf";
    struct Case {
        // A port is judged together with the scheme and the sandbox: 21 is blocked for http but
        // allowed for ftp, and 25 is blocked for remote content but allowed for
        // kSandboxLocalTrusted.
        const char* url;
        const char* from;
        int sandbox;
        // The same URL and sandbox can get different answers by kind. The file URL asked for from
        // kSandboxLocalWithNetwork gives kAccessSandbox for 1, kAccessAllowed for 2 and
        // kAccessRefusedSilently for 4; the javascript URL is refused for 2 and allowed for 5.
        int kind;
        int expected;
    } cases[] = {
        {"http://site.com/data.xml", remote.c_str(), kSandboxRemote, 2, kAccessAllowed},
        {"MHTML:http://x/", remote.c_str(), kSandboxLocalTrusted, 2, kAccessBadScheme},
        {"mhtml:x", local.c_str(), kSandboxApplication, 2, kAccessBadScheme},
        {"we!rd:stuff", remote.c_str(), kSandboxRemote, 2, kAccessBadScheme},
        {"javascript:alert(1)", remote.c_str(), kSandboxRemote, 2, kAccessScriptUrl},
        {"javascript:alert(1)", remote.c_str(), kSandboxRemote, 5, kAccessAllowed},
        {"news:comp.lang", local.c_str(), kSandboxLocalWithFile, 5, kAccessLocalToNetwork},
        {"file:///home/u/data.txt", local.c_str(), kSandboxLocalWithFile, 2, kAccessAllowed},
        {"http://net.com/", local.c_str(), kSandboxLocalWithFile, 2, kAccessLocalToNetwork},
        {"http://net.com:21/", remote.c_str(), kSandboxRemote, 2, kAccessBlockedPort},
        {"ftp://net.com:21/", remote.c_str(), kSandboxRemote, 2, kAccessAllowed},
        {"http://net.com:25/", remote.c_str(), kSandboxRemote, 2, kAccessBlockedPort},
        {"http://net.com:25/", local.c_str(), kSandboxLocalTrusted, 2, kAccessAllowed},
        {"http://net.com:6000/", remote.c_str(), kSandboxRemote, 2, kAccessBlockedPort},
        {"http://net.com:8080/", remote.c_str(), kSandboxRemote, 2, kAccessAllowed},
        {"file:///etc/passwd", remote.c_str(), kSandboxRemote, 2, kAccessSandbox},
        {"file:///etc/passwd", local.c_str(), kSandboxLocalWithNetwork, 1, kAccessSandbox},
        {"file:///etc/passwd", local.c_str(), kSandboxLocalWithNetwork, 2, kAccessAllowed},
        {"file:///etc/passwd", local.c_str(), kSandboxLocalWithNetwork, 4, kAccessRefusedSilently},
        {"http://net.com/", local.c_str(), kSandboxLocalWithNetwork, 2, kAccessAllowed},
        {"", remote.c_str(), kSandboxRemote, 2, kAccessRefusedSilently},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.url << " from sandbox " << c.sandbox << " kind " << c.kind);
        UrlRequester r = requester(c.from, c.sandbox);
        EXPECT_EQ(checkUrlAccess(c.url, &r, player, c.kind, false), c.expected);
    }
    // A missing requester is refused without being read, even for a plain http URL.
    EXPECT_EQ(checkUrlAccess("http://a/", nullptr, player, 2, false), kAccessRefusedSilently);
}

// The steps share one player, so each leaves its state to the next. The user event and the
// networking mode are put back before the following step, or that step would get its answer from
// the wrong rule.
TEST_F(UrlChecks, NetworkingModeTrustAndPerDomainSettingsComeFirst) {
    CorePlayer player(settings());
    UrlRequester r = requester("http://site.com/m.swf", kSandboxRemote);
    // With the last argument true the request needs a user event. The same call passes as soon as
    // one is set on the player, and nothing else changes between the two.
    EXPECT_EQ(checkUrlAccess("http://a.com/", &r, player, 2, true), kAccessNotTrusted);
    player.setUserEvent(true);
    EXPECT_EQ(checkUrlAccess("http://a.com/", &r, player, 2, true), kAccessAllowed);
    player.setUserEvent(false);
    player.setAllowNetworking(2);
    EXPECT_EQ(checkUrlAccess("http://a.com/", &r, player, 2, false), kAccessNoNetworking);
    // The privileged flag lifts the refusal that networking mode 2 gave the same requester just
    // before.
    r.privileged = true;
    EXPECT_EQ(checkUrlAccess("http://a.com/", &r, player, 2, false), kAccessAllowed);
    // Back to the mode the player started with, so that the answer for the application content
    // below does not come from the networking mode.
    player.setAllowNetworking(0);
    // The application sandbox's settings allow file URLs before the sandbox rules.
    ApplicationSettingsDomain app(&player);
    // The settings object is declared before the requester that points to it, so it is still alive
    // whenever the requester is used.
    UrlRequester appReq = requester("app:/main.swf", kSandboxApplication);
    appReq.settings = &app;
    EXPECT_EQ(checkUrlAccess("file:///tmp/x", &appReq, player, 2, false), kAccessAllowed);
    EXPECT_FALSE(player.debuggerWarnings().empty());
}

// Tables for the checks that look at text alone. None of them depends on letter case:
// "JavaScript:", "_LEVEL12" and "PRINTASBITMAP:" all match.
TEST_F(UrlChecks, UrlPredicates) {
    struct Script {
        const char* url;
        // The colon is part of the test, so a text without one is no script. The name before it
        // must match from its start: "script:x" is one and "cript:x" is not.
        bool script;
    } scripts[] = {
        {"JavaScript:go()", true}, {"vbscript:x", true}, {"java-script:x", true}, {"script:x", true},
        {"DATA:text/html,x", true}, {"SVCommand:quit", true}, {"cript:x", false}, {"http://x/", false},
        {"no colon at all", false},
    };
    for (const Script& s : scripts)
        EXPECT_EQ(isScriptUrl(s.url), s.script) << s.url;
    struct Level {
        const char* window;
        // -1 means the name is no level. A bare "_level" is level 0, one trailing slash or one
        // fraction is ignored ("_level3.7" gives 3), and two of either spoil the name. A number
        // too large for 32 bits stops at 2147483647 instead of wrapping.
        int level;
    } levels[] = {
        {"_level0", 0}, {"_level3", 3}, {"_LEVEL12", 12}, {"_level", 0}, {"_level3/", 3},
        {"_level3.7", 3}, {"_tevix5", 5}, {"_level3x", -1}, {"_level-2", -1}, {"_level3.1.2", -1},
        {"_level3//", -1}, {"myWin", -1}, {"", -1}, {"_level2130706428", 2130706428},
        {"_level2130706429", 2130706429}, {"_level99999999999", 2147483647},
    };
    for (const Level& l : levels)
        EXPECT_EQ(levelFromWindowName(l.window), l.level) << l.window;
    struct Print {
        const char* text;
        bool print;
    } prints[] = {{"print:#bframe", true}, {"PRINTASBITMAP:_root", true}, {"printer:", false}, {"Print", false}};
    for (const Print& p : prints)
        EXPECT_EQ(isPrintCommand(p.text), p.print) << p.text;
    EXPECT_TRUE(isSelfWindowName(""));
    EXPECT_TRUE(isSelfWindowName("_TOP"));
    // The whole name must match, not just its beginning.
    EXPECT_FALSE(isSelfWindowName("_topper"));
    // Null and empty differ: an empty name means the own window, while null is no name at all.
    EXPECT_FALSE(isSelfWindowName(nullptr));
}

// The scheme list depends on the sandbox, and remote content needs a user event on top. The event
// alone does not open a scheme: ftp from kSandboxRemote is refused even with one, while
// kSandboxApplication may use ftp without any.
TEST_F(UrlChecks, NavigationSchemesFollowTheSandboxAndTheUserEvent) {
    struct Case {
        const char* url;
        int sandbox;
        bool userEvent;
        bool allowed;
    } cases[] = {
        {"http://a.com/", kSandboxRemote, false, false},
        {"http://a.com/", kSandboxRemote, true, true},
        {"mailto:x@y", kSandboxRemote, true, true},
        {"ftp://a.com/", kSandboxRemote, true, false},
        {"file:///x", kSandboxLocalWithFile, true, true},
        {"http://a.com/", kSandboxLocalWithFile, true, false},
        {"file:x", kSandboxLocalWithNetwork, true, true},
        {"file:x", kSandboxLocalTrusted, true, false},
        {"ftp://a.com/", kSandboxApplication, false, true},
        {"anything:", kSandboxRuntime, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNavigationSchemeAllowedFor(c.url, c.sandbox, c.userEvent), c.allowed)
            << c.url << " sandbox " << c.sandbox << " event " << c.userEvent;
}

// Copies the requester, so one can serve many requests. The caller sets loader, target, flags or
// headers before moving the request into the player, since the pointer is empty afterwards.
std::unique_ptr<URLRequest> request(const std::string& url, const UrlRequester& from) {
    auto r = std::make_unique<URLRequest>();
    r->url = url;
    r->requester = from;
    return r;
}

TEST_F(UrlChecks, QueueRefusesLongUrlsAndReplacesRequestsOfOneLoader) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 10, 24 << 8, qeltest::SwfMovie::Compression::None, 8)).ok);
    UrlRequester from = requester("http://site.com/m.swf", kSandboxRemote);
    std::string base = "http://site.com/";
    // The prefix is 16 characters, so 8175 letters bring the URL to 8191, the longest that is
    // taken. One more makes 8192 and is refused. The accepted request stays queued and holds index
    // 0 in the checks below.
    EXPECT_TRUE(player.queueUrlRequest(request(base + std::string(8191 - base.size(), 'a'), from)));
    EXPECT_FALSE(player.queueUrlRequest(request(base + std::string(8192 - base.size(), 'a'), from)));
    // An empty pointer is refused with false and adds nothing to the queue.
    EXPECT_FALSE(player.queueUrlRequest(nullptr));
    // Only the addresses of these two count: they tell one loader from another.
    int loaderA = 0, loaderB = 0;
    auto first = request("http://site.com/one", from);
    first->loader = &loaderA;
    auto other = request("http://site.com/other", from);
    other->loader = &loaderB;
    auto second = request("http://site.com/two", from);
    second->loader = &loaderA;
    player.queueUrlRequest(std::move(first));
    player.queueUrlRequest(std::move(other));
    player.queueUrlRequest(std::move(second));
    URLRequestQueue& q = player.urlRequests();
    // Four requests were accepted but three remain: the long URL, then "two" in the place of
    // "one", then "other". Had the newer one gone to the end, "other" would be at index 1.
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q.at(1)->url, "http://site.com/two"); // in the first one's place
    EXPECT_EQ(q.at(2)->url, "http://site.com/other");
    // Targets that name no movie replace each other (SWF 9 and later, or flag 64).
    auto t1 = request("http://site.com/t1", from);
    t1->hasTarget = true;
    t1->target = "someClip";
    // The movie is written as version 8, below the 9 from which such targets replace each other
    // anyway, so the flag is what makes the rule apply here.
    t1->flags = 64;
    auto t2 = request("http://site.com/t2", from);
    t2->hasTarget = true;
    t2->target = "someClip";
    t2->flags = 64;
    player.queueUrlRequest(std::move(t1));
    player.queueUrlRequest(std::move(t2));
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q.at(3)->url, "http://site.com/t2");
}

TEST_F(UrlChecks, ANewerRequestForAnUnloadedTargetOrWindowTakesTheOlderOnesPlace) {
    CorePlayer player(settings());
    // Written as version 10, so the replacing works without the flag that the version 8 movie
    // needed.
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m10.swf", 10, 24 << 8, qeltest::SwfMovie::Compression::None, 10)).ok);
    UrlRequester from = requester("http://site.com/m.swf", kSandboxRemote);
    // A level that is not loaded, a new window and a named window are each a
    // target a newer request replaces, in the older one's place.
    auto add = [&](const char* url, const char* window) {
        // No loader is set, so the target is the only thing two requests can have in common.
        auto r = request(url, from);
        r->hasTarget = true;
        r->target = window;
        player.queueUrlRequest(std::move(r));
    };
    add("http://site.com/l1", "_level5");
    add("http://site.com/l2", "_level5");
    add("http://site.com/b1", "_blank");
    add("http://site.com/b2", "_blank");
    add("http://site.com/n1", "named");
    add("http://site.com/n2", "named");
    URLRequestQueue& q = player.urlRequests();
    const std::vector<std::string> queued = {"http://site.com/l2", "http://site.com/b2", "http://site.com/n2"};
    // Six requests went in and three pairs shared a target, so three remain. The size must hold
    // before the loop, which would otherwise ask for entries past the end.
    ASSERT_EQ(q.size(), queued.size());
    for (size_t i = 0; i < queued.size(); ++i)
        EXPECT_EQ(q.at(i)->url, queued[i]) << i;
}

// The setting counts twice: when a request is queued and again when it is routed. A request that
// got in before the setting changed is therefore still stopped on the way out.
TEST_F(UrlChecks, LocalFileReadDisableKeepsRequestsOffFiles) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m10.swf", 10, 24 << 8, qeltest::SwfMovie::Compression::None, 10)).ok);
    UrlRequester file = requester("file:///home/u/m.swf", kSandboxLocalTrusted);
    // Trusted runtime content is never kept off its files.
    UrlRequester trusted = requester("file:///home/u/t.swf", kSandboxLocalTrusted);
    trusted.runtimeTrusted = true;
    // Each to a window of its own: a newer request to one window replaces
    // the older.
    auto navigation = [](const char* url, const UrlRequester& from, const char* window) {
        auto r = request(url, from);
        r->hasTarget = true;
        r->target = window;
        // The frame that routes these comes later, so the user event travels with the request
        // instead of being read from the player then.
        r->userEvent = true;
        return r;
    };
    // Queued while the setting is off, routed after it is on: dropped then.
    ASSERT_TRUE(player.queueUrlRequest(navigation("file:///home/u/early.html", file, "w0")));
    // Must come after the first request and before the others, because that order is what
    // separates the check at routing from the check at queueing.
    player.settings()->setBool("LocalFileReadDisable", true);
    // kSandboxLocalTrusted is not enough to get past the setting; the request below with
    // runtimeTrusted set does.
    EXPECT_FALSE(player.queueUrlRequest(navigation("file:///home/u/help.html", file, "w1")));
    EXPECT_TRUE(player.queueUrlRequest(navigation("http://a.com/page", file, "w2")));
    EXPECT_TRUE(player.queueUrlRequest(navigation("file:///home/u/trusted.html", trusted, "w3")));
    // Past the 41.667 ms of one frame at 24 frames a second, so the next call runs a frame and
    // works through the queue.
    clock.setMs(50);
    player.doPlay();
    EXPECT_EQ(player.navigations(),
              (std::vector<std::string>{"http://a.com/page [w2]", "file:///home/u/trusted.html [w3]"}));
}

// One frame sorts ten requests: four become navigations, two go to the host, one waits as a load
// into a level, one is refused with a call to its loader, and two are dropped without that call.
TEST_F(UrlChecks, NavigationsAreRecordedAndRefusalsTellTheLoader) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 10, 24 << 8)).ok);
    UrlRequester remote = requester("http://site.com/m.swf", kSandboxRemote);
    UrlRequester file = requester("file:///home/u/m.swf", kSandboxLocalWithFile);
    int refusals = 0;
    auto add = [&](const std::string& url, const UrlRequester& from, bool userEvent, const char* window = nullptr,
                   int flags = 0) {
        auto r = request(url, from);
        r->userEvent = userEvent;
        r->flags = flags;
        if (window) {
            r->hasTarget = true;
            r->target = window;
        }
        // Each request carries its own callback, but all of them add to the one counter, so the
        // total shows how many were refused.
        r->onRefused = [&](const URLRequest&) { refusals++; };
        player.queueUrlRequest(std::move(r));
    };
    add("http://a.com/page", remote, true, "_blank");
    add("http://a.com/quiet", remote, false);       // no user event: no list
    add("print:#bframe", remote, true);              // dropped by the router
    add("SVCommand:quit", remote, true);             // a host command (the legacy getURL form): to the host
    add("SVCommand:allowscale", remote, false, "false"); // its argument in the window text
    add("http://a.com:23/", remote, true);           // blocked port: refused
    add("file:///home/u/help.html", file, true, "myWin");
    add("file:///home/u/help2.html", file, true, "MYWIN");
    add("file:///home/u/self.html", file, true, "_self");
    add("http://a.com/movie.swf", remote, false, "_level3");
    clock.setMs(50);
    player.doPlay();
    ASSERT_EQ(player.navigations().size(), 4u);
    EXPECT_EQ(player.navigations()[0], "http://a.com/page [_blank]");
    const std::string& unique = player.navigations()[1];
    // An entry reads as the URL, a space, then the window in brackets, so the text up to the first
    // space is the URL.
    EXPECT_EQ(unique.substr(0, unique.find(' ')), "file:///home/u/help.html");
    // The name is 14 characters: six of prefix and eight hexadecimal digits. If it were shorter,
    // the closing bracket would be cut out with it and fail the digit check below.
    std::string name = unique.substr(unique.find('[') + 1, 14);
    EXPECT_EQ(name.substr(0, 6), "_tevix");
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF", 6), std::string::npos);
    // "myWin" and "MYWIN" get the same generated name, so window names are matched without regard
    // to case and the mapping is kept from one request to the next.
    EXPECT_EQ(player.navigations()[2], "file:///home/u/help2.html [" + name + "]");
    EXPECT_EQ(player.navigations()[3], "file:///home/u/self.html [_self]");
    // Only the blocked port reaches the callback. The navigation without a user event and the
    // print command vanish without one.
    EXPECT_EQ(refusals, 1);
    // A level target makes the request a load into the player and not a navigation, so the missing
    // user event does not stop it.
    EXPECT_EQ(player.pendingLoads(), std::vector<std::string>{"http://a.com/movie.swf -> _level3"});
    EXPECT_EQ(player.urlRequests().size(), 0u);
    EXPECT_EQ(player.hostCommands(), (std::vector<std::string>{"SVCommand:quit", "SVCommand:allowscale false"}));
    // The command is carried out as well as recorded: "allowscale" with "false" leaves the
    // no-scale mode. The mask keeps other layout bits out of the comparison.
    EXPECT_EQ(player.stageLayoutFlags() & StageLayoutFlags::kScaleModeMask, StageLayoutFlags::kNoScale);
}

// Policy answers of the test's choosing: each check gets its own id, and
// the answer of an id stays 0 until the test gives it.
struct HeldPolicies : PlayerStreamService {
    struct Asked {
        std::string url, headers;
        bool forData;
    };
    // Entries are never removed, so the count after each new one can serve as its id.
    std::vector<Asked> asked;
    int32_t atOnce = 0; // when not 0, what every check answers at once
    // Holds the checks still to be collected, by id. 0 means undecided; a test writes another
    // value to decide one.
    std::map<int32_t, int32_t> answers;
    std::unique_ptr<PlayerStream> start(CorePlayer&, PlayerStreamRequest) override { return nullptr; }
    int32_t policyCheck(const std::string& url, const ContentSecurity&, const std::string& headers,
                        bool forData) override {
        // Recorded before the early return, so checks answered at once are listed too and use up a
        // number: after three held checks and two answered at once, the next id is 6.
        asked.push_back({url, headers, forData});
        if (atOnce)
            return atOnce;
        // Counted after the entry was added, so ids start at 1 and an id is never 0.
        const int32_t id = int32_t(asked.size());
        answers[id] = 0;
        return id;
    }
    int32_t policyAnswer(int32_t id) override {
        auto it = answers.find(id);
        // An id that was never given out, or whose answer was already collected, gets the same 4
        // with which the test refuses a navigation.
        if (it == answers.end())
            return 4;
        // Copied first, because erasing the entry makes the iterator invalid. An undecided entry
        // stays so it can be asked for again; a decided one is handed out once.
        const int32_t a = it->second;
        if (a != 0)
            answers.erase(it);
        return a;
    }
};

// A navigation with headers is first held apart from the queue, under the id of its policy check.
// Each frame asks for the answers again: a granted one is sent on, a refused one is dropped with a
// warning, and the rest keep waiting.
TEST_F(UrlChecks, NavigationsWithHeadersWaitForThePolicyAnswer) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 10, 24 << 8)).ok);
    HeldPolicies policies;
    player.setStreamService(&policies);
    const UrlRequester remote = requester("http://site.com/m.swf", kSandboxRemote);
    const ContentSecurity who{"http://site.com/m.swf", kSandboxRemote, 13};
    auto navigation = [&](const std::string& url, const std::string& window) {
        auto r = request(url, remote);
        r->userEvent = true;
        r->hasTarget = true;
        r->target = window;
        // Every navigation here carries a header line of its own, which is what the policy has to
        // permit.
        r->headers = "X-Mine: 1\r\n";
        return r;
    };
    player.authorizeNavigation(navigation("http://other.com/granted", "w1"), who, false);
    player.authorizeNavigation(navigation("http://other.com/refused", "w2"), who, false);
    // The last argument is true only for this one and arrives at the service as the request for
    // data.
    player.authorizeNavigation(navigation("http://other.com/late", "w3"), who, true);
    // The header lines are asked about; a multipart body asks for data too.
    ASSERT_EQ(policies.asked.size(), 3u);
    EXPECT_EQ(policies.asked[0].headers, "X-Mine: 1\r\n");
    EXPECT_FALSE(policies.asked[0].forData);
    EXPECT_TRUE(policies.asked[2].forData);
    // Waiting navigations are counted separately, so the queue itself is empty while three are
    // held.
    EXPECT_EQ(player.urlRequests().held(), 3u);
    EXPECT_EQ(player.urlRequests().size(), 0u);
    // Nothing goes while the answers are out.
    clock.setMs(50);
    player.doPlay();
    EXPECT_TRUE(player.navigations().empty());
    // Ids follow the order of the calls: 1 is "granted", 2 is "refused", and 3 stays at 0 and so
    // remains held.
    policies.answers[1] = 1;
    policies.answers[2] = 4;
    clock.setMs(100);
    player.doPlay();
    // The frame that collects the answer also sends the navigation; no further frame is needed.
    EXPECT_EQ(player.navigations(), std::vector<std::string>{"http://other.com/granted [w1]"});
    EXPECT_EQ(player.urlRequests().held(), 1u);
    ASSERT_EQ(player.debuggerWarnings().size(), 1u);
    // Finding the text at position 0 makes this a prefix check, so the rest of the warning may
    // change freely.
    EXPECT_EQ(player.debuggerWarnings()[0].rfind("0 http://other.com/refused ", 0), 0u);
    policies.answers[3] = 1;
    clock.setMs(150);
    player.doPlay();
    EXPECT_EQ(player.navigations().size(), 2u);
    EXPECT_EQ(player.navigations().back(), "http://other.com/late [w3]");
    EXPECT_EQ(player.urlRequests().held(), 0u);
    // Known at once: granted goes with the next frame, refused never.
    policies.atOnce = -1;
    player.authorizeNavigation(navigation("http://other.com/now", "w4"), who, false);
    // An answer given at once is the negative of a later one: -1 grants as 1 does, and -4 refuses
    // as 4 does. Neither is held, since there is no id to ask about again.
    policies.atOnce = -4;
    player.authorizeNavigation(navigation("http://other.com/never", "w5"), who, false);
    EXPECT_EQ(player.urlRequests().held(), 0u);
    clock.setMs(200);
    player.doPlay();
    // The list grew by one, not two, so the refused navigation left no entry.
    EXPECT_EQ(player.navigations().back(), "http://other.com/now [w4]");
    EXPECT_EQ(player.navigations().size(), 3u);
    // A navigation still held when the player shuts down never goes.
    policies.atOnce = 0;
    // With the immediate answer back at 0 this check gets an id again, and the navigation is held
    // until shutdown drops it.
    player.authorizeNavigation(navigation("http://other.com/held", "w6"), who, false);
    EXPECT_EQ(player.urlRequests().held(), 1u);
    player.shutdown();
    EXPECT_EQ(player.urlRequests().held(), 0u);
    EXPECT_EQ(player.navigations().size(), 3u);
    // The service is declared after the player and so is destroyed before it. Taking it out here
    // keeps the player from holding a pointer to a dead object.
    player.setStreamService(nullptr);
}

// Three players show which base wins: the requester's URL when there is one, otherwise the root
// movie's folder or the configured base path, and the root movie over the requester when the
// settings ask for that.
TEST_F(UrlChecks, PlayerResolvesAgainstTheRootMovieOrTheRequester) {
    CorePlayer player(settings());
    std::string path = writeMovie("m.swf", 10, 24 << 8);
    ASSERT_TRUE(player.loadRootMovie(path).ok);
    // With no requester the file name of the root movie is dropped and its folder is the base.
    EXPECT_EQ(player.resolveUrl("data/a.xml", nullptr).url(), "file://" + dir + "/data/a.xml");
    UrlRequester r = requester("http://site.com/x/m.swf", kSandboxRemote);
    EXPECT_EQ(player.resolveUrl("a.xml", &r).url(), "http://site.com/x/a.xml");
    PlayerSettings s = settings();
    // No root movie is loaded into this player, so the configured path is the only base it has.
    s.appBasePath = "app:/base/";
    CorePlayer app(s);
    EXPECT_EQ(app.resolveUrl("a.xml", nullptr).url(), "app:/base/a.xml");
    s.appBasePath = ".";
    s.resolveAgainstRootSwf = true;
    CorePlayer rooted(s);
    ASSERT_TRUE(rooted.loadRootMovie(path).ok);
    EXPECT_EQ(rooted.resolveUrl("a.xml", &r).url(), "file://" + dir + "/a.xml");
}

} // namespace
