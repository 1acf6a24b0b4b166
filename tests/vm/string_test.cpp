// Script strings: kinds, creation from each encoding, substrings, appends
// into spare room, comparison, hashing, search and index parsing, all with a
// collector that collects at every allocation.
#include "vm_fixture.h"

#include "gc/GCRoot.h"

#include <vector>

namespace skarvelTest {
namespace {

using StringTest = VmFixture;

// Empty and one-character strings come from shared instances in the core, so these checks compare
// pointers, not text. Null text also gives the shared empty string.
TEST_F(StringTest, CanonicalStringsAreShared) {
    EXPECT_EQ(latin1(""), core->emptyString());
    EXPECT_EQ(latin1("A"), core->cachedChar('A'));
    EXPECT_EQ(utf8("z"), core->cachedChar('z'));
    EXPECT_EQ(String::createLatin1(core, nullptr), core->emptyString());
    String* s = latin1("hello");
    // A one-character range is answered from the character cache instead of becoming a dependent
    // string.
    EXPECT_EQ(String::substringRange(core, s, 1, 2), core->cachedChar('e'));
    EXPECT_EQ(String::substringRange(core, s, 3, 3), core->emptyString());
    // Ends outside the string are clamped, -5 to 0 and 99 to 5, and a range that covers everything
    // returns the string itself.
    EXPECT_EQ(String::substringRange(core, s, -5, 99), s);
}

TEST_F(StringTest, Latin1KindsAndWidths) {
    static const char kText[] = "static text";
    // A length of -1 measures up to the terminator. The final true makes the string point at the
    // caller's buffer, which must then outlive it; a static array does.
    String* st = String::createLatin1(core, kText, -1, 0, true);
    EXPECT_TRUE(st->isStatic());
    EXPECT_EQ(st->chars(), kText) << "static strings do not copy";
    String* dy = latin1("dynamic");
    EXPECT_TRUE(dy->isDynamic());
    EXPECT_TRUE(dy->is8Bit());
    // The width argument of 1 forces 16-bit units although these characters would fit in 8 bits.
    String* wide = String::createLatin1(core, "\xE9t\xE9", -1, 1);
    EXPECT_FALSE(wide->is8Bit());
    EXPECT_EQ(units(wide), u"\u00E9t\u00E9");
}

TEST_F(StringTest, Utf16NarrowestWidthAndStrictness) {
    const uint16_t latin[] = {0x68, 0xE9};
    // The default width is the narrowest that fits: U+00E9 needs 8 bits but not 16, so the string
    // is 8-bit without being seven-bit.
    String* a = String::createUTF16(core, latin, 2);
    EXPECT_TRUE(a->is8Bit());
    EXPECT_FALSE(a->isSevenBit());
    const uint16_t ascii[] = {0x68, 0x69};
    EXPECT_TRUE(String::createUTF16(core, ascii, 2)->isSevenBit());
    // The closing 0 lets a length of -1 find the end. U+4E2D cannot be stored in 8 bits, so
    // demanding k8 gives null, while the automatic width goes to 16.
    const uint16_t han[] = {0x4E2D, 0};
    EXPECT_EQ(String::createUTF16(core, han, -1, String::k8), nullptr);
    EXPECT_FALSE(String::createUTF16(core, han, -1)->is8Bit());
    // A high surrogate with no partner: strict creation returns null, lenient creation keeps the
    // unit and needs 16 bits for it.
    const uint16_t lone[] = {0x41, 0xD800};
    EXPECT_EQ(String::createUTF16(core, lone, 2, String::kAuto, false, true), nullptr);
    String* lenient = String::createUTF16(core, lone, 2);
    ASSERT_NE(lenient, nullptr);
    EXPECT_FALSE(lenient->is8Bit());
    static const uint16_t kStatic[] = {0x4E2D, 0x6587};
    String* st = String::createUTF16(core, kStatic, 2, String::k16, true);
    EXPECT_TRUE(st->isStatic());
    EXPECT_EQ(st->chars(), kStatic);
}

TEST_F(StringTest, Utf8WidthsAndInvalidBytes) {
    // C3 BF decodes to one unit: 3 * 64 + 0x3F = 0xFF. Together with the U+00E9 case below it
    // shows that a character fitting in 8 bits does not guarantee an 8-bit result on this path.
    String* ff = utf8("\xC3\xBF");
    EXPECT_EQ(ff->length(), 1);
    EXPECT_FALSE(ff->is8Bit()) << "U+00FF makes the string 16-bit";
    String* e9 = utf8("\xC3\xA9");
    EXPECT_EQ(e9->length(), 1);
    EXPECT_TRUE(e9->is8Bit());
    EXPECT_EQ(String::codeUnitAt(e9, 0), 0xE9u);
    // 0x80 cannot begin a UTF-8 sequence. Lenient decoding takes the byte as one Latin-1
    // character; strict decoding returns null.
    String* stray = utf8("\x80");
    EXPECT_EQ(units(stray), u"\u0080");
    EXPECT_EQ(utf8("\x80", String::kAuto, true), nullptr);
    // C0 80 is an overlong form of U+0000. Strict decoding refuses it, and lenient decoding reads
    // its two bytes as separate characters instead of yielding a zero.
    EXPECT_EQ(utf8("a\xC0\x80", String::kAuto, true), nullptr);
    EXPECT_EQ(units(utf8("a\xC0\x80")), u"a\u00C0\u0080");
    EXPECT_EQ(units(utf8("\xF0\x9F\x98\x80!")), u"\U0001F600!");
    EXPECT_EQ(utf8("\xE4\xB8\xAD", String::k8), nullptr);
    EXPECT_EQ(units(utf8("x\xE4\xB8\xAD\xF0\x9F")), u"x\u4E2D\u00F0\u009F") << "truncated tail read as Latin-1";
    static const char kAscii[] = "plain ascii";
    String* st = String::createUTF8(core, reinterpret_cast<const uint8_t*>(kAscii), -1, String::kAuto, true);
    EXPECT_TRUE(st->isStatic());
    EXPECT_TRUE(st->isSevenBit());
}

TEST_F(StringTest, SubstringsOfSubstringsShareTheMaster) {
    String* s = latin1("the quick brown fox");
    String* a = String::substringRange(core, s, 4, 19);
    EXPECT_TRUE(a->isDependent());
    EXPECT_EQ(String::getMaster(a), s);
    // Positions count from the start of a, so 6 to 11 here is 10 to 15 in s.
    String* b = String::substringRange(core, a, 6, 11);
    EXPECT_EQ(String::getMaster(b), s) << "a dependent of a dependent re-bases on the master";
    EXPECT_EQ(narrow(b), "brown");
    // The second number is a count here, not an end: -3 becomes 19 - 3 = 16, and two characters
    // from there are "fo". In the next call -14 becomes a count of 19 - 14 = 5.
    EXPECT_EQ(narrow(String::substrRange(core, s, -3, 2)), "fo");
    EXPECT_EQ(narrow(String::substrRange(core, s, 4, -14)), "quick");
    // Both ends count from the back: -9 is 10 and -4 is 15. An end before the start, as in the
    // next check, gives the empty string and does not swap the two.
    EXPECT_EQ(narrow(String::sliceRange(core, s, -9, -4)), "brown");
    EXPECT_EQ(String::sliceRange(core, s, 5, 2), core->emptyString());

    String* w = utf16(u"\u4E2Dabc");
    String* sub = String::substringRange(core, w, 1, 4);
    EXPECT_FALSE(sub->is8Bit()) << "a substring of a 16-bit string stays 16-bit";
    EXPECT_EQ(units(sub), u"abc");
}

TEST_F(StringTest, AppendsUseSpareRoomOnlyForTheNewestResult) {
    // The last argument asks for room beyond the six characters, which the first append can then
    // use.
    String* base = String::createDynamic(gc, "abcdef", 6, 0, true, 10);
    ASSERT_TRUE(base->isDynamic());
    EXPECT_GT(base->spare(), 0);
    String* x = String::concat(core, base, core->cachedChar('x'));
    EXPECT_TRUE(x->isDependent()) << "written into the spare room";
    // The unit after base's text now belongs to x, so writing 'y' there would turn x into
    // "abcdefy". This append has to go elsewhere, and the three text checks below confirm that
    // nothing was overwritten.
    String* y = String::concat(core, base, core->cachedChar('y'));
    EXPECT_EQ(narrow(x), "abcdefx");
    EXPECT_EQ(narrow(y), "abcdefy");
    EXPECT_EQ(narrow(base), "abcdef");
    // Appends to the newest result keep going in place.
    String* xz = String::concat(core, x, latin1("zz"));
    EXPECT_EQ(String::getMaster(xz), base);
    EXPECT_EQ(narrow(xz), "abcdefxzz");
    // Widening copies.
    String* wide = String::concat(core, xz, utf16(u"\u4E2D"));
    EXPECT_FALSE(wide->is8Bit());
    EXPECT_EQ(units(wide), u"abcdefxzz\u4E2D");
    // Appending null, or joining with an empty string, hands back the other operand itself and
    // makes no new string.
    EXPECT_EQ(String::concat(core, base, nullptr), base);
    EXPECT_EQ(String::append(core, core->emptyString(), base), base);
    EXPECT_EQ(String::concat(core, core->emptyString(), core->cachedChar('q')), core->cachedChar('q'));
}

TEST_F(StringTest, RepeatedAppendsBuildTheWholeText) {
    // Held through a root: the greedy collector runs at every append.
    String* held[1] = {core->emptyString()};
    // Registers the array, not one string: the slot changes in each round, and whatever it holds
    // at that moment must stay alive.
    QzGC::GCRoot root(gc, held, sizeof held);
    std::string expect;
    for (int i = 0; i < 3000; i++) {
        char c = char('a' + i % 26);
        held[0] = String::concat(core, held[0], core->cachedChar(uint32_t(c)));
        expect.push_back(c);
    }
    EXPECT_EQ(narrow(held[0]), expect);
}

TEST_F(StringTest, IndependenceAndPruning) {
    String* s = latin1("0123456789012345678901234567890123456789");
    String* d = String::substringRange(core, s, 2, 6);
    // Four characters would otherwise keep a master of 40 alive, so pruning gives d its own copy.
    // The 38-character substring below stays dependent.
    String::pruneDependent(d);
    EXPECT_TRUE(d->isDynamic());
    EXPECT_EQ(narrow(d), "2345");
    String* near = String::substringRange(core, s, 1, 39);
    String::pruneDependent(near);
    EXPECT_TRUE(near->isDependent()) << "close to the master's length: kept";
    static char abc[] = "abcdefgh";
    String* st = String::createLatin1(core, abc, -1, 0, true);
    // The string must take its own copy here; otherwise the 'X' stored into the buffer afterwards
    // would show up in its text.
    String::detachFromBuffer(st, abc, sizeof abc);
    EXPECT_TRUE(st->isDynamic());
    abc[0] = 'X';
    EXPECT_EQ(narrow(st), "abcdefgh");
}

TEST_F(StringTest, EqualityAcrossWidthsAndCompare) {
    String* a8 = latin1("caf\xE9");
    String* a16 = utf16(u"caf\u00E9");
    EXPECT_TRUE(String::equals(a8, a16));
    EXPECT_TRUE(String::equalsLatin1(a16, "caf\xE9"));
    EXPECT_TRUE(String::equalsUTF16(a8, reinterpret_cast<const uint16_t*>(u"caf\u00E9"), 4));
    EXPECT_FALSE(String::equalsLatin1(a8, "cafe"));
    EXPECT_EQ(String::compare(a8, a16), 0);
    // The result is the right unit minus the left one, the reverse of strcmp: a positive value
    // means the left string sorts first. The prefix cases follow the same rule, "ab" against "abc"
    // giving 1.
    EXPECT_EQ(String::compare(latin1("abc"), latin1("abd")), 'd' - 'c');
    EXPECT_EQ(String::compare(latin1("abd"), latin1("abc")), 'c' - 'd');
    EXPECT_EQ(String::compare(latin1("ab"), latin1("abc")), 1);
    EXPECT_EQ(String::compare(latin1("abc"), latin1("ab")), -1);
    // Start 1 and length 2 pick "bc" out of "abcd".
    EXPECT_EQ(String::compare(latin1("bc"), latin1("abcd"), 1, 2), 0);
    String* e1 = String::createLatin1(core, "", 0, 0, false);
    // Makes an empty string of its own instead of using the shared one. Comparing it with e1 gives
    // -1 although neither has characters, so a nonzero result does not prove that texts differ.
    String* e2 = String::createDynamic(gc, nullptr, 0, 0, true);
    EXPECT_EQ(String::compare(e2, e1), -1) << "two different empty strings";
    EXPECT_EQ(String::compare(e1, core->emptyString()), 0);
}

TEST_F(StringTest, Hashes) {
    EXPECT_EQ(String::hashCode(latin1("a")), 97);
    // 97 shifted left by four bits is 1552, and 98 for the 'b' brings it to 1650.
    EXPECT_EQ(String::hashCode(latin1("ab")), 1650);
    EXPECT_EQ(String::hashUint(0), 48);
    // The hash of a number must equal that of its decimal text, as 48 for 0 is the code of '0'.
    // Otherwise a lookup by number would miss an entry stored under the text.
    for (uint32_t v : {0u, 7u, 12345u, 4294967295u})
        EXPECT_EQ(String::hashUint(v), String::hashCode(latin1(std::to_string(v).c_str())));
    String* longText = latin1("a fairly long text that makes the hash wrap many times over");
    // Equal text must hash alike in both widths, or equal strings could land in different places
    // of a table.
    EXPECT_EQ(String::hashCode(longText), String::hashCode(utf16(u"a fairly long text that makes the hash wrap many times over")));
    EXPECT_EQ(String::hashLatin1("ab", 2), 1650);
}

TEST_F(StringTest, Search) {
    String* s = latin1("abcabcab");
    EXPECT_EQ(String::indexOfString(s, latin1("ca"), 0), 2);
    EXPECT_EQ(String::indexOfString(s, latin1("ca"), 3), 5);
    // An empty pattern is found at the start position clamped to the length, so 99 becomes 8.
    EXPECT_EQ(String::indexOfString(s, core->emptyString(), 99), 8);
    EXPECT_EQ(String::indexOfString(s, nullptr, 0), -1);
    EXPECT_EQ(String::indexOfString(s, utf16(u"bca"), 0), 1) << "across widths";
    EXPECT_EQ(String::lastIndexOfString(s, latin1("ab"), 100), 6);
    // The position limits where a match may start: the one at 6 is too late for 5, which leaves 3.
    // A limit of -1 allows no match.
    EXPECT_EQ(String::lastIndexOfString(s, latin1("ab"), 5), 3);
    EXPECT_EQ(String::lastIndexOfString(s, latin1("ab"), -1), -1);
    EXPECT_EQ(String::lastIndexOfString(s, latin1("zz")), -1);
    EXPECT_EQ(String::indexOfLatin1(s, "cab", 3, 0, 100), 2);
    // The match at 5 would end at 8, past the given end of 7; the end of 100 above is clamped to
    // the length.
    EXPECT_EQ(String::indexOfLatin1(s, "cab", 3, 3, 7), -1) << "does not fit before the end";
    EXPECT_EQ(String::indexOfCharCode(s, 'c', 3, 8), 5);
    EXPECT_TRUE(String::matchesLatin1(s, "cab", 3, 2));
    EXPECT_FALSE(String::matchesLatin1(s, "cab", 3, 6));
    EXPECT_TRUE(String::matchesLatin1NoCase(latin1("xHeLLo"), "hello", 5, 1));
    EXPECT_TRUE(String::isWhitespace(latin1(" \t\r\n")));
    EXPECT_TRUE(String::isWhitespace(core->emptyString()));
    EXPECT_FALSE(String::isWhitespace(latin1(" x")));
}

TEST_F(StringTest, IndexParsingAndItsCache) {
    // An index and an integer atom have different limits. 4294967294 is the largest index, while
    // integer atoms stop at 268435455, so 268435456 is an index without an atom. A leading zero, a
    // sign or a trailing letter rules out both.
    struct Case {
        const char* text;
        bool index;
        uint32_t value;
        bool intAtom;
    } cases[] = {
        {"0", true, 0, true},           {"01", false, 0, false},          {"4294967295", false, 0, false},
        {"4294967294", true, 4294967294u, false}, {"12345678901", false, 0, false}, {"268435456", true, 268435456, false},
        {"268435455", true, 268435455, true},     {"", false, 0, false},            {"-1", false, 0, false},
        {"7x", false, 0, false},
    };
    for (const Case& c : cases) {
        // For texts longer than one character these are separate objects, so parseIndex on s and
        // getIntAtom on t both begin without the other's cached result. The last check of the
        // round then asks s, which has already been parsed.
        String* s = String::createLatin1(core, c.text, -1, 0, false);
        String* t = String::createLatin1(core, c.text, -1, 0, false);
        uint32_t v = 99;
        for (int round = 0; round < 2; round++) { // the second round reads the cache
            EXPECT_EQ(String::parseIndex(s, v), c.index) << c.text;
            if (c.index) {
                EXPECT_EQ(v, c.value) << c.text;
            }
            EXPECT_EQ(String::getIntAtom(t) != 0, c.intAtom) << c.text;
            if (c.intAtom) {
                // The value sits above a three-bit tag of 6: 268435455 gives 2147483640 + 6 =
                // 2147483646.
                EXPECT_EQ(String::getIntAtom(t), (uintptr_t(c.value) << 3) | 6);
            }
            EXPECT_EQ(String::getIntAtom(s) != 0, c.intAtom) << c.text;
        }
    }
    String* w = utf16(u"123");
    uint32_t v;
    EXPECT_TRUE(String::parseIndex(w, v));
    EXPECT_EQ(v, 123u);
}

TEST_F(StringTest, AtomAndSizes) {
    String* s = latin1("atomic");
    // Strings carry tag 2 in the low three bits, which the object's address must leave zero;
    // masking them off gives the pointer back.
    EXPECT_EQ(s->toAtom() & 7, 2u);
    EXPECT_EQ(s->toAtom() & ~uintptr_t(7), reinterpret_cast<uintptr_t>(s));
    EXPECT_GE(s->bytesUsed(), sizeof(String) + 6);
}

TEST_F(StringTest, UnreferencedStringsAreCollected) {
    size_t before = gc->getBytesInUse();
    // A round makes strings of 23 and 9 characters and drops them with their concatenation.
    // Unfreed, the characters alone would take at least 64000 bytes, and object headers would push
    // that past the 65536 allowed below.
    for (int i = 0; i < 2000; i++)
        String::concat(core, latin1("some text to throw away"), latin1(" and more"));
    gc->Collect();
    gc->reapZCT();
    EXPECT_LT(gc->getBytesInUse(), before + 64 * 1024) << "garbage strings were freed";
}

} // namespace
} // namespace skarvelTest
