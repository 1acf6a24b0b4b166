#pragma once
// TextRenderer of old content (tevix.text.TextRenderer): static members over
// the movies' anti-aliasing settings and their tables (the records the
// glyph renderer reads): antiAliasType, maxLevel, displayMode and
// setAdvancedAntiAliasingTable.

#include "avm1/ScriptRuntime.h"

namespace avm1 {

// After installTransformNatives (the package objects).
void installTextRendererNatives(ScriptRuntime& rt);
constexpr int kTextRendererNatives = 2150;

} // namespace avm1
