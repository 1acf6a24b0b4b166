/*
 * Builds one text out of a clip's text children and later maps ranges of that text back to the
 * objects and glyphs they came from. Creation records a path of keys to the clip and one run per
 * object, sorts the runs by tab order and gives each a start in the joined text. Later operations
 * on the objects resolve the clip, clamp the range, find each run's object by its key and turn
 * text indices into indices within that object. The glyph walk counts characters as the joined
 * text does, skipping glyphs without a code, and the selection flags, hit tests and run
 * descriptions depend on that shared count.
 */
#include "player/movie/StaticTextSnapshot.h"

#include <algorithm>
#include <cmath>

#include "player/movie/CharacterDef.h"
#include "player/movie/EditText.h"
#include "player/movie/EmbeddedFont.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/StaticText.h"

namespace coreplayer {

namespace {

// A clip exactly 32 levels below the root still gets a path; a 33rd level makes create answer
// null.
constexpr size_t kMaxPathLevels = 32;

bool isStaticTextNode(const SObject& k) { return k.characterKind == SObject::kStaticText && k.character; }

// Tested both when a snapshot is made and when its path is resolved, so a path that now ends at
// another kind of object leads to nothing.
bool isClipNode(const SObject& k) {
    return k.characterKind == SObject::kSprite || k.characterKind == SObject::kTimelineRoot ||
           k.characterKind == SObject::kLoadedMovie;
}

// A text field made from static text (its DefineEditText says so).
EditTextField* convertedField(SObject& k) {
    if (k.characterKind != SObject::kEditText) return nullptr;
    EditTextField* field = editTextField(k);
    return field && field->edit.hasFlag(RichEdit::kWasStatic) ? field : nullptr;
}

} // namespace

// Inverts the 2 by 2 part through its determinant and carries the translation through it. With a =
// d = 2 and tx = 10 the inverse has a = d = 0.5 and tx = -5, so 16 goes back to 3. A flat or
// non-finite map answers false and leaves out untouched.
bool GlyphMap::invert(GlyphMap& out) const {
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return false;
    out = {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    return true;
}

bool PlacedStaticGlyph::box(double& x0, double& y0, double& x1, double& y1) const {
    // The index comes from the text record and the advances from the font, so it is checked before
    // it is used to read the table.
    if (!layout || !layout->hasLayout || glyph->index >= layout->advances.size()) return false;
    x0 = 0;
    x1 = layout->advances[glyph->index];
    // y runs down from the baseline at 0, so the ascent is negated to give the top edge.
    y0 = -layout->ascent;
    y1 = layout->descent;
    return true;
}

void forEachStaticTextGlyph(SObject& k, bool withMatrix, const std::function<bool(const PlacedStaticGlyph&)>& f) {
    if (!isStaticTextNode(k) || !k.character->player) return;
    std::vector<StaticGlyph> glyphs;
    double tm[6];
    // The result is not checked: for damaged records the glyphs read before the damage are still
    // walked.
    readStaticText(*k.character, glyphs, tm);
    GlyphMap object;
    if (withMatrix) {
        const MATRIX& om = k.matrix;
        object = {MATRIX::getA(om), MATRIX::getB(om), MATRIX::getC(om), MATRIX::getD(om), double(om.tx), double(om.ty)};
    }
    // Maps apply from the inside out: text space to character space by the text matrix, then to
    // the parent by the object's matrix, which stays the identity without withMatrix.
    const GlyphMap text = object.after(GlyphMap{tm[0], tm[1], tm[2], tm[3], tm[4], tm[5]});
    const StaticTextSelection* selection = staticTextSelection(k);
    size_t n = 0;
    for (const StaticGlyph& g : glyphs) {
        CharacterDef* font = k.character->player->findCharacter(g.font);
        const FontTables* layout = font ? embeddedFontLayout(*font) : nullptr;
        // Glyphs without a character code are not in the text.
        if (!layout || g.index >= layout->codes.size() || !layout->codes[g.index]) continue;
        // Twips per em unit: a height of 240 gives 240 / 1024 = 0.234 for a 1024-unit em, and 240
        // / 20480 = 0.0117 for DefineFont3.
        const double scale = g.height / fontEmUnits(*font);
        // The flags may be shorter than the text, so an index past their end counts as not
        // selected.
        const bool selected = selection && n < selection->flags.size() && selection->flags[n];
        PlacedStaticGlyph p{&g, font, layout, text.after(GlyphMap{scale, 0, 0, scale, double(g.x), double(g.y)}), n,
                            selected};
        // Counted only for glyphs that passed the code test above. Counting the skipped ones too
        // would shift later indices away from the snapshot's text and from the selection flags.
        ++n;
        if (!f(p)) return;
    }
}

void addStaticTextSelectionBounds(const SObject& text, const MATRIX& m, SRECT& out) {
    const StaticTextSelection* selection = staticTextSelection(text);
    if (!selection || !selection->selectedCount)
        return;
    const GlyphMap L{MATRIX::getA(m), MATRIX::getB(m), MATRIX::getC(m), MATRIX::getD(m), double(m.tx), double(m.ty)};
    // The walk takes a mutable object, hence the cast; the callback only reads. It answers true on
    // each path, so the walk reaches the last glyph.
    forEachStaticTextGlyph(const_cast<SObject&>(text), false, [&](const PlacedStaticGlyph& p) {
        double x0, y0, x1, y1;
        if (!p.selected || !p.box(x0, y0, x1, y1))
            return true;
        // 32 twips of text space in the glyph's em units.
        const double em = p.toSpace.a * p.toSpace.d - p.toSpace.b * p.toSpace.c;
        // The determinant is the map's area scale, so its root is the length scale. A scale of 0.5
        // gives a determinant of 0.25 and a growth of 64 em units, which is 32 twips again once
        // mapped. A determinant of zero or less gives no growth, which keeps the root and the
        // division defined.
        const double grow = em > 0 ? 32 / std::sqrt(em) : 0;
        x0 -= grow, y0 -= grow, x1 += grow, y1 += grow;
        if (x1 < x0 || y1 < y0)
            return true;
        const GlyphMap M = L.after(p.toSpace);
        double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
        // Bit 0 of i picks the x edge and bit 1 the y edge. All four corners are needed because
        // under a turned or skewed map any of them can be the outermost.
        for (int i = 0; i < 4; ++i) {
            double x, y;
            M.map(i & 1 ? x1 : x0, i & 2 ? y1 : y0, x, y);
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
        // SRECT takes both x values before the y values. Rounding goes outwards so that the box
        // still covers fractional edges.
        const SRECT box{int32_t(std::floor(left)), int32_t(std::ceil(right)), int32_t(std::floor(top)),
                        int32_t(std::ceil(bottom))};
        // An empty rectangle is replaced, not merged, since its coordinates would otherwise
        // stretch the result.
        if (SRECT::isEmpty(out))
            out = box;
        else
            out = SRECT{std::min(out.xmin, box.xmin), std::max(out.xmax, box.xmax), std::min(out.ymin, box.ymin),
                        std::max(out.ymax, box.ymax)};
        return true;
    });
}

// ---- selection ---------------------------------------------------------------

namespace {

// The selection for runLength characters: another count starts over with
// nothing selected, keeping the colour.
StaticTextSelection* ensureSelection(SObject& k, size_t runLength) {
    // Makes the selection when there is none yet; its flags start empty, so the size test below
    // also gives a new one its length.
    StaticTextSelection* s = staticTextSelection(k, true);
    if (s && s->flags.size() != runLength) {
        // A redraw is needed only when highlighted characters are about to lose their highlight.
        if (s->selectedCount) k.markChanged(SObject::kChangeGeneral);
        s->flags.assign(runLength, 0);
        s->selectedCount = 0;
        ++s->generation;
    }
    return s;
}

} // namespace

void setStaticTextSelected(SObject& k, size_t runLength, size_t first, size_t last, bool select) {
    StaticTextSelection* s = ensureSelection(k, runLength);
    // The flags have already been sized by now, so a different runLength has reset them even if
    // the range is refused here. With runLength 0 each range is refused.
    if (!s || last < first || last >= runLength) return;
    bool changed = false;
    for (size_t i = first; i <= last; ++i) {
        if (bool(s->flags[i]) == select) continue;
        s->flags[i] = select;
        changed = true;
    }
    if (!changed) return;
    // Recounted from the flags after the loop, so the count agrees with them whatever mix of set
    // and clear flags the range held.
    s->selectedCount = size_t(std::count(s->flags.begin(), s->flags.end(), uint8_t(1)));
    ++s->generation;
    k.markChanged(SObject::kChangeGeneral);
}

bool isStaticTextSelected(const SObject& k, size_t first, size_t last) {
    const StaticTextSelection* s = staticTextSelection(k);
    if (!s || !s->selectedCount || last < first || last >= s->flags.size()) return false;
    // last is inclusive and the iterator range is half open, hence the + 1; the test above keeps
    // it within the flags.
    return std::any_of(s->flags.begin() + ptrdiff_t(first), s->flags.begin() + ptrdiff_t(last) + 1,
                       [](uint8_t b) { return b != 0; });
}

void setStaticTextSelectColor(SObject& k, size_t runLength, uint32_t argb) {
    StaticTextSelection* s = ensureSelection(k, runLength);
    if (!s || s->color == argb) return;
    s->color = argb;
    ++s->generation;
    k.markChanged(SObject::kChangeGeneral);
}

void clearStaticTextSelection(SObject& k) {
    // Asks without making one, so clearing an object that has no selection does not create it.
    StaticTextSelection* s = staticTextSelection(k, false);
    if (!s) return;
    // Must come before the drop, which frees what s points to. The select colour goes with the
    // selection.
    if (s->selectedCount) k.markChanged(SObject::kChangeGeneral);
    dropStaticTextSelection(k);
}

// ---- the snapshot ------------------------------------------------------------

std::unique_ptr<TextSnapshot> TextSnapshot::create(SObject& root, SObject& clip, bool byName) {
    if (!isClipNode(clip)) return nullptr;
    auto keyOf = [byName](const SObject& k) {
        Level l;
        l.depth = k.depth;
        l.byName = byName && k.hasName;
        if (l.byName) l.name = k.name;
        return l;
    };
    auto s = std::unique_ptr<TextSnapshot>(new TextSnapshot);
    // Climbs from the clip to the root, so the keys come out innermost first and are reversed
    // afterwards. When clip is root itself the path stays empty and later resolves to whatever
    // root is passed in.
    for (SObject* k = &clip; k != &root; k = k->parent) {
        // A clip that is not under root has no path to it.
        if (!k->parent || s->path_.size() == kMaxPathLevels) return nullptr;
        s->path_.push_back(keyOf(*k));
    }
    std::reverse(s->path_.begin(), s->path_.end());

    const int version = clip.getSWFVersion();
    std::vector<std::u16string> texts;
    for (SObject* k = clip.firstChild; k; k = k->nextSibling) {
        Run run;
        std::u16string plain;
        if (isStaticTextNode(*k)) {
            std::u16string lines;
            if (!staticTextString(*k->character, nullptr, plain)) continue;
            staticTextString(*k->character, u"\n", lines);
            // The line breaks are where the text with line ends has one more.
            for (size_t i = 0, j = 0; i < lines.size() && j <= plain.size(); ++i) {
                // With plain "abcd" and lines "ab\ncd", the break meets j = 2, where plain has
                // 'c', so 2 is recorded: the index of the first character of the new line.
                if (j < plain.size() && lines[i] == plain[j]) ++j;
                else if (lines[i] == u'\n') run.lineStarts.push_back(j);
            }
        } else if (EditTextField* field = version > 9 ? convertedField(*k) : nullptr) {
            // Lines of a field are joined by a carriage return that is part of the text and takes
            // an index; getText turns it into a line feed when line ends are asked for.
            plain = field->edit.getTextRange16(0, field->edit.length(), u"\r");
            run.field = true;
        } else {
            continue;
        }
        run.key = keyOf(*k);
        run.order = k->aux().tabIndex;
        run.count = plain.size();
        s->runs_.push_back(std::move(run));
        texts.push_back(std::move(plain));
    }
    // In tab order (stable); the text follows the same order, so that an
    // index names one character for every operation.
    std::vector<size_t> order(s->runs_.size());
    // Sorts indices, not runs, so that runs_ and texts are reordered alike. Tab indices 2, 1, 1
    // give the order 1, 2, 0: equal ones keep their child order.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return s->runs_[x].order < s->runs_[y].order; });
    std::vector<Run> sorted;
    for (size_t i : order) {
        sorted.push_back(std::move(s->runs_[i]));
        // Taken before the run's text is appended, so texts "abc" and "de" start at 0 and 3.
        // Starts therefore ascend without gaps, which forEachPart relies on to stop early.
        sorted.back().start = s->text_.size();
        s->text_ += texts[i];
    }
    s->runs_ = std::move(sorted);
    // Needs path_ and the sorted runs_ in place, because it finds the objects through them.
    s->clearSelections(&root);
    return s;
}

// Follows the keys downwards, taking the first child that matches at each level. A null root or a
// level without a match ends in null.
SObject* TextSnapshot::resolveClip(SObject* root) const {
    SObject* at = root;
    for (const Level& l : path_) {
        if (!at) return nullptr;
        SObject* k = at->firstChild;
        while (k && !(l.byName ? k->hasName && k->name == l.name : k->depth == l.depth)) k = k->nextSibling;
        at = k;
    }
    return at && isClipNode(*at) ? at : nullptr;
}

SObject* TextSnapshot::runObject(SObject& clip, const Run& run) const {
    for (SObject* k = clip.firstChild; k; k = k->nextSibling) {
        if (run.key.byName ? !(k->hasName && k->name == run.key.name) : k->depth != run.key.depth) continue;
        if (run.field ? k->characterKind == SObject::kEditText : isStaticTextNode(*k)) return k;
        // A name stands for the first child that bears it, so one of the wrong kind ends the
        // search. By depth the search goes on to later children.
        if (run.key.byName) return nullptr;
    }
    return nullptr;
}

bool TextSnapshot::clamp(int64_t& from, int64_t& to) const {
    if (text_.empty()) return false;
    // Done before clamping: in a text of 10 characters, 12..5 becomes 12..12 and then 9..9, while
    // -3..20 becomes 0..9.
    if (to < from) to = from;
    const int64_t last = int64_t(text_.size()) - 1;
    from = std::clamp<int64_t>(from, 0, last);
    to = std::clamp<int64_t>(to, 0, last);
    return true;
}

void TextSnapshot::forEachPart(SObject& clip, int64_t from, int64_t to,
                               const std::function<void(const Run&, SObject&, size_t, size_t)>& f) const {
    for (const Run& run : runs_) {
        const int64_t begin = int64_t(run.start), end = begin + int64_t(run.count) - 1;
        if (to < begin) break;
        // The empty run needs its own test: its end lies one before its begin, so the offset
        // computed below would be -1 and wrap to a huge size_t.
        if (from > end || run.count == 0) continue;
        // Offsets are relative to the run: one that starts at 3 with 4 characters covers 3..6, so
        // a range of 5..9 gives it 2..3. Runs whose object is not found are passed over.
        if (SObject* k = runObject(clip, run))
            f(run, *k, size_t(std::max(from, begin) - begin), size_t(std::min(to, end) - begin));
    }
}

void TextSnapshot::setSelected(SObject* root, int64_t from, int64_t to, bool select) const {
    SObject* clip = resolveClip(root);
    if (!clip || !clamp(from, to)) return;
    forEachPart(*clip, from, to, [&](const Run& run, SObject& k, size_t a, size_t b) {
        if (!run.field) setStaticTextSelected(k, run.count, a, b, select);
    });
}

bool TextSnapshot::getSelected(SObject* root, int64_t from, int64_t to) const {
    SObject* clip = resolveClip(root);
    bool any = false;
    if (!clip || !clamp(from, to)) return false;
    forEachPart(*clip, from, to, [&](const Run& run, SObject& k, size_t a, size_t b) {
        if (!run.field && isStaticTextSelected(k, a, b)) any = true;
    });
    return any;
}

std::u16string TextSnapshot::getText(SObject* root, int64_t from, int64_t to, bool lineEnds) const {
    SObject* clip = resolveClip(root);
    if (!clip || !clamp(from, to)) return {};
    // Without line ends the stored text is cut directly, so it includes runs whose object is gone;
    // the walk below leaves those out.
    if (!lineEnds) return text_.substr(size_t(from), size_t(to - from + 1));
    std::u16string out;
    bool first = true;
    forEachPart(*clip, from, to, [&](const Run& run, SObject&, size_t a, size_t b) {
        if (!first) out += u'\n';
        first = false;
        for (size_t i = a; i <= b; ++i) {
            // Only breaks after the part's first character count. With a line start at 2 in
            // "abcd", 1..2 gives "b\nc" but 2..3 gives plain "cd".
            if (i > a && std::find(run.lineStarts.begin(), run.lineStarts.end(), i) != run.lineStarts.end()) out += u'\n';
            const char16_t c = text_[run.start + i];
            out += c == u'\r' ? u'\n' : c;
        }
    });
    return out;
}

std::u16string TextSnapshot::getSelectedText(SObject* root, bool lineEnds) const {
    SObject* clip = resolveClip(root);
    std::u16string out;
    if (!clip) return out;
    const Run* last = nullptr;
    size_t lastIndex = 0;
    for (const Run& run : runs_) {
        SObject* k = run.field ? nullptr : runObject(*clip, run);
        if (!k) continue;
        for (size_t i = 0; i < run.count; ++i) {
            if (!isStaticTextSelected(*k, i, i)) continue;
            // A line end between characters of two objects, or of two lines
            // of one.
            if (lineEnds && last &&
                (last != &run || std::any_of(run.lineStarts.begin(), run.lineStarts.end(),
                                             [&](size_t l) { return l > lastIndex && l <= i; })))
                out += u'\n';
            last = &run;
            lastIndex = i;
            out += text_[run.start + i];
        }
    }
    return out;
}

int32_t TextSnapshot::hitTestTextNearPos(SObject* root, double x, double y, double maxDistance) const {
    SObject* clip = resolveClip(root);
    if (!clip) return -1;
    // Pixels to whole twips; a coordinate that is not finite counts as 0.
    auto twips = [](double px) { return std::isfinite(px) ? std::round(px * 20) : 0.0; };
    const double px = twips(x), py = twips(y);
    // A distance that is not a number allows direct hits only; one of
    // 32767 twips or more (infinity too) has no limit. The nearest
    // character is answered when it lies at most that far.
    const double d = std::isnan(maxDistance) ? 0 : std::abs(maxDistance) * 20;
    const bool unlimited = d >= 32767;
    const double limit = unlimited ? 32767 : std::round(d);
    int32_t hit = -1, nearest = -1;
    double best = HUGE_VAL;
    for (const Run& run : runs_) {
        SObject* k = run.field ? nullptr : runObject(*clip, run);
        if (!k) continue;
        forEachStaticTextGlyph(*k, true, [&](const PlacedStaticGlyph& p) {
            double x0, y0, x1, y1;
            // The object may now hold more characters than when the snapshot was taken; those have
            // no index in its text.
            if (p.index >= run.count) return false;
            if (!p.box(x0, y0, x1, y1)) return true;
            GlyphMap back;
            // The point is taken into em space, so turned or skewed glyphs are tested against
            // their true box. A glyph whose map has no inverse can still be the nearest.
            if (p.toSpace.invert(back)) {
                double u, v;
                back.map(px, py, u, v);
                if (u >= x0 && u <= x1 && v >= y0 && v <= y1) {
                    hit = int32_t(run.start + p.index);
                    return false;
                }
            }
            double cx, cy;
            p.toSpace.map((x0 + x1) / 2, (y0 + y1) / 2, cx, cy);
            const double dx = cx - px, dy = cy - py;
            // Distance is measured to the middle of the box, and glyphs more than 32766 twips away
            // on either axis are left out even without a limit. The strict comparison keeps the
            // earlier character on a tie.
            if (limit > 0 && std::abs(dx) <= 32766 && std::abs(dy) <= 32766 && dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                nearest = int32_t(run.start + p.index);
            }
            return true;
        });
        if (hit >= 0) return hit;
    }
    // Both sides are squared. For 5 pixels the limit is 100 twips, and a centre 60 by 80 twips
    // away gives 10000 <= 10000, so it still counts. With no candidate best stays huge and nearest
    // stays -1.
    return unlimited || best <= limit * limit ? nearest : -1;
}

int32_t TextSnapshot::findText(int64_t start, const std::u16string& needle, bool caseSensitive) const {
    // Searches the stored text without resolving the clip. A start outside the text finds nothing;
    // it is not clamped as ranges are.
    if (needle.empty() || text_.empty() || start < 0 || start >= int64_t(text_.size())) return -1;
    // Folds only A to Z; other letters have to match exactly even when case is ignored.
    auto folded = [](char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; };
    for (size_t i = size_t(start); i + needle.size() <= text_.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() &&
               (caseSensitive ? text_[i + k] == needle[k] : folded(text_[i + k]) == folded(needle[k])))
            ++k;
        if (k == needle.size()) return int32_t(i);
    }
    return -1;
}

int32_t TextSnapshot::setSelectColor(SObject* root, uint32_t argb) const {
    SObject* clip = resolveClip(root);
    int32_t found = 0;
    if (!clip) return 0;
    for (const Run& run : runs_) {
        SObject* k = run.field ? nullptr : runObject(*clip, run);
        if (!k) continue;
        setStaticTextSelectColor(*k, run.count, argb);
        ++found;
    }
    return found;
}

bool TextSnapshot::getTextRunInfo(SObject* root, int64_t from, int64_t to,
                                  const std::function<void(const StaticGlyphInfo&)>& f) const {
    SObject* clip = resolveClip(root);
    // Tells a missing clip (false) from an empty text (true, with no calls to f).
    if (!clip || !clamp(from, to)) return clip != nullptr;
    forEachPart(*clip, from, to, [&](const Run& run, SObject& k, size_t a, size_t b) {
        if (run.field) return;
        forEachStaticTextGlyph(k, true, [&](const PlacedStaticGlyph& p) {
            if (p.index < a) return true;
            if (p.index > b) return false;
            StaticGlyphInfo info;
            const double height = p.glyph->height;
            // Takes the glyph's height back out of the map: at 240 twips in a 1024-unit em,
            // 0.234375 * 1024 / 240 = 1, leaving only the scale of the text and object matrices. A
            // height of 0 gives a zero matrix.
            const double unit = height > 0 ? 1024 / height : 0;
            info.font = embeddedFontName(*p.font);
            info.color = double(p.glyph->color);
            info.index = double(run.start + p.index);
            info.height = height / 20;
            info.matrix[0] = p.toSpace.a * unit;
            info.matrix[1] = p.toSpace.b * unit;
            info.matrix[2] = p.toSpace.c * unit;
            info.matrix[3] = p.toSpace.d * unit;
            info.matrix[4] = p.toSpace.tx / 20;
            info.matrix[5] = p.toSpace.ty / 20;
            info.selected = p.selected;
            double x0, y0, x1, y1;
            if (p.box(x0, y0, x1, y1)) {
                info.hasCorners = true;
                // In order round the box, starting at the top left in glyph space, so they can be
                // joined as a quadrilateral even when the text is turned.
                const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
                for (int i = 0; i < 4; ++i) {
                    p.toSpace.map(corners[i][0], corners[i][1], info.corners[i][0], info.corners[i][1]);
                    info.corners[i][0] /= 20;
                    info.corners[i][1] /= 20;
                }
            }
            f(info);
            return true;
        });
    });
    return true;
}

void TextSnapshot::clearSelections(SObject* root) const {
    SObject* clip = resolveClip(root);
    if (!clip) return;
    for (const Run& run : runs_)
        if (SObject* k = run.field ? nullptr : runObject(*clip, run)) clearStaticTextSelection(*k);
}

} // namespace coreplayer
