#pragma once
// What the legacy script natives ask of the player that runs them: display
// lists, text fields, input state. The player implements it; without one
// (no player, or in tests without a fake) the natives that need it do
// nothing and give their empty results.

#include <string>

#include "avm1/GeometryGlue.h"

namespace coreplayer {
class CorePlayer;
}

namespace avm1 {

class ScriptObject;
struct ScriptString;
class ScriptAtom;

// The stage the Stage natives work on (the calling content's display list).
struct StageState {
    uint32_t flags = 0; // bits 0-3 scale mode, 0x10 left, 0x20 right, 0x40 top, 0x80 bottom
    int32_t width = 0, height = 0;
    bool showMenu = true;
    bool hasView = false;
    int aspectRatio = 0;      // 0 none, 1 portrait, 2 landscape
    double contentsScale = 1; // device pixels per stage pixel
};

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
    // The stage of the calling content, or null (then Stage does nothing).
    virtual StageState* stage() { return nullptr; }
    virtual void stageLayoutChanged() {}
    virtual void hostCommand(const std::string& /*command*/, const std::string& /*argument*/) {}
    virtual bool isFullScreen() { return false; }
    // Whether the player, its settings and its configuration let content go full screen.
    virtual bool fullScreenAllowed() { return false; }
    virtual void setFullScreen(bool /*on*/) {}
    virtual GeometryRect fullScreenSourceRect() { return {}; }
    virtual void setFullScreenSourceRect(const GeometryRect& /*r*/) {}
    virtual void stageViewPixelSize(int& w, int& h) { w = h = 0; }
    // The anchor and caret of the focused text field; false without one.
    virtual bool focusedSelection(int32_t& /*anchor*/, int32_t& /*caret*/) { return false; }
    virtual void setFocusedSelection(int32_t /*begin*/, int32_t /*end*/) {}
    // The dot path of the focused object (or of the clip holding a focused
    // field's variable, or of the tab focus); false for none.
    virtual bool focusTargetPath(std::u16string& /*out*/) { return false; }
    // Moves the focus to what a target path names from the calling clip
    // (the focusable rules by version); false when nothing takes it.
    virtual bool focusTarget(const std::u16string& /*path*/) { return false; }
    virtual void clearFocus() {}
    // Whether the calling clip has a display list to focus in.
    virtual bool hasCallingDisplayList() { return false; }

    // Objects that stand for display objects (ObjectKind::Clip and the
    // text field and button kinds) answer more names than their members: the
    // special names, children by instance name and the display properties.
    // False when the name is none of them.
    virtual bool displayObjectMember(ScriptObject* /*object*/, ScriptString* /*name*/, ScriptAtom& /*out*/) { return false; }
    // Stores a display property by name; false when the name is none (the
    // caller stores a member then).
    virtual bool setDisplayObjectMember(ScriptObject* /*object*/, ScriptString* /*name*/, ScriptAtom /*value*/) { return false; }
    // The text such an object converts to: its target path in dot syntax.
    virtual bool displayObjectText(ScriptObject* /*object*/, std::u16string& /*out*/) { return false; }
    // The player behind the natives, for those that work on its display
    // list directly; null in tests without one.
    virtual coreplayer::CorePlayer* corePlayer() { return nullptr; }
};

} // namespace avm1
