// Clip property names and indexes, and the quality properties.

#include <gtest/gtest.h>

#include <string>

#include "avm1/DisplayProperties.h"
#include "avm1/ScriptRuntime.h"

using namespace avm1;

// Checks two lookups that work on plain values: clip property names against their indexes, and
// quality names against a state made of a level and flags. The first test goes from names to
// indexes, then takes each index to its name and back. The second sets a state by name and reads
// it as text and as a number, then sends a run of numeric writes through one shared state.
TEST(DisplayProperties, NamesAndIndexes) {
    // Case does not matter, but the whole name has to match: "_xscalex" is refused although it
    // begins with the valid "_x".
    const struct { const char16_t* name; int index; } cases[] = {
        {u"_x", 0}, {u"_X", 0}, {u"_Alpha", 6}, {u"_name", 13}, {u"_quality", 19}, {u"_ymouse", 21},
        {u"x", -1}, {u"_z", -1}, {u"", -1}, {u"_xscalex", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(propertyIndexOf(c.name), c.index) << utf8(c.name);
    // The round trip also proves that no two indexes share a name.
    for (int i = 0; i < kClipPropertyCount; ++i) EXPECT_EQ(propertyIndexOf(propertyNameByIndex(i)), i);
    EXPECT_EQ(propertyNameByIndex(22), nullptr);
    EXPECT_EQ(propertyNameByIndex(-1), nullptr);
    EXPECT_EQ(nonPropertyNumber(22), 0);
    EXPECT_EQ(nonPropertyNumber(25), 0);
    EXPECT_EQ(nonPropertyNumber(26), 1);
}

TEST(DisplayProperties, Quality) {
    const struct { const char16_t* name; QualityState state; const char16_t* reads; double high; } cases[] = {
        {u"LOW", {0, false, false, false}, u"LOW", 0},
        {u"medium", {1, false, false, false}, u"MEDIUM", 0},
        {u"HIGH", {2, false, false, false}, u"HIGH", 1},
        {u"autohigh", {2, true, false, false}, u"HIGH", 1},
        {u"BEST", {2, false, true, false}, u"BEST", 2},
        {u"8x8linear", {3, false, true, true}, u"8X8", 0},
        {u"16X16", {4, false, true, false}, u"16X16", 0},
    };
    for (const auto& c : cases) {
        // Starting with each flag set shows that a name also clears what it does not want, as LOW
        // must do with all three.
        QualityState s{1, true, true, true};
        ASSERT_TRUE(setQualityByName(c.name, s)) << utf8(c.name);
        EXPECT_EQ(s, c.state) << utf8(c.name);
        EXPECT_EQ(std::u16string(qualityName(s)), c.reads);
        EXPECT_EQ(highQualityValue(s), c.high);
    }
    QualityState s;
    EXPECT_FALSE(setQualityByName(u"ULTRA", s));
    // A refused name leaves the state as it was.
    EXPECT_EQ(s, QualityState{});
    s.level = 7;
    EXPECT_EQ(qualityName(s), nullptr);
    // _highquality: any non-zero write sets level 1 (MEDIUM), which reads as 0;
    // only "_quality" reaches level 2. A change is reported when the level
    // differs from (x != 0) or best from (x > 1.5).
    const struct { double x; double reads; const char16_t* name; bool recompute; } writes[] = {
        {1, 0, u"MEDIUM", true}, {1, 0, u"MEDIUM", false}, {2, 0, u"MEDIUM", true}, {0.5, 0, u"MEDIUM", true},
        {0, 0, u"LOW", true}, {0, 0, u"LOW", false},
    };
    QualityState h;
    h.level = 0;
    // The state carries over from row to row, so their order matters. The second write of 1 finds
    // nothing to change, 2 turns best on, and 0.5 turns it off again while the level stays at 1.
    for (const auto& w : writes) {
        // Set again before each write, so the last check shows that even a write reporting no
        // change clears it.
        h.autoQuality = true;
        EXPECT_EQ(setHighQuality(w.x, h), w.recompute) << w.x;
        EXPECT_EQ(highQualityValue(h), w.reads) << w.x;
        EXPECT_EQ(std::u16string(qualityName(h)), w.name) << w.x;
        EXPECT_FALSE(h.autoQuality);
    }
}
