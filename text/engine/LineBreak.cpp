#include "text/engine/LineBreak.h"

namespace qel::textengine {

namespace {

using linebreak_tables::ClassRange;

uint8_t findClass(const ClassRange* r, size_t n, uint32_t c) {
    if (c >= 0x110000 || n == 0) return r[n ? n - 1 : 0].value;
    size_t lo = 0, hi = n;
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (r[mid].first <= c) lo = mid;
        else hi = mid;
    }
    return r[lo].value;
}

// Pair table of the classes OP..JT: 'x' no break, '/' break, '%' break only
// when spaces intervene, '#' break only when none do.
// Rows as strings, columns OP CL QU GL NS EX SY IS PR PO NU AL ID IN HY BA BB B2 ZW CM WJ H2 H3 JL JV JT.
const char kPairTable[26][27] = {
    "xxxxxxxxxxxxxxxxxxxxxxxxxx", // OP
    "/x%%xxxx%%////%%//x%x/////", // CL
    "xx%%%xxx%%%%%%%%%%x%x%%%%%", // QU
    "%x%%%xxx%%%%%%%%%%x%x%%%%%", // GL
    "/x%%%xxx//////%%//x%x/////", // NS
    "/x%%%xxx//////%%//x%x/////", // EX
    "/x%%%xxx//%///%%//x%x/////", // SY
    "/x%%%xxx//%%//%%//x%x/////", // IS
    "%x%%%xxx//%%%/%%//x%x%%%%%", // PR
    "%x%%%xxx//%%//%%//x%x/////", // PO
    "/x%%%xxx%%%%/%%%//x%x/////", // NU
    "/x%%%xxx//%%/%%%//x%x/////", // AL
    "/x%%%xxx/%///%%%//x%x/////", // ID
    "/x%%%xxx/////%%%//x%x/////", // IN
    "/x%/%xxx//%///%%//x%x/////", // HY
    "/x%/%xxx//////%%//x%x/////", // BA
    "%x%%%xxx%%%%%%%%%%x%x%%%%%", // BB
    "/x%%%xxx//////%%/xx%x/////", // B2
    "/#///###//////////x/#/////", // ZW
    "/x%%%xxx//%%/%%%//x%x/////", // CM
    "%x%%%xxx%%%%%%%%%%x%x%%%%%", // WJ
    "/x%%%xxx/%///%%%//x%x///%%", // H2
    "/x%%%xxx/%///%%%//x%x////%", // H3
    "/x%%%xxx/%///%%%//x%x%%%%/", // JL
    "/x%%%xxx/%///%%%//x%x///%%", // JV
    "/x%%%xxx/%///%%%//x%x////%", // JT
};

LineBreakClass normalised(LineBreakClass c) {
    // AI, SA, SG and XX read as AL; CB, which the pair table lacks, too.
    return (c >= kLbAI || c == kLbCB) ? kLbAL : c;
}

// Word boundary automaton: 'B' boundary, 'R' back to the candidate,
// a letter 'a' + N: remember and go to N, else the state number.
const signed char kWordStates[18][13] = {
    {0, 0, 2, 3, -1, -1, 6, -1, -1, -1, 0, -1, -1},
    {-1, 1, -1, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1},
    {0, 2, 2, -1, -1, -1, -1, -1, -1, -1, 2, -1, -1},
    {0, 3, -1, 3, 114, -1, 6, -1, -1, -1, 3, 115, -1},
    {-1, 4, -1, -1, -1, -1, -1, -1, -1, -1, 4, -1, -1},
    {-1, 5, -1, -1, -1, -1, -1, -1, -1, -1, 5, -1, -1},
    {0, 6, -1, 3, -1, 116, 6, -1, -1, -1, 6, 117, -1},
    {-1, 7, -1, -1, -1, -1, -1, -1, -1, -1, 7, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, 9, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, 1, -1, -1, -1, -1, -1, -1, -1, -1, 10, -1, -1},
    {-1, 11, -1, -1, -1, -1, -1, -1, -1, -1, 11, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    {-2, 14, -2, 3, -2, -2, -2, -2, -2, -2, 14, -2, -2},
    {-2, 15, -2, 3, -2, -2, -2, -2, -2, -2, 15, -2, -2},
    {-2, 16, -2, -2, -2, -2, 6, -2, -2, -2, 16, -2, -2},
    {-2, 17, -2, -2, -2, -2, 6, -2, -2, -2, 17, -2, -2},
};

} // namespace

namespace {

// The classes of U+0000 to U+00FF, read from the range tables once: most
// text looks them up for nearly every character.
struct Latin1Classes {
    uint8_t line[256];
    uint8_t word[256];
    Latin1Classes() {
        for (uint32_t c = 0; c < 256; ++c) {
            line[c] = findClass(linebreak_tables::kLineBreakClass, linebreak_tables::kLineBreakClassCount, c);
            word[c] = findClass(linebreak_tables::kWordBreakClass, linebreak_tables::kWordBreakClassCount, c);
        }
    }
};
const Latin1Classes& latin1() {
    static const Latin1Classes table;
    return table;
}

} // namespace

LineBreakClass lineBreakClass(uint32_t c) {
    if (c < 256) return LineBreakClass(latin1().line[c]);
    return LineBreakClass(findClass(linebreak_tables::kLineBreakClass, linebreak_tables::kLineBreakClassCount, c));
}

WordBreakClass wordBreakClass(uint32_t c) {
    if (c < 256) return WordBreakClass(latin1().word[c]);
    return WordBreakClass(findClass(linebreak_tables::kWordBreakClass, linebreak_tables::kWordBreakClassCount, c));
}

bool isWhiteSpace(uint32_t c) {
    return findClass(linebreak_tables::kWhiteSpace, linebreak_tables::kWhiteSpaceCount, c) != 0;
}

size_t findLineBreak(size_t start, size_t end, const LineBreakClassSource* source, int* kind) {
    *kind = kBreakMandatory;
    if (start >= end) return end;
    size_t pos = start;
    LineBreakClass first = normalised(source->classAt(source, pos++));
    bool spaceSeen = false;
    LineBreakClass current;
    if (first == kLbSP) {
        current = kLbWJ;
        spaceSeen = true;
    } else if (first == kLbBK || first == kLbLF || first == kLbNL) {
        return pos;
    } else {
        current = first;
    }
    while (pos < end) {
        LineBreakClass next = normalised(source->classAt(source, pos));
        if (current == kLbCR) {
            if (next == kLbLF) ++pos;
            return pos;
        }
        if (next == kLbBK || next == kLbLF || next == kLbNL) return pos + 1;
        if (next == kLbCR) {
            current = kLbCR;
            ++pos;
            continue;
        }
        if (next == kLbSP) {
            spaceSeen = true;
            ++pos;
            continue;
        }
        // CB, BK and the rest have no row: they read as AL above.
        char rule = (current <= kLbJT && next <= kLbJT) ? kPairTable[current][next] : '/';
        bool breaks = rule == '/' || (rule == '%' && spaceSeen) || (rule == '#' && !spaceSeen);
        if (breaks) {
            *kind = kBreakAllowed;
            return pos;
        }
        if (!(next == kLbCM && !spaceSeen)) current = next;
        spaceSeen = false;
        ++pos;
    }
    return end;
}

size_t findNextWordBoundary(size_t start, size_t end, const WordBreakClassSource* source) {
    int state = 13;
    size_t candidate = start;
    for (size_t i = start; i < end; ++i) {
        WordBreakClass c = source->classAt(source, i);
        int entry = kWordStates[state][c];
        if (entry == -1) return i;
        if (entry == -2) return candidate;
        if (entry >= 100) {
            candidate = i;
            state = entry - 100;
        } else {
            state = entry;
        }
    }
    return state < 14 ? end : candidate;
}

namespace {

const linebreak_tables::CaseEntry* simpleCase(uint32_t c) {
    size_t lo = 0, hi = linebreak_tables::kSimpleCaseCount;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        uint32_t k = linebreak_tables::kSimpleCase[mid].code;
        if (k == c) return &linebreak_tables::kSimpleCase[mid];
        if (k < c) lo = mid + 1;
        else hi = mid;
    }
    return nullptr;
}

// The special mapping of c: a Turkic one when the flags ask for it, else the
// unconditional one.
const linebreak_tables::SpecialCase* specialCase(uint32_t c, uint32_t flags) {
    const linebreak_tables::SpecialCase* found = nullptr;
    for (size_t lo = 0, hi = linebreak_tables::kSpecialCaseCount; lo < hi;) {
        size_t mid = (lo + hi) / 2;
        uint32_t k = linebreak_tables::kSpecialCase[mid].code;
        if (k < c) lo = mid + 1;
        else if (k > c) hi = mid;
        else {
            // Entries of one code point sit together, the plain one first.
            size_t i = mid;
            while (i > 0 && linebreak_tables::kSpecialCase[i - 1].code == c) --i;
            for (; i < linebreak_tables::kSpecialCaseCount && linebreak_tables::kSpecialCase[i].code == c; ++i) {
                const auto& e = linebreak_tables::kSpecialCase[i];
                if (e.turkic ? (flags & kCaseTurkic) != 0 : found == nullptr) found = &e;
            }
            break;
        }
    }
    if (found && (flags & kCaseKeepIotaSubscript) && (c == 0x345 || (c >= 0x1F80 && c <= 0x1FFC)) && !found->turkic)
        return nullptr;
    return found;
}

int caseMap(uint32_t c, uint32_t flags, uint32_t out[3], bool upper) {
    if (upper && c == 0xDF && (flags & kCaseCapitalSharpS)) {
        out[0] = 0x1E9E;
        return 1;
    }
    if (const auto* s = specialCase(c, flags)) {
        int n = upper ? s->upperLength : s->lowerLength;
        const uint32_t* v = upper ? s->upper : s->lower;
        for (int i = 0; i < n; ++i) out[i] = v[i];
        return n;
    }
    const auto* e = simpleCase(c);
    out[0] = e ? (upper ? e->upper : e->lower) : c;
    return 1;
}

} // namespace

int toUpperFull(uint32_t c, uint32_t flags, uint32_t out[3]) { return caseMap(c, flags, out, true); }
int toLowerFull(uint32_t c, uint32_t flags, uint32_t out[3]) { return caseMap(c, flags, out, false); }

} // namespace qel::textengine
