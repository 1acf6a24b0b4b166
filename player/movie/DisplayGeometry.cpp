/*
 * Tests and scales rectangles, compares placement transforms, and keeps rectangles in a
 * malloc-backed array. The array grows along one path: append calls reserve, which picks a size,
 * and setCapacity copies the contents into a new block. A pointer into items is therefore good
 * only until the next call that grows or resets the list.
 */
#include "player/movie/DisplayGeometry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player/kit/ObjectTooLarge.h"
#include "player/movie/SObject.h"

namespace coreplayer {

bool rectsOverlap(const SRECT& a, const SRECT& b)
{
    // Only a is tested for emptiness; b is compared as it stands. Touching edges count, so x
    // ranges 0..10 and 10..20 overlap.
    if (SRECT::isEmpty(a))
        return false;
    return b.xmax >= a.xmin && a.xmax >= b.xmin && b.ymax >= a.ymin && a.ymax >= b.ymin;
}

void rectScale(SRECT& r, int32_t factor)
{
    if (SRECT::isEmpty(r))
        return;
    r = SRECT{wrapMul(r.xmin, factor), wrapMul(r.xmax, factor), wrapMul(r.ymin, factor), wrapMul(r.ymax, factor)};
    // A negative factor turns the range round: 10..20 times -1 gives -10..-20, which becomes
    // empty.
    if (r.xmin > r.xmax || r.ymin > r.ymax)
        SRECT::setEmpty(r);
}

bool transformsEqual(const MATRIX& a, const MATRIX& b, const ColorTransform& ca, const ColorTransform& cb)
{
    if (a.tx != b.tx || a.ty != b.ty)
        return false;
    if (a.isFloat() == b.isFloat()) {
        if (a.isFloat()) {
            if (a.fa() != b.fa() || a.fb() != b.fb() || a.fc() != b.fc() || a.fd() != b.fd())
                return false;
        } else if (a.a != b.a || a.b != b.b || a.c != b.c || a.d != b.d) {
            return false;
        }
    } else {
        // Copies are converted, so the caller's matrices keep their own mode.
        MATRIX x = a, y = b;
        MATRIX::toFloat(x);
        MATRIX::toFloat(y);
        if (x.fa() != y.fa() || x.fb() != y.fb() || x.fc() != y.fc() || x.fd() != y.fd())
            return false;
    }
    return sameColorTransform(ca, cb);
}

namespace {

constexpr uint32_t kMaxRects = 1u << 28;

} // namespace

SRECTList::SRECTList(uint32_t n) { reset(n); }

SRECTList::~SRECTList() { std::free(items); }

uint32_t SRECTList::append(const SRECT& r)
{
    if (count >= capacity)
        reserve(1);
    items[count++] = r;
    return count;
}

void SRECTList::reserve(uint32_t extra)
{
    uint64_t need = uint64_t(count) + extra;
    if (need < capacity)
        return;
    // At least 16 and at least double: a full list of 16 that needs 17 grows to 32.
    uint64_t n = std::max<uint64_t>(need, 16);
    n = std::max<uint64_t>(n, uint64_t(capacity) * 2);
    setCapacity(n >= kMaxRects ? kMaxRects : static_cast<uint32_t>(n));
}

void SRECTList::setCapacity(uint32_t n)
{
    if (capacity >= n)
        return;
    if (n >= kMaxRects)
        abortObjectTooLarge();
    auto* fresh = static_cast<SRECT*>(std::malloc(size_t(n) * sizeof(SRECT)));
    if (!fresh)
        abortObjectTooLarge();
    if (count)
        std::memcpy(fresh, items, count * sizeof(SRECT));
    std::free(items);
    items = fresh;
    capacity = n;
}

void SRECTList::reset(uint32_t n)
{
    if (n >= kMaxRects)
        abortObjectTooLarge();
    // The old rectangles are dropped, not copied; n of 0 leaves items null.
    std::free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
    if (n) {
        items = static_cast<SRECT*>(std::malloc(size_t(n) * sizeof(SRECT)));
        if (!items)
            abortObjectTooLarge();
        capacity = n;
    }
}

} // namespace coreplayer
