// The RTMP connections of script NetConnections: installed by the host.
#pragma once

namespace coreplayer {

void installScriptRtmpService();

} // namespace coreplayer
