#include "api/display/MorphShapeGlue.h"

#include "player/PlayerAvmCore.h"

#include "vm/Toplevel.h"

using namespace skarvel;

namespace coreplayer {

namespace {

// Asked for a node only when the object is not one the timeline is binding.
SObject* refuseScriptMorph(PlayerAvmCore&, DisplayObjectObject* object) {
    object->toplevel()->throwArgumentError(2012, "MorphShape");
}

} // namespace

MorphShapeClass::MorphShapeClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<MorphShapeObject>;
    createDefaultPrototype();
    registerScriptNodeMaker("tevix.display.MorphShape", refuseScriptMorph);
}

MorphShapeObject::MorphShapeObject(VTable* ivtable, ScriptObject* delegate) : DisplayObjectObject(ivtable, delegate) {}

} // namespace coreplayer
