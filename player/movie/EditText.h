#pragma once
// The text field of a placed DefineEditText character: its model, built from
// the tag on first use, and the drawer through which the render pass draws
// it as a picture at the resolution it is seen.
#include <cstdint>
#include <memory>
#include <vector>

#include "player/movie/SObject.h"
#include "text/DeviceFonts.h"
#include "text/RichEdit.h"

namespace coreplayer {

struct CharacterDef;

class EditTextField : public SObjectTextState {
public:
    EditTextField(int swfVersion) : edit(device, swfVersion) {}
    DeviceFontDevice device;
    RichEdit edit;
    std::vector<uint32_t> pixels;  // the last drawing, kept until the next
    std::string variableName;
    bool embeddedOutlines = false;  // the tag asks for the movie's glyphs
    // scrollV, maxScrollV, scrollH and maxScrollH as the scroll event last
    // saw them.
    int32_t scrollSeen[4] = {0, 0, 0, 0};
};

// The field of a node of kind kEditText (made from its character on first
// use); null for other nodes.
EditTextField* editTextField(SObject& node);
// Loads the DefineEditText data of a character into a field: flags, font,
// colour, maxChars, layout, variable name and initial text.
void loadEditTextCharacter(EditTextField& field, const CharacterDef& def);

// Gives the node the bounds of its field (script moves a field's edges and
// autosize grows it), so that hit tests and layout see them.
void syncEditTextBounds(SObject& node);

// Registers the text drawers with the render pass (done once at start-up by
// the host program; safe to call again).
void registerTextDrawers();

}  // namespace coreplayer
