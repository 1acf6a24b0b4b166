// What strings need of a VM core: its collector, the canonical empty and
// one-character strings, and the compatibility switches that string reading
// consults. The core will own one of these; string code sees only this.
#pragma once

#include "gc/GCRoot.h"

#include <cstdint>

namespace QzGC {
class GC;
}

namespace skarvel {

class String;

class StringFactory {
public:
    // Creates the canonical strings (held by a root and never reaped).
    explicit StringFactory(QzGC::GC* gc);
    ~StringFactory();
    StringFactory(const StringFactory&) = delete;
    StringFactory& operator=(const StringFactory&) = delete;

    QzGC::GC* gc() const { return gc_; }
    // Null until the constructor has made them.
    String* emptyString() const { return canonical_[0]; }
    // The canonical string of one unit below 0x80.
    String* cachedChar(uint32_t unit) const { return canonical_[1 + unit]; }
    bool hasCanonicalStrings() const { return canonical_[0] != nullptr; }

    // Five- and six-byte UTF-8 forms accepted by the one-sequence decoder.
    bool allowLongUtf8Forms = false;
    // toFixed with no places cuts a fraction's trailing point.
    bool toFixedCutsPoint = false;
    // Decimal scans stop after the number and its trailing white space.
    bool boundedDecimalScan = false;

private:
    QzGC::GC* gc_;
    String* canonical_[129] = {};
    QzGC::GCRoot root_;
};

} // namespace skarvel
