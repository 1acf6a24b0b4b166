#pragma once
// A cache of shared glyph images with a byte budget that ages its entries:
// a hit becomes the most recent entry; past the budget the least recent
// entries go, one by one, until it fits (an image still held elsewhere is
// kept, and the eviction stops there); entries unused for a while go at the
// next purge.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

namespace coreplayer {

template <class Key, class Hash, class Image>
class AgingImageCache {
public:
    explicit AgingImageCache(size_t byteBudget) : budget_(byteBudget) {}

    // The image under the key, or null; a hit is stamped with now.
    std::shared_ptr<Image> find(const Key& key, uint64_t now)
    {
        auto it = map_.find(key);
        if (it == map_.end())
            return nullptr;
        order_.splice(order_.begin(), order_, it->second.place);
        it->second.used = now;
        return it->second.image;
    }

    // Adds an image of that many bytes under a key find did not find;
    // false (the image stays with the caller) when it alone passes the budget.
    bool insert(const Key& key, std::shared_ptr<Image> image, size_t bytes, uint64_t now)
    {
        if (bytes > budget_ || map_.count(key))
            return false;
        order_.push_front(key);
        map_.emplace(key, Entry{std::move(image), order_.begin(), bytes, now});
        bytes_ += bytes;
        while (bytes_ > budget_ && !order_.empty())
            if (!evictLeastRecent())
                break;
        return true;
    }

    // Evicts, from the least recent end, the entries last used at or before
    // cutoff.
    void purgeOlderThan(uint64_t cutoff)
    {
        while (!order_.empty()) {
            auto it = map_.find(order_.back());
            if (it->second.used > cutoff || !evictLeastRecent())
                break;
        }
    }

    size_t bytes() const { return bytes_; }
    size_t size() const { return map_.size(); }
    size_t budget() const { return budget_; }

private:
    struct Entry {
        std::shared_ptr<Image> image;
        typename std::list<Key>::iterator place;
        size_t bytes;
        uint64_t used;
    };

    bool evictLeastRecent()
    {
        auto it = map_.find(order_.back());
        if (it->second.image.use_count() > 1)
            return false; // still drawn from
        bytes_ -= it->second.bytes;
        map_.erase(it);
        order_.pop_back();
        return true;
    }

    size_t budget_;
    size_t bytes_ = 0;
    std::list<Key> order_;
    std::unordered_map<Key, Entry, Hash> map_;
};

} // namespace coreplayer
