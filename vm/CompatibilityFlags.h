// Per-content-level behaviour switches: a 16-bit word (low byte first) and a
// byte, each switch on from a content level. The running code's flags come
// from its code context, else the core's level-8 defaults. An embedding may
// extend the object with switches of its own.
#pragma once

#include "gc/GCObject.h"

#include <cstdint>

namespace skarvel {

class CompatibilityFlags : public QzGC::GCFinalizedObject {
public:
    // Word switches, by the behaviour that reads them.
    enum WordSwitch : uint16_t {
        kE4XChildValues = 0x0001,
        kSlotValueConstruct = 0x0002,
        kVectorNumericNames = 0x0004,
        kBugzilla504525 = 0x0008,
        kDecimalStringToNumber = 0x0010,
        kFixedDecimalFormat = 0x0020,
        kSortIntegerCompare = 0x0040,
        kXMLCutAtNul = 0x0080,
        kSortComparatorResults = 0x0100,
        kMinMaxSignedZero = 0x0400,
        kByteArrayIndexTest = 0x0800,
        kBugzilla574600 = 0x1000,
        kStringCompareNullUndefined = 0x2000,
        kXMLEndTagMatch = 0x4000,
        kLongUtf8Forms = 0x8000,
    };
    // Byte switches.
    enum ByteSwitch : uint8_t {
        kSealedArraySubclass = 0x01,
        kBugzilla661330 = 0x02,
        kByteSwitch04 = 0x04,
    };

    static void* operator new(size_t size, QzGC::GC* gc) {
        return QzGC::GCFinalizedObject::operator new(size, gc, QzGC::GC::kExact);
    }
    static void operator delete(void* p) { QzGC::GC::Free(p); }
    static void operator delete(void* p, QzGC::GC*) { QzGC::GC::Free(p); }

    explicit CompatibilityFlags(int32_t level);

    bool has(WordSwitch s) const { return (word & s) != 0; }
    bool has(ByteSwitch s) const { return (byte & s) != 0; }

    uint16_t word = 0;
    uint8_t byte = 0;
};

} // namespace skarvel
