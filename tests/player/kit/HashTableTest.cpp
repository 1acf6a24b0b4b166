/*
 * Checks a chained hash table with word-sized keys and values, and its variant keyed by strings.
 * Entries go to the head of their bucket's chain, and the bucket array doubles once the table is
 * half full, so both the iteration order and the bucket counts can be predicted and are compared
 * exactly. Subclasses override the virtual hooks for releasing and allocating, to watch the order
 * of releases and to force failures.
 */
#include "player/kit/HashTable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "player/kit/CStringLibrary.h"

using namespace coreplayer;
using Word = HashTable::Word;

namespace {

// Records releases so that replacement and removal order can be checked.
class RecordingTable : public HashTable {
public:
    using HashTable::HashTable;
    // The entries are removed here because, once the base destructor runs, virtual calls no longer
    // reach this class's releaseEntry. The released vector is still alive during this body.
    ~RecordingTable() override { removeAll(); }
    void releaseEntry(Word key, Word value) override { released.emplace_back(key, value); }
    std::vector<std::pair<Word, Word>> released;
};

// A table whose node allocation can be made to fail.
class FailingTable : public HashTable {
public:
    using HashTable::HashTable;
    // Neither override acts while the base constructor runs, so the first bucket array comes from
    // the base class. The flags affect only later calls.
    Bucket* allocBucket() override { return failNodes ? nullptr : HashTable::allocBucket(); }
    Bucket** allocBucketArray(int32_t n) override { return failArrays ? nullptr : HashTable::allocBucketArray(n); }
    bool failNodes = false;
    bool failArrays = false;
};

// The callback has no captures, so it can be passed as a plain function pointer; the vector
// travels through the void pointer. Returning 1 continues the iteration.
std::vector<Word> keysInOrder(HashTable& t) {
    std::vector<Word> keys;
    t.forEachEntry([](Word k, Word, void* u) {
        static_cast<std::vector<Word>*>(u)->push_back(k);
        return 1;
    }, &keys);
    return keys;
}

TEST(HashTable, GrowsAtHalfFull) {
    HashTable small(15);
    for (Word k = 1; k <= 6; ++k) ASSERT_TRUE(small.insert(k, k * 10));
    EXPECT_EQ(small.bucketCount(), 15);
    ASSERT_TRUE(small.insert(7, 70)); // 7 >= 15 / 2
    EXPECT_EQ(small.bucketCount(), 30);
    for (Word k = 1; k <= 7; ++k) {
        Word v = 0;
        ASSERT_TRUE(small.lookup(k, &v));
        EXPECT_EQ(v, k * 10);
    }

    HashTable big(127);
    for (Word k = 0; k < 62; ++k) big.insert(k * 1000, k);
    EXPECT_EQ(big.bucketCount(), 127);
    // The limit is 127 / 2 = 63 by integer division: 62 entries leave the array alone and this one
    // doubles it.
    big.insert(99999, 1); // the 63rd entry
    EXPECT_EQ(big.bucketCount(), 254);
    EXPECT_EQ(big.count(), 63);
}

TEST(HashTable, ReplacingReleasesTheOldPairFirst) {
    RecordingTable t(15);
    t.insert(5, 50);
    t.insert(5, 51);
    EXPECT_EQ(t.count(), 1);
    ASSERT_EQ(t.released.size(), 1u);
    EXPECT_EQ(t.released[0], std::make_pair(Word(5), Word(50)));
    Word v = 0;
    EXPECT_TRUE(t.lookup(5, &v));
    EXPECT_EQ(v, 51u);
    EXPECT_TRUE(t.remove(5));
    EXPECT_FALSE(t.remove(5));
    EXPECT_EQ(t.released.back(), std::make_pair(Word(5), Word(51)));
    EXPECT_EQ(t.count(), 0);
}

// With no buckets a key has no index, as a remainder by 0 is undefined, so each operation has to
// refuse first. The failed lookup leaves v at 7.
TEST(HashTable, ZeroBucketsRejectsEverything) {
    HashTable t(0);
    EXPECT_FALSE(t.insert(1, 1));
    Word v = 7;
    EXPECT_FALSE(t.lookup(1, &v));
    EXPECT_EQ(v, 7u);
    EXPECT_FALSE(t.remove(1));
    EXPECT_FALSE(t.grow());
    EXPECT_EQ(t.bucketCount(), 0);
    t.forEachValue([](Word, void*) { FAIL(); }, nullptr);
}

TEST(HashTable, AllocationFailuresLeaveTheTableValid) {
    FailingTable t(4);
    t.failNodes = true;
    EXPECT_FALSE(t.insert(1, 1));
    EXPECT_EQ(t.count(), 0);
    t.failNodes = false;
    t.failArrays = true;
    EXPECT_TRUE(t.insert(1, 1));
    // With 4 buckets the limit is 2, so this insert tries to grow. Growth only shortens the
    // chains, so its failure must not fail the insert.
    EXPECT_TRUE(t.insert(2, 2)); // growth fails: still inserted, old size kept
    EXPECT_EQ(t.bucketCount(), 4);
    Word v = 0;
    EXPECT_TRUE(t.lookup(2, &v));
    FailingTable none(8);
    EXPECT_EQ(none.bucketCount(), 8);
}

TEST(HashTable, IterationOrderAndGrowthReversal) {
    HashTable t(100);
    // Keys 1, 101 and 201 share bucket 1; the last inserted is first.
    t.insert(1, 0);
    t.insert(101, 0);
    t.insert(201, 0);
    t.insert(0, 0);
    EXPECT_EQ(keysInOrder(t), (std::vector<Word>{0, 201, 101, 1}));
    // Doubling to 200 buckets: 1 and 201 land in bucket 1, reversed.
    ASSERT_TRUE(t.grow());
    // Growth walks the old chain 201, 101, 1 and puts each entry at the head of its new bucket.
    // 201 goes in first and 1 lands before it, while 101 moves to bucket 101 and so comes last.
    EXPECT_EQ(keysInOrder(t), (std::vector<Word>{0, 1, 201, 101}));
}

TEST(HashTable, ForEachEntryStopsAndCallbacksMayRemoveTheirEntry) {
    HashTable t(64);
    for (Word k = 0; k < 20; ++k) t.insert(k, k);
    int seen = 0;
    t.forEachEntry([](Word, Word, void* u) {
        return ++*static_cast<int*>(u) == 3 ? 0 : 1;
    }, &seen);
    EXPECT_EQ(seen, 3);

    struct Ctx { HashTable* t; int visits; };
    Ctx ctx{&t, 0};
    // A callback may remove the entry it was called for, so the iteration must have read the next
    // link before calling. Twenty visits show that no entry is skipped or met twice.
    t.forEachEntry([](Word k, Word, void* u) {
        auto* c = static_cast<Ctx*>(u);
        ++c->visits;
        if (k % 2 == 0) c->t->remove(k);
        return 1;
    }, &ctx);
    EXPECT_EQ(ctx.visits, 20);
    EXPECT_EQ(t.count(), 10);

    int values = 0;
    t.forEachValue([](Word v, void* u) {
        EXPECT_EQ(v % 2, 1u);
        ++*static_cast<int*>(u);
    }, &values);
    EXPECT_EQ(values, 10);
    t.removeAll();
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.bucketCount(), 64); // removeAll keeps the array
    EXPECT_TRUE(t.insert(3, 3));
}

TEST(HashTable, PointerKeysHashByTheirLow32Bits) {
    HashTable t(15);
    // The low 32 bits of this key are 5, so it shares a bucket with the key 5. Only a comparison
    // of the full words keeps the two apart.
    Word hi = (Word(1) << 40) | 5;
    t.insert(hi, 1);
    t.insert(5, 2);
    Word v = 0;
    EXPECT_TRUE(t.lookup(hi, &v));
    EXPECT_EQ(v, 1u);
    EXPECT_TRUE(t.lookup(5, &v));
    EXPECT_EQ(v, 2u);
}

TEST(StringHashTable, CaseRulesAndSharedBuckets) {
    StringHashTable folded(15, 0);
    folded.insert("Content-Type", 1);
    Word v = 0;
    EXPECT_TRUE(folded.lookup("content-type", &v));
    EXPECT_TRUE(folded.lookup("CONTENT-TYPE", &v));
    EXPECT_FALSE(folded.lookup("content_type", &v));
    EXPECT_EQ(hashStringNoCase("AbC"), hashStringNoCase("aBc"));
    EXPECT_EQ(hashStringNoCase(""), 0u);
    // The hash folds letters to upper case, shifts the sum by four bits and mixes in the next
    // character: 0x410 ^ 0x42 = 0x452.
    EXPECT_EQ(hashStringNoCase("ab"), ((uint32_t('A') << 4) ^ uint32_t('B')));

    StringHashTable exact(15, StringHashTable::kCaseSensitive);
    // The hash ignores case even in a case-sensitive table; only the key comparison tells these
    // two apart.
    exact.insert("Key", 1);
    exact.insert("key", 2);
    EXPECT_EQ(exact.count(), 2);
    ASSERT_TRUE(exact.lookup("Key", &v));
    EXPECT_EQ(v, 1u);
    ASSERT_TRUE(exact.lookup("key", &v));
    EXPECT_EQ(v, 2u);
    EXPECT_FALSE(exact.lookup("KEY", &v));
    // Both live in the same bucket: iteration meets them one after another.
    std::vector<std::string> order;
    exact.forEachEntry([](Word k, Word, void* u) {
        static_cast<std::vector<std::string>*>(u)->push_back(StringHashTable::toKey(k));
        return 1;
    }, &order);
    EXPECT_EQ(order, (std::vector<std::string>{"key", "Key"}));
}

TEST(StringHashTable, OwnedKeysAreFreed) {
    // Run under the sanitizer build, a missed or double free shows here.
    auto* t = new StringHashTable(15, StringHashTable::kOwnsKeys);
    t->insert(duplicateCString("alpha"), 1);
    // Without kCaseSensitive this matches "alpha", which is why the count below is 2 and not 3.
    t->insert(duplicateCString("ALPHA"), 2); // replaces: the old key is freed
    t->insert(duplicateCString("beta"), 3);
    EXPECT_EQ(t->count(), 2);
    // The literal is used only for the lookup. What gets freed is the stored copy, so keys passed
    // to insert must come from the heap, while those passed to remove need not.
    EXPECT_TRUE(t->remove("Beta"));
    delete t;
}

} // namespace
