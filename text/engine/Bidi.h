// Bidirectional levels of one paragraph: explicit embeddings and
// overrides, then the weak, neutral and implicit rules per level run.
#pragma once

#include "text/engine/EngineStatus.h"
#include "text/engine/UnicodeData.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qel::textengine {

constexpr int kBidiMaxLevel = 61;
constexpr int kBidiStackDepth = 64;

// Levels of characters given by their bidi classes. Explicit formatting
// characters and BN take the level of the element before them (the base
// level at the start); segment separators take the base level.
void resolveBidiClasses(const BidiClass* classes, size_t count, uint8_t baseLevel, uint8_t* levels);
std::vector<uint8_t> resolveBidiLevels(const uint32_t* chars, size_t count, uint8_t baseLevel);
// Whether a text needs the algorithm at all at base level 0.
bool mayBeRightToLeft(const uint32_t* chars, size_t count);
// The level of a paragraph from its first strong character: 1 for R or AL, else 0.
uint8_t firstStrongLevel(const BidiClass* classes, size_t count);
// Per line: trailing white space and segment and paragraph separators,
// with the white space before them, go back to the base level.
void resetLineWhitespace(const BidiClass* classes, size_t count, uint8_t baseLevel, uint8_t* levels);

} // namespace qel::textengine
