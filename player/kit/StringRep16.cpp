#include "player/kit/StringRep16.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "gc/SystemAlloc.h"
#include "platform/base/CodePages.h"
#include "player/kit/CStringLibrary.h"
#include "player/kit/NumericHelpers.h"
#include "player/kit/ObjectTooLarge.h"
#include "player/kit/TextConversion.h"
#include "vm/String.h"

namespace coreplayer {

namespace {

bool hasNonAscii(const char16_t* units, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (units[i] >= 128) return true;
    return false;
}

// Difference of the first differing units of two texts of known length, as
// zero-terminated texts compare.
int compareUnits(const char16_t* a, int32_t la, const char16_t* b, int32_t lb) {
    int32_t n = la < lb ? la : lb;
    for (int32_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    if (la == lb) return 0;
    return la > lb ? static_cast<int>(a[n]) : -static_cast<int>(b[n]);
}

std::mutex gSpaceLock;
StringRep16Space* gSpaces = nullptr;

} // namespace

// The VM's own case tables, so that the kit maps case as script toUpperCase
// and toLowerCase do, whatever locale the process runs under.
namespace {
char16_t mapUnicodeCase(char16_t u, bool upper) {
    if (u >= 0xD800 && u <= 0xDFFF) return u;
    uint32_t m = upper ? skarvel::unicodeToUpper(u) : skarvel::unicodeToLower(u);
    return m <= 0xFFFF ? static_cast<char16_t>(m) : u;
}
} // namespace

char16_t unicodeToUpper(char16_t u) { return mapUnicodeCase(u, true); }
char16_t unicodeToLower(char16_t u) { return mapUnicodeCase(u, false); }

char16_t* StringRep16::allocUTF16Units(QzGC::GC* gc, int64_t n) {
    if (n < 0 || n >= 0x3FFFFFFF) abortObjectTooLarge();
    return static_cast<char16_t*>(gc->alloc(static_cast<size_t>(n + 1) * sizeof(char16_t), QzGC::GC::kZero));
}

StringRep16::StringRep16(char16_t* units, int32_t length, int32_t flags) : length_(length), flags_(flags) {
    chars_ = units;
}

// Allocated directly with the collector's flags for an exactly traced,
// finalized, counted object (the memory belongs to the collector, so a
// throwing constructor leaves nothing to free).
StringRep16* StringRep16::make(QzGC::GC* gc, char16_t* units, int32_t length, int32_t flags) {
    void* mem = gc->alloc(sizeof(StringRep16), QzGC::GC::kRCObject | QzGC::GC::kFinalize |
                                                   QzGC::GC::kContainsPointers | QzGC::GC::kExact);
    return ::new (mem) StringRep16(units, length, flags);
}

StringRep16::~StringRep16() {
    QzGC::systemFreeIfNotNull(utf8_);
    utf8_ = nullptr;
    chars_.clear();
    left_.clear();
    lowerCase_.clear();
}

bool StringRep16::gcTrace(QzGC::GC* gc, size_t) {
    if (lowerCase_.value()) gc->markExact(lowerCase_.value());
    if (chars_.value()) gc->markExact(chars_.value());
    if (left_.value()) gc->markExact(left_.value());
    return false;
}

StringRep16* StringRep16::create(QzGC::GC* gc, const char16_t* units, int32_t maximum, bool legacy) {
    int32_t n = 0;
    if (units) {
        while (units[n] && (maximum < 0 || n < maximum)) {
            ++n;
            if (n >= 0x3FFFFFFF) abortObjectTooLarge();
        }
    }
    char16_t* buf = allocUTF16Units(gc, n);
    if (n) std::memcpy(buf, units, static_cast<size_t>(n) * sizeof(char16_t));
    return make(gc, buf, n, legacy ? kLegacy : 0);
}

StringRep16* StringRep16::createConcat(StringRep16* a, StringRep16* b) {
    b->flatten();
    int64_t total = static_cast<int64_t>(a->length_) + b->length_;
    if (total >= 0x3FFFFFFF) abortObjectTooLarge();
    StringRep16* node = make(QzGC::GC::GetGC(a), b->chars_.value(), static_cast<int32_t>(total), a->flags_ & kLegacy);
    node->left_ = a;
    return node;
}

StringRep16* StringRep16::createSubstring(StringRep16* source, int32_t start, int32_t count) {
    source->flatten();
    if (start < 0) start = 0;
    if (start > source->length_) start = source->length_;
    if (count < 0) count = 0;
    if (count > source->length_ - start) count = source->length_ - start;
    QzGC::GC* gc = QzGC::GC::GetGC(source);
    char16_t* buf = allocUTF16Units(gc, count);
    if (count) std::memcpy(buf, source->chars_.value() + start, static_cast<size_t>(count) * sizeof(char16_t));
    return make(gc, buf, count, source->flags_ & kLegacy);
}

void StringRep16::flatten() {
    if (!left_.value()) return;
    char16_t* buf = allocUTF16Units(QzGC::GC::GetGC(this), length_);
    // Each node's own units are the last (length - left length) of its text.
    for (StringRep16* node = this; node;) {
        StringRep16* l = node->left_.value();
        int32_t offset = l ? l->length_ : 0;
        int32_t own = node->length_ - offset;
        if (own > 0) std::memcpy(buf + offset, node->chars_.value(), static_cast<size_t>(own) * sizeof(char16_t));
        node = l;
    }
    buf[length_] = 0;
    chars_ = buf;
    left_.clear();
}

int StringRep16::compare(StringRep16* a, StringRep16* b) {
    if (a == b) return 0;
    if (!b) return a->length_;
    if (!a) return -1;
    if (a->length_ == 0) return b->length_ ? 1 : 0;
    if (b->length_ == 0) return -1;
    const char16_t* x = a->chars();
    const char16_t* y = b->chars();
    if (a->isLegacy() != b->isLegacy() && (hasNonAscii(x, a->length_) || hasNonAscii(y, b->length_))) return 1;
    return compareUnits(x, a->length_, y, b->length_);
}

int StringRep16::compareWithUTF16(StringRep16* rep, const char16_t* units, bool legacy) {
    if (!units) return -1;
    if (!rep) return units[0] ? 1 : 0;
    const char16_t* x = rep->chars();
    if (x == units) return 0;
    int32_t n = utf16Length(units);
    if (rep->length_ == 0) return n ? 1 : 0;
    if (n == 0) return -1;
    if (rep->isLegacy() != legacy && (hasNonAscii(x, rep->length_) || hasNonAscii(units, n))) return 1;
    return compareUnits(x, rep->length_, units, n);
}

double StringRep16::charCodeAt(int32_t index) {
    if (index < 0) return nanValue();
    if (index >= length_) return isLegacy() ? 0 : nanValue();
    return chars()[index];
}

char* StringRep16::duplicateUTF8() {
    const char16_t* units = chars();
    if (isLegacy()) {
        char* bytes = codePageUnitsToBytes(units, 0, length_);
        if (isAsciiText(bytes)) return bytes;
        char* out = convertToUTF8(bytes, kEncodingSystem, 0);
        QzGC::systemFree(bytes);
        return out;
    }
    int32_t bound = utf16ToUTF8Buffer(units, length_, nullptr, 0);
    char* out = static_cast<char*>(QzGC::systemAlloc(static_cast<size_t>(bound) + 1, 0));
    int32_t n = utf16ToUTF8Buffer(units, length_, out, bound);
    out[n] = 0;
    return out;
}

char* StringRep16::duplicateNative() {
    if (isLegacy()) return codePageUnitsToBytes(chars(), 0, length_);
    char* u = duplicateUTF8();
    if (isAsciiText(u)) return u;
    char* converted = toSystemCodePage(u, false);
    QzGC::systemFree(u);
    char* out = duplicateCString(converted ? converted : "");
    std::free(converted);
    return out;
}

const char* StringRep16::utf8() {
    if (!utf8_) utf8_ = duplicateUTF8();
    return utf8_;
}

StringRep16* StringRep16::caseMapped(StringRep16* source, bool upper) {
    if (!source || source->length_ == 0) return source;
    const char16_t* src = source->chars();
    QzGC::GC* gc = QzGC::GC::GetGC(source);
    char16_t* buf = allocUTF16Units(gc, source->length_);
    int32_t i = 0;
    for (; i < source->length_ && src[i] < 128; ++i)
        buf[i] = upper ? foldUpper(static_cast<uint8_t>(src[i])) : foldLower(static_cast<uint8_t>(src[i]));
    for (; i < source->length_; ++i) buf[i] = mapUnicodeCase(src[i], upper);
    return make(gc, buf, source->length_, source->flags_ & kLegacy);
}

StringRep16* StringRep16::toLowerCase(StringRep16* source) { return caseMapped(source, false); }
StringRep16* StringRep16::toUpperCase(StringRep16* source) { return caseMapped(source, true); }

void StringRep16::ensureLowerCaseRep() {
    if (lowerCase_.value() || (flags_ & kLowerIsSelf)) return;
    const char16_t* units = chars();
    bool self = true;
    for (int32_t i = 0; i < length_ && self; ++i)
        if (units[i] >= 128 || foldLower(static_cast<uint8_t>(units[i])) != units[i]) self = false;
    if (self) {
        flags_ |= kLowerIsSelf;
        return;
    }
    StringRep16* lower = toLowerCase(this);
    StringRep16Space* space = StringRep16Space::forRep(this);
    StringRep16* interned = space ? space->internLowerCase(lower) : lower;
    interned->flags_ |= kLowerIsSelf;
    if (interned != this) lowerCase_ = interned;
    else flags_ |= kLowerIsSelf;
}

StringRep16Space::StringRep16Space(QzGC::GC* gc) : GCRoot(gc, &empty_, sizeof(empty_)), gc_(gc) {
    empty_ = StringRep16::create(gc, nullptr, 0, false);
    std::lock_guard<std::mutex> hold(gSpaceLock);
    nextSpace_ = gSpaces;
    gSpaces = this;
}

StringRep16Space::~StringRep16Space() {
    empty_.clear();
    std::lock_guard<std::mutex> hold(gSpaceLock);
    for (StringRep16Space** p = &gSpaces; *p; p = &(*p)->nextSpace_) {
        if (*p == this) {
            *p = nextSpace_;
            break;
        }
    }
}

StringRep16Space* StringRep16Space::forRep(const StringRep16* rep) {
    if (!rep) return nullptr;
    QzGC::GC* gc = QzGC::GC::GetGC(rep);
    std::lock_guard<std::mutex> hold(gSpaceLock);
    for (StringRep16Space* s = gSpaces; s; s = s->nextSpace_)
        if (s->gc_ == gc) return s;
    return nullptr;
}

} // namespace coreplayer
