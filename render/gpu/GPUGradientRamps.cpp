#include "render/gpu/GPUGradientRamps.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "render/raster/GradientFill.h"

namespace coreplayer {

namespace {

uint32_t pair(int16_t mul, int16_t add) { return uint32_t(uint16_t(mul)) << 16 | uint16_t(add); }

// A stop colour as the ramp takes it: in linear light for interpolation 1,
// then through the colour transform.
uint32_t stopColour(const GPUGradientFill& g, int i, const uint32_t ct[5])
{
    uint32_t c = g.count > 0 ? g.colours[i] : 0;
    if (g.interpolation == 1)
        c = srgbToLinear(c);
    if (ct[0] != 0) {
        ColorTransform t{};
        t.flags = ct[0];
        t.aMul = int16_t(ct[1] >> 16);
        t.aAdd = int16_t(ct[1]);
        t.rMul = int16_t(ct[2] >> 16);
        t.rAdd = int16_t(ct[2]);
        t.gMul = int16_t(ct[3] >> 16);
        t.gAdd = int16_t(ct[3]);
        t.bMul = int16_t(ct[4] >> 16);
        t.bAdd = int16_t(ct[4]);
        GradientRecord r{};
        r.stopCount = 1;
        r.stopColours[0] = c;
        ColorTransform::applyToGradient(t, r);
        c = r.stopColours[0];
    }
    return c;
}

} // namespace

bool GradientRampTexture::matches(const GPUGradientFill& g, const uint32_t* ct) const
{
    if (gradient.count != g.count || gradient.type != g.type || gradient.interpolation != g.interpolation)
        return false;
    if (ct ? std::memcmp(transform, ct, sizeof transform) != 0 : transform[0] != 0)
        return false;
    for (int i = 0; i < g.count; ++i)
        if (gradient.colours[i] != g.colours[i] || gradient.ratios[i] != g.ratios[i])
            return false;
    return true;
}

void gradientTransformWords(const ColorTransform* ct, uint32_t out[5])
{
    std::fill(out, out + 5, 0u);
    if (!ct || ct->flags == 0)
        return;
    out[0] = ct->flags;
    out[1] = pair(ct->aMul, ct->aAdd);
    out[2] = pair(ct->rMul, ct->rAdd);
    out[3] = pair(ct->gMul, ct->gAdd);
    out[4] = pair(ct->bMul, ct->bAdd);
}

void buildGradientRampTexels(const GPUGradientFill& g, const uint32_t ct[5], uint8_t out[1024])
{
    const int count = std::clamp(int(g.count), 0, int(GPUGradientFill::kMaxStops));
    uint32_t start = stopColour(g, 0, ct), end = start;
    int32_t startRatio = 0, endRatio = count > 0 ? g.ratios[0] : 255;
    int next = 1;
    uint64_t step = 0;
    for (int32_t i = 0; i < GradientRampTexture::kEntries; ++i) {
        // One stop per entry, as the software ramp moves on: stops of one
        // ratio, or a ratio below the one before, leave an empty segment
        // that gives its start colour for one entry.
        bool advanced = false;
        if (i > endRatio) {
            start = end;
            startRatio = endRatio;
            if (next < count) {
                endRatio = g.ratios[next];
                end = stopColour(g, next, ct);
                ++next;
            } else {
                endRatio = 255;
            }
            advanced = true;
        }
        // One division a segment: the 8.24 step rounded up makes each
        // channel the truncated quotient exactly (the weights stay below
        // 256 x 256), as the software ramp has it.
        if (advanced || i == 0)
            step = start != end && endRatio > startRatio ? ((uint64_t(1) << 24) + uint64_t(endRatio - startRatio) - 1) /
                                                                uint64_t(endRatio - startRatio)
                                                          : 0;
        uint32_t c = start;
        if (step && i > endRatio) {
            // Past a falling ratio's end: the software ramp's signed
            // quotient, kept to a channel's range.
            c = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const int64_t s = (start >> shift) & 255, e = (end >> shift) & 255;
                const int64_t v = (s * (endRatio - i) + e * (i - startRatio)) / (endRatio - startRatio);
                c |= uint32_t(std::clamp<int64_t>(v, 0, 255)) << shift;
            }
        } else if (step) {
            c = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const uint64_t s = (start >> shift) & 255, e = (end >> shift) & 255;
                const uint64_t weighted = e * uint64_t(i - startRatio) + s * uint64_t(endRatio - i);
                c |= uint32_t(std::min<uint64_t>((weighted * step) >> 24, 255)) << shift;
            }
        }
        if (g.interpolation == 1)
            c = linearToSrgb(c);
        // Premultiplied in 256ths; an opaque colour stays as it is (white
        // stays white, as a solid fill of the stop's colour is drawn).
        const uint32_t a = c >> 24;
        const uint32_t by = a == 255 ? 256 : a;
        uint8_t* o = out + i * 4;
        o[0] = uint8_t(((c >> 16) & 255) * by >> 8);
        o[1] = uint8_t(((c >> 8) & 255) * by >> 8);
        o[2] = uint8_t((c & 255) * by >> 8);
        o[3] = uint8_t(a);
    }
}

uint32_t GradientRampCache::hashOf(const GPUGradientFill& g, const uint32_t ct[5])
{
    if (ct[0] == 0)
        return g.hash;
    uint32_t h = ct[1] ^ (ct[2] << 2) ^ (ct[3] << 4) ^ (ct[4] << 8);
    h ^= h >> 16;
    return h ^ g.hash ^ ((h >> 8) & 0xff);
}

void GradientRampCache::moveToHome(uint32_t from, uint32_t home)
{
    auto moved = std::move(slots_[from]);
    for (uint32_t s = from; s != home;) {
        const uint32_t before = (s + kSlots - 1) % kSlots;
        slots_[s] = std::move(slots_[before]);
        s = before;
    }
    slots_[home] = std::move(moved);
}

GradientRampTexture* GradientRampCache::find(const GPUGradientFill& g, const ColorTransform* ct)
{
    uint32_t words[5];
    gradientTransformWords(ct, words);
    const uint32_t home = hashOf(g, words) % kSlots;
    uint32_t slot = home, chosen = home;
    for (;;) {
        GradientRampTexture* e = slots_[slot].get();
        if (!e) {
            chosen = slot;
            break;
        }
        if (e->home != home) {
            chosen = slot == home ? home : (slot + kSlots - 1) % kSlots;
            break;
        }
        if (e->matches(g, words)) {
            moveToHome(slot, home);
            return slots_[home].get();
        }
        slot = (slot + 1) % kSlots;
        if (slot == home) {
            // The whole table is this home's: its least recent entry goes.
            chosen = (home + kSlots - 1) % kSlots;
            break;
        }
    }
    if (!slots_[chosen])
        slots_[chosen] = std::make_unique<GradientRampTexture>();
    GradientRampTexture& e = *slots_[chosen];
    e.gradient = g;
    std::memcpy(e.transform, words, sizeof words);
    e.home = home;
    e.dirty = true;
    moveToHome(chosen, home);
    return slots_[home].get();
}

uint32_t GradientRampCache::entries() const
{
    return uint32_t(std::count_if(std::begin(slots_), std::end(slots_), [](const auto& s) { return bool(s); }));
}

int32_t GradientRampCache::slotOf(const GradientRampTexture* e) const
{
    for (uint32_t s = 0; s < kSlots; ++s)
        if (slots_[s].get() == e)
            return int32_t(s);
    return -1;
}

} // namespace coreplayer
