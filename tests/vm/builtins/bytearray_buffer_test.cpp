// The ByteArray buffer as native callers see it: capacity steps, borrowed
// bytes that are never written, domain-memory subscribers, and the state left
// by failed codec runs.
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "tests/support/VmBlockCore.h"
#include "vm/Domain.h"
#include "vm/ErrorObject.h"
#include "vm/Exception.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ByteArray.h"
#include "vm/builtins/ByteArrayClass.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/Compression.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace skarvel;

// Drives ByteArray directly from native code on a real VM core and checks the state of its buffer
// after each step. SetUp builds heap, collector, core and toplevel in that order, and the tests
// take their arrays from fresh() or newByteArray(). Calls that should fail run through errorOf(),
// which turns a script throw into its error id. After a failure the tests look at length, position
// or ownership again, because a failed call must leave the array as it was.
class ByteArrayBuffer : public ::testing::Test {
protected:
    void SetUp() override {
        QzGC::GCHeap::init();
        QzGC::GCConfig c;
        // Test locals live outside the heap's view: no collection during a test.
        c.mode = QzGC::GCConfig::kDisabled;
        gc = new QzGC::GC(QzGC::GCHeap::getHeap(), c);
        enter = new QzGC::GCScopedEnter(gc);
        core = new qeltest::VmBlockCore(gc);
        core->start();
        toplevel = core->toplevel;
    }
    // Teardown runs in the reverse order of SetUp: the core goes while its collector is still
    // entered, and the heap goes last.
    void TearDown() override {
        delete core;
        delete enter;
        delete gc;
        QzGC::GCHeap::destroy();
    }

    // The reference points into a script object that the caller keeps no pointer to; it stays
    // valid because collection is disabled.
    ByteArray& fresh() { return newByteArray(toplevel)->getByteArray(); }

    // The error id a call throws, or 0.
    template <class F>
    int32_t errorOf(F f) {
        // The frame must be closed on both paths, by endTry after a normal return and by
        // beginCatch after a throw. The thrown atom is cast to ErrorObject unchecked, so `f` may
        // throw only Error objects, not other script values.
        ExceptionFrame ef;
        ef.beginTry(core);
        try {
            f();
            ef.endTry();
            return 0;
        } catch (const ScriptUnwind&) {
            ef.beginCatch();
            Atom a = core->exceptionAddr()->atom;
            auto* e = static_cast<ErrorObject*>(atomPtr(a));
            return e->m_slots_ErrorObject.m__errorID;
        }
    }

    QzGC::GC* gc = nullptr;
    QzGC::GCScopedEnter* enter = nullptr;
    qeltest::VmBlockCore* core = nullptr;
    Toplevel* toplevel = nullptr;
};

// Capacity starts at 4096 and doubles to 8192, but 20000 is more than the next doubling to 16384,
// so the request itself becomes the capacity.
TEST_F(ByteArrayBuffer, CapacityGrowsByDoublingAndLargeStepsFromTheScriptSetter) {
    ByteArray& a = fresh();
    EXPECT_EQ(a.capacity(), 0u);
    a.setLength(1);
    EXPECT_EQ(a.capacity(), 4096u);
    a.setLength(4097);
    EXPECT_EQ(a.capacity(), 8192u);
    a.setLength(20000);
    EXPECT_EQ(a.capacity(), 20000u);

    ByteArray& big = fresh();
    // This is one byte more than 0x1800000 (24 MiB), and the capacity becomes exactly twice that,
    // 0x3000000. The last byte, at index 0x1800000, must read as zero.
    big.setLength(0x1800001, true);
    EXPECT_EQ(big.capacity(), 50331648u);
    EXPECT_EQ(big.getArray()[0x1800000], 0);
    // Back below the step size from the setter, the block shrinks.
    big.setLength(100, true);
    EXPECT_EQ(big.getLength(), 100u);
    EXPECT_LT(big.capacity(), 50331648u);

    ByteArray& huge = fresh();
    // The maximum size itself is already refused. In the next call 0xFFFFFFF0 + 0x20 would wrap to
    // 0x10 in 32 bits, so the sum must be caught as an overflow and not taken for a small length.
    EXPECT_EQ(errorOf([&] { huge.ensureCapacity(ByteArray::kMaxSize); }), 1000);
    EXPECT_EQ(errorOf([&] { huge.ensureLength(0xFFFFFFF0u, 0x20); }), 1000);
    EXPECT_EQ(huge.getLength(), 0u);
}

TEST_F(ByteArrayBuffer, BorrowedBytesAreCopiedBeforeAnyWrite) {
    ByteArrayObject* owner = newByteArray(toplevel);
    uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    ByteArray& a = fresh();
    // Borrowing copies nothing: the array reports the caller's pointer and length, and a capacity
    // of 0 because it owns no block.
    a.setBorrowedBytes(owner, bytes, sizeof bytes);
    EXPECT_TRUE(a.isBorrowed());
    EXPECT_EQ(a.capacity(), 0u);
    EXPECT_EQ(a.getLength(), 6u);
    EXPECT_EQ(a.getArray(), bytes);
    a.setPosition(2);
    // The first write moves the contents to a block of the array's own. The lender's byte 2 stays
    // 3, while the copy holds 99 there and still has the untouched tail.
    a.writeByte(99);
    EXPECT_FALSE(a.isBorrowed());
    EXPECT_NE(a.getArray(), bytes);
    EXPECT_EQ(bytes[2], 3);
    EXPECT_EQ(a.getArray()[2], 99);
    EXPECT_EQ(a.getArray()[5], 6);

    // Indexed stores and compare-and-swap copy too.
    uint8_t words[8] = {0};
    ByteArray& b = fresh();
    b.setBorrowedBytes(owner, words, sizeof words);
    // The swap finds 0 and returns it, but the 7 goes to the copy, so the lender's word stays 0.
    EXPECT_EQ(b.compareAndSwapIntAt(4, 0, 7), 0);
    EXPECT_EQ(words[4], 0);
    ByteArray& c = fresh();
    c.setBorrowedBytes(owner, words, sizeof words);
    *c.getWritableBuffer(9) = 1;
    EXPECT_EQ(words[0], 0);
    // Index 9 lies past the 8 borrowed bytes, so asking for it also extends the length to 10.
    EXPECT_EQ(c.getLength(), 10u);
}

TEST_F(ByteArrayBuffer, FailedUncompressionOfBorrowedBytesPutsThemBack) {
    ByteArrayObject* owner = newByteArray(toplevel);
    uint8_t junk[40];
    // The bytes begin 0, 37, which cannot open a zlib stream: the low four bits of the first byte
    // must be 8 for deflate.
    for (int i = 0; i < 40; i++)
        junk[i] = uint8_t(i * 37);
    ByteArray& a = fresh();
    a.setBorrowedBytes(owner, junk, sizeof junk);
    a.setPosition(3);
    EXPECT_EQ(errorOf([&] { a.uncompress(ByteArray::kZlib); }), 2058);
    EXPECT_TRUE(a.isBorrowed());
    EXPECT_EQ(a.getArray(), junk);
    EXPECT_EQ(a.getLength(), 40u);
    EXPECT_EQ(a.getPosition(), 3u);

    // Compressing borrowed bytes leaves the owner's copy alone.
    a.compress(ByteArray::kDeflate);
    EXPECT_FALSE(a.isBorrowed());
    EXPECT_EQ(junk[1], 37);
    a.uncompress(ByteArray::kDeflate);
    ASSERT_EQ(a.getLength(), 40u);
    EXPECT_EQ(std::memcmp(a.getArray(), junk, 40), 0);
}

TEST_F(ByteArrayBuffer, DomainMemorySubscribersFollowTheArray) {
    ByteArrayObject* obj = newByteArray(toplevel);
    ByteArray& a = obj->getByteArray();
    DomainEnv* env = toplevel->domainEnv();
    a.setLength(100);
    EXPECT_FALSE(env->setDomainMemory(obj));
    a.setLength(1024);
    ASSERT_TRUE(env->setDomainMemory(obj));
    EXPECT_EQ(env->globalMemoryBase(), a.getArray());
    EXPECT_EQ(env->globalMemorySize(), 1024u);

    // While the environment uses the array as its memory, neither shrinking nor clearing may
    // succeed, or the published base and size would no longer match the block.
    EXPECT_EQ(errorOf([&] { a.setLength(100); }), 1506);
    EXPECT_EQ(errorOf([&] { a.clear(); }), 1506);
    EXPECT_EQ(a.getLength(), 1024u);

    // Growth moves the block; the environment hears of it.
    a.setPosition(1024);
    std::vector<uint8_t> more(100000, 7);
    a.write(more.data(), uint32_t(more.size()));
    EXPECT_EQ(env->globalMemoryBase(), a.getArray());
    // 1024 bytes plus the 100000 appended at the end.
    EXPECT_EQ(env->globalMemorySize(), 101024u);

    // Passing null detaches the array, and the shrink and clear refused above then go through.
    ASSERT_TRUE(env->setDomainMemory(nullptr));
    EXPECT_FALSE(a.hasSubscribers());
    a.setLength(10);
    a.clear();
    EXPECT_EQ(a.getLength(), 0u);
}

TEST_F(ByteArrayBuffer, LzmaHeaderCarriesPropertiesAndLength) {
    std::vector<uint8_t> data(5000);
    // The modulus 18 is the text's length without its terminating zero, so the data repeats and
    // packs well.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t("lorem ipsum dolor "[i % 18]);
    ByteArray& a = fresh();
    a.write(data.data(), uint32_t(data.size()));
    a.compress(ByteArray::kLzma);
    const uint8_t* h = a.getArray();
    ASSERT_GT(a.getLength(), 13u);
    EXPECT_EQ(h[0], 0x5D);
    EXPECT_EQ(compression::readLzmaLength(h), 5000u);
    // The length field takes eight little-endian bytes from offset 5; a length that fits 32 bits
    // leaves the upper four at zero.
    for (int i = 9; i < 13; i++)
        EXPECT_EQ(h[i], 0) << i;
    EXPECT_EQ(a.getPosition(), a.getLength());

    // A length that does not match, then the right one.
    uint32_t packed = a.getLength();
    // 5000 is 0x1388, so byte 5 held 0x88; 0x89 makes the header claim 5001 bytes. The failed run
    // must keep the packed bytes whole, since the same array is then repaired and unpacked.
    a.getWritableBuffer(5)[0] = 0x89;
    EXPECT_EQ(errorOf([&] { a.uncompress(ByteArray::kLzma); }), 2058);
    EXPECT_EQ(a.getLength(), packed);
    compression::writeLzmaLength(a.getWritableBuffer(0), 5000);
    a.uncompress(ByteArray::kLzma);
    ASSERT_EQ(a.getLength(), 5000u);
    EXPECT_EQ(std::memcmp(a.getArray(), data.data(), data.size()), 0);
    EXPECT_EQ(a.getPosition(), 0u);
}

} // namespace
