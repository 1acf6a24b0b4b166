#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/tools/qelc/AbcTestBlocks.h"
#include "tools/qelc/AbcError.h"
#include "tools/qelc/AbcReader.h"
#include "tools/qelc/AbcWriter.h"

namespace qelc::abc {
namespace {

void expectSameBlock(const AbcFile& a, const AbcFile& b) {
    EXPECT_EQ(a.minorVersion, b.minorVersion);
    EXPECT_EQ(a.majorVersion, b.majorVersion);
    EXPECT_EQ(a.ints, b.ints);
    EXPECT_EQ(a.uints, b.uints);
    ASSERT_EQ(a.doubles.size(), b.doubles.size());
    for (size_t i = 0; i < a.doubles.size(); ++i)
        EXPECT_EQ(0, std::memcmp(&a.doubles[i], &b.doubles[i], sizeof(double))) << "double " << i;
    EXPECT_EQ(a.strings, b.strings);
    EXPECT_EQ(a.namespaces, b.namespaces);
    EXPECT_EQ(a.nsSets, b.nsSets);
    EXPECT_EQ(a.multinames, b.multinames);
    EXPECT_EQ(a.methods, b.methods);
    EXPECT_EQ(a.metadata, b.metadata);
    EXPECT_EQ(a.instances, b.instances);
    EXPECT_EQ(a.classes, b.classes);
    EXPECT_EQ(a.scripts, b.scripts);
    EXPECT_EQ(a.bodies, b.bodies);
}

TEST(AbcRoundTrip, EveryPoolAndTraitKindSurvivesWriteAndRead) {
    AbcFile abc = testing::sampleBlock();
    // Doubles whose bit patterns matter, and an activation scope trait.
    abc.addDouble(-0.0);
    abc.addDouble(std::numeric_limits<double>::infinity());
    abc.addString(std::string("nul\0inside", 10));
    abc.methods[abc.bodies[0].method].flags |= kNeedActivation;
    abc.bodies[0].traits.push_back(Trait::makeSlot(abc.addQName(1, "local"), 1, 0));

    std::vector<uint8_t> bytes = writeAbc(abc);
    AbcFile back = readAbc(bytes);
    expectSameBlock(abc, back);
    // Writing the read model gives the same bytes.
    EXPECT_EQ(bytes, writeAbc(back));
}

TEST(AbcRoundTrip, EmptyPoolsAreWrittenAsCountZero) {
    AbcFile abc;
    MethodInfo m;
    abc.addMethod(m);
    abc.addScript({0, {}});
    std::vector<uint8_t> bytes = writeAbc(abc);
    // version, seven empty pools, one method record of four bytes.
    std::vector<uint8_t> prefix = {0x10, 0x00, 0x2E, 0x00, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    ASSERT_GE(bytes.size(), prefix.size());
    EXPECT_EQ(prefix, std::vector<uint8_t>(bytes.begin(), bytes.begin() + prefix.size()));
    AbcFile back = readAbc(bytes);
    EXPECT_EQ(1u, back.strings.size());
    EXPECT_EQ(1u, back.methods.size());
}

TEST(AbcRoundTrip, InterningDeduplicatesButKeepsPrivateNamespacesApart) {
    AbcFile abc;
    EXPECT_EQ(abc.addString("a"), abc.addString("a"));
    EXPECT_NE(abc.addString("a"), abc.addString("b"));
    EXPECT_EQ(abc.addInt(7), abc.addInt(7));
    EXPECT_NE(abc.addDouble(0.0), abc.addDouble(-0.0));
    EXPECT_EQ(abc.addDouble(std::nan("")), abc.addDouble(std::nan("")));
    uint32_t ns = abc.addNamespace(NsKind::PackageNamespace, "p");
    EXPECT_EQ(ns, abc.addNamespace(NsKind::PackageNamespace, "p"));
    EXPECT_NE(ns, abc.addNamespace(NsKind::PackageInternal, "p"));
    EXPECT_NE(abc.newPrivateNamespace("p"), abc.newPrivateNamespace("p"));
    EXPECT_EQ(abc.addQName(ns, "x"), abc.addQName(ns, "x"));
    EXPECT_EQ(abc.addNsSet({1, 2}), abc.addNsSet({1, 2}));
    // After reading, interning finds the stored entries.
    AbcFile back;
    back.strings.push_back("z");
    back.reindex();
    EXPECT_EQ(1u, back.addString("z"));
}

TEST(AbcEncoding, VariableLengthIntegersAtTheirBoundaries) {
    struct Case {
        uint32_t value;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0x80, 0x01}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x80, 0x80, 0x01}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x10000000, {0x80, 0x80, 0x80, 0x80, 0x01}},
        {0x3FFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x03}},
    };
    for (const Case& c : cases) {
        ByteWriter w;
        w.u30(c.value);
        EXPECT_EQ(c.bytes, w.data()) << c.value;
    }
    ByteWriter w;
    EXPECT_THROW(w.u30(0x40000000), AbcError);
    w.u32(0xFFFFFFFFu);
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), w.data());
    ByteWriter s;
    s.s32(-1);
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), s.data());
    ByteWriter d;
    d.d64(1.0);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}), d.data());
}

TEST(AbcEncoding, SignedAndUnsignedConstantsRoundTripAtExtremes) {
    AbcFile abc;
    for (int32_t v : {-1, INT32_MIN, INT32_MAX, -64, 63, -8192, 268435455, -268435456}) abc.addInt(v);
    for (uint32_t v : {0xFFFFFFFFu, 0x80000000u, 0x3FFFFFFFu, 0x40000000u}) abc.addUInt(v);
    abc.addScript({abc.addMethod({}), {}});
    AbcFile back = readAbc(writeAbc(abc));
    EXPECT_EQ(abc.ints, back.ints);
    EXPECT_EQ(abc.uints, back.uints);
}

TEST(AbcEncoding, VersionMarksOfVersionedUris) {
    std::string marked = versionedUri("tevix.utils", 6);
    EXPECT_EQ(std::string("tevix.utils\xEE\x8A\x9A"), marked);
    std::string_view uri;
    EXPECT_EQ(6, splitVersionMark(marked, &uri));
    EXPECT_EQ("tevix.utils", uri);
    EXPECT_EQ(0, splitVersionMark(versionedUri("", 0), &uri));
    EXPECT_EQ("", uri);
    EXPECT_EQ(-1, splitVersionMark("plain", &uri));
    EXPECT_EQ(-1, splitVersionMark("\xEE\x8A\xAD", &uri));  // one past the last mark
}

}  // namespace
}  // namespace qelc::abc
