#include "api/media/SharedObjectSection.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace coreplayer {

namespace {

// What a walk of the section under one layout found.
struct Walk {
    bool ok = true;      // every byte explained, every reference inside its table
    bool opaque = false; // something this walk cannot size (externalizable data, ...)
    // Inline entries equal to one already in the table: a single coder
    // would have referred to the first.
    int duplicates = 0;
};

struct Fail {};

class Walker {
public:
    Walker(const uint8_t* data, size_t length, bool amf3, bool oneCoder, uint32_t entered)
        : p_(data), end_(data + length), amf3_(amf3), oneCoder_(oneCoder), objects_(oneCoder ? entered : 0) {}

    Walk run() {
        try {
            while (p_ < end_) {
                if (!oneCoder_)
                    resetTables();
                if (amf3_) {
                    uint32_t header = u29();
                    if (!(header & 1)) {
                        if (!oneCoder_)
                            throw Fail();
                        stringRef(header >> 1);
                    } else if (oneCoder_) {
                        inlineString(take(header >> 1), header >> 1);
                    } else {
                        take(header >> 1);
                    }
                    amf3Value(0);
                } else {
                    take(u16());
                    // An object-end marker where a value should start ends the list.
                    if (p_ < end_ && *p_ == 9)
                        return walk_;
                    amf0Value(0);
                }
                take(1); // the state byte
            }
        } catch (const Fail&) {
            walk_.ok = false;
        } catch (const Opaque&) {
            walk_.opaque = true;
        }
        return walk_;
    }

private:
    struct Opaque {};
    struct Traits {
        uint64_t key; // a hash of the class name, flags and sealed names
        bool externalizable;
        bool dynamic;
        uint32_t sealed;
    };
    static constexpr int kDepthLimit = 256;

    void resetTables() {
        strings_.clear();
        hashes_.clear();
        stringSet_.clear();
        traitsSet_.clear();
        traits_.clear();
        objects_ = 0;
    }

    const uint8_t* take(size_t n) {
        if (size_t(end_ - p_) < n)
            throw Fail();
        const uint8_t* at = p_;
        p_ += n;
        return at;
    }
    uint8_t byte() { return *take(1); }
    uint32_t u16() {
        const uint8_t* b = take(2);
        return uint32_t(b[0]) << 8 | b[1];
    }
    uint32_t u32() {
        const uint8_t* b = take(4);
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
    uint32_t u29() {
        uint32_t v = 0;
        for (int i = 0; i < 3; i++) {
            uint8_t c = byte();
            v = v << 7 | (c & 0x7F);
            if (!(c & 0x80))
                return v;
        }
        return v << 8 | byte();
    }

    // A reference into a table of `size` entries.
    void reference(uint32_t index, size_t size) {
        if (index >= size)
            throw Fail();
    }

    void stringRef(uint32_t index) { reference(index, strings_.size()); }

    void inlineString(const uint8_t* bytes, uint32_t length) {
        if (length == 0)
            return;
        std::string s(reinterpret_cast<const char*>(bytes), length);
        if (!stringSet_.insert(s).second)
            walk_.duplicates++;
        hashes_.push_back(hashOf(s));
        strings_.push_back(std::move(s));
    }

    void amf3String() {
        uint32_t header = u29();
        if (!(header & 1))
            stringRef(header >> 1);
        else
            inlineString(take(header >> 1), header >> 1);
    }

    // The header of an object-table value: true when the value follows
    // inline (and is entered), false for a reference.
    bool objectHeader(uint32_t& header) {
        header = u29();
        if (!(header & 1)) {
            reference(header >> 1, objects_);
            return false;
        }
        objects_++;
        return true;
    }

    // Name and value pairs up to the empty name (array keys, dynamic members).
    void namedMembers(int depth) {
        for (;;) {
            uint32_t key = u29();
            if (key == 1)
                return;
            if (!(key & 1))
                stringRef(key >> 1);
            else
                inlineString(take(key >> 1), key >> 1);
            amf3Value(depth + 1);
        }
    }

    void amf3Value(int depth) {
        if (depth > kDepthLimit)
            throw Opaque();
        uint8_t marker = byte();
        uint32_t header;
        switch (marker) {
        case 0:
        case 1:
        case 2:
        case 3:
            return;
        case 4:
            u29();
            return;
        case 5:
            take(8);
            return;
        case 6:
            amf3String();
            return;
        case 7:
        case 11:
        case 12:
            if (objectHeader(header))
                take(header >> 1);
            return;
        case 8:
            if (objectHeader(header))
                take(8);
            return;
        case 9:
            if (!objectHeader(header))
                return;
            namedMembers(depth);
            for (uint32_t i = 0, n = header >> 1; i < n; i++)
                amf3Value(depth + 1);
            return;
        case 10: {
            if (!objectHeader(header))
                return;
            Traits t;
            if (!(header & 2)) {
                uint32_t index = header >> 2;
                if (index >= traits_.size())
                    throw Fail();
                t = traits_[index];
            } else {
                t.externalizable = header & 4;
                t.dynamic = header & 8;
                t.sealed = header >> 4;
                if (t.externalizable)
                    throw Opaque();
                // The description by a hash of its flags and names: a
                // hostile one naming a long string many times stays small.
                t.key = mix(header & 12, nameHash());
                for (uint32_t i = 0; i < t.sealed; i++)
                    t.key = mix(t.key, nameHash());
                if (!traitsSet_.insert(t.key).second)
                    walk_.duplicates++;
                traits_.push_back(t);
            }
            for (uint32_t i = 0; i < t.sealed; i++)
                amf3Value(depth + 1);
            if (t.dynamic)
                namedMembers(depth);
            return;
        }
        case 13:
        case 14:
        case 15:
            if (objectHeader(header)) {
                take(1);
                uint64_t bytes = uint64_t(header >> 1) * (marker == 15 ? 8 : 4);
                if (bytes > size_t(end_ - p_))
                    throw Fail();
                take(size_t(bytes));
            }
            return;
        case 16:
            if (objectHeader(header)) {
                take(1);
                amf3String();
                for (uint32_t i = 0, n = header >> 1; i < n; i++)
                    amf3Value(depth + 1);
            }
            return;
        case 17:
            if (objectHeader(header)) {
                take(1);
                for (uint32_t i = 0, n = header >> 1; i < n; i++) {
                    amf3Value(depth + 1);
                    amf3Value(depth + 1);
                }
            }
            return;
        default:
            throw Fail();
        }
    }

    // A string of a class description, as the hash of its text;
    // references resolve.
    uint64_t nameHash() {
        uint32_t header = u29();
        if (!(header & 1)) {
            stringRef(header >> 1);
            return hashes_[header >> 1];
        }
        inlineString(take(header >> 1), header >> 1);
        return header >> 1 ? hashes_.back() : 0;
    }

    static uint64_t hashOf(const std::string& text) {
        uint64_t h = 0xCBF29CE484222325ull;
        for (unsigned char c : text)
            h = (h ^ c) * 0x100000001B3ull;
        return h;
    }

    static uint64_t mix(uint64_t h, uint64_t part) {
        return (h ^ (part + 0x9E3779B97F4A7C15ull + (h << 6))) * 0x100000001B3ull;
    }

    void amf0Members(int depth) {
        for (;;) {
            uint32_t n = u16();
            take(n);
            if (n == 0 && p_ < end_ && *p_ == 9) {
                p_++;
                return;
            }
            amf0Value(depth + 1);
        }
    }

    void amf0Value(int depth) {
        if (depth > kDepthLimit)
            throw Opaque();
        uint8_t marker = byte();
        switch (marker) {
        case 0:
            take(8);
            return;
        case 1:
            take(1);
            return;
        case 2:
            take(u16());
            return;
        case 3:
            objects_++;
            amf0Members(depth);
            return;
        case 5:
        case 6:
        case 13:
            return;
        case 7:
            reference(u16(), objects_);
            return;
        case 8:
            objects_++;
            u32();
            amf0Members(depth);
            return;
        case 10: {
            objects_++;
            uint32_t n = u32();
            if (n > size_t(end_ - p_))
                throw Fail();
            for (uint32_t i = 0; i < n; i++)
                amf0Value(depth + 1);
            return;
        }
        case 11:
            // The player's coder enters dates and XML documents too.
            objects_++;
            take(10);
            return;
        case 12:
            take(u32());
            return;
        case 15:
            objects_++;
            take(u32());
            return;
        case 16:
            take(u16());
            objects_++;
            amf0Members(depth);
            return;
        default:
            // Movie clips, record sets and AMF3 values inside AMF0.
            throw Opaque();
        }
    }

    const uint8_t* p_;
    const uint8_t* end_;
    bool amf3_;
    bool oneCoder_;
    Walk walk_;
    std::vector<std::string> strings_;
    std::vector<uint64_t> hashes_;
    std::unordered_set<std::string> stringSet_;
    std::unordered_set<uint64_t> traitsSet_;
    std::vector<Traits> traits_;
    size_t objects_;
};

} // namespace

SectionLayout sharedObjectSectionLayout(const uint8_t* data, size_t length, bool amf3, uint32_t entered) {
    Walk one = Walker(data, length, amf3, true, entered).run();
    Walk each = Walker(data, length, amf3, false, 0).run();
    if (one.opaque || each.opaque)
        return SectionLayout::kOneCoder;
    if (one.ok != each.ok)
        return one.ok ? SectionLayout::kOneCoder : SectionLayout::kPerProperty;
    // Both explain the bytes. References prove nothing: a single coder
    // refers across properties and to names whenever a value repeats, and
    // the same bytes read with a coder per property mean other values. The
    // one sure sign of the earlier layout is an AMF3 string or class
    // description written inline again in a later property (or a value
    // repeating a property name), which a single coder would have referred
    // to. Without it the section is read in the layout written now, so no
    // file of that layout is ever misread.
    return one.duplicates > each.duplicates ? SectionLayout::kPerProperty : SectionLayout::kOneCoder;
}

} // namespace coreplayer
