// Pixel snapping of the pictures attachBitmap shows: before each frame is
// drawn, a child whose snapping is "always" moves its picture to whole
// device pixels whatever its transform; "auto" does so, and makes the scale
// exact, only for a picture drawn unrotated, unskewed and within 0.1% of
// its own size; "never" leaves it where its transform puts it.

#include <cmath>

#include "avm1/DrawingNatives.h"
#include "avm1/PlayerScriptSide.h"
#include "player/movie/SObject.h"
#include "render/bitmap/BitmapDataImpl.h"
#include "render/raster/Matrix.h"

namespace avm1 {

using coreplayer::MATRIX;
using coreplayer::SObject;

DisplayObjectData::~DisplayObjectData() {
    if (bitmap) bitmap->release();
}

void PlayerScriptSide::snapAttachedBitmaps() {
    for (auto& [node, root] : bound_) {
        ScriptObject* o = root ? root->get().object() : nullptr;
        auto* d = o ? dynamic_cast<DisplayObjectData*>(o->nativeData.get()) : nullptr;
        if (!d || d->pixelSnapping < 0 || !d->bitmap || d->node != node) continue;
        // Object twips to device-pixel twips.
        MATRIX m;
        node->getConcatenatedMatrix(m, true, false);
        const double a = MATRIX::getA(m), b = MATRIX::getB(m), c = MATRIX::getC(m), dd = MATRIX::getD(m);
        int32_t x = 0, y = 0;
        double sx = 1, sy = 1;
        bool snap = d->pixelSnapping == 1;
        if (d->pixelSnapping == 2 && b == 0 && c == 0 && std::abs(std::abs(a) - 1) <= 0.001 &&
            std::abs(std::abs(dd) - 1) <= 0.001) {
            snap = true;
            sx = 1 / std::abs(a);
            sy = 1 / std::abs(dd);
        }
        const double det = a * dd - b * c;
        if (snap && det != 0) {
            // The device offset that brings the picture's corner to a whole
            // pixel, taken back into the object's space.
            const double ox = std::round(m.tx / 20.0) * 20 - m.tx, oy = std::round(m.ty / 20.0) * 20 - m.ty;
            x = int32_t(std::lround((dd * ox - c * oy) / det));
            y = int32_t(std::lround((a * oy - b * ox) / det));
        }
        if (x == d->snapX && y == d->snapY && sx == d->snapScaleX && sy == d->snapScaleY) continue;
        d->snapX = x;
        d->snapY = y;
        d->snapScaleX = sx;
        d->snapScaleY = sy;
        drawBitmapRectangle(*node, d->bitmap, d->bitmapSmoothing, x, y, sx, sy);
        node->markChanged(SObject::kChangeGeneral);
    }
}

} // namespace avm1
