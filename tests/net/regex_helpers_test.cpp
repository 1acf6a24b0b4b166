// Regular-expression helpers: matches of printed patterns and their groups,
// splits, replacements and literal quoting, against the library's own
// answers on small texts.
#include "net/RegexHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace coreplayer;

namespace {

TEST(RegexHelpersTest, MatchesAndGroups) {
    const std::string line = "Content-Disposition: form-data; name=\"Filedata\"; filename=\"a b.txt\"";
    RegexMatch m;
    EXPECT_EQ(regexMatchf(line.data(), line.size(), " ^ content-disposition : .* %s = \" ([^\"]*) \" ", "ix", &m,
                          "filename"),
              2);
    std::string group = "old";
    EXPECT_EQ(regexGetCapture(line.data(), &m, 1, &group), 7);
    EXPECT_EQ(group, "a b.txt");
    EXPECT_EQ(regexGetCapture(line.data(), &m, 2, &group), -1); // no such group
    EXPECT_EQ(regexGetCapture(line.data(), &m, 1, nullptr), -1);
    // A group that took no part, and an empty one.
    const std::string ab = "ab";
    EXPECT_EQ(regexMatchf(ab.data(), ab.size(), "a(x)?()b", "", &m), 3);
    EXPECT_EQ(regexGetCapture(ab.data(), &m, 1, &group), -1);
    EXPECT_EQ(regexGetCapture(ab.data(), &m, 2, &group), -1);
    // No match, an empty subject, bad input.
    RegexMatch none;
    EXPECT_EQ(regexMatchf(ab.data(), ab.size(), "z", "", &none), 0);
    EXPECT_EQ(regexGetCapture(ab.data(), &none, 0, &group), -1);
    EXPECT_EQ(regexMatchf("", 0, "(", "", &m), 0);
    EXPECT_EQ(regexMatchf(ab.data(), ab.size(), "(", "", &m), -1);
    EXPECT_EQ(regexMatchf(ab.data(), ab.size(), "", "", &m), -1);
    EXPECT_EQ(regexMatchf(ab.data(), ab.size(), "a", "", nullptr), -1);
    EXPECT_EQ(regexMatchf(nullptr, 2, "a", "", &m), -1);
    EXPECT_EQ(regexMatchf(ab.data(), ab.size(), "a", "sx", &m), 1);
    EXPECT_EQ(regexMatchf(ab.data(), ab.size(), "a", "g", &m), -1);
    EXPECT_EQ(regexMatchf(ab.data(), ab.size(), "A", "i", &m), 1);
    // Subjects are bytes with a length: a zero byte is matched like any other.
    const std::string zero("a\0b", 3);
    EXPECT_EQ(regexMatchf(zero.data(), zero.size(), "a\\x00b", "", &m), 1);
}

TEST(RegexHelpersTest, SplitsAndReplacements) {
    std::vector<std::string> pieces{"kept"};
    const std::string body = "one\r\n--b\r\ntwo\r\n--b\r\nthree";
    EXPECT_EQ(regexSplitf(body.data(), body.size(), "\\r\\n--%s\\r\\n", "", &pieces, "b"), 4);
    EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "one", "two", "three"}));
    std::vector<std::string> empty;
    EXPECT_EQ(regexSplitf("", 0, "x", "", &empty), 1);
    EXPECT_EQ(empty, std::vector<std::string>{""});
    std::vector<std::string> edges;
    EXPECT_EQ(regexSplitf(",a,", 3, ",", "", &edges), 3);
    EXPECT_EQ(edges, (std::vector<std::string>{"", "a", ""}));
    EXPECT_EQ(regexSplitf("abc", 3, "x*", "", &edges), -1); // an empty match would not move on
    EXPECT_EQ(regexSplitf("abc", 3, "b", "q", &edges), -1);

    std::string out = "old";
    const std::string spaced = "two  words";
    EXPECT_EQ(regexReplacef(spaced.data(), spaced.size(), " +", "", " ", 1, &out), 1);
    EXPECT_EQ(out, "two words");
    EXPECT_EQ(regexReplacef("a\rb\nc", 5, "[\\r\\n]", "", "\r\n", 2, &out), 2);
    EXPECT_EQ(out, "a\r\nb\r\nc");
    EXPECT_EQ(regexReplacef("abc", 3, "z", "", "-", 1, &out), 0);
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(regexReplacef("", 0, "z", "", "-", 1, &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(regexReplacef("abc", 3, "(", "", "-", 1, &out), -1);
}

TEST(RegexHelpersTest, EscapedTextsMatchThemselvesOnly) {
    std::string out;
    EXPECT_EQ(regexEscape("a.", 2, &out), 1);
    EXPECT_EQ(out, "a\\.");
    EXPECT_EQ(regexEscape("\r", 1, &out), 1);
    EXPECT_EQ(out, "\\x0D");
    EXPECT_EQ(regexEscape("\x7f\xff_Z9 ", 6, &out), 1);
    EXPECT_EQ(out, "\\x7F\\xFF_Z9\\ ");
    EXPECT_EQ(regexEscape("", 0, &out), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(regexEscape(nullptr, 1, &out), -1);
    EXPECT_EQ(regexEscape("a", 1, nullptr), -1);
    // Every byte, quoted, matches itself and not a neighbour, also in
    // extended mode (where a bare blank would be ignored).
    for (int b = 1; b < 256; b++) {
        const std::string text(1, char(b));
        std::string pattern;
        ASSERT_EQ(regexEscape(text.data(), 1, &pattern), 1);
        RegexMatch m;
        EXPECT_EQ(regexMatchf(text.data(), 1, "^%s$", "x", &m, pattern.c_str()), 1) << b;
        const std::string other(1, char(b == 'a' ? 'b' : 'a'));
        EXPECT_EQ(regexMatchf(other.data(), 1, "^%s$", "x", &m, pattern.c_str()), 0) << b;
    }
}

} // namespace
