#include "render/raster/RColor.h"

namespace coreplayer {

void RColor::setKind(uint8_t k) {
    if (k == kind && (bitmap_ || gradient_ || (k != kBitmap && k != kGradient))) return;
    bitmap_.reset();
    gradient_.reset();
    bounds_.reset();
    if (k == kBitmap) bitmap_ = std::make_unique<RBitmapFill>();
    if (k == kGradient) gradient_ = std::make_unique<RGradientFill>();
    kind = k;
}

SRECT* RColor::getBoundsCache() {
    if (!bounds_) {
        bounds_ = std::make_unique<SRECT[]>(2);
        SRECT::setEmpty(bounds_[0]);
        SRECT::setEmpty(bounds_[1]);
    }
    return bounds_.get();
}

void RColor::destroyList(RColor* head) {
    while (head) {
        RColor* next = head->shapeNext;
        delete head;
        head = next;
    }
}

} // namespace coreplayer
