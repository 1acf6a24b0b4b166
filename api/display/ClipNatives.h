// Natives of the movie clip and sprite members that live on the node or its
// timeline rather than in script: the hit area the pointer tests, the
// timeline's sound mix and the cached-bitmap matrix.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

// The sprite's hit area changed (already stored in its script object): the
// pointer's cached target is dropped.
void player_hitAreaChanged(skarvel::MethodEnv* env, skarvel::Atom sprite);
// A percentage of the sound mix of the sprite's own timeline, or of its
// node for a sprite made by script (0 volume, 1 leftToLeft, 2 leftToRight,
// 3 rightToRight, 4 rightToLeft).
int32_t player_soundMixPart(skarvel::MethodEnv* env, skarvel::Atom sprite, int32_t part);
// Stores the five percentages in the same order.
void player_setSoundMix(skarvel::MethodEnv* env, skarvel::Atom sprite, int32_t volume, int32_t leftToLeft,
                        int32_t leftToRight, int32_t rightToRight, int32_t rightToLeft);
// The object's cacheAsBitmapMatrix as an Array (a, b, c, d, tx, ty in
// pixels), null when none.
skarvel::ScriptObject* player_cacheMatrix(skarvel::MethodEnv* env, skarvel::Atom object);
// Stores a copy (translation to whole twips, NaN as 0), or clears it with
// on false; false, and cleared, when the matrix cannot be inverted.
bool player_setCacheMatrix(skarvel::MethodEnv* env, skarvel::Atom object, bool on, double a, double b, double c,
                           double d, double tx, double ty);
