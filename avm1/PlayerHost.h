#pragma once
// What the legacy script natives ask of the player that runs them: display
// lists, text fields, input state. The player implements it; without one
// (no player, or in tests without a fake) the natives that need it do
// nothing and give their empty results.

namespace avm1 {

class ScriptObject;

class PlayerHost {
public:
    virtual ~PlayerHost() = default;
    // Restyles every text field whose style sheet is this object and marks
    // it changed, children before their parents.
    virtual void restyleTextFieldsUsing(ScriptObject* styleSheet) = 0;
};

} // namespace avm1
