#pragma once
// Clips made and removed by old content's script: library symbols attached
// by export name, copies of clips, empty clips and text fields, all placed
// through the player's placement code at script depths.

#include <cstdint>
#include <string>

#include "avm1/ScriptRuntime.h"

namespace coreplayer {
struct CharacterDef;
class SObject;
} // namespace coreplayer

namespace avm1 {

class PlayerScriptSide;

// Characters made on first use in the movie that holds the new object.
constexpr uint16_t kEmptyClipCharacterId = 65530;
constexpr uint16_t kScriptTextFieldCharacterId = 65529;
// Stored depths from here up are never given to script objects.
constexpr int32_t kMaxScriptStoredDepth = 2130706428;

// Places character as a child of parent at a stored depth with a name,
// removing what was there first; the parent's clip depth goes to the new
// object when it has one. Null when nothing was placed.
coreplayer::SObject* placeScriptChild(PlayerScriptSide& side, coreplayer::SObject* parent,
                                      coreplayer::CharacterDef* character, int32_t depth, const std::string& name);

// Copies the enumerable members of an initialisation object to the object
// of a new clip (display properties reach the node).
void applyInitObject(ScriptRuntime& rt, ScriptObject* clip, ScriptObject* init);

// attachMovie: the symbol exported under id, found from the receiver's
// timeline. Null when there is no such export or the placement failed.
coreplayer::SObject* attachSymbol(PlayerScriptSide& side, coreplayer::SObject* receiver, const std::string& id,
                                  const std::string& name, int32_t depth);
// duplicateMovieClip: a copy of source in its parent (not of a movie's root
// clip), with its drawing, grid and (SWF 9 and later) blend mode.
coreplayer::SObject* duplicateClip(PlayerScriptSide& side, coreplayer::SObject* source, const std::string& name,
                                   int32_t depth);
// removeMovieClip and removeTextField: removes the object from its parent.
void removeScriptChild(PlayerScriptSide& side, coreplayer::SObject* o);
// createEmptyMovieClip: an empty one-frame clip.
coreplayer::SObject* createEmptyClip(PlayerScriptSide& side, coreplayer::SObject* parent, const std::string& name,
                                     int32_t depth);
// createTextField: a dynamic field of the given pixel rectangle.
coreplayer::SObject* createTextField(PlayerScriptSide& side, coreplayer::SObject* parent, const std::string& name,
                                     int32_t depth, int32_t x, int32_t y, int32_t width, int32_t height);

} // namespace avm1
