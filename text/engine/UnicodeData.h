// Character properties of the engine's built-in Unicode data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel::textengine {

enum GeneralCategory : uint8_t {
    kGcCn, kGcLu, kGcLl, kGcLt, kGcLm, kGcLo, kGcMn, kGcMc, kGcMe, kGcNd, kGcNl, kGcNo, kGcPc, kGcPd, kGcPs,
    kGcPe, kGcPi, kGcPf, kGcPo, kGcSm, kGcSc, kGcSk, kGcSo, kGcZs, kGcZl, kGcZp, kGcCc, kGcCf, kGcCs, kGcCo
};

enum BidiClass : uint8_t {
    kBidiL, kBidiR, kBidiAL, kBidiEN, kBidiES, kBidiET, kBidiAN, kBidiCS, kBidiNSM, kBidiBN, kBidiB, kBidiS,
    kBidiWS, kBidiON, kBidiLRE, kBidiLRO, kBidiRLE, kBidiRLO, kBidiPDF, kBidiLRI, kBidiRLI, kBidiFSI, kBidiPDI
};

enum JoiningType : uint8_t { kJoinU, kJoinR, kJoinL, kJoinD, kJoinC, kJoinT };

GeneralCategory generalCategory(uint32_t c);
BidiClass bidiClass(uint32_t c);
JoiningType joiningType(uint32_t c);
uint32_t mirroredChar(uint32_t c); // c itself when it has no mirror
// Script codes: 1 Arab, 4 Beng, 14 Deva, 24 Hani, 26 Hebr, 32 Khmr, 35 Latn,
// 60 Thai, ... (ISO 15924 order); 126 Common and Inherited, 0 unknown.
uint8_t scriptOf(uint32_t c);
bool isDefaultIgnorable(uint32_t c);
// Whether a character stands upright in vertical text (its vertical
// orientation is upright, or upright with a vertical form), rather than
// turned with the line.
bool isUprightInVertical(uint32_t c);
// Grapheme class of the atom rules: 1 CR, 2 LF, 3 control, 4 extend (marks,
// joiners, variation selectors), 5 L, 6 V, 7 T, 8 LV, 9 LVT, 10 prepend,
// 11 spacing mark, 0 any other.
uint8_t graphemeClass(uint32_t c);
inline bool isMark(uint32_t c) {
    GeneralCategory g = generalCategory(c);
    return g == kGcMn || g == kGcMc || g == kGcMe;
}
inline bool isVariationSelector(uint32_t c) {
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x180B && c <= 0x180D);
}

namespace unicode_tables {
struct PropertyRange {
    uint32_t first;
    uint32_t last;
    uint8_t value;
};
struct MirrorPair {
    uint32_t from;
    uint32_t to;
};
extern const PropertyRange kGeneralCategory[];
extern const size_t kGeneralCategoryCount;
extern const PropertyRange kBidiClass[];
extern const size_t kBidiClassCount;
extern const PropertyRange kJoiningType[];
extern const size_t kJoiningTypeCount;
extern const PropertyRange kScript[];
extern const size_t kScriptCount;
extern const PropertyRange kDefaultIgnorable[];
extern const size_t kDefaultIgnorableCount;
extern const PropertyRange kGraphemeClasses[];
extern const size_t kGraphemeClassCount;
extern const PropertyRange kUprightInVertical[];
extern const size_t kUprightInVerticalCount;
extern const MirrorPair kMirror[];
extern const size_t kMirrorCount;
} // namespace unicode_tables

} // namespace qel::textengine
