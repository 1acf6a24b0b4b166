// Request header texts built from script pairs, header blocks and their
// look-ups, and the URL text helpers of the URL stream.
#include "net/HttpHeaders.h"
#include "net/UrlStrings.h"

#include <gtest/gtest.h>

using namespace coreplayer;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Checks the text side of a request with literal inputs and no server. Script pairs become a
// header text whose first line is the bare content type; HttpHeaders and forEachRequestHeaderLine
// read texts of that shape back, and the URL helpers canonicalise, resolve, escape and compare
// addresses. No state passes from one test to the next.
TEST(RequestHeaderTextTest, BuildsTheTextUnderTheHeaderRules) {
    std::string json = "application/json";
    std::string badType = "text/\tplain";
    struct Case {
        // Order matters. Two different names come out last pair first, X-B before X-A, while X-A=1
        // followed by x-a=2 gives one line with the first spelling and the last value, X-A: 2.
        // Pairs with an empty name or an empty value add no line.
        Pairs pairs;
        // Null selects the form-encoded default. A Content-Type pair wins over this argument:
        // text/xml beside json gives text/xml.
        const std::string* type;
        const char* text;     // expected text (when not refused)
        // The part at fault: the name as the script wrote it, so User_Agent keeps its underscore,
        // or the value when that holds a tab or a line break.
        const char* refused;  // the refused text, or null
        bool explicitType;
    } cases[] = {
        {{}, nullptr, "application/x-www-form-urlencoded", nullptr, false},
        {{{"X_Custom_Name", "1"}}, nullptr, "application/x-www-form-urlencoded\r\nX-Custom-Name: 1", nullptr, false},
        {{{"X-A", "1"}, {"x-a", "2"}}, nullptr, "application/x-www-form-urlencoded\r\nX-A: 2", nullptr, false},
        {{{"X-A", "1"}, {"X-B", "2"}}, &json, "application/json\r\nX-B: 2\r\nX-A: 1", nullptr, true},
        {{{"Content-Type", "text/xml"}}, &json, "text/xml", nullptr, true},
        {{{"", "x"}, {"X-Empty", ""}}, nullptr, "application/x-www-form-urlencoded", nullptr, false},
        {{{"Sec-Fetch", "1"}}, nullptr, nullptr, "Sec-Fetch", false},
        {{{"cookie", "a=b"}}, nullptr, nullptr, "cookie", false},
        {{{"User_Agent", "me"}}, nullptr, nullptr, "User_Agent", false}, // refused after '_' becomes '-'
        {{{"X-Tab", "a\tb"}}, nullptr, nullptr, "a\tb", false},
        {{{"X:Colon", "v"}}, nullptr, nullptr, "X:Colon", false},
        {{{"X Space", "v"}}, nullptr, nullptr, "X Space", false},
        {{{"X-Line", "a\r\nInjected: 1"}}, nullptr, nullptr, "a\r\nInjected: 1", false},
        {{}, &badType, nullptr, "text/\tplain", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : c.refused);
        RequestHeaderResult r = buildRequestHeaderText(c.pairs, c.type);
        EXPECT_EQ(r.refused, c.refused != nullptr);
        if (c.refused) {
            EXPECT_EQ(r.refusedText, c.refused);
            continue;
        }
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.explicitContentType, c.explicitType);
    }
    // Without an error context refused headers are skipped and the rest kept.
    RequestHeaderResult lax = buildRequestHeaderText({{"Cookie", "x"}, {"X-Ok", "1"}}, nullptr, nullptr, false);
    EXPECT_EQ(lax.text, "application/x-www-form-urlencoded\r\nX-Ok: 1");
    // A filter replaces the built-in list.
    RequestHeaderResult filtered = buildRequestHeaderText(
        {{"Cookie", "x"}, {"X-No", "1"}}, nullptr, [](const std::string& n) { return n == "X-No"; }, false);
    EXPECT_EQ(filtered.text, "application/x-www-form-urlencoded\r\nCookie: x");
}

// The mode decides how the first line is read: kWithContentType takes it as the value of
// Content-Type, kCustomOnly drops it, and kAsIs treats it like the other lines. Names match in any
// case.
TEST(HttpHeadersTest, ModesAndLookUps) {
    HttpHeaders typed("text/xml\r\nX-A: 1", HttpHeaders::kWithContentType);
    std::string v;
    EXPECT_TRUE(typed.getValue("content-type", v));
    EXPECT_EQ(v, "text/xml");
    EXPECT_TRUE(typed.getValue("x-a", v));
    EXPECT_EQ(v, "1");

    // Values of a repeated name are joined in order with a comma and a blank, and the blanks after
    // the colon are trimmed.
    HttpHeaders twice("A: 1\r\nB: x\r\na:  2\r\n", HttpHeaders::kAsIs);
    EXPECT_TRUE(twice.getValue("A", v));
    EXPECT_EQ(v, "1, 2");
    EXPECT_FALSE(twice.getValue("Missing", v));
    EXPECT_FALSE(twice.getValue("AB", v));

    EXPECT_FALSE(HttpHeaders("text/plain", HttpHeaders::kCustomOnly).hasHeaders());
    HttpHeaders custom("text/plain\r\n\r\nX-A: 1\r\nX-B: 2", HttpHeaders::kCustomOnly);
    ASSERT_TRUE(custom.hasHeaders());
    EXPECT_EQ(custom.text(), "X-A: 1\r\nX-B: 2\r\n");
    std::vector<std::string> names;
    EXPECT_TRUE(custom.getHeaderNames(names));
    EXPECT_EQ(names, (std::vector<std::string>{"X-A", "X-B"}));
    EXPECT_FALSE(HttpHeaders("no colon here\r\n", HttpHeaders::kAsIs).getHeaderNames(names));
    // names still held X-A and X-B from the call above, so the failing call has to clear the list.
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(HttpHeaders("", HttpHeaders::kAsIs).hasHeaders());
    EXPECT_FALSE(HttpHeaders("x", 7).hasHeaders());
}

// The first line goes to one callback and each named line to the other. Lines without a colon and
// empty lines are passed over.
TEST(RequestHeaderLinesTest, WalksTheContentTypeAndTheNamedLines) {
    std::string first;
    Pairs seen;
    forEachRequestHeaderLine(
        "text/plain\r\nX-A: 1\r\nno colon\r\n\r\nX-B:2", [&](const std::string& t) { first = t; },
        [&](const std::string& n, const std::string& val) { seen.push_back({n, val}); });
    EXPECT_EQ(first, "text/plain");
    EXPECT_EQ(seen, (Pairs{{"X-A", "1"}, {"X-B", "2"}}));
}

// The sandbox's URL forms: "..", however written, is clamped at the
// scheme's folder; each canonical form holds no parent step.
TEST(UrlStringsTest, SandboxUrlsAreClampedToTheirFolder) {
    // Escapes are decoded before the path is split, so %2E and %2F act like the plain characters:
    // a%2F..%2F..%2Fb is a, two parent steps and b, which leaves app:/b. Query and fragment are
    // dropped, and the result is escaped again.
    struct Case {
        const char* url;
        // Refused are a host other than localhost, a broken escape, a zero byte, a path without
        // its leading slash, another scheme, and invalid UTF-8 such as the overlong C0 AE or the
        // surrogate ED A0 80.
        const char* canonical; // "" when refused
    } cases[] = {
        {"app:/a/../b.txt", "app:/b.txt"},
        {"app:/../../b.txt", "app:/b.txt"},
        {"app:/a/%2E%2e/%2e./b", "app:/b"},
        {"app:/a%2F..%2F..%2Fb", "app:/b"},
        {"APP-Storage:/a/./b//c", "app-storage:/a/b/c"},
        {"app:///x/..", "app:/"},
        {"app://LocalHost/x%20y?q#f", "app:/x%20y"},
        {"app:/%C3%A9t%C3%A9 (1)", "app:/%C3%A9t%C3%A9%20(1)"},
        {"app://host/x", ""},
        {"app://", ""},
        {"app:/a/%ZZ/b", ""},
        {"app:/a/%", ""},
        {"app:/a%00b", ""},
        {"app:/%C0%AE%C0%AE/b", ""},
        {"app:/%ED%A0%80", ""},
        {"app:x", ""},
        {"http://h/a/../b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string out = canonicalizeSandboxUrl(c.url);
        EXPECT_EQ(out, c.canonical);
        EXPECT_FALSE(hasDotDotSegment(out, true));
    }

    // The last part of the base path is the file and falls away before joining. From /sub/ the
    // first .. reaches the root and the second stays there, giving app:/x.txt. The query of the
    // relative text is kept.
    struct Relative {
        const char* relative;
        const char* base;
        const char* resolved;
    } relatives[] = {
        {"x.txt?a=1", "app:/sub/Movie.swf", "app:/sub/x.txt?a=1"},
        {"../../x.txt", "app:/sub/Movie.swf", "app:/x.txt"},
        {"/x/../y", "app:/sub/Movie.swf", "app:/y"},
        {"d/%2E%2E/e", "app-storage:/m.swf", "app-storage:/e"},
        {"http://h/x", "app:/Movie.swf", ""},
        {"x.txt", "file:///tmp/Movie.swf", ""},
        {"x.txt", "app-storage:m.swf", ""},
    };
    for (const Relative& r : relatives) {
        SCOPED_TRACE(r.relative);
        EXPECT_EQ(resolveSandboxUrl(r.relative, r.base), r.resolved);
    }
}

TEST(UrlStringsTest, EscapesTraversalsPortsAndReferers) {
    EXPECT_EQ(escapeUrlForRequest("  http://h/a b.txt  "), "http://h/a%20b.txt");
    EXPECT_EQ(escapeUrlForRequest("\t\r\n "), "");

    struct Traversal {
        const char* text;
        // strict finds a parent step before the query, also in escaped spellings; lax finds only
        // steps that climb above the start of a relative text. a/../../x goes 1, 0, -1 deep and is
        // caught by both, a/b/../x goes 1, 2, 1 and is caught only by strict.
        bool strict, lax;
    } traversals[] = {
        {"http://h/a/../b", true, false},
        {"http://h/a/%2e%2E/b", true, false},
        {"http://h/a/%u002e./b", true, false},
        {"http://h/a/%C0%AE%c0%ae/b", true, false},
        {"http://h/a%2F..%5Cb", true, false},
        {"http://h/a/...b/c", false, false},
        {"http://h/a/.../c", false, false},
        {"http://h/p?q=../x", false, false},
        {"../x", true, true},
        {"a/../../x", true, true},
        {"a/b/../x", true, false},
    };
    for (const Traversal& t : traversals) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(hasDotDotSegment(t.text, true), t.strict);
        EXPECT_EQ(hasDotDotSegment(t.text, false), t.lax);
    }

    EXPECT_EQ(stripDefaultPort("http://h:80/x?y"), "http://h/x?y");
    EXPECT_EQ(stripDefaultPort("https://h:443/x"), "https://h/x");
    // The whole port has to match, as 8080 begins with 80.
    EXPECT_EQ(stripDefaultPort("http://h:8080/x"), "http://h:8080/x");
    EXPECT_EQ(stripDefaultPort("https://h:80/x"), "https://h:80/x");
    // Only the authority's port counts, so stripping twice changes nothing
    // (a fuzzed URL with ":443" in its path was rewritten on every pass).
    EXPECT_EQ(stripDefaultPort("https://h/a:443/b"), "https://h/a:443/b");
    const std::string fuzzed = "https://..X" + std::string(66, ':') + "/..//:443///*//";
    EXPECT_EQ(stripDefaultPort(stripDefaultPort(fuzzed)), stripDefaultPort(fuzzed));
    // Two ports in one authority: the host part still ends in ":80", so the
    // URL is left as it is rather than rewritten once per pass.
    EXPECT_EQ(stripDefaultPort("http://a.com:80:80/a/b?c=d#e"), "http://a.com:80:80/a/b?c=d#e");
    EXPECT_EQ(stripDefaultPort("http://[::1]:80/x"), "http://[::1]/x");
    EXPECT_EQ(stripDefaultPort("http://[:80:80/x"), "http://[:80:80/x"); // bracket never closed

    // The first argument is the requested URL, the second the page that asks for it.
    EXPECT_TRUE(refererAllowed("https://a/", "https://b/"));
    EXPECT_TRUE(refererAllowed("https://a/", "http://b/"));
    EXPECT_TRUE(refererAllowed("http://a/", "app:/main.swf"));
    EXPECT_FALSE(refererAllowed("http://a/", "https://b/")); // secure page to plain request
    EXPECT_FALSE(refererAllowed("http://a/", "file:///m.swf"));

    // An escape with wrong digits, or cut off at the end, stays as written.
    EXPECT_EQ(percentDecode("a%20b%zz%4"), "a b%zz%4");
}

} // namespace
