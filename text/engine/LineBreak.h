// Line break opportunities, word boundaries and case mapping of the
// engine's built-in character data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel::textengine {

enum LineBreakClass : uint8_t {
    kLbOP, kLbCL, kLbQU, kLbGL, kLbNS, kLbEX, kLbSY, kLbIS, kLbPR, kLbPO, kLbNU, kLbAL, kLbID, kLbIN, kLbHY,
    kLbBA, kLbBB, kLbB2, kLbZW, kLbCM, kLbWJ, kLbH2, kLbH3, kLbJL, kLbJV, kLbJT, kLbCB, kLbBK, kLbCR, kLbLF,
    kLbNL, kLbSP, kLbAI, kLbSA, kLbSG, kLbXX
};

enum WordBreakClass : uint8_t {
    kWbExtendNumLet, kWbFormat, kWbKatakana, kWbALetter, kWbMidLetter, kWbMidNum, kWbNumeric, kWbOther, kWbCR,
    kWbLF, kWbExtend, kWbMidNumLet, kWbNewline
};

LineBreakClass lineBreakClass(uint32_t c);
WordBreakClass wordBreakClass(uint32_t c);
bool isWhiteSpace(uint32_t c);

// Break kinds reported by findLineBreak.
constexpr int kBreakMandatory = 1;
constexpr int kBreakAllowed = 2;

// A class source: the first member is the function giving the class of the
// character at an index, so callers can keep their own data behind it.
struct LineBreakClassSource {
    LineBreakClass (*classAt)(const LineBreakClassSource*, size_t index);
};
struct WordBreakClassSource {
    WordBreakClass (*classAt)(const WordBreakClassSource*, size_t index);
};

// The next break opportunity after start: the position before which a line
// may end, with its kind (the end of the text is a mandatory break).
size_t findLineBreak(size_t start, size_t end, const LineBreakClassSource* source, int* kind);
// The next word boundary after start.
size_t findNextWordBoundary(size_t start, size_t end, const WordBreakClassSource* source);

// Full case mapping: writes 0 to 3 code points and returns how many.
constexpr uint32_t kCaseTurkic = 1;            // dotted and dotless i
constexpr uint32_t kCaseCapitalSharpS = 2;     // U+00DF upper-cases to U+1E9E
constexpr uint32_t kCaseKeepIotaSubscript = 4; // no expansion of the iota subscript
int toUpperFull(uint32_t c, uint32_t flags, uint32_t out[3]);
int toLowerFull(uint32_t c, uint32_t flags, uint32_t out[3]);

namespace linebreak_tables {
struct ClassRange {
    uint32_t first; // the range runs to the next entry's first code point
    uint8_t value;
};
struct CaseEntry {
    uint32_t code;
    uint32_t upper;
    uint32_t lower;
};
struct SpecialCase {
    uint32_t code;
    uint8_t turkic;
    uint8_t upperLength;
    uint8_t lowerLength;
    uint32_t upper[3];
    uint32_t lower[3];
};
extern const ClassRange kLineBreakClass[];
extern const size_t kLineBreakClassCount;
extern const ClassRange kWordBreakClass[];
extern const size_t kWordBreakClassCount;
extern const ClassRange kWhiteSpace[];
extern const size_t kWhiteSpaceCount;
extern const CaseEntry kSimpleCase[];
extern const size_t kSimpleCaseCount;
extern const SpecialCase kSpecialCase[];
extern const size_t kSpecialCaseCount;
} // namespace linebreak_tables

} // namespace qel::textengine
