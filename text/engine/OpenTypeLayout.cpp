/*
 * Runs a font's GSUB or GPOS lookups over a range of glyph elements, changing them in place.
 * applyLayoutFeatures turns the requested features into lookups sorted by index, and a LayoutRun
 * then walks the range once per lookup, handing each candidate glyph to the handler for its
 * subtable type. The handlers report through ApplyResult where to go on and how much the range
 * grew or shrank, so that the range end follows the edits. The store carries the state shared by
 * all steps: the error status, which stops the work once set, the growth bound and the operation
 * budget. Elements sit in a gap buffer during the run, and it is closed again before returning.
 */
#include "text/engine/OpenTypeLayout.h"

#include <algorithm>
#include <unordered_map>

namespace qel::textengine {

namespace {

constexpr uint32_t kGSUB = makeTag("GSUB");
constexpr uint32_t kGPOS = makeTag("GPOS");

struct LookupEntry {
    uint32_t lookupIndex;
    uint32_t featureMask; // bits of the requested features that brought it in
};

// Which glyphs a lookup can start at: a 1024-bit digest of the first
// coverages of its subtables, so that the walk passes over the rest cheaply.
struct LookupDigest {
    // Indexed by the low ten bits of the glyph id: glyph 1100 gives 76, which is word 1, bit 12.
    // Glyph 76 shares that bit, so may() can say yes wrongly but not no wrongly, and a yes still
    // needs the real coverage test.
    uint64_t bits[16] = {};
    // Set when filtering is pointless or the coverage could not be read; every glyph then goes to
    // the subtables.
    bool all = false;
    bool may(uint32_t g) const { return all || ((bits[(g & 1023) >> 6] >> (g & 63)) & 1); }
    void add(uint32_t g) { bits[(g & 1023) >> 6] |= uint64_t(1) << (g & 63); }
};

// Hangs off the font, so digests outlive a single run. References to the values stay valid while
// the map grows, which runLookup relies on as it holds one through its whole walk.
struct LayoutCache {
    std::unordered_map<uint64_t, LookupDigest> digests;
};

// The font keeps the cache as a plain void pointer together with this function, so it can free it
// without knowing the type.
void freeLayoutCache(void* p) { delete static_cast<LayoutCache*>(p); }

void addCoverage(ByteStream* t, EngineStatus* s, int64_t cov, LookupDigest& d) {
    uint32_t format = t->readU16(s, cov);
    uint32_t n = t->readU16(s, cov + 2);
    if (format == 1) {
        for (uint32_t i = 0; i < n && !*s; ++i) d.add(t->readU16(s, cov + 4 + 2 * int64_t(i)));
    } else if (format == 2) {
        for (uint32_t i = 0; i < n && !*s && !d.all; ++i) {
            uint32_t a = t->readU16(s, cov + 4 + 6 * int64_t(i)), b = t->readU16(s, cov + 6 + 6 * int64_t(i));
            if (b < a) continue;
            // More than 1024 consecutive glyphs set every bit of the digest anyway, so the flag
            // replaces the loop.
            if (b - a >= 1024) d.all = true;
            for (uint32_t g = a; g <= b && !d.all; ++g) d.add(g);
        }
    } else {
        // An unknown coverage format cannot be digested. The lookup is then tried on every glyph,
        // and coverage() raises the error when it meets the table.
        d.all = true;
    }
}

LookupDigest buildDigest(ByteStream* t, int64_t lookup, bool gsub) {
    LookupDigest d;
    // A local status keeps a failed read here from stopping the layout; it only widens the digest
    // below.
    EngineStatus s = 0;
    uint32_t type = t->readU16(&s, lookup);
    uint32_t n = t->readU16(&s, lookup + 4);
    for (uint32_t i = 0; i < n && !s && !d.all; ++i) {
        int64_t off = lookup + t->readU16(&s, lookup + 6 + 2 * int64_t(i));
        uint32_t st = type;
        // Extension subtables hold the real type at +2 and a 32-bit offset, counted from
        // themselves, at +4. The digest needs the coverage of the subtable behind them.
        if ((gsub && st == 7) || (!gsub && st == 9)) {
            st = t->readU16(&s, off + 2);
            off += t->readU32(&s, off + 4);
        }
        uint32_t format = t->readU16(&s, off);
        bool ctx = gsub ? st == 5 : st == 7;
        bool chained = gsub ? st == 6 : st == 8;
        int64_t cov;
        // Format 3 has one coverage per input position instead of a shared one at +2. The first
        // follows the glyph count and the record count, hence +6.
        if (ctx && format == 3) cov = off + t->readU16(&s, off + 6);
        else if (chained && format == 3) {
            // The backtrack coverages come before the input ones here: with two of them the input
            // count is at off + 8 and the first input coverage offset at off + 10.
            int64_t inp = off + 4 + 2 * int64_t(t->readU16(&s, off + 2));
            cov = off + t->readU16(&s, inp + 2);
        } else {
            cov = off + t->readU16(&s, off + 2);
        }
        addCoverage(t, &s, cov, d);
    }
    // A digest built from a partial read could miss glyphs the lookup covers, so it must let
    // everything through.
    if (s) d.all = true;
    return d;
}

// What a handler did: next is the index to continue from, already counted after the change, and
// lengthChange the number of elements added or removed, such as -2 for three glyphs joined into
// one.
struct ApplyResult {
    bool applied = false;
    size_t next = 0;
    long lengthChange = 0;
};

class LayoutRun {
public:
    // Keeps a reference to the store and a pointer to the request, so both must outlive the run.
    // gdef_ may be null, in which case no glyph is skipped by class.
    LayoutRun(EngineFont* font, ByteStream* table, ElementStore& store, const LayoutRequest& req)
        : font_(font), t_(table), gdef_(font->table(EngineFont::kGDEF)), store_(store), req_(&req),
          gsub_(req.table == kGSUB) {}

    EngineStatus* st() { return &store_.status; }
    ElementArray& el() { return store_.elements; }

    int64_t lookupListOffset() { return t_->readU16(st(), 8); }

    // The lookup table offset of a lookup index.
    int64_t lookupOffset(uint32_t index) {
        int64_t ll = lookupListOffset();
        if (index >= t_->readU16(st(), ll)) {
            setEngineError(st(), 40, kModLayout, kErrMalformed);
            // Zero means failure to the callers. It cannot be a lookup's place, as the table's
            // header is there.
            return 0;
        }
        return ll + t_->readU16(st(), ll + 2 + 2 * int64_t(index));
    }

    void runLookup(int64_t lookup, uint32_t mask, size_t start, size_t& end);
    bool applyAt(int64_t lookup, size_t pos, ApplyResult& r, int depth);

    const LookupDigest& digestOf(int64_t lookup) {
        if (!font_->layoutCache) {
            font_->layoutCache = new LayoutCache();
            font_->freeLayoutCache = freeLayoutCache;
        }
        auto* cache = static_cast<LayoutCache*>(font_->layoutCache);
        // The same offset can occur in both tables of a font, so bit 40 tells GSUB from GPOS.
        // Lookup offsets are sums of two 16-bit values and stay far below that bit.
        uint64_t key = (uint64_t(gsub_ ? 1 : 0) << 40) | uint64_t(lookup);
        auto it = cache->digests.find(key);
        if (it == cache->digests.end()) it = cache->digests.emplace(key, buildDigest(t_, lookup, gsub_)).first;
        return it->second;
    }

    // Charged once for each subtable tried, in nested lookups too, which bounds the work a font
    // with deeply nested or very long lookups can cause. Running out sets budgetExhausted and not
    // the error status, so edits made so far stand.
    bool budgetLeft() {
        if (store_.operationBudget == 0) {
            store_.budgetExhausted = true;
            return false;
        }
        --store_.operationBudget;
        return true;
    }

private:
    // The header of the lookup being applied, passed down to the handlers since its flags decide
    // which neighbours they see. depth counts the contextual lookups it is nested in.
    struct LookupState {
        uint32_t type = 0;
        uint32_t flags = 0;
        uint32_t markSet = 0xFFFF;
        int depth = 0;
    };

    int coverage(int64_t off, uint32_t glyph);
    uint32_t classOf(int64_t off, uint32_t glyph);
    uint32_t gdefClass(uint32_t glyph) { return font_->glyphClass(st(), glyph); }
    bool ignored(const LookupState& ls, size_t pos);
    long nextIndex(const LookupState& ls, size_t pos, size_t limit);
    long prevIndex(const LookupState& ls, size_t pos, size_t limit);
    // Lets the caller veto a match by its positions and the features that brought the lookup in.
    // Handlers ask before they change any element, so a refusal leaves the glyphs as they were.
    bool allowed(const size_t* positions, size_t count) {
        if (!req_->filter) return true;
        return req_->filter(req_->filterUser, store_, positions, count, mask_);
    }
    bool allowed(size_t pos) { return allowed(&pos, 1); }
    bool allowedPair(size_t a, size_t b) {
        size_t p[2] = {a, b};
        return allowed(p, 2);
    }
    bool subtable(const LookupState& ls, uint32_t type, int64_t off, size_t pos, ApplyResult& r);
    bool readLookup(int64_t lookup, LookupState& ls);

    bool single(int64_t off, size_t pos, ApplyResult& r);
    bool multiple(int64_t off, size_t pos, ApplyResult& r);
    bool alternate(int64_t off, size_t pos, ApplyResult& r);
    bool ligature(const LookupState& ls, int64_t off, size_t pos, ApplyResult& r);
    bool context(const LookupState& ls, int64_t off, size_t pos, ApplyResult& r, bool chained);
    bool applyRecords(const LookupState& ls, int64_t recs, uint32_t count, const std::vector<size_t>& positions,
                      ApplyResult& r);
    bool singlePos(int64_t off, size_t pos, ApplyResult& r);
    bool pairPos(const LookupState& ls, int64_t off, size_t pos, ApplyResult& r);
    bool cursive(const LookupState& ls, int64_t off, size_t pos, ApplyResult& r);
    bool markAttach(const LookupState& ls, int64_t off, size_t pos, ApplyResult& r, int mode);
    // Each bit of the low byte stands for one 16-bit field, so format 0x0005 takes 4 bytes. The
    // upper four bits count too although applyValue does not read their fields, as the records
    // after them would otherwise be misplaced.
    int valueSize(uint32_t format) { return 2 * __builtin_popcount(format & 0xFF); }
    void applyValue(int64_t at, uint32_t format, GlyphElement& e);
    bool anchor(int64_t off, int32_t& x, int32_t& y);

    EngineFont* font_;
    ByteStream* t_;
    ByteStream* gdef_;
    ElementStore& store_;
    const LayoutRequest* req_;
    bool gsub_;
    // Set by runLookup alone: lookups nested in a contextual one are filtered under the features
    // of the outer lookup.
    uint32_t mask_ = 0;
    size_t end_ = 0;       // end of the range being processed
    size_t start_ = 0;
    // Stays -1 until a mark lookup first asks; the answer is then kept for the rest of the run.
    int hasAtoms_ = -1;    // whether any position lies inside an atom
};

// Returns the glyph's coverage index, negative when it is not covered. It reads from t_, so a
// coverage lying in another table needs t_ switched first, as ignored() does.
int LayoutRun::coverage(int64_t off, uint32_t glyph) {
    bool known = true;
    int idx = coverageIndexOf(t_, st(), off, glyph, &known);
    if (!known) setEngineError(st(), 41, kModLayout, kErrUnsupported);
    return idx;
}

uint32_t LayoutRun::classOf(int64_t off, uint32_t glyph) {
    bool known = true;
    uint32_t c = classValueOf(t_, st(), off, glyph, &known);
    if (!known) setEngineError(st(), 42, kModLayout, kErrUnsupported);
    return c;
}

// Tells whether the lookup's flags make it pass over this glyph. Mask 0xFF1E leaves out bit 0,
// which concerns cursive attachment and skips nothing. GDEF classes 1, 2 and 3 are bases,
// ligatures and marks; other classes are not skipped.
bool LayoutRun::ignored(const LookupState& ls, size_t pos) {
    if (!gdef_ || !(ls.flags & 0xFF1E)) return false;
    uint32_t g = el()[pos].glyph;
    uint32_t cls = gdefClass(g);
    if (cls == 1) return ls.flags & 0x0002;
    if (cls == 2) return ls.flags & 0x0004;
    if (cls != 3) return false;
    if (ls.flags & 0x0008) return true;
    EngineStatus* s = st();
    if (ls.flags & 0x0010) {
        uint32_t version = gdef_->readU32(s, 0);
        // The mark set list exists from GDEF 1.2 on. Without it no mark can belong to the
        // requested set, so all marks are skipped.
        int64_t sets = version >= 0x00010002 ? gdef_->readU16(s, 12) : 0;
        if (!sets) return true;
        if (gdef_->readU16(s, sets) != 1 || ls.markSet >= gdef_->readU16(s, sets + 2)) {
            setEngineError(s, 43, kModLayout, kErrMalformed);
            return true;
        }
        int64_t cov = sets + gdef_->readU32(s, sets + 4 + 4 * int64_t(ls.markSet));
        // coverage() reads through t_, and this coverage lies in GDEF; t_ is put back at once
        // because the handlers go on reading the layout table.
        ByteStream* saved = t_;
        t_ = gdef_;
        int idx = coverage(cov, g);
        t_ = saved;
        if (idx < 0) return true;
    }
    // The high byte names one mark attachment class: with flags 0x0200 marks of class 2 stay
    // visible and other marks are skipped. A mark that passed the set test above must pass this
    // one too.
    if (ls.flags >> 8) {
        int64_t cd = gdef_->readU16(s, 10);
        if (!cd) return true;
        ByteStream* saved = t_;
        t_ = gdef_;
        uint32_t c = classOf(cd, g);
        t_ = saved;
        if (c != (ls.flags >> 8)) return true;
    }
    return false;
}

// First visible element after pos and below limit, or -1. Every forward match uses it, which is
// how a ligature can form across marks that its lookup ignores.
long LayoutRun::nextIndex(const LookupState& ls, size_t pos, size_t limit) {
    for (size_t i = pos + 1; i < limit; ++i)
        if (!ignored(ls, i)) return long(i);
    return -1;
}

long LayoutRun::prevIndex(const LookupState& ls, size_t pos, size_t limit) {
    // The index is lowered after the test, as an unsigned one counting down to 0 would wrap
    // around.
    for (size_t i = pos; i > limit;) {
        --i;
        if (!ignored(ls, i)) return long(i);
    }
    return -1;
}

bool LayoutRun::readLookup(int64_t lookup, LookupState& ls) {
    EngineStatus* s = st();
    ls.type = t_->readU16(s, lookup);
    ls.flags = t_->readU16(s, lookup + 2);
    uint32_t n = t_->readU16(s, lookup + 4);
    // The mark set index follows the subtable offsets, so with three subtables it is at lookup +
    // 12. It is present only when flag 0x0010 is set.
    ls.markSet = (ls.flags & 0x0010) ? t_->readU16(s, lookup + 6 + 2 * int64_t(n)) : 0xFFFF;
    return !*s;
}

// Applies a lookup at one position for a contextual rule. The nested lookup's own flags count
// here: a glyph they ignore is left alone even though the outer rule matched it. The first
// subtable that applies ends the search.
bool LayoutRun::applyAt(int64_t lookup, size_t pos, ApplyResult& r, int depth) {
    LookupState ls;
    ls.depth = depth;
    if (!readLookup(lookup, ls)) return false;
    if (ignored(ls, pos)) return false;
    uint32_t n = t_->readU16(st(), lookup + 4);
    for (uint32_t i = 0; i < n && !store_.status; ++i) {
        if (!budgetLeft()) return false;
        int64_t off = lookup + t_->readU16(st(), lookup + 6 + 2 * int64_t(i));
        if (subtable(ls, ls.type, off, pos, r)) return true;
    }
    return false;
}

void LayoutRun::runLookup(int64_t lookup, uint32_t mask, size_t start, size_t& end) {
    LookupState ls;
    if (!readLookup(lookup, ls)) return;
    // Types 4, 5 and 6 attach marks. When every element of the range starts its own atom, these
    // lookups are passed over without a walk.
    if (!gsub_ && (ls.type == 4 || ls.type == 5 || ls.type == 6)) {
        if (hasAtoms_ < 0) {
            hasAtoms_ = 0;
            for (size_t i = start; i < end; ++i)
                if (!el()[i].atomStart) { hasAtoms_ = 1; break; }
        }
        if (!hasAtoms_) return;
    }
    mask_ = mask;
    start_ = start;
    uint32_t n = t_->readU16(st(), lookup + 4);
    const LookupDigest& digest = digestOf(lookup);
    // Offsets are read once for the whole walk instead of again at every glyph.
    std::vector<int64_t> subtables(n);
    for (uint32_t i = 0; i < n; ++i) subtables[i] = lookup + t_->readU16(st(), lookup + 6 + 2 * int64_t(i));
    size_t pos = start;
    while (pos < end && !store_.status) {
        // Refreshed on every turn, since a substitution moves the end and applyRecords may leave
        // end_ shifted.
        end_ = end;
        // The digest goes first because it costs one bit test, while ignored() may read GDEF.
        if (!digest.may(el()[pos].glyph) || ignored(ls, pos)) { ++pos; continue; }
        ApplyResult r;
        bool applied = false;
        for (uint32_t i = 0; i < n && !store_.status; ++i) {
            if (!budgetLeft()) return;
            if (subtable(ls, ls.type, subtables[i], pos, r)) { applied = true; break; }
        }
        if (applied) {
            // The caller's end is updated in place: with an end of 10, a ligature of three glyphs
            // makes it 8, and the next lookup runs over that range.
            end = size_t(long(end) + r.lengthChange);
            // The walk moves at least one element on, whatever the handler reported, so the loop
            // must finish.
            pos = std::max(r.next, pos + 1);
        } else {
            ++pos;
        }
    }
}

// Sends one position to the handler for the subtable's type; false means no application, and the
// caller tries the next subtable.
bool LayoutRun::subtable(const LookupState& ls, uint32_t type, int64_t off, size_t pos, ApplyResult& r) {
    EngineStatus* s = st();
    uint32_t format = t_->readU16(s, off);
    if (*s) return false;
    if ((gsub_ && type == 7) || (!gsub_ && type == 9)) {
        if (format != 1) {
            setEngineError(s, 44, kModLayout, kErrUnsupported);
            return false;
        }
        uint32_t target = t_->readU16(s, off + 2);
        // An extension may not point to another extension, which limits this recursion to one
        // level.
        if (target == type) {
            setEngineError(s, 45, kModLayout, kErrMalformed);
            return false;
        }
        return subtable(ls, target, off + t_->readU32(s, off + 4), pos, r);
    }
    if (gsub_) {
        switch (type) {
        case 1: return single(off, pos, r);
        case 2: return multiple(off, pos, r);
        case 3: return alternate(off, pos, r);
        case 4: return ligature(ls, off, pos, r);
        case 5: return context(ls, off, pos, r, false);
        case 6: return context(ls, off, pos, r, true);
        default: break;
        }
    } else {
        switch (type) {
        case 1: return singlePos(off, pos, r);
        case 2: return pairPos(ls, off, pos, r);
        case 3: return cursive(ls, off, pos, r);
        case 4: return markAttach(ls, off, pos, r, 1);
        case 5: return markAttach(ls, off, pos, r, 2);
        case 6: return markAttach(ls, off, pos, r, 3);
        case 7: return context(ls, off, pos, r, false);
        case 8: return context(ls, off, pos, r, true);
        default: break;
        }
    }
    // Any type without a handler, GSUB type 8 among them, sets the status and so ends the whole
    // layout call.
    setEngineError(s, 46, kModLayout, kErrUnsupported);
    return false;
}

bool LayoutRun::single(int64_t off, size_t pos, ApplyResult& r) {
    EngineStatus* s = st();
    uint32_t format = t_->readU16(s, off);
    int idx = coverage(off + t_->readU16(s, off + 2), el()[pos].glyph);
    // The coverage test comes first, so the filter is asked only about glyphs the subtable covers.
    if (idx < 0 || !allowed(pos)) return false;
    uint32_t g;
    // The delta is added modulo 65536, which makes negative ones work: glyph 100 with 0xFFF6 gives
    // 65626, and its low 16 bits are 90.
    if (format == 1) g = (el()[pos].glyph + t_->readU16(s, off + 4)) & 0xFFFF;
    else if (format == 2) g = t_->readU16(s, off + 6 + 2 * int64_t(idx));
    else { setEngineError(s, 47, kModLayout, kErrUnsupported); return false; }
    if (*s) return false;
    el()[pos].glyph = g;
    r.applied = true;
    // The new glyph is not offered to the same lookup again, so a substitution cannot feed itself.
    r.next = pos + 1;
    return true;
}

// Replaces one glyph by a sequence. All data is read and checked before the elements are touched,
// so a failed read leaves the text unchanged.
bool LayoutRun::multiple(int64_t off, size_t pos, ApplyResult& r) {
    EngineStatus* s = st();
    if (t_->readU16(s, off) != 1) { setEngineError(s, 48, kModLayout, kErrUnsupported); return false; }
    int idx = coverage(off + t_->readU16(s, off + 2), el()[pos].glyph);
    if (idx < 0) return false;
    if (!allowed(pos)) return false;
    int64_t seq = off + t_->readU16(s, off + 6 + 2 * int64_t(idx));
    uint32_t n = t_->readU16(s, seq);
    if (*s) return false;
    if (n == 0) { setEngineError(s, 49, kModLayout, kErrMalformed); return false; }
    // n is at least 1 here, so the sum cannot fall below the present size. Reaching the bound is
    // no error: the glyph simply stays as it is.
    if (el().size() + n - 1 > store_.maxElements) return false; // growth bound reached
    GlyphElement base = el()[pos];
    // Every new element starts as a copy of the replaced one and so keeps its cluster, level and
    // other properties.
    std::vector<GlyphElement> repl(n, base);
    for (uint32_t i = 0; i < n; ++i) {
        repl[i].glyph = t_->readU16(s, seq + 2 + 2 * int64_t(i));
        repl[i].ligComponents = 1;
        // The pieces after the first belong to the same atom as the first. markAttach and the atom
        // test in runLookup go by this flag.
        if (i > 0) repl[i].atomStart = false;
    }
    if (*s) return false;
    el()[pos] = repl[0];
    // Three glyphs for one insert two elements; the walk then goes on at pos + 3 and the range
    // grows by 2.
    el().insert(pos + 1, repl.data() + 1, n - 1);
    r.applied = true;
    r.next = pos + n;
    r.lengthChange = long(n) - 1;
    return true;
}

// Takes the first alternate of the set; an empty set counts as no application.
bool LayoutRun::alternate(int64_t off, size_t pos, ApplyResult& r) {
    EngineStatus* s = st();
    int idx = coverage(off + t_->readU16(s, off + 2), el()[pos].glyph);
    if (idx < 0) return false;
    if (!allowed(pos)) return false;
    int64_t set = off + t_->readU16(s, off + 6 + 2 * int64_t(idx));
    if (t_->readU16(s, set) == 0 || *s) return false;
    el()[pos].glyph = t_->readU16(s, set + 2);
    if (*s) return false;
    r.applied = true;
    r.next = pos + 1;
    return true;
}

bool LayoutRun::ligature(const LookupState& ls, int64_t off, size_t pos, ApplyResult& r) {
    EngineStatus* s = st();
    int idx = coverage(off + t_->readU16(s, off + 2), el()[pos].glyph);
    if (idx < 0) return false;
    int64_t set = off + t_->readU16(s, off + 6 + 2 * int64_t(idx));
    uint32_t count = t_->readU16(s, set);
    std::vector<size_t> comps;
    // Ligatures are tried in the order the font lists them and the first full match wins, so a
    // font puts longer sequences before their prefixes.
    for (uint32_t li = 0; li < count && !*s; ++li) {
        int64_t lig = set + t_->readU16(s, set + 2 + 2 * int64_t(li));
        uint32_t ligGlyph = t_->readU16(s, lig);
        uint32_t c = t_->readU16(s, lig + 2);
        if (c == 0 || *s) continue;
        comps.assign(1, pos);
        bool ok = true;
        size_t at = pos;
        // The component count includes the first glyph, but the table stores only the ones after
        // it, so component k is at lig + 4 + 2 * (k - 1).
        for (uint32_t k = 1; k < c; ++k) {
            long n = nextIndex(ls, at, end_);
            if (n < 0 || el()[size_t(n)].glyph != t_->readU16(s, lig + 4 + 2 * int64_t(k - 1))) { ok = false; break; }
            at = size_t(n);
            comps.push_back(at);
        }
        if (!ok || *s) continue;
        // A refusal only rules out this ligature; the next one in the set still gets its chance.
        if (!allowed(comps.data(), comps.size())) continue;
        // Components carry forward their marks: ligature ids for the marks
        // between and after the components.
        bool isLigClass = gdef_ && gdefClass(ligGlyph) == 2;
        // Number of components before the current one, counting those inside glyphs that are
        // already ligatures.
        uint32_t before = 0;
        for (size_t k = 0; k < comps.size(); ++k) {
            size_t limit = k + 1 < comps.size() ? comps[k + 1] : end_;
            // Marks directly after a component get its number in the new ligature: for two plain
            // letters a mark on the first keeps 0 and one on the second becomes 1. markAttach
            // later uses this id to choose the component's anchor.
            for (size_t m = comps[k] + 1; m < limit && gdef_ && gdefClass(el()[m].glyph) == 3; ++m) {
                uint32_t id = isLigClass ? before + el()[m].ligId : 0;
                if (id < 0xFFFF) el()[m].ligId = uint16_t(id);
            }
            before += el()[comps[k]].ligComponents;
        }
        GlyphElement merged = el()[pos];
        merged.glyph = ligGlyph;
        // The sum is kept so that a later ligature can build on this one: a ligature of two joined
        // with a plain letter counts 3. A glyph that GDEF does not class as a ligature counts 1.
        uint32_t total = isLigClass ? before : 1;
        merged.ligComponents = uint16_t(total <= 0xFFFE ? total : 1);
        for (size_t k : comps) merged.cluster = std::min(merged.cluster, el()[k].cluster);
        size_t last = comps.back();
        // Clusters of everything from the first to the last component merge.
        for (size_t k = pos; k <= last; ++k) merged.cluster = std::min(merged.cluster, el()[k].cluster);
        for (size_t k = pos + 1; k <= last; ++k) el()[k].cluster = merged.cluster;
        el()[pos] = merged;
        // Erasing from the last component backwards keeps the remaining indices valid. The first
        // one stays, as it now holds the ligature.
        for (size_t k = comps.size(); k-- > 1;) el().erase(comps[k]);
        long change = 1 - long(c);
        r.applied = true;
        r.lengthChange = change;
        // With components at 4, 5 and 7 and a skipped mark at 6, change is -2 and next is 6: the
        // ligature is at 4, the mark at 5, and the walk goes on right after it.
        r.next = size_t(long(last) + 1 + change);
        return true;
    }
    return false;
}

// Runs the nested lookups of a matched rule at the positions the rule matched, in record order,
// keeping positions and range end in step with the edits.
bool LayoutRun::applyRecords(const LookupState& ls, int64_t recs, uint32_t count, const std::vector<size_t>& positions,
                             ApplyResult& r) {
    EngineStatus* s = st();
    long total = 0;
    // Contextual lookups can call each other in a circle, so nesting is cut off here and the rule
    // counts as not applied.
    if (ls.depth >= kMaxLookupNesting) return false;
    std::vector<size_t> pos = positions;
    for (uint32_t i = 0; i < count && !*s; ++i) {
        uint32_t seqIndex = t_->readU16(s, recs + 4 * int64_t(i));
        uint32_t lookupIndex = t_->readU16(s, recs + 4 * int64_t(i) + 2);
        if (*s) break;
        if (seqIndex >= pos.size()) { setEngineError(s, 50, kModLayout, kErrMalformed); break; }
        int64_t lk = lookupOffset(lookupIndex);
        if (!lk) break;
        size_t p = pos[seqIndex];
        // Earlier records may have removed glyphs, leaving this position past the range.
        if (p >= end_) continue;
        ApplyResult nr;
        // The nested lookup may itself be contextual and move end_ while also reporting the same
        // change. Counting from the saved value applies the change once.
        size_t savedEnd = end_;
        if (applyAt(lk, p, nr, ls.depth + 1)) {
            total += nr.lengthChange;
            // Positions behind p shift with the edit but not before p. If a ligature at 4 removes
            // two glyphs, 7 becomes 5, while 5 would become 3 and is held at 4.
            end_ = size_t(long(savedEnd) + nr.lengthChange);
            // Later records address the positions after the change.
            if (nr.lengthChange != 0)
                for (size_t& q : pos)
                    if (q > p) q = size_t(std::max<long>(long(p), long(q) + nr.lengthChange));
        } else {
            end_ = savedEnd;
        }
    }
    // A matched rule counts as applied even if no record changed anything. A rule without records
    // can thus shield a sequence from the rules and subtables after it.
    r.applied = true;
    r.lengthChange = total;
    // Continues after the matched input, corrected by the change: input 4 to 6 with two glyphs
    // removed gives 5. Lookahead glyphs are not consumed and can start the next match.
    r.next = size_t(std::max<long>(long(positions[0]) + 1, long(positions.back()) + 1 + total));
    return true;
}

// Matches contextual rules (GSUB 5 and 6, GPOS 7 and 8) around pos and hands a match to
// applyRecords. Format 1 compares glyph ids, format 2 glyph classes, and format 3 tests one
// coverage per position.
bool LayoutRun::context(const LookupState& ls, int64_t off, size_t pos, ApplyResult& r, bool chained) {
    EngineStatus* s = st();
    uint32_t format = t_->readU16(s, off);
    std::vector<size_t> positions;
    // Matches n visible elements after from, which itself is taken as matched. out collects the
    // positions for input sequences and is null for lookahead, which no record can address.
    auto matchForward = [&](size_t from, uint32_t n, auto&& test, size_t limit, std::vector<size_t>* out) {
        size_t at = from;
        for (uint32_t k = 0; k < n; ++k) {
            long nx = nextIndex(ls, at, limit);
            if (nx < 0 || !test(k, size_t(nx))) return false;
            at = size_t(nx);
            if (out) out->push_back(at);
        }
        return true;
    };
    // Goes backwards from pos, so test 0 sees the nearest element before it. The limit is 0 and
    // not the range start: text before the range still counts as context.
    auto matchBack = [&](uint32_t n, auto&& test) {
        size_t at = pos;
        for (uint32_t k = 0; k < n; ++k) {
            long pv = prevIndex(ls, at, 0);
            if (pv < 0 || !test(k, size_t(pv))) return false;
            at = size_t(pv);
        }
        return true;
    };
    if (format == 3) {
        if (!chained) {
            uint32_t n = t_->readU16(s, off + 2);
            uint32_t recCount = t_->readU16(s, off + 4);
            if (n == 0) { setEngineError(s, 51, kModLayout, kErrMalformed); return false; }
            if (coverage(off + t_->readU16(s, off + 6), el()[pos].glyph) < 0) return false;
            positions.assign(1, pos);
            // The first coverage was tested above, so test 0 reads the second one, at off + 8.
            auto test = [&](uint32_t k, size_t p) { return coverage(off + t_->readU16(s, off + 8 + 2 * int64_t(k)), el()[p].glyph) >= 0; };
            if (!matchForward(pos, n - 1, test, end_, &positions)) return false;
            if (!allowed(positions.data(), positions.size())) return false;
            // The records follow the coverage offsets: at off + 10 for two input glyphs.
            return applyRecords(ls, off + 6 + 2 * int64_t(n), recCount, positions, r);
        }
        uint32_t bn = t_->readU16(s, off + 2);
        int64_t bcov = off + 4;
        // The arrays have variable length and follow one another, so each start is computed from
        // the count before it: backtrack, input, lookahead, records.
        int64_t inp = bcov + 2 * int64_t(bn);
        uint32_t in = t_->readU16(s, inp);
        int64_t la = inp + 2 + 2 * int64_t(in);
        uint32_t ln = t_->readU16(s, la);
        int64_t recs = la + 2 + 2 * int64_t(ln);
        uint32_t recCount = t_->readU16(s, recs);
        if (*s) return false;
        if (in == 0) { setEngineError(s, 52, kModLayout, kErrMalformed); return false; }
        if (coverage(off + t_->readU16(s, inp + 2), el()[pos].glyph) < 0) return false;
        positions.assign(1, pos);
        auto tin = [&](uint32_t k, size_t p) { return coverage(off + t_->readU16(s, inp + 4 + 2 * int64_t(k)), el()[p].glyph) >= 0; };
        if (!matchForward(pos, in - 1, tin, end_, &positions)) return false;
        auto tla = [&](uint32_t k, size_t p) { return coverage(off + t_->readU16(s, la + 2 + 2 * int64_t(k)), el()[p].glyph) >= 0; };
        // Lookahead starts after the last input glyph and may read past the range to the end of
        // the elements. Input glyphs have to stay inside the range, since they may be changed.
        if (!matchForward(positions.back(), ln, tla, el().size(), nullptr)) return false;
        auto tbk = [&](uint32_t k, size_t p) { return coverage(off + t_->readU16(s, bcov + 2 * int64_t(k)), el()[p].glyph) >= 0; };
        if (!matchBack(bn, tbk)) return false;
        if (!allowed(positions.data(), positions.size())) return false;
        return applyRecords(ls, recs + 2, recCount, positions, r);
    }
    if (format != 1 && format != 2) { setEngineError(s, 53, kModLayout, kErrUnsupported); return false; }
    int idx = coverage(off + t_->readU16(s, off + 2), el()[pos].glyph);
    if (idx < 0) return false;
    int64_t bcd = 0, icd = 0, lcd = 0;
    uint32_t setIndex = uint32_t(idx);
    int64_t setsAt;
    uint32_t setCount;
    if (format == 2) {
        if (chained) {
            bcd = off + t_->readU16(s, off + 4);
            icd = off + t_->readU16(s, off + 6);
            lcd = off + t_->readU16(s, off + 8);
            setCount = t_->readU16(s, off + 10);
            setsAt = off + 12;
        } else {
            icd = off + t_->readU16(s, off + 4);
            setCount = t_->readU16(s, off + 6);
            setsAt = off + 8;
        }
        // In format 2 the coverage only admits the first glyph; its class then picks the rule set.
        // In format 1 the coverage index picks it.
        setIndex = classOf(icd, el()[pos].glyph);
    } else {
        setCount = t_->readU16(s, off + 4);
        setsAt = off + 6;
    }
    if (*s || setIndex >= setCount) return false;
    uint32_t setOff = t_->readU16(s, setsAt + 2 * int64_t(setIndex));
    // A zero offset means that no rule starts with this glyph or class.
    if (!setOff) return false;
    int64_t set = off + setOff;
    uint32_t rules = t_->readU16(s, set);
    // Lets both formats share the matching below: rules hold glyph ids in format 1 and classes in
    // format 2. The class table argument is unused in format 1.
    auto value = [&](int64_t cd, size_t p) { return format == 1 ? el()[p].glyph : classOf(cd, el()[p].glyph); };
    for (uint32_t ri = 0; ri < rules && !*s; ++ri) {
        int64_t rule = set + t_->readU16(s, set + 2 + 2 * int64_t(ri));
        positions.assign(1, pos);
        if (!chained) {
            uint32_t n = t_->readU16(s, rule), recCount = t_->readU16(s, rule + 2);
            if (n == 0) { setEngineError(s, 54, kModLayout, kErrMalformed); return false; }
            auto t = [&](uint32_t k, size_t p) { return value(icd, p) == t_->readU16(s, rule + 4 + 2 * int64_t(k)); };
            if (!matchForward(pos, n - 1, t, end_, &positions)) continue;
            // The first rule that matches decides for the subtable: when the filter refuses it,
            // later rules are not tried.
            if (!allowed(positions.data(), positions.size())) return false;
            // The rule stores one input value fewer than its count, so for three glyphs the
            // records start at rule + 8.
            return applyRecords(ls, rule + 4 + 2 * int64_t(n - 1), recCount, positions, r);
        }
        uint32_t bn = t_->readU16(s, rule);
        int64_t inp = rule + 2 + 2 * int64_t(bn);
        uint32_t in = t_->readU16(s, inp);
        if (in == 0) { setEngineError(s, 55, kModLayout, kErrMalformed); return false; }
        // The input array leaves out the first glyph, so the lookahead count comes after in - 1
        // values.
        int64_t la = inp + 2 + 2 * int64_t(in - 1);
        uint32_t ln = t_->readU16(s, la);
        int64_t recs = la + 2 + 2 * int64_t(ln);
        uint32_t recCount = t_->readU16(s, recs);
        auto tb = [&](uint32_t k, size_t p) { return value(bcd, p) == t_->readU16(s, rule + 2 + 2 * int64_t(k)); };
        auto ti = [&](uint32_t k, size_t p) { return value(icd, p) == t_->readU16(s, inp + 2 + 2 * int64_t(k)); };
        auto tl = [&](uint32_t k, size_t p) { return value(lcd, p) == t_->readU16(s, la + 2 + 2 * int64_t(k)); };
        if (!matchForward(pos, in - 1, ti, end_, &positions)) continue;
        if (!matchForward(positions.back(), ln, tl, el().size(), nullptr)) continue;
        if (!matchBack(bn, tb)) continue;
        if (!allowed(positions.data(), positions.size())) return false;
        return applyRecords(ls, recs + 2, recCount, positions, r);
    }
    return false;
}

// Fields absent from the format take no room: 0x0005 reads xOffset at the start and advance 2
// bytes later. Values are added to the element, so several lookups can adjust one glyph, and
// nothing is added if a read failed.
void LayoutRun::applyValue(int64_t at, uint32_t format, GlyphElement& e) {
    EngineStatus* s = st();
    int64_t p = at;
    int32_t v[4] = {};
    for (int i = 0; i < 4; ++i)
        if (format & (1u << i)) { v[i] = t_->readS16(s, p); p += 2; }
    if (*s) return;
    e.xOffset += v[0];
    e.yOffset += v[1];
    e.advance += v[2];
    e.vAdvance += v[3];
}

bool LayoutRun::singlePos(int64_t off, size_t pos, ApplyResult& r) {
    EngineStatus* s = st();
    uint32_t format = t_->readU16(s, off);
    int idx = coverage(off + t_->readU16(s, off + 2), el()[pos].glyph);
    if (idx < 0 || !allowed(pos)) return false;
    uint32_t vf = t_->readU16(s, off + 4);
    // Format 1 gives every covered glyph the same value. Format 2 has one per coverage index: with
    // 4-byte values, index 3 reads at off + 20.
    if (format == 1) applyValue(off + 6, vf, el()[pos]);
    else if (format == 2) applyValue(off + 8 + int64_t(valueSize(vf)) * idx, vf, el()[pos]);
    else { setEngineError(s, 56, kModLayout, kErrUnsupported); return false; }
    r.applied = true;
    r.next = pos + 1;
    return true;
}

// Adjusts a glyph and the next visible one as a pair. Format 1 lists glyph pairs, format 2 is a
// matrix of class pairs.
bool LayoutRun::pairPos(const LookupState& ls, int64_t off, size_t pos, ApplyResult& r) {
    EngineStatus* s = st();
    uint32_t format = t_->readU16(s, off);
    int idx = coverage(off + t_->readU16(s, off + 2), el()[pos].glyph);
    if (idx < 0) return false;
    long second = nextIndex(ls, pos, end_);
    if (second < 0 || !allowedPair(pos, size_t(second))) return false;
    uint32_t vf1 = t_->readU16(s, off + 4), vf2 = t_->readU16(s, off + 6);
    int s1 = valueSize(vf1), s2 = valueSize(vf2);
    uint32_t g2 = el()[size_t(second)].glyph;
    // Stays -1 until a record for the pair is found.
    int64_t rec = -1;
    if (format == 1) {
        int64_t set = off + t_->readU16(s, off + 10 + 2 * int64_t(idx));
        uint32_t n = t_->readU16(s, set);
        // A pair record is the second glyph's id followed by both value records, whose sizes
        // depend on the two formats.
        int64_t stride = 2 + s1 + s2;
        // Pair records are sorted by the second glyph.
        int64_t lo = 0, hi = int64_t(n) - 1;
        while (lo <= hi && !*s) {
            int64_t mid = lo + (hi - lo) / 2;
            uint32_t g = t_->readU16(s, set + 2 + stride * mid);
            if (g == g2) { rec = set + 2 + stride * mid + 2; break; }
            if (g < g2) lo = mid + 1; else hi = mid - 1;
        }
    } else if (format == 2) {
        uint32_t c1 = classOf(off + t_->readU16(s, off + 8), el()[pos].glyph);
        uint32_t c2 = classOf(off + t_->readU16(s, off + 10), g2);
        uint32_t c1count = t_->readU16(s, off + 12), c2count = t_->readU16(s, off + 14);
        if (c1 >= c1count || c2 >= c2count) return false;
        // Rows go by the first glyph's class. With c1 = 2, c2 = 3, five second classes and 4 bytes
        // a cell this is off + 16 + 13 * 4 = off + 68. A cell of zeros still counts as applied and
        // keeps later subtables from the pair.
        rec = off + 16 + (int64_t(c1) * c2count + c2) * (s1 + s2);
    } else {
        setEngineError(s, 57, kModLayout, kErrUnsupported);
        return false;
    }
    if (rec < 0 || *s) return false;
    if (vf1) applyValue(rec, vf1, el()[pos]);
    if (vf2) applyValue(rec + s1, vf2, el()[size_t(second)]);
    r.applied = true;
    // If the second glyph got no value record it may open the next pair: in A V A, kerning A V
    // leaves V to be paired with the last A. With a record of its own it is passed over.
    r.next = size_t(second) + (vf2 ? 1 : 0);
    return true;
}

// All three anchor formats begin with the x and y read here; the contour point or device data of
// formats 2 and 3 is not used.
bool LayoutRun::anchor(int64_t off, int32_t& x, int32_t& y) {
    EngineStatus* s = st();
    uint32_t f = t_->readU16(s, off);
    if (f < 1 || f > 3) { setEngineError(s, 58, kModLayout, kErrMalformed); return false; }
    x = t_->readS16(s, off + 2);
    y = t_->readS16(s, off + 4);
    return !*s;
}

// Joins the exit anchor of the glyph at pos to the entry anchor of the next visible one. Returning
// false even after a join makes the walk move on by one element, so the second glyph can be the
// first of the next join.
bool LayoutRun::cursive(const LookupState& ls, int64_t off, size_t pos, ApplyResult&) {
    EngineStatus* s = st();
    if (t_->readU16(s, off) != 1) { setEngineError(s, 59, kModLayout, kErrUnsupported); return false; }
    int64_t cov = off + t_->readU16(s, off + 2);
    int idx = coverage(cov, el()[pos].glyph);
    if (idx < 0) return false;
    long nx = nextIndex(ls, pos, end_);
    if (nx < 0) return false;
    int j = coverage(cov, el()[size_t(nx)].glyph);
    if (j < 0 || !allowedPair(pos, size_t(nx))) return false;
    // Each record is an entry offset followed by an exit offset, hence +6 for the entry and +8 for
    // the exit. Zero means the glyph has no such anchor.
    uint32_t exitOff = t_->readU16(s, off + 8 + 4 * int64_t(idx));
    uint32_t entryOff = t_->readU16(s, off + 6 + 4 * int64_t(j));
    if (!exitOff || !entryOff) return false;
    int32_t bx, by, mx, my;
    if (!anchor(off + exitOff, bx, by) || !anchor(off + entryOff, mx, my)) return false;
    GlyphElement& a = el()[pos];
    GlyphElement& m = el()[size_t(nx)];
    // Left to right: the first glyph's advance ends at its exit and the second is moved back by
    // its entry. With exit x 500, entry x 20 and an advance of 600, the first advances 500 and the
    // second gets offset -20 and advance 580, so both anchors meet at 500.
    if (!(a.level & 1)) {
        a.advance = a.xOffset + bx;
        a.vAdvance = by - a.yOffset;
        m.advance = m.advance - (mx + m.xOffset);
        m.xOffset = -mx;
        m.vAdvance = m.vAdvance - (my + m.yOffset);
        m.yOffset = -my;
    } else {
        // Right to left the exit is on the left side, so the first glyph is cut and shifted by its
        // exit, and the second advances just as far as its entry.
        a.advance = a.advance - (bx + a.xOffset);
        a.xOffset = -bx;
        a.vAdvance = by - a.yOffset + a.vAdvance;
        a.yOffset = -by;
        m.advance = m.xOffset + mx;
        m.vAdvance = m.yOffset + my;
    }
    // Flag bit 0 decides which glyph of the pair counts as placed by the join.
    if (ls.flags & 1) a.unpositioned = false;
    else m.unpositioned = false;
    for (size_t k = pos + 1; k <= size_t(nx); ++k) el()[k].attached = true;
    return false; // a cursive chain never reports an application
}

// Places the mark at pos on an earlier glyph: a base (mode 1), a ligature component (2) or another
// mark (3). The offsets are computed so that the two anchors coincide once the advances in between
// are taken into account.
bool LayoutRun::markAttach(const LookupState& ls, int64_t off, size_t pos, ApplyResult& r, int mode) {
    EngineStatus* s = st();
    // Outside mode 3 an element that starts its own atom is not attached to anything before it.
    if (el()[pos].atomStart && mode != 3) return false;
    if (t_->readU16(s, off) != 1) { setEngineError(s, 60, kModLayout, kErrUnsupported); return false; }
    int mi = coverage(off + t_->readU16(s, off + 2), el()[pos].glyph);
    if (mi < 0) return false;
    long base = -1;
    // Limits how far back the search goes, so a long run of marks does not cost a full scan for
    // each mark. The comparison keeps the unsigned difference from wrapping near the start.
    size_t floor = pos > kMaxMarkBaseDistance ? pos - kMaxMarkBaseDistance : 0;
    for (size_t i = pos; i > floor;) {
        --i;
        if (ignored(ls, i)) continue;
        // Bases and ligatures are sought behind other marks, even when the lookup flags do not
        // ignore those marks.
        if (mode != 3 && gdef_ && gdefClass(el()[i].glyph) == 3) continue;
        base = long(i);
        break;
    }
    if (base < 0) return false;
    GlyphElement& b = el()[size_t(base)];
    GlyphElement& m = el()[pos];
    int bi = coverage(off + t_->readU16(s, off + 4), b.glyph);
    if (bi < 0) return false;
    // Marks stack only within the same ligature component; ligature() gave them these ids.
    if (mode == 3 && b.ligId != m.ligId) return false;
    if (!allowedPair(size_t(base), pos)) return false;
    uint32_t classCount = t_->readU16(s, off + 6);
    int64_t marks = off + t_->readU16(s, off + 8);
    int64_t bases = off + t_->readU16(s, off + 10);
    // The mark array is a count followed by 4-byte records, each a class and an anchor offset
    // counted from the array.
    uint32_t mclass = t_->readU16(s, marks + 2 + 4 * int64_t(mi));
    int64_t manchor = marks + t_->readU16(s, marks + 4 + 4 * int64_t(mi));
    if (*s || mclass >= classCount) return false;
    int64_t banchorOff;
    if (mode == 2) {
        int64_t attach = bases + t_->readU16(s, bases + 2 + 2 * int64_t(bi));
        uint32_t comps = t_->readU16(s, attach);
        if (comps == 0) return false;
        // The component comes from the id ligature() gave the mark, held to the last one: of three
        // components, id 1 picks 1 and id 5 picks 2.
        uint32_t comp = std::min<uint32_t>(m.ligId, comps - 1);
        // One row of anchors per component, one column per mark class: with two classes, component
        // 1 and class 1 take entry 3, at attach + 8. A zero entry means no anchor for this class.
        uint32_t a = t_->readU16(s, attach + 2 + 2 * (int64_t(mclass) + int64_t(comp) * classCount));
        if (!a) return false;
        banchorOff = attach + a;
    } else {
        uint32_t a = t_->readU16(s, bases + 2 + 2 * (int64_t(mclass) + int64_t(bi) * classCount));
        if (!a) return false;
        banchorOff = bases + a;
    }
    int32_t bx, by, mx, my;
    if (!anchor(banchorOff, bx, by) || !anchor(manchor, mx, my)) return false;
    // Sets the offset as if the mark were drawn from the base's own origin, replacing whatever
    // offset it had. The advances that separate the two origins are taken out below.
    m.xOffset = bx + b.xOffset - mx;
    m.yOffset = by - my + b.yOffset;
    if (req_->vertical) {
        // Down a column the glyphs between advance along y (their advances
        // are vertical ones here), downwards for +1, upwards for -1.
        for (size_t k = size_t(base); k < pos; ++k)
            m.yOffset += req_->vertical * (el()[k].advance + el()[k].vAdvance);
    } else if (b.level & 1) {
        // Right to left the base lies to the right of the mark, by the advances after the base up
        // to and including the mark's own.
        for (size_t k = size_t(base) + 1; k <= pos; ++k) m.xOffset += el()[k].advance;
    } else {
        // Left to right the pen has already passed the base. With base anchor x 300, mark anchor x
        // 100 and a base advance of 600, the offset is 200 - 600 = -400.
        for (size_t k = size_t(base); k < pos; ++k) m.xOffset -= el()[k].advance;
    }
    m.unpositioned = false;
    // The elements between base and mark are flagged too, so the whole stretch counts as attached.
    for (size_t k = size_t(base) + 1; k <= pos; ++k) el()[k].attached = true;
    r.applied = true;
    r.next = pos + 1;
    return true;
}

// ---- feature selection ----

} // namespace

// Elements before gapStart_ lie at their own index, the others gapLen_ slots further on. Only
// elements between the old and new gap place are moved: with the gap at 4 and 3 slots long, going
// to 6 moves slots 7 and 8 to 4 and 5.
void ElementArray::moveGap(size_t pos) {
    if (gapLen_ == 0) {
        // No gap: the vector may have been changed as a whole since.
        gapStart_ = pos;
        return;
    }
    if (pos < gapStart_) {
        // Source and target can overlap, with the target further right, so the copying has to
        // start from the end.
        std::move_backward(buf_.begin() + long(pos), buf_.begin() + long(gapStart_), buf_.begin() + long(gapStart_ + gapLen_));
    } else if (pos > gapStart_) {
        std::move(buf_.begin() + long(gapStart_ + gapLen_), buf_.begin() + long(pos + gapLen_), buf_.begin() + long(gapStart_));
    }
    gapStart_ = pos;
}

// The items must not lie in this array, since moving the gap or growing the buffer would disturb
// them; multiple() passes a separate vector.
void ElementArray::insert(size_t pos, const GlyphElement* items, size_t n) {
    if (n == 0) return;
    moveGap(pos);
    if (gapLen_ < n) {
        // Grows by at least 16 slots or half the size, so that a run of insertions does not shift
        // the tail each time.
        size_t grow = std::max(n - gapLen_, std::max<size_t>(16, size() / 2));
        buf_.insert(buf_.begin() + long(gapStart_ + gapLen_), grow, GlyphElement());
        gapLen_ += grow;
    }
    std::copy(items, items + n, buf_.begin() + long(gapStart_));
    gapStart_ += n;
    gapLen_ -= n;
}

// Puts the gap right behind the element and widens it by one to the left, so no other element
// moves when erasures are neighbours.
void ElementArray::erase(size_t pos) {
    moveGap(pos + 1);
    --gapStart_;
    ++gapLen_;
}

// Closes the gap and returns the elements as one contiguous vector. The gap has to go to the end
// first, as resize cuts from there.
std::vector<GlyphElement>& ElementArray::vec() {
    if (gapLen_) {
        moveGap(size());
        buf_.resize(size());
        gapLen_ = 0;
    }
    // With the gap closed, its place is set to the end of the buffer.
    gapStart_ = buf_.size();
    return buf_;
}

namespace {

// Returns the script table's offset or 0. Unless exact is set, a script that is not listed falls
// back to the DFLT entry if there is one.
int64_t findScript(EngineStatus* s, ByteStream* t, uint32_t script, bool exact) {
    int64_t sl = t->readU16(s, 4);
    uint32_t n = t->readU16(s, sl);
    int64_t dflt = 0;
    for (uint32_t i = 0; i < n && !*s; ++i) {
        uint32_t tag = t->readU32(s, sl + 2 + 6 * int64_t(i));
        int64_t o = sl + t->readU16(s, sl + 6 + 6 * int64_t(i));
        if (tag == script) return o;
        if (tag == makeTag("DFLT")) dflt = o;
    }
    return exact ? 0 : dflt;
}

struct FeatureEntry {
    uint32_t tag;
    std::vector<uint32_t> lookups;
};

// The language system's features for the script and language (the
// script's default one when the language has none, "DFLT" for a script the
// table lacks). addVertical: when none of them is "vert", the first "vert"
// of the whole feature list comes too (a font whose vertical forms are
// listed under other scripts only).
std::vector<FeatureEntry> selectFeatures(EngineStatus* s, ByteStream* t, uint32_t script, uint32_t language,
                                         bool addVertical) {
    std::vector<FeatureEntry> out;
    int64_t fl = t->readU16(s, 6);
    uint32_t featureCount = t->readU16(s, fl);
    auto feature = [&](uint32_t fi) {
        FeatureEntry e;
        e.tag = t->readU32(s, fl + 2 + 6 * int64_t(fi));
        int64_t ft = fl + t->readU16(s, fl + 6 + 6 * int64_t(fi));
        uint32_t lc = t->readU16(s, ft + 2);
        for (uint32_t k = 0; k < lc && !*s; ++k) e.lookups.push_back(t->readU16(s, ft + 4 + 2 * int64_t(k)));
        std::stable_sort(e.lookups.begin(), e.lookups.end());
        return e;
    };
    int64_t sc = findScript(s, t, script, false);
    int64_t ls = 0;
    // Asking for "dflt" goes straight to the script's default language system, which is not in the
    // list searched here.
    if (sc && !*s && language != makeTag("dflt")) {
        uint32_t n = t->readU16(s, sc + 2);
        for (uint32_t i = 0; i < n && !*s; ++i)
            if (t->readU32(s, sc + 4 + 6 * int64_t(i)) == language) {
                ls = sc + t->readU16(s, sc + 8 + 6 * int64_t(i));
                break;
            }
    }
    if (sc && !*s && !ls) {
        uint32_t d = t->readU16(s, sc);
        if (d) ls = sc + d;
    }
    if (ls && !*s) {
        uint32_t n = t->readU16(s, ls + 4);
        for (uint32_t i = 0; i < n && !*s; ++i) {
            uint32_t fi = t->readU16(s, ls + 6 + 2 * int64_t(i));
            // Feature indices beyond the list are dropped without an error.
            if (fi < featureCount) out.push_back(feature(fi));
        }
    }
    uint32_t vert = makeTag("vert");
    if (addVertical && !*s && std::none_of(out.begin(), out.end(), [&](const FeatureEntry& e) { return e.tag == vert; }))
        for (uint32_t fi = 0; fi < featureCount && !*s; ++fi)
            if (t->readU32(s, fl + 2 + 6 * int64_t(fi)) == vert) {
                out.push_back(feature(fi));
                break;
            }
    return out;
}

std::vector<LookupEntry> buildLookups(EngineStatus* s, EngineFont* f, ByteStream* t, const LayoutRequest& req) {
    // TrueType-outline fonts asked for "vert" take it from any script.
    bool addVertical = req.table == kGSUB && f->table(EngineFont::kLoca) && f->table(EngineFont::kGlyf) &&
                       std::find(req.features, req.features + req.featureCount, makeTag("vert")) !=
                           req.features + req.featureCount;
    std::vector<FeatureEntry> sel = selectFeatures(s, t, req.script, req.language, addVertical);
    std::vector<LookupEntry> list;
    for (uint32_t i = 0; i < req.featureCount; ++i) {
        // An empty slot is skipped but keeps its number, so that the mask bits still follow the
        // request's order.
        if (!req.features[i]) continue;
        for (const FeatureEntry& e : sel) {
            if (e.tag != req.features[i]) continue;
            // The mask has 32 bits, so the feature at index 32 shares bit 0 with the first.
            for (uint32_t l : e.lookups) list.push_back({l, 1u << (i & 31)});
            break;
        }
    }
    // Lookups run in the order of the font's lookup list, not of the requested features, because
    // fonts rely on earlier lookups preparing glyphs for later ones.
    std::stable_sort(list.begin(), list.end(), [](const LookupEntry& a, const LookupEntry& b) { return a.lookupIndex < b.lookupIndex; });
    // A lookup brought in by two features runs once, for both.
    std::vector<LookupEntry> merged;
    for (const LookupEntry& e : list) {
        // If feature 0 brings lookups 4 and 7 and feature 1 brings 4, the result is 4 with mask 3,
        // then 7 with mask 1. Equal indices are neighbours after the sort, so looking at the last
        // entry is enough.
        if (!merged.empty() && merged.back().lookupIndex == e.lookupIndex) merged.back().featureMask |= e.featureMask;
        else merged.push_back(e);
    }
    return merged;
}

ByteStream* tableFor(EngineFont* f, uint32_t tag) {
    if (tag == kGSUB) return f->table(EngineFont::kGSUB);
    if (tag == kGPOS) return f->table(EngineFont::kGPOS);
    return nullptr;
}

} // namespace

// True only when the table names the script itself; a DFLT entry does not count.
bool layoutHasScript(EngineStatus* s, EngineFont* f, bool gsub, uint32_t script) {
    ByteStream* t = f->table(gsub ? EngineFont::kGSUB : EngineFont::kGPOS);
    return t && findScript(s, t, script, true) != 0;
}

// Tells whether the request selects at least one lookup, not whether any glyph would change.
bool layoutFeaturesApply(EngineStatus* s, EngineFont* f, const LayoutRequest& req) {
    ByteStream* t = tableFor(f, req.table);
    return t && !buildLookups(s, f, t, req).empty();
}

// Applies the request to the elements from start to end and returns the new end, which differs
// from the old one when substitutions changed the number of elements.
size_t applyLayoutFeatures(EngineFont* f, const LayoutRequest& req, ElementStore& store, size_t start, size_t end) {
    ByteStream* t = tableFor(f, req.table);
    if (!t) {
        // A font without the table is an ordinary case and leaves the range as it is; only a tag
        // other than GSUB or GPOS is an error.
        if (req.table != kGSUB && req.table != kGPOS) setEngineError(&store.status, 61, kModLayout, kErrInvalidArgument);
        return end;
    }
    // The growth bound and the budget are set on the first call and stay in the store, so all
    // later calls on the same text share them. Short texts are counted as 64 elements for both.
    if (store.maxElements == 0) store.maxElements = std::max<size_t>(64, store.elements.size() * kMaxGrowthFactor);
    if (store.operationBudget == ElementStore::kBudgetUnset)
        store.operationBudget = uint64_t(std::max<size_t>(64, store.elements.size())) * kLayoutOpsPerElement;
    // A budget used up by an earlier call turns the later ones into no-ops.
    if (store.operationBudget == 0) return end;
    std::vector<LookupEntry> lookups = buildLookups(&store.status, f, t, req);
    LayoutRun run(f, t, store, req);
    for (const LookupEntry& e : lookups) {
        if (store.status) break;
        int64_t lk = run.lookupOffset(e.lookupIndex);
        // lookupOffset has set the status already when it returns 0.
        if (!lk) break;
        run.runLookup(lk, e.featureMask, start, end);
        if (store.operationBudget == 0) break;
    }
    // Closes the gap that insertions and erasures left, whichever way the loop ended.
    store.elements.vec();
    return end;
}

} // namespace qel::textengine
