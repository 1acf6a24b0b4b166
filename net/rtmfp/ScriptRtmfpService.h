#pragma once
// Installs the script RTMP service that also carries RTMFP connections
// (scheme "rtmfp:"), over the one installed before it for the others.
namespace coreplayer {
void installScriptRtmfpService();
}
