// The PCRE adapter as native users reach it (no toplevel): rejected
// patterns, start offsets outside the subject, a match whose recursion
// would leave the stack, and the named-group table.
#include "tests/vm/builtins/natives_fixture.h"

#include "vm/Utf8String.h"
#include "vm/builtins/PcreAdapter.h"

#include <pcre.h>

#include <string>

namespace nativesTest {
namespace {

// Compiles patterns and runs them through the adapter with a null first argument, checking return
// codes and the offsets written to a shared array. A successful match returns the number of filled
// offset pairs, the whole match included, and a failure returns a negative code. Offsets count
// UTF-8 bytes, so the last test maps them back to character positions.
class RegExpAdapter : public NativesFixture {
protected:
    void SetUp() override {
        NativesFixture::SetUp();
        PcreAdapter::init();
    }
    // Owns one compiled pattern and frees it at the end of the scope; p is null when the pattern
    // was rejected.
    struct Code {
        real_pcre* p;
        explicit Code(const char* pattern, int32_t options = PcreAdapter::kUtf8)
            : p(PcreAdapter::compile(nullptr, pattern, options)) {}
        ~Code() {
            if (p)
                pcre_free(p);
        }
    };
    // Each run writes here again, so offsets must be read before the next exec.
    int32_t ov[PcreAdapter::kOvectorSize];
};

TEST_F(RegExpAdapter, RejectedPatternsHaveNoCode) {
    // In turn: an unclosed group, a reversed range, a group name used twice, and a lone backslash.
    for (const char* bad : {"a(", "[z-a]", "(?P<n>a)(?P<n>b)", "\\"}) {
        Code c(bad);
        EXPECT_EQ(c.p, nullptr) << bad;
        EXPECT_LT(PcreAdapter::exec(nullptr, c.p, "a", 1, 0, ov), 0);
    }
    // The parentheses balance, so it is the depth of 300 groups that gets this pattern refused.
    std::string nested(300, '(');
    Code deep((nested + "a" + std::string(300, ')')).c_str());
    EXPECT_EQ(deep.p, nullptr);
}

TEST_F(RegExpAdapter, StartOutsideTheSubjectIsNoMatch) {
    Code c("x*");
    ASSERT_NE(c.p, nullptr);
    EXPECT_EQ(PcreAdapter::exec(nullptr, c.p, "ab", 2, 2, ov), 1); // the empty match at the end
    EXPECT_EQ(ov[0], 2);
    EXPECT_LT(PcreAdapter::exec(nullptr, c.p, "ab", 2, 3, ov), 0);
    EXPECT_LT(PcreAdapter::exec(nullptr, c.p, "ab", 2, -1, ov), 0);
}

TEST_F(RegExpAdapter, DeepRecursionEndsWithoutOverflowingTheStack) {
    Code c("(a|b)*c");
    ASSERT_NE(c.p, nullptr);
    // About four million 'a's and no 'c': the group repeats for each character before the match
    // could fail, which drives the recursion to its limit.
    std::string subject(4 << 20, 'a');
    EXPECT_EQ(PcreAdapter::exec(nullptr, c.p, subject.data(), int32_t(subject.size()), 0, ov),
              PCRE_ERROR_RECURSIONLIMIT);
    // The same compiled pattern still works after the limit was hit; 2 stands for the whole match
    // and group 1.
    EXPECT_EQ(PcreAdapter::exec(nullptr, c.p, "abababc", 7, 0, ov), 2);
}

TEST_F(RegExpAdapter, NamedGroupsAndCharacterPositions) {
    Code c("(?P<word>l+)(?P<tail>o)?", PcreAdapter::kUtf8);
    ASSERT_NE(c.p, nullptr);
    int32_t entrySize = 0;
    const uint8_t* table = nullptr;
    ASSERT_EQ(PcreAdapter::nameTable(c.p, entrySize, table), 2);
    // Sorted by name; each entry is a big-endian group number and the name.
    EXPECT_EQ((table[0] << 8) | table[1], 2);
    // "tail" sorts before "word" although it is the second group in the pattern.
    EXPECT_STREQ(reinterpret_cast<const char*>(table + 2), "tail");
    EXPECT_EQ((table[entrySize] << 8) | table[entrySize + 1], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(table + entrySize + 2), "word");

    const uint16_t units[] = {'h', 0xE9, 0x4E16, 'l', 'l', 'o'};
    IndexedUtf8String text(core->newStringUTF16(units, 6));
    ASSERT_EQ(PcreAdapter::exec(nullptr, c.p, text.c_str(), text.length(), 0, ov), 3);
    EXPECT_EQ(ov[0], 6); // after 1 + 2 + 3 bytes
    EXPECT_EQ(text.toCharIndex(ov[0]), 3);
    // The match covers three one-byte letters, so it ends at byte 9, which is character 6.
    EXPECT_EQ(text.toCharIndex(ov[1]), 6);
    EXPECT_EQ(text.toByteOffset(2), 3);
}

} // namespace
} // namespace nativesTest
