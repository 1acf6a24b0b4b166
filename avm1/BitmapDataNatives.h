#pragma once
// BitmapData of old content (tevix.display.BitmapData) over the player's
// bitmap implementation: construction, library bitmaps, the pixel
// operations with their status results, and the conversions the drawing
// and filter natives share.

#include "avm1/ScriptRuntime.h"

namespace QzGC {
class GC;
}

namespace coreplayer {
class BitmapDataImpl;
class SObject;
} // namespace coreplayer

namespace avm1 {

namespace ObjectKindBitmap {
constexpr uint8_t BitmapData = 27;
}

// The native state of a BitmapData object: one counted reference to its
// bitmap, dropped with the object, and the bytes of its pixels reported to
// the player's collector as external memory.
struct BitmapDataHolder final : NativeData {
    coreplayer::BitmapDataImpl* impl = nullptr;
    QzGC::GC* gc = nullptr;
    uint64_t reportedBytes = 0;
    explicit BitmapDataHolder(coreplayer::BitmapDataImpl* held) : impl(held) {}
    ~BitmapDataHolder() override;
    // Reports the change of the pixels' size since the last report.
    void updateMemoryAccounting();
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
};

// The bitmap of a BitmapData object (null for other values, or when none is
// bound); forWriting first gives a library image its own pixels.
coreplayer::BitmapDataImpl* valueToBitmapData(ScriptRuntime& rt, ScriptAtom v, bool forWriting);
// The node a value names: an object standing for a display object, or a
// target path from the calling clip; null otherwise.
coreplayer::SObject* valueToDisplayObject(ScriptRuntime& rt, ScriptAtom v);
// A new tevix.display.BitmapData object over the bitmap (which it counts);
// undefined when the class is missing.
ScriptAtom newBitmapDataFor(ScriptRuntime& rt, coreplayer::BitmapDataImpl* impl);
// The blend mode a value names (1 for null and undefined), or false.
bool valueToBlendMode(ScriptRuntime& rt, ScriptAtom v, int& mode);

// After installTransformNatives (the package objects).
void installBitmapDataNatives(ScriptRuntime& rt);
constexpr int kBitmapDataNatives = 1100;

} // namespace avm1
