// CFF font programs: header, INDEX structures, the Top and Private DICTs,
// the font dictionaries of CID-keyed fonts and FDSelect.
#include "text/engine/CffFont.h"

#include <cmath>
#include <cstring>
#include <new>

namespace qel::textengine {

namespace {

void fail(EngineStatus* s, uint32_t module, uint32_t kind) { setEngineError(s, 0, module, kind); }

} // namespace

// ---- operand stack ----

void CffOperandStack::push(int32_t value, Type type) {
    // A full stack drops the new value and records the error. Entries already pushed stay as they
    // are.
    if (count_ >= kCapacity) {
        fail(status_, kModCffStack, kErrCapacity);
        return;
    }
    entries_[count_++] = Entry{value, type};
}

// Brings an entry of any type to 16.16. Integers beyond the 16.16 range saturate, so 40000 becomes
// INT32_MAX instead of wrapping to a negative number.
int32_t CffOperandStack::asFixed(const Entry& e) {
    switch (e.type) {
    case kInteger: {
        int64_t v = int64_t(e.value) * 65536;
        return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
    }
    // Going from 2.30 to 16.16 drops 14 bits, and adding 0x2000 first rounds to nearest. For
    // example 0.5 is 536870912 as 2.30 and comes out as 32768.
    case kFraction: return int32_t((int64_t(e.value) + 0x2000) >> 14);
    default: return e.value;
    }
}

int32_t CffOperandStack::popFixed() {
    if (count_ <= 0) {
        fail(status_, kModCffStack, kErrCapacity);
        return 0;
    }
    return asFixed(entries_[--count_]);
}

// Fails on a fixed or fraction entry instead of converting it. The wrong entry is still removed,
// so the depth falls by one whenever the stack was not empty.
int32_t CffOperandStack::popInt() {
    if (count_ <= 0 || entries_[count_ - 1].type != kInteger) {
        fail(status_, kModCffStack, kErrCapacity);
        if (count_ > 0) --count_;
        return 0;
    }
    return entries_[--count_].value;
}

// Converts to 2.30, which can hold values from -2 up to just under 2. An integer 1 becomes
// 1073741824, while an integer 2 would need 2^31 and saturates to INT32_MAX.
int32_t CffOperandStack::popFraction() {
    if (count_ <= 0) {
        fail(status_, kModCffStack, kErrCapacity);
        return 0;
    }
    const Entry& e = entries_[--count_];
    int64_t v;
    switch (e.type) {
    case kInteger: v = int64_t(e.value) << 30; break;
    case kFixed: v = int64_t(e.value) << 14; break;
    default: v = e.value;
    }
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// The index counts from the bottom, so 0 is the operand pushed first. Nothing is removed, and a
// non-integer entry is an error, as in popInt.
int32_t CffOperandStack::peekInt(int index) {
    if (index < 0 || index >= count_ || entries_[index].type != kInteger) {
        fail(status_, kModCffStack, kErrCapacity);
        return 0;
    }
    return entries_[index].value;
}

int32_t CffOperandStack::peekFixed(int index) {
    if (index < 0 || index >= count_) {
        fail(status_, kModCffStack, kErrCapacity);
        return 0;
    }
    return asFixed(entries_[index]);
}

void CffOperandStack::drop(int n) {
    // Asking for more than is present records the error and empties the stack, so the count cannot
    // go negative.
    if (n > count_) {
        fail(status_, kModCffStack, kErrCapacity);
        count_ = 0;
        return;
    }
    count_ -= n;
}

// ---- INDEX ----

bool CffFont::readIndex(EngineStatus* s, int64_t at, CffIndex* index) {
    *index = CffIndex{};
    if (at < 0 || at + 2 > size_) {
        fail(s, kModCffFont, kErrMalformed);
        return false;
    }
    index->count = uint32_t(data_[at]) << 8 | data_[at + 1];
    // An empty INDEX is just its two count bytes, with no offset size or offset array, so the next
    // structure starts at at + 2.
    if (index->count == 0) {
        index->end = at + 2;
        return true;
    }
    if (at + 3 > size_) {
        fail(s, kModCffFont, kErrMalformed);
        return false;
    }
    index->offSize = data_[at + 2];
    // The offset size drives the byte loops here and in element(), so anything outside 1 to 4 is
    // refused before an offset is read.
    if (index->offSize < 1 || index->offSize > 4) {
        fail(s, kModCffFont, kErrMalformed);
        index->offSize = 1;
        return false;
    }
    index->offsets = at + 3;
    // There are count + 1 offsets and they are 1-based, so base is the byte before the object
    // data. With at = 10, count = 2 and offSize = 1, offsets start at 13, base is 15, and offset 1
    // means byte 16.
    index->base = at + 3 + int64_t(index->count + 1) * index->offSize - 1;
    // base + 1 is where the offset array ends. This check must come before the last offset is read
    // below.
    if (index->base + 1 > size_) {
        fail(s, kModCffFont, kErrMalformed);
        return false;
    }
    int64_t last = 0;
    const uint8_t* p = data_ + index->offsets + int64_t(index->count) * index->offSize;
    for (uint32_t k = 0; k < index->offSize; ++k) last = last << 8 | p[k];
    // The last offset points one past the final object, so end is the first byte after the INDEX.
    // open() relies on it to find the next one.
    index->end = index->base + last;
    if (last < 1 || index->end > size_) {
        fail(s, kModCffFont, kErrMalformed);
        return false;
    }
    return true;
}

// Object i spans from offset i to offset i + 1, and the extra final offset makes this work for the
// last object too. An empty object is valid and gives length 0; the outputs are written only on
// success.
bool CffFont::element(EngineStatus* s, const CffIndex& index, uint32_t i, int64_t* offset, int64_t* length) const {
    if (i >= index.count) {
        fail(s, kModCffFont, kErrMalformed);
        return false;
    }
    auto read = [&](uint32_t k) {
        const uint8_t* p = data_ + index.offsets + int64_t(k) * index.offSize;
        int64_t v = 0;
        for (uint32_t j = 0; j < index.offSize; ++j) v = v << 8 | p[j];
        return v;
    };
    int64_t a = read(i), b = read(i + 1);
    // readIndex() checked only the last offset, so each pair is checked here on use: 1-based, not
    // descending, and inside the INDEX.
    if (a < 1 || b < a || index.base + b > index.end) {
        fail(s, kModCffFont, kErrMalformed);
        return false;
    }
    *offset = index.base + a;
    *length = b - a;
    return true;
}

// ---- DICT data ----

namespace {

// A real operand (nibbles after byte 30) as a typed value.
bool parseReal(const uint8_t*& p, const uint8_t* end, int32_t* value, CffOperandStack::Type* type, double* exact) {
    // Digits build up as an integer while fraction counts those after the point and dropped those
    // cut before it. The nibbles 0 a 0 0 1 f give mantissa 1 and fraction 3, hence 1 * 10^-3. On
    // return p is past the terminating nibble's byte.
    int64_t mantissa = 0;
    int exponent = 0, fraction = 0, dropped = 0;
    bool negative = false, point = false, expSeen = false, expNegative = false, digits = false, roundUp = false;
    bool firstDropped = true;
    int64_t exp = 0;
    bool done = false;
    while (!done) {
        if (p >= end) return false;
        uint8_t byte = *p++;
        // A terminator in the high nibble ends the number at once, and the low nibble of that byte
        // is not looked at.
        for (int half = 0; half < 2 && !done; ++half) {
            int n = half == 0 ? byte >> 4 : byte & 0xF;
            if (n <= 9) {
                if (expSeen) {
                    exp = exp * 10 + n;
                    // The bound also keeps the accumulator from overflowing on a long run of
                    // exponent digits.
                    if (exp > 10000) return false;
                } else {
                    digits = true;
                    // A digit that would take the mantissa to 214748364 or more is left out. For
                    // 1234567890 the mantissa stays 123456789, and dropped = 1 restores the scale.
                    if (mantissa * 10 + n < 214748364) {
                        mantissa = mantissa * 10 + n;
                        if (point) ++fraction;
                    } else {
                        // The first digit left out decides the rounding: 5 or more adds one to the
                        // mantissa after the loop.
                        if (firstDropped) roundUp = n >= 5;
                        firstDropped = false;
                        if (!point) ++dropped;
                    }
                }
            } else if (n == 0xA) {
                if (point || expSeen) return false;
                point = true;
            } else if (n == 0xB || n == 0xC) {
                if (expSeen) return false;
                expSeen = true;
                expNegative = n == 0xC;
            } else if (n == 0xD) {
                return false;
            } else if (n == 0xE) {
                // A minus sign is accepted only as the very first nibble, and only once.
                if (digits || point || expSeen || negative) return false;
                negative = true;
            } else {
                done = true;
            }
        }
    }
    if (roundUp) ++mantissa;
    exponent = int(expNegative ? -exp : exp) + dropped - fraction;
    double v = 0;
    // Exponents under -18 leave the value at zero. Very large ones make pow() return infinity,
    // which the next check rejects.
    if (exponent >= -18 && mantissa != 0) v = double(mantissa) * std::pow(10.0, exponent);
    if (!std::isfinite(v)) return false;
    if (negative) v = -v;
    *exact = v;
    // Picks the most precise format that fits: 2.30 for non-whole values under 2, 16.16 for other
    // values under 32768, and a rounded, clamped integer beyond that. So 0.001 is stored as the
    // fraction 1073742, but 1.0 as the fixed value 65536.
    if (std::fabs(v) < 2.0 && v != std::trunc(v)) {
        *type = CffOperandStack::kFraction;
        *value = int32_t(std::llround(v * 1073741824.0));
    } else if (std::fabs(v) < 32768.0) {
        *type = CffOperandStack::kFixed;
        *value = int32_t(std::llround(v * 65536.0));
    } else {
        *type = CffOperandStack::kInteger;
        double r = std::nearbyint(v);
        *value = r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : int32_t(r);
    }
    return true;
}

// A delta-coded value list: the first `capacity` operands, summed.
int readDeltaList(CffOperandStack& stack, int32_t* out, int capacity) {
    // Operands beyond the capacity are ignored without an error, which keeps writes inside the
    // caller's array. Deltas 10, 20, -5 come out as 10, 30, 25, each in 16.16.
    int n = stack.count() < capacity ? stack.count() : capacity;
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += stack.peekFixed(i);
        out[i] = int32_t(sum);
    }
    return n;
}

} // namespace

// Operands collect on the stack until an operator byte stores them in a member. Operators that do
// not occur leave their members unchanged, so callers must set defaults first. An error already
// present in the status skips the loop and makes the result false.
bool CffFont::parseDict(EngineStatus* s, int64_t offset, int64_t length, bool top) {
    if (offset < 0 || length < 0 || offset + length > size_) {
        fail(s, kModCffFont, kErrMalformed);
        return false;
    }
    CffOperandStack stack(s);
    // The decimal values of real operands, for the FontMatrix.
    double exact[CffOperandStack::kCapacity] = {};
    const uint8_t* p = data_ + offset;
    const uint8_t* end = p + length;
    while (p < end && !*s) {
        uint8_t b0 = *p++;
        if (b0 >= 32 && b0 <= 246) {
            // One-byte integers run from -107 (byte 32) to 107 (byte 246).
            stack.push(int32_t(b0) - 139, CffOperandStack::kInteger);
            continue;
        }
        if (b0 >= 247 && b0 <= 254) {
            if (p >= end) break;
            uint8_t b1 = *p++;
            // The two-byte forms continue where the one-byte range stops: 247 0 is 108, 250 255 is
            // 1131, 251 0 is -108 and 254 255 is -1131.
            int32_t v = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
            stack.push(v, CffOperandStack::kInteger);
            continue;
        }
        if (b0 == 28) {
            // Moving p beyond end marks a truncated operand, and the check after the loop turns
            // that into an error.
            if (end - p < 2) { p = end + 1; break; }
            // The cast to int16_t supplies the sign: bytes FF FE give -2.
            stack.push(int16_t(p[0] << 8 | p[1]), CffOperandStack::kInteger);
            p += 2;
            continue;
        }
        if (b0 == 29) {
            if (end - p < 4) { p = end + 1; break; }
            stack.push(int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]),
                       CffOperandStack::kInteger);
            p += 4;
            continue;
        }
        if (b0 == 30) {
            int32_t v;
            double e = 0;
            CffOperandStack::Type t;
            if (!parseReal(p, end, &v, &t, &e)) {
                fail(s, kModCffFont, kErrMalformed);
                return false;
            }
            // The double goes into the slot that push() is about to fill, so exact[] and the stack
            // share indexes. The bound matters because push() reports a full stack only
            // afterwards.
            if (stack.count() < CffOperandStack::kCapacity) exact[stack.count()] = e;
            stack.push(v, t);
            continue;
        }
        int op = b0;
        if (b0 == 12) {
            if (p >= end) { p = end + 1; break; }
            // Escaped operators get numbers from 1200 up, so they cannot collide with one-byte
            // operators: 12 7 becomes 1207.
            op = 1200 + *p++;
        }
        // A missing operand counts as 0 here, whereas intOperand below reports an error for a
        // missing or non-integer one.
        auto topOperand = [&] { return stack.count() ? stack.peekFixed(stack.count() - 1) : 0; };
        auto intOperand = [&](int i) {
            if (i < 0 || i >= stack.count()) {
                fail(s, kModCffStack, kErrCapacity);
                return 0;
            }
            if (stack.typeAt(i) != CffOperandStack::kInteger) {
                fail(s, kModCffStack, kErrCapacity);
                return 0;
            }
            return stack.peekInt(i);
        };
        switch (op) {
        // Apart from 1238, these operators are accepted and their operands discarded.
        case 0: case 1: case 2: case 3: case 4: case 1200: case 1221: case 1222: case 1238:
            if (op == 1238) priv_.fontName = intOperand(0);
            break;
        case 5: case 1207: case 1208: case 1202: case 1203: case 1204: case 1231:
            if (op == 1207) {
                if (stack.count() < 6) {
                    fail(s, kModCffStack, kErrCapacity);
                    break;
                }
                // Pops run from the top: the last operand is ty.
                for (int i = 5; i >= 0; --i) {
                    // Type and 16.16 value must be read before popFraction() removes the entry.
                    CffOperandStack::Type t = stack.typeAt(stack.count() - 1);
                    int32_t raw = stack.peekFixed(stack.count() - 1);
                    fontMatrix_[i] = stack.popFraction();
                    // After the pop, stack.count() is the index of the entry just removed, so
                    // exact[] yields its decimal value. The double also keeps what 2.30 cannot: an
                    // integer 50 saturates in fontMatrix_ but is 50.0 here.
                    fontMatrixValues_[i] = t == CffOperandStack::kInteger ? raw / 65536.0
                                           : exact[stack.count()] != 0 ? exact[stack.count()]
                                                                       : fontMatrix_[i] / 1073741824.0;
                }
            }
            break;
        case 6: priv_.blueCount = readDeltaList(stack, priv_.blueValues, 14); break;
        case 7: priv_.otherCount = readDeltaList(stack, priv_.otherBlues, 10); break;
        case 8: priv_.familyCount = readDeltaList(stack, priv_.familyBlues, 14); break;
        case 9: priv_.familyOtherCount = readDeltaList(stack, priv_.familyOtherBlues, 10); break;
        case 10: priv_.stdHW = topOperand(); break;
        case 11: priv_.stdVW = topOperand(); break;
        case 13: case 1201: break;
        case 17: charStringsOffset_ = intOperand(stack.count() - 1); break;
        case 18:
            if (stack.count() < 2) {
                fail(s, kModCffStack, kErrCapacity);
                break;
            }
            // The size is pushed first and the offset second, so operands 44 1000 mean 44 bytes at
            // offset 1000.
            privateOffset_ = intOperand(stack.count() - 1);
            privateSize_ = intOperand(stack.count() - 2);
            break;
        case 19: priv_.subrsOffset = intOperand(stack.count() - 1); break;
        case 20: priv_.defaultWidthX = topOperand(); break;
        case 21: priv_.nominalWidthX = topOperand(); break;
        case 1205: priv_.paintType = intOperand(stack.count() - 1); break;
        case 1206: {
            int t = intOperand(stack.count() - 1);
            if (t != 2 && t != 3) fail(s, kModCffFont, kErrMalformed);
            break;
        }
        case 1209: {
            int32_t v = topOperand();
            // A negative value is ignored without an error, and the earlier setting stays.
            if (v >= 0) priv_.blueScale = v;
            break;
        }
        case 1210: priv_.blueShift = topOperand(); break;
        case 1211: priv_.blueFuzz = topOperand(); break;
        case 1212: priv_.snapHCount = readDeltaList(stack, priv_.stemSnapH, 12); break;
        case 1213: priv_.snapVCount = readDeltaList(stack, priv_.stemSnapV, 12); break;
        case 1216:
            if (intOperand(stack.count() - 1) != -1) fail(s, kModCffFont, kErrMalformed);
            break;
        case 1217: priv_.languageGroup = intOperand(stack.count() - 1); break;
        case 1230:
            // Only the Top DICT can mark the font as CID-keyed; the same operator in a font or
            // Private DICT has no effect.
            if (top) cid_ = true;
            break;
        case 1232: case 1234: case 1235: break;
        case 1233:
            if (intOperand(stack.count() - 1) != 0) fail(s, kModCffFont, kErrMalformed);
            break;
        case 1236: fdArrayOffset_ = intOperand(stack.count() - 1); break;
        case 1237: fdSelectOffset_ = intOperand(stack.count() - 1); break;
        case 14: case 15: case 16: case 1214: case 1215: case 1218: case 1219: case 1223: case 1240: case 1241:
            break;
        default:
            // SyntheticBase, MultipleMaster, Chameleon, unknown escapes and
            // the reserved bytes.
            fail(s, kModCffFont, kErrMalformed);
            break;
        }
        // An operator ends its operand list, so leftovers must not reach the next operator, where
        // they would shift operands read from the bottom.
        stack.clear();
    }
    if (p > end) fail(s, kModCffFont, kErrMalformed);
    return !*s;
}

// Returns the Private values to their defaults and forgets the local subroutines, which belong to
// the old Private DICT. The font name is carried over because it comes from a font or Top DICT.
void CffFont::resetPrivate() {
    int32_t fontName = priv_.fontName;
    priv_ = CffPrivate{};
    priv_.fontName = fontName;
    localSubrs_ = CffIndex{};
}

bool CffFont::readPrivate(EngineStatus* s) {
    if (privateOffset_ < 0) {
        fail(s, kModCffFont, kErrMalformed);
        return false;
    }
    // -1 stands for no local subroutines, so a value from an earlier Private DICT cannot survive
    // the parse.
    priv_.subrsOffset = -1;
    if (!parseDict(s, privateOffset_, privateSize_, false)) return false;
    // The subroutine offset counts from the start of the Private DICT, not of the font data: a
    // DICT at 2000 with offset 60 puts the INDEX at 2060.
    if (priv_.subrsOffset >= 0 && !readIndex(s, privateOffset_ + priv_.subrsOffset, &localSubrs_)) return false;
    return true;
}

// Returns null on failure with the error in the status, and does nothing if an error is already
// set. The font keeps the data pointer without copying, so the bytes must outlive it.
CffFont* CffFont::open(TextEngineAllocator* allocator, EngineStatus* s, const uint8_t* data, int64_t size) {
    if (*s) return nullptr;
    void* mem = allocator->alloc(allocator, sizeof(CffFont));
    if (!mem) {
        fail(s, kModCffFont, kErrOutOfMemory);
        return nullptr;
    }
    CffFont* f = new (mem) CffFont;
    // Must be set before the first bail(), because close() frees the object through it.
    f->allocator_ = allocator;
    f->data_ = data;
    // Null data counts as size 0, so the length check below rejects it before data[0] is read.
    f->size_ = data ? size : 0;
    const int32_t identity[6] = {1073742, 0, 0, 1073742, 0, 0}; // 0.001 as 2.30
    std::memcpy(f->fontMatrix_, identity, sizeof identity);
    auto bail = [&] {
        f->close();
        return nullptr;
    };
    if (f->size_ < 4) {
        fail(s, kModCffFont, kErrMalformed);
        return bail();
    }
    if (data[0] != 1) {
        fail(s, kModCffFont, kErrMalformed);
        return bail();
    }
    int64_t headerSize = data[2];
    if (!f->readIndex(s, headerSize, &f->names_)) return bail();
    if (f->names_.count != 1) {
        fail(s, kModCffFont, kErrMalformed);
        return bail();
    }
    // These structures lie back to back and each start is the previous end, so the order of the
    // reads cannot change.
    if (!f->readIndex(s, f->names_.end, &f->topDicts_) || !f->readIndex(s, f->topDicts_.end, &f->strings_) ||
        !f->readIndex(s, f->strings_.end, &f->globalSubrs_))
        return bail();
    int64_t off = 0, len = 0;
    if (!f->element(s, f->topDicts_, 0, &off, &len) || !f->parseDict(s, off, len, true)) return bail();
    if (f->charStringsOffset_ < 0) {
        fail(s, kModCffFont, kErrMalformed);
        return bail();
    }
    // Saved before a font dictionary can overwrite the matrix; selectFontDict() starts from this
    // copy each time it loads one.
    std::memcpy(f->topMatrix_, f->fontMatrix_, sizeof f->topMatrix_);
    std::memcpy(f->topMatrixValues_, f->fontMatrixValues_, sizeof f->topMatrixValues_);
    if (!f->readIndex(s, f->charStringsOffset_, &f->charStrings_)) return bail();
    // A CID-keyed font has a Private DICT per font dictionary, so reading it waits for
    // selectFontDict(). Other fonts load their single one here.
    if (f->cid_) {
        if (f->fdArrayOffset_ < 0 || !f->readIndex(s, f->fdArrayOffset_, &f->fdArray_)) {
            fail(s, kModCffFont, kErrMalformed);
            return bail();
        }
        // FDSelect names a dictionary with one byte, so more than 256 could not be reached.
        if (f->fdArray_.count < 1 || f->fdArray_.count > 256 || f->fdSelectOffset_ < 0) {
            fail(s, kModCffFont, kErrMalformed);
            return bail();
        }
    } else if (!f->readPrivate(s)) {
        return bail();
    }
    if (*s) return bail();
    return f;
}

void CffFont::close() {
    // The allocator is copied out first because the member is gone once the destructor has run.
    // The object was built by placement new, so its memory goes back to the allocator instead of
    // through delete.
    TextEngineAllocator* a = allocator_;
    this->~CffFont();
    a->free(a, this);
}

bool CffFont::charString(EngineStatus* s, uint32_t glyph, int64_t* offset, int64_t* length) const {
    return element(s, charStrings_, glyph, offset, length);
}

// Loads the matrix and Private DICT for the glyph's font dictionary. True means a different
// dictionary was loaded. False covers a font that is not CID-keyed, a dictionary already current,
// and a failure, so callers must look at the status to tell them apart.
bool CffFont::selectFontDict(EngineStatus* s, uint32_t glyph) {
    if (!cid_) return false;
    int64_t at = fdSelectOffset_;
    if (at < 0 || at >= size_) {
        fail(s, kModCffFont, kErrMalformed);
        return false;
    }
    int fd = -1;
    uint8_t format = data_[at];
    if (format == 0) {
        // Format 0 holds one dictionary byte per glyph right after the format byte.
        if (glyph >= charStrings_.count || at + 1 + glyph >= size_) {
            fail(s, kModCffFont, kErrMalformed);
            return false;
        }
        fd = data_[at + 1 + glyph];
    } else if (format == 3) {
        if (at + 3 > size_) {
            fail(s, kModCffFont, kErrMalformed);
            return false;
        }
        uint32_t ranges = uint32_t(data_[at + 1]) << 8 | data_[at + 2];
        int64_t r = at + 3;
        // Covers every three-byte range plus the two-byte sentinel, so the search below needs no
        // bounds checks.
        if (r + int64_t(ranges) * 3 + 2 > size_) {
            fail(s, kModCffFont, kErrMalformed);
            return false;
        }
        // Binary search of the range whose first glyph is the highest at or
        // below `glyph`.
        uint32_t lo = 0, hi = ranges;
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            uint32_t first = uint32_t(data_[r + mid * 3]) << 8 | data_[r + mid * 3 + 1];
            if (first <= glyph) lo = mid + 1;
            else hi = mid;
        }
        uint32_t sentinel = uint32_t(data_[r + ranges * 3]) << 8 | data_[r + ranges * 3 + 1];
        // lo is now the number of ranges starting at or below the glyph, so 0 means none covers
        // it. With ranges starting at 0 and 10 and sentinel 20, glyph 12 gives lo = 2 and uses the
        // second range, while glyph 20 is refused.
        if (lo == 0 || glyph >= sentinel) {
            fail(s, kModCffFont, kErrMalformed);
            return false;
        }
        fd = data_[r + (lo - 1) * 3 + 2];
    } else {
        fail(s, kModCffFont, kErrMalformed);
        return false;
    }
    if (fd == fdIndex_) return false;
    resetPrivate();
    // Without this, a font dictionary that has no matrix would inherit the one from the dictionary
    // selected before it.
    std::memcpy(fontMatrix_, topMatrix_, sizeof fontMatrix_);
    std::memcpy(fontMatrixValues_, topMatrixValues_, sizeof fontMatrixValues_);
    // Clears the old location, so a font dictionary without a Private entry fails in readPrivate()
    // instead of reusing the previous one.
    privateOffset_ = -1;
    privateSize_ = 0;
    int64_t off = 0, len = 0;
    if (!element(s, fdArray_, uint32_t(fd), &off, &len) || !parseDict(s, off, len, false) || !readPrivate(s)) {
        // The members may be half loaded at this point. Forgetting the index makes the next call
        // load again instead of treating this state as current.
        fdIndex_ = -1;
        return false;
    }
    fdIndex_ = fd;
    return true;
}

} // namespace qel::textengine
