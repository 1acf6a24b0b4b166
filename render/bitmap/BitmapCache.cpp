/*
 * Keeps purgeable and counted pixel memory in a doubly linked list, most recently used at the
 * head, with byte totals per category. Items bind to a cache when built, enter the list through
 * registerItem, and move to the head with a fresh stamp on touch; purges walk from the tail. A
 * process-wide registry of live caches, with its own mutex, settles which goes first when an item
 * and its cache are destroyed on different threads. Where both locks are needed, the registry's is
 * taken before the cache's.
 */
#include "render/bitmap/BitmapCache.h"

#include <set>

namespace coreplayer {

namespace {
// The live caches, for the process's memory figures.
std::mutex& cachesMutex() {
    // Never deleted, so items and caches destroyed during process exit can still lock it.
    static std::mutex* m = new std::mutex();
    return *m;
}
std::set<const BitmapCache*>& liveCaches() {
    static auto* caches = new std::set<const BitmapCache*>();
    return *caches;
}
} // namespace

BitmapCacheItem::BitmapCacheItem(BitmapCache* cache) : cache_(cache) {
    if (cache_) {
        std::lock_guard<std::recursive_mutex> lock(cache_->mutex_);
        // Binding does not list the item: add() calls the virtual size and category, which the
        // derived class cannot answer until it is built.
        cache_->members_.insert(this);
    }
}

BitmapCacheItem::~BitmapCacheItem() {
    // An image may go on the decode worker while its player's cache goes:
    // the registry's lock keeps the cache from going under it.
    std::lock_guard<std::mutex> caches(cachesMutex());
    // Read under the registry's lock, because a dying cache clears this pointer while holding it.
    if (!cache_)
        return;
    std::lock_guard<std::recursive_mutex> lock(cache_->mutex_);
    // The derived part is already gone here. This works because remove() uses the recorded size
    // and category and calls no virtual method.
    cache_->remove(this);
    cache_->members_.erase(this);
}

void BitmapCacheItem::registerItem() {
    if (cache_)
        cache_->add(this);
}

void BitmapCacheItem::unregisterItem() {
    // Not under the registry's lock: a purge walk (under the cache's lock)
    // unregisters what it purges.
    if (cache_)
        cache_->remove(this);
}

void BitmapCacheItem::touch() {
    if (cache_)
        cache_->touch(this);
}

bool BitmapCacheItem::inList() const {
    if (!cache_)
        return false;
    std::lock_guard<std::recursive_mutex> lock(cache_->mutex_);
    // A lone item has no neighbours, so the head must be compared as well.
    return prev_ || next_ || cache_->head_ == this;
}


BitmapCache::BitmapCache() {
    std::lock_guard<std::mutex> lock(cachesMutex());
    liveCaches().insert(this);
}

uint64_t BitmapCache::totalBytesOfEvery(int32_t category) {
    std::lock_guard<std::mutex> lock(cachesMutex());
    uint64_t sum = 0;
    for (const BitmapCache* c : liveCaches())
        sum += c->totalBytes(category);
    return sum;
}

BitmapCache::~BitmapCache() {
    std::lock_guard<std::mutex> caches(cachesMutex());
    liveCaches().erase(this);
    // Items that outlive their cache (images still held elsewhere when a
    // player goes) forget it, listed or not.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (BitmapCacheItem* i : members_) {
        i->prev_ = i->next_ = nullptr;
        i->cache_ = nullptr;
    }
    members_.clear();
    head_ = tail_ = cursor_ = nullptr;
}

BitmapCache& BitmapCache::shared() {
    // Never destroyed: items of static owners may leave it at exit.
    static BitmapCache* cache = new BitmapCache();
    return *cache;
}

// Mends the links only; the caller holds the lock and looks after the totals and the cursor.
void BitmapCache::unlink(BitmapCacheItem* item) {
    if (item->prev_)
        item->prev_->next_ = item->next_;
    else
        head_ = item->next_;
    if (item->next_)
        item->next_->prev_ = item->prev_;
    else
        tail_ = item->prev_;
    item->prev_ = item->next_ = nullptr;
}

void BitmapCache::add(BitmapCacheItem* item) {
    if (!item)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Adding a listed item again takes off its old size first. An item counted at 4000 bytes that
    // now has 1000 lowers the total by 3000.
    if (item->prev_ || item->next_ || head_ == item)
        remove(item);
    item->next_ = head_;
    item->prev_ = nullptr;
    if (head_)
        head_->prev_ = item;
    head_ = item;
    if (!tail_)
        tail_ = item;
    item->stamp_ = stamp_;
    item->counted_ = item->byteSize();
    item->countedCategory_ = slot(item->category());
    totals_[0] += item->counted_;
    totals_[item->countedCategory_] += item->counted_;
    counts_[item->countedCategory_]++;
}

void BitmapCache::remove(BitmapCacheItem* item) {
    if (!item)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!item->prev_ && !item->next_ && head_ != item)
        return;
    // A purge walk in progress would otherwise go on from an item that has left the list.
    if (cursor_ == item)
        cursor_ = item->prev_;
    unlink(item);
    totals_[0] -= item->counted_;
    totals_[item->countedCategory_] -= item->counted_;
    counts_[item->countedCategory_]--;
    item->counted_ = 0;
}

void BitmapCache::touch(BitmapCacheItem* item) {
    if (!item)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Only an item with a predecessor has to move. The head, or an item not in the list, just gets
    // the new stamp.
    if (item->prev_) {
        unlink(item);
        item->next_ = head_;
        head_->prev_ = item;
        head_ = item;
    }
    item->stamp_ = stamp_;
}

void BitmapCache::tick() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // After the counter wraps, old stamps would compare as newer than current ones, so age can no
    // longer be judged.
    if (++stamp_ == 0) {
        purgeOlderThan(kPurgeAll);
        return;
    }
    // Adding and touching put the newest stamp at the head, so the tail is normally the oldest and
    // one look is enough. At stamp 1000 a tail stamped 700 stays; one stamped 699 starts a purge
    // of everything below 700.
    if (!tail_ || stamp_ - tail_->stamp_ <= kMaxAge)
        return;
    purgeOlderThan(stamp_ - kMaxAge);
}

uint64_t BitmapCache::purgeOlderThan(uint32_t limit) { return purgeWalk(true, limit, UINT64_MAX); }

uint64_t BitmapCache::purgeBytes(uint64_t bytes) { return purgeWalk(false, 0, bytes); }

uint64_t BitmapCache::purgeWalk(bool byStamp, uint32_t stampLimit, uint64_t bytes) {
    // The mutex is recursive because purge() may unregister its item, which locks it again on this
    // thread.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    uint64_t sum = 0;
    // From the least recently used end; the cursor survives items that a
    // purge takes out of the list.
    for (BitmapCacheItem* item = tail_; item && (!byStamp || item->stamp_ < stampLimit) && sum < bytes; item = cursor_) {
        // Set before purge(), so that remove() can move it on if the next item leaves the list
        // too.
        cursor_ = item->prev_;
        if (!item->purgeable())
            continue;
        // The size is read first, since purging may change it.
        sum += item->byteSize();
        item->purge();
        // Does nothing if purge() already unlisted the item. The item is still used here, so
        // purge() must not delete it.
        remove(item);
    }
    cursor_ = nullptr;
    return sum;
}

uint64_t BitmapCache::imageBytes() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return totals_[BitmapCacheItem::kDecodedImage] + totals_[BitmapCacheItem::kHalfSizeLevel];
}

void BitmapCache::trimToLimit() {
    // Held across both steps so that the figure stays true until the purge; the calls below lock
    // it again.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const uint64_t images = imageBytes();
    if (images > limit_)
        purgeBytes(images - limit_);
}

uint64_t BitmapCache::totalBytes(int32_t category) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return category >= 0 && category < kCategories ? totals_[category] : 0;
}

int32_t BitmapCache::itemCount(int32_t category) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Unlike the byte totals, entry 0 is no sum here, so category 0 gives 0.
    return category > 0 && category < kCategories ? counts_[category] : 0;
}

} // namespace coreplayer
