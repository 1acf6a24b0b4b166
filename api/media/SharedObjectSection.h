// The properties of a ".sol" data section are written with one coder for
// the whole section: one set of reference tables shared by every property,
// and AMF3 property names entered into the string table. Files written by
// earlier versions of this player gave each property its own tables and
// wrote AMF3 names outside them. Both layouts read without an error on many
// inputs yet mean different values once references appear, so the section
// is walked (bytes only, no values made) under each layout: the earlier one
// is taken only when the layout written now cannot explain the bytes, or
// when an AMF3 string or class description is written inline again after an
// earlier property (a single coder refers to it instead). A section that
// fits both otherwise is read in the layout written now.
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer {

enum class SectionLayout {
    kOneCoder = 0,    // the layout written now
    kPerProperty = 1, // the layout of earlier files
};

// The properties from `data` to `data + length` (after the encoding or
// version word); `amf3` for encoding 3. `entered`: objects the single coder
// has in its table before the first property (1 for the legacy engine's
// files, whose data object is reference 0). Sections that fit both layouts
// without that sign, or that cannot be walked here, give kOneCoder.
SectionLayout sharedObjectSectionLayout(const uint8_t* data, size_t length, bool amf3, uint32_t entered = 0);

} // namespace coreplayer
