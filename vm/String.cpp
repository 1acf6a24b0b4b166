/*
 * Builds, slices, joins, compares and searches immutable strings of 8-bit or 16-bit units. The
 * creators settle on a width, then either point at the caller's text or copy it through
 * createDynamic, which can leave spare room behind the text. Substrings, and appends that fit in
 * that room, share one master's buffer, so the units a string covers must not change once written.
 * Two slots carry double duty by kind: buffer_ is a pointer or a byte offset, and extra_ is a
 * counted master or a cached index, so the kind bits must be checked before either is read.
 * Queries read both widths through Units, by unit value. StringFactory supplies the shared empty
 * and one-character strings that the creators and slicers return in place of new ones.
 */
#include "vm/String.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/MathUtils.h"
#include "vm/SampleNewObject.h"
#include "vm/StringFactory.h"
#include "vm/UnicodeUtils.h"

#include <algorithm>
#include <cstring>

namespace skarvel {

using QzGC::GC;

namespace {

// Does not return, so callers carry on after a size check as if it had passed.
[[noreturn]] void tooLarge() {
    QzGC::GCHeap::getHeap()->abortObjectTooLarge();
}

// Units of either width, read as unsigned values.
struct Units {
    // A view that owns nothing: it is valid only while the string or text it was taken from keeps
    // its buffer. Bytes are read unsigned, so 0xE9 yields 233 and compares equal to the 16-bit
    // unit 0x00E9.
    const void* p;
    bool wide;
    uint32_t operator[](int32_t i) const {
        return wide ? static_cast<const uint16_t*>(p)[i] : static_cast<const uint8_t*>(p)[i];
    }
};
Units unitsOf(const String* s) { return Units{s->chars(), !s->is8Bit()}; }

// Copies `n` units of width `srcWide` into a buffer of width `dstWide`.
void copyUnits(void* dst, bool dstWide, const void* src, bool srcWide, int32_t n) {
    // Lets empty copies through with a null source or destination.
    if (n <= 0)
        return;
    if (dstWide == srcWide) {
        std::memcpy(dst, src, size_t(n) << (dstWide ? 1 : 0));
    } else if (dstWide) {
        uint16_t* d = static_cast<uint16_t*>(dst);
        const uint8_t* s = static_cast<const uint8_t*>(src);
        for (int32_t i = 0; i < n; i++)
            d[i] = s[i];
    } else {
        // Narrowing keeps the low byte alone, so a caller must know beforehand that the units fit
        // in 8 bits, as createUTF16 does from its scan.
        uint8_t* d = static_cast<uint8_t*>(dst);
        const uint16_t* s = static_cast<const uint16_t*>(src);
        for (int32_t i = 0; i < n; i++)
            d[i] = uint8_t(s[i]);
    }
}

// Equal widths can be compared as raw bytes. Mixed widths go unit by unit, so an 8-bit and a
// 16-bit string with the same text are equal.
bool unitsEqual(Units a, Units b, int32_t n) {
    if (a.wide == b.wide)
        return std::memcmp(a.p, b.p, size_t(n) << (a.wide ? 1 : 0)) == 0;
    for (int32_t i = 0; i < n; i++)
        if (a[i] != b[i])
            return false;
    return true;
}

// Shifts the hash left by four bits, folds the old top four back in with their sign, and mixes in
// the unit. For "12": 49, then (49 << 4) ^ 50 = 802. Working on unit values gives the same text
// the same hash in either width, which must hold because equals() ignores width too.
int32_t hashUnits(Units u, int32_t n) {
    int32_t h = 0;
    for (int32_t i = 0; i < n; i++) {
        // Arithmetic shift of a signed word; the left shift wraps in 32 bits.
        int32_t hi = h >> 28;
        h = int32_t(uint32_t(hi) ^ (uint32_t(h) << 4) ^ u[i]);
    }
    return h;
}

// A caller's text length: -1 means up to the NUL byte.
int32_t textLength(const char* text, int32_t length) {
    // The clamp keeps a huge strlen() result from turning negative in the cast.
    return length < 0 ? int32_t(std::min(std::strlen(text), size_t(INT32_MAX))) : length;
}

// Whether `p` occurs in `a` at `at` (the caller has checked that it fits).
bool occursAt(Units a, int32_t at, Units p, int32_t plen) {
    int32_t k = 0;
    while (k < plen && a[at + k] == p[k])
        k++;
    return k == plen;
}

int32_t clampPos(int32_t v, int32_t len) { return v < 0 ? 0 : (v > len ? len : v); }

} // namespace

// ---- Construction ---------------------------------------------------------------------

// A sampler or an allocation trace hears of each new string; without one
// this is a single flag test.
String::String(const void* buffer, int32_t length, uint32_t flags) : extra_(0), length_(length), flags_(flags) {
    // The pointer is stored as it is. For a static string the caller's text must therefore outlive
    // the string, or detachFromBuffer must be called before it goes away.
    buffer_.ptr = buffer;
#if !defined(QEL_VM_DIAGNOSTICS) || QEL_VM_DIAGNOSTICS
    sampleNewObject(this, kSampledString);
#endif
}

String::String(String* master, uintptr_t offset, int32_t length, uint32_t flags)
    : extra_(0), length_(length), flags_(flags) {
    // The offset is in bytes, not units, and chars() adds it to the master's current buffer
    // pointer. A master that gets a new buffer with the same text thus needs no change in its
    // dependents.
    buffer_.offset = offset;
    setMaster(master);
#if !defined(QEL_VM_DIAGNOSTICS) || QEL_VM_DIAGNOSTICS
    sampleNewObject(this, kSampledString);
#endif
}

void String::setMaster(String* m) {
    GC::GetGC(this)->writeBarrierRC(this, &extra_, m);
}

String::~String() {
    // The buffer block is left to the sweep: during a sweep it may already have
    // been reclaimed together with this string. A master is released only
    // outside a sweep, for the same reason (its count no longer matters then).
    if (isDependent() && extra_) {
        if (!GC::GetGC(this)->sweeping())
            GC::clearSlotRC(&extra_);
    }
    extra_ = 0;
    buffer_.ptr = nullptr;
    length_ = 0;
    flags_ = 0;
}

// A dependent string keeps its master alive, and through it the shared buffer. In the other kinds
// extra_ may hold a cached number, so it must not be marked. A static string has nothing to mark
// because it does not own its text.
bool String::gcTrace(GC* gc, size_t) {
    if (isDependent())
        gc->markExact(master());
    else if (isDynamic())
        gc->markExact(buffer_.ptr);
    return false;
}

// Static and dependent strings count the object alone, so a shared buffer is charged once, to the
// string that owns it.
size_t String::bytesUsed() const {
    size_t n = sizeof(String);
    if (isDynamic() && buffer_.ptr)
        n += GC::Size(buffer_.ptr);
    return n;
}

// Makes a string that owns a block for `length` units plus up to `extra` units of room. With a
// null `src` the text is left unset, and the caller must fill it before the string is used. No
// terminating zero is added.
String* String::createDynamic(GC* gc, const void* src, int32_t length, int32_t width, bool sevenBit, int32_t extra) {
    if (length < 0 || extra < 0)
        tooLarge();
    // Summed in 64 bits so that the limit check itself cannot overflow. Both the unit count and
    // the byte count must fit in int32_t.
    int64_t total = int64_t(length) + extra;
    if (total > INT32_MAX || (total << width) > INT32_MAX)
        tooLarge();
    // The spare room is a wish: this first request may fail. The second one asks for at most 16 KB
    // of room, 0x4000 narrow or 0x2000 wide units, beside the text itself.
    void* buf = gc->alloc(size_t(total) << width, GC::kCanFail);
    if (!buf) {
        int32_t insist = std::min(extra, int32_t(0x4000 >> width));
        buf = gc->alloc(size_t(int64_t(length) + insist) << width, 0);
    }
    uint32_t flags = uint32_t(width) | kDynamic;
    if (sevenBit && width == 0)
        flags |= kSevenBit;
    String* s = new (gc) String(nullptr, length, flags);
    gc->writeBarrier(s, &s->buffer_.ptr, buf);
    // Spare comes from the real block size, so any rounding up by the allocator becomes room as
    // well. A 5-unit narrow string in a 32-byte block gets 27. usedPastEnd relies on capacity
    // being length plus spare at this point.
    s->setSpare(int32_t(GC::Size(buf) >> width) - length);
    if (src)
        std::memcpy(buf, src, size_t(length) << width);
    return s;
}

String* String::createLatin1(StringFactory* core, const char* text, int32_t length, int32_t width, bool isStatic) {
    if (width < 0)
        width = 0;
    // Null text makes an empty string, whatever length was passed.
    if (!text) {
        text = "";
        length = 0;
    } else if (length < 0) {
        size_t n = std::strlen(text);
        if (n > size_t(INT32_MAX))
            tooLarge();
        length = int32_t(n);
    }
    if (width == 0) {
        // While the factory is still building its shared strings they cannot be handed out, so new
        // ones are made here instead. The StringFactory constructor depends on that.
        if (core->hasCanonicalStrings()) {
            if (length == 0)
                return core->emptyString();
            if (length == 1 && uint8_t(text[0]) < 0x80)
                return core->cachedChar(uint8_t(text[0]));
        }
        if (isStatic)
            return new (core->gc()) String(text, length, kStatic);
        // The bytes have not been scanned, so the seven-bit flag is left off even if the text
        // happens to qualify.
        return createDynamic(core->gc(), text, length, 0, false);
    }
    // Widening needs a new buffer, so `isStatic` has no effect when 16-bit units are asked for.
    String* s = createDynamic(core->gc(), nullptr, length, 1, false);
    copyUnits(const_cast<void*>(s->buffer_.ptr), true, text, false, length);
    return s;
}

String* String::createUTF16(StringFactory* core, const uint16_t* units, int32_t length, int32_t width, bool isStatic,
                            bool strict) {
    if (!units) {
        length = 0;
    } else if (length < 0) {
        int64_t n = 0;
        while (units[n])
            n++;
        if (n > INT32_MAX)
            tooLarge();
        length = int32_t(n);
    }
    bool sevenBit = true;
    // The scan finds out whether the units fit in 8 bits. It is skipped when the caller has
    // already settled on 16.
    if (width != k16) {
        bool anyWide = false;
        for (int32_t i = 0; i < length; i++) {
            uint32_t u = units[i];
            if (u < 0x80)
                continue;
            sevenBit = false;
            // A high surrogate followed by a low one is stepped over as a pair. Without its
            // partner it ends the call in strict mode and otherwise just makes the text wide. A
            // low surrogate on its own is an ordinary wide unit here, in strict mode too.
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                    anyWide = true;
                    i++;
                    continue;
                }
                if (strict)
                    return nullptr;
                anyWide = true;
                i++;
                continue;
            }
            if (u >= 0x100)
                anyWide = true;
        }
        if (width == k8 && anyWide)
            return nullptr;
        width = anyWide ? k16 : k8;
    }
    if (width == k8) {
        if (core->hasCanonicalStrings()) {
            if (length == 0)
                return core->emptyString();
            if (length == 1 && units[0] < 0x80)
                return core->cachedChar(units[0]);
        }
        // A narrow string cannot point at 16-bit units, so this path copies even when `isStatic`
        // is set.
        String* s = createDynamic(core->gc(), nullptr, length, 0, sevenBit);
        copyUnits(const_cast<void*>(s->buffer_.ptr), false, units, true, length);
        return s;
    }
    // Null units also land here when 16 bits were asked for, giving an empty wide string over no
    // buffer.
    if (isStatic || !units)
        return new (core->gc()) String(units, length, kStatic | kWidthBit);
    return createDynamic(core->gc(), units, length, 1, false);
}

// Works in two passes: the first checks the bytes and counts the units they decode to, the second
// writes into a buffer of exactly that size. The counts also decide the width, so both passes must
// agree on what a valid sequence is.
String* String::createUTF8(StringFactory* core, const uint8_t* bytes, int32_t length, int32_t width, bool isStatic,
                           bool strict) {
    if (!bytes) {
        length = 0;
    } else if (length < 0) {
        size_t n = std::strlen(reinterpret_cast<const char*>(bytes));
        if (n > size_t(INT32_MAX))
            tooLarge();
        length = int32_t(n);
    }
    // One pass: validate and count 8-bit units, wide units and pairs.
    int64_t units8 = 0, wide = 0, pairs = 0;
    bool ascii = true;
    for (int32_t i = 0; i < length;) {
        uint32_t b = bytes[i];
        int32_t left = length - i;
        if (b < 0x80) {
            units8++;
            i++;
            continue;
        }
        ascii = false;
        if (b >= 0xC0 && b <= 0xDF) {
            if (left >= 2 && (bytes[i + 1] & 0xC0) == 0x80) {
                // For the bytes C3 A9 this gives (3 << 6) | 0x29 = 0xE9, one 8-bit unit. A value
                // below 0x80 is an overlong form and is treated as malformed: outside strict mode
                // C0 80 becomes the two units 0xC0 and 0x80.
                uint32_t v = ((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
                if (v >= 0x80) {
                    (v <= 0xFE ? units8 : wide)++;
                    i += 2;
                    continue;
                }
            }
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (left >= 3 && (bytes[i + 1] & 0xC0) == 0x80 && (bytes[i + 2] & 0xC0) == 0x80) {
                uint32_t v = ((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
                if (v >= 0x800) {
                    wide++;
                    i += 3;
                    continue;
                }
            }
        } else if (b >= 0xF0) {
            if (strict && (b >= 0xF8 || left < 4))
                return nullptr;
            if (left >= 4 && (bytes[i + 1] & 0xC0) == 0x80 && (bytes[i + 2] & 0xC0) == 0x80 &&
                (bytes[i + 3] & 0xC0) == 0x80) {
                uint32_t v = ((b & 0x07) << 18) | ((bytes[i + 1] & 0x3F) << 12) | ((bytes[i + 2] & 0x3F) << 6) |
                             (bytes[i + 3] & 0x3F);
                // Code points from 0x10000 up need a surrogate pair, so they are counted apart and
                // weigh two units in the total.
                if (v >= 0x10000) {
                    pairs++;
                    i += 4;
                    continue;
                }
            }
        }
        if (strict)
            return nullptr;
        units8++; // the lead byte as its Latin-1 value
        // Moves on by one byte only, so the bytes after a bad lead are examined afresh and may
        // start a valid sequence.
        i++;
    }
    if (width == k8 || (width == kAuto && wide == 0 && pairs == 0)) {
        if (wide || pairs)
            return nullptr;
        int32_t n = int32_t(units8);
        if (core->hasCanonicalStrings()) {
            if (n == 0)
                return core->emptyString();
            if (n == 1 && ascii)
                return core->cachedChar(bytes[0]);
        }
        // Pure ASCII has the same bytes in UTF-8 and in the 8-bit form, so a static string can
        // share the caller's text. Other text has to be decoded into a buffer of its own.
        if (ascii && (isStatic || !bytes))
            return new (core->gc()) String(bytes, n, kStatic | kSevenBit);
        String* s = createDynamic(core->gc(), nullptr, n, 0, ascii);
        uint8_t* d = static_cast<uint8_t*>(const_cast<void*>(s->buffer_.ptr));
        int32_t o = 0;
        for (int32_t i = 0; i < length;) {
            uint32_t b = bytes[i];
            // Two-byte forms are the only valid multi-byte sequences left, because a longer one
            // would have counted as wide or as a pair. What fails this test is ASCII or a
            // malformed byte, copied as it is, which yields the `n` units counted before.
            if (b >= 0xC0 && b <= 0xDF && length - i >= 2 && (bytes[i + 1] & 0xC0) == 0x80) {
                uint32_t v = ((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
                if (v >= 0x80) {
                    d[o++] = uint8_t(v);
                    i += 2;
                    continue;
                }
            }
            d[o++] = uint8_t(b);
            i++;
        }
        return s;
    }
    // "a", U+20AC and U+1F600 count as 1 + 1 + 2 = 4 units. The sum is also the capacity handed to
    // the converter.
    int64_t total = units8 + wide + 2 * pairs;
    if (total > INT32_MAX)
        tooLarge();
    String* s = createDynamic(core->gc(), nullptr, int32_t(total), 1, false);
    int32_t got = UnicodeUtils::Utf8ToUtf16(bytes, length, static_cast<uint16_t*>(const_cast<void*>(s->buffer_.ptr)),
                                            int32_t(total), strict);
    if (got < 0)
        return nullptr;
    return s;
}

// ---- Substrings -------------------------------------------------------------------------

String* String::makeDependent(String* s, int32_t start, int32_t length) {
    String* m = s;
    uintptr_t offset = uintptr_t(start) << s->width();
    // A slice of a dependent string refers to that string's master, so a master is never itself
    // dependent and chars() needs a single step. Slicing from unit 2 of a wide string at byte
    // offset 6 gives offset 4 + 6 = 10.
    if (s->isDependent()) {
        m = s->master();
        offset += s->buffer_.offset;
    }
    uint32_t flags = (m->flags_ & (kWidthBit | kSevenBit)) | kDependent;
    return new (GC::GetGC(s)) String(m, offset, length, flags);
}

String* String::substringRange(StringFactory* core, String* s, int32_t start, int32_t end) {
    int32_t len = s->length_;
    start = clampPos(start, len);
    end = clampPos(end, len);
    // The full range returns the very same string. A start at or past the end gives the empty
    // string; the two are not swapped.
    if (start == 0 && end == len)
        return s;
    if (start >= end)
        return core->emptyString();
    if (end - start == 1) {
        // A single ASCII unit comes from the shared set, which saves an object and does not keep a
        // large master alive.
        uint32_t u = codeUnitAt(s, start);
        if (u < 0x80)
            return core->cachedChar(u);
    }
    return makeDependent(s, start, end - start);
}

// A negative start counts back from the end: for "hello", start -3 and count 2 become the range 2
// to 4, "ll".
String* String::substrRange(StringFactory* core, String* s, int32_t start, int32_t count) {
    int32_t len = s->length_;
    if (start < 0)
        start = std::max(0, int32_t(int64_t(len) + start));
    start = std::min(start, len);
    if (count < 0)
        count = std::max(0, int32_t(int64_t(len) + count));
    count = std::min(count, len);
    // Start and count may each be as large as the length, so their sum is taken in 64 bits before
    // it is cut to the end.
    int64_t end = std::min(int64_t(start) + count, int64_t(len));
    return substringRange(core, s, start, int32_t(end));
}

// Negative positions count back from the end, so -4 and -1 on "hello" become 1 and 4, "ell". An
// end before the start turns into a count of zero.
String* String::sliceRange(StringFactory* core, String* s, int32_t start, int32_t end) {
    int32_t len = s->length_;
    if (start < 0)
        start = std::max(0, int32_t(int64_t(len) + start));
    start = std::min(start, len);
    if (end < 0)
        end = std::max(0, int32_t(int64_t(len) + end));
    end = std::min(end, len);
    return substrRange(core, s, start, std::max(end, start) - start);
}

// ---- Concatenation ----------------------------------------------------------------------

int32_t String::usedPastEnd() const {
    if (!isDynamic())
        return 0;
    int32_t cap = int32_t(GC::Size(buffer_.ptr) >> width());
    return cap - spare() - length_;
}

// Appends in place when the left text ends exactly where the used part of its buffer ends and the
// room suffices; otherwise copies both sides into a new, larger buffer. `left` itself keeps its
// length and text either way. A non-null `rightString` replaces the three raw arguments after it.
String* String::appendChars(StringFactory* core, String* left, String* rightString, const void* rightChars,
                            int32_t rightLength, int32_t rightWidth) {
    if (rightString) {
        rightChars = rightString->chars();
        rightLength = rightString->length_;
        rightWidth = rightString->width();
    }
    if (rightLength <= 0)
        return left;
    int32_t leftLen = left->length_;
    if (leftLen == 0 && rightLength == 1) {
        uint32_t u = rightWidth ? *static_cast<const uint16_t*>(rightChars) : *static_cast<const uint8_t*>(rightChars);
        if (u <= 0x7F)
            return core->cachedChar(u);
    }
    // The result takes the wider of the two widths. A narrow left side can therefore not take wide
    // units in place and goes to a new buffer.
    int32_t w = std::max(left->width(), rightWidth);
    int64_t len = int64_t(leftLen) + rightLength;
    if (leftLen < 0 || len > INT32_MAX)
        tooLarge();

    // Spare room is tracked on the string that owns the buffer, so for a dependent left side the
    // master's count is the one to read and reduce.
    String* m = left->isDependent() ? left->master() : left;
    int32_t room = 0;
    if (left->width() >= rightWidth) {
        int32_t free = m->spare();
        int32_t used = m->usedPastEnd();
        if (!left->isDependent()) {
            room = (left->isStatic() || used == 0) ? free : 0;
        } else {
            // Appending "de" to a dynamic "abc" writes units 3 and 4 and returns a dependent
            // "abcde". That one ends at 5 = 3 + 2, so "f" can follow in place. Appending to "abc"
            // again finds two units used and must copy, or it would overwrite the "de" that
            // "abcde" shows.
            int64_t leftEnd = int64_t(left->buffer_.offset >> left->width()) + leftLen;
            room = leftEnd == int64_t(m->length_) + used ? free : 0;
        }
    }
    if (room < rightLength) {
        // Reserves double the needed length, with 32 units as the minimum and about four million
        // as the most extra: length 10 gets 22 more, length 40 gets 40 more. Repeated appends thus
        // seldom copy the whole text.
        int64_t h = len < 32 ? 32 : 2 * len;
        int32_t extra = int32_t(std::min<int64_t>(h - len, 0x3FFFFF));
        String* s = createDynamic(core->gc(), nullptr, int32_t(len), w, false, extra);
        // The left text is read after the allocation: a string's characters
        // never move, and `left` is still referenced here.
        uint8_t* d = static_cast<uint8_t*>(const_cast<void*>(s->buffer_.ptr));
        copyUnits(d, w != 0, left->chars(), !left->is8Bit(), leftLen);
        if (rightString)
            rightChars = rightString->chars();
        copyUnits(d + (size_t(leftLen) << w), w != 0, rightChars, rightWidth != 0, rightLength);
        return s;
    }
    uintptr_t leftOffset = left->isDependent() ? left->buffer_.offset : 0;
    uint8_t* base = static_cast<uint8_t*>(const_cast<void*>(m->buffer_.ptr));
    // The target lies past all units in use, so appending a string to itself reads and writes
    // separate parts of the buffer.
    copyUnits(base + leftOffset + (size_t(leftLen) << m->width()), m->width() != 0, rightChars, rightWidth != 0,
              rightLength);
    // Claims the room just written. Without this the next append to the same text would see it as
    // free and overwrite it.
    m->setSpare(m->spare() - rightLength);
    // The seven-bit flag is not carried over, since the appended units were not checked for it.
    uint32_t flags = (m->flags_ & kWidthBit) | kDependent;
    return new (GC::GetGC(m)) String(m, leftOffset, int32_t(len), flags);
}

// A null or empty right side gives back `left`, so the result is null when both are null. An empty
// left side still goes through appendChars, whereas append() returns `right` itself in that case.
String* String::concat(StringFactory* core, String* left, String* right) {
    if (!right || right->length_ == 0)
        return left;
    if (!left)
        return right;
    return appendChars(core, left, right, nullptr, 0, 0);
}

String* String::append(StringFactory* core, String* left, String* right) {
    if (!left || left->length_ == 0)
        return right;
    if (!right)
        return left;
    return appendChars(core, left, right, nullptr, 0, 0);
}

// ---- Independence -----------------------------------------------------------------------

void String::makeIndependent(String* s) {
    GC* gc = GC::GetGC(s);
    size_t bytes = size_t(s->length_) << s->width();
    void* buf = gc->alloc(bytes, 0);
    // The copy must come before the master is dropped, because chars() reads a dependent string's
    // text through it.
    std::memcpy(buf, s->chars(), bytes);
    if (s->isDependent()) {
        // Clearing the slot wipes extra_, so no flag may still claim that it holds a number. A
        // static string skips this and keeps its cached index.
        s->flags_ &= ~(kHasInt | kHasIndex);
        GC::clearSlotRC(&s->extra_);
    }
    s->flags_ = (s->flags_ & ~kKindMask) | kDynamic;
    s->setSpare(0);
    gc->writeBarrier(s, &s->buffer_.ptr, buf);
    // The block may be larger than asked for; record the room as taken so
    // that no append writes into it.
}

void String::pruneDependent(String* s) {
    // Copies only when the master is more than 24 bytes longer, which is 24 narrow or 12 wide
    // units. Ten narrow units of a 100-unit master are copied (10 < 76); of a 30-unit master they
    // stay shared (10 is not below 6).
    if (s->isDependent() && s->length_ < s->master()->length_ - (24 >> s->width()))
        makeIndependent(s);
}

// For use before memory that strings may point into goes away. A dependent string is copied
// whatever the range, a static one if its text starts inside it, and a dynamic one is left alone
// because it owns its block.
void String::detachFromBuffer(String* s, const void* start, size_t size) {
    if (s->isDependent()) {
        makeIndependent(s);
        return;
    }
    if (s->isStatic()) {
        uintptr_t p = reinterpret_cast<uintptr_t>(s->buffer_.ptr);
        uintptr_t a = reinterpret_cast<uintptr_t>(start);
        // Subtracting after the first test avoids the overflow that `a + size` could have at the
        // top of the address space.
        if (p >= a && p - a < size)
            makeIndependent(s);
    }
}

// ---- Queries ------------------------------------------------------------------------------

bool String::equals(const String* a, const String* b) {
    // Also makes two nulls equal; a single null fails the next test.
    if (a == b)
        return true;
    if (!a || !b || a->length_ != b->length_)
        return false;
    return unitsEqual(unitsOf(a), unitsOf(b), a->length_);
}

bool String::equalsLatin1(const String* s, const char* text, int32_t length) {
    if (!s || !text)
        return false;
    length = textLength(text, length);
    if (s->length_ != length)
        return false;
    return unitsEqual(unitsOf(s), Units{text, false}, length);
}

bool String::equalsUTF16(const String* s, const uint16_t* units, int32_t count) {
    if (!s || !units || s->length_ != count)
        return false;
    return unitsEqual(unitsOf(s), Units{units, true}, count);
}

// The sign runs opposite to strcmp: a positive result means `s` sorts before the range of `other`.
// "a" against "b" gives 98 - 97 = 1, and a proper prefix of the range gives 1 as well.
int32_t String::compare(const String* s, const String* other, int32_t otherStart, int32_t otherLength) {
    if (s == other)
        return 0;
    int32_t olen = other->length_;
    if (otherStart >= olen)
        return -1;
    if (otherStart < 0)
        otherStart = 0;
    // A length below 1 or beyond the whole of `other` stands for all of it, which is what the
    // default of 0 relies on.
    int32_t n = (otherLength >= 1 && otherLength <= olen) ? otherLength : olen;
    // The range may not run past the end of `other`.
    n = std::min(n, olen - otherStart);
    Units a = unitsOf(s), b = unitsOf(other);
    int32_t m = std::min(n, s->length_);
    for (int32_t i = 0; i < m; i++) {
        uint32_t x = a[i], y = b[otherStart + i];
        if (x != y)
            return int32_t(y) - int32_t(x);
    }
    int32_t d = n - s->length_;
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

int32_t String::hashCode(const String* s) { return hashUnits(unitsOf(s), s->length_); }
int32_t String::hashLatin1(const char* bytes, int32_t length) { return hashUnits(Units{bytes, false}, length); }
int32_t String::hashUTF16(const uint16_t* units, int32_t count) { return hashUnits(Units{units, true}, count); }

// Hashes the decimal digits without building a string, and must stay in step with hashUnits so
// that 12 hashes like "12". Ten digits are enough for the largest uint32_t, and the do loop lets 0
// produce its one digit.
int32_t String::hashUint(uint32_t value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    int32_t h = 0;
    // The digits were stored lowest first, so they are taken from the back to hash in reading
    // order.
    while (n > 0) {
        int32_t hi = h >> 28;
        h = int32_t(uint32_t(hi) ^ (uint32_t(h) << 4) ^ uint32_t(uint8_t(digits[--n])));
    }
    return h;
}

int32_t String::indexOfString(const String* s, const String* pattern, int32_t start) {
    if (!pattern)
        return -1;
    int32_t len = s->length_, plen = pattern->length_;
    start = clampPos(start, len);
    // An empty pattern matches at the clamped start, which can be the length itself.
    if (plen == 0)
        return start;
    if (plen > len)
        return -1;
    Units a = unitsOf(s), p = unitsOf(pattern);
    uint32_t first = p[0];
    // Comparing the first unit here spares a call for most positions. The bound keeps the whole
    // pattern inside the text, as occursAt requires.
    for (int32_t i = start; i <= len - plen; i++)
        if (a[i] == first && occursAt(a, i, p, plen))
            return i;
    return -1;
}

int32_t String::lastIndexOfString(const String* s, const String* pattern, int32_t start) {
    if (!pattern || start < 0)
        return -1;
    int32_t len = s->length_, plen = pattern->length_;
    int32_t p0 = std::min(start, len);
    if (plen == 0)
        return p0;
    if (plen > len)
        return -1;
    Units a = unitsOf(s), p = unitsOf(pattern);
    // Starts at the last position where the pattern still fits: for "ab" in "abcab" from 4 that is
    // min(4, 3) = 3, a match.
    for (int32_t i = std::min(p0, len - plen); i >= 0; i--)
        if (occursAt(a, i, p, plen))
            return i;
    return -1;
}

// A match has to lie wholly between `start` and `end`, with `end` excluded. An empty range fails
// even for empty text.
int32_t String::indexOfLatin1(const String* s, const char* text, int32_t length, int32_t start, int32_t end) {
    if (!text)
        return -1;
    length = textLength(text, length);
    if (start < 0)
        start = 0;
    if (end < 0)
        end = 0;
    end = std::min(end, s->length_);
    if (start >= end)
        return -1;
    if (length == 0)
        return start;
    if (length > end - start)
        return -1;
    Units a = unitsOf(s), t{text, false};
    for (int32_t i = start; i <= end - length; i++)
        if (occursAt(a, i, t, length))
            return i;
    return -1;
}

int32_t String::indexOfCharCode(const String* s, uint32_t unit, int32_t start, int32_t end) {
    if (start < 0)
        start = 0;
    if (end < 0)
        end = 0;
    end = std::min(end, s->length_);
    Units a = unitsOf(s);
    for (int32_t i = start; i < end; i++)
        if (a[i] == unit)
            return i;
    return -1;
}

namespace {

bool matchAt(const String* s, const char* text, int32_t length, int32_t position, bool noCase) {
    if (!text)
        return false;
    length = textLength(text, length);
    if (position < 0)
        position = 0;
    // Compares against the units left rather than adding position and length, which could
    // overflow. A position at the end fails even for empty text.
    if (position >= s->length() || length > s->length() - position)
        return false;
    Units a = unitsOf(s), t{text, false};
    if (!noCase)
        return occursAt(a, position, t, length);
    // Folds both sides to upper case unit by unit, so a match covers as many units as the text
    // has.
    for (int32_t k = 0; k < length; k++)
        if (unicodeToUpper(a[position + k]) != unicodeToUpper(t[k]))
            return false;
    return true;
}

} // namespace

bool String::matchesLatin1(const String* s, const char* text, int32_t length, int32_t position) {
    return matchAt(s, text, length, position, false);
}

bool String::matchesLatin1NoCase(const String* s, const char* text, int32_t length, int32_t position) {
    return matchAt(s, text, length, position, true);
}

// Accepts only the spelling that printing the number would give: "0" passes, "007", "+1" and "" do
// not. This lets a string and its index stand for the same key.
bool String::digitsValue(const String* s, uint32_t& out) {
    int32_t len = s->length_;
    if (len < 1 || len > 10)
        return false;
    Units a = unitsOf(s);
    if (len > 1 && a[0] == '0')
        return false;
    // Ten digits can exceed 32 bits, so the sum is kept in 64. The largest value accepted is
    // 4294967294, the highest array index in ECMAScript.
    uint64_t v = 0;
    for (int32_t i = 0; i < len; i++) {
        uint32_t c = a[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v >= 0xFFFFFFFFull)
        return false;
    out = uint32_t(v);
    return true;
}

// Caches its answer in the string, which is possible because the text never changes. A refusal is
// kept as flags in all kinds, while a value needs extra_, so a dependent string is parsed again on
// each call.
bool String::parseIndex(String* s, uint32_t& out) {
    if (s->flags_ & kNotIndex)
        return false;
    if (s->flags_ & (kHasInt | kHasIndex)) {
        out = uint32_t(s->extra_);
        return true;
    }
    uint32_t v;
    if (!digitsValue(s, v)) {
        s->flags_ |= kNotInt | kNotIndex;
        return false;
    }
    // A valid index of 2^28 or more is too large for getIntAtom, so that answer is recorded at the
    // same time.
    if (v >= kIntAtomLimit)
        s->flags_ |= kNotInt;
    if (!s->isDependent()) {
        s->extra_ = v;
        s->flags_ |= kHasIndex;
    }
    out = v;
    return true;
}

[[gnu::hot]] uintptr_t String::getIntAtom(String* s) {
    if (s->flags_ & kNotInt)
        return 0;
    uint32_t v;
    if (s->flags_ & kHasInt) {
        v = uint32_t(s->extra_);
    } else if ((s->flags_ & kHasIndex) && s->extra_ < kIntAtomLimit) {
        v = uint32_t(s->extra_);
    } else {
        // A failure here rules out the integer atom alone. The string may still be an index of
        // 2^28 or more, so kNotIndex is left for parseIndex to decide.
        if (!digitsValue(s, v) || v >= kIntAtomLimit) {
            s->flags_ |= kNotInt;
            return 0;
        }
        if (!s->isDependent()) {
            s->extra_ = v;
            s->flags_ |= kHasInt;
        }
    }
    // The value 5 becomes 5 << 3 | 6 = 46. Zero becomes 6, so a result of 0 can mean failure.
    // Below 2^28 the shifted value fits in 32 bits too.
    return (uintptr_t(v) << 3) | 6;
}

// Knows four characters only: tab, line feed, carriage return and space. An empty string counts as
// whitespace.
bool String::isWhitespace(const String* s) {
    Units a = unitsOf(s);
    for (int32_t i = 0; i < s->length_; i++) {
        uint32_t c = a[i];
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
            return false;
    }
    return true;
}

double String::toNumber(const String* s) { return MathUtils::convertStringToNumber(s); }

// ---- The core-facing factory ----------------------------------------------------------------

StringFactory::StringFactory(GC* gc) : gc_(gc), root_(gc, canonical_, sizeof canonical_) {
    // Must have static storage: the shared strings are made with `isStatic` set and keep pointing
    // into this table.
    static const char kAscii[129] = {
        0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,
        20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,
        40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,
        60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
        80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,
        100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119,
        120, 121, 122, 123, 124, 125, 126, 127, 0};
    // The one-character strings first: the empty one marks the set complete.
    for (int i = 0; i < 128; i++) {
        String* s = String::createLatin1(this, kAscii + i, 1, 0, true);
        s->setSevenBit();
        s->incrementRef(); // out of the zero-count table, then never counted again
        s->stick();
        canonical_[1 + i] = s;
    }
    // Stored last, in slot 0, with the string for unit `i` in slot 1 + i.
    String* e = String::createLatin1(this, kAscii + 128, 0, 0, true);
    e->setSevenBit();
    e->incrementRef();
    e->stick();
    canonical_[0] = e;
}

StringFactory::~StringFactory() = default;

} // namespace skarvel
