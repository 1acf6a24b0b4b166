#pragma once
// A display object as the owner of its drawing command list: appends mark
// it changed and drop its built edges.
#include "player/movie/SObject.h"
#include "render/raster/GraphicsCommands.h"

namespace coreplayer {

struct SObjectGraphicsOwner final : GraphicsOwner {
    explicit SObjectGraphicsOwner(SObject* o) : object(o) {}
    int graphicsVersion() const override { return object->getSWFVersion(); }
    void graphicsChanged() override;
    SObject* object;
};

} // namespace coreplayer
