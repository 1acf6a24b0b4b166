#pragma once
// Video of old content: the objects of video display objects (placed by the
// timeline), their source attachment, clear, size and the smoothing and
// deblocking settings of the node's video record.

#include "avm1/ScriptRuntime.h"

namespace avm1 {

namespace ObjectKindVideo {
constexpr uint8_t Video = 17;
}

void installVideoNatives(ScriptRuntime& rt);
constexpr int kVideoNatives = 667;

} // namespace avm1
