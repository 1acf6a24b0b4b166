/*
 * Reads a font's character map table and turns character codes into glyph indices. A table is
 * built by create, which caches the offset and format of its encoding records; from it callers
 * open subtables or the variation table, each with its own mapped window and a memory stream over
 * it. Lookups then read through that stream, with offsets counted from the start of the subtable.
 * Errors travel in the shared EngineStatus, where a nonzero value stops loops and makes the open
 * calls return null. What a table opens is closed through the same table, which must therefore
 * still exist at that point.
 */
#include "text/engine/CharacterMap.h"

#include <algorithm>
#include <new>

namespace qel::textengine {

// Builds the table in steps and, on failure after allocation, hands the half-built object to
// destroy. The status must be clear on entry, because an error already set there also ends in
// null.
CmapTable* CmapTable::create(TextEngineAllocator* a, EngineStatus* s, ByteStream* cmap) {
    if (!a || !cmap) {
        setEngineError(s, 1, kModCmap, kErrInvalidArgument);
        return nullptr;
    }
    void* mem = a->alloc(a, sizeof(CmapTable));
    if (!mem) {
        setEngineError(s, 2, kModCmap, kErrOutOfMemory);
        return nullptr;
    }
    CmapTable* t = new (mem) CmapTable();
    t->allocator_ = a;
    t->stream_ = cmap;
    uint32_t version = cmap->readU16(s, 0);
    t->count_ = cmap->readU16(s, 2);
    // The header values are judged only when both reads succeeded, so a read failure keeps its own
    // error code instead of being reported as malformed data.
    if (!*s && (version != 0 || t->count_ == 0)) setEngineError(s, 3, kModCmap, kErrMalformed);
    if (!*s) {
        t->entries_ = static_cast<Entry*>(a->alloc(a, sizeof(Entry) * t->count_));
        if (!t->entries_) setEngineError(s, 4, kModCmap, kErrOutOfMemory);
        for (uint32_t i = 0; i < t->count_ && !*s; ++i) {
            // Encoding records are 8 bytes and follow a 4-byte header, with the offset in the last
            // 4 bytes. Record 2 starts at 20, so its offset is read at 24. The format is the first
            // 16-bit word at that offset.
            t->entries_[i].offset = cmap->readU32(s, 8 + 8 * int64_t(i));
            t->entries_[i].format = uint16_t(cmap->readU16(s, t->entries_[i].offset));
        }
    }
    if (*s) {
        t->destroy();
        return nullptr;
    }
    return t;
}

void CmapTable::destroy() {
    // The allocator pointer is copied first because the member may not be read once the destructor
    // has run, yet it is still needed to free the object.
    TextEngineAllocator* a = allocator_;
    if (entries_) a->free(a, entries_);
    this->~CmapTable();
    a->free(a, this);
}

// Scans the records without stopping at a match, so with duplicate pairs the last one wins. No
// match or a read error yields a default-constructed Encoding.
CmapTable::Encoding CmapTable::findEncoding(EngineStatus* s, uint32_t platform, uint32_t encoding) {
    Encoding r;
    for (uint32_t i = 0; i < count_ && !*s; ++i) {
        uint32_t p = stream_->readU16(s, 4 + 8 * int64_t(i));
        uint32_t e = stream_->readU16(s, 6 + 8 * int64_t(i));
        if (p == platform && e == encoding) {
            r.index = int(i);
            r.platform = p;
            r.encoding = e;
        }
    }
    if (*s) return Encoding{};
    return r;
}

// Opens one subtable by record index. The caller gets either a fully prepared object or null, and
// releases it with closeSubtable.
CmapSubtable* CmapTable::openSubtable(EngineStatus* s, int index) {
    if (index < 0 || uint32_t(index) >= count_) {
        setEngineError(s, 10, kModCmap, kErrInvalidArgument);
        return nullptr;
    }
    void* mem = allocator_->alloc(allocator_, sizeof(CmapSubtable));
    if (!mem) {
        setEngineError(s, 11, kModCmap, kErrOutOfMemory);
        return nullptr;
    }
    CmapSubtable* st = new (mem) CmapSubtable();
    const Entry& e = entries_[index];
    st->offset_ = e.offset;
    st->format_ = e.format;
    int64_t length = 0;
    switch (e.format) {
    // These formats hold a 16-bit length right after the format word; the next group has a 32-bit
    // length at byte 4.
    case 0: case 2: case 4: case 6: length = stream_->readU16(s, int64_t(e.offset) + 2); break;
    case 8: case 10: case 12: length = stream_->readU32(s, int64_t(e.offset) + 4); break;
    default: setEngineError(s, 12, kModCmap, kErrUnsupported); break;
    }
    bool ok = !*s;
    // A zero length gives null without setting an error here, so callers must test the pointer as
    // well as the status.
    if (ok && length == 0) ok = false;
    if (ok) {
        st->window_.offset = e.offset;
        st->window_.length = length;
        stream_->mapWindow(s, &st->window_);
        if (st->window_.length != length) {
            // Many fonts give a format-4 length that runs past a short table:
            // the rest of the table is what the reads may see.
            if (st->window_.length <= 0) setEngineError(s, 13, kModCmap, kErrDataUnavailable);
        }
        if (!*s) st->stream_ = ByteStream::createOnMemory(allocator_, s, st->window_.data, st->window_.length, false);
    }
    if (ok && !*s) {
        ByteStream* b = st->stream_;
        switch (e.format) {
        case 4: {
            // The field stores twice the segment count, so it is halved. Offsets of the later
            // parallel arrays depend on this count.
            st->a_ = b->readU16(s, 6) / 2;
            // Records the last segment starting at or below 127 and the last one starting in 128
            // to 255, to narrow later searches. Starts of 32, 65, 160 and 8192 give split127_ = 1
            // and split255_ = 2. The early break relies on ascending starts.
            for (uint32_t i = 0; i < st->a_ && !*s; ++i) {
                uint32_t start = b->readU16(s, 16 + 2 * int64_t(st->a_) + 2 * int64_t(i));
                if (start > 255) break;
                if (start <= 127) st->split127_ = int32_t(i); else st->split255_ = int32_t(i);
            }
            break;
        }
        case 6: st->a_ = b->readU16(s, 6); st->b_ = b->readU16(s, 8); break;
        case 8: st->a_ = b->readU32(s, 8204); break;
        case 10: st->a_ = b->readU32(s, 12); st->b_ = b->readU32(s, 16); break;
        case 12: {
            st->a_ = b->readU32(s, 12);
            for (uint32_t i = 0; i < st->a_ && !*s; ++i) {
                uint32_t start = b->readU32(s, 16 + 12 * int64_t(i));
                if (start > 255) break;
                if (start <= 127) st->split127_ = int32_t(i); else st->split255_ = int32_t(i);
            }
            break;
        }
        default: break;
        }
    }
    if (!ok || *s) {
        closeSubtable(st);
        return nullptr;
    }
    return st;
}

// Also cleans up after a failed open, so the stream may be null. The stream is released before the
// window, since it was created over the window's data.
void CmapTable::closeSubtable(CmapSubtable* st) {
    if (!st) return;
    if (st->stream_) st->stream_->release();
    stream_->unmapWindow(&st->window_);
    st->~CmapSubtable();
    allocator_->free(allocator_, st);
}

CmapVariationTable* CmapTable::openVariationTable(EngineStatus* s, int index) {
    if (index < 0 || uint32_t(index) >= count_) {
        setEngineError(s, 20, kModCmapVariation, kErrInvalidArgument);
        return nullptr;
    }
    const Entry& e = entries_[index];
    // A record of another format is not an error: null comes back with the status untouched.
    if (e.format != 14) return nullptr;
    void* mem = allocator_->alloc(allocator_, sizeof(CmapVariationTable));
    if (!mem) {
        setEngineError(s, 21, kModCmapVariation, kErrOutOfMemory);
        return nullptr;
    }
    CmapVariationTable* v = new (mem) CmapVariationTable();
    v->offset_ = e.offset;
    int64_t length = stream_->readU32(s, int64_t(e.offset) + 2);
    v->window_.offset = e.offset;
    v->window_.length = length;
    if (!*s) stream_->mapWindow(s, &v->window_);
    // Unlike openSubtable, a window shorter than the stated length is refused here.
    if (!*s && v->window_.length != length) setEngineError(s, 22, kModCmapVariation, kErrDataUnavailable);
    if (!*s) v->stream_ = ByteStream::createOnMemory(allocator_, s, v->window_.data, v->window_.length, false);
    if (*s) {
        closeVariationTable(v);
        return nullptr;
    }
    return v;
}

void CmapTable::closeVariationTable(CmapVariationTable* v) {
    if (!v) return;
    if (v->stream_) v->stream_->release();
    stream_->unmapWindow(&v->window_);
    v->~CmapVariationTable();
    allocator_->free(allocator_, v);
}

// Binary search over the segments, whose end, start, delta and range offset values lie in four
// parallel arrays. With 3 segments they begin at 14, 22, 28 and 34; the 2 bytes at 20 are padding.
uint32_t CmapSubtable::lookup4(EngineStatus* s, uint32_t c) {
    ByteStream* b = stream_;
    int64_t segs = a_;
    int32_t lo = 0, hi = int32_t(segs) - 1;
    if (c <= 127) {
        if (split127_ >= 0) hi = split127_;
    } else if (c <= 255) {
        // The last segment starting at or below 127 may extend past 127, so it stays in the range.
        // With split127_ = 1 and split255_ = 2, code 200 searches segments 1 to 2.
        lo = std::max<int32_t>(0, split127_);
        if (split255_ >= 0) hi = split255_;
    } else {
        lo = std::max<int32_t>(0, std::max(split127_, split255_));
    }
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        uint32_t start = b->readU16(s, 16 + 2 * segs + 2 * mid);
        uint32_t end = b->readU16(s, 14 + 2 * int64_t(mid));
        if (*s) return 0;
        if (c < start) { hi = mid - 1; continue; }
        if (c > end) { lo = mid + 1; continue; }
        int32_t delta = b->readS16(s, 16 + 4 * segs + 2 * mid);
        uint32_t ro = b->readU16(s, 16 + 6 * segs + 2 * mid);
        // A zero range offset means the glyph is the code plus delta, modulo 65536: code 65 with
        // delta -36 gives 29.
        if (ro == 0) return *s ? 0 : (c + uint32_t(delta)) & 0xFFFF;
        // The range offset counts from its own position in the table. With 2 segments, mid 0, ro 4
        // and a code 3 past the start, the read is at 28 + 4 + 6 = 38. A stored 0 means no glyph,
        // so delta is not applied to it.
        uint32_t v = b->readU16(s, 16 + 6 * segs + 2 * mid + ro + 2 * int64_t(c - start));
        if (*s || v == 0) return 0;
        return (v + uint32_t(delta)) & 0xFFFF;
    }
    return 0;
}

// Binary search over 12-byte groups of first code, last code and first glyph. Codes 128 to 255
// search the full range, as only the other two cases are narrowed.
uint32_t CmapSubtable::lookup12(EngineStatus* s, uint32_t c) {
    ByteStream* b = stream_;
    int32_t lo = 0, hi = int32_t(a_) - 1;
    if (c <= 127 && split127_ >= 0) hi = split127_;
    else if (c > 255) lo = std::max(0, std::max(split127_, split255_));
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int64_t g = 16 + 12 * int64_t(mid);
        uint32_t start = b->readU32(s, g), end = b->readU32(s, g + 4);
        if (*s) return 0;
        if (c < start) hi = mid - 1;
        else if (c > end) lo = mid + 1;
        else return (c - start + b->readU32(s, g + 8)) & 0xFFFF;
    }
    return 0;
}

// Returns 0 both for an unmapped code and for a failed read; only the status tells them apart.
uint32_t CmapSubtable::lookup(EngineStatus* s, uint32_t c) {
    ByteStream* b = stream_;
    uint32_t r = 0;
    switch (format_) {
    case 0: r = c > 255 ? 0 : b->readU8(s, 6 + c); break;
    case 2: {
        uint32_t lowb = c & 0xFF, high = (c >> 8) & 0xFF;
        uint32_t key;
        if (high != 0) {
            key = b->readU16(s, 6 + 2 * int64_t(high));
        } else {
            // A single-byte code: its own key must be 0 (else it is a lead byte).
            if (b->readU16(s, 6 + 2 * int64_t(lowb)) != 0) return 0;
            key = 0;
        }
        // The key is already a byte offset into the subheaders, which start at 518, after 6 header
        // bytes and 256 two-byte keys. Key 8 selects the subheader at 526.
        int64_t sh = 518 + key;
        uint32_t first = b->readU16(s, sh), count = b->readU16(s, sh + 2);
        int32_t delta = b->readS16(s, sh + 4);
        uint32_t ro = b->readU16(s, sh + 6);
        if (lowb < first || lowb >= first + count) return 0;
        uint32_t v = b->readU16(s, sh + 6 + ro + 2 * int64_t(lowb - first));
        r = v == 0 ? 0 : (v + uint32_t(delta)) & 0xFFFF;
        break;
    }
    case 4: r = lookup4(s, c); break;
    case 6: r = (c >= a_ && c < a_ + b_) ? b->readU16(s, 10 + 2 * int64_t(c - a_)) : 0; break;
    case 8: {
        // Capping the count keeps it positive as int32_t, so a huge stored value cannot turn hi
        // negative.
        int32_t lo = 0, hi = int32_t(std::min<uint32_t>(a_, 0x1000000)) - 1;
        while (lo <= hi) {
            int32_t mid = lo + (hi - lo) / 2;
            int64_t g = 8208 + 12 * int64_t(mid);
            uint32_t start = b->readU32(s, g), end = b->readU32(s, g + 4);
            if (*s) break;
            if (c < start) hi = mid - 1;
            else if (c > end) lo = mid + 1;
            else { r = (c - start + b->readU32(s, g + 8)) & 0xFFFF; break; }
        }
        break;
    }
    // Subtracting avoids a wrap that the sum could suffer with 32-bit fields: first code
    // 0xFFFFFFF0 plus count 0x20 would become 0x10. Format 6 can add because both its fields are
    // 16-bit.
    case 10: r = (c >= a_ && c - a_ < b_) ? b->readU16(s, 20 + 2 * int64_t(c - a_)) : 0; break;
    case 12: r = lookup12(s, c); break;
    default: break;
    }
    return *s ? 0 : r;
}

// Reports the variation selectors that apply to c, in record order. The callback gets flag 1 for a
// default mapping, whose glyph comes from base (0 if base is null), and flag 0 for an explicit
// glyph. Returning 0 from it ends the whole walk.
void CmapVariationTable::walk(EngineStatus* s, CmapSubtable* base, uint32_t c,
                              int (*cb)(uint32_t, uint32_t, int, void*), void* user) {
    if (*s) return;
    ByteStream* b = stream_;
    uint32_t n = b->readU32(s, 6);
    for (uint32_t i = 0; i < n && !*s; ++i) {
        int64_t rec = 10 + 11 * int64_t(i);
        uint32_t selector = b->readU24(s, rec);
        uint32_t defOff = b->readU32(s, rec + 3);
        uint32_t ndefOff = b->readU32(s, rec + 7);
        if (*s) return;
        // An offset of 0 means the selector has no such list. Default ranges take 4 bytes, a
        // 3-byte start and a count of further codes: start 0x30 with 9 extra covers 0x30 to 0x39.
        if (defOff) {
            int64_t cnt = b->readU32(s, defOff);
            int64_t lo = 0, hi = cnt - 1;
            while (lo <= hi && !*s) {
                int64_t mid = lo + (hi - lo) / 2;
                int64_t r = int64_t(defOff) + 4 + 4 * mid;
                uint32_t start = b->readU24(s, r), extra = b->readU8(s, r + 3);
                if (c < start) hi = mid - 1;
                else if (c > start + extra) lo = mid + 1;
                else {
                    if (!cb(selector, base ? base->lookup(s, c) : 0, 1, user)) return;
                    break;
                }
            }
        }
        // This list is searched even after a default hit, so one selector can be reported twice.
        // Its entries take 5 bytes, a 3-byte code and a 2-byte glyph.
        if (ndefOff && !*s) {
            int64_t cnt = b->readU32(s, ndefOff);
            int64_t lo = 0, hi = cnt - 1;
            while (lo <= hi && !*s) {
                int64_t mid = lo + (hi - lo) / 2;
                int64_t r = int64_t(ndefOff) + 4 + 5 * mid;
                uint32_t cp = b->readU24(s, r);
                if (c < cp) hi = mid - 1;
                else if (c > cp) lo = mid + 1;
                else {
                    if (!cb(selector, b->readU16(s, r + 3), 0, user)) return;
                    break;
                }
            }
        }
    }
}

namespace {
struct SelectorQuery {
    uint32_t selector;
    uint32_t glyph;
};
// Returns 1 to keep walking past other selectors and 0 to stop at the first match, whose glyph is
// stored in the query.
int matchSelector(uint32_t selector, uint32_t glyph, int, void* user) {
    auto q = static_cast<SelectorQuery*>(user);
    if (selector != q->selector) return 1;
    q->glyph = glyph;
    return 0;
}
} // namespace

// The result is 0 when the selector has no mapping for c, and also when a default mapping is found
// but base is null or lacks the code.
uint32_t CmapVariationTable::selectorLookup(EngineStatus* s, CmapSubtable* base, uint32_t c, uint32_t selector) {
    SelectorQuery q{selector, 0};
    walk(s, base, c, matchSelector, &q);
    return q.glyph;
}

} // namespace qel::textengine
