#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/tools/qelc/AbcTestBlocks.h"
#include "tools/qelc/AbcError.h"
#include "tools/qelc/AbcReader.h"
#include "tools/qelc/AbcWriter.h"

namespace qelc::abc {
namespace {

int readError(const std::vector<uint8_t>& bytes, ReadOptions options = {}, std::string* message = nullptr) {
    try {
        readAbc(bytes, options);
    } catch (const AbcError& e) {
        if (message) *message = e.what();
        return e.id();
    }
    return 0;
}

struct DefectCase {
    const char* name;
    std::function<void(AbcFile&)> damage;
    int id;
    bool allowNative = true;
};

TEST(AbcReader, DefectiveBlocksFailWithTheLoaderErrors) {
    const DefectCase cases[] = {
        {"qname namespace index at the count",
         [](AbcFile& a) { a.multinames[1].ns = static_cast<uint32_t>(a.namespaces.size()); }, 1032},
        {"unknown namespace kind", [](AbcFile& a) { a.namespaces[1].kind = static_cast<NsKind>(0x42); }, 1033},
        {"unknown multiname kind", [](AbcFile& a) { a.multinames[1].kind = static_cast<MnKind>(0x42); }, 1033},
        {"namespace set member 0", [](AbcFile& a) { a.nsSets[1].namespaces[0] = 0; }, 1080},
        {"type name with two parameters", [](AbcFile& a) {
             for (auto& m : a.multinames)
                 if (m.kind == MnKind::TypeName) m.params.push_back(m.params[0]);
         }, 1107},
        {"type name over a type name", [](AbcFile& a) {
             uint32_t tn = 0;
             for (uint32_t i = 1; i < a.multinames.size(); ++i)
                 if (a.multinames[i].kind == MnKind::TypeName) tn = i;
             a.multinames.push_back(Multiname::typeName(tn, 1));
         }, 1107},
        {"cyclic type name parameters", [](AbcFile& a) {
             uint32_t n = static_cast<uint32_t>(a.multinames.size());
             a.multinames.push_back(Multiname::typeName(1, n + 1));
             a.multinames.push_back(Multiname::typeName(1, n));
         }, 1107},
        {"more options than parameters", [](AbcFile& a) {
             a.methods[0].options.push_back(ConstValue::null());
         }, 1107},
        {"native method in loaded code", [](AbcFile& a) {
             a.methods.push_back(MethodInfo{{}, 0, 0, kNative, {}, {}});
         }, 1079, false},
        {"metadata without a name", [](AbcFile& a) { a.metadata[0].name = 0; }, 1032},
        {"class name that is not a QName", [](AbcFile& a) {
             a.instances[0].name = a.addMultiname(Multiname::multiname(a.addString("X"), 1));
         }, 1033, false},
        {"interface with a base class", [](AbcFile& a) { a.instances[0].flags |= kClassInterface; }, 1110},
        {"function trait", [](AbcFile& a) {
             Trait t;
             t.name = a.instances[0].name;
             t.kind = TraitKind::Function;
             a.scripts[0].traits.push_back(t);
         }, 1045},
        {"class trait in an instance", [](AbcFile& a) {
             a.instances[0].traits.push_back(Trait::makeClass(a.instances[0].name, 9, 0));
         }, 1059},
        {"class trait past the class count", [](AbcFile& a) { a.scripts[0].traits[0].classIndex = 1; }, 1060},
        {"trait method out of range", [](AbcFile& a) {
             a.instances[0].traits.push_back(
                 Trait::makeMethod(a.instances[0].name, TraitKind::Method, static_cast<uint32_t>(a.methods.size())));
         }, 1027},
        {"cinit that is also an iinit", [](AbcFile& a) { a.classes[0].cinit = a.instances[0].iinit; }, 1071},
        {"one method in two trait lists", [](AbcFile& a) {
             a.classes[0].traits.push_back(a.instances[0].traits[5]);
         }, 1107},
        {"code length 0", [](AbcFile& a) { a.bodies[0].code.clear(); }, 1043},
        {"duplicate body", [](AbcFile& a) { a.bodies.push_back(a.bodies[0]); }, 1121},
        {"native method with body", [](AbcFile& a) { a.methods[a.bodies[0].method].flags |= kNative; }, 1067},
        {"interface method with body", [](AbcFile& a) {
             a.instances[0].flags |= kClassInterface;
             a.instances[0].superName = 0;
         }, 1122},
        {"trait metadata index out of range", [](AbcFile& a) { a.instances[0].traits[0].metadata = {7}; }, 1107},
        {"exception type out of range", [](AbcFile& a) {
             a.bodies[0].exceptions.push_back({0, 1, 1, static_cast<uint32_t>(a.multinames.size()), 0});
         }, 1032},
    };
    ASSERT_EQ(0, readError(writeAbc(testing::sampleBlock())));
    for (const DefectCase& c : cases) {
        AbcFile abc = testing::sampleBlock();
        c.damage(abc);
        ReadOptions options;
        options.allowNative = c.allowNative;
        EXPECT_EQ(c.id, readError(writeAbc(abc), options)) << c.name;
    }
}

TEST(AbcReader, MessagesCarryTheirArguments) {
    AbcFile abc = testing::sampleBlock();
    uint32_t count = static_cast<uint32_t>(abc.namespaces.size());
    abc.multinames[1].ns = count;
    std::string msg;
    EXPECT_EQ(1032, readError(writeAbc(abc), {}, &msg));
    EXPECT_EQ("Error #1032: Cpool index " + std::to_string(count) + " is out of range " + std::to_string(count) + ".",
              msg);

    EXPECT_EQ(1107, readError({0x10, 0x00, 0x2E}, {}, &msg));
    EXPECT_EQ("Error #1107: The ABC data is corrupt, attempt to read out of bounds.", msg);
    EXPECT_EQ(1042, readError({0x0F, 0x00, 0x2E, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, &msg));
    EXPECT_EQ("Error #1042: Not an ABC file.  major_version=46 minor_version=15.", msg);
    EXPECT_EQ(1042, readError({0x10, 0x00, 0x2F, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(AbcReader, AcceptsBothVersionsAndNeedsAByteAfterAnEmptyMethodTable) {
    std::vector<uint8_t> v47 = {0x0C, 0x00, 0x2F, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, readError(v47));
    // Seven empty pools, method_count 0 and nothing after it.
    std::vector<uint8_t> cut = {0x10, 0x00, 0x2E, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(1107, readError(cut));
}

TEST(AbcReader, OversizedCountsAndU30sAreRejectedWithoutAllocating) {
    // An int pool claiming 2^30 - 1 entries in a block of a few bytes.
    EXPECT_EQ(1107, readError({0x10, 0x00, 0x2E, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0}));
    // A u30 with bits above 30.
    EXPECT_EQ(1107, readError({0x10, 0x00, 0x2E, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0}));
    // A string that runs to the very end of the block.
    EXPECT_EQ(1107, readError({0x10, 0x00, 0x2E, 0x00, 0, 0, 0, 2, 3, 'a', 'b', 'c'}));
}

TEST(AbcReader, EveryTruncationAndByteFlipFailsCleanly) {
    std::vector<uint8_t> good = writeAbc(testing::sampleBlock());
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_NE(0, readError(cut)) << "prefix of " << n << " bytes";
    }
    std::mt19937 rng(12345);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> bad = good;
        for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
        readError(bad);  // may succeed; must not crash
    }
}

}  // namespace
}  // namespace qelc::abc
