#include "vm/CompatibilityFlags.h"

namespace skarvel {

CompatibilityFlags::CompatibilityFlags(int32_t level) {
    if (level >= 2)
        word |= 0xEEDF; // all but 0x0020, 0x0100, 0x1000
    if (level >= 4) {
        word |= 0xFFDF; // all but 0x0020
        byte |= 0x01;
    }
    if (level >= 5)
        byte |= 0x04;
    if (level >= 6) {
        word |= 0x0020;
        byte |= 0x02 | 0x04;
    }
}

} // namespace skarvel
