// The URL stream against a real HTTP peer on loopback and real local files:
// the order of callbacks, status rules, redirects, methods and bodies,
// headers that go out, cookies, credentials, time-outs, broken peers.
#include "net/URLStream.h"
#include "net_peers.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace coreplayer;
using namespace qelnettest;

namespace {

// A stream that logs its callbacks by name. run() drives one request to its end and returns the
// log as a single string, so a test compares the whole order of callbacks at once. The other
// fields keep what that string leaves out. A recorder serves one request, since nothing here
// resets the log, the body or the done flag.
class Recorder : public URLStream {
public:
    std::vector<std::string> events;
    std::string body;
    // The start value means that onResponse never came. It differs from -1, which the chunked case
    // expects as the reported length, so the two can be told apart.
    int64_t expected = -2;
    bool done = false;
    // What permitRedirect answers. A test that wants the redirect followed must set it before
    // run().
    bool redirectAnswer = false;
    std::vector<std::string> redirectsAsked;
    size_t dataCalls = 0;

    bool onOpen() override {
        events.push_back("open");
        return true;
    }
    void onResponse(int64_t length) override {
        expected = length;
        events.push_back("response");
    }
    void deliverResponseHeaders() override { events.push_back("headers"); }
    // The base class still gives the verdict; the log only shows when it was asked. A delivered
    // HTTP response asks twice, before the open and again after the headers, while a local file
    // asks once.
    bool acceptUrl(const std::string& url) override {
        events.push_back("accept");
        return URLStream::acceptUrl(url);
    }
    void onData(const uint8_t* bytes, size_t n) override {
        // Neighbouring blocks collapse into one "data" entry, because the number of pieces a
        // network body arrives in is not fixed. The calls themselves are counted below: a local
        // file of 65537 bytes logs "data" once but counts 2.
        if (events.empty() || events.back() != "data")
            events.push_back("data");
        body.append(reinterpret_cast<const char*>(bytes), n);
        dataCalls++;
    }
    void onComplete() override {
        events.push_back("complete");
        done = true;
    }
    void onFail() override {
        events.push_back("fail");
        done = true;
    }
    bool permitRedirect(const std::string& url) override {
        redirectsAsked.push_back(url);
        return redirectAnswer;
    }

    // Prepares and starts the request, then services the provider until onComplete or onFail sets
    // done, or the limit passes. Passing the limit raises no error here: the returned string then
    // simply lacks a final "complete" or "fail", and the caller's comparison has to notice it.
    std::string run(URLStreamRequest r, int limitMs = 10000) {
        provider().prepare(std::move(r));
        bool started = provider().start();
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        // A request that did not start is never serviced, so the log holds just what was called
        // during start() itself.
        while (started && !done && std::chrono::steady_clock::now() < until)
            provider().waitAndService(20);
        // The marker goes in front of callbacks made while start() was failing, which gives
        // strings such as "not started accept fail".
        std::string joined = started ? "" : "not started";
        for (const std::string& e : events)
            joined += (joined.empty() ? "" : " ") + e;
        return joined;
    }
};

URLStreamRequest get(const std::string& path) {
    URLStreamRequest r;
    r.url = peerUrl(path);
    return r;
}

std::string jsonField(const std::string& json, const std::string& key) {
    // The peer writes sorted compact-enough JSON; enough for these checks.
    std::string k = "\"" + key + "\": \"";
    size_t at = json.find(k);
    if (at == std::string::npos)
        return "<none>";
    at += k.size();
    std::string out;
    for (size_t i = at; i < json.size() && json[i] != '"'; i++) {
        // An escape loses its backslash and keeps the next character, so an escaped quote does not
        // end the value. Other escapes are not translated: a backslash and n give a plain n.
        if (json[i] == '\\' && i + 1 < json.size())
            i++;
        out += json[i];
    }
    return out;
}

// The same 404 ends in three ways. For version 9 it fails with no response event and no body; for
// version 10 the body is delivered and then it fails; with deliverErrorBody set it completes. A
// null body in the table is not compared.
TEST(URLStreamHttpTest, StatusCodesFollowTheDeliveryRules) {
    ASSERT_GT(httpPeer().port(), 0);
    struct Case {
        const char* path;
        int version;
        bool errorBody;
        const char* events;
        uint32_t status;
        const char* body;
    } cases[] = {
        {"/bytes/10", 9, false, "accept open response headers accept data complete", 200, nullptr},
        {"/status/204", 9, false, "accept open response headers accept complete", 204, ""},
        {"/status/404", 9, false, "accept open headers accept fail", 404, ""},
        {"/status/404", 10, false, "accept open response headers accept data fail", 404, "status 404"},
        {"/status/404", 9, true, "accept open response headers accept data complete", 404, "status 404"},
        {"/status/500", 10, true, "accept open response headers accept data complete", 500, "status 500"},
        {"/status/302", 10, false, "accept open response headers accept data fail", 302, "status 302"}, // no Location
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " v" + std::to_string(c.version));
        Recorder rec;
        URLStreamRequest r = get(c.path);
        r.requesterVersion = c.version;
        r.deliverErrorBody = c.errorBody;
        EXPECT_EQ(rec.run(r), c.events);
        EXPECT_EQ(rec.provider().statusCode(), c.status);
        if (c.body) {
            EXPECT_EQ(rec.body, c.body);
        }
        std::string v;
        // The headers of an error must stay readable even where the log has no "response", as for
        // the 404 of version 9.
        if (c.status != 200 && c.status != 204) {
            EXPECT_TRUE(rec.provider().responseHeaders().getValue("X-Peer", v));
        }
    }
}

TEST(URLStreamHttpTest, BinaryChunkedAndCompressedBodiesArriveWhole) {
    struct Case {
        const char* path;
        size_t size;
        int64_t expected;
    } cases[] = {
        {"/bytes/300000", 300000, 300000},
        {"/bytes/0", 0, 0},
        {"/chunked", 16, -1},
        {"/gzip", 1400, -2}, // the compressed length is announced: not compared
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Recorder rec;
        rec.run(get(c.path));
        ASSERT_EQ(rec.events.back(), "complete");
        EXPECT_EQ(rec.body.size(), c.size);
        // In the table -2 means "do not compare". It is also the recorder's start value, so
        // comparing it would claim that onResponse was never called.
        if (c.expected != -2) {
            EXPECT_EQ(rec.expected, c.expected);
        }
    }
    Recorder bin;
    bin.run(get("/bytes/1000"));
    // The peer's bytes count from 0 to 250 and start again, so byte 251 is 0. A lost or repeated
    // piece shifts the pattern unless its length is a multiple of 251.
    for (size_t i = 0; i < bin.body.size(); i++)
        ASSERT_EQ(uint8_t(bin.body[i]), uint8_t(i % 251)) << i;
    Recorder chunked;
    chunked.run(get("/chunked"));
    EXPECT_EQ(chunked.body, "alpha-beta-gamma");
    Recorder gz;
    gz.run(get("/gzip"));
    EXPECT_EQ(gz.body.substr(0, 28), "unpacked text unpacked text ");
}

// The method sent depends on the body as well as on the name asked for. A GET drops its body; an
// empty name becomes POST with a body and GET without one; a POST without a body stays a POST for
// player version 8 but goes out as GET for version 7.
TEST(URLStreamHttpTest, MethodsBodiesAndHeadersGoOutAsTheRulesSay) {
    struct Case {
        const char* method;
        const char* body;
        bool bodyGiven;
        int playerVersion;
        const char* sentMethod;
        const char* sentBody;
    } cases[] = {
        {"GET", "a=1", true, 10, "GET", ""},
        {"POST", "a=1&b=2", true, 10, "POST", "a=1&b=2"},
        {"POST", "", false, 8, "POST", ""},
        {"POST", "", false, 7, "GET", ""},
        {"", "x=y", true, 10, "POST", "x=y"},
        {"", "", false, 10, "GET", ""},
        {"PUT", "put body", true, 10, "PUT", "put body"},
        {"DELETE", "", false, 10, "DELETE", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + "/" + c.sentMethod);
        Recorder rec;
        URLStreamRequest r = get("/echo");
        r.method = c.method;
        r.body = c.body;
        r.bodyGiven = c.bodyGiven;
        r.playerVersion = c.playerVersion;
        ASSERT_EQ(rec.run(r).substr(rec.events.size() > 2 ? 0 : 0, 4), "acce");
        EXPECT_EQ(jsonField(rec.body, "method"), c.sentMethod);
        EXPECT_EQ(jsonField(rec.body, "body"), c.sentBody);
    }

    // A binary body travels unchanged.
    Recorder bin;
    URLStreamRequest r = get("/echo");
    r.method = "POST";
    r.body = std::string("\x01\x02\xff\x7f", 4);
    r.bodyGiven = true;
    r.headerText = "application/octet-stream";
    bin.run(r);
    // The peer's hex form is compared because the byte ff cannot occur in valid UTF-8 text.
    EXPECT_EQ(jsonField(bin.body, "bodyhex"), "0102ff7f");

    // The identification headers, the content type rule, custom headers and
    // the Referer rule.
    struct HeaderCase {
        // The first line is the content type, and lines after a CRLF are further headers. The type
        // goes out when there is a body or when it is marked explicit; a body without a given type
        // gets the form type.
        const char* headerText;
        const char* body;
        bool explicitType;
        const char* requester;
        bool trusted;
        const char* contentType;
        // An http requester's own URL replaces a Referer written in the header text, unless the
        // requester is trusted. A file: requester sends none.
        const char* referer;
        const char* custom;
    } headerCases[] = {
        {"", "", false, "", false, "<none>", "<none>", "<none>"},
        {"", "k=v", false, "", false, "application/x-www-form-urlencoded", "<none>", "<none>"},
        {"text/xml\r\nX-Custom: 7", "", false, "http://movie.host/m.swf", false, "<none>", "http://movie.host/m.swf", "7"},
        {"text/xml", "", true, "file:///m.swf", false, "text/xml", "<none>", "<none>"},
        {"text/xml\r\nReferer: http://fake/", "<a/>", false, "http://movie.host/m.swf", false, "text/xml",
         "http://movie.host/m.swf", "<none>"},
        {"text/xml\r\nReferer: http://chosen/", "<a/>", false, "app:/m.swf", true, "text/xml", "http://chosen/",
         "<none>"},
    };
    for (const HeaderCase& c : headerCases) {
        SCOPED_TRACE(c.headerText);
        Recorder rec;
        URLStreamRequest q = get("/echo");
        q.headerText = c.headerText;
        q.body = c.body;
        // Follows from the table's text: an empty string means that no body was given, rather than
        // a given body of length zero.
        q.bodyGiven = *c.body != 0;
        q.explicitContentType = c.explicitType;
        q.requesterUrl = c.requester;
        q.trustedRequester = c.trusted;
        rec.run(q);
        EXPECT_EQ(jsonField(rec.body, "content-type"), c.contentType);
        EXPECT_EQ(jsonField(rec.body, "referer"), c.referer);
        EXPECT_EQ(jsonField(rec.body, "x-custom"), c.custom);
        EXPECT_EQ(jsonField(rec.body, "user-agent"), kDefaultUserAgent);
        EXPECT_EQ(jsonField(rec.body, "x-tevix-version"), kPlayerVersion);
        // No request may carry an Expect header, not even one with a body.
        EXPECT_EQ(jsonField(rec.body, "expect"), "<none>");
    }
    Recorder agent;
    URLStreamRequest a = get("/echo");
    a.userAgent = "Content Agent/1";
    agent.run(a);
    EXPECT_EQ(jsonField(agent.body, "user-agent"), "Content Agent/1");
}

// A redirect that is followed arrives as a GET without a body. One that is not followed, such as a
// 307 after a POST or a 302 after a PUT, becomes the result itself with its own status.
TEST(URLStreamHttpTest, RedirectsFollowTheMethodRules) {
    // The same peer under the name localhost, which counts as another host for the redirect rules.
    std::string other = "http://localhost:" + std::to_string(httpPeer().port()) + "/echo";
    struct Case {
        const char* path;
        const char* method;
        bool follow;
        std::string headerText;
        bool permit;
        const char* sentMethod; // null: the redirect itself is the result
        uint32_t status;
        bool completes;
    } cases[] = {
        {"/redirect/302", "POST", true, "", false, "GET", 200, true},
        {"/redirect/301", "GET", true, "", false, "GET", 200, true},
        {"/redirect/303", "POST", true, "", false, "GET", 200, true},
        {"/redirect/307", "POST", true, "", false, nullptr, 307, true},
        {"/redirect/307", "GET", true, "", false, "GET", 200, true},
        {"/redirect/302", "GET", false, "", false, nullptr, 302, true},
        {"/redirect/302", "PUT", true, "", false, nullptr, 302, true},
        // Custom headers to another host: only with the owner's permission.
        {"/redirect/302?to=OTHER", "GET", true, "text/plain\r\nX-Custom: 1", false, nullptr, 302, false},
        {"/redirect/302?to=OTHER", "GET", true, "text/plain\r\nX-Custom: 1", true, "GET", 200, true},
        {"/redirect/302?to=OTHER", "GET", true, "", false, "GET", 200, true},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        size_t at = path.find("OTHER");
        // The target holds the peer's port, known only at run time, so the table carries a
        // five-letter marker that is replaced here.
        if (at != std::string::npos)
            path.replace(at, 5, other);
        SCOPED_TRACE(path + " " + c.method + (c.permit ? " permitted" : ""));
        Recorder rec;
        rec.redirectAnswer = c.permit;
        URLStreamRequest r = get(path);
        r.method = c.method;
        r.body = "payload";
        r.bodyGiven = true;
        r.followRedirects = c.follow;
        r.headerText = c.headerText;
        // Lets a redirect that is not followed end in "complete" with its body. The row whose
        // permission is refused must still end in "fail" in spite of this.
        r.deliverErrorBody = true;
        rec.run(r);
        EXPECT_EQ(rec.done, true);
        EXPECT_EQ(rec.events.back(), c.completes ? "complete" : "fail");
        EXPECT_EQ(rec.provider().statusCode(), c.status);
        if (c.sentMethod) {
            EXPECT_EQ(jsonField(rec.body, "method"), c.sentMethod);
            // Each request here was given a body, so an empty one at the peer shows that the
            // redirect dropped it.
            EXPECT_EQ(jsonField(rec.body, "body"), "");
        } else if (c.completes) {
            EXPECT_EQ(rec.body, "moved");
        }
        // Permission is asked once when the request has header text, whatever the answer turns out
        // to be. Without header text it is not asked, even for another host.
        EXPECT_EQ(rec.redirectsAsked.size(), c.headerText.empty() ? 0u : 1u);
    }
    // Endless redirects end in a failure, not a hang.
    Recorder loop;
    EXPECT_EQ(loop.run(get("/loop")), "accept open fail");
    EXPECT_EQ(loop.provider().errorCode(), -1007);
}

// The order matters: the cookie set through the first stream must be sent by a second, separate
// one, so cookies are shared between streams. A request with manageCookies off sends none although
// the cookie is stored.
TEST(URLStreamHttpTest, CookiesAndCredentials) {
    Recorder set;
    set.run(get("/setcookie"));
    ASSERT_EQ(set.events.back(), "complete");
    Recorder with;
    with.run(get("/echo"));
    EXPECT_EQ(jsonField(with.body, "cookie"), "flavour=oat");
    Recorder without;
    URLStreamRequest r = get("/echo");
    r.manageCookies = false;
    without.run(r);
    EXPECT_EQ(jsonField(without.body, "cookie"), "<none>");

    struct Case {
        const char* user;
        const char* password;
        bool authenticate;
        uint32_t status;
        const char* events;
    } cases[] = {
        {"user", "secret", true, 200, "accept open response headers accept data complete"},
        {"user", "wrong", true, 401, "accept open headers accept fail"},
        {"user", "secret", false, 401, "accept open headers accept fail"},
        {"", "", true, 401, "accept open headers accept fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + ":" + c.password);
        Recorder rec;
        URLStreamRequest q = get("/auth");
        q.userName = c.user;
        q.password = c.password;
        q.authenticate = c.authenticate;
        // With version 9 a refused login ends in "fail" without a body, so the log alone tells a
        // 401 from a 200.
        q.requesterVersion = 9;
        EXPECT_EQ(rec.run(q), c.events);
        EXPECT_EQ(rec.provider().statusCode(), c.status);
        std::string v;
        if (c.status == 401) {
            EXPECT_TRUE(rec.provider().responseHeaders().getValue("WWW-Authenticate", v));
        }
    }
}

TEST(URLStreamHttpTest, BrokenSlowAndRefusedPeersFail) {
    struct Case {
        std::string url;
        // Longest silence allowed, in milliseconds, while the gap in the URLs is in seconds. A gap
        // of 1.5 against 300 ms fails; 0.05, which is 50 ms, against 1000 ms completes.
        double idleMs;
        const char* lastEvent;
        int error;
    } cases[] = {
        {peerUrl("/close-early"), 0, "fail", -1005},
        {peerUrl("/garbage"), 0, "fail", -1011},
        {peerUrl("/huge-header"), 0, "fail", -1}, // a header line beyond the client's bound
        {peerUrl("/slow?gap=1.5"), 300, "fail", -1001},
        {peerUrl("/slow?gap=0.05"), 1000, "complete", 0},
        {"http://127.0.0.1:1/nothing-listens", 0, "fail", -1004},
        {"http://no-such-host.invalid/", 0, "fail", -1003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Recorder rec;
        URLStreamRequest r;
        r.url = c.url;
        r.idleTimeoutMs = c.idleMs;
        rec.run(r);
        // run() also returns when its ten seconds are over. This stops the test there, before the
        // last event is read from a log that may be empty.
        ASSERT_TRUE(rec.done);
        EXPECT_EQ(rec.events.back(), c.lastEvent);
        EXPECT_EQ(rec.provider().errorCode(), c.error);
    }
    // A 4 GB announced length with 1000 bytes then a close: the announced
    // length is reported as it is, the data streams, the end is a failure.
    Recorder huge;
    huge.run(get("/huge-length"));
    // 4294967296, one more than 32 unsigned bits can hold: a length cut to 32 bits would come out
    // as 0.
    EXPECT_EQ(huge.expected, int64_t(4) << 30);
    EXPECT_EQ(huge.events.back(), "fail");
    // An upper bound, since how much is delivered before the close is seen is left open.
    EXPECT_LE(huge.body.size(), 1000u);
}

// start() returns false for each of these. A path with dot segments, plain or percent-encoded, is
// refused after acceptUrl was asked and still reports onFail; the others are refused with no
// callback at all, so a caller has to look at the result of start().
TEST(URLStreamHttpTest, BadUrlsFailBeforeAnyTransfer) {
    struct Case {
        std::string url;
        bool refuseScript;
        const char* events;
    } cases[] = {
        {peerUrl("/a/../echo"), false, "not started accept fail"},
        {peerUrl("/a/%2e%2E/echo"), false, "not started accept fail"},
        {"javascript:alert(1)", true, "not started"},
        {"ftp://127.0.0.1/x", false, "not started"},
        {"http:///nohost", false, "not started"},
        {"", false, "not started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Recorder rec;
        rec.refuseScriptUrls = c.refuseScript;
        URLStreamRequest r;
        r.url = c.url;
        EXPECT_EQ(rec.run(r), c.events);
    }
}

TEST(URLStreamHttpTest, CloseStopsEverythingAtOnce) {
    Recorder rec;
    rec.provider().prepare(get("/slow?gap=0.5"));
    ASSERT_TRUE(rec.provider().start());
    auto t0 = std::chrono::steady_clock::now();
    // Waits for the first byte, so that the close falls in the middle of a running transfer. The
    // loop has its own limit because run() is not used here.
    while (rec.body.empty() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5))
        rec.provider().waitAndService(20);
    EXPECT_EQ(rec.body, "s");
    rec.provider().close();
    size_t events = rec.events.size();
    // Longer than the peer's gap of half a second, so the next piece would fall due within this
    // wait if the transfer were still running.
    rec.provider().waitAndService(700);
    EXPECT_EQ(rec.events.size(), events) << "no callback after close";
}

// Gives each test a fresh temporary folder. Files must be made through file(), which notes them
// for removal.
class LocalFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the real name in place of the X characters.
        char tmpl[] = "/tmp/qelnetXXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override {
        for (const std::string& f : files_)
            std::remove(f.c_str());
        // rmdir removes only an empty folder, so the files have to go first.
        rmdir(dir_.c_str());
    }
    // Writes a file of the given size whose bytes count from 0 to 252 and start again. The stream
    // closes as the function returns, so the content is written out before the test reads it.
    std::string file(const std::string& name, size_t size) {
        std::string path = dir_ + "/" + name;
        std::ofstream out(path, std::ios::binary);
        for (size_t i = 0; i < size; i++)
            out.put(char(i % 253));
        files_.push_back(path);
        return path;
    }
    std::string dir_;
    std::vector<std::string> files_;
};

// Local files log no "headers" and ask acceptUrl once. Blocks are 65536 bytes: 65537 bytes take 2
// calls, and 5 * 65537 = 327685 bytes take 6, the last carrying 5 bytes. An empty file completes
// with neither response nor data.
TEST_F(LocalFiles, ReadInBlocksWithTheLocalOrder) {
    struct Case {
        size_t size;
        bool synchronous;
        const char* events;
        size_t dataCalls;
    } cases[] = {
        {0, false, "accept open complete", 0},
        {10, false, "accept open response data complete", 1},
        {65536, false, "accept open response data complete", 1},
        {65537, false, "accept open response data complete", 2},
        {65537 * 5, true, "accept open response data complete", 6},
        {1 << 20, false, "accept open response data complete", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string path = file("f" + std::to_string(c.size) + (c.synchronous ? "s" : ""), c.size);
        Recorder rec;
        URLStreamRequest r;
        r.url = "file://" + path;
        r.synchronous = c.synchronous;
        EXPECT_EQ(rec.run(r), c.events);
        EXPECT_EQ(rec.body.size(), c.size);
        EXPECT_EQ(rec.dataCalls, c.dataCalls);
        // An empty file never calls onResponse, so the recorded length is still -2 and not 0.
        if (c.size) {
            EXPECT_EQ(rec.expected, int64_t(c.size));
        }
        // Samples one byte in 4099 to keep the large files quick. The step is no multiple of 253,
        // so the expected value changes from sample to sample: 0, then 51, then 102.
        for (size_t i = 0; i < rec.body.size(); i += 4099)
            ASSERT_EQ(uint8_t(rec.body[i]), uint8_t(i % 253));
    }
    std::string spaced = file("a b.txt", 3);
    Recorder escaped;
    URLStreamRequest r;
    // The escape must be decoded to a space before the file is opened; otherwise the name would
    // not be found.
    r.url = "file://" + dir_ + "/a%20b.txt";
    EXPECT_EQ(escaped.run(r), "accept open response data complete");

    Recorder missing;
    r.url = "file://" + dir_ + "/missing.txt";
    EXPECT_EQ(missing.run(r), "accept open fail");
    // A folder fails just as a missing file does: after the open, with no response.
    Recorder folder;
    r.url = "file://" + dir_;
    EXPECT_EQ(folder.run(r), "accept open fail");
}

TEST_F(LocalFiles, AReaderStaysAFewBlocksAhead) {
    // Without service() the reader thread must stop after a few blocks
    // instead of queueing the whole file.
    std::string path = file("big", 64 << 20);
    Recorder rec;
    URLStreamRequest r;
    r.url = "file://" + path;
    rec.provider().prepare(r);
    ASSERT_TRUE(rec.provider().start());
    // Gives the reader thread time to run ahead. Nothing is serviced meanwhile, so whatever it has
    // read is still queued when the count is taken.
    usleep(300000);
    // The size message, the three undelivered blocks and the one that waits.
    EXPECT_LE(rec.provider().queuedMessages(), 1u + URLStreamProvider::kMaxPendingData + 1);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!rec.done && std::chrono::steady_clock::now() < until)
        rec.provider().waitAndService(20);
    // The reader has to go on each time blocks are taken from the queue, and lose none while it
    // waited: the file is 1024 blocks long.
    EXPECT_EQ(rec.body.size(), size_t(64) << 20);
}

} // namespace

namespace {

// Hosts with non-ASCII text go out in their ASCII form (sharp s folds to
// "ss" as the host-name rules have it); a host that does not convert fails
// the load before any transfer.
TEST(URLStreamHttpTest, InternationalHostsGoOutInAsciiForm) {
    std::string port = std::to_string(httpPeer().port());
    struct Case {
        // Raw UTF-8 bytes. Some literals in the table are split after a hex escape, because a
        // following c or E would be read as another digit of the escape.
        std::string host;
        const char* sentHost; // null: the load fails
    } cases[] = {
        {"b\xC3\xBC" "cher.localhost", "xn--bcher-kva.localhost"},
        {"STRA\xC3\x9F" "E.localhost", "strasse.localhost"},
        {"a_\xC3\xBC.localhost", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        Recorder rec;
        URLStreamRequest r;
        r.url = "http://" + c.host + ":" + port + "/echo";
        std::string events = rec.run(r);
        if (c.sentHost) {
            EXPECT_EQ(events.substr(events.size() - 8), "complete");
            // jsonField takes the first match, so the search starts at the headers object to keep
            // an earlier key of the same name from being found.
            std::string headers = rec.body.substr(rec.body.find("\"headers\""));
            // The Host header carries the port too, as it is not the default one for http.
            EXPECT_EQ(jsonField(headers, "host"), std::string(c.sentHost) + ":" + port);
        } else {
            EXPECT_EQ(rec.events.back(), "fail");
            EXPECT_TRUE(rec.body.empty());
        }
    }
}

} // namespace
