#pragma once
// A display object's filter list as the render pass applies it: the pass
// makes the object's buffer larger than its pixels by the list's reach, and
// the list renders that buffer through its filters onto a buffer of the same
// grid.
#include <memory>

#include "render/bitmap/BitmapFilter.h"
#include "render/bitmap/SurfacePixels.h"

namespace coreplayer {

class FilterSurfaceList final : public SurfaceFilterList {
public:
    // pool: the workers the filters' bands may use; null runs them on the
    // calling thread.
    explicit FilterSurfaceList(FilterList list, BackgroundThreadManager* pool = nullptr)
        : list_(std::move(list))
    {
        env_.pool = pool;
    }

    const FilterList& filters() const { return list_; }

    bool isEmpty() const override { return list_.empty(); }
    SurfaceFilterOutset outset(const SurfaceFilterScale& scale) const override;
    bool apply(const SurfacePixels& source, const SurfacePixels& dest, const SurfaceFilterScale& scale) override;

private:
    FilterList list_;
    FilterEnv env_;
};

} // namespace coreplayer
