/*
 * Reads sfnt font data held in memory. A FontStream finds tables by tag through the shared
 * directory code, which takes its read functions as parameters; a ByteStream then reads one table,
 * or a plain block of bytes, fetching the table from its source at the first read and keeping the
 * pointer until reset. A failed read returns 0 and records the cause in the caller's status, so a
 * zero is meaningful only while the status is clear. The glyph-table readers at the end build on
 * ByteStream. The font bytes are borrowed and must outlive the streams.
 */
#include "text/engine/FontStream.h"

#include <cstring>
#include <new>

namespace qel::textengine {

namespace {

template <typename T>
T* engineNew(TextEngineAllocator* a, EngineStatus* status, uint32_t site, uint32_t module) {
    void* p = a->alloc(a, sizeof(T));
    if (!p) {
        setEngineError(status, site, module, kErrOutOfMemory);
        return nullptr;
    }
    return new (p) T();
}

// The callers pass p's own allocator; it is copied into the parameter before the destructor ends
// the object that held it.
template <typename T>
void engineDelete(TextEngineAllocator* a, T* p) {
    if (!p) return;
    p->~T();
    a->free(a, p);
}

uint32_t memU16(EngineStatus* s, const void* src, int64_t off) {
    auto fs = static_cast<const FontStream*>(src);
    if (off < 0 || off + 2 > int64_t(fs->size)) {
        setEngineError(s, 1, kModMemoryFontStream, kErrDataUnavailable);
        return 0;
    }
    return (uint32_t(fs->data[off]) << 8) | fs->data[off + 1];
}

uint32_t memU32(EngineStatus* s, const void* src, int64_t off) {
    auto fs = static_cast<const FontStream*>(src);
    if (off < 0 || off + 4 > int64_t(fs->size)) {
        setEngineError(s, 2, kModMemoryFontStream, kErrDataUnavailable);
        return 0;
    }
    const uint8_t* p = fs->data + off;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

SfntTableEntry memLookup(EngineStatus* s, FontStream* fs, int face, uint32_t tag) {
    return findTable(s, fs, memU16, memU32, int(fs->collection), uint32_t(face), tag);
}

const uint8_t* memGetTableData(EngineStatus* s, FontStream* fs, int face, uint32_t tag, uint32_t* length) {
    if (*s) return nullptr;
    SfntTableEntry e = memLookup(s, fs, face, tag);
    if (e.tag == 0) return nullptr;
    // Testing offset first keeps size - offset from wrapping, and subtracting avoids the sum
    // offset + length, which could exceed 32 bits. With size 1000, offset 900 and length 200, just
    // 100 bytes remain, so the table is refused as malformed.
    if (e.offset < fs->size && fs->size - e.offset >= e.length) {
        if (length) *length = e.length;
        return fs->data + e.offset;
    }
    setEngineError(s, 3, kModMemoryFontStream, kErrMalformed);
    return nullptr;
}

// Looks at the directory alone; a listed table may still be refused by memGetTableData for its
// range.
bool memHasTable(EngineStatus* s, FontStream* fs, int face, uint32_t tag) {
    return memLookup(s, fs, face, tag).tag != 0;
}

uint32_t memTableLength(EngineStatus* s, FontStream* fs, int face, uint32_t tag) {
    SfntTableEntry e = memLookup(s, fs, face, tag);
    return e.tag ? e.length : 0;
}

// Table data points into the font bytes, so there is nothing to give back.
void memReleaseTableData(FontStream*) {}

void memDestroy(FontStream* fs) {
    if (fs) engineDelete(fs->allocator, fs);
}

} // namespace

FontStream* FontStream::createFromMemory(TextEngineAllocator* a, EngineStatus* status, const uint8_t* data,
                                         int64_t size, uint32_t isSystemFont, int* faceCount) {
    if (*status) return nullptr;
    if (!a || size < 0 || size > 0x7FFFFFFF) {
        setEngineError(status, 4, kModMemoryFontStream, kErrInvalidArgument);
        return nullptr;
    }
    FontStream* fs = engineNew<FontStream>(a, status, 5, kModMemoryFontStream);
    if (!fs) return nullptr;
    fs->isSystemFont = isSystemFont;
    fs->getTableData = memGetTableData;
    fs->hasTable = memHasTable;
    fs->tableLength = memTableLength;
    fs->openTable = ByteStream::createOnTable;
    fs->releaseTableData = memReleaseTableData;
    fs->destroy = memDestroy;
    fs->allocator = a;
    fs->data = data;
    fs->size = uint32_t(size);
    // data and size must be set by now, since the readers passed here use them.
    SfntHeader h = readSfntHeader(status, fs, memU16, memU32, 0);
    // A collection that declares no fonts is refused. A lone font with an unknown version tag is
    // not: it counts as one font, and lookups in it find no table.
    if (h.fontCount == 0 && engineErrorKind(*status) != kErrDataUnavailable) {
        setEngineError(status, 6, kModMemoryFontStream, kErrMalformed);
        memDestroy(fs);
        return nullptr;
    }
    fs->collection = h.collection ? 1 : 0;
    if (faceCount) *faceCount = int(h.fontCount);
    return fs;
}

FontStream* FontStream::openBuiltinFont(TextEngineAllocator* a, EngineStatus* status) {
    if (*status) return nullptr;
    return createFromMemory(a, status, kBuiltinFont, int64_t(kBuiltinFontSize), 0, nullptr);
}

// ---- sfnt directory ----

SfntHeader readSfntHeader(EngineStatus* s, const void* src, ReadU16Fn r16, ReadU32Fn r32, uint32_t index) {
    SfntHeader h;
    if (*s) return h;
    uint32_t tag = r32(s, src, 0);
    uint32_t dir = 0;
    h.fontCount = 1;
    if (tag == makeTag("ttcf")) {
        h.collection = true;
        // In a collection the font count is at byte 8 and the directory offsets start at 12, so
        // index 2 is read at 20. An index past the count reads nothing more and leaves tag 0,
        // which matches no version.
        h.fontCount = r32(s, src, 8);
        dir = index < h.fontCount ? r32(s, src, 12 + 4 * int64_t(index)) : 0;
        tag = index < h.fontCount ? r32(s, src, dir) : 0;
    }
    if (*s) return SfntHeader{};
    h.index = index;
    if (tag == 0x00010000 || tag == makeTag("OTTO") || tag == makeTag("true") || tag == makeTag("typ1")) {
        h.version = tag;
        h.directoryOffset = dir;
        h.tableCount = r16(s, src, int64_t(dir) + 4);
    }
    if (*s) return SfntHeader{};
    return h;
}

// Mode 0 takes the directory at byte 0 and ignores index; other modes go through the header. In
// mode 2 table offsets count from the face's directory, so dir is added.
SfntTableEntry findTable(EngineStatus* s, const void* src, ReadU16Fn r16, ReadU32Fn r32, int mode, uint32_t index,
                         uint32_t tag) {
    SfntTableEntry e;
    if (*s) return e;
    uint32_t dir = 0, count = 0;
    if (mode == 0) {
        uint32_t v = r32(s, src, 0);
        if (v == 0x00010000 || v == makeTag("OTTO") || v == makeTag("true") || v == makeTag("typ1"))
            count = r16(s, src, 4);
    } else {
        SfntHeader h = readSfntHeader(s, src, r16, r32, index);
        dir = h.directoryOffset;
        count = h.tableCount;
    }
    for (uint32_t i = 0; i < count && !*s; ++i) {
        // Records of 16 bytes follow a 12-byte header: with dir 0, record 2 is at 44, its offset
        // at 52 and its length at 56. Scanning them in turn does not rely on the directory being
        // sorted.
        int64_t rec = int64_t(dir) + 12 + 16 * int64_t(i);
        if (r32(s, src, rec) != tag) continue;
        e.tag = tag;
        e.offset = r32(s, src, rec + 8);
        e.length = r32(s, src, rec + 12);
        if (mode == 2) e.offset += dir;
        if (*s) return SfntTableEntry{};
        return e;
    }
    return SfntTableEntry{};
}

// ---- byte streams ----

ByteStream* ByteStream::createOnMemory(TextEngineAllocator* a, EngineStatus* s, const uint8_t* data, int64_t size,
                                       bool native) {
    if (size < 0) {
        setEngineError(s, 10, kModByteStream, kErrInvalidArgument);
        return nullptr;
    }
    ByteStream* b = engineNew<ByteStream>(a, s, 11, kModByteStream);
    if (!b) return nullptr;
    b->allocator_ = a;
    b->data_ = data;
    b->size_ = size;
    b->native_ = native;
    return b;
}

ByteStream* ByteStream::createOnTable(TextEngineAllocator* a, EngineStatus* s, FontStream* fs, int face, uint32_t tag) {
    if (!fs || fs->kind != 0) {
        setEngineError(s, 12, kModByteStream, kErrInvalidArgument);
        return nullptr;
    }
    if (*s) return nullptr;
    ByteStream* b = engineNew<ByteStream>(a, s, 13, kModByteStream);
    if (!b) return nullptr;
    b->allocator_ = a;
    b->source_ = fs;
    b->face_ = face;
    b->tag_ = tag;
    // Presence is checked now, the bytes are fetched at the first read. An absent table gives null
    // with the status clear, which tells it apart from a failure.
    if (!fs->hasTable(s, fs, face, tag) || *s) {
        b->release();
        return nullptr;
    }
    return b;
}

void ByteStream::release() { engineDelete(allocator_, this); }

bool ByteStream::ensure(EngineStatus* s) {
    if (data_ || (!source_ && size_ >= 0)) return true;
    if (!source_) return false;
    // getTableData may refuse to run on a status that is already set, as memGetTableData does, so
    // it gets a fresh one. Its own cause is replaced by kErrDataUnavailable.
    EngineStatus local = 0;
    uint32_t len = 0;
    const uint8_t* p = source_->getTableData(&local, source_, face_, tag_, &len);
    if (!p) {
        setEngineError(s, 14, kModByteStream, kErrDataUnavailable);
        return false;
    }
    data_ = p;
    size_ = len;
    return true;
}

const uint8_t* ByteStream::at(EngineStatus* s, int64_t off, int64_t width) {
    if (!ensure(s)) return nullptr;
    // Written as a subtraction so a huge offset cannot overflow. With size 10 and width 4 the last
    // valid offset is 6; a size below the width makes the limit negative and refuses every offset.
    if (off < 0 || off > size_ - width) {
        setEngineError(s, 15, kModByteStream, kErrDataUnavailable);
        return nullptr;
    }
    return data_ + off;
}

uint32_t ByteStream::readU8(EngineStatus* s, int64_t off) {
    const uint8_t* p = at(s, off, 1);
    return p ? p[0] : 0;
}

uint32_t ByteStream::readU16Slow(EngineStatus* s, int64_t off) {
    const uint8_t* p = at(s, off, 2);
    if (!p) return 0;
    if (native_) { uint16_t v; std::memcpy(&v, p, 2); return v; }
    return (uint32_t(p[0]) << 8) | p[1];
}

// Big-endian even in a native_ stream.
uint32_t ByteStream::readU24(EngineStatus* s, int64_t off) {
    const uint8_t* p = at(s, off, 3);
    return p ? (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2] : 0;
}

uint32_t ByteStream::readU32(EngineStatus* s, int64_t off) {
    const uint8_t* p = at(s, off, 4);
    if (!p) return 0;
    if (native_) { uint32_t v; std::memcpy(&v, p, 4); return v; }
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void ByteStream::mapWindow(EngineStatus* s, ByteWindow* w) {
    if (w->mapped) unmapWindow(w);
    if (!ensure(s)) { w->length = 0; return; }
    if (w->offset < 0 || w->offset > size_) {
        setEngineError(s, 16, kModByteStream, kErrDataUnavailable);
        w->length = 0;
        return;
    }
    int64_t rest = size_ - w->offset;
    // A negative length asks for the rest, and one that is too long is cut: size 100, offset 90
    // and length 20 give 10. A window left with length 0 is not marked mapped and not counted, so
    // unmapWindow does nothing for it.
    if (w->length < 0 || w->length > rest) w->length = rest;
    if (w->length > 0) {
        w->data = data_ + w->offset;
        w->mapped = this;
        ++mappedWindows_;
    }
}

void ByteStream::unmapWindow(ByteWindow* w) {
    if (w->mapped) {
        --mappedWindows_;
        w->mapped = nullptr;
    }
}

// Applies to table streams alone: the next read fetches the bytes again through ensure, while a
// memory stream would have no way to get them back.
void ByteStream::reset() {
    if (source_) {
        data_ = nullptr;
        size_ = -1;
    }
}

int64_t ByteStream::size(EngineStatus* s) {
    if (size_ < 0 && source_) size_ = source_->tableLength(s, source_, face_, tag_);
    return size_;
}

const uint8_t* ByteStream::mapAll(EngineStatus* s) { return ensure(s) ? data_ : nullptr; }

// ---- coverage and class definitions ----

namespace {
// Binary search of 6-byte range records {first, last, value} from offset + 4.
bool findRange(ByteStream* t, EngineStatus* s, int64_t off, uint32_t glyph, uint32_t* first, uint32_t* value) {
    // The records must be sorted by glyph. A count of 0 makes hi -1, so the loop is skipped.
    int64_t lo = 0, hi = int64_t(t->readU16(s, off + 2)) - 1;
    while (lo <= hi && !*s) {
        int64_t mid = lo + (hi - lo) / 2;
        int64_t r = off + 4 + 6 * mid;
        uint32_t a = t->readU16(s, r), b = t->readU16(s, r + 2);
        if (glyph < a) hi = mid - 1;
        else if (glyph > b) lo = mid + 1;
        else {
            *first = a;
            *value = t->readU16(s, r + 4);
            return !*s;
        }
    }
    return false;
}
} // namespace

// Gives the glyph's coverage index, or -1. In format 1 that is its place in the sorted list; in
// format 2 a range of 40 to 49 with start index 10 puts glyph 43 at 13. known is written only for
// an unknown format, so set it true beforehand.
int coverageIndexOf(ByteStream* t, EngineStatus* s, int64_t off, uint32_t glyph, bool* known) {
    uint32_t format = t->readU16(s, off);
    if (format == 1) {
        int64_t lo = 0, hi = int64_t(t->readU16(s, off + 2)) - 1;
        while (lo <= hi && !*s) {
            int64_t mid = lo + (hi - lo) / 2;
            uint32_t g = t->readU16(s, off + 4 + 2 * mid);
            if (g == glyph) return int(mid);
            if (g < glyph) lo = mid + 1; else hi = mid - 1;
        }
        return -1;
    }
    uint32_t first = 0, startIndex = 0;
    if (format == 2) return findRange(t, s, off, glyph, &first, &startIndex) ? int(glyph - first + startIndex) : -1;
    if (known) *known = false;
    return -1;
}

uint32_t classValueOf(ByteStream* t, EngineStatus* s, int64_t off, uint32_t glyph, bool* known) {
    uint32_t format = t->readU16(s, off);
    if (format == 1) {
        uint32_t start = t->readU16(s, off + 2), count = t->readU16(s, off + 4);
        // Start 30 and count 5 cover glyphs 30 to 34, so glyph 32 is read at off + 10. Glyphs
        // outside have class 0. The first test keeps the unsigned difference from wrapping.
        if (glyph >= start && glyph - start < count) return t->readU16(s, off + 6 + 2 * int64_t(glyph - start));
        return 0;
    }
    uint32_t first = 0, cls = 0;
    if (format == 2) return findRange(t, s, off, glyph, &first, &cls) ? cls : 0;
    if (known) *known = false;
    return 0;
}

// ---- small readers ----

int32_t vertOriginOf(EngineStatus* s, ByteStream* vorg, uint32_t glyph) {
    if (!vorg) {
        setEngineError(s, 20, kModVertOrigin, kErrInvalidArgument);
        return 0;
    }
    if (vorg->readU16(s, 0) != 1) setEngineError(s, 21, kModVertOrigin, kErrMalformed);
    int32_t def = vorg->readS16(s, 4);
    int32_t lo = 0, hi = int32_t(vorg->readU16(s, 6)) - 1;
    // A status of its own lets the search run even when the caller's is already set. A glyph not
    // found gets the table's default.
    EngineStatus local = 0;
    while (lo <= hi && !local) {
        int32_t mid = (lo + hi) / 2;
        uint32_t g = vorg->readU16(&local, 8 + 4 * int64_t(mid));
        if (g == glyph) return vorg->readS16(s, 10 + 4 * int64_t(mid));
        if (g < glyph) lo = mid + 1; else hi = mid - 1;
    }
    if (local) setEngineError(s, local);
    return def;
}

uint32_t readWeightClass(EngineStatus* s, ByteStream* os2) { return os2->readU16(s, 4); }

int32_t readXHeight(EngineStatus* s, ByteStream* os2) {
    // The field at 86 exists from version 2 on, where the table has at least 96 bytes; older
    // tables give 0, not an error.
    if (os2->readU16(s, 0) >= 2 && os2->size(s) >= 96) return os2->readS16(s, 86);
    return 0;
}

} // namespace qel::textengine
