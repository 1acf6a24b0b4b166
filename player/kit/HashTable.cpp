/*
 * Chains entries off an array indexed by hash modulo its length, and doubles the array as entries
 * accumulate. Insert, lookup and remove pick a chain through hashKey and walk it with keysEqual,
 * so overrides must agree: equal keys need equal hashes. Replaced and removed entries pass through
 * releaseEntry, the hook where a subclass frees what it owns. StringHashTable applies this to C
 * strings.
 */
#include "player/kit/HashTable.h"

#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/kit/CStringLibrary.h"
#include "player/kit/ObjectTooLarge.h"

namespace coreplayer {

HashTable::HashTable(int32_t bucketCount) { initBuckets(bucketCount); }

// Virtual calls made here reach HashTable's own versions, so a subclass that overrides
// releaseEntry has to call removeAll in its own destructor; this call then finds count_ at 0.
HashTable::~HashTable() {
    removeAll();
    freeBucketArray(buckets_);
    buckets_ = nullptr;
}

// With a count of zero or less, or a failed allocation, buckets_ stays null: insert, lookup and
// remove answer false and the walks visit nothing.
void HashTable::initBuckets(int32_t bucketCount) {
    buckets_ = nullptr;
    bucketCount_ = 0;
    count_ = 0;
    if (bucketCount <= 0) return;
    Bucket** array = allocBucketArray(bucketCount);
    if (!array) return;
    std::memset(array, 0, sizeof(Bucket*) * static_cast<size_t>(bucketCount));
    buckets_ = array;
    bucketCount_ = bucketCount;
}

HashTable::Bucket* HashTable::allocBucket() {
    return static_cast<Bucket*>(QzGC::systemAlloc(sizeof(Bucket), QzGC::kSystemAllocZero));
}

void HashTable::freeBucket(Bucket* node) { QzGC::systemFreeIfNotNull(node); }

HashTable::Bucket** HashTable::allocBucketArray(int32_t n) {
    if (n >= (1 << 30)) abortObjectTooLarge();
    return static_cast<Bucket**>(QzGC::systemAlloc(sizeof(Bucket*) * static_cast<size_t>(n), 0));
}

void HashTable::freeBucketArray(Bucket** array) { QzGC::systemFreeIfNotNull(array); }

uint32_t HashTable::hashKey(Word key) { return static_cast<uint32_t>(key); }

int HashTable::keysEqual(Word storedKey, Word probeKey) { return storedKey == probeKey ? 1 : 0; }

void HashTable::releaseEntry(Word, Word) {}

bool HashTable::insert(Word key, Word value) {
    if (!buckets_) return false;
    uint32_t i = bucketIndex(key, bucketCount_);
    Bucket* node = buckets_[i];
    while (node && keysEqual(node->key, key) != 1) node = node->next;
    if (node) {
        // The old key goes with the old value and the node takes the new key, so a key stored
        // inside its value stays paired with it.
        releaseEntry(node->key, node->value);
    } else {
        node = allocBucket();
        if (!node) return false;
        node->next = buckets_[i];
        buckets_[i] = node;
        ++count_;
    }
    node->key = key;
    node->value = value;
    // From 15 buckets, the seventh entry meets 15 / 2 = 7 and the array grows to 30. The entry is
    // already linked, so a failed grow still answers true.
    if (count_ >= bucketCount_ / 2) grow();
    return true;
}

bool HashTable::lookup(Word key, Word* value) {
    if (!buckets_) return false;
    for (Bucket* node = buckets_[bucketIndex(key, bucketCount_)]; node; node = node->next) {
        if (keysEqual(node->key, key) == 1) {
            if (value) *value = node->value;
            return true;
        }
    }
    return false;
}

bool HashTable::remove(Word key) {
    if (!buckets_) return false;
    Bucket** link = &buckets_[bucketIndex(key, bucketCount_)];
    for (Bucket* node = *link; node; link = &node->next, node = node->next) {
        if (keysEqual(node->key, key) == 1) {
            *link = node->next;
            // The node is already unlinked, and key must not be read after this call: it may point
            // into the entry being released.
            releaseEntry(node->key, node->value);
            freeBucket(node);
            --count_;
            return true;
        }
    }
    return false;
}

void HashTable::removeAll() {
    if (count_ == 0) return;
    for (int32_t i = 0; i < bucketCount_; ++i) {
        while (Bucket* node = buckets_[i]) {
            buckets_[i] = node->next;
            releaseEntry(node->key, node->value);
            freeBucket(node);
        }
    }
    count_ = 0;
}

void HashTable::forEachValue(void (*callback)(Word, void*), void* user) {
    for (int32_t i = 0; i < bucketCount_; ++i) {
        for (Bucket* node = buckets_[i]; node;) {
            Bucket* next = node->next; // the callback may remove this entry
            callback(node->value, user);
            node = next;
        }
    }
}

void HashTable::forEachEntry(int (*callback)(Word, Word, void*), void* user) {
    for (int32_t i = 0; i < bucketCount_; ++i) {
        for (Bucket* node = buckets_[i]; node;) {
            Bucket* next = node->next;
            if (callback(node->key, node->value, user) != 1) return;
            node = next;
        }
    }
}

bool HashTable::grow() {
    if (!buckets_) return false;
    if (bucketCount_ >= (1 << 29)) abortObjectTooLarge();
    const int32_t newCount = bucketCount_ * 2;
    Bucket** array = allocBucketArray(newCount);
    if (!array) return false;
    std::memset(array, 0, sizeof(Bucket*) * static_cast<size_t>(newCount));
    for (int32_t i = 0; i < bucketCount_; ++i) {
        for (Bucket* node = buckets_[i]; node;) {
            Bucket* next = node->next;
            // Nodes are relinked, not copied, but each key is hashed again, so stored keys must
            // stay readable and unchanged.
            uint32_t j = bucketIndex(node->key, newCount);
            node->next = array[j];
            array[j] = node;
            node = next;
        }
    }
    freeBucketArray(buckets_);
    buckets_ = array;
    bucketCount_ = newCount;
    return true;
}

uint32_t hashStringNoCase(const char* key) {
    uint32_t h = 0;
    if (!key) return h;
    // For "ab", 'a' folds to 0x41, then 'b' gives 0x410 ^ 0x42 = 0x452, the same as for "AB".
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(key); *p; ++p)
        h = ((h << 4) | (h >> 28)) ^ foldUpper(*p);
    return h;
}

StringHashTable::~StringHashTable() { removeAll(); }

uint32_t StringHashTable::hashKey(Word key) { return hashStringNoCase(toKey(key)); }

int StringHashTable::keysEqual(Word storedKey, Word probeKey) {
    const char* a = toKey(storedKey);
    const char* b = toKey(probeKey);
    // A null key equals only another null; it hashes to 0 like the empty string, so the two can
    // meet in one chain.
    if (!a || !b) return a == b ? 1 : 0;
    int diff = (flags_ & kCaseSensitive) ? std::strcmp(a, b) : compareNoCase(a, b);
    return diff == 0 ? 1 : 0;
}

void StringHashTable::releaseEntry(Word key, Word) {
    // Owned keys must therefore come from the system allocator.
    if (flags_ & kOwnsKeys) QzGC::systemFreeIfNotNull(const_cast<char*>(toKey(key)));
}

} // namespace coreplayer
