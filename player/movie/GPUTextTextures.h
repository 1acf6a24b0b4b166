#pragma once
// The alpha textures of device-text runs for the GPU renderer: each texture
// is a glyph coverage image (RenderGlyphBitmap) that the renderer's glyph
// atlas uploads when it is first drawn and again after its context is lost,
// so a texture stays valid for as long as it is held. A quad is handed to
// the sink as a glyph image at its top-left corner; a quad that shows only
// part of its texture (cut by the field's clip) is drawn from a cut of the
// texture, kept with it while the same part is shown.
//
// It lives with the field drawer that uses it, below the GPU renderer's
// library, and reaches the atlas only through the render pass's sink.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "player/movie/RenderPass.h"
#include "text/DeviceTextCache.h"

namespace coreplayer {

class GPUTextTextures final : public TextTextureDevice {
public:
    // Takes a glyph image to draw with its top-left at (x, y) in the straight
    // colour argb; the sink retains what it keeps.
    using Sink = std::function<void(RenderGlyphBitmap& glyph, int32_t x, int32_t y, uint32_t argb)>;

    GPUTextTextures() = default;
    ~GPUTextTextures() override
    {
        for (auto& [id, t] : textures_)
            drop(t);
    }
    GPUTextTextures(const GPUTextTextures&) = delete;
    GPUTextTextures& operator=(const GPUTextTextures&) = delete;

    void setSink(Sink sink) { sink_ = std::move(sink); }

    uint32_t createAlphaTexture(int32_t w, int32_t h, const uint8_t* coverage) override
    {
        if (w <= 0 || h <= 0 || !coverage)
            return 0;
        auto* glyph = new RenderGlyphBitmap(w, h, std::vector<uint8_t>(coverage, coverage + size_t(w) * size_t(h)));
        glyph->retain();
        if (++next_ == 0)
            ++next_;
        textures_[next_] = Texture{glyph, nullptr, 0, 0,
                                   std::all_of(coverage, coverage + size_t(w) * size_t(h), [](uint8_t c) { return c == 0; })};
        return next_;
    }
    bool textureValid(uint32_t texture) override { return textures_.count(texture) != 0; }
    void releaseTexture(uint32_t texture) override
    {
        auto it = textures_.find(texture);
        if (it == textures_.end())
            return;
        drop(it->second);
        textures_.erase(it);
    }
    void drawQuad(uint32_t texture, const SRECT& quad, int32_t u, int32_t v, uint32_t argb) override
    {
        auto it = textures_.find(texture);
        if (it == textures_.end() || !sink_)
            return;
        Texture& t = it->second;
        if (t.blank)
            return;
        const int32_t w = quad.xmax - quad.xmin, h = quad.ymax - quad.ymin;
        if (w <= 0 || h <= 0 || u < 0 || v < 0 || u + w > t.glyph->width || v + h > t.glyph->height)
            return;
        if (u == 0 && v == 0 && w == t.glyph->width && h == t.glyph->height) {
            sink_(*t.glyph, quad.xmin, quad.ymin, argb);
            return;
        }
        if (!t.cut || t.cutU != u || t.cutV != v || t.cut->width != w || t.cut->height != h) {
            if (t.cut)
                t.cut->release();
            std::vector<uint8_t> part(size_t(w) * size_t(h));
            for (int32_t r = 0; r < h; ++r)
                for (int32_t c = 0; c < w; ++c)
                    part[size_t(r) * size_t(w) + size_t(c)] =
                        t.glyph->coverage[size_t(v + r) * size_t(t.glyph->width) + size_t(u + c)];
            t.cut = new RenderGlyphBitmap(w, h, std::move(part));
            t.cut->retain();
            t.cutU = u, t.cutV = v;
        }
        sink_(*t.cut, quad.xmin, quad.ymin, argb);
    }

    size_t textureCount() const { return textures_.size(); }

private:
    struct Texture {
        RenderGlyphBitmap* glyph = nullptr;
        RenderGlyphBitmap* cut = nullptr;
        int32_t cutU = 0, cutV = 0;
        bool blank = false; // no coverage: nothing to draw
    };
    static void drop(Texture& t)
    {
        if (t.cut)
            t.cut->release();
        t.glyph->release();
    }
    std::unordered_map<uint32_t, Texture> textures_;
    uint32_t next_ = 0;
    Sink sink_;
};

}  // namespace coreplayer
