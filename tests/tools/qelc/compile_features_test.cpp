// What the code generator emits for the constructs that matter to the VM:
// method flags, default values, early binding, traits, metadata, imports.
#include "tools/qelc/Compiler.h"
#include "tools/qelc/Disassembler.h"
#include "tools/qelc/SwfWrapper.h"
#include "tools/qelc/Validator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>

namespace {

using namespace qelc::abc;

struct Compiled {
    qelc::Compiler c;
    bool ok = false;
    const AbcFile& abc() const { return c.model(); }
};

std::unique_ptr<Compiled> compile(const std::string& src, const std::vector<std::vector<uint8_t>>& imports = {}) {
    auto r = std::make_unique<Compiled>();
    for (const auto& i : imports) r->c.addImport("lib.abc", i);
    r->c.addSource("t.as", src);
    r->ok = r->c.compile();
    EXPECT_TRUE(r->ok) << r->c.diagnostics().formatAll();
    if (r->ok) {
        auto issues = validateAbc(r->abc());
        EXPECT_TRUE(issues.empty()) << formatIssues(r->abc(), issues);
    }
    return r;
}

int64_t methodNamed(const AbcFile& abc, const std::string& name) {
    for (size_t i = 0; i < abc.methods.size(); ++i)
        if (abc.stringAt(abc.methods[i].name) == name) return int64_t(i);
    return -1;
}

std::string codeOf(const AbcFile& abc, const std::string& method) {
    int64_t m = methodNamed(abc, method);
    if (m < 0) return "(no method " + method + ")";
    int64_t b = abc.findBody(uint32_t(m));
    if (b < 0) return "(no body)";
    std::ostringstream out;
    qelc::disassembleCode(abc, abc.bodies[size_t(b)], out);
    return out.str();
}

TEST(compile_features, MethodFlagsFollowTheBody) {
    auto r = compile(R"(
function args():int { return arguments.length; }
function rest(a:int, ...more):int { return more.length; }
function opt(a:int = 1, s:String = "x"):void {}
function closure():Function { var v:int = 1; return function():int { return v; }; }
function xmlns():void { default xml namespace = "http://x"; }
native function nat(a:int):int;
)");
    ASSERT_TRUE(r->ok);
    const AbcFile& abc = r->abc();
    auto flags = [&](const char* n) { return abc.methods[size_t(methodNamed(abc, n))].flags; };
    EXPECT_EQ(flags("args") & (kNeedArguments | kNeedRest), kNeedArguments);
    EXPECT_EQ(flags("rest") & (kNeedArguments | kNeedRest), kNeedRest);
    EXPECT_TRUE(flags("rest") & kHasParamNames);
    EXPECT_TRUE(flags("opt") & kHasOptional);
    EXPECT_EQ(abc.methods[size_t(methodNamed(abc, "opt"))].options.size(), 2u);
    EXPECT_TRUE(flags("closure") & kNeedActivation);
    EXPECT_FALSE(flags("args") & kNeedActivation);
    EXPECT_TRUE(flags("xmlns") & kSetDxns);
    EXPECT_TRUE(flags("nat") & kNative);
    EXPECT_LT(abc.findBody(uint32_t(methodNamed(abc, "nat"))), 0);
}

TEST(compile_features, DefaultValuesAreConstantsOfTheParameterType) {
    auto r = compile("function d(a:Number = NaN, b:Number = -Infinity, c:int = -5, d:uint = 4000000000,"
                     " e:String = null, f:Boolean = true, g:* = undefined, h:Object = null, i:Number = 2):void {}");
    ASSERT_TRUE(r->ok);
    const AbcFile& abc = r->abc();
    const MethodInfo& m = abc.methods[size_t(methodNamed(abc, "d"))];
    ASSERT_EQ(m.options.size(), 9u);
    EXPECT_EQ(m.options[0].kind, ConstKind::Double);
    EXPECT_TRUE(std::isnan(abc.doubles[m.options[0].index]));
    EXPECT_EQ(m.options[1].kind, ConstKind::Double);
    EXPECT_EQ(abc.doubles[m.options[1].index], -INFINITY);
    EXPECT_EQ(m.options[2].kind, ConstKind::Int);
    EXPECT_EQ(abc.ints[m.options[2].index], -5);
    EXPECT_EQ(m.options[3].kind, ConstKind::UInt);
    EXPECT_EQ(abc.uints[m.options[3].index], 4000000000u);
    EXPECT_EQ(m.options[4].kind, ConstKind::Null);
    EXPECT_EQ(m.options[5].kind, ConstKind::True);
    EXPECT_EQ(m.options[6].kind, ConstKind::Undefined);
    EXPECT_EQ(m.options[7].kind, ConstKind::Null);
    EXPECT_EQ(m.options[8].kind, ConstKind::Int);
}

TEST(compile_features, TypedLocalsLiveInRegistersAndConvertOnStore) {
    auto r = compile("function f(n:Number):int { var i:int = n; var s:String = 'a'; i++; return i; }");
    ASSERT_TRUE(r->ok);
    std::string code = codeOf(r->abc(), "f");
    EXPECT_NE(code.find("convert_i"), std::string::npos) << code;
    EXPECT_NE(code.find("inclocal_i"), std::string::npos) << code;
    EXPECT_EQ(code.find("findprop"), std::string::npos) << code;
}

TEST(compile_features, KnownMembersUseTheirQualifiedNames) {
    auto r = compile(R"(
package { public class P { private var secret:int; public function get(): int { return secret; }
  public static function make():P { return new P(); } } }
var p:P = P.make();
p.get();
)");
    ASSERT_TRUE(r->ok);
    std::string get = codeOf(r->abc(), "get");
    EXPECT_NE(get.find("getlocal0"), std::string::npos);
    EXPECT_NE(get.find("getproperty private:"), std::string::npos) << get;
    std::string init = codeOf(r->abc(), "");
    EXPECT_NE(init.find("callproperty package:\"\"::make"), std::string::npos) << init;
    EXPECT_NE(init.find("callpropvoid package:\"\"::get"), std::string::npos) << init;
}

TEST(compile_features, ClosuresReachOuterVariablesThroughTheActivation) {
    auto r = compile("function outer():Function { var n:int = 2; return function():int { return n * 3; }; }");
    ASSERT_TRUE(r->ok);
    const AbcFile& abc = r->abc();
    std::string outer = codeOf(abc, "outer");
    EXPECT_NE(outer.find("newactivation"), std::string::npos);
    EXPECT_NE(outer.find("setslot"), std::string::npos);
    EXPECT_NE(outer.find("newfunction"), std::string::npos);
    int64_t b = abc.findBody(uint32_t(methodNamed(abc, "outer")));
    ASSERT_GE(b, 0);
    EXPECT_EQ(abc.bodies[size_t(b)].traits.size(), 1u);   // the activation slot n
    bool sawLex = false;
    for (size_t i = 0; i < abc.methods.size(); ++i)
        if (abc.stringAt(abc.methods[i].name).empty() && abc.findBody(uint32_t(i)) >= 0) {
            std::ostringstream o;
            qelc::disassembleCode(abc, abc.bodies[size_t(abc.findBody(uint32_t(i)))], o);
            if (o.str().find("getlex package:\"\"::n") != std::string::npos) sawLex = true;
        }
    EXPECT_TRUE(sawLex);
}

TEST(compile_features, ClassesGetTraitsInitializersAndMetadata) {
    auto r = compile(R"(
package a {
    [native(cls="ThingClass", instance="ThingObject", methods="auto")]
    public class Thing extends Base implements IT {
        public var n:int = 5;
        public var list:Array = [];
        public static const K:String = "k";
        [API("3")] public function fresh():void {}
        public function run():void {}
        native public function nat():int;
        public function get v():int { return 1; }
        public function set v(x:int):void {}
    }
}
package a { public class Base { } }
package a { public interface IT { function run():void; } }
)");
    ASSERT_TRUE(r->ok);
    const AbcFile& abc = r->abc();
    ASSERT_EQ(abc.instances.size(), 3u);
    const InstanceInfo* thing = nullptr;
    size_t thingIndex = 0;
    for (size_t i = 0; i < abc.instances.size(); ++i)
        if (qelc::formatMultiname(abc, abc.instances[i].name).find("Thing") != std::string::npos) {
            thing = &abc.instances[i];
            thingIndex = i;
        }
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->interfaces.size(), 1u);
    EXPECT_TRUE(thing->flags & kClassSealed);
    EXPECT_NE(thing->protectedNs, 0u);
    int slots = 0, methods = 0, getters = 0, setters = 0;
    for (const Trait& t : thing->traits) {
        if (t.kind == TraitKind::Slot) {
            ++slots;
            if (qelc::formatMultiname(abc, t.name).find("::n") != std::string::npos) {
                EXPECT_EQ(t.value.kind, ConstKind::Int);   // constant default kept in the slot
            }
        }
        if (t.kind == TraitKind::Method) ++methods;
        if (t.kind == TraitKind::Getter) ++getters;
        if (t.kind == TraitKind::Setter) ++setters;
    }
    EXPECT_EQ(slots, 2);
    EXPECT_EQ(methods, 3);
    EXPECT_EQ(getters, 1);
    EXPECT_EQ(setters, 1);
    // the array default is code in the instance initializer
    std::string iinit = codeOf(abc, "Thing");
    EXPECT_NE(iinit.find("newarray"), std::string::npos) << iinit;
    EXPECT_NE(iinit.find("constructsuper"), std::string::npos);
    // native metadata on the class trait of the script
    bool sawNative = false;
    for (const ScriptInfo& s : abc.scripts)
        for (const Trait& t : s.traits)
            if (t.kind == TraitKind::Class && t.classIndex == thingIndex)
                for (uint32_t md : t.metadata) {
                    const Metadata& m = abc.metadata[md];
                    if (abc.stringAt(m.name) == "native") {
                        sawNative = true;
                        ASSERT_EQ(m.items.size(), 3u);
                        EXPECT_EQ(abc.stringAt(m.items[0].key), "cls");
                        EXPECT_EQ(abc.stringAt(m.items[0].value), "ThingClass");
                    }
                }
    EXPECT_TRUE(sawNative);
    // the API mark on the namespace of fresh
    bool marked = false;
    for (const Trait& t : thing->traits) {
        std::string n = qelc::formatMultiname(abc, t.name);
        if (n.find("fresh") != std::string::npos) {
            const Multiname& mn = abc.multinames[t.name];
            std::string_view uri = abc.stringAt(abc.namespaces[mn.ns].name);
            std::string_view plain;
            marked = splitVersionMark(uri, &plain) == 3;
        }
    }
    EXPECT_TRUE(marked);
    // script creates the base before the derived class
    std::string init = codeOf(abc, "");
    EXPECT_LT(init.find("newclass class 1"), init.find("newclass class 0")) << init;
}

TEST(compile_features, ExceptionTablesCoverTheTryBody) {
    auto r = compile("function f():int { try { g(); } catch (e:Error) { return 1; } finally { h(); } return 0; }");
    ASSERT_TRUE(r->ok);
    const AbcFile& abc = r->abc();
    const MethodBody& b = abc.bodies[size_t(abc.findBody(uint32_t(methodNamed(abc, "f"))))];
    ASSERT_EQ(b.exceptions.size(), 2u);
    EXPECT_NE(b.exceptions[0].excType, 0u);   // typed catch first
    EXPECT_EQ(b.exceptions[1].excType, 0u);   // then the finally catch-all
    for (const ExceptionInfo& e : b.exceptions) {
        EXPECT_LE(e.from, e.to);
        EXPECT_LE(e.to, e.target);
    }
    EXPECT_LE(b.exceptions[1].to, b.exceptions[1].target);
    EXPECT_GE(b.exceptions[1].to, b.exceptions[0].to);
}

TEST(compile_features, NamesResolveAgainstImportedBlocks) {
    qelc::Compiler lib;
    lib.addSource("lib.as", R"(
package tevix.demo {
    public class Counter {
        public function Counter() {}
        public function add(n:int):int { return n; }
        public function get total():int { return 0; }
        public static const LIMIT:int = 10;
    }
}
package tevix.demo { public function helper(s:String):String { return s; } }
package { public function trace(...args):void {} public class Object {} public class String {} public class int {} }
)");
    ASSERT_TRUE(lib.compile()) << lib.diagnostics().formatAll();
    std::vector<std::vector<uint8_t>> imports{lib.bytes()};
    auto r = compile(R"(
import tevix.demo.Counter;
import tevix.demo.helper;
var c:Counter = new Counter();
trace(c.add(2), c.total, Counter.LIMIT, helper("x"));
)", imports);
    ASSERT_TRUE(r->ok);
    std::string init = codeOf(r->abc(), "");
    EXPECT_NE(init.find("callproperty package:\"\"::add"), std::string::npos) << init;
    EXPECT_NE(init.find("callproperty package:\"tevix.demo\"::helper"), std::string::npos) << init;
    EXPECT_NE(init.find("package:\"tevix.demo\"::Counter"), std::string::npos) << init;
    // the imported signatures and types are checked
    qelc::Compiler bad;
    bad.addImport("lib.abc", lib.bytes());
    bad.addSource("bad.as", "import tevix.demo.*;\nvar c:Counter = new Counter();\nc.add(\"no\");\nc.nothing();");
    EXPECT_FALSE(bad.compile());
    std::string msgs = bad.diagnostics().formatAll();
    EXPECT_NE(msgs.find("bad.as:3:7: Implicit coercion of a value of type String to an unrelated type int."),
              std::string::npos) << msgs;
    EXPECT_NE(msgs.find("bad.as:4:3: Call to a possibly undefined method nothing"), std::string::npos) << msgs;
    // the imported block itself is not copied into the output
    for (const auto& m : r->abc().methods) EXPECT_NE(r->abc().stringAt(m.name), "helper");
}

TEST(compile_features, BlocksWrapIntoAMovieWithTheDocumentClass) {
    auto r = compile("package { public class Main { public function Main() {} } }");
    ASSERT_TRUE(r->ok);
    qelc::swf::SwfOptions opts;
    opts.documentClass = "Main";
    opts.compress = true;
    auto movie = qelc::swf::wrapSwf({{"main", r->c.bytes(), qelc::swf::kLazyInitialize}}, opts);
    auto parsed = qelc::swf::readSwf(movie);
    EXPECT_EQ(parsed.signature, 'C');
    auto blocks = qelc::swf::abcBlocks(parsed);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].bytes, r->c.bytes());
    auto symbols = qelc::swf::symbolClasses(parsed);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].name, "Main");
}

} // namespace

TEST(compile_features, DebugInformationNamesTheFileLinesAndRegisters) {
    Compiled r;
    r.c.setDebugInfo(true);
    r.c.addSource("dbg.as", "function twice(n:int):int {\n    var m:int = n * 2;\n\n    return m;\n}\n");
    ASSERT_TRUE(r.c.compile()) << r.c.diagnostics().formatAll();
    std::string code = codeOf(r.abc(), "twice");
    size_t file = code.find("debugfile \"dbg.as\"");
    size_t line2 = code.find("debugline 2");
    size_t line4 = code.find("debugline 4");
    EXPECT_NE(file, std::string::npos) << code;
    EXPECT_NE(code.find("debug 1 \"m\""), std::string::npos) << code;
    ASSERT_NE(line2, std::string::npos) << code;
    ASSERT_NE(line4, std::string::npos) << code;
    EXPECT_LT(file, line2);
    EXPECT_LT(line2, line4);
    EXPECT_EQ(code.find("debugline 3"), std::string::npos) << code;
    // Without the switch no debug instruction is emitted.
    auto plain = compile("function twice(n:int):int { return n * 2; }");
    EXPECT_EQ(codeOf(plain->abc(), "twice").find("debug"), std::string::npos);
}

namespace {
// The namespace URIs of the classes of a block named `name`, private ones
// marked.
std::vector<std::string> classNamespaces(const AbcFile& abc, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& in : abc.instances) {
        const auto& m = abc.multinames[in.name];
        if (abc.stringAt(m.name) != name) continue;
        const Namespace& ns = abc.namespaces[m.ns];
        out.push_back((ns.kind == NsKind::Private ? "private " : "") + std::string(abc.stringAt(ns.name)));
    }
    return out;
}
} // namespace

// A class written outside the package block belongs to its file: each file
// may have one of the same name, the file's own code (its package block too)
// reaches it, other files do not, and an imported block's file-private class
// never collides with a class of the importer.
TEST(compile_features, ClassesOutsideThePackageArePrivateToTheirFile) {
    qelc::Compiler c;
    c.addSource("a.as", "package { public class A { public function h():Object { return new Helper(); } } }\n"
                        "class Helper { var a:int; }");
    c.addSource("b.as", "class Helper { var b:int; }\nvar x:Helper = new Helper();");
    ASSERT_TRUE(c.compile()) << c.diagnostics().formatAll();
    EXPECT_EQ(classNamespaces(c.model(), "Helper"), (std::vector<std::string>{"private a.as$0", "private b.as$1"}));
    EXPECT_EQ(classNamespaces(c.model(), "A"), (std::vector<std::string>{""}));
    EXPECT_TRUE(validateAbc(c.model()).empty());

    qelc::Compiler other;
    other.addSource("a.as", "class Helper {}");
    other.addSource("c.as", "var y:Helper = null;");
    EXPECT_FALSE(other.compile());
    std::string msgs = other.diagnostics().formatAll();
    EXPECT_NE(msgs.find("c.as:1:7: Type was not found or was not a compile-time constant: Helper."), std::string::npos)
        << msgs;

    qelc::Compiler lib;
    lib.addSource("lib.as", "package { public function make():Object { return new Helper(); } }\nclass Helper {}");
    ASSERT_TRUE(lib.compile()) << lib.diagnostics().formatAll();
    qelc::Compiler user;
    user.addImport("lib.abc", lib.bytes());
    user.addSource("u.as", "package { public class Helper {} }\nvar h:Helper = new Helper();\nvar o:Object = make();");
    EXPECT_TRUE(user.compile()) << user.diagnostics().formatAll();
    EXPECT_EQ(classNamespaces(user.model(), "Helper"), (std::vector<std::string>{""}));
}

// A script variable declared again names the same slot: one trait, and the
// later initializers are stores at their place. A constant initializer is the
// slot's default only while no code can run before it.
TEST(compile_features, RepeatedScriptVariablesShareOneSlot) {
    auto r = compile("var a:int = 5;\nvar b:int = 7;\na = 140;\nvar a:int = 0;\nvar b:int = 0;\nvar c:int = 3;\n");
    ASSERT_TRUE(r->ok);
    const AbcFile& abc = r->abc();
    ASSERT_EQ(abc.scripts.size(), 1u);
    std::map<std::string, std::vector<const Trait*>> byName;
    for (const Trait& t : abc.scripts[0].traits) byName[qelc::formatMultiname(abc, t.name)].push_back(&t);
    ASSERT_EQ(byName.size(), 3u);
    for (const auto& [name, ts] : byName) {
        ASSERT_EQ(ts.size(), 1u) << name;
        EXPECT_EQ(ts[0]->kind, TraitKind::Slot) << name;
        if (name.back() == 'c') EXPECT_EQ(ts[0]->value.index, 0u) << name;
        else EXPECT_EQ(ts[0]->value.kind, ConstKind::Int) << name;
    }
    std::string init = codeOf(abc, "");
    for (const char* v : {"pushshort 140", "pushbyte 3"}) EXPECT_NE(init.find(v), std::string::npos) << v << "\n" << init;
    size_t zeros = 0;
    for (size_t at = init.find("pushbyte 0\n"); at != std::string::npos; at = init.find("pushbyte 0\n", at + 1)) ++zeros;
    EXPECT_EQ(zeros, 2u) << init;
}
