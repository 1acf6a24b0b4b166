// SimpleButton: the native half of the script class. The four state objects
// and the enabled and track-as-menu settings are the script class's slots;
// the shown state is the node's button state, and the state switch makes
// that state's object the node's only child.
#pragma once

#include "api/display/DisplayObjects.h"

namespace coreplayer {

class SimpleButtonClass : public skarvel::ClassClosure {
public:
    explicit SimpleButtonClass(skarvel::VTable* cvtable);
};

class SimpleButtonObject : public InteractiveObjectObject {
public:
    SimpleButtonObject(skarvel::VTable* ivtable, skarvel::ScriptObject* delegate);
    SimpleButtonObjectSlots m_slots_SimpleButtonObject;

    // ---- Natives -----------------------------------------------------------
    // The up, over, down and hit sprites holding the objects of the
    // character's records (by depth); null without records. VerifyError
    // 1107 for records cut short.
    skarvel::ScriptObject* buildStates();
    void showState(int32_t state, bool forced);
    int32_t get_shownState();
    bool get_characterMenu();

    // ---- For the input side --------------------------------------------------
    // The object a state shows: 3 down, 2 and 4 over, any other up.
    skarvel::ScriptObject* stateObject(int state);
    skarvel::ScriptObject* hitArea() { return m_slots_SimpleButtonObject.m_m_hit; }
    bool enabled() const { return m_slots_SimpleButtonObject.m_m_enabled != 0; }
    // -1 unset, else 0 or 1.
    int32_t trackAsMenuSetting() const { return m_slots_SimpleButtonObject.m_m_trackAsMenu; }
};

// The script button bound to a node; null when its object is none.
SimpleButtonObject* scriptButtonOf(const SObject* node);

// The node shows the state: its button state, and for a script button the
// state's object as its only child (errors of listeners on the way are
// reported as uncaught). Not forced, an object already shown stays.
void showButtonStateOf(PlayerAvmCore& core, SObject& node, int state, bool forced);

} // namespace coreplayer
