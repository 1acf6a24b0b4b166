// Bad sources: each gives its message at the right place and no block.
#include "tools/qelc/Compiler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row pairs a program with the formatted text of its first diagnostic, without the file name.
// Later diagnostics are not compared, so a row stays valid when one mistake leads to further
// messages.
struct BadSource {
    const char* source;
    const char* first;   // expected first diagnostic, "line:col: message"
};

// Compiles the source as bad.as in a fresh compiler and returns its first diagnostic. It also
// checks that the compile fails and leaves no bytes, so a caller gets those two checks without
// asking for them. They are EXPECTs, so the text is still returned and compared when one of them
// fails.
std::string firstDiagnostic(const std::string& source, const std::vector<std::vector<uint8_t>>& imports = {}) {
    qelc::Compiler c;
    for (const auto& i : imports) c.addImport("lib.abc", i);
    c.addSource("bad.as", source);
    EXPECT_FALSE(c.compile()) << source;
    EXPECT_TRUE(c.bytes().empty());
    // An empty list has no element 0 to format. The placeholder equals no expected message, so a
    // source that is accepted, or fails silently, also shows up in the caller's comparison.
    if (c.diagnostics().list().empty()) return "(none)";
    std::string s = c.diagnostics().list()[0].format();
    const std::string prefix = "bad.as:";
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test. "bad.as:1:9: Syntax error" becomes "1:9: Syntax error", while a diagnostic placed in
    // another file keeps its name and fails the comparison.
    return s.rfind(prefix, 0) == 0 ? s.substr(prefix.size()) : s;
}

// Lines and columns count from 1. In "var x = ;" the semicolon is the ninth character, hence 1:9.
// An unexpected token is reported where it stands, an unterminated literal or comment where it
// opens, and a missing brace at the end of the program: the class row has 26 characters and
// expects column 27. When editing a source, count its columns again.
const BadSource kSyntax[] = {
    {"var x = ;", "1:9: Syntax error: expecting an expression before ;."},
    {"var = 3;", "1:5: Syntax error: expecting identifier before =."},
    {"if (x) {\n  trace(1);\n", "3:1: Syntax error: expecting } before end of program."},
    {"var s = \"abc\n\";", "1:9: A string literal must be terminated before the line break."},
    {"/* open comment", "1:1: Unterminated comment."},
    {"var a = 1 +* 2;", "1:12: Syntax error: expecting an expression before *."},
    {"function f( { }", "1:13: Syntax error: expecting identifier before {."},
    {"var x = 1 var y = 2;", "1:11: Syntax error: expecting semicolon before var."},
    {"x = 0x;", "1:5: Hexadecimal number needs at least one digit."},
    {"var q = #;", "1:9: Unexpected character '#'."},
    {"1 = 2;", "1:1: Invalid assignment target."},
    {"try { } trace(1);", "1:9: Syntax error: expecting catch or finally before trace."},
    {"class A { function f() {} ", "1:27: Syntax error: expecting } before end of program."},
    {"var x:Vector.<int = null;", "1:19: Syntax error: expecting > before =."},
    {"switch (1) { case 1: break; default: break; default: }", "1:45: A switch statement may have only one default case."},
    {"var x = <a><b></a>;", "1:9: Unterminated XML literal."},
    {"var r = /abc\n/;", "1:9: A regular expression must be terminated before the line break."},
    {"for each (var i = 0; i < 3; i++) {}", "1:20: Syntax error: expecting in before ;."},
};

TEST(errors, SyntaxErrorsNameTheirPosition) {
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed source tells which
    // row failed.
    for (const BadSource& b : kSyntax) EXPECT_EQ(firstDiagnostic(b.source), b.first) << b.source;
}

// These sources are well formed but break a rule of names, types or classes, and the position
// depends on the rule. A bad coercion points at the value, a wrong argument count at the opening
// parenthesis of a plain call but at "new" or "super" for constructors, and a missing return at
// the function's name. A variable inside a block still clashes with one outside it, as the two
// rows with q show; in the loop row the error is at the loop's variable, although the other
// declaration comes later.
const BadSource kNamesAndTypes[] = {
    {"var i:Foo = null;", "1:7: Type was not found or was not a compile-time constant: Foo."},
    {"var i:int = \"abc\";", "1:13: Implicit coercion of a value of type String to an unrelated type int."},
    {"var s:String = 5;", "1:16: Implicit coercion of a value of type int to an unrelated type String."},
    {"const K:int = 1;\nK = 2;", "2:1: Illegal assignment to a variable specified as constant."},
    {"function f(a:int):int { return a; }\nf();", "2:2: Incorrect number of arguments. Expected 1."},
    {"function f(a:int):int { return a; }\nf(1, 2);", "2:2: Incorrect number of arguments. Expected no more than 1."},
    {"break;", "1:1: Target of break statement was not found."},
    {"while (true) { continue nowhere; }", "1:16: Target of continue statement was not found."},
    {"function f():void { return 1; }", "1:28: Return value must be undefined."},
    {"function f(x:int):int { if (x) return 1; }", "1:10: Function does not return a value."},
    {"class A { public function f():void {} }\nclass B extends A { public function f():void {} }",
     "2:37: Overriding a function that is not marked for override: f."},
    {"class A { public function f():void {} }\nclass B extends A { override public function g():void {} }",
     "2:46: Method marked override must override another method: g."},
    {"class A { final public function f():void {} }\nclass B extends A { override public function f():void {} }",
     "2:46: Cannot redefine a final method: f."},
    {"interface I { function m():void; }\nclass C implements I { }",
     "2:7: Interface method m in namespace I not implemented by class C."},
    {"class A { private var v:int; }\nvar a:A = new A();\na.nothere = 1;",
     "3:3: Access of possibly undefined property nothere through a reference with static type A."},
    {"class A { }\nvar a:A = new A();\na.run();",
     "3:3: Call to a possibly undefined method run through a reference with static type A."},
    {"class A { }\nclass B { }\nvar b:B = new A();", "3:11: Implicit coercion of a value of type A to an unrelated type B."},
    {"function f(a:int = 1, b:int):void {}", "1:23: Required parameters are not permitted after optional parameters."},
    {"function f(a:int = 1.5):void {}", "1:20: Illegal default value for type int."},
    {"function f(o:Object = {}):void {}", "1:23: Parameter initializer unknown or is not a compile-time constant."},
    {"class A extends A { }", "1:17: A class cannot extend itself."},
    {"interface I { }\nvar i:I = new I();", "2:11: Interfaces cannot be instantiated with the new operator."},
    {"class A { function A():int { return 1; } }", "1:24: A return type is not allowed on a constructor."},
    {"namespace ns = \"u\";\nclass A { other var x:int; }", "2:11: Namespace other was not found."},
    {"class A { public static function s():void { trace(v); } public var v:int; }",
     "1:51: Access of instance property v from a static context."},
    {"var x:int = 1;\nvar x:String;", "2:5: Duplicate definition of x."},
    {"const k:int = 1;\nconst k:int = 2;", "2:7: Duplicate definition of k."},
    {"for (var q:String in {}) {}\nvar q:int = 1;", "1:10: Duplicate definition of q."},
    {"var q:int = 1;\nif (q) { var q:String; }", "2:14: Duplicate definition of q."},
    {"class A { function A(x:int) {} }\nclass B extends A { function B() {} }",
     "2:30: No default constructor found in base class A."},
    {"class A { function A(x:int) {} }\nnew A();", "2:1: Incorrect number of arguments. Expected 1."},
    {"class A { function A(x:int) {} }\nclass B extends A { function B() { super(1, 2); } }",
     "2:36: Incorrect number of arguments. Expected no more than 1."},
};

TEST(errors, NameAndTypeErrorsNameTheirPosition) {
    for (const BadSource& b : kNamesAndTypes) EXPECT_EQ(firstDiagnostic(b.source), b.first) << b.source;
}

// Undefined names are checked here with an import present. In the table above, the row that calls
// trace(v) has no import and expects its first diagnostic at v, not at the undeclared trace.
TEST(errors, UndefinedNamesAreErrorsAgainstImportedDefinitions) {
    // a tiny library block, compiled from source, declares what the program may use
    qelc::Compiler lib;
    lib.addSource("lib.as", "package { public function trace(...a):void {} public class Object {} }");
    // A failed compile leaves no bytes to import, so the test stops here instead of reporting
    // misleading errors below.
    ASSERT_TRUE(lib.compile()) << lib.diagnostics().formatAll();
    std::vector<std::vector<uint8_t>> imports{lib.bytes()};

    EXPECT_EQ(firstDiagnostic("trace(1);\nprint(2);", imports), "2:1: Call to a possibly undefined method print.");
    EXPECT_EQ(firstDiagnostic("var a = missing + 1;", imports), "1:9: Access of undefined property missing.");

    // The counterpart: with the same import, a program that uses only declared names must compile.
    // Without it, a compiler that rejected whatever came with an import would pass the two checks
    // above. The two arguments also go through the imported rest parameter.
    qelc::Compiler ok;
    ok.addImport("lib.abc", lib.bytes());
    ok.addSource("ok.as", "trace(1, 2);");
    EXPECT_TRUE(ok.compile()) << ok.diagnostics().formatAll();
}

// The failure must be filed under the import's own name, not under a.as, so that the user looks at
// the right input.
TEST(errors, DefectiveImportIsReported) {
    qelc::Compiler c;
    c.addImport("junk.abc", {0x10, 0x00, 0x2e, 0x00, 0xff});
    c.addSource("a.as", "var x = 1;");
    EXPECT_FALSE(c.compile());
    ASSERT_FALSE(c.diagnostics().list().empty());
    EXPECT_EQ(c.diagnostics().list()[0].file, "junk.abc");
}

TEST(errors, DiagnosticsAreBounded) {
    std::string many;
    // Each line holds a syntax error of its own. The number of lines has to stay above kMaxErrors,
    // or the bound below would hold without being tested.
    for (int i = 0; i < 1000; ++i) many += "var = ;\n";
    qelc::Compiler c;
    c.addSource("many.as", many);
    EXPECT_FALSE(c.compile());
    EXPECT_LE(c.diagnostics().count(), qelc::Diagnostics::kMaxErrors);
}

// Both inputs aim at stack depth: open parentheses nest while they are parsed, and a long sum
// builds a deep expression. The compiler has to return false, because a stack overflow would end
// the whole test program.
TEST(errors, DeepNestingIsRejectedNotFatal) {
    std::string deep(100000, '(');
    qelc::Compiler c;
    c.addSource("deep.as", deep);
    EXPECT_FALSE(c.compile());
    // Unlike the unclosed parentheses, this sum is valid syntax. Failure alone would not show why
    // it was refused, so the message is checked as well.
    std::string chain = "var x = 1";
    for (int i = 0; i < 50000; ++i) chain += "+1";
    chain += ";";
    qelc::Compiler c2;
    c2.addSource("chain.as", chain);
    EXPECT_FALSE(c2.compile());
    EXPECT_NE(c2.diagnostics().formatAll().find("too complex"), std::string::npos);
}

} // namespace
