// MorphShape: the script object of a morph shape the timeline placed. Script
// cannot construct one (ArgumentError 2012).
#pragma once

#include "api/display/DisplayObjects.h"

#include "vm/ClassClosure.h"

namespace coreplayer {

class MorphShapeClass : public skarvel::ClassClosure {
public:
    explicit MorphShapeClass(skarvel::VTable* cvtable);
};

class MorphShapeObject : public DisplayObjectObject {
public:
    MorphShapeObject(skarvel::VTable* ivtable, skarvel::ScriptObject* delegate);
};

} // namespace coreplayer
