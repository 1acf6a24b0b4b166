/*
 * Checks the mapping from charset names to code page numbers and back. The table is shared by the
 * whole process, is built on demand and can be destroyed and built again. A second lookup, which
 * goes through the platform's rows directly, must give the same answers as the table.
 */
#include "player/kit/CharsetTable.h"

#include <gtest/gtest.h>

#include "platform/base/CharsetNames.h"
#include "player/kit/HashTable.h"

#include <cctype>
#include <string>

using coreplayer::CharsetTable;

namespace {

TEST(CharsetTable, LookupsIgnoreCase) {
    struct Case { const char* name; int32_t page; };
    const Case cases[] = {
        {"utf-8", 65001}, {"UTF-8", 65001}, {"Shift_JIS", 932}, {"iso-8859-1", 28591}, {"LATIN1", 28591},
        {"big5-hkscs", 950}, {"ebcdic-latin9--euro", 20924}, {"x-mac-turkish", 10081}, {"us", 20127},
        {"437", 437}, {"windows-1252", 1252}, {"utf-16", 1200}, {"utf-16be", 1201},
        {"no-such-charset", -1}, {"", -1}, {"utf8", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(CharsetTable::codePageForName(c.name), c.page) << c.name;
    EXPECT_EQ(CharsetTable::codePageForName(nullptr), -1);
}

// Several names can share a page, as iso-8859-1 and latin1 do, and the reverse lookup returns
// whichever the table's iteration meets first. A change to the hash, the bucket count or the
// insertion order can therefore change these names.
TEST(CharsetTable, NameForCodePageFollowsIterationOrder) {
    EXPECT_STREQ(CharsetTable::nameForCodePage(10000), "macintosh");
    EXPECT_STREQ(CharsetTable::nameForCodePage(65001), "unicode-1-1-utf-8");
    EXPECT_EQ(CharsetTable::nameForCodePage(12345), nullptr);
    EXPECT_EQ(CharsetTable::table()->count(), 458);
}

// The VM looks names up in the platform's rows without the player's table:
// both answer alike for every name, in any case.
TEST(CharsetTable, PlatformLookupAgreesWithTheTable) {
    size_t count = 0;
    const CharsetName* rows = charsetNames(&count);
    ASSERT_GT(count, 0u);
    for (size_t i = 0; i < count; i++) {
        std::string upper(rows[i].name);
        // toupper is undefined for negative values, hence the cast to unsigned char.
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(codePageForCharsetName(upper.c_str()), CharsetTable::codePageForName(rows[i].name)) << upper;
    }
    EXPECT_EQ(codePageForCharsetName("no-such-charset"), -1);
    EXPECT_EQ(codePageForCharsetName(nullptr), -1);
    // A known name with one more letter: matching only as far as the known name's length would
    // wrongly accept it.
    EXPECT_EQ(codePageForCharsetName("utf-16x"), -1);
}

TEST(CharsetTable, RebuiltAfterDestroy) {
    EXPECT_EQ(CharsetTable::codePageForName("koi8-r"), 20866);
    CharsetTable::destroy();
    EXPECT_EQ(CharsetTable::codePageForName("KOI8-R"), 20866);
}

} // namespace
