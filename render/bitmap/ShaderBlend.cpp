/*
 * Runs a blend shader over one span of wide pixels and writes the result back over the background.
 * The span is split so that the interpreter gets four lanes at a time and the last one to three
 * pixels get a narrower pass of their own, with both passes reading the old background from the
 * same copy.
 */
#include "render/bitmap/ShaderBlend.h"

#include <vector>

namespace coreplayer {

void ShaderBlend::run(const WideColor* foreground, WideColor* background, int32_t count, bool constantSource)
{
    if (!program_ || count <= 0 || !foreground || !background)
        return;
    static_assert(sizeof(WideColor) == 8, "wide pixels are four 16-bit channels");
    // The background is read from a copy: the output overwrites it.
    std::vector<WideColor> under(background, background + count);
    auto image = [](const WideColor* p, int32_t width) {
        ShaderImage im;
        im.width = width;
        im.height = 1;
        im.kind = ShaderImage::kChannels16;
        im.rowBytes = intptr_t(width) * 8;
        im.pixels = reinterpret_cast<uint8_t*>(const_cast<WideColor*>(p));
        return im;
    };
    // Four lanes over the largest multiple of four pixels, then the rest.
    const int32_t wide = count & ~3, rest = count & 3;
    for (int32_t part = 0; part < 2; ++part) {
        // For a count of 7 the first pass covers pixels 0 to 3 and the second pixels 4 to 6 with
        // three lanes, starting at coordinate 4.5.
        const int32_t first = part ? wide : 0, n = part ? rest : wide;
        if (n == 0)
            continue;
        ShaderContext ctx(program_);
        ctx.setImage(0, image(background + first, n));
        ctx.setImage(1, image(under.data() + first, n));
        ctx.setDirectRead(1, true);
        ctx.setImage(2, image(constantSource ? foreground : foreground + first, constantSource ? 1 : n));
        ctx.setDirectRead(2, !constantSource);
        ctx.setCoordinates(0, float(first) + 0.5f, 0.5f);
        ctx.run(n, 1, part ? rest : 4);
    }
}

} // namespace coreplayer
