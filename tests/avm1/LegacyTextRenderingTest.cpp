// The text rendering settings of legacy text fields and TextRenderer: what
// script sets reaches the field's own settings record (the one the glyph
// renderer reads), and the pictures the player draws change with them: the
// distance-field path for "advanced", bolder glyphs for a positive
// thickness, the outline fill again for "normal", a movie table's cutoffs.
// The field is "f" of a SWF 8 movie, embedded font "Shapes", 20 pixels.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/GeometryGlue.h"
#include "avm1/PlayerScriptSide.h"
#include "player/CorePlayer.h"
#include "player/movie/EditText.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "tests/player/player_fixture.h"
#include "tests/support/FontTags.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/SwfWriter.h"
#include "text/Saffron.h"

using namespace avm1;
using coreplayer::RichEdit;

namespace {

// DefineFont3 "Shapes" with layout: 'A' a square, 'B' a triangle with a
// curved side.
std::vector<uint8_t> shapesFont(uint16_t id) {
    // Glyph shapes carry no style list; fill 1 just marks the inside. DefineFont3 has 20480 units
    // to the em and y grows downwards, so this square stands on the baseline, half an em wide: 10
    // pixels at the field's 20.
    qeltest::ShapeWriter square(3);
    square.startRecordsWithoutStyles(1, 0);
    square.styleChange().moveTo(0, 0).fill0(1).end();
    square.lineTo(10240, 0).lineTo(0, -10240).lineTo(-10240, 0).lineTo(0, 10240).endShape();
    qeltest::ShapeWriter triangle(3);
    triangle.startRecordsWithoutStyles(1, 0);
    triangle.styleChange().moveTo(0, 0).fill0(1).end();
    triangle.lineTo(12288, 0).curveTo(-2048, -6144, -4096, -8192).lineTo(-6144, 8192).endShape();
    const std::vector<uint8_t> a = square.data(), b = triangle.data();
    qeltest::ByteWriter w;
    // 0x80 says layout data follows the codes, 0x04 that codes are 16 bits wide. The bold and
    // italic bits stay clear, which makes this the "normal" style that the last table in
    // TextRendererMembers has to name.
    w.u16(id).u8(0x80 | 0x04).u8(1).u8(6);
    w.bytes(reinterpret_cast<const uint8_t*>("Shapes"), 6);
    w.u16(2);
    // Offsets count from the start of the offset table itself: two glyph entries and the code
    // table's entry, 2 bytes each, put the first glyph at 6.
    const uint32_t table = 6;
    w.u16(table).u16(uint32_t(table + a.size())).u16(uint32_t(table + a.size() + b.size()));
    w.bytes(a).bytes(b);
    w.u16('A').u16('B');
    // Ascent, descent and leading, then the advances. 12288 and 14336 units are 12 and 14 pixels
    // at size 20, so "ABAB" takes 52 pixels and fits the field on one line.
    w.u16(16384).u16(4096).s16(0);
    w.s16(12288).s16(14336);
    w.rect(0, 10240, -10240, 0).rect(0, 12288, -8192, 0);
    w.u16(0);
    return w.take();
}

std::vector<uint8_t> renderingMovie() {
    // Sizes are in twips, 20 to the pixel; the rate is 8.8 fixed point, so 10 << 8 is 10 frames a
    // second.
    qeltest::SwfMovie m(8, 200 * 20, 100 * 20, 10 << 8);
    m.tag(75, shapesFont(1));
    qeltest::ByteWriter b;
    // 4000 x 1000 twips is 200 x 50 pixels, the size of the bitmap picture() draws into.
    b.u16(2).rect(0, 4000, 0, 1000);
    b.u16(RichEdit::kHasFont | RichEdit::kHasText | RichEdit::kHasColor | RichEdit::kEmbedFonts);
    // Font 1 is the one defined above; a height of 400 twips gives 20 pixels.
    b.u16(1).u16(400);
    b.u8(0).u8(0).u8(0xff).u8(0xff); // blue
    b.string("");
    b.string("ABAB");
    m.tag(37, b.take());
    qeltest::PlaceObject2 p;
    p.depth = 1;
    p.characterId = 2;
    p.name = "f";
    m.raw(qeltest::tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p)));
    m.showFrame();
    m.showFrame();
    return m.build();
}

// Each test gets a fresh player with the movie running, and reaches the field two ways: through
// script properties, and through record(), which shows what the setters stored.
class LegacyTextRendering : public qelplayertest::PlayerFixture {
protected:
    void SetUp() override {
        // Saffron is reached through a static call rather than through the player, so it is torn
        // down on both sides of a test to keep one test's glyph state out of the next.
        coreplayer::Saffron::destroy();
        PlayerFixture::SetUp();
        player = std::make_unique<coreplayer::CorePlayer>(settings());
        player->setLegacyScriptFactory(&PlayerScriptSide::create);
        ASSERT_TRUE(player->loadRootMovie(writeFile("rendering.swf", renderingMovie())).ok);
        // At 100 ms a frame, 150 ms is enough for the first frame to place "f".
        runUntil(*player, clock.nowMs() + 150, 10);
        side = dynamic_cast<PlayerScriptSide*>(player->legacyScriptSide());
        ASSERT_NE(side, nullptr);
        root = side->objectFor(player->findLevel(0)->rootObject());
        ASSERT_NE(root, nullptr);
        field = rt().getMember(root, "f");
        ASSERT_TRUE(field.isObject());
        renderer = rt().getMember(rt().getMember(rt().getMember(rt().global, "tevix").object(), "text").object(), "TextRenderer");
        ASSERT_TRUE(renderer.isObject());
    }
    void TearDown() override {
        // The player goes first, while the fixture and Saffron are still there. From here on side
        // and root must not be used.
        player.reset();
        PlayerFixture::TearDown();
        coreplayer::Saffron::destroy();
    }
    ScriptRuntime& rt() { return side->runtime(); }
    ScriptAtom num(double d) { return rt().number(d); }
    ScriptAtom str(const char* s) { return rt().string(std::string_view(s)); }
    std::string text(ScriptAtom v) { return v.isUndefined() ? "undefined" : rt().toUtf8(v); }
    std::string read(ScriptAtom o, const char* name) { return text(rt().getMember(o.object(), name)); }
    void set(ScriptAtom o, const char* name, ScriptAtom v) { rt().setMember(o.object(), name, v); }
    // Looks the node up afresh on each call; the field must still be on the stage.
    coreplayer::TextRenderSettings& record() {
        coreplayer::SObject* n = displayObjectNode(field);
        return coreplayer::editTextField(*n)->renderSettings(n->character);
    }
    // The field drawn by the player onto white: its pixels, and the ink
    // (how much the red channel lost).
    std::vector<uint32_t> picture(long* ink = nullptr) {
        ScriptObject* cls = classByDottedName(rt(), "tevix.display.BitmapData");
        const ScriptAtom args[4] = {num(200), num(50), ScriptAtom::boolean(false), num(double(0xFFFFFFFFu))};
        ScriptAtom bd = rt().construct(rt().objectValue(cls), args);
        // The 10,000 getPixel calls below run script code, so the bitmap is rooted against
        // collection meanwhile.
        ScriptRoot keep(rt(), bd);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot
        // stand in a function that returns one.
        EXPECT_EQ(text(rt().callMethod(bd, rt().intern("draw"), std::vector<ScriptAtom>{field})), "0");
        std::vector<uint32_t> out;
        long total = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 200; ++x) {
                const ScriptAtom xy[2] = {num(x), num(y)};
                const uint32_t p = uint32_t(rt().toInt32(rt().callMethod(bd, rt().intern("getPixel"), xy)));
                out.push_back(p);
                // The text is blue, without red: a white pixel adds 0, a fully covered one 255, a
                // half covered one about 128.
                total += 255 - long(p >> 16 & 0xFF);
            }
        if (ink) *ink = total;
        return out;
    }

    std::unique_ptr<coreplayer::CorePlayer> player;
    PlayerScriptSide* side = nullptr;
    ScriptObject* root = nullptr;
    ScriptAtom field, renderer;
};

} // namespace

TEST_F(LegacyTextRendering, FieldSettingsReachTheRecordTheRendererReads) {
    // A definition without CSM settings is normal; grid fitting unset is pixel.
    EXPECT_EQ(read(field, "antiAliasType"), "normal");
    EXPECT_EQ(read(field, "gridFitType"), "pixel");
    const struct { const char* property; ScriptAtom value; const char* reads; } cases[] = {
        {"antiAliasType", str("advanced"), "advanced"},
        {"antiAliasType", str("ADVANCED"), "advanced"}, // exact names only: no change
        {"gridFitType", str("subpixel"), "subpixel"},
        {"gridFitType", str("none"), "none"},
        {"gridFitType", str("Pixel"), "none"},
        {"thickness", num(300), "300"},                 // SWF 8 fields keep any value
        {"sharpness", num(-12.5), "-12.5"},
    };
    // The rows run in order on one field, so a refused value must read back as the row before left
    // it: "Pixel" still gives "none".
    for (const auto& k : cases) {
        set(field, k.property, k.value);
        EXPECT_EQ(read(field, k.property), k.reads) << k.property;
    }
    EXPECT_EQ(record().antiAliasType, coreplayer::TextRenderSettings::kAdvanced);
    EXPECT_EQ(record().gridFitType, coreplayer::TextRenderSettings::kGridNone);
    EXPECT_EQ(record().thickness, 300.0f);
    EXPECT_EQ(record().sharpness, -12.5f);
}

TEST_F(LegacyTextRendering, TheSettingsChangeWhatIsDrawn) {
    long normalInk = 0, advancedInk = 0, boldInk = 0;
    const std::vector<uint32_t> normal = picture(&normalInk);
    // With no ink at all the comparisons below would say nothing.
    ASSERT_GT(normalInk, 0);
    set(field, "antiAliasType", str("advanced"));
    const std::vector<uint32_t> advanced = picture(&advancedInk);
    EXPECT_NE(advanced, normal);
    // The same glyphs: the ink agrees within the distance field's band.
    EXPECT_NEAR(double(advancedInk), double(normalInk), normalInk * 0.25);
    set(field, "thickness", num(200));
    picture(&boldInk);
    // At least 5 percent more: 100000 of advanced ink would need over 105000 here.
    EXPECT_GT(boldInk, advancedInk * 1.05);
    set(field, "thickness", num(0));
    // Exact equality: no bold glyph may be left over once the thickness is 0 again.
    EXPECT_EQ(picture(), advanced);
    set(field, "antiAliasType", str("normal"));
    EXPECT_EQ(picture(), normal);
}

TEST_F(LegacyTextRendering, TextRendererMembers) {
    coreplayer::MovieTextRendering& movie = player->findLevel(0)->textRendering;
    EXPECT_EQ(read(renderer, "antiAliasType"), "default");
    EXPECT_EQ(read(renderer, "maxLevel"), "4");
    EXPECT_EQ(read(renderer, "displayMode"), "crt");
    const struct { const char* property; ScriptAtom value; const char* reads; } cases[] = {
        {"antiAliasType", str("on"), "on"},   {"antiAliasType", str("default"), "default"},
        {"antiAliasType", str("ON"), "off"},  {"maxLevel", num(7), "7"},
        {"maxLevel", num(5), "7"},            {"maxLevel", num(3), "3"},
        {"displayMode", str("lcd"), "crt"},
    };
    // Order matters here too: 5 is refused and leaves 7, while "ON" is not ignored but turns the
    // switch off.
    for (const auto& k : cases) {
        set(renderer, k.property, k.value);
        EXPECT_EQ(read(renderer, k.property), k.reads) << k.property;
    }
    EXPECT_EQ(movie.maxLevel, 3);
    // The movie's switch decides over the field's own setting.
    set(field, "antiAliasType", str("advanced"));
    // Still off from the "ON" row above, so the field reads "normal" although "advanced" was just
    // set.
    EXPECT_EQ(movie.antiAliasSwitch, 0);
    EXPECT_EQ(read(field, "antiAliasType"), "normal");
    set(renderer, "antiAliasType", str("on"));
    set(field, "antiAliasType", str("normal"));
    EXPECT_EQ(read(field, "antiAliasType"), "advanced");
    set(renderer, "antiAliasType", str("default"));

    // A table: rows from the objects of the array (defaults for missing
    // members, other elements skipped), of the colour type named.
    ScriptObject* rows = rt().newArray();
    ScriptObject* row = rt().newObject();
    rt().setMember(row, "fontSize", num(12));
    rt().setMember(row, "insideCutoff", num(0.7));
    rows->pushElement(rt().objectValue(row));
    rows->pushElement(num(5));
    // An empty object still makes a row, all defaults; with the number skipped, three elements
    // give two rows.
    rows->pushElement(rt().objectValue(rt().newObject()));
    const size_t before = movie.tables.size();
    const uint32_t generation = movie.generation;
    auto setTable = [&](std::vector<ScriptAtom> args) { rt().callMethod(renderer, rt().intern("setAdvancedAntiAliasingTable"), args); };
    setTable({str("Shapes"), str("bold"), str("light")}); // too few arguments
    // A number in place of the style name is refused as well.
    setTable({str("Shapes"), num(1), str("light"), rt().objectValue(rows)});
    EXPECT_EQ(movie.tables.size(), before);
    setTable({str("Shapes"), str("bold"), str("light"), rt().objectValue(rows)});
    ASSERT_EQ(movie.tables.size(), before + 1);
    const coreplayer::CSMTable& t = movie.tables.at(movie.tables.size() - 1);
    EXPECT_EQ(t.fontName, "Shapes");
    EXPECT_EQ(t.style, 1);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0].fontSize, 12.0f);
    EXPECT_EQ(t.rows[0].insideCutoff, 0.7f);
    // Not set on the row, so this is the default, as is the second row's size of 16.
    EXPECT_EQ(t.rows[0].outsideCutoff, -0.56f);
    EXPECT_EQ(t.rows[0].colorType, 1);
    EXPECT_EQ(t.rows[1].fontSize, 16.0f);
    // The counter must move on when a table is added.
    EXPECT_GT(movie.generation, generation);

    // A table for the field's font and style changes its advanced picture.
    set(field, "antiAliasType", str("advanced"));
    long before20 = 0, after20 = 0;
    picture(&before20);
    ScriptObject* thin = rt().newArray();
    // The sizes lie on either side of the field's 20 and share the same cutoffs, so the result
    // does not hinge on which row is used or how the two are blended.
    for (double size : {8.0, 40.0}) {
        ScriptObject* r = rt().newObject();
        rt().setMember(r, "fontSize", num(size));
        rt().setMember(r, "insideCutoff", num(1.5));
        rt().setMember(r, "outsideCutoff", num(1.2));
        thin->pushElement(rt().objectValue(r));
    }
    setTable({str("Shapes"), str("normal"), str("dark"), rt().objectValue(thin)});
    picture(&after20);
    // Higher cutoffs count less of the distance field as ink, so the glyphs get thinner. Only the
    // table changed between the two pictures.
    EXPECT_LT(after20, before20);
}
