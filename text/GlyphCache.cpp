/*
 * Caches glyph records or rendered images under fixed-length word keys, within a byte budget and
 * an entry limit. Every entry sits in two lists at once: a hash chain, which lookup searches, and
 * a recency list, from whose old end insert and purgeOlderThan evict. The cache owns the records
 * it holds, but has only one counted reference to each image, so an image in use elsewhere
 * outlives its entry or blocks the eviction.
 */
#include "text/GlyphCache.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "text/DistanceField.h"

namespace coreplayer {

// Missing, empty or oversized input hashes to 0. Bytes are combined by hand, so data needs no
// alignment and the result does not depend on the machine's byte order.
uint32_t superFastHash(const uint8_t* data, size_t length)
{
    if (!data || !length || length > 0x7fffffff)
        return 0;
    auto get16 = [](const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; };
    uint32_t hash = uint32_t(length), tmp;
    const size_t rem = length & 3;
    for (size_t n = length >> 2; n > 0; --n) {
        hash += get16(data);
        tmp = (get16(data + 2) << 11) ^ hash;
        hash = (hash << 16) ^ tmp;
        data += 4;
        hash += hash >> 11;
    }
    switch (rem) {
    case 3:
        hash += get16(data);
        hash ^= hash << 16;
        hash ^= uint32_t(data[2]) << 18;
        hash += hash >> 11;
        break;
    case 2:
        hash += get16(data);
        hash ^= hash << 11;
        hash += hash >> 17;
        break;
    case 1:
        hash += data[0];
        hash ^= hash << 10;
        hash += hash >> 1;
        break;
    default: break;
    }
    hash ^= hash << 3;
    hash += hash >> 5;
    hash ^= hash << 2;
    hash += hash >> 15;
    hash ^= hash << 10;
    return hash;
}

namespace {

inline void lookup2Mix(uint32_t& a, uint32_t& b, uint32_t& c)
{
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}

}  // namespace

// Takes three words per round and up to two left over: 7 words make two rounds, with the last word
// added to a. The length in bytes goes into c before the final mix.
uint32_t lookup2Hash(const uint32_t* k, uint32_t count, uint32_t initial)
{
    uint32_t a = 0x9e3779b9u, b = 0x9e3779b9u, c = initial;
    uint32_t len = count;
    while (len >= 3) {
        a += k[0];
        b += k[1];
        c += k[2];
        lookup2Mix(a, b, c);
        k += 3;
        len -= 3;
    }
    c += count << 2;
    if (len == 2)
        b += k[1];
    if (len >= 1)
        a += k[0];
    lookup2Mix(a, b, c);
    return c;
}

// Allocated in one block with the key words directly behind the struct. As link may point into the
// bucket array, that array must not be resized while entries exist.
struct GlyphCache::Entry {
    Entry* chainNext;
    Entry** link;  // the pointer that points at this entry in its chain
    Entry* newer;
    Entry* older;
    void* payload;
    uint32_t stamp;
    uint32_t* key() { return reinterpret_cast<uint32_t*>(this + 1); }
};

std::unique_ptr<GlyphCache> GlyphCache::create(uint32_t byteBudget, uint32_t maxEntries, int32_t kind,
                                               int32_t hashBits, int32_t keyWords)
{
    if (kind < 0 || kind > 1 || !byteBudget || !maxEntries || keyWords <= 0 || keyWords > 64 || hashBits < 0 ||
        hashBits > 24)
        return nullptr;
    std::unique_ptr<GlyphCache> cache(new GlyphCache());
    cache->byteBudget_ = byteBudget;
    cache->maxEntries_ = maxEntries;
    cache->kind_ = kind;
    cache->keyWords_ = keyWords;
    cache->buckets_.assign(size_t(1) << hashBits, nullptr);
    cache->bucketMask_ = uint32_t((size_t(1) << hashBits) - 1);
    // A fixed charge per entry on top of its payload, for example 56 bytes with 8 key words.
    cache->entryOverhead_ = uint32_t(4 * keyWords + 24);
    return cache;
}

GlyphCache::~GlyphCache()
{
    for (Entry* e = leastRecent_; e;) {
        Entry* next = e->newer;
        if (kind_ == kImplicitGlyphs)
            freeImplicitGlyph(static_cast<ImplicitGlyph*>(e->payload));
        else
            releaseGlyphImageReference(static_cast<GlyphImage*>(e->payload));
        std::free(e);
        e = next;
    }
}

// The size is read again at eviction to undo what insert added, so a payload's size fields must
// not change while it is cached.
size_t GlyphCache::payloadSize(const void* payload) const
{
    if (kind_ == kImplicitGlyphs)
        return static_cast<const ImplicitGlyph*>(payload)->totalSize;
    return static_cast<const GlyphImage*>(payload)->byteSize();
}

GlyphCache::Entry** GlyphCache::chainFor(const uint32_t* key)
{
    return &buckets_[lookup2Hash(key, uint32_t(keyWords_), 0x12311998u) & bucketMask_];
}

// Without touch, a hit leaves order, stamp and hit count alone, but a miss is counted either way.
// The payload returned stays the cache's, and a later insert may free it; a raised count on an
// image prevents that.
void* GlyphCache::lookup(const uint32_t* key, bool touch, uint32_t now)
{
    for (Entry* e = *chainFor(key); e; e = e->chainNext) {
        if (std::memcmp(e->key(), key, 4 * size_t(keyWords_)) != 0)
            continue;
        if (touch) {
            if (e != mostRecent_) {
                unlinkRecency(e);
                e->older = mostRecent_;
                e->newer = nullptr;
                mostRecent_->newer = e;
                mostRecent_ = e;
            }
            ++hits_;
            e->stamp = now;
        }
        return e->payload;
    }
    ++misses_;
    return nullptr;
}

void GlyphCache::unlinkRecency(Entry* e)
{
    (e->newer ? e->newer->older : mostRecent_) = e->older;
    (e->older ? e->older->newer : leastRecent_) = e->newer;
    e->newer = e->older = nullptr;
}

// On false the payload remains the caller's; on true the cache holds it. Duplicates are not looked
// for: a second entry with the same key goes to the chain's end, and lookup keeps finding the
// first.
bool GlyphCache::insert(const uint32_t* key, void* payload, uint32_t now)
{
    if (!payload)
        return false;
    const size_t size = payloadSize(payload);
    if (size > byteBudget_)
        return false;
    auto* e = static_cast<Entry*>(std::malloc(sizeof(Entry) + 4 * size_t(keyWords_)));
    if (!e)
        throw std::bad_alloc();
    Entry** link = chainFor(key);
    while (*link)
        link = &(*link)->chainNext;
    *link = e;
    e->chainNext = nullptr;
    e->link = link;
    std::memcpy(e->key(), key, 4 * size_t(keyWords_));
    e->payload = payload;
    e->stamp = now;
    e->newer = nullptr;
    e->older = mostRecent_;
    (mostRecent_ ? mostRecent_->newer : leastRecent_) = e;
    mostRecent_ = e;
    const bool full = entryCount_ >= maxEntries_;
    ++entryCount_;
    bytesUsed_ += uint32_t(size) + entryOverhead_;
    if (kind_ == kImages)
        ++static_cast<GlyphImage*>(payload)->refCount;
    // The new entry itself is never evicted: its payload is in use.
    if (full && leastRecent_ != e)
        evict(leastRecent_);
    // The overhead counts here but not in the size check above, so a single large entry may leave
    // usage over the budget. A refusal must end the loop, as the same oldest entry would be tried
    // again.
    while (bytesUsed_ > byteBudget_ && leastRecent_ != e)
        if (!evict(leastRecent_))
            break;
    return true;
}

bool GlyphCache::evict(Entry* e)
{
    // A count above 1 means someone besides the cache holds the image.
    if (kind_ == kImages && static_cast<GlyphImage*>(e->payload)->refCount > 1)
        return false;
    // Unlink from the chain: the next entry takes this entry's link.
    *e->link = e->chainNext;
    if (e->chainNext)
        e->chainNext->link = e->link;
    unlinkRecency(e);
    // This must precede the release, since the size is read from the payload.
    bytesUsed_ -= uint32_t(payloadSize(e->payload)) + entryOverhead_;
    --entryCount_;
    if (kind_ == kImplicitGlyphs)
        freeImplicitGlyph(static_cast<ImplicitGlyph*>(e->payload));
    else
        releaseGlyphImageReference(static_cast<GlyphImage*>(e->payload));
    std::free(e);
    return true;
}

// Entries stamped exactly cutoff go too. Stopping at the first newer stamp relies on callers
// passing a now that never decreases; an image still held also ends the purge.
void GlyphCache::purgeOlderThan(uint32_t cutoff)
{
    while (leastRecent_ && leastRecent_->stamp <= cutoff)
        if (!evict(leastRecent_))
            break;
}

}  // namespace coreplayer
