// Class-id tables: parsing, classes placed at their ids, reserved classes
// in the ids without a class, and the base-before-derived rule.
#include "tools/qelc/AbcReader.h"
#include "tools/qelc/AbcWriter.h"
#include "tools/qelc/ClassIds.h"
#include "tools/qelc/Compiler.h"
#include "tools/qelc/Validator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qelc;
using namespace qelc::abc;

std::string className(const AbcFile& abc, size_t index) {
    const Multiname& m = abc.multinames[abc.instances[index].name];
    const Namespace& ns = abc.namespaces[m.ns];
    std::string uri(abc.stringAt(ns.name));
    std::string name(abc.stringAt(m.name));
    return ns.kind == NsKind::Private ? "private::" + name : qualifiedClassName(uri, name);
}

TEST(class_ids, ParsesIdsNamesCommentsAndGaps) {
    ClassIdTable ids;
    std::string err;
    ASSERT_TRUE(parseClassIds("# header\n0 Object\n\n  2   tevix.errors.IOError  \n1 Class\r\n4 __AS3__.vec.Vector$int\n",
                              ids, err))
        << err;
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids[0], "Object");
    EXPECT_EQ(ids[1], "Class");
    EXPECT_EQ(ids[2], "tevix.errors.IOError");
    EXPECT_EQ(ids[3], "");
    EXPECT_EQ(ids[4], "__AS3__.vec.Vector$int");
}

TEST(class_ids, RejectsMalformedTables) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"0 Object\n0 Class\n", "line 2: class id 0 given twice"},
        {"0 Object\n1 Object\n", "line 2: class Object given twice"},
        {"Object\n", "line 1: expected \"<id> <qualified name>\""},
        {"3\n", "line 1: expected a qualified name after the id"},
        {"3x Object\n", "line 1: expected a qualified name after the id"},
        {"1 a..b\n", "line 1: bad qualified name \"a..b\""},
        {"1 pkg.\n", "line 1: bad qualified name \"pkg.\""},
        {"1 a b\n", "line 1: bad qualified name \"a b\""},
        {"99999999999999999999 Object\n", "line 1: class id too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ClassIdTable ids;
        std::string err;
        EXPECT_FALSE(parseClassIds(c.text, ids, err));
        EXPECT_EQ(err, c.message);
    }
}

struct Block {
    Compiler compiler;
    bool ok = false;
};

std::unique_ptr<Block> compileWithIds(const std::string& src, const std::string& ids) {
    auto b = std::make_unique<Block>();
    ClassIdTable table;
    std::string err;
    EXPECT_TRUE(parseClassIds(ids, table, err)) << err;
    b->compiler.setClassIds(table);
    b->compiler.addSource("t.as", src);
    b->ok = b->compiler.compile();
    return b;
}

const char* kSource = R"(
package {
    public dynamic class Object {}
    public class Class {}
    public class Extra {}
}
package p {
    public class Base {}
    public class Derived extends Base {}
    public interface Shape {}
}
)";

TEST(class_ids, PlacesClassesAtTheirIdsAndReservesTheRest) {
    auto b = compileWithIds(kSource, "0 Object\n1 Class\n3 p.Base\n4 p.Shape\n5 p.Derived\n6 p.NotWritten\n");
    ASSERT_TRUE(b->ok) << b->compiler.diagnostics().formatAll();
    // the block as written and read back, so reserved classes are real entries
    AbcFile abc = readAbc(writeAbc(b->compiler.model()));
    auto issues = validateAbc(abc);
    EXPECT_TRUE(issues.empty()) << formatIssues(abc, issues);
    ASSERT_EQ(abc.classes.size(), 8u);   // ids 0..6, then Extra in source order
    const char* expected[] = {"Object", "Class", "private::reserved$2", "p.Base", "p.Shape", "p.Derived",
                              "private::reserved$6", "Extra"};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(className(abc, i), expected[i]) << "class " << i;

    // reserved classes: sealed, final, Object as base, no script names them
    for (size_t id : {2u, 6u}) {
        const InstanceInfo& in = abc.instances[id];
        EXPECT_EQ(in.flags & (kClassSealed | kClassFinal), kClassSealed | kClassFinal);
        EXPECT_EQ(abc.stringAt(abc.multinames[in.superName].name), "Object");
        EXPECT_TRUE(in.traits.empty());
        EXPECT_TRUE(abc.classes[id].traits.empty());
        EXPECT_GE(abc.findBody(in.iinit), 0);
        EXPECT_GE(abc.findBody(abc.classes[id].cinit), 0);
        for (const ScriptInfo& s : abc.scripts)
            for (const Trait& t : s.traits)
                EXPECT_FALSE(t.kind == TraitKind::Class && t.classIndex == id);
    }
    // their namespace is one that no script definition uses
    uint32_t ns2 = abc.multinames[abc.instances[2].name].ns;
    for (const ScriptInfo& s : abc.scripts)
        for (const Trait& t : s.traits) EXPECT_NE(abc.multinames[t.name].ns, ns2);
}

TEST(class_ids, ObjectReservedAtIdZeroHasNoBase) {
    auto b = compileWithIds("package { public class A {} }", "1 A\n");
    ASSERT_TRUE(b->ok) << b->compiler.diagnostics().formatAll();
    const AbcFile& abc = b->compiler.model();
    ASSERT_EQ(abc.classes.size(), 2u);
    EXPECT_EQ(abc.instances[0].superName, 0u);
    EXPECT_EQ(className(abc, 1), "A");
}

TEST(class_ids, BaseAndInterfacesNeedLowerIds) {
    struct Case {
        const char* ids;
        const char* message;
    } cases[] = {
        {"0 Object\n1 p.Derived\n2 p.Base\n",
         "Class p.Derived has class id 1 but p.Base, which it extends or implements, has class id 2; it needs a lower one."},
        {"0 Object\n1 p.Derived\n",
         "Class p.Derived has class id 1 but p.Base, which it extends or implements, has none; it needs a lower one."},
        {"0 Object\n1 p.Round\n2 p.Shape\n",
         "Class p.Round has class id 1 but p.Shape, which it extends or implements, has class id 2; it needs a lower one."},
    };
    const char* src = R"(
package { public dynamic class Object {} }
package p {
    public class Base {}
    public class Derived extends Base {}
    public interface Shape {}
    public class Round implements Shape {}
}
)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids);
        auto b = compileWithIds(src, c.ids);
        EXPECT_FALSE(b->ok);
        EXPECT_NE(b->compiler.diagnostics().formatAll().find(c.message), std::string::npos)
            << b->compiler.diagnostics().formatAll();
    }
}

TEST(class_ids, WithoutTableClassesFollowSourceOrder) {
    Compiler c;
    c.addSource("t.as", "package { public class B {} public class A {} }");
    ASSERT_TRUE(c.compile()) << c.diagnostics().formatAll();
    ASSERT_EQ(c.model().classes.size(), 2u);
    EXPECT_EQ(className(c.model(), 0), "B");
    EXPECT_EQ(className(c.model(), 1), "A");
}

}  // namespace
