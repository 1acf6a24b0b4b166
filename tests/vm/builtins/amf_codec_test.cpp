// The AMF3 writer and reader as native code uses them: tables that persist
// across values of one coder, the subclass hooks, the U29 limits, and the
// coder's tables surviving collections.
#include "tests/support/VmFixture.h"
#include "tests/vm/builtins/amf_core.h"

#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/builtins/Amf3Markers.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

using namespace amftest;

class AmfCodecTest : public qeltest::VmFixtureBase {
protected:
    void SetUp() override {
        startHeap(QzGC::GCConfig().mode, 512);
        core = new AmfCore(gc);
        ASSERT_NE(core->start(), nullptr);
        tl = core->toplevel;
    }
    void TearDown() override {
        delete core;
        stopHeap();
    }
    String* str(const char* s) { return core->internStringLatin1(s); }
    // The error id a throwing step ends with (0 when it does not throw).
    template <class F>
    int32_t errorOf(F&& step) {
        int32_t id = 0;
        core->guarded(std::forward<F>(step), &id);
        return id;
    }

    AmfCore* core = nullptr;
    Toplevel* tl = nullptr;
};

TEST_F(AmfCodecTest, OneWriterSharesItsTablesAcrossValues) {
    VectorWriter w(tl);
    ASSERT_TRUE(core->guarded([&] {
        ScriptObject* o = tl->objectClass->newObject();
        w.writeAtom(str("abc")->toAtom());
        w.writeAtom(str("abc")->toAtom());
        w.writeAtom(o->toAtom());
        w.writeAtom(o->toAtom());
        w.writeAtom(tl->objectClass->newObject()->toAtom());
    }));
    // The second string and object are references; a new object of the same
    // class refers to the traits written first.
    EXPECT_EQ(hexOf(w.bytes), "06 07 61 62 63 06 00 0A 0B 01 01 0A 00 0A 01 01");

    VectorReader r(tl, w.bytes);
    ASSERT_TRUE(core->guarded([&] {
        Atom a = r.readAtom();
        Atom b = r.readAtom();
        EXPECT_TRUE(String::equals(static_cast<String*>(atomPtr(a)), static_cast<String*>(atomPtr(b))));
        Atom o1 = r.readAtom();
        Atom o2 = r.readAtom();
        Atom o3 = r.readAtom();
        EXPECT_EQ(o1, o2);
        EXPECT_NE(o1, o3);
        EXPECT_TRUE(isObject(o3));
    }));
    EXPECT_EQ(r.available(), 0u);
}

TEST_F(AmfCodecTest, U29LimitsAndReading) {
    VectorWriter w(tl);
    ASSERT_TRUE(core->guarded([&] {
        w.writeU29(0x1FFFFFFF);
        w.writeU29(0x3FFF);
    }));
    EXPECT_EQ(hexOf(w.bytes), "FF FF FF FF FF 7F");
    EXPECT_EQ(errorOf([&] { w.writeU29(0x20000000); }), 2006);
    // The fourth byte contributes all eight bits.
    VectorReader r(tl, bytesOf("80 80 80 FF 81 00"));
    ASSERT_TRUE(core->guarded([&] {
        EXPECT_EQ(r.readU29(), 0xFFu);
        EXPECT_EQ(r.readU29(), 0x80u);
    }));
}

TEST_F(AmfCodecTest, DynamicPropertyWithNullNameIsRefused) {
    VectorWriter w(tl);
    EXPECT_EQ(errorOf([&] { w.writeDynamicProperty(nullptr, undefinedAtom); }), 2007);
    ASSERT_TRUE(core->guarded([&] { w.writeDynamicProperty(str("a"), makeIntAtom(1)); }));
    EXPECT_EQ(hexOf(w.bytes), "03 61 04 01");
}

// A subclass that writes booleans as integers and reads marker 20 as "hook".
class HookWriter final : public Amf3Writer {
public:
    explicit HookWriter(Toplevel* toplevel) : Amf3Writer(toplevel) {}
    void write(const void* buffer, uint32_t count) override {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + count);
    }
    bool writeAtomHook(Atom& value) override {
        if (isBoolean(value))
            value = makeIntAtom(atomBoolean(value) ? 1 : 0);
        return false;
    }
    std::vector<uint8_t> bytes;
};

class HookReader final : public Amf3Reader {
public:
    HookReader(Toplevel* toplevel, std::vector<uint8_t> data) : Amf3Reader(toplevel), in(toplevel, std::move(data)) {}
    uint32_t available() override { return in.available(); }
    void read(void* buffer, uint32_t count) override { in.read(buffer, count); }
    bool readAtomHook(uint8_t marker, Atom& out) override {
        if (marker != 20)
            return false;
        out = toplevel()->core()->internConstantStringLatin1("hook")->toAtom();
        return true;
    }
    VectorReader in;
};

TEST_F(AmfCodecTest, SubclassHooksComeFirst) {
    HookWriter w(tl);
    ASSERT_TRUE(core->guarded([&] { w.writeAtom(trueAtom); }));
    EXPECT_EQ(hexOf(w.bytes), "04 01");
    HookReader r(tl, bytesOf("14 14"));
    ASSERT_TRUE(core->guarded([&] {
        EXPECT_TRUE(String::equalsLatin1(static_cast<String*>(atomPtr(r.readAtom())), "hook"));
    }));
    VectorReader plain(tl, bytesOf("14"));
    EXPECT_EQ(errorOf([&] { plain.readAtom(); }), 2006);
}

// The coders hold their tables through roots of their own: collections in the
// middle of a stream keep every referenced string, object and descriptor,
// also for coders outside the scanned stack.
TEST_F(AmfCodecTest, TablesSurviveCollections) {
    auto w = std::make_unique<VectorWriter>(tl);
    Atom firstWritten = 0;
    ASSERT_TRUE(core->guarded([&] {
        for (int i = 0; i < 200; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "key%d", i);
            ScriptObject* o = tl->objectClass->newObject();
            o->setAtomProperty(core->internStringLatin1(name)->toAtom(), core->intToAtom(i));
            w->writeAtom(o->toAtom());
            if (i == 0)
                firstWritten = o->toAtom();
            o = nullptr;
            if (i % 50 == 0)
                gc->Collect(false);
        }
    }));
    // Object 0 again: still in the object table, written as reference 0.
    ASSERT_TRUE(core->guarded([&] { w->writeAtom(firstWritten); }));
    ASSERT_GE(w->bytes.size(), 2u);
    EXPECT_EQ(w->bytes[w->bytes.size() - 2], 0x0A);
    EXPECT_EQ(w->bytes.back(), 0x00);

    auto r = std::make_unique<VectorReader>(tl, w->bytes);
    int32_t sum = 0;
    Atom firstRead = 0;
    ASSERT_TRUE(core->guarded([&] {
        for (int i = 0; i < 200; i++) {
            ScriptObject* o = AvmCore::atomToScriptObject(r->readAtom());
            ASSERT_NE(o, nullptr);
            if (i == 0)
                firstRead = o->toAtom();
            char name[32];
            std::snprintf(name, sizeof name, "key%d", i);
            sum += core->atomToInt32(o->getAtomProperty(core->internStringLatin1(name)->toAtom()));
            o = nullptr;
            if (i % 50 == 0)
                gc->Collect(false);
        }
        EXPECT_EQ(r->readAtom(), firstRead);
    }));
    EXPECT_EQ(sum, 199 * 200 / 2);
}

} // namespace
