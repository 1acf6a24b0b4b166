/*
 * Builds, joins, cuts and compares UTF-16 text through a handle on one collected representation.
 * Text from SWF versions below 6 is stored as legacy code-page units, later text as decoded UTF-8,
 * and regionEquals picks its comparison path by that flag. Changing the text means putting another
 * representation into the handle, not writing to its units here. Empty results take the empty
 * representation of the source's space where one is found.
 */
#include "player/kit/TevixString16.h"

#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/kit/NumericHelpers.h"
#include "player/kit/ObjectTooLarge.h"
#include "player/kit/TextConversion.h"

namespace coreplayer {

void TevixString16::initEmpty(StringRep16Space* space) { rep_ = space->emptyRep(); }

void TevixString16::initFromCString(StringRep16Space* space, const char* text, int swfVersion) {
    if (!text || !*text) {
        initEmpty(space);
        return;
    }
    size_t rawLen = std::strlen(text);
    if (rawLen >= 0x3FFFFFFE) abortObjectTooLarge();
    const int32_t len = static_cast<int32_t>(rawLen);
    // The zero-terminated unit buffer is only a stepping stone to the representation and is
    // released right after it.
    if (swfVersion < 6) {
        char16_t* units = codePageBytesToUnits(text, 0, len);
        rep_ = StringRep16::create(space->collector(), units, -1, true);
        QzGC::systemFree(units);
        return;
    }
    // A UTF-8 byte gives at most one unit, so 255 bytes need no more than 255 units and a
    // terminator, which just fits the stack buffer. Longer text takes a heap buffer, released at
    // the end.
    char16_t scratch[256];
    char16_t* units = len <= 255 ? scratch
                                 : static_cast<char16_t*>(QzGC::systemAlloc(utf16ByteSize(len), 0));
    // Capacity len + 1 leaves room for the zero unit of a cut-off sequence: 'A' followed by a lone
    // 0xE2 answers 2, which the next step takes back to 1.
    int32_t n = utf8ToUTF16Buffer(text, len, units, len + 1);
    // A terminator written for a cut-off last sequence is not counted.
    if (n > 0 && units[n - 1] == 0) --n;
    units[n] = 0;
    rep_ = n ? StringRep16::create(space->collector(), units, n, false) : space->emptyRep();
    if (units != scratch) QzGC::systemFree(units);
}

void TevixString16::initFromUTF16(StringRep16Space* space, const char16_t* units, int swfVersion) {
    initFromUTF16Length(space, units, -1, swfVersion);
}

void TevixString16::initFromUTF16Length(StringRep16Space* space, const char16_t* units, int32_t maximum,
                                        int swfVersion) {
    if (!units || !*units || maximum == 0) {
        initEmpty(space);
        return;
    }
    rep_ = StringRep16::create(space->collector(), units, maximum, swfVersion < 6);
}

TevixString16 TevixString16::emptyLike() const {
    if (StringRep16Space* space = StringRep16Space::forRep(rep_.value())) return TevixString16(space->emptyRep());
    if (rep_.value() && rep_->length() == 0) return *this;
    // A representation made outside any space: an empty text of its collector.
    return TevixString16(StringRep16::create(QzGC::GC::GetGC(rep_.value()), nullptr, 0, false));
}

void TevixString16::append(const TevixString16& other) {
    // Only two non-empty texts are joined. An empty left side takes over the other's
    // representation, and an empty right side changes nothing.
    if (length() && other.length()) rep_ = StringRep16::createConcat(rep_.value(), other.rep_.value());
    else if (other.length()) rep_ = other.rep_;
}

int TevixString16::compare(const TevixString16& other) const {
    StringRep16* a = rep_.value();
    StringRep16* b = other.rep_.value();
    if (!a) return b && b->length() ? 1 : 0; // an unset handle reads as empty
    return StringRep16::compare(a, b);
}

TevixString16 TevixString16::substring(int32_t start, int32_t end) const {
    const int32_t len = length();
    if (len == 0) return *this;
    if (start < 0) start = 0;
    if (start == end || start >= len) return emptyLike();
    // With 5 units, start 3 and end 9 give stop 5 and count 2. A negative end other than -1 gives
    // a negative count and so an empty text.
    int32_t stop = (end == -1 || end > len) ? len : end;
    int32_t count = stop - start;
    if (count <= 0) return emptyLike();
    return TevixString16(StringRep16::createSubstring(rep_.value(), start, count));
}

bool TevixString16::regionEquals(int32_t start, int32_t end, const TevixString16& other) const {
    const int32_t len = length();
    if (start == end || len == 0 || start >= len) return other.length() == 0;
    if (start < 0) return false;
    int32_t count = (end == -1 ? len : end) - start;
    if (count != other.length()) return false;
    if (count > len - start) return false; // the region would leave the text
    // Here count equals other.length() and is above zero, so both handles are set and may be
    // dereferenced.
    if (rep_->isLegacy() || other.rep_->isLegacy()) {
        if (count <= 0) return other.length() == 0;
        TevixString16 region(StringRep16::createSubstring(rep_.value(), start, count));
        return region.compare(other) == 0;
    }
    return utf16CompareN(rep_->chars() + start, other.rep_->chars(), count) == 0;
}

double TevixString16::charCodeAt(int32_t index) const {
    return rep_.value() ? rep_->charCodeAt(index) : nanValue();
}

TevixString16 TevixString16::toUpperCase() const {
    return rep_.value() ? TevixString16(StringRep16::toUpperCase(rep_.value())) : *this;
}

// The prefix must be ASCII: a byte from 0x80 up is read as a negative number, which no unit
// equals.
bool TevixString16::startsWithAscii(const char* prefix) const {
    if (!prefix) return true;
    size_t n = std::strlen(prefix);
    if (n > static_cast<size_t>(length())) return false;
    const char16_t* units = chars();
    for (size_t i = 0; i < n; ++i)
        if (static_cast<int>(static_cast<signed char>(prefix[i])) != static_cast<int>(units[i])) return false;
    return true;
}

int32_t TevixString16::indexOfUnit(char16_t unit, int32_t start) const {
    const int32_t len = length();
    if (start < 0) start = 0;
    const char16_t* units = chars();
    for (int32_t i = start; i < len; ++i) {
        if (units[i] == unit) return i == len - 1 ? -1 : i - start;
    }
    return -1;
}

} // namespace coreplayer
