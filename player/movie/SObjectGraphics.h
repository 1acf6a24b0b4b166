#pragma once
// A display object as the owner of its drawing command list: appends mark
// it changed and drop its built edges. Bitmap fills of a BitmapData hold
// its pixels for the node's drawing, for both script worlds.
#include <memory>

#include "player/movie/SObject.h"
#include "render/raster/GraphicsCommands.h"

namespace coreplayer {

class BitmapDataImpl;
class RFillBitmap;

struct SObjectGraphicsOwner final : GraphicsOwner {
    explicit SObjectGraphicsOwner(SObject* o) : object(o) {}
    int graphicsVersion() const override { return object->getSWFVersion(); }
    void graphicsChanged() override;
    std::shared_ptr<RFillBitmap> copyBitmap(const std::shared_ptr<RFillBitmap>& bitmap) override;
    SObject* object;
};

// A bitmap fill's hold on a BitmapData's pixels for node's drawing: keeps
// the container alive and marks the node changed when its pixels change.
std::shared_ptr<RFillBitmap> bitmapDataFill(BitmapDataImpl* impl, SObject* node);
// For a copy of a drawing made for node: a BitmapData fill re-made so that
// it tells node of changes; any other bitmap as it is.
std::shared_ptr<RFillBitmap> bitmapDataFillFor(const std::shared_ptr<RFillBitmap>& bitmap, SObject* node);

} // namespace coreplayer
