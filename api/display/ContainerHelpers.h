// Helpers for native code that builds display objects outside script (a
// text field's inline images): each works on a script container (a Sprite
// or another DisplayObjectContainer) and answers display-list nodes, so the
// caller can go on with the node. A script error inside one is reported as
// an uncaught error of the container's movie and never reaches the caller.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>

namespace coreplayer {

class SObject;

namespace ContainerHelpers {

// The child as the container's last child, with the container's checks (a
// null child 2007, the container itself 2024, one of its ancestors 2150);
// false when one refused it.
bool addNativeChild(skarvel::ScriptObject* container, skarvel::ScriptObject* child);
// False (2007 for null, 2025 for another container's child) when refused.
bool removeNativeChild(skarvel::ScriptObject* container, skarvel::ScriptObject* child);
// A new object of the class named (qualified, looked up in the container
// movie's domain: ReferenceError 1014 when no class, 2022 when not a display object),
// constructed without arguments, added, and named when instanceName is
// given; a movie clip whose timeline has not built its children is
// stopped. Null when refused.
SObject* createNativeChildByClassName(skarvel::ScriptObject* container, const char* className,
                                      const char* instanceName);
// A new Sprite holding a white box of the size (twips, drawn from 0, 0),
// added to the container; null when refused.
SObject* createNativePlaceholder(skarvel::ScriptObject* container, int32_t widthTwips, int32_t heightTwips);
// A new Loader, named when instanceName is given and added, loading url into
// a new child domain of the current one (errors of the start are dropped);
// null for a null url (2007 "url") or when no code context can be had.
SObject* loadNativeChild(skarvel::ScriptObject* container, const char* url, const char* instanceName,
                         bool checkPolicyFile);

} // namespace ContainerHelpers

} // namespace coreplayer
