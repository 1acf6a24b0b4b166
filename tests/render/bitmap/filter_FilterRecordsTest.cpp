// Filter lists of placement records: each kind's record, lists cut short,
// and unknown ids.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/bitmap/BlurFilter.h"
#include "render/bitmap/DropShadowFilter.h"
#include "render/bitmap/FilterRecords.h"
#include "render/bitmap/PixelFilters.h"

using namespace coreplayer;

namespace {

// Builds a record list byte by byte. Each writer returns the object, so a chain of calls reads in
// the order of the record's fields; multi-byte values go out low byte first.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint32_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    // The cast in u8 drops the high bits, so the shifts need no masks: 0x0180 becomes 80 01.
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    // 16.16 fixed point. The step through int32_t matters for negative values, since a negative
    // double converted straight to an unsigned type is undefined: -1.25 gives -81920, written as
    // 00 c0 fe ff.
    Bytes& fixed(double v) { return u32(static_cast<uint32_t>(static_cast<int32_t>(v * 65536))); }
    Bytes& f32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    // Red comes first and alpha last, so a colour can't be written with u32: 10 20 30 80 is read
    // back as 0x80102030.
    Bytes& rgba(uint32_t r, uint32_t g, uint32_t b_, uint32_t a) { return u8(r).u8(g).u8(b_).u8(a); }
};

} // namespace

TEST(FilterRecords, EachKindReadsItsRecord)
{
    Bytes d;
    d.u8(7);
    // The last byte holds flags above the quality: 0x80 is inner, 0x20 composites the source and 9
    // is the quality. 0x40, knockout, stays clear here and is set in the glow below.
    d.u8(0).rgba(0x10, 0x20, 0x30, 0x80).fixed(5.5).fixed(6).fixed(-1.25).fixed(3).u16(0x0180).u8(0x80 | 0x20 | 9);
    // The quality sits above the low three bits. They are filled with 5 to show that they are
    // dropped: 29 >> 3 is 3.
    d.u8(1).fixed(2.5).fixed(7).u8(3 << 3 | 5);
    // A glow record has no angle or distance; both are expected to be 0 afterwards.
    d.u8(2).rgba(0xff, 0, 0, 0xff).fixed(6).fixed(6).u16(0x0200).u8(0x40 | 2);
    d.u8(3).rgba(1, 2, 3, 4).rgba(5, 6, 7, 8).fixed(4).fixed(4).fixed(0.5).fixed(4).u16(0x0100).u8(0x10 | 0x20 | 0x0f);
    // Three columns, two rows, divisor, bias; the six matrix values that follow must match 3 x 2,
    // or every later record shifts.
    d.u8(5).u8(3).u8(2).f32(2).f32(0.5f);
    for (int i = 0; i < 6; ++i)
        d.f32(static_cast<float>(i));
    d.rgba(0, 0xff, 0, 0xff).u8(2);
    d.u8(6);
    // Four rows of five: indices 0, 6, 12 and 18 are the diagonal, which makes the identity.
    for (int i = 0; i < 20; ++i)
        d.f32(i % 6 == 0 ? 1.0f : 0.0f);
    // A gradient bevel of 20 entries keeps 16 and reads all 20 of each.
    d.u8(7).u8(20);
    for (int i = 0; i < 20; ++i)
        d.rgba(i, 0, 0, 0xff);
    for (int i = 0; i < 20; ++i)
        d.u8(i * 10);
    // These fields come after both arrays, so the angle and quality checked below are right only
    // if the four surplus colours and ratios were skipped too.
    d.fixed(4).fixed(4).fixed(0.75).fixed(2).u16(0x0100).u8(0x20 | 3);
    d.u8(0xee); // what follows the list is not read

    FilterList list;
    FilterRecordResult r = readFilterRecords(d.b.data(), d.b.size(), list);
    EXPECT_FALSE(r.truncated);
    EXPECT_FALSE(r.unknownKind);
    EXPECT_EQ(r.consumed, d.b.size() - 1);
    ASSERT_EQ(list.size(), 7u);

    // The casts in this test go by position in the list, so their order must follow the records
    // above.
    const auto& ds = static_cast<const DropShadowFilter&>(*list.at(0));
    EXPECT_EQ(ds.kind(), BitmapFilter::kDropShadow);
    EXPECT_EQ(ds.color, 0x80102030u);
    EXPECT_EQ(ds.blurX, 5.5);
    EXPECT_EQ(ds.angle, -1.25);
    EXPECT_EQ(ds.distance, 3);
    // Strength stays in raw 8.8 form: 0x180 stands for 1.5.
    EXPECT_EQ(ds.strength, 0x180);
    EXPECT_TRUE(ds.inner);
    EXPECT_FALSE(ds.knockout);
    EXPECT_TRUE(ds.compositeSource);
    EXPECT_EQ(ds.quality, 9);

    const auto& blur = static_cast<const BlurFilter&>(*list.at(1));
    EXPECT_EQ(blur.blurX, 2.5);
    EXPECT_EQ(blur.quality, 3);

    const auto& glow = static_cast<const DropShadowFilter&>(*list.at(2));
    EXPECT_EQ(glow.kind(), BitmapFilter::kGlow);
    EXPECT_EQ(glow.distance, 0);
    EXPECT_EQ(glow.angle, 0);
    EXPECT_TRUE(glow.knockout);
    EXPECT_FALSE(glow.compositeSource);
    EXPECT_EQ(glow.quality, 2);

    const auto& bevel = static_cast<const DropShadowFilter&>(*list.at(3));
    EXPECT_EQ(bevel.color, 0x04010203u);
    EXPECT_EQ(bevel.shadowColor, 0x08050607u);
    EXPECT_TRUE(bevel.onTop);
    EXPECT_EQ(bevel.quality, 15);

    const auto& conv = static_cast<const ConvolutionFilter&>(*list.at(4));
    EXPECT_EQ(conv.matrixX, 3);
    EXPECT_EQ(conv.matrixY, 2);
    EXPECT_EQ(conv.divisor, 2.0f);
    EXPECT_EQ(conv.matrix[5], 5.0f);
    EXPECT_EQ(conv.color, 0xff00ff00u);
    EXPECT_FALSE(conv.preserveAlpha);
    EXPECT_TRUE(conv.clamp);

    const auto& cm = static_cast<const ColorMatrixFilter&>(*list.at(5));
    EXPECT_TRUE(cm.alphaOnly) << "the identity read from a record is prepared";

    const auto& grad = static_cast<const GradientFilter&>(*list.at(6));
    EXPECT_EQ(grad.kind(), BitmapFilter::kGradientBevel);
    EXPECT_EQ(grad.gradient.stopCount, 16);
    EXPECT_EQ(grad.gradient.stopColours[15], 0xff0f0000u);
    EXPECT_EQ(grad.gradient.stopRatios[15], 150);
    EXPECT_EQ(grad.angle, 0.75);
    EXPECT_EQ(grad.quality, 3);
}

TEST(FilterRecords, ShortListsAndUnknownIds)
{
    // A drop shadow cut after its colour: the missing values are 0.
    Bytes cut;
    // One byte of the four-byte blurX is present. It counts as consumed although the value is
    // incomplete.
    cut.u8(2).u8(1).fixed(3).fixed(3).u8(1 << 3).u8(0).rgba(1, 2, 3, 4).u8(0);
    FilterList list;
    FilterRecordResult r = readFilterRecords(cut.b.data(), cut.b.size(), list);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.consumed, cut.b.size());
    ASSERT_EQ(list.size(), 2u);
    const auto& ds = static_cast<const DropShadowFilter&>(*list.at(1));
    EXPECT_EQ(ds.color, 0x04010203u);
    EXPECT_EQ(ds.blurY, 0);
    EXPECT_EQ(ds.quality, 0);

    // Id 9 has no record: only its byte is read, and the blur after it is
    // the list's second filter.
    Bytes unknown;
    unknown.u8(3).u8(1).fixed(3).fixed(3).u8(1 << 3).u8(9).u8(1).fixed(5).fixed(6).u8(2 << 3);
    r = readFilterRecords(unknown.b.data(), unknown.b.size(), list);
    EXPECT_TRUE(r.unknownKind);
    EXPECT_FALSE(r.truncated);
    EXPECT_EQ(r.consumed, unknown.b.size());
    // The unknown id uses up one of the three counted places. The list still held two filters from
    // the read before, so a size of 2 also shows that reading replaces its contents.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(static_cast<const BlurFilter&>(*list.at(1)).blurY, 6);
    // Ids past the end read as 0: a count of 3 with one blur there gives two
    // drop shadows of all values 0 after it.
    Bytes few;
    few.u8(3).u8(1).fixed(3).fixed(3).u8(1 << 3);
    r = readFilterRecords(few.b.data(), few.b.size(), list);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.consumed, few.b.size());
    ASSERT_EQ(list.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        // Checked before the cast, which would not notice another type.
        ASSERT_EQ(list.at(i)->kind(), BitmapFilter::kDropShadow);
        const auto& zero = static_cast<const DropShadowFilter&>(*list.at(i));
        EXPECT_EQ(zero.color, 0u);
        EXPECT_EQ(zero.distance, 0);
        EXPECT_EQ(zero.strength, 0);
        EXPECT_FALSE(zero.compositeSource);
    }
    // A count of 0 is one byte and no filter.
    Bytes none;
    // The 77 must stay unread.
    none.u8(0).u8(77);
    r = readFilterRecords(none.b.data(), none.b.size(), list);
    EXPECT_FALSE(r.truncated);
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_TRUE(list.empty());

    // Even the count byte is missing here, which is why this empty list is truncated and the one
    // before is not.
    r = readFilterRecords(nullptr, 0, list);
    EXPECT_TRUE(r.truncated);
    EXPECT_TRUE(list.empty());
    // A convolution record of 255 x 255 that is not there reads zeros
    // without reading past the data.
    Bytes big;
    big.u8(1).u8(5).u8(255).u8(255);
    r = readFilterRecords(big.b.data(), big.b.size(), list);
    EXPECT_TRUE(r.truncated);
    ASSERT_EQ(list.size(), 1u);
    // The matrix keeps its full declared size, 65025 values, though none were in the data.
    EXPECT_EQ(static_cast<const ConvolutionFilter&>(*list.at(0)).matrixCapacity(), 255 * 255);
}
