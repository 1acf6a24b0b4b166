#include "text/engine/Shaper.h"

#include "text/engine/FontFallback.h"
#include "text/engine/IndicShaper.h"
#include "text/engine/LineBreak.h"
#include "text/engine/UnicodeData.h"

#include <algorithm>
#include <array>

namespace qel::textengine {

namespace {

constexpr uint32_t T(const char* s) { return makeTag(s); }

enum ShaperKind { kShaperDefault, kShaperArabic, kShaperHebrew, kShaperIndic, kShaperKhmer, kShaperThai, kShaperTibetan };

ShaperKind shaperFor(uint8_t script) {
    switch (script) {
    case 1: return kShaperArabic;
    case 26: return kShaperHebrew;
    case 4: case 14: case 21: case 22: case 33: case 38: case 43: case 49: case 55: case 56: return kShaperIndic;
    case 32: return kShaperKhmer;
    case 34: case 60: return kShaperThai;
    case 61: return kShaperTibetan;
    default: return kShaperDefault;
    }
}

// Arabic joining forms kept in the element's class.
enum ArabicForm : uint8_t { kFormIsolated = 0, kFormInitial = 1, kFormMedial = 2, kFormFinal = 3, kFormTransparent = 4 };

struct Feature {
    uint32_t tag;
    enum Predicate : uint8_t { kNone, kLigature, kKerning, kForm, kCase } predicate = kNone;
    uint8_t argument = 0;
};

struct FilterState {
    const std::vector<Feature>* features;
};

// Match filter: a lookup may act when one of its features has no
// predicate or its predicate holds over the matched span.
bool matchFilter(void* user, const ElementStore& store, const size_t* pos, size_t count, uint32_t bits) {
    auto* fs = static_cast<FilterState*>(user);
    const auto& el = store.elements;
    for (size_t i = 0; i < count; ++i)
        if (el[pos[i]].isSpace) return false;
    size_t first = pos[0], last = pos[0];
    for (size_t i = 1; i < count; ++i) {
        first = std::min(first, pos[i]);
        last = std::max(last, pos[i]);
    }
    for (size_t f = 0; f < fs->features->size() && f < 32; ++f) {
        if (!(bits & (1u << f))) continue;
        const Feature& ft = (*fs->features)[f];
        bool ok = true;
        switch (ft.predicate) {
        case Feature::kNone: break;
        case Feature::kLigature:
            for (size_t k = first + 1; k <= last && ok; ++k) ok = el[k].ligLevel >= ft.argument;
            break;
        case Feature::kKerning:
            for (size_t k = first + 1; k <= last && ok; ++k) ok = el[k].kernFlag == 1;
            break;
        case Feature::kForm:
            for (size_t i = 0; i < count && ok; ++i) ok = el[pos[i]].category == ft.argument;
            break;
        case Feature::kCase: // argument: the case codes allowed, bit per code
            for (size_t k = first; k <= last && ok; ++k) ok = (ft.argument >> el[k].caseCode) & 1;
            break;
        }
        if (ok) return true;
    }
    return false;
}

// Widths of the spaces a font may lack: em / divisor of 0x800.
struct SpaceWidth {
    uint32_t c;
    uint32_t substitute;
    uint32_t divisor;
};
constexpr SpaceWidth kSpaceTable[] = {
    {0x00A0, 0x0020, 0x800}, {0x2000, 0, 0x1000}, {0x2001, 0, 0x800}, {0x2002, 0, 0x1000}, {0x2003, 0, 0x800},
    {0x2004, 0, 0x1800}, {0x2005, 0, 0x2000}, {0x2006, 0, 0x3000}, {0x2007, 0x0030, 0x800}, {0x2008, 0x002E, 0x800},
    {0x2009, 0, 0x4000}, {0x200A, 0, 0xC000}, {0x200B, 0, 0}, {0x202F, 0, 0x4000}, {0x205F, 0, 0x2800},
    {0x3000, 0, 0x800}};

bool isJoinCausing(uint32_t c) { return c == 0x200D || c == 0x0640; }

// Joining type numbering of the analysis: 0 none, 1 causing, 2 transparent,
// 3 dual, 4 left, 5 right.
int joinClass(uint32_t c) {
    if (isJoinCausing(c)) return 1;
    switch (joiningType(c)) {
    case kJoinT: return 2;
    case kJoinD: return 3;
    case kJoinL: return 4;
    case kJoinR: return 5;
    case kJoinC: return 1;
    default: return 0;
    }
}

void arabicJoining(std::vector<uint32_t>& chars, std::vector<GlyphElement>& el) {
    long prev = -1;          // previous non-transparent position
    bool prevJoinedFromBefore = false;
    int prevType = 0;
    for (size_t i = 0; i <= el.size(); ++i) {
        int t = i < el.size() ? joinClass(chars[i]) : 0;
        if (t == 2) {
            el[i].category = kFormTransparent;
            continue;
        }
        bool joins = (t == 1 || t == 3 || t == 5) && (prevType == 1 || prevType == 3 || prevType == 4);
        if (prev >= 0) {
            uint8_t form;
            if (joins) form = prevJoinedFromBefore ? kFormMedial : kFormInitial;
            else form = prevJoinedFromBefore ? kFormFinal : kFormIsolated;
            el[size_t(prev)].category = form;
        }
        prev = long(i);
        prevJoinedFromBefore = joins;
        prevType = t;
    }
}

// Thai classes of the fallback forms for fonts without layout tables.
uint8_t thaiClass(uint32_t c) {
    if (c < 0x0E01 || c > 0x0E4F) return 0;
    switch (c) {
    case 0x0E1B: case 0x0E1D: case 0x0E1F: case 0x0E2C: return 2;
    case 0x0E0E: case 0x0E0F: case 0x0E24: case 0x0E26: return 3;
    case 0x0E0D: case 0x0E10: return 4;
    case 0x0E31: case 0x0E34: case 0x0E35: case 0x0E36: case 0x0E37: case 0x0E47: case 0x0E4D: return 5;
    case 0x0E38: case 0x0E39: case 0x0E3A: return 6;
    case 0x0E48: case 0x0E49: case 0x0E4A: case 0x0E4B: case 0x0E4C: case 0x0E4E: return 7;
    default: return c <= 0x0E2E ? 1 : 0;
    }
}

uint32_t thaiShiftedLeft(uint32_t c) {
    switch (c) {
    case 0x0E31: return 0xF710;
    case 0x0E47: return 0xF712;
    case 0x0E4D: return 0xF711;
    default: return c >= 0x0E34 && c <= 0x0E37 ? 0xF701 + (c - 0x0E34) : c;
    }
}

bool isThaiTone(uint32_t c) { return c >= 0x0E48 && c <= 0x0E4C; }

// Presentation forms for a Thai run in a font without "GSUB": above vowels
// and tone marks move left after ascenders, tone marks drop where no vowel
// sits above, below vowels drop under long descenders, and two consonants
// lose their descender before a below vowel.
void thaiFallbackForms(EngineFont* font, EngineStatus* s, const std::vector<uint32_t>& codes, std::vector<GlyphElement>& el) {
    uint8_t base = 0;
    bool above = false;
    size_t baseAt = 0;
    for (size_t i = 0; i < el.size() && i < codes.size(); ++i) {
        uint32_t c = codes[i];
        uint8_t k = thaiClass(c);
        uint32_t sub = 0;
        if (k <= 4) {
            base = k;
            above = false;
            baseAt = i;
        } else if (k == 5) {
            if (base == 2) sub = thaiShiftedLeft(c);
            above = true;
        } else if (k == 7) {
            if (isThaiTone(c)) {
                if (base != 2) {
                    if (!above) sub = 0xF70A + (c - 0x0E48);
                } else if (above) {
                    sub = 0xF713 + (c - 0x0E48);
                } else {
                    sub = 0xF705 + (c - 0x0E48);
                    above = false;
                }
            }
        } else if (k == 6) {
            if (base == 3) sub = 0xF718 + (c - 0x0E38);
            else if (base == 4) {
                uint32_t bc = codes[baseAt];
                el[baseAt].glyph = font->glyphFor(s, bc == 0x0E0D ? 0xF70F : 0xF700);
                base = 1;
            }
        }
        if (sub && sub != c) el[i].glyph = font->glyphFor(s, sub);
    }
}

// Tibetan vowel signs the fonts expect in their parts.
struct TibetanSplit {
    uint32_t c;
    uint32_t parts[3];
};
constexpr TibetanSplit kTibetanSplits[] = {
    {0x0F73, {0x0F71, 0x0F72, 0}}, {0x0F75, {0x0F71, 0x0F74, 0}}, {0x0F76, {0x0FB2, 0x0F80, 0}},
    {0x0F77, {0x0FB2, 0x0F71, 0x0F80}}, {0x0F78, {0x0FB3, 0x0F80, 0}}, {0x0F79, {0x0FB3, 0x0F71, 0x0F80}},
    {0x0F81, {0x0F71, 0x0F80, 0}},
};

// The order of Tibetan marks after their base: subjoined consonants, then
// the vowel signs and the other marks.
uint8_t tibetanOrder(uint32_t c) {
    if (c == 0x0F39) return 1;
    if (c >= 0x0F90 && c <= 0x0FBC) return 2;
    if (c == 0x0F71) return 3;
    if (c == 0x0F74) return 4;
    if (c == 0x0F84) return 5;
    if (c == 0x0F72 || (c >= 0x0F7A && c <= 0x0F7E) || c == 0x0F80) return 6;
    if (c == 0x0F82 || c == 0x0F83) return 7;
    if (c == 0x0F86 || c == 0x0F87) return 8;
    if (c == 0x0F18 || c == 0x0F35 || c == 0x0F37 || c == 0x0F7F || c == 0x0FC6) return 9;
    return 0;
}

// Tibetan: split vowel signs into their parts, then put the marks of each
// cluster of more than two characters in the fonts' order (stable: a later
// mark moves before an earlier one only when its class is lower).
void prepareTibetan(std::vector<uint32_t>& chars, std::vector<uint32_t>& clusterOf) {
    std::vector<uint32_t> out, outCluster;
    out.reserve(chars.size());
    outCluster.reserve(chars.size());
    for (size_t i = 0; i < chars.size(); ++i) {
        const TibetanSplit* split = nullptr;
        for (const TibetanSplit& t : kTibetanSplits)
            if (t.c == chars[i]) split = &t;
        if (!split) {
            out.push_back(chars[i]);
            outCluster.push_back(clusterOf[i]);
            continue;
        }
        for (uint32_t part : split->parts)
            if (part) {
                out.push_back(part);
                outCluster.push_back(clusterOf[i]);
            }
    }
    chars.swap(out);
    clusterOf.swap(outCluster);
    for (size_t start = 0; start < chars.size();) {
        size_t end = start + 1;
        while (end < chars.size() && isMark(chars[end])) ++end;
        if (end - start > 2) {
            std::vector<std::pair<uint32_t, uint32_t>> marks;
            for (size_t k = start + 1; k < end; ++k) marks.push_back({chars[k], clusterOf[k]});
            std::stable_sort(marks.begin(), marks.end(),
                             [](const auto& a, const auto& b) { return tibetanOrder(a.first) < tibetanOrder(b.first); });
            for (size_t k = start + 1; k < end; ++k) {
                chars[k] = marks[k - start - 1].first;
                clusterOf[k] = marks[k - start - 1].second;
            }
        }
        start = end;
    }
}

} // namespace

uint32_t openTypeScriptTag(uint8_t code) {
    static const char* kTags[66] = {
        "DFLT", "arab", "armn", "DFLT", "bng2", "bopo", "brai", "DFLT", "DFLT", "cans",
        "cher", "DFLT", "DFLT", "cyrl", "dev2", "DFLT", "ethi", "geor", "DFLT", "DFLT",
        "grek", "gjr2", "gur2", "hang", "hani", "DFLT", "hebr", "kana", "kana", "DFLT",
        "kana", "DFLT", "khmr", "knd2", "lao ", "latn", "DFLT", "DFLT", "mlm2", "mong",
        "mymr", "DFLT", "ogam", "ory2", "DFLT", "DFLT", "DFLT", "runr", "DFLT", "sinh",
        "DFLT", "syrc", "DFLT", "DFLT", "DFLT", "tml2", "tel2", "DFLT", "DFLT", "thaa",
        "thai", "tibt", "DFLT", "DFLT", "DFLT", "yi  "};
    return code < 66 ? makeTag(kTags[code]) : makeTag("DFLT");
}

uint8_t detectScript(const std::vector<uint32_t>& text) {
    for (uint32_t c : text) {
        uint8_t s = scriptOf(c);
        if (s != 126 && s != 0) return s;
    }
    return 35;
}

std::vector<uint32_t> decodeUtf16(const uint16_t* u, size_t n) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < n;) {
        uint32_t c = u[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00));
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back(0xFFFD);
            ++i;
            while (i < n && u[i] >= 0xDC00 && u[i] <= 0xDFFF) ++i;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

std::vector<uint32_t> decodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        uint8_t b = uint8_t(s[i]);
        uint32_t c;
        int n;
        if (b < 0x80) { c = b; n = 0; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 1; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 2; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; n = 3; }
        else { out.push_back(0xFFFD); ++i; continue; }
        bool ok = true;
        for (int k = 1; k <= n; ++k) {
            if (i + size_t(k) >= s.size() || (uint8_t(s[i + size_t(k)]) & 0xC0) != 0x80) { ok = false; break; }
            c = (c << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
        }
        if (!ok || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += size_t(n) + 1;
    }
    return out;
}

bool startsAtom(const uint32_t* text, size_t n, size_t i) {
    if (i == 0 || i >= n) return true;
    uint32_t c = text[i], before = text[i - 1];
    uint8_t gc = graphemeClass(c), gb = graphemeClass(before);
    if (gb == 1 && gc == 2) return false; // CR LF
    if (gb >= 1 && gb <= 3) return true;  // after CR, LF and controls
    if (gc >= 1 && gc <= 3) return true;  // before them
    switch (gb) {                         // Hangul syllables
    case 5: if (gc == 5 || gc == 6 || gc == 8 || gc == 9) return false; break;
    case 6: case 8: if (gc == 6 || gc == 7) return false; break;
    case 7: case 9: if (gc == 7) return false; break;
    default: break;
    }
    if (gc == 4 || gc == 11) return false; // marks, joiners, variation selectors
    if (gb == 10) return false; // prepend
    // A virama joins the following consonant of its script.
    if (isJoiningVirama(before) && isIndicConsonant(c) && scriptOf(c) == scriptOf(before)) return false;
    return true;
}

ShapeResult shapeRun(EngineFont* font, const ShapeRequest& req) {
    ShapeResult result;
    // The working arrays keep their storage from run to run: fresh pages
    // for every paragraph cost more than the shaping itself.
    static thread_local ElementStore scratch;
    static thread_local std::vector<GlyphElement> mappedScratch;
    ElementStore& store = scratch;
    store.elements.clear();
    store.status = 0;
    store.maxElements = 0;
    store.operationBudget = ElementStore::kBudgetUnset;
    store.budgetExhausted = false;
    EngineStatus* s = &store.status;
    uint8_t script = req.scriptCode ? req.scriptCode : detectScript(req.text);
    ShaperKind shaper = shaperFor(script);
    bool rtl = req.level & 1;
    std::vector<uint32_t> chars = req.text;

    // Thai and Lao: SARA AM splits into NIKHAHIT and SARA AA; the NIKHAHIT
    // moves back over the tone marks before it.
    std::vector<uint32_t> clusterOf(chars.size());
    for (size_t i = 0; i < chars.size(); ++i) clusterOf[i] = uint32_t(i);
    // Typographic case by source character; a case transform may turn one
    // character into several, which share its cluster.
    std::vector<uint8_t> caseOf(chars.size(), req.caseCode);
    if (req.caseTransform >= 1 && req.caseTransform <= 3) {
        std::vector<uint32_t> out, outCluster;
        out.reserve(chars.size());
        outCluster.reserve(chars.size());
        for (size_t i = 0; i < chars.size(); ++i) {
            uint32_t o[3];
            int n = req.caseTransform == 2 ? toLowerFull(chars[i], req.caseFlags, o)
                                           : toUpperFull(chars[i], req.caseFlags, o);
            if (n < 1 || n > 3) {
                o[0] = chars[i];
                n = 1;
            }
            bool changed = n != 1 || o[0] != chars[i];
            caseOf[i] = req.caseTransform == 1 ? 2 : req.caseTransform == 3 && changed ? 3 : 0;
            for (int k = 0; k < n; ++k) {
                out.push_back(o[k]);
                outCluster.push_back(uint32_t(i));
            }
        }
        chars.swap(out);
        clusterOf.swap(outCluster);
    }
    if (shaper == kShaperTibetan) prepareTibetan(chars, clusterOf);
    if (shaper == kShaperThai) {
        std::vector<uint32_t> out, outCluster;
        for (size_t i = 0; i < chars.size(); ++i) {
            uint32_t c = chars[i];
            if (c == 0x0E33 || c == 0x0EB3) {
                uint32_t nikhahit = c == 0x0E33 ? 0x0E4D : 0x0ECD;
                uint32_t aa = c == 0x0E33 ? 0x0E32 : 0x0EB2;
                uint32_t toneLo = c == 0x0E33 ? 0x0E48 : 0x0EC8;
                size_t at = out.size(), end0 = out.size();
                while (at > 0 && out[at - 1] >= toneLo && out[at - 1] <= toneLo + 3) --at;
                out.insert(out.begin() + long(at), nikhahit);
                outCluster.insert(outCluster.begin() + long(at), clusterOf[i]);
                out.push_back(aa);
                outCluster.push_back(clusterOf[i]);
                // What the NIKHAHIT moved over joins its cluster.
                if (at < end0 && at > 0) {
                    uint32_t merged = std::min(outCluster[at - 1], outCluster[at]);
                    for (size_t k = at - 1; k < out.size(); ++k) outCluster[k] = merged;
                }
            } else {
                out.push_back(c);
                outCluster.push_back(clusterOf[i]);
            }
        }
        chars.swap(out);
        clusterOf.swap(outCluster);
    }

    // One element per character; atoms are a base and its extending marks.
    std::vector<GlyphElement>& el = store.elements.vec();
    el.resize(chars.size());
    for (size_t i = 0; i < chars.size(); ++i) {
        GlyphElement& e = el[i];
        e.cluster = clusterOf[i];
        e.level = req.level;
        e.ligLevel = req.ligatureLevels.empty() ? req.ligatureLevel : req.ligatureLevels[clusterOf[i]];
        const uint8_t kerning = req.kernings.empty() ? req.kerning : req.kernings[clusterOf[i]];
        e.kernFlag = kerning;
        uint32_t c = chars[i];
        e.caseCode = caseOf[clusterOf[i]];
        // Automatic kerning: none next to Han, Hiragana or Katakana.
        if (kerning == 2) {
            auto eastAsian = [](uint32_t ch) {
                uint8_t sc = scriptOf(ch);
                return sc == 24 || sc == 27 || sc == 28 || sc == 30;
            };
            e.kernFlag = eastAsian(c) || (i > 0 && eastAsian(chars[i - 1])) ? 0 : 1;
        }
        e.atomStart = startsAtom(chars.data(), chars.size(), i);
        if (i > 0 && clusterOf[i] == clusterOf[i - 1]) e.atomStart = false;
        // An element reports the first character of its atom.
        if (!e.atomStart && i > 0) e.cluster = std::min(e.cluster, el[i - 1].cluster);
    }
    if (shaper == kShaperArabic) arabicJoining(chars, el);
    bool indic = shaper == kShaperIndic || shaper == kShaperKhmer;
    if (indic) analyzeIndicSyllables(chars, el, shaper == kShaperKhmer);
    bool marksZero = shaper == kShaperArabic || shaper == kShaperHebrew;
    uint8_t ligAfterZwj = shaper == kShaperArabic || shaper == kShaperTibetan ? 0 : 4;
    uint8_t ligAfterZwnj = 0;

    // Common clean-up: controls and default ignorables disappear into the
    // element before them, joiners set the ligature level after them, and
    // right-to-left runs take mirrored characters.
    std::vector<bool> keep(chars.size(), true);
    for (size_t i = 0; i < chars.size(); ++i) {
        uint32_t c = chars[i];
        if (c == 0x09 || c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029) {
            // Separators become spaces; in an atom of them (CR LF) only the first has a width.
            chars[i] = 0x20;
            if (!el[i].atomStart) el[i].zeroAdvance = true;
            continue;
        }
        if ((c < 0x20 || isDefaultIgnorable(c)) && !isVariationSelector(c)) {
            if (i + 1 < chars.size()) {
                if (c == 0x200D) el[i + 1].ligLevel = ligAfterZwj;
                if (c == 0x200C) el[i + 1].ligLevel = ligAfterZwnj;
            }
            if (i > 0 && keep[i - 1]) {
                keep[i] = false; // merged into the previous element's cluster
                continue;
            }
            chars[i] = 0x20;
            el[i].zeroAdvance = true;
            continue;
        }
        if (rtl) chars[i] = mirroredChar(c);
        if (marksZero) el[i].zeroAdvance = generalCategory(c) == kGcMn;
    }

    // Map to glyphs; a variation selector folds into its base.
    std::vector<GlyphElement>& mapped = mappedScratch;
    mapped.clear();
    mapped.reserve(el.size());
    std::vector<uint32_t> codes; // the character of each mapped element (Thai forms)
    for (size_t i = 0; i < chars.size(); ++i) {
        if (!keep[i]) {
            if (!mapped.empty() && el[i].ligLevel < mapped.back().ligLevel) {
                // a dropped joiner's level applies to the boundary after the element it joined
            }
            continue;
        }
        uint32_t c = chars[i];
        GlyphElement e = el[i];
        if (isVariationSelector(c) && !mapped.empty()) continue;
        uint32_t g = 0;
        if (i + 1 < chars.size() && isVariationSelector(chars[i + 1])) {
            g = font->glyphForVariation(s, c, chars[i + 1]);
        }
        if (!g) g = font->glyphFor(s, font->remapSymbolChar(s, c));
        if (!g) {
            for (const SpaceWidth& sw : kSpaceTable) {
                if (sw.c != c) continue;
                uint32_t space = font->glyphFor(s, 0x20);
                if (!space) break;
                g = space;
                e.isSpace = true;
                uint32_t sub = sw.substitute ? font->glyphFor(s, sw.substitute) : 0;
                if (sub) e.advance = font->advanceWidth(s, sub);
                else e.advance = sw.divisor ? int32_t(uint64_t(font->unitsPerEm()) * 0x800 / sw.divisor) : 0;
                break;
            }
        }
        e.glyph = g;
        mapped.push_back(e);
        if (shaper == kShaperThai) codes.push_back(c);
    }
    // Carry the joiner levels: a kept element after dropped joiners takes the
    // lowest level of the boundaries it spans.
    {
        size_t m = 0;
        uint8_t pendingLevel = 0xFF;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (!keep[i]) {
                if (i + 1 < chars.size()) pendingLevel = std::min(pendingLevel, el[i + 1].ligLevel);
                continue;
            }
            if (isVariationSelector(chars[i]) && m > 0 && i > 0) continue;
            if (m < mapped.size() && pendingLevel != 0xFF) mapped[m].ligLevel = std::min(mapped[m].ligLevel, pendingLevel);
            pendingLevel = 0xFF;
            ++m;
        }
    }
    el.swap(mapped);
    if (*s) {
        result.status = *s;
        return result;
    }

    uint32_t scriptTag = openTypeScriptTag(script);
    // The default features, in the order they are requested; those the
    // run's formats do not ask for are left out.
    uint32_t casesPresent = 0;
    for (const GlyphElement& e : el) casesPresent |= 1u << e.caseCode;
    std::vector<Feature> gsub;
    if (casesPresent & 6) gsub.push_back({T("case"), Feature::kCase, 6});
    if (casesPresent & 2) gsub.push_back({T("titl"), Feature::kCase, 2});
    gsub.push_back({T("ccmp")});
    gsub.push_back({T("locl")});
    if (req.rotation == 1) gsub.push_back({T("vert")});
    if (req.digitCase == 1) gsub.push_back({T("lnum")});
    if (req.digitCase == 2) gsub.push_back({T("onum")});
    if (req.digitWidth == 1) gsub.push_back({T("pnum")});
    if (req.digitWidth == 2) gsub.push_back({T("tnum")});
    if (casesPresent & 8) gsub.push_back({T("c2sc"), Feature::kCase, 8});
    if (casesPresent & 16) gsub.push_back({T("smcp"), Feature::kCase, 16});
    for (Feature f : {Feature{T("rlig"), Feature::kLigature, 1}, Feature{T("liga"), Feature::kLigature, 2},
                      Feature{T("clig"), Feature::kLigature, 2}, Feature{T("dlig"), Feature::kLigature, 3},
                      Feature{T("hlig"), Feature::kLigature, 4}})
        gsub.push_back(f);
    if (shaper == kShaperArabic) {
        gsub.push_back({T("init"), Feature::kForm, kFormInitial});
        gsub.push_back({T("medi"), Feature::kForm, kFormMedial});
        gsub.push_back({T("fina"), Feature::kForm, kFormFinal});
        gsub.push_back({T("isol"), Feature::kForm, kFormIsolated});
        gsub.push_back({T("calt")});
        gsub.push_back({T("cswh")});
        gsub.push_back({T("mset")});
    } else if (shaper == kShaperTibetan) {
        gsub.push_back({T("abvs")});
        gsub.push_back({T("blws")});
    }
    std::vector<Feature> gpos;
    if (casesPresent & 6) gpos.push_back({T("cpsp"), Feature::kCase, 6});
    if (req.proportionalAlternates && req.rotation == 0) gpos.push_back({T("palt")});
    if (req.proportionalAlternates && req.rotation == 1) gpos.push_back({T("vpal")});
    // Glyphs upright in a line turned to run down kern by their vertical
    // pairs; other quarter turns take no pair kerning (their pairs run
    // across the line).
    bool turned = isQuarterTurnOdd(req.rotation);
    for (Feature f : {Feature{T("mark")}, Feature{T("mkmk")}, Feature{T("kern"), Feature::kKerning, 1}}) {
        if (turned && f.tag == T("kern")) {
            if (req.rotation != 1) continue;
            f.tag = T("vkrn");
        }
        gpos.push_back(f);
    }
    if (shaper == kShaperArabic) gpos.push_back({T("curs")});
    if (shaper == kShaperTibetan) { gpos.push_back({T("abvm")}); gpos.push_back({T("blwm")}); }
    if (indic) { gpos.push_back({T("abvm")}); gpos.push_back({T("blwm")}); gpos.push_back({T("dist")}); }
    auto applyUser = [&](std::vector<Feature>& list, bool isGsub) {
        for (const FeatureSetting& f : req.features) {
            auto it = std::find_if(list.begin(), list.end(), [&](const Feature& x) { return x.tag == f.tag; });
            if (!f.on) {
                if (it != list.end()) list.erase(it);
            } else if (it == list.end() && (isGsub ? f.tag != T("kern") && f.tag != T("mark") && f.tag != T("mkmk") : true)) {
                if (isGsub && list.size() < 32) list.push_back({f.tag});
            }
        }
    };
    applyUser(gsub, true);
    applyUser(gpos, false);

    int8_t runFeaturesVertical = 0;
    auto runFeatures = [&](uint32_t table, std::vector<Feature>& list) {
        std::vector<uint32_t> tags;
        for (const Feature& f : list) tags.push_back(f.tag);
        FilterState fs{&list};
        LayoutRequest lr{table, scriptTag, req.language, tags.data(), uint32_t(tags.size()), matchFilter, &fs};
        lr.vertical = runFeaturesVertical;
        applyLayoutFeatures(font, lr, store, 0, el.size());
    };
    if (indic) scriptTag = shapeIndicGsub(font, scriptTag, req.language, store);
    if (shaper == kShaperThai && !font->hasGSUB()) thaiFallbackForms(font, s, codes, el);
    if (font->hasGSUB()) runFeatures(T("GSUB"), gsub);

    // Advances in font units.
    for (GlyphElement& e : el) {
        e.unpositioned = true;
        e.attached = false;
        if (e.isSpace) continue;
        e.advance = e.zeroAdvance ? 0 : font->advanceWidth(s, e.glyph);
        int32_t device = 0;
        if (e.advance && req.devicePixels && font->fontStream() && font->fontStream()->isSystemFont &&
            font->deviceAdvance(s, e.glyph, req.devicePixels, &device))
            e.advance = int32_t((int64_t(device) * font->unitsPerEm() + req.devicePixels / 2) / req.devicePixels);
        e.xOffset = e.yOffset = 0;
        // A glyph turned in the line stands at its origin offset: a half
        // turn's origin is at its advance's end, a quarter turn's at its
        // vertical origin, and quarter turns advance by their heights.
        if (req.rotation == 2) {
            e.xOffset = e.advance;
        } else if (req.rotation & 1) {
            // Marks take no room down a column either (their "vmtx" height
            // is often a whole em).
            int32_t h = e.zeroAdvance || font->glyphClass(s, e.glyph) == 3 ? 0 : font->advanceHeight(s, e.glyph);
            int32_t o = e.zeroAdvance ? 0 : font->verticalOrigin(s, e.glyph);
            e.advance = h;
            e.xOffset = req.rotation == 1 ? o : h - o;
        }
        e.vAdvance = 0;
        // A full-width punctuation glyph keeps the half of the em its ink is in.
        int32_t em = int32_t(font->unitsPerEm());
        if (e.advance == em && em > 0 && e.cluster < req.punctuation.size()) {
            switch (req.punctuation[e.cluster]) {
            case 0: e.advance = em / 2; e.xOffset -= em / 2; break;
            case 1: e.advance = em / 2; e.xOffset -= em / 4; break;
            case 2: e.advance = em / 2; break;
            default: break;
            }
        }
    }

    // TrueType kerning where GPOS has no "kern" feature.
    bool kernOn = !turned && std::any_of(gpos.begin(), gpos.end(), [](const Feature& f) { return f.tag == T("kern"); });
    if (kernOn && font->hasKern()) {
        uint32_t kt = T("kern");
        LayoutRequest probe{T("GPOS"), scriptTag, req.language, &kt, 1};
        if (!layoutFeaturesApply(s, font, probe)) {
            for (size_t i = 0; i + 1 < el.size(); ++i)
                if (el[i + 1].kernFlag == 1) el[i].advance += font->kerning(s, el[i].glyph, el[i + 1].glyph);
        }
    }
    if (font->hasGPOS()) {
        if (turned) {
            // The adjustments come in the glyph's own axes: placements from
            // its horizontal origin, which stands its origin offset along the
            // line (y down the column for upright glyphs), and its y advance
            // adds to the advance; marks attach in these axes. Then back in
            // the line's axes: along the line the glyph's -y (upright; +y
            // turned the other way), across it its x (-x).
            int32_t sign = req.rotation == 1 ? 1 : -1;
            for (size_t i = 0; i < el.size(); ++i) {
                GlyphElement& e = el[i];
                e.yOffset = -sign * e.xOffset;
                e.xOffset = 0;
            }
            runFeaturesVertical = int8_t(sign);
            runFeatures(T("GPOS"), gpos);
            runFeaturesVertical = 0;
            for (size_t i = 0; i < el.size(); ++i) {
                GlyphElement& e = el[i];
                int32_t gx = e.xOffset, gy = e.yOffset;
                e.advance += e.vAdvance;
                e.xOffset = -sign * gy;
                e.yOffset = sign * gx;
            }
        } else {
            runFeatures(T("GPOS"), gpos);
        }
    }

    for (GlyphElement& e : el) e.vAdvance = 0;

    if (store.status && engineErrorKind(store.status) != kErrUnsupported) result.status = store.status;
    if (rtl) std::reverse(el.begin(), el.end());
    result.glyphs.assign(el.begin(), el.end());
    return result;
}

ShapeResult shapeWithFallback(EngineFont* font, FallbackFontRegistry* registry, const LocaleRecord* locale,
                              const ShapeRequest& req, std::vector<FontRun>* runsOut) {
    const std::vector<uint32_t>& text = req.text;
    std::vector<EngineFont*> fontOf(text.size(), font);
    std::vector<bool> fell(text.size(), false);
    EngineStatus s = 0;
    // The characters of an atom after its first (marks, selectors, joiners,
    // the rest of a Hangul syllable, what a prepended character or a virama
    // joins) take the font of the character before them.
    auto follows = [&text](size_t i) { return i > 0 && !startsAtom(text.data(), text.size(), i); };
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (follows(i)) {
            fontOf[i] = fontOf[i - 1];
            fell[i] = fell[i - 1];
            continue;
        }
        if (c < 0x20 || font->glyphFor(&s, font->remapSymbolChar(&s, c)) || !registry) continue;
        // A space the font lacks is made from its own space glyph.
        if (std::any_of(std::begin(kSpaceTable), std::end(kSpaceTable), [c](const SpaceWidth& w) { return w.c == c; }) &&
            font->glyphFor(&s, 0x20))
            continue;
        if (i > 0 && fell[i - 1] && fontOf[i - 1]->glyphFor(&s, c)) {
            fontOf[i] = fontOf[i - 1];
            fell[i] = true;
            continue;
        }
        FallbackFontIterator* it = FallbackFontIterator::create(registry, scriptOf(c), c, locale, &s);
        while (it && it->hasNext()) {
            EngineFont* f = it->next();
            if (f && f->glyphFor(&s, c)) {
                fontOf[i] = f;
                fell[i] = true;
                break;
            }
        }
        if (it) it->release();
    }
    // A mark (or other follower) its base's font lacks: the whole atom goes
    // to the first font of the base's chain that has the base and every
    // follower, so that the marks stay on their base.
    for (size_t i = 0; i < text.size();) {
        size_t k = i + 1;
        while (k < text.size() && follows(k)) ++k;
        auto hasMarks = [&](EngineFont* f) {
            for (size_t m = i + 1; m < k; ++m)
                if (!isVariationSelector(text[m]) && !isDefaultIgnorable(text[m]) && !f->glyphFor(&s, text[m]))
                    return false;
            return true;
        };
        if (k > i + 1 && registry && text[i] >= 0x20 && !hasMarks(fontOf[i])) {
            FallbackFontIterator* it = FallbackFontIterator::create(registry, scriptOf(text[i]), text[i], locale, &s);
            while (it && it->hasNext()) {
                EngineFont* f = it->next();
                if (f && f->glyphFor(&s, f->remapSymbolChar(&s, text[i])) && hasMarks(f)) {
                    std::fill(fontOf.begin() + long(i), fontOf.begin() + long(k), f);
                    std::fill(fell.begin() + long(i), fell.begin() + long(k), f != font);
                    break;
                }
            }
            if (it) it->release();
        }
        i = k;
    }
    std::vector<FontRun> runs;
    for (size_t i = 0; i < text.size(); ++i) {
        if (runs.empty() || runs.back().font != fontOf[i]) runs.push_back({i, i + 1, fontOf[i], fell[i]});
        else runs.back().end = i + 1;
    }
    ShapeResult result;
    std::vector<std::vector<GlyphElement>> parts;
    // The settings of the request without its per-character data, which
    // each run takes its own slice of: copying the whole text for every run
    // would make a paragraph of many font changes quadratic.
    ShapeRequest settings = req;
    settings.text.clear();
    settings.punctuation.clear();
    for (const FontRun& r : runs) {
        ShapeRequest sub = settings;
        sub.text.assign(text.begin() + long(r.start), text.begin() + long(r.end));
        // Punctuation classes are by character: the run's own.
        if (req.punctuation.size() >= r.end)
            sub.punctuation.assign(req.punctuation.begin() + long(r.start), req.punctuation.begin() + long(r.end));
        if (!req.scriptCode) sub.scriptCode = detectScript(sub.text);
        ShapeResult part = shapeRun(r.font, sub);
        for (GlyphElement& g : part.glyphs) g.cluster += uint32_t(r.start);
        if (part.status) setEngineError(&result.status, part.status);
        parts.push_back(std::move(part.glyphs));
    }
    if (req.level & 1) std::reverse(parts.begin(), parts.end());
    for (auto& p : parts) result.glyphs.insert(result.glyphs.end(), p.begin(), p.end());
    if (runsOut) *runsOut = std::move(runs);
    return result;
}

} // namespace qel::textengine
