// Reads one trait list of the ABC bytes. The parser has validated the list,
// so the reads here are unchecked.
#pragma once

#include <cstdint>

namespace skarvel {

class Namespace;
class PoolObject;
class String;
class Toplevel;

enum TraitKind : uint8_t {
    TRAIT_Slot = 0,
    TRAIT_Method = 1,
    TRAIT_Getter = 2,
    TRAIT_Setter = 3,
    TRAIT_Class = 4,
    TRAIT_Const = 6,
};

enum TraitAttr : uint8_t {
    ATTR_final = 0x10,
    ATTR_override = 0x20,
    ATTR_metadata = 0x40,
};

struct TraitRecord {
    uint32_t nameIndex = 0;
    uint8_t kind = 0;  // TraitKind
    uint8_t attrs = 0; // TraitAttr bits
    // Slot, const and class: the declared slot id. Method, getter and setter: disp_id.
    uint32_t id = 0;
    uint32_t typeIndex = 0;  // slot and const
    uint32_t valueIndex = 0; // slot and const
    uint8_t valueKind = 0;   // when valueIndex is not 0
    uint32_t index = 0;      // class index, or method index
    const uint8_t* metadataPos = nullptr; // the metadata index list (count, indices)
    bool isSlotKind() const { return kind == TRAIT_Slot || kind == TRAIT_Const || kind == TRAIT_Class; }
    bool isMethodKind() const { return kind == TRAIT_Method || kind == TRAIT_Getter || kind == TRAIT_Setter; }
};

class TraitsIterator {
public:
    // `pos` is the trait count of the list (null: an empty list).
    explicit TraitsIterator(const uint8_t* pos);
    uint32_t count() const { return count_; }
    bool next(TraitRecord& t);

private:
    const uint8_t* pos_;
    uint32_t count_ = 0;
    uint32_t done_ = 0;
};

// The name and namespace a trait binds (multiname `index` of `pool`): a
// set's first member, re-versioned to the smallest API version among the
// members. Bad names throw through `toplevel` when it is given; false when
// the name cannot be bound.
bool readTraitName(PoolObject* pool, uint32_t index, Toplevel* toplevel, String*& name, Namespace*& ns);

} // namespace skarvel
