/*
 * Computes an embedding level for each character of a paragraph: even levels read left to right,
 * odd ones right to left. resolveBidiLevels turns characters into classes and passes them to
 * resolveBidiClasses, which sets explicit levels with a stack, cuts the text into runs of equal
 * level, has resolveRun rewrite the classes of each run in place, and derives the final levels
 * from the result. The rewriting happens on a copy, because the last pass still needs the original
 * separators. resetLineWhitespace is a separate step that adjusts finished levels for one line.
 */
#include "text/engine/Bidi.h"

#include <algorithm>

namespace qel::textengine {

namespace {

bool isRemoved(BidiClass c) {
    return c == kBidiBN || c == kBidiLRE || c == kBidiRLE || c == kBidiLRO || c == kBidiRLO || c == kBidiPDF;
}

// Numbers count as right-to-left when they border neutrals. A European number in left-to-right
// context no longer reaches this test as EN, since W7 has made it L.
bool isStrongR(BidiClass c) { return c == kBidiR || c == kBidiEN || c == kBidiAN; }

bool isNeutral(BidiClass c) { return c == kBidiB || c == kBidiS || c == kBidiWS || c == kBidiON; }

// Weak and neutral rules over one level run; idx lists the run's elements
// that take part (explicit characters and BN are left out).
void resolveRun(std::vector<BidiClass>& cls, const std::vector<size_t>& idx, uint8_t level, BidiClass sos, BidiClass eos) {
    size_t n = idx.size();
    // Neighbours here are neighbours in idx, not in the text, so a removed character between two
    // elements does not part them.
    auto at = [&](size_t k) -> BidiClass& { return cls[idx[k]]; };
    // W1
    BidiClass prev = sos;
    for (size_t k = 0; k < n; ++k) {
        // prev is read after the rewrite, so a chain of marks takes the class of its base; marks
        // that open the run take sos.
        if (at(k) == kBidiNSM) at(k) = prev;
        prev = at(k);
    }
    // W2, W3
    BidiClass lastStrong = sos;
    for (size_t k = 0; k < n; ++k) {
        BidiClass c = at(k);
        if (c == kBidiEN && lastStrong == kBidiAL) at(k) = kBidiAN;
        if (c == kBidiL || c == kBidiR || c == kBidiAL) lastStrong = c;
    }
    // Must wait until the loop above has finished: it looks back for AL to turn EN into AN, and
    // would miss it if AL were already R.
    for (size_t k = 0; k < n; ++k)
        if (at(k) == kBidiAL) at(k) = kBidiR;
    // W4
    for (size_t k = 1; k + 1 < n; ++k) {
        // Only a single separator between numbers of the same kind joins them: the comma in "1,2"
        // becomes EN, but neither comma in "1,,2" does.
        BidiClass c = at(k), a = at(k - 1), b = at(k + 1);
        if (c == kBidiES && a == kBidiEN && b == kBidiEN) at(k) = kBidiEN;
        else if (c == kBidiCS && a == kBidiEN && b == kBidiEN) at(k) = kBidiEN;
        else if (c == kBidiCS && a == kBidiAN && b == kBidiAN) at(k) = kBidiAN;
    }
    // W5
    for (size_t k = 0; k < n;) {
        if (at(k) != kBidiET) { ++k; continue; }
        size_t e = k;
        while (e < n && at(e) == kBidiET) ++e;
        // One EN at either end claims the whole row of terminators, so ET ET EN becomes three EN.
        bool nextToEN = (k > 0 && at(k - 1) == kBidiEN) || (e < n && at(e) == kBidiEN);
        if (nextToEN)
            for (size_t j = k; j < e; ++j) at(j) = kBidiEN;
        k = e;
    }
    // W6
    for (size_t k = 0; k < n; ++k) {
        BidiClass c = at(k);
        if (c == kBidiET || c == kBidiES || c == kBidiCS) at(k) = kBidiON;
    }
    // W7
    lastStrong = sos;
    for (size_t k = 0; k < n; ++k) {
        BidiClass c = at(k);
        if (c == kBidiEN && lastStrong == kBidiL) at(k) = kBidiL;
        if (c == kBidiL || c == kBidiR) lastStrong = c;
    }
    // N1, N2
    BidiClass embedding = (level & 1) ? kBidiR : kBidiL;
    for (size_t k = 0; k < n;) {
        if (!isNeutral(at(k))) { ++k; continue; }
        size_t e = k;
        while (e < n && isNeutral(at(e))) ++e;
        // At the edges of the run sos and eos stand in for the missing neighbours.
        BidiClass before = k == 0 ? sos : at(k - 1);
        BidiClass after = e == n ? eos : at(e);
        bool beforeR = isStrongR(before), afterR = isStrongR(after);
        BidiClass set;
        // R WS R makes the space R even at level 0, while L WS R has no agreement and takes the
        // embedding direction.
        if (beforeR && afterR) set = kBidiR;
        else if (before == kBidiL && after == kBidiL) set = kBidiL;
        else set = embedding;
        for (size_t j = k; j < e; ++j) at(j) = set;
        k = e;
    }
}

} // namespace

uint8_t firstStrongLevel(const BidiClass* c, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (c[i] == kBidiL) return 0;
        if (c[i] == kBidiR || c[i] == kBidiAL) return 1;
    }
    return 0;
}

// Tests whole ranges instead of classes. A hit only means that the full algorithm runs; without
// one, all levels stay 0.
bool mayBeRightToLeft(const uint32_t* chars, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = chars[i];
        if ((c >= 0x0590 && c <= 0x08FF) || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0xFB1D && c <= 0xFDFF) ||
            (c >= 0xFE70 && c <= 0xFEFE) || (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF))
            return true;
    }
    return false;
}

void resolveBidiClasses(const BidiClass* input, size_t n, uint8_t base, uint8_t* levels) {
    std::vector<BidiClass> cls(input, input + n);
    // Explicit levels.
    struct Entry { uint8_t level; BidiClass override; };
    Entry stack[kBidiStackDepth];
    int depth = 0;
    int overflow = 0;
    uint8_t level = base;
    BidiClass override = kBidiON; // none
    for (size_t i = 0; i < n; ++i) {
        BidiClass c = cls[i];
        levels[i] = level;
        switch (c) {
        case kBidiLRE: case kBidiLRO: case kBidiRLE: case kBidiRLO: {
            bool rtl = c == kBidiRLE || c == kBidiRLO;
            // The next higher odd or even level: from 0, RLE gives 1 and LRE gives 2; from 1, they
            // give 3 and 2.
            int next = rtl ? ((level + 1) | 1) : ((level + 2) & ~1);
            bool fits = rtl ? level <= 60 : level < 60;
            if (fits && next <= kBidiMaxLevel && depth < kBidiStackDepth) {
                stack[depth++] = {level, override};
                level = uint8_t(next);
                override = c == kBidiLRO ? kBidiL : c == kBidiRLO ? kBidiR : kBidiON;
            } else {
                // Counted so that the matching PDF cancels this embedding and does not pop an
                // outer one that did fit.
                ++overflow;
            }
            cls[i] = kBidiBN;
            break;
        }
        case kBidiPDF:
            if (overflow > 0) --overflow;
            else if (depth > 0) { --depth; level = stack[depth].level; override = stack[depth].override; }
            cls[i] = kBidiBN;
            break;
        case kBidiB:
            // A paragraph separator ends every embedding.
            depth = 0;
            overflow = 0;
            level = base;
            override = kBidiON;
            // Replaces the embedded level stored at the top of the loop.
            levels[i] = base;
            break;
        case kBidiBN:
            break;
        default:
            levels[i] = level;
            if (override != kBidiON) cls[i] = override;
            break;
        }
    }
    // Level runs over the elements that take part (explicit characters and
    // BN are transparent, as if removed).
    std::vector<size_t> part;
    part.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (!isRemoved(cls[i])) part.push_back(i);
    for (size_t k = 0; k < part.size();) {
        size_t e = k;
        uint8_t lv = levels[part[k]];
        while (e < part.size() && levels[part[e]] == lv) ++e;
        uint8_t before = k == 0 ? base : levels[part[k - 1]];
        uint8_t after = e == part.size() ? base : levels[part[e]];
        // The higher of the two levels at a border decides its direction: a level 0 run next to a
        // level 1 run sees R there.
        BidiClass sos = (std::max(before, lv) & 1) ? kBidiR : kBidiL;
        BidiClass eos = (std::max(after, lv) & 1) ? kBidiR : kBidiL;
        std::vector<size_t> idx(part.begin() + long(k), part.begin() + long(e));
        resolveRun(cls, idx, lv, sos, eos);
        k = e;
    }
    // Implicit levels.
    for (size_t i : part) {
        // Runs only after all level runs are resolved, since their borders compare explicit
        // levels. At level 0, R goes to 1 and numbers to 2; at level 1, L and numbers go to 2.
        BidiClass c = cls[i];
        uint8_t& l = levels[i];
        if (!(l & 1)) {
            if (c == kBidiR) l += 1;
            else if (c == kBidiAN || c == kBidiEN) l += 2;
        } else if (c == kBidiL || c == kBidiEN || c == kBidiAN) {
            l += 1;
        }
    }
    // BN and explicit characters take the level before them; S the base.
    for (size_t i = 0; i < n; ++i) {
        // Going forward lets a row of removed characters copy the same level along. Separators are
        // looked up in input because the neutral rules have rewritten them in cls.
        if (isRemoved(cls[i])) levels[i] = i == 0 ? base : levels[i - 1];
        else if (input[i] == kBidiS || input[i] == kBidiB) levels[i] = base;
    }
}

std::vector<uint8_t> resolveBidiLevels(const uint32_t* chars, size_t n, uint8_t base) {
    std::vector<uint8_t> levels(n, base);
    // The shortcut holds only for base 0; at base 1 even plain Latin text needs level 2.
    if (base == 0 && !mayBeRightToLeft(chars, n)) return levels;
    std::vector<BidiClass> cls(n);
    for (size_t i = 0; i < n; ++i) cls[i] = bidiClass(chars[i]);
    resolveBidiClasses(cls.data(), n, base, levels.data());
    return levels;
}

void resetLineWhitespace(const BidiClass* c, size_t n, uint8_t base, uint8_t* levels) {
    // The scan goes backwards, so white space is reset at the line's end and again before each
    // separator, until another character clears the flag.
    bool trailing = true;
    for (size_t i = n; i-- > 0;) {
        BidiClass k = c[i];
        if (k == kBidiS || k == kBidiB) {
            levels[i] = base;
            trailing = true;
        } else if (trailing && (k == kBidiWS || isRemoved(k))) {
            levels[i] = base;
        } else {
            trailing = false;
        }
    }
}

} // namespace qel::textengine
