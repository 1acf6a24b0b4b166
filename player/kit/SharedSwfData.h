#pragma once
// A block of SWF bytes shared by reference count between the readers of one
// movie (timelines, shape parsers, short-lived local readers). The loader may
// raise `length` while the movie is still arriving; readers only compare
// against it.
#include <cstdint>

namespace QzGC {
class GC;
}

namespace coreplayer {

struct SharedSwfData {
    static constexpr int32_t kUnknownLength = 0x7FFFFFFF;

    const uint8_t* data = nullptr;
    int32_t length = 0;    // bytes present; kUnknownLength when not recorded
    bool owned = false;    // data was allocated with new[] and belongs to the block
    // The collector told of `length` bytes held outside it for the owned
    // bytes (null: none was told); told again when they are freed.
    QzGC::GC* collector = nullptr;
    int32_t refCount = 1;

    // A new block with one reference. With owned set the block frees data.
    static SharedSwfData* create(const uint8_t* data, int32_t length, bool owned = false) {
        auto* b = new SharedSwfData;
        b->data = data;
        b->length = length;
        b->owned = owned;
        return b;
    }

    void addRef() { ++refCount; }

    // Reports the owned bytes to `gc` as memory held outside it.
    // Call inside the collector: the report may start a collection.
    void reportTo(QzGC::GC* gc);

    // Drops one reference; the last one frees the bytes (when owned) and the block.
    void release() {
        if (--refCount <= 0) {
            clear();
            delete this;
        }
    }

    // Frees owned bytes (telling their collector) and zeroes every field.
    void clear();

private:
    SharedSwfData() = default;
    ~SharedSwfData() = default;
};

} // namespace coreplayer
