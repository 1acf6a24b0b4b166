// Native class 112: MovieClipLoader's constructor and load progress. Its
// loads into clips and levels wait for the player's movie loader, which does
// not load into targets yet: loadClip and unloadClip are not installed.

#include "avm1/MovieClipNatives.h"
#include "avm1/PlayerScriptSide.h"

namespace avm1 {

namespace {

constexpr int kMovieClipLoaderNatives = 112;
constexpr uint8_t kLoaderKind = 22;

enum { Ctor = 0, GetProgress = 101 };

void dispatchLoader(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    ScriptObject* self = c.thisValue.object();
    if (!self) return;
    if (c.selector == Ctor) {
        if (!c.constructing) return;
        self->setKind(kLoaderKind);
        ScriptObject* listeners = rt.newArray();
        listeners->pushElement(c.thisValue);
        const uint16_t flags = VarFlags::DontEnum | VarFlags::DontDelete;
        rt.setMember(self, "_listeners", rt.objectValue(listeners), flags);
        if (rt.contentVersion() >= 9) rt.setMember(self, "checkPolicyFile", ScriptAtom::boolean(false), flags);
        return;
    }
    if (self->kind() != kLoaderKind || c.selector != GetProgress || !c.argc()) return;
    auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
    const ScriptAtom target = c.arg(0);
    // A clip, a target path or a level number.
    coreplayer::SObject* node = displayObjectNode(target);
    if (target.isObject() && !node && !ObjectKind::standsForDisplayObject(target.object()->kind())) return;
    if (!node && side && !target.isObject()) {
        if (target.isNumber())
            node = side->levelRoot(rt.toInt32(target));
        else if (target.isText())
            node = side->resolveTarget(nullptr, rt.toString16(target));
        else
            return;
    }
    ScriptObject* out = rt.newObject();
    c.result = rt.objectValue(out);
    double loaded, total;
    if (node && side && loadProgress(side->timelineOf(node), loaded, total)) {
        rt.setMember(out, "bytesLoaded", rt.number(loaded));
        rt.setMember(out, "bytesTotal", rt.number(total));
    }
}

} // namespace

void installMovieClipLoaderNatives(ScriptRuntime& rt) {
    const NativeMethod methods[] = {{"getProgress", GetProgress}};
    installNativeClass(rt, kMovieClipLoaderNatives, dispatchLoader, Ctor, "MovieClipLoader", methods);
}

} // namespace avm1
