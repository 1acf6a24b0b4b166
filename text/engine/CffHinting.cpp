// Blue zones and hint maps of CFF glyphs (vertical hinting only: x is
// scaled uniformly).
#include "text/engine/CffHinting.h"

#include "text/engine/CffFont.h"

#include <algorithm>
#include <cmath>

namespace qel::textengine {

namespace {

// Fits the horizontal stems of CFF glyphs to the pixel grid and turns the result into a
// piecewise-linear map from character y to device y. For one scale, CffBlues::init turns the
// private DICT's blue values into alignment zones, and capture snaps a stem edge lying in one of
// them. CffHintMap::build gathers the edges of the enabled stems, captured ones first, lets adjust
// move the rest to pixel boundaries and records each result in its stem, so that later maps of the
// same glyph reuse it. An initial map holding just the captured stems gives the others their
// starting positions. A map has to be reset and built before map() can follow its edges.
constexpr double kMinCounter = 0.5; // pixels kept between hinted edges
double roundHalfUp(double v) { return std::floor(v + 0.5); }

} // namespace

// Recomputes everything that depends on the scale s (pixels per character unit) and on the
// darkening, so it must run again when either changes. The flags and zones are cleared first
// because the object is reused from size to size.
void CffBlues::init(const CffFont& font, const EngineFont* engineFont, double s, double darken) {
    darkenY = darken;
    const CffPrivate& p = font.privateDict();
    scale = s;
    blueScale = p.blueScale / 65536.0;
    blueShift = p.blueShift / 65536.0;
    blueFuzz = p.blueFuzz / 65536.0;
    zones.clear();
    useEmBox = false;
    suppressOvershoot = false;
    boost = 0;
    // The em box from the typographic ascender and descender when they
    // span the em.
    double upem = engineFont && engineFont->unitsPerEm() ? engineFont->unitsPerEm() : 1000;
    double emBottom = -120, emTop = 880;
    if (engineFont) {
        int32_t asc = 0, desc = 0, gap = 0;
        engineFont->lineMetrics(&asc, &desc, &gap);
        // The two metrics count only if they span exactly one em, such as 880 and -120 in an em of
        // 1000, which requires a descender with a negative sign. Otherwise the defaults above
        // stay.
        if (double(asc) - desc == upem) emBottom = desc, emTop = asc;
    }
    const int32_t* bv = p.blueValues;
    bool noBlues = p.blueCount < 2;
    // True when both zones lie wholly outside the em box, so that they could not align anything
    // drawn inside it.
    bool emBoxPairs = (p.blueCount == 4 || p.blueCount == 5) && bv[0] / 65536.0 < emBottom &&
                      bv[1] / 65536.0 < emBottom && bv[2] / 65536.0 > emTop && bv[3] / 65536.0 > emTop;
    if (p.languageGroup == 1 && (noBlues || emBoxPairs)) {
        useEmBox = true;
        this->emBottom.flags = CffHintEdge::kGhostBottom | CffHintEdge::kLocked | CffHintEdge::kSynthetic;
        this->emBottom.coord = emBottom;
        // The half pixel pushes each edge outward from the rounded box. At s = 0.02 the bottom
        // -120 gives -2.4, rounded to -2 and placed at -2.5, and the top 880 gives 17.6, rounded
        // to 18 and placed at 18.5.
        this->emBottom.dev = roundHalfUp(emBottom * s) - 0.5;
        this->emTop.flags = CffHintEdge::kGhostTop | CffHintEdge::kLocked | CffHintEdge::kSynthetic;
        this->emTop.coord = emTop + 2 * darkenY;
        this->emTop.dev = roundHalfUp(emTop * s) + 0.5;
        // With the em box in use the zone list stays empty, so capture() matches nothing and
        // build() inserts the two locked edges instead.
        return;
    }
    double maxHeight = 0;
    // The values come in pairs of bottom and top, and an odd last value is ignored. The first pair
    // is the baseline zone, whose flat edge is its top; the later pairs are top zones, whose flat
    // edge is their bottom. Top zones rise by twice darkenY to match the raised top edges of
    // edgesOf().
    for (int i = 0; i + 1 < p.blueCount && i < 14; i += 2) {
        double b = bv[i] / 65536.0, t = bv[i + 1] / 65536.0;
        if (t < b) continue;
        maxHeight = std::max(maxHeight, t - b);
        if (i == 0) zones.push_back(Zone{b, t, t, 0, true});
        else zones.push_back(Zone{b + 2 * darkenY, t + 2 * darkenY, b + 2 * darkenY, 0, false});
    }
    for (int i = 0; i + 1 < p.otherCount && i < 10; i += 2) {
        double b = p.otherBlues[i] / 65536.0, t = p.otherBlues[i + 1] / 65536.0;
        if (t < b) continue;
        maxHeight = std::max(maxHeight, t - b);
        zones.push_back(Zone{b, t, t, 0, true});
    }
    // Family snapping: flat edges move to the family's when within a pixel.
    double unitsPerPixel = s > 0 ? 1.0 / s : 0;
    for (Zone& z : zones) {
        if (z.bottomZone) {
            double best = unitsPerPixel;
            for (int i = 1; i < p.familyOtherCount; i += 2) {
                double v = p.familyOtherBlues[i] / 65536.0, d = std::fabs(z.flat - v);
                if (d < best) {
                    best = d;
                    z.flat = v;
                    if (d == 0) break;
                }
            }
            if (p.familyCount >= 2) {
                // Index 1 is the top of the family's first pair, the counterpart of the baseline
                // zone's flat edge.
                double v = p.familyBlues[1] / 65536.0, d = std::fabs(z.flat - v);
                if (d < best) z.flat = v;
            }
        } else {
            double best = unitsPerPixel;
            // Starts at index 2 to skip the baseline pair and reads the bottom of each top zone,
            // raised like the font's own zones so that the distances compare.
            for (int i = 2; i + 1 < p.familyCount; i += 2) {
                double v = p.familyBlues[i] / 65536.0 + 2 * darkenY, d = std::fabs(z.flat - v);
                if (d < best) {
                    best = d;
                    z.flat = v;
                }
            }
        }
    }
    // Overshoot suppression ends at the latest where the tallest zone reaches one pixel. A zone 30
    // units high lowers a blueScale of 0.0396 to 1/30, about 0.0333.
    if (maxHeight > 0 && 1.0 / maxHeight < blueScale) blueScale = 1.0 / maxHeight;
    if (s < blueScale) {
        suppressOvershoot = true;
        // The boost grows as the size shrinks and stays below half a pixel. With s = 0.02 and
        // blueScale = 0.04 it is 0.3, so a flat edge at 465 units goes from 9.3 to 9.6 and rounds
        // to 10 instead of 9.
        boost = darkenY != 0 ? 0 : std::min(0.6 * (1.0 - s / blueScale), 0x7FFF / 65536.0);
    }
    for (Zone& z : zones) z.devFlat = roundHalfUp(z.bottomZone ? z.flat * s - boost : z.flat * s + boost);
}

// The first zone that fits an edge of its own kind wins. The whole stem moves by the same amount
// and both edges are locked, so the width stays and adjust() leaves the stem alone. Returns false,
// with the edges untouched, when no zone fits.
bool CffBlues::capture(CffHintEdge* bottom, CffHintEdge* top) const {
    for (const Zone& z : zones) {
        if (z.bottomZone) {
            if (!bottom->valid() || !bottom->bottom()) continue;
            if (bottom->coord < z.bottom - blueFuzz || bottom->coord > z.top + blueFuzz) continue;
            double pos;
            // Below blueScale each captured edge lands on the flat position. Above it, an edge at
            // least blueShift beyond the flat edge keeps an overshoot of one pixel or more: with
            // devFlat 0, an edge at -0.3 would round to 0 but goes to -1.
            if (suppressOvershoot) pos = z.devFlat;
            else if (z.top - bottom->coord >= blueShift) pos = std::min(roundHalfUp(bottom->dev), z.devFlat - 1);
            else pos = roundHalfUp(bottom->dev);
            double move = pos - bottom->dev;
            bottom->dev += move;
            bottom->flags |= CffHintEdge::kLocked;
            if (top->valid()) {
                top->dev += move;
                top->flags |= CffHintEdge::kLocked;
            }
            return true;
        }
        if (!top->valid() || !top->top()) continue;
        if (top->coord < z.bottom - blueFuzz || top->coord > z.top + blueFuzz) continue;
        double pos;
        if (suppressOvershoot) pos = z.devFlat;
        else if (top->coord - z.bottom >= blueShift) pos = std::max(roundHalfUp(top->dev), z.devFlat + 1);
        else pos = roundHalfUp(top->dev);
        double move = pos - top->dev;
        top->dev += move;
        top->flags |= CffHintEdge::kLocked;
        if (bottom->valid()) {
            bottom->dev += move;
            bottom->flags |= CffHintEdge::kLocked;
        }
        return true;
    }
    return false;
}

void CffHintMap::edgesOf(const std::vector<CffStem>& stems, int index, CffHintEdge* bottom, CffHintEdge* top) const {
    const CffStem& st = stems[size_t(index)];
    *bottom = CffHintEdge{};
    *top = CffHintEdge{};
    double width = st.top - st.bottom;
    // Widths of -21 and -20 mark ghost stems with a single real edge. A stem from 21 to 0 has
    // width -21 and yields just a bottom edge at 0. Other negative widths are ordinary stems given
    // upside down, so their ends are swapped.
    if (width == -21) {
        bottom->flags = CffHintEdge::kGhostBottom;
        bottom->coord = st.top;
    } else if (width == -20) {
        top->flags = CffHintEdge::kGhostTop;
        top->coord = st.bottom;
    } else if (width < 0) {
        bottom->flags = CffHintEdge::kPairBottom;
        bottom->coord = st.top;
        top->flags = CffHintEdge::kPairTop;
        top->coord = st.bottom;
    } else {
        bottom->flags = CffHintEdge::kPairBottom;
        bottom->coord = st.bottom;
        top->flags = CffHintEdge::kPairTop;
        top->coord = st.top;
    }
    if (top->valid() && blues_) top->coord += 2 * blues_->darkenY;
    for (CffHintEdge* e : {bottom, top}) {
        if (!e->valid()) continue;
        e->stem = index;
        // A stem already placed by an earlier map of this glyph returns at the same position and
        // locked, so a change of hint mask does not shift it.
        if (st.used) {
            e->dev = e == bottom ? st.devBottom : st.devTop;
            e->flags |= CffHintEdge::kLocked;
        } else {
            e->dev = e->coord * scale_;
        }
        e->scale = scale_;
    }
}

// Keeps edges_ sorted by both coord and dev, with the two edges of a pair next to each other. A
// stem that would break this is dropped silently, so those inserted first take precedence.
void CffHintMap::insert(CffHintEdge bottom, CffHintEdge top) {
    CffHintEdge* first;
    CffHintEdge* second = nullptr;
    if (bottom.valid() && top.valid()) {
        if (top.coord < bottom.coord) return;
        first = &bottom;
        second = &top;
    } else if (bottom.valid()) {
        first = &bottom;
    } else if (top.valid()) {
        first = &top;
    } else {
        return;
    }
    CffHintEdge* last = second ? second : first;
    size_t at = 0;
    while (at < edges_.size() && edges_[at].coord <= first->coord) ++at;
    if (at < edges_.size()) {
        if (second && edges_[at].coord < second->coord) return; // would straddle
        if (edges_[at].flags & CffHintEdge::kPairTop) return;    // inside a pair
    }
    if (initial_ && initial_->valid() && !first->locked()) {
        if (second) {
            // The middle of the stem goes through the initial map while its width keeps the plain
            // scale, so a stretched zone around it does not change its thickness.
            double mid = (first->coord + second->coord) / 2, half = (second->coord - first->coord) / 2 * scale_;
            double m = initial_->map(mid);
            first->dev = m - half;
            second->dev = m + half;
        } else {
            first->dev = initial_->map(first->coord);
        }
    }
    // Device positions out of order would make the map run backwards between two edges.
    if (at > 0 && first->dev < edges_[at - 1].dev) return;
    if (at < edges_.size() && last->dev > edges_[at].dev) return;
    if (edges_.size() + (second ? 2 : 1) > size_t(kMaxEdges)) return;
    edges_.insert(edges_.begin() + long(at), *first);
    if (second) edges_.insert(edges_.begin() + long(at) + 1, *second);
}

void CffHintMap::adjust() {
    struct Saved {
        size_t index;
        double move;
    };
    std::vector<Saved> saved;
    auto setScale = [&](size_t i) {
        if (i + 1 < edges_.size() && edges_[i + 1].coord != edges_[i].coord)
            edges_[i].scale = (edges_[i + 1].dev - edges_[i].dev) / (edges_[i + 1].coord - edges_[i].coord);
    };
    for (size_t i = 0; i < edges_.size();) {
        bool isPair = (edges_[i].flags & CffHintEdge::kPairBottom) && i + 1 < edges_.size();
        size_t j = isPair ? i + 1 : i;
        if (!edges_[i].locked()) {
            CffHintEdge& lo = edges_[i];
            CffHintEdge& hi = edges_[j];
            double upLo = std::ceil(lo.dev) - lo.dev, downLo = std::floor(lo.dev) - lo.dev;
            double upHi = std::ceil(hi.dev) - hi.dev, downHi = std::floor(hi.dev) - hi.dev;
            // The shortest move up or down that brings either edge to a pixel boundary. A pair at
            // 10.3 and 11.9 has moveUp 0.1 and moveDown -0.3, so with room on both sides it goes
            // to 10.4 and 12.0.
            double moveUp = std::min(upLo, upHi), moveDown = std::max(downLo, downHi);
            bool roomUp = j + 1 >= edges_.size() || edges_[j + 1].dev >= hi.dev + moveUp + kMinCounter;
            bool roomDown = i == 0 || edges_[i - 1].dev <= lo.dev + moveDown - kMinCounter;
            double move = 0;
            bool save = false;
            if (roomUp && roomDown) move = -moveDown < moveUp ? moveDown : moveUp;
            else if (roomUp) move = moveUp;
            else if (roomDown) {
                move = moveDown;
                // The upward move was the shorter one but was blocked by the next edge. It is
                // remembered in case that edge itself moves up later.
                save = moveUp < -moveDown;
            } else {
                save = true;
            }
            lo.dev += move;
            if (isPair) hi.dev += move;
            if (save && j + 1 < edges_.size() && !edges_[j + 1].locked())
                saved.push_back(Saved{i, move == moveDown ? moveUp - moveDown : moveUp});
        }
        if (i > 0) setScale(i - 1);
        if (isPair) setScale(i);
        i = j + 1;
    }
    // Runs from the top down, so that an upper stem's late move can make room for the one below
    // it.
    for (size_t k = saved.size(); k-- > 0;) {
        size_t i = saved[k].index;
        bool isPair = (edges_[i].flags & CffHintEdge::kPairBottom) && i + 1 < edges_.size();
        size_t j = isPair ? i + 1 : i;
        if (j + 1 < edges_.size() && edges_[j + 1].dev >= edges_[j].dev + saved[k].move + kMinCounter) {
            edges_[i].dev += saved[k].move;
            if (isPair) edges_[j].dev += saved[k].move;
            if (i > 0) setScale(i - 1);
            setScale(i);
            setScale(j);
        }
    }
}

void CffHintMap::build(std::vector<CffStem>& stems, const std::vector<uint8_t>* mask, bool isInitial) {
    // The initial map has to exist before insert() asks it for positions. It is built from all
    // stems, whatever the mask.
    if (!isInitial && initial_ && !initial_->valid()) initial_->build(stems, nullptr, true);
    edges_.clear();
    last_ = 0;
    std::vector<bool> enabled(stems.size(), mask == nullptr);
    if (mask)
        for (size_t i = 0; i < stems.size(); ++i)
            enabled[i] = (i / 8) < mask->size() && ((*mask)[i / 8] & (0x80 >> (i % 8)));
    if (blues_ && blues_->useEmBox) {
        insert(blues_->emBottom, CffHintEdge{});
        insert(CffHintEdge{}, blues_->emTop);
    }
    // Reused and captured stems go in first: they are locked, and insert() would reject them if a
    // free stem already held the place.
    for (size_t i = 0; i < stems.size(); ++i) {
        if (!enabled[i]) continue;
        CffHintEdge b, t;
        edgesOf(stems, int(i), &b, &t);
        bool reused = (b.valid() && b.locked()) || (t.valid() && t.locked());
        if (reused || (blues_ && blues_->capture(&b, &t))) {
            insert(b, t);
            enabled[i] = false;
        }
    }
    if (isInitial) {
        bool above = true, below = true;
        for (const CffHintEdge& e : edges_) {
            above = above && e.coord > 0;
            below = below && e.coord < 0;
        }
        // Without edges on both sides of the baseline, or one on it, a locked edge maps 0 to 0 so
        // that the baseline stays put.
        if (edges_.empty() || above || below) {
            CffHintEdge zero;
            zero.flags = CffHintEdge::kGhostBottom | CffHintEdge::kLocked | CffHintEdge::kSynthetic;
            zero.scale = scale_;
            insert(zero, CffHintEdge{});
        }
    } else {
        // The initial map holds the captured stems only; the others go
        // into the maps of the hint masks, placed through it.
        for (size_t i = 0; i < stems.size(); ++i) {
            if (!enabled[i]) continue;
            CffHintEdge b, t;
            edgesOf(stems, int(i), &b, &t);
            insert(b, t);
        }
    }
    // adjust() replaces this scale between neighbouring edges. The topmost edge keeps it, which
    // gives map() its slope above the last edge.
    for (CffHintEdge& e : edges_) e.scale = scale_;
    adjust();
    if (!isInitial)
        for (const CffHintEdge& e : edges_) {
            if ((e.flags & CffHintEdge::kSynthetic) || e.stem < 0) continue;
            CffStem& st = stems[size_t(e.stem)];
            if (e.bottom()) st.devBottom = e.dev;
            else st.devTop = e.dev;
            st.used = true;
        }
    valid_ = true;
}

// Takes the segment containing y, starting from the one used last since successive points tend to
// be close. With edges 0 to 0 and 500 to 10, y = 250 gives 5. Outside the edges the plain scale
// continues from the nearest edge, and without edges or hinting y is just scaled.
double CffHintMap::map(double y) {
    if (edges_.empty() || !hinting_) return y * scale_;
    size_t i = last_ < edges_.size() ? last_ : 0;
    while (i + 1 < edges_.size() && edges_[i + 1].coord <= y) ++i;
    while (i > 0 && edges_[i].coord > y) --i;
    last_ = i;
    if (y < edges_[0].coord) return (y - edges_[0].coord) * scale_ + edges_[0].dev;
    return (y - edges_[i].coord) * edges_[i].scale + edges_[i].dev;
}

} // namespace qel::textengine
