// The ABC parser on crafted blocks (one defect each), the constant pool
// services, domains with their lookup rules, and domain memory. There is no
// toplevel here: load errors arrive as AbcLoadError with the id and the full
// message. The VerifyError objects thrown through a toplevel are covered once
// the core loads its built-in block.
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "tests/support/AbcBuilder.h"
#include "tests/support/LoadingCore.h"
#include "tests/support/VmFixture.h"
#include "vm/AbcEnv.h"
#include "vm/AbcParser.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/Domain.h"
#include "vm/DomainMgr.h"
#include "vm/MethodInfo.h"
#include "vm/Namespace.h"
#include "vm/NativeTableLoader.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/QualifiedNameTable.h"
#include "vm/ScriptBuffer.h"
#include "vm/String.h"
#include "vm/Traits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace loadingTest {

using namespace skarvel;
using qeltest::AbcBuilder;
namespace abc = qeltest::abc;

using LoadCore = qeltest::LoadingCore;

using qeltest::TextSink;

// Gives each test a heap, a core and a root domain. Whatever a test allocates in the collected
// heap is entered in Held, which is registered as a root, so that a collection does not take it
// away.
class LoadingTest : public qeltest::VmFixtureBase {
protected:
    // Plain memory outside the collected heap, which is why it needs a GCRoot. Slots are taken in
    // order and stay taken until the test ends.
    struct Held {
        Domain* domains[8] = {};
        void* objects[128] = {};
    };

    void SetUp() override {
        startHeap(QzGC::GCConfig::kDisabled, 512);
        // Held must exist before the root, which records its address and size, and both must exist
        // before the first domain is stored.
        held = new Held;
        root = new QzGC::GCRoot(gc, held, sizeof(Held));
        core = new LoadCore(gc);
        core->setConsoleStream(&console);
        // The core borrows this member of the fixture. TearDown therefore takes the pointer back
        // before it deletes the core.
        core->traits = &builtins;
        held->domains[0] = Domain::newDomain(core, nullptr);
    }
    void TearDown() override {
        core->traits = nullptr;
        // The order runs backwards through SetUp: the core goes while its heap still works, the
        // root goes before the memory it covers, and the heap stops last.
        delete core;
        delete root;
        delete held;
        stopHeap();
    }

    // Takes the first free slot. There are 128, so a test that holds objects in a loop has to keep
    // count; when they run out the test fails and p stays unrooted.
    void hold(void* p) {
        for (void*& slot : held->objects)
            if (!slot) {
                slot = p;
                return;
            }
        FAIL() << "fixture root full";
    }
    Domain* domain() const { return held->domains[0]; }

    PoolObject* loadBytes(const std::vector<uint8_t>& v, Domain* d = nullptr, const NativeTableLoader* natives = nullptr,
                          int32_t api = 0) {
        // The buffer is rooted before decoding starts, since decoding allocates. A load that fails
        // has therefore used up one slot, and a successful one uses two.
        ScriptBuffer* buffer = ScriptBuffer::createCopy(gc, v.data(), uint32_t(v.size()));
        hold(buffer);
        // Without an explicit domain the block goes into the fixture's root domain, so names
        // defined by earlier loads of the same test are visible to it.
        PoolObject* pool = AbcParser::decodeAbc(core, buffer, nullptr, d ? d : domain(), natives, api);
        hold(pool);
        return pool;
    }
    PoolObject* load(const AbcBuilder& b, Domain* d = nullptr, const NativeTableLoader* natives = nullptr) {
        return loadBytes(b.build(), d, natives);
    }
    // The id and message of the load error, or 0 and "" when it loads.
    std::pair<int32_t, std::string> loadError(const std::vector<uint8_t>& v, const NativeTableLoader* natives = nullptr) {
        // Other exception types pass through and fail the test. The id 0 stands for a successful
        // load, so a test that wants some refusal just compares with 0.
        try {
            loadBytes(v, nullptr, natives);
        } catch (const AbcLoadError& e) {
            return {e.errorId(), e.message()};
        }
        return {0, ""};
    }
    String* str(const char* s) { return core->internStringLatin1(s); }
    Namespace* publicNs() { return core->getPublicNamespace(0); }

    Held* held = nullptr;
    QzGC::GCRoot* root = nullptr;
    LoadCore* core = nullptr;
    BuiltinTraits builtins;
    TextSink console;
};

// ---- Load errors -------------------------------------------------------------------------

const std::string k1107 = "Error #1107: The ABC data is corrupt, attempt to read out of bounds.";

struct Defect {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything; each builds
    // what it needs from the builder it is given.
    void (*spoil)(AbcBuilder& b);
    int32_t id;
    const char* message; // exact, or null to check the id only
};

// A block whose last section ends right after the method count.
std::vector<uint8_t> cutAfter(const AbcBuilder& b, AbcBuilder::Section s, size_t extra) {
    // Keeps everything before section s and the first extra bytes of it; with extra 1 and the
    // method section, the count byte remains and nothing after it.
    std::vector<uint8_t> v = b.build();
    v.resize(b.sectionOffset[s] + extra);
    return v;
}

// Each row spoils a fresh block from withObjectClass, which loads when left alone, so the error
// comes from the row's change. Counts in the messages include the implied entry 0: a pool with one
// stored entry has the range 2 and its next entry is number 2.
const Defect kDefects[] = {
    {"version 46.15", [](AbcBuilder& b) { b.minor = 15; }, 1042,
     "Error #1042: Not an ABC file.  major_version=46 minor_version=15."},
    {"version 47.16", [](AbcBuilder& b) { b.major = 47; b.minor = 16; }, 1042,
     "Error #1042: Not an ABC file.  major_version=47 minor_version=16."},
    {"u30 over 0x3FFFFFFF", [](AbcBuilder& b) { b.countOverride[AbcBuilder::kInts] = 0x40000000; }, 1107, nullptr},
    {"count above the bytes left", [](AbcBuilder& b) { b.countOverride[AbcBuilder::kDoubles] = 100000; }, 1107, nullptr},
        {"string text running to the end",
     [](AbcBuilder& b) { b.replaceSection[AbcBuilder::kStrings] = std::vector<uint8_t>{2, 100, 'a'}; }, 1107, nullptr},
    {"unknown namespace kind",
     [](AbcBuilder& b) { b.namespaces.push_back({0x42, b.addString("x")}); }, 1033,
     "Error #1033: Cpool entry 2 is wrong type."},
    {"namespace set member 0", [](AbcBuilder& b) { b.addNsSet({0}); }, 1080, "Error #1080: Illegal value for namespace."},
    {"QName namespace index equal to the count",
     [](AbcBuilder& b) {
         // The range of 2 in the message shows one stored namespace besides entry 0, so index 2 is
         // the first one past the end. This catches a comparison that is off by one.
         b.addNamespace(abc::kNsPackage, "");
         b.addMultiname({abc::kQName, 2, b.addString("x"), {}});
     },
     1032, "Error #1032: Cpool index 2 is out of range 2."},
    {"multiname set index 0",
     [](AbcBuilder& b) { b.addMultiname({abc::kMultiname, b.addString("x"), 0, {}}); }, 1032,
     "Error #1032: Cpool index 0 is out of range 0."},
    {"unknown multiname kind", [](AbcBuilder& b) { b.addMultiname({0x30, 0, 0, {}}); }, 1033,
     "Error #1033: Cpool entry 2 is wrong type."},
    {"type name with two parameters",
     [](AbcBuilder& b) {
         // Both parameters refer to a valid name, which leaves the parameter count of 2 as the
         // reason for the refusal.
         uint32_t v = b.addPublicQName("Vector");
         b.addMultiname({abc::kTypeName, v, 2, {v, v}});
     },
     1107, nullptr},
    {"type name over a type name base",
     [](AbcBuilder& b) {
         uint32_t v = b.addPublicQName("Vector");
         // The inner type name is well formed by itself; the defect is using it as the base of the
         // next one, where a plain name is required.
         uint32_t t = b.addMultiname({abc::kTypeName, v, 1, {v}});
         b.addMultiname({abc::kTypeName, t, 1, {v}});
     },
     1107, nullptr},
    {"cyclic type name parameters",
     [](AbcBuilder& b) {
         // The two additions that follow get the indexes v + 1 and v + 2. The first already refers
         // to the second, which is not there yet, and the second refers back, so following the
         // parameters would not end.
         uint32_t v = b.addPublicQName("Vector");
         // 2 -> 3 -> 2
         b.addMultiname({abc::kTypeName, v, 1, {v + 2}});
         b.addMultiname({abc::kTypeName, v, 1, {v + 1}});
     },
     1107, nullptr},
    {"native method in loaded code", [](AbcBuilder& b) { b.addMethod({{}, 0, 0, abc::kMethodNative, {}, {}, {}, {}}); },
     1079, "Error #1079: Native methods are not allowed in loaded code."},
    {"option count 0",
     [](AbcBuilder& b) {
         AbcBuilder::Method m;
         m.paramTypes = {0};
         // The flag announces default values while the list stays empty, so the block carries an
         // option count of 0.
         m.flags = abc::kMethodHasOptional;
         b.addMethod(m);
     },
     1107, nullptr},
    {"option count above param count",
     [](AbcBuilder& b) {
         AbcBuilder::Method m;
         m.flags = abc::kMethodHasOptional;
         // One default value for a method without parameters: the list would reach beyond the
         // parameters it belongs to.
         m.options = {{0, 0}};
         b.addMethod(m);
     },
     1107, nullptr},
    {"parameter type out of range",
     [](AbcBuilder& b) {
         AbcBuilder::Method m;
         m.paramTypes = {7};
         b.addMethod(m);
     },
     1032, "Error #1032: Cpool index 7 is out of range 2."},
    {"metadata name 0", [](AbcBuilder& b) { b.metadata.push_back({0, {}}); }, 1032,
     "Error #1032: Cpool index 0 is out of range 3."},
    {"script init out of range", [](AbcBuilder& b) { b.scripts[0].init = 99; }, 1027,
     "Error #1027: Method_info 99 exceeds method_count=3."},
    {"trait kind 5",
     [](AbcBuilder& b) { b.scripts[0].traits.push_back({b.addPublicQName("f"), abc::kTraitFunction, 0, 0, 0, 0, {}}); },
     1045, "Error #1045: Unsupported traits kind=5."},
    {"trait kind 7",
     [](AbcBuilder& b) { b.scripts[0].traits.push_back({b.addPublicQName("f"), 7, 0, 0, 0, 0, {}}); }, 1045,
     "Error #1045: Unsupported traits kind=7."},
    {"trait name that is a runtime name",
     [](AbcBuilder& b) {
         // A runtime name takes its name and namespace from the stack. A definition needs both
         // fixed, so such an entry cannot name a trait although it is a legal multiname.
         uint32_t rt = b.addMultiname({abc::kRTQNameL, 0, 0, {}});
         b.scripts[0].traits.push_back(AbcBuilder::Trait::slot(rt));
     },
     1033, "Error #1033: Cpool entry 2 is wrong type."},
    {"trait name 0", [](AbcBuilder& b) { b.scripts[0].traits.push_back(AbcBuilder::Trait::slot(0)); }, 1032,
     "Error #1032: Cpool index 0 is out of range 2."},
    {"class trait beyond class_count",
     [](AbcBuilder& b) { b.scripts[0].traits.push_back(AbcBuilder::Trait::cls(b.addPublicQName("C"), 3)); }, 1060,
     "Error #1060: ClassInfo 3 exceeds class_count=1."},
    {"class trait inside an instance trait list",
     [](AbcBuilder& b) {
         // Index 0 is below the class count, so the range check has nothing to object to. The
         // error is one of order: instances are read before the class records, and the class does
         // not exist yet at this point.
         b.instances[0].traits.push_back(AbcBuilder::Trait::cls(b.addPublicQName("C"), 0));
     },
     1059, "Error #1059: ClassInfo-0 is referenced before definition."},
    {"trait metadata index out of range",
     [](AbcBuilder& b) {
         AbcBuilder::Trait t = AbcBuilder::Trait::slot(b.addPublicQName("s"));
         // The block has no metadata, so index 4 is out of range.
         t.metadata = {4};
         b.scripts[0].traits.push_back(t);
     },
     1107, nullptr},
    {"code_length 0", [](AbcBuilder& b) { b.bodies[0].code.clear(); }, 1043, "Error #1043: Invalid code_length=0."},
    {"code running to the end", [](AbcBuilder& b) { b.bodies.back().codeLength = 1000; }, 1107, nullptr},
    {"exception name out of range",
     [](AbcBuilder& b) { b.bodies[0].handlers.push_back({0, 1, 2, 0, 9}); }, 1032, nullptr},
    {"base class not found",
     [](AbcBuilder& b) { b.addClass("B", b.addPublicQName("Nope"), 0); }, 1014,
     "Error #1014: Class Nope could not be found."},
    {"iinit already bound", [](AbcBuilder& b) { b.instances[0].iinit = 0; }, 1071, nullptr},
    {"method bound twice in a trait list",
     [](AbcBuilder& b) {
         // One method, two trait names. Binding it for f succeeds, and the second binding for g is
         // what gets refused.
         uint32_t m = b.addMethodWithBody();
         b.scripts[0].traits.push_back(AbcBuilder::Trait::method(b.addPublicQName("f"), m));
         b.scripts[0].traits.push_back(AbcBuilder::Trait::method(b.addPublicQName("g"), m));
     },
     1107, nullptr},
    {"exec policy value that is not an index",
     [](AbcBuilder& b) {
         // The value 07 consists of digits and is still refused because of its leading zero.
         b.metadata.push_back({b.addString("ExecPolicy"), {{b.addString("OSR"), b.addString("07")}}});
         AbcBuilder::Trait t = AbcBuilder::Trait::method(b.addPublicQName("f"), b.addMethodWithBody());
         t.metadata = {0};
         b.scripts[0].traits.push_back(t);
     },
     1107, nullptr},
};

class LoadErrors : public LoadingTest, public ::testing::WithParamInterface<Defect> {};

TEST_P(LoadErrors, EachDefectFailsWithItsError) {
    const Defect& d = GetParam();
    AbcBuilder b = AbcBuilder::withObjectClass();
    d.spoil(b);
    auto [id, message] = loadError(b.build());
    EXPECT_EQ(id, d.id) << d.what << ": " << message;
    // Rows with error 1107 may leave the message out, as its text has no variable part; it is
    // still compared, with the shared constant. For the other ids a null message means that just
    // the id is checked.
    if (d.message) {
        EXPECT_EQ(message, d.message) << d.what;
    } else if (d.id == 1107) {
        EXPECT_EQ(message, k1107) << d.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, LoadErrors, ::testing::ValuesIn(kDefects));

TEST_F(LoadingTest, UnspoiledBlocksLoad) {
    AbcBuilder b = AbcBuilder::withObjectClass();
    PoolObject* pool = load(b);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->scriptCount(), 1u);
    EXPECT_EQ(pool->classCount(), 1u);
    // One script and one class need three methods: the script initializer, the instance
    // initializer and the class initializer.
    EXPECT_EQ(pool->methodCount(), 3u);
    EXPECT_GE(pool->methodBase, 0);
    // 47.12 is the other accepted version.
    b.major = 47;
    b.minor = 12;
    EXPECT_EQ(loadError(b.build()).first, 0);
}

TEST_F(LoadingTest, TruncationAndShortBlocks) {
    // Three bytes are too few for the version, so this counts as a read past the end and not as an
    // unsupported version.
    EXPECT_EQ(loadError({0x10, 0x00, 0x2E}), std::make_pair(1107, k1107));
    EXPECT_EQ(AbcParser::canParse(nullptr, 0), 1107);
    uint32_t version = 0;
    const uint8_t v46[] = {0x10, 0x00, 0x2E, 0x00};
    EXPECT_EQ(AbcParser::canParse(v46, 4, &version), 0);
    // The major version is in the upper half and the minor in the lower: 46 is 0x2E and 16 is
    // 0x10.
    EXPECT_EQ(version, 0x002E0010u);
    // method_count 0 still needs one more byte.
    AbcBuilder b;
    EXPECT_EQ(loadError(cutAfter(b, AbcBuilder::kMethods, 1)).first, 1107);
    // Every cut of a valid block is refused cleanly (never read past the end).
    std::vector<uint8_t> full = AbcBuilder::withObjectClass().build();
    // Each refused cut still takes a slot of the fixture root for its buffer. Two slots are used
    // before the loop, so the block may have at most 126 bytes before hold runs out.
    for (size_t n = 0; n < full.size(); n++) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
        EXPECT_NE(loadError(cut).first, 0) << "cut at " << n;
    }
}

TEST_F(LoadingTest, ClassesThatCannotExtendTheirBase) {
    {
        AbcBuilder b = AbcBuilder::withObjectClass();
        // addClass returns the class index, which is used here to get at the name under which B
        // refers to its base.
        uint32_t a = b.addClass("A", b.instances[0].name, 0, abc::kClassSealed | abc::kClassFinal);
        b.addClass("B", b.instances[a].name, 0);
        EXPECT_EQ(loadError(b.build()), std::make_pair(1103, std::string("Error #1103: Class B cannot extend final base class.")));
    }
    {
        AbcBuilder b = AbcBuilder::withObjectClass();
        // An interface is declared with base 0. It is a legal class on its own; the error comes
        // from B naming it as a base class.
        uint32_t i = b.addClass("I", 0, 0, abc::kClassInterface);
        b.addClass("B", b.instances[i].name, 0);
        EXPECT_EQ(loadError(b.build()).first, 1110);
    }
    {
        AbcBuilder b = AbcBuilder::withObjectClass();
        // The reverse case gives the same error: an interface may not have a base, not even
        // Object.
        b.addClass("I", b.instances[0].name, 0, abc::kClassInterface);
        EXPECT_EQ(loadError(b.build()).first, 1110);
    }
    {
        AbcBuilder b = AbcBuilder::withObjectClass();
        uint32_t c = b.addClass("C", b.instances[0].name, 0);
        b.addClass("D", b.instances[0].name, 0);
        // C is an ordinary class, so it cannot appear in an interface list. The base of D is fine,
        // which separates this error from the one for a bad base.
        b.instances.back().interfaces = {b.instances[c].name};
        EXPECT_EQ(loadError(b.build()).first, 1111);
    }
}

// A base class named by a multiname that finds a class in two of its namespaces.
TEST_F(LoadingTest, BasesThatDoNotResolveToOneClass) {
    {
        AbcBuilder b = AbcBuilder::withObjectClass();
        uint32_t nsA = b.addNamespace(abc::kNsPackage, "a");
        uint32_t nsB = b.addNamespace(abc::kNsPackage, "b");
        uint32_t x = b.addString("X");
        uint32_t first = b.addClass("Y", b.instances[0].name, 0);
        // addClass has named the class in the public namespace. The new name a::X has to be set on
        // the instance and on the script trait that addClass appended, or the class would be
        // defined under one name and describe itself by another.
        b.instances[first].name = b.addQName(nsA, x);
        b.scripts[0].traits.back().name = b.instances[first].name;
        uint32_t second = b.addClass("Z", b.instances[0].name, 0);
        b.instances[second].name = b.addQName(nsB, x);
        b.scripts[0].traits.back().name = b.instances[second].name;
        // The set covers both packages, so the lookup for X hits a::X and b::X alike. Neither is
        // preferred, and the load fails instead of taking the first.
        b.addClass("D", b.addMultiname({abc::kMultiname, x, b.addNsSet({nsA, nsB}), {}}), 0);
        auto [id, message] = loadError(b.build());
        EXPECT_EQ(id, 1008);
        EXPECT_NE(message.find("X is ambiguous; Found more than one matching binding."), std::string::npos) << message;
    }
}

TEST_F(LoadingTest, BodiesThatDoNotBelong) {
    {
        AbcBuilder b = AbcBuilder::withObjectClass();
        // Copying the body with its method index gives one method two bodies.
        AbcBuilder::Body dup = b.bodies[0];
        b.bodies.push_back(dup);
        auto [id, message] = loadError(b.build());
        EXPECT_EQ(id, 1121);
        EXPECT_EQ(message.rfind("Error #1121: Method ", 0), 0u) << message;
    }
    {
        // An interface's methods are only declared.
        AbcBuilder b = AbcBuilder::withObjectClass();
        uint32_t i = b.addClass("I", 0, 0, abc::kClassInterface);
        // The method is valid and has code, which is wrong only because its trait belongs to an
        // interface.
        b.instances[i].traits.push_back(AbcBuilder::Trait::method(b.addPublicQName("m"), b.addMethodWithBody({abc::OP_returnvoid})));
        auto [id, message] = loadError(b.build());
        EXPECT_EQ(id, 1122);
        EXPECT_EQ(message.rfind("Error #1122: Interface method ", 0), 0u) << message;
        EXPECT_NE(message.find(" has illegal method body."), std::string::npos) << message;
    }
    {
        // A native method bound through a table may not also have a body.
        AbcBuilder b = AbcBuilder::minimal();
        uint32_t m = b.addMethodWithBody({abc::OP_returnvoid});
        b.methods[m].flags = abc::kMethodNative;
        b.scripts[0].traits.push_back(AbcBuilder::Trait::method(b.addPublicQName("f"), m));
        std::vector<uint8_t> v = b.build();
        // Entry 1 binds the method, since an unbound native method would be refused with 1079 and
        // the body would not be the reason. The id -1 ends the table.
        static const NativeMethodInfo table[] = {{nullptr, nullptr, 1}, {nullptr, nullptr, -1}};
        // The loader is built for these very bytes and told that there are two methods and no
        // classes.
        NativeTableLoader loader(core, nullptr, v.data(), uint32_t(v.size()), 2, 0);
        loader.indexMethods(table);
        EXPECT_EQ(loadError(v, &loader).first, 1067);
    }
}

TEST_F(LoadingTest, AnEmptyNativeTableBindsNothing) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t m = b.addMethod({{}, 0, 0, abc::kMethodNative, {}, {}, {}, {}});
    b.scripts[0].traits.push_back(AbcBuilder::Trait::method(b.addPublicQName("f"), m));
    std::vector<uint8_t> v = b.build();
    // Holds nothing but the end mark. Having a loader is therefore not enough: a native method
    // needs an entry of its own.
    static const NativeMethodInfo empty[] = {{nullptr, nullptr, -1}};
    NativeTableLoader loader(core, nullptr, v.data(), uint32_t(v.size()), 2, 0);
    loader.indexMethods(empty);
    EXPECT_EQ(loadError(v, &loader).first, 1079);
    static const NativeMethodInfo bound[] = {{nullptr, nullptr, 1}, {nullptr, nullptr, -1}};
    // The same loader is indexed again with an entry for method 1, and the same bytes then load,
    // which shows that the missing entry was the cause.
    loader.indexMethods(bound);
    PoolObject* pool = loadBytes(v, nullptr, &loader);
    EXPECT_TRUE(pool->isBuiltin);
    EXPECT_TRUE(pool->getMethodInfo(1)->isNative());
}

// ---- Pool contents ----------------------------------------------------------------------------

TEST_F(LoadingTest, ConstantsAreDecodedAndStringsInternedOnce) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t big = b.addInt(0x7FFFFFFF);
    uint32_t small = b.addInt(-5);
    uint32_t u = b.addUint(0xFFFFFFFFu);
    uint32_t d = b.addDouble(2.5);
    uint32_t s = b.addString("h\xC3\xA9llo");
    PoolObject* pool = load(b);
    EXPECT_EQ(pool->cpool_int.get(big), 0x7FFFFFFF);
    EXPECT_EQ(pool->cpool_int.get(small), -5);
    EXPECT_EQ(pool->cpool_uint.get(u), 0xFFFFFFFFu);
    EXPECT_EQ(atomDouble(pool->getDoubleAtom(d)), 2.5);
    // Entry 0 of the double pool is not stored in the block; it reads as NaN.
    EXPECT_TRUE(std::isnan(atomDouble(pool->getDoubleAtom(0))));

    // Every width of the variable-length encoding, the two-byte ones at the
    // edges of their range too; cut anywhere, the block is refused.
    const int32_t values[] = {0, 127, 128, 200, 0x3FFF, 0x4000, 0x1FFFFF, 0x200000, -1, -0x4000};
    AbcBuilder widths = AbcBuilder::minimal();
    std::vector<uint32_t> indices;
    for (int32_t v : values)
        indices.push_back(widths.addInt(v));
    uint32_t wideUint = widths.addUint(0x3FFFu);
    PoolObject* widePool = load(widths);
    for (size_t k = 0; k < indices.size(); k++)
        EXPECT_EQ(widePool->cpool_int.get(indices[k]), values[k]) << values[k];
    EXPECT_EQ(widePool->cpool_uint.get(wideUint), 0x3FFFu);
    std::vector<uint8_t> wide = widths.build();
    // The two loads above hold four slots and each cut one more, so this block has to stay within
    // 124 bytes. Adding many values to the list can exceed that.
    for (size_t n = 0; n < wide.size(); n++) {
        std::vector<uint8_t> cut(wide.begin(), wide.begin() + long(n));
        EXPECT_NE(loadError(cut).first, 0) << "cut at " << n;
    }

    String* first = pool->getConstantString(s);
    // The second request returns the same pointer, and interning the text through the core does
    // too, so strings from the pool may be compared by address.
    EXPECT_EQ(pool->getConstantString(s), first);
    EXPECT_TRUE(first->isInterned());
    EXPECT_EQ(first, core->internStringUTF8("h\xC3\xA9llo"));
    // The text has six bytes in UTF-8 but five characters, as the accented letter takes two bytes.
    EXPECT_EQ(first->length(), 5);

    // Integer defaults outside the atom range are boxed once.
    Atom a1 = pool->getLegalDefaultValue(nullptr, big, abc::kValInt, nullptr);
    Atom a2 = pool->getLegalDefaultValue(nullptr, big, abc::kValInt, nullptr);
    EXPECT_TRUE(isDouble(a1));
    // Both atoms refer to one box. Comparing them as atoms would fail if the second call had made
    // a new number.
    EXPECT_EQ(a1, a2);
    // This value fits an integer atom, so no box is needed. Below, index 0 stands for no default
    // and gives undefined, while for true the kind alone decides the result.
    EXPECT_EQ(pool->getLegalDefaultValue(nullptr, small, abc::kValInt, nullptr), makeIntAtom(-5));
    EXPECT_EQ(pool->getLegalDefaultValue(nullptr, 0, 0, nullptr), undefinedAtom);
    EXPECT_EQ(pool->getLegalDefaultValue(nullptr, 1, abc::kValTrue, nullptr), trueAtom);
    // Out of range without a toplevel: undefined, nothing thrown.
    EXPECT_EQ(pool->getLegalDefaultValue(nullptr, 99, abc::kValUtf8, nullptr), undefinedAtom);
}

TEST_F(LoadingTest, IndexZeroIsValidInEmptyPools) {
    // Untyped parameters and catch-everything handlers in a block without
    // multinames at all.
    AbcBuilder b = AbcBuilder::minimal();
    // Type 0 stands for any type and needs no pool entry, so it must not be measured against an
    // empty pool as other indexes are.
    b.methods[0].paramTypes = {0};
    b.bodies[0].handlers.push_back({0, 1, 2, 0, 0});
    EXPECT_EQ(loadError(b.build()).first, 0);
}

TEST_F(LoadingTest, PoolsOfCountOneAreEmpty) {
    AbcBuilder b = AbcBuilder::minimal();
    // A count includes the implied entry 0, so 1 means an empty pool just as 0 does. The parser
    // must not try to read an entry, and the count stays 1 afterwards.
    for (auto s : {AbcBuilder::kInts, AbcBuilder::kUints, AbcBuilder::kDoubles, AbcBuilder::kStrings,
                   AbcBuilder::kNamespaces, AbcBuilder::kNsSets, AbcBuilder::kMultinames})
        b.countOverride[s] = 1;
    PoolObject* pool = load(b);
    EXPECT_EQ(pool->constantIntCount, 1u);
    EXPECT_EQ(pool->constantStringCount, 1u);
    EXPECT_EQ(pool->constantMnCount(), 1u);
}

TEST_F(LoadingTest, PrivateNamespacesAreNeverShared) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t p1 = b.addNamespace(abc::kNsPrivate, "p");
    uint32_t p2 = b.addNamespace(abc::kNsPrivate, "p");
    uint32_t q1 = b.addNamespace(abc::kNsInternal, "q");
    // Pushed directly so that the pool surely gets a second entry with the same kind and URI.
    b.namespaces.push_back({abc::kNsInternal, b.addString("q")});
    // Entry 0 is implied, so the pool index of the last namespace equals the size of the list.
    uint32_t q2 = uint32_t(b.namespaces.size());
    PoolObject* pool = load(b);
    EXPECT_NE(pool->getNamespace(p1), pool->getNamespace(p2));
    EXPECT_EQ(pool->getNamespace(p1)->getKind(), Namespace::kPrivate);
    // Two entries for the same internal namespace lead to one object, whereas the two private ones
    // above stay apart in spite of their equal URI.
    EXPECT_EQ(pool->getNamespace(q1), pool->getNamespace(q2));
}

TEST_F(LoadingTest, VersionMarksAndBlockVersions) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t marked = b.addNamespace(abc::kNsPackage, "tevix.utils\xEE\x8A\x9A"); // U+E29A: index 6
    uint32_t plain = b.addNamespace(abc::kNsPackage, "my.pkg");
    std::vector<uint8_t> v = b.build();
    // Loaded for version 13. The plain namespace takes that version over, while the mark in the
    // other one overrides it with 6 and is removed from the URI.
    PoolObject* content = loadBytes(v, nullptr, nullptr, 13);
    EXPECT_EQ(content->getNamespace(marked)->getApi(), 6);
    EXPECT_TRUE(String::equalsLatin1(content->getNamespace(marked)->getURI(), "tevix.utils"));
    EXPECT_EQ(content->getNamespace(plain)->getApi(), 13);

    // A built-in block: unmarked names of versioned URIs are built-in only (24),
    // unversioned URIs are seen by every version.
    AbcBuilder bb = AbcBuilder::minimal();
    uint32_t versioned = bb.addNamespace(abc::kNsPackage, "tevix.utils");
    uint32_t other = bb.addNamespace(abc::kNsNamespace, "http://vexli.com/AS3/2006/builtin");
    std::vector<uint8_t> bv = bb.build();
    static const char* const uris[] = {"tevix.utils", nullptr};
    // The list ends in nullptr and makes its URIs versioned when the loader is constructed, so the
    // loader has to exist before the block is decoded.
    NativeTableLoader loader(core, uris, bv.data(), uint32_t(bv.size()), 1, 0);
    PoolObject* builtin = loadBytes(bv, nullptr, &loader, 24);
    EXPECT_EQ(builtin->getNamespace(versioned)->getApi(), 24);
    EXPECT_EQ(builtin->getNamespace(other)->getApi(), 0);
}

TEST_F(LoadingTest, ActivationTraitsWithoutTraits) {
    AbcBuilder b = AbcBuilder::minimal();
    // The flag alone asks for an activation object. The body has no traits to put into it, but the
    // activation traits must exist all the same, while the method without the flag gets none.
    uint32_t m = b.addMethodWithBody({abc::OP_returnvoid}, abc::kMethodNeedActivation);
    uint32_t plain = b.addMethodWithBody({abc::OP_returnvoid});
    PoolObject* pool = load(b);
    EXPECT_NE(pool->getMethodInfo(m)->activationTraits(), nullptr);
    EXPECT_EQ(pool->getMethodInfo(plain)->activationTraits(), nullptr);
    EXPECT_NE(pool->getMethodInfo(m)->abcBodyPos(), nullptr);
}

TEST_F(LoadingTest, MultinamesAndMetadata) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t ns = b.addNamespace(abc::kNsPackage, "a.b");
    uint32_t q = b.addQName(ns, b.addString("n"));
    uint32_t attr = b.addQName(ns, b.addString("n"), abc::kQNameA);
    uint32_t set = b.addNsSet({ns});
    uint32_t multi = b.addMultiname({abc::kMultiname, b.addString("m"), set, {}});
    // The fields differ by kind: a Multiname gives the name and then the set, a MultinameL just
    // the set in first place, since its name comes at run time.
    uint32_t late = b.addMultiname({abc::kMultinameL, set, 0, {}});
    b.metadata.push_back({b.addString("Inspectable"), {}});
    AbcBuilder::Trait t = AbcBuilder::Trait::slot(b.addPublicQName("s"));
    t.metadata = {0};
    b.scripts[0].traits.push_back(t);
    PoolObject* pool = load(b);

    Multiname m;
    pool->parseMultiname(m, q);
    EXPECT_TRUE(m.isQName());
    EXPECT_FALSE(m.isAttr());
    EXPECT_TRUE(String::equalsLatin1(m.getName(), "n"));
    pool->parseMultiname(m, attr);
    EXPECT_TRUE(m.isAttr());
    pool->parseMultiname(m, multi);
    EXPECT_TRUE(m.isNsset());
    pool->parseMultiname(m, late);
    EXPECT_TRUE(m.isRtname());
    // The precomputed table has a place for entry 0 too, so it is indexed by the multiname index
    // without any shift.
    EXPECT_EQ(pool->precomputedMultinames()->count(), pool->constantMnCount());
    // Asking the builder for "n" again gives the index that the text already has, the one the
    // loaded block uses.
    EXPECT_EQ(pool->precomputedMultiname(q)->getName(), pool->getConstantString(b.addString("n")));

    EXPECT_TRUE(pool->parseMultinameChecked(q, m, nullptr));
    // An attribute name and index 0 are valid elsewhere, but the checked form refuses them.
    // Without a toplevel that is told by the return value.
    EXPECT_FALSE(pool->parseMultinameChecked(attr, m, nullptr));
    EXPECT_FALSE(pool->parseMultinameChecked(0, m, nullptr));

    // The slot's metadata list: count 1, index 0.
    const uint8_t list[] = {1, 0};
    EXPECT_TRUE(pool->hasMetadataName(list, str("Inspectable")));
    EXPECT_FALSE(pool->hasMetadataName(list, str("Other")));
}

TEST_F(LoadingTest, TypeNamesResolveThroughTheDomain) {
    AbcBuilder b = AbcBuilder::withObjectClass();
    uint32_t objName = b.instances[0].name;
    b.addClass("Sub", objName, 0);
    uint32_t missing = b.addPublicQName("Missing");
    PoolObject* pool = load(b);
    // getClassTraits gives the traits of the class object, getItraits those of its instances.
    // Resolving a type name gives the latter.
    Traits* object = pool->getClassTraits(0)->getItraits();
    EXPECT_EQ(pool->resolveTypeName(objName, nullptr), object);
    EXPECT_EQ(pool->resolveTypeName(0u, nullptr), nullptr);
    // Emptied so that the exact comparison below sees the one message and nothing from earlier
    // calls.
    console.out.clear();
    // With no toplevel to throw through, an unknown type ends in null and a line on the console
    // that names it and its index.
    EXPECT_EQ(pool->resolveTypeName(missing, nullptr), nullptr);
    EXPECT_EQ(console.out, "class not found: Missing index=" + std::to_string(missing) + "\n");
    EXPECT_EQ(pool->getClassTraits(1)->getItraits()->getBase(), object);
}

TEST_F(LoadingTest, AmbiguousNamesInASet) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t ns1 = b.addNamespace(abc::kNsPackage, "p1");
    uint32_t ns2 = b.addNamespace(abc::kNsPackage, "p2");
    uint32_t name = b.addString("T");
    // Built by hand because the two classes share the name T in different packages. The instance
    // and class lists are parallel, so every instance needs a class record at the same index.
    b.instances.push_back({b.addQName(ns1, name), 0, abc::kClassSealed, 0, {}, b.addMethodWithBody(), {}});
    b.classes.push_back({b.addMethodWithBody(), {}});
    b.instances.push_back({b.addQName(ns2, name), 0, abc::kClassSealed, 0, {}, b.addMethodWithBody(), {}});
    b.classes.push_back({b.addMethodWithBody(), {}});
    // The script traits are what makes the classes known to the domain; without them the lookup
    // would find nothing instead of two matches.
    b.scripts[0].traits.push_back(AbcBuilder::Trait::cls(b.instances[0].name, 0));
    b.scripts[0].traits.push_back(AbcBuilder::Trait::cls(b.instances[1].name, 1));
    uint32_t set = b.addNsSet({ns1, ns2});
    uint32_t both = b.addMultiname({abc::kMultiname, name, set, {}});
    PoolObject* pool = load(b);
    Multiname m;
    pool->parseMultiname(m, both);
    // The lookup reports two matches by a special value that must not be used as a pointer;
    // callers test it with isAmbiguous first. resolveTypeName does so and gives null.
    EXPECT_TRUE(isAmbiguous(DomainMgr(core).findTraitsByMultiname(pool, m)));
    EXPECT_EQ(pool->resolveTypeName(both, nullptr), nullptr);
}

// A resolved type is remembered, until a definition added later makes the
// same name resolve otherwise (here: ambiguous in its namespace set).
TEST_F(LoadingTest, RememberedTypeNamesFollowLaterDefinitions) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t ns1 = b.addNamespace(abc::kNsPackage, "p1");
    uint32_t ns2 = b.addNamespace(abc::kNsPackage, "p2");
    uint32_t name = b.addString("T");
    b.instances.push_back({b.addQName(ns1, name), 0, abc::kClassSealed, 0, {}, b.addMethodWithBody(), {}});
    b.classes.push_back({b.addMethodWithBody(), {}});
    b.scripts[0].traits.push_back(AbcBuilder::Trait::cls(b.instances[0].name, 0));
    // The set names p2 as well, although no T exists there yet, so the first lookup has a single
    // match.
    uint32_t set = b.addNsSet({ns1, ns2});
    uint32_t either = b.addMultiname({abc::kMultiname, name, set, {}});
    PoolObject* pool = load(b);
    Traits* t = pool->getClassTraits(0)->getItraits();
    EXPECT_EQ(pool->resolveTypeName(either, nullptr), t);
    EXPECT_EQ(pool->resolveTypeName(either, nullptr), t) << "remembered";
    // Another type under the same name in the set's other namespace.
    DomainMgr(core).addNamedTraits(pool, pool->getConstantString(name), pool->getNamespace(ns2),
                                   pool->getClassTraits(0));
    Multiname m;
    pool->parseMultiname(m, either);
    // Confirms that the domain itself now sees two definitions. If the next check fails, the
    // remembered result is at fault and not the registration.
    ASSERT_TRUE(isAmbiguous(DomainMgr(core).findTraitsByMultiname(pool, m)));
    EXPECT_EQ(pool->resolveTypeName(either, nullptr), nullptr) << "the later definition counts";
}

// ---- Domains ----------------------------------------------------------------------------------------

TEST_F(LoadingTest, ParentDefinitionsTakePrecedence) {
    Domain* parent = domain();
    Domain* child = Domain::newDomain(core, parent);
    held->domains[1] = child;
    // The count includes the domain itself, so a direct child of a root domain has 2.
    EXPECT_EQ(child->getBaseCount(), 2u);
    EXPECT_EQ(child->parent(), parent);

    AbcBuilder pa = AbcBuilder::withObjectClass();
    pa.addClass("A", pa.instances[0].name, 0);
    PoolObject* parentPool = load(pa, parent);
    Traits* parentA = parentPool->getClassTraits(1)->getItraits();

    AbcBuilder ch = AbcBuilder::withObjectClass();
    ch.addClass("A", ch.instances[0].name, 0);
    // Index 1 is A, index 0 being the Object class that each of the two blocks brings along.
    uint32_t aName = ch.instances[1].name;
    PoolObject* childPool = load(ch, child);
    // Code in the child finds the parent's A, also for its own references.
    EXPECT_EQ(childPool->resolveTypeName(aName, nullptr), parentA);
    DomainMgr dm(core);
    EXPECT_EQ(dm.findTraits(childPool, str("A"), parentA->ns()), parentA);

    // A lookup in the child after one in the parent copies the hit down.
    Domain* grand = Domain::newDomain(core, child);
    held->domains[2] = grand;
    EXPECT_EQ(reinterpret_cast<Traits*>(DomainMgr::findInDomain(parent, DomainMgr::kTraits, str("A"), parentA->ns(), true)),
              parentA);
    // The lookup just made was in the parent and leaves the grandchild's cache untouched; 0 means
    // not present.
    EXPECT_EQ(grand->cachedTraits()->get(str("A"), parentA->ns()), 0u);
    EXPECT_EQ(reinterpret_cast<Traits*>(DomainMgr::findInDomain(grand, DomainMgr::kTraits, str("A"), parentA->ns(), true)),
              parentA);
    // After the lookup through the grandchild the result is stored there too, so the next one need
    // not walk up the chain.
    EXPECT_EQ(grand->cachedTraits()->get(str("A"), parentA->ns()), reinterpret_cast<uintptr_t>(parentA));
}

TEST_F(LoadingTest, DefinitionsAreRegisteredOnceAndPrivateOnesStayInThePool) {
    AbcBuilder b = AbcBuilder::minimal();
    b.scripts[0].traits.push_back(AbcBuilder::Trait::slot(b.addPublicQName("g")));
    uint32_t priv = b.addNamespace(abc::kNsPrivate, "");
    b.scripts[0].traits.push_back(AbcBuilder::Trait::slot(b.addQName(priv, b.addString("h"))));
    uint32_t second = b.addMethodWithBody();
    // The second script defines g again with an initializer of its own. The first definition has
    // to stay, as the lookups below show.
    b.scripts.push_back({second, {AbcBuilder::Trait::slot(b.addPublicQName("g"))}});
    PoolObject* pool = load(b);
    DomainMgr dm(core);
    MethodInfo* first = pool->getMethodInfo(0);
    // Entry 1 is the public namespace, the first one that the builder added for g.
    Namespace* pub = pool->getNamespace(1);
    EXPECT_EQ(domain()->getNamedScript(str("g"), pub), first);
    EXPECT_EQ(dm.findScript(pool, str("g"), pub), first);
    // The domain does not list the private h, so other blocks cannot reach it by name. The lookup
    // through the pool still finds its script.
    EXPECT_EQ(domain()->getNamedScript(str("h"), pool->getNamespace(priv)), nullptr);
    EXPECT_EQ(dm.findScript(pool, str("h"), pool->getNamespace(priv)), first);
}

TEST_F(LoadingTest, ParameterizedTypesAreHeldWeakly) {
    // Looking up null gives null, and adding null has to be harmless; the second call passes if it
    // returns.
    EXPECT_EQ(domain()->getParameterizedType(nullptr), nullptr);
    domain()->addParameterizedType(nullptr, nullptr);
}

// ---- Domain memory --------------------------------------------------------------------------------------

class FakeMemory final : public GlobalMemoryProvider {
public:
    explicit FakeMemory(uint64_t size) : size(size) {}
    uint8_t* globalMemoryBase() override { return bytes; }
    uint64_t globalMemorySize() override { return size; }
    // Remembers one subscriber, which is enough here: a single DomainEnv attaches itself, and the
    // test reads the field to see whether it is attached.
    bool addSubscriber(GlobalMemorySubscriber* s) override {
        subscriber = s;
        return true;
    }
    bool removeSubscriber(GlobalMemorySubscriber* s) override {
        if (subscriber == s)
            subscriber = nullptr;
        return true;
    }
    ScriptObject* globalMemoryObject() override { return nullptr; }
    // Changes the size and passes it on with the same base address. An env learns the new size in
    // no other way, so without the call it would keep the old one.
    void grow(uint64_t n) {
        size = n;
        if (subscriber)
            subscriber->notifyGlobalMemoryChanged(bytes, size);
    }
    // There are 16 real bytes whatever size claims. The test compares the address and the size and
    // does not read through the pointer, so the large sizes need no memory.
    uint8_t bytes[16] = {};
    uint64_t size;
    GlobalMemorySubscriber* subscriber = nullptr;
};

TEST_F(LoadingTest, DomainMemory) {
    DomainEnv* env = DomainEnv::newDomainEnv(core, domain(), nullptr);
    hold(env);
    // Until a provider is set, an env uses a block of its own, 1024 zero bytes, so memory access
    // has something to work on from the start.
    uint8_t* scratch = env->globalMemoryBase();
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(env->globalMemorySize(), 1024u);
    for (uint32_t i = 0; i < 1024; i++)
        ASSERT_EQ(scratch[i], 0) << i;

    // One byte below the minimum of 1024. A refusal has to leave the scratch memory in use and
    // must not leave a subscription behind.
    FakeMemory small(1023);
    EXPECT_FALSE(env->setDomainMemory(&small));
    EXPECT_EQ(env->globalMemoryBase(), scratch);
    EXPECT_EQ(small.subscriber, nullptr);

    FakeMemory ok(1024);
    EXPECT_TRUE(env->setDomainMemory(&ok));
    EXPECT_EQ(env->globalMemoryBase(), ok.bytes);
    EXPECT_EQ(env->globalMemorySize(), 1024u);
    ok.grow(4096);
    EXPECT_EQ(env->globalMemorySize(), 4096u);
    // The cast keeps the shift from overflowing an int. The value is 3221225472 bytes and the env
    // caps it at 0x7FFFFFFF, the largest positive 32-bit integer.
    ok.grow(uint64_t(3) << 30);
    EXPECT_EQ(env->globalMemorySize(), 0x7FFFFFFFu);

    // Null goes back to the scratch memory and ends the subscription. That matters for lifetime as
    // well, because ok is on the stack while env belongs to the collector.
    EXPECT_TRUE(env->setDomainMemory(nullptr));
    EXPECT_EQ(env->globalMemoryBase(), scratch);
    EXPECT_EQ(env->globalMemorySize(), 1024u);
    EXPECT_EQ(ok.subscriber, nullptr);
}

TEST_F(LoadingTest, DomainEnvChainsAndScriptEnvMaps) {
    DomainEnv* parent = DomainEnv::newDomainEnv(core, domain(), nullptr);
    hold(parent);
    Domain* childDomain = Domain::newDomain(core, domain());
    held->domains[1] = childDomain;
    // The chain of envs mirrors the chain of domains: the child env is made for the child domain
    // and is given the parent env.
    DomainEnv* child = DomainEnv::newDomainEnv(core, childDomain, parent);
    hold(child);
    EXPECT_EQ(child->getBaseCount(), 2u);
    EXPECT_EQ(child->parent(), parent);
    EXPECT_EQ(child->toplevel(), nullptr);

    PoolObject* pool = load(AbcBuilder::minimal());
    MethodInfo* script = pool->getMethodInfo(0);
    ScriptEnv* fakeEnv = reinterpret_cast<ScriptEnv*>(pool->getMethodInfo(0)); // any collected object
    // Registered in the parent alone, so the lookup through the child has to go up one level and
    // then keeps a copy in the child's own map.
    parent->scriptEnvMap()->add(script, fakeEnv);
    DomainMgr dm(core);
    EXPECT_EQ(dm.findScriptEnv(child, script), fakeEnv);
    EXPECT_EQ(child->scriptEnvMap()->get(script), fakeEnv); // copied down
    EXPECT_EQ(dm.findScriptEnv(child, nullptr), nullptr);
    // An ambiguous script passes through as ambiguous. The special value must be recognised before
    // it is used as a key, since it points to no method.
    EXPECT_TRUE(isAmbiguous(dm.findScriptEnv(child, ambiguousValue<MethodInfo>())));

    // Growth keeps every entry.
    ScriptEnvMap* map = ScriptEnvMap::create(gc);
    hold(map);
    std::vector<MethodInfo*> keys;
    // One hundred keys make the map grow. With the five objects held before, they take 105 of the
    // 128 root slots.
    for (int i = 0; i < 100; i++) {
        // The map uses keys and values by address, so zeroed blocks of 32 bytes can stand in for
        // methods and their envs.
        auto* k = static_cast<MethodInfo*>(gc->alloc(32, QzGC::GC::kZero));
        hold(k);
        keys.push_back(k);
        map->add(k, reinterpret_cast<ScriptEnv*>(k));
    }
    EXPECT_EQ(map->size(), 100u);
    for (MethodInfo* k : keys)
        EXPECT_EQ(map->get(k), reinterpret_cast<ScriptEnv*>(k));
}

TEST_F(LoadingTest, AbcEnvKeepsTheFirstMethodEnv) {
    AbcBuilder b = AbcBuilder::minimal();
    // More than 1000 names are needed to get past two chunks of 500, so that there is a third and
    // last one.
    for (int i = 0; i < 1200; i++)
        b.addQName(b.addNamespace(abc::kNsPackage, ""), b.addString("n" + std::to_string(i)));
    PoolObject* pool = load(b);
    AbcEnv* env = AbcEnv::create(core, pool, nullptr);
    hold(env);
    EXPECT_EQ(env->invocationCounts(), nullptr);
    EXPECT_EQ(env->finddefTable()->length(), pool->constantMnCount());
    // Traced in chunks: 500, 500, then the rest.
    EXPECT_TRUE(env->finddefTable()->gcTrace(gc, 0));
    EXPECT_TRUE(env->finddefTable()->gcTrace(gc, 1));
    // The return value tells whether more chunks follow, so the last chunk is the one that gives
    // false.
    EXPECT_FALSE(env->finddefTable()->gcTrace(gc, 2));
    auto* a = reinterpret_cast<MethodEnv*>(gc->alloc(32, QzGC::GC::kZero));
    auto* c = reinterpret_cast<MethodEnv*>(gc->alloc(32, QzGC::GC::kZero));
    hold(a);
    hold(c);
    env->setMethod(0, a);
    env->setMethod(0, c);
    // The first env stays, since code that already fetched it must keep seeing the same one; the
    // later call changes nothing.
    EXPECT_EQ(env->getMethod(0), a);
}

TEST_F(LoadingTest, NativeTablesAreIndexedById) {
    // The rows are out of id order on purpose. The loader has to place them by id, so row 0 is
    // found under 3 and row 1 under 0.
    static const NativeMethodInfo methods[] = {{nullptr, nullptr, 3}, {nullptr, nullptr, 0}, {nullptr, nullptr, -1}};
    static const NativeClassInfo classes[] = {{nullptr, 2, 48, 40, 0, 0, 1, 0, 0, 0}, {nullptr, -1, 0, 0, 0, 0, 0, 0, 0, 0}};
    const uint8_t none[] = {0};
    NativeTableLoader loader(core, nullptr, none, 1, 4, 3);
    loader.indexMethods(methods);
    loader.indexClasses(classes);
    EXPECT_EQ(loader.getNativeInfo(3), &methods[0]);
    EXPECT_EQ(loader.getNativeInfo(0), &methods[1]);
    EXPECT_EQ(loader.getNativeInfo(1), nullptr);
    // An id at or above the method count gives null and is not used as an index.
    EXPECT_EQ(loader.getNativeInfo(99), nullptr);
    EXPECT_EQ(loader.getNativeClassInfo(2), &classes[0]);
    EXPECT_EQ(loader.getNativeClassInfo(0), nullptr);

    static const char* const uris[] = {"tevix.test", nullptr};
    // Constructing a loader with a list is enough to make its URIs versioned in the core; no block
    // has to be decoded.
    NativeTableLoader withUris(core, uris, none, 1, 1, 1);
    EXPECT_TRUE(core->isVersionedURI(str("tevix.test")));
}


// A built-in block's package-internal and private namespaces, and those of
// a URI the built-in blocks keep to themselves, are not what another block
// reaches by naming the same kind and URI: it gets a twin (one for every
// such block), equal as a value but matching no name bound in the
// original. Everything else is the one interned namespace for all blocks.
TEST_F(LoadingTest, BuiltinOnlyNamespacesHaveContentTwins) {
    static const char* const closedUris[] = {"urn:closed", nullptr};
    // Comes before the first load, because the loads create the namespaces and the closed ones
    // have to be told apart at that moment.
    core->closeNamespaceURIs(closedUris);
    struct Case {
        uint8_t kind;
        const char* uri;
        // True when a content block must get a twin instead of the namespace of the built-in
        // block.
        bool closed;
    };
    const Case cases[] = {
        {abc::kNsPackage, "a.b", false},       {abc::kNsNamespace, "urn:open", false},
        {abc::kNsProtected, "a.b:C", false},   {abc::kNsStaticProtected, "a.b:C", false},
        {abc::kNsInternal, "a.b", true},       {abc::kNsInternal, "", true},
        {abc::kNsPrivate, "a.b:C", true},      {abc::kNsNamespace, "urn:closed", true},
        {abc::kNsExplicit, "urn:closed", true},
    };
    // Builds the same block on each call and reports the pool index for each case. The lists are
    // equal, so the first one serves for the three pools and the others are thrown away.
    auto block = [&](std::vector<uint32_t>& index) {
        AbcBuilder b = AbcBuilder::minimal();
        for (const Case& c : cases)
            index.push_back(b.addNamespace(c.kind, c.uri));
        return b.build();
    };
    std::vector<uint32_t> index;
    std::vector<uint8_t> bv = block(index);
    NativeTableLoader loader(core, nullptr, bv.data(), uint32_t(bv.size()), 1, 0);
    // The three blocks are loaded with the same API number, which leaves the loader as the
    // difference between the built-in block and the others.
    PoolObject* builtin = loadBytes(bv, nullptr, &loader, 24);
    std::vector<uint32_t> unused;
    PoolObject* content = loadBytes(block(unused), nullptr, nullptr, 24);
    PoolObject* other = loadBytes(block(unused), nullptr, nullptr, 24);
    ASSERT_TRUE(builtin->isBuiltin);
    ASSERT_FALSE(content->isBuiltin);

    String* name = str("member");
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.uri);
        Namespace* b = builtin->getNamespace(index[i]);
        Namespace* mine = content->getNamespace(index[i]);
        auto* table = new (gc) QualifiedNameTable(QualifiedNameTable::kBindings, 4);
        hold(table);
        // Binds the member under the built-in namespace, with 8 as a recognisable value. A lookup
        // of 0 below means that the content's namespace does not reach it.
        table->add(name, b, 8);
        EXPECT_EQ(b->isBuiltinOnly(), c.closed);
        EXPECT_FALSE(mine->isBuiltinOnly());
        EXPECT_EQ(mine->getKind(), b->getKind());
        EXPECT_TRUE(String::equals(mine->getURI(), b->getURI()));
        EXPECT_EQ(table->get(name, mine), c.closed ? 0u : 8u);
        if (c.kind == abc::kNsPrivate)
            continue; // every private namespace is its own
        // Public names of a block carry its API; the others are one for all.
        bool versioned = c.kind == abc::kNsPackage || c.kind == abc::kNsNamespace;
        if (!versioned) {
            // For these kinds sharing means one object, so the pointers are equal exactly when the
            // namespace is open.
            EXPECT_EQ(mine == b, !c.closed);
        }
        // Equal as a value to any namespace of its kind, URI and API.
        EXPECT_TRUE(mine->equals(new (gc) Namespace(mine->getPrefix(), mine->getURI(), mine->getKind(), mine->getApi())));
        // The other content block shares the twin, and what content binds in it.
        EXPECT_EQ(other->getNamespace(index[i]), mine);
        // For an open namespace this replaces the 8, since both names are the same key. For a
        // closed one it adds a second entry, so the built-in name still gives 8 and the content's
        // name 16.
        table->add(name, mine, 16);
        EXPECT_EQ(table->get(name, other->getNamespace(index[i])), 16u);
        EXPECT_EQ(table->get(name, b), c.closed ? 8u : 16u);
    }

    // Namespaces made at run time from the URI, and the built-in ones
    // themselves, as code outside the built-in blocks gets them.
    for (const char* uri : {"urn:closed", "urn:open"}) {
        SCOPED_TRACE(uri);
        bool closed = std::string(uri) == "urn:closed";
        // A namespace made from a closed URI is the built-in one at first. It is contentNamespace
        // that swaps it for the twin, so values handed to content have to go through it.
        Namespace* made = core->internNamespace(core->newNamespace(str(uri)->toAtom()));
        Namespace* seen = core->contentNamespace(made);
        EXPECT_EQ(made->isBuiltinOnly(), closed);
        EXPECT_FALSE(seen->isBuiltinOnly());
        EXPECT_EQ(seen == made, !closed);
        // The twin is interned itself; interning it again must not lead back to the built-in
        // namespace.
        EXPECT_EQ(core->internNamespace(seen), seen);
        auto* table = new (gc) QualifiedNameTable(QualifiedNameTable::kBindings, 4);
        hold(table);
        // Index 7 is the closed URI and index 1 the open one in the list of cases above, so these
        // numbers, and the 6 below, depend on its order.
        table->add(name, builtin->getNamespace(index[closed ? 7 : 1]), 8);
        EXPECT_EQ(table->get(name, seen), closed ? 0u : 8u);
    }
    Namespace* privateNs = builtin->getNamespace(index[6]);
    EXPECT_NE(core->contentNamespace(privateNs), privateNs);
    // A private namespace differs from its replacement even as a value, unlike the other twins,
    // because two private namespaces are not equal by URI.
    EXPECT_FALSE(core->contentNamespace(privateNs)->equals(privateNs));
}

} // namespace loadingTest

// The inline readers against the plain ones, at every offset of a buffer and
// with the buffer cut after every byte of the value: the same value, the same
// advance, the same refusal.
namespace skarvel {
struct AbcReaderProbe {
    // The outcome of one read. A refusal leaves value and advance at 0, so two refusals compare as
    // equal and a refusal differs from a read that succeeded.
    struct Read {
        bool ok = false;
        int64_t value = 0;
        ptrdiff_t advance = 0;
        bool operator==(const Read&) const = default;
    };
    template <typename Fn>
    static Read run(const uint8_t* at, Fn&& fn) {
        Read r;
        // The reader moves this copy, and the distance from the start is the advance. Comparing it
        // matters because a right value with a wrong advance would spoil whatever is read next.
        const uint8_t* p = at;
        try {
            r.value = fn(p);
            r.ok = true;
            r.advance = p - at;
        } catch (const AbcLoadError&) {
        }
        return r;
    }
    // The count of disagreements; the first is described in `first`.
    static size_t compare(AvmCore* core, const std::vector<uint8_t>& bytes, std::string& first) {
        size_t faults = 0;
        ScriptBuffer* code = ScriptBuffer::createReadOnly(core->gc, bytes.data(), uint32_t(bytes.size()));
        // One parser serves for the whole input; the loops merely move its end.
        AbcParser parser(core, code, nullptr, nullptr, nullptr);
        // Pass 0 reads at each start with the full buffer. Pass 1 tries the near ends: for 10
        // bytes and start 7 these are 7, 8, 9 and 10. An encoded number has at most five bytes, so
        // six go one beyond the longest.
        for (size_t cut = 0; cut < 2; cut++) {
            for (size_t start = 0; start < bytes.size(); start++) {
                // Whole buffer, then every end from 0 to 6 bytes past the start.
                size_t lastEnd = cut ? std::min(bytes.size(), start + 6) : bytes.size();
                for (size_t end = cut ? start : bytes.size(); end <= lastEnd; end++) {
                    // The end is moved and the bytes are not copied. What lies behind a cut thus
                    // remains readable, and a reader that overruns returns a value where the other
                    // one refuses, which shows as a difference.
                    parser.abcEnd = code->data() + end;
                    const uint8_t* at = code->data() + start;
                    const Read fastU = run(at, [&](const uint8_t*& p) { return int64_t(parser.readU30(p)); });
                    // The plain counterpart handles a single byte itself and leaves the rest to
                    // the long reader. That includes p at the end of the data, where the long
                    // reader has to refuse.
                    const Read slowU = run(at, [&](const uint8_t*& p) {
                        if (p < parser.abcEnd && *p < 0x80)
                            return int64_t(*p++);
                        return int64_t(parser.readU30Long(p));
                    });
                    const Read fastS = run(at, [&](const uint8_t*& p) { return int64_t(parser.readS32(p)); });
                    const Read slowS = run(at, [&](const uint8_t*& p) {
                        if (p < parser.abcEnd && *p < 0x80)
                            return int64_t(*p++);
                        return int64_t(parser.readS32Long(p));
                    });
                    if (!(fastU == slowU) || !(fastS == slowS)) {
                        // The old count is tested before it is raised, so the text describes the
                        // first disagreement and the later ones are just counted.
                        if (!faults++)
                            first = "offset " + std::to_string(start) + " end " + std::to_string(end) + ": u30 " +
                                    std::to_string(fastU.value) + "/" + std::to_string(slowU.value) + " s32 " +
                                    std::to_string(fastS.value) + "/" + std::to_string(slowS.value);
                    }
                }
            }
        }
        return faults;
    }
};
} // namespace skarvel

namespace loadingTest {

TEST_F(LoadingTest, InlineReadersAgreeWithThePlainOnesOnEdgesRandomAndThirdPartyBytes) {
    std::vector<std::vector<uint8_t>> inputs;
    // The edges of each width, sign-extended forms and overlong ones.
    inputs.push_back({0x7F, 0x80, 0x01, 0xFF, 0x7F, 0x80, 0x80, 0x01, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF,
                      0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80, 0x08, 0x80, 0x00,
                      0xC0, 0xFF, 0xFF, 0xFF, 0x07, 0x81, 0x80, 0x80, 0x80, 0x80, 0x81});
    std::vector<uint8_t> random(6000);
    // A fixed start value gives the same bytes on each run, so a reported offset can be looked up
    // again.
    uint32_t seed = 0x9E3779B9u;
    for (uint8_t& b : random) {
        // Unsigned arithmetic wraps by definition. The byte is taken from the top eight bits, and
        // its high bit is forced when bit 8 or bit 9 of the seed is set, which is so in three of
        // four cases.
        seed = seed * 1664525u + 1013904223u;
        // Mostly high-bit bytes, so long forms are common.
        b = uint8_t((seed >> 24) | ((seed & 0x300) ? 0x80 : 0));
    }
    inputs.push_back(random);
    // Counts the files that could be opened. A missing one is skipped, but with none the
    // expectation below fails, which is also the outcome when the macro is not defined.
    size_t movies = 0;
#ifdef QEL_THIRDPARTY_CORPUS
    // The shared corpus's movies (CI), or the fixtures' (a checkout alone).
    for (const char* name : {"Hello.swf", "Mandel.swf", "IntOps.swf", "ControlFlow.swf", "Closures.swf",
                             "Exceptions.swf", "ArrayMethods.swf", "FloatToString.swf", "clappr-Player.swf",
                             "clappr-HLSPlayer.swf", "zeroclipboard-ZeroClipboard.swf"}) {
        std::string path = std::string(QEL_THIRDPARTY_CORPUS) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            continue;
        std::vector<uint8_t> bytes;
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
        // The files go in as raw bytes, still wrapped and perhaps compressed. The probe starts at
        // every offset and needs no valid block, just varied input.
        inputs.push_back(std::move(bytes));
        movies++;
    }
#endif
    EXPECT_GT(movies, 0u) << "the third-party movies were not found";
    for (size_t k = 0; k < inputs.size(); k++) {
        std::string first;
        EXPECT_EQ(AbcReaderProbe::compare(core, inputs[k], first), 0u) << "input " << k << ": " << first;
    }
}

} // namespace loadingTest

// Temporary: the core's XML name test is not written yet; these tests never
// reach it. A weak definition gives way to the real one.
__attribute__((weak)) bool skarvel::AvmCore::isXMLName(Atom) { return false; }
