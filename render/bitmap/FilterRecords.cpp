/*
 * Turns a serialized filter list into filter objects. readFilterRecords takes a count, then an id
 * byte per filter, and readOne reads the fields that id calls for through a shared RecordReader.
 * Nothing marks where a record ends, so each case must consume exactly its own bytes or every
 * later filter is misread. Running out of data does not stop the loop; it is reported in the
 * result.
 */
#include "render/bitmap/FilterRecords.h"

#include <cstring>

#include "render/bitmap/BlurFilter.h"
#include "render/bitmap/DropShadowFilter.h"
#include "render/bitmap/PixelFilters.h"

namespace coreplayer {

namespace {

// Bytes past the end read as 0 and mark the reader short.
struct RecordReader {
    const uint8_t* p;
    size_t size, pos = 0;
    bool shortRead = false;

    uint8_t u8()
    {
        if (pos >= size) {
            shortRead = true;
            // The position keeps counting past the end, so the caller has to cap it before
            // reporting the bytes consumed.
            ++pos;
            return 0;
        }
        return p[pos++];
    }
    uint32_t u32()
    {
        // Least significant byte first, in separate statements so that the reads happen in stream
        // order.
        uint32_t v = u8();
        v |= uint32_t(u8()) << 8;
        v |= uint32_t(u8()) << 16;
        v |= uint32_t(u8()) << 24;
        return v;
    }
    uint16_t u16()
    {
        uint16_t v = u8();
        return static_cast<uint16_t>(v | (u8() << 8));
    }
    // 16.16 fixed point: 0x00040000 is 4.0. The signed form below reads 0xffff0000 as -1.0.
    double ufixed() { return u32() / 65536.0; }
    double fixed() { return static_cast<int32_t>(u32()) / 65536.0; }
    float f32()
    {
        uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // Red, green, blue, alpha bytes into an ARGB word.
    uint32_t rgba()
    {
        uint32_t r = u8(), g = u8(), b = u8(), a = u8();
        return a << 24 | r << 16 | g << 8 | b;
    }
};

// Reads the fields the shadow kinds share, in stream order; the colours or stops must already have
// been read. Glow has no angle and distance, so they are set to 0 without consuming bytes.
void readShadowTail(RecordReader& r, DropShadowFilter& f, bool hasAngle, bool fourBitQuality)
{
    f.blurX = r.ufixed();
    f.blurY = r.ufixed();
    if (hasAngle) {
        f.angle = r.fixed();
        f.distance = r.fixed();
    } else {
        f.angle = 0;
        f.distance = 0;
    }
    f.strength = r.u16();
    uint8_t bits = r.u8();
    f.inner = (bits & 0x80) != 0;
    f.knockout = (bits & 0x40) != 0;
    f.compositeSource = (bits & 0x20) != 0;
    // The flag byte's low bits depend on the kind. 0xb3 means on top with quality 3 in the
    // four-bit form, but quality 19 in the five-bit form.
    if (fourBitQuality) {
        f.onTop = (bits & 0x10) != 0;
        f.quality = bits & 0x0f;
    } else {
        f.onTop = false;
        f.quality = bits & 0x1f;
    }
}

std::unique_ptr<BitmapFilter> readOne(RecordReader& r, uint8_t id, bool& unknown)
{
    switch (id) {
    case 0: {
        auto f = std::make_unique<DropShadowFilter>();
        f->color = r.rgba();
        readShadowTail(r, *f, true, false);
        return f;
    }
    case 1: {
        auto f = std::make_unique<BlurFilter>();
        f->blurX = r.ufixed();
        f->blurY = r.ufixed();
        // The quality sits in the upper five bits: 0x08 is one pass.
        f->quality = r.u8() >> 3;
        return f;
    }
    case 2: {
        auto f = std::make_unique<GlowFilter>();
        f->color = r.rgba();
        readShadowTail(r, *f, false, false);
        return f;
    }
    case 3: {
        auto f = std::make_unique<BevelFilter>();
        f->color = r.rgba();
        f->shadowColor = r.rgba();
        readShadowTail(r, *f, true, true);
        return f;
    }
    case 4:
    case 7: {
        auto f = std::make_unique<GradientFilter>(id == 7);
        uint8_t n = r.u8();
        // Stops beyond kMaxStops are still read, colours first and then ratios, but dropped;
        // skipping the reads would leave the reader in the middle of the record.
        uint8_t keep = n < GradientRecord::kMaxStops ? n : GradientRecord::kMaxStops;
        for (int i = 0; i < n; ++i) {
            uint32_t c = r.rgba();
            if (i < keep)
                f->gradient.stopColours[i] = c;
        }
        for (int i = 0; i < n; ++i) {
            uint8_t ratio = r.u8();
            if (i < keep)
                f->gradient.stopRatios[i] = ratio;
        }
        f->gradient.stopCount = keep;
        readShadowTail(r, *f, true, true);
        // The constructor made a ramp without stops, so it has to be rebuilt once colours, ratios
        // and count are in place.
        f->rebuildRamp();
        return f;
    }
    case 5: {
        auto f = std::make_unique<ConvolutionFilter>();
        int32_t x = r.u8(), y = r.u8();
        f->divisor = r.f32();
        f->bias = r.f32();
        // The size is set before the loop stores the x * y values, row length first in the stream.
        f->setMatrixSize(x, y);
        for (int32_t i = 0; i < x * y; ++i)
            f->matrix[static_cast<size_t>(i)] = r.f32();
        f->color = r.rgba();
        uint8_t bits = r.u8();
        f->preserveAlpha = (bits & 1) != 0;
        f->clamp = (bits & 2) != 0;
        return f;
    }
    case 6: {
        auto f = std::make_unique<ColorMatrixFilter>();
        for (float& m : f->matrix)
            m = r.f32();
        f->prepare();
        return f;
    }
    default:
        // Only ever set, never cleared, so one unknown id marks the whole list.
        unknown = true;
        return nullptr;
    }
}

} // namespace

FilterRecordResult readFilterRecords(const uint8_t* data, size_t size, FilterList& out)
{
    FilterRecordResult res;
    // Null data is treated as empty: the count reads as 0, the list stays empty and truncated is
    // set.
    RecordReader r{data, data ? size : 0};
    FilterList list;
    uint8_t count = r.u8();
    // An id past the end reads as 0: the filters the count promises are
    // made, those past the end with their values 0. An id without a record
    // is only its byte; the next id follows it.
    for (int i = 0; i < count; ++i) {
        uint8_t id = r.u8();
        if (auto f = readOne(r, id, res.unknownKind))
            list.append(std::move(f));
    }
    res.truncated = r.shortRead;
    // For the single byte 2 the loop makes two drop shadows with zero values; pos runs far past
    // the end, but consumed is 1 and truncated is true.
    res.consumed = r.pos < r.size ? r.pos : r.size;
    out = std::move(list);
    return res;
}

} // namespace coreplayer
