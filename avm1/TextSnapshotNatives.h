#pragma once
// TextSnapshot of old content: the static text under a clip, its ranges,
// selection and search.

#include "avm1/ScriptRuntime.h"

namespace avm1 {

namespace ObjectKindTextSnapshot {
constexpr uint8_t TextSnapshot = 26;
}

void installTextSnapshotNatives(ScriptRuntime& rt);
constexpr int kTextSnapshotNatives = 1067;

} // namespace avm1
