// Typed methods made of instructions that our compiler never emits but other
// producers of blocks do: the wrapping int arithmetic, register increments
// that change a register's type, lookupswitch, pushuint, sign extension,
// late type tests and kill. Each method has int, uint or Number parameters,
// so it is as typed as code gets; the shell runs the block with the real
// built-in library and prints every result.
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
        std::vector<uint8_t> block = b_.build();
        char path[] = "/tmp/qel-typed-XXXXXX.abc";
        int fd = mkstemps(path, 4);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, block.data(), block.size()), ssize_t(block.size()));
        close(fd);
        std::string cmd = std::string(SKARVEL_PATH) + " " + flags + " " + path + " 2>&1";
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[512];
        while (p && fgets(buf, sizeof buf, p))
            out += buf;
        int st = p ? pclose(p) : -1;
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
        unlink(path);
        return out;
    }

    std::vector<uint8_t> op(uint8_t code, uint32_t a) {
        qeltest::AbcWriter w;
        w.u8(code);
        w.u30(a);
        return w.bytes;
    }
    std::vector<uint8_t> op(uint8_t code, uint32_t a, uint32_t b) {
        std::vector<uint8_t> v = op(code, a);
        qeltest::AbcWriter w;
        w.u30(b);
        v.insert(v.end(), w.bytes.begin(), w.bytes.end());
        return v;
    }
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
