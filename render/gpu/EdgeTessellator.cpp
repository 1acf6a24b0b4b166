#include "render/gpu/EdgeTessellator.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <limits>

#include "player/kit/CpuWorkerPool.h"
#include "render/gpu/GPUShape.h"
#include "render/raster/RColor.h"
#include "render/raster/REdge.h"

namespace coreplayer {

int32_t EdgeTessellator::colourIndex(RColor* c)
{
    if (!c)
        return -1;
    // Most drawings have a handful of colours: a linear search beats a
    // map until there are more.
    constexpr size_t kSearched = 16;
    if (colours_.size() <= kSearched) {
        for (size_t i = 0; i < colours_.size(); ++i)
            if (colours_[i] == c)
                return int32_t(i);
    } else {
        const auto found = colourMap_.find(c);
        if (found != colourMap_.end())
            return found->second;
    }
    colours_.push_back(c);
    const int32_t index = int32_t(colours_.size() - 1);
    if (colours_.size() == kSearched + 1) {
        for (size_t i = 0; i < colours_.size(); ++i)
            colourMap_.emplace(colours_[i], int32_t(i));
    } else if (colours_.size() > kSearched + 1) {
        colourMap_.emplace(c, index);
    }
    return index;
}

void EdgeTessellator::addSegment(double x0, double y0, double x1, double y1, const REdge& e)
{
    if (!(y0 != y1) || !std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
        return;
    if (segments_.size() >= limits_.maxSegments) {
        overLimit_ = true;
        return;
    }
    int8_t dir = e.direction >= 0 ? 1 : -1;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dir = int8_t(-dir);
    }
    Segment s{x0, y0, x1, y1, (x1 - x0) / (y1 - y0), colourIndex(e.colour1), colourIndex(e.colour2), e.fillRule, dir};
    segments_.push_back(s);
}

bool EdgeTessellator::flatten(const REdge* edges, double unitsPerPixel)
{
    const double k = unitsPerPixel > 0 ? 1.0 / unitsPerPixel : 1.0;
    for (const REdge* e = edges; e && !overLimit_; e = e->next) {
        if (!e->colour1)
            continue;
        const double x1 = e->x1 * k, y1 = e->y1 * k, x2 = e->x2 * k, y2 = e->y2 * k;
        if (e->isLine) {
            addSegment(x1, y1, x2, y2, *e);
            continue;
        }
        const double cx = e->cx * k, cy = e->cy * k;
        // The chord error of n equal parameter steps of a quadratic is
        // |p0 - 2c + p2| / (4 n^2).
        const double ddx = x1 - 2 * cx + x2, ddy = y1 - 2 * cy + y2;
        const double dd = std::hypot(ddx, ddy);
        int n = 1;
        if (dd > 0 && std::isfinite(dd))
            n = int(std::clamp(std::ceil(std::sqrt(dd / (4 * limits_.tolerance))), 1.0, double(limits_.maxCurveSegments)));
        double px = x1, py = y1;
        const bool down = y2 >= y1;
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            const double qx = i == n ? x2 : u * u * x1 + 2 * u * t * cx + t * t * x2;
            double qy = i == n ? y2 : u * u * y1 + 2 * u * t * cy + t * t * y2;
            // The curve's y goes one way: a rounding must not turn it back
            // (pieces of no visible height, wide as the curve, going to and
            // fro), and a level curve gives no piece.
            qy = down ? std::clamp(qy, py, y2) : std::clamp(qy, y2, py);
            addSegment(px, py, qx, qy, *e);
            px = qx;
            py = qy;
        }
    }
    return !overLimit_;
}

bool EdgeTessellator::room(size_t n)
{
    if (overLimit_ || vertexCount_ + n > limits_.maxVertices) {
        overLimit_ = true;
        return false;
    }
    vertexCount_ += n;
    return true;
}

void EdgeTessellator::emit(int32_t colour, double xlt, double xrt, double xlb, double xrb, double yt, double yb)
{
    if (!(xrt - xlt > 1e-9) && !(xrb - xlb > 1e-9))
        return;
    if (!room(4))
        return;
    GPUFillMesh& m = meshes_[size_t(colour)];
    if (m.batches.empty() || m.batches.back().vertexCount + 4 > limits_.batchVertices) {
        GPUTriangleBatch b;
        b.firstVertex = uint32_t(m.vertices.size() / 2);
        b.firstIndex = uint32_t(m.indices.size());
        m.batches.push_back(b);
    }
    GPUTriangleBatch& b = m.batches.back();
    const uint16_t base = uint16_t(b.vertexCount);
    const float v[8] = {float(xlt), float(yt), float(xrt), float(yt), float(xlb), float(yb), float(xrb), float(yb)};
    m.vertices.insert(m.vertices.end(), v, v + 8);
    const uint16_t idx[6] = {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 1), uint16_t(base + 3),
                             uint16_t(base + 2)};
    m.indices.insert(m.indices.end(), idx, idx + 6);
    b.vertexCount += 4;
    b.indexCount += 6;
}

void EdgeTessellator::span(int32_t colour, const Active& l, const Active& r, double yt, double yb)
{
    const double xlt = l.xt, xrt = r.xt, xlb = l.xb, xrb = r.xb;
    if (!(xrt - xlt > 1e-9) && !(xrb - xlb > 1e-9))
        return;
    // Only opaque solid colours chain: a chain's sides pass the corners of
    // the pieces beside it, and where those round apart a sample may be
    // covered twice, which only a colour that blends would show.
    if (!opaque_[size_t(colour)]) {
        emit(colour, xlt, xrt, xlb, xrb, yt, yb);
        return;
    }
    const size_t c = size_t(colour);
    // Chains longer than this end, so that one always fits a batch.
    const size_t longest = std::max<size_t>(2, std::min<size_t>(1024, (limits_.batchVertices - 4) / 2));
    std::vector<uint32_t>& before = previous_[c];
    uint32_t& at = cursor_[c];
    while (at < before.size() && chains_[before[at]].xlb < xlt)
        ++at;
    if (!chainListed_[c]) {
        chainListed_[c] = 1;
        chainColours_.push_back(colour);
    }
    if (at < before.size()) {
        const uint32_t id = before[at];
        Chain& ch = chains_[id];
        if (ch.xlb == xlt && ch.xrb == xrt && ch.yb == yt && ch.band + 1 == band_ && ch.left.size() < 2 * longest &&
            ch.right.size() < 2 * longest) {
            // A new segment on a side is a corner of the polygon; along one
            // segment the sides need none, unless the band's lower end left
            // the segment. (A chain whose lower end left its segment goes
            // on only where the next band begins exactly there.)
            if (ch.l != l.s || l.moved)
                ch.left.insert(ch.left.end(), {xlt, yt});
            if (ch.r != r.s || r.moved)
                ch.right.insert(ch.right.end(), {xrt, yt});
            ch.l = l.s, ch.r = r.s, ch.xlb = xlb, ch.xrb = xrb, ch.yb = yb, ch.band = band_;
            before[at] = UINT32_MAX; // continued
            ++at;
            current_[c].push_back(id);
            return;
        }
    }
    const uint32_t id = newChain();
    Chain& ch = chains_[id];
    ch.colour = colour;
    ch.left.assign({xlt, yt});
    ch.right.assign({xrt, yt});
    ch.l = l.s, ch.r = r.s, ch.xlb = xlb, ch.xrb = xrb, ch.yb = yb, ch.band = band_;
    current_[c].push_back(id);
}

uint32_t EdgeTessellator::newChain()
{
    if (!freeChains_.empty()) {
        const uint32_t id = freeChains_.back();
        freeChains_.pop_back();
        return id;
    }
    chains_.emplace_back();
    return uint32_t(chains_.size() - 1);
}

void EdgeTessellator::closeChain(uint32_t id)
{
    Chain& ch = chains_[id];
    ch.left.insert(ch.left.end(), {ch.xlb, ch.yb});
    ch.right.insert(ch.right.end(), {ch.xrb, ch.yb});
    const size_t nl = ch.left.size() / 2;
    size_t rFirst = 0, rEnd = ch.right.size() / 2;
    // Sides meeting in a point at the top or the bottom share it.
    if (ch.right[0] == ch.left[0] && ch.right[1] == ch.left[1])
        rFirst = 1;
    if (rEnd > rFirst && ch.right[2 * rEnd - 2] == ch.left[2 * nl - 2] && ch.right[2 * rEnd - 1] == ch.left[2 * nl - 1])
        --rEnd;
    // Both sides go down strictly (each band has height): merged by y they
    // are the polygon's vertices in sweep order, the left one first on a tie.
    polygon_.clear();
    size_t i = 0, j = rFirst;
    while (i < nl || j < rEnd) {
        const bool takeLeft = j == rEnd || (i < nl && (ch.left[2 * i + 1] < ch.right[2 * j + 1] ||
                                                       (ch.left[2 * i + 1] == ch.right[2 * j + 1] &&
                                                        ch.left[2 * i] <= ch.right[2 * j])));
        if (takeLeft) {
            polygon_.push_back({ch.left[2 * i], ch.left[2 * i + 1], 0});
            ++i;
        } else {
            polygon_.push_back({ch.right[2 * j], ch.right[2 * j + 1], 1});
            ++j;
        }
    }
    const size_t n = polygon_.size();
    const int32_t colour = ch.colour;
    freeChains_.push_back(id);
    if (n < 3 || !room(n))
        return;
    GPUFillMesh& m = meshes_[size_t(colour)];
    if (m.batches.empty() || m.batches.back().vertexCount + n > limits_.batchVertices) {
        GPUTriangleBatch b;
        b.firstVertex = uint32_t(m.vertices.size() / 2);
        b.firstIndex = uint32_t(m.indices.size());
        m.batches.push_back(b);
    }
    GPUTriangleBatch& b = m.batches.back();
    const uint32_t base = b.vertexCount;
    for (const PolygonVertex& v : polygon_)
        m.vertices.insert(m.vertices.end(), {float(v.x), float(v.y)});
    const size_t indicesBefore = m.indices.size();
    auto triangle = [&](uint32_t p, uint32_t q, uint32_t r) {
        m.indices.insert(m.indices.end(), {uint16_t(base + p), uint16_t(base + q), uint16_t(base + r)});
    };
    // The stack triangulation of a monotone polygon: the stack holds a
    // chain of vertices none of which sees the next vertex yet.
    stack_.assign({0, 1});
    for (uint32_t k = 2; k + 1 < n; ++k) {
        const PolygonVertex& v = polygon_[k];
        if (v.side != polygon_[stack_.back()].side) {
            // Across: it sees the whole stack.
            for (size_t s = stack_.size() - 1; s > 0; --s)
                triangle(k, stack_[s], stack_[s - 1]);
            const uint32_t top = stack_.back();
            stack_.assign({top, k});
            continue;
        }
        uint32_t last = stack_.back();
        stack_.pop_back();
        while (!stack_.empty()) {
            const PolygonVertex& s = polygon_[stack_.back()];
            const PolygonVertex& l = polygon_[last];
            const double cross = (v.x - s.x) * (l.y - s.y) - (v.y - s.y) * (l.x - s.x);
            // Collinear vertices go with a triangle of no area.
            if (v.side == 0 ? cross < 0 : cross > 0)
                break;
            triangle(k, last, stack_.back());
            last = stack_.back();
            stack_.pop_back();
        }
        stack_.push_back(last);
        stack_.push_back(k);
    }
    for (size_t s = 0; s + 1 < stack_.size(); ++s)
        triangle(uint32_t(n - 1), stack_[s], stack_[s + 1]);
    b.vertexCount += uint32_t(n);
    b.indexCount += uint32_t(m.indices.size() - indicesBefore);
}

void EdgeTessellator::endBand()
{
    size_t kept = 0;
    for (int32_t colour : chainColours_) {
        const size_t c = size_t(colour);
        for (uint32_t id : previous_[c])
            if (id != UINT32_MAX)
                closeChain(id);
        previous_[c].swap(current_[c]);
        current_[c].clear();
        cursor_[c] = 0;
        if (!previous_[c].empty())
            chainColours_[kept++] = colour;
        else
            chainListed_[c] = 0;
    }
    chainColours_.resize(kept);
}

void EdgeTessellator::closeAllChains()
{
    for (int32_t colour : chainColours_) {
        const size_t c = size_t(colour);
        for (auto* list : {&previous_[c], &current_[c]}) {
            for (uint32_t id : *list)
                if (id != UINT32_MAX)
                    closeChain(id);
            list->clear();
        }
        cursor_[c] = 0;
        chainListed_[c] = 0;
    }
    chainColours_.clear();
}

bool EdgeTessellator::tessellateRegions(const REdge* edges, double unitsPerPixel, std::vector<GPUFillMesh>& out)
{
    out.clear();
    colours_.clear();
    colourMap_.clear();
    segmentCount_ = bandCount_ = 0;
    // Sixteen steps a unit: the sweep's slabs and corners fall on whole
    // steps, so crossings land within 1/64 pixel at four units a pixel.
    constexpr int64_t kScale = 16;
    constexpr int64_t kLimit = int64_t(1) << 30;
    std::vector<uint8_t> rules;
    size_t count = 0;
    for (const REdge* e = edges; e; e = e->next) {
        if (!e->colour1)
            continue;
        if (++count > limits_.maxSegments)
            return false;
        for (int64_t v : {int64_t(e->x1), int64_t(e->y1), int64_t(e->x2), int64_t(e->y2), int64_t(e->cx), int64_t(e->cy)})
            if (v * kScale >= kLimit || v * kScale <= -kLimit)
                return false;
        for (RColor* c : {e->colour1, e->fillRule == 0 ? e->colour2 : nullptr})
            if (c && size_t(colourIndex(c)) >= rules.size())
                rules.push_back(e->fillRule);
    }
    segmentCount_ = count;
    if (colours_.empty())
        return true;
    GPUShapeBuilder builder;
    builder.setWorkLimit(limits_.maxSweepWork);
    builder.begin(int(colours_.size()), 0);
    for (const REdge* e = edges; e; e = e->next) {
        if (!e->colour1)
            continue;
        const int first = colourIndex(e->colour1) + 1;
        const int second = e->fillRule == 0 && e->colour2 ? colourIndex(e->colour2) + 1 : 0;
        builder.setFill0(first, rules[size_t(first - 1)] != 2);
        builder.setFill1(second, second ? rules[size_t(second - 1)] != 2 : true);
        // The source's direction: the non-zero rule counts it. The edges
        // go in with x and y swapped: the rasteriser keeps no horizontal
        // edges, and the sweep along x needs none of its vertical ones.
        const bool down = e->direction >= 0;
        const int32_t y0 = int32_t((down ? e->x1 : e->x2) * kScale), x0 = int32_t((down ? e->y1 : e->y2) * kScale);
        const int32_t y1 = int32_t((down ? e->x2 : e->x1) * kScale), x1 = int32_t((down ? e->y2 : e->y1) * kScale);
        builder.moveTo(x0, y0);
        if (e->isLine)
            builder.lineTo(x1, y1);
        else
            builder.curveTo(int32_t(e->cy * kScale), int32_t(e->cx * kScale), x1, y1);
    }
    std::unique_ptr<GPUShape> shape = builder.end();
    const double tolerance = limits_.tolerance * unitsPerPixel * kScale;
    bool rebuilt = false;
    if (!shape || !shape->prepare(int32_t(std::max(1.0, tolerance * tolerance)), rebuilt))
        return false;
    const std::vector<float>& P = shape->positions();
    const float toPixels = float(1.0 / (unitsPerPixel * kScale));
    // Each region's triangles into batches of 16-bit indices, a vertex
    // copied once into each batch that uses it.
    std::vector<uint32_t> stamp(P.size() / 2, 0), local(P.size() / 2, 0);
    uint32_t generation = 0;
    std::vector<const GPUFillRegion*> regions;
    for (const auto& r : shape->regions())
        regions.push_back(r.get());
    std::sort(regions.begin(), regions.end(), [&](const GPUFillRegion* a, const GPUFillRegion* b) {
        return colours_[size_t(a->fillStyle() - 1)]->order < colours_[size_t(b->fillStyle() - 1)]->order;
    });
    for (const GPUFillRegion* r : regions) {
        bandCount_ += r->trapezoids().size();
        const std::vector<uint32_t>& I = r->indices();
        if (I.empty())
            continue;
        GPUFillMesh m;
        m.colour = colours_[size_t(r->fillStyle() - 1)];
        m.order = m.colour->order;
        m.vertices.reserve(I.size());
        m.indices.reserve(I.size());
        for (size_t t = 0; t + 2 < I.size(); t += 3) {
            if (m.batches.empty() || m.batches.back().vertexCount + 3 > limits_.batchVertices) {
                GPUTriangleBatch b;
                b.firstVertex = uint32_t(m.vertices.size() / 2);
                b.firstIndex = uint32_t(m.indices.size());
                m.batches.push_back(b);
                ++generation;
            }
            GPUTriangleBatch& b = m.batches.back();
            for (size_t k = 0; k < 3; ++k) {
                const uint32_t v = I[t + k];
                if (stamp[v] != generation) {
                    stamp[v] = generation;
                    local[v] = b.vertexCount++;
                    m.vertices.push_back(P[2 * v + 1] * toPixels);
                    m.vertices.push_back(P[2 * v] * toPixels);
                }
                m.indices.push_back(uint16_t(local[v]));
            }
            b.indexCount += 3;
        }
        out.push_back(std::move(m));
    }
    return true;
}

bool EdgeTessellator::tessellate(const REdge* edges, double unitsPerPixel, std::vector<GPUFillMesh>& out)
{
    // Drawings the region sweep cannot take (coordinates past its range,
    // over its limits) take the band sweep.
    if (limits_.regionSweep && tessellateRegions(edges, unitsPerPixel, out))
        return true;
    band_ = 0;
    segments_.clear();
    colours_.clear();
    colourMap_.clear();
    meshes_.clear();
    overLimit_ = false;
    segmentCount_ = bandCount_ = vertexCount_ = 0;
    stripCount_ = 1;
    out.clear();
    if (!flatten(edges, unitsPerPixel))
        return false;
    segmentCount_ = segments_.size();
    prepareColours();
    if (segments_.empty())
        return true;

    if (limits_.eventSweep && colours_.size() <= EdgeSweep::kMaxColours) {
        if (workers_ && segments_.size() >= limits_.stripSegments && sweepStrips()) {
            takeMeshes(out);
            return true;
        }
        sortByTop();
        const bool swept = sweep_.run(*this);
        if (swept && !overLimit_) {
            bandCount_ = sweep_.events();
            takeMeshes(out);
            return true;
        }
        if (!overLimit_ && EdgeSweep::budget(segments_.size(), limits_.maxBands) >= limits_.maxBands) {
            bandCount_ = sweep_.events();
            meshes_.clear();
            return false;
        }
        // Over its budget (or its meshes over the vertex limit: the band
        // sweep's may be fewer): the band sweep takes the drawing.
        overLimit_ = false;
        vertexCount_ = 0;
        for (GPUFillMesh& m : meshes_) {
            m.vertices.clear();
            m.indices.clear();
            m.batches.clear();
        }
    }
    std::sort(segments_.begin(), segments_.end(), [](const Segment& a, const Segment& b) { return a.y0 < b.y0; });
    std::vector<double> ys;
    ys.reserve(segments_.size() * 2);
    for (const Segment& s : segments_) {
        ys.push_back(s.y0);
        ys.push_back(s.y1);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    std::vector<Active> active;
    std::vector<int32_t> wind(colours_.size(), 0);
    std::vector<int32_t> inside; // colours inside at the current x
    std::vector<int32_t> where(colours_.size(), -1);
    std::vector<int32_t> runStart(colours_.size(), -1);
    std::vector<uint32_t> seen(colours_.size(), 0);
    uint32_t seenMark = 0;
    std::vector<int32_t> running; // colours whose span has begun, in no order
    // The band above's segments' keys and spans.
    std::vector<uint64_t> keys;
    std::vector<BandSpan> spans;
    bool spansKnown = false;
    size_t next = 0;
    size_t k = 0;
    double y = ys[0];
    auto xAt = [](const Segment& s, double yy) {
        if (yy <= s.y0)
            return s.x0;
        if (yy >= s.y1)
            return s.x1;
        return s.x0 + (yy - s.y0) * s.slope;
    };
    while (k + 1 < ys.size()) {
        if (++bandCount_ > limits_.maxBands || overLimit_) {
            closeAllChains();
            meshes_.clear();
            return false;
        }
        const double yEvent = ys[k + 1];
        // Segments that end at y leave, those starting at y come in.
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Active& a) { return a.s->y1 <= y; }),
                     active.end());
        while (next < segments_.size() && segments_[next].y0 <= y) {
            if (segments_[next].y1 > y)
            {
                const Segment& g = segments_[next];
                const uint64_t key = uint64_t(uint32_t(g.colour1)) << 32 | uint64_t(uint32_t(g.colour2 + 1) & 0xffffff) << 8 |
                                     uint64_t(g.rule) << 1 | uint64_t(g.direction > 0);
                active.push_back(Active{&g, 0, 0, true, key});
            }
            ++next;
        }
        if (active.empty()) {
            spansKnown = false;
            y = yEvent;
            ++k;
            continue;
        }
        // The band above ended at y: its lower ends are this band's upper
        // ones, unless they were moved (or the segment is new).
        for (Active& a : active) {
            a.xt = a.moved ? xAt(*a.s, y) : a.xb;
            a.xb = xAt(*a.s, yEvent);
            a.moved = false;
        }
        // The order of the band above still holds (bands end at crossings):
        // only segments that came in are out of place, so insertion sorts.
        auto before = [](const Active& a, const Active& b) { return a.xt != b.xt ? a.xt < b.xt : a.xb < b.xb; };
        for (size_t i = 1; i < active.size(); ++i) {
            if (!before(active[i], active[i - 1]))
                continue;
            const Active v = active[i];
            size_t j = i;
            for (; j > 0 && before(v, active[j - 1]); --j)
                active[j] = active[j - 1];
            active[j] = v;
        }
        // The first crossing of two neighbours ends the band early: before
        // it no pair crosses, so the order holds over the whole band.
        double yBottom = yEvent;
        for (size_t i = 0; i + 1 < active.size(); ++i) {
            const Active &a = active[i], &b = active[i + 1];
            if (a.xb > b.xb) {
                const double da = a.xb - a.xt, db = b.xb - b.xt;
                const double t = (b.xt - a.xt) / (da - db);
                const double yc = y + std::clamp(t, 0.0, 1.0) * (yEvent - y);
                yBottom = std::min(yBottom, yc);
            }
        }
        // A band of no height would never advance, and crossings packed
        // closer than the least band height are taken together.
        const double minStep = std::max({limits_.minBandHeight, 1e-7, std::fabs(y) * 1e-12});
        if (yBottom < yEvent) {
            const bool taken = yBottom < y + minStep;
            yBottom = std::min(yEvent, std::max(yBottom, y + minStep));
            for (Active& a : active)
                a.xb = xAt(*a.s, yBottom);
            // Crossings taken together cross inside the band: their
            // trapezoids would twist and cover one another's (a translucent
            // fill drawn twice there). The band's lower ends keep the
            // order of its top instead.
            if (taken)
                for (size_t i = 1; i < active.size(); ++i)
                    if (active[i].xb < active[i - 1].xb) {
                        active[i].xb = active[i - 1].xb;
                        active[i].moved = true;
                    }
        }
        // A band whose segments have, one for one, the colours, rules and
        // directions of the band above has its spans between the same
        // entries (most bands: where one segment of an outline ends and
        // the next begins).
        bool same = spansKnown && keys.size() == active.size();
        for (size_t i = 0; same && i < active.size(); ++i)
            same = keys[i] == active[i].key;
        if (same) {
            for (const BandSpan& b : spans)
                span(b.colour, active[b.left], active[b.right], y, yBottom);
            endBand();
            ++band_;
            y = yBottom;
            if (yBottom >= yEvent)
                ++k;
            continue;
        }
        keys.resize(active.size());
        for (size_t i = 0; i < active.size(); ++i)
            keys[i] = active[i].key;
        spans.clear();
        spansKnown = true;
        // Left to right: each segment changes the colours it bounds, and the
        // colours inside until the next segment get that trapezoid.
        // (Only the colours of the band's segments can have a winding.)
        // (Windings are all 0 here: each band leaves only the colours
        // inside at its right end with one, and resets them.)
        inside.clear();
        // The colours seen: those inside from the topmost opaque one up
        // (floorOrder, its order). changed: the colours seen changed at
        // this segment; a colour below the floor coming or going changes
        // nothing seen.
        bool changed = false;
        int64_t floorOrder = INT64_MIN;
        auto set = [&](int32_t c, bool in) __attribute__((always_inline)) {
            if (c < 0)
                return;
            const int64_t order = order_[size_t(c)];
            if (in && where[size_t(c)] < 0) {
                where[size_t(c)] = int32_t(inside.size());
                inside.push_back(c);
                if (order >= floorOrder) {
                    changed = true;
                    if (opaque_[size_t(c)])
                        floorOrder = order;
                }
            } else if (!in && where[size_t(c)] >= 0) {
                const int32_t at = where[size_t(c)];
                const int32_t last = inside.back();
                inside[size_t(at)] = last;
                where[size_t(last)] = at;
                inside.pop_back();
                where[size_t(c)] = -1;
                if (order >= floorOrder) {
                    changed = true;
                    if (opaque_[size_t(c)] && order == floorOrder) {
                        floorOrder = INT64_MIN;
                        for (int32_t d : inside)
                            if (opaque_[size_t(d)] && order_[size_t(d)] > floorOrder)
                                floorOrder = order_[size_t(d)];
                    }
                }
            }
        };
        for (size_t i = 0; i < active.size(); ++i) {
            const Segment& s = *active[i].s;
            changed = false;
            if (s.rule == 2) {
                wind[size_t(s.colour1)] += s.direction;
                set(s.colour1, wind[size_t(s.colour1)] != 0);
            } else {
                wind[size_t(s.colour1)] ^= 1;
                set(s.colour1, wind[size_t(s.colour1)] != 0);
                if (s.rule == 0 && s.colour2 >= 0) {
                    wind[size_t(s.colour2)] ^= 1;
                    set(s.colour2, wind[size_t(s.colour2)] != 0);
                }
            }
            // What lies under an opaque colour is never seen: only the
            // topmost opaque colour and those above it are seen up to the
            // next segment. A colour seen on both sides of a segment spans
            // it: its span runs from the segment where it began to be seen
            // to the one where it stops. (Where no colour came in or went
            // out, the same ones are seen.)
            if (!changed && i + 1 < active.size())
                continue;
            ++seenMark;
            if (i + 1 < active.size() && !inside.empty()) {
                for (int32_t c : inside)
                    if (order_[size_t(c)] >= floorOrder) {
                        seen[size_t(c)] = seenMark;
                        if (runStart[size_t(c)] < 0) {
                            runStart[size_t(c)] = int32_t(i);
                            running.push_back(c);
                        }
                    }
            }
            size_t still = 0;
            for (int32_t c : running) {
                if (seen[size_t(c)] == seenMark) {
                    running[still++] = c;
                    continue;
                }
                const Active& l = active[size_t(runStart[size_t(c)])];
                span(c, l, active[i], y, yBottom);
                spans.push_back(BandSpan{c, uint32_t(runStart[size_t(c)]), uint32_t(i)});
                runStart[size_t(c)] = -1;
            }
            running.resize(still);
        }
        for (int32_t c : inside) {
            where[size_t(c)] = -1;
            wind[size_t(c)] = 0;
        }
        endBand();
        ++band_;
        y = yBottom;
        if (yBottom >= yEvent)
            ++k;
    }
    closeAllChains();
    if (overLimit_) {
        meshes_.clear();
        return false;
    }
    takeMeshes(out);
    return true;
}

void EdgeTessellator::sortByTop()
{
    // Through the keys (a stable sort: equal tops keep their order).
    std::vector<EdgeSweep::Keyed>& keys = sortKeys_;
    keys.resize(segments_.size());
    for (size_t i = 0; i < segments_.size(); ++i)
        keys[i] = {EdgeSweep::orderKey(segments_[i].y0), uint32_t(i)};
    EdgeSweep::sortKeyed(keys, sortScratch_);
    sorted_.resize(segments_.size());
    for (size_t i = 0; i < keys.size(); ++i)
        sorted_[i] = segments_[keys[i].second];
    segments_.swap(sorted_);
}

void EdgeTessellator::prepareColours()
{
    meshes_.clear();
    meshes_.resize(colours_.size());
    order_.resize(colours_.size());
    opaque_.resize(colours_.size());
    previous_.resize(std::max(previous_.size(), colours_.size()));
    current_.resize(std::max(current_.size(), colours_.size()));
    cursor_.assign(colours_.size(), 0);
    chainListed_.assign(colours_.size(), 0);
    chainColours_.clear();
    for (size_t i = 0; i < colours_.size(); ++i) {
        order_[i] = colours_[i]->order;
        opaque_[i] = colours_[i]->hidesBelow() && colours_[i]->kind == RColor::kSolid;
        meshes_[i].colour = colours_[i];
        meshes_[i].order = colours_[i]->order;
    }
}

// What the caller and each worker run: strips taken from one counter until
// none is left (a worker that starts late leaves them to the others).
struct EdgeTessellator::StripTask final : WorkerTask {
    EdgeTessellator* whole = nullptr;
    const std::vector<double>* cuts = nullptr;
    std::atomic<size_t>* next = nullptr;
    void run() override
    {
        const double inf = std::numeric_limits<double>::infinity();
        const size_t count = cuts->size() + 1;
        for (size_t j; (j = next->fetch_add(1, std::memory_order_relaxed)) < count;)
            whole->strips_[j]->sweepStrip(*whole, j > 0 ? (*cuts)[j - 1] : -inf, j + 1 < count ? (*cuts)[j] : inf);
    }
};

void EdgeTessellator::sweepStrip(const EdgeTessellator& whole, double top, double bottom)
{
    limits_ = whole.limits_;
    colours_ = whole.colours_;
    overLimit_ = false;
    vertexCount_ = 0;
    prepareColours();
    // The segments that reach into the strip, cut at its top and bottom. A
    // cut's x is worked out from the whole segment, the same for the strips
    // on either side of it.
    segments_.clear();
    for (const Segment& s : whole.segments_) {
        if (!(s.y0 < bottom && s.y1 > top))
            continue;
        Segment c = s;
        if (s.y0 < top) {
            c.x0 = s.x0 + (top - s.y0) * s.slope;
            c.y0 = top;
        }
        if (s.y1 > bottom) {
            c.x1 = s.x0 + (bottom - s.y0) * s.slope;
            c.y1 = bottom;
        }
        segments_.push_back(c);
    }
    sortByTop();
    stripSwept_ = sweep_.run(*this) && !overLimit_;
    bandCount_ = sweep_.events();
}

bool EdgeTessellator::sweepStrips()
{
    if (workers_->disabled() || limits_.maxStrips < 2)
        return false;
    WorkerThread* claimed[BackgroundThreadManager::kMaxWorkers] = {};
    const int claimedCount =
        workers_->acquire(std::min(limits_.maxStrips, BackgroundThreadManager::kMaxWorkers) - 1, claimed, false);
    if (claimedCount <= 0)
        return false;
    // Strips of about as many segment tops each (from a sample of them);
    // ties make fewer.
    const size_t n = segments_.size(), want = size_t(claimedCount) + 1;
    const size_t every = std::max<size_t>(1, n / 2048);
    std::vector<double>& tops = stripTops_;
    tops.clear();
    for (size_t i = 0; i < n; i += every)
        tops.push_back(segments_[i].y0);
    std::sort(tops.begin(), tops.end());
    std::vector<double> cuts;
    for (size_t j = 1; j < want; ++j) {
        const double y = tops[j * tops.size() / want];
        if (y > tops[0] && (cuts.empty() || y > cuts.back()))
            cuts.push_back(y);
    }
    const size_t count = cuts.size() + 1;
    while (strips_.size() < count)
        strips_.push_back(std::make_unique<EdgeTessellator>(limits_));
    StripTask tasks[BackgroundThreadManager::kMaxWorkers + 1];
    std::atomic<size_t> next{0};
    uint32_t toWake = 0;
    for (int j = 0; j <= claimedCount; ++j) {
        tasks[j].whole = this;
        tasks[j].cuts = &cuts;
        tasks[j].next = &next;
        if (j > 0)
            toWake |= claimed[j - 1]->postQuietly(WorkerThread::kPaintBand, &tasks[j]);
    }
    workers_->wake(toWake);
    tasks[0].run();
    // Every strip has been taken: a worker that has not started is taken
    // back, one still sweeping is waited for.
    for (int j = 0; j < claimedCount; ++j)
        claimed[j]->withdrawOrWait();
    size_t vertices = 0, events = 0;
    bool swept = true;
    for (size_t j = 0; j < count; ++j) {
        swept &= strips_[j]->stripSwept_;
        vertices += strips_[j]->vertexCount_;
        events += strips_[j]->bandCount_;
    }
    if (!swept || vertices > limits_.maxVertices) {
        for (size_t j = 0; j < count; ++j)
            strips_[j]->meshes_.clear();
        return false;
    }
    for (size_t j = 0; j < count; ++j)
        appendMeshes(*strips_[j]);
    vertexCount_ = vertices;
    bandCount_ = events;
    stripCount_ = count;
    return true;
}

void EdgeTessellator::appendMeshes(EdgeTessellator& strip)
{
    for (size_t c = 0; c < meshes_.size(); ++c) {
        GPUFillMesh &src = strip.meshes_[c], &dst = meshes_[c];
        if (src.indices.empty())
            continue;
        if (dst.indices.empty()) {
            dst.vertices.swap(src.vertices);
            dst.indices.swap(src.indices);
            dst.batches.swap(src.batches);
            continue;
        }
        const uint32_t vertexBase = uint32_t(dst.vertices.size() / 2), indexBase = uint32_t(dst.indices.size());
        dst.vertices.insert(dst.vertices.end(), src.vertices.begin(), src.vertices.end());
        // The strip's first batch goes on in the last one when both fit.
        size_t first = 0;
        GPUTriangleBatch& last = dst.batches.back();
        const GPUTriangleBatch& head = src.batches.front();
        if (uint64_t(last.vertexCount) + head.vertexCount <= limits_.batchVertices &&
            last.firstVertex + last.vertexCount == vertexBase && head.firstVertex == 0 && head.firstIndex == 0) {
            for (uint32_t i = 0; i < head.indexCount; ++i)
                dst.indices.push_back(uint16_t(src.indices[i] + last.vertexCount));
            last.vertexCount += head.vertexCount;
            last.indexCount += head.indexCount;
            first = 1;
        }
        const size_t skipped = first ? head.indexCount : 0;
        dst.indices.insert(dst.indices.end(), src.indices.begin() + std::ptrdiff_t(skipped), src.indices.end());
        for (size_t b = first; b < src.batches.size(); ++b) {
            GPUTriangleBatch k = src.batches[b];
            k.firstVertex += vertexBase;
            k.firstIndex += indexBase;
            dst.batches.push_back(k);
        }
    }
    strip.meshes_.clear();
}

void EdgeTessellator::takeMeshes(std::vector<GPUFillMesh>& out)
{
    std::stable_sort(meshes_.begin(), meshes_.end(),
                     [](const GPUFillMesh& a, const GPUFillMesh& b) { return a.order < b.order; });
    for (GPUFillMesh& m : meshes_)
        if (!m.indices.empty())
            out.push_back(std::move(m));
}

} // namespace coreplayer
