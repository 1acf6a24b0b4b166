// Compiles the golden output of nativegen against a fake VM and calls its
// thunks, so the generated conventions (unboxing, defaults, rest arguments,
// frames, tables) are checked, not only the text.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <vector>

#include "tests/tools/qelc/FakeNativeVm.h"
#include "tests/tools/qelc/nativegen_golden.h"

namespace {

// Shared by the fake constant pool and the tests: a string argument that points here came from a
// default, not from the caller.
skarvel::String gDefault;
std::vector<skarvel::Atom> gTraced;

// The generated code calls these methods by name and takes the offset of m_slots_ThingObject, so
// the names must match the generator's output and the class must be complete before the .inc file
// is included.
class ThingObject : public skarvel::ScriptObject {
public:
    int32_t compute(int32_t a, skarvel::String* b, skarvel::Atom* rest, int32_t restCount) {
        lastString = b;
        lastRest = rest;
        // Packs two facts into one result: a = 4 with two rest arguments gives 42.
        return a * 10 + restCount;
    }
    double get_value() { return value; }
    void set_value(double v) { value = v; }

    double value = 0;
    skarvel::String* lastString = nullptr;
    skarvel::Atom* lastRest = nullptr;
    ThingObjectSlots m_slots_ThingObject{};
};

class ThingClass : public skarvel::ClassClosure {
public:
    ThingObject* make(uint32_t n, bool f) {
        // The sign carries the flag, so one number shows both arguments. The conversion to double
        // comes before the minus, since negating the unsigned n would wrap around.
        made.value = f ? n : -double(n);
        return &made;
    }
    ThingObject made;
    ThingClassSlots m_slots_ThingClass{};
};

void demoTrace(skarvel::MethodEnv*, skarvel::Atom x) { gTraced.push_back(x); }

}  // namespace

namespace skarvel {
String* nativeConstantString(MethodEnv*, uint32_t index) {
    gDefault.text = "const#" + std::to_string(index);
    return &gDefault;
}
Namespace* nativeConstantNamespace(MethodEnv*, uint32_t) { return nullptr; }
Atom nativeConstantAtom(MethodEnv*, int, uint32_t) { return 0; }
}  // namespace skarvel

#include "tests/tools/qelc/nativegen_golden.inc"

namespace {

// Walks the table up to the row with method id -1, which ends it. An unknown id gives null, and
// most callers use the result without a check.
const skarvel::NativeMethodInfo* entry(int32_t id) {
    for (const skarvel::NativeMethodInfo* e = demo_methodTable; e->methodId != -1; ++e)
        if (e->methodId == id) return e;
    return nullptr;
}

// Passes a pointer as a bare machine word with no type tag, the form in which the thunks take
// receivers and strings.
skarvel::Atom word(const void* p) { return reinterpret_cast<skarvel::Atom>(p); }

TEST(NativeGenCompiled, ThunksUnboxArgumentsAndApplyDefaults) {
    ThingObject obj;
    skarvel::String given;
    skarvel::MethodEnv env;
    const skarvel::NativeMethodInfo* compute = entry(2);
    ASSERT_NE(nullptr, compute);

    // compute(-3): the default string comes from the pool, no rest arguments.
    skarvel::Atom args1[] = {word(&obj), static_cast<uint32_t>(-3)};
    // The count of 1 leaves out the receiver in args1[0]. The result is -3 * 10 + 0, expected as
    // an unsigned 32-bit value and so not sign-extended.
    EXPECT_EQ(static_cast<uint32_t>(-30), compute->thunk(&env, 1, args1));
    EXPECT_EQ(&gDefault, obj.lastString);
    EXPECT_EQ(nullptr, obj.lastRest);

    // compute(4, given, x, y): two rest arguments after the declared ones.
    skarvel::Atom args2[] = {word(&obj), 4, word(&given), 100, 200};
    EXPECT_EQ(42u, compute->thunk(&env, 4, args2));
    EXPECT_EQ(&given, obj.lastString);
    // Rest arguments are not copied: the pointer leads into the caller's array, past the receiver
    // and the two declared arguments.
    EXPECT_EQ(&args2[3], obj.lastRest);
    EXPECT_EQ(0, env.framesPushed);

    // The twin makes the same call inside a frame.
    EXPECT_EQ(42u, compute->twin(&env, 4, args2));
    EXPECT_EQ(1, env.framesPushed);
    // One frame pushed and none active means that the twin also removed its frame before
    // returning.
    EXPECT_EQ(0, env.framesActive);
}

TEST(NativeGenCompiled, AccessorsStaticsAndPackageFunctions) {
    ThingObject obj;
    skarvel::MethodEnv env;
    // A double travels as its raw 64 bits, so it is bit-cast in both directions and never
    // converted as a number.
    skarvel::Atom set[] = {word(&obj), std::bit_cast<uint64_t>(2.5)};
    EXPECT_EQ(skarvel::kUndefinedAtom, entry(4)->thunk(&env, 1, set));
    skarvel::Atom get[] = {word(&obj)};
    EXPECT_EQ(2.5, std::bit_cast<double>(static_cast<uint64_t>(entry(3)->thunk(&env, 0, get))));

    ThingClass cls;
    skarvel::Atom none[] = {word(&cls)};
    EXPECT_EQ(word(&cls.made), entry(5)->thunk(&env, 0, none));
    EXPECT_EQ(7.0, cls.made.value);  // defaults 7 and true
    skarvel::Atom both[] = {word(&cls), 3, 0};
    entry(5)->thunk(&env, 2, both);
    // Arguments 3 and 0 replace both defaults; the false flag turns the value into -3.
    EXPECT_EQ(-3.0, cls.made.value);

    // gTraced is global, so earlier entries would spoil the comparison below.
    gTraced.clear();
    // The first word is the receiver's place, which demoTrace does not take; only 0x1234 may
    // arrive, unchanged.
    skarvel::Atom traceArgs[] = {0, 0x1234};
    EXPECT_EQ(skarvel::kUndefinedAtom, entry(6)->twin(&env, 1, traceArgs));
    EXPECT_EQ(std::vector<skarvel::Atom>{0x1234}, gTraced);
}

TEST(NativeGenCompiled, ClassTableAndBlockData) {
    const skarvel::NativeClassInfo& c = demo_classTable[0];
    ThingClass cls;
    ThingObject obj;
    // Measures offsets on real objects, because offsetof is only conditionally supported for types
    // that are not standard-layout.
    auto offset = [](const void* object, const void* member) {
        return static_cast<size_t>(static_cast<const char*>(member) - static_cast<const char*>(object));
    };
    EXPECT_EQ(0, c.classId);
    EXPECT_EQ(sizeof(ThingClass), c.classObjectSize);
    EXPECT_EQ(offset(&cls, &cls.m_slots_ThingClass), c.classSlotsOffset);
    EXPECT_EQ(sizeof(ThingObject), c.instanceSize);
    EXPECT_EQ(offset(&obj, &obj.m_slots_ThingObject), c.instanceSlotsOffset);
    EXPECT_EQ(0, c.customConstruct);
    EXPECT_EQ(1, c.restrictedInheritance);
    EXPECT_EQ(1, c.abstractBase);
    ASSERT_NE(nullptr, c.classFactory);
    EXPECT_NE(nullptr, dynamic_cast<ThingClass*>(c.classFactory(nullptr)));
    // The class table ends with id -1 and the URI list with null, so loops over them need no
    // count.
    EXPECT_EQ(-1, demo_classTable[1].classId);
    EXPECT_STREQ("demo", demo_uriList[0]);
    EXPECT_EQ(nullptr, demo_uriList[1]);
    EXPECT_EQ(8u, demo_methodCount);
    EXPECT_EQ(1u, demo_classCount);
    // Stops the test before the byte at index 2 is read from data that is too short.
    ASSERT_GE(demo_abcLength, 4u);
    EXPECT_EQ(0x2E, demo_abcData[2]);
}

}  // namespace
