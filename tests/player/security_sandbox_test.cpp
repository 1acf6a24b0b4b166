// Sandboxes decided from where content came from, and what each sandbox
// lets script loads and sockets reach.
#include "player/SecuritySandbox.h"

#include <gtest/gtest.h>

using namespace coreplayer;

namespace {

// Resolves a test URL. The check has to be an EXPECT because gtest's ASSERT macros return without
// a value and so can't be used in a function that returns one. After a failed resolve the test
// therefore goes on with whatever state the resolution was left in.
UrlResolution url(const std::string& text) {
    UrlResolution u;
    EXPECT_TRUE(u.resolve(text)) << text;
    return u;
}

// Each row goes from URL to sandbox name. The http, https and ftp rows are remote whatever the
// useNetwork flag says. For an untrusted file URL the flag picks between localWithNetwork and
// localWithFile, and trust overrides that choice.
TEST(SecuritySandboxTest, DecidedFromTheContentUrl) {
    LocalTrust trusted;
    // The entry ends in a slash, yet it has to match the folder named without one as well as files
    // below it. So /home/u/trusted and /home/u/trusted/m.swf are trusted, while
    // /home/u/trustedness/m.swf is not.
    trusted.trustedPaths = {"/home/u/trusted/"};
    LocalTrust off;
    // With enforcement off no path needs listing: file and app-storage content both become
    // localTrusted, even when the content asks for the network.
    off.enforcement = false;
    struct Case {
        const char* url;
        int version;
        bool useNetwork;
        // Null stands for a default LocalTrust, which must leave /home/u/m.swf untrusted for the
        // localWithFile and localWithNetwork rows to hold.
        const LocalTrust* trust;
        const char* name;
    } cases[] = {
        {"http://a.com/m.swf", 13, false, nullptr, "remote"},
        {"https://a.com/m.swf", 13, true, nullptr, "remote"},
        {"ftp://a.com/m.swf", 9, false, nullptr, "remote"},
        {"file:///home/u/m.swf", 13, false, nullptr, "localWithFile"},
        {"file:///home/u/m.swf", 13, true, nullptr, "localWithNetwork"},
        {"file:///home/u/m.swf", 7, false, nullptr, "localWithFile"}, // the legacy setting asks: local with file
        {"file:///home/u/m.swf", 13, true, &off, "localTrusted"},
        {"file:///home/u/trusted/m.swf", 13, false, &trusted, "localTrusted"},
        {"file:///home/u/trusted", 13, false, &trusted, "localTrusted"},
        {"file:///home/u/trustedness/m.swf", 13, false, &trusted, "localWithFile"}, // a prefix is no folder
        {"app:/main.swf", 13, false, nullptr, "application"},
        {"app-storage:/m.swf", 13, false, nullptr, "localWithFile"},
        {"app-storage:/m.swf", 13, false, &off, "localTrusted"},
    };
    for (const Case& c : cases) {
        // The trace lasts for one pass of the loop, so it also labels a failure recorded inside
        // url() with the row it came from.
        SCOPED_TRACE(c.url);
        int sandbox = decideSandboxType(url(c.url), c.version, c.useNetwork, c.trust ? *c.trust : LocalTrust());
        // EXPECT_STREQ compares the text, not the pointers, and reports a null name as a mismatch
        // instead of crashing on it.
        EXPECT_STREQ(sandboxTypeName(sandbox), c.name);
    }
    // Values outside the known sandboxes, on either side, give null and not a placeholder text, so
    // a caller must check before building a string from the result.
    EXPECT_EQ(sandboxTypeName(6), nullptr);
    EXPECT_EQ(sandboxTypeName(-1), nullptr);
}

TEST(SecuritySandboxTest, ScriptLoadsBySandboxAndTarget) {
    ContentSecurity remote{"http://a.com/m.swf", kSandboxRemote, 13};
    // This content and the next two share one URL and version, so the different answers they get
    // for file and http targets come from the sandbox alone.
    ContentSecurity file{"file:///home/u/m.swf", kSandboxLocalWithFile, 13};
    ContentSecurity network{"file:///home/u/m.swf", kSandboxLocalWithNetwork, 13};
    ContentSecurity trusted{"file:///home/u/m.swf", kSandboxLocalTrusted, 13};
    ContentSecurity app{"app:/m.swf", kSandboxApplication, 13};
    struct Case {
        const ContentSecurity* from;
        const char* target;
        int access;
    } cases[] = {
        {&remote, "http://a.com/data.txt", kLoadAllowed},
        {&remote, "http://a.com:80/x", kLoadAllowed},
        {&remote, "http://a.com:8080/x", kLoadNeedsPolicy}, // another port is another origin
        {&remote, "https://a.com/x", kLoadNeedsPolicy},
        {&remote, "http://b.a.com/x", kLoadNeedsPolicy},
        {&remote, "http://b.com/x", kLoadNeedsPolicy},
        {&remote, "http://b.com:25/x", kLoadRefused},
        {&remote, "file:///etc/passwd", kLoadRefused},
        {&remote, "app:/m.swf", kLoadRefused},
        {&remote, "mailto:a@b.c", kLoadRefused},
        {&file, "file:///home/u/data.txt", kLoadAllowed},
        {&file, "http://a.com/x", kLoadRefused},
        {&file, "ftp://a.com/x", kLoadRefused},
        {&file, "app:/x", kLoadRefused},
        {&network, "http://a.com/x", kLoadNeedsPolicy},
        {&network, "http://a.com:6000/x", kLoadRefused},
        {&network, "file:///home/u/data.txt", kLoadRefused},
        {&trusted, "file:///etc/hosts", kLoadAllowed},
        {&trusted, "http://b.com:25/x", kLoadAllowed},
        {&app, "http://b.com/x", kLoadAllowed},
        {&app, "app:/data.txt", kLoadAllowed},
    };
    for (const Case& c : cases) {
        // A std::string must not be built from null, so a sandbox added to this table needs a name
        // in sandboxTypeName.
        SCOPED_TRACE(std::string(sandboxTypeName(c.from->sandbox)) + " -> " + c.target);
        EXPECT_EQ(scriptLoadAccess(*c.from, url(c.target)), c.access);
    }
    // A resolution that was never given a URL names no target, and must be refused rather than
    // taken for the content's own origin.
    EXPECT_EQ(scriptLoadAccess(remote, UrlResolution()), kLoadRefused);
}

// Remote and local-with-network content needs a policy for a socket even on port 80. The trusted
// and application sandboxes skip the policy but not the range check: port 70000 is above 65535,
// the highest TCP port, and is refused even for application content.
TEST(SecuritySandboxTest, SocketsBySandbox) {
    struct Case {
        int sandbox;
        const char* host;
        int port;
        int access;
    } cases[] = {
        {kSandboxRemote, "a.com", 5000, kSocketNeedsPolicy},
        {kSandboxRemote, "a.com", 80, kSocketNeedsPolicy},
        {kSandboxLocalWithNetwork, "127.0.0.1", 5000, kSocketNeedsPolicy},
        {kSandboxLocalWithFile, "127.0.0.1", 5000, kSocketRefused},
        {kSandboxLocalTrusted, "127.0.0.1", 5000, kSocketAllowed},
        {kSandboxApplication, "127.0.0.1", 5000, kSocketAllowed},
        {kSandboxApplication, "127.0.0.1", 70000, kSocketRefused},
        {kSandboxApplication, "", 5000, kSocketRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        // The content URL is a bare "x", with no scheme or host, so the expected answers have to
        // follow from the sandbox, host and port.
        ContentSecurity from{"x", c.sandbox, 13};
        EXPECT_EQ(socketAccess(from, c.host, c.port), c.access);
    }
}

// Which movie's code may script which other movie's objects: one security
// domain always, local sandboxes kept apart, application content reached by
// nobody else, and remote content once the target allowed the accessor's
// host (an https target only by an insecure grant to http content).
TEST(SecuritySandboxTest, CrossScriptingBetweenContexts) {
    struct Grant {
        const char* domain;
        bool insecure;
    };
    struct Case {
        const char* accessor;
        int accessorSandbox;
        const char* target;
        int targetSandbox;
        std::vector<Grant> grants;
        bool allowed;
    } cases[] = {
        {"http://a.com/m.swf", kSandboxRemote, "http://a.com/other/n.swf", kSandboxRemote, {}, true},
        {"http://a.com/m.swf", kSandboxRemote, "http://b.com/n.swf", kSandboxRemote, {}, false},
        {"http://a.com/m.swf", kSandboxRemote, "http://b.com/n.swf", kSandboxRemote, {{"a.com", false}}, true},
        {"http://a.com/m.swf", kSandboxRemote, "http://b.com/n.swf", kSandboxRemote, {{"http://a.com/", false}}, true},
        {"http://a.com/m.swf", kSandboxRemote, "http://b.com/n.swf", kSandboxRemote, {{"*", false}}, true},
        {"http://a.com/m.swf", kSandboxRemote, "http://b.com/n.swf", kSandboxRemote, {{"c.com", false}}, false},
        {"http://x.a.com/m.swf", kSandboxRemote, "http://b.com/n.swf", kSandboxRemote, {{"a.com", false}}, false},
        {"http://a.com/m.swf", kSandboxRemote, "https://b.com/n.swf", kSandboxRemote, {{"a.com", false}}, false},
        {"http://a.com/m.swf", kSandboxRemote, "https://b.com/n.swf", kSandboxRemote, {{"a.com", true}}, true},
        {"https://a.com/m.swf", kSandboxRemote, "http://a.com/n.swf", kSandboxRemote, {}, true},
        {"http://a.com/m.swf", kSandboxRemote, "https://a.com/n.swf", kSandboxRemote, {}, false},
        {"http://a.com:8080/m.swf", kSandboxRemote, "http://a.com/n.swf", kSandboxRemote, {}, true},
        {"file:///u/m.swf", kSandboxLocalWithFile, "file:///v/n.swf", kSandboxLocalWithFile, {}, true},
        {"file:///u/m.swf", kSandboxLocalWithFile, "http://b.com/n.swf", kSandboxRemote, {{"*", false}}, false},
        {"http://b.com/m.swf", kSandboxRemote, "file:///u/n.swf", kSandboxLocalWithFile, {{"*", false}}, false},
        {"file:///u/m.swf", kSandboxLocalWithFile, "file:///u/n.swf", kSandboxLocalWithNetwork, {{"*", false}}, false},
        {"file:///u/m.swf", kSandboxLocalWithNetwork, "http://b.com/n.swf", kSandboxRemote, {{"*", false}}, true},
        {"file:///u/m.swf", kSandboxLocalWithNetwork, "http://b.com/n.swf", kSandboxRemote, {}, false},
        {"file:///u/m.swf", kSandboxLocalTrusted, "http://b.com/n.swf", kSandboxRemote, {}, true},
        {"file:///u/m.swf", kSandboxLocalTrusted, "app:/n.swf", kSandboxApplication, {}, false},
        {"app:/m.swf", kSandboxApplication, "http://b.com/n.swf", kSandboxRemote, {}, true},
        {"app:/m.swf", kSandboxApplication, "file:///u/n.swf", kSandboxLocalWithFile, {}, true},
        {"http://b.com/m.swf", kSandboxRemote, "app:/n.swf", kSandboxApplication, {{"*", false}}, false},
        {"app:/m.swf", kSandboxApplication, "app:/sub/n.swf", kSandboxApplication, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.accessor) + " -> " + c.target);
        // Both contexts are new for each row, since a grant stays in the target's list and would
        // otherwise open the rows after it.
        SecurityContext accessor, target;
        // Version 13 on both sides selects exact host matching, which is why a grant to a.com does
        // not admit x.a.com.
        accessor.identity = {c.accessor, c.accessorSandbox, 13};
        target.identity = {c.target, c.targetSandbox, 13};
        // Grants go to the target, the side being reached, and must be in place before canAccess
        // is asked. Names are passed one at a time, so a name that was not accepted fails here and
        // is not mistaken for a refusal below.
        for (const Grant& g : c.grants)
            EXPECT_EQ(allowDomains(target, {g.domain}, g.insecure), 1);
        EXPECT_EQ(canAccess(accessor, target), c.allowed);
    }
}

// Content of version 6 or older on both sides is matched by superdomain:
// the host without its first label when it has two dots or more; version 7
// on either side compares exact hosts.
TEST(SecuritySandboxTest, OlderContentMatchedBySuperdomain) {
    struct Case {
        const char* accessor;
        int accessorVersion;
        const char* target;
        int targetVersion;
        // The granted name is reduced in the same way as the accessor's host: x.a.com becomes
        // a.com, which is also what p.a.com becomes, so the grant admits it.
        const char* grant; // allowDomain of the target, or null
        bool allowed;
    } cases[] = {
        {"http://p.b.com/m.swf", 6, "http://q.b.com/n.swf", 6, nullptr, true},
        {"http://p.b.com/m.swf", 5, "http://b.com/n.swf", 6, nullptr, true},
        {"http://p.b.com/m.swf", 6, "https://q.b.com/n.swf", 6, nullptr, true}, // no https rule
        {"http://p.b.com./m.swf", 6, "http://q.b.com/n.swf", 6, nullptr, true}, // a trailing dot is not counted
        {"http://p.b.com/m.swf", 7, "http://q.b.com/n.swf", 7, nullptr, false},
        {"http://p.b.com/m.swf", 6, "http://q.b.com/n.swf", 7, nullptr, false},
        {"http://p.b.com/m.swf", 7, "http://q.b.com/n.swf", 6, nullptr, false},
        {"http://p.b.com/m.swf", 7, "http://q.b.com/n.swf", 7, "p.b.com", true},
        {"http://b.com/m.swf", 6, "http://c.com/n.swf", 6, nullptr, false}, // one dot: the whole host
        {"http://x.p.b.com/m.swf", 6, "http://q.b.com/n.swf", 6, nullptr, false}, // only the first label goes
        {"http://10.0.0.1/m.swf", 6, "http://99.0.0.1/n.swf", 6, nullptr, false}, // an address is no domain
        {"http://10.0.0.1/m.swf", 6, "http://10.0.0.1/n.swf", 6, nullptr, true},
        {"http://p.a.com/m.swf", 6, "http://q.b.com/n.swf", 6, "x.a.com", true}, // grants by superdomain too
        {"http://p.a.com/m.swf", 6, "https://q.b.com/n.swf", 6, "a.com", true},
        {"http://p.a.com/m.swf", 6, "http://q.b.com/n.swf", 6, "c.com", false},
        {"http://p.a.com/m.swf", 6, "http://q.b.com/n.swf", 6, "*", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.accessor) + " -> " + c.target);
        SecurityContext accessor, target;
        accessor.identity = {c.accessor, kSandboxRemote, c.accessorVersion};
        target.identity = {c.target, kSandboxRemote, c.targetVersion};
        if (c.grant) {
            // The grant is made without the insecure flag, yet the https row expects it to be
            // enough. At version 13 the same kind of grant to an http accessor is refused.
            EXPECT_EQ(allowDomains(target, {c.grant}, false), 1);
        }
        EXPECT_EQ(canAccess(accessor, target), c.allowed);
    }
    // Local sandboxes stay apart for older content as well.
    SecurityContext file, remote;
    file.identity = {"file:///u/m.swf", kSandboxLocalWithFile, 6};
    remote.identity = {"http://a.b.com/n.swf", kSandboxRemote, 6};
    // The wildcard rules out a missing grant as the reason when the local file is refused access
    // to the remote content, leaving the sandbox difference.
    allowDomains(remote, {"*"}, false);
    EXPECT_FALSE(canAccess(file, remote));
    EXPECT_FALSE(canAccess(remote, file));
}

TEST(SecuritySandboxTest, SecurityDomainsAndGrantedNames) {
    // For remote content the domain is scheme and host in lower case, plus a port that is not the
    // default, without the path. Local-with-file content gets the sandbox name instead, so the
    // file's path plays no part in it.
    EXPECT_EQ(securityDomainOf({"http://A.com/m.swf", kSandboxRemote, 13}), "http://a.com");
    EXPECT_EQ(securityDomainOf({"http://a.com:8080/m.swf", kSandboxRemote, 13}), "http://a.com:8080");
    EXPECT_EQ(securityDomainOf({"https://a.com/m.swf", kSandboxRemote, 13}), "https://a.com");
    EXPECT_EQ(securityDomainOf({"file:///u/m.swf", kSandboxLocalWithFile, 13}), "localWithFile");
    EXPECT_EQ(securityDomainOf({"not a url", kSandboxRemote, 13}), "");
    // Empty names and names without a host are skipped; a text with a ':'
    // before any '[' is a URL already, so "c.com:81" names no host.
    SecurityContext grantor;
    // The four that count are B.com, the wildcard, the d.com URL and the bracketed address. They
    // are stored in the order given, which the indexed checks below depend on.
    EXPECT_EQ(allowDomains(grantor, {"", "B.com", "*", "http://", "c.com:81", "http://d.com:81/x", "[fe80::1]"}, false),
              4);
    // This must stop the test on failure, because the lines below index the list and would read
    // past the end of a shorter one.
    ASSERT_EQ(grantor.allowed.size(), 4u);
    EXPECT_EQ(grantor.allowed[0].host, "b.com");
    // A wildcard is recorded as a flag on its entry, so matching code has to look at the flag and
    // not just at the host.
    EXPECT_TRUE(grantor.allowed[1].wildcard);
    // The scheme, port and path of a granted URL are dropped and the host alone is kept.
    EXPECT_EQ(grantor.allowed[2].host, "d.com");
    EXPECT_EQ(grantor.allowed[3].host, "[fe80::1]");
}

// A refusal says why, for the violation report: its kind, which URL it
// names first and whether the local-content warning applies. Local files
// trust each other only once the accessor's header was read.
TEST(SecuritySandboxTest, RefusalsSayWhyAndProvisionalLocalContentIsRefused) {
    struct Case {
        const char* accessor;
        int accessorSandbox;
        // Set on the accessor only. The first two rows differ in nothing else, so the change from
        // allowed to refused comes from this flag.
        bool provisional;
        const char* target;
        int targetSandbox;
        bool allowed;
        // Zero does not by itself mean allowed: the accessor whose URL can't be resolved is
        // refused with 0 as well. The returned bool gives the answer, and this value only
        // qualifies a refusal.
        int violation;
        bool targetFirst, localWarning;
    } cases[] = {
        {"file:///u/m.swf", kSandboxLocalWithFile, false, "file:///v/n.swf", kSandboxLocalWithFile, true, 0, false, false},
        {"file:///u/m.swf", kSandboxLocalWithFile, true, "file:///v/n.swf", kSandboxLocalWithFile, false, 7, false, true},
        // Only local-with-file content waits for its header.
        {"http://a.com/m.swf", kSandboxRemote, true, "http://a.com/n.swf", kSandboxRemote, true, 0, false, false},
        {"file:///u/m.swf", kSandboxLocalWithFile, false, "http://b.com/n.swf", kSandboxRemote, false, 7, false, true},
        {"http://b.com/m.swf", kSandboxRemote, false, "file:///u/n.swf", kSandboxLocalWithFile, false, 7, true, true},
        {"file:///u/m.swf", kSandboxLocalWithFile, false, "file:///u/n.swf", kSandboxLocalWithNetwork, false, 7, false, false},
        {"http://b.com/m.swf", kSandboxRemote, false, "app:/n.swf", kSandboxApplication, false, 9, false, false},
        {"file:///u/m.swf", kSandboxLocalTrusted, false, "app:/n.swf", kSandboxApplication, false, 7, false, false},
        {"http://a.com/m.swf", kSandboxRemote, false, "http://b.com/n.swf", kSandboxRemote, false, 7, false, false},
        {"not a url", kSandboxRemote, false, "http://b.com/n.swf", kSandboxRemote, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.accessor) + " -> " + c.target + (c.provisional ? " provisional" : ""));
        SecurityContext accessor, target;
        accessor.identity = {c.accessor, c.accessorSandbox, 13};
        accessor.provisional = c.provisional;
        target.identity = {c.target, c.targetSandbox, 13};
        // A new report for each row, so the allowed rows, which expect 0 and false throughout,
        // can't pick up values from an earlier refusal.
        AccessRefusal why;
        EXPECT_EQ(canAccess(accessor, target, &why), c.allowed);
        // Asking without a report must give the same answer, so the reporting can't influence the
        // decision.
        EXPECT_EQ(canAccess(accessor, target), c.allowed);
        EXPECT_EQ(why.violation, c.violation);
        EXPECT_EQ(why.targetFirst, c.targetFirst);
        EXPECT_EQ(why.localWarning, c.localWarning);
    }
}

} // namespace
