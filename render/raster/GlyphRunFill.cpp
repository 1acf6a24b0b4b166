/*
 * Collects glyph items, finds the ones that touch the current row and composites their coverage
 * into the wide pixels of a span. Items are appended first, prepare then sorts the index by top
 * row, and the span procedures at the end call composite, which has activateRow keep a
 * left-to-right list of the row's glyphs. Band copies read the items and index of one source run
 * but keep row trackers and an active list of their own, so the source must be prepared before a
 * band scans it. Images come either from the glyph cache, fetched when a row first needs them, or
 * from ownImages.
 */
#include "render/raster/GlyphRunFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/raster/RColor.h"
#include "render/raster/RRasterizer.h"
#include "render/raster/SpanProcs.h"

namespace coreplayer {

bool GlyphAASettings::operator==(const GlyphAASettings& o) const {
    // Compares bits, not numbers: 0.0 and -0.0 differ here, while a NaN equals one with the same
    // bits.
    return std::memcmp(values, o.values, sizeof values) == 0;
}

uint32_t glyphRunColour(uint32_t argb, const ColorTransform* transform) {
    WideColor c{uint16_t(argb & 255), uint16_t((argb >> 8) & 255), uint16_t((argb >> 16) & 255), uint16_t(argb >> 24)};
    if (transform && transform->flags) ColorTransform::applyToWideColors(*transform, &c, 1);
    // The transform works on 16-bit channels, so each one is limited to 255 before it is packed
    // into a byte.
    const uint32_t a = std::min<uint32_t>(c.alpha, 255);
    auto p = [a](uint32_t v) {
        v = std::min<uint32_t>(v, 255);
        // Adding 1 to alpha lets the shift by 8 stand in for a division by 255: v = 255 with a =
        // 127 gives 255 * 128 >> 8 = 127.
        return a > 254 ? v : (v * (a + 1)) >> 8;
    };
    return a << 24 | p(c.red) << 16 | p(c.green) << 8 | p(c.blue);
}

int textContrastClass(uint32_t argb) {
    // The weighted sum runs from 0 to 2550. Full blue gives 255 and falls in class 2, full red
    // gives 765 and class 3, full green gives 1530 and class 5, white class 7.
    const int32_t l = 3 * int32_t((argb >> 16) & 255) + 6 * int32_t((argb >> 8) & 255) + int32_t(argb & 255);
    if (l < 255) return 1;
    if (l <= 764) return 2;
    if (l < 1275) return 3;
    if (l < 1530) return 4;
    if (l < 1785) return 5;
    if (l < 2040) return 6;
    return 7;
}

const GlyphRunTables& GlyphRunTables::get() {
    // Built on the first call and shared from then on; the language makes this initialisation
    // happen once even when several threads arrive together.
    static const GlyphRunTables tables = [] {
        GlyphRunTables t{};
        for (int i = 0; i < 256; ++i) {
            // An exponent of 1.8 leads to linear light and its inverse leads back: 128 becomes 74,
            // and 74 becomes 128 again.
            t.gammaToLinear[i] = uint8_t(std::lround(255.0 * std::pow(i / 255.0, 1.8)));
            t.linearToGamma[i] = uint8_t(std::lround(255.0 * std::pow(i / 255.0, 1.0 / 1.8)));
        }
        // Each class a power curve through its value at 124: classes 1 and
        // 2 darken, 3 is close to the identity, 4 to 7 lighten.
        static const int at124[7] = {79, 84, 116, 130, 139, 148, 158};
        for (int k = 0; k < 7; ++k) {
            // Solves (124 / 255)^e = at124[k] / 255 for e. Class 1 gets about 1.63 and class 7
            // about 0.66; 0 and 255 map to themselves on every curve.
            const double e = std::log(at124[k] / 255.0) / std::log(124.0 / 255.0);
            for (int i = 0; i < 256; ++i) t.contrastCurves[k][i] = uint8_t(std::lround(255.0 * std::pow(i / 255.0, e)));
        }
        return t;
    }();
    return tables;
}

GlyphRunFill::GlyphRunFill() {
    reserve(32);
    // activateRow grows this list by doubling, so it must never start with size zero.
    active_.resize(8);
    settings_.reserve(2);
}

GlyphRunFill::~GlyphRunFill() {
    if (!shared_) releaseGlyphs();
}

bool GlyphRunFill::reserve(int32_t n) {
    if (shared_) return false;
    if (n <= int32_t(items_.size())) return true;
    if (n >= kMaxItems) return false;
    // Resizing may move the items, which would leave the old pointers in index_ dangling; that is
    // why the whole index is rebuilt below.
    items_.resize(size_t(n));
    index_.resize(size_t(n));
    // Every index entry points at its own item again.
    for (int32_t i = 0; i < n; ++i) index_[size_t(i)] = Entry{i < count_ ? items_[size_t(i)].top : 0, &items_[size_t(i)]};
    return true;
}

void GlyphRunFill::addGlyph(const GlyphRunItem& item, const GlyphAASettings& settings) {
    if (shared_) return;
    // Equal settings share one entry, and items store only its 16-bit index. A glyph that would
    // need an entry past that range is dropped. The entries outlive releaseGlyphs.
    auto it = std::find(settings_.begin(), settings_.end(), settings);
    int16_t s;
    if (it != settings_.end()) {
        s = int16_t(it - settings_.begin());
    } else {
        if (settings_.size() >= 0x7fff) return;
        settings_.push_back(settings);
        s = int16_t(settings_.size() - 1);
    }
    appendItem(item, s);
}

void GlyphRunFill::appendItem(const GlyphRunItem& item, int16_t settingsIndex) {
    if (shared_) return;
    if (inUse_) {
        // A new list after a paint: the old images go back first.
        releaseGlyphs();
    }
    // Capacity doubles as the list grows. When reserve refuses, the glyph is dropped without a
    // report, so a caller that needs to know must compare count_ before and after.
    if (count_ >= int32_t(items_.size()) && !reserve(items_.empty() ? 20 : int32_t(items_.size()) * 2)) return;
    GlyphRunItem& to = items_[size_t(count_)];
    to = item;
    to.settingsIndex = settingsIndex;
    index_[size_t(count_)] = Entry{to.top, &to};
    ++count_;
}

void GlyphRunFill::addCoverageGlyph(std::shared_ptr<const void> holder, const uint8_t* coverage, int32_t width,
                                    int32_t height, int32_t x, int32_t top, uint32_t colour, SRECT& box) {
    if (shared_ || !coverage || width <= 0 || height <= 0 || width > 0xffff || height > 0xffff) return;
    // A run painted already starts a new list (and lets go of its images) first.
    if (inUse_) releaseGlyphs();
    const int32_t before = count_;
    GlyphRunImage image;
    image.width = uint16_t(width);
    image.height = uint16_t(height);
    // Rows count up from the bottom, so the pointer starts at the last stored row and steps back.
    // With width 3 and height 4 it starts at byte 9, and row 3 lands on byte 0.
    image.bottomRow = coverage + size_t(height - 1) * size_t(width);
    image.rowStep = -width;
    // Pushed only after the release above: if appendItem did the releasing, it would clear this
    // image too. A deque keeps the addresses of earlier images stable as it grows, and the items
    // point at them.
    ownImages.push_back(image);
    GlyphRunItem item;
    item.x = x;
    item.xEnd = x + width;
    item.top = top;
    item.bottom = top + height - 1;
    item.colour = colour;
    item.image = &ownImages.back();
    // State 1 keeps the image away from the glyph cache, both for fetching and for releasing.
    item.state = 1;
    item.gamma = 1;
    addGlyph(item, GlyphAASettings{});
    // The glyph was dropped, so its image goes too and box stays as it was.
    if (count_ == before) {
        ownImages.pop_back();
        return;
    }
    holds.push_back(std::move(holder));
    if (SRECT::isEmpty(box)) {
        // bottom is the last row itself, while the box ends one past it: top 5 with height 3 gives
        // bottom 7 and ymax 8.
        box = SRECT{item.x, item.xEnd, item.top, item.bottom + 1};
    } else {
        box.xmin = std::min(box.xmin, item.x), box.xmax = std::max(box.xmax, item.xEnd);
        box.ymin = std::min(box.ymin, item.top), box.ymax = std::max(box.ymax, item.bottom + 1);
    }
}

void GlyphRunFill::releaseGlyphs() {
    if (shared_) return;
    if (count_ > 0 && glyphCache) {
        // The lock covers only the calls to the cache; with no display mutex the loop runs without
        // one.
        std::unique_lock<std::mutex> lock;
        if (display) lock = std::unique_lock<std::mutex>(*display);
        for (int32_t i = 0; i < count_; ++i) {
            GlyphRunItem& it = items_[size_t(i)];
            if (it.image && it.state != 1) {
                glyphCache->release(it.image);
                it.image = nullptr;
                it.state = 0;
            }
        }
    }
    // prepare has reordered the entries, so each slot is pointed back at the item with its own
    // number. The item storage is kept for the next list.
    for (size_t i = 0; i < items_.size(); ++i) index_[i] = Entry{0, &items_[i]};
    count_ = 0;
    activeCount_ = 0;
    inUse_ = false;
    holds.clear();
    ownImages.clear();
}

void GlyphRunFill::prepare() {
    // Further calls during the same paint return here and leave the sorted index and row trackers
    // alone. For a band copy nothing is done, as it reads the source's index.
    if (shared_ || inUse_) return;
    inUse_ = true;
    for (int32_t i = 0; i < count_; ++i) index_[size_t(i)].key = index_[size_t(i)].item->top;
    // activateRow stops at the first item that starts below its row, which is right only in this
    // order. Stable sorting keeps glyphs with the same top in the order they were added.
    std::stable_sort(index_.begin(), index_.begin() + count_, [](const Entry& a, const Entry& b) { return a.key < b.key; });
    // A current row beyond the others and an empty valid range make the first activateRow build
    // its list from scratch.
    currentY_ = 0x7fff;
    validFrom_ = validTo_ = -0x7fff;
    activeCursor_ = firstCandidate_ = 0;
    lastX_ = 0;
    activeCount_ = 0;
}

void GlyphRunFill::initBandCopy(RRasterizer* band, GlyphRunFill& src) {
    owner_ = band;
    // A copy of a copy links straight to the first run, so source() needs one step only. The
    // pointer is not owned: the source must outlive the band copy.
    shared_ = src.shared_ ? src.shared_ : &src;
    display = src.display;
    glyphCache = src.glyphCache;
    count_ = 0;
    currentY_ = 0x7fff;
    validFrom_ = validTo_ = -0x7fff;
    activeCursor_ = firstCandidate_ = 0;
    lastX_ = 0;
    activeCount_ = 0;
    if (active_.size() < 8) active_.resize(8);
}

void GlyphRunFill::activateRow(int32_t y) {
    if (y == currentY_) return;
    // firstCandidate_ only moves forward, so going back up the page has to restart it.
    if (y < currentY_) {
        validFrom_ = validTo_ = -0x7fff;
        firstCandidate_ = 0;
    }
    currentY_ = y;
    // The list is reused for rows in [validFrom_, validTo_). With glyphs on rows 10..20 and
    // 30..40, row 12 sets the range 10..30, and the list is next rebuilt at row 30. A glyph that
    // has ended may thus still be listed, and composite skips it.
    if (y >= validTo_ || y < validFrom_) {
        GlyphRunFill* src = source();
        const int32_t n = src->count_;
        const Entry* index = src->index_.data();
        activeCount_ = 0;
        while (firstCandidate_ < n && index[firstCandidate_].item->bottom < y) ++firstCandidate_;
        bool allTaken = true;
        int32_t firstTop = 0;
        bool haveFirst = false;
        std::unique_lock<std::mutex> lock;
        for (int32_t i = firstCandidate_; i < n; ++i) {
            GlyphRunItem* it = index[i].item;
            // Until a glyph is active, firstTop follows the scan. In a gap between glyphs the
            // range therefore comes out empty, and the next row looks again.
            if (!haveFirst || activeCount_ == 0) firstTop = it->top, haveFirst = true;
            if (y < it->top) {
                validFrom_ = firstTop;
                validTo_ = it->top;
                allTaken = false;
                break;
            }
            if (it->state != 1 && !it->image && src->glyphCache) {
                // Taken at the first missing image and held until the rebuild ends. If fetch
                // returns null, the glyph is left out now and tried again at the next rebuild.
                if (display && !lock.owns_lock()) lock = std::unique_lock<std::mutex>(*display);
                if (!it->image) it->image = src->glyphCache->fetch(*it);
            }
            if (it->bottom < y || !it->image) continue;
            if (activeCount_ + 2 > int32_t(active_.size())) active_.resize(active_.size() * 2);
            const int32_t kx = std::clamp(it->x, -32768, 32767), ke = std::clamp(it->xEnd, -32768, 32767);
            // The left edge sits in the high half, so sorting by key orders glyphs left to right,
            // then by right edge: x 2 with xEnd 10 gives 0x0002000a. Clamping keeps far-off
            // columns from wrapping into a wrong place.
            active_[size_t(activeCount_++)] = Entry{int32_t(uint32_t(kx) << 16 | (uint32_t(ke) & 0xffff)), it};
        }
        if (allTaken) {
            // No glyph starts further down, so the list holds for the remaining rows.
            validFrom_ = haveFirst ? std::min(firstTop, y) : y;
            validTo_ = 0x7fff;
        }
        std::stable_sort(active_.begin(), active_.begin() + activeCount_,
                         [](const Entry& a, const Entry& b) { return a.key < b.key; });
        if (activeCount_ + 1 > int32_t(active_.size())) active_.resize(active_.size() * 2);
        // The null item ends the scans in composite without a bounds check. It is included in
        // activeCount_, so a count of 1 means that no glyph is active.
        active_[size_t(activeCount_++)] = Entry{0x7fff, nullptr};
    }
    activeCursor_ = 0;
}

namespace {

// Full coverage of opaque text is the text colour (the shifts below would
// leave it a step short of it); other pixels follow the rules as they are.
inline bool full(int32_t sa, int32_t c) { return c >= 255 && sa == 255; }

inline uint16_t plainChannel(int32_t d, int32_t s, int32_t sa, int32_t c) {
    if (full(sa, c)) return uint16_t(s);
    // s is already premultiplied, so this moves d by c / 256 of the way to the full source-over
    // result. White over 0 at coverage 128 gives 255 * 128 >> 8 = 127.
    return uint16_t(d + (((s - ((d * sa) >> 8)) * c) >> 8));
}

// The channel interpolated in linear light toward the text colour.
inline uint16_t gammaChannel(const GlyphRunTables& t, int32_t d, int32_t s, int32_t sa, int32_t c) {
    const int32_t di = std::clamp(d, 0, 255);
    if (full(sa, c)) return uint16_t(s);
    // The target is the colour at full coverage: the text itself if opaque, otherwise the text
    // over the destination. Opaque black over 255 at coverage 128 gives 173, where plainChannel
    // gives 128.
    const int32_t target = sa == 255 ? t.gammaToLinear[s] : t.gammaToLinear[(s + ((di * (256 - sa)) >> 8)) & 255];
    const int32_t g = t.gammaToLinear[di];
    return t.linearToGamma[std::clamp(g + (((target - g) * c) >> 8), 0, 255)];
}

} // namespace

// Shared body of the grey and sub-pixel passes. Each pass skips the images of the other kind, so a
// mixed list is drawn only in part by either.
template <bool Lcd>
void GlyphRunFill::composite(RColor* colour, int32_t x0, int32_t x1, WideColor* dest) {
    if (x0 > 32766 || x1 <= x0) return;
    const int32_t y = colour->owner->rowY;
    activateRow(y);
    if (activeCount_ <= 1) return;
    // Spans that move right along a row resume at the saved cursor; one further left starts over.
    // The cursor passes only glyphs that end at or before x0, which no later span to the right can
    // need.
    int32_t i = x0 >= lastX_ ? activeCursor_ : 0;
    while (active_[size_t(i)].item && active_[size_t(i)].item->xEnd <= x0) ++i;
    if (x0 != lastX_) {
        activeCursor_ = i;
        lastX_ = x0;
    }
    const GlyphRunTables& tables = GlyphRunTables::get();
    for (; active_[size_t(i)].item; ++i) {
        const GlyphRunItem& g = *active_[size_t(i)].item;
        // The list is sorted by left edge, so no glyph after this one can reach the span.
        if (g.x >= x1) break;
        const GlyphRunImage* img = g.image;
        if (g.xEnd <= x0 || !img || y < g.top || y >= g.top + int32_t(img->height)) continue;
        // Turns a screen row into a row counted from the bottom: with top 10 and height 5, y = 10
        // reads row 4 and y = 14 reads row 0.
        const uint8_t* row = img->row(g.top + int32_t(img->height) - 1 - y);
        const int32_t sb = int32_t(g.colour & 255), sg = int32_t((g.colour >> 8) & 255),
                      sr = int32_t((g.colour >> 16) & 255), sa = int32_t(g.colour >> 24);
        if constexpr (!Lcd) {
            if (img->lcd) continue;
            const int32_t from = std::max(x0, g.x), to = std::min(x1, g.x + int32_t(img->width));
            // No contrast class: the coverage as it is.
            const uint8_t* curve = g.contrast >= 1 && g.contrast <= 7 ? tables.contrastCurves[g.contrast - 1] : nullptr;
            for (int32_t x = from; x < to; ++x) {
                const int32_t c = row[x - g.x];
                if (!c) continue;
                WideColor& d = dest[x - x0];
                if (!g.gamma) {
                    d.blue = plainChannel(d.blue, sb, sa, c);
                    d.green = plainChannel(d.green, sg, sa, c);
                    d.red = plainChannel(d.red, sr, sa, c);
                    d.alpha = plainChannel(d.alpha, sa, sa, c);
                } else if (d.alpha < 255) {
                    // The destination is not opaque here, so channels are blended plainly and the
                    // contrast curve adjusts the coverage instead. Over an opaque destination the
                    // linear-light blend is used without the curve, and alpha stays as it is.
                    const int32_t cc = curve ? curve[c] : c;
                    const int32_t da = d.alpha;
                    d.blue = plainChannel(d.blue, sb, sa, cc);
                    d.green = plainChannel(d.green, sg, sa, cc);
                    d.red = plainChannel(d.red, sr, sa, cc);
                    d.alpha = full(sa, cc) ? uint16_t(255) : uint16_t(da + ((cc * (sa - ((da * sa) >> 8))) >> 8));
                } else {
                    d.blue = gammaChannel(tables, d.blue, sb, sa, c);
                    d.green = gammaChannel(tables, d.green, sg, sa, c);
                    d.red = gammaChannel(tables, d.red, sr, sa, c);
                }
            }
        } else {
            if (!img->lcd) continue;
            const int32_t w = int32_t(img->width);
            const int32_t shift = g.gamma ? std::min<int32_t>(g.lcdShift, 2) : 0;
            // A shifted image spills into one extra column on the right, whose coverage comes
            // wholly from its left neighbour.
            const int32_t from = std::max(x0, g.x), to = std::min({x1, g.x + w + (shift ? 1 : 0)});
            auto word = [&](int32_t col) -> uint32_t {
                if (col < 0 || col >= w) return 0;
                uint32_t v;
                // Copied bytewise because the row need not be aligned for a 32-bit read. The mask
                // removes the top byte, which holds a skip count on empty pixels, not coverage.
                std::memcpy(&v, row + size_t(col) * 4, 4);
                return v & 0xffffffu;
            };
            for (int32_t x = from; x < to; ++x) {
                const int32_t col = x - g.x;
                const uint32_t here = word(col);
                int32_t cr = int32_t((here >> 16) & 255), cg = int32_t((here >> 8) & 255), cb = int32_t(here & 255);
                if (shift == 1) {
                    const uint32_t left = word(col - 1);
                    // Sub-pixels run red, green, blue from left to right. With R1 G1 B1 on the
                    // left and R2 G2 B2 here, a shift of 1 gives B1 R2 G2 and a shift of 2 gives
                    // G1 B1 R2. The assignment order matters, since each value is read before it
                    // is overwritten.
                    cb = cg, cg = cr, cr = int32_t(left & 255);
                } else if (shift == 2) {
                    const uint32_t left = word(col - 1);
                    cb = cr, cg = int32_t(left & 255), cr = int32_t((left >> 8) & 255);
                }
                if (!(cr | cg | cb)) continue;
                WideColor& d = dest[x - x0];
                if (!g.gamma) {
                    d.blue = plainChannel(d.blue, sb, sa, cb);
                    d.green = plainChannel(d.green, sg, sa, cg);
                    d.red = plainChannel(d.red, sr, sa, cr);
                } else {
                    d.blue = gammaChannel(tables, d.blue, sb, sa, cb);
                    d.green = gammaChannel(tables, d.green, sg, sa, cg);
                    d.red = gammaChannel(tables, d.red, sr, sa, cr);
                }
            }
        }
    }
}

void GlyphRunFill::compositeGrey(RColor* colour, int32_t x0, int32_t x1, WideColor* dest) {
    composite<false>(colour, x0, x1, dest);
}

void GlyphRunFill::compositeLcd(RColor* colour, int32_t x0, int32_t x1, WideColor* dest) {
    composite<true>(colour, x0, x1, dest);
}

void glyphGreySpan(RColor* c, int32_t x1, int32_t x2, WideColor* work) {
    GlyphRunFill* run = c->glyphRun();
    if (!run || x2 <= x1) return;
    // Without a special blend mode or layer stack the glyphs go straight onto the destination.
    // Otherwise they are drawn alone first and then blended as a fill.
    if (c->blendMode < 2 && !c->layerStack) {
        run->compositeGrey(c, x1, x2, work);
        return;
    }
    WideColor tmp[RRasterizer::kSpan];
    for (int32_t x = x1; x < x2; x += RRasterizer::kSpan) {
        const int32_t end = std::min(x2, x + RRasterizer::kSpan);
        // Compositing reads its destination, so each chunk must start transparent. Gamma glyphs
        // then take the branch for a destination that is not opaque.
        std::memset(tmp, 0, sizeof(WideColor) * size_t(end - x));
        run->compositeGrey(c, x, end, tmp);
        blendFillSpan(c, tmp, work + (x - x1), end - x, false);
    }
}

void glyphLcdSpan(RColor* c, int32_t x1, int32_t x2, WideColor* work) {
    if (GlyphRunFill* run = c->glyphRun()) run->compositeLcd(c, x1, x2, work);
}

void glyphSpanDirect(RColor* c, int32_t x1, int32_t x2, int opaque) {
    RRasterizer* r = c->owner;
    WideColor tmp[RRasterizer::kSpan];
    for (int32_t x = x1; x < x2; x += RRasterizer::kSpan) {
        const int32_t end = std::min(x2, x + RRasterizer::kSpan);
        // The present pixels are read back first because partial coverage mixes with them. Chunks
        // of kSpan keep the buffer at a fixed size.
        r->readSpan(r, x, end, tmp);
        c->paintBlend(c, x, end, tmp);
        r->writeSpan(r, x, end, tmp, opaque);
    }
}

void glyphGreyPixel(RColor* c, int32_t x) {
    // Cleared first, so the result is the glyph colour alone, and it stays transparent where no
    // glyph covers x.
    c->colour = WideColor{0, 0, 0, 0};
    if (GlyphRunFill* run = c->glyphRun()) run->compositeGrey(c, x, x + 1, &c->colour);
}

void glyphLcdPixel(RColor* c, int32_t x) {
    // Unlike the grey version this does not clear c->colour: the glyph is composited over whatever
    // it already holds.
    if (GlyphRunFill* run = c->glyphRun()) run->compositeLcd(c, x, x + 1, &c->colour);
}

} // namespace coreplayer
