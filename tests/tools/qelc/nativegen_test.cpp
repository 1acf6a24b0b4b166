#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/tools/qelc/NativeTestBlock.h"
#include "tools/qelc/AbcError.h"
#include "tools/qelc/AbcWriter.h"
#include "tools/qelc/NativeTableGenerator.h"

namespace qelc {
namespace {

// Tests run from the source folder; __FILE__ may be relative to the build
// folder (ccache's base directory), so only its tail below the source is used.
std::string here() {
    std::string f = __FILE__;
    return f.substr(f.rfind("tests/tools/qelc/"), std::string::npos).substr(0, 17);
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

NativeGenOptions demoOptions() {
    NativeGenOptions o;
    o.name = "demo";
    o.uris = {"demo"};
    o.headerInclude = "tests/tools/qelc/nativegen_golden.h";
    return o;
}

// The golden files are also compiled into this test program against a fake
// VM (nativegen_compile_test.cpp), so they are known to build. Set
// QEL_UPDATE_GOLDEN=1 to rewrite them after an intended change.
TEST(NativeGen, OutputMatchesTheGoldenFiles) {
    abc::AbcFile block = abc::testing::nativeSampleBlock();
    NativeGenOutput out = generateNativeTables(block, abc::writeAbc(block), demoOptions());
    if (std::getenv("QEL_UPDATE_GOLDEN")) {
        std::ofstream(here() + "nativegen_golden.h", std::ios::binary) << out.header;
        std::ofstream(here() + "nativegen_golden.inc", std::ios::binary) << out.source;
    }
    EXPECT_EQ(readText(here() + "nativegen_golden.h"), out.header);
    EXPECT_EQ(readText(here() + "nativegen_golden.inc"), out.source);
}

std::string errorOf(void (*damage)(abc::AbcFile&)) {
    abc::AbcFile block = abc::testing::nativeSampleBlock();
    damage(block);
    try {
        generateNativeTables(block, {}, demoOptions());
    } catch (const AbcError& e) {
        return e.what();
    }
    return "";
}

TEST(NativeGen, UnbindableMetadataIsReportedByName) {
    // A package function without the name of its implementation.
    EXPECT_NE(std::string::npos, errorOf([](abc::AbcFile& a) { a.scripts[0].traits[1].metadata.clear(); })
                                     .find("native function trace (method 6)"));
    // A class whose metadata lacks the instance type.
    EXPECT_NE(std::string::npos, errorOf([](abc::AbcFile& a) { a.metadata[0].items.erase(a.metadata[0].items.begin() + 1); })
                                     .find("native method demo.Thing.compute (method 2)"));
    EXPECT_NE(std::string::npos, errorOf([](abc::AbcFile& a) { a.metadata[0].items[3].value = a.addString("sometimes"); })
                                     .find("unknown construct value \"sometimes\""));
    // A native method no trait refers to.
    EXPECT_NE(std::string::npos, errorOf([](abc::AbcFile& a) {
                                     a.methods.push_back({{}, 0, a.addString("orphan"), abc::kNative, {}, {}});
                                 }).find("(orphan) is not a method"));
}

TEST(NativeGen, ConstructValuesSetTheFlagBytes) {
    struct Case {
        const char* value;
        const char* flags;
    };
    const Case cases[] = {{"override", "1, 0, 0, 0}"},         {"instance", "1, 0, 0, 0}"},
                          {"abstract", "0, 0, 1, 0}"},         {"abstract-restricted", "0, 1, 1, 0}"},
                          {"restricted-check", "0, 1, 0, 0}"}, {"check", "0, 0, 0, 0}"},
                          {"none", "0, 0, 0, 0}"},             {"native", "0, 0, 0, 0}"}};
    for (const Case& c : cases) {
        abc::AbcFile block = abc::testing::nativeSampleBlock();
        block.metadata[0].items[3].value = block.addString(c.value);
        std::string src = generateNativeTables(block, {}, demoOptions()).source;
        EXPECT_NE(std::string::npos, src.find(std::string("m_slots_ThingObject)), ") + c.flags)) << c.value;
    }
}

// The VM passes values of an applied type (Vector.<int>, Vector.<Number>,
// Vector.<Object>) as object pointers, like those of any class type; read as
// atoms they looked like null to the native.
TEST(NativeGen, AppliedVectorTypesTravelAsObjectPointers) {
    abc::AbcFile block = abc::testing::nativeSampleBlock();
    uint32_t vec = block.addPublicQName("__AS3__.vec", "Vector");
    for (const char* param : {"int", "Number", "Object"}) {
        uint32_t applied = block.addTypeName(vec, block.addPublicQName("", param));
        // trace(x) is the sample's package function (method 6).
        block.methods[6].paramTypes = {applied};
        block.methods[6].returnType = applied;
        std::string src = generateNativeTables(block, {}, demoOptions()).source;
        EXPECT_NE(std::string::npos, src.find("skarvel::ScriptObject* a0 = reinterpret_cast<skarvel::ScriptObject*>(argv[1]);"))
            << param << "\n" << src;
        EXPECT_NE(std::string::npos, src.find("return reinterpret_cast<skarvel::Atom>(demoTrace(env, a0));")) << param;
    }
}

}  // namespace
}  // namespace qelc
