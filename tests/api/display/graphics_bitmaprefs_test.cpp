// A drawing's bitmap fill holds its BitmapData's pixels and hears of their
// changes: a change marks the drawing's node changed, a copy of the drawing
// made for another node marks that node, and the pixels outlive the script
// object until the last drawing lets go.
#include <gtest/gtest.h>

#include "api/display/GraphicsGlue.h"
#include "player/movie/SObject.h"
#include "render/bitmap/BitmapDataImpl.h"
#include "render/raster/GraphicsCommands.h"
#include "render/raster/RColor.h"

using namespace coreplayer;

namespace {

TEST(GraphicsBitmapRefs, PixelChangesMarkEveryDrawingNodeAndTheRefsKeepThePixels)
{
    auto* impl = new BitmapDataImpl(4, 4, true, 0);
    // Made with one count: the script object's.
    SObject a, b;
    auto ownerA = nodeGraphicsOwner(&a), ownerB = nodeGraphicsOwner(&b);
    GraphicsCommands* g = a.getGraphics();
    MATRIX m;
    MATRIX::setIdentity(m, false);
    g->bitmapFill(ownerA.get(), bitmapDataFill(impl, &a), m, false, false, false);
    ASSERT_EQ(g->recordCount, 1u);
    RFillBitmap* fill = g->fillBitmap(g->firstRecord());
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(fill->hasAlpha());
    EXPECT_TRUE(fill->canSupplyPixels());
    const SamplerBitmap* px = fill->lockPixels();
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px->width, 4);
    EXPECT_EQ(px->height, 4);
    fill->unlockPixels();

    b.setGraphics(g->clone(ownerB.get()).release());
    RFillBitmap* copied = b.aux().graphics->fillBitmap(b.aux().graphics->firstRecord());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, fill) << "the copy holds a reference of its own";

    a.flags &= ~SObject::kChangeGeneral;
    b.flags &= ~SObject::kChangeGeneral;
    impl->setPixel32(1, 1, 0xFF00FF00);
    impl->markChanged(SRECT{1, 2, 1, 2}, false);
    EXPECT_TRUE(a.flags & SObject::kChangeGeneral);
    EXPECT_TRUE(b.flags & SObject::kChangeGeneral);

    // The script object lets go; both drawings still show the pixels.
    EXPECT_EQ(impl->release(), 2);
    EXPECT_TRUE(copied->canSupplyPixels());
    a.setGraphics(nullptr);
    b.flags &= ~SObject::kChangeGeneral;
    impl->markChanged(SRECT{0, 4, 0, 4}, false);
    EXPECT_TRUE(b.flags & SObject::kChangeGeneral);
    b.setGraphics(nullptr); // the last reference: the pixels go
}

} // namespace
