/*
 * Shapes Indic and Khmer text in two stages that share a class byte on each element.
 * analyzeIndicSyllables works on characters: it splits two-part vowels, drops joiners and writes
 * category, joiner, atomStart and wordStart. shapeIndicGsub then works on glyphs: it applies one
 * feature list, reorders each syllable and applies a second list, while indicFilter reads those
 * fields to accept or refuse a match. The analysis has to come first, since both the filter and
 * the reordering go by the classes it writes.
 */
#include "text/engine/IndicShaper.h"

#include <algorithm>

namespace qel::textengine {

namespace indic_tables {
// The size covers U+0900 to U+0DFF and has to agree with the range test in indicClassOf, which
// indexes without a further check.
extern const uint8_t kIndicClasses[0x500];
extern const uint8_t kKhmerClasses[0x80];
} // namespace indic_tables

namespace {

constexpr uint32_t kZWNJ = 0x200C, kZWJ = 0x200D;

struct Split {
    uint32_t c;
    // A zero ends the list early; a three-part vowel fills the array and has no terminator.
    uint32_t parts[3];
};
// Searched from end to end, so the order of rows is free. U+0CCB, for example, becomes U+0CC6,
// U+0CC2, U+0CD5.
constexpr Split kSplits[] = {
    {0x09CB, {0x09C7, 0x09BE, 0}}, {0x09CC, {0x09C7, 0x09D7, 0}}, {0x0B48, {0x0B47, 0x0B56, 0}},
    {0x0B4B, {0x0B47, 0x0B3E, 0}}, {0x0B4C, {0x0B47, 0x0B57, 0}}, {0x0BCA, {0x0BC6, 0x0BBE, 0}},
    {0x0BCB, {0x0BC7, 0x0BBE, 0}}, {0x0BCC, {0x0BC6, 0x0BD7, 0}}, {0x0C48, {0x0C46, 0x0C56, 0}},
    {0x0CC0, {0x0CBF, 0x0CD5, 0}}, {0x0CC7, {0x0CC6, 0x0CD5, 0}}, {0x0CC8, {0x0CC6, 0x0CD6, 0}},
    {0x0CCA, {0x0CC6, 0x0CC2, 0}}, {0x0CCB, {0x0CC6, 0x0CC2, 0x0CD5}}, {0x0D4A, {0x0D46, 0x0D3E, 0}},
    {0x0D4B, {0x0D47, 0x0D3E, 0}}, {0x0D4C, {0x0D46, 0x0D57, 0}}, {0x0DDA, {0x0DD9, 0x0DCA, 0}},
    {0x0DDC, {0x0DD9, 0x0DCF, 0}}, {0x0DDD, {0x0DD9, 0x0DCF, 0x0DCA}}, {0x0DDE, {0x0DD9, 0x0DDF, 0}},
};

// The kind of character: 1 consonant, 2 halant, 3 handled like a consonant, 4 vowel sign, 5 nukta
// or register shifter, 6 other modifier, 0 no Indic class. The higher bits hold position (bits 4
// and 5) and conjunct form (bits 6 and 7).
uint8_t category(uint8_t cls) { return cls & 7; }

struct OldStyle {
    uint32_t from, to;
};
constexpr OldStyle kOldStyleTags[] = {
    {makeTag("dev2"), makeTag("deva")}, {makeTag("bng2"), makeTag("beng")}, {makeTag("gjr2"), makeTag("gujr")},
    {makeTag("gur2"), makeTag("guru")}, {makeTag("knd2"), makeTag("knda")}, {makeTag("mlm2"), makeTag("mlym")},
    {makeTag("ory2"), makeTag("orya")}, {makeTag("tel2"), makeTag("telu")}, {makeTag("tml2"), makeTag("taml")},
};

// Names the test indicFilter runs on a match. The tests look either at the class bytes of the
// matched glyphs or at the joiner states between them, and kPredAkhn looks at both.
enum IndicPredicate : uint8_t {
    kPredNone, kPredAkhn, kPredRphf, kPredJoined, kPredPref, kPredBlwf, kPredBlwfOld, kPredAbvf, kPredPstf,
    kPredNoZwnj, kPredInit
};

struct IndicFeature {
    const char* tag;
    IndicPredicate predicate;
};

// Run before reordering, while glyphs still stand in character order. Each entry gets a layout
// call of its own, so the order here is the order of application.
constexpr IndicFeature kPass1[] = {
    {"ccmp", kPredNone}, {"locl", kPredNone}, {"nukt", kPredNone}, {"akhn", kPredAkhn}, {"rphf", kPredRphf},
    {"rkrf", kPredJoined}, {"pref", kPredPref}, {"blwf", kPredBlwf}, {"abvf", kPredAbvf}, {"pstf", kPredPstf},
    {"half", kPredNoZwnj}, {"vatu", kPredNone}, {"cjct", kPredJoined},
};
// Run after reordering, so these features match glyphs in their display order.
constexpr IndicFeature kPass2[] = {
    {"init", kPredInit}, {"pres", kPredJoined}, {"clig", kPredJoined}, {"abvs", kPredNoZwnj},
    {"blws", kPredNoZwnj}, {"psts", kPredNoZwnj}, {"haln", kPredNone},
};

// Returns true to let a substitution go ahead. pos holds the element indexes of the matched glyphs
// and must have at least one entry, because pos[0] is read before count is looked at.
bool indicFilter(void* user, const ElementStore& store, const size_t* pos, size_t count, uint32_t) {
    IndicPredicate p = *static_cast<IndicPredicate*>(user);
    const auto& el = store.elements;
    size_t first = pos[0], last = pos[0];
    for (size_t i = 1; i < count; ++i) {
        first = std::min(first, pos[i]);
        last = std::max(last, pos[i]);
    }
    // Joiner states describe what stood before an element, so the first one is left out: a joiner
    // ahead of the whole match does not matter. Skipped elements between the matched ones are
    // tested too, and a single-glyph match passes.
    auto inside = [&](auto&& test) {
        for (size_t k = first + 1; k <= last; ++k)
            if (!test(el[k].joiner)) return false;
        return true;
    };
    auto every = [&](auto&& test) {
        for (size_t i = 0; i < count; ++i)
            if (!test(el[pos[i]].category)) return false;
        return true;
    };
    switch (p) {
    case kPredNone: return true;
    case kPredAkhn:
        return every([](uint8_t c) { return category(c) == 1 || category(c) == 2; }) &&
               inside([](uint8_t j) { return j == 2; });
    // Kind 1 with bit 4 set. The analysis writes plain 1 for ordinary consonants and clears bit 4
    // on conjunct forms, so what passes is the leading pair it marked as a reph.
    case kPredRphf: return every([](uint8_t c) { return (c & 0x17) == 0x11; });
    case kPredJoined: return inside([](uint8_t j) { return j == 2; });
    case kPredPref: return every([](uint8_t c) { return (c & 0xC7) == 0xC1; });
    // The second test lets in class 0x35, which the analysis gives to a register shifter when an
    // above-base vowel sign follows it.
    case kPredBlwf: return every([](uint8_t c) { return (c & 0xC7) == 0x41 || (c & 0x37) == 0x35; });
    case kPredBlwfOld: return inside([](uint8_t j) { return j == 2; });
    case kPredAbvf: return every([](uint8_t c) { return (c & 0x37) == 0x24; });
    case kPredPstf: return every([](uint8_t c) { return (c & 0xC7) == 0x81 || (c & 0x37) == 0x14; });
    // State 1 passes here but fails kPredJoined. Consonant, halant, ZWJ leaves the halant in state
    // 1, so "half" applies; with ZWNJ the halant is in state 0 and "half" is refused.
    case kPredNoZwnj: return inside([](uint8_t j) { return j != 0; });
    case kPredInit:
        for (size_t i = 0; i < count; ++i)
            if (!el[pos[i]].wordStart) return false;
        return true;
    }
    return false;
}

void applyOne(EngineFont* font, uint32_t script, uint32_t language, ElementStore& store, const char* tag,
              IndicPredicate predicate) {
    uint32_t t = makeTag(tag);
    // The request points at the local tag and at the by-value predicate, so it must not be used
    // after this call returns.
    LayoutRequest req{makeTag("GSUB"), script, language, &t, 1, indicFilter, &predicate};
    applyLayoutFeatures(font, req, store, 0, store.elements.size());
}

// Reorders one syllable [a, b) of glyph elements by their shaping classes.
void reorderSyllable(std::vector<GlyphElement>& el, size_t a, size_t b) {
    // One element has nothing to change places with, and its cluster and start flags are already
    // right.
    if (b - a < 2) return;
    // Each element goes into exactly one of these groups and keeps its order within it; the
    // display order comes from the sequence in which the groups are joined below.
    std::vector<GlyphElement> reph, preMatra, preForm, base, baseAbove, baseBelow, basePost, belowForm, nuktaAfter,
        belowMatra, belowMod, aboveMatra, postForm, postMatra, mods;
    size_t i = a;
    while (i < b && i < a + 2 && (el[i].category & 0x17) == 0x11) reph.push_back(el[i++]);
    // Once a conjunct form has been seen, a nukta belongs to that form and is collected after it;
    // before that it stays with the base.
    bool sawForm = false;
    bool baseHalant = false;
    size_t lastHalantInBase = 0;
    for (; i < b; ++i) {
        const GlyphElement& e = el[i];
        uint8_t c = e.category, cat = category(c), posn = (c >> 4) & 3;
        if (cat == 4) {
            if (posn == 0) preMatra.push_back(e);
            else if (c & 0x40) (posn == 2 ? baseAbove : posn == 3 ? baseBelow : basePost).push_back(e);
            else if (posn == 3) belowMatra.push_back(e);
            else if (posn == 2) aboveMatra.push_back(e);
            else postMatra.push_back(e);
        } else if (cat == 1 && (c & 0xC7) == 0xC1) {
            preForm.push_back(e);
            sawForm = true;
        } else if (cat == 1 && (c & 0xC7) == 0x41) {
            belowForm.push_back(e);
            sawForm = true;
        } else if (cat == 1 && (c & 0xC7) == 0x81) {
            postForm.push_back(e);
            sawForm = true;
        } else if (cat == 5 && sawForm) {
            nuktaAfter.push_back(e);
        } else if (cat == 6 && posn == 3) {
            belowMod.push_back(e);
        } else if (cat == 6 && (posn == 2 || posn == 1)) {
            mods.push_back(e);
        } else {
            if (cat == 2) {
                baseHalant = true;
                // An index into base, not into el; it marks where the pre-base groups are put in.
                lastHalantInBase = base.size();
            }
            base.push_back(e);
        }
    }
    // A halant left in the base part keeps a leading reph where it is.
    if (baseHalant && !reph.empty()) {
        base.insert(base.begin(), reph.begin(), reph.end());
        // The reph elements now stand in front of the base, so the remembered halant moves up by
        // as many places.
        lastHalantInBase += reph.size();
        reph.clear();
    }
    std::vector<GlyphElement> out;
    out.reserve(b - a);
    auto add = [&](const std::vector<GlyphElement>& v) { out.insert(out.end(), v.begin(), v.end()); };
    if (baseHalant) {
        // With a halant still in the base, pre-base parts go after the last one instead of at the
        // front of the syllable. Base [ka, halant, ta] with one pre-base vowel sign gives index 1,
        // so the result is ka, halant, sign, ta.
        out.insert(out.end(), base.begin(), base.begin() + long(lastHalantInBase) + 1);
        add(preForm);
        add(preMatra);
        out.insert(out.end(), base.begin() + long(lastHalantInBase) + 1, base.end());
    } else {
        add(preMatra);
        add(preForm);
        add(base);
    }
    add(baseAbove);
    add(baseBelow);
    add(basePost);
    add(belowForm);
    add(nuktaAfter);
    add(belowMatra);
    add(belowMod);
    add(aboveMatra);
    // Bit 5 of the reph's class chooses its place: set, it follows the post-base vowel signs;
    // clear, it comes before the post-base forms.
    bool lateReph = !reph.empty() && (reph[0].category & 0x20);
    if (!lateReph) add(reph);
    add(postForm);
    add(postMatra);
    if (lateReph) add(reph);
    add(mods);
    if (out.size() != b - a) return;
    // The syllable reports one cluster: its first character.
    uint32_t cluster = out[0].cluster;
    // The smallest value is needed because a pre-base sign may now come first with a later
    // cluster: 5, 3, 4 becomes 3 for all three.
    for (const GlyphElement& e : out) cluster = std::min(cluster, e.cluster);
    // Both flags are saved before the loop overwrites el[a], which may receive an element from the
    // middle of the syllable.
    bool start = el[a].atomStart;
    bool word = el[a].wordStart;
    for (size_t k = 0; k < out.size(); ++k) {
        el[a + k] = out[k];
        el[a + k].cluster = cluster;
        el[a + k].atomStart = k == 0 ? start : false;
        el[a + k].wordStart = k == 0 ? word : false;
    }
}

} // namespace

// Space, no-break space and the dotted circle count as consonants so that signs can attach to
// them. As a space therefore has class 1, code looking for word ends must test for it separately.
// ZWJ and ZWNJ get 0.
uint8_t indicClassOf(uint32_t c) {
    if (c == 0x20 || c == 0xA0 || c == 0x25CC) return 1;
    if (c >= 0x0900 && c < 0x0E00) return indic_tables::kIndicClasses[c - 0x0900];
    if (c >= 0x1780 && c < 0x1800) return indic_tables::kKhmerClasses[c - 0x1780];
    return 0;
}

// An explicit list rather than a class lookup, because U+1039 and U+10A3F lie outside the ranges
// indicClassOf knows.
bool isJoiningVirama(uint32_t c) {
    switch (c) {
    case 0x094D: case 0x09CD: case 0x0A4D: case 0x0ACD: case 0x0B4D: case 0x0BCD: case 0x0C4D: case 0x0CCD:
    case 0x0D4D: case 0x0DCA: case 0x1039: case 0x17D2: case 0x10A3F: return true;
    default: return false;
    }
}

// Ranges include both ends and reach beyond the class tables. Some take in vowel letters too, such
// as U+0960.
bool isIndicConsonant(uint32_t c) {
    struct R { uint32_t a, b; };
    static const R kRanges[] = {
        {0x0915, 0x0939}, {0x0958, 0x0961}, {0x097B, 0x097F}, {0x0995, 0x09B9}, {0x09CE, 0x09CE}, {0x09DC, 0x09E1},
        {0x09F0, 0x09F1}, {0x0A15, 0x0A39}, {0x0A59, 0x0A5E}, {0x0A95, 0x0AB9}, {0x0AE0, 0x0AE1}, {0x0B15, 0x0B39},
        {0x0B5C, 0x0B5F}, {0x0B71, 0x0B71}, {0x0B95, 0x0BB9}, {0x0C15, 0x0C39}, {0x0C60, 0x0C61}, {0x0C95, 0x0CB9},
        {0x0CDE, 0x0CE1}, {0x0D15, 0x0D39}, {0x0D60, 0x0D61}, {0x0D9A, 0x0DC6}, {0x1000, 0x1020}, {0x1050, 0x1055},
        {0x1780, 0x17A2}, {0x1B13, 0x1B33}, {0x1B45, 0x1B4B}, {0x10A10, 0x10A33}};
    for (const R& r : kRanges)
        if (c >= r.a && c <= r.b) return true;
    return false;
}

// Requires chars and elements of equal length with atomStart set at syllable starts. The first
// loop splits vowels; the second takes one syllable at a time, writes its consonant part, corrects
// classes there for reph and conjunct forms, and then appends the rest.
void analyzeIndicSyllables(std::vector<uint32_t>& chars, std::vector<GlyphElement>& el, bool khmer) {
    // Split vowels first (the syllables grow).
    std::vector<uint32_t> c2;
    std::vector<GlyphElement> e2;
    c2.reserve(chars.size() + 8);
    e2.reserve(el.size() + 8);
    for (size_t i = 0; i < chars.size(); ++i) {
        uint32_t c = chars[i];
        const Split* sp = nullptr;
        for (const Split& s : kSplits)
            if (s.c == c) sp = &s;
        bool khmerSplit = khmer && (c == 0x17BE || c == 0x17BF || c == 0x17C0 || c == 0x17C4 || c == 0x17C5);
        if (sp || khmerSplit) {
            uint32_t parts[3] = {0, 0, 0};
            // These Khmer vowels keep their own code as the second part, behind U+17C1: U+17C4
            // becomes U+17C1, U+17C4.
            if (sp) std::copy(sp->parts, sp->parts + 3, parts);
            else { parts[0] = 0x17C1; parts[1] = c; }
            for (int k = 0; k < 3 && parts[k]; ++k) {
                c2.push_back(parts[k]);
                GlyphElement e = el[i];
                // A later part must not open a new syllable; it shares the cluster of the vowel it
                // came from.
                if (k > 0) e.atomStart = false;
                e2.push_back(e);
            }
        } else {
            c2.push_back(c);
            e2.push_back(el[i]);
        }
    }
    chars.swap(c2);
    el.swap(e2);

    std::vector<uint32_t> outC;
    std::vector<GlyphElement> outE;
    outC.reserve(chars.size());
    outE.reserve(el.size());
    size_t n = chars.size();
    for (size_t a = 0; a < n;) {
        size_t b = a + 1;
        while (b < n && !el[b].atomStart) ++b;
        size_t startOut = outE.size();
        // Word starts: the first element, or one after a character of no Indic class.
        bool wordStart = a == 0 || indicClassOf(chars[a - 1]) == 0 || chars[a - 1] == 0x20;
        uint8_t pending = 2; // joiner state for the next element pushed
        // Takes the pending joiner state and resets it to 2, so a joiner affects just the element
        // that follows it.
        auto push = [&](size_t i, uint8_t cls) {
            GlyphElement e = el[i];
            e.category = cls;
            e.joiner = pending;
            pending = 2;
            outC.push_back(chars[i]);
            outE.push_back(e);
        };
        size_t i = a;
        long shifter = -1;
        // Consonant part.
        while (i < b) {
            uint8_t cls = indicClassOf(chars[i]);
            uint8_t cat = category(cls);
            if (cat == 1 || cat == 3) {
                // Writes plain class 1 even when the table has reph or form bits. Later steps look
                // the full class up again from outC and restore those bits where the context
                // allows.
                push(i, 1);
                ++i;
                if (i < b && (chars[i] == kZWJ || chars[i] == kZWNJ)) {
                    pending = chars[i] == kZWJ ? 1 : 0;
                    ++i;
                }
                bool zwnjBefore = pending == 0;
                if (i < b && category(indicClassOf(chars[i])) == 5) {
                    uint8_t nc = indicClassOf(chars[i]);
                    pending = 2;
                    if ((nc & 0x47) == 0x45) shifter = long(outE.size());
                    // A ZWNJ before the sign is used up here: it changes the class to 0x25, the
                    // above position, and no longer counts as a joiner state.
                    push(i, zwnjBefore ? 0x25 : nc);
                    ++i;
                }
                if (i < b && category(indicClassOf(chars[i])) == 2) {
                    push(i, 2);
                    size_t halant = outE.size() - 1;
                    ++i;
                    if (i < b && chars[i] == kZWJ) {
                        // ZWJ after a halant marks the halant 1, which still allows a half form,
                        // and the next consonant 0, which keeps a conjunct from forming across the
                        // joiner.
                        outE[halant].joiner = 1;
                        pending = 0;
                        ++i;
                    } else if (i < b && chars[i] == kZWNJ) {
                        outE[halant].joiner = 0;
                        pending = 0;
                        ++i;
                    } else {
                        pending = 2;
                    }
                }
                continue;
            }
            if (cat == 2 || cat == 5) {
                push(i, cls);
                ++i;
                continue;
            }
            break;
        }
        size_t consEnd = outE.size();
        size_t count = consEnd - startOut;
        // A consonant part that ends in a halant: no half form before it.
        if (count > 1 && category(outE[consEnd - 1].category) == 2 && outE[consEnd - 1].joiner == 2 && pending == 2)
            outE[consEnd - 1].joiner = 0;
        // Reph.
        if (count >= 2) {
            // A lone consonant and halant never become a reph: the step above has just set that
            // final halant's joiner to 0.
            uint8_t first = indicClassOf(outC[startOut]);
            if ((first & 0x17) == 0x11 && category(outE[startOut + 1].category) == 2 && outE[startOut + 1].joiner == 2) {
                outE[startOut].category = first;
                outE[startOut + 1].category = first;
            }
        }
        // Conjunct forms, walking back over (halant, consonant) pairs.
        for (size_t k = consEnd; k >= startOut + 2;) {
            size_t cons = k - 1, hal = k - 2;
            uint8_t cc = indicClassOf(outC[cons]);
            uint8_t form = cc & 0xC7;
            // The walk stops at the first pair that does not fit, so forms are an unbroken run at
            // the end of the consonant part. hal > startOut keeps at least one element in front as
            // the base.
            bool ok = category(indicClassOf(outC[hal])) == 2 && (form == 0x41 || form == 0x81 || form == 0xC1) &&
                      outE[cons].joiner == 2 && hal > startOut && (outE[hal].category & 0x17) != 0x11;
            if (!ok) break;
            // Clearing bit 4 keeps the pair from passing as a reph later: 0x51 becomes 0x41.
            outE[cons].category = uint8_t(cc & ~0x10);
            outE[hal].category = uint8_t(cc & ~0x10);
            k -= 2;
        }
        // The rest of the syllable.
        while (i < b) {
            uint32_t c = chars[i];
            if (c == kZWJ || c == kZWNJ) {
                pending = c == kZWJ ? 1 : 0;
                ++i;
                continue;
            }
            push(i, indicClassOf(c));
            ++i;
        }
        // A register shifter moves to the end of the consonant part.
        if (shifter >= 0 && size_t(shifter) < consEnd) {
            GlyphElement e = outE[size_t(shifter)];
            uint32_t sc = outC[size_t(shifter)];
            outE.erase(outE.begin() + shifter);
            outC.erase(outC.begin() + shifter);
            // After the erase the consonant part is one shorter, so its end is consEnd - 1. With
            // shifter 1 and consEnd 4, the remaining elements are 0 to 2 and the shifter lands at
            // 3. The characters move in step to stay parallel.
            outE.insert(outE.begin() + long(consEnd) - 1, e);
            outC.insert(outC.begin() + long(consEnd) - 1, sc);
            for (size_t k = consEnd; k < outE.size(); ++k)
                if ((outE[k].category & 0x37) == 0x24) { outE[consEnd - 1].category = 0x35; break; }
        }
        // A syllable made up of joiners alone leaves no output, and there is then no element to
        // flag.
        if (outE.size() > startOut) {
            outE[startOut].atomStart = true;
            outE[startOut].wordStart = wordStart;
        }
        a = b;
    }
    chars.swap(outC);
    el.swap(outE);
}

// Returns the script tag actually used, which may be the old-style one even when the font has no
// GSUB table. A status other than the unsupported kind ends the first pass early, before any
// reordering.
uint32_t shapeIndicGsub(EngineFont* font, uint32_t script, uint32_t language, ElementStore& store) {
    EngineStatus* s = &store.status;
    auto& el = store.elements.vec();
    bool hasNew = layoutHasScript(s, font, true, script) || layoutHasScript(s, font, false, script);
    if (!hasNew) {
        for (const OldStyle& o : kOldStyleTags) {
            if (o.from != script) continue;
            script = o.to;
            // Old-style fonts expect the consonant before the halant.
            for (size_t i = 0; i + 1 < el.size(); ++i) {
                uint8_t c = el[i].category;
                uint8_t form = c & 0xC7;
                if ((form == 0x41 || form == 0x81 || form == 0xC1) && (c & 0x17) != 0x11 && el[i + 1].category == c) {
                    // Both elements have the same class, so exchanging the glyphs is enough:
                    // halant, consonant becomes consonant, halant. The extra increment steps over
                    // the pair so it is not swapped back.
                    std::swap(el[i].glyph, el[i + 1].glyph);
                    ++i;
                }
            }
            break;
        }
    }
    if (!font->hasGSUB()) return script;
    for (const IndicFeature& f : kPass1) {
        IndicPredicate p = f.predicate;
        // Under an old-style tag this feature is held back by joiners alone, not by class.
        if (p == kPredBlwf && !hasNew) p = kPredBlwfOld;
        applyOne(font, script, language, store, f.tag, p);
        if (store.status && engineErrorKind(store.status) != kErrUnsupported) return script;
    }
    // Syllable bounds are found afresh from atomStart, since substitutions may have changed the
    // number of elements.
    for (size_t a = 0; a < el.size();) {
        size_t b = a + 1;
        while (b < el.size() && !el[b].atomStart) ++b;
        reorderSyllable(el, a, b);
        a = b;
    }
    for (const IndicFeature& f : kPass2) applyOne(font, script, language, store, f.tag, f.predicate);
    return script;
}

} // namespace qel::textengine
