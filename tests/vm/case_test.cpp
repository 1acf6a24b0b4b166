// Case mapping of strings and units, and the native UTF-8/UTF-16 copies.
#include "vm_fixture.h"

#include "vm/Utf8String.h"

namespace skarvelTest {
namespace {

using CaseTest = VmFixture;

TEST_F(CaseTest, UnitMappings) {
    // Each row gives one unit with both of its mappings. The two need not undo each other: 0x131
    // goes up to 0x49 ('I') and 0x130 goes down to 0x69 ('i'), while 0x10A0 has a lower form whose
    // upper form is itself. The title-case unit 0x1C5 differs from both of its results.
    struct Case {
        uint32_t unit, upper, lower;
    } cases[] = {
        {'a', 'A', 'a'},         {'Z', 'Z', 'z'},         {0xE9, 0xC9, 0xE9},      {0xC9, 0xC9, 0xE9},
        {0xF7, 0xF7, 0xF7},      {0xD7, 0xD7, 0xD7},      {0xB5, 0xB5, 0xB5},      {0xFF, 0x178, 0xFF},
        {0x178, 0x178, 0xFF},    {0x101, 0x100, 0x101},   {0x100, 0x100, 0x101},   {0x13A, 0x139, 0x13A},
        {0x139, 0x139, 0x13A},   {0x3B1, 0x391, 0x3B1},   {0x391, 0x391, 0x3B1},   {0x450, 0x400, 0x450},
        {0x430, 0x410, 0x430},   {0x561, 0x531, 0x561},   {0x24D0, 0x24B6, 0x24D0}, {0x2170, 0x2160, 0x2170},
        {0x1F00, 0x1F08, 0x1F00}, {0xFF41, 0xFF21, 0xFF41}, {0x10D0, 0x10D0, 0x10D0}, {0x10A0, 0x10A0, 0x10D0},
        {0x131, 0x49, 0x131},    {0x130, 0x130, 0x69},    {0x17F, 0x53, 0x17F},    {0x1C5, 0x1C4, 0x1C6},
        {0x221, 0x221, 0x221},   {0x220, 0x220, 0x220},   {0x483, 0x483, 0x483},   {0x1F70, 0x1FBA, 0x1F70},
        {0x1FBA, 0x1FBA, 0x1F70}, {0x1FBE, 0x399, 0x1FBE}, {0x2126, 0x2126, 0x3C9}, {0x212B, 0x212B, 0xE5},
        {0x4E2D, 0x4E2D, 0x4E2D}, {'5', '5', '5'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unicodeToUpper(c.unit), c.upper) << std::hex << c.unit;
        EXPECT_EQ(unicodeToLower(c.unit), c.lower) << std::hex << c.unit;
    }
}

TEST_F(CaseTest, StringsKeepTheirObjectWhenNothingChanges) {
    // The upper form of 0xFF is U+0178, which does not fit in 8 bits, so the result has to be a
    // 16-bit string.
    String* ff = String::createLatin1(core, "\xFF", 1);
    String* up = String::toUpperCase(core, ff);
    EXPECT_FALSE(up->is8Bit());
    EXPECT_EQ(units(up), u"\u0178");
    String* micro = String::createLatin1(core, "\xB5", 1);
    // Pointers are compared here: a string with no unit to change comes back as the same object,
    // not as an equal copy.
    EXPECT_EQ(String::toUpperCase(core, micro), micro);
    String* mixed = latin1("Hello, W\xF6rld");
    // 0xF6 maps to 0xD6, still within Latin-1, so neither direction needs a wider string.
    EXPECT_EQ(narrow(String::toUpperCase(core, mixed)), "HELLO, W\xD6RLD");
    EXPECT_EQ(narrow(String::toLowerCase(core, mixed)), "hello, w\xF6rld");
    EXPECT_TRUE(String::toLowerCase(core, mixed)->is8Bit());
    String* greek = utf16(u"\u0391\u03B2\u0393");
    EXPECT_EQ(units(String::toLowerCase(core, greek)), u"\u03B1\u03B2\u03B3");
    EXPECT_EQ(String::toUpperCase(core, core->emptyString()), core->emptyString());
    String* upper = latin1("ABC");
    EXPECT_EQ(String::toUpperCase(core, upper), upper);
}

TEST_F(CaseTest, Utf8CopiesAndTheSevenBitFlag) {
    // One Latin-1 unit above 0x7F takes two bytes in UTF-8, so length() counts bytes and not
    // characters.
    String* e9 = String::createLatin1(core, "\xE9", 1);
    {
        Utf8String u(e9);
        EXPECT_EQ(u.length(), 2);
        EXPECT_STREQ(u.c_str(), "\xC3\xA9");
    }
    EXPECT_FALSE(e9->isSevenBit());
    // A string made this way starts with the seven-bit flag unset even though its text is plain
    // ASCII. The flag is found out by the UTF-8 copy below, so false means "not known yet" as well
    // as "no".
    String* abc = String::createDynamic(gc, "abc", 3, 0, false);
    EXPECT_FALSE(abc->isSevenBit());
    {
        Utf8String u(abc);
        EXPECT_STREQ(u.c_str(), "abc");
    }
    EXPECT_TRUE(abc->isSevenBit()) << "the copy marks a seven-bit string";
    // A null string is accepted and behaves like the empty one.
    Utf8String none(nullptr);
    Utf8String empty(core->emptyString());
    EXPECT_EQ(none.length(), 0);
    EXPECT_EQ(none.c_str(), empty.c_str()) << "one shared empty buffer";
    // The first character takes three bytes. The second is a surrogate pair in the source and
    // takes four bytes, not two groups of three.
    Utf8String wide(utf16(u"\u4E2D\U0001F600"));
    EXPECT_STREQ(wide.c_str(), "\xE4\xB8\xAD\xF0\x9F\x98\x80");
    Utf8String lone(utf16(u"a\xD800"));
    EXPECT_STREQ(lone.c_str(), "a\xEF\xBF\xBD") << "a lone surrogate at the end becomes U+FFFD, the text is kept";

    // This copy counts 16-bit units, and a zero unit follows the last one, at index 2 here.
    Utf16String w(latin1("h\xE9"));
    EXPECT_EQ(w.length(), 2);
    EXPECT_EQ(w.c_str()[1], 0xE9);
    EXPECT_EQ(w.c_str()[2], 0);
    Utf16String w0(nullptr);
    EXPECT_EQ(w0.c_str()[0], 0);
}

TEST_F(CaseTest, PositionMappingCopy) {
    // The first character takes two bytes, so position 2 ('b') lies at byte 3 and byte 3 leads
    // back to position 2.
    IndexedUtf8String s(utf16(u"\u00E9ab"));
    EXPECT_EQ(s.toByteOffset(2), 3);
    EXPECT_EQ(s.toCharIndex(3), 2);
    EXPECT_EQ(s.toByteOffset(1), 2) << "walks again from the start";
    EXPECT_EQ(s.toByteOffset(0), 0);
    // An index past the end comes back unchanged: 10 stays 10 although the text has three
    // positions and four bytes.
    EXPECT_EQ(s.toByteOffset(10), 10);
    // The bytes are 1 for x, 4 for the pair and 1 for y. So y is position 3 and byte 5.
    IndexedUtf8String emoji(utf16(u"x\U0001F600y"));
    EXPECT_EQ(emoji.toByteOffset(3), 5) << "a four-byte sequence is a surrogate pair, two positions";
    EXPECT_EQ(emoji.toCharIndex(5), 3);
    EXPECT_EQ(emoji.toByteOffset(2), 5) << "inside the pair: the end of its sequence";
    EXPECT_EQ(emoji.toCharIndex(1), 1);
    IndexedUtf8String plain(latin1("plain"));
    // In seven-bit text a position and its byte offset are the same number.
    EXPECT_EQ(plain.toByteOffset(3), 3);
}

} // namespace
} // namespace skarvelTest
