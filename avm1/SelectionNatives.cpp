// Native class 600: the focused field's selection and caret, the path of
// the focus, moving it, and setting the selection.

#include "avm1/SelectionNatives.h"

#include <algorithm>

#include "avm1/PlayerHost.h"

namespace avm1 {

namespace {

// Answers script calls on Selection from the player's focus: reads of the focused field's range,
// the focus path, and requests to move either. The installer puts one native function per selector
// on a plain object, and each call comes back through the dispatcher with its selector. No state
// is kept here between calls.
void dispatchSelection(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    PlayerHost* p = rt.player;
    int32_t anchor = 0, caret = 0;
    // Only the index selectors 0 to 2 query here; with no player or no focused field they give -1.
    const bool field = c.selector <= 2 && p && p->focusedSelection(anchor, caret);
    switch (c.selector) {
    // The anchor can lie after the caret: anchor 7 and caret 3 give begin 3 and end 7.
    case 0: c.result = rt.integer(field ? std::min(anchor, caret) : -1); break;
    case 1: c.result = rt.integer(field ? std::max(anchor, caret) : -1); break;
    case 2: c.result = rt.integer(field ? caret : -1); break;
    case 3: {
        std::u16string path;
        c.result = p && p->focusTargetPath(path) ? rt.string(path) : ScriptAtom::null();
        break;
    }
    case 4:
        if (c.argc() != 1 || !p || !p->hasCallingDisplayList()) break;
        if (c.arg(0).isUndefinedOrNull()) {
            p->clearFocus();
            c.result = ScriptAtom::boolean(true);
        } else {
            c.result = ScriptAtom::boolean(p->focusTarget(rt.toString16(c.arg(0))));
        }
        break;
    case 5:
        // This query only tests that a field has the focus; the positions it fills in are not
        // used.
        if (c.argc() == 2 && p && p->focusedSelection(anchor, caret))
            p->setFocusedSelection(rt.toInt32(c.arg(0)), rt.toInt32(c.arg(1)));
        break;
    default: break;
    }
}

} // namespace

void installSelectionNatives(ScriptRuntime& rt) {
    rt.registerNativeClass(kSelectionNatives, dispatchSelection);
    ScriptObject* sel = rt.newObject();
    const NativeMethod methods[] = {{"getBeginIndex", 0}, {"getEndIndex", 1}, {"getCaretIndex", 2},
                                    {"getFocus", 3},      {"setFocus", 4},    {"setSelection", 5}};
    for (const NativeMethod& m : methods)
        rt.setMember(sel, m.name, rt.objectValue(rt.newNativeFunction(kSelectionNatives, m.selector)), VarFlags::DontEnum);
    rt.setMember(rt.global, "Selection", rt.objectValue(sel), VarFlags::DontEnum);
}

} // namespace avm1
