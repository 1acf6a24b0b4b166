/*
 * Answers per-character Unicode property questions by binary search in the sorted tables of
 * unicode_tables. The range lookups share findRange, whose 0 for an uncovered character becomes
 * enum value 0 or false. mirroredChar searches single-character pairs instead.
 */
#include "text/engine/UnicodeData.h"

#include <array>

namespace qel::textengine {

namespace {
// Ranges must be ascending and disjoint, with both ends inclusive; hi is exclusive. With ranges
// 10-19 and 30-39, c = 25 tries index 1, then 0, and ends with lo == hi == 1, giving 0.
uint8_t findRange(const unicode_tables::PropertyRange* r, size_t n, uint32_t c) {
    size_t lo = 0, hi = n;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (c < r[mid].first) hi = mid;
        else if (c > r[mid].last) lo = mid + 1;
        else return r[mid].value;
    }
    return 0;
}
} // namespace

GeneralCategory generalCategory(uint32_t c) {
    return GeneralCategory(findRange(unicode_tables::kGeneralCategory, unicode_tables::kGeneralCategoryCount, c));
}

BidiClass bidiClass(uint32_t c) {
    return BidiClass(findRange(unicode_tables::kBidiClass, unicode_tables::kBidiClassCount, c));
}

JoiningType joiningType(uint32_t c) {
    return JoiningType(findRange(unicode_tables::kJoiningType, unicode_tables::kJoiningTypeCount, c));
}

uint8_t scriptOf(uint32_t c) { return findRange(unicode_tables::kScript, unicode_tables::kScriptCount, c); }

bool isDefaultIgnorable(uint32_t c) {
    return findRange(unicode_tables::kDefaultIgnorable, unicode_tables::kDefaultIgnorableCount, c) != 0;
}

bool isUprightInVertical(uint32_t c) {
    return findRange(unicode_tables::kUprightInVertical, unicode_tables::kUprightInVerticalCount, c) != 0;
}

uint8_t graphemeClass(uint32_t c) {
    // Most text is Latin: its classes are looked up directly.
    constexpr uint32_t kDirect = 0x300;
    // Filled once, on the first call; C++ makes that initialization thread-safe, and later calls
    // only read. 0x2FF is the last character answered here, 0x300 the first one searched.
    static const auto direct = [] {
        std::array<uint8_t, kDirect> t{};
        for (uint32_t i = 0; i < kDirect; ++i)
            t[i] = findRange(unicode_tables::kGraphemeClasses, unicode_tables::kGraphemeClassCount, i);
        return t;
    }();
    if (c < kDirect) return direct[c];
    return findRange(unicode_tables::kGraphemeClasses, unicode_tables::kGraphemeClassCount, c);
}

uint32_t mirroredChar(uint32_t c) {
    size_t lo = 0, hi = unicode_tables::kMirrorCount;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (c < unicode_tables::kMirror[mid].from) hi = mid;
        else if (c > unicode_tables::kMirror[mid].from) lo = mid + 1;
        else return unicode_tables::kMirror[mid].to;
    }
    // An unlisted character is its own mirror, so callers need no check beforehand.
    return c;
}

} // namespace qel::textengine
