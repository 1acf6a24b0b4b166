#pragma once
// The glyph caches: an LRU hash cache with a byte budget, used once for the
// distance-field records of glyphs (owned by the cache) and once for their
// rendered images (shared by reference count with the glyphs being drawn),
// and the hashes that key them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace coreplayer {

// Paul Hsieh's hash of a byte range (the font key of a font's glyph data).
uint32_t superFastHash(const uint8_t* data, size_t length);
// Bob Jenkins' lookup2 hash of 32-bit words.
uint32_t lookup2Hash(const uint32_t* words, uint32_t count, uint32_t initial);

class GlyphCache {
public:
    enum Kind : int32_t { kImplicitGlyphs = 0, kImages = 1 };

    // Null when the kind is unknown or a budget or the key length is 0.
    static std::unique_ptr<GlyphCache> create(uint32_t byteBudget, uint32_t maxEntries, int32_t kind,
                                              int32_t hashBits, int32_t keyWords);
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The payload under the key, or null; with touch a hit becomes the most
    // recent entry and takes the time stamp.
    void* lookup(const uint32_t* key, bool touch, uint32_t now);
    // Adds the payload under a key that lookup did not find; true when the
    // cache took it (an image cache then holds a reference of its own). A
    // refused payload stays with the caller.
    bool insert(const uint32_t* key, void* payload, uint32_t now);
    // Evicts, from the least recent end, every entry last used at or
    // before cutoff (stopping at an image still in use).
    void purgeOlderThan(uint32_t cutoff);
    // Evicts what can be evicted.
    void clear() { purgeOlderThan(0xffffffffu); }

    uint32_t bytesUsed() const { return bytesUsed_; }
    uint32_t byteBudget() const { return byteBudget_; }
    uint32_t entryCount() const { return entryCount_; }
    uint32_t hits() const { return hits_; }
    uint32_t misses() const { return misses_; }
    int32_t keyWords() const { return keyWords_; }

private:
    struct Entry;
    GlyphCache() = default;
    size_t payloadSize(const void* payload) const;
    Entry** chainFor(const uint32_t* key);
    // False when the entry's image is still used by a glyph being drawn.
    bool evict(Entry* e);
    void unlinkRecency(Entry* e);

    uint32_t byteBudget_ = 0, bytesUsed_ = 0, maxEntries_ = 0, entryCount_ = 0;
    int32_t kind_ = 0, keyWords_ = 0;
    uint32_t hits_ = 0, misses_ = 0, bucketMask_ = 0, entryOverhead_ = 0;
    std::vector<Entry*> buckets_;
    Entry* mostRecent_ = nullptr;
    Entry* leastRecent_ = nullptr;
};

}  // namespace coreplayer
