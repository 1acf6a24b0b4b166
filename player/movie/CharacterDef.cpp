/*
 * Starts a record with zeroed kind data and empty bounds, and frees by kind what the record owns.
 */
#include "player/movie/CharacterDef.h"

#include <cstring>

namespace coreplayer {

CharacterDef::CharacterDef(ScriptPlayer* owner, uint16_t characterId, int32_t characterKind, uint16_t tagCode)
    : player(owner), kind(characterKind), id(characterId), tag(tagCode) {
    // Zeroing the whole union leaves the owned pointers null, so a record whose tables were never
    // made can be released.
    std::memset(&kindData, 0, sizeof kindData);
    SRECT::setEmpty(edgeBounds);
    SRECT::setEmpty(bounds);
}

// The destructor calls this too, so freed pointers are nulled against a second delete.
void CharacterDef::releaseData() {
    switch (kind) {
    case kCharFont:
        delete kindData.font.tables;
        kindData.font.tables = nullptr;
        if (kindData.font.engineFace && kindData.font.releaseEngineFace)
            kindData.font.releaseEngineFace(kindData.font.engineFace);
        kindData.font.engineFace = nullptr;
        releaseDefineFont4();
        break;
    case kCharVideo:
        // Frees only the two arrays; the frame bytes that the entries point at are left alone.
        delete[] kindData.video.frames;
        delete[] kindData.video.frameLengths;
        kindData.video.frames = nullptr;
        kindData.video.frameLengths = nullptr;
        break;
    default:
        break;
    }
}

} // namespace coreplayer
