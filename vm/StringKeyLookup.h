// The inline read of a string key from a dynamic table, for the property
// sites that read one name (a getIfPresent whose key needs none of the
// general lookup's checks).
#pragma once

#include "vm/InlineHashtable.h"

namespace skarvel {

// InlineHashtable::getIfPresent of string atom `key`: the same probe
// sequence; a string key is never 0 or undefined and every table accepts it.
inline bool getStringIfPresent(const InlineHashtable& t, Atom key, Atom* value) {
    const uint32_t cap = t.capacity();
    if (cap == 0)
        return false;
    const Atom* a = t.atoms();
    const Atom mask = t.dontEnumSupport() ? ~Atom(1) : ~Atom(0);
    const uint32_t last = cap - 2;
    uint32_t slot = uint32_t(((key >> 3) * 2) & last);
    for (uint32_t n = 0; n < cap; n++) {
        Atom w = a[slot];
        if ((w & mask) == key) {
            *value = a[slot + 1];
            return true;
        }
        if (w == 0)
            return false;
        slot = (slot + 16 + 2 * n) & last;
    }
    return false;
}

} // namespace skarvel
