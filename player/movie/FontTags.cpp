// Font definition tags. Glyph outlines stay in the movie's bytes for the
// glyph renderer; these handlers keep names, tables and offsets.
#include <new>
#include <string>

#include "player/movie/CharacterDef.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"

namespace coreplayer {

namespace {

// The tables are made on first need and kept in the character's font data, so layout data and
// align zones end up in the same object. Until then `f.tables` is null, and readers must test for
// that.
FontTables* tablesOf(CharacterDef* c) {
    FontKindData& f = c->kindData.font;
    if (!f.tables) f.tables = new FontTables;
    return f.tables;
}

// Offset of the code table: the offset table entry after the last glyph.
uint32_t codeTableOffset(const FontKindData& f) {
    // The table holds one entry more than there are glyphs, each of 4 bytes when flag 0x08 is set
    // and 2 otherwise. With 3 narrow glyphs the entry sits at bytes 6 and 7, so at least 8 bytes
    // of font data are needed; with fewer the result is 0xFFFFFFFF. The offset counts from
    // `fontData` and is not checked against its length here, so callers must do that.
    const bool wide = f.flags & 0x08;
    const int64_t at = static_cast<int64_t>(f.glyphCount) * (wide ? 4 : 2);
    if (at + (wide ? 4 : 2) > f.fontDataLength) return 0xFFFFFFFFu;
    const uint8_t* p = f.fontData + at;
    return wide ? static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                : static_cast<uint32_t>(p[0] | p[1] << 8);
}

} // namespace

void ScriptThread::defineFont() {
    CharacterDef* c = movie_->createCharacter(reader_.readU16(), reader_.tagStart());
    if (!c) return;
    c->kind = kCharFont;
    c->tag = 10;
    FontKindData& f = c->kindData.font;
    f.csmHint = 1;
    // A count of zero makes defineFontAlignZones take only the hint for such a font and leave its
    // zones unread.
    f.glyphCount = 0;
    // This points into the movie's own bytes, so it holds only while they stay in place.
    f.fontData = movie_->data() + reader_.position();
    f.fontDataLength = reader_.end() - reader_.position();
    setCharacterData(c);
    // The first offset tells the glyph count; every offset must lie in the tag.
    if (f.fontDataLength >= 2) {
        SWFStream t;
        t.attachAt(reader_, reader_.position(), reader_.end());
        if (!t.checkOffsetTable(0, 0)) markContentInvalid("the glyph offsets of a DefineFont leave the tag");
    }
}

void ScriptThread::defineFont2(int code) {
    CharacterDef* c = movie_->createCharacter(reader_.readU16(), reader_.tagStart());
    if (!c) return;
    c->kind = kCharFont;
    // The tag and the flags must be set before readFontName, which takes the style from the flags
    // only when the tag is 48 or 75.
    c->tag = static_cast<uint16_t>(code);
    FontKindData& f = c->kindData.font;
    f.csmHint = 1;
    f.flags = reader_.readU8();
    uint8_t language = reader_.readU8();
    // Up to version 5 the language byte is read but ignored, and flag 0x40 picks 2 or 1. Later
    // versions use the byte, with 0 taken as 1.
    if (movie_->version() <= 5)
        f.language = (f.flags & 0x40) ? 2 : 1;
    else
        f.language = language ? language : 1;
    const int32_t nameStart = reader_.position();
    readFontName(c, code);
    f.glyphCount = reader_.readU16();
    // Counts the name's length byte, the name and the glyph count: a 5-byte name gives 1 + 5 + 2 =
    // 8.
    f.nameRecordSize = reader_.position() - nameStart;
    f.fontData = movie_->data() + reader_.position();
    f.fontDataLength = reader_.end() - reader_.position();
    if (f.fontDataLength < 0) {
        reader_.setError();
        f.fontDataLength = 0;
        return;
    }
    setCharacterData(c);
    const bool wide = f.flags & 0x08;
    // The check runs on a second stream because `reader_` has to stay at the start of the font
    // data: the code table's position is reckoned from it below.
    SWFStream t;
    t.attachAt(reader_, reader_.position(), reader_.end());
    if (!t.checkOffsetTable(f.glyphCount, f.flags)) {
        markContentInvalid("the glyph offsets of a font leave the tag");
        return;
    }
    if (!(f.flags & 0x80)) return;
    // Layout: code table, metrics, advances, bounds, kerning.
    const uint32_t codeTable = codeTableOffset(f);
    if (codeTable == 0xFFFFFFFFu || codeTable > static_cast<uint32_t>(f.fontDataLength)) {
        markContentInvalid("the code table of a font lies outside it");
        return;
    }
    SWFStream r;
    r.attachAt(reader_, reader_.position() + static_cast<int32_t>(codeTable), reader_.end());
    const bool wideCodes = f.flags & 0x04;
    // Codes, metrics and advances are stepped over, not stored. For 10 glyphs with wide codes that
    // is 20 + 6 + 20 = 46 bytes before the first bounds.
    r.skipBytes(f.glyphCount * (wideCodes ? 2 : 1));
    r.skipBytes(6);
    r.skipBytes(f.glyphCount * 2);
    FontTables* tables = tablesOf(c);
    tables->glyphBounds.reserve(f.glyphCount);
    // Data that runs out ends the loop early, so `glyphBounds` can hold fewer entries than
    // `glyphCount`; check its size before indexing by glyph.
    for (int i = 0; i < f.glyphCount && r.position() < r.end(); ++i) {
        SRECT b;
        r.readRect(b);
        if (r.error()) break;
        tables->glyphBounds.push_back(b);
    }
    uint16_t kerning = r.readU16();
    for (int i = 0; i < kerning && !r.error() && r.position() < r.end(); ++i) {
        uint32_t a = wideCodes ? r.readU16() : r.readU8();
        uint32_t b = wideCodes ? r.readU16() : r.readU8();
        int16_t adjust = r.readS16();
        if (r.error()) break;
        // The first code fills the upper 16 bits of the key and the second the lower, so the pair
        // 0x41, 0x56 is found under 0x00410056. Lookups must pack the pair in the same order.
        tables->kerning.emplace(a << 16 | b, adjust);
    }
    (void)wide;
}

void ScriptThread::defineFont4() {
    CharacterDef* c = movie_->createCharacter(reader_.readU16(), reader_.tagStart());
    if (!c) return;
    c->kind = kCharFont;
    c->tag = 91;
    FontKindData& f = c->kindData.font;
    f.csmHint = 1;
    f.flags = reader_.readU8();
    f.name = reader_.readStringChecked();
    // A tag without a complete name returns before the font is registered or its data set.
    if (reader_.error() || !f.name) {
        markContentInvalid("a DefineFont4 tag is cut short");
        return;
    }
    movie_->registerFont(true, (f.flags & 3), f.name, static_cast<int32_t>(std::char_traits<char>::length(f.name)), c);
    // Only flag 0x04 announces font data; without it the tag gives just a name and a style.
    if (f.flags & 0x04) {
        f.fontData = movie_->data() + reader_.position();
        f.fontDataLength = reader_.end() - reader_.position();
    }
    setCharacterData(c);
}

void ScriptThread::defineFontInfo(int code) {
    CharacterDef* c = movie_->findCharacter(reader_.readU16());
    if (!c || c->kind != kCharFont) return;
    FontKindData& f = c->kindData.font;
    // The bytes of the first info tag are kept, starting at the name's length byte, so this must
    // come before readFontName moves the reader. A later info tag leaves them alone but still
    // registers its name.
    if (!f.fontInfo) {
        f.fontInfo = movie_->data() + reader_.position();
        f.fontInfoLength = reader_.end() - reader_.position();
        f.fontInfoTag = static_cast<uint16_t>(code);
    }
    readFontName(c, code);
}

void ScriptThread::readFontName(CharacterDef* font, int code) {
    FontKindData& f = font->kindData.font;
    const uint8_t length = reader_.readU8();
    const int32_t at = reader_.position();
    if (static_cast<int64_t>(at) + length > reader_.end() || reader_.error()) {
        markContentInvalid("a font name is cut short");
        // Moving to the end leaves the caller nothing of the broken name to read as further
        // fields.
        reader_.setPosition(reader_.end());
        return;
    }
    reader_.skipBytes(length);
    int style;
    if (font->tag == 48 || font->tag == 75) {
        style = f.flags & 0x43;
    } else {
        // DefineFontInfo: the flags byte after the name.
        const uint8_t info = reader_.readU8();
        // Moves the info bits to the places they have in the DefineFont2 flags, so that
        // registerFont gets one style layout from both sources: 0x04 becomes 0x02, 0x02 becomes
        // 0x01 and 0x20 becomes 0x40. An info byte of 0x26 thus gives 0x43.
        style = ((info & 0x04) ? 0x02 : 0) | ((info & 0x02) ? 0x01 : 0) | ((info & 0x20) ? 0x40 : 0);
        if (code == 62)
            f.language = reader_.readU8();
        else if (code == 13)
            f.language = (info & 0x10) ? 2 : 1;
    }
    // The name in the movie has a length in front, so it is passed with that length and not as a
    // terminated string.
    movie_->registerFont(false, style, reinterpret_cast<const char*>(movie_->data() + at), length, font);
}

void ScriptThread::defineFontAlignZones() {
    CharacterDef* c = movie_->findCharacter(reader_.readU16());
    if (!c || c->kind != kCharFont) return;
    FontKindData& f = c->kindData.font;
    const uint8_t hint = reader_.readU8();
    // The top two bits give a hint of 0 to 3 in place of the default 1. It is taken even when the
    // zones themselves are skipped below.
    f.csmHint = hint >> 6;
    if ((f.tables && f.tables->hasZones) || f.glyphCount == 0) return;
    const uint32_t codeTable = codeTableOffset(f);
    const bool wideCodes = f.flags & 0x04;
    FontTables* tables = tablesOf(c);
    // Zones that can't be matched to codes cost the font its glyphs, not just its zones. Bounds
    // and kerning already read stay in the tables, so `glyphCount` is what tells that the font is
    // empty.
    auto dropGlyphs = [&](const char* why) {
        tables->alignZones.clear();
        tables->hasZones = false;
        f.glyphCount = 0;
        f.fontData = nullptr;
        f.fontDataLength = 0;
        markContentInvalid(why);
    };
    if (codeTable == 0xFFFFFFFFu || codeTable >= static_cast<uint32_t>(f.fontDataLength)) {
        dropGlyphs("the code table of a font lies outside it");
        return;
    }
    const uint8_t* codes = f.fontData + codeTable;
    const int32_t codesLength = f.fontDataLength - static_cast<int32_t>(codeTable);
    tables->hasZones = true;
    for (int i = 0; i < f.glyphCount; ++i) {
        // With wide codes and 5 bytes left, glyphs 0 and 1 pass and glyph 2, which needs 6, drops
        // the font.
        if ((i + 1) * (wideCodes ? 2 : 1) > codesLength) return dropGlyphs("a font's code table is cut short");
        const uint16_t code = wideCodes ? static_cast<uint16_t>(codes[2 * i] | codes[2 * i + 1] << 8) : codes[i];
        if (reader_.position() >= reader_.end()) return dropGlyphs("the align zones of a font are cut short");
        FontZone zone;
        const uint8_t n = reader_.readU8();
        // Only the first two 4-byte values are kept; a count of 3 reads 8 bytes and skips 4. Below
        // 2 the zone keeps its defaults, but its bytes are still skipped so that the mask is read
        // from the right place.
        if (n >= 2) {
            zone.zone0 = reader_.readU32();
            zone.zone1 = reader_.readU32();
            reader_.skipBytes((n - 2) * 4);
        } else {
            reader_.skipBytes(n * 4);
        }
        zone.mask = reader_.readU8();
        if (reader_.error() || reader_.position() > reader_.end()) {
            // The failure is charged to the font, and `reader_` does not stay in its error state.
            reader_.clearError();
            return dropGlyphs("the align zones of a font are cut short");
        }
        // Zones are filed by character code, not glyph index; if two glyphs share a code, the
        // later zone replaces the earlier.
        tables->alignZones[code] = zone;
    }
}

void ScriptThread::setTextRenderSettings() {
    CharacterDef* c = movie_->findCharacter(reader_.readU16());
    if (!c || (c->kind != kCharText && c->kind != kCharEditText)) return;
    const int32_t n = reader_.end() - reader_.position();
    // The settings are kept as unparsed bytes of the movie. Unlike font info, a later tag for the
    // same text replaces them.
    c->kindData.text.renderSettings = movie_->data() + reader_.position();
    c->kindData.text.renderSettingsLength = n < 0 ? 0 : n;
}

} // namespace coreplayer
