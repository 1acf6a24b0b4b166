#pragma once
// The purgeable bitmap cache: a most-recently-used list of pixel memory that
// can be given back and rebuilt later (decoded images, reduced copies) or is
// only counted (BitmapData surfaces). Every use restamps an item with the
// frame counter; what stayed unused for the maximum age is purged at the
// next tick, everything purgeable goes on a pause or a memory warning, and a
// decode that needs room purges from the least recently used end.
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_set>

namespace coreplayer {

class BitmapCache;

class BitmapCacheItem {
public:
    enum Category : int32_t {
        kDecodedImage = 1, kHalfSizeLevel = 2, kBitmapDataSurface = 3, kConvertedSurface = 4,
        kScaledCopy = 6, kClonedSurface = 7, kGpuCopy = 8
    };

    // Bound to cache for its life (a cache that goes first lets it go).
    explicit BitmapCacheItem(BitmapCache* cache);
    // Leaves the cache's list.
    virtual ~BitmapCacheItem();
    BitmapCacheItem(const BitmapCacheItem&) = delete;
    BitmapCacheItem& operator=(const BitmapCacheItem&) = delete;

    virtual int32_t category() const = 0;
    virtual uint64_t byteSize() const = 0;
    // True when the pixels may be given back now (never while locked).
    virtual bool purgeable() = 0;
    // Gives the pixels back; the item leaves the list.
    virtual void purge() = 0;
    virtual void rebuild() {}

    // Adds the item at the head (once), stamped; its size counted.
    void registerItem();
    void unregisterItem();
    void touch();
    bool inList() const;
    uint32_t stamp() const { return stamp_; }
    BitmapCache* cache() const { return cache_; }

private:
    friend class BitmapCache;
    uint32_t stamp_ = 0;
    BitmapCacheItem* prev_ = nullptr; // towards the head
    BitmapCacheItem* next_ = nullptr; // towards the tail
    BitmapCache* cache_;
    // What was added to the totals, taken off again whatever the size is by
    // then.
    uint64_t counted_ = 0;
    int32_t countedCategory_ = 0;
};

// Pixel memory that is only counted, never given back (the surface of a
// BitmapData): it keeps its category's total and the cache's list.
class CountedCacheItem final : public BitmapCacheItem {
public:
    CountedCacheItem(BitmapCache* cache, int32_t category, uint64_t bytes)
        : BitmapCacheItem(cache), category_(category), bytes_(bytes) {}
    int32_t category() const override { return category_; }
    uint64_t byteSize() const override { return bytes_; }
    bool purgeable() override { return false; }
    void purge() override {}

private:
    int32_t category_;
    uint64_t bytes_;
};

class BitmapCache {
public:
    static constexpr int32_t kCategories = 19;
    static constexpr uint32_t kMaxAge = 300;
    static constexpr uint32_t kPurgeAll = 0xFFFFFFFFu;

    BitmapCache();
    ~BitmapCache();
    BitmapCache(const BitmapCache&) = delete;
    BitmapCache& operator=(const BitmapCache&) = delete;

    // The cache of items that belong to no player (each player has its
    // own: one player's pause gives back its own images only).
    static BitmapCache& shared();

    void add(BitmapCacheItem* item);
    void remove(BitmapCacheItem* item);
    void touch(BitmapCacheItem* item);
    // Once per frame: purges what was unused for more than the maximum age
    // (everything purgeable when the stamp wraps).
    void tick();
    // Purges every purgeable item stamped below limit; the bytes given back.
    uint64_t purgeOlderThan(uint32_t limit);
    // Purges from the least recently used end until bytes are given back.
    uint64_t purgeBytes(uint64_t bytes);

    uint32_t useStamp() const { return stamp_; }
    void setUseStamp(uint32_t stamp) { stamp_ = stamp; }
    // Entry 0 is the total of every category.
    uint64_t totalBytes(int32_t category = 0) const;
    // The same over every cache of the process (the memory figures).
    static uint64_t totalBytesOfEvery(int32_t category = 0);
    int32_t itemCount(int32_t category) const;
    // The bytes of decoded images and their reduced copies above which a
    // decode first purges the least recently used of them; no one image
    // may be larger (a bound on what damaged or hostile data can ask for).
    uint64_t byteLimit() const { return limit_; }
    void setByteLimit(uint64_t bytes) { limit_ = bytes; }
    // The bytes of the items the limit bounds.
    uint64_t imageBytes() const;
    // Purges the least recently used items until the image bytes are
    // within the limit, or nothing more can be purged.
    void trimToLimit();

    // The owner's answer to a decode that found bad content (a JPEG with a
    // bad Huffman table): its player marks the content invalid. Set before
    // the cache holds items; without one a report does nothing.
    void setBadDataHandler(std::function<void()> handler) { badData_ = std::move(handler); }
    void reportBadData() {
        if (badData_) badData_();
    }

private:
    friend class BitmapCacheItem;
    void unlink(BitmapCacheItem* item);
    // Purges items (stamped below stampLimit when byStamp) until bytes are
    // given back.
    uint64_t purgeWalk(bool byStamp, uint32_t stampLimit, uint64_t bytes);
    static int32_t slot(int32_t category) { return category > 0 && category < kCategories ? category : 0; }

    uint32_t stamp_ = 0;
    uint64_t totals_[kCategories] = {};
    int32_t counts_[kCategories] = {};
    BitmapCacheItem* head_ = nullptr;
    BitmapCacheItem* tail_ = nullptr;
    BitmapCacheItem* cursor_ = nullptr;
    uint64_t limit_ = uint64_t(512) << 20;
    // Every item bound to this cache, in the list or not (purged, not yet
    // registered): they forget the cache when it goes first.
    std::unordered_set<BitmapCacheItem*> members_;
    mutable std::recursive_mutex mutex_;
    std::function<void()> badData_;
};

} // namespace coreplayer
