/*
 * Holds two rule sets for fitting a line to a width, one built around spaces and one for East
 * Asian text. Both follow the same path: classifyAtom turns an atom into a class number, and that
 * number is then the key for the queries on deferral, spacing rules and tracking. The space set
 * answers from a few rules it stores, while the East Asian set goes through constant tables.
 * keepFittingBreak finally weighs two candidate line ends by the adjustment each would need. Class
 * numbers from one set have no meaning in the other.
 */
#include "text/engine/Justifier.h"

#include "text/engine/FontFallback.h"
#include "text/engine/LineBreak.h"
#include "text/engine/LineBreaker.h"

#include <cstring>

namespace qel::textengine {

// True keeps the break that fits; false takes the later one, whose line is too wide and must
// shrink. This version ignores the two class arguments.
bool LayoutServices::keepFittingBreak(const WidthAccumulator& fitting, uint8_t, const WidthAccumulator& overflow, uint8_t,
                                      int32_t width) const {
    Adjustment a = fitting.adjustmentFor(width);
    Adjustment b = overflow.adjustmentFor(width);
    // An overflowing line that cannot shrink to the width would stand out
    // of it: the fitting break stays however short it falls.
    if (b.level == INT_MAX) return true;
    // The level decides first and the amount only settles equal levels; a full tie keeps the
    // fitting break. At the same level, amounts of 300 for fitting and 200 for overflow give
    // false, so the later break is taken.
    return a.level < b.level || (a.level == b.level && a.amount <= b.amount);
}

// ---- space rule set ----

SpaceJustifierServices::SpaceJustifierServices(const LocaleRecord* locale) {
    // Without a locale the member defaults stay in force.
    if (locale) {
        // A length of 4 takes in the terminating zero, so this matches exactly "fr" and not a
        // longer code that begins with it.
        french_ = std::strncmp(locale->language, "fr", 4) == 0;
        // Thai and Lao are written without spaces between words, so a line may have few spaces to
        // widen; letter spacing gets a larger maximum instead.
        if (std::strncmp(locale->language, "th", 4) == 0 || std::strncmp(locale->language, "lo", 4) == 0)
            letterSpacing_.maximum = 2048;
    }
}

// Index 1 is the one class that can be changed; other indexes are ignored without a report.
void SpaceJustifierServices::setSpaceRule(int classIndex, int32_t minimum, int32_t optimum, int32_t maximum) {
    if (classIndex == 1) breakingSpace_ = SpacingRule{0, minimum, optimum, maximum, 0, 0};
}

// Replaces the whole rule, including a maximum the constructor raised for Thai or Lao, so a caller
// who wants that value must pass it again.
void SpaceJustifierServices::setLetterSpacingRule(int32_t minimum, int32_t optimum, int32_t maximum) {
    letterSpacing_ = SpacingRule{2, minimum, optimum, maximum, 2, 2};
}

// Needs start to be a valid index. unbreakableAfter is set to true in two French cases and
// otherwise left alone, so the caller has to initialise it.
uint8_t SpaceJustifierServices::classifyAtom(const uint32_t* text, size_t length, size_t start, size_t end, bool,
                                             bool* unbreakableAfter) const {
    uint32_t c = text[start];
    if (c == 0x09) return kSpaceTab;
    if (c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029) return kSpaceMandatoryBreak;
    // The length test matters: a space that carries a combining mark is a longer atom and ends up
    // as kSpaceOther.
    if (end - start == 1 && c == 0x20) {
        if (french_) {
            // Zero stands for a missing neighbour at either end of the text and matches none of
            // the tests below.
            uint32_t before = start > 0 ? text[start - 1] : 0;
            uint32_t after = end < length ? text[end] : 0;
            // French sets a space inside guillemets and before a colon. It keeps a fixed width,
            // and no break may separate it from what follows.
            if (before == 0xAB || after == ':' || after == 0xBB) {
                *unbreakableAfter = true;
                return kSpaceFixed;
            }
            // The space before these marks is narrower, but just as unbreakable: in "quoi ?" it
            // becomes kSpaceThinFixed.
            if (after == '!' || after == ';' || after == '?') {
                *unbreakableAfter = true;
                return kSpaceThinFixed;
            }
        }
        return kSpaceBreaking;
    }
    // Other single white-space characters keep a fixed width; unlike the French cases, this leaves
    // the break after them open.
    if (end - start == 1 && isWhiteSpace(c)) return kSpaceFixed;
    return kSpaceOther;
}

// A tab is left out although it is white space.
bool SpaceJustifierServices::isDeferred(uint8_t cls) const {
    return cls == kSpaceMandatoryBreak || cls == kSpaceBreaking || cls == kSpaceFixed || cls == kSpaceThinFixed;
}

// On false the output rule is untouched, so callers must check the result before reading it.
bool SpaceJustifierServices::ownRule(uint8_t cls, SpacingRule* rule) const {
    switch (cls) {
    case kSpaceBreaking: *rule = breakingSpace_; return true;
    case kSpaceFixed: *rule = fixedSpace_; return true;
    case kSpaceThinFixed: *rule = thinFixedSpace_; return true;
    default: return false;
    }
}

// Every pair that allows tracking gets the same letter-spacing rule, whichever side the neighbour
// is on.
bool SpaceJustifierServices::pairRule(uint8_t own, uint8_t neighbour, int side, SpacingRule* rule) const {
    if (!trackingApplies(own, neighbour, side)) return false;
    *rule = letterSpacing_;
    return true;
}

// The test is not symmetric. A fixed space blocks tracking as the first argument but not as the
// second, while a mandatory break blocks it only as the second. pairRule passes the atom's own
// class first for either side, so swapping the arguments changes the outcome.
bool SpaceJustifierServices::trackingApplies(uint8_t left, uint8_t right, int) const {
    return !(right == kSpaceTab || right == kSpaceMandatoryBreak || left == kSpaceTab || left == kSpaceFixed);
}

bool SpaceJustifierServices::mustMeasureSpacing(const WidthAccumulator& accumulator) const {
    // False only when the lowest priority is below 2. INT_MAX is the far end of the scale and also
    // answers true.
    return accumulator.lowestPriority() == INT_MAX || accumulator.lowestPriority() >= 2;
}

// ---- East Asian rule set ----

namespace {

// One character with its class for each writing direction: 0 opening, 1 centred, 2 closing, 3 none
// of these. 3 is also the answer for characters that are not listed.
struct PunctuationEntry {
    uint16_t code;
    uint8_t horizontal;
    uint8_t vertical;
};

// Must stay sorted by code, because punctuationClass searches it by halving. The two columns
// differ where the direction matters: U+FF1A is centred in horizontal text only, and U+FE17 opens
// in vertical text only.
const PunctuationEntry kPunctuation[] = {
    {0x2010, 1, 1}, {0x2018, 0, 0}, {0x2019, 2, 2}, {0x201C, 0, 0}, {0x201D, 2, 2}, {0x3001, 2, 2}, {0x3002, 2, 2},
    {0x3008, 0, 0}, {0x3009, 2, 2}, {0x300A, 0, 0}, {0x300B, 2, 2}, {0x300C, 0, 0}, {0x300D, 2, 2}, {0x300E, 0, 0},
    {0x300F, 2, 2}, {0x3010, 0, 0}, {0x3011, 2, 2}, {0x3014, 0, 0}, {0x3015, 2, 2}, {0x3016, 0, 0}, {0x3017, 2, 2},
    {0x3018, 0, 0}, {0x3019, 2, 2}, {0x301A, 0, 0}, {0x301B, 2, 2}, {0x301D, 0, 0}, {0x301E, 2, 2}, {0x301F, 2, 2},
    {0x30FB, 1, 1}, {0xFE17, 3, 0}, {0xFE18, 3, 2}, {0xFE35, 3, 0}, {0xFE36, 3, 2}, {0xFE37, 3, 0}, {0xFE38, 3, 2},
    {0xFE39, 3, 0}, {0xFE3A, 3, 2}, {0xFE3B, 3, 0}, {0xFE3C, 3, 2}, {0xFE3D, 3, 0}, {0xFE3E, 3, 2}, {0xFE3F, 3, 0},
    {0xFE40, 3, 2}, {0xFE41, 3, 0}, {0xFE42, 3, 2}, {0xFE43, 3, 0}, {0xFE44, 3, 2}, {0xFE47, 3, 0}, {0xFE48, 3, 2},
    {0xFF08, 0, 0}, {0xFF09, 2, 2}, {0xFF0C, 2, 2}, {0xFF0E, 2, 2}, {0xFF1A, 1, 3}, {0xFF1B, 1, 3}, {0xFF3B, 0, 0},
    {0xFF3D, 2, 2}, {0xFF5B, 0, 0}, {0xFF5D, 2, 2}, {0xFF5F, 0, 0}, {0xFF60, 2, 2},
};

// Class ranges: first, last, class, direction (1 horizontal only, 2
// vertical only, 3 both). Characters outside them are class 30.
struct EastAsianRange {
    // Both ends belong to the range; a single character repeats its code as last.
    uint32_t first;
    uint32_t last;
    uint8_t cls;
    uint8_t direction;
};

// Ranges must stay in ascending order without overlap for the binary search in characterClass.
// Gaps are meaningful: U+4E00 lies in none of the ranges, so it gets class 30 like other
// ideographs. A new row placed over a gap changes the spacing of the characters in it.
const EastAsianRange kEastAsianClasses[] = {
    {0x0, 0x8, 0, 3},
    {0x9, 0x9, 1, 3},
    {0xA, 0xA, 2, 3},
    {0xB, 0xC, 0, 3},
    {0xD, 0xD, 2, 3},
    {0xE, 0x1F, 0, 3},
    {0x20, 0x20, 38, 3},
    {0x21, 0x2F, 37, 1},
    {0x30, 0x39, 36, 1},
    {0x3A, 0x84, 37, 1},
    {0x85, 0x85, 2, 3},
    {0x86, 0x9F, 37, 1},
    {0xA0, 0xA0, 38, 3},
    {0xA1, 0xA1, 37, 1},
    {0xA2, 0xA2, 23, 3},
    {0xA3, 0xA3, 22, 3},
    {0xA4, 0xAC, 37, 1},
    {0xAD, 0xAD, 0, 3},
    {0xAE, 0xAF, 37, 1},
    {0xB0, 0xB0, 23, 3},
    {0xB1, 0x3A1, 37, 1},
    {0x3A3, 0x10FF, 37, 1},
    {0x115A, 0x115E, 37, 1},
    {0x11A3, 0x11A7, 37, 1},
    {0x11FA, 0x167F, 37, 1},
    {0x1680, 0x1680, 38, 3},
    {0x1681, 0x180D, 37, 1},
    {0x180E, 0x180E, 38, 3},
    {0x180F, 0x1FFF, 37, 1},
    {0x2000, 0x200A, 38, 3},
    {0x200B, 0x200D, 0, 3},
    {0x2010, 0x2010, 15, 3},
    {0x2011, 0x2013, 37, 1},
    {0x2014, 0x2015, 21, 3},
    {0x2016, 0x2017, 37, 1},
    {0x2018, 0x2018, 7, 3},
    {0x2019, 0x2019, 10, 3},
    {0x201A, 0x201B, 37, 1},
    {0x201C, 0x201C, 7, 3},
    {0x201D, 0x201D, 10, 3},
    {0x201E, 0x2024, 37, 1},
    {0x2025, 0x2026, 21, 3},
    {0x2027, 0x2027, 37, 1},
    {0x2028, 0x2029, 2, 3},
    {0x202F, 0x202F, 38, 3},
    {0x2030, 0x2030, 23, 3},
    {0x2031, 0x2031, 37, 1},
    {0x2032, 0x2033, 23, 3},
    {0x2034, 0x2043, 37, 1},
    {0x2045, 0x2051, 37, 1},
    {0x2053, 0x205E, 37, 1},
    {0x205F, 0x205F, 38, 3},
    {0x2063, 0x2063, 0, 3},
    {0x2071, 0x2071, 37, 1},
    {0x207D, 0x207F, 37, 1},
    {0x208D, 0x208E, 37, 1},
    {0x2090, 0x2094, 37, 1},
    {0x2102, 0x2102, 37, 1},
    {0x2103, 0x2103, 23, 3},
    {0x2107, 0x2107, 37, 1},
    {0x210A, 0x2113, 37, 1},
    {0x2115, 0x2115, 37, 1},
    {0x2119, 0x211D, 37, 1},
    {0x2124, 0x2124, 37, 1},
    {0x2126, 0x2126, 37, 1},
    {0x2128, 0x2128, 37, 1},
    {0x212A, 0x212D, 37, 1},
    {0x212F, 0x2131, 37, 1},
    {0x2133, 0x2139, 37, 1},
    {0x213C, 0x213F, 37, 1},
    {0x2145, 0x2149, 37, 1},
    {0x22EF, 0x22EF, 21, 3},
    {0x2329, 0x232A, 37, 1},
    {0x23B4, 0x23B6, 37, 1},
    {0x2768, 0x2775, 37, 1},
    {0x27C5, 0x27C6, 37, 1},
    {0x27E6, 0x27EB, 37, 1},
    {0x2983, 0x2998, 37, 1},
    {0x29D8, 0x29DB, 37, 1},
    {0x29FC, 0x29FD, 37, 1},
    {0x2C00, 0x2C2E, 37, 1},
    {0x2C30, 0x2C5E, 37, 1},
    {0x2C80, 0x2CE4, 37, 1},
    {0x2CF9, 0x2CFC, 37, 1},
    {0x2CFE, 0x2D25, 37, 1},
    {0x2D30, 0x2D65, 37, 1},
    {0x2D6F, 0x2D6F, 37, 1},
    {0x2D80, 0x2D96, 37, 1},
    {0x2DA0, 0x2DA6, 37, 1},
    {0x2DA8, 0x2DAE, 37, 1},
    {0x2DB0, 0x2DB6, 37, 1},
    {0x2DB8, 0x2DBE, 37, 1},
    {0x2DC0, 0x2DC6, 37, 1},
    {0x2DC8, 0x2DCE, 37, 1},
    {0x2DD0, 0x2DD6, 37, 1},
    {0x2DD8, 0x2DDE, 37, 1},
    {0x2E00, 0x2E17, 37, 1},
    {0x2E1C, 0x2E1D, 37, 1},
    {0x3000, 0x3000, 24, 3},
    {0x3001, 0x3001, 11, 3},
    {0x3002, 0x3002, 13, 3},
    {0x3005, 0x3005, 25, 3},
    {0x3008, 0x3008, 7, 3},
    {0x3009, 0x3009, 10, 3},
    {0x300A, 0x300A, 7, 3},
    {0x300B, 0x300B, 10, 3},
    {0x300C, 0x300C, 5, 3},
    {0x300D, 0x300D, 8, 3},
    {0x300E, 0x300E, 5, 3},
    {0x300F, 0x300F, 8, 3},
    {0x3010, 0x3010, 7, 3},
    {0x3011, 0x3011, 10, 3},
    {0x3014, 0x3014, 7, 3},
    {0x3015, 0x3015, 10, 3},
    {0x3016, 0x3016, 7, 3},
    {0x3017, 0x3017, 10, 3},
    {0x3018, 0x3018, 7, 3},
    {0x3019, 0x3019, 10, 3},
    {0x301A, 0x301A, 7, 3},
    {0x301B, 0x301B, 10, 3},
    {0x301C, 0x301C, 17, 3},
    {0x301D, 0x301D, 7, 3},
    {0x301E, 0x301F, 10, 3},
    {0x303B, 0x303B, 25, 3},
    {0x3040, 0x3040, 28, 3},
    {0x3041, 0x3041, 27, 3},
    {0x3042, 0x3042, 28, 3},
    {0x3043, 0x3043, 27, 3},
    {0x3044, 0x3044, 28, 3},
    {0x3045, 0x3045, 27, 3},
    {0x3046, 0x3046, 28, 3},
    {0x3047, 0x3047, 27, 3},
    {0x3048, 0x3048, 28, 3},
    {0x3049, 0x3049, 27, 3},
    {0x304A, 0x3062, 28, 3},
    {0x3063, 0x3063, 27, 3},
    {0x3064, 0x3082, 28, 3},
    {0x3083, 0x3083, 27, 3},
    {0x3084, 0x3084, 28, 3},
    {0x3085, 0x3085, 27, 3},
    {0x3086, 0x3086, 28, 3},
    {0x3087, 0x3087, 27, 3},
    {0x3088, 0x308D, 28, 3},
    {0x308E, 0x308E, 27, 3},
    {0x308F, 0x3094, 28, 3},
    {0x3095, 0x3096, 27, 3},
    {0x3097, 0x309C, 28, 3},
    {0x309D, 0x309E, 25, 3},
    {0x309F, 0x309F, 28, 3},
    {0x30A0, 0x30A0, 16, 3},
    {0x30A1, 0x30A1, 27, 3},
    {0x30A2, 0x30A2, 29, 3},
    {0x30A3, 0x30A3, 27, 3},
    {0x30A4, 0x30A4, 29, 3},
    {0x30A5, 0x30A5, 27, 3},
    {0x30A6, 0x30A6, 29, 3},
    {0x30A7, 0x30A7, 27, 3},
    {0x30A8, 0x30A8, 29, 3},
    {0x30A9, 0x30A9, 27, 3},
    {0x30AA, 0x30C2, 29, 3},
    {0x30C3, 0x30C3, 27, 3},
    {0x30C4, 0x30E2, 29, 3},
    {0x30E3, 0x30E3, 27, 3},
    {0x30E4, 0x30E4, 29, 3},
    {0x30E5, 0x30E5, 27, 3},
    {0x30E6, 0x30E6, 29, 3},
    {0x30E7, 0x30E7, 27, 3},
    {0x30E8, 0x30ED, 29, 3},
    {0x30EE, 0x30EE, 27, 3},
    {0x30EF, 0x30F4, 29, 3},
    {0x30F5, 0x30F6, 27, 3},
    {0x30F7, 0x30FA, 29, 3},
    {0x30FB, 0x30FB, 19, 3},
    {0x30FC, 0x30FC, 26, 3},
    {0x30FD, 0x30FE, 25, 3},
    {0x30FF, 0x30FF, 29, 3},
    {0x31F0, 0x31FF, 27, 3},
    {0xA800, 0xA801, 37, 1},
    {0xA803, 0xA805, 37, 1},
    {0xA807, 0xA80A, 37, 1},
    {0xA80C, 0xA822, 37, 1},
    {0xFB00, 0xFE0F, 37, 1},
    {0xFE17, 0xFE17, 7, 2},
    {0xFE18, 0xFE18, 10, 2},
    {0xFE1A, 0xFE1F, 37, 1},
    {0xFE30, 0xFE31, 21, 2},
    {0xFE35, 0xFE35, 6, 2},
    {0xFE36, 0xFE36, 9, 2},
    {0xFE37, 0xFE37, 7, 2},
    {0xFE38, 0xFE38, 10, 2},
    {0xFE39, 0xFE39, 7, 2},
    {0xFE3A, 0xFE3A, 10, 2},
    {0xFE3B, 0xFE3B, 7, 2},
    {0xFE3C, 0xFE3C, 10, 2},
    {0xFE3D, 0xFE3D, 7, 2},
    {0xFE3E, 0xFE3E, 10, 2},
    {0xFE3F, 0xFE3F, 7, 2},
    {0xFE40, 0xFE40, 10, 2},
    {0xFE41, 0xFE41, 5, 2},
    {0xFE42, 0xFE42, 8, 2},
    {0xFE43, 0xFE43, 5, 2},
    {0xFE44, 0xFE44, 8, 2},
    {0xFE47, 0xFE47, 7, 2},
    {0xFE48, 0xFE48, 10, 2},
    {0xFE53, 0xFE53, 37, 1},
    {0xFE67, 0xFE67, 37, 1},
    {0xFE6C, 0xFEFE, 37, 1},
    {0xFEFF, 0xFEFF, 0, 3},
    {0xFF01, 0xFF01, 20, 3},
    {0xFF04, 0xFF04, 22, 3},
    {0xFF05, 0xFF05, 23, 3},
    {0xFF08, 0xFF08, 6, 3},
    {0xFF09, 0xFF09, 9, 3},
    {0xFF0C, 0xFF0C, 12, 3},
    {0xFF0E, 0xFF0E, 14, 3},
    {0xFF10, 0xFF19, 31, 3},
    {0xFF1A, 0xFF1B, 18, 1},
    {0xFF1F, 0xFF1F, 20, 3},
    {0xFF3B, 0xFF3B, 7, 3},
    {0xFF3D, 0xFF3D, 10, 3},
    {0xFF5B, 0xFF5B, 7, 3},
    {0xFF5D, 0xFF5D, 10, 3},
    {0xFF5E, 0xFF5E, 27, 3},
    {0xFF5F, 0xFF5F, 6, 3},
    {0xFF60, 0xFF60, 9, 3},
    {0xFF61, 0xFF65, 37, 1},
    {0xFF66, 0xFF9F, 29, 3},
    {0xFFE0, 0xFFE0, 23, 3},
    {0xFFE1, 0xFFE1, 22, 3},
    {0xFFE5, 0xFFE5, 22, 3},
    {0xFFFD, 0xFFFD, 37, 1},
    {0x10000, 0x1FFFF, 37, 1},
    {0x2FFFE, 0x2FFFF, 37, 1},
    {0x3FFFE, 0x10FFFF, 37, 1},
};

// Also the answer for a character whose range does not apply in the current direction. It shares
// row 2 of the pair table with hiragana (28) and katakana (29).
constexpr uint8_t kEastAsianOther = 30;
constexpr uint8_t kEastAsianSpace = 38;
constexpr uint8_t kEastAsianIdeographicSpace = 24;

// Rows of the pair table for each class 0..38.
const uint8_t kPairRow[39] = {0, 0, 0, 0, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 12, 13, 8, 7,
                              9, 10, 11, 12, 13, 14, 14, 14, 2, 2, 2, 15, 0, 0, 0, 0, 1, 1, 16};

// High nibble: the rule on the right side of the row's class against the
// column's; low nibble: the rule on the left side of the column's class.
const uint8_t kPairRules[17][17] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x03, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x30, 0x00, 0x30, 0x10, 0x00, 0x03, 0x03, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x10, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x70, 0x70, 0x70, 0x00, 0x00, 0x00, 0x04, 0x04, 0x70, 0x70, 0x70, 0x70, 0x00, 0x70, 0x70, 0x00},
    {0x00, 0x60, 0x60, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x60, 0x60, 0x60, 0x00, 0x60, 0x60, 0x00},
    {0x00, 0x50, 0x50, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x00},
    {0x00, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x04, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00},
    {0x00, 0x40, 0x40, 0x40, 0x40, 0x00, 0x00, 0x04, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00},
    {0x00, 0x30, 0x10, 0x40, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x00, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x20, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
};

// Indexed by a nibble of kPairRules, whose values run from 0 to 7. Entry 0 is a placeholder, as
// pairRule returns before using it. The second to fourth numbers are minimum, optimum and maximum,
// so rule 1 adds nothing by default but can open up to 2048.
const SpacingRule kEastAsianRules[8] = {
    {},
    {0, 0, 0, 2048, 0, 0},
    {0, 0, 0, 1024, 0, 0},
    {0, 256, 512, 1024, 0, 0},
    {1, 0, 512, 512, 1, 1},
    {0, 0, 1024, 1024, 0, 0},
    {2, 0, 1024, 1024, 2, 2},
    {3, 0, 1024, 1024, 3, 3},
};

} // namespace

// A binary search over the half-open range [lo, hi). The table codes are 16 bits wide, so
// characters above U+FFFF are simply not found.
int EastAsianJustifierServices::punctuationClass(uint32_t c, bool vertical) {
    size_t lo = 0, hi = sizeof kPunctuation / sizeof kPunctuation[0];
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (kPunctuation[mid].code == c) return vertical ? kPunctuation[mid].vertical : kPunctuation[mid].horizontal;
        if (kPunctuation[mid].code < c) lo = mid + 1;
        else hi = mid;
    }
    return 3;
}

// Finds the range holding c, then checks that it applies to the direction. "A" lies in 0x3A to
// 0x84, marked horizontal only: it gives 37 in horizontal text, while in vertical text 1 & 2 is 0
// and the result is 30. U+FE17 is the reverse, 7 in vertical text and 30 in horizontal.
uint8_t EastAsianJustifierServices::characterClass(uint32_t c, bool vertical) {
    size_t lo = 0, hi = sizeof kEastAsianClasses / sizeof kEastAsianClasses[0];
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        const EastAsianRange& r = kEastAsianClasses[mid];
        if (c < r.first) hi = mid;
        else if (c > r.last) lo = mid + 1;
        else return (r.direction & (vertical ? 2 : 1)) ? r.cls : kEastAsianOther;
    }
    return kEastAsianOther;
}

uint8_t EastAsianJustifierServices::classifyAtom(const uint32_t* text, size_t, size_t start, size_t end, bool vertical,
                                                 bool*) const {
    // Only the first character counts, so marks that follow it in the atom do not alter the class.
    uint8_t cls = characterClass(text[start], vertical);
    // A space carrying marks is visible text; class 37 treats it like a Latin letter and keeps
    // isDeferred from picking it up.
    if (cls == kEastAsianSpace && end - start > 1) cls = 37;
    return cls;
}

bool EastAsianJustifierServices::isDeferred(uint8_t cls) const {
    // Class 2 holds the line-ending characters. The ideographic space joins the deferred classes
    // only when the setting asks for it.
    return cls == 2 || cls == kEastAsianSpace || (cls == kEastAsianIdeographicSpace && deferIdeographicSpaces_);
}

// Finds the spacing for one side of an atom; side 1 means the neighbour comes before it. Take an
// ideograph (class 30, row 2) followed by a Latin letter (class 37, row 1): the entry [2][1] is
// 0x30, its high nibble is 3, and rule 3 gives 256, 512, 1024. With the letter in front, side 1
// reads [1][2], which is 0x03, and the low nibble leads to the same rule.
bool EastAsianJustifierServices::pairRule(uint8_t own, uint8_t neighbour, int side, SpacingRule* rule) const {
    // kPairRow has 39 entries, so a larger class would read past its end.
    if (own > 38 || neighbour > 38) return false;
    uint8_t a = kPairRow[own], b = kPairRow[neighbour];
    // The earlier atom always picks the row and the later one the column, hence the swapped
    // indexes for side 1. Two ideographs meet at [2][2], 0x10: the first gets rule 1 on its right
    // and the second nothing on its left, so the gap is counted once.
    int index = side == 1 ? (kPairRules[b][a] & 0x0F) : (kPairRules[a][b] >> 4);
    // Zero means no rule for this side, and the output is left as it was.
    if (index == 0) return false;
    *rule = kEastAsianRules[index];
    return true;
}

bool EastAsianJustifierServices::trackingApplies(uint8_t own, uint8_t neighbour, int) const {
    // Class 1 is the tab and class 2 a line end. A tab blocks tracking in either position, a line
    // end only as the neighbour.
    return neighbour != 1 && neighbour != 2 && own != 1;
}

// The style decides how far to look: one style defers to the general comparison, another always
// keeps the fitting break, and for the rest the classes at the two line ends decide.
bool EastAsianJustifierServices::keepFittingBreak(const WidthAccumulator& fitting, uint8_t classAtFittingEnd,
                                                  const WidthAccumulator& overflow, uint8_t classBeforeOverflowEnd,
                                                  int32_t width) const {
    if (style_ == kPrioritizeLeastAdjustment)
        return LayoutServices::keepFittingBreak(fitting, classAtFittingEnd, overflow, classBeforeOverflowEnd, width);
    if (style_ == kPushOutOnly) return true;
    // Classes 5 to 7 are opening brackets. 8 to 21 run from closing brackets through commas, full
    // stops and hyphens to dashes and ellipses, and 25 to 27 are iteration marks, the long vowel
    // mark and small kana. Class 30 is in none of these, so a line end between plain ideographs
    // keeps the fitting break.
    bool pushIn = (classAtFittingEnd >= 5 && classAtFittingEnd <= 7) ||
                  (classBeforeOverflowEnd >= 5 && classBeforeOverflowEnd <= 21) ||
                  (classBeforeOverflowEnd >= 25 && classBeforeOverflowEnd <= 27);
    // Both conditions are needed to take the later break. An ideographic full stop (class 13)
    // before the overflowing end gives false if the line can shrink to the width; if the level is
    // INT_MAX it cannot, and the fitting break stays.
    return !(pushIn && overflow.adjustmentFor(width).level != INT_MAX);
}

} // namespace qel::textengine
