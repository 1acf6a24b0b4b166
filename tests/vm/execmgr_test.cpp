// The execution manager: entries through a method's life, the coercion of
// declared parameter types, native argument words and result boxing per
// type, and the "verbose only" method filter.
#include "tests/vm/exec_fixture.h"
#include "vm/AbcEnv.h"
#include "vm/ExecutionManager.h"
#include "vm/Namespace.h"
#include "vm/Opcodes.h"
#include "vm/String.h"

#include <bit>
#include <cmath>
#include <memory>

namespace execTest {
namespace {

// Adds an execution manager to the crafted-block core and short ways to name types and make atoms.
// The tests look at which entry points a method holds and at converted values.
class ExecMgrTest : public ExecFixture {
protected:
    // The base class must run first, since it creates the core the manager is built on and fills
    // the builtin traits that type() reads.
    void SetUp() override {
        ExecFixture::SetUp();
        em = new ExecutionManager(core);
        core->execMgr = em; // the core deletes it
    }
    // Untyped "*" is a null Traits pointer. An unknown name also returns null, so the recorded
    // failure is what tells a typing mistake from "*".
    Traits* type(const char* name) {
        if (std::string(name) == "*")
            return nullptr;
        if (std::string(name) == "void")
            return builtins.void_itraits;
        struct {
            const char* n;
            Traits* t;
        } all[] = {{"Object", builtins.object_itraits}, {"Boolean", builtins.boolean_itraits},
                   {"int", builtins.int_itraits},       {"uint", builtins.uint_itraits},
                   {"Number", builtins.number_itraits}, {"String", builtins.string_itraits},
                   {"Namespace", builtins.namespace_itraits}};
        // Names are compared through std::string because == on two char pointers would compare
        // addresses.
        for (auto& e : all)
            if (std::string(name) == e.n)
                return e.t;
        ADD_FAILURE() << name;
        return nullptr;
    }
    Atom str(const char* s) { return core->internStringLatin1(s)->toAtom(); }
    Atom dbl(double d) { return core->doubleToAtom(d); }
    // A Number travels as the raw 64 bits of the double, not as a converted integer.
    static Atom bits(double d) { return Atom(std::bit_cast<uint64_t>(d)); }

    // Must stay the same object as core->execMgr; a test that swaps one has to swap the other.
    ExecutionManager* em = nullptr;
};

TEST_F(ExecMgrTest, ArgumentsBecomeNativeWordsByDeclaredType) {
    Atom s = str("abc");
    Namespace* ns = core->newNamespaceForURI(core->internStringLatin1("urn:x"), Namespace::kPublic);
    // The int rows wrap modulo 2^32: 4294967296 + 9 becomes 9, and 3.75 is cut to 3. Negative ints
    // fill only the low half of the word, so -5 is 0xFFFFFFFB with zeros above. String and
    // Namespace become bare pointers, with 0 for null or undefined. Undefined stays as it is for
    // "*" but turns into null for Object, and void gives 0 whatever goes in.
    struct Row {
        const char* type;
        Atom in;
        Atom word;
    } rows[] = {
        {"*", undefinedAtom, undefinedAtom},
        {"Object", undefinedAtom, nullObjectAtom},
        {"Object", makeIntAtom(7), makeIntAtom(7)},
        {"Boolean", trueAtom, 1},
        {"Boolean", zeroIntAtom, 0},
        {"Boolean", s, 1},
        {"int", makeIntAtom(-5), Atom(uint32_t(-5))},
        {"int", dbl(3.75), 3},
        {"int", dbl(4294967296.0 + 9), 9},
        {"int", str("12"), 12},
        {"uint", makeIntAtom(-1), 0xFFFFFFFFu},
        {"Number", makeIntAtom(2), bits(2.0)},
        {"Number", dbl(0.5), bits(0.5)},
        {"Number", undefinedAtom, bits(std::nan(""))},
        {"String", s, reinterpret_cast<Atom>(atomPtr(s))},
        {"String", nullStringAtom, 0},
        {"String", undefinedAtom, 0},
        {"Namespace", ns->toAtom(), reinterpret_cast<Atom>(ns)},
        {"Namespace", undefinedAtom, 0},
        {"void", makeIntAtom(3), 0},
    };
    for (const Row& r : rows) {
        Atom w = ExecutionManager::unboxValue(core, nullptr, type(r.type), r.in);
        // NaN has many bit patterns, so this row is checked with isnan() and its expected word is
        // not compared.
        if (std::string(r.type) == "Number" && r.in == undefinedAtom)
            EXPECT_TRUE(std::isnan(std::bit_cast<double>(uint64_t(w))));
        else
            EXPECT_EQ(w, r.word) << r.type << " " << r.in;
    }
}

TEST_F(ExecMgrTest, ResultsAreBoxedByReturnType) {
    String* s = core->internStringLatin1("r");
    Namespace* ns = core->newNamespaceForURI(core->internStringLatin1("urn:y"), Namespace::kPublic);
    // With no declared type the word already is an atom and passes through unchanged.
    EXPECT_EQ(ExecutionManager::boxValue(core, nullptr, makeIntAtom(4)), makeIntAtom(4));
    EXPECT_EQ(ExecutionManager::boxValue(core, type("Object"), nullObjectAtom), nullObjectAtom);
    EXPECT_EQ(ExecutionManager::boxValue(core, type("void"), undefinedAtom), undefinedAtom);
    EXPECT_EQ(ExecutionManager::boxValue(core, type("Boolean"), 1), trueAtom);
    EXPECT_EQ(ExecutionManager::boxValue(core, type("Boolean"), 0), falseAtom);
    // Only the low 32 bits of a Boolean word count.
    EXPECT_EQ(ExecutionManager::boxValue(core, type("Boolean"), Atom(1) << 32), falseAtom);
    // The word 0xFFFFFFFD has a clear upper half, so the sign must come from bit 31 of the low
    // half.
    EXPECT_EQ(ExecutionManager::boxValue(core, type("int"), Atom(uint32_t(-3))), makeIntAtom(-3));
    // 2^30 = 1073741824 fits an int32 but is not boxed as an int atom, so it comes back as a
    // double.
    Atom big = ExecutionManager::boxValue(core, type("int"), Atom(uint32_t(1) << 30));
    ASSERT_TRUE(isDouble(big));
    EXPECT_EQ(atomDouble(big), double(1 << 30));
    // The same 32 bits would be -1 as an int; for uint they must read as 4294967295.
    Atom ubig = ExecutionManager::boxValue(core, type("uint"), 0xFFFFFFFFu);
    ASSERT_TRUE(isDouble(ubig));
    EXPECT_EQ(atomDouble(ubig), 4294967295.0);
    // A double with an integral value is boxed as an int atom, which lets the result be compared
    // as a plain atom.
    EXPECT_EQ(ExecutionManager::boxValue(core, type("Number"), bits(3.0)), makeIntAtom(3));
    Atom half = ExecutionManager::boxValue(core, type("Number"), bits(0.5));
    ASSERT_TRUE(isDouble(half));
    EXPECT_EQ(atomDouble(half), 0.5);
    // Negative zero is integral too, but an int atom would lose its sign. The sign bit is tested
    // because -0.0 == 0.0 is true.
    Atom negZero = ExecutionManager::boxValue(core, type("Number"), bits(-0.0));
    ASSERT_TRUE(isDouble(negZero));
    EXPECT_TRUE(std::signbit(atomDouble(negZero)));
    EXPECT_EQ(ExecutionManager::boxValue(core, type("String"), reinterpret_cast<Atom>(s)), s->toAtom());
    EXPECT_EQ(ExecutionManager::boxValue(core, type("String"), 0), nullStringAtom);
    EXPECT_EQ(ExecutionManager::boxValue(core, type("Namespace"), reinterpret_cast<Atom>(ns)), ns->toAtom());
}

TEST_F(ExecMgrTest, DeclaredParametersAreCoerced) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t m = b.addMethodWithBody({OP_returnvoid}, 0, 8);
    auto t = [&](const char* n) { return b.addPublicQName(n); };
    // A type of 0 marks an untyped parameter. There is one parameter of each kind, in the order of
    // the argument slots below.
    b.methods[m].paramTypes = {t("int"), t("uint"), t("Boolean"), t("Number"), t("Object"), t("String"), 0};
    PoolObject* pool = load(b);
    MethodInfo* info = prepared(pool, m);
    MethodSignature* ms = info->getMethodSignature();
    ASSERT_EQ(ms->param_count(), 7);
    Atom s = str("keep");
    // Slot 0 is the receiver, so parameter n sits in argv[n] and the count of 7 passed below
    // leaves the receiver out. As uint, -1 becomes 4294967295, which needs a double; the string
    // "1.5" becomes the number 1.5.
    Atom argv[8] = {nullObjectAtom, dbl(2.5), makeIntAtom(-1), zeroIntAtom, str("1.5"), undefinedAtom, s, undefinedAtom};
    ExecutionManager::coerceArgs(core, nullptr, ms, 7, argv);
    EXPECT_EQ(argv[1], makeIntAtom(2));
    ASSERT_TRUE(isDouble(argv[2]));
    EXPECT_EQ(atomDouble(argv[2]), 4294967295.0);
    EXPECT_EQ(argv[3], falseAtom);
    ASSERT_TRUE(isDouble(argv[4]));
    EXPECT_EQ(atomDouble(argv[4]), 1.5);
    EXPECT_EQ(argv[5], nullObjectAtom);
    EXPECT_EQ(argv[6], s);
    EXPECT_EQ(argv[7], undefinedAtom) << "untyped parameters stay";

    // Int atoms stay int atoms for Number; arguments not passed are not touched.
    Atom fewer[8] = {nullObjectAtom, makeIntAtom(1), makeIntAtom(2), trueAtom, makeIntAtom(9), 0, 0, 0};
    // Only four arguments count as passed, so slots 1 to 4 are coerced and slot 5 must keep its
    // raw 0.
    ExecutionManager::coerceArgs(core, nullptr, ms, 4, fewer);
    EXPECT_EQ(fewer[4], makeIntAtom(9));
    EXPECT_EQ(fewer[5], Atom(0));
}

TEST_F(ExecMgrTest, EntriesMoveFromStubsToTheInterpreter) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t untyped = b.addMethodWithBody({OP_returnvoid}, 0, 2);
    b.methods[untyped].paramTypes = {0};
    uint32_t typed = b.addMethodWithBody({OP_returnvoid}, 0, 2);
    b.methods[typed].paramTypes = {b.addPublicQName("int")};
    // The Number return type is what matters here: it selects a different native entry stub from
    // the other methods.
    uint32_t number = b.addMethodWithBody({OP_pushnan, OP_returnvalue}, 0, 1);
    b.methods[number].returnType = b.addPublicQName("Number");
    PoolObject* pool = load(b);

    MethodInfo* m = pool->getMethodInfo(untyped);
    // Loading alone gives the method no invoker. The stubs appear once prepared() has resolved the
    // signature.
    EXPECT_EQ(m->invoker(), nullptr);
    prepared(pool, untyped);
    EXPECT_EQ(m->invoker(), &ExecutionManager::verifyInvoke);
    EXPECT_EQ(m->impl(), &ExecutionManager::verifyEnterGPR);
    MethodInfo* n = prepared(pool, number);
    EXPECT_EQ(n->impl(), &ExecutionManager::verifyEnterFPR);

    // Set before verification, because the policy line is written while the method is being
    // verified.
    core->verboseFlags = AvmCore::VB_execpolicy;
    em->verifyMethod(m, nullptr, nullptr);
    // The only parameter is untyped, so the plain interpreter invoker is enough. The native entry
    // is cleared and the method now runs through its invoker.
    EXPECT_EQ(m->invoker(), &ExecutionManager::invokeInterp);
    EXPECT_EQ(m->impl(), nullptr);
    EXPECT_TRUE(m->isInterpreted());
    EXPECT_NE(console.out.find("execpolicy interp "), std::string::npos) << console.out;

    MethodInfo* c = prepared(pool, typed);
    em->verifyMethod(c, nullptr, nullptr);
    // One declared int parameter is enough to select the variant that coerces arguments before the
    // call.
    EXPECT_EQ(c->invoker(), &ExecutionManager::invokeInterpCoerce);
}

TEST_F(ExecMgrTest, InitializersGetTheSlotInitialisingInvoker) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t object = b.addPublicQName("Object");
    uint32_t cls = b.addClass("Thing", object, 0);
    uint32_t iinit = b.instances[cls].iinit;
    PoolObject* pool = load(b);
    Traits* itraits = pool->getClassTraits(cls)->getItraits();
    itraits->resolve(nullptr);
    MethodInfo* init = prepared(pool, iinit);
    // Checked first, since the invoker expected below is chosen for initializers; this one
    // declares no parameters that need coercion.
    ASSERT_TRUE(init->isInitializer());
    em->verifyMethod(init, nullptr, nullptr);
    EXPECT_EQ(init->invoker(), &ExecutionManager::initInvokeInterp);
}

TEST_F(ExecMgrTest, AFailedVerificationLeavesTheStubs) {
    AbcBuilder b = AbcBuilder::minimal();
    // The body ends after the pop with no return, so control would run off the end of the code,
    // which the verifier rejects with 1020.
    uint32_t bad = b.addMethodWithBody({OP_pushnull, OP_pop}, 0, 1);
    PoolObject* pool = load(b);
    MethodInfo* m = prepared(pool, bad);
    // The second round shows that a failure is repeatable: the method is verified again from its
    // stubs and fails with the same id.
    for (int attempt = 0; attempt < 2; attempt++) {
        try {
            em->verifyMethod(m, nullptr, nullptr);
            // Reached only when no exception was thrown, that is, when the faulty body was
            // accepted.
            ADD_FAILURE() << "verified";
        } catch (const AbcLoadError& e) {
            EXPECT_EQ(e.errorId(), 1020);
        }
        EXPECT_EQ(m->invoker(), &ExecutionManager::verifyInvoke);
        EXPECT_FALSE(m->isInterpreted());
    }
    EXPECT_EQ(core->exceptionFrame, nullptr) << "the verifier's try frame is unlinked";
}

TEST_F(ExecMgrTest, VerifyAllVerifiesABlockWhenItIsPrepared) {
    // The flag is set before a second manager is built, because the one from SetUp was created
    // with it off.
    core->verifyAll = true;
    ExecutionManager* all = new ExecutionManager(core);
    // The core gets the new manager before the old one is deleted, so it does not point to freed
    // memory. The old one must be deleted here, since the core will delete just the manager it
    // holds at the end.
    core->execMgr = all;
    delete em;
    em = all;
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t object = b.addPublicQName("Object");
    uint32_t cls = b.addClass("Thing", object, 0);
    // No class or script of the block refers to this method, and no code creates a function from
    // it.
    uint32_t orphan = b.addMethodWithBody({OP_returnvoid}, 0, 1);
    PoolObject* pool = load(b);
    MethodInfo* script = pool->getMethodInfo(0);
    MethodInfo* cinit = pool->getMethodInfo(b.classes[cls].cinit);
    MethodInfo* iinit = pool->getMethodInfo(b.instances[cls].iinit);
    MethodInfo* function = pool->getMethodInfo(orphan);
    // This notification is what starts the verification; the checks below depend on it having
    // finished.
    em->notifyAbcPrepared(nullptr, AbcEnv::create(core, pool, nullptr));
    // No stubs in this mode: verified methods get their final entries at once.
    EXPECT_TRUE(script->isVerified());
    EXPECT_EQ(script->invoker(), &ExecutionManager::initInvokeInterp) << "a script initializer initialises slots";
    EXPECT_TRUE(cinit->isVerified());
    EXPECT_EQ(cinit->invoker(), &ExecutionManager::initInvokeInterp);
    // The instance type is queued only by a newclass in verified code.
    EXPECT_FALSE(iinit->isVerified());
    // A function no verified code creates has no scope: left for later.
    EXPECT_FALSE(function->isVerified());
    // The method must not stay marked as queued, or it would look as if its verification were
    // still to come.
    EXPECT_FALSE(function->flags() & MethodInfo::VERIFY_PENDING);
    EXPECT_EQ(function->invoker(), nullptr);
}

TEST_F(ExecMgrTest, NativeArgumentAreasGrowByAWordPerExtraArgument) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t m = b.addMethodWithBody({OP_returnvoid}, 0x04, 4);
    b.methods[m].paramTypes = {b.addPublicQName("Number"), 0};
    PoolObject* pool = load(b);
    MethodSignature* ms = prepared(pool, m)->getMethodSignature();
    // Two arguments match the two declared parameters, so the area ends exactly where the extra
    // arguments would begin.
    size_t base = ExecutionManager::nativeArgBytes(ms, 2);
    EXPECT_EQ(base, size_t(ms->rest_offset()));
    // Five arguments are three more than declared, and each adds one word whatever its type.
    EXPECT_EQ(ExecutionManager::nativeArgBytes(ms, 5), base + 3 * sizeof(Atom));
    // Passing fewer arguments than declared does not shrink the area: the declared parameters keep
    // their space.
    EXPECT_EQ(ExecutionManager::nativeArgBytes(ms, 0), base);
}

TEST_F(ExecMgrTest, RecognizersParseAndDescribeTheirRules) {
    // A rule that starts with a digit or a minus is a range. A bare number at the end of the text
    // is open upwards ("12" gives 12-), while a number followed by something other than a minus
    // means that one method ("4,x" gives 4-4). Other text is an exact name, which ends at the
    // comma.
    struct Row {
        const char* rule;
        const char* description;
    } rows[] = {
        {"3-5", "methods processed in the range 3-5"},
        {"-7", "methods processed in the range -7"},
        {"12", "methods processed in the range 12-"},
        {"4,x", "methods processed in the range 4-4"},
        {"4x", "methods processed in the range 4-4"},
        {"name", "methods with a name that exactly matches 'name'"},
        {"name,more", "methods with a name that exactly matches 'name'"},
    };
    for (const Row& r : rows) {
        const char* end = nullptr;
        // The caller owns the returned recognizer, hence the unique_ptr.
        std::unique_ptr<ExecutionManager::MethodRecognizer> rec(ExecutionManager::parseRecognizer(r.rule, &end));
        ASSERT_NE(rec, nullptr) << r.rule;
        TextSink sink;
        PrintWriter out(&sink);
        rec->describe(out);
        EXPECT_EQ(sink.out, r.description) << r.rule;
    }
    const char* end = nullptr;
    // A pattern between percent signs needs its closing sign; without it there is no recognizer
    // and the result is null.
    EXPECT_EQ(ExecutionManager::parseRecognizer("%unclosed", &end), nullptr);
}

TEST_F(ExecMgrTest, TheVerboseOnlyFilterSelectsMethods) {
    AbcBuilder b = AbcBuilder::minimal();
    // Filler methods make sure that indexes 3 to 5 exist and that the named method falls outside
    // that range.
    for (int i = 0; i < 7; i++)
        b.addMethodWithBody();
    uint32_t named = b.addMethodWithBody();
    b.methods[named].name = b.addString("pickMe");
    PoolObject* pool = load(b);
    // Ranges count from the pool's method base, so method i of this pool has the number base + i.
    // A base that is not positive counts as 0.
    int32_t base = pool->methodBase > 0 ? pool->methodBase : 0;
    // Three rules in one filter: a range, a pattern and an exact name. The pattern is reported as
    // a parse error here, and the name after it must still be read and select its method.
    std::string filter = std::to_string(base + 3) + "-" + std::to_string(base + 5) + ",%pick.*%,pickMe";
    // The core keeps a pointer into this local string, so the string has to outlive each use of
    // the filter.
    core->verboseOnly = filter.c_str();
    core->verboseFlags = AvmCore::VB_verify;
    for (uint32_t i = 0; i < pool->methodCount(); i++) {
        bool expected = (i >= 3 && i <= 5) || i == named;
        EXPECT_EQ(ExecutionManager::isVerbose(core, AvmCore::VB_verify, pool->getMethodInfo(i)), expected) << i;
    }
    EXPECT_FALSE(ExecutionManager::isVerbose(core, AvmCore::VB_interp, pool->getMethodInfo(4)))
        << "the filter narrows categories that are on";
    // Without a method there is nothing to filter, and the category flag alone decides.
    EXPECT_TRUE(ExecutionManager::isVerbose(core, AvmCore::VB_verify, nullptr));
    EXPECT_NE(console.out.find("verbose only for methods processed in the range "), std::string::npos);
    EXPECT_NE(console.out.find("*** REGULAR EXPRESSION PARSE ERROR *** : "), std::string::npos);
    EXPECT_NE(console.out.find(" in : pick.*"), std::string::npos);
    EXPECT_NE(console.out.find("verbose only for methods with a name that exactly matches 'pickMe'"),
              std::string::npos);
    // Cleared before the string goes away, because the core lives on until TearDown.
    core->verboseOnly = nullptr;
}

} // namespace
} // namespace execTest

// Until the interpreter is linked into every build, the invokers can reach
// this stand-in; the library's definition wins when it is there.
namespace skarvel {
// The tests above check which invoker is installed and do not call one, so they do not depend on
// this result.
__attribute__((weak)) Atom interpretMethod(MethodEnv*, int32_t, Atom*) { return undefinedAtom; }
} // namespace skarvel
