/*
 * Checks that decoding leaves no buffer behind for a cut-off sequence, and that UTF16Builder grows
 * by exact steps.
 */
#include "player/kit/WideTextBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WideTextBuffer, FromUTF8) {
    coreplayer::WideTextBuffer b;
    b.initFromUTF8("a\xC3\xA9\xF0\x9F\x98\x80", 7);
    ASSERT_EQ(b.length, 4);
    EXPECT_EQ(std::u16string(b.chars, 4), u"a\u00E9\xD83D\xDE00");
    b.initFromUTF8("ab\xC3", 3); // cut off: no buffer
    EXPECT_EQ(b.chars, nullptr);
    EXPECT_EQ(b.length, 0);
}

TEST(UTF16Builder, GrowthKeepsTheTextTerminated) {
    coreplayer::UTF16Builder b(2);
    b.push(u'a');
    EXPECT_EQ(b.capacity(), 2);
    b.push(u'b'); // count + 1 reaches the capacity
    EXPECT_EQ(b.capacity(), 4);
    EXPECT_EQ(b.appendUnits(u"cd", 2), 4); // 2 + 2 reaches 4: 2 + 2 * 4
    EXPECT_EQ(b.capacity(), 10);
    EXPECT_EQ(std::u16string(b.chars()), u"abcd");
    // reserve can also shrink: going from 10 to 3 cuts the four units to three. The null append
    // that follows adds nothing, so the count stays 3.
    b.reserve(3);
    EXPECT_EQ(b.capacity(), 3);
    EXPECT_EQ(b.count(), 3);
    EXPECT_EQ(b.appendUnits(nullptr, 5), 3);
}

} // namespace
