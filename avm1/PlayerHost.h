#pragma once
// What the legacy script natives ask of the player that runs them: display
// lists, text fields, input state. The player implements it; without one
// (no player, or in tests without a fake) the natives that need it do
// nothing and give their empty results.

#include <string>

#include "avm1/GeometryGlue.h"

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
    // The colour transform of the clip a target names, seen from the calling
    // clip; false when there is none or running content may not change it.
    virtual bool readClipColor(const std::u16string& /*target*/, ColorTransformRecord& /*out*/) { return false; }
    // Stores it, marks the clip changed and as transformed by script.
    virtual void writeClipColor(const std::u16string& /*target*/, const ColorTransformRecord& /*ct*/) {}
    // The last key: whether running content may see it, its stored code
    // (a character, or an internal key identifier) and its key code.
    virtual bool lastKeyVisible() { return true; }
    virtual int lastKeyStored(bool& isIdentifier) {
        isIdentifier = false;
        return 0;
    }
    virtual int lastKeyCode() { return 0; }
    // Shows or hides the cursor; answers whether it was visible.
    virtual bool setCursorVisible(bool /*visible*/) { return true; }
};

} // namespace avm1
