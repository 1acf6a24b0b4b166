// Policy documents: what parses, which grants are stored, what they allow,
// and how meta-policies decide which files count, with the log lines left.
#include "net/PolicyFile.h"

#include <gtest/gtest.h>

using namespace coreplayer;

namespace {

// The log and the domain are declared before the file because members are built in declaration
// order and the file is constructed with both. The tests then read what the file left in them, so
// each check needs its own Fixture: a reused one would still hold messages from an earlier parse.
struct Fixture {
    PolicyLog log;
    PolicyDomain domain;
    PolicyFile file{log, domain};
    explicit Fixture(const std::string& url, bool master = true, int servedPort = 0) {
        file.url = url;
        file.isMaster = master;
        file.servedPort = servedPort;
    }
};

// For checks where only the domain, the security of the requester or the port should decide.
const std::vector<std::string> kNoHeaders;

TEST(PolicyDocumentTest, StructureDecidesWhetherADocumentParses) {
    // The grant count is checked for invalid documents too, where it has to be 0. The row whose
    // root element is never closed has already shown a complete allow-access-from by then, so a
    // failed parse must not leave behind grants collected before the fault.
    struct Case {
        const char* doc;
        bool valid;
        size_t grants;
    } cases[] = {
        {"<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", true, 1},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE cross-domain-policy SYSTEM \"x.dtd\">"
         "<!-- c --><cross-domain-policy><!-- inside --><allow-access-from domain='a.com'/>"
         "</cross-domain-policy><!-- after -->",
         true, 1},
        {"<cross-domain-policy/>", true, 0},
        {"<cross-domain-policy><allow-access-from domain=\"a.com\"></allow-access-from></cross-domain-policy>", true, 1},
        {"<cross-domain-policy><allow-access-from domain=\"a.com\"><x>t</x></allow-access-from></cross-domain-policy>", true, 1},
        {"<cross-domain-policy><unknown><deep a='1'/></unknown><allow-access-from domain=\"*\"/></cross-domain-policy>", true, 1},
        {"<cross-domain-policy>text<allow-access-from domain=\"*\"/></cross-domain-policy>", false, 0},
        {"<cross-domain-policy><![CDATA[x]]></cross-domain-policy>", false, 0},
        {"<cross-domain-policy><allow-access-from domain=\"*\"/>", false, 0},
        {"<cross-domain-policy></allow-access-from></cross-domain-policy>", false, 0},
        {"<cross-domain-policy><allow-access-from domain=\"a\"><allow-access-from domain=\"b\"/></allow-access-from></cross-domain-policy>", false, 0},
        {"<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy><more/>", false, 0},
        {"<cross-domain-policy><?xml version='1.0'?></cross-domain-policy>", false, 0},
        {"<policy><allow-access-from domain=\"*\"/></policy>", false, 0},
        {"<cross-domain-policy><site-control permitted-cross-domain-policies='all'/><site-control permitted-cross-domain-policies='all'/></cross-domain-policy>", false, 0},
        {"<cross-domain-policy><allow-access-from domain=\"*\" /></cross-domain-policy>", true, 1},
        {"<cross-domain-policy><allow-access-from domain=\"*/></cross-domain-policy>", false, 0},
        {"", false, 0},
        {"<!-- never closed", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        Fixture f("http://a.com/crossdomain.xml");
        EXPECT_EQ(f.file.parse(c.doc), c.valid);
        // Unknown elements and children inside a grant add nothing to this count: the row with a
        // nested x element still stores exactly one grant.
        EXPECT_EQ(f.file.entries(PolicyFile::kAccess).size(), c.grants);
    }
    // This check looks at the beginning of a reply only: the text here has an open root and would
    // fail parse(), yet it counts as a policy document.
    EXPECT_TRUE(looksLikePolicyDocument("<?xml version='1.0'?>\n<cross-domain-policy>"));
    EXPECT_FALSE(looksLikePolicyDocument("HTTP/1.1 200 OK"));
}

TEST(PolicyDocumentTest, GrantsAllowByDomainSecurityAndHeaders) {
    const char* doc =
        "<cross-domain-policy>"
        "<allow-access-from domain='*.example.com'/>"
        "<allow-access-from domain='exact.org' secure='true'/>"
        "<allow-access-from domain='10.0.0.1'/>"
        "<allow-access-from domain='[::1]'/>"
        "<allow-http-request-headers-from domain='h.net' headers='X-One,X-Pre*'/>"
        "</cross-domain-policy>";
    // All rows run against the same document, so a difference between two rows comes from the URL,
    // the requester or the headers. The expected result is false as soon as no stored grant covers
    // the whole question.
    struct Case {
        const char* url; // where the file was fetched
        // Kind 0 asks the allow-access-from grants and kind 1 the header grants. The two don't
        // mix: h.net appears only in a header grant.
        int kind;
        const char* requester;
        // True for a requester that did not itself come over a secure connection. For exact.org
        // and a file fetched over HTTPS, true is refused and false is allowed.
        bool insecure;
        // Every header asked for must be covered by the grant. X-Prefixed passes through the
        // pattern X-Pre* and X-One through the plain name, while X-Two alone is enough to refuse.
        // Names are compared without regard to case, so x-one passes as well.
        std::vector<std::string> headers;
        bool allowed;
    } cases[] = {
        {"http://t/crossdomain.xml", 0, "example.com", true, {}, true},
        {"http://t/crossdomain.xml", 0, "a.b.example.com", true, {}, true},
        {"http://t/crossdomain.xml", 0, "badexample.com", true, {}, false},
        {"http://t/crossdomain.xml", 0, "EXAMPLE.com", true, {}, true},
        {"http://t/crossdomain.xml", 0, "exact.org", true, {}, true},   // secure is ignored over plain HTTP
        {"https://t/crossdomain.xml", 0, "exact.org", true, {}, false}, // over HTTPS it holds
        {"https://t/crossdomain.xml", 0, "exact.org", false, {}, true},
        {"https://t/crossdomain.xml", 0, "a.example.com", true, {}, false}, // HTTPS default: secure
        {"http://t/crossdomain.xml", 0, "10.0.0.1", true, {}, true},
        {"http://t/crossdomain.xml", 0, "[::1]", true, {}, true},
        {"http://t/crossdomain.xml", 0, "*", true, {}, false}, // local content
        {"http://t/crossdomain.xml", 1, "h.net", true, {"x-one"}, true},
        {"http://t/crossdomain.xml", 1, "h.net", true, {"X-Prefixed", "X-One"}, true},
        {"http://t/crossdomain.xml", 1, "h.net", true, {"X-Two"}, false},
        {"http://t/crossdomain.xml", 1, "other.net", true, {"X-One"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.requester);
        // The document is parsed again for each row because its meaning depends on the URL it came
        // from: the grant for *.example.com has no secure attribute, which lets insecure
        // requesters in over HTTP but not over HTTPS.
        Fixture f(c.url);
        ASSERT_TRUE(f.file.parse(doc));
        // The last argument is the port, 0 here since these are not socket requests.
        EXPECT_EQ(f.file.allows(c.kind, c.requester, c.insecure, c.headers, 0), c.allowed);
    }
    Fixture plain("http://t/crossdomain.xml");
    ASSERT_TRUE(plain.file.parse(doc));
    // The secure='true' on exact.org has no effect in a file fetched over plain HTTP, and the log
    // has to say so, or the site's owner would believe the restriction holds.
    EXPECT_TRUE(plain.log.has(kMsgBadSecureAttr));
}

TEST(PolicyDocumentTest, BadGrantsAreDroppedWithAWarning) {
    // Each element is put alone into an otherwise valid document, so both the stored count and the
    // warning can only come from it.
    struct Case {
        const char* element;
        bool stored;
    } cases[] = {
        {"<allow-access-from/>", false},
        {"<allow-access-from domain=''/>", false},
        {"<allow-access-from domain='a..b'/>", false},
        {"<allow-access-from domain='.a.b'/>", false},
        {"<allow-access-from domain='a:b'/>", false},
        {"<allow-access-from domain='1234'/>", false},
        {"<allow-access-from domain='*.'/>", false},
        {"<allow-access-from domain='a' secure='maybe'/>", false},
        {"<allow-http-request-headers-from domain='a'/>", false},
        {"<allow-http-request-headers-from domain='a' headers='X-A, X-B'/>", false},
        {"<allow-http-request-headers-from domain='a' headers='X:A'/>", false},
        {"<allow-http-request-headers-from domain='a' headers='*'/>", true},
        {"<allow-http-request-headers-from domain='a' headers='X-A,X-B*'/>", true},
        {"<allow-access-from domain='my-host'/>", true},
        {"<allow-access-from domain='*.0.0.1'/>", false}, // a suffix must be a host name
        {"<allow-access-from domain='*.example.com'/>", true},
        {"<allow-access-from domain='[::1]'/>", true},
        {"<allow-access-from domain='127.0.0.1'/>", true},
        {"<allow-access-from domain='a.'/>", false},
        {"<allow-access-from domain='[a'/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        Fixture f("https://t/crossdomain.xml");
        // A bad grant costs only itself: the document still parses, and other grants in it would
        // keep working.
        ASSERT_TRUE(f.file.parse(std::string("<cross-domain-policy>") + c.element + "</cross-domain-policy>"));
        // Both kinds are added up because a row may hold either element; the sum shows the grant
        // was not filed under the wrong kind either.
        size_t n = f.file.entries(0).size() + f.file.entries(1).size();
        EXPECT_EQ(n, c.stored ? 1u : 0u);
        // The warning must appear exactly when the grant is dropped, so a good grant that logs it
        // fails here just like a bad one dropped in silence.
        EXPECT_EQ(f.log.has(kMsgBadAllow), !c.stored);
    }
}

TEST(PolicyDocumentTest, SocketPortsAreClippedForHighPolicyPorts) {
    // A policy served from port 2000 may not open ports below 1024, so 80-3000 shrinks to
    // 1024-3000: 1024 and 3000 pass, 1023 and 80 do not. Served from 843, the same range is kept
    // whole and port 80 passes.
    struct Case {
        int servedPort;
        const char* ports;
        int port;
        bool allowed;
        // Clipping a range is silent, but a number or range that is dropped outright leaves the
        // message. In 0,70000,9-8,7000 the first three parts are dropped and 7000 still works, so
        // parts are judged one by one. The text abc grants nothing and does not leave this
        // particular message.
        bool badPortLogged;
    } cases[] = {
        {843, "80-3000", 80, true, false},
        {843, "*", 22, true, false},
        {2000, "80-3000", 1024, true, false},
        {2000, "80-3000", 3000, true, false},
        {2000, "80-3000", 1023, false, false},
        {2000, "80-3000", 80, false, false},
        {2000, "80", 80, false, true}, // dropped, the grant left without ports is rejected
        {843, "5000,6000-6002", 6001, true, false},
        {843, "5000,6000-6002", 6003, false, false},
        {843, "0,70000,9-8,7000", 7000, true, true},
        {843, "abc", 7000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ports) + " from " + std::to_string(c.servedPort));
        Fixture f("xmlsocket://t:" + std::to_string(c.servedPort), true, c.servedPort);
        f.file.loopbackServer = true;
        // The grant is open to every domain, which leaves the port as the only thing that can
        // refuse the request. The parse succeeds even in rows where no usable port remains.
        ASSERT_TRUE(f.file.parse(std::string("<cross-domain-policy><allow-access-from domain='*' to-ports='") +
                                 c.ports + "'/></cross-domain-policy>"));
        EXPECT_EQ(f.file.allows(0, "a.com", true, kNoHeaders, c.port), c.allowed);
        EXPECT_EQ(f.log.has(kMsgBadPortSpec), c.badPortLogged);
    }
    // A socket file without to-ports grants nothing; an HTTP file grants no ports.
    Fixture noPorts("xmlsocket://t:843", true, 843);
    // Valid as a document, although its one grant is not stored: parse() returning true says
    // nothing about how many grants survived.
    ASSERT_TRUE(noPorts.file.parse("<cross-domain-policy><allow-access-from domain='*'/></cross-domain-policy>"));
    EXPECT_TRUE(noPorts.file.entries(0).empty());
    Fixture http("http://t/crossdomain.xml");
    ASSERT_TRUE(http.file.parse("<cross-domain-policy><allow-access-from domain='*' to-ports='*'/></cross-domain-policy>"));
    // Even to-ports='*' opens no port here, since permission for sockets has to come from a socket
    // policy file.
    EXPECT_FALSE(http.file.allows(0, "a.com", true, kNoHeaders, 5000));
    // tls-required makes a socket file ask for a TLS fetch.
    Fixture tls("xmlsocket://t:843", true, 843);
    // False does not mean a malformed document in this case. A caller has to look at tlsRequired
    // after a failed parse to tell a demand for TLS from a broken file.
    EXPECT_FALSE(tls.file.parse("<cross-domain-policy><tls-required/></cross-domain-policy>"));
    EXPECT_TRUE(tls.file.tlsRequired);
}

TEST(MetaPolicyTest, SiteControlHeadersAndDefaultsDecideWhichFilesCount) {
    const std::string grants = "<allow-access-from domain='*'/>";
    // The rows cross three sources of the meta-policy: the site-control element, the response
    // header and the default. With neither of the first two, a master file counts, a text/xml file
    // elsewhere does not, and the content type text/x-cross-domain-policy makes such a file count
    // after all.
    struct Case {
        const char* siteControl; // in the master file, or null
        const char* header;      // X-Permitted-Cross-Domain-Policies, or null
        bool master;
        const char* contentType;
        bool accepted;
        int message; // a message the decision leaves
    } cases[] = {
        {nullptr, nullptr, true, "text/xml", true, kMsgMetaDefault},
        {nullptr, nullptr, false, "text/xml", false, kMsgMetaReject},
        {nullptr, nullptr, false, "text/x-cross-domain-policy", true, kMsgMetaImplicit},
        {"all", nullptr, true, "text/xml", true, kMsgGoodPolicyFile},
        {"none", nullptr, true, "text/xml", false, kMsgMasterSelfInvalidated},
        {"by-ftp-filename", nullptr, true, "text/xml", true, kMsgMetaBadByFtp},
        {"whatever", nullptr, true, "text/xml", true, kMsgMetaFileUnknown},
        {"none-this-response", nullptr, true, "text/xml", true, kMsgMetaBadThisResponse},
        {nullptr, "all", false, "text/plain", true, kMsgGoodPolicyFile},
        {nullptr, "none", true, "text/xml", false, kMsgMetaReject},
        {nullptr, "master-only, all", false, "text/xml", false, kMsgMetaHeaderConflict}, // the highest wins
        {nullptr, "by-ftp-filename", true, "text/xml", true, kMsgMetaHeaderFtp},
        {"all", "master-only", true, "text/xml", true, kMsgMetaFilePrev},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.siteControl ? c.siteControl : "-") + " / " + (c.header ? c.header : "-"));
        // The URL and the master flag are kept in step: the file in the root is the master, the
        // one under /sub is not.
        Fixture f(c.master ? "http://t/crossdomain.xml" : "http://t/sub/policy.xml", c.master);
        f.file.contentType = c.contentType;
        if (c.header) {
            // False means the header did not rule out this response by itself; even none returns
            // false, and the file is turned down only by the later decision. The header goes in
            // before the parse, so a site-control element meets a policy that is already set, as
            // in the last row.
            EXPECT_FALSE(f.file.applyMetaPolicyHeader(c.header));
        }
        std::string doc = "<cross-domain-policy>";
        if (c.siteControl)
            doc += std::string("<site-control permitted-cross-domain-policies='") + c.siteControl + "'/>";
        // Unknown or unsuitable site-control values such as whatever do not fail the parse; they
        // show up as messages.
        ASSERT_TRUE(f.file.parse(doc + grants + "</cross-domain-policy>"));
        // The state is set by hand in place of the fetch that would lead here. The decision then
        // either leaves it at accepted or takes it away.
        f.file.state = PolicyFile::kAccepted;
        // The default has to wait until header and document have both been read, and must be in
        // place before the decision.
        f.file.settleDefaultMetaPolicy("t");
        f.file.decideByMetaPolicy();
        EXPECT_EQ(f.file.state == PolicyFile::kAccepted, c.accepted);
        // The stored grant is open to all, so a refusal here proves that allows() respects the
        // rejected state and not just the list of grants.
        EXPECT_EQ(f.file.allows(0, "a.com", true, kNoHeaders, 0), c.accepted);
        EXPECT_TRUE(f.log.has(c.message));
    }
    Fixture rejected("http://t/crossdomain.xml");
    // True tells the caller to discard this response at once. The value none-this-response has
    // that effect even next to all, and the two are separated by a blank here instead of a comma.
    EXPECT_TRUE(rejected.file.applyMetaPolicyHeader("all none-this-response"));
    EXPECT_TRUE(rejected.log.has(kMsgNoneThisResponse));
    Fixture sub("http://t/sub/p.xml", false);
    ASSERT_TRUE(sub.file.parse("<cross-domain-policy><site-control permitted-cross-domain-policies='all'/></cross-domain-policy>"));
    EXPECT_TRUE(sub.log.has(kMsgSiteControlNonMaster));
    // A file outside the root must not set the policy for the whole host, so its site-control is
    // reported and the domain stays as it was.
    EXPECT_EQ(sub.domain.httpMeta, kMetaUnset);
}

TEST(PolicyLogTest, LinesCarryTheKindAndStayOnOneLine) {
    PolicyLog log;
    // The carriage return and the line feed each become one blank, which is why the expected text
    // has two blanks before the word forged. Left in, they would let a URL from outside start a
    // log line of its own.
    log.add(kMsgDeniedNoPolicy, PolicyLogKind::kError, {"http://t/x\r\nforged", "http://r/m.swf"});
    log.add(kMsgAllowedByPolicy, PolicyLogKind::kOk, {"http://t/x", "http://r/m.swf", "http://t/crossdomain.xml"});
    ASSERT_EQ(log.lines().size(), 2u);
    // The arguments fill the message in the order given: first the resource, then the requester.
    EXPECT_EQ(log.lines()[0].text,
              "Error: Request for resource at http://t/x  forged by requestor from http://r/m.swf is denied due to "
              "lack of policy file permissions");
    EXPECT_EQ(log.lines()[1].text.substr(0, 4), "OK: ");
}

} // namespace
