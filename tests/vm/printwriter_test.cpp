/*
 * Checks the exact bytes a PrintWriter produces for numbers, characters, script strings, atoms and
 * %-templates, and which stream it writes to. The fixture's writer sends everything to an
 * in-memory stream; a test writes, then calls take(), which returns the text and empties the
 * stream, so each check sees only what was written since the one before. Cases with many values
 * run through a table of inputs and expected texts. The last two tests set a second stream on a
 * writer, one to see which stream wins and one to let a text buffer grow.
 */
#include "vm/PrintWriter.h"
#include "vm/StringOutputStream.h"

#include "vm_fixture.h"

#include <cmath>
#include <limits>

namespace skarvelTest {

namespace {
class CaptureStream : public OutputStream {
public:
    // This overload stops at the first zero byte; the one with a size keeps zeros, which the
    // writeN check depends on.
    void write(const char* text) override { bytes += text; }
    void write(const void* p, size_t n) override { bytes.append(static_cast<const char*>(p), n); }
    std::string bytes;
};
} // namespace

class PrintWriterTest : public VmFixture {
protected:
    // Declared before the writer, which is given its address.
    CaptureStream sink;
    PrintWriter out{&sink};
    std::string take() {
        std::string r;
        r.swap(sink.bytes);
        return r;
    }
};

TEST_F(PrintWriterTest, Integers) {
    out.writeInt(0);
    EXPECT_EQ(take(), "0");
    out.writeInt(1);
    EXPECT_EQ(take(), "1");
    out.writeInt(-1);
    EXPECT_EQ(take(), "-1");
    // The smallest value has no positive counterpart of the same width, so negating it before
    // printing would overflow.
    out.writeInt(INT32_MIN);
    EXPECT_EQ(take(), "-2147483648");
    out.writeUInt(0xFFFFFFFFu);
    EXPECT_EQ(take(), "4294967295");
    out.writeInt64(INT64_MIN);
    EXPECT_EQ(take(), "-9223372036854775808");
    out.writeInt64(1234567890123LL);
    EXPECT_EQ(take(), "1234567890123");
    out.writeUInt64(UINT64_MAX);
    EXPECT_EQ(take(), "18446744073709551615");
}

// writeHex gives lower case without leading zeros. The digit, byte and word forms give upper case,
// padded to a fixed width of 2, 4 or 8 digits.
TEST_F(PrintWriterTest, HexForms) {
    out.writeHex(0);
    EXPECT_EQ(take(), "0");
    out.writeHex(0xABCDEFu);
    EXPECT_EQ(take(), "abcdef");
    out.writeHex(0x7FFF00000000ull);
    EXPECT_EQ(take(), "7fff00000000");
    out.writeHexDigit(9).writeHexDigit(10).writeHexDigit(15);
    EXPECT_EQ(take(), "9AF");
    out.writeHexByte(0x0A).write(" ").writeHexWord16(0x00F1).write(" ").writeHexWord32(0x1234ABCDu);
    EXPECT_EQ(take(), "0A 00F1 1234ABCD");
}

TEST_F(PrintWriterTest, CharsCodePointsAndUtf16) {
    // A zero is dropped by writeChar, writeCodePoint and writeUtf16, while writeN passes it
    // through with the rest of its bytes.
    out.writeChar('a').writeChar(0).writeChar('b');
    EXPECT_EQ(take(), "ab");
    out.writeCodePoint(0);
    EXPECT_EQ(take(), "");
    // One code point for each UTF-8 length, from one byte to four.
    out.writeCodePoint(0x41).writeCodePoint(0xE9).writeCodePoint(0x20AC).writeCodePoint(0x1F600);
    EXPECT_EQ(take(), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    const uint16_t units[] = {0x48, 0xE9, 0, 0x4E2D};
    out.writeUtf16(units, 4);
    EXPECT_EQ(take(), "H\xC3\xA9\xE4\xB8\xAD");
    const char bytes[] = {'x', 0, 'y'};
    out.writeN(bytes, 3);
    EXPECT_EQ(take(), std::string(bytes, 3));
}

TEST_F(PrintWriterTest, Doubles) {
    struct Case {
        double v;
        const char* text;
    };
    // Negative zero loses its sign, and plain notation is still used for a value near 1.2e17. The
    // cut in the exponential form does not round: the digits after ...2345 are 67, and rounding
    // would give ...2346.
    const Case cases[] = {
        {0.0, "0"},        {-0.0, "0"},           {1.5, "1.5"},
        {-2.0, "-2"},      {0.1, "0.1"},          {1.0 / 3.0, "0.3333333333333333"},
        {1e21, "1e+21"},   {123456789012345680.0, "123456789012345680"},
        // The exponential form is cut to 15 significant digits.
        {1.2345678901234567e25, "1.23456789012345e+25"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {std::nan(""), "NaN"},
    };
    for (const Case& c : cases) {
        out.writeDouble(c.v);
        EXPECT_EQ(take(), c.text) << c.text;
    }
}

TEST_F(PrintWriterTest, ScriptStrings) {
    out.writeString(nullptr);
    EXPECT_EQ(take(), "(null)");
    out.writeString(latin1("caf\xE9"));
    EXPECT_EQ(take(), "caf\xC3\xA9");
    out.writeString(utf16(u"\u4e2d!"));
    EXPECT_EQ(take(), "\xE4\xB8\xAD!");
}

TEST_F(PrintWriterTest, Atoms) {
    // A double atom is the address with 7 in its low three bits, so the address must have those
    // bits clear.
    alignas(8) static double heapDouble = 2.5;
    String* s = latin1("abc");
    struct Case {
        uintptr_t atom;
        const char* text;
    };
    // The low three bits are the tag and the rest the value: 13 is 1 * 8 + 5, true, and 5 is
    // false; 7 * 8 + 6 is the integer 7. Tags 0 to 3 with nothing above them print as null.
    const Case cases[] = {
        {0, "null"},
        {1, "null"},
        {2, "null"},
        {3, "null"},
        {4, "undefined"},
        {5, "false"},
        {13, "true"},
        {(uintptr_t(7) << 3) | 6, "7"},
        {uintptr_t(intptr_t(-268435456) * 8) | 6, "-268435456"},
        {reinterpret_cast<uintptr_t>(&heapDouble) | 7, "2.5"},
        {s->toAtom(), "\"abc\""},
    };
    for (const Case& c : cases) {
        out.writeAtom(c.atom);
        EXPECT_EQ(take(), c.text) << c.text;
    }
}

TEST_F(PrintWriterTest, FormatTemplates) {
    String* a = latin1("A");
    String* b = latin1("B");
    struct Case {
        const char* tmpl;
        const String* a1;
        const String* a2;
        const String* a3;
        const char* text;
    };
    // Only %1 to %3 insert an argument, and a null one inserts nothing. Any other character after
    // % is dropped with it, so "%%1" leaves a literal 1 and "%4" vanishes; a % at the end is
    // dropped too.
    const Case cases[] = {
        {"%1-%2-%3", a, b, a, "A-B-A"},
        {"[%1]", nullptr, nullptr, nullptr, "[]"},
        {"%2%1", a, b, nullptr, "BA"},
        {"x%4y%0z", a, b, a, "xyz"},
        {"100%% sure", a, nullptr, nullptr, "100 sure"},
        {"%%1", a, nullptr, nullptr, "1"},
        {"end%", a, nullptr, nullptr, "end"},
        {"", a, nullptr, nullptr, ""},
        {"plain", nullptr, nullptr, nullptr, "plain"},
    };
    for (const Case& c : cases) {
        out.format(c.tmpl, c.a1, c.a2, c.a3);
        EXPECT_EQ(take(), c.text) << c.tmpl;
    }
}

TEST_F(PrintWriterTest, StreamChoice) {
    // A writer with no stream at all must accept every call and still return itself for chaining.
    PrintWriter none;
    none.write("dropped").writeInt(5).writeAtom(13).format("%1", latin1("x")).writeString(nullptr);
    // The collected stream wins over the plain one while it is set.
    CaptureStream collected;
    out.setOutputStream(&collected);
    out.write("to collected");
    // Clearing the collected stream brings back the one given at construction.
    out.setOutputStream(nullptr);
    out.write("to plain");
    EXPECT_EQ(collected.bytes, "to collected");
    EXPECT_EQ(take(), "to plain");
}

TEST_F(PrintWriterTest, StringOutputStreamGrowsAndStaysTerminated) {
    StringOutputStream text(gc);
    EXPECT_STREQ(text.c_str(), "");
    EXPECT_EQ(text.length(), 0u);
    PrintWriter w;
    w.setOutputStream(&text);
    std::string expected;
    // Gives 1390 digits and 500 commas, 1890 bytes in small pieces, so the buffer has to grow
    // while it is in use.
    for (int i = 0; i < 500; i++) {
        w.writeInt(i).writeChar(',');
        expected += std::to_string(i) + ",";
    }
    // An empty write must change neither the length nor the terminator.
    w.writeN("", 0);
    ASSERT_EQ(text.length(), expected.size());
    EXPECT_EQ(std::string(text.c_str()), expected);
    EXPECT_EQ(text.c_str()[text.length()], '\0');
}

} // namespace skarvelTest
