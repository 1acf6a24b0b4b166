#include "render/bitmap/ShaderFillRunner.h"

#include <memory>

namespace coreplayer {

void ShaderFillRunner::runBlock(float x, float y, float stepX, float stepY, int32_t columns, int32_t lanes,
                                WideColor* dst) const
{
    if (!setup_.program() || columns <= 0 || lanes < 1 || lanes > 4 || columns % lanes != 0 || !dst)
        return;
    static_assert(sizeof(WideColor) == 8, "wide pixels are four 16-bit channels");
    // Reused by the thread from block to block; copying the set-up context
    // into it takes no new memory once it has the program's register count.
    thread_local std::unique_ptr<ShaderContext> own;
    if (!own)
        own = std::make_unique<ShaderContext>(setup_);
    else
        *own = setup_;
    ShaderImage out;
    out.width = columns;
    out.height = 1;
    out.kind = ShaderImage::kChannels16;
    out.rowBytes = intptr_t(columns) * 8;
    out.pixels = reinterpret_cast<uint8_t*>(dst);
    own->setImage(0, out);
    // The output and every input the program samples at coordinates walk
    // the span together.
    const uint32_t advancing = setup_.program()->advancing() | 1u;
    for (int32_t v = 0; v < ShaderContext::kImages; ++v)
        if (advancing & (1u << v))
            own->setCoordinates(v, x, y, stepX, stepY);
    own->run(columns, 1, lanes);
}

} // namespace coreplayer
