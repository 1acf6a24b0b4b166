// A player's cache of native fonts for device-font text: four entries, the
// most recently used first. The cache holds a reference to each font; the
// data attached to an entry belongs to whoever attached it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qelhost {

class NativeFontCache {
public:
    static constexpr size_t kEntries = 4;
    using Font = std::shared_ptr<void>;

    // The font cached for a name (any letter case), size and style, moved to
    // the front; null when none is.
    Font lookup(const std::string& name, float size, int32_t style);
    // Puts a font at the front, dropping the least recently used entry of a
    // full cache.
    void insert(Font font, const std::string& name, float size, int32_t style);
    // The data of the first entry for this font, size and style; null when none.
    void* data(const void* font, float size, int32_t style) const;
    void setData(void* data, const void* font, float size, int32_t style);
    // Releases every entry (the player's shutdown).
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Font font;
        std::string name;
        float size;
        int32_t style;
        void* data = nullptr;
    };
    std::vector<Entry> entries_;
};

} // namespace qelhost
