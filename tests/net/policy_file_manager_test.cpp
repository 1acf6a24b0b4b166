// Cross-domain decisions against policy files served by the loopback HTTP
// peer: granting and refusing documents, content types, meta-policies,
// files named by loadPolicyFile, missing and oversized files.
#include "net/PolicyFileManager.h"
#include "net/URLStream.h"
#include "net_peers.h"

#include <chrono>

using namespace coreplayer;
using namespace qelnettest;

namespace {

// Only tells that a transfer is over: done is set on success and on failure alike, so a wait on it
// ends either way.
class Sink : public URLStream {
public:
    bool done = false;
    void onData(const uint8_t*, size_t) override {}
    void onComplete() override { done = true; }
    void onFail() override { done = true; }
};

// Installs a document on the peer.
void serve(const std::string& path, const std::string& doc, const std::string& type, const std::string& meta = "",
           size_t pad = 0) {
    Sink s;
    URLStreamRequest r;
    // The padding travels as a number in the query, so even a very large document needs only a
    // small POST.
    r.url = peerUrl("/configure?path=" + path + "&type=" + type + "&meta=" + meta + "&pad=" + std::to_string(pad));
    r.method = "POST";
    r.body = doc;
    r.bodyGiven = true;
    s.provider().prepare(r);
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
    // on.
    ASSERT_TRUE(s.provider().start());
    for (int i = 0; i < 250 && !s.done; i++)
        s.provider().waitAndService(20);
    ASSERT_TRUE(s.done);
}

// -1 when no answer came.
int decide(PolicyFileManager& m, const std::string& requester, const std::string& target,
           std::vector<std::string> headers = {}) {
    // Asks the manager one question and services it until the callback answers. The result is 1
    // for allowed and 0 for refused; after ten seconds without an answer it stays -1, which
    // matches no expected verdict, so a timeout cannot pass for a refusal.
    auto rq = std::make_shared<PolicyRequest>();
    int answer = -1;
    rq->requesterUrl = requester;
    rq->targetUrl = target;
    rq->localWithNetwork = requester.compare(0, 5, "file:") == 0;
    // With header names the question changes from reading data to sending those headers, which a
    // policy file grants by a separate rule.
    if (!headers.empty()) {
        rq->needsData = false;
        rq->needsHeaders = true;
        rq->headerNames = std::move(headers);
    }
    rq->complete = [&](bool allowed) { answer = allowed ? 1 : 0; };
    m.check(rq);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The answer is tested first, so one given during check() needs no servicing.
    while (answer < 0 && std::chrono::steady_clock::now() < until)
        m.waitAndService(10);
    return answer;
}

const char* kAll = "<cross-domain-policy><allow-access-from domain='*'/></cross-domain-policy>";
// Two independent grants: data for *.example.com, and headers starting with X-Ok for everyone. So
// evil.net is refused the data but may send X-Ok-Token, while X-Other is refused.
const char* kOnlyExample = "<cross-domain-policy><allow-access-from domain='*.example.com'/>"
                           "<allow-http-request-headers-from domain='*' headers='X-Ok*'/></cross-domain-policy>";

TEST(PolicyFileManagerTest, MasterFilesGrantAndRefuse) {
    // The port is 0 when the Python peer did not start; the test stops here rather than fail in
    // every case.
    ASSERT_GT(httpPeer().port(), 0);
    struct Case {
        const char* doc;
        const char* type;
        const char* meta;
        const char* requester;
        const char* target;
        std::vector<std::string> headers;
        int verdict;
        int message;
    } cases[] = {
        {kAll, "text/xml", "", "http://movie.example.com/m.swf", "/data.txt", {}, 1, kMsgAllowedByPolicy},
        {kOnlyExample, "text/x-cross-domain-policy", "", "http://a.example.com/m.swf", "/d/x", {}, 1, kMsgAllowedByPolicy},
        {kOnlyExample, "text/xml", "", "http://evil.net/m.swf", "/data.txt", {}, 0, kMsgDeniedNoPolicy},
        {kOnlyExample, "text/xml", "", "file:///m.swf", "/data.txt", {}, 0, kMsgDeniedNoPolicy},
        {kOnlyExample, "text/xml", "", "http://evil.net/m.swf", "/data.txt", {"X-Ok-Token"}, 1, kMsgAllowedByPolicy},
        {kOnlyExample, "text/xml", "", "http://evil.net/m.swf", "/data.txt", {"X-Other"}, 0, kMsgDeniedNoPolicy},
        {kAll, "image/png", "", "http://movie.example.com/m.swf", "/data.txt", {}, 0, kMsgBadType},
        {kAll, "", "", "http://movie.example.com/m.swf", "/data.txt", {}, 0, kMsgNoType},
        {"<cross-domain-policy><allow-access-from domain='*'>", "text/xml", "", "http://movie.example.com/m.swf",
         "/data.txt", {}, 0, kMsgBadPolicyFile},
        {kAll, "text/xml", "none-this-response", "http://movie.example.com/m.swf", "/data.txt", {}, 0,
         kMsgNoneThisResponse},
        {kAll, "text/xml", "none", "http://movie.example.com/m.swf", "/data.txt", {}, 0, kMsgMetaReject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.doc) + " " + c.type + " " + c.requester);
        // Every case replaces the same /crossdomain.xml, so the document must be in place before
        // the manager asks for it. The manager and its log are new each time; otherwise a file
        // fetched for an earlier case could decide this one.
        serve("/crossdomain.xml", c.doc, c.type, c.meta);
        PolicyLog log;
        PolicyFileManager m(log);
        EXPECT_EQ(decide(m, c.requester, peerUrl(c.target), c.headers), c.verdict);
        // Several cases share verdict 0, and the message tells their reasons apart: a wrong type,
        // no type, a malformed document or a meta-policy.
        EXPECT_TRUE(log.has(c.message));
        // The file is fetched once; a second request is decided from it.
        size_t lines = log.lines().size();
        EXPECT_EQ(decide(m, c.requester, peerUrl(c.target), c.headers), c.verdict);
        // The repeated decision has to be logged as well, not just returned.
        EXPECT_GT(log.lines().size(), lines);
    }
}

TEST(PolicyFileManagerTest, NamedFilesGovernTheirFolderUnderTheMetaPolicy) {
    const std::string requester = "http://movie.example.com/m.swf";
    struct Case {
        const char* masterDoc; // null: no master file on the server
        const char* subType;
        const char* target;
        int verdict;
    } cases[] = {
        // Without a master file the default "master-only" leaves the named file unused.
        {nullptr, "text/xml", "/sub/data.txt", 0},
        {"<cross-domain-policy><site-control permitted-cross-domain-policies='all'/></cross-domain-policy>",
         "text/xml", "/sub/data.txt", 1},
        {"<cross-domain-policy><site-control permitted-cross-domain-policies='all'/></cross-domain-policy>",
         "text/xml", "/elsewhere/data.txt", 0},
        {"<cross-domain-policy><site-control permitted-cross-domain-policies='by-content-type'/></cross-domain-policy>",
         "text/x-cross-domain-policy", "/sub/deeper/data.txt", 1},
        {"<cross-domain-policy><site-control permitted-cross-domain-policies='by-content-type'/></cross-domain-policy>",
         "text/xml", "/sub/data.txt", 0},
    };
    // Gives each case a path of its own, /sub/policy0.xml to /sub/policy4.xml. All lie in /sub/,
    // so they govern /sub/data.txt and /sub/deeper/data.txt but not /elsewhere/data.txt.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.masterDoc ? c.masterDoc : "no master") + " " + c.subType + " " + c.target);
        std::string sub = "/sub/policy" + std::to_string(round++) + ".xml";
        serve(sub, kAll, c.subType);
        // Both branches write the master file, so that one left by an earlier case or test cannot
        // set the meta-policy here.
        if (c.masterDoc)
            serve("/crossdomain.xml", c.masterDoc, "text/xml");
        else
            serve("/crossdomain.xml", "", "text/xml", "", 0); // an empty, invalid master
        PolicyLog log;
        PolicyFileManager m(log);
        // True means only that the URL was accepted. Cases with verdict 0 get true as well:
        // whether the named file counts is settled when a request is decided.
        ASSERT_TRUE(m.loadPolicyFile(peerUrl(sub)));
        EXPECT_EQ(decide(m, requester, peerUrl(c.target)), c.verdict);
    }
    PolicyLog log;
    PolicyFileManager m(log);
    // Other schemes are turned down at once, through the return value, without a request being
    // made for a target.
    EXPECT_FALSE(m.loadPolicyFile("file:///etc/crossdomain.xml"));
    EXPECT_FALSE(m.loadPolicyFile("javascript:x"));
}

TEST(PolicyFileManagerTest, MissingAndOversizedFilesRefuse) {
    PolicyLog log;
    PolicyFileManager m(log);
    // Nothing is expected to listen on port 1, so the fetch of the master file fails. The refusal
    // logs both the missing file and the denial that follows from it.
    EXPECT_EQ(decide(m, "http://movie.example.com/m.swf", "http://127.0.0.1:1/data.txt"), 0);
    EXPECT_TRUE(log.has(kMsgNoPolicyFile));
    EXPECT_TRUE(log.has(kMsgDeniedNoPolicy));

    // 100 MB announced and streamed: refused once the limit is passed.
    serve("/crossdomain.xml", kAll, "text/xml", "", size_t(100) << 20);
    PolicyLog big;
    PolicyFileManager mb(big);
    // The document is kAll, which would grant the request if its size were accepted. The verdict
    // must be 0 and not -1, so the refusal has to come within the ten seconds that decide waits.
    EXPECT_EQ(decide(mb, "http://movie.example.com/m.swf", peerUrl("/data.txt")), 0);
    EXPECT_TRUE(big.has(kMsgTooBig));

    PolicyLog bad;
    PolicyFileManager mbad(bad);
    // The path ends in the two raw bytes of a UTF-8 letter, both above 0x7F and not
    // percent-encoded. The message shows that the refusal is due to them and not to the oversized
    // master file still on the peer.
    EXPECT_EQ(decide(mbad, "http://movie.example.com/m.swf", peerUrl("/caf\xc3\xa9")), 0);
    EXPECT_TRUE(bad.has(kMsgHighByteTarget));
}

// Works on strings alone, without the peer. The host becomes lower case, port 80 is dropped for
// http while 8443 stays, and query and fragment go. Escapes are decoded before the path is
// resolved: "/a/%2e%2e/b%2Fc" becomes "/a/../b/c" and then "/b/c", whose directory is "/b/".
TEST(PolicyFileManagerTest, GovernedFormsNormaliseTheUrl) {
    struct Case {
        const char* url;
        const char* directory;
        const char* master;
        const char* governed;
    } cases[] = {
        {"http://H.com:80/a/b/p.xml?x#y", "http://h.com/a/b/", "http://h.com/crossdomain.xml", "http://h.com/a/b/p.xml/"},
        {"https://h.com:8443/p.xml", "https://h.com:8443/", "https://h.com:8443/crossdomain.xml", "https://h.com:8443/p.xml/"},
        {"http://h.com/a/%2e%2e/b%2Fc", "http://h.com/b/", "http://h.com/crossdomain.xml", "http://h.com/b/c/"},
        {"http://h.com", "http://h.com/", "http://h.com/crossdomain.xml", "http://h.com//"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(PolicyFileManager::directoryOf(c.url), c.directory);
        EXPECT_EQ(PolicyFileManager::masterUrlOf(c.url), c.master);
        // The governed form is the whole path with a slash added, so "/a/b/p.xml" gives
        // "/a/b/p.xml/". A URL without a path counts as "/" and therefore ends in two slashes.
        EXPECT_EQ(PolicyFileManager::governedForm(c.url), c.governed);
    }
}

} // namespace
