#pragma once

// The pixel snapping of pictures shown through a bitmap reference: a
// script Bitmap and a legacy movie's attached bitmap snap by these rules.

#include <cstdint>
#include <memory>

#include "render/raster/Matrix.h"

namespace coreplayer {
class BitmapDataImpl;
class SObject;
struct SObjectBitmapState;
} // namespace coreplayer

namespace avm1 {

// A picture's pixels-to-device matrix (device units are pixels times aa)
// draws it one pixel per device pixel when it is unrotated, unmirrored and
// each scale lies within 2^-16 twips per twip (20 times that per pixel) of
// the factor.
bool pictureOneToOne(const coreplayer::MATRIX& m, int32_t aa);

// Pixel snapping (0 never, 1 always, 2 auto): with a factor above 1,
// "always" moves the picture to whole pixels whatever its transform, "auto"
// only when it is drawn one to one; and a one-to-one picture is drawn at
// exactly its own size. False when the matrix is left as it is.
bool snapPictureToPixels(coreplayer::MATRIX& m, int32_t mode, int32_t aa);

// The state that lets the Bitmap drawer draw an attached picture (snapping
// 0 never, 1 always, 2 auto), set by the display library where it is linked;
// without it the picture is drawn as its filled rectangle.
using AttachedPictureState = std::unique_ptr<coreplayer::SObjectBitmapState> (*)(
    coreplayer::SObject& node, coreplayer::BitmapDataImpl* picture, int32_t snapping, bool smoothing);
void setAttachedPictureState(AttachedPictureState make);
AttachedPictureState attachedPictureState();

} // namespace avm1
