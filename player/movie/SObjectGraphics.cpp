// Bitmap fills over a BitmapData's pixels, shared by the drawing natives of
// both script worlds.
#include "player/movie/SObjectGraphics.h"

#include "render/bitmap/BitmapDataImpl.h"
#include "render/raster/BitmapSampler.h"
#include "render/raster/RColor.h"

namespace coreplayer {

namespace {

// The container is held while the fill is, and a change of its pixels
// marks the node changed.
class BitmapDataFill final : public RFillBitmap, public BitmapDataUser {
public:
    BitmapDataFill(BitmapDataImpl* impl, SObject* node) : impl_(impl), node_(node) { impl_->addRef(this); }
    ~BitmapDataFill() override { impl_->release(this); }
    BitmapDataImpl* impl() const { return impl_; }
    bool hasAlpha() const override { return impl_->surfaceFormat() != 1; }
    bool canSupplyPixels() const override { return impl_->isValid(); }
    const SamplerBitmap* lockPixels() override {
        if (impl_->sharesImage())
            impl_->convertToSurface();
        SurfacePixels p = impl_->surface();
        if (p.empty())
            return nullptr;
        bm_.format = SamplerBitmap::kArgb;
        bm_.width = p.width;
        bm_.height = p.height;
        bm_.rowBytes = p.rowBytes;
        bm_.pixels = reinterpret_cast<const uint8_t*>(p.pixels);
        return &bm_;
    }
    RPixelsIdentity pixelsIdentity() const override { return impl_->pixelsIdentity(); }
    bool offersHalfSize() const override { return true; }
    void bitmapDataChanged(const SRECT&) override {
        node_->freeEdges();
        // A picture a legacy movie attached, drawn by the Bitmap drawer: its
        // Bitmap state hears the change and names the part to redraw.
        if (node_->bitmapState && node_->characterKind != SObject::kBitmapImage)
            return;
        node_->markChanged(SObject::kChangeGeneral);
    }

private:
    BitmapDataImpl* impl_;
    SObject* node_;
    SamplerBitmap bm_;
};

} // namespace

std::shared_ptr<RFillBitmap> bitmapDataFill(BitmapDataImpl* impl, SObject* node) {
    return std::make_shared<BitmapDataFill>(impl, node);
}

std::shared_ptr<RFillBitmap> bitmapDataFillFor(const std::shared_ptr<RFillBitmap>& bitmap, SObject* node) {
    if (auto* fill = dynamic_cast<BitmapDataFill*>(bitmap.get()))
        return std::make_shared<BitmapDataFill>(fill->impl(), node);
    return bitmap;
}

std::shared_ptr<RFillBitmap> SObjectGraphicsOwner::copyBitmap(const std::shared_ptr<RFillBitmap>& bitmap) {
    return bitmapDataFillFor(bitmap, object);
}

} // namespace coreplayer
