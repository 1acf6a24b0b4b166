#include "render/gpu/EdgeTessellator.h"

#include <algorithm>
#include <climits>
#include <cmath>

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
    Segment s{x0, y0, x1, y1, colourIndex(e.colour1), colourIndex(e.colour2), e.fillRule, dir};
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
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            const double qx = i == n ? x2 : u * u * x1 + 2 * u * t * cx + t * t * x2;
            const double qy = i == n ? y2 : u * u * y1 + 2 * u * t * cy + t * t * y2;
            addSegment(px, py, qx, qy, *e);
            px = qx;
            py = qy;
        }
    }
    return !overLimit_;
}

void EdgeTessellator::emit(int32_t colour, double xlt, double xrt, double xlb, double xrb, double yt, double yb)
{
    if (!(xrt - xlt > 1e-9) && !(xrb - xlb > 1e-9))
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

void EdgeTessellator::span(int32_t colour, const Segment* left, const Segment* right, double xlt, double xrt,
                           double xlb, double xrb, double yt, double yb)
{
    // Only opaque solid colours: where the sides of a trapezoid carried down
    // and of the pieces beside it round apart, a sample may be covered
    // twice, which only a colour that blends would show.
    if (!opaque_[size_t(colour)]) {
        emit(colour, xlt, xrt, xlb, xrb, yt, yb);
        return;
    }
    std::vector<OpenSpan>& spans = open_[size_t(left - segments_.data())];
    OpenSpan* found = nullptr;
    for (OpenSpan& o : spans)
        if (o.right == right && o.colour == colour) {
            found = &o;
            break;
        }
    // A band whose lower ends were moved off their segments (crossings
    // taken together) starts trapezoids of its own: carried down to such
    // an end, a trapezoid's sides would leave the segments above it.
    if (found && bandOnSegments_ && found->band + 1 == band_ && found->yb == yt && found->xlb == xlt &&
        found->xrb == xrt) {
        float* v = meshes_[size_t(colour)].vertices.data() + found->vertex;
        v[4] = float(xlb), v[5] = float(yb), v[6] = float(xrb), v[7] = float(yb);
        found->band = band_, found->xlb = xlb, found->xrb = xrb, found->yb = yb;
        return;
    }
    GPUFillMesh& m = meshes_[size_t(colour)];
    const size_t before = m.vertices.size();
    emit(colour, xlt, xrt, xlb, xrb, yt, yb);
    if (m.vertices.size() == before)
        return;
    const OpenSpan now{right, colour, band_, before, xlb, xrb, yb};
    if (found)
        *found = now;
    else
        spans.push_back(now);
}

bool EdgeTessellator::tessellate(const REdge* edges, double unitsPerPixel, std::vector<GPUFillMesh>& out)
{
    open_.clear();
    band_ = 0;
    segments_.clear();
    colours_.clear();
    colourMap_.clear();
    meshes_.clear();
    overLimit_ = false;
    segmentCount_ = bandCount_ = 0;
    out.clear();
    if (!flatten(edges, unitsPerPixel))
        return false;
    segmentCount_ = segments_.size();
    meshes_.resize(colours_.size());
    order_.resize(colours_.size());
    opaque_.resize(colours_.size());
    for (size_t i = 0; i < colours_.size(); ++i) {
        order_[i] = colours_[i]->order;
        opaque_[i] = colours_[i]->hidesBelow() && colours_[i]->kind == RColor::kSolid;
        meshes_[i].colour = colours_[i];
        meshes_[i].order = colours_[i]->order;
    }
    if (segments_.empty())
        return true;

    std::sort(segments_.begin(), segments_.end(), [](const Segment& a, const Segment& b) { return a.y0 < b.y0; });
    open_.assign(segments_.size(), {});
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
    size_t next = 0;
    size_t k = 0;
    double y = ys[0];
    auto xAt = [](const Segment& s, double yy) {
        if (yy <= s.y0)
            return s.x0;
        if (yy >= s.y1)
            return s.x1;
        return s.x0 + (s.x1 - s.x0) * ((yy - s.y0) / (s.y1 - s.y0));
    };
    while (k + 1 < ys.size()) {
        if (++bandCount_ > limits_.maxBands) {
            meshes_.clear();
            return false;
        }
        const double yEvent = ys[k + 1];
        // Segments that end at y leave, those starting at y come in.
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Active& a) { return a.s->y1 <= y; }),
                     active.end());
        while (next < segments_.size() && segments_[next].y0 <= y) {
            if (segments_[next].y1 > y)
                active.push_back(Active{&segments_[next], 0, 0});
            ++next;
        }
        if (active.empty()) {
            y = yEvent;
            ++k;
            continue;
        }
        for (Active& a : active) {
            a.xt = xAt(*a.s, y);
            a.xb = xAt(*a.s, yEvent);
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
        bandOnSegments_ = true;
        if (yBottom < yEvent) {
            const bool taken = yBottom < y + minStep;
            bandOnSegments_ = !taken;
            yBottom = std::min(yEvent, std::max(yBottom, y + minStep));
            for (Active& a : active)
                a.xb = xAt(*a.s, yBottom);
            // Crossings taken together cross inside the band: their
            // trapezoids would twist and cover one another's (a translucent
            // fill drawn twice there). The band's lower ends keep the
            // order of its top instead.
            if (taken)
                for (size_t i = 1; i < active.size(); ++i)
                    active[i].xb = std::max(active[i].xb, active[i - 1].xb);
        }
        // Left to right: each segment changes the colours it bounds, and the
        // colours inside until the next segment get that trapezoid.
        // (Only the colours of the band's segments can have a winding.)
        for (const Active& a : active) {
            wind[size_t(a.s->colour1)] = 0;
            if (a.s->colour2 >= 0)
                wind[size_t(a.s->colour2)] = 0;
        }
        inside.clear();
        auto set = [&](int32_t c, bool in) {
            if (c < 0)
                return;
            if (in && where[size_t(c)] < 0) {
                where[size_t(c)] = int32_t(inside.size());
                inside.push_back(c);
            } else if (!in && where[size_t(c)] >= 0) {
                const int32_t at = where[size_t(c)];
                const int32_t last = inside.back();
                inside[size_t(at)] = last;
                where[size_t(last)] = at;
                inside.pop_back();
                where[size_t(c)] = -1;
            }
        };
        for (size_t i = 0; i < active.size(); ++i) {
            const Segment& s = *active[i].s;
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
            if (i + 1 < active.size() && !inside.empty()) {
                // What lies under an opaque colour is never seen: only the
                // topmost opaque colour and those above it get the span.
                int64_t floor = INT64_MIN;
                for (int32_t c : inside)
                    if (opaque_[size_t(c)] && order_[size_t(c)] > floor)
                        floor = order_[size_t(c)];
                for (int32_t c : inside)
                    if (order_[size_t(c)] >= floor)
                        span(c, active[i].s, active[i + 1].s, active[i].xt, active[i + 1].xt, active[i].xb,
                             active[i + 1].xb, y, yBottom);
            }
        }
        for (int32_t c : inside)
            where[size_t(c)] = -1;
        ++band_;
        y = yBottom;
        if (yBottom >= yEvent)
            ++k;
    }
    std::stable_sort(meshes_.begin(), meshes_.end(),
                     [](const GPUFillMesh& a, const GPUFillMesh& b) { return a.order < b.order; });
    for (GPUFillMesh& m : meshes_)
        if (!m.indices.empty())
            out.push_back(std::move(m));
    return true;
}

} // namespace coreplayer
