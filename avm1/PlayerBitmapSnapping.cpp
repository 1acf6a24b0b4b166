// Pixel snapping of pictures shown through a bitmap reference, and of the
// pictures attachBitmap shows. Where the Bitmap drawer is linked it draws
// them and snaps them on each draw; without it, before each frame is drawn,
// a child's picture is placed where the snapping rules put it on the stage,
// at the stage's antialias factor.

#include <algorithm>
#include <cmath>

#include "avm1/DrawingNatives.h"
#include "avm1/PixelSnapping.h"
#include "avm1/PlayerScriptSide.h"
#include "player/movie/DrawTransformState.h"
#include "player/movie/SObject.h"
#include "render/bitmap/BitmapDataImpl.h"
#include "render/raster/Matrix.h"

namespace avm1 {

using coreplayer::DrawTransformState;
using coreplayer::MATRIX;
using coreplayer::SObject;

bool pictureOneToOne(const MATRIX& m, int32_t aa) {
    const double a = MATRIX::getA(m), d = MATRIX::getD(m), tolerance = 20 * 0.000152587890625;
    return MATRIX::getB(m) == 0 && MATRIX::getC(m) == 0 && a > 0 && d > 0 && std::abs(a - aa) <= tolerance &&
           std::abs(d - aa) <= tolerance;
}

bool snapPictureToPixels(MATRIX& m, int32_t mode, int32_t aa) {
    aa = std::max(1, aa);
    const bool unit = pictureOneToOne(m, aa);
    if (unit && (MATRIX::getA(m) != aa || MATRIX::getD(m) != aa)) {
        if (m.isFloat())
            m.setFloatElements(float(aa), 0, 0, float(aa));
        else
            m.a = m.d = aa * MATRIX::kFixedOne;
    }
    if (aa == 1 || !(mode == 1 || (mode == 2 && unit)))
        return unit;
    // (t + aa / 2) down to a multiple of aa: halves go right and down, on
    // either side of the origin.
    auto whole = [&](int32_t t) {
        const int64_t v = int64_t(t) + aa / 2;
        const int64_t q = v >= 0 ? v / aa : -((-v + aa - 1) / aa);
        return int32_t(std::clamp<int64_t>(q * aa, INT32_MIN, INT32_MAX));
    };
    m.tx = whole(m.tx);
    m.ty = whole(m.ty);
    return true;
}

namespace {
AttachedPictureState gAttachedPictureState = nullptr;
}

void setAttachedPictureState(AttachedPictureState make) { gAttachedPictureState = make; }
AttachedPictureState attachedPictureState() { return gAttachedPictureState; }

DisplayObjectData::~DisplayObjectData() {
    if (bitmap) bitmap->release();
}

void PlayerScriptSide::snapAttachedBitmaps() {
    for (auto& [node, root] : bound_) {
        ScriptObject* o = root ? root->get().object() : nullptr;
        auto* d = o ? dynamic_cast<DisplayObjectData*>(o->nativeData.get()) : nullptr;
        if (!d || d->pixelSnapping < 0 || !d->bitmap || d->node != node) continue;
        // Drawn by the Bitmap drawer: it snaps on each draw.
        if (node->bitmapState) continue;
        int32_t x = 0, y = 0;
        double sx = 1, sy = 1;
        // Object twips to device units, as the stage draws the child.
        DrawTransformState t;
        t.setIdentity(node->useFloatMatrices());
        if (node->appendAncestorTransform(t, false, false)) {
            const MATRIX& m = t.matrix;
            // The picture's pixels to device units.
            MATRIX toObject{20 * MATRIX::kFixedOne, 0, 0, 20 * MATRIX::kFixedOne, 0, 0, 0};
            MATRIX given;
            MATRIX::concat(toObject, t.matrix, given);
            MATRIX device = given;
            if (snapPictureToPixels(device, d->pixelSnapping, node->antialiasFactor())) {
                const double a = MATRIX::getA(m), b = MATRIX::getB(m), c = MATRIX::getC(m), dd = MATRIX::getD(m);
                const double det = a * dd - b * c;
                if (det != 0) {
                    // The device move taken back into the object's space.
                    const double ox = double(device.tx) - given.tx, oy = double(device.ty) - given.ty;
                    x = int32_t(std::lround((dd * ox - c * oy) / det));
                    y = int32_t(std::lround((a * oy - b * ox) / det));
                    // Drawn one to one: its pixels at exactly their size.
                    if (MATRIX::getA(device) != MATRIX::getA(given)) sx = MATRIX::getA(device) / MATRIX::getA(given);
                    if (MATRIX::getD(device) != MATRIX::getD(given)) sy = MATRIX::getD(device) / MATRIX::getD(given);
                }
            }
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
