// Input into the stage's text fields: a click focuses a field and places its
// caret (a drag selects, a double click selects a word, a click on a link
// follows it), keys of the focused field edit it through its key bindings,
// and the field's script object hears textInput (cancelable, before typed
// text goes in), change (after an edit), link and scroll.
#pragma once

#include "api/display/StageTextInput.h"
#include "player/InputKeyboard.h"

#include "render/raster/Geometry.h"

#include <cstdint>
#include <string_view>

namespace coreplayer {

class FocusManager;
struct FocusEventInfo;
class PlayerAvmCore;
class RichEdit;
class SObject;

// The host window's side of the platform text input: what it hears of the
// focused text field so that its native editor (and an input method's
// composition window) follows the field.
class TextInputHost {
public:
    virtual ~TextInputHost() = default;
    // The field gained (true) or lost the focus.
    virtual void onFocusEditText(bool focused) = 0;
    // The field's selection changed (a field gaining the focus sends 0).
    virtual void onEditTextSelectionChanged(bool flag) = 0;
    // Whether the host wants the bounds of this field (the one it edits).
    virtual bool editTextNeedsNewGlobalBounds(const SObject& field) = 0;
    // The field's bounds on the stage (twips) changed.
    virtual void onEditTextGlobalBoundsChanged(const SObject& field, const SRECT& globalBounds) = 0;
};

class TextFieldInput : public StageTextInput {
public:
    TextFieldInput(PlayerAvmCore& core, FocusManager& focus);

    // The host window that hears of focus, selection and bounds (none:
    // nothing is sent).
    void setHost(TextInputHost* host) { host_ = host; }
    TextInputHost* host() const { return host_; }
    // A field gained or lost the stage focus.
    void fieldFocusChanged(SObject& node, bool focused);
    // Sends the focused field's stage bounds when the host wants them and
    // they changed since they were last sent (content of SWF 8 and later,
    // editable fields on the stage only); called after edits and frames.
    void updateGlobalBoundsForInput();
    // Once a frame: while a drag selection runs with the pointer outside
    // the field's text area, the field scrolls towards it (a line, or a
    // horizontal step, at most every 100 ms).
    void autoScrollSelection();

    bool editKey(const TevixKey& key) override;

    // The platform's input method, for the focused field: the text being
    // composed (shown in the field, selBegin..selEnd selected within it),
    // and its confirmation, which script hears as textInput and change.
    // False when no editable field has the focus.
    bool compose(std::u16string_view text, int32_t selBegin, int32_t selEnd);
    bool confirmComposition(std::u16string_view text);

    // The pointer at stage pixels; target is what the pointer is over.
    // modifiers: the InputModifier bits held.
    void mouseDown(SObject* target, double x, double y, uint32_t modifiers) override;
    void mouseMove(double x, double y) override;
    void mouseUp(double x, double y) override;

private:
    void afterEdit(SObject& node, RichEdit& edit, uint32_t editsBefore);
    // Selects from the drag anchor to a caret position, by whole words or
    // paragraphs after a double or triple click.
    void extendDrag(RichEdit& edit, int32_t p) const;

    PlayerAvmCore& core_;
    FocusManager& focus_;
    TextInputHost* host_ = nullptr;
    // The field a press began in, while the button is down.
    SObject* pressed_ = nullptr;
    bool dragging_ = false;
    int32_t dragAnchor_ = 0;
    int dragGranularity_ = 0;  // 0 characters, 1 words, 2 paragraphs
    // A press inside a selection leaves it until the release, which
    // collapses it unless a drag began.
    bool downInSelection_ = false;
    double downX_ = 0, downY_ = 0;
    // The pointer's last stage position while the button is down.
    double pointerX_ = 0, pointerY_ = 0;
    SObject* lastClick_ = nullptr;
    int64_t lastClickMs_ = -1;
    int clicks_ = 0;  // presses in a row on the same field
};

// Dispatches a TextEvent of the type with text at the node's script object
// (made on demand); false when a listener prevented its default.
bool dispatchTextEvent(PlayerAvmCore& core, SObject* node, const char* type, bool bubbles, bool cancelable,
                       const char16_t* text, int32_t length);

// A text field that takes typed edits (the soft keyboard comes up for it).
bool acceptsEdits(SObject* node);
bool returnEndsEdit(SObject* node);

// A text field that gains or loses the stage focus keeps its selection
// for the next time (focusIn and focusOut records; others are ignored).
// The host window hears of it through the stage's text input.
void noteTextFocus(PlayerAvmCore& core, const FocusEventInfo& e);

// The scroll event of a field whose scroll position or range changed since
// it was last looked at.
void noteTextScroll(PlayerAvmCore& core, SObject& node);

// A field with embedded images puts their objects where its text now leaves
// room (before its "change" and "scroll" events are heard).
void moveTextImages(PlayerAvmCore& core, SObject& node);

} // namespace coreplayer
