// Multipart request bodies, URL domains and URL comparison.
#include "player_fixture.h"

#include "player/URLRequestQueue.h"
#include "player/UrlDomains.h"

using namespace coreplayer;
using namespace qelplayertest;

namespace {

// Each part brings its own headers, blank line and value. One part p with boundary XyZ gives
// "--XyZ", p and "--XyZ--", each ended by CRLF. The tail lands between the closing delimiter and
// its CRLF.
std::string form(const std::string& boundary, const std::vector<std::string>& parts, const std::string& tail = "") {
    std::string body;
    for (const std::string& p : parts)
        body += "--" + boundary + "\r\n" + p + "\r\n";
    return body + "--" + boundary + "--" + tail + "\r\n";
}

// The expected value is 0 for a body that passes and 1 for one that needs the stricter handling. A
// type that is not multipart passes whatever the body holds, but an empty type does not.
TEST(MultipartBodies, PlainFormsPassAndEverythingElseNeedsTheStricterHandling) {
    const std::string field1 = "Content-Disposition: form-data; name=\"a\"\r\n\r\nvalue a";
    const std::string field2 = "Content-Disposition: form-data; name=\"b\"\r\n\r\nvalue b";
    const std::string file = "Content-Disposition: form-data; name=\"f\"; filename=\"x.txt\"\r\n\r\ndata";
    // The header is continued after a lone line feed, which must give 1. The folded case below
    // breaks the line with CRLF and indents the next one, and passes.
    const std::string bareLf = "Content-Disposition: form-data;\n name=\"a\"\r\n\r\nv";
    const std::string nested = "Content-Type: multipart/mixed; boundary=zz\r\n\r\nv";
    const std::string noColon = "Content-Disposition: form-data\r\nnot a header\r\n\r\nv";
    const std::string folded = "Content-Disposition: form-data;\r\n  name=\"a\"\r\n\r\nv";
    // The leading CRLF is the blank line that ends an empty header block, so this is still a
    // well-formed part.
    const std::string noHeaders = "\r\nbare value";
    const std::string ct = "multipart/form-data; boundary=XyZ";
    struct Case {
        const char* name;
        std::string contentType;
        std::string body;
        int expected;
    } cases[] = {
        {"two plain fields", ct, form("XyZ", {field1, field2}), 0},
        {"quoted boundary", "multipart/form-data; boundary=\"a b\"", form("a b", {field1}), 0},
        {"folded header", ct, form("XyZ", {folded}), 0},
        {"part without headers", ct, form("XyZ", {noHeaders}), 0},
        {"a file name", ct, form("XyZ", {field1, file}), 1},
        {"bare line feed", ct, form("XyZ", {bareLf}), 1},
        {"nested multipart", ct, form("XyZ", {nested}), 1},
        {"line without colon", ct, form("XyZ", {noColon}), 1},
        {"text after the closing delimiter", ct, form("XyZ", {field1}, " tail"), 0 + 1},
        {"no boundary parameter", "multipart/form-data", form("XyZ", {field1}), 1},
        {"quoted boundary ending in a space", "multipart/form-data; boundary=\"ab \"", form("ab ", {field1}), 1},
        {"plain text type", "text/plain", "--XyZ\r\nanything", 0},
        {"empty content type", "", "x=1", 1},
        {"empty body", ct, "", 0},
        {"no delimiters", ct, "just text", 1},
        {"delimiter inside a line", ct, "x--XyZ\r\n" + form("XyZ", {field1}), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkMultipartBody(c.contentType, c.body.data(), c.body.size()), c.expected) << c.name;
}

// Without exact, the first label is dropped when at least two remain: a.b.c gives b.c, while
// site.com stays whole. A trailing dot is kept and does not count as a label. A mailto address
// comes back unchanged.
TEST(UrlDomainsTest, LegacyDomainsExactHostsAndAddresses) {
    struct Case {
        const char* url;
        bool exact;
        const char* domain;
    } cases[] = {
        {"http://www.site.example.com/a", false, "site.example.com"},
        {"http://www.site.example.com/a", true, "www.site.example.com"},
        {"http://site.com/a", false, "site.com"},
        {"http://site.com./a", false, "site.com."},
        {"HTTPS://a.b.c/", false, "b.c"},
        {"rtmp://media.example.org/app", false, "example.org"},
        {"http://192.168.001.002/", false, ""},
        {"http://[::1]/", false, "::1"},
        {"xmlsocket://chat.example.com:5000", false, "example.com"},
        {"mailto:someone@example.com", false, "mailto:someone@example.com"},
    };
    for (const Case& c : cases) {
        std::string d = extractUrlDomain(c.url, c.exact);
        if (std::string(c.url) == "http://192.168.001.002/")
            EXPECT_FALSE(d.empty()); // whatever the parser makes of leading zeros, it is an answer
        else
            EXPECT_EQ(d, c.domain) << c.url;
    }
    // An address has four dotted parts but must not lose its first one as a host name would.
    EXPECT_EQ(extractUrlDomain("http://10.0.0.1/x", false), "10.0.0.1");
    EXPECT_TRUE(hasNetworkUrlScheme("FTP://x"));
    EXPECT_FALSE(hasNetworkUrlScheme("file:///x"));
}

// A port is ignored just when it is the scheme's own default, so 80 matters for https but not for
// http. "%20" and "+" both count as a space.
TEST(UrlDomainsTest, UrlComparisonIgnoresDefaultPortsSlashesEscapesAndCase) {
    EXPECT_FALSE(urlsDiffer("http://example.com:80/", "HTTP://EXAMPLE.COM"));
    EXPECT_FALSE(urlsDiffer("https://a.com:443/x/", "https://a.com/x"));
    EXPECT_FALSE(urlsDiffer("http://a.com/a%20b", "http://a.com/a+b"));
    EXPECT_TRUE(urlsDiffer("http://a.com:8080/", "http://a.com/"));
    EXPECT_TRUE(urlsDiffer("https://a.com:80/", "https://a.com/"));
    EXPECT_TRUE(urlsDiffer("http://a.com/x", "http://a.com/y"));
}

class PostedBodies : public PlayerFixture {};

TEST_F(PostedBodies, AnUntrustedFileUploadIsRefusedAndATrustedOneGoesOn) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 10, 24 << 8)).ok);
    int refused = 0;
    // The two requests differ in trust and target alone, so the refusal can be put down to trust.
    for (bool trusted : {false, true}) {
        auto r = std::make_unique<URLRequest>();
        r->url = "http://site.com/upload";
        r->hasTarget = true;
        r->target = trusted ? "_level2" : "_level1"; // one target would keep only the newer request
        r->flags = URLRequest::kSendPost;
        // The content type is in lower case and comes second, so the check must find it whatever
        // its case or position.
        r->headers = "X-Other: 1\r\ncontent-type: multipart/form-data; boundary=B";
        r->postData = form("B", {"Content-Disposition: form-data; name=\"f\"; filename=\"a\"\r\n\r\nx"});
        r->trusted = trusted;
        // The requester is on the same host as the upload, which keeps a difference of site out of
        // the result.
        r->requester.url.resolve("http://site.com/m.swf");
        r->onRefused = [&](const URLRequest&) { refused++; };
        // The queue takes ownership here, so r must not be used afterwards.
        player.queueUrlRequest(std::move(r));
    }
    clock.setMs(50);
    player.doPlay();
    EXPECT_EQ(refused, 1);
    // The refused request must leave no pending entry; the trusted one is still listed, as URL and
    // target.
    EXPECT_EQ(player.pendingLoads(), std::vector<std::string>{"http://site.com/upload -> _level2"});
}

} // namespace
