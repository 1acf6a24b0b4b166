// TextSnapshot over a real clip holding two static texts: "ab" on one line
// and "cd" over two lines, in a SWF 6 movie.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/PlayerScriptSide.h"
#include "avm1/TextSnapshotNatives.h"
#include "player/movie/SObject.h"
#include "player/movie/StaticText.h"
#include "player/movie/StaticTextSnapshot.h"
#include "player/CorePlayer.h"
#include "player/movie/ScriptPlayer.h"
#include "tests/player/player_fixture.h"
#include "tests/support/FontTags.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/SwfWriter.h"

using namespace avm1;

namespace {

// DefineText2: one line per entry, each a list of glyph indices.
std::vector<uint8_t> staticText(uint16_t id, uint16_t font, const std::vector<std::vector<int>>& lines) {
    qeltest::ByteWriter b;
    b.u16(id).rect(0, 2000, 0, 2000);
    b.matrix(qeltest::Matrix{});
    // These widths must match the ubits and sbits calls below. Two bits reach glyphs 0 to 3, the
    // four letters of the font, and ten signed bits hold advances up to 511, enough for 300.
    b.u8(2).u8(10); // glyph bits, advance bits
    for (size_t l = 0; l < lines.size(); ++l) {
        // The first record sets font, colour, both offsets and height. Later ones carry only a new
        // y offset, 800 for the second line, and keep the font, colour and height already set.
        if (l == 0) b.u8(0x80 | 0x08 | 0x04 | 0x02 | 0x01).u16(font).rgba(0xFF000000u).s16(0).s16(400).u16(400);
        else b.u8(0x80 | 0x02).s16(int16_t(400 + 400 * l));
        b.u8(uint8_t(lines[l].size()));
        for (int g : lines[l]) b.ubits(uint32_t(g), 2).sbits(300, 10);
        // Each record starts on a byte boundary, so the partly filled byte has to be closed after
        // the glyphs.
        b.flushBits();
    }
    // A zero byte ends the list of text records.
    b.u8(0);
    return b.take();
}

// Builds the movie from the inside out: font 1, texts 2 and 3 that use it, sprite 4 that holds
// both, and a placed instance named "s". Each character is defined before the tag that refers to
// it.
std::vector<uint8_t> snapshotMovie() {
    qeltest::SwfMovie m(6, 200 * 20, 100 * 20, 10 << 8);
    m.tag(75, qeltest::squareGlyphFont(1, "Box", u"abcd"));
    m.tag(33, staticText(2, 1, {{0, 1}}));
    // Glyphs 2 and 3 are "c" and "d", given as two lines so that one text holds a line end of its
    // own.
    m.tag(33, staticText(3, 1, {{2}, {3}}));
    auto place = [](uint16_t depth, uint16_t id, const char* name) {
        qeltest::PlaceObject2 p;
        p.depth = depth;
        p.characterId = id;
        if (name) p.name = name;
        return qeltest::tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    };
    // The depths fix the order of the texts in the clip, "ab" at 1 and "cd" at 2, and the expected
    // indices follow from it: a is 0 and d is 3.
    std::vector<uint8_t> body = place(1, 2, nullptr);
    const std::vector<uint8_t> second = place(2, 3, nullptr), show = qeltest::tag(qeltest::tags::kShowFrame, {});
    body.insert(body.end(), second.begin(), second.end());
    body.insert(body.end(), show.begin(), show.end());
    m.tag(qeltest::movietags::kDefineSprite, qeltest::defineSpriteBody(4, 1, body));
    m.raw(place(1, 4, "s"));
    m.showFrame();
    m.showFrame();
    return m.build();
}

// Plays the movie in a real player, finds the clip "s" by script and builds one snapshot of it,
// which the tests then share as snap.
class LegacyTextSnapshot : public qelplayertest::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        player = std::make_unique<coreplayer::CorePlayer>(settings());
        // The factory is set before the movie loads, so that the player has a script side when the
        // clip is looked up.
        player->setLegacyScriptFactory(&PlayerScriptSide::create);
        ASSERT_TRUE(player->loadRootMovie(writeFile("snapshot.swf", snapshotMovie())).ok);
        // Lets the movie play for 150 ms of the test clock, so the clip has been placed before the
        // script asks for it.
        runUntil(*player, clock.nowMs() + 150, 10);
        side = dynamic_cast<PlayerScriptSide*>(player->legacyScriptSide());
        ASSERT_NE(side, nullptr);
        ScriptObject* root = side->objectFor(player->findLevel(0)->rootObject());
        ASSERT_NE(root, nullptr);
        clip = rt().getMember(root, "s");
        ASSERT_TRUE(clip.isObject());
        const ScriptAtom args[1] = {clip};
        snap = rt().construct(rt().getMember(rt().global, "TextSnapshot"), args);
        ASSERT_TRUE(snap.isObject());
        ASSERT_EQ(snap.object()->kind(), ObjectKindTextSnapshot::TextSnapshot);
        // The snapshot is held only by a C++ member, so it needs a root to survive a collection
        // between calls.
        keep = std::make_unique<ScriptRoot>(rt(), snap);
    }
    void TearDown() override {
        // The root refers to the runtime, which is reached through the player, so it has to go
        // first.
        keep.reset();
        player.reset();
        PlayerFixture::TearDown();
    }
    ScriptRuntime& rt() { return side->runtime(); }
    // Undefined becomes a word of its own, so a call refused for its arguments can be told from
    // one that answers with empty text.
    std::string call(const char* method, std::vector<ScriptAtom> args = {}) {
        ScriptAtom r = rt().callMethod(snap, rt().intern(method), args);
        return r.isUndefined() ? "undefined" : rt().toUtf8(r);
    }
    ScriptAtom num(double d) { return rt().number(d); }
    ScriptAtom flag(bool b) { return ScriptAtom::boolean(b); }

    std::unique_ptr<coreplayer::CorePlayer> player;
    // Borrowed from the player and valid only as long as it lives.
    PlayerScriptSide* side = nullptr;
    ScriptAtom clip, snap;
    std::unique_ptr<ScriptRoot> keep;
};

} // namespace

TEST_F(LegacyTextSnapshot, TextRangesAndSearch) {
    const struct { const char* method; std::vector<double> args; const char* expected; } cases[] = {
        {"getCount", {}, "4"},
        {"getCount", {1}, "undefined"},          // the count takes no argument
        {"getText", {0, 4}, "abcd"},
        {"getText", {1, 3}, "bc"},               // the end is exclusive
        {"getText", {3, 1}, "d"},                // an end before the start gives the start's character
        {"getText", {-5, 99}, "abcd"},
        {"getText", {0}, "undefined"},
        {"findText", {0}, "undefined"},
    };
    for (const auto& k : cases) {
        std::vector<ScriptAtom> args;
        for (double d : k.args) args.push_back(num(d));
        EXPECT_EQ(call(k.method, args), k.expected) << k.method << " " << k.args.size();
    }
    // With line ends: an LF inside the second text and one between the texts.
    EXPECT_EQ(call("getText", {num(0), num(4), flag(true)}), "ab\nc\nd");
    EXPECT_EQ(call("getText", {num(2), num(4), flag(true)}), "c\nd");
    // Indices run over both texts, so "bc" is found at 1 although its letters lie in different
    // texts. The search only goes forward: from 2 it fails. A start of 4, equal to the count, a
    // negative start and an empty text all give -1, even where the letter exists.
    const struct { double start; const char* text; bool exact; const char* expected; } finds[] = {
        {0, "bc", true, "1"}, {2, "bc", true, "-1"}, {0, "CD", false, "2"}, {0, "CD", true, "-1"},
        {4, "d", true, "-1"}, {0, "", true, "-1"},   {-1, "a", true, "-1"}};
    for (const auto& f : finds)
        EXPECT_EQ(call("findText", {num(f.start), rt().string(std::string_view(f.text)), flag(f.exact)}), f.expected)
            << f.text << " from " << f.start;
}

TEST_F(LegacyTextSnapshot, SelectionByRange) {
    EXPECT_EQ(call("getSelected", {num(0), num(4)}), "false");
    EXPECT_EQ(call("getSelectedText"), "");
    // Selects characters 1 and 2, the end being exclusive, so the selection takes the last letter
    // of one text and the first of the next.
    call("setSelected", {num(1), num(3), flag(true)});
    EXPECT_EQ(call("getSelected", {num(0), num(1)}), "false");
    // One selected character in the range is enough: 0 is not selected but 1 is.
    EXPECT_EQ(call("getSelected", {num(0), num(2)}), "true");
    EXPECT_EQ(call("getSelected", {num(0), num(2), num(0)}), "undefined"); // three arguments: nothing
    EXPECT_EQ(call("getSelectedText"), "bc");
    // The selected text can also carry line ends, here the one between the two static texts.
    EXPECT_EQ(call("getSelectedText", {flag(true)}), "b\nc");
    // A false flag removes just the given range from the selection and leaves "b" selected.
    call("setSelected", {num(2), num(3), flag(false)});
    EXPECT_EQ(call("getSelectedText"), "b");
    // The missing flag is not taken as true or false; the call is ignored and the selection stays
    // as it was.
    call("setSelected", {num(0), num(4)}); // two arguments: nothing
    EXPECT_EQ(call("getSelectedText"), "b");
    EXPECT_EQ(call("setSelectColor", {num(0xFF0000)}), "undefined");
    // Construction needs exactly one clip.
    for (std::vector<ScriptAtom> args : {std::vector<ScriptAtom>{}, std::vector<ScriptAtom>{num(1)},
                                         std::vector<ScriptAtom>{clip, clip}}) {
        ScriptAtom other = rt().construct(rt().getMember(rt().global, "TextSnapshot"), args);
        // Construction still gives an object for wrong arguments, but one that is not of the
        // snapshot kind.
        EXPECT_NE(other.object()->kind(), ObjectKindTextSnapshot::TextSnapshot);
    }
}

// The selection and its colour live in the static texts themselves: a
// second snapshot of the clip sees none (making it cleared them), and the
// first one's answers follow.
TEST_F(LegacyTextSnapshot, SelectionLivesInTheStaticTexts) {
    coreplayer::SObject* node = displayObjectNode(clip);
    ASSERT_NE(node, nullptr);
    // The clip's children come in depth order, so first is the text "ab" and second is "cd".
    coreplayer::SObject* first = node->firstChild;
    ASSERT_NE(first, nullptr);
    coreplayer::SObject* second = first->nextSibling;
    ASSERT_NE(second, nullptr);
    call("setSelected", {num(1), num(3), flag(true)});
    call("setSelectColor", {num(0x00FF00)});
    // Positions here count within one text, and both ends are included. The snapshot's range 1 to
    // 3 therefore becomes position 1 of the first text and position 0 of the second.
    EXPECT_FALSE(coreplayer::isStaticTextSelected(*first, 0, 0));
    EXPECT_TRUE(coreplayer::isStaticTextSelected(*first, 1, 1));
    EXPECT_TRUE(coreplayer::isStaticTextSelected(*second, 0, 0));
    EXPECT_FALSE(coreplayer::isStaticTextSelected(*second, 1, 1));
    ASSERT_NE(coreplayer::staticTextSelection(*first), nullptr);
    // The script gives a plain RGB value, and the stored colour has full alpha added.
    EXPECT_EQ(coreplayer::staticTextSelection(*first)->color, 0xFF00FF00u);

    const ScriptAtom args[1] = {clip};
    ScriptAtom again = rt().construct(rt().getMember(rt().global, "TextSnapshot"), args);
    ScriptRoot keepAgain(rt(), again);
    // The selection record itself is gone, and not merely emptied, once the second snapshot has
    // been made.
    EXPECT_EQ(coreplayer::staticTextSelection(*first), nullptr);
    // These calls go to the first snapshot, which keeps no copy of the selection and so reports
    // none.
    EXPECT_EQ(call("getSelected", {num(0), num(4)}), "false");
    EXPECT_EQ(call("getSelectedText"), "");
}
