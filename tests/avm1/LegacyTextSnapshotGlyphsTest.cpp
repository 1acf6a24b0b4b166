// TextSnapshot's glyph queries over static text in a font with layout:
// hitTestTextNearPos (direct hits on the glyphs' layout boxes, the nearest
// box centre within a distance) and getTextRunInfo (one description per
// character). Clip "s" holds "ab" at its origin and "cd" (over two lines)
// 60 pixels lower. The expected boxes are worked out here from the font's
// numbers: an em of 20480 units, ascent 16000, descent 4480, every advance
// 10240; the text is 400 twips high, its glyphs 300 twips apart.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "avm1/PlayerScriptSide.h"
#include "avm1/TextSnapshotNatives.h"
#include "player/CorePlayer.h"
#include "player/movie/ScriptPlayer.h"
#include "tests/player/player_fixture.h"
#include "tests/support/FontTags.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/SwfWriter.h"

using namespace avm1;

namespace {

constexpr double kEm = 20480, kAscent = 16000, kDescent = 4480, kAdvance = 10240, kHeight = 400, kPen = 300;

// A DefineFont3 of square glyphs with layout.
std::vector<uint8_t> layoutFont(uint16_t id, const std::string& name, const std::u16string& codes) {
    qeltest::ShapeWriter glyph(3);
    glyph.startRecordsWithoutStyles(1, 0);
    glyph.styleChange().moveTo(0, 0).fill0(1).end();
    glyph.lineTo(10240, 0).lineTo(0, -10240).lineTo(-10240, 0).lineTo(0, 10240).endShape();
    const std::vector<uint8_t> shape = glyph.data();
    qeltest::ByteWriter b;
    b.u16(id).u8(0x80 | 0x04).u8(1).u8(uint8_t(name.size()));
    b.bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    const uint32_t n = uint32_t(codes.size()), table = 2 * n + 2;
    b.u16(n);
    for (uint32_t i = 0; i <= n; ++i) b.u16(uint32_t(table + i * shape.size()));
    for (uint32_t i = 0; i < n; ++i) b.bytes(shape);
    for (char16_t code : codes) b.u16(code);
    b.u16(uint16_t(kAscent)).u16(uint16_t(kDescent)).u16(0);
    for (uint32_t i = 0; i < n; ++i) b.u16(uint16_t(kAdvance));
    for (uint32_t i = 0; i < n; ++i) b.rect(0, 10240, -10240, 0);
    b.u16(0); // no kerning
    return b.take();
}

// DefineText2 at the origin: one line per entry (baselines 400 twips apart
// from 400), the pen moving 300 twips a glyph and not going back.
std::vector<uint8_t> staticText(uint16_t id, uint16_t font, const std::vector<std::vector<int>>& lines) {
    qeltest::ByteWriter b;
    b.u16(id).rect(0, 2000, 0, 2000);
    b.matrix(qeltest::Matrix{});
    b.u8(2).u8(10);
    for (size_t l = 0; l < lines.size(); ++l) {
        if (l == 0) b.u8(0x80 | 0x08 | 0x04 | 0x02 | 0x01).u16(font).rgba(0xFF102030u).s16(0).s16(400).u16(uint16_t(kHeight));
        else b.u8(0x80 | 0x02).s16(int16_t(400 + 400 * l));
        b.u8(uint8_t(lines[l].size()));
        for (int g : lines[l]) b.ubits(uint32_t(g), 2).sbits(int32_t(kPen), 10);
        b.flushBits();
    }
    b.u8(0);
    return b.take();
}

std::vector<uint8_t> glyphMovie() {
    qeltest::SwfMovie m(8, 200 * 20, 200 * 20, 10 << 8);
    m.tag(75, layoutFont(1, "Boxes", u"abcd"));
    m.tag(33, staticText(2, 1, {{0, 1}}));
    m.tag(33, staticText(3, 1, {{2}, {3}}));
    auto place = [](uint16_t depth, uint16_t id, const char* name, int32_t ty) {
        static thread_local qeltest::Matrix mt;
        mt = qeltest::Matrix::translate(0, ty);
        qeltest::PlaceObject2 p;
        p.depth = depth;
        p.characterId = id;
        p.matrix = &mt;
        if (name) p.name = name;
        return qeltest::tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    };
    std::vector<uint8_t> body = place(1, 2, nullptr, 0);
    const std::vector<uint8_t> second = place(2, 3, nullptr, 1200), show = qeltest::tag(qeltest::tags::kShowFrame, {});
    body.insert(body.end(), second.begin(), second.end());
    body.insert(body.end(), show.begin(), show.end());
    m.tag(qeltest::movietags::kDefineSprite, qeltest::defineSpriteBody(4, 1, body));
    m.raw(place(1, 4, "s", 40 * 20));
    m.showFrame();
    m.showFrame();
    return m.build();
}

// A glyph's layout box in clip pixels: pen x and baseline y in twips.
struct Box {
    double x0, y0, x1, y1;
};
Box boxAt(double penX, double baseline) {
    const double k = kHeight / kEm;
    return {penX / 20, (baseline - kAscent * k) / 20, (penX + kAdvance * k) / 20, (baseline + kDescent * k) / 20};
}
// a, b, c, d.
const Box kBoxes[4] = {boxAt(0, 400), boxAt(kPen, 400), boxAt(0, 1200 + 400), boxAt(kPen, 1200 + 800)};

class LegacyTextSnapshotGlyphs : public qelplayertest::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        player = std::make_unique<coreplayer::CorePlayer>(settings());
        player->setLegacyScriptFactory(&PlayerScriptSide::create);
        ASSERT_TRUE(player->loadRootMovie(writeFile("glyphs.swf", glyphMovie())).ok);
        runUntil(*player, clock.nowMs() + 150, 10);
        side = dynamic_cast<PlayerScriptSide*>(player->legacyScriptSide());
        ASSERT_NE(side, nullptr);
        ScriptObject* root = side->objectFor(player->findLevel(0)->rootObject());
        ASSERT_NE(root, nullptr);
        const ScriptAtom args[1] = {rt().getMember(root, "s")};
        snap = rt().construct(rt().getMember(rt().global, "TextSnapshot"), args);
        ASSERT_TRUE(snap.isObject());
        keep = std::make_unique<ScriptRoot>(rt(), snap);
        ASSERT_EQ(text(call("getCount")), "4");
    }
    void TearDown() override {
        keep.reset();
        player.reset();
        PlayerFixture::TearDown();
    }
    ScriptRuntime& rt() { return side->runtime(); }
    ScriptAtom call(const char* method, std::vector<ScriptAtom> args = {}) {
        return rt().callMethod(snap, rt().intern(method), args);
    }
    std::string text(ScriptAtom v) { return v.isUndefined() ? "undefined" : rt().toUtf8(v); }
    ScriptAtom num(double d) { return rt().number(d); }
    double member(ScriptAtom o, const char* name) { return rt().toNumber(rt().getMember(o.object(), name)); }

    std::unique_ptr<coreplayer::CorePlayer> player;
    PlayerScriptSide* side = nullptr;
    ScriptAtom snap;
    std::unique_ptr<ScriptRoot> keep;
};

} // namespace

TEST_F(LegacyTextSnapshotGlyphs, HitTestTextNearPos) {
    // Inside each box, at its centre and near its corners.
    for (int i = 0; i < 4; ++i) {
        const Box& b = kBoxes[i];
        const double points[3][2] = {{(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2}, {b.x0 + 0.1, b.y0 + 0.1}, {b.x1 - 0.1, b.y1 - 0.1}};
        for (const auto& p : points)
            EXPECT_EQ(text(call("hitTestTextNearPos", {num(p[0]), num(p[1])})), std::to_string(i)) << p[0] << "," << p[1];
    }
    // Between "a" and "b" (x 12): nothing directly; the nearest centre is
    // a's, sqrt(7^2 + 4.375^2) = 8.25 pixels away.
    const double gapX = 12, gapY = 10;
    const double toA = std::hypot((kBoxes[0].x0 + kBoxes[0].x1) / 2 - gapX, (kBoxes[0].y0 + kBoxes[0].y1) / 2 - gapY);
    const struct { std::vector<double> args; const char* expected; } cases[] = {
        {{gapX, gapY}, "-1"},
        {{gapX, gapY, 0}, "-1"},
        {{gapX, gapY, toA - 0.1}, "-1"},
        {{gapX, gapY, toA + 0.1}, "0"},
        {{gapX, gapY, -(toA + 0.1)}, "0"},      // the distance's magnitude counts
        {{100, 150, 1e9}, "3"},                 // no limit: the nearest of all, "d"
        {{100, 150, 50}, "-1"},
        {{100, 150, std::numeric_limits<double>::infinity()}, "3"},
        {{gapX, gapY, std::numeric_limits<double>::quiet_NaN()}, "-1"},
        {{gapX}, "undefined"},                  // two or three arguments only
        {{gapX, gapY, 1, 2}, "undefined"},
    };
    for (const auto& k : cases) {
        std::vector<ScriptAtom> args;
        for (double d : k.args) args.push_back(num(d));
        EXPECT_EQ(text(call("hitTestTextNearPos", args)), k.expected) << k.args.size() << " arguments from " << k.args[0];
    }
}

TEST_F(LegacyTextSnapshotGlyphs, GetTextRunInfoDescribesEachCharacter) {
    call("setSelected", {num(1), num(3), ScriptAtom::boolean(true)});
    ScriptAtom info = call("getTextRunInfo", {num(0), num(4)});
    ASSERT_TRUE(info.isObject());
    ASSERT_EQ(member(info, "length"), 4);
    const double baselines[4] = {400, 400, 1600, 2000}, pens[4] = {0, kPen, 0, kPen};
    for (int i = 0; i < 4; ++i) {
        ScriptAtom o = rt().getMember(info.object(), rt().indexName(i));
        ASSERT_TRUE(o.isObject()) << i;
        EXPECT_EQ(text(rt().getMember(o.object(), "font")), "Boxes");
        EXPECT_EQ(member(o, "color"), double(0xFF102030u));
        EXPECT_EQ(member(o, "indexInRun"), i);
        EXPECT_EQ(member(o, "height"), kHeight / 20);
        // The glyph matrix (em units to clip twips) times 1024 / height.
        EXPECT_DOUBLE_EQ(member(o, "matrix_a"), 1024 / kEm);
        EXPECT_DOUBLE_EQ(member(o, "matrix_d"), 1024 / kEm);
        EXPECT_EQ(member(o, "matrix_b"), 0);
        EXPECT_EQ(member(o, "matrix_c"), 0);
        EXPECT_DOUBLE_EQ(member(o, "matrix_tx"), pens[i] / 20);
        EXPECT_DOUBLE_EQ(member(o, "matrix_ty"), baselines[i] / 20);
        EXPECT_EQ(text(rt().getMember(o.object(), "selected")), i == 1 || i == 2 ? "true" : "false");
        const Box& b = kBoxes[i];
        const double corners[4][2] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
        for (int k = 0; k < 4; ++k) {
            const std::string stem = "corner" + std::to_string(k);
            EXPECT_DOUBLE_EQ(member(o, (stem + "x").c_str()), corners[k][0]) << i << " " << stem;
            EXPECT_DOUBLE_EQ(member(o, (stem + "y").c_str()), corners[k][1]) << i << " " << stem;
        }
    }
    // Ranges: the end is exclusive; one before the start gives the start.
    const struct { double from, to; int count; int first; } ranges[] = {{1, 3, 2, 1}, {3, 1, 1, 3}, {-2, 99, 4, 0}, {2, 2, 1, 2}};
    for (const auto& r : ranges) {
        ScriptAtom part = call("getTextRunInfo", {num(r.from), num(r.to)});
        ASSERT_TRUE(part.isObject());
        EXPECT_EQ(member(part, "length"), r.count) << r.from << ".." << r.to;
        EXPECT_EQ(member(rt().getMember(part.object(), rt().indexName(0)), "indexInRun"), r.first);
    }
    EXPECT_EQ(text(call("getTextRunInfo", {num(0)})), "undefined");
    EXPECT_EQ(text(call("getTextRunInfo", {num(0), num(1), num(2)})), "undefined");
}
