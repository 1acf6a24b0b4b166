#pragma once
// TextField of old content: the properties and methods of the objects that
// stand for placed text fields, over the fields' text model.

#include "avm1/ScriptRuntime.h"

namespace avm1 {

void installTextFieldNatives(ScriptRuntime& rt);
// Puts the property list on a new field's prototype (once per prototype)
// and gives the field its listener list, the field itself first.
void installTextFieldProperties(ScriptRuntime& rt, ScriptObject* field);
constexpr int kTextFieldNatives = 104;

} // namespace avm1
