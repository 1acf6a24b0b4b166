#pragma once
// Tag bodies of the movie-level tags (labels, actions, sprites, exports and
// imports, scripts, sounds, scenes) and the ZWS (LZMA) form of a movie, for
// the loading and timeline tests. Shapes and placements: SwfWriter.h.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/SwfWriter.h"

namespace qeltest {

namespace movietags {
constexpr int kRemoveObject = 5;
constexpr int kDoAction = 12;
constexpr int kDefineSound = 14;
constexpr int kStartSound = 15;
constexpr int kSoundStreamHead = 18;
constexpr int kSoundStreamBlock = 19;
constexpr int kRemoveObject2 = 28;
constexpr int kDefineSprite = 39;
constexpr int kFrameLabel = 43;
constexpr int kSoundStreamHead2 = 45;
constexpr int kExportAssets = 56;
constexpr int kImportAssets = 57;
constexpr int kDoInitAction = 59;
constexpr int kPlaceObject3 = 70;
constexpr int kImportAssets2 = 71;
constexpr int kSymbolClass = 76;
constexpr int kDoABC2 = 82;
constexpr int kDefineSceneAndFrameLabelData = 86;
constexpr int kDefineBinaryData = 87;
} // namespace movietags

std::vector<uint8_t> fileAttributesBody(uint32_t flags);
std::vector<uint8_t> frameLabelBody(const std::string& label);
std::vector<uint8_t> removeObject2Body(uint16_t depth);
std::vector<uint8_t> exportAssetsBody(const std::vector<std::pair<uint16_t, std::string>>& entries);
// ImportAssets (57) or, with reservedFirst >= 0, ImportAssets2 (71).
std::vector<uint8_t> importAssetsBody(const std::string& url, const std::vector<std::pair<uint16_t, std::string>>& entries,
                                      int reservedFirst = -1);
std::vector<uint8_t> symbolClassBody(const std::vector<std::pair<uint16_t, std::string>>& entries);
std::vector<uint8_t> doAbc2Body(uint32_t flags, const std::string& name, const std::vector<uint8_t>& abc);
// DefineShape3 body: a solid square of `side` twips from the origin.
std::vector<uint8_t> squareShapeBody(uint16_t id, int32_t side, uint32_t argb);
// The tags of a one-frame sprite showing character `id` at depth 1.
std::vector<uint8_t> oneCharacterSpriteTags(uint16_t id);
// DefineSprite: id, frame count, then the sprite's own tags (End appended).
std::vector<uint8_t> defineSpriteBody(uint16_t id, uint16_t frames, const std::vector<uint8_t>& tags);
std::vector<uint8_t> defineSoundBody(uint16_t id, uint8_t format, uint32_t samples, const std::vector<uint8_t>& data);
std::vector<uint8_t> startSoundBody(uint16_t id, uint8_t infoFlags = 0, uint16_t loops = 0);
std::vector<uint8_t> soundStreamHeadBody(uint8_t playback, uint8_t stream, uint16_t samplesPerBlock);
std::vector<uint8_t> sceneAndLabelBody(const std::vector<std::pair<uint32_t, std::string>>& scenes,
                                       const std::vector<std::pair<uint32_t, std::string>>& labels);
// The same movie as "ZWS": the FWS file's body LZMA-coded with its end mark.
// Without endMark the LZMA data stops without its end-of-stream mark.
std::vector<uint8_t> toLzmaMovie(const std::vector<uint8_t>& fws, bool endMark = true);
// The same movie as "CWS", whatever its header's file length says.
std::vector<uint8_t> toZlibMovie(const std::vector<uint8_t>& fws);
// Offset of the frame count in an uncompressed movie.
size_t frameCountOffset(const std::vector<uint8_t>& fws);
// Writes the movie to a file in /tmp named by stem and the process id; its
// path (the caller removes it).
std::string writeTempMovie(const std::vector<uint8_t>& bytes, const std::string& stem);

} // namespace qeltest
