#pragma once
// What the legacy script natives ask of the player that runs them: display
// lists, text fields, input state. The player implements it; without one
// (no player, or in tests without a fake) the natives that need it do
// nothing and give their empty results.

#include <string>

namespace avm1 {

class ScriptObject;

class PlayerHost {
public:
    virtual ~PlayerHost() = default;
    // Restyles every text field whose style sheet is this object and marks
    // it changed, children before their parents.
    virtual void restyleTextFieldsUsing(ScriptObject* /*styleSheet*/) {}
    // Replaces the class registered under a linkage name (none for null);
    // false when the running content has no registry.
    virtual bool registerClass(const std::u16string& /*name*/, ScriptObject* /*cls*/) { return false; }
};

} // namespace avm1
