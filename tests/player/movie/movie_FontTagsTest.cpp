// Font tags: names and styles, fallback lookups by version, kerning, align
// zones and font info.
#include <gtest/gtest.h>

#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using coreplayer::CharacterDef;
using coreplayer::ScriptPlayer;

namespace {

// DefineFont2/3 with `glyphs` empty glyphs, wide codes, and a layout with
// one kerning record.
std::vector<uint8_t> font(uint16_t id, const std::string& name, uint8_t flags, int glyphs, bool layout) {
    ByteWriter b;
    b.u16(id).u8(flags | 0x04 | (layout ? 0x80 : 0)).u8(1).u8(static_cast<uint32_t>(name.size()));
    b.bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    b.u16(static_cast<uint32_t>(glyphs));
    const uint32_t table = 2 * static_cast<uint32_t>(glyphs + 1);
    for (int i = 0; i < glyphs; ++i) b.u16(table + static_cast<uint32_t>(i));
    b.u16(table + static_cast<uint32_t>(glyphs)); // code table offset
    for (int i = 0; i < glyphs; ++i) b.u8(0);     // glyphs: end records
    for (int i = 0; i < glyphs; ++i) b.u16(0x41 + static_cast<uint32_t>(i));
    if (layout) {
        b.u16(10).u16(2).u16(0);
        for (int i = 0; i < glyphs; ++i) b.u16(100);
        for (int i = 0; i < glyphs; ++i) b.rect(0, 10, 0, 10);
        b.u16(1).u16(0x41).u16(0x56).s16(-120);
    }
    return b.take();
}

ScriptPlayer* load(RecordingMovieHost& host, std::unique_ptr<ScriptPlayer>& holder, int version,
                   const std::vector<std::pair<int, std::vector<uint8_t>>>& tagList) {
    SwfMovie m(version);
    for (const auto& [code, body] : tagList) m.tag(code, body);
    m.showFrame();
    holder = std::make_unique<ScriptPlayer>(&host);
    feed(*holder, m.build(), 0);
    return holder.get();
}

} // namespace

TEST(MovieFontTags, LookupsByStyleAndVersion) {
    RecordingMovieHost host;
    std::unique_ptr<ScriptPlayer> holder;
    ScriptPlayer* m9 = load(host, holder, 9, {{48, font(1, "Sans", 0x01, 2, true)}, {75, font(2, "Sans", 0x01, 2, false)},
                                              {48, font(3, "Serif", 0, 1, false)}});
    EXPECT_EQ(m9->findEmbeddedFont("Sans", 0x01, false, false)->id, 1); // the first under a key keeps it
    EXPECT_EQ(m9->findEmbeddedFont("Serif", 0x02, false, true)->id, 3); // italic falls back to regular
    EXPECT_EQ(m9->findEmbeddedFont("Serif", 0x02, false, false), nullptr);
    EXPECT_EQ(m9->findEmbeddedFont("Sans", 0, false, true)->id, 1);      // regular falls back to bold
    CharacterDef* sans = m9->findCharacter(1);
    ASSERT_NE(sans->kindData.font.tables, nullptr);
    EXPECT_EQ(sans->kindData.font.tables->glyphBounds.size(), 2u);
    EXPECT_EQ(sans->kindData.font.tables->kerning.at(0x41u << 16 | 0x56), -120);
    EXPECT_EQ(host.invalidCount, 0);
    RecordingMovieHost host8;
    std::unique_ptr<ScriptPlayer> holder8;
    ScriptPlayer* m8 = load(host8, holder8, 8, {{48, font(3, "Serif", 0, 1, false)}});
    EXPECT_EQ(m8->findEmbeddedFont("Serif", 0x02, false, true), nullptr); // no fallback below version 9
}

TEST(MovieFontTags, AlignZonesAndFontInfo) {
    // Zones for 2 of 3 glyphs: the font loses its glyphs.
    ByteWriter zones;
    zones.u16(1).u8(0x40);
    for (int i = 0; i < 2; ++i) zones.u8(2).u32(1).u32(2).u8(3);
    RecordingMovieHost host;
    std::unique_ptr<ScriptPlayer> holder;
    ScriptPlayer* m = load(host, holder, 10, {{75, font(1, "Z", 0, 3, false)}, {73, zones.take()}});
    CharacterDef* f = m->findCharacter(1);
    EXPECT_EQ(f->kindData.font.glyphCount, 0);
    EXPECT_EQ(f->kindData.font.csmHint, 1);
    EXPECT_GT(host.invalidCount, 0);
    // Complete zones are kept by glyph code.
    ByteWriter full;
    full.u16(1).u8(0x80);
    for (int i = 0; i < 3; ++i) full.u8(2).u32(7).u32(8).u8(3);
    RecordingMovieHost host2;
    std::unique_ptr<ScriptPlayer> holder2;
    ScriptPlayer* m2 = load(host2, holder2, 10, {{75, font(1, "Z", 0, 3, false)}, {73, full.take()}});
    CharacterDef* f2 = m2->findCharacter(1);
    EXPECT_EQ(f2->kindData.font.csmHint, 2);
    ASSERT_EQ(f2->kindData.font.tables->alignZones.size(), 3u);
    EXPECT_EQ(f2->kindData.font.tables->alignZones.at(0x42).zone1, 8u);
    EXPECT_EQ(host2.invalidCount, 0);
    // DefineFontInfo with the ShiftJIS flag: language 2; bold and italic styles.
    ByteWriter info;
    info.u16(5).u8(4).bytes(std::vector<uint8_t>{'M', 'o', 'n', 'o'}).u8(0x10 | 0x04 | 0x02).u8('A');
    RecordingMovieHost host3;
    std::unique_ptr<ScriptPlayer> holder3;
    ScriptPlayer* m3 = load(host3, holder3, 10, {{10, ByteWriter().u16(5).u16(2).u8(0).take()}, {13, info.take()}});
    EXPECT_EQ(m3->findCharacter(5)->kindData.font.language, 2);
    EXPECT_EQ(m3->findEmbeddedFont("Mono", 0x03, false, false)->id, 5);
}
