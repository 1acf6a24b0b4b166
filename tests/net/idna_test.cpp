// Internationalised host names: the conversion rules of whole domains with
// their error codes, and labels, preparation and Punycode checked against
// Python's own IDNA codec (tests/net/idna_reference.py) as the independent
// reference.
#include "net/Idna.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace coreplayer;

namespace {

// Tests host name conversion at three levels: whole domains, the preparation of a label, and
// Punycode. Small tables state their results outright; large input sets go through askPython, one
// question per line, made of a letter for the kind (A, N, P or U) and the UTF-16 units in hex. The
// answers come back in the same order, with ! for a refusal. hexPoints puts our own results into
// the form of the answers, so agreement is a plain string comparison.
std::string hexUnits(const std::u16string& text) {
    std::string out;
    char buf[8];
    for (char16_t u : text) {
        std::snprintf(buf, sizeof buf, " %X", unsigned(u));
        out += buf;
    }
    return out;
}

// Unlike hexUnits this puts no blank before the first number, as the answers have none. No points
// give an empty string, which equals the reference's answer for an empty label.
std::string hexPoints(const uint32_t* p, size_t n) {
    std::string out;
    char buf[12];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%s%X", i ? " " : "", unsigned(p[i]));
        out += buf;
    }
    return out;
}

// Points from 0x10000 up become a surrogate pair: 0x1D400 less 0x10000 is 0xD400, whose upper bits
// 0x35 give 0xD835 and whose lower ten bits, 0, give 0xDC00. Smaller values are copied unchecked,
// so callers keep surrogates out of their inputs.
std::u16string fromPoints(const std::vector<uint32_t>& points) {
    std::u16string s;
    for (uint32_t cp : points) {
        if (cp >= 0x10000) {
            s += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            s += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            s += char16_t(cp);
        }
    }
    return s;
}

// One answer of the reference per question line.
std::vector<std::string> askPython(const std::vector<std::string>& questions) {
    // The process number keeps test processes that run side by side out of each other's files.
    std::string base = testing::TempDir() + "idna-" + std::to_string(getpid());
    {
        // The block ends the stream's life, so the questions are flushed and closed before Python
        // opens them.
        std::ofstream out(base + ".in");
        for (const std::string& q : questions) out << q << '\n';
    }
    // The script's path is relative, so the tests have to run from the root of the source tree.
    std::string command = "python3 tests/net/idna_reference.py " + base + ".in " + base + ".out";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> answers;
    std::ifstream in(base + ".out");
    // Empty lines are kept, because an empty answer is a valid one.
    for (std::string line; std::getline(in, line);) answers.push_back(line);
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
    EXPECT_EQ(answers.size(), questions.size());
    // Callers index the answers by question, so a short reply is filled up with empty strings once
    // the mismatch is reported.
    answers.resize(questions.size());
    return answers;
}

struct Converted {
    // 0 when converted, 1 for an unusable argument, 4 when the domain is refused; error then holds
    // the reason.
    int result;
    int32_t error;
    std::string text;
    // The code point that caused a refusal, such as 0x200E for a direction mark.
    uint32_t bad;
};

Converted convert(const std::u16string& domain) {
    char out[1024];
    // Goes in as the capacity of the buffer and comes back as the length written, which is why the
    // text is taken by size and not up to a terminator.
    int32_t size = sizeof out;
    Converted c{0, 0, "", 0};
    c.result = idnaToAscii(domain.data(), int32_t(domain.size()), out, &size, &c.error, &c.bad);
    if (c.result == 0) c.text.assign(out, size_t(size));
    return c;
}

TEST(IdnaTest, DomainsConvertByTheRules) {
    static const std::string longest = std::string(63, 'a') + ".b";
    struct Case {
        // UTF-16, split into labels at the ASCII dot and also at U+3002, U+FF0E and U+FF61, which
        // come out as plain dots. Empty labels pass, as in a..b, but a label that only becomes
        // empty by mapping, like a lone soft hyphen, is refused.
        std::u16string domain;
        const char* ascii; // expected text, or null for an error
        // Which limit is hit depends on the stage. 64 letters break the label length and 129 are
        // too long from the start. 60 times U+FDFA outgrows the limit during normalisation, as
        // each one expands to 18 characters. 60 times U+00FC is short enough until the encoded
        // form, 66 characters with its prefix, passes 63.
        int32_t error;
    } cases[] = {
        {u"example.com", "example.com", 0},
        {u"ExAmple.COM", "ExAmple.COM", 0}, // all-ASCII labels are not prepared
        {u"bücher", "xn--bcher-kva", 0},
        {u"BÜCHER.de", "xn--bcher-kva.de", 0},
        {u"a..b", "a..b", 0},
        {u".a.", ".a.", 0},
        {u"bücher\u3002example\uFF0Eorg\uFF61", "xn--bcher-kva.example.org.", 0},
        {u"\u0645\u062B\u0627\u0644", "xn--mgbh0fb", 0},
        {u"\uD55C\uAD6D", "xn--3e0b707e", 0},
        {u"\u1112\u1161\u11AB\u1100\u116E\u11A8", "xn--3e0b707e", 0}, // jamo compose
        {u"stra\u00DFe", "strasse", 0},       // folding leaves only ASCII
        {u"\u00ADab\u00AD", "ab", 0},          // mapped to nothing
        {u"\uFB01x", "fix", 0},                 // compatibility ligature
        {u"\U0001D400b", "ab", 0},              // a surrogate pair, mathematical bold A
        {u"\u00AD", nullptr, kIdnaEmptyAfterMapping},
        {std::u16string(64, u'a'), nullptr, kIdnaLabelLength},
        {std::u16string(63, u'a') + u".b", longest.c_str(), 0},
        {u"-abc", nullptr, kIdnaHyphenAtEnd},
        {u"abc-", nullptr, kIdnaHyphenAtEnd},
        {u"b\u00FCcher-", nullptr, kIdnaHyphenAtEnd},
        {u"a_b", nullptr, kIdnaNotHostCharacter},
        {u"a b", nullptr, kIdnaNotHostCharacter},
        {u"a\u3000b", nullptr, kIdnaNotHostCharacter}, // the wide blank becomes a blank
        {u"xn--\u00FC", nullptr, kIdnaAcePrefix},
        {u"XN--\u00FC", nullptr, kIdnaAcePrefix}, // the prefix is looked for after folding
        {std::u16string(u"b\u00FC") + char16_t(0xD800), nullptr, kIdnaLoneSurrogate},
        {std::u16string(u"b\u00FC") + char16_t(0xDC00) + u"x", nullptr, kIdnaLoneSurrogate},
        {u"\u00FC\u200E", nullptr, kIdnaProhibited},
        {std::u16string(u"\u00FC") + char16_t(0) + u"x", nullptr, kIdnaZeroCodePoint},
        {u"\u05D0a\u05D0", nullptr, kIdnaBidiMixed},
        {u"\u05D01", nullptr, kIdnaBidiEnds},
        {u"1\u05D0", nullptr, kIdnaBidiEnds},
        {u"\u05D01\u05D0", "xn--1-zhcb", 0},
        {std::u16string(129, u'a'), nullptr, kIdnaTooLong},
        {std::u16string(60, u'\uFDFA'), nullptr, kIdnaNormalisedTooLong},
        {std::u16string(20, u'\u00FC'), "xn--tdaaaaaaaaaaaaaaaaaaaa", 0},
        {std::u16string(60, u'\u00FC'), nullptr, kIdnaLabelLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hexUnits(c.domain));
        Converted r = convert(c.domain);
        if (c.ascii) {
            EXPECT_EQ(r.result, 0);
            EXPECT_EQ(r.text, c.ascii);
        } else {
            EXPECT_EQ(r.result, 4);
            EXPECT_EQ(r.error, c.error);
        }
    }
    EXPECT_EQ(convert(u"\u00FC\u200E").bad, 0x200Eu);
}

TEST(IdnaTest, DomainLimitsAndArguments) {
    char out[2048];
    // A capacity of 255 is refused as an argument, with result 1. One of 256 is accepted: the
    // overlong domain further down gets result 4 with it.
    int32_t size = 255, error = 0;
    const char16_t* host = u"a";
    EXPECT_EQ(idnaToAscii(host, 1, out, &size, &error), 1);
    size = 256;
    EXPECT_EQ(idnaToAscii(host, 0, out, &size, &error), 1);
    EXPECT_EQ(idnaToAscii(nullptr, 1, out, &size, &error), 1);
    EXPECT_EQ(idnaToAscii(host, 1, nullptr, &size, &error), 1);
    EXPECT_EQ(idnaToAscii(host, 1, out, &size, nullptr), 1);
    // The output is bounded by the caller's buffer and by 1024 bytes.
    std::u16string label = std::u16string(63, u'a') + u".";
    std::u16string domain;
    // Sixteen labels of 63 letters and a dot fill the 1024 bytes exactly, so the single letter
    // added below is the first unit too many.
    for (int i = 0; i < 16; ++i) domain += label; // 1024 units
    size = sizeof out;
    EXPECT_EQ(idnaToAscii(domain.data(), int32_t(domain.size()), out, &size, &error), 0);
    EXPECT_EQ(size, 1024);
    domain += u"a";
    // The call before has overwritten size, so the capacity is set anew.
    size = sizeof out;
    EXPECT_EQ(idnaToAscii(domain.data(), int32_t(domain.size()), out, &size, &error), 4);
    EXPECT_EQ(error, kIdnaTooLong);
    // Four times 64 units and three more are 259, too many for the 256 bytes offered although far
    // below the general limit.
    domain = label + label + label + label + u"abc";
    size = 256;
    // The filler tells bytes that were zeroed from bytes that were never touched.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(idnaToAscii(domain.data(), int32_t(domain.size()), out, &size, &error), 4);
    EXPECT_EQ(error, kIdnaTooLong);
    EXPECT_EQ(out[0], 0); // a failed conversion leaves the buffer zeroed
    EXPECT_EQ(out[255], 0);
    EXPECT_EQ(out[256], 'x'); // and nothing past it is touched
}

// Labels of many scripts and shapes through both converters. Python's codec
// does not apply the host-name character rules, so where ours refuses with
// them the reference may still succeed; everywhere else the two agree.
TEST(IdnaTest, LabelsAgreeWithThePythonCodec) {
    // Composed and decomposed spellings, compatibility forms, right-to-left text and prohibited
    // characters. The rows of 56 and 57 times U+00E9 encode to 62 and 63 characters with the
    // prefix, the second being the longest label allowed.
    std::vector<std::u16string> labels = {
        u"b\u00FCcher", u"M\u00FCnchen", u"\u0645\u062B\u0627\u0644", u"\u4F8B\u3048",
        u"\u043F\u0440\u0438\u043C\u0435\u0440", u"\u03B5\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC",
        u"\uD55C\uAD6D\uC5B4", u"\u0928\u092E\u0938\u094D\u0924\u0947", u"\u00C5ngstr\u00F6m",
        u"A\u030Angstro\u0308m", u"\u212Bngstr\u00F6m", u"\u2168\u216B", u"\u33A1\u2100",
        u"\uFF21\uFF22\uFF23\u00E9", u"\u0130stanbul", u"\u03A3\u0391\u03A3", u"\u1E9B\u0323",
        u"q\u0307\u0323", u"q\u0323\u0307", u"\u0061\u0328\u0301\u0323", u"\u1100\u1161\u11A8x\u00E9",
        u"\u00DF\u00E9", u"\uFB03\u00E9", u"\u00BD\u00E9", u"\u05D0\u05D1\u05D2",
        u"\u05D0\u05D1a", u"\u0627\u0661\u0628", u"\u00E9\u0600", u"\u00E9\u3000x", u"\u00E9\uE000",
        u"\u00E9\uFFFD", u"\u00E9\u2FF0", u"\u00E9\u0340", u"\u00E9\u200B\u00E9", u"\u00E9\u00AD",
        u"\U0001D504\U0001D51E", u"\U00020000\u00E9", u"\u00E9\U000E0001", u"xn--\u00E9",
        u"\u00E9-", u"-\u00E9", u"a_\u00E9", u"\u00E9\u002C", u"\uFE63\u00E9", u"\u2024\u00E9",
        std::u16string(56, u'\u00E9'), std::u16string(57, u'\u00E9'), std::u16string(40, u'\u4E00'),
        u"\u0F73\u0F75\u0F81", u"\u0344\u00E9", u"\u1FB7\u1FC7", u"\u0041\u030A\u0301",
        u"\uD7A3\uAC00\uAC01", u"\u3131\u314F\u00E9", u"\u2460\u2461\u00E9",
    };
    std::vector<std::string> questions;
    for (const std::u16string& l : labels) questions.push_back("A" + hexUnits(l));
    std::vector<std::string> answers = askPython(questions);
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(questions[i]);
        Converted r = convert(labels[i]);
        if (r.result == 0) {
            EXPECT_EQ(r.text, answers[i]);
        } else if (r.error == kIdnaNotHostCharacter || r.error == kIdnaHyphenAtEnd) {
            SUCCEED();
        } else {
            EXPECT_EQ(answers[i], "!") << "our error " << r.error;
        }
    }
}

// Preparation of every code point of the first three planes and of the
// special-purpose plane, alone and behind a letter, and of sequences that
// reorder and compose marks, against the reference.
TEST(IdnaTest, PreparationAgreesWithThePythonCodec) {
    std::vector<std::vector<uint32_t>> inputs;
    // Surrogates are left out because they are no characters of their own and could not be written
    // as UTF-16 questions.
    for (uint32_t cp = 1; cp < 0x30000; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF) inputs.push_back({cp});
    for (uint32_t cp = 0xE0000; cp < 0xE1000; ++cp) inputs.push_back({cp});
    const uint32_t bases[] = {'a', 'e', 'o', 'u', 'A', 'S', 'z', 0x3B1, 0x3C9, 0x435, 0x1100, 0xAC00, 0x928};
    for (uint32_t b : bases) {
        for (uint32_t m = 0x300; m < 0x370; ++m) {
            if (m >= 0x350 && m < 0x360) continue; // marks the Unicode of the rules lacks
            inputs.push_back({b, m});
            // 0x323 is a mark below the letter and sorts before the marks above it, so 0x301 then
            // 0x323 and the reverse order have to end as the same text.
            inputs.push_back({b, m, 0x323});
            inputs.push_back({b, 0x323, m});
            inputs.push_back({b, m, 0x301, 0x345});
        }
        // The vowels and final consonants of Hangul. They join with the leading 0x1100 or the
        // syllable 0xAC00 by arithmetic and not by a table, while behind the other bases they have
        // to stay separate.
        for (uint32_t m = 0x1160; m < 0x11C8; ++m) inputs.push_back({b, m});
        // Devanagari signs; 0x928 followed by 0x93C composes to 0x929.
        for (uint32_t m = 0x93C; m < 0x955; ++m) inputs.push_back({b, m});
    }
    std::vector<std::string> questions;
    for (const auto& in : inputs) questions.push_back("N" + hexUnits(fromPoints(in)));
    std::vector<std::string> answers = askPython(questions);
    size_t mismatches = 0;
    // Stops after twenty mismatches, so that one broken rule does not flood the output with
    // thousands of failures.
    for (size_t i = 0; i < inputs.size() && mismatches < 20; ++i) {
        uint32_t out[kIdnaMaxPreparedLabel];
        size_t n = 0;
        int32_t error = nameprep(inputs[i].data(), inputs[i].size(), out, &n);
        // The two sides report failures differently, so the error code decides which answer counts
        // as agreement.
        bool agrees;
        if (error == 0)
            agrees = answers[i] == hexPoints(out, n);
        else if (error == kIdnaEmptyAfterMapping)
            agrees = answers[i].empty(); // the reference returns the empty label
        else if (error == kIdnaZeroCodePoint)
            agrees = answers[i] == "0" || answers[i].find(" 0 ") != std::string::npos;
        else
            agrees = answers[i] == "!";
        if (!agrees) {
            ++mismatches;
            ADD_FAILURE() << questions[i] << ": ours " << (error ? std::to_string(error) : hexPoints(out, n))
                          << ", reference " << answers[i];
        }
    }
}

TEST(IdnaTest, PunycodeAgreesWithThePythonCodec) {
    std::vector<std::vector<uint32_t>> inputs = {
        {'a', 'b', 'c'}, {0xFC}, {'b', 0xFC, 'c', 'h', 'e', 'r'}, {0x10FFFF, 0x80, 'x'},
        {0x4ED6, 0x4EEC, 0x4E3A, 0x4EC0, 0x4E48, 0x4E0D, 0x8BF4, 0x4E2D, 0x6587}, {'-', 0xE9, '-'},
    };
    // A fixed seed makes the same inputs on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < 300; ++i) {
        std::vector<uint32_t> s;
        // One to forty points, well within the 128 that the decoder is given below.
        size_t n = 1 + next() % 40;
        for (size_t k = 0; k < n; ++k) {
            // Chooses between ASCII letters, points from 0x80 to 0x57F, ideographs from 0x4E00 to
            // 0x9DFF, and everything from 0x10000 to 0x10FFFF, so that small and very large steps
            // between points both occur.
            uint32_t kind = next() % 4, cp;
            if (kind == 0) cp = 'a' + next() % 26;
            else if (kind == 1) cp = 0x80 + next() % 0x500;
            else if (kind == 2) cp = 0x4E00 + next() % 0x5000;
            else cp = 0x10000 + next() % 0x100000;
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 'q';
            s.push_back(cp);
        }
        inputs.push_back(s);
    }
    std::vector<std::string> questions;
    for (const auto& in : inputs) questions.push_back("P" + hexUnits(fromPoints(in)));
    std::vector<std::string> answers = askPython(questions);
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(questions[i]);
        char out[1024];
        size_t written = 0;
        ASSERT_EQ(punycodeEncode(inputs[i].data(), inputs[i].size(), out, sizeof out, &written), 0);
        EXPECT_EQ(std::string(out, written), answers[i]);
        uint32_t back[128];
        size_t count = 0;
        ASSERT_EQ(punycodeDecode(out, written, back, 128, &count), 0);
        // Decoding has to lead back to the input, which also checks the decoder without help from
        // the reference.
        EXPECT_EQ(hexPoints(back, count), hexPoints(inputs[i].data(), inputs[i].size()));
    }
    // A full buffer and text that is no Punycode are refused, never overrun.
    char small[3];
    size_t written = 0;
    // The letters a and b and the delimiter already take the three bytes, which leaves no room for
    // the digits that encode 0xFC.
    const uint32_t text[] = {'a', 'b', 0xFC};
    EXPECT_EQ(punycodeEncode(text, 3, small, sizeof small, &written), kIdnaBadArgument);
    // Room for four points, so the eight letters before the delimiter in abcdefgh-aaaa are already
    // too many.
    uint32_t points[4];
    size_t count = 0;
    struct Bad {
        const char* text;
        int32_t error;
    } bad[] = {{"a-!", kIdnaBadArgument}, {"99999999999", kIdnaTooLong}, {"zzzzzzzzzzz", kIdnaTooLong},
               {"abcdefgh-aaaa", kIdnaBadArgument}, {"\xC3\xBC-a", kIdnaBadArgument}};
    for (const Bad& b : bad) {
        int32_t e = punycodeDecode(b.text, std::strlen(b.text), points, 4, &count);
        EXPECT_NE(e, 0) << b.text;
    }
}

TEST(IdnaTest, HostsConvertForTheUrlStreamAndForDisplay) {
    struct Case {
        // The literals are split after a hex escape because the c that follows is itself a hex
        // digit and would be read as part of it.
        const char* utf8;
        const char* ascii; // null: refused
    } cases[] = {
        {"example.com", "example.com"},
        {"b\xC3\xBC" "cher.example", "xn--bcher-kva.example"},
        {"\xED\x95\x9C\xEA\xB5\xAD.kr", "xn--3e0b707e.kr"},
        {"a_\xC3\xBC.example", nullptr},
    };
    for (const Case& c : cases) {
        std::string ascii;
        int32_t error = 0;
        bool ok = hostToAscii(c.utf8, ascii, error);
        EXPECT_EQ(ok, c.ascii != nullptr) << c.utf8;
        if (c.ascii) EXPECT_EQ(ascii, c.ascii);
        else EXPECT_EQ(error, kIdnaNotHostCharacter);
    }
    // hostToUnicode reports no error: a label that does not decode, or would not convert back to
    // itself, is shown in its ASCII form, and the other labels are unaffected.
    struct Back {
        const char* ascii;
        const char* shown;
    } back[] = {
        {"xn--bcher-kva.example", "b\xC3\xBC" "cher.example"},
        // The prefix is matched in any case (the reference matches only
        // lower case and keeps this label), the letters decode as written.
        {"XN--BCHER-KVA.example", "B\xC3\xBC" "CHER.example"},
        {"xn--3e0b707e.kr", "\xED\x95\x9C\xEA\xB5\xAD.kr"},
        {"xn--.example", "xn--.example"},
        {"xn--abc-.x", "xn--abc-.x"},   // decodes to plain ASCII, which converts to "abc"
        {"xn--bcher-kva-.x", "xn--bcher-kva-.x"},
        {"plain..host.", "plain..host."},
    };
    std::vector<std::string> questions;
    for (const Back& b : back) {
        // Only the first label is asked about, so the text is cut at the first dot. It is ASCII,
        // so each byte becomes one UTF-16 unit.
        std::string first(b.ascii, std::strcspn(b.ascii, "."));
        std::u16string units(first.begin(), first.end());
        questions.push_back("U" + hexUnits(units));
    }
    std::vector<std::string> answers = askPython(questions);
    for (size_t i = 0; i < sizeof back / sizeof back[0]; ++i) {
        std::string shown = hostToUnicode(back[i].ascii);
        EXPECT_EQ(shown, back[i].shown) << back[i].ascii;
        // The reference agrees on the first label wherever it converts it.
        if (answers[i] != "!" && std::string(back[i].shown) != back[i].ascii &&
            std::strncmp(back[i].ascii, "xn--", 4) == 0) {
            std::string first = shown.substr(0, shown.find('.'));
            std::u16string u16;
            std::vector<uint32_t> pts;
            for (size_t k = 0; k < first.size();) {
                unsigned char c = first[k];
                uint32_t cp;
                int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
                // Keeps the payload bits of the lead byte. For C3 BC the length is 2 and the mask
                // 0x1F, which leaves 3; the loop below shifts that by six and adds 0x3C, giving
                // 0xFC.
                cp = len == 1 ? c : c & (0xFF >> (len + 1));
                for (int j = 1; j < len; ++j) cp = cp << 6 | (first[k + j] & 0x3F);
                pts.push_back(cp);
                k += len;
            }
            EXPECT_EQ(answers[i], hexPoints(pts.data(), pts.size())) << back[i].ascii;
        }
    }
}

} // namespace
