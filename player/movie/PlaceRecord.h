#pragma once
// The place record: what a timeline tag, a script construction or a button
// state change hands to the placement of a display object at a depth. Filled
// by the caller; tag handlers start from the defaults below.
#include <cstdint>

#include "render/raster/ColorTransform.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

struct CharacterDef;
class FilterList;
class SecurityContext;
class SWFStream;

struct PlaceRecord {
    // Byte 0 of flags follows the PlaceObject2 flag order.
    enum Flags : uint32_t {
        kMove = 0x01, kHasCharacter = 0x02, kHasMatrix = 0x04, kHasColorTransform = 0x08,
        kHasRatio = 0x10, kHasName = 0x20, kHasClipDepth = 0x40, kHasClipActions = 0x80,
        kHasFilterList = 0x100, kHasBlendMode = 0x200, kHasCacheAsBitmap = 0x400,
        kHasVisible = 0x2000, kHasOpaqueBackground = 0x4000,
        kNewMovieInstance = 0x10000, kCreatedByScript = 0x20000,
    };

    MATRIX matrix;
    ColorTransform colorTransform;
    uint32_t flags = 0;
    CharacterDef* character = nullptr; // required
    int32_t depth = 0;
    uint16_t ratio = 0;
    int16_t clipDepth = 0;
    uint8_t scriptTransformedFlag = 0;
    // Instance name as UTF-8; null when the record carries none.
    const char* name = nullptr;
    const uint8_t* clipActions = nullptr;
    int32_t clipActionsLength = 0;
    void* initObject = nullptr; // AVM1 init object (none while AVM1 is absent)
    int32_t clipActionsExtra1 = 0, clipActionsExtra2 = 0;
    uint8_t lockRootFlag = 0;
    uint8_t blendMode = 1;
    const FilterList* filters = nullptr; // copied into the object's surface; null: none
    uint8_t cacheAsBitmap = 0;
    void* scriptObject = nullptr; // script display object to bind (script placement)
    uint8_t visible = 1;
    uint32_t opaqueBackground = 0; // top byte non-zero: set
    const SecurityContext* clipActionsContext = nullptr;
};

// Reads the filter list at the stream's position (data: the bytes the
// stream's positions count from) into out and steps over it. False when the
// list is cut short or names an unknown kind; out keeps the filters before.
bool readPlacementFilters(SWFStream& stream, const uint8_t* data, FilterList& out);

} // namespace coreplayer
