// The input script's clicks on links of the page a StageWebView shows: the
// host queues the link's number; the web view on the stage takes the queue
// at each frame and follows that link of its page.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>

namespace coreplayer {

void queueWebViewFollow(int32_t link);

} // namespace coreplayer

// The oldest queued link number (1 the first link), or 0 when none is queued.
int32_t webview_takeFollow(skarvel::MethodEnv* env);
