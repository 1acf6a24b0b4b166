// Typed methods made of instructions that our compiler never emits but other
// producers of blocks do: the wrapping int arithmetic, register increments
// that change a register's type, lookupswitch, pushuint, sign extension,
// late type tests and kill. Each method has int, uint or Number parameters,
// so it is as typed as code gets; the shell runs the block with the real
// built-in library and prints every result.
#include "tests/skarvel/ShellRun.h"
#include "tests/support/AbcBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qeltest::AbcBuilder;
namespace abc = qeltest::abc;

enum : uint8_t {
    kKill = 0x08, kLookupswitch = 0x1B, kPushbyte = 0x24, kPushint = 0x2D, kPushuint = 0x2E, kPushdouble = 0x2F,
    kCallproperty = 0x46, kReturnvalue = 0x48, kCallpropvoid = 0x4F, kSxi1 = 0x50, kSxi8 = 0x51, kSxi16 = 0x52,
    kFindpropstrict = 0x5D, kGetlex = 0x60, kConvertI = 0x73, kAstypelate = 0x87,
    kIncrement = 0x91, kInclocal = 0x92, kDecrement = 0x93, kDeclocal = 0x94, kTypeof = 0x95, kAdd = 0xA0,
    kIstypelate = 0xB3, kIncrementI = 0xC0, kDecrementI = 0xC1, kInclocalI = 0xC2, kDeclocalI = 0xC3,
    kNegateI = 0xC4, kAddI = 0xC5, kSubtractI = 0xC6, kMultiplyI = 0xC7, kGetlocal0 = 0xD0, kGetlocal1 = 0xD1,
    kGetlocal2 = 0xD2, kSetlocal2 = 0xD6,
};

// One block: global functions with typed signatures, and a script
// initializer that prints the result of each call it is given.
class Program {
public:
    Program() {
        print_ = b_.addPublicQName("print");
        types_["int"] = b_.addPublicQName("int");
        types_["uint"] = b_.addPublicQName("uint");
        types_["Number"] = b_.addPublicQName("Number");
        types_["String"] = b_.addPublicQName("String");
        types_["*"] = 0;
        init_ = {abc::OP_getlocal0, abc::OP_pushscope};
    }

    // A function `name` (params) -> ret whose body is `code`.
    void function(const std::string& name, std::vector<std::string> params, const std::string& ret,
                  std::vector<uint8_t> code, uint32_t localCount = 0, uint32_t maxStack = 4) {
        uint32_t id = b_.addMethodWithBody(std::move(code), 0, localCount ? localCount : uint32_t(params.size() + 1));
        for (const std::string& p : params)
            b_.methods[id].paramTypes.push_back(types_.at(p));
        b_.methods[id].returnType = types_.at(ret);
        b_.bodies.back().maxStack = maxStack;
        uint32_t qn = b_.addPublicQName(name);
        b_.scripts[0].traits.push_back(AbcBuilder::Trait::method(qn, id));
        names_[name] = qn;
    }

    // Argument pushes.
    std::vector<uint8_t> i(int32_t v) { return op(kPushint, b_.addInt(v)); }
    std::vector<uint8_t> u(uint32_t v) { return op(kPushuint, b_.addUint(v)); }
    std::vector<uint8_t> d(double v) { return op(kPushdouble, b_.addDouble(v)); }
    std::vector<uint8_t> s(const std::string& v) { return op(abc::OP_pushstring, b_.addString(v)); }

    // print(name(args...)).
    void call(const std::string& name, std::vector<std::vector<uint8_t>> args) {
        append(op(kFindpropstrict, print_));
        append(op(kFindpropstrict, names_.at(name)));
        for (const auto& a : args)
            append(a);
        append(op(kCallproperty, names_.at(name), uint32_t(args.size())));
        append(op(kCallpropvoid, print_, 1));
    }

    // Runs the block; standard output and error together, and the exit status.
    std::string run(int* status, const std::string& flags = "") {
        init_.push_back(abc::OP_returnvoid);
        b_.bodies[0].code = init_;
        b_.bodies[0].maxStack = 8;
        return qeltest::runBlockInShell(b_.build(), flags, status);
    }

    std::vector<uint8_t> op(uint8_t code, uint32_t a) { return qeltest::instruction(code, {a}); }
    std::vector<uint8_t> op(uint8_t code, uint32_t a, uint32_t b) { return qeltest::instruction(code, {a, b}); }
    uint32_t type(const std::string& n) const { return types_.at(n); }

private:
    void append(const std::vector<uint8_t>& v) { init_.insert(init_.end(), v.begin(), v.end()); }

    AbcBuilder b_ = AbcBuilder::minimal();
    uint32_t print_ = 0;
    std::map<std::string, uint32_t> types_, names_;
    std::vector<uint8_t> init_;
};

std::string runChecked(Program& p, const std::string& flags = "") {
    int status = -1;
    std::string out = p.run(&status, flags);
    EXPECT_EQ(status, 0) << out;
    return out;
}

// add_i, subtract_i, multiply_i and negate_i wrap in 32 bits; their operands
// are converted to int first. multiply_i keeps the low bits of the exact
// product, which a product rounded to a double would lose.
TEST(TypedOpcodes, WrappingIntArithmetic) {
    Program p;
    p.function("addI", {"int", "int"}, "Number", {kGetlocal1, kGetlocal2, kAddI, kReturnvalue});
    p.function("subI", {"int", "int"}, "Number", {kGetlocal1, kGetlocal2, kSubtractI, kReturnvalue});
    p.function("mulI", {"int", "int"}, "Number", {kGetlocal1, kGetlocal2, kMultiplyI, kReturnvalue});
    p.function("negI", {"int"}, "Number", {kGetlocal1, kNegateI, kReturnvalue});
    p.function("mulIN", {"Number", "Number"}, "Number", {kGetlocal1, kGetlocal2, kMultiplyI, kReturnvalue});
    p.function("addIU", {"uint", "uint"}, "uint", {kGetlocal1, kGetlocal2, kAddI, kReturnvalue});
    p.call("addI", {p.i(268435455), p.i(1)});
    p.call("addI", {p.i(2147483647), p.i(1)});
    p.call("addI", {p.i(INT32_MIN), p.i(-1)});
    p.call("subI", {p.i(INT32_MIN), p.i(1)});
    p.call("subI", {p.i(0), p.i(INT32_MIN)});
    p.call("mulI", {p.i(2147483647), p.i(2147483647)});
    p.call("mulI", {p.i(123456789), p.i(987654321)});
    p.call("mulI", {p.i(65536), p.i(65536)});
    p.call("mulI", {p.i(-1), p.i(INT32_MIN)});
    p.call("mulI", {p.i(46341), p.i(46341)});
    p.call("negI", {p.i(INT32_MIN)});
    p.call("negI", {p.i(0)});
    p.call("negI", {p.i(-268435456)});
    p.call("mulIN", {p.d(3.9), p.d(-2.9)});
    p.call("mulIN", {p.d(4294967297.0), p.d(3)});
    p.call("mulIN", {p.d(0.0 / 0.0), p.d(5)});
    p.call("mulIN", {p.d(1e10), p.d(1e10)});
    p.call("addIU", {p.u(4294967295u), p.u(1)});
    p.call("addIU", {p.u(2147483648u), p.u(2147483648u)});
    EXPECT_EQ(runChecked(p), "268435456\n-2147483648\n2147483647\n2147483647\n-2147483648\n"
                             "1\n-67153019\n0\n-2147483648\n-2147479015\n"
                             "-2147483648\n0\n268435456\n"
                             "-6\n3\n0\n1661992960\n"
                             "0\n0\n");
}

// increment and decrement (and their register forms) work on Numbers, so an
// int register passing the int range becomes a Number; the _i forms convert
// to int and wrap, so a Number register becomes an int.
TEST(TypedOpcodes, IncrementsChangeTheRegisterType) {
    Program p;
    p.function("incN", {"Number"}, "Number", {kGetlocal1, kIncrement, kReturnvalue});
    p.function("decN", {"Number"}, "Number", {kGetlocal1, kDecrement, kDecrement, kReturnvalue});
    p.function("incInt", {"int"}, "*", {kInclocal, 1, kGetlocal1, kReturnvalue});
    p.function("decInt", {"int"}, "*", {kDeclocal, 1, kDeclocal, 1, kGetlocal1, kReturnvalue});
    p.function("incIOfN", {"Number"}, "*", {kInclocalI, 1, kGetlocal1, kReturnvalue});
    p.function("decIOfU", {"uint"}, "*", {kDeclocalI, 1, kGetlocal1, kReturnvalue});
    p.function("incrementI", {"Number"}, "*", {kGetlocal1, kIncrementI, kReturnvalue});
    p.function("decrementI", {"int"}, "*", {kGetlocal1, kDecrementI, kReturnvalue});
    // The register form then an add of the register to itself: the sum must
    // use the register's new value and kind.
    p.function("incTwice", {"int"}, "*", {kInclocal, 1, kGetlocal1, kGetlocal1, kAdd, kReturnvalue});
    p.call("incN", {p.d(0.5)});
    p.call("incN", {p.d(268435455)});
    p.call("incN", {p.d(-0.0)});
    p.call("decN", {p.d(-268435455)});
    p.call("decN", {p.d(0.0 / 0.0)});
    p.call("incInt", {p.i(2147483647)});
    p.call("incInt", {p.i(268435455)});
    p.call("decInt", {p.i(-2147483647)});
    p.call("incIOfN", {p.d(2.5)});
    p.call("incIOfN", {p.d(4294967301.0)});
    p.call("incIOfN", {p.d(-0.5)});
    p.call("incIOfN", {p.d(2147483647)});
    p.call("decIOfU", {p.u(0)});
    p.call("decIOfU", {p.u(2147483648u)});
    p.call("incrementI", {p.d(4294967301.0)});
    p.call("incrementI", {p.d(1.0 / 0.0)});
    p.call("decrementI", {p.i(INT32_MIN)});
    p.call("incTwice", {p.i(2147483647)});
    EXPECT_EQ(runChecked(p), "1.5\n268435456\n1\n-268435457\nNaN\n"
                             "2147483648\n268435456\n-2147483649\n"
                             "3\n6\n1\n-2147483648\n-1\n2147483647\n"
                             "6\n1\n2147483647\n"
                             "4294967296\n");
}

// lookupswitch on an int register: negative values and values past the
// case count take the default, compared as unsigned.
TEST(TypedOpcodes, LookupswitchOnTypedValues) {
    Program p;
    // getlocal1 [convert_i]; lookupswitch default:+23 cases 3: +14 +17 +20
    // (offsets count from the lookupswitch itself).
    auto body = [](bool convert) {
        std::vector<uint8_t> c = {kGetlocal1};
        if (convert)
            c.push_back(kConvertI);
        std::vector<uint8_t> sw = {kLookupswitch, 23, 0, 0, 2, 14, 0, 0, 17, 0, 0, 20, 0, 0,
                                   kPushbyte, 10, kReturnvalue, kPushbyte, 11, kReturnvalue,
                                   kPushbyte, 12, kReturnvalue, kPushbyte, 0xFF, kReturnvalue};
        c.insert(c.end(), sw.begin(), sw.end());
        return c;
    };
    p.function("sw", {"int"}, "int", body(false));
    p.function("swN", {"Number"}, "int", body(true));
    p.function("swU", {"uint"}, "int", body(true));
    for (int32_t v : {0, 1, 2, 3, -1, INT32_MIN, INT32_MAX})
        p.call("sw", {p.i(v)});
    for (double v : {2.9, -0.5, 0.0 / 0.0, 4294967297.0, -1.5})
        p.call("swN", {p.d(v)});
    for (uint32_t v : {1u, 4294967295u, 4294967294u})
        p.call("swU", {p.u(v)});
    EXPECT_EQ(runChecked(p), "10\n11\n12\n-1\n-1\n-1\n-1\n"
                             "12\n10\n10\n11\n-1\n"
                             "11\n-1\n-1\n");
}

// pushuint values above 2^31, sign extension, late type tests against the
// int and uint classes, typeof, and a register read after kill.
TEST(TypedOpcodes, ConstantsExtensionsTypeTestsAndKill) {
    Program p;
    std::vector<uint8_t> big = p.u(4294967295u);
    std::vector<uint8_t> high = p.u(2147483648u);
    big.insert(big.end(), high.begin(), high.end());
    big.push_back(kAdd);
    big.push_back(kReturnvalue);
    p.function("bigUint", {}, "Number", big);
    p.function("sx", {"int"}, "*", {kGetlocal1, kSxi1, kGetlocal1, kSxi8, kAdd, kGetlocal1, kSxi16, kAdd, kReturnvalue});
    p.function("sx8", {"int"}, "*", {kGetlocal1, kSxi8, kReturnvalue});
    p.function("sx16", {"int"}, "*", {kGetlocal1, kSxi16, kReturnvalue});
    // register 1 tested against a class looked up by name (getlex needs the
    // global scope on the scope stack).
    auto lateTest = [&p](const std::string& cls, uint8_t test) {
        std::vector<uint8_t> c = {kGetlocal0, abc::OP_pushscope, kGetlocal1};
        std::vector<uint8_t> lex = p.op(kGetlex, p.type(cls));
        c.insert(c.end(), lex.begin(), lex.end());
        c.push_back(test);
        c.push_back(kReturnvalue);
        return c;
    };
    p.function("isIntN", {"Number"}, "*", lateTest("int", kIstypelate));
    p.function("isIntU", {"uint"}, "*", lateTest("int", kIstypelate));
    p.function("asUintI", {"int"}, "*", lateTest("uint", kAstypelate));
    p.function("typeofN", {"Number"}, "*", {kGetlocal1, kTypeof, kReturnvalue});
    p.function("killed", {"int"}, "*", {kKill, 1, kGetlocal1, kTypeof, kReturnvalue});
    // A local beyond the parameters that is never written reads as
    // undefined even though the method is typed.
    p.function("unset", {"int"}, "*", {kGetlocal2, kTypeof, kReturnvalue}, 3);
    // A register that held an int and is then given a string.
    p.function("retyped", {"int"}, "*",
               {kGetlocal1, kSetlocal2, kGetlocal2, kTypeof, kSetlocal2, kGetlocal2, kGetlocal1, kAdd, kReturnvalue},
               3);
    p.call("bigUint", {});
    for (int32_t v : {1, 255, 0x8000, 0x7FFF, -2, 0x12345})
        p.call("sx", {p.i(v)});
    p.call("sx8", {p.i(0x80)});
    p.call("sx16", {p.i(int32_t(0xFFFF8000u))});
    for (double v : {5.0, 5.5, -0.0, 2147483648.0, 268435456.0})
        p.call("isIntN", {p.d(v)});
    p.call("isIntU", {p.u(4294967295u)});
    p.call("isIntU", {p.u(2147483647)});
    p.call("asUintI", {p.i(-1)});
    p.call("asUintI", {p.i(7)});
    p.call("typeofN", {p.d(1.5)});
    p.call("killed", {p.i(3)});
    p.call("unset", {p.i(3)});
    p.call("retyped", {p.i(1073741824)});
    EXPECT_EQ(runChecked(p), "6442450943\n"
                             "1\n253\n-32768\n32765\n-4\n9097\n-128\n-32768\n"
                             "true\nfalse\ntrue\nfalse\ntrue\nfalse\ntrue\n"
                             "null\n7\nnumber\nundefined\nundefined\nnumber1073741824\n");
}

// Untyped operands, as other compilers leave them: increments and register
// increments convert any value to a number first, and lookupswitch takes an
// index of any type, coerced to int. Both execution forms give the same.
TEST(UntypedOperands, IncrementsAndSwitchesConvertTheirOperand) {
    const uint8_t kPushnull = 0x20, kPushundefined = 0x21, kPushtrue = 0x26;
    for (const char* flags : {"", "--debugger"}) {
        Program p;
        p.function("inc", {"*"}, "*", {kGetlocal1, kIncrement, kReturnvalue});
        p.function("dec", {"*"}, "*", {kGetlocal1, kDecrement, kReturnvalue});
        p.function("incl", {"*"}, "*", {kInclocal, 1, kGetlocal1, kReturnvalue});
        p.function("decl", {"*"}, "*", {kDeclocal, 1, kGetlocal1, kReturnvalue});
        // getlocal1; lookupswitch default:+23 cases 3: +14 +17 +20.
        p.function("sw", {"*"}, "int",
                   {kGetlocal1, kLookupswitch, 23, 0, 0, 2, 14, 0, 0, 17, 0, 0, 20, 0, 0, kPushbyte, 10, kReturnvalue,
                    kPushbyte, 11, kReturnvalue, kPushbyte, 12, kReturnvalue, kPushbyte, 0xFF, kReturnvalue});
        std::vector<std::vector<uint8_t>> values = {{kPushnull},   {kPushundefined}, {kPushtrue}, p.s("5"),
                                                    p.s("x"),      p.d(2.5),         p.i(268435455)};
        for (const char* f : {"inc", "dec", "incl", "decl"})
            for (const auto& v : values)
                p.call(f, {v});
        for (const auto& v : {std::vector<uint8_t>{kPushnull}, std::vector<uint8_t>{kPushtrue}, p.s("2"), p.s("x"),
                              p.d(1.9), p.d(4294967298.0), p.i(-1)})
            p.call("sw", {v});
        EXPECT_EQ(runChecked(p, flags), "1\nNaN\n2\n6\nNaN\n3.5\n268435456\n"
                                        "-1\nNaN\n0\n4\nNaN\n1.5\n268435454\n"
                                        "1\nNaN\n2\n6\nNaN\n3.5\n268435456\n"
                                        "-1\nNaN\n0\n4\nNaN\n1.5\n268435454\n"
                                        "10\n11\n12\n10\n11\n12\n-1\n")
            << flags;
    }
}

// A small assembler for branchy bodies: bytes, labels and s24 branches to
// labels, patched when the body is taken.
class Body {
public:
    Body& b(std::initializer_list<uint8_t> v) {
        code_.insert(code_.end(), v);
        return *this;
    }
    Body& b(const std::vector<uint8_t>& v) {
        code_.insert(code_.end(), v.begin(), v.end());
        return *this;
    }
    Body& label(const std::string& name) {
        labels_[name] = code_.size();
        return *this;
    }
    Body& branch(uint8_t op, const std::string& to) {
        code_.push_back(op);
        fixups_.push_back({code_.size(), to});
        code_.insert(code_.end(), {0, 0, 0});
        return *this;
    }
    std::vector<uint8_t> take() const {
        std::vector<uint8_t> c = code_;
        for (const auto& [at, to] : fixups_) {
            int32_t rel = int32_t(labels_.at(to)) - int32_t(at + 3);
            c[at] = uint8_t(rel);
            c[at + 1] = uint8_t(rel >> 8);
            c[at + 2] = uint8_t(rel >> 16);
        }
        return c;
    }

private:
    std::vector<uint8_t> code_;
    std::map<std::string, size_t> labels_;
    std::vector<std::pair<size_t, std::string>> fixups_;
};

// The short-circuit test other compilers emit for `a < b && c OP d` (and
// `!(a < b) || c OP d`): a Boolean constant pushed first, a branch that keeps
// it to the merge, else it is popped and the comparison pushed, then one
// branch on the merged Boolean; and the same as a loop's condition. Each
// comparison on ints and on Numbers (NaN and -0 among them), each constant
// and branch sense, in both execution forms, against the arithmetic done here.
TEST(TypedOpcodes, ShortCircuitComparisonBranches) {
    const uint8_t kPushtrue = 0x26, kPushfalse = 0x27, kPop = 0x29, kDup = 0x2A, kIfnlt = 0x0C, kIftrue = 0x11,
                  kIffalse = 0x12, kJump = 0x10, kLabel = 0x09, kConvertB = 0x76, kGetlocal = 0x62,
                  kGetlocal3 = 0xD3, kSetlocal3 = 0xD7, kMultiply = 0xA2, kLessequals = 0xAE;
    struct Cmp {
        const char* name;
        uint8_t op;
        bool (*ints)(int32_t, int32_t);
        bool (*nums)(double, double);
    };
    const Cmp cmps[] = {
        {"lt", 0xAD, [](int32_t x, int32_t y) { return x < y; }, [](double x, double y) { return x < y; }},
        {"le", 0xAE, [](int32_t x, int32_t y) { return x <= y; }, [](double x, double y) { return x <= y; }},
        {"gt", 0xAF, [](int32_t x, int32_t y) { return x > y; }, [](double x, double y) { return x > y; }},
        {"ge", 0xB0, [](int32_t x, int32_t y) { return x >= y; }, [](double x, double y) { return x >= y; }},
        {"eq", 0xAB, [](int32_t x, int32_t y) { return x == y; }, [](double x, double y) { return x == y; }},
        {"se", 0xAC, [](int32_t x, int32_t y) { return x == y; }, [](double x, double y) { return x == y; }},
    };
    const double nan = 0.0 / 0.0;
    const std::vector<std::pair<int32_t, int32_t>> firsts = {{1, 2}, {2, 1}, {3, 3}};
    const std::vector<std::pair<int32_t, int32_t>> intPairs = {{-5, 7}, {7, -5}, {INT32_MIN, INT32_MIN}};
    const std::vector<std::pair<double, double>> numPairs = {{0.5, 4}, {4, 0.5}, {-0.0, 0.0}, {nan, 1}, {1, nan}};
    auto make = [&](Program& p, std::string& expected) {
    for (const Cmp& c : cmps) {
        for (bool numbers : {false, true}) {
            for (bool constant : {false, true}) {
                for (bool onTrue : {false, true}) {
                    // (a < b ? c OP d : constant) then iftrue/iffalse -> 1, else 0.
                    Body f;
                    f.b({constant ? kPushtrue : kPushfalse, kGetlocal1, kGetlocal2})
                        .branch(kIfnlt, "merge")
                        .b({kPop, kGetlocal3, kGetlocal, 4, c.op, kConvertB})
                        .label("merge")
                        .branch(onTrue ? kIftrue : kIffalse, "one")
                        .b({kPushbyte, 0, kReturnvalue})
                        .label("one")
                        .b({kPushbyte, 1, kReturnvalue});
                    std::string name = std::string("sc_") + c.name + (numbers ? "_d" : "_i") + (constant ? "_t" : "_f") +
                                       (onTrue ? "_on_true" : "_on_false");
                    const char* t = numbers ? "Number" : "int";
                    p.function(name, {"int", "int", t, t}, "int", f.take(), 5);
                    for (const auto& [a, b] : firsts) {
                        if (numbers) {
                            for (const auto& [x, y] : numPairs) {
                                p.call(name, {p.i(a), p.i(b), p.d(x), p.d(y)});
                                bool v = a < b ? c.nums(x, y) : constant;
                                expected += v == onTrue ? "1\n" : "0\n";
                            }
                        } else {
                            for (const auto& [x, y] : intPairs) {
                                p.call(name, {p.i(a), p.i(b), p.i(x), p.i(y)});
                                bool v = a < b ? c.ints(x, y) : constant;
                                expected += v == onTrue ? "1\n" : "0\n";
                            }
                        }
                    }
                }
            }
        }
        // The comparison's Boolean kept on the stack past its branch: what
        // the branch tested is what is returned.
        Body kept;
        kept.b({kGetlocal1, kGetlocal2, c.op, kDup})
            .branch(kIftrue, "yes")
            .b({kReturnvalue})
            .label("yes")
            .b({kReturnvalue});
        std::string name = std::string("kept_") + c.name;
        p.function(name, {"Number", "Number"}, "*", kept.take());
        for (const auto& [x, y] : numPairs) {
            p.call(name, {p.d(x), p.d(y)});
            expected += c.nums(x, y) ? "true\n" : "false\n";
        }
    }
    // The constant kept on the way on: negated there, so both ways reach
    // the merge with it, one of them changed.
    for (bool constant : {false, true}) {
        Body f;
        f.b({constant ? kPushtrue : kPushfalse, kGetlocal1, kGetlocal2})
            .branch(kIfnlt, "merge")
            .b({0x96}) // not
            .label("merge")
            .branch(kIftrue, "one")
            .b({kPushbyte, 0, kReturnvalue})
            .label("one")
            .b({kPushbyte, 1, kReturnvalue});
        std::string name = std::string("negated_") + (constant ? "t" : "f");
        p.function(name, {"int", "int"}, "int", f.take());
        for (const auto& [a, b] : firsts) {
            p.call(name, {p.i(a), p.i(b)});
            expected += (a < b ? !constant : constant) ? "1\n" : "0\n";
        }
    }
    // while (i < n && x <= 100) { i++; x *= 1.5 } -> i: the merged test
    // jumps back, with the loop's interrupt check.
    Body loop;
    loop.b({kPushbyte, 0, kSetlocal3})
        .branch(kJump, "cond")
        .label("body")
        .b({kLabel, kInclocalI, 3, kGetlocal2})
        .b(p.d(1.5))
        .b({kMultiply, kSetlocal2})
        .label("cond")
        .b({kPushfalse, kGetlocal3, kGetlocal1})
        .branch(kIfnlt, "test")
        .b({kPop, kGetlocal2})
        .b(p.d(100))
        .b({kLessequals, kConvertB})
        .label("test")
        .branch(kIftrue, "body")
        .b({kGetlocal3, kReturnvalue});
    p.function("loop", {"int", "Number"}, "int", loop.take(), 4);
    for (const auto& [n, x] : std::vector<std::pair<int32_t, double>>{{0, 1}, {5, 1}, {100, 1}, {100, nan}, {3, 200}}) {
        p.call("loop", {p.i(n), p.d(x)});
        int32_t i = 0;
        double v = x;
        while (i < n && v <= 100) {
            i++;
            v *= 1.5;
        }
        expected += std::to_string(i) + "\n";
    }
    };
    std::string expected, unused;
    Program interp, p;
    make(interp, expected);
    make(p, unused);
    EXPECT_EQ(runChecked(interp, "--exec interp"), expected);
    int status = -1;
    std::string typed = p.run(&status, "--verbose execpolicy");
    EXPECT_EQ(status, 0) << typed;
    // The typed form fuses each comparison with its branch.
    EXPECT_NE(typed.find("cmpbr_le_dd"), std::string::npos) << typed;
    EXPECT_NE(typed.find("cmpbr_eq_ii"), std::string::npos) << typed;
    std::string printed;
    for (size_t at = 0, end; at < typed.size(); at = end + 1) {
        end = typed.find('\n', at);
        if (end == std::string::npos)
            end = typed.size();
        std::string line = typed.substr(at, end - at);
        if (line.rfind("execpolicy", 0) != 0 && line.rfind("  ", 0) != 0)
            printed += line + "\n";
    }
    EXPECT_EQ(printed, expected);
}

// Two coercions to one type in a row, as other compilers emit before a
// typed local: the second gives back what the first gave, whatever the
// value; a second coercion to another type still converts.
TEST(TypedOpcodes, RepeatedCoercions) {
    const uint8_t kCoerce = 0x80, kPushnull = 0x20, kPushundefined = 0x21, kPushtrue = 0x26, kNewobject = 0x55;
    auto make = [&](Program& p, std::string& expected) {
        const uint32_t str = p.type("String");
        std::vector<uint8_t> body = {kGetlocal1};
        for (int k = 0; k < 2; k++) {
            std::vector<uint8_t> o = p.op(kCoerce, str);
            body.insert(body.end(), o.begin(), o.end());
        }
        body.push_back(kReturnvalue);
        p.function("twice", {"*"}, "*", body);
        std::vector<std::pair<std::vector<uint8_t>, std::string>> values = {
            {p.i(5), "5"},
            {{kPushnull}, "null"},
            {{kPushundefined}, "null"},
            {{kPushtrue}, "true"},
            {p.s("text"), "text"},
            {p.d(-0.5), "-0.5"},
            {{kNewobject, 0}, "[object Object]"},
        };
        for (const auto& [v, text] : values) {
            p.call("twice", {v});
            expected += text + "\n";
        }
    };
    std::string expected, unused;
    Program interp, typed;
    make(interp, expected);
    make(typed, unused);
    EXPECT_EQ(runChecked(interp, "--exec interp"), expected);
    int status = -1;
    std::string out = typed.run(&status, "--verbose execpolicy");
    EXPECT_EQ(status, 0) << out;
    // The typed form coerces once and moves.
    const size_t coerce = out.find(" coerce_t ");
    ASSERT_NE(coerce, std::string::npos) << out;
    const size_t next = out.find('\n', coerce) + 1;
    EXPECT_EQ(out.compare(next, 8, "  1 mov "), 0) << out;
    std::string printed;
    for (size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        std::string line = out.substr(at, end - at);
        if (line.rfind("execpolicy", 0) != 0 && line.rfind("  ", 0) != 0)
            printed += line + "\n";
    }
    EXPECT_EQ(printed, expected);
}

// --exec chooses the form a verified body runs in: the typed one by
// default, the interpreter with `interp`; any other form is refused.
TEST(TypedOpcodes, ExecOptionChoosesTheForm) {
    struct Case {
        const char* options;
        bool typed;
        int status;
    };
    for (const Case& c : {Case{"", true, 0}, Case{"--exec typed", true, 0}, Case{"--exec interp", false, 0},
                          Case{"--exec fast", false, 1}}) {
        Program p;
        p.function("add", {"int", "int"}, "int", {kGetlocal1, kGetlocal2, kAddI, kReturnvalue}, 0, 2);
        p.call("add", {p.i(2), p.i(40)});
        int status = -1;
        std::string out = p.run(&status, std::string(c.options) + " --verbose execpolicy");
        EXPECT_EQ(status, c.status) << c.options << "\n" << out;
        EXPECT_EQ(out.find("execpolicy typed") != std::string::npos, c.typed) << c.options << "\n" << out;
        if (c.status == 0) {
            EXPECT_NE(out.find("42\n"), std::string::npos) << c.options << "\n" << out;
        }
    }
}

} // namespace
