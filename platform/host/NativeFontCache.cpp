/*
 * Keeps a short vector in order of use: lookup moves a hit to the front and insert adds there, so
 * the last entry is the one to drop. data and setData search by font pointer and leave the order
 * alone.
 */
#include "platform/host/NativeFontCache.h"

#include <strings.h>

namespace qelhost {

NativeFontCache::Font NativeFontCache::lookup(const std::string& name, float size, int32_t style) {
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        // Sizes must be equal exactly: 12 and 12.5 are separate entries.
        if (e.size != size || e.style != style || strcasecmp(e.name.c_str(), name.c_str()) != 0) continue;
        // The entries before it move back by one.
        Entry hit = std::move(e);
        // Erasing shifts the entries under e, hence the move into hit first.
        entries_.erase(entries_.begin() + static_cast<long>(i));
        entries_.insert(entries_.begin(), std::move(hit));
        return entries_.front().font;
    }
    return nullptr;
}

void NativeFontCache::insert(Font font, const std::string& name, float size, int32_t style) {
    // An equal key is not looked for; a second insert takes another slot and is found first.
    if (entries_.size() >= kEntries) entries_.pop_back();
    entries_.insert(entries_.begin(), Entry{std::move(font), name, size, style, nullptr});
}

void* NativeFontCache::data(const void* font, float size, int32_t style) const {
    for (const Entry& e : entries_)
        if (e.font.get() == font && e.size == size && e.style == style) return e.data;
    return nullptr;
}

void NativeFontCache::setData(void* data, const void* font, float size, int32_t style) {
    for (Entry& e : entries_) {
        if (e.font.get() == font && e.size == size && e.style == style) {
            e.data = data;
            return;
        }
    }
}

} // namespace qelhost
