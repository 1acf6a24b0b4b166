// A core without the VM's built-in block, a toplevel over a crafted block, and
// class objects made by hand. The error classes of the manifest are
// recording stand-ins: constructing one gives the integer
// classId * 10000 + errorId, so a caught throw tells which class and id it
// was thrown with.
#pragma once

#include "tests/support/VmFixture.h"
#include "vm/AbcEnv.h"
#include "vm/AbcParser.h"
#include "vm/Atom.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/ClassClosure.h"
#include "vm/CodeContext.h"
#include "vm/CompatibilityFlags.h"
#include "vm/Domain.h"
#include "vm/ErrorObject.h"
#include "vm/Exception.h"
#include "vm/NativeTableLoader.h"
#include "vm/PoolObject.h"
#include "vm/ScriptBuffer.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/VTable.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace objectsTest {

using namespace skarvel;
using qeltest::AbcBuilder;
namespace abc = qeltest::abc;

using TestCore = qeltest::BareCore;

// A class object whose construct either records the error it was asked for
// (errorClassId != 0) or creates an instance as any class does.
class TestClass : public ClassClosure {
public:
    TestClass(VTable* cvtable, int32_t errorClassId) : ClassClosure(cvtable), errorClassId_(errorClassId) {
        createInstanceProc = createScriptObjectProc;
    }
    Atom construct(int32_t argc, Atom* argv) override {
        if (errorClassId_)
            return makeIntAtom(errorClassId_ * 10000 + atomInt(argv[2]));
        return ClassClosure::construct(argc, argv);
    }

private:
    int32_t errorClassId_;
};

// An object whose call gives a fixed value.
class Callable : public ScriptObject {
public:
    // Holds the result as a plain member. That is enough only because the fixture runs with
    // collection disabled, so nothing can reclaim what the atom points to.
    Callable(VTable* vt, ScriptObject* d, Atom result) : ScriptObject(vt, d), result_(result) {}
    Atom call(int32_t, Atom*) override { return result_; }

private:
    Atom result_;
};

// Same formula as TestClass::construct, so a test can compare thrown(...) with err(kType, 1009),
// which is 241009. The pair can be read back from the number as long as the id stays below 10000.
constexpr int32_t err(int32_t classId, int32_t id) { return classId * 10000 + id; }
enum : int32_t { kError = 17, kRange = 20, kReference = 21, kType = 24, kURI = 25, kVerify = 26, kArgument = 28 };

class ObjectsFixture : public qeltest::VmFixtureBase {
protected:
    // The order matters: the block needs the core and domain, the environment needs the pool from
    // loadBlock, and every VTable is created with the toplevel. No object or class can therefore
    // be made before toplevel is assigned.
    void SetUp() override {
        // Fixture pointers live outside the heap: no collection during a test.
        startHeap(QzGC::GCConfig::kDisabled, 512);
        core = new TestCore(gc);
        // The core gets a pointer to a fixture member, which loadBlock fills in; TearDown takes
        // the pointer away again.
        core->traits = &builtins;
        domain = Domain::newDomain(core, nullptr);
        loadBlock();
        DomainEnv* de = DomainEnv::newDomainEnv(core, domain, nullptr);
        CodeContext* cc = new (gc) CodeContext(de, nullptr);
        AbcEnv* env = AbcEnv::create(core, pool, cc);
        toplevel = new (gc) Toplevel(env);
        manifest = ClassManifest::create(core, 57, nullptr);
        toplevel->setBuiltinClasses(manifest);

        // Object comes first because its prototype, which has no delegate, ends the prototype
        // chain of the boxing classes below.
        objectClass = makeClass("Object");
        objectClass->setPrototypePtr(newObject("Object"));
        toplevel->objectClass = objectClass;
        // All of these share the traits of Fake. Only the id passed to makeClass tells them apart,
        // and it has to equal the id they are registered under for the recorded number to name the
        // right class.
        for (int32_t id : {17, 20, 21, 22, 24, 25, 26, 28, 29, 30, 31, 32})
            manifest->registerClass(uint32_t(id), makeClass("Fake", id));
        // Boxing classes of primitives, each with a dynamic prototype.
        const std::pair<int32_t, const char*> boxes[] = {{3, "Namespace"}, {4, "Boolean"}, {5, "Number"}, {8, "String"}};
        for (auto [id, name] : boxes) {
            TestClass* cls = makeClass(name);
            // The prototype is a plain Object instance that delegates to Object's prototype, so a
            // lookup on a primitive can go on from its own class to Object.
            cls->setPrototypePtr(newObject("Object", objectClass->prototypePtr()));
            manifest->registerClass(uint32_t(id), cls);
        }
    }
    // The core is detached from the fixture's builtins and deleted while the heap it was created
    // on still exists; stopping the heap comes last.
    void TearDown() override {
        core->traits = nullptr;
        delete core;
        stopHeap();
    }

    // Object (dynamic root) and the named types the core knows, Dyn (dynamic),
    // Sealed with typed slots, Fake (the error stand-ins' type), ErrorLike
    // with message and name.
    void loadBlock() {
        AbcBuilder b = AbcBuilder::minimal();
        uint32_t object = addCoreTypes(b);
        b.addClass("Dyn", object, 0, 0);
        b.addClass("Fake", object, 0);
        uint32_t sealed = b.addClass("Sealed", object, 0);
        auto& st = b.instances[sealed].traits;
        // Slot a is given no type name. The others cover an object type, int, Number, String and
        // the class's own type, so each kind of typed store has a target.
        st.push_back(AbcBuilder::Trait::slot(b.addPublicQName("a")));
        st.push_back(AbcBuilder::Trait::slot(b.addPublicQName("o"), object));
        st.push_back(AbcBuilder::Trait::slot(b.addPublicQName("i"), b.addPublicQName("int")));
        st.push_back(AbcBuilder::Trait::slot(b.addPublicQName("d"), b.addPublicQName("Number")));
        st.push_back(AbcBuilder::Trait::slot(b.addPublicQName("s"), b.addPublicQName("String")));
        st.push_back(AbcBuilder::Trait::slot(b.addPublicQName("k"), b.addPublicQName("Sealed")));
        // Laid out as the native ErrorObject, through a native class record.
        uint32_t errorLike = b.addClass("ErrorLike", object, 0, 0);
        auto& et = b.instances[errorLike].traits;
        // These slots stand for the fields of ErrorObject's native slot struct, so their order and
        // types have to follow that struct.
        et.push_back(AbcBuilder::Trait::slot(b.addPublicQName("message")));
        et.push_back(AbcBuilder::Trait::slot(b.addPublicQName("name")));
        et.push_back(AbcBuilder::Trait::slot(b.addPublicQName("_errorID"), b.addPublicQName("int")));
        bytes = b.build();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        // The first record gives ErrorLike the C++ size of ErrorObject and the offset of its slot
        // struct, so that the slots fall on the native fields. The record with class id -1 ends
        // the table.
        const NativeClassInfo classes[] = {
            {nullptr, int32_t(errorLike), 0, 0, uint16_t(sizeof(ErrorObject)),
             uint16_t(offsetof(ErrorObject, m_slots_ErrorObject)), 0, 0, 0, 0},
            {nullptr, -1, 0, 0, 0, 0, 0, 0, 0, 0},
        };
#pragma GCC diagnostic pop
        // Holds just the end record: no method of the block has a native implementation.
        const NativeMethodInfo methods[] = {{nullptr, nullptr, -1}};
        NativeTableLoader natives(core, nullptr, bytes.data(), uint32_t(bytes.size()), uint32_t(b.methods.size()),
                                  uint32_t(b.classes.size()));
        // Both tables are indexed before the loader goes to the parser.
        natives.indexClasses(classes);
        natives.indexMethods(methods);
        ScriptBuffer* buffer = ScriptBuffer::createCopy(gc, bytes.data(), uint32_t(bytes.size()));
        pool = AbcParser::decodeAbc(core, buffer, nullptr, domain, &natives, 0);
        // Reads the types out of the pool, so it has to follow decodeAbc.
        builtins.initInstanceTypes(pool);
        builtins.initClassTypes(pool);
        if (builtins.object_itraits)
            builtins.object_itraits->setBuiltinType(BUILTIN_object);
        // Tests build VTables straight from these traits, so all of them are resolved here, the
        // instance traits before the class traits.
        for (uint32_t i = 0; i < pool->classCount(); i++) {
            Traits* ct = pool->getClassTraits(i);
            ct->getItraits()->resolve(nullptr);
            ct->resolve(nullptr);
        }
    }

    // Finds a class by the name of its instance traits but returns the class traits. A missing
    // name records a test failure and gives null, which itraits and makeClass use unchecked, so
    // pass only names that loadBlock put in the block.
    Traits* classTraits(const char* instanceName) {
        for (uint32_t i = 0; i < pool->classCount(); i++) {
            Traits* ct = pool->getClassTraits(i);
            if (String::equalsLatin1(ct->getItraits()->name(), instanceName))
                return ct;
        }
        ADD_FAILURE() << "no class " << instanceName;
        return nullptr;
    }
    Traits* itraits(const char* name) { return classTraits(name)->getItraits(); }
    // Keeps one VTable per name, so all objects made by newObject for a class share it. makeClass
    // creates its own instance VTable, so instances constructed through a class object have the
    // same traits but a different VTable.
    VTable* ivtable(const char* name) {
        for (auto& [n, vt] : vtables)
            if (n == name)
                return vt;
        VTable* vt = VTable::create(gc, itraits(name), nullptr, toplevel);
        vtables.push_back({name, vt});
        return vt;
    }

    // The size given to allocScriptObject must be that of the C++ type built in place there; a
    // subclass needs its own sizeof, as in newCallable.
    ScriptObject* newObject(const char* className, ScriptObject* delegate = nullptr) {
        VTable* vt = ivtable(className);
        return ::new (ClassClosure::allocScriptObject(vt, sizeof(ScriptObject))) ScriptObject(vt, delegate);
    }
    Callable* newCallable(Atom result) {
        VTable* vt = ivtable("Dyn");
        return ::new (ClassClosure::allocScriptObject(vt, sizeof(Callable))) Callable(vt, nullptr, result);
    }
    // Builds two VTables, one for the class object and one for its instances, and links them
    // before the class object is constructed on the first.
    TestClass* makeClass(const char* instanceName, int32_t errorClassId = 0) {
        Traits* ct = classTraits(instanceName);
        VTable* ivt = VTable::create(gc, ct->getItraits(), nullptr, toplevel);
        VTable* cvt = VTable::create(gc, ct, nullptr, toplevel);
        cvt->setIvtable(ivt);
        return ::new (ClassClosure::allocScriptObject(cvt, sizeof(TestClass))) TestClass(cvt, errorClassId);
    }
    template <class T>
    T* makeClassOf(const char* instanceName) {
        // As makeClass, for a class type whose constructor takes only the class VTable.
        Traits* ct = classTraits(instanceName);
        VTable* ivt = VTable::create(gc, ct->getItraits(), nullptr, toplevel);
        VTable* cvt = VTable::create(gc, ct, nullptr, toplevel);
        cvt->setIvtable(ivt);
        return ::new (ClassClosure::allocScriptObject(cvt, sizeof(T))) T(cvt);
    }

    // Runs `f` inside a try frame: 0 when nothing was thrown, else the
    // recorded classId * 10000 + errorId (-1 for any other thrown value).
    template <class F>
    int32_t thrown(F&& f) {
        // beginTry must precede the C++ try, and each way out closes the frame once: endTry when f
        // returns, beginCatch when it unwinds.
        ExceptionFrame ef;
        ef.beginTry(core);
        try {
            f();
            ef.endTry();
            return 0;
        } catch (const ScriptUnwind&) {
            ef.beginCatch();
            Atom a = core->exceptionAddr()->atom;
            // Only an integer atom counts as a recorded error. A script that itself throws an
            // integer is returned unchanged, so it can look like one.
            return isInteger(a) ? atomInt(a) : -1;
        }
    }

    String* str(const char* s) { return core->internStringLatin1(s); }
    Atom strAtom(const char* s) { return str(s)->toAtom(); }
    std::string text(Atom a) { return text(core->atomToString(a)); }
    static std::string text(const String* s) {
        if (!s)
            return "(null)";
        std::string out;
        for (int32_t i = 0; i < s->length(); i++) {
            uint32_t u = String::codeUnitAt(s, i);
            if (u < 0x80) {
                out += char(u);
            } else {
                char buf[16];
                std::snprintf(buf, sizeof buf, "\\u%04X", u);
                out += buf;
            }
        }
        return out;
    }
    // The length counts UTF-16 code units, not characters, and is passed along, so no terminator
    // is needed.
    String* utf16(std::u16string_view s) {
        return core->newStringUTF16(reinterpret_cast<const uint16_t*>(s.data()), int32_t(s.size()));
    }

    TestCore* core = nullptr;
    Domain* domain = nullptr;
    // Held by value because core->traits points at it for the whole test.
    BuiltinTraits builtins;
    PoolObject* pool = nullptr;
    Toplevel* toplevel = nullptr;
    ClassManifest* manifest = nullptr;
    TestClass* objectClass = nullptr;
    std::vector<uint8_t> bytes;
    std::vector<std::pair<std::string, VTable*>> vtables;
};

} // namespace objectsTest
