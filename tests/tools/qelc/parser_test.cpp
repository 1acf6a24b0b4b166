// Shapes of the syntax tree for the constructs of the language.
#include "tools/qelc/Parser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qelc::ExprKind;
using qelc::StmtKind;
using qelc::Tok;

// Holds the arena and the diagnostics next to the tree, because the tests follow raw node pointers
// long after the parser that made them is gone.
struct Parsed {
    qelc::AstArena arena;
    qelc::Diagnostics diags;
    qelc::SourceFile file;
};

// The parser is a local that writes into the heap-allocated Parsed, so the result outlives it.
// Syntax errors do not fail here: some tests want them, so a test that expects valid source has to
// check diags itself.
std::unique_ptr<Parsed> parse(const std::string& src) {
    auto p = std::make_unique<Parsed>();
    qelc::Parser parser(p->arena, src, "t.as", p->diags);
    p->file = parser.parseFile();
    return p;
}

// EXPECT does not stop the function, hence the second emptiness check before items[0] is touched.
// An empty file gives null together with a recorded failure.
qelc::Expr* firstExpr(Parsed& p) {
    EXPECT_FALSE(p.file.items.empty());
    if (p.file.items.empty()) return nullptr;
    EXPECT_EQ(p.file.items[0]->kind, StmtKind::Expr);
    return p.file.items[0]->e1;
}

TEST(parser, PrecedenceAndAssociativity) {
    // The operators run from the loosest to the tightest, so each one takes the rest of the line
    // as its right operand. Moving an operator in the source means moving its token in the list
    // below.
    auto p = parse("a = b ? c : d || e && f | g ^ h & i == j < k << l + m * n;");
    ASSERT_FALSE(p->diags.hasErrors()) << p->diags.formatAll();
    qelc::Expr* e = firstExpr(*p);
    ASSERT_EQ(e->kind, ExprKind::Assign);
    qelc::Expr* cond = e->b;
    ASSERT_EQ(cond->kind, ExprKind::Conditional);
    // The else branch begins at d ||, so the walk starts with PipePipe. Each step goes down to b,
    // the right operand, until m * n is reached with Star.
    qelc::Expr* x = cond->c;
    for (Tok op : {Tok::PipePipe, Tok::AmpAmp, Tok::Pipe, Tok::Caret, Tok::Amp, Tok::EqEq, Tok::Lt, Tok::Shl, Tok::Plus,
                   Tok::Star}) {
        ASSERT_EQ(x->kind, ExprKind::Binary);
        EXPECT_EQ(x->op, op);
        x = x->b;
    }
    auto q = parse("a - b - c; x = y = z;");
    qelc::Expr* sub = q->file.items[0]->e1;
    EXPECT_EQ(sub->a->kind, ExprKind::Binary);   // (a - b) - c
    qelc::Expr* asg = q->file.items[1]->e1;
    EXPECT_EQ(asg->b->kind, ExprKind::Assign);  // x = (y = z)
}

TEST(parser, PostfixNeedsTheSameLine) {
    // The line break ends the first statement, so ++ belongs to b. If it were taken as a postfix
    // of a, the second item would be plain b and not a Prefix node.
    auto p = parse("a\n++b");
    ASSERT_EQ(p->file.items.size(), 2u);
    EXPECT_EQ(p->file.items[1]->e1->kind, ExprKind::Prefix);
}

TEST(parser, MemberCallNewAndE4XForms) {
    auto p = parse("new a.B(1).c(2)[3]; x.@id; x..y; x.(@n == 1); ns::v; o.ns::w; new <int>[1, 2]; Vector.<String>; x.*;");
    ASSERT_FALSE(p->diags.hasErrors()) << p->diags.formatAll();
    auto& it = p->file.items;
    qelc::Expr* e0 = it[0]->e1;
    EXPECT_EQ(e0->kind, ExprKind::Index);
    EXPECT_EQ(e0->a->kind, ExprKind::Call);
    // Going inward from the Index node: the call with 2, then the member access .c, then the New
    // node. The arguments (1) thus belong to new and do not form a call of their own.
    EXPECT_EQ(e0->a->a->a->kind, ExprKind::New);
    EXPECT_TRUE(it[1]->e1->attr);
    EXPECT_TRUE(it[2]->e1->descend);
    EXPECT_EQ(it[3]->e1->kind, ExprKind::Filter);
    EXPECT_NE(it[4]->e1->qual, nullptr);
    // In ns::v the qualifier sits on the expression itself; in o.ns::w it sits on b, the name to
    // the right of the dot.
    EXPECT_NE(it[5]->e1->b->qual, nullptr);
    EXPECT_EQ(it[6]->e1->kind, ExprKind::VectorLit);
    EXPECT_EQ(it[6]->e1->list.size(), 2u);
    EXPECT_EQ(it[7]->e1->kind, ExprKind::TypeApply);
    EXPECT_EQ(it[8]->e1->b->kind, ExprKind::Wildcard);
}

TEST(parser, NestedTypeArgumentsSplitShiftTokens) {
    // Each >> here closes two type argument lists at once, first in the annotation and then after
    // new. Taken whole as a shift operator, it would leave the outer list open.
    auto p = parse("var v:Vector.<Vector.<int>> = new Vector.<Vector.<int>>();");
    ASSERT_FALSE(p->diags.hasErrors()) << p->diags.formatAll();
    const auto& d = p->file.items[0]->vars[0];
    ASSERT_NE(d.type, nullptr);
    EXPECT_EQ(d.type->name, "Vector");
    ASSERT_EQ(d.type->params.size(), 1u);
    // params[0] is the inner Vector, whose single parameter is int.
    EXPECT_EQ(d.type->params[0]->params.size(), 1u);
    EXPECT_EQ(d.init->kind, ExprKind::New);
}

TEST(parser, PackagesClassesAndMembers) {
    auto p = parse(R"(
package a.b {
    import tevix.x.*;
    [Event(name="go", type="x")]
    public dynamic class C extends Base implements I1, I2 {
        public static const K:int = 1;
        private var v:Number = NaN, w;
        public function C(a:int, b:String = "x", ...rest) { super(a); }
        override protected function get p():int { return 1; }
        public function set p(value:int):void {}
        [native(cls="CClass")] native public function n():void;
        trace("static code");
    }
    internal interface I extends J, K { function m(x:*):void; }
    public namespace ns = "u";
    public function f():void {}
}
trace(1);
)");
    ASSERT_FALSE(p->diags.hasErrors()) << p->diags.formatAll();
    ASSERT_EQ(p->file.items.size(), 2u);
    auto* pkg = p->file.items[0];
    EXPECT_EQ(pkg->kind, StmtKind::Package);
    EXPECT_EQ(pkg->name, "a.b");
    // Import, class, interface, namespace and function make five. The Event metadata is no entry
    // of its own but is stored in the attributes of the class that follows it.
    ASSERT_EQ(pkg->list.size(), 5u);
    auto* cls = pkg->list[1]->cls;
    EXPECT_EQ(cls->name, "C");
    EXPECT_TRUE(cls->attrs.isDynamic);
    EXPECT_TRUE(cls->attrs.isPublic);
    ASSERT_EQ(cls->attrs.meta.size(), 1u);
    EXPECT_EQ(cls->attrs.meta[0].name, "Event");
    EXPECT_EQ(cls->attrs.meta[0].values[0].first, "name");
    EXPECT_EQ(cls->interfaces.size(), 2u);
    // The declaration of v and w counts as one member with two vars, and the bare trace call in
    // the class body is kept as the seventh member.
    ASSERT_EQ(cls->members.size(), 7u);
    EXPECT_TRUE(cls->members[0]->isConst);
    EXPECT_TRUE(cls->members[0]->attrs.isStatic);
    EXPECT_EQ(cls->members[1]->vars.size(), 2u);
    auto* ctor = cls->members[2]->fn;
    EXPECT_EQ(ctor->params.size(), 3u);
    EXPECT_TRUE(ctor->params[2].rest);
    EXPECT_NE(ctor->params[1].def, nullptr);
    EXPECT_EQ(cls->members[3]->fn->kind, qelc::FnKind::Getter);
    EXPECT_TRUE(cls->members[3]->fn->attrs.isOverride);
    EXPECT_EQ(cls->members[4]->fn->kind, qelc::FnKind::Setter);
    EXPECT_TRUE(cls->members[5]->fn->attrs.isNative);
    // A native method ends at its semicolon, so a null body is the normal result and code that
    // walks members has to allow for it.
    EXPECT_EQ(cls->members[5]->fn->body, nullptr);
    EXPECT_EQ(cls->members[5]->fn->attrs.meta[0].values[0].second, "CClass");
    EXPECT_TRUE(pkg->list[2]->cls->isInterface);
    // An interface has no base class: the names after extends, J and K, land in interfaces, where
    // a class keeps those it implements.
    EXPECT_EQ(pkg->list[2]->cls->interfaces.size(), 2u);
    EXPECT_EQ(pkg->list[3]->kind, StmtKind::Namespace);
}

TEST(parser, StatementsOfEveryKind) {
    auto p = parse(R"(
lab: for (var i:int = 0, j = 1; i < 3; i++) { if (i) continue lab; else break; }
for (var k in o) {}
for each (v in o) {}
for (;;) break;
while (x) x--;
do x++; while (x < 3)
switch (x) { case 1: trace(1); default: }
try { throw e; } catch (e:Error) {} catch (f) {} finally {}
with (o) { p = 1; }
default xml namespace = "http://x";
use namespace ns;
function g() { return }
)");
    ASSERT_FALSE(p->diags.hasErrors()) << p->diags.formatAll();
    std::vector<StmtKind> kinds;
    for (auto* s : p->file.items) kinds.push_back(s->kind);
    // The label and the loop it names form one item, so the twelve statements give twelve kinds.
    // The do loop and the return inside g have no semicolon and must still parse.
    EXPECT_EQ(kinds, (std::vector<StmtKind>{StmtKind::Label, StmtKind::ForIn, StmtKind::ForEach, StmtKind::For,
                                            StmtKind::While, StmtKind::DoWhile, StmtKind::Switch, StmtKind::Try,
                                            StmtKind::With, StmtKind::DefaultXmlNamespace, StmtKind::UseNamespace,
                                            StmtKind::Function}));
    EXPECT_EQ(p->file.items[7]->catches.size(), 2u);
    EXPECT_NE(p->file.items[7]->finallyBody, nullptr);
    EXPECT_EQ(p->file.items[6]->cases.size(), 2u);
    // A default clause is stored as a case whose test is null.
    EXPECT_EQ(p->file.items[6]->cases[1].test, nullptr);
}

TEST(parser, ObjectLiteralsAndHoles) {
    auto p = parse("x = {a: 1, 'b c': 2, 3: [1,,2], get: 4};");
    ASSERT_FALSE(p->diags.hasErrors()) << p->diags.formatAll();
    qelc::Expr* o = firstExpr(*p)->b;
    ASSERT_EQ(o->kind, ExprKind::ObjectLit);
    // Keys are kept as text whatever their form: the number 3 becomes "3", and get followed by a
    // colon is an ordinary name and does not start an accessor.
    EXPECT_EQ(o->names, (std::vector<std::string>{"a", "b c", "3", "get"}));
    EXPECT_EQ(o->list[2]->list.size(), 3u);
    // The hole keeps its place as a null entry, so [1,,2] has three elements and 2 stays at index
    // 2.
    EXPECT_EQ(o->list[2]->list[1], nullptr);
}

TEST(parser, XmlEmbeddedExpressionsAreParsedAtTheirPosition) {
    auto p = parse("x = <a>{1 +\n b}</a>;");
    ASSERT_FALSE(p->diags.hasErrors()) << p->diags.formatAll();
    qelc::Expr* xml = firstExpr(*p)->b;
    ASSERT_EQ(xml->kind, ExprKind::Xml);
    ASSERT_EQ(xml->xmlExprs.size(), 1u);
    EXPECT_EQ(xml->xmlExprs[0]->kind, ExprKind::Binary);
    auto bad = parse("x = <a>{1 +}</a>;");
    ASSERT_TRUE(bad->diags.hasErrors());
    EXPECT_EQ(bad->diags.list()[0].loc.line, 1);
    // Column 12 is the closing brace, counted from the start of the source line. Counted from the
    // start of the embedded text "1 +", the same spot would be column 4.
    EXPECT_EQ(bad->diags.list()[0].loc.col, 12);
}

TEST(parser, RecoversAfterAnErrorAndKeepsGoing) {
    auto p = parse("var = 1;\nvar ok = 2;\nfunction (;\nvar also = 3;");
    // Lines one and three are broken, so at least two errors are due. The bound is a minimum
    // because one broken statement may lead to further reports.
    EXPECT_GE(p->diags.count(), 2u);
    int vars = 0;
    // Broken statements may leave a null item or a Var without variables; neither counts. The
    // declarations of ok and also have to survive.
    for (auto* s : p->file.items)
        if (s && s->kind == StmtKind::Var && !s->vars.empty()) ++vars;
    EXPECT_GE(vars, 2);
}

} // namespace
