// Method records: signatures built from the ABC (types, defaults, frame
// sizes), prototype functions, binding to types, and the method names that
// diagnostics print.
#include "tests/vm/methods_fixture.h"

#include "vm/AbcParser.h"
#include "vm/MethodSignature.h"

namespace methodsTest {
namespace {

class MethodsTest : public MethodsFixture {};

// A free function of the test block with the given body frame.
uint32_t addFunction(AbcBuilder& b, AbcBuilder::Method m, uint32_t maxStack, uint32_t locals, uint32_t initScope,
                     uint32_t maxScope) {
    // The method is added first because the body names its method by the id that addMethod
    // returns. The code is a single return, so the stack, local and scope numbers are whatever the
    // caller wants to test.
    uint32_t id = b.addMethod(std::move(m));
    AbcBuilder::Body body;
    body.method = id;
    body.maxStack = maxStack;
    body.localCount = locals;
    body.initScopeDepth = initScope;
    body.maxScopeDepth = maxScope;
    body.code = {abc::OP_returnvoid};
    b.bodies.push_back(body);
    return id;
}

TEST_F(MethodsTest, SignatureTypesDefaultsAndFrameSizes) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t intT = b.addPublicQName("int");
    uint32_t stringT = b.addPublicQName("String");
    AbcBuilder::Method m;
    // Type 0 leaves the third parameter untyped, which reads back as null traits. The single
    // option belongs to the last parameter, so 3 - 1 = 2 arguments stay required.
    m.paramTypes = {intT, stringT, 0};
    m.returnType = stringT;
    m.flags = abc::kMethodHasOptional;
    m.options = {{b.addInt(5), abc::kValInt}};
    // 3 + 4 + 2 = 9 words, rounded up to an even 10.
    uint32_t f = addFunction(b, m, 3, 4, 1, 3);
    AbcBuilder::Method rest;
    rest.flags = abc::kMethodNeedRest;
    uint32_t g = addFunction(b, rest, 3, 2, 0, 0);
    prepare(b);

    MethodInfo* mf = prepared(pool, f);
    MethodSignature* ms = mf->getMethodSignature();
    EXPECT_EQ(ms->param_count(), 3);
    EXPECT_EQ(ms->optional_count(), 1);
    EXPECT_EQ(ms->requiredParamCount(), 2);
    // Index 0 is the receiver, and the declared parameters start at 1.
    EXPECT_EQ(ms->paramTraits(1), builtins.int_itraits);
    EXPECT_EQ(ms->paramTraits(2), builtins.string_itraits);
    EXPECT_EQ(ms->paramTraits(3), nullptr);
    EXPECT_EQ(ms->paramTraits(0), builtins.object_itraits); // not bound to a type
    EXPECT_EQ(ms->returnTraits(), builtins.string_itraits);
    // Defaults are numbered among the optional parameters only, so index 0 here is the default of
    // the third parameter.
    EXPECT_EQ(ms->getDefaultValue(0), makeIntAtom(5));
    // The receiver and three parameters take four slots of 8 bytes, so the rest area starts at
    // byte 32.
    EXPECT_EQ(ms->rest_offset(), 4 * 8);
    EXPECT_EQ(ms->max_stack(), 3);
    EXPECT_EQ(ms->local_count(), 4);
    // The signature keeps the scope depth the body adds itself, 3 - 1 = 2, not the absolute
    // maximum from the ABC.
    EXPECT_EQ(ms->max_scope(), 2);
    EXPECT_EQ(ms->frame_size(), 10);
    EXPECT_FALSE(ms->allowExtraArgs());
    EXPECT_FALSE(mf->allParamsUntyped());
    EXPECT_TRUE(mf->isResolved());
    // Count rule of every invoker: required <= argc <= param_count.
    EXPECT_FALSE(ms->argcOk(1));
    EXPECT_TRUE(ms->argcOk(2));
    EXPECT_TRUE(ms->argcOk(3));
    EXPECT_FALSE(ms->argcOk(4));

    MethodSignature* gs = prepared(pool, g)->getMethodSignature();
    EXPECT_EQ(gs->frame_size(), 6); // 3 + 2 + 0 = 5, rounded up to even
    EXPECT_TRUE(gs->allowExtraArgs());
    // No parameter is declared, so all nine arguments are extra ones, and the rest flag is what
    // admits them.
    EXPECT_TRUE(gs->argcOk(9));
    EXPECT_TRUE(pool->getMethodInfo(g)->allParamsUntyped());
}

TEST_F(MethodsTest, ScopeDepthBelowInitialDepthIsCorrupt) {
    AbcBuilder b = AbcBuilder::minimal();
    // max_scope_depth 1 below init_scope_depth 4: the frame sum stays
    // positive, the scope area would not.
    uint32_t f = addFunction(b, AbcBuilder::Method{}, 8, 2, 4, 1);
    prepare(b);
    try {
        pool->getMethodInfo(f)->resolveSignature(nullptr);
        FAIL() << "no error";
    } catch (const AbcLoadError& e) {
        EXPECT_EQ(e.errorId(), 1107);
    }
    // A failed resolve must leave the method unresolved, so that no caller takes its signature as
    // ready.
    EXPECT_FALSE(pool->getMethodInfo(f)->isResolved());
}

TEST_F(MethodsTest, PrototypeFunctionsBecomeLenient) {
    AbcBuilder b = AbcBuilder::minimal();
    AbcBuilder::Method untyped;
    untyped.paramTypes = {0, 0};
    // The local counts follow the parameters: receiver plus two is 3, receiver alone is 1, and
    // receiver plus one is 2.
    uint32_t lenient = addFunction(b, untyped, 1, 3, 0, 0);
    uint32_t none = addFunction(b, AbcBuilder::Method{}, 1, 1, 0, 0);
    AbcBuilder::Method typed;
    typed.paramTypes = {b.addPublicQName("int")};
    uint32_t strict = addFunction(b, typed, 1, 2, 0, 0);
    prepare(b);
    const ScopeTypeChain* stc = ScopeTypeChain::createEmpty(gc, builtins.function_itraits);

    MethodInfo* ml = pool->getMethodInfo(lenient);
    ml->makeIntoPrototypeFunction(nullptr, stc);
    // The masked value is compared with the whole mask, so every one of these bits has to be set,
    // not just one of them.
    EXPECT_EQ(ml->flags() & 0x80000018u, 0x80000018u);
    EXPECT_EQ(ml->declaringScope(), stc);
    MethodSignature* ms = ml->getMethodSignature();
    // Both untyped parameters turn optional with undefined as default, so the required count drops
    // from 2 to 0. Surplus arguments are accepted too, hence argcOk(7).
    EXPECT_EQ(ms->optional_count(), 2);
    EXPECT_EQ(ms->getDefaultValue(0), undefinedAtom);
    EXPECT_EQ(ms->getDefaultValue(1), undefinedAtom);
    EXPECT_TRUE(ms->argcOk(0));
    EXPECT_TRUE(ms->argcOk(7));
    // A rebuilt signature (the weak one may be collected) reads the same.
    MethodSignature* again = ml->buildMethodSignature(nullptr);
    EXPECT_EQ(again->optional_count(), 2);

    MethodInfo* mn = pool->getMethodInfo(none);
    mn->makeIntoPrototypeFunction(nullptr, stc);
    // Without parameters there is nothing to make optional. The function only ignores extra
    // arguments and is not marked lenient.
    EXPECT_TRUE(mn->ignoreRest());
    EXPECT_FALSE(mn->isLenientProtoFunc());
    EXPECT_TRUE(mn->getMethodSignature()->argcOk(3));

    MethodInfo* mt = pool->getMethodInfo(strict);
    mt->makeIntoPrototypeFunction(nullptr, stc);
    // One typed parameter is enough to keep the function strict, so a call without its int
    // argument is still refused.
    EXPECT_FALSE(mt->isLenientProtoFunc());
    EXPECT_FALSE(mt->getMethodSignature()->argcOk(0));
}

TEST_F(MethodsTest, BindingTwiceWarnsAndMethodsCannotBecomePrototypeFunctions) {
    AbcBuilder b = AbcBuilder::minimal();
    AbcBuilder::Method m;
    m.name = b.addString("twice");
    uint32_t f = addFunction(b, m, 1, 1, 0, 0);
    prepare(b);
    MethodInfo* mi = pool->getMethodInfo(f);
    // The warning about a second binding is looked for with parse output switched on.
    core->verboseFlags = AvmCore::VB_parse;
    EXPECT_TRUE(mi->makeMethodOf(builtins.int_itraits));
    EXPECT_TRUE(mi->isMethodOf());
    EXPECT_EQ(mi->declaringTraits(), builtins.int_itraits);
    // Drops what was printed so far, so the checks below see only the output of the second
    // binding.
    console.out.clear();
    // The second call reports false and leaves the first binding in place; int_itraits remains the
    // declaring type.
    EXPECT_FALSE(mi->makeMethodOf(builtins.string_itraits));
    EXPECT_EQ(mi->declaringTraits(), builtins.int_itraits);
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // output begins with the warning.
    EXPECT_EQ(console.out.rfind("WARNING: method ", 0), 0u) << console.out;
    EXPECT_NE(console.out.find("twice() was already bound to "), std::string::npos) << console.out;
    core->verboseFlags = 0;
    try {
        // The method is already bound to a type, so turning it into a prototype function is
        // refused with a load error.
        mi->makeIntoPrototypeFunction(nullptr, ScopeTypeChain::createEmpty(gc, builtins.function_itraits));
        FAIL() << "no error";
    } catch (const AbcLoadError& e) {
        EXPECT_EQ(e.errorId(), 1107);
    }
}

TEST_F(MethodsTest, MethodNames) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t cls = b.addClass("Shape", b.addPublicQName("Object"));
    uint32_t getter = b.addMethodWithBody({abc::OP_pushnull, abc::OP_returnvalue});
    b.methods[getter].name = b.addString("area");
    uint32_t plain = b.addMethodWithBody();
    b.methods[plain].name = b.addString("draw");
    uint32_t anon = b.addMethodWithBody();
    b.methods[anon].name = b.addString("");
    // The trait ties the method to the class and gives its kind, and the printed name shows both:
    // "Shape/get area" for the getter against "Shape/draw" for the plain method.
    b.instances[cls].traits.push_back(AbcBuilder::Trait::method(b.addPublicQName("area"), getter, abc::kTraitGetter));
    b.instances[cls].traits.push_back(AbcBuilder::Trait::method(b.addPublicQName("draw"), plain));
    prepare(b);
    Traits* shape = instanceTraits("Shape");
    // An assertion rather than an expectation, because `shape` is dereferenced in the table below.
    ASSERT_NE(shape, nullptr);
    // The text is built from the pointer and an explicit length, and a null name becomes "(null)",
    // so a missing name fails the comparison instead of crashing the test.
    auto text = [](String* s) { return s ? std::string(reinterpret_cast<const char*>(s->chars8()), size_t(s->length())) : std::string("(null)"); };

    // The cases cover both trait methods, the instance initializer, which prints as the class name
    // alone, the class initializer with its "$cinit" suffix, and a method whose recorded name is
    // empty.
    struct Case {
        MethodInfo* method;
        const char* expected;
    } cases[] = {
        {pool->getMethodInfo(getter), "Shape/get area"},
        {pool->getMethodInfo(plain), "Shape/draw"},
        {shape->getInit(), "Shape"},
        {pool->getClassTraits(cls)->getInit(), "Shape$cinit"},
        {pool->getMethodInfo(anon), "<anonymous>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.method->getMethodName()), c.expected);

    TextSink printed;
    PrintWriter out(&printed);
    pool->getMethodInfo(plain)->print(out);
    EXPECT_EQ(printed.out, "Shape/draw()");

    // With names not kept, the method that printed as "<anonymous>" above is shown by its id
    // instead.
    core->keepMethodNames = false;
    EXPECT_EQ(text(pool->getMethodInfo(anon)->getMethodName()), "MethodInfo-" + std::to_string(anon));
}

TEST_F(MethodsTest, TypedLocalsRoundTrip) {
    prepare(AbcBuilder::minimal());
    MethodInfo* mi = pool->getMethodInfo(0);
    // One 64-bit slot serves all cases in turn: unboxLocal writes the raw form of the given kind
    // and boxLocal reads it back, so both calls must be given the same kind.
    uint64_t word = 0;
    // Some values change on the way because the slot takes the local's type: 3 in a Boolean local
    // returns as true, undefined in an object local as the null object, and the null object in a
    // string local as the null string.
    struct Case {
        int32_t kind;
        Atom in;
        Atom out;
    } cases[] = {
        {MethodInfo::kLocalInt, makeIntAtom(-7), makeIntAtom(-7)},
        {MethodInfo::kLocalUint, makeIntAtom(9), makeIntAtom(9)},
        {MethodInfo::kLocalBoolean, makeIntAtom(3), trueAtom},
        {MethodInfo::kLocalAtom, undefinedAtom, undefinedAtom},
        {MethodInfo::kLocalObject, undefinedAtom, nullObjectAtom},
        {MethodInfo::kLocalString, nullObjectAtom, nullStringAtom},
    };
    for (const Case& c : cases) {
        mi->unboxLocal(c.in, c.kind, &word);
        EXPECT_EQ(mi->boxLocal(&word, c.kind), c.out) << "kind " << c.kind;
    }
    mi->unboxLocal(core->doubleToAtom(2.5), MethodInfo::kLocalDouble, &word);
    // The double is compared as a number, because boxing it again need not give the same atom
    // word.
    EXPECT_EQ(core->atomToNumber(mi->boxLocal(&word, MethodInfo::kLocalDouble)), 2.5);
}

} // namespace
} // namespace methodsTest
