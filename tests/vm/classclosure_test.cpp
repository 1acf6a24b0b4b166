// Class objects: coercion by call, construction through the lazy creation
// procedure, prototypes, the Object and Class class objects and the error
// classes.
#include "tests/vm/objects_fixture.h"

#include "vm/ClassClass.h"
#include "vm/ErrorObject.h"
#include "vm/ObjectClass.h"
#include "vm/PrintWriter.h"
#include "vm/StringOutputStream.h"
#include "vm/TraitsBindings.h"

namespace objectsTest {
namespace {

// Adds nothing to ObjectsFixture and just gives these tests a suite name of their own.
class ClassClosureTest : public ObjectsFixture {};

TEST_F(ClassClosureTest, CallingAClassCoerces) {
    ClassClosure* sealed = makeClass("Sealed");
    ScriptObject* s = newObject("Sealed");
    ScriptObject* d = newObject("Dyn");
    // An error of 0 means the call must return result. In the other rows result is ignored. The
    // count leaves out the receiver in slot 0.
    struct Row {
        int32_t argc;
        Atom arg;
        int32_t error;
        Atom result;
    };
    const Row rows[] = {
        {1, s->toAtom(), 0, s->toAtom()},
        {1, nullObjectAtom, 0, nullObjectAtom},
        {1, undefinedAtom, 0, nullObjectAtom},
        {1, d->toAtom(), err(kType, 1034), 0},
        {1, makeIntAtom(1), err(kType, 1034), 0},
        {2, s->toAtom(), err(kArgument, 1112), 0},
        {0, s->toAtom(), err(kArgument, 1112), 0},
    };
    for (const Row& r : rows) {
        // The argument is stored twice so that the row with a count of 2 has a real second
        // argument behind it.
        Atom argv[3] = {sealed->toAtom(), r.arg, r.arg};
        Atom got = 0;
        // thrown runs the lambda and gives 0 if it returned normally, otherwise a code that err
        // builds from the error kind and id.
        EXPECT_EQ(thrown([&] { got = sealed->call(r.argc, argv); }), r.error) << r.argc;
        if (!r.error) {
            EXPECT_EQ(got, r.result);
        }
    }
    EXPECT_TRUE(sealed->isType(s->toAtom()));
    EXPECT_FALSE(sealed->isType(d->toAtom()));
    // Where a call raises error 1034 for an object of another type, asType answers null and isType
    // answers false.
    EXPECT_EQ(sealed->asType(d->toAtom()), nullObjectAtom);
    EXPECT_EQ(sealed->asType(s->toAtom()), s->toAtom());
}

TEST_F(ClassClosureTest, FirstInstanceGetsObjectPrototypeThroughTheLazyProcedure) {
    ClassClosure* dyn = makeClass("Dyn");
    // A new class has no prototype yet, and its instance table holds the lazy procedure as a sign
    // of that.
    EXPECT_EQ(dyn->get_prototype(), undefinedAtom);
    EXPECT_EQ(dyn->ivtable()->createInstanceProc(), &ClassClosure::createInstanceLazy);

    // Creating the first instance runs the lazy procedure, which takes over Object's prototype for
    // the class, swaps in the real procedure and then makes the object. Later instances go
    // directly to the real one.
    ScriptObject* a = dyn->newObject();
    EXPECT_EQ(a->vtable.value(), dyn->ivtable());
    EXPECT_EQ(dyn->prototypePtr(), objectClass->prototypePtr());
    EXPECT_EQ(a->getDelegate(), objectClass->prototypePtr());
    // The real procedure is back in the instance table.
    EXPECT_EQ(dyn->ivtable()->createInstanceProc(), &ClassClosure::createScriptObjectProc);

    ScriptObject* own = newObject("Dyn");
    // The delegate is taken from the class when an instance is created, so the next object gets
    // the new prototype.
    dyn->setPrototypePtr(own);
    EXPECT_EQ(dyn->newObject()->getDelegate(), own);
    // Clearing the prototype must also bring back the lazy procedure, or the next instance would
    // be created without one.
    dyn->setPrototypePtr(nullptr);
    EXPECT_EQ(dyn->ivtable()->createInstanceProc(), &ClassClosure::createInstanceLazy);
}

TEST_F(ClassClosureTest, PrototypeConstructorIsHidden) {
    ClassClosure* dyn = makeClass("Dyn");
    // The prototype object has to exist before initPrototypeConstructor, which stores the class on
    // it under "constructor".
    dyn->createDefaultPrototype();
    ScriptObject* p = dyn->prototypePtr();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getDelegate(), objectClass->prototypePtr());
    dyn->initPrototypeConstructor();
    EXPECT_EQ(p->getAtomProperty(core->kconstructor->toAtom()), dyn->toAtom());
    // The property can be read but is marked as not enumerable, so a loop over the prototype's
    // properties does not list it.
    EXPECT_FALSE(p->getAtomPropertyIsEnumerable(core->kconstructor->toAtom()));
}

TEST_F(ClassClosureTest, DescriptionsOfClassObjects) {
    ClassClosure* dyn = makeClass("Dyn");
    // objectDescription wraps the class name in "[class ...]", while describe below writes just
    // the name of the class traits.
    EXPECT_EQ(text(dyn->objectDescription()), "[class Dyn]");
    StringOutputStream out(gc);
    PrintWriter w(&out);
    dyn->describe(w);
    EXPECT_EQ(std::string(out.c_str()), text(dyn->traits()->name()));
    EXPECT_EQ(dyn->asClassClosure(), dyn);
    // An instance answers null here, so asClassClosure doubles as a test for being a class object.
    EXPECT_EQ(newObject("Dyn")->asClassClosure(), nullptr);
    EXPECT_GT(dyn->bytesUsed(), newObject("Dyn")->bytesUsed());
}

TEST_F(ClassClosureTest, TableWithoutProcedureCannotCreate) {
    ClassClosure* dyn = makeClass("Dyn");
    // This procedure stands in tables that have no way to create instances. It raises error 1107
    // and does not return an object.
    EXPECT_EQ(thrown([&] { VTable::impossibleCreateInstance(dyn); }), err(kType, 1107));
}

TEST_F(ClassClosureTest, RestrictedBaseFromAnotherBlock) {
    // The mark goes on the base's instance traits. The block built next holds a class that extends
    // this base from outside its own block.
    itraits("Dyn")->setRestrictedInheritance();
    AbcBuilder b = AbcBuilder::minimal();
    b.addClass("Outside", b.addPublicQName("Dyn"), 0, 0);
    std::vector<uint8_t> more = b.build();
    ScriptBuffer* buf = ScriptBuffer::createCopy(gc, more.data(), uint32_t(more.size()));
    // The fixture's block is built-in (it has native records): its names are seen from API 24.
    PoolObject* other = AbcParser::decodeAbc(core, buf, nullptr, domain, nullptr, 24);
    Traits* ct = other->getClassTraits(0);
    // Both traits are resolved before any table is made from them, the instance traits first.
    ct->getItraits()->resolve(nullptr);
    ct->resolve(nullptr);
    VTable* ivt = VTable::create(gc, ct->getItraits(), ivtable("Dyn"), toplevel);
    VTable* cvt = VTable::create(gc, ct, nullptr, toplevel);
    // The class table must point at the instance table before the closure is built on it, because
    // newObject works through that link.
    cvt->setIvtable(ivt);
    // Memory for the closure comes from allocScriptObject, sized for the whole C++ object, and the
    // constructor then runs in place there.
    auto* outside = ::new (ClassClosure::allocScriptObject(cvt, sizeof(ClassClosure))) ClassClosure(cvt);
    // The restriction shows up when an instance is created. Resolving the traits and building the
    // closure above raised nothing.
    EXPECT_EQ(thrown([&] { outside->newObject(); }), err(kArgument, 2012));

    // A class of the base's own block may extend it.
    EXPECT_NE(makeClass("Dyn")->newObject(), nullptr);
}

TEST_F(ClassClosureTest, ObjectClassReturnsObjectArguments) {
    // Cleared first so that the check below proves that making an ObjectClass registers it with
    // the toplevel.
    toplevel->objectClass = nullptr;
    auto* oc = makeClassOf<ObjectClass>("Object");
    EXPECT_EQ(toplevel->objectClass.value(), oc);
    ASSERT_NE(oc->prototypePtr(), nullptr);
    // Object's prototype ends the delegate chain, so it has no delegate of its own.
    EXPECT_EQ(oc->prototypePtr()->getDelegate(), nullptr);
    ScriptObject* o = newObject("Dyn");
    Atom argv[2] = {oc->toAtom(), o->toAtom()};
    // An object argument is handed back as it is, by construct and by call alike. Null or no
    // argument gives a new object, as the rest of the test shows.
    EXPECT_EQ(oc->construct(1, argv), o->toAtom());
    EXPECT_EQ(oc->call(1, argv), o->toAtom());
    argv[1] = nullObjectAtom;
    Atom made = oc->construct(1, argv);
    ASSERT_TRUE(isObject(made));
    EXPECT_NE(made, o->toAtom());
    EXPECT_EQ(AvmCore::atomToScriptObject(made)->getDelegate(), oc->prototypePtr());
    EXPECT_TRUE(isObject(oc->call(0, argv)));
}

TEST_F(ClassClosureTest, ObjectNatives) {
    toplevel->objectClass = nullptr;
    auto* oc = makeClassOf<ObjectClass>("Object");
    // Builds the chain o, proto, Object's prototype. The checks below depend on "own" being on o
    // itself and "inherited" one step up.
    ScriptObject* proto = newObject("Dyn", oc->prototypePtr());
    ScriptObject* o = newObject("Dyn", proto);
    o->setAtomProperty(strAtom("own"), makeIntAtom(1));
    proto->setAtomProperty(strAtom("inherited"), makeIntAtom(2));
    // A property whose name is literally "null", there for a null name string to find.
    o->setAtomProperty(strAtom("null"), makeIntAtom(3));
    Atom ns = core->newNamespaceWithApi(str("urn:x"), Namespace::kPublic, 0)->toAtom();

    EXPECT_TRUE(oc->_hasOwnProperty(o->toAtom(), str("own")));
    EXPECT_FALSE(oc->_hasOwnProperty(o->toAtom(), str("inherited")));
    EXPECT_TRUE(oc->_hasOwnProperty(o->toAtom(), nullptr)); // the name "null"
    // A number or undefined as receiver answers false and raises no error.
    EXPECT_FALSE(oc->_hasOwnProperty(makeIntAtom(1), str("own")));
    EXPECT_FALSE(oc->_hasOwnProperty(undefinedAtom, str("own")));

    // A namespace is not a script object, yet it answers for its uri and prefix.
    EXPECT_TRUE(oc->_propertyIsEnumerable(ns, str("uri")));
    EXPECT_TRUE(oc->_propertyIsEnumerable(ns, str("prefix")));
    EXPECT_FALSE(oc->_propertyIsEnumerable(ns, str("length")));
    EXPECT_TRUE(oc->_propertyIsEnumerable(o->toAtom(), str("own")));
    oc->_setPropertyIsEnumerable(o->toAtom(), str("own"), false);
    EXPECT_FALSE(oc->_propertyIsEnumerable(o->toAtom(), str("own")));
    // Reading the flag from a primitive is harmless, but setting it there raises error 1056.
    EXPECT_EQ(thrown([&] { oc->_setPropertyIsEnumerable(makeIntAtom(1), str("x"), false); }),
              err(kReference, 1056));

    // The first argument is looked for in the delegate chain of the second. The search passes
    // through several levels, does not work the other way round, and finds nothing for null.
    EXPECT_TRUE(oc->_isPrototypeOf(proto->toAtom(), o->toAtom()));
    EXPECT_TRUE(oc->_isPrototypeOf(oc->prototypePtr()->toAtom(), o->toAtom()));
    EXPECT_FALSE(oc->_isPrototypeOf(o->toAtom(), proto->toAtom()));
    EXPECT_FALSE(oc->_isPrototypeOf(proto->toAtom(), nullObjectAtom));

    EXPECT_EQ(text(oc->_toString(o->toAtom())), "[object Dyn]");
    EXPECT_EQ(text(oc->_toString(strAtom("s"))), "[object String]");
    // The type name of undefined is "void", so that is what appears in the brackets.
    EXPECT_EQ(text(oc->_toString(undefinedAtom)), "[object void]");
}

TEST_F(ClassClosureTest, ClassClassCannotConstruct) {
    // Making it registers it as the toplevel's classClass. It has a prototype like other classes,
    // but constructing through it raises error 1115 even with no arguments.
    auto* cc = makeClassOf<ClassClass>("Class");
    EXPECT_EQ(toplevel->classClass.value(), cc);
    EXPECT_NE(cc->prototypePtr(), nullptr);
    Atom argv[1] = {cc->toAtom()};
    EXPECT_EQ(thrown([&] { cc->construct(0, argv); }), err(kType, 1115));
}

TEST_F(ClassClosureTest, ErrorPrototypeIsAnErrorObjectSubclassPrototypesArePlain) {
    auto* ec = makeClassOf<ErrorClass>("ErrorLike");
    ScriptObject* proto = ec->prototypePtr();
    ASSERT_NE(proto, nullptr);
    // The prototype is created from the class's own instance table, so it is itself an error
    // object with the message and name slots.
    EXPECT_EQ(proto->vtable.value(), ec->ivtable());
    EXPECT_EQ(proto->getDelegate(), objectClass->prototypePtr());
    // Both classes in this test are built over the same "ErrorLike" traits, so these bindings also
    // serve the TypeErrorClass instance at the end.
    TraitsBindings* tb = itraits("ErrorLike")->getTraitsBindings();
    // Goes from name to binding to slot number. The slots start as null, not undefined.
    for (const char* name : {"message", "name"})
        EXPECT_EQ(proto->getSlotAtom(bindingToSlotId(tb->findBindingByName(str(name)))), nullObjectAtom) << name;
    // The cast holds because the table check above showed that the prototype has the error
    // instance type.
    auto* eo = static_cast<ErrorObject*>(proto);
    EXPECT_EQ(eo->m_slots_ErrorObject.m_message, nullObjectAtom); // the native view of the same slots
    EXPECT_EQ(eo->m_slots_ErrorObject.m_name, nullObjectAtom);
    EXPECT_EQ(eo->getStackTrace(), nullptr); // no debugger

    auto* te = makeClassOf<TypeErrorClass>("ErrorLike");
    // A subclass gets a plain object as its prototype, made from some other table than its own
    // instance table.
    EXPECT_NE(te->prototypePtr()->vtable.value(), te->ivtable());
    EXPECT_EQ(te->prototypePtr()->getDelegate(), objectClass->prototypePtr());
    // Its instances are error objects of the class's own instance type.
    ScriptObject* inst = te->newInstance();
    EXPECT_EQ(inst->vtable.value(), te->ivtable());
    EXPECT_EQ(inst->getSlotAtom(bindingToSlotId(tb->findBindingByName(str("message")))), nullObjectAtom);
}

TEST_F(ClassClosureTest, ErrorClassesConstructWhenCalled) {
    auto* ec = makeClassOf<ErrorClass>("ErrorLike");
    auto* re = makeClassOf<RangeErrorClass>("ErrorLike");
    // The casts give both pointers one type, which the initializer list needs.
    for (ClassClosure* c : {static_cast<ClassClosure*>(ec), static_cast<ClassClosure*>(re)}) {
        Atom argv[1] = {c->toAtom()};
        // Unlike an ordinary class, which refuses a call without arguments with error 1112, an
        // error class creates an instance.
        Atom made = c->call(0, argv);
        ASSERT_TRUE(isObject(made));
        EXPECT_EQ(AvmCore::atomToScriptObject(made)->vtable.value(), c->ivtable());
    }
    // rfind with position 0 tests for a prefix, so any text after the id is allowed.
    EXPECT_EQ(text(ec->getErrorMessage(1009)).rfind("Error #1009", 0), 0u);
}

} // namespace
} // namespace objectsTest
