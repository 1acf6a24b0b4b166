// PlayerAvmCore alone: the compatibility switches by content group, the
// error texts, the console stream's lines and the constant strings.
#include "player/PlayerConstants.h"
#include "player/PlayerErrors.h"
#include "tests/api/display/bridge_harness.h"

#include "vm/String.h"

namespace bridgeTest {
namespace {

using PlayerCoreTest = BridgeFixture;

// Each row gives the switches one content group must have. The words only ever gain bits from one
// group to the next (0x3F, 0x7F, 0x0007FFFF and so on), and the byte stays 0 until group 6.
TEST_F(PlayerCoreTest, CompatibilityFlagsOfEachGroup) {
    startCore();
    struct Case {
        int32_t group;
        uint32_t word;
        uint8_t byte;
        bool allComplete;
    } cases[] = {
        {0, 0, 0, false},         {1, 0, 0, false},         {2, 0x3F, 0, false},
        {3, 0x7F, 0, false},      {4, 0x0007FFFF, 0, true}, {5, 0x07FFFFFF, 0, true},
        {6, 0xFFFFFFFF, 0x01, true}, {7, 0xFFFFFFFF, 0x1F, true}, {8, 0xFFFFFFFF, 0xFF, true},
    };
    // Versions 0 to 9 share group 0, then each version has its own group up to 17, and later ones
    // stay at 8. The harness's default version 13 thus falls in group 4.
    for (int v = 0; v < 40; v++)
        EXPECT_EQ(coreplayer::PlayerCompatibilityFlags::groupForSwfVersion(v), v < 10 ? 0 : v >= 17 ? 8 : v - 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        // The cast holds only while the player's core makes its own flags type here; playerWord
        // and playerByte are read through it.
        auto* f = static_cast<coreplayer::PlayerCompatibilityFlags*>(core->newCompatibilityFlags(c.group));
        EXPECT_EQ(f->playerWord, c.word);
        EXPECT_EQ(f->playerByte, c.byte);
        // The bit must be clear up to group 3 and set from group 4 on, so it has to lie above the
        // 0x7F of group 3.
        EXPECT_EQ((f->playerWord & coreplayer::PlayerCompatibilityFlags::kAllCompleteWithoutDebugger) != 0, c.allComplete);
        // The VM's own switches are those of the same level.
        skarvel::CompatibilityFlags vm(c.group);
        EXPECT_EQ(f->word, vm.word);
        EXPECT_EQ(f->byte, vm.byte);
    }
}

TEST(PlayerErrorsTest, TableIsSortedAndHoldsThePlayersRange) {
    ASSERT_GT(coreplayer::PlayerErrors::count(), 400u);
    EXPECT_EQ(coreplayer::PlayerErrors::idAt(0), 2000);
    EXPECT_EQ(coreplayer::PlayerErrors::idAt(coreplayer::PlayerErrors::count() - 1), 3746);
    // The strict comparison rules out duplicate ids as well as ids out of order.
    for (size_t i = 1; i < coreplayer::PlayerErrors::count(); i++)
        EXPECT_LT(coreplayer::PlayerErrors::idAt(i - 1), coreplayer::PlayerErrors::idAt(i));
    // An index one past the end gives -1 instead of an entry.
    EXPECT_EQ(coreplayer::PlayerErrors::idAt(coreplayer::PlayerErrors::count()), -1);
    EXPECT_STREQ(coreplayer::PlayerErrors::text(2025), "The supplied DisplayObject must be a child of the caller.");
    EXPECT_STREQ(coreplayer::PlayerErrors::text(2108), "Scene %1 was not found.");
    // 2016 lies between the first and last ids but has no entry, and 1999 lies below the first;
    // both give null, not an empty text.
    EXPECT_EQ(coreplayer::PlayerErrors::text(2016), nullptr);
    EXPECT_EQ(coreplayer::PlayerErrors::text(1999), nullptr);
}

// Keeps one char per code unit, so it suits only the plain Latin texts compared here. A null
// string gives "", the same as an empty one.
std::string narrow(skarvel::String* s) {
    std::string r;
    for (int32_t i = 0; s && i < s->length(); i++)
        r.push_back(char(skarvel::String::codeUnitAt(s, i)));
    return r;
}

// The player's table first, then the VM's; texts only with a debugger.
TEST_F(PlayerCoreTest, MessagesComeFromThePlayersTableFirst) {
    // 2016 has no text in the player's table, so even a debugging player gives the number alone;
    // 1009 lies below that table's first id and gets its text all the same.
    struct Case {
        bool debugger;
        int32_t id;
        const char* expected;
    } cases[] = {
        {false, 2025, "Error #2025"},
        {true, 2025, "Error #2025: The supplied DisplayObject must be a child of the caller."},
        {true, 2108, "Error #2108: Scene %1 was not found."},
        {true, 2016, "Error #2016"},
        {false, 2016, "Error #2016"},
        {true, 1009, "Error #1009: Cannot access a property or method of a null object reference."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // This puts the settings back to their defaults and drops the old core, so the debugger
        // switch has to be set again for each row, before the new core is made.
        restart();
        startCore([&](coreplayer::PlayerAvmSettings& s) { s.debugger = c.debugger; });
        EXPECT_EQ(narrow(core->errorMessage(c.id)), c.expected);
    }
}

TEST_F(PlayerCoreTest, ConsoleStreamHandsOverWholeLines) {
    startCore();
    // Drops whatever start-up may have printed, so that only the writes below count.
    lines.clear();
    core->console().write("one");
    EXPECT_TRUE(lines.empty());
    // The first newline completes the pending "one" to "one two", the second gives an empty line
    // of its own, and the third ends "three".
    core->console().write(" two\n\nthree\n");
    EXPECT_EQ(joined(), "one two\n\nthree\n");
}

TEST_F(PlayerCoreTest, ConstantStringsAreInternedByIndex) {
    startCore();
    struct Case {
        int32_t index;
        const char* text;
    } cases[] = {
        {coreplayer::kConstEmpty, ""},           {coreplayer::kConstActivate, "activate"},
        {coreplayer::kConstEnterFrame, "enterFrame"}, {coreplayer::kConstRender, "render"},
        {coreplayer::kConstThrottle, "throttle"}, {503, "suspend"},
        {504, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        skarvel::String* s = core->constant(c.index);
        EXPECT_EQ(narrow(s), c.text);
        // The same object is required, not just equal text. This also catches a null, which
        // narrow() would turn into "" and so let pass for the empty rows.
        EXPECT_EQ(s, core->internStringLatin1(c.text));
    }
}

TEST_F(PlayerCoreTest, WithoutThePlayerBlockOnlyTheVmRuns) {
    // startCore() sets the block before it calls this function, so clearing it here is what leaves
    // the player's classes out.
    startCore([](coreplayer::PlayerAvmSettings& s) { s.block = nullptr; });
    loadMovie("Empty");
    frames(2);
    // The movie names player classes that are not there.
    EXPECT_NE(joined().find("VerifyError: Error #1014"), std::string::npos) << joined();
    EXPECT_EQ(core->documentObject(), nullptr);
}

} // namespace
} // namespace bridgeTest
