// The stage's text-field input as the input controller sees it: the editor
// of the focused field for keys, and the pointer handed to it. The text
// glue above this folder provides it; without one, keys and the pointer
// reach no text field.
#pragma once

#include "player/InputKeyboard.h"

#include <cstdint>
#include <memory>

namespace coreplayer {

class FocusManager;
struct FocusEventInfo;
class PlayerAvmCore;
class SObject;

class StageTextInput : public KeyboardInput::TextEditor {
public:
    // The pointer at stage pixels; target is what the pointer is over.
    // modifiers: the InputModifier bits held.
    virtual void mouseDown(SObject* target, double x, double y, uint32_t modifiers) = 0;
    virtual void mouseMove(double x, double y) = 0;
    virtual void mouseUp(double x, double y) = 0;
};

// What the stage input asks of the text glue; every member may be null
// (then there is no text input, no field takes edits, focus goes unnoted).
struct StageTextHooks {
    std::unique_ptr<StageTextInput> (*make)(PlayerAvmCore& core, FocusManager& focus) = nullptr;
    // A text field that takes typed edits (the soft keyboard comes up for it).
    bool (*acceptsEdits)(SObject* node) = nullptr;
    // A single-line field that takes edits: the keyboard's return key ends
    // its editing.
    bool (*returnEndsEdit)(SObject* node) = nullptr;
    // A focusIn or focusOut record on its way to script.
    void (*noteFocus)(PlayerAvmCore& core, const FocusEventInfo& e) = nullptr;
};
// Installed once by the text glue (before any stage input is made).
void setStageTextHooks(const StageTextHooks& hooks);
const StageTextHooks& stageTextHooks();

} // namespace coreplayer
