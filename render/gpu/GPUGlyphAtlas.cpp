#include "render/gpu/GPUGlyphAtlas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "player/movie/RenderPass.h"
#include "render/gl/GLApi.h"

namespace coreplayer {

// ---- packer ----------------------------------------------------------------

void AtlasPacker::reset(int32_t w, int32_t h)
{
    free_.clear();
    std::fill(std::begin(used_), std::end(used_), 0);
    width_ = w;
    free_.push_back(Rect{0, 0, w, h});
}

void AtlasPacker::insertFree(const Rect& r)
{
    // Largest first; a new rectangle goes after those of the same area.
    const int64_t area = int64_t(r.w) * r.h;
    auto at = std::find_if(free_.begin(), free_.end(), [&](const Rect& f) { return int64_t(f.w) * f.h < area; });
    free_.insert(at, r);
}

bool AtlasPacker::allocate(int32_t w, int32_t h, Rect& out)
{
    if (w <= 0 || h <= 0)
        return false;
    const int64_t need = int64_t(w) * h;
    size_t best = free_.size();
    for (size_t i = 0; i < free_.size(); ++i) {
        const Rect& f = free_[i];
        if (int64_t(f.w) * f.h < need)
            break;
        if (f.w >= w && f.h >= h)
            best = i; // the smallest that fits so far
    }
    if (best == free_.size())
        return false;
    Rect r = free_[best];
    free_.erase(free_.begin() + ptrdiff_t(best));
    for (int cut = 0; cut < 2; ++cut) {
        const int32_t dh = r.h - h, dw = r.w - w;
        if (int64_t(dh) * r.w >= int64_t(dw) * r.h || (r.w == width_ && dh > 7)) {
            if (dh > 7)
                insertFree(Rect{r.x, r.y + h, r.w, dh});
            r.h = h;
        } else {
            if (dw > 7)
                insertFree(Rect{r.x + w, r.y, dw, r.h});
            r.w = w;
        }
    }
    if (used_[2] <= used_[0] || used_[3] <= used_[1]) {
        used_[0] = r.x, used_[1] = r.y, used_[2] = r.x + r.w, used_[3] = r.y + r.h;
    } else {
        used_[0] = std::min(used_[0], r.x);
        used_[1] = std::min(used_[1], r.y);
        used_[2] = std::max(used_[2], r.x + r.w);
        used_[3] = std::max(used_[3], r.y + r.h);
    }
    out = r;
    return true;
}

void AtlasPacker::prune()
{
    std::erase_if(free_, [&](const Rect& f) { return f.x + f.w >= used_[2] || f.y + f.h >= used_[3]; });
}

// ---- atlas -----------------------------------------------------------------

GPUGlyphAtlas::GPUGlyphAtlas(const GLApi& gl) : gl_(gl) {}

GPUGlyphAtlas::~GPUGlyphAtlas()
{
    release(deleteTextures_);
}

bool GPUGlyphAtlas::tallerFirst(const Entry* a, const Entry* b)
{
    if (a->glyph->height != b->glyph->height)
        return a->glyph->height > b->glyph->height;
    return a->glyph->width > b->glyph->width;
}

bool GPUGlyphAtlas::addGlyphQuad(RenderGlyphBitmap* glyph, const float quad[4], const uint8_t rgba[4], int filter)
{
    if (filter >= 0) {
        // At least kLeastStretch stage pixels a texel, within a sane range.
        const double kx = (double(quad[2]) - quad[0]) / (glyph ? glyph->width : 1);
        const double ky = (double(quad[3]) - quad[1]) / (glyph ? glyph->height : 1);
        if (filter > kFootprint || !(kx >= kLeastStretch && ky >= kLeastStretch && kx <= 4096 && ky <= 4096))
            return false;
    }
    if (!glyph || glyph->width <= 0 || glyph->height <= 0 || glyph->width > kPageSize || glyph->height > kPageSize ||
        glyph->coverage.size() < size_t(glyph->width) * size_t(glyph->height))
        return false;
    hasPending_ = true;
    auto it = entries_.find(glyph);
    if (it == entries_.end()) {
        auto e = std::make_unique<Entry>();
        e->glyph = glyph;
        glyph->retain();
        it = entries_.emplace(glyph, std::move(e)).first;
    }
    Entry* e = it->second.get();
    Pending p;
    p.entry = e;
    std::memcpy(p.quad, quad, sizeof p.quad);
    std::memcpy(p.rgba, rgba, sizeof p.rgba);
    p.filter = filter;
    queued_.push_back(p);
    if (e->page)
        return true;
    // Placed tallest first, then widest: before the first waiting glyph that
    // is shorter, or as tall and not wider.
    const int32_t w = glyph->width, h = glyph->height;
    auto at = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& q) {
        const RenderGlyphBitmap* g = q.entry->glyph;
        return g->height < h || (g->height == h && g->width <= w);
    });
    pending_.insert(at, p);
    return true;
}

void GPUGlyphAtlas::reach(const Pending& q, float& du, float& dv, float& rx, float& ry)
{
    du = dv = rx = ry = 0;
    if (q.filter < 0)
        return;
    du = float(q.entry->glyph->width) / (q.quad[2] - q.quad[0]);
    dv = float(q.entry->glyph->height) / (q.quad[3] - q.quad[1]);
    // The quad reaches every pixel whose centre sees the glyph: within half
    // a texel (bilinear) or half a pixel (footprint) of its box.
    rx = 0.5f + std::max(0.5f, 0.5f / du), ry = 0.5f + std::max(0.5f, 0.5f / dv);
}

void GPUGlyphAtlas::append(Page& p, const Entry& e, const Pending& pending)
{
    float x = float(e.rect.x), y = float(e.rect.y), w = float(e.rect.w), h = float(e.rect.h);
    float q[4] = {pending.quad[0], pending.quad[1], pending.quad[2], pending.quad[3]};
    Vertex base;
    std::memcpy(base.rgba, pending.rgba, 4);
    if (pending.filter >= 0) {
        float rx, ry;
        reach(pending, base.du, base.dv, rx, ry);
        base.filter = float(pending.filter);
        base.place[0] = x, base.place[1] = y, base.place[2] = x + w, base.place[3] = y + h;
        q[0] -= rx, q[2] += rx, q[1] -= ry, q[3] += ry;
        x -= rx * base.du, w += 2 * rx * base.du;
        y -= ry * base.dv, h += 2 * ry * base.dv;
    }
    const float corners[4][4] = {{q[0], q[1], x, y}, {q[2], q[1], x + w, y}, {q[0], q[3], x, y + h},
                                 {q[2], q[3], x + w, y + h}};
    for (const auto& c : corners) {
        Vertex v = base;
        v.x = c[0], v.y = c[1], v.u = c[2], v.v = c[3];
        p.vertices.push_back(v);
    }
}

bool GPUGlyphAtlas::placeIn(Page& p, Entry& e)
{
    if (!p.packer.allocate(e.glyph->width, e.glyph->height, e.rect))
        return false;
    e.page = &p;
    e.dirty = true;
    p.entries.insert(std::upper_bound(p.entries.begin(), p.entries.end(), &e, tallerFirst), &e);
    return true;
}

bool GPUGlyphAtlas::place(Entry& e)
{
    for (auto& p : pages_)
        if (!p->sealed && placeIn(*p, e))
            return true;
    pages_.insert(pages_.begin(), std::make_unique<Page>());
    pagesAdded_ = true;
    return placeIn(*pages_.front(), e);
}

bool GPUGlyphAtlas::flush(const DrawPage& draw)
{
    if (!hasPending_)
        return true;
    for (const Pending& q : pending_)
        if (!q.entry->page)
            place(*q.entry);
    pending_.clear();
    // One draw a page keeps the filing order only where glyphs of different
    // pages do not overlap. Where the pages' bounds meet, each quad takes a
    // layer: above every earlier quad of another page that it overlaps, and
    // no lower than the earlier quads of its own page it overlaps. The
    // layers are drawn in turn, each page's part of a layer in one call, so
    // a stage of many fields whose glyphs lie in several pages takes a few
    // calls a page, not one a change of page.
    std::unordered_map<const Page*, std::array<float, 4>> bounds;
    for (const Pending& q : queued_) {
        if (!q.entry->page)
            continue;
        std::array<float, 4> r;
        drawnQuad(q, r.data());
        auto [b, made] = bounds.try_emplace(q.entry->page, r);
        if (!made) {
            std::array<float, 4>& u = b->second;
            u[0] = std::min(u[0], r[0]), u[1] = std::min(u[1], r[1]);
            u[2] = std::max(u[2], r[2]), u[3] = std::max(u[3], r[3]);
        }
    }
    bool overlap = false;
    for (auto a = bounds.begin(); a != bounds.end() && !overlap; ++a)
        for (auto b = std::next(a); b != bounds.end() && !overlap; ++b)
            overlap = meets(a->second.data(), b->second.data());
    bool ok = true;
    if (overlap) {
        layers_.start(queued_);
        std::vector<std::pair<uint32_t, uint32_t>> order; // layer, index in queued_
        order.reserve(queued_.size());
        for (uint32_t i = 0; i < queued_.size(); ++i)
            if (const Page* page = queued_[i].entry->page) {
                float r[4];
                drawnQuad(queued_[i], r);
                order.emplace_back(layers_.place(r, page), i);
            }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (size_t k = 0; k < order.size(); ++k) {
            if (k > 0 && order[k].first != order[k - 1].first)
                for (auto& p : pages_)
                    if (!drawPage(*p, draw))
                        ok = false;
            const Pending& q = queued_[order[k].second];
            append(*q.entry->page, *q.entry, q);
        }
    } else {
        for (const Pending& q : queued_)
            if (q.entry->page)
                append(*q.entry->page, *q.entry, q);
    }
    queued_.clear();
    for (auto& p : pages_) {
        if (!drawPage(*p, draw))
            ok = false;
        if (p->sealed)
            pagesSealed_ = true;
    }
    hasPending_ = false;
    return ok;
}

void GPUGlyphAtlas::drawnQuad(const Pending& q, float out[4])
{
    float du, dv, rx, ry;
    reach(q, du, dv, rx, ry);
    out[0] = q.quad[0] - rx, out[1] = q.quad[1] - ry, out[2] = q.quad[2] + rx, out[3] = q.quad[3] + ry;
}

bool GPUGlyphAtlas::meets(const float a[4], const float b[4])
{
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

// ---- draw layers -------------------------------------------------------------

void GPUGlyphAtlas::DrawLayers::start(const std::vector<Pending>& queued)
{
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    for (const Pending& q : queued) {
        if (!q.entry->page)
            continue;
        float r[4];
        drawnQuad(q, r);
        if (!any)
            x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3], any = true;
        x0 = std::min(x0, r[0]), y0 = std::min(y0, r[1]), x1 = std::max(x1, r[2]), y1 = std::max(y1, r[3]);
    }
    // Cells of 32 pixels, at most kCells a side (larger cells over a larger
    // area).
    originX_ = std::isfinite(x0) ? x0 : 0, originY_ = std::isfinite(y0) ? y0 : 0;
    const double w = std::isfinite(x1 - x0) ? std::max(0.0f, x1 - x0) : 0;
    const double h = std::isfinite(y1 - y0) ? std::max(0.0f, y1 - y0) : 0;
    cellSize_ = float(std::max({32.0, w / kCells, h / kCells}));
    columns_ = std::clamp(int32_t(w / cellSize_) + 1, 1, kCells + 1);
    rows_ = std::clamp(int32_t(h / cellSize_) + 1, 1, kCells + 1);
    if (cells_.size() < size_t(columns_) * size_t(rows_))
        cells_.resize(size_t(columns_) * size_t(rows_));
    ++group_; // cells stamped with an older flush count as empty
    placed_.clear();
    wide_.clear();
    wideRest_.clear();
    all_.clear();
}

bool GPUGlyphAtlas::DrawLayers::span(const float r[4], int32_t& c0, int32_t& r0, int32_t& c1, int32_t& r1) const
{
    auto cell = [&](float v, float origin, int32_t count) {
        const double c = std::floor((double(v) - origin) / cellSize_);
        return int32_t(std::clamp(std::isfinite(c) ? c : 0.0, 0.0, double(count - 1)));
    };
    c0 = cell(r[0], originX_, columns_), c1 = cell(r[2], originX_, columns_);
    r0 = cell(r[1], originY_, rows_), r1 = cell(r[3], originY_, rows_);
    return int64_t(c1 - c0 + 1) * (r1 - r0 + 1) <= kMostCellsAQuad;
}

void GPUGlyphAtlas::DrawLayers::note(Summary& s, const Page* page, uint32_t layer)
{
    for (auto& [p, l] : s)
        if (p == page) {
            l = std::max(l, layer);
            return;
        }
    s.emplace_back(page, layer);
}

uint32_t GPUGlyphAtlas::DrawLayers::above(const Summary& s, const Page* page)
{
    uint32_t layer = 0;
    for (const auto& [p, l] : s)
        layer = std::max(layer, l + (p != page ? 1u : 0u));
    return layer;
}

uint32_t GPUGlyphAtlas::DrawLayers::place(const float r[4], const Page* page)
{
    // Quads are compared rectangle by rectangle while a cell holds few; past
    // that (a crowd of quads on one spot, quads too wide for the cells) the
    // rest are taken as overlapping, by the highest layer of each page among
    // them, so that a flush stays linear in its quads.
    uint32_t layer = 0;
    auto see = [&](const Placed& o) {
        if (meets(o.r, r))
            layer = std::max(layer, o.layer + (o.page != page ? 1u : 0u));
    };
    for (uint32_t i : wide_)
        see(placed_[i]);
    layer = std::max(layer, above(wideRest_, page));
    int32_t c0, r0, c1, r1;
    const bool inCells = span(r, c0, r0, c1, r1);
    if (!inCells) {
        layer = std::max(layer, above(all_, page));
    } else {
        for (int32_t y = r0; y <= r1; ++y)
            for (int32_t x = c0; x <= c1; ++x) {
                const Cell& c = cells_[size_t(y) * size_t(columns_) + size_t(x)];
                if (c.group != group_)
                    continue;
                for (uint32_t i : c.items)
                    see(placed_[i]);
                layer = std::max(layer, above(c.rest, page));
            }
    }
    const auto i = uint32_t(placed_.size());
    placed_.push_back(Placed{{r[0], r[1], r[2], r[3]}, page, layer});
    note(all_, page, layer);
    if (!inCells) {
        if (wide_.size() < kExactItems)
            wide_.push_back(i);
        else
            note(wideRest_, page, layer);
        return layer;
    }
    for (int32_t y = r0; y <= r1; ++y)
        for (int32_t x = c0; x <= c1; ++x) {
            Cell& c = cells_[size_t(y) * size_t(columns_) + size_t(x)];
            if (c.group != group_) {
                c.group = group_;
                c.items.clear();
                c.rest.clear();
            }
            if (c.items.size() < kExactItems)
                c.items.push_back(i);
            else
                note(c.rest, page, layer);
        }
    return layer;
}

void GPUGlyphAtlas::deleteTexture(Page& p)
{
    if (p.texture && deleteTextures_)
        gl_.DeleteTextures(1, &p.texture);
    p.texture = 0;
    p.textureWidth = p.textureHeight = 0;
}

bool GPUGlyphAtlas::drawPage(Page& p, const DrawPage& draw)
{
    if (p.vertices.empty())
        return true;
    p.packer.prune();
    bool ok = true;
    if (!p.texture) {
        p.textureWidth = p.packer.used()[2];
        p.textureHeight = p.packer.used()[3];
        gl_.GenTextures(1, &p.texture);
        gl_.ActiveTexture(GL_TEXTURE0);
        gl_.BindTexture(GL_TEXTURE_2D, p.texture);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, p.textureWidth, p.textureHeight, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                       nullptr);
        if (!p.texture || gl_.GetError() != GL_NO_ERROR) {
            deleteTexture(p);
            ok = false;
        }
        for (Entry* e : p.entries)
            e->dirty = true;
    } else {
        gl_.ActiveTexture(GL_TEXTURE0);
        gl_.BindTexture(GL_TEXTURE_2D, p.texture);
    }
    if (ok) {
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (Entry* e : p.entries) {
            if (!e->dirty)
                continue;
            gl_.TexSubImage2D(GL_TEXTURE_2D, 0, e->rect.x, e->rect.y, e->rect.w, e->rect.h, GL_ALPHA, GL_UNSIGNED_BYTE,
                              e->glyph->coverage.data());
            e->dirty = false;
            ++uploads_;
        }
        ok = draw(p.texture, p.textureWidth, p.textureHeight, p.vertices);
        ++pageDraws_;
    }
    p.vertices.clear();
    p.sealed = true;
    return ok;
}

void GPUGlyphAtlas::endFrame()
{
    pending_.clear();
    queued_.clear();
    hasPending_ = false;
    if (pagesSealed_) {
        for (auto& p : pages_)
            p->sealed = false;
        pagesSealed_ = false;
    }
    if (pagesAdded_) {
        compact();
        pagesAdded_ = false;
    }
    if (pages_.size() > kMaxPages)
        release(deleteTextures_);
}

void GPUGlyphAtlas::removeEntry(Entry* e)
{
    RenderGlyphBitmap* g = e->glyph;
    entries_.erase(g); // frees e
    g->release();
}

void GPUGlyphAtlas::compact()
{
    auto shorter = [](const std::unique_ptr<Page>& a, const std::unique_ptr<Page>& b) {
        const int32_t ha = a->packer.usedHeight(), hb = b->packer.usedHeight();
        return ha != hb ? ha < hb : a->packer.usedWidth() < b->packer.usedWidth();
    };
    std::stable_sort(pages_.begin(), pages_.end(), shorter);
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 1; i < pages_.size(); ++i) {
            Page& p = *pages_[i - 1];
            Page& q = *pages_[i];
            if (int64_t(p.packer.usedWidth()) * p.packer.usedHeight() > 0x20000)
                break;
            if (int64_t(q.packer.usedWidth()) * q.packer.usedHeight() > 0x20000)
                break;
            if (p.packer.usedWidth() + q.packer.usedWidth() >= kPageSize ||
                p.packer.usedHeight() + q.packer.usedHeight() >= kPageSize)
                continue;
            // q into p: every glyph placed again, tallest first.
            std::vector<Entry*> all;
            all.reserve(p.entries.size() + q.entries.size());
            std::merge(p.entries.begin(), p.entries.end(), q.entries.begin(), q.entries.end(), std::back_inserter(all),
                       tallerFirst);
            std::unique_ptr<Page> owned = std::move(pages_[i - 1]);
            std::unique_ptr<Page> gone = std::move(pages_[i]);
            pages_.erase(pages_.begin() + ptrdiff_t(i - 1), pages_.begin() + ptrdiff_t(i + 1));
            deleteTexture(*owned);
            deleteTexture(*gone);
            owned->packer.reset(kPageSize, kPageSize);
            owned->entries.clear();
            for (Entry* e : all) {
                e->page = nullptr;
                if (!placeIn(*owned, *e))
                    removeEntry(e);
            }
            pages_.insert(std::upper_bound(pages_.begin(), pages_.end(), owned, shorter), std::move(owned));
            merged = true;
            break;
        }
    }
}

void GPUGlyphAtlas::release(bool deleteTextures)
{
    const bool was = deleteTextures_;
    deleteTextures_ = deleteTextures;
    for (auto& p : pages_)
        deleteTexture(*p);
    deleteTextures_ = was;
    pages_.clear();
    pending_.clear();
    queued_.clear();
    hasPending_ = pagesSealed_ = pagesAdded_ = false;
    std::vector<RenderGlyphBitmap*> glyphs;
    glyphs.reserve(entries_.size());
    for (auto& e : entries_)
        glyphs.push_back(e.second->glyph);
    entries_.clear();
    for (RenderGlyphBitmap* g : glyphs)
        g->release();
}

std::vector<std::pair<int32_t, int32_t>> GPUGlyphAtlas::pageUse() const
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& p : pages_)
        out.emplace_back(p->packer.usedWidth(), p->packer.usedHeight());
    return out;
}

std::vector<std::pair<int32_t, int32_t>> GPUGlyphAtlas::pendingSizes() const
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const Pending& p : pending_)
        out.emplace_back(p.entry->glyph->width, p.entry->glyph->height);
    return out;
}

int32_t GPUGlyphAtlas::pageOf(const RenderGlyphBitmap* glyph) const
{
    auto it = entries_.find(glyph);
    if (it == entries_.end() || !it->second->page)
        return -1;
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].get() == it->second->page)
            return int32_t(i);
    return -1;
}

} // namespace coreplayer
