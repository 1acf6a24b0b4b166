/*
 * Loads one face of a font and answers questions about it: glyph ids, advances, kerning,
 * baselines, glyph classes and ligature carets. Opening runs in stages: line metrics come before
 * baselines, which are built from them, and the character map comes before kerning and outlines.
 * Once the status is non-zero the later stages are skipped and the half-built font is destroyed.
 * Tables needed afterwards stay open in tables_ and are read on demand. Several optional tables
 * are read through a local status, so damage there costs a feature and not the font.
 */
#include "text/engine/EngineFont.h"

#include <cstring>
#include <initializer_list>
#include <new>

namespace qel::textengine {

namespace {
constexpr uint32_t kSlotTags[EngineFont::kTableSlotCount] = {
    makeTag("cmap"), makeTag("hmtx"), makeTag("vmtx"), makeTag("GSUB"), makeTag("GPOS"), makeTag("GDEF"),
    makeTag("VORG"), makeTag("kern"), makeTag("name"), makeTag("CFF "), makeTag("loca"), makeTag("glyf"),
    makeTag("hdmx"), makeTag("cvt "), makeTag("prep"), makeTag("fpgm"), makeTag("maxp")};

// round(upem * k / 2048) with the 21.11 multiply.
int32_t fallbackMetric(uint32_t upem, int32_t k) { return mulFix11(int32_t(upem), k); }
} // namespace

// The table holds longCount pairs of advance and side bearing, 4 bytes each. Glyphs past them
// share the last advance, which is kept in lastAdvance so that they need no read. Without a stream
// the result is 0.
uint32_t MetricsTable::advance(EngineStatus* s, uint32_t glyph) const {
    if (!stream) return 0;
    if (glyph < longCount) return stream->readU16(s, 4 * int64_t(glyph));
    return lastAdvance;
}

// After the 4-byte pairs comes an array of bare 2-byte side bearings for the remaining glyphs.
// With longCount 3, glyph 2 reads at 4 * 2 + 2 = 10 and glyph 5 at 12 + 2 * 2 = 16.
int32_t MetricsTable::sideBearing(EngineStatus* s, uint32_t glyph) const {
    if (!stream) return 0;
    if (glyph < longCount) return stream->readS16(s, 4 * int64_t(glyph) + 2);
    return stream->readS16(s, 4 * int64_t(longCount) + 2 * int64_t(glyph - longCount));
}

// A stream over a table, or nothing when the font lacks it, its data
// cannot be had (a directory entry past the end of the file) or it is
// empty: such a table counts as absent, like a missing one.
static ByteStream* openTableIfReadable(TextEngineAllocator* a, EngineStatus* s, FontStream* fs, int face, uint32_t tag) {
    ByteStream* b = fs->openTable(a, s, fs, face, tag);
    if (!b) return nullptr;
    // The probe uses its own status, so a table that cannot be mapped is dropped here without
    // failing the whole open.
    EngineStatus local = 0;
    if (!b->mapAll(&local) || b->size(&local) <= 0) {
        b->release();
        return nullptr;
    }
    return b;
}

EngineFont* EngineFont::open(TextEngineAllocator* a, EngineStatus* s, FontStream* fs, int face) {
    return openStyled(a, s, fs, face, false, false);
}

EngineFont* EngineFont::openStyled(TextEngineAllocator* a, EngineStatus* s, FontStream* fs, int face, bool bold,
                                   bool italic) {
    // A status that is already non-zero makes this a no-op, so a caller can chain calls and test
    // the status once at the end.
    if (*s) return nullptr;
    if (!fs || !fs->openTable || !a) {
        setEngineError(s, 1, kModFont, kErrInvalidArgument);
        return nullptr;
    }
    void* mem = a->alloc(a, sizeof(EngineFont));
    if (!mem) {
        setEngineError(s, 2, kModFont, kErrOutOfMemory);
        return nullptr;
    }
    // The object lives in memory from the caller's allocator, so it must end through destroy() and
    // not through delete.
    EngineFont* f = new (mem) EngineFont();
    f->allocator_ = a;
    f->stream_ = fs;
    f->face_ = face;
    auto openT = [&](const char* tag) { return openTableIfReadable(a, s, fs, face, makeTag(tag)); };

    ByteStream* hhea = openT("hhea");
    // The count of long metrics is stored in "hhea" and not in "hmtx". Without "hhea" the "hmtx"
    // table is therefore not opened and horizontal advances are 0.
    if (hhea) {
        if (hhea->readU16(s, 0) != 1) setEngineError(s, 3, kModFont, kErrMalformed);
        f->tables_[kHmtx] = openT("hmtx");
        f->hmtx_.stream = f->tables_[kHmtx];
        f->hmtx_.longCount = hhea->readU16(s, 34);
        // The test for a non-zero count keeps longCount - 1 from wrapping; with a count of 0,
        // lastAdvance stays 0.
        if (f->hmtx_.stream && f->hmtx_.longCount)
            f->hmtx_.lastAdvance = f->hmtx_.stream->readU16(s, 4 * int64_t(f->hmtx_.longCount - 1));
    }
    ByteStream* vhea = openT("vhea");
    if (vhea) {
        if (vhea->readU16(s, 0) != 1) setEngineError(s, 4, kModFont, kErrMalformed);
        f->tables_[kVmtx] = openT("vmtx");
        f->vmtx_.stream = f->tables_[kVmtx];
        f->vmtx_.longCount = vhea->readU16(s, 34);
        if (f->vmtx_.stream && f->vmtx_.longCount)
            f->vmtx_.lastAdvance = f->vmtx_.stream->readU16(s, 4 * int64_t(f->vmtx_.longCount - 1));
        // "vhea" is finished with here, while "hhea" stays open because computeMetrics still takes
        // line metrics from it.
        vhea->release();
    }
    ByteStream* head = openT("head");
    ByteStream* os2 = openT("OS/2");
    ByteStream* post = openT("post");
    if (head) {
        if (head->readU16(s, 0) != 1) {
            setEngineError(s, 5, kModFont, kErrMalformed);
        } else {
            f->headFlags_ = head->readU16(s, 16);
            f->unitsPerEm_ = head->readU16(s, 18);
            for (int i = 0; i < 4; ++i) f->bbox_[i] = head->readS16(s, 36 + 2 * i);
            f->macStyle_ = head->readU16(s, 44);
            f->locFormat_ = head->readU16(s, 50);
        }
    } else {
        // "head" is required: it supplies the em size that scaling and the fallback metrics divide
        // or multiply by.
        setEngineError(s, 6, kModFont, kErrMalformed);
    }
    // A style is synthesized only when it was asked for and the face does not already have it: bit
    // 0 of macStyle marks a bold face and bit 1 an italic one. This must follow the "head" read
    // above.
    f->synthBold_ = bold && !(f->macStyle_ & 1);
    f->synthItalic_ = italic && !(f->macStyle_ & 2);
    if (!*s) f->computeMetrics(s, hhea, os2, post);
    for (ByteStream* b : {hhea, head, os2, post})
        if (b) b->release();

    if (!*s) {
        ByteStream* base = openT("BASE");
        // Needs ascender_ and descender_, so it has to run after computeMetrics. A missing "BASE"
        // table is fine: the baselines then come from the line metrics alone.
        f->computeBaselines(base);
        if (base) base->release();
    }
    if (!*s) f->openCmap(s);
    if (!*s) {
        f->openKern(s);
        f->tables_[kGDEF] = openT("GDEF");
        if (ByteStream* g = f->tables_[kGDEF]) {
            EngineStatus local = 0;
            uint32_t cd = g->readU16(&local, 4);
            // When the glyph class definition is in format 2 and has at least one range, its first
            // range is copied into the font, so glyphClass can answer for those glyphs without
            // reading the table.
            if (cd && g->readU16(&local, cd) == 2 && g->readU16(&local, int64_t(cd) + 2) && !local) {
                f->rangeFirst_ = g->readU16(&local, int64_t(cd) + 4);
                f->rangeLast_ = g->readU16(&local, int64_t(cd) + 6);
                f->rangeClass_ = g->readU16(&local, int64_t(cd) + 8);
                // First 1 and last 0 form an empty range that no glyph matches, so a failed read
                // sends glyphClass back to the table.
                if (local) { f->rangeFirst_ = 1; f->rangeLast_ = 0; }
            }
        }
    }
    if (!*s) {
        f->tables_[kLoca] = openT("loca");
        f->tables_[kGlyf] = openT("glyf");
        // TrueType outlines need both "loca" and "glyf". The hinting tables are opened only with
        // that pair; otherwise the font is taken to have "CFF " outlines.
        if (f->tables_[kLoca] && f->tables_[kGlyf]) {
            f->tables_[kCvt] = openT("cvt ");
            f->tables_[kPrep] = openT("prep");
            f->tables_[kFpgm] = openT("fpgm");
            f->tables_[kMaxp] = openT("maxp");
        } else {
            f->tables_[kCFF] = openT("CFF ");
        }
        f->tables_[kGSUB] = openT("GSUB");
        f->tables_[kGPOS] = openT("GPOS");
        f->tables_[kVORG] = openT("VORG");
        f->tables_[kName] = openT("name");
        f->tables_[kHdmx] = openT("hdmx");
    }
    if (*s) {
        // destroy() copes with a font that stopped at any stage, because members not yet reached
        // are still null.
        f->destroy();
        return nullptr;
    }
    return f;
}

void EngineFont::computeMetrics(EngineStatus* s, ByteStream* hhea, ByteStream* os2, ByteStream* post) {
    uint32_t upem = unitsPerEm_;
    int32_t hheaDesc = hhea ? hhea->readS16(s, 6) : fallbackMetric(upem, -558);
    // The typographic metrics count only when the descender lies below the ascender. A table with
    // 0 in both fields fails this test and the "hhea" values are used.
    if (os2 && os2->readS16(s, 70) < os2->readS16(s, 68)) {
        ascender_ = os2->readS16(s, 68);
        descender_ = os2->readS16(s, 70);
        lineGap_ = os2->readS16(s, 72);
        // Some fonts store the descent as a positive distance. If "hhea" has a negative descender,
        // the sign is turned to match: 200 with an "hhea" value of -250 becomes -200.
        if (hhea && descender_ > 0 && hheaDesc < 0) descender_ = -descender_;
    } else if (hhea) {
        ascender_ = hhea->readS16(s, 4);
        descender_ = hhea->readS16(s, 6);
        lineGap_ = hhea->readS16(s, 8);
    } else {
        // The fallback constants are for an em of 2048 units and are scaled to the font's own em.
        // With 1000 units per em, 1481 becomes 723 and -558 becomes -272.
        ascender_ = fallbackMetric(upem, 1481);
        descender_ = fallbackMetric(upem, -558);
        lineGap_ = fallbackMetric(upem, 410);
    }
    if (os2) {
        uint32_t contrast = os2->readU8(s, 36);
        highContrast_ = contrast >= 5 && contrast <= 9;
        for (int i = 0; i < 4; ++i) {
            subscript_[i] = os2->readS16(s, 10 + 2 * i);
            superscript_[i] = os2->readS16(s, 18 + 2 * i);
        }
        // The table stores the strikeout size at 26 and its position at 28, whereas the array
        // keeps position first, like the underline.
        strikeout_[0] = os2->readS16(s, 28);
        strikeout_[1] = os2->readS16(s, 26);
        xHeight_ = readXHeight(s, os2);
        weightClass_ = int32_t(readWeightClass(s, os2));
    } else {
        const int32_t sub[4] = {1229, 1331, 0, 154}, super[4] = {1229, 1331, 0, 717};
        for (int i = 0; i < 4; ++i) {
            subscript_[i] = fallbackMetric(upem, sub[i]);
            superscript_[i] = fallbackMetric(upem, super[i]);
        }
        strikeout_[0] = fallbackMetric(upem, 537);
        strikeout_[1] = fallbackMetric(upem, 102);
    }
    // Covers both a font without "OS/2", where the field is still 0, and one whose stored height
    // is zero or negative. For 1000 units per em the result is 438.
    if (xHeight_ < 1) xHeight_ = fallbackMetric(upem, 897);
    if (post) {
        underline_[0] = post->readS16(s, 8);
        underline_[1] = post->readS16(s, 10);
    }
}

bool EngineFont::openCmap(EngineStatus* s) {
    tables_[kCmap] = openTableIfReadable(allocator_, s, stream_, face_, makeTag("cmap"));
    if (!tables_[kCmap]) {
        setEngineError(s, 10, kModFont, kErrMalformed);
        return false;
    }
    cmap_ = CmapTable::create(allocator_, s, tables_[kCmap]);
    if (!cmap_) return false;
    // Order is preference: encodings that cover all of Unicode come first, then those limited to
    // the Basic Multilingual Plane and older ones, and the Windows symbol encoding (3, 0) last.
    // Moving an entry changes which glyphs a font with several encodings shows.
    static const uint32_t kPrefs[][2] = {{3, 10}, {0, 4}, {3, 1}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {3, 0}};
    for (auto& p : kPrefs) {
        CmapTable::Encoding e = cmap_->findEncoding(s, p[0], p[1]);
        // The first pair the font has is final; the loop ends there even if its subtable does not
        // open, and the font is then rejected below.
        if (e.index < 0) continue;
        subtable_ = cmap_->openSubtable(s, e.index);
        symbol_ = p[0] == 3 && p[1] == 0;
        break;
    }
    if (!subtable_) {
        setEngineError(s, 11, kModFont, kErrMalformed);
    } else {
        // Platform 0, encoding 5 is the Unicode variation sequences subtable. It is optional, so
        // its absence is not an error.
        CmapTable::Encoding v = cmap_->findEncoding(s, 0, 5);
        if (v.index >= 0) variation_ = cmap_->openVariationTable(s, v.index);
        // Fills the 96 entries that glyphFor reads for 0x20 to 0x7F. The letter A, 0x41, lands at
        // index 0x21, which is 33.
        for (uint32_t c = 0x20; c < 0x80 && !*s; ++c) ascii_[c - 0x20] = uint16_t(subtable_->lookup(s, c));
    }
    // The subtables are closed through cmap_, so they go before it. Clearing the three pointers
    // keeps destroy() from closing them a second time; the "cmap" stream stays in its slot and is
    // released there.
    if (*s) {
        if (variation_) cmap_->closeVariationTable(variation_);
        if (subtable_) cmap_->closeSubtable(subtable_);
        cmap_->destroy();
        cmap_ = nullptr;
        subtable_ = nullptr;
        variation_ = nullptr;
        return false;
    }
    return true;
}

void EngineFont::openKern(EngineStatus* s) {
    ByteStream* k = openTableIfReadable(allocator_, s, stream_, face_, makeTag("kern"));
    if (!k) return;
    tables_[kKern] = k;
    uint32_t first = k->readU32(s, 0);
    uint32_t count;
    int64_t at;
    bool v1;
    // Two header layouts are told apart by the first 32 bits. 0x00010000 is the Apple form, with a
    // 32-bit count at 4 and subtables from 8. Otherwise the high half is version 0 and the low
    // half the count, with subtables from 4, so 0x00000002 means two subtables.
    if (first == 0x00010000) { v1 = true; count = k->readU32(s, 4); at = 8; }
    else if (first <= 0xFFFF) { v1 = false; count = first; at = 4; }
    else { setEngineError(s, 20, kModFont, kErrMalformed); return; }
    if (count == 0 || *s) return;
    if (count >= 0x10000000) { setEngineError(s, 21, kModFont, kErrMalformed); return; }
    int64_t tableSize = k->size(s);
    // Each subtable takes at least 6 bytes, so a table of 100 bytes is held to 16 entries whatever
    // its count says. This bounds both the allocation and the loop.
    if (int64_t(count) * 6 > tableSize) count = uint32_t(tableSize / 6); // no more subtables than bytes allow
    kern_ = static_cast<KernSubtable*>(allocator_->alloc(allocator_, sizeof(KernSubtable) * (count ? count : 1)));
    if (!kern_) { setEngineError(s, 22, kModFont, kErrOutOfMemory); return; }
    // From here damage ends the list early, but the font still opens with the subtables gathered
    // so far.
    EngineStatus local = 0;
    for (uint32_t i = 0; i < count && !local; ++i) {
        KernSubtable sub{0, at, 0, -1};
        uint32_t length, coverage;
        bool used;
        if (!v1) {
            length = k->readU16(&local, at + 2);
            coverage = k->readU16(&local, at + 4);
            sub.format = coverage >> 8;
            sub.data = at + 6;
            // The low three coverage bits are horizontal, minimum and cross-stream. Only plain
            // horizontal kerning is kept: 1 passes, while 3, a table of minimum values, is left
            // out.
            used = (coverage & 7) == 1;
        } else {
            length = k->readU32(&local, at);
            coverage = k->readU16(&local, at + 4);
            sub.format = coverage & 0xFF;
            sub.data = at + 8;
            // In the Apple form the top two bits mark vertical and cross-stream kerning, and the
            // word at 6 is a variation tuple index, which has to be 0.
            used = !(coverage & 0xC000) && k->readU16(&local, at + 6) == 0;
        }
        if (local) break;
        if (used && sub.format == 0) {
            // Storing the count less one gives the upper bound for the search in kerning; an empty
            // subtable gets -1 and its search ends at once. The 8 bytes skipped are the pair count
            // and three search hints.
            sub.lastPair = int64_t(k->readU16(&local, sub.data)) - 1;
            sub.data += 8;
            kern_[kernCount_++] = sub;
        } else if (used && sub.format == 2) {
            kern_[kernCount_++] = sub;
        }
        // A length below 6 cannot even hold the header. Going on with a length of 0 would read the
        // same subtable again and add its kerning twice.
        if (length < 6) break;
        at += length;
    }
    if (kernCount_ == 0) {
        allocator_->free(allocator_, kern_);
        kern_ = nullptr;
    }
}

// Adds up the values from every kept subtable, in font units. A pair that a subtable does not list
// adds nothing, and a non-zero status turns the whole result into 0.
int32_t EngineFont::kerning(EngineStatus* s, uint32_t left, uint32_t right) {
    ByteStream* k = tables_[kKern];
    int32_t sum = 0;
    for (uint32_t i = 0; i < kernCount_; ++i) {
        const KernSubtable& sub = kern_[i];
        if (sub.format == 0) {
            // Pairs are sorted by left glyph, then right, so both ids fit in one 32-bit key: left
            // 3 and right 5 give 0x00030005. Both ids must be below 0x10000. Each record is 6
            // bytes, the key and then the value.
            uint32_t key = (left << 16) | right;
            int64_t lo = 0, hi = sub.lastPair;
            while (lo <= hi) {
                int64_t mid = lo + (hi - lo) / 2;
                int64_t p = sub.data + 6 * mid;
                uint32_t v = k->readU32(s, p);
                if (*s) return 0;
                if (v == key) { sum += k->readS16(s, p + 4); break; }
                if (v < key) lo = mid + 1; else hi = mid - 1;
            }
        } else {
            // Format 2 keeps a class table for each side: first glyph, glyph count, then one value
            // per glyph. Offsets count from the subtable header, not from its data.
            int64_t lt = sub.header + k->readU16(s, sub.data + 2);
            int64_t rt = sub.header + k->readU16(s, sub.data + 4);
            uint32_t lf = k->readU16(s, lt), lc = k->readU16(s, lt + 2);
            uint32_t rf = k->readU16(s, rt), rc = k->readU16(s, rt + 2);
            if (left >= lf && left < lf + lc && right >= rf && right < rf + rc) {
                uint32_t lv = k->readU16(s, lt + 4 + 2 * int64_t(left - lf));
                uint32_t rv = k->readU16(s, rt + 4 + 2 * int64_t(right - rf));
                // The class values are already byte offsets, the left one including the start of
                // the value array, so they are simply added. With the header at 4, a left value of
                // 40 and a right value of 6, the kerning is read at 50.
                sum += k->readS16(s, sub.header + lv + rv);
            }
        }
    }
    return *s ? 0 : sum;
}

// Order matters: the subtables are closed through cmap_ before it goes, and both before the table
// streams they read are released.
void EngineFont::destroy() {
    if (layoutCache && freeLayoutCache) freeLayoutCache(layoutCache);
    if (variation_) cmap_->closeVariationTable(variation_);
    if (subtable_) cmap_->closeSubtable(subtable_);
    if (cmap_) cmap_->destroy();
    if (kern_) allocator_->free(allocator_, kern_);
    for (ByteStream*& b : tables_)
        if (b) b->release();
    // The allocator is copied out first because the members may not be used once the destructor
    // has run.
    TextEngineAllocator* a = allocator_;
    this->~EngineFont();
    a->free(a, this);
}

void EngineFont::releaseCachedTables() {
    for (ByteStream* b : tables_)
        if (b) b->reset();
    // The callback is optional; a font stream may leave it null.
    if (stream_->releaseTableData) stream_->releaseTableData(stream_);
}

uint32_t EngineFont::glyphFor(EngineStatus* s, uint32_t c) {
    if (!subtable_) return 0;
    // These characters come from the table filled at open, with no read and no change to the
    // status.
    if (c >= 0x20 && c < 0x80) return ascii_[c - 0x20];
    return subtable_->lookup(s, c);
}

uint32_t EngineFont::glyphForVariation(EngineStatus* s, uint32_t c, uint32_t selector) {
    // openCmap sets variation_ only after subtable_, so the base map passed on is not null here.
    if (!variation_) return 0;
    return variation_->selectorLookup(s, subtable_, c, selector);
}

// Returns a character, not a glyph. In a symbol font, 0x41 without a glyph of its own becomes
// 0xF041 if that has one, then 0xF141 or 0xF241 is tried. With no match, c comes back unchanged
// and later maps to the missing glyph.
uint32_t EngineFont::remapSymbolChar(EngineStatus* s, uint32_t c) {
    if (!symbol_ || c > 0xFF || !subtable_) return c;
    if (subtable_->lookup(s, c) != 0) return c;
    // Symbol fonts keep their characters in the private-use pages.
    for (uint32_t base : {0xF000u, 0xF100u, 0xF200u})
        if (subtable_->lookup(s, base | c) != 0) return base | c;
    return c;
}

int32_t EngineFont::advanceWidth(EngineStatus* s, uint32_t glyph) { return int32_t(hmtx_.advance(s, glyph)); }

int32_t EngineFont::advanceHeight(EngineStatus* s, uint32_t glyph) {
    // Without vertical metrics each glyph is one em high.
    if (!vmtx_.stream) return int32_t(unitsPerEm_);
    return int32_t(vmtx_.advance(s, glyph));
}

int32_t EngineFont::verticalOrigin(EngineStatus* s, uint32_t glyph) {
    if (tables_[kVORG]) return vertOriginOf(s, tables_[kVORG], glyph);
    ByteStream* loca = tables_[kLoca];
    ByteStream* glyf = tables_[kGlyf];
    if (vmtx_.stream && loca && glyf) {
        auto offset = [&](uint32_t g) -> int64_t {
            // The short "loca" format stores half the byte offset, so 150 means byte 300; the long
            // format stores the offset itself.
            return locFormat_ ? int64_t(loca->readU32(s, 4 * int64_t(g))) : 2 * int64_t(loca->readU16(s, 2 * int64_t(g)));
        };
        int64_t at = offset(glyph), next = offset(glyph + 1);
        // Equal offsets mean a glyph without an outline, such as a space. It has no header to
        // read, as the bytes there belong to another glyph, so its y max counts as 0.
        int32_t yMax = at == next ? 0 : glyf->readS16(s, at + 8);
        return yMax + vmtx_.sideBearing(s, glyph);
    }
    return baselines_[0][0];
}

uint32_t EngineFont::glyphClass(EngineStatus* s, uint32_t glyph) {
    // Answers from the range copied at open; it starts out empty, so without one this test fails
    // for every glyph.
    if (glyph >= rangeFirst_ && glyph <= rangeLast_) return rangeClass_;
    ByteStream* g = tables_[kGDEF];
    if (!g) return 0;
    uint32_t cd = g->readU16(s, 4);
    if (!cd) return 0;
    bool known = true;
    uint32_t c = classValueOf(g, s, cd, glyph, &known);
    if (!known) setEngineError(s, 30, kModLayout, kErrUnsupported);
    return c;
}

bool EngineFont::deviceAdvance(EngineStatus* s, uint32_t glyph, uint32_t ppem, int32_t* advance) {
    if (ByteStream* h = tables_[kHdmx]) {
        EngineStatus st = 0;
        if (h->readU16(&st, 0) == 0 && !st) {
            int32_t count = h->readS16(&st, 2);
            int32_t recordSize = h->readS32(&st, 4);
            // A record is the pixel size, the largest width and then one byte per glyph, hence the
            // 2 taken from the record size.
            if (!st && count > 0 && recordSize > 2 && int64_t(glyph) < int64_t(recordSize) - 2) {
                int32_t lo = 0, hi = count - 1;
                while (lo <= hi && !st) {
                    int32_t mid = lo + (hi - lo) / 2;
                    // Records start at 8 and are sorted by pixel size. With 100-byte records,
                    // glyph 7 of record 2 is read at 8 + 200 + 2 + 7 = 217.
                    int64_t rec = 8 + int64_t(mid) * recordSize;
                    uint32_t size = h->readU8(&st, rec);
                    if (st) break;
                    if (size == ppem) {
                        uint32_t w = h->readU8(&st, rec + 2 + glyph);
                        if (st) break;
                        *advance = int32_t(w);
                        return true;
                    }
                    if (size < ppem) lo = mid + 1;
                    else hi = mid - 1;
                }
            }
        }
    }
    // The product is formed in 64 bits and half an em is added to round to nearest: an advance of
    // 1139 at 16 pixels with 2048 units gives 19248 / 2048, which is 9. An em size of 0 returns
    // the unscaled advance.
    int64_t a = advanceWidth(s, glyph);
    *advance = unitsPerEm_ ? int32_t((a * ppem + unitsPerEm_ / 2) / unitsPerEm_) : int32_t(a);
    return false;
}

int32_t EngineFont::ligatureCarets(EngineStatus* s, uint32_t glyph, int32_t* out, int32_t capacity) {
    ByteStream* g = tables_[kGDEF];
    if (!g || *s) return 0;
    int64_t list = g->readU16(s, 8);
    if (!list || *s) return *s ? -1 : 0;
    if (g->readU16(s, list + 2) == 0) return *s ? -1 : 0;
    bool known = true;
    int idx = coverageIndexOf(g, s, list + g->readU16(s, list), glyph, &known);
    if (!known) setEngineError(s, 31, kModLayout, kErrMalformed);
    if (*s) return -1;
    if (idx < 0 || uint32_t(idx) >= g->readU16(s, list + 2)) return *s ? -1 : 0;
    int64_t table = list + g->readU16(s, list + 4 + 2 * int64_t(idx));
    int32_t n = int32_t(g->readU16(s, table));
    if (*s) return -1;
    // The count is returned with out untouched, so a caller can pass capacity 0 to learn how much
    // room to provide.
    if (n > capacity) return n;
    for (int32_t i = 0; i < n && !*s; ++i) {
        int64_t caret = table + g->readU16(s, table + 2 + 2 * int64_t(i));
        uint32_t format = g->readU16(s, caret);
        // Formats 1 and 3 both hold the coordinate at 2. The device adjustment that format 3 adds
        // is not applied.
        if (format == 1 || format == 3) {
            out[i] = g->readS16(s, caret + 2);
        } else {
            // A contour point (format 2) needs the outline: not read here.
            if (format != 2) setEngineError(s, 32, kModLayout, kErrMalformed);
            else setEngineError(s, 33, kModLayout, kErrUnsupported);
            out[i] = 0;
        }
    }
    return *s ? -1 : n;
}

namespace {

// strncmp stops at the end of p, so p may be shorter than the token.
bool followedBy(const char* p, const char* token) { return std::strncmp(p, token, std::strlen(token)) == 0; }

// Form A: "OTF" x...";PS" y...";Core 1.0.[23]<digit>"; form B: "Core" and,
// after its first ';', the font tool's library token with text after it.
bool versionStringMatches(const char* v) {
    // At least one character other than a semicolon must follow "OTF", and likewise "PS" below.
    // "OTF 2.0;PS 1.0;Core 1.0.29" passes, since the last part goes on with 2 and a digit; with
    // 1.0.40 form A fails and form B is tried.
    if (followedBy(v, "OTF") && v[3] && v[3] != ';') {
        const char* p = std::strchr(v + 4, ';');
        while (p && !followedBy(p + 1, "PS")) p = std::strchr(p + 1, ';');
        if (p && p[3] && p[3] != ';') {
            const char* q = std::strchr(p + 4, ';');
            while (q && !followedBy(q + 1, "Core 1.0.")) q = std::strchr(q + 1, ';');
            if (q) {
                const char* r = q + 1 + std::strlen("Core 1.0.");
                if ((r[0] == '2' || r[0] == '3') && r[1] >= '0' && r[1] <= '9') return true;
            }
        }
    }
    const char* core = std::strstr(v, "Core");
    if (!core) return false;
    const char* semi = std::strchr(core + 4, ';');
    const char* token = "tavrond.lib";
    // The token must directly follow the semicolon, and at least one more character must come
    // after it.
    return semi && followedBy(semi + 1, token) && semi[1 + std::strlen(token)] != 0;
}

} // namespace

bool EngineFont::checkVersionString() {
    if (versionCheck_ >= 0) return versionCheck_ == 1;
    // The answer is no until proven otherwise, so each early return below also settles it and the
    // table is not searched again.
    versionCheck_ = 0;
    ByteStream* t = tables_[kName];
    if (!t) return false;
    EngineStatus st = 0;
    int64_t length = t->size(&st);
    const uint8_t* d = st ? nullptr : t->mapAll(&st);
    if (!d || st || length < 6) return false;
    auto u16 = [d](int64_t o) { return uint32_t(d[o] << 8 | d[o + 1]); };
    uint32_t count = u16(2);
    int64_t strings = u16(4);
    // All records must lie inside the mapped bytes, because u16 reads them directly with no check
    // of its own.
    if (length < 6 + 12 * int64_t(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        int64_t r = 6 + 12 * int64_t(i);
        // Looks for the version string, name id 5, of the Macintosh platform in Roman encoding and
        // English. The first such record decides.
        if (u16(r) != 1 || u16(r + 2) != 0 || u16(r + 4) != 0 || u16(r + 6) != 5) continue;
        int64_t len = u16(r + 8), at = strings + u16(r + 10);
        if (at + len > length || len < 16) return false;
        // The string in the table has no terminator, so it is copied with one extra byte for the
        // zero that the string functions need.
        char* buf = static_cast<char*>(allocator_->alloc(allocator_, size_t(len) + 1));
        if (!buf) return false;
        std::memcpy(buf, d + at, size_t(len));
        buf[len] = 0;
        versionCheck_ = versionStringMatches(buf) ? 1 : 0;
        allocator_->free(allocator_, buf);
        return versionCheck_ == 1;
    }
    return false;
}

namespace {

// One coordinate of a "BASE" axis (0 horizontal, 1 vertical) for a baseline
// tag, from the first script record (the engine always asks for the default
// script). A damaged table gives no value: the font keeps its metric lines.
bool baseValue(ByteStream* base, int axis, uint32_t tag, int32_t* out) {
    if (!base) return false;
    EngineStatus st = 0;
    if (base->readU16(&st, 0) != 1 || st) return false;
    int64_t axisTable = base->readU16(&st, 4 + 2 * axis);
    if (!axisTable || st) return false;
    int64_t tags = base->readU16(&st, axisTable);
    int64_t scripts = base->readU16(&st, axisTable + 2);
    if (!tags || !scripts || st) return false;
    tags += axisTable;
    scripts += axisTable;
    uint32_t tagCount = base->readU16(&st, tags);
    int64_t k = -1;
    // The position of the tag in this list is also the index of its coordinate in the script's
    // values, so k is used again below.
    for (uint32_t i = 0; i < tagCount && !st; ++i) {
        uint32_t t = (base->readU16(&st, tags + 2 + 4 * i) << 16) | base->readU16(&st, tags + 4 + 4 * i);
        if (t == tag) { k = i; break; }
    }
    if (k < 0 || st || base->readU16(&st, scripts) == 0) return false;
    // The script list is a 2-byte count, then records of a 4-byte tag and an offset, which puts
    // the first record's offset at 6.
    int64_t script = base->readU16(&st, scripts + 6);
    if (!script || st) return false;
    script += scripts;
    int64_t values = base->readU16(&st, script);
    if (!values || st) return false;
    values += script;
    if (k >= int64_t(base->readU16(&st, values + 2))) return false;
    int64_t coord = base->readU16(&st, values + 4 + 2 * k);
    if (!coord || st) return false;
    coord += values;
    uint32_t format = base->readU16(&st, coord);
    // The three coordinate formats differ only after the value, which is at 2 in each of them.
    if (format < 1 || format > 3) return false;
    int32_t v = base->readS16(&st, coord + 2);
    if (st) return false;
    *out = v;
    return true;
}

} // namespace

void EngineFont::computeBaselines(ByteStream* base) {
    for (int axis = 0; axis < 2; ++axis) {
        int32_t* b = baselines_[axis];
        int32_t roman = axis == 0 ? 0 : -descender_;
        // baseValue writes its output only on success, so the default set above stands when the
        // font has no "romn" entry.
        baseValue(base, axis, makeTag("romn"), &roman);
        b[3] = roman;
        b[4] = ascender_ + roman;
        b[5] = roman + descender_;
        // Without "BASE" the ideographic box is the line box. For ascender 880 and descender -120,
        // the horizontal axis gets top 880, bottom -120 and centre 380; the vertical axis, with
        // roman at 120, gets 1000, 0 and 500.
        int32_t top = b[4], bottom = b[5], ideo = 0, idtp = 0;
        if (base) {
            bool hasIdeo = baseValue(base, axis, makeTag("ideo"), &ideo);
            // A stored top edge wins; failing that, the top is put one em above the ideographic
            // bottom.
            if (baseValue(base, axis, makeTag("idtp"), &idtp)) top = idtp;
            else if (hasIdeo) top = ideo + int32_t(unitsPerEm_);
            if (hasIdeo) bottom = ideo;
        }
        b[0] = top;
        b[2] = bottom;
        b[1] = (top + bottom) / 2;
    }
}

// Each output pointer may be null when the caller does not need that value.
void EngineFont::lineMetrics(int32_t* a, int32_t* d, int32_t* g) const {
    if (a) *a = ascender_;
    if (d) *d = descender_;
    if (g) *g = lineGap_;
}

} // namespace qel::textengine
