// The broadcast lists of the stage's display list for script: the frame
// events and render reach the objects registered here, in registration
// order, held weakly so that a listener alone keeps no object alive.
#include "api/display/DisplayBinding.h"
#include "api/display/DisplayObjects.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/DisplayList.h"
#include "player/movie/MovieHost.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/SObject.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"

#include <vector>

using namespace skarvel;

namespace coreplayer {

DisplayList& DisplayBinding::eventList() {
    SObject* root = stageRoot();
    if (root && root->displayList)
        return *root->displayList;
    if (!ownEventList_)
        ownEventList_ = std::make_unique<DisplayList>(nullptr);
    return *ownEventList_;
}

} // namespace coreplayer

namespace {

coreplayer::DisplayList* stageList(MethodEnv* env) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    return &coreplayer::DisplayBinding::of(*core).eventList();
}

} // namespace

void player_addEventObject(MethodEnv* env, Atom object, int32_t list) {
    ScriptObject* o = AvmCore::atomToScriptObject(object);
    if (!o)
        return;
    coreplayer::DisplayList* dl = stageList(env);
    // Render registrations are counted for content of version 10 and later.
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    coreplayer::MovieHost* host = core->settings().host;
    coreplayer::ScriptPlayer* root = host ? host->findLevel(0) : nullptr;
    bool counted = !root || root->getSWFVersion() >= 10;
    dl->addEventObject(list, o, counted);
}

void player_removeEventObject(MethodEnv* env, Atom object, int32_t list) {
    if (ScriptObject* o = AvmCore::atomToScriptObject(object))
        stageList(env)->removeEventObject(list, o);
}

// The object leaves the list whatever its count of render registrations.
void player_dropEventObject(MethodEnv* env, Atom object, int32_t list) {
    ScriptObject* o = AvmCore::atomToScriptObject(object);
    if (!o)
        return;
    coreplayer::DisplayList* dl = stageList(env);
    while (dl->hasEventObject(list, o))
        dl->removeEventObject(list, o);
}

ScriptObject* player_eventObjects(MethodEnv* env, int32_t list) {
    ScriptObject* out = env->toplevel()->newArray(0);
    std::vector<void*> live;
    stageList(env)->collectEventObjects(list, live);
    for (uint32_t i = 0; i < live.size(); i++)
        out->setUintProperty(i, static_cast<ScriptObject*>(live[i])->toAtom());
    return out;
}
