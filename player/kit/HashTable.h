#pragma once
// A chained hash table of opaque words (integers or pointers) whose
// allocation, hashing, key equality and entry release are virtual so that
// subclasses can replace them. Not locked: used on the main thread or under
// its owner's lock.

#include <cstdint>

namespace coreplayer {

class HashTable {
public:
    using Word = uintptr_t;

    struct Bucket {
        Bucket* next;
        Word key;
        Word value;
    };

    explicit HashTable(int32_t bucketCount);
    virtual ~HashTable();
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    virtual Bucket* allocBucket();
    virtual void freeBucket(Bucket* node);
    virtual Bucket** allocBucketArray(int32_t n);
    virtual void freeBucketArray(Bucket** array);
    virtual uint32_t hashKey(Word key);
    virtual int keysEqual(Word storedKey, Word probeKey);
    virtual void releaseEntry(Word key, Word value);

    bool insert(Word key, Word value);
    bool lookup(Word key, Word* value);
    bool remove(Word key);
    void removeAll();
    // Walk buckets by ascending index, each chain from its head. A callback
    // may remove the entry it is given.
    void forEachValue(void (*callback)(Word value, void* user), void* user);
    // Stops at the first callback result other than 1.
    void forEachEntry(int (*callback)(Word key, Word value, void* user), void* user);
    bool grow();

    int32_t count() const { return count_; }
    int32_t bucketCount() const { return bucketCount_; }

protected:
    void initBuckets(int32_t bucketCount);
    uint32_t bucketIndex(Word key, int32_t buckets) {
        return hashKey(key) % static_cast<uint32_t>(buckets);
    }

    Bucket** buckets_ = nullptr;
    int32_t count_ = 0;
    int32_t bucketCount_ = 0;
};

// Keys are C strings. Flag bit 0: keys compare byte for byte, else ASCII
// case-insensitively. Bit 1: the table owns its keys and frees them on
// release. The hash ignores case either way, so keys that differ only in
// case share a bucket.
class StringHashTable : public HashTable {
public:
    enum { kCaseSensitive = 1, kOwnsKeys = 2 };

    StringHashTable(int32_t bucketCount, int32_t flags) : HashTable(bucketCount), flags_(flags) {}
    ~StringHashTable() override;

    uint32_t hashKey(Word key) override;
    int keysEqual(Word storedKey, Word probeKey) override;
    void releaseEntry(Word key, Word value) override;

    bool insert(const char* key, Word value) { return HashTable::insert(toWord(key), value); }
    bool lookup(const char* key, Word* value) { return HashTable::lookup(toWord(key), value); }
    bool remove(const char* key) { return HashTable::remove(toWord(key)); }

    static Word toWord(const char* key) { return reinterpret_cast<Word>(key); }
    static const char* toKey(Word w) { return reinterpret_cast<const char*>(w); }

    int32_t flags() const { return flags_; }

private:
    int32_t flags_;
};

// h = (h rotated left by 4) XOR (byte upper-cased through the ASCII table).
uint32_t hashStringNoCase(const char* key);

} // namespace coreplayer
